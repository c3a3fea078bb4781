#include "console/services/copy_paste.h"

#include <strings.h>

#include <algorithm>
#include <map>
#include <set>

#include "console/config/aquirer_lists.h"
#include "console/config/graph_store.h"
#include "console/config/pipe_helper.h"
#include "console/config/target_table.h"
#include "console/services/undo_ring.h"
#include "core/targets.h"

namespace console {

namespace {

const config::TargetRecord *findTarget(const config::TargetTable &table, int32_t id) {
  int32_t index = -1;
  if (!config::TargetIdToIndex(table, id, index)) return nullptr;
  return &table.Records[static_cast<size_t>(index)];
}

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void extend(config::ElementRect &bounds, const config::ElementRect &r, bool first) {
  if (first) {
    bounds = r;
    return;
  }
  bounds.Left = std::min(bounds.Left, r.Left);
  bounds.Top = std::min(bounds.Top, r.Top);
  bounds.Right = std::max(bounds.Right, r.Right);
  bounds.Bottom = std::max(bounds.Bottom, r.Bottom);
}

bool running(int32_t aquirerId) {
  const int seq = CTargets::ThreadIDToSeq(aquirerId);
  return seq != -1 && CTargets::IsThreadActive(seq);
}

// Where a pasted item lands: at the point (the copied items' bounds' top-left
// on it), moved by the paste step (an item of the shown workspace, so that
// the copy is not hidden on the item it was copied from), or where it was (an item of
// another workspace).
config::ElementRect placed(const config::ElementRect &r, const std::optional<PastePoint> &p,
                           const config::ElementRect &bounds, bool moveByStep, int32_t step) {
  if (p) {
    const int32_t dx = p->X - bounds.Left, dy = p->Y - bounds.Top;
    return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
  }
  if (moveByStep) return {r.Left + step, r.Top + step, r.Right + step, r.Bottom + step};
  return r;
}

}  // namespace

int CopyTargetStrings(const config::TargetTable &table, config::TargetRecord &copy) {
  if (copy.MasterId == -1) return 0;
  const config::TargetRecord *master = findTarget(table, copy.MasterId);
  if (master == nullptr) return 0;
  copy.Host = master->Host;
  copy.RemoteHost = master->RemoteHost;
  copy.Community = master->Community;
  copy.ScriptFile = master->ScriptFile;
  copy.ScriptLanguage = master->ScriptLanguage;
  copy.ScriptArgs = master->ScriptArgs;
  return 0;
}

void CCopyPaste::AllocItems(int32_t n) {
  items_.clear();
  items_.reserve(static_cast<size_t>(std::max(n, 0)));
  capacity_ = std::max(n, 0);
}

void CCopyPaste::FreeItems() {
  items_.clear();
  items_.shrink_to_fit();
  capacity_ = 0;
  pasteStep_ = 10;
}

void CCopyPaste::CopyItem(int32_t graph, int32_t element) {
  if (Count() >= capacity_ || (graph == -1) == (element == -1)) return;
  CopyEntry entry;
  entry.Graph = graph;
  entry.Element = element;
  config::ElementRect rect;
  if (graph == -1) {
    const config::ElementSlot *slot = model_.Elements.Slot(element);
    if (slot == nullptr || slot->IsFree()) return;
    entry.ElementCopy = canvas::CopyElementForUndo(*slot);
    entry.ElementCopy->ZOrder = 0;
    rect = slot->Rect;
  } else {
    if (graph >= model_.Graphs.SlotCount() || model_.Graphs.Slots[static_cast<size_t>(graph)].GraphID == -1) return;
    config::GraphRecord g = model_.Graphs.Slots[static_cast<size_t>(graph)];
    g.FrameWindow = g.PlotWindow = 0;
    // The graph's targets: those of the table drawn in this graph.
    for (const config::TargetRecord &t : model_.Targets.Records) {
      if (t.GraphId != graph || findTarget(model_.Targets, t.TargetId) == nullptr) continue;
      config::TargetRecord copy = t;
      CopyTargetStrings(model_.Targets, copy);
      entry.TargetCopies.push_back(std::move(copy));
    }
    rect = g.Rect;
    entry.GraphCopy = std::move(g);
  }
  extend(bounds_, rect, items_.empty());
  items_.push_back(std::move(entry));
  pasteStep_ = 10;
}

void CCopyPaste::Paste(std::optional<PastePoint> point, PasteSurface *surface) {
  config::WorkspaceTable &ws = model_.Workspaces;
  const int32_t shown = ws.ShownNumber;
  lastGraphs_.clear();
  lastTargets_.clear();
  if (point && ws.ShownIndex >= 0 && ws.ShownIndex < ws.Count()) {
    const double zoom = ws.Entries[static_cast<size_t>(ws.ShownIndex)].Scale;
    if (zoom > 0) point = PastePoint{static_cast<int32_t>(point->X / zoom), static_cast<int32_t>(point->Y / zoom)};
  }

  // Each linked copy's fate, decided once here for both the ids taken and
  // the loop below (in the loop's order): it follows a master pasted with it
  // (or a copy pasted with it that took a new aquirer for the same old one),
  // joins its master's running aquirer when that master is still in the
  // table, or else takes a new aquirer of its own as its master. Ids: one
  // target id each, one aquirer for every master and every own-aquirer copy.
  enum class Fate { FollowPasted, JoinRunning, OwnAquirer };
  std::vector<Fate> copyFates;
  int32_t targetCount = 0, aquirerCount = 0;
  std::set<int32_t> givenAquirers;  // old aquirers that get a new one in this paste
  for (const CopyEntry &e : items_)
    for (const config::TargetRecord &t : e.TargetCopies) {
      ++targetCount;
      if (t.MasterId == -1) {
        ++aquirerCount;
        givenAquirers.insert(t.AquirerId);
      }
    }
  for (const CopyEntry &e : items_)
    for (const config::TargetRecord &t : e.TargetCopies) {
      if (t.MasterId == -1) continue;
      if (givenAquirers.count(t.AquirerId) != 0) {
        copyFates.push_back(Fate::FollowPasted);
      } else if (findTarget(model_.Targets, t.MasterId) != nullptr && running(t.AquirerId)) {
        copyFates.push_back(Fate::JoinRunning);
      } else {
        copyFates.push_back(Fate::OwnAquirer);
        ++aquirerCount;
        givenAquirers.insert(t.AquirerId);
      }
    }
  std::vector<int32_t> targetIds, aquirerIds;
  config::AllocateTargetIds(model_.Targets, targetCount, targetIds);
  if (aquirerCount > 0 && config::AllocateThreadIds(aquirerCount, aquirerIds) != aquirerCount) {
    CTargets::ClientLog(LogError, "Paste: no free aquirer ids for %i aquirers, targets not pasted", aquirerCount);
    targetIds.clear();
  }
  size_t nextTarget = 0, nextAquirer = 0;
  std::map<int32_t, int32_t> graphMap;
  std::map<int32_t, std::pair<int32_t, int32_t>> aquirerMap;  // old -> (new aquirer, new first target)
  std::vector<int32_t> newAquirers, reloads;

  auto mapGraph = [&](config::TargetRecord &r) {
    if (r.GraphId == -1) return;
    auto it = graphMap.find(r.GraphId);
    if (it == graphMap.end()) {
      const int32_t slot = config::AllocateGraphSlot(model_.Graphs);
      if (slot < 0) {
        r.GraphId = -1;
        return;
      }
      config::AddGraphId(slot);
      it = graphMap.emplace(r.GraphId, slot).first;
      lastGraphs_.emplace_back(r.GraphId, slot);
    }
    r.GraphId = it->second;
  };
  auto store = [&](config::TargetRecord &r, int32_t oldId) {
    const int32_t id = targetIds[nextTarget++];
    r.Workspace = shown;
    config::WriteTargetRecord(id, r);
    config::AddTargetToThread(r.AquirerId, id);
    lastTargets_.emplace_back(oldId, id);
    return id;
  };

  if (targetCount > 0 && targetIds.size() == static_cast<size_t>(targetCount)) {
    // Masters first, so that their copies find them in the aquirer map.
    for (const CopyEntry &e : items_)
      for (const config::TargetRecord &t : e.TargetCopies) {
        if (t.MasterId != -1) continue;
        config::TargetRecord r = t;
        mapGraph(r);
        const int32_t aquirer = aquirerIds[nextAquirer++];
        aquirerMap[t.AquirerId] = {aquirer, targetIds[nextTarget]};
        newAquirers.push_back(aquirer);
        r.AquirerId = aquirer;
        store(r, t.TargetId);
      }
    size_t nextFate = 0;
    for (const CopyEntry &e : items_)
      for (const config::TargetRecord &t : e.TargetCopies) {
        if (t.MasterId == -1) continue;
        config::TargetRecord r = t;
        mapGraph(r);
        switch (copyFates[nextFate++]) {
          case Fate::FollowPasted: {
            const auto &[aquirer, master] = aquirerMap.at(t.AquirerId);
            r.AquirerId = aquirer;
            r.MasterId = master;
            break;
          }
          case Fate::JoinRunning:
            r.AquirerId = findTarget(model_.Targets, t.MasterId)->AquirerId;
            if (std::find(reloads.begin(), reloads.end(), r.AquirerId) == reloads.end()) reloads.push_back(r.AquirerId);
            break;
          case Fate::OwnAquirer:
            r.MasterId = -1;
            r.AquirerId = aquirerIds[nextAquirer++];
            aquirerMap[t.AquirerId] = {r.AquirerId, targetIds[nextTarget]};
            newAquirers.push_back(r.AquirerId);
            break;
        }
        store(r, t.TargetId);
      }
    config::ReloadTargetTable(model_.Targets);
    for (int32_t a : newAquirers) PipeHelper::SignalThreadStart(a, 0);
    for (int32_t a : reloads) PipeHelper::SignalThreadReload(a);
  }

  // Items of the shown workspace move by the step, which then grows: the
  // next paste lands beside this one, not on it.
  bool allFromElsewhere = true;
  for (CopyEntry &e : items_) {
    if (e.ElementCopy) {
      config::ElementSlot &copy = *e.ElementCopy;
      const config::ElementRect kept = copy.Rect;
      const int32_t from = copy.Workspace;
      copy.Rect = placed(kept, point, bounds_, from == shown, pasteStep_);
      if (from == shown) allFromElsewhere = false;
      copy.Workspace = shown;
      if (surface != nullptr) {
        const int32_t slot = model_.Elements.AllocElementSlot();
        surface->RecordUndoStep(3, -1, slot);
        surface->RestoreElement(copy, slot);
      }
      copy.Rect = kept;
      copy.Workspace = from;
    } else if (e.GraphCopy) {
      auto mapped = graphMap.find(e.Graph);
      if (mapped == graphMap.end()) continue;
      const int32_t id = mapped->second;
      config::GraphRecord g = *e.GraphCopy;
      if (g.Workspace == shown) allFromElsewhere = false;
      g.Rect = placed(g.Rect, point, bounds_, g.Workspace == shown, pasteStep_);
      g.Workspace = shown;
      g.GraphID = id;
      if (id >= model_.Graphs.SlotCount()) model_.Graphs.Grow(id + 1 - model_.Graphs.SlotCount());
      if (surface != nullptr) {
        surface->RecordUndoStep(3, id, -1);
        surface->InsertGraphFromRecord(id, g);
      } else {
        model_.Graphs.Slots[static_cast<size_t>(id)] = g;
        ++model_.Graphs.InUse;
      }
      config::WriteGraphRecord(g, id);
      // The aquirer app learns of the new graph, by its own id.
      if (config::AquirerSignals *signals = config::storeServices().Signals) {
        config::ItemDirtyChange change;
        change.GraphId = id;
        signals->SignalItemDirty(change);
      }
    }
  }
  if (point) pasteStep_ = 10;
  else if (!allFromElsewhere) pasteStep_ += 10;
}

CCopyPaste &CopyBuffer() {
  static CCopyPaste buffer;
  return buffer;
}

int CopyTargetToClipboard(config::ConsoleModel &model, int32_t targetId) {
  model.Clipboard.Entries.clear();
  const config::TargetRecord *t = findTarget(model.Targets, targetId);
  if (t == nullptr) return 1;
  config::TargetRecord copy = *t;
  CopyTargetStrings(model.Targets, copy);
  model.Clipboard.Entries.push_back(std::move(copy));
  return 0;
}

int CanShareMasterThread(const config::TargetTable &table, const config::TargetRecord &record) {
  if (config::FindThreadMasterTarget(table, record.AquirerId) != record.MasterId) return 0;
  const config::TargetRecord *master = findTarget(table, record.MasterId);
  if (master == nullptr || master->SourceType != record.SourceType) return 0;
  if (!sameText(config::TextOf(master->Host), config::TextOf(record.Host))) return 0;
  if ((record.SourceType == config::kSourceScript || record.SourceType == config::kSourceScriptRemote) &&
      !sameText(config::TextOf(master->ScriptFile), config::TextOf(record.ScriptFile)))
    return 0;
  return 1;
}

int PasteTargetFromClipboard(config::ConsoleModel &model, std::vector<int32_t> &ids, const ClipboardDestination &to,
                             ClipboardPasteHooks &hooks) {
  ids.clear();
  if (model.Clipboard.Entries.empty()) return 1;
  for (const config::TargetRecord &entry : model.Clipboard.Entries) {
    const int32_t id = config::AllocateTargetId(model.Targets);
    config::TargetRecord r = entry;
    if (!to.Host.empty()) {
      config::SetText(r.Host, to.Host);
      if (to.Workspace != -1) r.Workspace = to.Workspace;
    } else {
      if (to.Graph != -1) {
        r.GraphId = to.Graph;
        r.Role = 0;
        r.AlarmOperator = 0;
        r.WarningValue = {};
        r.WarningValue.SetInt32(2);
        r.CriticalValue = {};
        r.CriticalValue.SetInt32(1);
        if (to.Graph >= 0 && to.Graph < model.Graphs.SlotCount())
          r.Workspace = model.Graphs.Slots[static_cast<size_t>(to.Graph)].Workspace;
      }
      if (const config::ElementSlot *el = to.Element != -1 ? model.Elements.Slot(to.Element) : nullptr) {
        r.GraphId = -1;
        const std::string &host = !el->IP.empty() ? el->IP : el->FQDN;
        if (!host.empty()) {
          config::SetText(r.Host, host);
          if (r.Role != 1) {
            r.AlarmOperator = '=';
            r.WarningValue = {};
            r.WarningValue.SetInt32(2);
            r.CriticalValue = {};
            r.CriticalValue.SetInt32(1);
          }
        }
        r.Workspace = el->Workspace;
      }
    }
    // Whether the copy may stay on its master's aquirer is decided on its new
    // host: an aquirer polls one host for all of its targets.
    bool newAquirer = false;
    if (r.MasterId != -1 && CanShareMasterThread(model.Targets, r) == 0) r.MasterId = -1;
    if (r.MasterId == -1) {
      const int32_t aquirer = config::AllocateThreadId();
      if (aquirer < 0) {
        CTargets::ClientLog(LogError, "Paste: no free aquirer id, target not pasted");
        break;
      }
      r.AquirerId = aquirer;
      newAquirer = true;
    }
    if (r.GraphId != -1) r.Actions.clear();
    ids.push_back(id);
    config::WriteTargetRecord(id, r);
    config::AddTargetToThread(r.AquirerId, id);
    config::ReloadTargetTable(model.Targets);
    hooks.TargetChanged(id);
    if (newAquirer) hooks.StartThreadWithViewMode(r.AquirerId);
    else if (r.SourceType == config::kSourceScriptRemote) PipeHelper::SignalThreadReload(r.AquirerId);
    else PipeHelper::SignalThreadRestart(r.AquirerId);
    hooks.RefreshDevicesForTarget(id);
  }
  return 0;
}

}  // namespace console
