#include "console/grids/properties/side_bar_host.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "console/grids/grid_messages.h"
#include "console/messages/pane_messages.h"

namespace console {
namespace {

namespace ui = platform::ui;

}  // namespace

CSideBarHost::CSideBarHost(QWidget *parent) : QWidget(parent) {
  setObjectName("SideBarHost");
  setMinimumSize(120, 80);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(this);
  tabs_->setTabPosition(QTabWidget::South);
  properties_ = new CPropertiesGrid(tabs_);
  tabs_->addTab(properties_, "Properties");
  layout->addWidget(tabs_);
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return OnMessage(m); });
}

CSideBarHost::~CSideBarHost() { ui::unregisterWindow(window_); }

int CSideBarHost::CurrentTab() const { return tabs_->currentWidget() == properties_ ? kPropertiesTab : -1; }

void CSideBarHost::ShowTab(int index) {
  if (index == kPropertiesTab) tabs_->setCurrentWidget(properties_);
}

intptr_t CSideBarHost::OnMessage(ui::WindowMessage &m) {
  switch (m.number()) {
    case msg::MsgSelectionChanged:
      properties_->ShowProperties(static_cast<int32_t>(static_cast<intptr_t>(m.wParam())),
                                  static_cast<int32_t>(m.lParam()));
      return 0;
    case gridmsg::MsgShowSideBarTab:
      ShowTab(static_cast<int>(m.lParam()));
      return 0;
    case msg::MsgRefillProperties:
      properties_->Rebuild();
      return 0;
    case msg::MsgRepaintBar:
      update();
      return 0;
    default:
      return 0;
  }
}

}  // namespace console
