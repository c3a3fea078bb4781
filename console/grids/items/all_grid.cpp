#include "console/grids/items/all_grid.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cctype>

#include "console/canvas/graph_window.h"
#include "console/canvas/selection.h"
#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "console/config/host_helpers.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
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
constexpr int kImageCatchAll = 4;  // the six catch-all rows: 4 to 9
constexpr const char *kHostMask = "255.255.255.255";

// Addresses compared without case, as the device name look-up does.
std::string lowerCase(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

CAllGrid::CAllGrid(QWidget *parent) : CSuperGridCtrl(parent) {
  setObjectName("ItemsTree");
  SetImageList(rowImages(), 16, 15);
  InsertColumn(0, "Name", kLeft, 150);
  UseGridHeader();
}

std::string CAllGrid::TagOf(const CTreeItem *node) const { return tagOf(node); }

const std::string &CAllGrid::tagOf(const CTreeItem *node) const {
  static const std::string none;
  const CItemInfo *info = GetItemInfo(node);
  return info != nullptr && info->GetSubItemCount() > 0 ? info->SubItems().front() : none;
}

void CAllGrid::NodeGone(CTreeItem *node) {
  if (node == nullptr) {
    forgetRows();
  } else {
    if (mayBeNetworkRow(node)) networkRowsDirty_ = true;
    const items::ItemTag tag = items::ParseTag(tagOf(node));
    if (tag.Kind == 'G' && tag.Target != -1) countTargetRow(tag.Number, tag.Target, -1);
    gone_[node] = deletions_++;
  }
  CSuperGridCtrl::NodeGone(node);
}

void CAllGrid::forgetRows() {
  gone_.clear();
  clearedAt_ = deletions_++;
  targetRows_.clear();
  otherGraphRows_.clear();
  networkRowsDirty_ = true;
}

bool CAllGrid::hasTargetRow(int32_t graph, int32_t target) const {
  if (target < 0) return otherGraphRows_.count(targetKey(graph, target)) != 0;
  if (static_cast<size_t>(target) < targetRows_.size()) {
    const TargetRows &known = targetRows_[static_cast<size_t>(target)];
    if (known.Graph == graph && known.Count > 0) return true;
  }
  return otherGraphRows_.count(targetKey(graph, target)) != 0;
}

void CAllGrid::countTargetRow(int32_t graph, int32_t target, int by) {
  if (target >= 0) {
    if (static_cast<size_t>(target) >= targetRows_.size()) {
      if (by < 0) return;
      targetRows_.resize(static_cast<size_t>(target) + 1);
    }
    TargetRows &known = targetRows_[static_cast<size_t>(target)];
    if (known.Count <= 0 && by > 0) known.Graph = graph;
    if (known.Graph == graph) {
      known.Count = std::max(0, known.Count + by);
      return;
    }
  }
  const auto it = otherGraphRows_.find(targetKey(graph, target));
  if (by > 0) {
    if (it == otherGraphRows_.end()) otherGraphRows_.emplace(targetKey(graph, target), by);
    else it->second += by;
  } else if (it != otherGraphRows_.end() && (it->second += by) <= 0) {
    otherGraphRows_.erase(it);
  }
}

bool CAllGrid::mayBeNetworkRow(const CTreeItem *node) const {
  const CItemInfo *info = GetItemInfo(node);
  if (info == nullptr) return false;
  const std::string &text = info->GetItemText();
  if (text.find(dotNotation_ ? '(' : '/') == std::string::npos) return false;
  const std::string &tag = tagOf(node);
  if (tag.empty()) return true;
  const items::ItemTag parsed = items::ParseTag(tag);
  return !(parsed.Kind == 'G' && parsed.Target != -1);
}

const std::vector<CAllGrid::NetworkRow> &CAllGrid::networkRows() const {
  if (!networkRowsDirty_) return networkRows_;
  networkRows_.clear();
  for (CTreeItem *node : preorder()) {
    if (!mayBeNetworkRow(node)) continue;
    NetworkRow row;
    row.Node = node;
    uint32_t mask = 0;
    row.Parsed = items::ParseNetworkText(GetItemInfo(node)->GetItemText(), !dotNotation_, row.Net, mask);
    row.Last = row.Net + ~mask;  // wraps at 32 bits, as the containment test does
    networkRows_.push_back(row);
  }
  networkRowsDirty_ = false;
  return networkRows_;
}

CSuperGridCtrl::CTreeItem *CAllGrid::addRow(CTreeItem *parent, std::string text, int image, std::string tag,
                                           bool show) {
  auto *info = new CItemInfo;
  info->SetItemText(std::move(text));
  info->SetImage(image);
  // The tag is the row's sub-item 0 as well: the tree has one column, so it
  // is never shown, but the grid's copy writes it after the row's text.
  info->AddSubItemText(std::move(tag));
  CTreeItem *node = parent == nullptr ? InsertRootItem(info) : InsertItem(parent, info, show);
  if (mayBeNetworkRow(node)) networkRowsDirty_ = true;
  return node;
}

std::vector<CSuperGridCtrl::CTreeItem *> CAllGrid::preorder() const {
  std::vector<CTreeItem *> nodes;
  for (int k = 0; k < GetRootItemCount(); ++k) {
    std::vector<CTreeItem *> part = SubtreeNodes(GetRootAt(k));
    nodes.insert(nodes.end(), part.begin(), part.end());
  }
  return nodes;
}

CAllGrid::Snapshot CAllGrid::snapshot(std::vector<CTreeItem *> nodes) const { return {deletions_, std::move(nodes)}; }

bool CAllGrid::alive(const Snapshot &walk, const CTreeItem *node) const {
  if (walk.Taken <= clearedAt_) return false;
  const auto it = gone_.find(node);
  return it == gone_.end() || it->second < walk.Taken;
}

void CAllGrid::removeRow(CTreeItem *node) {
  if (node != nullptr) DeleteItem(node, GetItemRow(node));
}

std::string CAllGrid::textOf(const CTreeItem *node) const {
  const CItemInfo *info = GetItemInfo(node);
  return info != nullptr ? info->GetItemText() : std::string();
}

void CAllGrid::setText(CTreeItem *node, const std::string &text) {
  GetItemInfo(node)->SetItemText(text);
  networkRowsDirty_ = true;
  RefreshRowTexts(node);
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

const config::TargetRecord *CAllGrid::targetOf(int32_t target) const {
  int32_t index = -1;
  if (model_ == nullptr || !config::TargetIdToIndex(model_->Targets, target, index)) return nullptr;
  return &model_->Targets.Records[static_cast<size_t>(index)];
}

std::string CAllGrid::networkText(const std::string &address, const std::string &mask) const {
  return address + items::FormatNetworkSuffix(mask, !dotNotation_);
}

bool CAllGrid::contains(const std::string &rowText, const std::string &address) const {
  return items::NetworkTextContains(rowText, address, !dotNotation_);
}

std::string CAllGrid::elementText(int32_t element) const {
  const config::ElementSlot *e = model_ != nullptr ? model_->Elements.Slot(element) : nullptr;
  if (e == nullptr) return {};
  switch (e->Type) {
    case config::kElementLine: return networkText(e->IP, e->Mask);
    case config::kElementDevice: return !e->FQDN.empty() ? e->FQDN : e->IP;
    case config::kElementCloud: return networkText("0.0.0.0", "0.0.0.0");
    case config::kElementText: return elements::StripHtmlTags(e->DetailText);
    default: return {};
  }
}

int CAllGrid::elementImage(int32_t element) const {
  const config::ElementSlot *e = model_ != nullptr ? model_->Elements.Slot(element) : nullptr;
  if (e == nullptr || e->Type < config::kElementLine || e->Type > config::kElementText) return kImageStar;
  if (e->Type == config::kElementLine) return !e->Mask.empty() && e->Mask != kHostMask ? kImageNetwork : kImageStar;
  return kCategoryImages[e->Type - 1];
}

std::string CAllGrid::catchAllText(const config::ElementSlot &e) const {
  if (e.Type == config::kElementDevice && !e.FQDN.empty()) return e.FQDN;
  if (!e.IP.empty()) return e.IP;
  return "No Data";
}

CAllGrid::LineClass CAllGrid::lineClass(const config::ElementSlot &e) const {
  if (e.IP.empty() || e.Mask.empty()) return LineClass::Unspecified;
  if (e.Mask == kHostMask) return LineClass::Point;
  if (!items::IsNetworkAddress(e.IP, e.Mask)) return LineClass::Bad;
  return LineClass::Network;
}

bool CAllGrid::OnOptionCommand(int id) {
  bool *flag = nullptr;
  bool value = false;
  switch (id) {
    case kCmdDotNotation: flag = &dotNotation_; value = true; break;
    case kCmdSlashNotation: flag = &dotNotation_; value = false; break;
    case kCmdByCategory: flag = &categoryView_; value = true; break;
    case kCmdByNetwork: flag = &categoryView_; value = false; break;
    default: return false;
  }
  if (*flag == value) return true;
  *flag = value;
  // All row texts use one notation and one view: the tree is built anew.
  Rebuild();
  return true;
}

bool CAllGrid::OptionChecked(int id) const {
  switch (id) {
    case kCmdDotNotation: return dotNotation_;
    case kCmdSlashNotation: return !dotNotation_;
    case kCmdByCategory: return categoryView_;
    case kCmdByNetwork: return !categoryView_;
    default: return false;
  }
}

void CAllGrid::Rebuild() {
  DeleteAllTreeItems();
  forgetRows();
  for (CTreeItem *&row : catchAll_) row = nullptr;
  if (model_ == nullptr) return;
  BuildTree(model_->Workspaces.ShownNumber);
}

void CAllGrid::rebuildKeepingSelection() {
  const std::string selected = TagOf(GetTreeItemAt(GetSelectedRow()));
  Rebuild();
  if (selected.empty()) return;
  for (CTreeItem *node : preorder()) {
    if (TagOf(node) != selected) continue;
    const int row = SelectTreeItem(node);
    if (row >= 0) EnsureVisible(row);
    break;
  }
}

void CAllGrid::BuildTree(int32_t number) {
  workspace_ = number;
  for (CTreeItem *&row : catchAll_) row = nullptr;
  if (model_ == nullptr) return;
  const RowBatch batch(*this);
  if (categoryView_) {
    buildCategoryView(number);
  } else {
    buildNetworkView(number);
  }
  viewport()->update();
}

void CAllGrid::buildCategoryView(int32_t number) {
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
}

void CAllGrid::buildNetworkView(int32_t number) {
  // The connections that may be networks, broadest first (a stable sort:
  // equal prefix lengths keep table order), so that every network is filed
  // after the networks that hold it.
  std::vector<std::pair<int, int32_t>> lines;
  for (int32_t i = 0; i < model_->Elements.UsedBound(); ++i) {
    const config::ElementSlot *e = model_->Elements.Slot(i);
    if (e == nullptr || e->Type != config::kElementLine || e->Workspace != number || e->Mask == kHostMask) continue;
    lines.emplace_back(items::PrefixLength(e->Mask), i);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

  CTreeItem *top = addRow(nullptr, "", kImageWorkspace, "", false);
  RefreshRootTexts();
  for (int k = 0; k < 6; ++k) catchAll_[k] = addRow(top, kCatchAll[k], kImageCatchAll + k, "", false);
  for (const auto &[length, i] : lines) {
    const config::ElementSlot &e = *model_->Elements.Slot(i);
    switch (lineClass(e)) {
      case LineClass::Unspecified: insertCatchAll(kUnspecifiedNetworks, i, false); break;
      case LineClass::Bad: insertCatchAll(kBadNetworks, i, false); break;
      default: {
        bool exact = false;
        CTreeItem *parent = findNetworkParent(e.IP, e.Mask, &exact);
        if (!exact) insertNetworkRow(i, parent != nullptr ? parent : top, false);
        break;
      }
    }
  }
  addNetworkCategoryRows();
  for (int32_t i = 0; i < model_->Elements.UsedBound(); ++i) {
    const config::ElementSlot *e = model_->Elements.Slot(i);
    if (e == nullptr || e->Workspace != number) continue;
    if (e->Type == config::kElementLine && e->Mask == kHostMask) fileConnectionPoint(i, false);
    if (e->Type == config::kElementDevice) InsertElementItem(i, false);
  }
  // The targets of every graph in one pass over the table, and each host's
  // device name looked up once.
  std::unordered_map<int32_t, std::vector<int32_t>> byGraph;
  for (const config::TargetRecord &t : model_->Targets.Records)
    if (t.TargetId != -1 && t.GraphId >= 0) byGraph[t.GraphId].push_back(t.TargetId);
  std::unordered_map<std::string, HostFiling> hosts;
  std::unordered_map<std::string, std::string> deviceNames;
  for (int32_t i = 0; i < model_->Elements.SlotCount(); ++i) {
    const config::ElementSlot *e = model_->Elements.Slot(i);
    if (e != nullptr && e->Type == config::kElementDevice && !e->FQDN.empty())
      deviceNames.emplace(lowerCase(e->IP), e->FQDN);
  }
  graphTargets_ = &byGraph;
  hosts_ = &hosts;
  deviceNames_ = &deviceNames;
  // Every graph's targets in one list, filed in order; a target's record
  // (kilobytes long, its host and title far apart) is asked for some
  // targets ahead, so that reading it does not wait for memory each time.
  std::vector<std::pair<int32_t, int32_t>> filing;
  std::vector<int32_t> ids;
  for (int32_t g = 0; g < model_->Graphs.SlotCount(); ++g) {
    const config::GraphRecord &r = model_->Graphs.Slots[static_cast<size_t>(g)];
    if (r.GraphID == -1 || r.Workspace != number || !graphTargetIds(g, ids)) continue;
    for (int32_t id : ids) filing.emplace_back(g, id);
  }
  constexpr size_t kAhead = 8;
  for (size_t k = 0; k < filing.size(); ++k) {
    if (k + kAhead < filing.size()) {
      if (const config::TargetRecord *ahead = targetOf(filing[k + kAhead].second)) {
        __builtin_prefetch(ahead->Host.data());
        __builtin_prefetch(ahead->Title.data());
      }
    }
    InsertGraphTargetItem(filing[k].first, filing[k].second, number, false);
  }
  graphTargets_ = nullptr;
  hosts_ = nullptr;
  deviceNames_ = nullptr;
  // The root open; the catch-all rows and the networks closed.
  for (int k = 0; k < GetRootItemCount(); ++k) {
    CTreeItem *node = GetRootAt(k);
    if (GetItemRow(node) >= 0 && IsCollapsed(node)) Expand(node, GetItemRow(node));
  }
}

CSuperGridCtrl::CTreeItem *CAllGrid::findNetworkParent(const std::string &address, const std::string &mask,
                                                      bool *exact, const CTreeItem *skip) const {
  if (exact != nullptr) *exact = false;
  if (address.empty() || mask.empty()) return nullptr;
  const std::string search = networkText(address, mask);
  uint32_t value = 0;
  const bool parsed = items::ParseDottedAddress(address, value);
  CTreeItem *found = nullptr;
  for (const NetworkRow &row : networkRows()) {
    if (skip != nullptr && IsInSubtree(skip, row.Node)) continue;
    if (GetItemInfo(row.Node)->GetItemText() == search) {
      if (exact != nullptr) *exact = true;
      break;
    }
    if (parsed && row.Parsed && row.Net <= value && value <= row.Last) found = row.Node;
  }
  return found;
}

void CAllGrid::insertNetworkRow(int32_t element, CTreeItem *parent, bool live) {
  const config::ElementSlot *e = model_->Elements.Slot(element);
  if (parent == nullptr || e == nullptr) return;
  const bool network = !e->Mask.empty() && e->Mask != kHostMask;
  CTreeItem *row = addRow(parent, networkText(e->IP, e->Mask), network ? kImageNetwork : kImageStar,
                          items::ElementTag(element), live && !IsCollapsed(parent) && GetItemRow(parent) >= 0);
  if (live && network) {
    addRow(row, "Device", kImageDevice, "", false);
    addRow(row, "Graph Target", kImageGraph, "", false);
    addRow(row, "Connection Points", kImageStar, "", false);
  }
  if (live) viewport()->update();
}

void CAllGrid::addNetworkCategoryRows() {
  for (CTreeItem *node : preorder()) {
    if (TagOf(node).empty()) continue;
    const std::string parent = textOf(GetParentItem(node));
    if (parent == kCatchAll[kUnspecifiedNetworks] || parent == kCatchAll[kUnspecifiedDevices] ||
        parent == kCatchAll[kBadNetworks])
      continue;
    addRow(node, "Device", kImageDevice, "", false);
    addRow(node, "Graph Target", kImageGraph, "", false);
    addRow(node, "Connection Points", kImageStar, "", false);
  }
}

void CAllGrid::insertCatchAll(int which, int32_t element, bool live) {
  CTreeItem *parent = catchAll_[which];
  const config::ElementSlot *e = model_->Elements.Slot(element);
  if (parent == nullptr || e == nullptr) return;
  addRow(parent, catchAllText(*e), kImageCatchAll + which, items::ElementTag(element),
         live && !IsCollapsed(parent) && GetItemRow(parent) >= 0);
  if (live) viewport()->update();
}

void CAllGrid::fileConnectionPoint(int32_t element, bool live) {
  const config::ElementSlot &e = *model_->Elements.Slot(element);
  bool exact = false;
  CTreeItem *network = findNetworkParent(e.IP, kHostMask, &exact);
  if (exact) return;  // the same point has a row already
  if (network == nullptr) {
    insertCatchAll(kUnattachedPoints, element, live);
    return;
  }
  insertNetworkRow(element, childNamed(network, "Connection Points"), live);
}

void CAllGrid::RefreshRootTexts() {
  CTreeItem *top = root();
  if (top == nullptr || model_ == nullptr) return;
  std::string title;
  if (CWorkspace *canvas = model_->Workspaces.ShownCanvas) title = canvas->Title();
  if (title.size() > 30) title.resize(30);
  GetItemInfo(top)->SetItemText(title);
  networkRowsDirty_ = true;
  RefreshRowTexts(top);
}

void CAllGrid::InsertElementItem(int32_t element, bool live) {
  if (model_ == nullptr) return;
  const config::ElementSlot *e = model_->Elements.Slot(element);
  if (e == nullptr || e->IsFree() || e->Workspace != workspace_) return;
  if (e->Type < config::kElementLine || e->Type > config::kElementText) return;
  if (!categoryView_) {
    insertNetworkElement(element, live);
    return;
  }
  // The category is one of the direct children of "Elements" (a graph
  // titled like a category is no category).
  CTreeItem *category = childNamed(childNamed(root(), "Elements"), kCategories[e->Type - 1]);
  if (category == nullptr) return;
  addRow(category, elementText(element), elementImage(element), items::ElementTag(element), live && !IsCollapsed(category));
  if (live) viewport()->update();
}

void CAllGrid::insertNetworkElement(int32_t element, bool live) {
  const config::ElementSlot &e = *model_->Elements.Slot(element);
  if (e.Type == config::kElementDevice) {
    if (e.IP.empty() || e.Mask.empty()) {
      insertCatchAll(kUnspecifiedDevices, element, live);
      return;
    }
    CTreeItem *devices = childNamed(findNetworkParent(e.IP, kHostMask, nullptr), "Device");
    if (devices == nullptr) {
      insertCatchAll(kUnattachedDevices, element, live);
      return;
    }
    addRow(devices, catchAllText(e), kImageDevice, items::ElementTag(element),
           live && !IsCollapsed(devices) && GetItemRow(devices) >= 0);
    if (live) viewport()->update();
    return;
  }
  if (e.Type != config::kElementLine) return;
  switch (lineClass(e)) {
    case LineClass::Unspecified: insertCatchAll(kUnspecifiedNetworks, element, live); break;
    case LineClass::Point: fileConnectionPoint(element, live); break;
    case LineClass::Bad: insertCatchAll(kBadNetworks, element, live); break;
    case LineClass::Network: {
      if (live) {
        // A new network may hold rows filed elsewhere (devices waiting
        // under "Unattached Devices", smaller networks): all of it is filed
        // again.
        rebuildKeepingSelection();
        return;
      }
      bool exact = false;
      CTreeItem *parent = findNetworkParent(e.IP, e.Mask, &exact);
      if (!exact) insertNetworkRow(element, parent != nullptr ? parent : root(), live);
      break;
    }
  }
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

void CAllGrid::InsertGraphTargets(int32_t graph, int32_t number, bool live) {
  if (model_ == nullptr || graph < 0 || graph >= model_->Graphs.SlotCount()) return;
  std::vector<int32_t> ids;
  if (!graphTargetIds(graph, ids)) return;
  for (int32_t id : ids) InsertGraphTargetItem(graph, id, number, live);
}

bool CAllGrid::graphTargetIds(int32_t graph, std::vector<int32_t> &ids) const {
  ids.clear();
  const config::GraphRecord &r = model_->Graphs.Slots[static_cast<size_t>(graph)];
  CWorkspace *canvas = model_->Workspaces.ShownCanvas;
  CGraphWindow *window = canvas != nullptr && r.PlotWindow != 0 ? canvas->GraphWindow(graph) : nullptr;
  CTargetGraphs *plot = window != nullptr ? window->Plot() : nullptr;
  if (plot != nullptr && plot->isHidden()) return false;  // a hidden plot files nothing
  if (plot != nullptr) ids = plot->Targets().TargetIds;
  if (ids.empty() && graphTargets_ != nullptr) {
    if (auto known = graphTargets_->find(graph); known != graphTargets_->end()) ids = known->second;
  } else if (ids.empty()) {
    for (const config::TargetRecord &t : model_->Targets.Records)
      if (t.GraphId == graph) ids.push_back(t.TargetId);
  }
  return true;
}

std::string CAllGrid::graphTargetText(int32_t graph, int32_t target) const {
  const config::TargetRecord *t = targetOf(target);
  if (t == nullptr) return {};
  return graphTargetText(graph, *t, hostFiling(std::string(config::TextOf(t->Host))));
}

std::string CAllGrid::graphTargetText(int32_t graph, const config::TargetRecord &record, HostFiling *known) const {
  const config::TargetRecord *t = &record;
  if (graph < 0 || graph >= model_->Graphs.SlotCount()) return {};
  const std::string host(config::TextOf(t->Host));
  std::string looked;
  if (known == nullptr) {
    config::LookupDeviceName(model_->Elements, host, looked);
  } else if (!known->Named) {
    known->Name = host;
    if (deviceNames_ != nullptr) {
      if (auto found = deviceNames_->find(lowerCase(host)); found != deviceNames_->end()) known->Name = found->second;
    } else {
      config::LookupDeviceName(model_->Elements, host, known->Name);
    }
    known->Named = true;
  }
  const std::string &name = known == nullptr ? looked : known->Name;
  const std::string_view graphName = config::TextOf(model_->Graphs.Slots[static_cast<size_t>(graph)].Name);
  const std::string_view title = config::TextOf(t->Title);
  const std::string_view shown = name.empty() ? std::string_view(host) : std::string_view(name);
  std::string text;
  text.reserve(shown.size() + graphName.size() + title.size() + 3);
  text.append(shown).append("(").append(graphName).append(":").append(title).append(")");
  return text;
}

CAllGrid::HostFiling *CAllGrid::hostFiling(const std::string &host) const {
  return hosts_ != nullptr ? &(*hosts_)[host] : nullptr;
}

void CAllGrid::InsertGraphTargetItem(int32_t graph, int32_t target, int32_t, bool live) {
  if (model_ == nullptr || categoryView_) return;
  const config::TargetRecord *t = targetOf(target);
  if (t == nullptr) return;
  if (graph == -1) graph = t->GraphId;
  if (graph < 0 || graph >= model_->Graphs.SlotCount()) return;
  // Only targets of this workspace's graphs, and one row each.
  const config::GraphRecord &g = model_->Graphs.Slots[static_cast<size_t>(graph)];
  if (g.GraphID == -1 || g.Workspace != workspace_) return;
  if (hasTargetRow(graph, target)) return;
  const std::string host(config::TextOf(t->Host));
  HostFiling *known = hostFiling(host);
  CTreeItem *targets = known != nullptr && known->Filed ? known->Targets : nullptr;
  if (known == nullptr || !known->Filed) {
    const std::string address = config::HostNameToIp(model_->Elements, host);
    targets = childNamed(findNetworkParent(address, kHostMask, nullptr), "Graph Target");
    if (known != nullptr) {
      known->Filed = true;
      known->Targets = targets;
    }
  }
  if (targets == nullptr) {
    insertUnattachedTargetItem(target, graph, live);
    return;
  }
  addRow(targets, graphTargetText(graph, *t, known), kImageGraph, items::GraphTargetTag(graph, target),
         live && !IsCollapsed(targets) && GetItemRow(targets) >= 0);
  countTargetRow(graph, target, 1);
  if (live) viewport()->update();
}

void CAllGrid::insertUnattachedTargetItem(int32_t target, int32_t graph, bool live) {
  CTreeItem *parent = catchAll_[kUnattachedTargets];
  const config::TargetRecord *t = targetOf(target);
  if (parent == nullptr || t == nullptr) return;
  const std::string host(config::TextOf(t->Host));
  HostFiling *known = hostFiling(host);
  std::string looked;
  if (known == nullptr || !known->UnattachedNamed) {
    looked = unattachedName(host);
    if (known != nullptr) {
      known->UnattachedName = std::move(looked);
      known->UnattachedNamed = true;
    }
  }
  const std::string &name = known != nullptr ? known->UnattachedName : looked;
  addRow(parent, name + "(" + std::string(config::TextOf(t->Title)) + ")", kImageCatchAll + kUnattachedTargets,
         items::GraphTargetTag(graph, target), live && !IsCollapsed(parent) && GetItemRow(parent) >= 0);
  countTargetRow(graph, target, 1);
  if (live) viewport()->update();
}

std::string CAllGrid::unattachedName(const std::string &host) const {
  for (int32_t i = 0; i < model_->Elements.UsedBound(); ++i) {
    const config::ElementSlot *e = model_->Elements.Slot(i);
    if (e == nullptr || e->Type != config::kElementDevice || e->Workspace != workspace_ || e->IP != host) continue;
    return !e->FQDN.empty() ? e->FQDN : host;
  }
  return host;
}

std::vector<CSuperGridCtrl::CTreeItem *> CAllGrid::RowsOf(int32_t element, int32_t graph) const {
  std::vector<CTreeItem *> rows;
  for (CTreeItem *node : preorder())
    if (items::TagMatchesItem(TagOf(node), graph, element)) rows.push_back(node);
  return rows;
}

void CAllGrid::RemoveItemRows(int32_t element, int32_t graph) { UpdateGraphTargetItems(-1, element, graph); }

void CAllGrid::UpdateGraphTargetItems(int32_t target, int32_t element, int32_t graph) {
  // Every row of the item goes: a row left behind would name a slot that a
  // later item reuses. A network's row takes the rows filed below it along:
  // they are filed again by a new build.
  bool heldRows = false;
  const Snapshot walk = snapshot(preorder());
  for (CTreeItem *node : walk.Nodes) {
    if (!alive(walk, node)) continue;
    const items::ItemTag tag = items::ParseTag(tagOf(node));
    const bool match = (target != -1 && tag.Kind == 'G' && tag.Target == target) ||
                       (graph != -1 && tag.Kind == 'G' && tag.Number == graph) ||
                       (element != -1 && tag.Kind == 'E' && tag.Number == element);
    if (!match) continue;
    if (HasChildren(node)) heldRows = true;
    removeRow(node);
  }
  if (heldRows && !categoryView_) rebuildKeepingSelection();
  viewport()->update();
}

void CAllGrid::RefreshElementItem(int32_t element) {
  if (!categoryView_) {
    BuildNetworkView(element, -1, -1);
    return;
  }
  const std::vector<CTreeItem *> rows = RowsOf(element, -1);
  if (rows.empty()) {
    InsertElementItem(element, true);
    return;
  }
  for (CTreeItem *node : rows) {
    GetItemInfo(node)->SetItemText(elementText(element));
    networkRowsDirty_ = true;
    GetItemInfo(node)->SetImage(elementImage(element));
    RefreshRowTexts(node);
  }
}

void CAllGrid::BuildNetworkView(int32_t element, int32_t graph, int32_t target) {
  if (model_ == nullptr || root() == nullptr) return;
  if (element != -1) {
    if (categoryView_) {
      RefreshElementItem(element);
    } else {
      refreshNetworkElement(element);
    }
  }
  if (graph != -1) {
    // The graph's title in its rows (a graph's row, or its targets' rows
    // under their networks).
    for (CTreeItem *node : preorder()) {
      const items::ItemTag tag = items::ParseTag(TagOf(node));
      if (tag.Kind != 'G' || tag.Number != graph) continue;
      if (tag.Target == -1 && categoryView_) {
        setText(node, std::string(config::TextOf(model_->Graphs.Slots[static_cast<size_t>(graph)].Name)));
      } else if (tag.Target != -1 && textOf(GetParentItem(node)) == "Graph Target" && targetOf(tag.Target)) {
        setText(node, graphTargetText(graph, tag.Target));
      }
    }
  }
  if (target == -1 || categoryView_) return;
  const Snapshot walk = snapshot(preorder());
  for (CTreeItem *node : walk.Nodes) {
    if (!alive(walk, node)) continue;
    const items::ItemTag tag = items::ParseTag(TagOf(node));
    if (tag.Kind != 'G' || tag.Target == -1 || tag.Target != target) continue;
    // A row whose target is gone is passed over; the others still get
    // their refresh.
    const config::TargetRecord *t = targetOf(target);
    if (t == nullptr) continue;
    const std::string host(config::TextOf(t->Host));
    const std::string address = config::HostNameToIp(model_->Elements, host);
    CTreeItem *parent = GetParentItem(node);
    const std::string parentText = textOf(parent);
    const bool move =
        (parent == catchAll_[kUnattachedTargets] && findNetworkParent(address, kHostMask, nullptr) != nullptr) ||
        (parentText == "Graph Target" && !contains(textOf(GetParentItem(parent)), address));
    if (move) {
      removeRow(node);
      InsertGraphTargetItem(t->GraphId, target, t->Workspace, true);
      return;
    }
    // The device name as for a target no network holds.
    const std::string name = unattachedName(host);
    const int32_t graphSlot = tag.Number;
    const std::string graphTitle = graphSlot >= 0 && graphSlot < model_->Graphs.SlotCount()
                                       ? std::string(config::TextOf(model_->Graphs.Slots[static_cast<size_t>(graphSlot)].Name))
                                       : std::string();
    setText(node, name + "(" + graphTitle + ":" + std::string(config::TextOf(t->Title)) + ")");
  }
  viewport()->update();
}

void CAllGrid::refreshNetworkElement(int32_t element) {
  const config::ElementSlot *e = model_->Elements.Slot(element);
  if (e == nullptr || e->IsFree()) return;
  std::vector<CTreeItem *> rows;
  for (CTreeItem *node : preorder()) {
    const items::ItemTag tag = items::ParseTag(TagOf(node));
    if (tag.Kind == 'E' && tag.Number == element) rows.push_back(node);
  }
  if (rows.empty()) {
    // Not filed yet (or filed nowhere before): filed now.
    InsertElementItem(element, true);
    return;
  }
  CTreeItem *node = rows.front();
  if (e->Type == config::kElementDevice) {
    // Filed again by the rules of a build (a device whose address or mask
    // was emptied goes to "Unspecified Devices").
    removeRow(node);
    InsertElementItem(element, true);
    return;
  }
  if (e->Type != config::kElementLine) return;
  const std::string parentText = textOf(GetParentItem(node));
  const LineClass before = parentText == kCatchAll[kUnspecifiedNetworks] ? LineClass::Unspecified
                           : parentText == kCatchAll[kBadNetworks]       ? LineClass::Bad
                           : parentText == "Connection Points" ||
                                   parentText == kCatchAll[kUnattachedPoints]
                               ? LineClass::Point
                               : LineClass::Network;
  const LineClass now = lineClass(*e);
  if (before == now && now != LineClass::Point) {
    if (now != LineClass::Network) {
      setText(node, catchAllText(*e));
      return;
    }
    // A network that stays a network in the same place keeps its row: its
    // rows are checked against its new text and the rows waiting under the
    // catch-all rows that it now holds join it. One that moves, or that
    // now has the text of another network's row, is filed anew with all
    // the rows below it.
    bool exact = false;
    CTreeItem *parent = findNetworkParent(e->IP, e->Mask, &exact, node);
    if (parent == nullptr) parent = root();
    bool subNetworkLeft = false;
    const std::string text = networkText(e->IP, e->Mask);
    for (CTreeItem *below : SubtreeNodes(node)) {
      const items::ItemTag tag = items::ParseTag(TagOf(below));
      const config::ElementSlot *b = tag.Kind == 'E' ? model_->Elements.Slot(tag.Number) : nullptr;
      if (below != node && b != nullptr && b->Type == config::kElementLine && lineClass(*b) == LineClass::Network &&
          GetParentItem(below) == node && !contains(text, b->IP))
        subNetworkLeft = true;
    }
    if (exact || parent != GetParentItem(node) || subNetworkLeft) {
      rebuildKeepingSelection();
      return;
    }
    setText(node, text);
    reconcileNetworkRow(node, element);
    return;
  }
  if (before == LineClass::Network || now == LineClass::Network) {
    // A network that turned bad or lost its address takes the rows filed
    // below it along; a connection that became a network may hold rows
    // filed elsewhere: all is filed anew.
    rebuildKeepingSelection();
    return;
  }
  removeRow(node);
  switch (now) {
    case LineClass::Unspecified: insertCatchAll(kUnspecifiedNetworks, element, true); break;
    case LineClass::Bad: insertCatchAll(kBadNetworks, element, true); break;
    default: fileConnectionPoint(element, true); break;
  }
}

void CAllGrid::reconcileNetworkRow(CTreeItem *network, int32_t element) {
  const config::ElementSlot &n = *model_->Elements.Slot(element);
  const std::string text = networkText(n.IP, n.Mask);
  std::string category;
  const Snapshot walk = snapshot(SubtreeNodes(network));
  for (CTreeItem *node : walk.Nodes) {
    if (node == network || !alive(walk, node)) continue;
    const std::string rowText = textOf(node);
    if (TagOf(node).empty()) {
      if (rowText == "Device" || rowText == "Graph Target" || rowText == "Connection Points") category = rowText;
      continue;
    }
    const items::ItemTag tag = items::ParseTag(TagOf(node));
    const config::ElementSlot *e = tag.Kind == 'E' ? model_->Elements.Slot(tag.Number) : nullptr;
    if (category == "Device" && e != nullptr && e->Type == config::kElementDevice) {
      if (!e->IP.empty() && !contains(text, e->IP)) {
        removeRow(node);
        InsertElementItem(tag.Number, true);
      }
    } else if (category == "Graph Target" && tag.Kind == 'G' && tag.Target != -1) {
      const config::TargetRecord *t = targetOf(tag.Target);
      if (t != nullptr && !contains(text, std::string(config::TextOf(t->Host)))) {
        removeRow(node);
        InsertGraphTargetItem(tag.Number, tag.Target, workspace_, true);
      }
    } else if (category == "Connection Points" && e != nullptr && e->Type == config::kElementLine &&
               e->Mask == kHostMask) {
      // (A sub-network's row, met after the category rows of another
      // sub-network, is no connection point and is not checked here.)
      if (!contains(text, e->IP)) {
        removeRow(node);
        CTreeItem *points = childNamed(findNetworkParent(e->IP, kHostMask, nullptr), "Connection Points");
        if (points != nullptr) {
          insertNetworkRow(tag.Number, points, true);
        } else {
          insertCatchAll(kUnattachedPoints, tag.Number, true);
        }
      }
    }
  }
  adoptOrphanRows(text);
}

void CAllGrid::adoptOrphanRows(const std::string &text) {
  CTreeItem *top = root();
  if (top == nullptr) return;
  std::vector<CTreeItem *> rows;
  POSITION pos = FirstChildPosition(top);
  while (pos != 0) {
    CTreeItem *child = NextChild(top, pos);
    const std::string childText = textOf(child);
    if (childText.rfind("Un", 0) != 0 && childText.rfind("Ba", 0) != 0) break;  // the first network
    std::vector<CTreeItem *> part = SubtreeNodes(child);
    rows.insert(rows.end(), part.begin(), part.end());
  }
  const Snapshot walk = snapshot(std::move(rows));
  for (CTreeItem *node : walk.Nodes) {
    if (!alive(walk, node)) continue;
    const items::ItemTag tag = items::ParseTag(TagOf(node));
    if (tag.Kind == 'E') {
      const config::ElementSlot *e = model_->Elements.Slot(tag.Number);
      if (e == nullptr || e->IP.empty() || !contains(text, e->IP)) continue;
      if (e->Type == config::kElementLine && e->Mask == kHostMask) {
        removeRow(node);
        insertNetworkRow(tag.Number, childNamed(findNetworkParent(e->IP, e->Mask, nullptr), "Connection Points"),
                         true);
      } else if (e->Type == config::kElementDevice) {
        removeRow(node);
        InsertElementItem(tag.Number, false);
      }
      // Unspecified and bad networks stay under their catch-all rows.
    } else if (tag.Kind == 'G' && tag.Target != -1) {
      const config::TargetRecord *t = targetOf(tag.Target);
      if (t == nullptr || !contains(text, std::string(config::TextOf(t->Host)))) continue;
      removeRow(node);
      InsertGraphTargetItem(tag.Number, tag.Target, workspace_, true);
    }
  }
  viewport()->update();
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
    case kMsgGraphAdded:
      if (categoryView_) {
        InsertGraphItem(l);
      } else {
        InsertGraphTargets(l, shown, true);
      }
      break;
    case kMsgGraphGone: UpdateGraphTargetItems(-1, -1, l); break;
    case kMsgElementAdded:
    case msg::MsgElementChanged: RefreshElementItem(l); break;
    case kMsgElementDeleted: UpdateGraphTargetItems(-1, l, -1); break;
    case kMsgGraphTitleChanged: BuildNetworkView(-1, l, -1); break;
    case kMsgTargetEdited:
    case msg::MsgTargetListChanged: BuildNetworkView(-1, -1, l); break;
    case msg::MsgTargetChanged:
      // A new target gets its row; a known one its row rewritten.
      if (targetOf(l) != nullptr) {
        bool known = false;
        for (CTreeItem *node : preorder()) {
          const items::ItemTag tag = items::ParseTag(TagOf(node));
          known = known || (tag.Kind == 'G' && tag.Target == l);
        }
        if (known) {
          BuildNetworkView(-1, -1, l);
        } else {
          InsertGraphTargetItem(-1, l, shown, true);
        }
      }
      break;
    case msg::MsgTargetRemoved: UpdateGraphTargetItems(l, -1, -1); break;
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
