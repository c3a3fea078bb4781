// CToolSNMP: the SNMP browser, a modeless tool window of the console. The
// operator enters (or picks from the recent hosts) an agent's host and its
// community, walks the agent's objects into the walk grid with "Go", stops
// with "Stop", sets values in place (snmp_grid.h) and prints the grid
// (print kind 10 through the console view).
//
// Escape and the close box close it in steps, re-posting the close to
// itself without ever waiting on the GUI thread: first the walk and every
// tidying thread are asked to stop until none runs, then the recent-host
// cache is saved, then the rows are deleted, then the window goes (once no
// box of the window is open: never from inside a box's loop). A Go
// while threads of the previous walk still end waits the same way (the
// button stays disabled) before the new walk starts.
// GUI thread only.
#pragma once

#include <string>

#include <QDialog>

#include "console/tools/snmp/snmp_grid.h"
#include "console/widgets/host_combo.h"
#include "platform/ui.h"
#include "platform/ui_leave.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tools {

class CToolSNMP : public QDialog, public console::PrintSource, public platform::ui::SettingsKeeper {
 public:
  explicit CToolSNMP(QWidget *parent);
  ~CToolSNMP() override;

  platform::ui::WindowHandle Window() const { return window_; }
  CToolSNMPGrid *Grid() const { return grid_; }
  QComboBox *HostBox() const { return host_; }
  QLineEdit *CommunityEdit() const { return community_; }
  QPushButton *StartButton() const { return start_; }
  void SetHostText(const std::string &host);
  void SetCommunityText(const std::string &community);
  // The start button (command 1003, also posted by the view).
  void OnStart();
  bool Closing() const { return closingStarted_; }
  // The host cache, saved as on a close (the console's way out destroys the
  // window without closing it).
  void SaveSettings() override;

  // Print kind 10: the grid's rows.
  QFont PrintFont() const override { return grid_->PrintFont(); }
  int32_t CountPrintLines(const QRect &r) override { return grid_->CountPrintLines(r); }
  void PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) override {
    grid_->PrintPage(painter, page, info);
  }

 protected:
  void reject() override;
  void accept() override {}
  void closeEvent(QCloseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void paintEvent(QPaintEvent *e) override;

 private:
  intptr_t onMessage(platform::ui::WindowMessage &m);
  void startWhenIdle();
  void closeStep();

  platform::ui::WindowHandle window_ = 0;
  CToolSNMPGrid *grid_ = nullptr;
  console::CHostCombo *host_ = nullptr;
  QLineEdit *community_ = nullptr;
  QPushButton *start_ = nullptr;
  QTimer *stopTimer_ = nullptr;   // timer 0: re-enables Go once the walk has ended
  QTimer *startTimer_ = nullptr;  // waits for the previous walk before a new one
  bool closing_ = false;          // the rows were deleted by the close
  bool closingStarted_ = false;
};

}  // namespace tools
