#include "console/grids/properties/side_bar_host.h"

#include <QAction>
#include <QPainter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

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

// The options' pictures: a mask in dots, a slash, a list under a folder, a
// bracket.
QIcon OptionIcon(int id) {
  QPixmap pixmap(16, 15);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(30, 60, 150), 2));
  switch (id) {
    case CAllGrid::kCmdDotNotation:
      p.setBrush(QColor(30, 60, 150));
      for (int x : {2, 6, 10, 14}) p.drawEllipse(QPoint(x, 11), 1, 1);
      break;
    case CAllGrid::kCmdSlashNotation: p.drawLine(11, 2, 5, 13); break;
    case CAllGrid::kCmdByCategory:
      p.setPen(QColor(150, 110, 20));
      p.setBrush(QColor(240, 200, 80));
      p.drawRect(1, 2, 6, 4);
      p.setPen(QPen(QColor(60, 60, 60), 2));
      p.drawLine(6, 9, 14, 9);
      p.drawLine(6, 13, 14, 13);
      break;
    default:
      p.drawLine(5, 2, 2, 7);
      p.drawLine(2, 7, 5, 12);
      p.drawLine(10, 2, 13, 7);
      p.drawLine(13, 7, 10, 12);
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
  itemsBar_ = new QToolBar(this);
  itemsBar_->setObjectName("ItemsToolBar");
  itemsBar_->setIconSize(QSize(16, 15));
  const std::pair<int, const char *> options[] = {
      {CAllGrid::kCmdDotNotation, "Use Dot Notation for Netmask"},
      {CAllGrid::kCmdSlashNotation, "Use Slash Notation for Netmask"},
      {CAllGrid::kCmdByCategory, "List Items under Category"},
      {CAllGrid::kCmdByNetwork, "List Items under Networks"}};
  for (const auto &[id, text] : options) {
    if (id == CAllGrid::kCmdByCategory) itemsBar_->addSeparator();
    QAction *a = itemsBar_->addAction(OptionIcon(id), text);
    a->setData(id);
    a->setToolTip(text);
    a->setCheckable(true);
    QObject::connect(a, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
  }
  layout->addWidget(itemsBar_);
  tabs_ = new QTabWidget(this);
  tabs_->setTabPosition(QTabWidget::South);
  properties_ = new CPropertiesGrid(tabs_);
  properties_->OnCommandStateChanged = [this] { UpdateCommands(); };
  tabs_->addTab(properties_, "Properties");
  items_ = new CAllGrid(tabs_);
  items_->SetHeaderHidden(true);  // the tree's single column needs no header
  tabs_->insertTab(0, items_, "All");
  tabs_->setCurrentWidget(properties_);
  QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this] { tabChanged(); });
  layout->addWidget(tabs_);
  tabChanged();
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return OnMessage(m); });
  UpdateCommands();
}

CSideBarHost::~CSideBarHost() {
  if (BeforeDestroy) BeforeDestroy();
  properties_->OnCommandStateChanged = nullptr;
  ui::unregisterWindow(window_);
}

QAction *CSideBarHost::CommandAction(int id) const {
  for (QToolBar *bar : {toolBar_, itemsBar_})
    for (QAction *a : bar->actions())
      if (!a->isSeparator() && a->data().toInt() == id) return a;
  return nullptr;
}

void CSideBarHost::tabChanged() {
  const bool items = tabs_->currentWidget() == items_;
  toolBar_->setVisible(!items);
  itemsBar_->setVisible(items);
  if (items) items_->RebuildIfStale();
  UpdateItemsCommands();
}

void CSideBarHost::UpdateItemsCommands() {
  for (QAction *a : itemsBar_->actions())
    if (!a->isSeparator()) a->setChecked(items_->OptionChecked(a->data().toInt()));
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
  if (items_->OnOptionCommand(id)) {
    UpdateItemsCommands();
    return;
  }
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
