#include "console/panes/alarm_list_grid.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string_view>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "console/config/aquirer_lists.h"
#include "console/config/host_helpers.h"
#include "console/config/target_table.h"
#include "console/grids/grid_editors.h"
#include "console/grids/grid_header_ctrl.h"
#include "console/grids/grid_messages.h"
#include "console/grids/item_info.h"
#include "console/grids/properties/property_commit.h"
#include "console/messages/grid_messages.h"
#include "console/panes/alarm_list_messages.h"
#include "platform/ui_tooltip.h"
#include "images/images.h"
#include "platform/ui.h"
#include "platform/ui_message_box.h"

namespace console {

namespace ui = platform::ui;

namespace {

bool sameNoCase(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// "120", "-1": a count or an id, wrong once cut.
bool isWholeNumber(const std::string &text) {
  const size_t from = !text.empty() && text[0] == '-' ? 1 : 0;
  return text.size() > from && text.find_first_not_of("0123456789", from) == std::string::npos;
}

std::string textOf(std::string_view v) { return std::string(v); }

// True when `info` holds exactly what applying `row` would write (a cell
// without a list reads as one with no choices, one without a kind as a
// plain text cell).
bool showsRow(const CItemInfo &info, const panes::AlarmRow &row) {
  if (info.GetItemText() != row.First || info.GetImage() != row.Image ||
      info.GetSubItemCount() < static_cast<int>(row.Cells.size()))
    return false;
  for (size_t i = 0; i < row.Cells.size(); ++i) {
    const panes::AlarmCell &c = row.Cells[i];
    const int s = static_cast<int>(i);
    // A cell without a kind reads as a plain text cell.
    const CItemInfo::CONTROLTYPE kind = info.KindOfColumn(s + 1);
    const std::vector<std::string> *list = nullptr;
    if (info.SubItems()[i] != c.Text || info.GetCellColor(s) != c.Colour ||
        kind != (c.Kind >= 0 ? static_cast<CItemInfo::CONTROLTYPE>(c.Kind) : CItemInfo::edit) ||
        (info.GetListData(s, list) ? (c.Choices != nullptr ? *list != *c.Choices : !list->empty())
                                   : c.Choices != nullptr && !c.Choices->empty()))
      return false;
  }
  return true;
}

// The status images: 0 a computer, 1 OK, 2 warning, 3 critical, 4 failure, 5 other.
std::vector<QPixmap> statusImages() {
  std::vector<QPixmap> out;
  for (const char *name : {"device", "alarm-ok", "alarm-warning", "alarm-critical", "alarm-error", "alarm-unknown"})
    out.push_back(images::Own(name).pixmap(QSize(16, 15)));
  return out;
}

// The leading decimal of a text, 0 when none.
int64_t leadingInteger(const std::string &text) { return std::atoll(text.c_str()); }

// The fence wizards' commands, and the cells of a fence controller's table.
constexpr int kCmdEditFenceAlarm = 8903, kCmdAddEnergizer = 8214;
constexpr std::string_view kFenceTablePrefix = ".1.3.6.1.4.1.17345.16.2.1.";
constexpr int kCmdCopy = 8200, kCmdCut = 8201, kCmdPaste = 8202, kCmdDelete = 8203, kCmdAdd = 8204,
              kCmdReload = 8205, kCmdCheck = 8206;

}  // namespace

CAlarmListGrid::CAlarmListGrid(QWidget *parent) : CSuperGridCtrl(parent) {
  setObjectName("AlarmListGrid");
  SetImageList(statusImages(), 16, 15);
  CGridHeaderCtrl *header = UseGridHeader();
  header->setSectionsClickable(true);
  QObject::connect(header, &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
  SelectionKind = 0;
  CommandsEnabled = false;
}

CAlarmListGrid::~CAlarmListGrid() { okTimers_.clear(); }

void CAlarmListGrid::SetServices(AlarmGridServices services) { services_ = std::move(services); }

// --- look-ups ------------------------------------------------------------------------------------

const config::TargetRecord *CAlarmListGrid::record(int32_t targetId, int32_t *index) const {
  if (services_.Model == nullptr) return nullptr;
  int32_t i = -1;
  if (!config::TargetIdToIndex(services_.Model->Targets, targetId, i)) return nullptr;
  if (index != nullptr) *index = i;
  return &services_.Model->Targets.Records[static_cast<size_t>(i)];
}

const config::TargetRecord *CAlarmListGrid::masterOf(const config::TargetRecord &r) const {
  return r.MasterId == -1 ? nullptr : record(r.MasterId);
}

std::string CAlarmListGrid::hostText(const std::string &host) const {
  if (services_.Model == nullptr) return host;
  std::string out;
  config::LookupDeviceName(services_.Model->Elements, host, out);
  return out;
}

TargetStateInfo CAlarmListGrid::stateOf(const config::TargetRecord &r) const {
  TargetStateInfo s;
  if (services_.State) services_.State(r, s);
  else GetTargetStatusRow(r, s);
  return s;
}

int32_t CAlarmListGrid::TargetIdOf(const CTreeItem *node) const {
  const CItemInfo *info = GetItemInfo(node);
  if (info == nullptr || info->GetSubItemCount() <= targetIdColumn_) return -1;
  const std::string &id = info->SubItems()[static_cast<size_t>(targetIdColumn_)];
  if (id.empty()) return -1;
  return static_cast<int32_t>(std::atol(id.c_str()));
}

const std::vector<CSuperGridCtrl::CTreeItem *> &CAlarmListGrid::allNodes() const {
  if (!orderDirty_) return order_;
  order_.clear();
  orderIds_.clear();
  std::function<void(CTreeItem *)> walk = [&](CTreeItem *node) {
    order_.push_back(node);
    orderIds_.push_back(TargetIdOf(node));
    POSITION pos = FirstChildPosition(node);
    while (pos != 0) walk(NextChild(node, pos));
  };
  POSITION pos = FirstRootPosition();
  while (pos != 0) walk(NextRoot(pos));
  orderDirty_ = false;
  return order_;
}

CSuperGridCtrl::CTreeItem *CAlarmListGrid::FindTargetRow(int32_t targetId) const {
  auto it = byId_.find(targetId);
  return it != byId_.end() ? it->second : nullptr;
}

void CAlarmListGrid::NodeGone(CTreeItem *node) {
  CSuperGridCtrl::NodeGone(node);
  orderDirty_ = true;
  if (node == nullptr) {
    byId_.clear();
    shown_.clear();
    return;
  }
  auto it = byId_.find(TargetIdOf(node));
  if (it != byId_.end() && it->second == node) {
    byId_.erase(it);
    shown_.erase(TargetIdOf(node));
  }
}

CSuperGridCtrl::CTreeItem *CAlarmListGrid::findHostRow(const std::string &text) const {
  POSITION pos = FirstRootPosition();
  while (pos != 0) {
    CTreeItem *root = NextRoot(pos);
    if (sameNoCase(GetItemInfo(root)->GetItemText(), text)) return root;
  }
  return nullptr;
}

void CAlarmListGrid::postToParent(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const ui::WindowHandle parent = ParentWindow();
  if (parent != ui::kNoWindow) ui::PostMsg(parent, message, wParam, lParam);
}

void CAlarmListGrid::sendToView(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (services_.SendToView) services_.SendToView(message, wParam, lParam);
}

bool CAlarmListGrid::commandsAllowed() const {
  return CommandsEnabled && (!services_.EditAllowed || services_.EditAllowed());
}

// --- filling -------------------------------------------------------------------------------------

void CAlarmListGrid::LoadWorkspaceNames() {
  workspaces_ = services_.Workspaces ? services_.Workspaces() : panes::WorkspaceNames{};
}

void CAlarmListGrid::Clear() {
  okTimers_.clear();
  DeleteAllTreeItems();
}

void CAlarmListGrid::Fill(int32_t workspace) {
  WorkspaceFilter = workspace;
  roundRobin_ = 0;
  targetIdColumn_ = panes::AlarmTargetIdColumn(FlatList, FullColumns);
  std::vector<ColumnSpec> columns;
  int info = -1;
  for (const panes::AlarmColumn &c : panes::AlarmColumns(FlatList, FullColumns)) {
    if (std::string_view(c.Title) == "Info") info = static_cast<int>(columns.size());
    columns.push_back({c.Title, kLeft, c.Width});
  }
  ReplaceColumns(columns);
  // A printed page too narrow for every text cuts the info texts alone.
  SetFreeTextColumn(info);
  if (services_.Model != nullptr && !services_.Model->Targets.Records.empty()) {
    const config::TargetTable &table = services_.Model->Targets;
    // One pass over the table for the sort keys: each host's device name
    // is looked up once, and a row's state is read here only when the sort
    // reads it (else as its row is made: 100 000 states with their texts
    // are not kept beside the rows).
    const bool stateKeys = SortColumn >= 2 && SortColumn <= 6;
    struct Entry {
      int32_t Index;  // in the table
      int32_t State;  // in `states`, -1: read as the row is made
      const std::string *Host;
    };
    std::vector<panes::AlarmSortEntry> entries;
    std::vector<Entry> rows;
    std::vector<TargetStateInfo> states;
    std::unordered_map<std::string, std::string> hostTexts;
    entries.reserve(static_cast<size_t>(table.Count()));
    rows.reserve(static_cast<size_t>(table.Count()));
    if (stateKeys) states.reserve(static_cast<size_t>(table.Count()));
    // The rows' look-ups sized once for the table, not grown (and rehashed)
    // row by row.
    byId_.reserve(static_cast<size_t>(table.Count()));
    shown_.reserve(static_cast<size_t>(table.Count()));
    const TargetStateInfo unread;
    for (int32_t i = 0; i < table.Count(); ++i) {
      const config::TargetRecord &r = table.Records[static_cast<size_t>(i)];
      if (r.Role != 1 || (WorkspaceFilter != -1 && r.Workspace != WorkspaceFilter)) continue;
      const std::string host = textOf(config::TextOf(r.Host));
      auto known = hostTexts.find(host);
      if (known == hostTexts.end()) known = hostTexts.emplace(host, hostText(host)).first;
      Entry row{i, -1, &known->second};
      if (stateKeys) {
        row.State = static_cast<int32_t>(states.size());
        states.push_back(stateOf(r));
      }
      panes::AlarmSortEntry e = panes::AlarmSortKey(SortColumn, FullColumns, r,
                                                    stateKeys ? states.back() : unread, *row.Host, workspaces_);
      e.Index = static_cast<int32_t>(rows.size());
      entries.push_back(std::move(e));
      rows.push_back(row);
    }
    panes::SortAlarmEntries(entries, panes::AlarmSortNumeric(SortColumn, FullColumns), SortAscending);
    // The rows go in hidden under their host rows; every node opens below
    // in one pass.
    HostRows hosts;
    for (const panes::AlarmSortEntry &e : entries) {
      const Entry &row = rows[static_cast<size_t>(e.Index)];
      addTargetRow(table.Records[static_cast<size_t>(row.Index)], row.Index, false,
                   row.State >= 0 ? &states[static_cast<size_t>(row.State)] : nullptr, row.Host, &hosts);
    }
  }
  if (GridHeader() != nullptr) GridHeader()->SetSortColumn(SortColumn, SortAscending ? 0 : 1);
  // Every node open.
  ExpandAll();
  viewport()->update();
}

void CAlarmListGrid::addTargetRow(const config::TargetRecord &r, int32_t index, bool show,
                                  const TargetStateInfo *knownState, const std::string *knownHost, HostRows *hosts) {
  if (services_.Model == nullptr) return;
  const config::TargetTable &table = services_.Model->Targets;
  if (index < 0 || index >= table.Count() || r.Role != 1) return;
  if (r.MasterId != -1 && (r.MasterId < 0 || r.MasterId >= table.IdMapSize())) return;
  if (WorkspaceFilter != -1 && WorkspaceFilter != r.Workspace) return;
  const TargetStateInfo state = knownState != nullptr ? *knownState : stateOf(r);
  const config::TargetRecord *master = nullptr;
  if (r.MasterId != -1) {
    master = masterOf(r);
    if (master == nullptr) return;
  }
  // Problems only: a target whose aquirer polls nothing is one whatever its
  // last condition (a failing target stopped, a script refused at its
  // start), in every console, the ones started later too.
  if (ProblemsOnly && panes::ConditionOf(state.Sample) == 0 && !state.NotPolling) return;
  const std::string host = knownHost != nullptr ? *knownHost : hostText(textOf(config::TextOf(r.Host)));
  const panes::AlarmRow row = panes::BuildAlarmRow(r, master, state, host, FlatList, FullColumns, workspaces_);
  auto *info = new CItemInfo;
  CTreeItem *node = nullptr;
  if (FlatList) {
    node = InsertRootItem(info, false);
  } else {
    // The host rows of a fill by their text without case (the first of a
    // text, as findHostRow finds it); otherwise a walk of the roots.
    std::string key;
    CTreeItem *hostRow = nullptr;
    if (hosts != nullptr) {
      key = host;
      for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      auto it = hosts->find(key);
      if (it != hosts->end()) hostRow = it->second;
    } else {
      hostRow = findHostRow(host);
    }
    if (hostRow == nullptr) {
      auto *hostInfo = new CItemInfo;
      hostInfo->SetItemText(host);
      hostRow = InsertRootItem(hostInfo, false);
      if (hosts != nullptr) hosts->emplace(std::move(key), hostRow);
    }
    node = InsertItem(hostRow, info, show);
  }
  applyRow(node, row);
  rememberState(r.TargetId, state);
  byId_[r.TargetId] = node;
  orderDirty_ = true;
}

void CAlarmListGrid::applyRow(CTreeItem *node, const panes::AlarmRow &row) {
  CItemInfo *info = GetItemInfo(node);
  if (info == nullptr) return;
  // A row that already reads so is neither written nor repainted: a
  // refresh round repaints only the rows whose state changed.
  if (showsRow(*info, row)) return;
  info->SetItemText(row.First);
  // The last cell first: a new row's texts are sized once.
  for (size_t i = row.Cells.size(); i-- > 0;) {
    const panes::AlarmCell &c = row.Cells[i];
    const int s = static_cast<int>(i);
    info->SetSubItemTextColored(s, c.Text, c.Colour);
    // A plain text cell is what a cell without a kind reads as: only a
    // kind, or a cell that had one, is stored.
    const CItemInfo::CONTROLTYPE kind = c.Kind >= 0 ? static_cast<CItemInfo::CONTROLTYPE>(c.Kind) : CItemInfo::edit;
    CItemInfo::CONTROLTYPE had = CItemInfo::edit;
    if (kind != CItemInfo::edit || info->GetControlType(s, had)) info->SetControlType(kind, s);
    // A cell without choices needs no list (the editors read none as
    // empty); one stored before is replaced.
    const std::vector<std::string> *stored = nullptr;
    if ((c.Choices != nullptr && !c.Choices->empty()) || info->GetListData(s, stored)) info->SetListData(s, c.Choices);
  }
  info->SetImage(row.Image);
  // A number is never cut: its column widens to it (Attempts past 99, a
  // Target ID past 999).
  for (size_t i = 0; i < row.Cells.size(); ++i)
    if (isWholeNumber(row.Cells[i].Text)) FitColumnToText(static_cast<int>(i) + 1, row.Cells[i].Text);
  RefreshRowTexts(node);
}

void CAlarmListGrid::AddTargetRowById(int32_t targetId) {
  int32_t index = -1;
  const config::TargetRecord *r = record(targetId, &index);
  if (r != nullptr) addTargetRow(*r, index, true);
}

void CAlarmListGrid::RefreshTargetRow(int32_t targetId, bool okTimer) { refreshRow(targetId, okTimer, false); }

void CAlarmListGrid::rememberState(int32_t targetId, const TargetStateInfo &state) {
  ShownState &s = shown_[targetId];
  s.State = state;
  s.State.Info = nullptr;
  s.Info = state.Info != nullptr ? state.Info : "";
}

bool CAlarmListGrid::showsState(int32_t targetId, const TargetStateInfo &t) const {
  auto it = shown_.find(targetId);
  if (it == shown_.end()) return false;
  const TargetStateInfo &s = it->second.State;
  return s.StatusText == t.StatusText && s.StatusColor == t.StatusColor && s.AgeText == t.AgeText &&
         std::memcmp(&s.Sample, &t.Sample, sizeof s.Sample) == 0 && s.StatusCode == t.StatusCode &&
         it->second.Info == (t.Info != nullptr ? t.Info : "") && s.AlarmWord == t.AlarmWord &&
         s.AlarmTimeText == t.AlarmTimeText && s.AlarmTime == t.AlarmTime && s.AquirerText == t.AquirerText &&
         s.AquirerColor == t.AquirerColor;
}

void CAlarmListGrid::refreshRow(int32_t targetId, bool okTimer, bool round, CTreeItem *known) {
  CTreeItem *node = known != nullptr ? known : FindTargetRow(targetId);
  int32_t index = -1;
  const config::TargetRecord *found = record(targetId, &index);
  if (found == nullptr) {
    if (node != nullptr) removeTargetRow(node);
    return;
  }
  const config::TargetRecord &r = *found;
  if (node == nullptr) {
    addTargetRow(r, index, true);
    return;
  }
  const TargetStateInfo state = stateOf(r);
  if (WorkspaceFilter != -1 && WorkspaceFilter != r.Workspace) {
    killOkTimer(targetId);
    DeleteItem(node, GetItemRow(node));
    return;
  }
  if (okTimer) {
    if (state.AlarmTime != 0 && panes::ConditionOf(state.Sample) == 0 && !state.NotPolling && ProblemsOnly) {
      auto &timer = okTimers_[targetId];
      if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, this, [this, targetId] { OnOkTimer(targetId); });
      }
      timer->start(okDelayMs_);
    } else {
      killOkTimer(targetId);
    }
  }
  if (round && showsState(targetId, state)) return;
  const panes::AlarmRow row = panes::BuildAlarmRow(r, masterOf(r), state, hostText(textOf(config::TextOf(r.Host))),
                                                   FlatList, FullColumns, workspaces_);
  applyRow(node, row);
  rememberState(targetId, state);
  if (OnRowStateChanged) OnRowStateChanged(targetId);
}

void CAlarmListGrid::killOkTimer(int32_t targetId) { okTimers_.erase(targetId); }

bool CAlarmListGrid::OkTimerRunning(int32_t targetId) const {
  auto it = okTimers_.find(targetId);
  return it != okTimers_.end() && it->second->isActive();
}

int CAlarmListGrid::OkTimerInterval(int32_t targetId) const {
  auto it = okTimers_.find(targetId);
  return it != okTimers_.end() ? it->second->interval() : -1;
}

void CAlarmListGrid::OnOkTimer(int32_t targetId) {
  // The timer may be the one running this call: delete it later.
  auto it = okTimers_.find(targetId);
  if (it != okTimers_.end()) {
    it->second.release()->deleteLater();
    okTimers_.erase(it);
  }
  if (!ProblemsOnly) return;
  if (CTreeItem *node = FindTargetRow(targetId)) removeTargetRow(node);
}

void CAlarmListGrid::removeTargetRow(CTreeItem *node) {
  killOkTimer(TargetIdOf(node));
  CTreeItem *parent = FlatList ? nullptr : GetParentItem(node);
  DeleteItem(node, GetItemRow(node));
  if (parent != nullptr && GetChildCount(parent) == 0) DeleteItem(parent, GetItemRow(parent));
}

void CAlarmListGrid::RemoveTargetRowById(int32_t targetId) {
  if (CTreeItem *node = FindTargetRow(targetId)) removeTargetRow(node);
}

void CAlarmListGrid::RefreshNextRow() {
  const std::vector<CTreeItem *> &nodes = allNodes();
  if (roundRobin_ < 0 || static_cast<size_t>(roundRobin_) >= nodes.size()) {
    roundRobin_ = 0;
    return;
  }
  CTreeItem *node = nodes[static_cast<size_t>(roundRobin_)];
  const int32_t id = orderIds_[static_cast<size_t>(roundRobin_)];
  ++roundRobin_;
  if (id != -1) refreshRow(id, false, true, node);
}

void CAlarmListGrid::UpdateAllRows(int mode) {
  if (mode == 1 && !FullColumns) return;
  const int offset = FlatList ? 1 : 0;
  for (CTreeItem *node : std::vector<CTreeItem *>(allNodes())) {
    const int32_t id = TargetIdOf(node);
    const config::TargetRecord *r = record(id);
    if (id == -1 || r == nullptr) continue;
    if (mode == 0) {
      CItemInfo *info = GetItemInfo(node);
      const int s = offset + 5;
      if (FullColumns) {
        info->SetSubItemTextColored(s, workspaces_.NameOf(r->Workspace), panes::kNoCellColor);
        info->SetControlType(CItemInfo::combobox, s);
        info->SetListData(s, workspaces_.Names);
      } else {
        info->SetSubItemTextColored(s, workspaces_.NameOf(r->Workspace), panes::kGreyCell);
      }
    }
    RefreshRowTexts(node);
  }
}

void CAlarmListGrid::hostChange(int32_t targetId) {
  const config::TargetRecord *r = record(targetId);
  CTreeItem *node = FindTargetRow(targetId);
  if (r == nullptr || node == nullptr) return;
  const std::string group = FlatList ? GetItemInfo(node)->GetItemText() : GetItemInfo(GetParentItem(node))->GetItemText();
  const std::string host = textOf(config::TextOf(r->Host));
  if (sameNoCase(host, group)) return;
  removeTargetRow(node);
  if (!FlatList && findHostRow(host) == nullptr) {
    auto *info = new CItemInfo;
    info->SetItemText(host);
    info->SetImage(0);
    InsertRootItem(info, false);
    orderDirty_ = true;
  }
  AddTargetRowById(targetId);
}

intptr_t CAlarmListGrid::OnTargetMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const int32_t id = static_cast<int32_t>(lParam);
  switch (message) {
    case msg::MsgTargetListChanged:
      if (wParam != static_cast<uintptr_t>(Window())) RefreshTargetRow(id, false);
      return 0;
    case msg::MsgTargetListUpdated:
      if (wParam != static_cast<uintptr_t>(Window())) hostChange(id);
      return 0;
    case msg::MsgTargetRemoved: RemoveTargetRowById(id); return 0;
    default: return 0;
  }
}

