// CGraphDialog: the floating "Graphs" window, a detached copy of one
// workspace graph shown in all five data modes at once (CShowAllGraphs under
// a tool bar). Its tool bar prints it (one page: the five-band printout),
// detaches another copy and switches the bands' zoom mode. Each window lives
// on its own; it deletes itself when closed.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include <QDialog>
#include <QPointer>

#include "console/config/console_model.h"
#include "console/widgets/print_source.h"
#include "platform/ui.h"

class CShowAllGraphs;
class QAction;
namespace shell {
class CNewToolBarIdle;
}

class CGraphDialog : public QDialog, public console::PrintSource {
 public:
  static constexpr int32_t kPrintKind = 18;
  // Tool-bar commands.
  static constexpr int kCmdPrintPreview = 32849;
  static constexpr int kCmdPrint = 32850;
  static constexpr int kCmdDetach = 32910;
  static constexpr int kCmdZoom = 32930;

  CGraphDialog(int32_t graphSlot, QWidget *parent, config::ConsoleModel &model = config::Model());
  ~CGraphDialog() override;

  int32_t GraphSlot() const { return graphSlot_; }
  platform::ui::WindowHandle Window() const { return window_; }
  CShowAllGraphs *ShowAll() const { return showAll_; }
  shell::CNewToolBarIdle *ToolBar() const { return toolBar_; }
  QAction *CommandAction(int command) const;
  bool ZoomMode() const { return zoom_; }
  // Carries out a tool-bar command.
  void OnCommand(int command);

  // Print kind 18: the five-band printout, one page.
  void PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) override;

  // The last graph window opened (null once it closed).
  static CGraphDialog *Last();
  // What the shown workspace window does on graphmsg::kShowGraphDialog
  // (which Detach sends it): a new window for the graph, shown, with
  // `parent` as its parent.
  static CGraphDialog *Open(int32_t graphSlot, QWidget *parent, config::ConsoleModel &model = config::Model());

 private:
  intptr_t onMessage(platform::ui::WindowMessage &message);
  void toggleZoom();

  config::ConsoleModel &model_;
  int32_t graphSlot_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  shell::CNewToolBarIdle *toolBar_ = nullptr;
  CShowAllGraphs *showAll_ = nullptr;
  bool zoom_ = false;
};
