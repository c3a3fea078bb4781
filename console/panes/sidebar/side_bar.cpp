#include "console/panes/sidebar/side_bar.h"

#include <algorithm>
#include <array>

#include <QAction>
#include <QPainter>
#include <QShowEvent>
#include <QTabBar>
#include <QToolBar>

#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/target_table.h"
#include "console/messages/print_messages.h"
#include "images/images.h"

namespace console {

namespace ui = platform::ui;

namespace {

constexpr int kBarInset = 2;

struct CommandInfo {
  int Id;
  const char *Text;
  uint32_t Bit;  // the properties grid's command state bit (0: none)
};

}  // namespace

// The window's panes as the relay table addresses them.
class CSideBarWindow::Panes : public sidebar::SideBarPanes {
 public:
  explicit Panes(CSideBarWindow &w) : w_(w) {}
  bool HasTree() const override { return w_.items_ != nullptr; }
  bool HasProperties() const override { return w_.properties_ != nullptr; }
  bool HasGraphPane() const override { return w_.graphs_ != nullptr; }
  int32_t PropertiesGraph() const override { return w_.properties_->ShownGraph(); }
  int32_t ShownWorkspace() const override {
    return w_.model_ != nullptr ? w_.model_->Workspaces.ShownNumber : -1;
  }
  void ShowTab(int32_t tab) override { w_.ShowTab(tab); }
  void RepaintAll() override {
    w_.tabs_->update();
    for (QToolBar *bar : w_.toolBars())
      bar->update();
    w_.items_->viewport()->update();
    w_.update();
    if (QWidget *parent = w_.parentWidget()) parent->update();
  }
  void SelectionChanged(int32_t graph, int32_t element) override { w_.selectionChanged(graph, element); }
  void FullReload() override { w_.fullReload(); }
  void RefillProperties() override { w_.refillProperties(); }
  void PreviewVisibleGrid() override { w_.previewGrid(); }
  void TargetChanged(int32_t target) override { w_.targetChanged(target); }
  void PropRefreshNextLiveValue() override {
    w_.properties_->RefreshNextLiveValue();
    w_.UpdateCommands();  // the edit right may have changed
  }
  void PropRefreshGraphTargets(int32_t id, int32_t flag) override { w_.properties_->RefreshGraphTargets(id, flag); }
  void PropShowTargetByIndex(int32_t target) override { w_.properties_->ShowTargetByIndex(target); }
  void PropTargetMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    w_.properties_->OnTargetMessage(message, wParam, lParam);
  }
  void PropRefreshElementAddress(int32_t element) override { w_.properties_->RefreshElementAddress(element); }
  void PropRefreshWorkspaceSize() override { w_.properties_->RefreshWorkspaceSize(); }
  void PropRefreshWorkspacePosition() override { w_.properties_->RefreshWorkspacePosition(); }
  void PropReloadActionNames() override { w_.properties_->ResyncPage(); }
  void PropSetTargetTitleNumber(int32_t wParam, int32_t lParam) override {
    w_.properties_->SetTargetTitleNumber(wParam, lParam);
  }
  void PropRefreshGraphValues(int32_t graph) override { w_.properties_->RefreshGraphValues(graph); }
  void PropRefreshReferencePoints() override { w_.properties_->RefreshReferencePoints(); }
  void TreeBuildNetworkView(int32_t element, int32_t graph, int32_t target) override {
    w_.items_->BuildNetworkView(element, graph, target);
  }
  void TreeUpdateGraphTargetItems(int32_t target, int32_t element, int32_t graph) override {
    w_.items_->UpdateGraphTargetItems(target, element, graph);
  }
  void TreeInsertGraphItem(int32_t graph) override { w_.items_->InsertGraphItem(graph); }
  void TreeInsertGraphTargets(int32_t graph, int32_t workspace) override {
    w_.items_->InsertGraphTargets(graph, workspace, true);
  }
  void TreeInsertElementItem(int32_t element) override { w_.items_->RefreshElementItem(element); }
  void TreeRefreshRootTexts() override { w_.items_->RefreshRootTexts(); }
  bool TreeListsByCategory() const override { return w_.items_->CategoryView(); }
  void ChartTargetStatusChanged(intptr_t lParam) override { w_.graphs_->TargetStatusChanged(lParam); }

 private:
  CSideBarWindow &w_;
};