void CAlarmListGrid::OnColumnClick(int column) {
  SortAscending = column == SortColumn ? !SortAscending : true;
  SortColumn = column;
  if (SortColumn != 0 && !FlatList) {
    ++SortColumn;
    FlatList = true;
    postToParent(panemsg::MsgGridGroupingChanged, 0, 0);
  }
  SetNoIndent(FlatList);
  if (GridHeader() != nullptr) GridHeader()->SetSortColumn(SortColumn, SortAscending ? 0 : 1);
  Clear();
  Fill(WorkspaceFilter);
}

// --- hooks ---------------------------------------------------------------------------------------

int CAlarmListGrid::GetItemImage(CTreeItem *node) {
  const CItemInfo *info = GetItemInfo(node);
  if (info != nullptr && info->GetImage() >= 0) return info->GetImage();
  if (HasChildren(node)) return IsCollapsed(node) ? 1 : 0;
  return 2;
}

uint32_t CAlarmListGrid::GetFocusCellColor() {
  CTreeItem *node = GetSelectedItem();
  if (GetFocusColumn() == 1 && node != nullptr && !FlatList && GetIndent(node) > 1) {
    const CItemInfo *info = GetItemInfo(node);
    const std::string status = info->GetSubItemCount() > 0 ? info->GetSubItem(0) : "";
    if (status == "Pending") return 0x808080;
    if (status == "OK") return 0x00FF00;
    if (status == "Warning") return 0x00C0FF;
    if (status == "Critical") return 0x0000FF;
  }
  return 0x0000C0;
}

