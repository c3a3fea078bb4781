#include "console/grids/properties/properties_grid.h"
#include "platform/registry_edits.h"

#include <QAction>
#include <QColor>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimerEvent>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <strings.h>

#include "console/config/target_table.h"
#include "console/grids/grid_editors.h"
#include "console/grids/item_info.h"
#include "console/grids/properties/property_commit.h"
#include "console/grids/properties/row_images.h"
#include "console/messages/grid_messages.h"
#include "console/messages/pane_messages.h"

namespace console {
namespace {

bool SameLabel(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The leading decimal of a text (blanks and a sign first), 0 when none.
int32_t LeadingNumber(const std::string &text) { return static_cast<int32_t>(std::atol(text.c_str())); }

const config::TargetRecord *FindTarget(const config::ConsoleModel *model, int32_t id) {
  if (model == nullptr) return nullptr;
  int32_t index = -1;
  if (!config::TargetIdToIndex(model->Targets, id, index)) return nullptr;
  return &model->Targets.Records[static_cast<size_t>(index)];
}

constexpr int kPageShowDepth = 1;  // rows at or above this depth show at a page build
constexpr int kAllShow = 1 << 20;  // rows added to a shown page show at once

const std::set<std::string> kGraphLiveRows = {"Info", "Aquirer Status", "Type"};
const std::set<std::string> kStatusRows = {"Status", "Duration", "Attempts", "Last Tried", "Info", "Aquirer Status"};
const std::set<std::string> kTrackerRows = {"Last Updated", "Info", "Aquirer Status", "Latitude", "Longitude",
                                            "Refresh Rate"};

}  // namespace

CPropertiesGrid::CPropertiesGrid(QWidget *parent) : CSuperGridCtrl(parent) {
  setObjectName("PropertiesGrid");
  InsertColumn(0, "Property", kLeft, 150);
  InsertColumn(1, "Value", kLeft, 150);
  SetImageList(properties::PropertyRowImages(devicePixelRatioF()), properties::kRowImageWidth,
               properties::kRowImageHeight);
  SetFillColumn(true, 1);
  SetCenteredChecks(false);
}

// --- building ----------------------------------------------------------------------------------

bool CPropertiesGrid::OnItemExpandedHook(CTreeItem *node, int row) {
  FitColumnsToTexts(0, 0);
  if (PageShown) PageShown();
  return CSuperGridCtrl::OnItemExpandedHook(node, row);
}

auto CPropertiesGrid::insertRows(const properties::PropertyRow &row, CTreeItem *parent, int showDepth, int depth,
                                 bool top) -> CTreeItem * {
  auto *info = new CItemInfo;
  info->SetItemText(row.Label);
  info->SetImage(row.Image);
  if (row.Color != properties::kNoColor)
    info->AddSubItemTextColored(row.Value, row.Color);
  else
    info->AddSubItemText(row.Value);
  if (row.Kind != properties::kKindText) info->SetControlType(static_cast<CItemInfo::CONTROLTYPE>(row.Kind), 0);
  if (!row.Choices.empty()) info->SetListData(0, row.Choices);
  info->SetSecret(row.Secret);
  CTreeItem *node = parent == nullptr ? InsertRootItem(info, top) : InsertItem(parent, info, depth <= showDepth);
  if (row.TargetId != -1) targetRows_[row.TargetId] = node;
  for (const auto &child : row.Children) insertRows(*child, node, showDepth, depth + 1, false);
  return node;
}

void CPropertiesGrid::ShowProperties(int32_t graph, int32_t element, OverviewTargets overview, int32_t targetId,
                                    bool alarmList) {
  refreshTimer_.stop();
  changedCells_.clear();
  DeleteAllTreeItems();
  targetRows_.clear();
  graph_ = graph;
  element_ = element;
  overview_ = std::move(overview);
  alarmTarget_ = targetId;
  alarmList_ = alarmList;
  livePosition_ = 0;
  UpdateCommandState(nullptr);
  if (model_ == nullptr) return;
  std::unique_ptr<properties::PropertyRow> page = freshPage();
  if (!page) return;
  // The page root's children show; deeper rows start closed. A flat grid
  // has no expand boxes and takes no expand keys: every row of it shows.
  CTreeItem *root = insertRows(*page, nullptr, GetNoIndent() ? std::numeric_limits<int>::max() : kPageShowDepth, 0);
  if (root != nullptr && IsCollapsed(root)) Expand(root, GetItemRow(root));
  // The names shown whole: the names column as wide as the widest (the
  // values column takes what is left).
  FitColumnsToTexts(0, 0);
  // A page with targets has live rows: their changes are painted on the
  // refresh timer's ticks.
  // A page that follows the selection leaves the side bar's width as it is:
  // widened now, it would shrink the workspace (fitted to what is left) under
  // the person's next click. The pane's own commands (Flat View, a row
  // opened) make room for the texts.
  if (!targetRows_.empty()) refreshTimer_.start(kRefreshTimerPeriod, this);
}

std::unique_ptr<properties::PropertyRow> CPropertiesGrid::freshPage() const {
  if (model_ == nullptr) return nullptr;
  if (alarmList_) return properties::BuildAlarmPage(*model_, alarmTarget_, live_);
  if (graph_ >= 0 && element_ < 0) {
    std::vector<int32_t> ids;
    if (overview_) {
      ids = overview_();
    } else {
      bool havePlot = false;
      ids = graphTargets(havePlot);
    }
    return properties::BuildGraphPage(*model_, graph_, ids, OverviewMode(), live_);
  }
  if (element_ >= 0 && graph_ < 0) return properties::BuildElementPage(*model_, element_, live_);
  if (graph_ < 0 && element_ < 0) {
    properties::WorkspacePageSource source;
    if (hooks_.Workspace && hooks_.Workspace(source)) return properties::BuildWorkspacePage(source, model_->FontNameList);
  }
  return nullptr;
}

void CPropertiesGrid::ResyncPage() {
  if (GetRootItemCount() == 0) return;
  auto fresh = freshPage();
  if (!fresh) return;
  CTreeItem *root = GetRootAt(0);
  applyRow(root, *fresh);
  syncRows(root, *fresh, nullptr);
  // Groups added meanwhile are registered by the insertion; renumbered ones
  // keep their place in the index.
}

void CPropertiesGrid::Rebuild() {
  ShowProperties(graph_, element_, overview_, alarmTarget_, alarmList_);
}

// --- rows ----------------------------------------------------------------------------------------

auto CPropertiesGrid::FindTargetRow(int32_t targetId) const -> CTreeItem * {
  const auto it = targetRows_.find(targetId);
  return it == targetRows_.end() ? nullptr : it->second;
}

auto CPropertiesGrid::FindTargetFieldRow(int32_t targetId, const std::string &label) const -> CTreeItem * {
  CTreeItem *group = FindTargetRow(targetId);
  if (group == nullptr) return nullptr;
  for (CTreeItem *node = NextTreeItem(group, group, false, false); node != nullptr && node != group;
       node = NextTreeItem(group, node, false, false))
    if (SameLabel(LabelOf(node), label)) return node;
  return nullptr;
}

auto CPropertiesGrid::FindRow(const std::string &label, CTreeItem *from) const -> CTreeItem * {
  std::vector<CTreeItem *> stack;
  if (from != nullptr) {
    stack.push_back(from);
  } else {
    for (int i = GetRootItemCount() - 1; i >= 0; --i) stack.push_back(GetRootAt(i));
  }
  while (!stack.empty()) {
    CTreeItem *node = stack.back();
    stack.pop_back();
    if (LabelOf(node) == label) return node;
    std::vector<CTreeItem *> children;
    for (auto pos = FirstChildPosition(node); pos;) children.push_back(NextChild(node, pos));
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

std::string CPropertiesGrid::ValueOf(CTreeItem *row) const {
  CItemInfo *info = GetItemInfo(row);
  return info != nullptr && info->GetSubItemCount() > 0 ? info->SubItems()[0] : std::string();
}

std::string CPropertiesGrid::LabelOf(CTreeItem *row) const {
  CItemInfo *info = GetItemInfo(row);
  return info != nullptr ? info->GetItemText() : std::string();
}

void CPropertiesGrid::applyRow(CTreeItem *node, const properties::PropertyRow &row) {
  CItemInfo *info = GetItemInfo(node);
  if (info == nullptr) return;
  CItemInfo::CONTROLTYPE kind = CItemInfo::edit;
  info->GetControlType(0, kind);
  const std::vector<std::string> *choices = nullptr;
  info->GetListData(0, choices);
  const bool same = info->GetSubItemCount() > 0 && info->SubItems()[0] == row.Value &&
                    info->GetCellColor(0) == row.Color && kind == static_cast<CItemInfo::CONTROLTYPE>(row.Kind) &&
                    info->IsSecret() == row.Secret &&
                    (row.Choices.empty() || (choices != nullptr && *choices == row.Choices));
  if (same) return;  // nothing to store, nothing to repaint
  info->SetSubItemTextColored(0, row.Value, row.Color);
  info->SetControlType(static_cast<CItemInfo::CONTROLTYPE>(row.Kind), 0);
  if (!row.Choices.empty()) info->SetListData(0, row.Choices);
  info->SetSecret(row.Secret);
  markChanged(node);
}

void CPropertiesGrid::markChanged(CTreeItem *node) {
  // While the refresh timer runs, changed cells wait for its next tick and
  // are repainted together; otherwise at once.
  if (refreshTimer_.isActive())
    changedCells_.insert(node);
  else
    repaintValueCell(node);
}

void CPropertiesGrid::repaintValueCell(CTreeItem *node) {
  const int row = GetItemRow(node);
  if (row < 0) return;  // in a closed group: nothing shows
  const QRect cell = CellRect(row, 1);
  // Column 1 fills the grid to its right edge.
  viewport()->update(QRect(cell.left(), cell.top(), std::max(cell.width(), viewport()->width() - cell.left()),
                           cell.height()));
}

void CPropertiesGrid::timerEvent(QTimerEvent *event) {
  if (event->timerId() != refreshTimer_.timerId()) {
    CSuperGridCtrl::timerEvent(event);
    return;
  }
  // Timer 100: repaints the value cells the refreshes changed since the last
  // tick; a tick without changes paints nothing.
  if (changedCells_.empty()) return;
  const std::set<CTreeItem *> changed = std::move(changedCells_);
  changedCells_.clear();
  for (CTreeItem *node : changed) repaintValueCell(node);
}

void CPropertiesGrid::syncRows(CTreeItem *node, const properties::PropertyRow &fresh,
                               const std::set<std::string> *only) {
  std::vector<CTreeItem *> existing;
  for (auto pos = FirstChildPosition(node); pos;) existing.push_back(NextChild(node, pos));
  std::vector<bool> matched(existing.size(), false);
  for (const auto &child : fresh.Children) {
    CTreeItem *found = nullptr;
    for (size_t i = 0; i < existing.size(); ++i) {
      if (!matched[i] && SameLabel(LabelOf(existing[i]), child->Label)) {
        matched[i] = true;
        found = existing[i];
        break;
      }
    }
    if (found == nullptr) {
      if (only == nullptr) insertRows(*child, node, kAllShow, 1);
      continue;
    }
    if (only == nullptr || only->count(child->Label) != 0) applyRow(found, *child);
    syncRows(found, *child, only);
  }
  if (only != nullptr) return;
  // Rows of another source type, actions no longer attached: the last first.
  for (size_t i = existing.size(); i-- > 0;)
    if (!matched[i]) DeleteItem(existing[i], GetItemRow(existing[i]));
}

std::unique_ptr<properties::PropertyRow> CPropertiesGrid::freshGroup(int32_t targetId, int kind) const {
  if (model_ == nullptr) return nullptr;
  properties::PropertyRow holder;
  bool made = false;
  if (kind == 0)
    made = properties::AddTargetGroup(*model_, targetId, holder, OverviewMode(), live_);
  else
    made = properties::AddAlarmGroup(*model_, targetId, holder,
                                     kind == 1 ? properties::kAlarmGroup : properties::kCoordinatesGroup, live_,
                                     alarmList_);
  if (!made) return nullptr;
  return std::move(holder.Children.front());
}

int CPropertiesGrid::groupKind(CTreeItem *group) const {
  const std::string label = LabelOf(group);
  if (label == "Target ID") return 0;
  if (label == "Alarms: Target ID") return 1;
  if (label == "Coords: Target ID") return 2;
  return -1;
}

void CPropertiesGrid::NodeGone(CTreeItem *node) {
  CSuperGridCtrl::NodeGone(node);
  if (node == nullptr || node == committing_) committing_ = nullptr;
  if (node == nullptr)
    changedCells_.clear();
  else
    changedCells_.erase(node);
  for (auto it = targetRows_.begin(); it != targetRows_.end();) {
    if (node == nullptr || it->second == node)
      it = targetRows_.erase(it);
    else
      ++it;
  }
}

void CPropertiesGrid::unregisterTarget(int32_t targetId) { targetRows_.erase(targetId); }

// --- command state and target commands ------------------------------------------------------

std::vector<int32_t> CPropertiesGrid::graphTargets(bool &havePlot) const {
  std::vector<int32_t> ids;
  havePlot = false;
  if (graph_ < 0 || model_ == nullptr) return ids;
  if (hooks_.PlotTargets) {
    havePlot = hooks_.PlotTargets(graph_, ids);
    return ids;
  }
  // Without a plot window to ask: the graph's targets in table order.
  havePlot = true;
  return properties::GraphTargetIds(*model_, graph_);
}

void CPropertiesGrid::UpdateCommandState(CTreeItem *row) {
  commandState_ = 0;
  const bool clipboard = model_ != nullptr && model_->Clipboard.Count() != 0;
  bool done = false;
  if (graph_ >= 0 && model_ != nullptr && !alarmList_) {
    const bool used = graph_ < model_->Graphs.SlotCount() &&
                      model_->Graphs.Slots[static_cast<size_t>(graph_)].GraphID != -1;
    bool havePlot = false;
    const std::vector<int32_t> ids = used ? graphTargets(havePlot) : std::vector<int32_t>{};
    if (!used || !havePlot) {
      done = true;
    } else if (static_cast<int>(ids.size()) < kMaxGraphTargets) {
      commandState_ |= kCanAddTarget;
      if (clipboard) commandState_ |= kCanPasteTarget;
    }
  }
  if (!done && element_ >= 0 && model_ != nullptr && !alarmList_) {
    const config::ElementSlot *e = model_->Elements.Slot(element_);
    if (e != nullptr && e->Type == config::kElementDevice) {
      commandState_ |= kCanAddTarget;
      if (clipboard) commandState_ |= kCanPasteTarget;
    }
  }
  if (!done && row != nullptr) {
    const std::string label = LabelOf(row);
    if (label == "Target ID" || label == "Alarms: Target ID") commandState_ |= kCanCopyTarget;
  }
  if (OnCommandStateChanged) OnCommandStateChanged();
}

auto CPropertiesGrid::selectedNode() const -> CTreeItem * {
  if (GetFocusColumn() < 0) return nullptr;
  const int row = GetSelectedRow();
  return row < 0 ? nullptr : GetTreeItemAt(row);
}

void CPropertiesGrid::RefreshPage() { UpdateCommandState(selectedNode()); }

int32_t CPropertiesGrid::selectedTargetId() const {
  CTreeItem *node = selectedNode();
  return node == nullptr ? -1 : LeadingNumber(ValueOf(node));
}

void CPropertiesGrid::OnCopyTarget() {
  if (selectedNode() != nullptr) CopyTarget(selectedTargetId());
}

void CPropertiesGrid::OnCutTarget() {
  if (selectedNode() == nullptr) return;
  CutTarget(selectedTargetId());
  if (element_ >= 0 && hooks_.CollectDeviceTargets) hooks_.CollectDeviceTargets(element_);
}

void CPropertiesGrid::OnPasteTarget() {
  platform::registry::RunPersonsEdit("The paste", [this] { PasteTargets(graph_, element_); });
  if (element_ >= 0 && hooks_.CollectDeviceTargets) hooks_.CollectDeviceTargets(element_);
}

void CPropertiesGrid::OnDeleteTarget() {
  if (selectedNode() != nullptr) DeleteTarget(selectedTargetId());
}

void CPropertiesGrid::OnAddTarget() {
  if (AddTargetOrAlarm(graph_, element_) == 0 && element_ >= 0 && hooks_.CollectDeviceTargets)
    hooks_.CollectDeviceTargets(element_);
}

void CPropertiesGrid::CopyTarget(int32_t targetId) {
  if (hooks_.CopyTarget) hooks_.CopyTarget(targetId);
  RefreshPage();
}

void CPropertiesGrid::CutTarget(int32_t targetId) {
  CopyTarget(targetId);
  DeleteTarget(targetId);
  RefreshPage();
}

void CPropertiesGrid::DeleteTarget(int32_t targetId) {
  // The group leaves the page when MsgTargetRemoved comes back.
  if (hooks_.RemoveTarget)
    platform::registry::RunPersonsEdit("The deletion of the target", [&] { hooks_.RemoveTarget(targetId); });
  RefreshPage();
  if (hooks_.InvalidateWorkspace) hooks_.InvalidateWorkspace();
}

void CPropertiesGrid::PasteTargets(int32_t graph, int32_t element) {
  std::vector<int32_t> ids;
  if (!hooks_.Paste || hooks_.Paste(graph, element, ids) != 0) return;
  if (graph != -1 && hooks_.RebuildPlot) hooks_.RebuildPlot(graph);
  if (GetRootItemCount() > 0) {
    for (int32_t id : ids) {
      if (FindTargetRow(id) != nullptr) continue;  // a change message showed it already
      auto group = freshGroup(id, graph != -1 ? 0 : 1);
      if (group) insertRows(*group, GetRootAt(0), kAllShow, 1);
    }
  }
  RefreshPage();
}

int CPropertiesGrid::AddTargetOrAlarm(int32_t graph, int32_t element) {
  if (graph == -1 && element == -1) return -1;
  if (graph != -1) {
    if (!hooks_.AddGraphTarget || hooks_.AddGraphTarget(graph) != 0) return -1;
    RefreshPage();
    return 0;
  }
  const config::ElementSlot *e = model_ != nullptr ? model_->Elements.Slot(element) : nullptr;
  if (e == nullptr) return 0;
  std::string host = !e->IP.empty() ? e->IP : e->FQDN;
  if (host.size() > 254) host.resize(254);
  if (host.empty()) {
    if (hooks_.Tell) hooks_.Tell("Unable to determine the host to use?");
    return 0;
  }
  if (!hooks_.AddAlarm || hooks_.AddAlarm(host) != 0) return 0;
  if (hooks_.CollectDeviceTargets) hooks_.CollectDeviceTargets(element_);
  RefreshPage();
  return 0;
}

// --- refreshes -----------------------------------------------------------------------------------

void CPropertiesGrid::RefreshNextLiveValue() {
  if (model_ == nullptr || alarmList_) return;
  if (graph_ >= 0 && element_ < 0) {
    const bool used = graph_ < model_->Graphs.SlotCount() &&
                      model_->Graphs.Slots[static_cast<size_t>(graph_)].GraphID != -1;
    bool havePlot = false;
    const std::vector<int32_t> ids = used ? graphTargets(havePlot) : std::vector<int32_t>{};
    if (!havePlot || ids.empty()) return;
    if (livePosition_ < static_cast<int32_t>(ids.size())) {
      RefreshTargetLiveRows(ids[static_cast<size_t>(livePosition_)]);
      ++livePosition_;
    } else {
      livePosition_ = 0;
    }
    return;
  }
  if (element_ >= 0 && graph_ < 0) {
    const config::ElementSlot *e = model_->Elements.Slot(element_);
    if (e == nullptr || e->IsFree()) return;
    if (e->Runtime && !e->Runtime->TargetIds.empty()) {
      const auto &ids = e->Runtime->TargetIds;
      if (livePosition_ < static_cast<int32_t>(ids.size())) {
        RefreshStatusRow(ids[static_cast<size_t>(livePosition_)]);
        ++livePosition_;
      } else {
        livePosition_ = 0;
      }
    }
    if (e->Tracker && e->Tracker->TrackerTargetId != -1) RefreshTrackerRows(e->Tracker->TrackerTargetId);
  }
}

int CPropertiesGrid::RefreshTargetValues(int32_t targetId) {
  CTreeItem *group = FindTargetRow(targetId);
  if (group == nullptr || groupKind(group) != 0 || FindTarget(model_, targetId) == nullptr) return 1;
  bool havePlot = false;
  if (!overview_) graphTargets(havePlot);
  const bool graphUsed = graph_ >= 0 && graph_ < model_->Graphs.SlotCount() &&
                         model_->Graphs.Slots[static_cast<size_t>(graph_)].GraphID != -1;
  auto fresh = freshGroup(targetId, 0);
  if (!fresh) return 1;
  if (!graphUsed || (!overview_ && !havePlot)) {
    // Only the first rows: the graph is gone.
    const std::set<std::string> first = {"Target Title", "Primary Target ID"};
    syncRows(group, *fresh, &first);
    return 1;
  }
  applyRow(group, *fresh);
  syncRows(group, *fresh, nullptr);
  return 0;
}

void CPropertiesGrid::FillTargetDetails(int32_t targetId) {
  const config::TargetRecord *r = FindTarget(model_, targetId);
  if (r == nullptr) return;
  CTreeItem *group = FindTargetRow(targetId);
  const int kind = r->Role == 1 ? 1 : r->Role == 2 ? 2 : 0;
  if (group == nullptr) {
    if (GetRootItemCount() == 0) return;
    auto fresh = freshGroup(targetId, kind);
    if (fresh) insertRows(*fresh, GetRootAt(0), kAllShow, 1);
    return;
  }
  auto fresh = freshGroup(targetId, groupKind(group) < 0 ? kind : groupKind(group));
  if (!fresh) return;
  applyRow(group, *fresh);
  syncRows(group, *fresh, nullptr);
}

void CPropertiesGrid::RefreshTargetLiveRows(int32_t targetId) {
  CTreeItem *group = FindTargetRow(targetId);
  if (group == nullptr || groupKind(group) != 0) return;
  auto fresh = freshGroup(targetId, 0);
  if (fresh) syncRows(group, *fresh, &kGraphLiveRows);
}

void CPropertiesGrid::RefreshStatusRow(int32_t targetId) {
  CTreeItem *group = FindTargetRow(targetId);
  if (group == nullptr || groupKind(group) != 1) return;
  auto fresh = freshGroup(targetId, 1);
  if (fresh) syncRows(group, *fresh, &kStatusRows);
}

void CPropertiesGrid::RefreshTrackerRows(int32_t targetId) {
  CTreeItem *group = FindTargetRow(targetId);
  if (group == nullptr || groupKind(group) != 2) return;
  auto fresh = freshGroup(targetId, 2);
  if (fresh) syncRows(group, *fresh, &kTrackerRows);
}

void CPropertiesGrid::SetTargetTitleNumber(int32_t targetId, int32_t number) {
  CTreeItem *group = FindTargetRow(targetId);
  if (group == nullptr || FindTargetFieldRow(targetId, "Target Title") == nullptr) return;
  CItemInfo *info = GetItemInfo(group);
  info->SetSubItemTextColored(0, std::to_string(number), info->GetCellColor(0));
  RefreshRowTexts(group);
  // The index follows the number, so later refreshes find the group.
  targetRows_.erase(targetId);
  targetRows_[number] = group;
}

void CPropertiesGrid::RefreshGraphValues(int32_t graph) {
  if (graph == -1 || graph != graph_ || GetRootItemCount() == 0 || OverviewMode() || model_ == nullptr) return;
  bool havePlot = false;
  graphTargets(havePlot);
  if (!havePlot) return;
  CTreeItem *root = GetRootAt(0);
  if (FindRow("Display Recording", root) == nullptr) return;
  auto fresh = properties::BuildGraphPage(*model_, graph_, {}, false, live_);
  if (!fresh) return;
  static const std::set<std::string> values = {"Display Recording", "Graph Has Title", "Graph Axis Scales",
                                               "XScale", "YScale", "YMax", "YMin"};
  syncRows(root, *fresh, &values);
}

int CPropertiesGrid::ShowTargetByIndex(int32_t targetId) {
  const config::TargetRecord *r = FindTarget(model_, targetId);
  if (r == nullptr) return 1;
  if (graph_ >= 0 && r->GraphId == graph_) RefreshTargetValues(targetId);
  if (element_ >= 0) {
    const config::ElementSlot *e = model_->Elements.Slot(element_);
    if (e != nullptr && e->Type == config::kElementDevice && e->Runtime)
      for (int32_t id : e->Runtime->TargetIds)
        if (id == targetId) FillTargetDetails(targetId);
  }
  return 0;
}

int CPropertiesGrid::RefreshGraphTargets(int32_t actionId, int backEnd) {
  if (element_ < 0 || model_ == nullptr) return 0;
  const config::ElementSlot *e = model_->Elements.Slot(element_);
  if (e == nullptr || e->Type != config::kElementDevice || !e->Runtime) return 0;
  const std::vector<int32_t> ids = e->Runtime->TargetIds;
  for (int32_t id : ids) {
    const config::TargetRecord *r = FindTarget(model_, id);
    if (r == nullptr) continue;
    for (const auto &entry : r->Actions)
      if (entry.ActionId == actionId && static_cast<int>(entry.Kind) == backEnd) ShowTargetByIndex(id);
  }
  return 0;
}

void CPropertiesGrid::RefreshElementAddress(int32_t element) {
  if (element != element_ || element_ < 0 || GetRootItemCount() == 0 || model_ == nullptr) return;
  const config::ElementSlot *e = model_->Elements.Slot(element_);
  if (e == nullptr) return;
  CTreeItem *root = GetRootAt(0);
  const std::pair<const char *, const std::string *> fields[] = {{"IP", &e->IP}, {"FQDN", &e->FQDN}, {"Mask", &e->Mask}};
  for (const auto &[label, text] : fields) {
    CTreeItem *row = FindRow(label, root);
    if (row == nullptr) continue;
    if (SameLabel(ValueOf(row), *text)) continue;
    CItemInfo *info = GetItemInfo(row);
    info->SetSubItemTextColored(0, *text, info->GetCellColor(0));
    RefreshRowTexts(row);
  }
}

void CPropertiesGrid::RefreshReferencePoints() {
  if (graph_ >= 0 || element_ >= 0 || alarmList_ || GetRootItemCount() == 0) return;
  const int32_t pickedReference = hooks_.PickedReference ? hooks_.PickedReference() : -1;
  if (pickedReference != 1 && pickedReference != 2) return;
  properties::WorkspacePageSource source;
  if (!hooks_.Workspace || !hooks_.Workspace(source)) return;
  CTreeItem *point =
      FindRow(pickedReference == 1 ? "First Reference Point" : "Second Reference Point", GetRootAt(0));
  CTreeItem *row = point != nullptr ? FindRow("Point", point) : nullptr;
  if (row == nullptr) return;
  const config::MapReference &ref = source.MapRef[static_cast<size_t>(pickedReference - 1)];
  CItemInfo *info = GetItemInfo(row);
  info->SetSubItemTextColored(0, properties::FormatPointText(ref.PointX, ref.PointY), info->GetCellColor(0));
  RefreshRowTexts(row);
}

void CPropertiesGrid::RefreshWorkspaceSize() {
  if (graph_ >= 0 || element_ >= 0 || alarmList_ || GetRootItemCount() == 0) return;
  properties::WorkspacePageSource source;
  if (!hooks_.Workspace || !hooks_.Workspace(source)) return;
  CTreeItem *root = GetRootAt(0);
  for (const auto &[label, value] : {std::pair<const char *, int32_t>{"X-Size", source.Settings.SizeX},
                                     std::pair<const char *, int32_t>{"Y-Size", source.Settings.SizeY}}) {
    CTreeItem *row = FindRow(label, root);
    if (row == nullptr) continue;
    CItemInfo *info = GetItemInfo(row);
    info->SetSubItemTextColored(0, std::to_string(value), info->GetCellColor(0));
    RefreshRowTexts(row);
  }
}

void CPropertiesGrid::RefreshWorkspacePosition() {
  if (graph_ >= 0 || element_ >= 0 || alarmList_ || GetRootItemCount() == 0) return;
  properties::WorkspacePageSource source;
  if (!hooks_.Workspace || !hooks_.Workspace(source)) return;
  CTreeItem *root = GetRootAt(0);
  CItemInfo *info = GetItemInfo(root);
  info->SetSubItemTextColored(0, source.Title, info->GetCellColor(0));
  RefreshRowTexts(root);
}

intptr_t CPropertiesGrid::OnTargetMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const auto id = static_cast<int32_t>(lParam);
  switch (message) {
    case msg::MsgAlarmNotification: {
      // lParam points at the target id (the first field of the notification).
      if (lParam == 0 || element_ < 0 || model_ == nullptr) return 0;
      const int32_t target = *reinterpret_cast<const int32_t *>(lParam);
      const config::ElementSlot *e = model_->Elements.Slot(element_);
      if (e != nullptr && e->Type == config::kElementDevice && e->Runtime)
        for (int32_t entry : e->Runtime->TargetIds)
          if (entry == target) RefreshStatusRow(target);
      return 0;
    }
    case msg::MsgTargetListChanged: {
      if (wParam == static_cast<uintptr_t>(Window())) return 0;
      const config::TargetRecord *r = FindTarget(model_, id);
      if (r == nullptr) return 0;
      if (r->Role == 1 && graph_ < 0) {
        if (static_cast<int32_t>(r->Workspace) == model_->Workspaces.ShownNumber) {
          FillTargetDetails(id);
        } else if (CTreeItem *title = FindTargetFieldRow(id, "Target Title"); title != nullptr) {
          CTreeItem *group = GetParentItem(title);
          DeleteItem(group, GetItemRow(group));
          unregisterTarget(id);
        }
      } else if (graph_ >= 0 && r->GraphId == graph_) {
        // A target of the shown graph: its group rewritten, or added.
        if (FindTargetRow(id) == nullptr) {
          if (GetRootItemCount() > 0) {
            auto fresh = freshGroup(id, 0);
            if (fresh) insertRows(*fresh, GetRootAt(0), kAllShow, 1);
          }
        } else {
          RefreshTargetValues(id);
        }
      }
      return 0;
    }
    case msg::MsgTargetListUpdated: {
      if (wParam == static_cast<uintptr_t>(Window()) || element_ < 0 || model_ == nullptr) return 0;
      const config::TargetRecord *r = FindTarget(model_, id);
      if (r == nullptr) return 0;
      const config::ElementSlot *e = model_->Elements.Slot(element_);
      if (e == nullptr) return 0;
      const std::string host(r->Host.data(), strnlen(r->Host.data(), r->Host.size()));
      const bool belongs = !host.empty() && ((!e->FQDN.empty() && SameLabel(host, e->FQDN)) ||
                                             (!e->IP.empty() && SameLabel(host, e->IP)));
      CTreeItem *title = FindTargetFieldRow(id, "Target Title");
      if (belongs && title == nullptr && GetRootItemCount() > 0) {
        auto fresh = freshGroup(id, 1);
        if (fresh) insertRows(*fresh, GetRootAt(0), kAllShow, 1);
      } else if (!belongs && title != nullptr) {
        CTreeItem *group = GetParentItem(title);
        DeleteItem(group, GetItemRow(group));
        unregisterTarget(id);
      }
      return 0;
    }
    case msg::MsgTargetRemoved: {
      CTreeItem *row = FindTargetFieldRow(id, "Target Title");
      if (row == nullptr) row = FindTargetFieldRow(id, "Last Updated");
      if (row != nullptr) {
        CTreeItem *group = GetParentItem(row);
        DeleteItem(group, GetItemRow(group));
        unregisterTarget(id);
        RefreshPage();
      }
      return 0;
    }
    default:
      return 0;
  }
}

// --- hooks of the tree grid ------------------------------------------------------------------

int CPropertiesGrid::GetItemImage(CTreeItem *node) {
  const int32_t image = GetItemInfo(node)->GetImage();
  if (image >= 0) return image;
  if (!HasChildren(node)) return 2;
  return IsCollapsed(node) ? 1 : 0;
}

CItemInfo *CPropertiesGrid::CopyItemInfo(CItemInfo *info) {
  auto *copy = new CItemInfo;
  copy->CopyFrom(*info);
  return copy;
}

QPixmap CPropertiesGrid::CreateDragImageFor(int) { return QPixmap(); }

QMenu *BuildPropertyMenu(QWidget *parent, const PropertyMenuFlags &flags) {
  auto *menu = new QMenu(parent);
  menu->setObjectName("PropertyMenu");
  auto add = [menu](int id, const char *text, bool enabled) {
    QAction *a = menu->addAction(text);
    a->setData(id);
    a->setEnabled(enabled);
  };
  if (!flags.ActionMenu) {
    add(8200, "Copy", flags.Copy);
    add(8201, "Cut", flags.Cut);
    add(8202, "Paste", flags.Paste);
    add(8203, "Delete", flags.Delete);
    if (!flags.AlarmList) add(8204, "Add", flags.Add);
    if (flags.FenceAlarm) {
      menu->addSeparator();
      add(8903, "Edit Fence Alarm", true);
    }
  } else {
    add(8203, "Delete Action", flags.Delete);
    add(8204, "Add Action", flags.Add);
  }
  return menu;
}

void CPropertiesGrid::contextMenuEvent(QContextMenuEvent *event) {
  OnContextMenu(event->globalPos());
  event->accept();
}

int CPropertiesGrid::OnContextMenu(const QPoint &globalPos) {
  CTreeItem *node = selectedNode();
  if (!editAllowed() || node == nullptr || model_ == nullptr) return 0;
  PropertyMenuFlags flags;
  flags.AlarmList = alarmList_;
  int32_t graph = -1, element = -1, target = -1, action = -1;
  const std::string label = LabelOf(node);
  const bool clipboard = model_->Clipboard.Count() > 0;
  if (label == "Graph") {
    graph = LeadingNumber(ValueOf(node));
    bool havePlot = false;
    const size_t count = graphTargets(havePlot).size();
    const bool room = havePlot && count < static_cast<size_t>(kMaxGraphTargets);
    flags.Paste = clipboard && room;
    flags.Add = room;
  } else if (label == "Element") {
    element = LeadingNumber(ValueOf(node));
    flags.Paste = clipboard;
    flags.Add = true;
  } else if (label == "Target ID" || label == "Alarms: Target ID") {
    flags.Copy = flags.Cut = flags.Delete = true;
    int32_t index = -1;
    const int32_t id = LeadingNumber(ValueOf(node));
    flags.FenceAlarm = hooks_.EditFenceAlarm && config::TargetIdToIndex(model_->Targets, id, index) &&
                       config::TextOf(model_->Targets.Records[size_t(index)].ObjectId)
                               .rfind(".1.3.6.1.4.1.17345.16.2.1.", 0) == 0;
  } else if (label == "Actions") {
    target = TargetOfRow(node);
    flags.Add = target != -1;
  } else if (label.rfind("Action Name (", 0) == 0 || label == "Action State" || label == "Action Type") {
    target = TargetOfRow(node);
    action = ActionIndexOfRow(node);
    flags.Delete = target != -1;
  }
  flags.ActionMenu = !(action == -1 && target == -1);
  std::unique_ptr<QMenu> menu(BuildPropertyMenu(this, flags));
  int chosen = 0;
  if (MenuChooser) {
    chosen = MenuChooser(*menu);
  } else if (QAction *a = menu->exec(globalPos)) {
    chosen = a->data().toInt();
  }
  // A greyed command is never run.
  for (QAction *a : menu->actions())
    if (a->data().toInt() == chosen && !a->isEnabled()) chosen = 0;
  const int32_t selectedId = LeadingNumber(ValueOf(node));
  switch (chosen) {
    case 8200: CopyTarget(selectedId); break;
    case 8201: CutTarget(selectedId); break;
    case 8202: PasteTargets(graph, element); break;
    case 8203:
      if (action == -1) {
        DeleteTarget(selectedId);
      } else if (hooks_.DetachAction) {
        hooks_.DetachAction(action, target);
        RefreshPage();
        FillTargetDetails(target);
      }
      break;
    case 8903:
      if (hooks_.EditFenceAlarm) {
        hooks_.EditFenceAlarm(selectedId);
        RefreshPage();
      }
      break;
    case 8204:
      if (target == -1) {
        AddTargetOrAlarm(graph, element);
      } else if (hooks_.AttachActions) {
        platform::registry::RunPersonsEdit("The change of the actions", [&] { hooks_.AttachActions(target); });
        FillTargetDetails(target);
      }
      break;
    default: break;
  }
  return chosen;
}

bool CPropertiesGrid::OnReturnKey() {
  // Return on a selected row opens its value's editor as a click on the
  // value does (nothing under the edit lock-down or on a read-only row), so
  // the grid is edited from the keyboard alone; Return in the editor ends
  // the edit and stores it.
  const int row = GetSelectedRow();
  if (row < 0 || GetFocusColumn() < 0) return false;
  GridHitTest hit;
  hit.Row = row;
  hit.Column = 1;
  hit.Point = CellRect(row, 1).center();
  BeginCellEdit(Qt::NoModifier, hit.Point, hit, false);
  return true;
}

namespace {
uint32_t g_pickedColour = 0;
}  // namespace

uint32_t CPropertiesGrid::PickedColour() { return g_pickedColour; }

void CPropertiesGrid::OnColorPicked(int, int, uint32_t colour) { g_pickedColour = colour; }

int32_t CPropertiesGrid::ActionIndexOfRow(CTreeItem *node) const {
  for (CTreeItem *n = node; n != nullptr; n = GetParentItem(n)) {
    const std::string label = LabelOf(n);
    if (label.rfind("Action Name (", 0) == 0) return LeadingNumber(label.substr(13));
  }
  return -1;
}

int32_t CPropertiesGrid::TargetOfRow(CTreeItem *node) const {
  for (CTreeItem *n = node; n != nullptr; n = GetParentItem(n))
    if (groupKind(n) >= 0) return LeadingNumber(ValueOf(n));
  return -1;
}

void CPropertiesGrid::BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                                    bool afterImage) {
  if (!editAllowed()) return;
  CTreeItem *node = GetTreeItemAt(hit.Row);
  if (node == nullptr) return;
  UpdateCommandState(node);
  CItemInfo *info = GetItemInfo(node);
  const std::string label = info->GetItemText();
  const bool readOnly = info->GetCellColor(0) == properties::kCategoryColor;
  CItemInfo::CONTROLTYPE kind = CItemInfo::edit;
  // Kind 0 (plain text) counts as no kind: a rewritten row stores it.
  if (hit.Column >= 1 && info->GetControlType(hit.Column - 1, kind) && kind != CItemInfo::edit) {
    if (kind == CItemInfo::color) {
      OpenColourPicker(hit.Row, hit.Column);
      return;
    }
    if (readOnly) return;
    switch (kind) {
      case CItemInfo::ipaddress: OpenIpEditor(hit.Row, hit.Column); break;
      case CItemInfo::combobox: OpenDropDown(hit.Row, hit.Column); break;
      case CItemInfo::check: toggleCheck(node); break;
      case CItemInfo::button: openButton(node, hit.Row, hit.Column); break;
      case CItemInfo::spinbutton: openSpin(node, hit.Row, hit.Column); break;
      default: break;
    }
    return;
  }
  if (hit.Column != 1 || readOnly || label == "Aquirer Status" || label == "Status") return;
  CSuperGridCtrl::BeginCellEdit(keys, point, hit, afterImage);
}

void CPropertiesGrid::toggleCheck(CTreeItem *node) {
  CItemInfo *info = GetItemInfo(node);
  const std::string label = info->GetItemText();
  const bool wasEnabled = ValueOf(node) == "Enabled";
  std::function<void()> turn;
  if (label == "Draw Dash" && element_ >= 0) {
    turn = [this, wasEnabled] {
      if (hooks_.SetElementDashing) hooks_.SetElementDashing(element_, wasEnabled);
    };
  } else if (label == "Default Device Draw Dash" && element_ < 0 && graph_ < 0) {
    turn = [this, wasEnabled] {
      if (hooks_.SetDefaultDashing) hooks_.SetDefaultDashing(wasEnabled);
    };
  } else {
    return;
  }
  // The check turned is a person's edit, stored whole or not at all: a
  // refused one leaves the cell as it was (the view shows the stored state
  // again and says why).
  if (!platform::registry::RunPersonsEdit("The change of \"" + label + "\"", turn)) return;
  info->SetSubItemTextColored(0, wasEnabled ? "Disabled" : "Enabled", info->GetCellColor(0));
  RefreshRowTexts(node);
}

void CPropertiesGrid::openButton(CTreeItem *node, int row, int column) {
  const std::string label = LabelOf(node);
  BrowseRequest request;
  request.Text = ValueOf(node);
  request.FirstNumber = -1;
  if (label == "Point" && element_ < 0 && graph_ < 0) {
    const std::string parent = LabelOf(GetParentItem(node));
    const int32_t reference = parent == "First Reference Point" ? 1 : parent == "Second Reference Point" ? 2 : -1;
    if (hooks_.SetPickedReference) hooks_.SetPickedReference(reference);
    request.Kind = 10;
  } else if (label == "Picture" && element_ >= 0) {
    request.Kind = 6;
    request.FirstNumber = element_;
  } else if (label == "Background Picture") {
    request.Kind = 7;
    request.FirstNumber = element_;
  } else {
    const int32_t id = TargetOfRow(node);
    const config::TargetRecord *r = FindTarget(model_, id);
    if (r == nullptr) return;
    const std::string host(r->Host.data(), strnlen(r->Host.data(), r->Host.size()));
    request.FirstNumber = id;
    if (label == "SNMP MIB/OID") {
      request.Kind = 1;
      request.FirstName = host;
      // The group's own host row wins over the record's host.
      CTreeItem *group = FindTargetRow(id);
      if (CTreeItem *hostRow = group != nullptr ? FindRow("SNMP Host", group) : nullptr)
        request.FirstName = ValueOf(hostRow);
      else if (CTreeItem *perfRow = group != nullptr ? FindRow("Perf Host", group) : nullptr)
        request.FirstName = ValueOf(perfRow);
      if (hooks_.HostCommunity) request.SecondName = hooks_.HostCommunity(request.FirstName);
    } else if (label == "Perf Counter") {
      request.Kind = 2;
      request.FirstName = host;
    } else if (label == "Details") {
      static constexpr int kinds[] = {2, 1, 4, 4};
      if (r->SourceType > 3) return;
      request.Kind = kinds[r->SourceType];
      request.FirstName = host;
      request.SecondName = std::string(r->Community.data(), strnlen(r->Community.data(), r->Community.size()));
    } else {
      return;
    }
  }
  OpenBrowse(row, column, request);
}

void CPropertiesGrid::openSpin(CTreeItem *node, int row, int column) {
  struct Limits {
    const char *Label;
    double Minimum, Maximum, Step;
    bool Additive;
    int Decimals;
    bool Negative;
  };
  static constexpr Limits kSpins[] = {
      {"XScale", 0.01, 100, 2, false, 4, false},
      {"YScale", 0.01, 100, 2, false, 4, false},
      {"YMax", -1000000, 1000000, 1000, true, 4, true},
      {"YMin", -1000000, 1000000, 1000, true, 4, true},
      {"Refresh Rate", 100, 300000, 100, true, 0, false},
      {"History Size", 10, 1000, 10, true, 0, false},
      {"Default History Size", 10, 1000, 10, true, 0, false},
      {"Multiplier", -1000000, 1000000, 10, true, 4, true},
      {"Offset", -1000000, 1000000, 10, true, 4, true},
      {"SNMP Timeout", 100, 100000, 100, true, 0, false},
      {"Script Timeout", 100, 100000, 100, true, 0, false},
      {"X-Size", 50, 100000, 250, true, 0, false},
      {"Y-Size", 50, 100000, 250, true, 0, false},
      {"Line Width", 1, 16, 1, true, 0, false},
      {"Default Line Width", 1, 16, 1, true, 0, false},
      {"Default Graph Width", 40, 400, 10, true, 0, false},
      {"Default Graph Height", 20, 200, 10, true, 0, false},
  };
  const std::string label = LabelOf(node);
  for (const Limits &l : kSpins) {
    if (label != l.Label) continue;
    if ((label == "YMax" || label == "YMin") && graph_ >= 0 && model_ != nullptr &&
        graph_ < model_->Graphs.SlotCount()) {
      // The editor starts from the stored bound (a band's own one in its
      // grid), also while the cell says <Auto>.
      const config::GraphRecord &g = model_->Graphs.Slots[static_cast<size_t>(graph_)];
      double bound = 0;
      std::memcpy(&bound, (label == "YMax" ? g.YMax : g.YMin).Value, sizeof bound);
      if (auto *overview = dynamic_cast<properties::OverviewWindow *>(parentWidget()); overview && OverviewMode()) {
        const properties::OverviewScales scales = overview->GetOverviewScales();
        std::memcpy(&bound, (label == "YMax" ? scales.YMax : scales.YMin).Value, sizeof bound);
      }
      char text[64];
      std::snprintf(text, sizeof text, "%0.4f", bound);
      CItemInfo *info = GetItemInfo(node);
      info->SetSubItemTextColored(0, text, info->GetCellColor(0));
    }
    OpenSpin(row, column, l.Minimum, l.Maximum, l.Step, l.Additive, l.Decimals, l.Negative);
    return;
  }
}

void CPropertiesGrid::OnEndLabelEdit(const GridEditItem &item) {
  CTreeItem *node = item.Row >= 0 ? GetTreeItemAt(item.Row) : nullptr;
  const int32_t target = node != nullptr ? TargetOfRow(node) : -1;
  if (node != nullptr && item.Text && editAllowed() && hooks_.Commit) {
    // A refused store shows a box and refills the page while the commit
    // runs: the edited row may be gone once it returns. The refill already
    // shows the stored state, so nothing more is done with a row that went.
    committing_ = node;
    hooks_.Commit(*this, node, item);
    if (committing_ == nullptr) node = nullptr;  // gone: only the refresh below
    committing_ = nullptr;
  }
  if (OverviewMode() && node != nullptr && !item.Text) {
    // An escaped edit changes nothing. The band draws with its own values,
    // which are in no table: the rows stay as they were (a scale cell that
    // the editor opened on shows the band's scale again), never refilled
    // from the graph's record.
    const std::string label = LabelOf(node);
    if (target != -1 || (label != "XScale" && label != "YScale" && label != "YMax" && label != "YMin")) {
      RefreshRowTexts(node);
      return;
    }
  }
  if (OverviewMode() && target == -1 && node != nullptr) {
    // The band's own scales: the cell shows what the band now draws with.
    const std::string label = LabelOf(node);
    auto *overview = dynamic_cast<properties::OverviewWindow *>(parentWidget());
    if (overview != nullptr && (label == "XScale" || label == "YScale" || label == "YMax" || label == "YMin")) {
      const properties::OverviewScales scales = overview->GetOverviewScales();
      char text[64];
      if (label == "XScale" || label == "YScale") {
        std::snprintf(text, sizeof text, "%0.4f", double(label == "XScale" ? scales.XScale : scales.YScale));
      } else if ((label == "YMax" ? scales.YMaxAuto : scales.YMinAuto) != 0) {
        std::snprintf(text, sizeof text, "<Auto>");
      } else {
        std::snprintf(text, sizeof text, "%0.4f", (label == "YMax" ? scales.YMax : scales.YMin).AsDouble());
      }
      CItemInfo *info = GetItemInfo(node);
      info->SetSubItemTextColored(0, text, info->GetCellColor(0));
      RefreshRowTexts(node);
      return;
    }
  }
  if (OverviewMode() && target != -1 && item.Text && node != nullptr) {
    // The overview's own values are in no table: the edited cell keeps what
    // was chosen.
    const std::string label = LabelOf(node);
    if (label == "Color" || label == "Mark Type" || label == "Graph Type" || label == "Multiplier" ||
        label == "Offset") {
      CItemInfo *info = GetItemInfo(node);
      if (label == "Color")
        info->SetSubItemTextColored(0, "", g_pickedColour);
      else
        info->SetSubItemTextColored(0, *item.Text, info->GetCellColor(0));
      RefreshRowTexts(node);
      return;
    }
  }
  // Whatever was or was not stored, the rows show the tables again.
  if (target != -1 && FindTargetRow(target) != nullptr) {
    CTreeItem *group = FindTargetRow(target);
    auto fresh = freshGroup(target, groupKind(group));
    if (fresh) {
      applyRow(group, *fresh);
      syncRows(group, *fresh, nullptr);
    }
  } else {
    ResyncPage();
  }
}

}  // namespace console
