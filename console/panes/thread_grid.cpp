#include "console/panes/thread_grid.h"

#include "platform/registry_edits.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

#include "console/config/host_helpers.h"
#include "console/config/target_table.h"
#include "console/grids/grid_header_ctrl.h"
#include "console/grids/item_info.h"
#include "console/panes/alarm_list_messages.h"
#include "images/images.h"
#include "platform/ui.h"

namespace console {

namespace ui = platform::ui;

namespace {

constexpr const char *kNotRunning = "Aquirer Not Running";

// Texts a row showed are kept as hashes: a round compares them without
// reaching for a string of its own.
uint64_t textHash(std::string_view text) { return std::hash<std::string_view>{}(text); }

// A target's info text: why its aquirer does not poll when something keeps
// it from polling (as every app reads it), else the core's, else why it has
// no slot here.
const char *infoText(elements::TargetStates &s, int seq, int32_t targetId, int32_t aquirerId) {
  const char *info = s.WhyNotPolling(aquirerId);
  if (info == nullptr) info = seq >= 0 ? s.InfoText(seq) : s.RingFailure(targetId);
  return info != nullptr ? info : kNotRunning;
}

// The State cell's state: a running aquirer that polls nothing (why is in
// its Info) is "Not Polling", never "Running" beside that why.
int shownState(elements::TargetStates &s, int32_t aquirerId, uint32_t &mode) {
  const int state = s.ThreadState(aquirerId, mode);
  return state == 1 && s.WhyNotPolling(aquirerId) != nullptr ? panes::kThreadStateNotPolling : state;
}

// The aquirer type images: 0 PerfMon, 1 Script, 2 remote, 3 (unused), 4 SNMP.
std::vector<QPixmap> typeImages() {
  std::vector<QPixmap> out;
  for (const char *name : {"graph", "remote-script", "aquirer", "aquirer", "snmp-walk"})
    out.push_back(images::Own(name).pixmap(QSize(16, 15)));
  return out;
}

Qt::KeyboardModifiers g_pressModifiers;

}  // namespace

CThreadGrid::CThreadGrid(QWidget *parent) : CSuperGridCtrl(parent) {
  setObjectName("ThreadGrid");
  SetImageList(typeImages(), 16, 15);
  CGridHeaderCtrl *header = UseGridHeader();
  header->setSectionsClickable(true);
  QObject::connect(header, &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
  SetMultiSelection(true);
  SortColumn = 0;
  header->SetSortColumn(0, 0);
}

elements::TargetStates &CThreadGrid::states() const {
  return services_.States != nullptr ? *services_.States : elements::CoreTargetStates();
}

const config::TargetRecord *CThreadGrid::record(int32_t targetId) const {
  int32_t index = -1;
  if (services_.Model == nullptr || !config::TargetIdToIndex(services_.Model->Targets, targetId, index)) return nullptr;
  return &services_.Model->Targets.Records[static_cast<size_t>(index)];
}

std::string CThreadGrid::hostText(const config::TargetRecord &r) const {
  std::string out(config::TextOf(r.Host));
  if (services_.Model != nullptr) config::LookupDeviceName(services_.Model->Elements, out, out);
  return out;
}

const CThreadGrid::RoundHost &CThreadGrid::roundHost(RowEntry &entry, const config::TargetRecord &r) {
  if (entry.Host == nullptr) {
    auto known = roundHosts_.find(entry.Shown.RawHost);
    if (known == roundHosts_.end()) known = roundHosts_.emplace(entry.Shown.RawHost, RoundHost{}).first;
    entry.Host = &known->second;
  }
  RoundHost &host = *entry.Host;
  if (host.Round != round_) {
    host.Text = hostText(r);
    host.Hash = textHash(host.Text);
    host.Round = round_;
  }
  return host;
}

void CThreadGrid::StartRefreshRound() {
  // Device names are read again once a round, and a renamed workspace
  // rewrites every row's Workspace cell.
  ++round_;
  if (roundHosts_.size() > 2 * byId_.size() + 64) {
    // Hosts no row shows any longer are let go.
    for (RowEntry &entry : byId_) entry.Host = nullptr;
    roundHosts_.clear();
  }
  LoadWorkspaceList();
}

void CThreadGrid::RefreshTargetRow(int32_t targetId) {
  if (const config::TargetRecord *r = record(targetId)) refreshRow(*r);
}

void CThreadGrid::refreshRow(const config::TargetRecord &r) {
  const int32_t targetId = r.TargetId;
  if (!Filter.Passes(r)) return;
  RowEntry *known = entryOf(targetId);
  if (known == nullptr || !known->Written) {
    // A row added or written whole may move the rows below it.
    roundShown_ = false;
    UpdateTargetRow(targetId, true);
    return;
  }
  // What the row shows of the live state, read without building the row.
  // The rest of the row comes from the record, which changes only with a
  // target message (UpdateTargetRow rewrites the row then).
  elements::TargetStates &s = states();
  const int seq = s.TargetIDtoSeq(targetId);
  uint32_t mode = 0, word = 0;
  int64_t alarmTime = 0;
  const int state = shownState(s, r.AquirerId, mode);
  s.AlarmInfo(seq, word, alarmTime);
  std::string_view info = infoText(s, seq, targetId, r.AquirerId);
  // A reading in the target's units ("Result :2.45885e+10" of a whole-number target reads whole).
  if (ResultInUnits(info, r.ValueKind, unitsInfo_)) info = unitsInfo_;
  // The host as last written (a changed host comes with a target message).
  ShownLive &shown = known->Shown;
  const RoundHost &roundHostEntry = roundHost(*known, r);
  const std::string &host = roundHostEntry.Text;
  const uint64_t infoHash = textHash(info), hostHash = roundHostEntry.Hash;
  const bool changed[panes::kLiveCellCount] = {shown.AlarmTime != alarmTime, shown.InfoHash != infoHash,
                                               shown.HostHash != hostHash, shown.State != state, shown.Mode != mode};
  if (std::find(std::begin(changed), std::end(changed), true) == std::end(changed)) return;
  // Only the cells whose state changed are written again, from the states
  // just read (the host as last written).
  panes::ThreadLive &live = roundLive_;
  live.State = state;
  live.Mode = mode;
  live.AlarmTime = alarmTime;
  if (changed[panes::kLiveInfo]) live.Info.assign(info);
  CItemInfo *item = known->Info;
  for (int c = 0; c < panes::kLiveCellCount; ++c) {
    if (!changed[c]) continue;
    const auto cell = static_cast<panes::ThreadLiveCell>(c);
    if (cell == panes::kLiveInfo && info.find('\t') == std::string_view::npos) {
      // Info texts change most often: one without a tab (which the cell
      // shows as ';') goes into the cell as it is.
      item->SetSubItemText(panes::kFirstLiveCell + c, info);
      continue;
    }
    // Cells that never have a colour keep the one the row was written with.
    const uint32_t colour = panes::ThreadLiveCellColour(cell, live);
    if (colour == panes::kNoCellColor && cell != panes::kLiveState && cell != panes::kLiveMode) {
      item->SetSubItemText(panes::kFirstLiveCell + c, panes::ThreadLiveCellText(cell, live, host));
    } else {
      item->SetSubItemTextColored(panes::kFirstLiveCell + c, panes::ThreadLiveCellText(cell, live, host), colour);
    }
  }
  repaintWritten(known->Node);
  rowWritten_ = true;
  shown.State = state;
  shown.Mode = mode;
  shown.AlarmTime = alarmTime;
  shown.InfoHash = infoHash;
  shown.HostHash = hostHash;
  if (known->Node == GetSelectedItem()) postSelection(known->Node);
}

void CThreadGrid::repaintWritten(CTreeItem *node) {
  if (!roundShown_) {
    RefreshRowTexts(node);
    return;
  }
  if (std::binary_search(roundOnScreen_.begin(), roundOnScreen_.end(), node)) RefreshRowTexts(node);
}

void CThreadGrid::RefreshAllRows() {
  if (services_.Model == nullptr) return;
  StartRefreshRound();
  // The rows on screen, as InvalidateRow counts them.
  roundOnScreen_.clear();
  const auto [first, last] = RepaintedRows();
  for (int row = std::max(first, 0); row <= last && row < GetItemCount(); ++row)
    roundOnScreen_.push_back(GetTreeItemAt(row));
  std::sort(roundOnScreen_.begin(), roundOnScreen_.end());
  roundShown_ = true;
  const std::vector<config::TargetRecord> &records = services_.Model->Targets.Records;
  const config::TargetTable &table = services_.Model->Targets;
  rowWritten_ = false;
  for (size_t i = 0; i < records.size(); ++i) {
    prefetchRound(records, i, rowWritten_);
    rowWritten_ = false;
    const config::TargetRecord &r = records[i];
    if (r.TargetId == -1) continue;
    // The record the id finds (the table's own look-up); a table whose id
    // map points elsewhere is read through it, as for a single row.
    const size_t id = static_cast<size_t>(r.TargetId);
    if (r.TargetId >= 0 && id < table.IdMap.size() && table.IdMap[id] == static_cast<int32_t>(i)) refreshRow(r);
    else RefreshTargetRow(r.TargetId);
  }
  roundShown_ = false;
}

void CThreadGrid::prefetchRound(const std::vector<config::TargetRecord> &records, size_t i, bool writing) const {
  // A round reads a few scattered cache lines per target: two of its
  // record (a record is kilobytes long) and the row's entry; a row that
  // changed, its row and texts too. Each is asked for some targets ahead,
  // a step at a time (a step reads the pointer the step before brought
  // in), so that the loads of many targets overlap instead of each row
  // waiting for its own. Rows are taken to change while the last one did
  // (states change for many targets at once); otherwise the row's memory
  // is left alone.
  constexpr size_t kRecordAhead = 12, kEntryAhead = 8, kInfoAhead = 4, kTextsAhead = 1;
  const size_t n = records.size();
  if (i + kRecordAhead < n) {
    __builtin_prefetch(&records[i + kRecordAhead].TargetId);
    __builtin_prefetch(&records[i + kRecordAhead].AquirerId);
  }
  const auto entryAt = [&](size_t k) -> const RowEntry * {
    if (i + k >= n) return nullptr;
    const int32_t id = records[i + k].TargetId;
    return id >= 0 && static_cast<size_t>(id) < byId_.size() ? &byId_[static_cast<size_t>(id)] : nullptr;
  };
  if (const RowEntry *e = entryAt(kEntryAhead)) __builtin_prefetch(e);
  if (!writing) return;
  if (const RowEntry *e = entryAt(kInfoAhead); e != nullptr && e->Info != nullptr) {
    // The row's texts member, not its start: a row is a few lines long.
    __builtin_prefetch(&e->Info->SubItems());
  }
  if (const RowEntry *e = entryAt(kTextsAhead); e != nullptr && e->Info != nullptr) {
    const CItemInfo *info = e->Info;
    if (info->GetSubItemCount() > panes::kFirstLiveCell + panes::kLiveCellCount)
      __builtin_prefetch(&info->SubItems()[panes::kFirstLiveCell + panes::kLiveInfo]);
  }
}

void CThreadGrid::writeRow(CTreeItem *node, const panes::ThreadRow &row, int32_t targetId,
                           const panes::ThreadLive &live, const std::string &host) {
  applyRow(node, row);
  if (targetId < 0) return;
  if (static_cast<size_t>(targetId) >= byId_.size()) byId_.resize(static_cast<size_t>(targetId) + 1);
  RowEntry &entry = byId_[static_cast<size_t>(targetId)];
  entry.Node = node;
  entry.Info = GetItemInfo(node);
  remember(entry, targetId, live, host);
}

void CThreadGrid::remember(RowEntry &entry, int32_t targetId, const panes::ThreadLive &live, const std::string &host) {
  entry.Written = true;
  ShownLive &s = entry.Shown;
  s.State = live.State;
  s.Mode = live.Mode;
  s.AlarmTime = live.AlarmTime;
  s.InfoHash = textHash(live.Info);
  s.HostHash = textHash(host);
  if (const config::TargetRecord *r = record(targetId)) s.RawHost = config::TextOf(r->Host);
  entry.Host = nullptr;  // the host may be another one now
  if (entry.Node == GetSelectedItem()) postSelection(entry.Node);
}

panes::ThreadLive CThreadGrid::liveOf(const config::TargetRecord &r, bool newestStamp) const {
  elements::TargetStates &s = states();
  panes::ThreadLive live;
  const int seq = s.TargetIDtoSeq(r.TargetId);
  live.State = shownState(s, r.AquirerId, live.Mode);
  uint32_t word = 0;
  s.AlarmInfo(seq, word, live.AlarmTime);
  live.Info = ResultInUnits(infoText(s, seq, r.TargetId, r.AquirerId), r.ValueKind);
  // No cell shows the newest sample; only the "Last" sort reads its stamp.
  // Read for every row, it would bring a page of every target's ring into
  // this process: at 100 000 targets, hundreds of milliseconds a fill.
  if (newestStamp) {
    SampleValueStruct sample{};
    s.PullNewest(sample, live.NewestStamp, seq);
  }
  return live;
}

void CThreadGrid::LoadWorkspaceList() {
  panes::WorkspaceNames now = services_.Workspaces ? services_.Workspaces() : panes::WorkspaceNames{};
  // Renamed workspaces: every row's Workspace cell is written again by the
  // next refresh.
  if (now.Ids != workspaces_.Ids || now.Names != workspaces_.Names)
    for (RowEntry &row : byId_) row.Written = false;
  workspaces_ = std::move(now);
}

int32_t CThreadGrid::TargetIdOf(const CTreeItem *node) const {
  const CItemInfo *info = GetItemInfo(node);
  if (info == nullptr || info->GetSubItemCount() < 1) return -1;
  return static_cast<int32_t>(std::atol(info->GetSubItem(0).c_str()));
}

CSuperGridCtrl::CTreeItem *CThreadGrid::FindTargetRow(int32_t targetId) const {
  const RowEntry *entry = const_cast<CThreadGrid *>(this)->entryOf(targetId);
  return entry != nullptr ? entry->Node : nullptr;
}

CThreadGrid::RowEntry *CThreadGrid::entryOf(int32_t targetId) {
  if (targetId < 0 || static_cast<size_t>(targetId) >= byId_.size()) return nullptr;
  RowEntry &entry = byId_[static_cast<size_t>(targetId)];
  return entry.Node != nullptr ? &entry : nullptr;
}

void CThreadGrid::NodeGone(CTreeItem *node) {
  CSuperGridCtrl::NodeGone(node);
  if (node == nullptr) {
    byId_.clear();
    return;
  }
  RowEntry *entry = entryOf(TargetIdOf(node));
  if (entry != nullptr && entry->Node == node) *entry = RowEntry{};
}

CSuperGridCtrl::CTreeItem *CThreadGrid::addRow(CTreeItem *master, const panes::ThreadRow &row, int32_t targetId,
                                               bool show, const panes::ThreadLive &live, const std::string &host) {
  auto *info = new CItemInfo;
  info->SetImage(row.Image);
  CTreeItem *node = master != nullptr ? InsertItem(master, info, show) : InsertRootItem(info, false);
  writeRow(node, row, targetId, live, host);
  return node;
}

void CThreadGrid::FillGrid(int32_t workspace) {
  Filter.Workspace = workspace;
  lastSelected_ = nullptr;
  DeleteAllTreeItems();
  if (GetColumnCount() == 0) {
    for (const panes::AlarmColumn &c : panes::ThreadColumns()) {
      // A printed page too narrow for every text cuts the info texts alone.
      if (std::string_view(c.Title) == "Info") SetFreeTextColumn(GetColumnCount());
      InsertColumn(GetColumnCount(), c.Title, kLeft, c.Width);
    }
  }
  LoadWorkspaceList();
  if (services_.Model != nullptr && !services_.Model->Targets.Records.empty()) {
    const config::TargetTable &table = services_.Model->Targets;
    // One pass over the table for the sort keys: each host's device name
    // is looked up once, and a row's live state is read here only when the
    // sort reads it (else as its row is made: 100 000 states with their
    // texts are not kept beside the rows).
    const bool liveKeys = SortColumn == panes::kThreadLastColumn || SortColumn == 3 || SortColumn == 5 ||
                          SortColumn == 6;
    struct Entry {
      int32_t Index;  // in the table
      int32_t Live;   // in `lives`, -1: read as the row is made
      const std::string *Host;
    };
    std::vector<panes::AlarmSortEntry> entries;
    std::vector<Entry> rows;
    std::vector<panes::ThreadLive> lives;
    std::unordered_map<std::string, std::string> hostTexts;
    entries.reserve(static_cast<size_t>(table.Count()));
    rows.reserve(static_cast<size_t>(table.Count()));
    if (liveKeys) lives.reserve(static_cast<size_t>(table.Count()));
    const panes::ThreadLive unread;
    for (int32_t i = 0; i < table.Count(); ++i) {
      const config::TargetRecord &r = table.Records[static_cast<size_t>(i)];
      if (r.TargetId == -1 || !Filter.Passes(r)) continue;
      std::string host(config::TextOf(r.Host));
      auto known = hostTexts.find(host);
      if (known == hostTexts.end()) known = hostTexts.emplace(host, hostText(r)).first;
      Entry row{i, -1, &known->second};
      if (liveKeys) {
        row.Live = static_cast<int32_t>(lives.size());
        lives.push_back(liveOf(r, SortColumn == panes::kThreadLastColumn));
      }
      panes::AlarmSortEntry e =
          panes::ThreadSortKey(SortColumn, r, liveKeys ? lives.back() : unread, *row.Host, workspaces_);
      e.Index = static_cast<int32_t>(rows.size());
      entries.push_back(std::move(e));
      rows.push_back(row);
    }
    panes::SortAlarmEntries(entries, panes::ThreadSortNumeric(SortColumn), SortAscending);
    // The rows go in hidden, found again by target id (a child goes under
    // its master's row, and gets none without one); every node opens below
    // in one pass.
    auto add = [&](const Entry &e) {
      const config::TargetRecord &r = table.Records[static_cast<size_t>(e.Index)];
      const panes::ThreadLive live = e.Live >= 0 ? std::move(lives[static_cast<size_t>(e.Live)]) : liveOf(r);
      const panes::ThreadRow row = panes::BuildThreadRow(r, live, *e.Host, workspaces_);
      if (CTreeItem *known = FindTargetRow(r.TargetId)) {
        writeRow(known, row, r.TargetId, live, *e.Host);
        return;
      }
      CTreeItem *master = nullptr;
      if (TreeView && r.MasterId != -1) {
        master = FindTargetRow(r.MasterId);
        if (master == nullptr) return;
      }
      addRow(master, row, r.TargetId, false, live, *e.Host);
    };
    if (TreeView) {
      for (const auto &e : entries)
        if (table.Records[static_cast<size_t>(rows[static_cast<size_t>(e.Index)].Index)].MasterId == -1)
          add(rows[static_cast<size_t>(e.Index)]);
      for (const auto &e : entries)
        if (table.Records[static_cast<size_t>(rows[static_cast<size_t>(e.Index)].Index)].MasterId != -1)
          add(rows[static_cast<size_t>(e.Index)]);
    } else {
      for (const auto &e : entries) add(rows[static_cast<size_t>(e.Index)]);
    }
  }
  ExpandAll();
  // The rows shown size the default columns to their texts (a state's
  // "Reloading", an aquirer's kind, a long name) before the first paint:
  // the rows shown only, as the check after each paint measures them (a
  // pass over 100 000 rows' texts made opening the list slow); the info
  // column keeps its width (its texts may be long), and a width the
  // person or the program set is kept.
  FitShownTexts();
  viewport()->update();
}

void CThreadGrid::applyRow(CTreeItem *node, const panes::ThreadRow &row) {
  CItemInfo *info = GetItemInfo(node);
  info->SetItemText(row.First);
  // The last cell first: a new row's texts are sized once.
  for (size_t i = row.Texts.size(); i-- > 0;)
    info->SetSubItemTextColored(static_cast<int>(i), row.Texts[i], row.Colours[i]);
  RefreshRowTexts(node);
}

void CThreadGrid::UpdateTargetRow(int32_t targetId, bool showNow) {
  const config::TargetRecord *found = record(targetId);
  if (found == nullptr) return;
  const config::TargetRecord &r = *found;
  if (!Filter.Passes(r)) return;
  const panes::ThreadLive live = liveOf(r);
  const std::string host = hostText(r);
  const panes::ThreadRow row = panes::BuildThreadRow(r, live, host, workspaces_);
  CTreeItem *node = FindTargetRow(targetId);
  if (TreeView && r.MasterId != -1) {
    // The row belongs in its master's subtree; a child whose master has no
    // row gets none.
    CTreeItem *master = FindTargetRow(r.MasterId);
    if (node != nullptr && (master == nullptr || !IsInSubtree(master, node))) node = nullptr;
    if (node == nullptr) {
      if (master != nullptr) addRow(master, row, targetId, showNow, live, host);
      return;
    }
  }
  if (node == nullptr) {
    addRow(nullptr, row, targetId, showNow, live, host);
    return;
  }
  writeRow(node, row, targetId, live, host);
}

int CThreadGrid::RemoveTargetRow(int32_t targetId) {
  CTreeItem *node = FindTargetRow(targetId);
  if (node == nullptr) return 1;
  CTreeItem *master = GetParentItem(node);
  RemoveFromMultiSelection(node);
  if (master != nullptr) RemoveFromMultiSelection(master);
  if (node == lastSelected_) lastSelected_ = nullptr;
  if (!HasChildren(node)) DeleteItem(node, GetItemRow(node));
  if (master != nullptr && !HasChildren(master) && IsRootItem(master)) {
    if (master == lastSelected_) lastSelected_ = nullptr;
    DeleteItem(master, GetItemRow(master));
  }
  return 0;
}

void CThreadGrid::postSelection(CTreeItem *node) {
  const ui::WindowHandle parent = ParentWindow();
  if (parent == ui::kNoWindow || node == nullptr) return;
  ui::PostMsg(parent, panemsg::MsgThreadSelectionChanged, 0, panes::AquirerOfRowText(GetItemInfo(node)->GetItemText()));
}

void CThreadGrid::SelectionChanged() {
  CSuperGridCtrl::SelectionChanged();
  if (inSelection_) return;
  CTreeItem *node = GetSelectedItem();
  if (node == lastSelected_) return;
  inSelection_ = true;
  const bool shift = ((g_pressModifiers | QGuiApplication::keyboardModifiers()) & Qt::ShiftModifier) != 0;
  // The row that lost the selection joins the multi-selection under Shift.
  if (shift && lastSelected_ != nullptr) AddToMultiSelection(lastSelected_);
  lastSelected_ = node;
  if (node != nullptr) {
    if (shift) {
      ToggleMultiSelection(node);
    } else if (!IsInMultiSelection(node)) {
      ClearMultiSelection();
      AddToMultiSelection(node);
    }
    postSelection(node);
  }
  inSelection_ = false;
}

std::vector<int32_t> CThreadGrid::SelectedAquirers() const {
  std::vector<int32_t> out;
  for (const CTreeItem *node : MultiSelection()) {
    const config::TargetRecord *r = record(TargetIdOf(node));
    if (r != nullptr && std::find(out.begin(), out.end(), r->AquirerId) == out.end()) out.push_back(r->AquirerId);
  }
  return out;
}

CThreadGrid::ActionStates CThreadGrid::GetAquirerActionStates() {
  ActionStates a;
  for (int32_t aquirer : SelectedAquirers()) {
    uint32_t mode = 2;
    const int state = states().ThreadState(aquirer, mode);
    // A person can always start, stop and restart a row: a stopping
    // aquirer starts again once its thread has ended (or its slots were
    // freed for it) or is kept stopped, a stopped one's restart is its
    // start.
    if (state == 1) a.Stop = a.Reload = a.Restart = a.ImmediateCheck = a.Delete = true;
    else if (state == 4) a.Start = a.Restart = a.Delete = true;
    else if (state == 2) a.Start = a.Stop = a.Restart = a.Delete = true;
    else if (state == 3 || state == 5 || state == 6) a.Stop = a.Restart = a.Delete = true;
  }
  return a;
}

namespace {
int stateOf(elements::TargetStates &s, int32_t aquirer) {
  uint32_t mode = 2;
  return s.ThreadState(aquirer, mode);
}
}  // namespace

void CThreadGrid::StopSelected() {
  if (!editAllowed()) return;
  for (int32_t a : SelectedAquirers()) {
    const int state = stateOf(states(), a);
    // A stopping one too: the person's stop holds once it has ended.
    if (state != 4 && services_.Stop) services_.Stop(a);
  }
}

void CThreadGrid::StartSelected() {
  if (!editAllowed()) return;
  for (int32_t a : SelectedAquirers()) {
    const int state = stateOf(states(), a);
    if ((state == 4 || state == 2) && services_.Start) services_.Start(a);
  }
}

void CThreadGrid::ReloadSelected() {
  if (!editAllowed()) return;
  for (int32_t a : SelectedAquirers())
    if (stateOf(states(), a) == 1 && services_.Reload) services_.Reload(a);
}

void CThreadGrid::RestartSelected() {
  if (!editAllowed()) return;
  for (int32_t a : SelectedAquirers()) {
    const int state = stateOf(states(), a);
    if (state == 4) {
      if (services_.Start) services_.Start(a);
    } else if (services_.Restart) {
      services_.Restart(a);
    }
  }
}

void CThreadGrid::ImmediateCheckSelected() {
  for (int32_t a : SelectedAquirers())
    if (stateOf(states(), a) == 1 && services_.ImmediateCheck) services_.ImmediateCheck(a);
}

void CThreadGrid::DeleteSelected() {
  if (!editAllowed()) return;
  const std::vector<int32_t> aquirers = SelectedAquirers();
  if (aquirers.empty()) return;
  std::vector<std::vector<int32_t>> targets;
  size_t count = 0;
  for (int32_t a : aquirers) {
    targets.push_back(services_.AquirerTargets ? services_.AquirerTargets(a) : std::vector<int32_t>{});
    count += targets.back().size();
  }
  // The box counts the targets that go (every target of the selected aquirers).
  const std::string html = "The Selected Targets (" + std::to_string(count) +
                           ") are about to be <font color=red>deleted</font>.<br>There is no undo for this "
                           "funtion.<br>OK to delete.";
  if (services_.Confirm && !services_.Confirm("MsgBoxTargetListDeleteTarget", html)) return;
  // Every target that goes is one edit, stored whole or not at all.
  const bool stored = platform::registry::RunPersonsEdit("The deletion of the targets", [&] {
    for (const std::vector<int32_t> &ids : targets)
      for (int32_t id : ids)
        if (services_.RemoveTarget) services_.RemoveTarget(id);
  });
  for (const std::vector<int32_t> &ids : targets) {
    if (ids.empty() || !stored) continue;
    DeleteSelectedRow();
  }
  ClearMultiSelection();
}

void CThreadGrid::DeleteSelectedRow() {
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr) return;
  RemoveFromMultiSelection(node);
  lastSelected_ = nullptr;
  DeleteItem(node, GetItemRow(node));
  // The owner relays it back (OnMessage).
  const ui::WindowHandle parent = ParentWindow();
  if (parent != ui::kNoWindow) ui::PostMsg(parent, panemsg::MsgReselectRow, 0, 0);
}

intptr_t CThreadGrid::OnMessage(uint32_t message, uintptr_t, intptr_t) {
  if (message == panemsg::MsgReselectRow && GetSelectedItem() != nullptr) postSelection(GetSelectedItem());
  return 0;
}

QMenu *CThreadGrid::BuildContextMenu(QWidget *parent) {
  ActionStates a = GetAquirerActionStates();
  if (!editAllowed()) a = ActionStates{false, false, false, false, a.ImmediateCheck, false};
  auto *menu = new QMenu(parent);
  auto add = [menu](const char *text, int id, bool enabled, const char *icon, const char *own = "aquirer") {
    QAction *action = menu->addAction(images::Themed({icon}, own), text);
    action->setData(id);
    action->setEnabled(enabled);
  };
  add("Stop", kStop, a.Stop, "media-playback-stop");
  add("Start", kStart, a.Start, "media-playback-start");
  add("Reload", kReload, a.Reload, "view-refresh");
  add("Restart", kRestart, a.Restart, "system-reboot", "aquirer-restart");
  add("Delete", kDelete, a.Delete, "edit-delete");
  menu->addSeparator();
  add("Immediate Check", kImmediateCheck, a.ImmediateCheck, "system-run", "aquirer-check");
  return menu;
}

int CThreadGrid::OnContextMenu(const QPoint &globalPos) {
  std::unique_ptr<QMenu> menu(BuildContextMenu(this));
  QAction *picked = nullptr;
  if (MenuChooser) {
    const int id = MenuChooser(*menu);
    for (QAction *a : menu->actions())
      if (id != 0 && a->data().toInt() == id) picked = a;
  } else {
    picked = menu->exec(globalPos);
  }
  const int chosen = picked != nullptr && picked->isEnabled() ? picked->data().toInt() : 0;
  switch (chosen) {
    case kStop: StopSelected(); break;
    case kStart: StartSelected(); break;
    case kReload: ReloadSelected(); break;
    case kRestart: RestartSelected(); break;
    case kDelete: DeleteSelected(); break;
    case kImmediateCheck: ImmediateCheckSelected(); break;
    default: break;
  }
  return chosen;
}

void CThreadGrid::contextMenuEvent(QContextMenuEvent *event) {
  if (event->reason() != QContextMenuEvent::Mouse) return;
  OnContextMenu(event->globalPos());
}

void CThreadGrid::OnColumnClick(int column) {
  SortAscending = column == SortColumn ? !SortAscending : true;
  SortColumn = column;
  if (GridHeader() != nullptr) GridHeader()->SetSortColumn(SortColumn, SortAscending ? 0 : 1);
  FillGrid(Filter.Workspace);
}

int CThreadGrid::GetItemImage(CTreeItem *node) {
  const CItemInfo *info = GetItemInfo(node);
  if (info != nullptr && info->GetImage() >= 0) return info->GetImage();
  if (HasChildren(node)) return IsCollapsed(node) ? 1 : 0;
  return 2;
}

QPixmap CThreadGrid::CreateDragImageFor(int) { return QPixmap(); }

void CThreadGrid::BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const GridHitTest &, bool) {}