CItemInfo *CAlarmListGrid::CopyItemInfo(CItemInfo *info) {
  auto *copy = new CItemInfo;
  if (info != nullptr) copy->CopyFrom(*info);
  return copy;
}

QPixmap CAlarmListGrid::CreateDragImageFor(int) { return QPixmap(); }

// --- editing -------------------------------------------------------------------------------------

void CAlarmListGrid::BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const GridHitTest &hit, bool afterImage) {
  CTreeItem *node = GetTreeItemAt(hit.Row);
  if (node == nullptr) return;
  const int c = hit.Column;
  if (FlatList) {
    if (c >= 0 && c <= 3) SelectionKind = 1;
  } else if (c >= 0 && c <= 2) {
    if (GetIndent(node) == 2) SelectionKind = 1;
    else if (GetIndent(node) == 1) SelectionKind = 2;
  }
  const int32_t id = TargetIdOf(node);
  postToParent(panemsg::MsgGridSelectionKind, static_cast<uintptr_t>(SelectionKind), id);
  postToParent(panemsg::MsgGridTargetSelected, static_cast<uintptr_t>(id), 0);
  if (!FullColumns) return;
  // Editors open only for an operator who may edit, where editing is on.
  if (!commandsAllowed()) return;
  CItemInfo *info = GetItemInfo(node);
  const int s = c - 1;
  const int offset = FlatList ? 1 : 0;
  if (s >= 0 && s < info->GetSubItemCount() && info->GetCellColor(s) == panes::kGreyCell) return;
  CItemInfo::CONTROLTYPE kind = CItemInfo::edit;
  if (s >= 0) info->GetControlType(s, kind);
  EnsureVisible(hit.Row);
  ScrollColumnIntoView(c);
  switch (kind) {
    case CItemInfo::check:
      if (s == offset + 6) hostTestToggle(node);
      return;
    case CItemInfo::combobox: OpenDropDown(hit.Row, c); return;
    case CItemInfo::spinbutton: OpenSpin(hit.Row, c, 100, 100000, 100, true, 0, false); return;
    case CItemInfo::combocheck: OpenMultiChoice(hit.Row, c, {}); return;
    case CItemInfo::button: {
      const config::TargetRecord *r = record(id);
      if (r == nullptr) return;
      const std::string type = info->GetSubItem(offset + 7);
      BrowseRequest request;
      if (type == "SNMP") request.Kind = 1;
      else if (type == "PerfMon") request.Kind = 2;
      else if (type == "Script" || type == "Script-Remote") request.Kind = 4;
      else return;
      request.FirstName = textOf(config::TextOf(r->Host));
      request.SecondName = textOf(config::TextOf(r->Community));
      request.FirstNumber = id;
      OpenBrowse(hit.Row, c, request);
      return;
    }
    default: break;
  }
  const bool target = id != -1;
  const bool remoteOpen = s == offset + 9;  // not grey: checked above
  bool text = false;
  if (FlatList) text = c == 0 || c == 1 || s == offset + 11 || s == offset + 12 || remoteOpen;
  else text = c == 0 || (target && (s == offset + 11 || s == offset + 12 || remoteOpen));
  if (!text) return;
  if (c == 0) EditLabel(hit.Row, afterImage);
  else EditSubItem(hit.Row, c);
}

