#include "console/panes/graphs/graph_dialog.h"

#include <QAction>
#include <QVBoxLayout>

#include "console/canvas/graph_window.h"
#include "console/messages/print_messages.h"
#include "console/panes/graphs/all_graphs.h"
#include "console/panes/graphs/graph_messages.h"
#include "console/panes/graphs/show_all_graphs.h"
#include "console/widgets/idle_tool_bar.h"
#include "images/images.h"

namespace ui = platform::ui;

namespace {
QPointer<CGraphDialog> &LastDialog() {
  static QPointer<CGraphDialog> last;
  return last;
}
}  // namespace

CGraphDialog *CGraphDialog::Last() { return LastDialog().data(); }

CGraphDialog *CGraphDialog::Open(int32_t graphSlot, QWidget *parent, config::ConsoleModel &model) {
  auto *dialog = new CGraphDialog(graphSlot, parent, model);
  dialog->show();
  LastDialog() = dialog;
  return dialog;
}

CGraphDialog::CGraphDialog(int32_t graphSlot, QWidget *parent, config::ConsoleModel &model)
    : QDialog(parent), model_(model), graphSlot_(graphSlot) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("GraphDialog");
  setWindowTitle("Graphs");
  setModal(false);
  setSizeGripEnabled(true);
  // 220 x 222 dialog units of an 8-point dialog font.
  resize(330, 360);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  toolBar_ = new shell::CNewToolBarIdle("Graph", this);
  toolBar_->setObjectName("GraphToolBar");
  toolBar_->setIconSize(QSize(16, 15));
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  struct Entry {
    int id;
    const char *tip;
    QIcon icon;
  };
  const Entry entries[] = {
      {kCmdPrintPreview, "Print Preview", images::Themed({"document-print-preview"}, "print-preview")},
      {kCmdPrint, "Print", images::Themed({"document-print"}, "print")},
      {kCmdDetach, "Detach a copy of the Graph Window", images::Themed({"window-new"}, "graph")},
      {kCmdZoom, "Zoom In", images::Themed({"zoom-in"}, "zoom-in")},
  };
  for (const Entry &e : entries) {
    QAction *a = toolBar_->addAction(e.icon, e.tip);
    a->setData(e.id);
    a->setObjectName(QString("Command%1").arg(e.id));
    a->setToolTip(e.tip);
    if (e.id == kCmdZoom) a->setCheckable(true);
    const int id = e.id;
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  }
  toolBar_->UpdateHandler = [this](int32_t command) {
    shell::CNewToolBarIdle::CommandState s;
    if (command == kCmdZoom) s.Checked = zoom_;
    return s;
  };
  column->addWidget(toolBar_);
  showAll_ = new CShowAllGraphs(graphSlot_, this, model_);
  showAll_->setObjectName(QString("ShowAllGraphs%1").arg(CShowAllGraphs::kControlId));
  column->addWidget(showAll_, 1);
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return onMessage(m); });
}

CGraphDialog::~CGraphDialog() { ui::unregisterWindow(window_); }

QAction *CGraphDialog::CommandAction(int command) const {
  for (QAction *a : toolBar_->actions())
    if (a->data().toInt() == command) return a;
  return nullptr;
}

void CGraphDialog::toggleZoom() {
  zoom_ = !zoom_;
  showAll_->SetZoomMode(zoom_);
  if (QAction *a = CommandAction(kCmdZoom)) a->setChecked(zoom_);
}

void CGraphDialog::OnCommand(int command) {
  switch (command) {
    case kCmdPrintPreview:
    case kCmdPrint: {
      const ui::WindowHandle view = graphs::ViewWindowHook() ? graphs::ViewWindowHook()() : ui::kNoWindow;
      if (ui::IsWindow(view))
        ui::PostMsg(view, command == kCmdPrint ? console::msg::MsgPrint : console::msg::MsgPrintPreview, window_,
                    kPrintKind);
      return;
    }
    case kCmdDetach: {
      const ui::WindowHandle shown = model_.Workspaces.ShownCanvasWindow;
      if (ui::IsWindow(shown)) ui::SendMsg(shown, graphmsg::kShowGraphDialog, 0, graphSlot_);
      return;
    }
    case kCmdZoom: toggleZoom(); return;
    default: return;
  }
}

intptr_t CGraphDialog::onMessage(ui::WindowMessage &m) {
  if (m.number() == graphs::msg::MsgZoomDone) {
    toggleZoom();
    return 1;
  }
  return 0;
}

void CGraphDialog::PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &) {
  graphs::PrintFiveBandPage(painter, page, graphSlot_, showAll_->Bands(), model_);
}