void CThreadGrid::mousePressEvent(QMouseEvent *event) {
  g_pressModifiers = event->modifiers();
  CSuperGridCtrl::mousePressEvent(event);
  g_pressModifiers = {};
  if (event->button() == Qt::LeftButton) dragging_ = true;
  hotAnchor_ = -1;
  hotDirection_ = 0;
}

void CThreadGrid::mouseMoveEvent(QMouseEvent *event) {
  CSuperGridCtrl::mouseMoveEvent(event);
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  const int hot = HitTest(event->position().toPoint()).Row;
  if (hot < 0) return;
  if (hotAnchor_ == -1) {
    const int selected = GetSelectedRow();
    if (hot == selected || selected < 0) return;
    hotAnchor_ = selected;
  }
  // The rows from where the drag began to the hot row are the selection.
  const int low = std::min(hotAnchor_, hot), high = std::max(hotAnchor_, hot);
  hotDirection_ = hot > hotAnchor_ ? 1 : (hot < hotAnchor_ ? 2 : 0);
  for (CTreeItem *node : std::vector<CTreeItem *>(MultiSelection())) {
    const int row = GetItemRow(node);
    if (row < low || row > high) RemoveFromMultiSelection(node);
  }
  for (int row = low; row <= high; ++row) AddToMultiSelection(GetTreeItemAt(row));
}

void CThreadGrid::mouseReleaseEvent(QMouseEvent *event) {
  CSuperGridCtrl::mouseReleaseEvent(event);
  dragging_ = false;
  hotAnchor_ = -1;
}

}  // namespace console