bool CAlarmListGrid::OnReturnKey() { return GetSelectedItem() != nullptr && GetFocusColumn() != -1; }

bool CAlarmListGrid::writeAndCopy(config::TargetRecord &r) {
  int32_t index = -1;
  if (record(r.TargetId, &index) == nullptr) return false;
  const bool stored = services_.WriteTarget ? services_.WriteTarget(r.TargetId, r) : false;
  if (!stored) return false;
  services_.Model->Targets.Records[static_cast<size_t>(index)] = r;
  return true;
}

bool CAlarmListGrid::commonSave(config::TargetRecord &r, uint32_t message) {
  if (!writeAndCopy(r)) return false;
  if (services_.Reload) services_.Reload(r.AquirerId);
  sendToView(message != 0 ? message : msg::MsgTargetListChanged, static_cast<uintptr_t>(Window()), r.TargetId);
  return true;
}

void CAlarmListGrid::hostTestToggle(CTreeItem *node) {
  const int32_t id = TargetIdOf(node);
  const config::TargetRecord *found = record(id);
  if (found == nullptr) return;
  config::TargetRecord r = *found;
  if (r.HostTest == 1) {
    r.HostTest = 0;
  } else {
    const std::string host = hostText(textOf(config::TextOf(r.Host)));
    const config::TargetRecord *other = nullptr;
    for (const config::TargetRecord &o : services_.Model->Targets.Records) {
      if (o.HostTest == 1 && o.TargetId != id && o.Workspace == r.Workspace && o.GraphId == -1 &&
          sameNoCase(hostText(textOf(config::TextOf(o.Host))), host)) {
        other = &o;
        break;
      }
    }
    if (other != nullptr) {
      const std::string html = "Only one Target can be the 'Host Test' for a host.<br>The Target '<font color=#ff0000>" +
                               ui::htmlEscape(textOf(config::TextOf(other->Title))) +
                               "</font>' is already set as the 'Host Test'.<br>Selecting OK will turn off the old "
                               "'Host Test' and enable the new.";
      if (services_.Confirm && !services_.Confirm("MsgBoxHostTestWarning", html)) return;
      config::TargetRecord o = *other;
      o.HostTest = 0;
      r.HostTest = 1;
      if (writeAndCopy(o)) {
        if (services_.Reload) services_.Reload(o.AquirerId);
        sendToView(msg::MsgTargetListChanged, 0, o.TargetId);
      }
      RefreshTargetRow(o.TargetId, false);
    } else {
      r.HostTest = 1;
    }
  }
  if (commonSave(r) && services_.RefreshDevicesOfTarget) services_.RefreshDevicesOfTarget(id);
  RefreshTargetRow(id, false);
}