CSideBarWindow::CSideBarWindow(config::ConsoleModel *model, ui::WindowHandle view, QWidget *parent)
    : QWidget(parent), model_(model), view_(view) {
  setObjectName("SideBarWindow");
  setMinimumSize(120, 80);
  panes_ = std::make_unique<Panes>(*this);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName("SideBarTabs");
  tabs_->setShape(QTabBar::RoundedSouth);
  tabs_->setIconSize(QSize(16, 15));
  tabs_->setDrawBase(false);
  tabs_->addTab(images::Own("workspace"), "All");
  tabs_->addTab(images::Own("graph"), "Graphs");
  tabs_->addTab(images::Own("device"), "Properties");
  // Never narrower than its three tabs whole (a fresh root's side bar would
  // show "P" and scroll arrows).
  setMinimumSize(std::max(120, tabs_->sizeHint().width() + 2), 80);
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return OnMessage(m); });

  properties_ = new CPropertiesGrid(this);
  properties_->setObjectName("SideBarProperties");
  properties_->OnCommandStateChanged = [this] { UpdateCommands(); };
  int32_t flat = 0;
  config::ReadSettingDword("PropNoIndent", flat);
  properties_->SetNoIndent(flat == 1);
  graphs_ = new CAllGraphHolder(model_, view_, this);
  graphs_->hide();
  items_ = new CAllGrid(this);
  items_->setObjectName("SideBarItems");
  items_->SetHeaderHidden(true);  // the tree's single column needs no header
  items_->SetModel(model_);
  int32_t byCategory = 0, dotted = 0;
  config::ReadSettingDword("AllIsNetList", byCategory);
  config::ReadSettingDword("AllIsMaskDot", dotted);
  items_->SetCategoryView(byCategory == 1);
  items_->SetDotNotation(dotted == 1);
  workspace_ = -1;
  items_->Rebuild();

  netmaskBar_ = makeBar("SideBarNetmaskBar");
  addCommand(netmaskBar_, CAllGrid::kCmdDotNotation, images::Own("align-horizontal-edges"),
             "Use Dot Notation for Netmask", true);
  addCommand(netmaskBar_, CAllGrid::kCmdSlashNotation, images::Own("align-vertical-edges"),
             "Use Slash Notation for Netmask", true);
  listingBar_ = makeBar("SideBarListingBar");
  addCommand(listingBar_, CAllGrid::kCmdByCategory, images::Own("device"), "List Items under Category", true);
  addCommand(listingBar_, CAllGrid::kCmdByNetwork, images::Own("line"), "List Items under Networks", true);
  viewBar_ = makeBar("SideBarViewBar");
  addCommand(viewBar_, kFlatView, images::Themed({"view-list-details"}, "align-left"), "Flat View", true);
  addCommand(viewBar_, kTreeView, images::Themed({"view-list-tree"}, "aquirer-targets"), "Tree View", true);
  targetBar_ = makeBar("SideBarTargetBar");
  addCommand(targetBar_, kCopyTarget, images::Themed({"edit-copy"}, "select-toggle"), "Copy Target", false);
  addCommand(targetBar_, kCutTarget, images::Themed({"edit-cut"}, "select-invert"), "Cut Target", false);
  addCommand(targetBar_, kPasteTarget, images::Themed({"edit-paste"}, "workspace-import"), "Paste Target", false);
  addCommand(targetBar_, kDeleteTarget, images::Themed({"edit-delete"}, "workspace-delete"), "Delete Target",
             false);
  addCommand(targetBar_, kAddTarget, images::Themed({"list-add"}, "alarm-add"), "Add Target", false);
  viewBar_->hide();
  targetBar_->hide();
  // Nothing selected yet: the shown workspace's page.
  properties_->ShowProperties(-1, -1);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { tabChanged(index); });
  tabChanged(tabs_->currentIndex());
  UpdateCommands();
}

CSideBarWindow::~CSideBarWindow() {
  SaveSettings();
  properties_->OnCommandStateChanged = nullptr;
  properties_->DeleteAllTreeItems();
  ui::unregisterWindow(window_);
}

void CSideBarWindow::SaveSettings() {
  config::WriteSettingDword("PropNoIndent", properties_->GetNoIndent() ? 1 : 0);
  config::WriteSettingDword("AllIsNetList", items_->CategoryView() ? 1 : 0);
  config::WriteSettingDword("AllIsMaskDot", items_->DotNotation() ? 1 : 0);
  if (OnSaveSettings) OnSaveSettings();
}

shell::CNewToolBarIdle *CSideBarWindow::makeBar(const char *name) {
  auto *bar = new shell::CNewToolBarIdle(QString(), this);
  bar->setObjectName(name);
  bar->setIconSize(QSize(16, 15));
  bar->setMovable(false);
  bar->UpdateHandler = [this](int32_t id) { return commandState(id); };
  return bar;
}

