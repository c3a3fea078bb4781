#include "console/grids/items/all_grid.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

#include "console/canvas/selection.h"
#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "console/config/target_record.h"
#include "console/elements/element_geometry.h"
#include "console/grids/grid_header_ctrl.h"
#include "console/grids/items/items_rules.h"
#include "console/helpers/edit_lock.h"
#include "console/messages/grid_messages.h"
#include "console/messages/pane_messages.h"
#include "platform/ui.h"

namespace console {

namespace ui = platform::ui;

namespace {

// The row pictures (15): folder, computer, graph, star, computers with a
// red and a yellow screen, green bracket, star with a red centre, red
// bracket, line between circles, blue bracket, bar chart, triangles, plug,
// tower.
std::vector<QPixmap> rowImages() {
  std::vector<QPixmap> images;
  for (int i = 0; i < 15; ++i) {
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const auto bracket = [&](QColor c) {
      p.setPen(QPen(c, 2));
      p.drawLine(4, 2, 2, 7);
      p.drawLine(2, 7, 4, 12);
      p.drawLine(11, 2, 13, 7);
      p.drawLine(13, 7, 11, 12);
    };
    const auto computer = [&](QColor screen) {
      p.setPen(QColor(60, 60, 60));
      p.setBrush(screen);
      p.drawRect(2, 2, 11, 7);
      p.drawLine(7, 10, 7, 12);
      p.drawLine(4, 13, 11, 13);
    };
    const auto star = [&](QColor centre) {
      p.setPen(QColor(160, 120, 0));
      p.setBrush(QColor(250, 210, 40));
      p.drawEllipse(QRect(3, 3, 9, 9));
      p.setBrush(centre);
      p.drawEllipse(QRect(6, 6, 3, 3));
    };
    switch (i) {
      case 0: p.setBrush(QColor(240, 200, 80)); p.setPen(QColor(150, 110, 20)); p.drawRect(1, 4, 13, 9); break;
      case 1: computer(QColor(120, 170, 240)); break;
      case 2: p.setPen(QColor(40, 40, 140)); p.drawPolyline(QPolygon({QPoint(1, 12), QPoint(5, 6), QPoint(9, 9), QPoint(14, 2)}));
              p.setBrush(Qt::red); p.drawEllipse(QRect(8, 7, 3, 3)); break;
      case 3: star(QColor(250, 210, 40)); break;
      case 4: computer(QColor(220, 40, 40)); break;
      case 5: computer(QColor(240, 220, 40)); break;
      case 6: bracket(QColor(30, 160, 30)); break;
      case 7: star(QColor(220, 30, 30)); break;
      case 8: bracket(QColor(210, 30, 30)); break;
      case 9: p.setPen(QColor(40, 40, 40)); p.drawLine(4, 7, 11, 7); p.drawEllipse(QRect(1, 5, 4, 4)); p.drawEllipse(QRect(10, 5, 4, 4)); break;
      case 10: bracket(QColor(30, 60, 210)); break;
      case 11: p.setPen(Qt::NoPen); p.setBrush(QColor(60, 120, 200)); p.drawRect(2, 8, 3, 6); p.drawRect(6, 4, 3, 10); p.drawRect(10, 6, 3, 8); break;
      case 12: p.setPen(QColor(120, 60, 20)); p.setBrush(QColor(240, 160, 60)); p.drawPolygon(QPolygon({QPoint(1, 13), QPoint(5, 4), QPoint(9, 13)}));
               p.drawPolygon(QPolygon({QPoint(7, 13), QPoint(11, 6), QPoint(15, 13)})); break;
      case 13: p.setPen(QColor(60, 60, 60)); p.setBrush(QColor(180, 180, 180)); p.drawRect(4, 4, 7, 6); p.drawLine(6, 1, 6, 4); p.drawLine(9, 1, 9, 4); p.drawLine(7, 10, 7, 14); break;
      default: p.setPen(QPen(QColor(90, 90, 90), 2)); p.drawLine(7, 2, 3, 14); p.drawLine(7, 2, 11, 14); p.drawLine(4, 10, 10, 10); break;
    }
    p.end();
    images.push_back(pixmap);
  }
  return images;
}

constexpr int kImageWorkspace = 0, kImageDevice = 1, kImageGraph = 2, kImageStar = 3, kImageNetwork = 10,
              kImageGraphs = 11, kImageElements = 12, kImageCloud = 13, kImageText = 14;
constexpr int kCategoryImages[4] = {kImageNetwork, kImageDevice, kImageCloud, kImageText};

}  // namespace

CAllGrid::CAllGrid(QWidget *parent) : CSuperGridCtrl(parent) {
  setObjectName("ItemsTree");
  SetImageList(rowImages(), 16, 15);
  InsertColumn(0, "Name", kLeft, 150);
  UseGridHeader();
}

std::string CAllGrid::TagOf(const CTreeItem *node) const {
  const auto it = tags_.find(node);
  return it == tags_.end() ? std::string() : it->second;
}

void CAllGrid::NodeGone(CTreeItem *node) {
  if (node == nullptr) {
    tags_.clear();
  } else {
    tags_.erase(node);
  }
  CSuperGridCtrl::NodeGone(node);
}

CSuperGridCtrl::CTreeItem *CAllGrid::addRow(CTreeItem *parent, const std::string &text, int image,
                                           const std::string &tag, bool show) {
  auto *info = new CItemInfo;
  info->SetItemText(text);
  info->SetImage(image);
  CTreeItem *node = parent == nullptr ? InsertRootItem(info) : InsertItem(parent, info, show);
  if (!tag.empty()) tags_[node] = tag;
  return node;
}

std::vector<CSuperGridCtrl::CTreeItem *> CAllGrid::preorder() const {
  std::vector<CTreeItem *> nodes;
  for (int k = 0; k < GetRootItemCount(); ++k) {
    std::vector<CTreeItem *> stack{GetRootAt(k)};
    while (!stack.empty()) {
      CTreeItem *node = stack.back();
      stack.pop_back();
      nodes.push_back(node);
      std::vector<CTreeItem *> children;
      POSITION pos = FirstChildPosition(node);
      while (pos != 0) children.push_back(NextChild(node, pos));
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
  }
  return nodes;
}

CSuperGridCtrl::CTreeItem *CAllGrid::childNamed(CTreeItem *parent, const std::string &text) const {
  if (parent == nullptr) return nullptr;
  POSITION pos = FirstChildPosition(parent);
  while (pos != 0) {
    CTreeItem *child = NextChild(parent, pos);
    if (GetItemInfo(child)->GetItemText() == text) return child;
  }
  return nullptr;
}

std::string CAllGrid::elementText(int32_t element) const {
  const config::ElementSlot *e = model_ != nullptr ? model_->Elements.Slot(element) : nullptr;
  if (e == nullptr) return {};
  switch (e->Type) {
    case config::kElementLine: return e->IP + items::FormatNetworkSuffix(e->Mask, false);
    case config::kElementDevice: return !e->FQDN.empty() ? e->FQDN : e->IP;
    case config::kElementCloud: return "0.0.0.0" + items::FormatNetworkSuffix("0.0.0.0", false);
    case config::kElementText: return elements::StripHtmlTags(e->DetailText);
    default: return {};
  }
}

int CAllGrid::elementImage(int32_t element) const {
  const config::ElementSlot *e = model_ != nullptr ? model_->Elements.Slot(element) : nullptr;
  if (e == nullptr || e->Type < config::kElementLine || e->Type > config::kElementText) return kImageStar;
  if (e->Type == config::kElementLine) return !e->Mask.empty() && e->Mask != "255.255.255.255" ? kImageNetwork : kImageStar;
  return kCategoryImages[e->Type - 1];
}

void CAllGrid::Rebuild() {
  DeleteAllTreeItems();
  tags_.clear();
  if (model_ == nullptr) return;
  BuildTree(model_->Workspaces.ShownNumber);
}

void CAllGrid::BuildTree(int32_t number) {
  workspace_ = number;
  if (model_ == nullptr) return;
  CTreeItem *top = addRow(nullptr, "", kImageWorkspace, "", false);
  RefreshRootTexts();
  CTreeItem *graphs = addRow(top, "Graphs", kImageGraphs, "", false);
  for (int32_t g = 0; g < model_->Graphs.SlotCount(); ++g) {
    const config::GraphRecord &r = model_->Graphs.Slots[static_cast<size_t>(g)];
    if (r.GraphID == -1 || r.Workspace != number) continue;
    addRow(graphs, std::string(config::TextOf(r.Name)), kImageGraph, items::GraphTag(g), false);
  }
  CTreeItem *elements = addRow(top, "Elements", kImageElements, "", false);
  for (int c = 0; c < 4; ++c) addRow(elements, kCategories[c], kCategoryImages[c], "", false);
  for (int32_t e = 0; e < model_->Elements.UsedBound(); ++e) InsertElementItem(e, false);
  // Every row open.
  for (CTreeItem *node : preorder()) {
    const int row = GetItemRow(node);
    if (row >= 0 && HasChildren(node) && IsCollapsed(node)) Expand(node, row);
  }
  viewport()->update();
}

void CAllGrid::RefreshRootTexts() {
  CTreeItem *top = root();
  if (top == nullptr || model_ == nullptr) return;
  std::string title;
  if (CWorkspace *canvas = model_->Workspaces.ShownCanvas) title = canvas->Title();
  if (title.size() > 30) title.resize(30);
  GetItemInfo(top)->SetItemText(title);
  RefreshRowTexts(top);
}

void CAllGrid::InsertElementItem(int32_t element, bool live) {
  if (model_ == nullptr) return;
  const config::ElementSlot *e = model_->Elements.Slot(element);
  if (e == nullptr || e->IsFree() || e->Workspace != workspace_) return;
  if (e->Type < config::kElementLine || e->Type > config::kElementText) return;
  // The category is one of the direct children of "Elements" (a graph
  // titled like a category is no category).
  CTreeItem *category = childNamed(childNamed(root(), "Elements"), kCategories[e->Type - 1]);
  if (category == nullptr) return;
  addRow(category, elementText(element), elementImage(element), items::ElementTag(element), live && !IsCollapsed(category));
  if (live) viewport()->update();
}

void CAllGrid::InsertGraphItem(int32_t graph) {
  if (model_ == nullptr || graph < 0 || graph >= model_->Graphs.SlotCount()) return;
  const config::GraphRecord &r = model_->Graphs.Slots[static_cast<size_t>(graph)];
  if (r.GraphID == -1 || r.Workspace != workspace_ || !RowsOf(-1, graph).empty()) return;
  CTreeItem *graphs = childNamed(root(), "Graphs");
  if (graphs == nullptr) return;
  addRow(graphs, std::string(config::TextOf(r.Name)), kImageGraph, items::GraphTag(graph), !IsCollapsed(graphs));
  viewport()->update();
}

std::vector<CSuperGridCtrl::CTreeItem *> CAllGrid::RowsOf(int32_t element, int32_t graph) const {
  std::vector<CTreeItem *> rows;
  for (CTreeItem *node : preorder())
    if (items::TagMatchesItem(TagOf(node), graph, element)) rows.push_back(node);
  return rows;
}

void CAllGrid::RemoveItemRows(int32_t element, int32_t graph) {
  // Every row of the item goes: a row left behind would name a slot that a
  // later item reuses.
  // (A row's subtree goes with it: the rows are looked up again after each.)
  for (bool removed = true; removed;) {
    removed = false;
    for (CTreeItem *node : RowsOf(element, graph)) {
      DeleteItem(node, GetItemRow(node));
      removed = true;
      break;
    }
  }
  viewport()->update();
}

void CAllGrid::RefreshElementItem(int32_t element) {
  const std::vector<CTreeItem *> rows = RowsOf(element, -1);
  if (rows.empty()) {
    InsertElementItem(element, true);
    return;
  }
  for (CTreeItem *node : rows) {
    GetItemInfo(node)->SetItemText(elementText(element));
    GetItemInfo(node)->SetImage(elementImage(element));
    RefreshRowTexts(node);
  }
}

bool CAllGrid::SelectItemRow(int32_t element, int32_t graph) {
  for (CTreeItem *node : preorder()) {
    if (!items::TagMatchesItem(TagOf(node), graph, element)) continue;
    const int row = SelectTreeItem(node);
    if (row >= 0) EnsureVisible(row);
    return true;
  }
  return false;
}

void CAllGrid::GotoSelectedItem() {
  CTreeItem *node = GetTreeItemAt(GetSelectedRow());
  if (node == nullptr || GetFocusColumn() == -1 || model_ == nullptr) return;
  const items::ItemTag tag = items::ParseTag(TagOf(node));
  const int32_t element = tag.Kind == 'E' ? tag.Number : -1;
  const int32_t graph = tag.Kind == 'G' ? tag.Number : -1;
  CWorkspace *canvas = model_->Workspaces.ShownCanvas;
  if (canvas != nullptr && ui::IsWindow(canvas->Window()))
    ui::SendMsg(canvas->Window(), CWorkspace::kMsgScrollToItem, static_cast<uintptr_t>(element), graph);
}

void CAllGrid::OnSideBarMessage(uint32_t number, uintptr_t wParam, intptr_t lParam) {
  const auto w = static_cast<int32_t>(static_cast<intptr_t>(wParam));
  const auto l = static_cast<int32_t>(lParam);
  const int32_t shown = model_ != nullptr ? model_->Workspaces.ShownNumber : -1;
  switch (number) {
    case msg::MsgSelectionChanged:
      if (shown != workspace_) {
        Rebuild();
      } else if ((w != -1 || l != -1) && isVisible()) {
        SelectItemRow(w, l);
      }
      break;
    case msg::MsgWorkspaceChanged:
    case msg::MsgWorkspaceListChanged: Rebuild(); break;
    case msg::MsgWorkspaceRenamed: RefreshRootTexts(); break;
    case kMsgGraphAdded: InsertGraphItem(l); break;
    case kMsgGraphGone: RemoveItemRows(-1, l); break;
    case kMsgElementAdded:
    case msg::MsgElementChanged: RefreshElementItem(l); break;
    case kMsgElementDeleted: RemoveItemRows(l, -1); break;
    default: break;
  }
}

std::string CAllGrid::Dump() const {
  std::string out;
  for (CTreeItem *node : preorder()) {
    const CItemInfo *info = GetItemInfo(node);
    out += std::to_string(GetIndent(node)) + " " + std::to_string(info->GetImage()) + " " + info->GetItemText();
    const std::string tag = TagOf(node);
    if (!tag.empty()) out += " [" + tag + "]";
    out += "\n";
  }
  return out;
}

int CAllGrid::GetItemImage(CTreeItem *node) {
  if (node == nullptr) return 0;
  const CItemInfo *info = GetItemInfo(node);
  if (info != nullptr && info->GetImage() >= 0) return info->GetImage();
  if (!HasChildren(node)) return 2;
  return IsCollapsed(node) ? 1 : 0;
}

QPixmap CAllGrid::CreateDragImageFor(int) { return {}; }

void CAllGrid::BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const GridHitTest &, bool) {}

bool CAllGrid::OnReturnKey() { return true; }

void CAllGrid::mouseDoubleClickEvent(QMouseEvent *) {
  // Goes to the item; rows open and close by their expand box only.
  GotoSelectedItem();
}

QMenu *CAllGrid::BuildGraphMenu(QWidget *parent) {
  CTreeItem *node = GetTreeItemAt(GetSelectedRow());
  if (node == nullptr || GetFocusColumn() == -1 || items::ParseTag(TagOf(node)).Kind != 'G') return nullptr;
  auto *menu = new QMenu(parent);
  QAction *toggle = menu->addAction("Toggle Select");
  toggle->setData(kCmdToggleSelect);
  toggle->setEnabled(IsEditAllowed(1));
  menu->addAction("Goto")->setData(kCmdGoto);
  menu->addAction("Properties")->setData(kCmdProperties);
  return menu;
}

void CAllGrid::contextMenuEvent(QContextMenuEvent *event) {
  CTreeItem *node = GetTreeItemAt(GetSelectedRow());
  if (node == nullptr || GetFocusColumn() == -1) return;
  const items::ItemTag tag = items::ParseTag(TagOf(node));
  if (tag.Kind == 'E') {
    if (ShowElementMenu) ShowElementMenu(tag.Number, event->globalPos());
    return;
  }
  QMenu *menu = BuildGraphMenu(this);
  if (menu == nullptr) return;
  QAction *chosen = menu->exec(event->globalPos());
  const int command = chosen != nullptr ? chosen->data().toInt() : 0;
  delete menu;
  if (command == kCmdGoto) {
    GotoSelectedItem();
  } else if (command == kCmdProperties) {
    GotoSelectedItem();
    if (ShowPropertiesTab) ShowPropertiesTab();
  } else if (command == kCmdToggleSelect && IsEditAllowed(1) && model_ != nullptr) {
    if (CWorkspace *canvas = model_->Workspaces.ShownCanvas) canvas->SelectItem(canvas::ItemRef::Graph(tag.Number), true);
  }
}

void CAllGrid::resizeEvent(QResizeEvent *event) {
  CSuperGridCtrl::resizeEvent(event);
  SetColumnWidth(0, std::max(20, viewport()->width() - 1));
}

}  // namespace console