void CAlarmListGrid::commitHostRow(CTreeItem *node, const std::string &text) {
  std::vector<int32_t> ids;
  std::function<void(CTreeItem *)> walk = [&](CTreeItem *n) {
    POSITION pos = FirstChildPosition(n);
    while (pos != 0) {
      CTreeItem *child = NextChild(n, pos);
      ids.push_back(TargetIdOf(child));
      walk(child);
    }
  };
  walk(node);
  for (int32_t id : ids) {
    const config::TargetRecord *found = record(id);
    if (found == nullptr || textOf(config::TextOf(found->Host)) == text) continue;
    config::TargetRecord r = *found;
    config::SetText(r.Host, text);
    if (!writeAndCopy(r)) continue;
    if (services_.Reload) services_.Reload(r.AquirerId);
    sendToView(msg::MsgTargetListUpdated, static_cast<uintptr_t>(Window()), id);
    if (services_.RefreshDevicesOfTarget) services_.RefreshDevicesOfTarget(id);
  }
  // The rows follow their new host.
  for (int32_t id : ids) hostChange(id);
}

void CAlarmListGrid::refuseNumber(CTreeItem *node, int column) {
  // A third into the cell, at its top, for two seconds; shown once the key
  // or click that ended the edit is done, which would otherwise hide it.
  const QRect cell = CellRect(GetItemRow(node), column);
  const QPoint at = viewport()->mapToGlobal(QPoint(cell.left() + cell.width() / 3, cell.top()));
  QPointer<CAlarmListGrid> shown(this);
  QMetaObject::invokeMethod(
      this,
      [shown, at] {
        if (shown == nullptr) return;
        consoleToolTip().ShowBalloon(at, QString::fromUtf8(properties::kInvalidNumberBalloon), shown);
        QTimer::singleShot(2000, shown, [] { consoleToolTip().Hide(); });
      },
      Qt::QueuedConnection);
}

