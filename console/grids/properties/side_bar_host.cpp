#include "console/grids/properties/side_bar_host.h"

#include <QAction>
#include <QPainter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "console/grids/grid_messages.h"
#include "console/messages/grid_messages.h"
#include "console/messages/pane_messages.h"

namespace console {
namespace {

namespace ui = platform::ui;

constexpr uint32_t kMsgTargetStatusChanged = 6091;
constexpr uint32_t kMsgGraphSettingsChanged = 6109;
constexpr uint32_t kMsgReferencePointPicked = 8101;

struct CommandInfo {
  int Id;
  const char *Text;
  uint32_t Bit;
};
constexpr CommandInfo kCommands[] = {
    {CSideBarHost::kCopyTarget, "Copy Target", CPropertiesGrid::kCanCopyTarget},
    {CSideBarHost::kCutTarget, "Cut Target", CPropertiesGrid::kCanCopyTarget},
    {CSideBarHost::kPasteTarget, "Paste Target", CPropertiesGrid::kCanPasteTarget},
    {CSideBarHost::kDeleteTarget, "Delete Target", CPropertiesGrid::kCanCopyTarget},
    {CSideBarHost::kAddTarget, "Add Target", CPropertiesGrid::kCanAddTarget},
};

// The tool bar pictures: a page for copy, scissors-like cross for cut, a
// clipboard for paste, a red bar for delete, a green plus for add.
QIcon CommandIcon(int id) {
  QPixmap pixmap(16, 15);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (id) {
    case CSideBarHost::kCopyTarget:
      p.setPen(QColor(40, 40, 90));
      p.setBrush(Qt::white);
      p.drawRect(2, 1, 8, 10);
      p.drawRect(6, 4, 8, 10);
      break;
    case CSideBarHost::kCutTarget:
      p.setPen(QPen(QColor(40, 40, 40), 2));
      p.drawLine(3, 2, 12, 12);
      p.drawLine(12, 2, 3, 12);
      break;
    case CSideBarHost::kPasteTarget:
      p.setPen(QColor(90, 60, 20));
      p.setBrush(QColor(210, 170, 100));
      p.drawRect(2, 2, 11, 12);
      p.setBrush(Qt::white);
      p.drawRect(5, 5, 8, 9);
      break;
    case CSideBarHost::kDeleteTarget:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(200, 30, 30));
      p.drawRect(2, 6, 12, 3);
      break;
    default:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 150, 30));
      p.drawRect(2, 6, 12, 3);
      p.drawRect(6, 2, 3, 11);
      break;
  }
  p.end();
  return QIcon(pixmap);
}

}  // namespace

CSideBarHost::CSideBarHost(QWidget *parent) : QWidget(parent) {
  setObjectName("SideBarHost");
  setMinimumSize(120, 80);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("PropertiesToolBar");
  toolBar_->setIconSize(QSize(16, 15));
  for (const CommandInfo &c : kCommands) {
    QAction *a = toolBar_->addAction(CommandIcon(c.Id), c.Text);
    a->setData(c.Id);
    a->setToolTip(c.Text);
    a->setCheckable(false);
    QObject::connect(a, &QAction::triggered, this, [this, id = c.Id] { OnCommand(id); });
  }
  layout->addWidget(toolBar_);
  tabs_ = new QTabWidget(this);
  tabs_->setTabPosition(QTabWidget::South);
  properties_ = new CPropertiesGrid(tabs_);
  properties_->OnCommandStateChanged = [this] { UpdateCommands(); };
  tabs_->addTab(properties_, "Properties");
  items_ = new CAllGrid(tabs_);
  tabs_->insertTab(0, items_, "All");
  tabs_->setCurrentWidget(properties_);
  layout->addWidget(tabs_);
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return OnMessage(m); });
  UpdateCommands();
}

CSideBarHost::~CSideBarHost() {
  if (BeforeDestroy) BeforeDestroy();
  properties_->OnCommandStateChanged = nullptr;
  ui::unregisterWindow(window_);
}

QAction *CSideBarHost::CommandAction(int id) const {
  for (QAction *a : toolBar_->actions())
    if (a->data().toInt() == id) return a;
  return nullptr;
}

int CSideBarHost::CurrentTab() const {
  if (tabs_->currentWidget() == items_) return kItemsTab;
  return tabs_->currentWidget() == properties_ ? kPropertiesTab : -1;
}

void CSideBarHost::ShowTab(int index) {
  if (index == kPropertiesTab) tabs_->setCurrentWidget(properties_);
  if (index == kItemsTab) tabs_->setCurrentWidget(items_);
}

void CSideBarHost::UpdateCommands() {
  const bool allowed = !EditAllowed || EditAllowed();
  const uint32_t state = properties_->CommandState();
  for (const CommandInfo &c : kCommands)
    if (QAction *a = CommandAction(c.Id)) a->setEnabled(allowed && (state & c.Bit) != 0);
}

void CSideBarHost::OnCommand(int id) {
  UpdateCommands();
  QAction *a = CommandAction(id);
  if (a == nullptr || !a->isEnabled()) return;
  switch (id) {
    case kCopyTarget: properties_->OnCopyTarget(); break;
    case kCutTarget: properties_->OnCutTarget(); break;
    case kPasteTarget: properties_->OnPasteTarget(); break;
    case kDeleteTarget: properties_->OnDeleteTarget(); break;
    case kAddTarget: properties_->OnAddTarget(); break;
    default: break;
  }
  UpdateCommands();
}

intptr_t CSideBarHost::OnMessage(ui::WindowMessage &m) {
  const auto lParam32 = static_cast<int32_t>(m.lParam());
  items_->OnSideBarMessage(m.number(), m.wParam(), m.lParam());
  switch (m.number()) {
    case msg::MsgSelectionChanged:
      properties_->ShowProperties(lParam32, static_cast<int32_t>(static_cast<intptr_t>(m.wParam())));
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
    case msg::MsgRefreshLists:
      properties_->RefreshNextLiveValue();
      UpdateCommands();  // the edit right may have changed
      return 0;
    case kMsgTargetStatusChanged:
      return properties_->OnTargetMessage(m.number(), 0, m.lParam());
    case msg::MsgTargetListChanged:
    case msg::MsgTargetListUpdated:
    case msg::MsgTargetRemoved:
      return properties_->OnTargetMessage(m.number(), m.wParam(), m.lParam());
    case msg::MsgTargetsDeleted:
      properties_->ShowTargetByIndex(lParam32);
      return 0;
    case msg::MsgActionGridChanged:
      properties_->RefreshGraphTargets(lParam32, m.wParam() != 0 ? 1 : 0);
      return 0;
    case msg::MsgElementChanged:
      properties_->RefreshElementAddress(lParam32);
      return 0;
    case kMsgReferencePointPicked:
      properties_->RefreshReferencePoints();
      return 0;
    case msg::MsgWorkspaceRenamed:
      properties_->RefreshWorkspacePosition();
      return 0;
    case msg::MsgTargetChanged:
      properties_->ShowTargetByIndex(lParam32);
      properties_->RefreshPage();
      return 0;
    case msg::MsgTargetTypeChanged:
      properties_->SetTargetTitleNumber(static_cast<int32_t>(static_cast<intptr_t>(m.wParam())), lParam32);
      return 0;
    case kMsgGraphSettingsChanged:
      properties_->RefreshGraphValues(static_cast<int32_t>(static_cast<intptr_t>(m.wParam())));
      return 0;
    default:
      return 0;
  }
}

}  // namespace console