QAction *CSideBarWindow::addCommand(QToolBar *bar, int id, const QIcon &icon, const char *text, bool checkable) {
  QAction *a = bar->addAction(icon, text);
  a->setObjectName(QString("Command%1").arg(id));
  a->setData(id);
  a->setToolTip(QString(text).left(80));
  a->setCheckable(checkable);
  connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  return a;
}

std::array<QToolBar *, 4> CSideBarWindow::toolBars() const {
  return {netmaskBar_, listingBar_, viewBar_, targetBar_};
}

QAction *CSideBarWindow::CommandAction(int id) const {
  for (QToolBar *bar : toolBars())
    for (QAction *a : bar->actions())
      if (!a->isSeparator() && a->data().toInt() == id) return a;
  return nullptr;
}

QWidget *CSideBarWindow::CommandButton(int id) const {
  QAction *a = CommandAction(id);
  if (a == nullptr) return nullptr;
  for (QToolBar *bar : toolBars())
    if (QWidget *w = bar->widgetForAction(a)) return w;
  return nullptr;
}

shell::CNewToolBarIdle::CommandState CSideBarWindow::commandState(int32_t id) const {
  static constexpr CommandInfo kTargetCommands[] = {
      {kCopyTarget, "Copy Target", CPropertiesGrid::kCanCopyTarget},
      {kCutTarget, "Cut Target", CPropertiesGrid::kCanCopyTarget},
      {kPasteTarget, "Paste Target", CPropertiesGrid::kCanPasteTarget},
      {kDeleteTarget, "Delete Target", CPropertiesGrid::kCanCopyTarget},
      {kAddTarget, "Add Target", CPropertiesGrid::kCanAddTarget},
  };
  shell::CNewToolBarIdle::CommandState s;
  for (const CommandInfo &c : kTargetCommands) {
    if (c.Id != id) continue;
    const bool allowed = !EditAllowed || EditAllowed();
    s.Enabled = allowed && (properties_->CommandState() & c.Bit) != 0;
    return s;
  }
  if (id == kFlatView) s.Checked = properties_->GetNoIndent();
  if (id == kTreeView) s.Checked = !properties_->GetNoIndent();
  if (id >= CAllGrid::kCmdDotNotation && id <= CAllGrid::kCmdByNetwork) s.Checked = items_->OptionChecked(id);
  return s;
}

void CSideBarWindow::UpdateCommands() {
  for (QToolBar *bar : toolBars())
    for (QAction *a : bar->actions()) {
      if (a->isSeparator()) continue;
      const auto s = commandState(a->data().toInt());
      a->setEnabled(s.Enabled);
      if (a->isCheckable()) a->setChecked(s.Checked);
    }
}

void CSideBarWindow::OnCommand(int id) {
  UpdateCommands();
  QAction *a = CommandAction(id);
  if (a == nullptr || !a->isEnabled()) return;
  switch (id) {
    case kFlatView: {
      properties_->SetNoIndent(true);
      // Every row open.
      for (int row = 0; row < properties_->GetItemCount(); ++row) {
        CSuperGridCtrl::CTreeItem *node = properties_->GetTreeItemAt(row);
        if (node != nullptr && properties_->HasChildren(node) && properties_->IsCollapsed(node))
          properties_->Expand(node, row);
      }
      properties_->viewport()->update();
      if (properties_->PageShown) properties_->PageShown();
      break;
    }
    case kTreeView:
      properties_->SetNoIndent(false);
      properties_->viewport()->update();
      break;
    case kCopyTarget: properties_->OnCopyTarget(); break;
    case kCutTarget: properties_->OnCutTarget(); break;
    case kPasteTarget: properties_->OnPasteTarget(); break;
    case kDeleteTarget: properties_->OnDeleteTarget(); break;
    case kAddTarget: properties_->OnAddTarget(); break;
    default:
      // The tree's options build it again when they change.
      items_->OnOptionCommand(id);
      break;
  }
  UpdateCommands();
}

int CSideBarWindow::CurrentTab() const { return tabs_->currentIndex(); }

void CSideBarWindow::ShowTab(int index) {
  if (index < kItemsTab || index > kPropertiesTab || index == tabs_->currentIndex()) return;
  tabs_->setCurrentIndex(index);  // tabChanged follows
}