void CAlarmListGrid::runTypeWizard(int32_t targetId, const std::string &chosen) {
  const config::TargetRecord *r = record(targetId);
  if (r == nullptr) return;
  const std::string host = textOf(config::TextOf(r->Host));
  std::string community = textOf(config::TextOf(r->Community));
  if (community.empty() && services_.HostCommunity) community = services_.HostCommunity(host);
  static const char *const kTypes[] = {"SNMP", "PerfMon", "Script", "Script-Remote", "Module-Remote"};
  int type = -1;
  for (int i = 0; i < 5; ++i)
    if (chosen == kTypes[i]) type = i;
  if (type < 0 || !services_.RunTypeWizard) return;
  if (!services_.RunTypeWizard(targetId, type, host, community)) return;
  RefreshTargetRow(targetId, false);
  sendToView(msg::MsgTargetListChanged, static_cast<uintptr_t>(Window()), targetId);
}

bool CAlarmListGrid::commitTargetCell(CTreeItem *node, int c, const GridEditItem &item) {
  const int32_t id = TargetIdOf(node);
  const config::TargetRecord *found = record(id);
  if (found == nullptr) return false;
  config::TargetRecord r = *found;
  const std::string text = *item.Text;
  const int s = c - 1;
  const int offset = FlatList ? 1 : 0;
  CItemInfo *info = GetItemInfo(node);
  CItemInfo::CONTROLTYPE kind = CItemInfo::edit;
  if (s >= 0) info->GetControlType(s, kind);
  if (kind == CItemInfo::spinbutton) {
    const int32_t value = static_cast<int32_t>(leadingInteger(text));
    int32_t &field = s == offset + 13 ? r.RefreshRate : r.Timeout;
    if (value == field) return true;
    field = value;
    commonSave(r);
    return true;
  }
  const bool nameCell = FlatList ? c == 1 : c == 0;
  if (nameCell) {
    if (sameNoCase(text, textOf(config::TextOf(r.Title)))) return true;
    config::SetText(r.Title, text);
    commonSave(r);
    return true;
  }
  if (FlatList && c == 0) {
    if (sameNoCase(text, textOf(config::TextOf(r.Host)))) return true;
    config::SetText(r.Host, text);
    if (commonSave(r, msg::MsgTargetListUpdated) && services_.RefreshDevicesOfTarget)
      services_.RefreshDevicesOfTarget(id);
    hostChange(id);
    return true;
  }
  if (s == offset + 5) {
    if (item.Param < 0 || static_cast<size_t>(item.Param) >= workspaces_.Ids.size()) return true;
    const int32_t workspace = workspaces_.Ids[static_cast<size_t>(item.Param)];
    if (workspace == r.Workspace) return true;
    r.Workspace = workspace;
    // Stored and signalled like every other edit.
    if (!commonSave(r)) return true;
    if (services_.RefreshDevicesOfTarget) services_.RefreshDevicesOfTarget(id);
    if (WorkspaceFilter != -1 && WorkspaceFilter != workspace) {
      removeTargetRow(node);
      return false;
    }
    return true;
  }
  if (s == offset + 7) {
    runTypeWizard(id, text);
    return true;
  }
  if (s == offset + 8) {
    // A typed object id or counter path is stored like the other settings.
    if (r.SourceType == config::kSourceSnmp && text != textOf(config::TextOf(r.ObjectId))) {
      config::SetText(r.ObjectId, text);
      commonSave(r);
    } else if (r.SourceType == config::kSourcePerfMon && text != textOf(config::TextOf(r.CounterPath))) {
      config::SetText(r.CounterPath, text);
      commonSave(r);
    }
    return true;
  }
  if (s == offset + 9) {
    if (sameNoCase(text, textOf(config::TextOf(r.RemoteHost)))) return true;
    config::SetText(r.RemoteHost, text);
    if (!writeAndCopy(r)) return true;
    const config::TargetTable &table = services_.Model->Targets;
    const int32_t count = config::CountLinkedTargets(table, id);
    for (int32_t n = 0; n < count; ++n) {
      const config::TargetRecord *linked = record(config::GetLinkedTarget(table, id, n));
      if (linked == nullptr) continue;
      config::TargetRecord l = *linked;
      config::SetText(l.RemoteHost, text);
      // Each linked target is announced by its own id.
      if (writeAndCopy(l)) sendToView(msg::MsgTargetListChanged, static_cast<uintptr_t>(Window()), l.TargetId);
    }
    sendToView(msg::MsgTargetListChanged, static_cast<uintptr_t>(Window()), id);
    if (services_.Restart) services_.Restart(r.AquirerId);
    return true;
  }
  if (s == offset + 10) {
    if (r.Role != 1 || text.empty()) return true;
    r.AlarmOperator = text == "<>" ? '!' : text[0];
    if (r.AlarmOperator != found->AlarmOperator) commonSave(r);
    return true;
  }
  if (s == offset + 11 || s == offset + 12) {
    SampleValueStruct &value = s == offset + 11 ? r.WarningValue : r.CriticalValue;
    // Read as the Properties tab reads a real threshold: a text that is no
    // number ("3,5", "7x") is refused with its balloon, never stored as the
    // number it begins with; the row then shows the stored value again.
    SampleValueStruct typed{};
    typed.SetKind(kSampleKindDouble);
    if (!properties::ParseThreshold(text, typed)) {
      refuseNumber(node, c);
      return true;
    }
    const double v = typed.AsDouble();
    if (v == value.AsDouble() && (value.GetKind() == kSampleKindDouble || value.GetKind() == kSampleKindUInt64)) return true;
    value = typed;
    commonSave(r);
    return true;
  }
  return true;  // Action Script, Action Enabled and any other cell: nothing
}

void CAlarmListGrid::OnEndLabelEdit(const GridEditItem &item) {
  if (item.Wizard) OnScriptTargetChosen(*item.Wizard);
  if (!item.Text) return;
  const int c = item.Column;
  CTreeItem *node = GetTreeItemAt(item.Row);
  if (c == -1 || node == nullptr) return;
  // An edit that ends after the right was withdrawn stores nothing.
  if (!commandsAllowed()) {
    RefreshRowTexts(node);
    return;
  }
  const int32_t id = TargetIdOf(node);
  if (id == -1) {
    if (!FlatList && HasChildren(node) && c == 0) commitHostRow(node, *item.Text);
    return;
  }
  if (!commitTargetCell(node, c, item)) return;
  // The row shows what is stored.
  if (FindTargetRow(id) == node) RefreshTargetRow(id, false);
}

void CAlarmListGrid::OnScriptTargetChosen(const ScriptSelection &block) {
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr || GetFocusColumn() == -1) return;
  const int32_t id = TargetIdOf(node);
  const config::TargetRecord *found = record(id);
  if (found == nullptr) return;
  config::TargetRecord r = *found;
  config::SetText(r.ScriptFile, FieldText(block.ScriptFile));
  config::SetText(r.ScriptLanguage, FieldText(block.ScriptLanguage));
  r.ScriptOutput = block.ReturnedArgument;
  for (size_t i = 0; i < 6; ++i) config::SetText(r.ScriptArgs[i], FieldText(block.InArguments[i]));
  config::SetText(r.Host, FieldText(block.Host));
  config::SetText(r.RemoteHost, FieldText(block.RemoteHost));
  if (block.Aquirer != -1) r.AquirerId = block.Aquirer;
  if (!writeAndCopy(r)) return;
  if (services_.Reload) services_.Reload(r.AquirerId);
  if (services_.ItemDirty) services_.ItemDirty(id);
  sendToView(msg::MsgTargetListChanged, static_cast<uintptr_t>(Window()), id);
}

// --- commands ------------------------------------------------------------------------------------

void CAlarmListGrid::CopyTarget(int32_t targetId) {
  if (!commandsAllowed() || targetId == -1) return;
  if (services_.CopyTarget) services_.CopyTarget(targetId);
}

void CAlarmListGrid::CutTarget(int32_t targetId) {
  if (!commandsAllowed() || targetId == -1) return;
  setFocus();
  if (services_.CopyTarget) services_.CopyTarget(targetId);
  if (services_.RemoveTarget) services_.RemoveTarget(targetId);
}

void CAlarmListGrid::DeleteTarget(int32_t targetId) {
  if (!commandsAllowed() || services_.Model == nullptr) return;
  if (targetId < 0 || targetId >= services_.Model->Targets.IdMapSize()) return;
  if (const config::TargetRecord *r = record(targetId)) {
    const std::string html = "The Target named '" + ui::htmlEscape(textOf(config::TextOf(r->Title))) + "' on host '" +
                             ui::htmlEscape(hostText(textOf(config::TextOf(r->Host)))) +
                             "' will be <font color=red>deleted</font>.<br>There is no undo for this funtion.";
    if (services_.Confirm && !services_.Confirm("MsgBoxTargetListDeleteTarget", html)) return;
  }
  setFocus();
  if (services_.RemoveTarget) services_.RemoveTarget(targetId);
}

void CAlarmListGrid::PasteTargets(const std::string &host, int32_t workspace) {
  if (!commandsAllowed() || !services_.Paste) return;
  std::vector<int32_t> ids;
  if (services_.Paste(host, workspace, ids) != 0) return;
  if (!ProblemsOnly)
    for (int32_t id : ids) AddTargetRowById(id);
}

void CAlarmListGrid::AddAlarm(const std::string &host, int32_t workspace) {
  if (!commandsAllowed()) return;
  setFocus();
  if (services_.AddAlarm) services_.AddAlarm(host, workspace);
}

void CAlarmListGrid::CopySelected() {
  if (GetSelectedItem() != nullptr && GetFocusColumn() != -1) CopyTarget(TargetIdOf(GetSelectedItem()));
}

void CAlarmListGrid::CutSelected() {
  if (GetSelectedItem() != nullptr && GetFocusColumn() != -1) CutTarget(TargetIdOf(GetSelectedItem()));
}

void CAlarmListGrid::DeleteSelected() {
  if (GetSelectedItem() == nullptr || GetFocusColumn() == -1) return;
  const int32_t id = TargetIdOf(GetSelectedItem());
  if (id != -1) DeleteTarget(id);
}

bool CAlarmListGrid::pasteTarget(CTreeItem *node, std::string &host, int32_t &workspace) const {
  if (node == nullptr) return false;
  int32_t id = TargetIdOf(node);
  if (id == -1 && HasChildren(node)) {
    POSITION pos = FirstChildPosition(node);
    id = TargetIdOf(NextChild(node, pos));
  }
  const config::TargetRecord *r = record(id);
  if (r == nullptr) return false;
  host = textOf(config::TextOf(r->Host));
  workspace = r->Workspace;
  return true;
}

void CAlarmListGrid::PasteOnSelected() {
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr || GetFocusColumn() == -1 || FlatList || GetIndent(node) != 1) return;
  std::string host;
  int32_t workspace = -1;
  if (pasteTarget(node, host, workspace)) PasteTargets(host, workspace);
}

void CAlarmListGrid::AddAlarmForSelected() {
  std::string host;
  int32_t workspace = -1;
  if (!pasteTarget(GetSelectedItem(), host, workspace)) {
    host.clear();
    workspace = -1;
  }
  AddAlarm(host, workspace);
}