void CSideBarWindow::tabChanged(int index) {
  const bool items = index == kItemsTab, graphs = index == kGraphsTab, props = index == kPropertiesTab;
  if (items && model_ != nullptr && items_->BuiltWorkspace() != model_->Workspaces.ShownNumber) {
    setUpdatesEnabled(false);
    items_->Rebuild();
    setUpdatesEnabled(true);
  }
  items_->setVisible(items);
  netmaskBar_->setVisible(items);
  listingBar_->setVisible(items);
  if (graphs) {
    graphs_->ElementIndex = element_;
    graphs_->GraphSlot = graph_;
  }
  graphs_->setVisible(graphs);
  if (graphs) {
    ui::SendMsg(graphs_->Window(), kMsgRebuildGraphPane, 0, 0);
    graphs_->update();
  }
  if (props) {
    setUpdatesEnabled(false);
    properties_->ShowProperties(graph_, element_);
    setUpdatesEnabled(true);
  }
  properties_->setVisible(props);
  viewBar_->setVisible(props);
  targetBar_->setVisible(props);
  if (CopyButtonEnabled) CopyButtonEnabled(!graphs);
  layoutPanes();
  UpdateCommands();
  update();
}

void CSideBarWindow::layoutPanes() {
  const QRect client = rect().adjusted(1, 0, -1, 0);
  const QRect tabRect(client.left(), client.bottom() - kTabHeight + 1, client.width(), kTabHeight);
  const QRect paneRect(client.left(), client.top(), client.width(), std::max(0, client.height() - kTabHeight));
  tabs_->setGeometry(tabRect);
  graphs_->setGeometry(paneRect);
  int x = paneRect.left() + kBarInset;
  for (QToolBar *pair : {static_cast<QToolBar *>(netmaskBar_), static_cast<QToolBar *>(viewBar_)}) {
    QToolBar *second = pair == netmaskBar_ ? static_cast<QToolBar *>(listingBar_) : targetBar_;
    pair->adjustSize();
    second->adjustSize();
    pair->move(x, paneRect.top() + kBarInset);
    second->move(x + pair->width() + kBarInset, paneRect.top() + kBarInset);
  }
  const int barRow = viewBar_->sizeHint().height() + 3;
  const QRect below(paneRect.left(), paneRect.top() + barRow, paneRect.width(), std::max(0, paneRect.height() - barRow));
  items_->setGeometry(below);
  properties_->setGeometry(below);
}

void CSideBarWindow::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (firstShow_) {
    firstShow_ = false;
    if (tabs_->currentIndex() != kItemsTab) {
      tabs_->setCurrentIndex(kItemsTab);
    } else {
      tabChanged(kItemsTab);
    }
  }
}

void CSideBarWindow::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutPanes();
}

void CSideBarWindow::paintEvent(QPaintEvent *event) {
  QPainter p(this);
  const QPalette pal = palette();
  p.fillRect(event->rect(), pal.color(QPalette::Button));
  if (!items_->isVisible()) {
    // The tool-bar band behind the row of tool bars.
    const int barRow = viewBar_->sizeHint().height() + 3;
    QLinearGradient band(0, 0, 0, barRow);
    const QColor bar = pal.color(QPalette::Button);
    band.setColorAt(0, bar.lighter(104));
    band.setColorAt(1, bar.darker(106));
    p.fillRect(QRect(1, 0, width() - 2, barRow), band);
  }
  // A line from the bottom left up, across and down the right edge.
  p.setPen(pal.color(QPalette::WindowText));
  const int bottom = height() - kTabHeight - 1, top = 26;
  p.drawLine(0, bottom, 0, top);
  p.drawLine(0, top, width() - 1, top);
  p.drawLine(width() - 1, top, width() - 1, bottom);
}

void CSideBarWindow::selectionChanged(int32_t graph, int32_t element) {
  const int32_t shown = model_ != nullptr ? model_->Workspaces.ShownNumber : -1;
  if (shown != workspace_ && items_->isVisible()) {
    setUpdatesEnabled(false);
    items_->Rebuild();
    setUpdatesEnabled(true);
    items_->viewport()->update();
  }
  if (items_->isVisible() && (graph != -1 || element != -1)) items_->SelectItemRow(element, graph);
  if (shown != workspace_ || graph != graph_ || element != element_) {
    if (graphs_->isVisible()) {
      graphs_->ElementIndex = element;
      graphs_->GraphSlot = graph;
      ui::SendMsg(graphs_->Window(), kMsgRebuildGraphPane, 0, 0);
      graphs_->update();
    }
    if (properties_->isVisible()) {
      setUpdatesEnabled(false);
      properties_->ShowProperties(graph, element);
      setUpdatesEnabled(true);
      properties_->viewport()->update();
    }
  }
  workspace_ = shown;
  graph_ = graph;
  element_ = element;
  UpdateCommands();
}