QMenu *CAlarmListGrid::BuildContextMenu(QWidget *parent) {
  auto *menu = new QMenu(parent);
  auto add = [menu](const char *text, int id, const char *icon) {
    QAction *a = menu->addAction(images::Themed({icon}, "alarm"), text);
    a->setData(id);
    a->setEnabled(false);
    return a;
  };
  QAction *copy = add("Copy", kCmdCopy, "edit-copy");
  QAction *cut = add("Cut", kCmdCut, "edit-cut");
  QAction *paste = add("Paste", kCmdPaste, "edit-paste");
  QAction *del = add("Delete", kCmdDelete, "edit-delete");
  QAction *addAlarm = add("Add", kCmdAdd, "list-add");
  menu->addSeparator();
  QAction *reload = add("Reload", kCmdReload, "view-refresh");
  QAction *check = add("Immediate Check", kCmdCheck, "system-run");
  menu->addSeparator();
  QAction *fenceAlarm = add("Edit Fence Alarm", kCmdEditFenceAlarm, "document-edit");
  QAction *energizer = add("Add Energizer", kCmdAddEnergizer, "list-add");
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr) return menu;
  const int depth = GetIndent(node);
  if (commandsAllowed()) {
    const bool target = FlatList ? GetFocusColumn() == 0 : depth == 2;
    if (target && TargetIdOf(node) != -1) {
      copy->setEnabled(true);
      cut->setEnabled(true);
      del->setEnabled(true);
    }
    std::string host;
    int32_t workspace = -1;
    if (!FlatList && depth == 1 && pasteTarget(node, host, workspace)) {
      paste->setEnabled(services_.ClipboardHasTargets && services_.ClipboardHasTargets());
      addAlarm->setEnabled(true);
    }
  }
  const bool targetRow = FlatList ? depth == 1 : depth == 2;
  if (commandsAllowed()) {
    energizer->setEnabled(static_cast<bool>(services_.AddEnergizer));
    const config::TargetRecord *r = targetRow ? record(TargetIdOf(node)) : nullptr;
    fenceAlarm->setEnabled(r != nullptr && services_.EditFenceAlarm &&
                           config::TextOf(r->ObjectId).rfind(kFenceTablePrefix, 0) == 0);
  }
  if (const config::TargetRecord *r = targetRow ? record(TargetIdOf(node)) : nullptr) {
    if (services_.ThreadState && services_.ThreadState(r->AquirerId) == 1) {
      reload->setEnabled(true);
      check->setEnabled(true);
    }
  }
  return menu;
}

int CAlarmListGrid::OnContextMenu(const QPoint &globalPos) {
  CTreeItem *node = GetSelectedItem();
  int chosen = 0;
  if (node != nullptr) {
    std::unique_ptr<QMenu> menu(BuildContextMenu(this));
    QAction *picked = nullptr;
    if (MenuChooser) {
      const int id = MenuChooser(*menu);
      for (QAction *a : menu->actions())
        if (a->data().toInt() == id && id != 0) picked = a;
    } else {
      picked = menu->exec(globalPos);
    }
    if (picked != nullptr && picked->isEnabled()) chosen = picked->data().toInt();
    const int32_t id = TargetIdOf(node);
    std::string host;
    int32_t workspace = -1;
    pasteTarget(node, host, workspace);
    const config::TargetRecord *r = record(id);
    switch (chosen) {
      case kCmdCopy: CopyTarget(id); break;
      case kCmdCut: CutTarget(id); break;
      case kCmdDelete: DeleteTarget(id); break;
      case kCmdPaste: PasteTargets(host, workspace); break;
      case kCmdAdd: AddAlarm(host, workspace); break;
      case kCmdReload:
        if (r != nullptr && services_.Reload) services_.Reload(r->AquirerId);
        break;
      case kCmdCheck:
        if (r != nullptr && services_.ImmediateCheck) services_.ImmediateCheck(r->AquirerId);
        break;
      case kCmdEditFenceAlarm:
        if (r != nullptr && services_.EditFenceAlarm) services_.EditFenceAlarm(id);
        break;
      case kCmdAddEnergizer:
        if (services_.AddEnergizer) services_.AddEnergizer();
        break;
      default: break;
    }
  }
  const ui::WindowHandle parent = ParentWindow();
  if (parent != ui::kNoWindow) ui::SendMsg(parent, panemsg::MsgGridSelectionKind, static_cast<uintptr_t>(SelectionKind), 0);
  return chosen;
}

void CAlarmListGrid::contextMenuEvent(QContextMenuEvent *event) {
  // Only a right click on a row opens the menu; it selects that row first.
  if (event->reason() != QContextMenuEvent::Mouse) return;
  const QPoint at = viewport()->mapFromGlobal(event->globalPos());
  const GridHitTest hit = HitTest(at);
  if (hit.Row < 0) return;
  SelectRow(hit.Row);
  if (hit.Column >= 0) SetFocusColumn(hit.Column);
  OnContextMenu(event->globalPos());
}

void CAlarmListGrid::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Delete) DeleteSelected();
  CSuperGridCtrl::keyPressEvent(event);
}

void CAlarmListGrid::mouseDoubleClickEvent(QMouseEvent *event) {
  CSuperGridCtrl::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) CenterSelected();
}

void CAlarmListGrid::CenterSelected() {
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr || GetFocusColumn() == -1 || services_.Model == nullptr) return;
  const config::TargetRecord *r = record(TargetIdOf(node));
  if (r == nullptr || !services_.ShownWorkspace || r->Workspace != services_.ShownWorkspace()) return;
  const std::string host = textOf(config::TextOf(r->Host));
  const config::ElementTable &elements = services_.Model->Elements;
  for (int32_t i = 0; i < elements.SlotCount(); ++i) {
    const config::ElementSlot *e = elements.Slot(i);
    if (e == nullptr || e->IsFree() || e->Workspace != r->Workspace) continue;
    if (sameNoCase(e->FQDN, host) || sameNoCase(e->IP, host)) {
      if (services_.CenterOnItem) services_.CenterOnItem(i);
      return;
    }
  }
}

}  // namespace console