void CSideBarWindow::fullReload() {
  setUpdatesEnabled(false);
  properties_->DeleteAllTreeItems();
  items_->Rebuild();
  setUpdatesEnabled(true);
  items_->viewport()->update();
  properties_->viewport()->update();
  workspace_ = -1;
  selectionChanged(-1, -1);
  graphs_->ElementIndex = -1;
  graphs_->GraphSlot = -1;
  ui::SendMsg(graphs_->Window(), kMsgRebuildGraphPane, 0, 0);
  graphs_->update();
  selectionChanged(-1, -1);
}

void CSideBarWindow::refillProperties() {
  if (!properties_->isVisible()) return;
  setUpdatesEnabled(false);
  properties_->Rebuild();
  setUpdatesEnabled(true);
  properties_->viewport()->update();
}

void CSideBarWindow::targetChanged(int32_t target) {
  if (model_ == nullptr) return;
  int32_t index = -1;
  if (!config::TargetIdToIndex(model_->Targets, target, index)) return;
  items_->OnSideBarMessage(msg::MsgTargetChanged, 0, target);
  properties_->ShowTargetByIndex(target);
  properties_->RefreshPage();
}

void CSideBarWindow::previewGrid() {
  if (!ui::IsWindow(view_)) return;
  printKind_ = properties_->isVisible() ? kPropertiesPrintKind : kItemsTreePrintKind;
  ui::SendMsg(view_, msg::MsgPrintPreview, window_, printKind_);
}

void CSideBarWindow::PreviewVisiblePanes() {
  if (!ui::IsWindow(view_)) return;
  if (properties_->isVisible()) {
    printKind_ = kPropertiesPrintKind;
    ui::SendMsg(view_, msg::MsgPrintPreview, window_, printKind_);
  }
  if (items_->isVisible()) {
    printKind_ = kItemsTreePrintKind;
    ui::SendMsg(view_, msg::MsgPrintPreview, window_, printKind_);
  }
  if (graphs_->isVisible()) graphs_->PreviewVisible();
}

void CSideBarWindow::CopyVisiblePanes() {
  if (properties_->isVisible()) properties_->CopyToClipboard();
  if (items_->isVisible()) items_->CopyToClipboard();
}

QFont CSideBarWindow::PrintFont() const {
  return printKind_ == kPropertiesPrintKind ? properties_->PrintFont() : items_->PrintFont();
}

int32_t CSideBarWindow::CountPrintLines(const QRect &page) {
  return printKind_ == kPropertiesPrintKind ? CountPropertiesPrintLines(page) : CountItemsTreePrintLines(page);
}

void CSideBarWindow::PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) {
  if (printKind_ == kPropertiesPrintKind) {
    PrintPropertiesPage(painter, page, info);
  } else {
    PrintItemsTreePage(painter, page, info);
  }
}

int32_t CSideBarWindow::CountPropertiesPrintLines(const QRect &page) { return properties_->CountPrintLines(page); }

void CSideBarWindow::PrintPropertiesPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) {
  properties_->PrintPage(painter, page, info);
}

int32_t CSideBarWindow::CountItemsTreePrintLines(const QRect &page) { return items_->CountPrintLines(page); }

void CSideBarWindow::PrintItemsTreePage(QPainter &painter, const QRect &page, const PrintPageInfo &info) {
  items_->PrintPage(painter, page, info);
}

intptr_t CSideBarWindow::OnMessage(ui::WindowMessage &m) {
  sidebar::RelaySideBarMessage(*panes_, m.number(), m.wParam(), m.lParam());
  return 0;
}

CSideBar::CSideBar(config::ConsoleModel *model, ui::WindowHandle view, QWidget *parent)
    : CSizingControlBarG("Side Bar", parent) {
  window_ = new CSideBarWindow(model, view, this);
  window_->CopyButtonEnabled = [this](bool on) { SetButtonDisabled(kCopy, !on); };
  setWidget(window_);
  FrameMessage = [this](uint32_t message) {
    if (message == MsgFramePrintPreview) window_->PreviewVisiblePanes();
    if (message == MsgFrameCopy) window_->CopyVisiblePanes();
  };
  window_->CopyButtonEnabled(window_->CurrentTab() != CSideBarWindow::kGraphsTab);
}

}  // namespace console
