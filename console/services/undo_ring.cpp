#include "console/services/undo_ring.h"

#include <algorithm>
#include <utility>

#include "console/config/aquirer_lists.h"
#include "console/config/graph_store.h"
#include "console/config/item_records.h"
#include "console/config/pipe_helper.h"
#include "console/config/target_table.h"

namespace canvas {

config::ElementSlot CopyElementForUndo(const config::ElementSlot &slot) {
  config::ElementSlot copy;
  copy.Type = slot.Type;
  copy.SubType = slot.SubType;
  copy.Rect = slot.Rect;
  copy.Color = slot.Color;
  copy.FillColor = slot.FillColor;
  copy.Workspace = slot.Workspace;
  copy.HeadText = slot.HeadText;
  copy.FQDN = slot.FQDN;
  copy.IP = slot.IP;
  copy.Mask = slot.Mask;
  copy.DetailText = slot.DetailText;
  copy.FontName = slot.FontName;
  copy.Picture = slot.Picture;
  copy.ZOrder = slot.ZOrder;
  return copy;
}

bool UndoRing::Record(int32_t kind, ItemRef item, UndoEffects &effects) {
  if (applying_ || item.Index < 0) return false;
  UndoStep step;
  step.Graph = item.IsGraph() ? item.Index : -1;
  step.Element = item.IsElement() ? item.Index : -1;
  step.Group = groupCounter_;
  step.Kind = kind;
  switch (kind) {
    case kUndoRect:
      step.RectBefore = effects.ItemRect(item);
      if (!step.RectBefore) return false;
      break;
    case kUndoDeletion:
      if (item.IsGraph()) {
        step.GraphBefore = effects.CopyGraph(item.Index);
        if (!step.GraphBefore) return false;
      } else {
        step.ElementBefore = effects.CopyElement(item.Index);
        if (!step.ElementBefore) return false;
      }
      break;
    case kUndoCreation: break;
    default: return false;
  }
  steps_[size_t(position_)] = std::move(step);
  if (kind == kUndoDeletion) {
    // Every step of the deleted item, this one included, now names a
    // placeholder until the item is re-created.
    if (item.IsGraph())
      RetireGraph(item.Index);
    else
      RetireElement(item.Index);
  }
  if (++position_ == kUndoSteps) {
    std::move(steps_.begin() + 1, steps_.end(), steps_.begin());
    steps_.back() = UndoStep();
    position_ = kUndoSteps - 1;
  }
  top_ = position_;
  if (!groupOpen_) ++groupCounter_;
  return true;
}

void UndoRing::SetGroup(bool open) {
  groupOpen_ = open;
  if (!open) ++groupCounter_;
}

int UndoRing::Apply(bool undo, UndoEffects &effects) {
  if (applying_) return 0;
  if (undo ? (position_ < 1 || position_ == kUndoSteps) : (position_ >= top_ || position_ >= kUndoSteps - 1))
    return 0;
  applying_ = true;
  const int32_t group = steps_[size_t(undo ? position_ - 1 : position_)].Group;
  int applied = 0;
  for (;;) {
    UndoStep &step = steps_[size_t(undo ? position_ - 1 : position_)];
    if (step.Group != group || !applyStep(step, undo, effects)) break;
    position_ += undo ? -1 : 1;
    ++applied;
    effects.StepApplied();
    if (undo ? position_ == 0 : (position_ >= top_ || position_ >= kUndoSteps - 1)) break;
  }
  applying_ = false;
  return applied;
}

bool UndoRing::recreate(UndoStep &step, bool fromBefore, UndoEffects &effects) {
  if (step.IsGraph()) {
    const std::optional<GraphCopy> &copy = fromBefore ? step.GraphBefore : step.GraphAfter;
    if (!copy) return true;
    const int32_t slot = effects.RecreateGraph(*copy);
    if (slot < 0) return false;
    RekeyGraph(step.Graph, slot);
  } else {
    const std::optional<config::ElementSlot> &copy = fromBefore ? step.ElementBefore : step.ElementAfter;
    if (!copy) return true;
    const int32_t slot = effects.RestoreElement(*copy);
    if (slot >= 0) RekeyElement(step.Element, slot);
  }
  return true;
}

bool UndoRing::applyStep(UndoStep &step, bool undo, UndoEffects &effects) {
  const ItemRef item = step.IsGraph() ? ItemRef::Graph(step.Graph) : ItemRef::Element(step.Element);
  // Deleting the step's item: refused graph deletions stop the walk.
  auto remove = [&]() {
    if (step.IsGraph()) {
      if (!effects.DeleteGraph(step.Graph)) return false;
      RetireGraph(step.Graph);
    } else {
      effects.DeleteElement(step.Element);
      RetireElement(step.Element);
    }
    return true;
  };
  switch (step.Kind) {
    case kUndoRect: {
      if (undo && !step.RectAfter) step.RectAfter = effects.ItemRect(item);
      const std::optional<config::ElementRect> &rect = undo ? step.RectBefore : step.RectAfter;
      if (rect) effects.ApplyRect(item, *rect);
      return true;
    }
    case kUndoDeletion: return undo ? recreate(step, true, effects) : remove();
    case kUndoCreation:
      if (!undo) return recreate(step, false, effects);
      if (step.IsGraph()) {
        step.GraphAfter = effects.CopyGraph(step.Graph);
      } else {
        effects.DetachElementRuntime(step.Element);
        step.ElementAfter = effects.CopyElement(step.Element);
      }
      return remove();
    default: return true;
  }
}

void UndoRing::RekeyGraph(int32_t from, int32_t to) {
  for (UndoStep &s : steps_)
    if (s.Graph == from) s.Graph = to;
}

void UndoRing::RekeyElement(int32_t from, int32_t to) {
  for (UndoStep &s : steps_)
    if (s.Element == from) s.Element = to;
}

void UndoRing::RetireGraph(int32_t key) { RekeyGraph(key, nextPlaceholder_--); }

void UndoRing::RetireElement(int32_t key) { RekeyElement(key, nextPlaceholder_--); }

void UndoRing::Clear() { *this = UndoRing(); }

UndoRing UndoRing::Clone() const {
  UndoRing copy;
  copy.groupOpen_ = groupOpen_;
  copy.groupCounter_ = groupCounter_;
  copy.nextPlaceholder_ = nextPlaceholder_;
  copy.position_ = position_;
  copy.top_ = top_;
  copy.applying_ = applying_;
  for (size_t i = 0; i < steps_.size(); ++i) {
    const UndoStep &from = steps_[i];
    UndoStep &to = copy.steps_[i];
    to.Graph = from.Graph;
    to.Element = from.Element;
    to.Group = from.Group;
    to.Kind = from.Kind;
    to.RectBefore = from.RectBefore;
    to.RectAfter = from.RectAfter;
    to.GraphBefore = from.GraphBefore;
    to.GraphAfter = from.GraphAfter;
    if (from.ElementBefore) to.ElementBefore = CopyElementForUndo(*from.ElementBefore);
    if (from.ElementAfter) to.ElementAfter = CopyElementForUndo(*from.ElementAfter);
  }
  return copy;
}

AquirerRequests AquirerRequests::PipeHelper() {
  return {[](int32_t aquirer, int32_t mode) { return PipeHelper::SignalThreadStart(aquirer, mode); },
          [](int32_t aquirer) { return PipeHelper::SignalThreadReload(aquirer); }};
}

namespace {

// A re-created master: its old aquirer, and its new aquirer and target id.
struct NewMaster {
  int32_t OldAquirer, NewAquirer, NewTarget;
};

}  // namespace

int32_t RecreateGraphInStore(config::ConsoleModel &model, const GraphCopy &copy, config::GraphRecord &graph,
                             const AquirerRequests &requests, std::string &error) {
  // How each target will be placed: masters and copies of a gone master need
  // an aquirer of their own. All ids are taken before anything is written.
  std::vector<int32_t> oldMasters;
  int32_t ownAquirers = 0;
  for (const config::TargetRecord &t : copy.Targets) {
    int32_t index = -1;
    if (t.MasterId == -1) {
      oldMasters.push_back(t.AquirerId);
      ++ownAquirers;
    } else if (std::find(oldMasters.begin(), oldMasters.end(), t.AquirerId) == oldMasters.end() &&
               !config::TargetIdToIndex(model.Targets, t.MasterId, index)) {
      oldMasters.push_back(t.AquirerId);
      ++ownAquirers;
    }
  }
  std::vector<int32_t> aquirers;
  if (ownAquirers > 0 && config::AllocateThreadIds(ownAquirers, aquirers) != ownAquirers) {
    error = "No free aquirer id is left to re-create the graph's targets.";
    return -1;
  }
  const int32_t had = copy.Graph.GraphID;
  const bool hadFree = had >= 0 && had < model.Graphs.SlotCount() && model.Graphs.Slots[size_t(had)].GraphID == -1 &&
                       !config::GraphListed(had);
  const int32_t slot = hadFree ? had : config::AllocateGraphSlot(model.Graphs);
  if (slot < 0) {
    error = "No free graph slot is left to re-create the graph.";
    return -1;
  }

  std::vector<NewMaster> masters;
  std::vector<int32_t> reloads;
  size_t nextAquirer = 0;
  for (size_t n = 0; n < copy.Targets.size(); ++n) {
    config::TargetRecord t = copy.Targets[n];
    // The id it had, when nothing took it meanwhile: no target of the table
    // has it and none is stored under it.
    int32_t own = -1;
    const bool ownFree = t.TargetId >= 0 && !config::TargetIdToIndex(model.Targets, t.TargetId, own) &&
                         config::ReadTargetStamp(t.TargetId) == 0 && !config::TargetRecordStored(t.TargetId);
    const int32_t id = ownFree ? t.TargetId : config::AllocateTargetId(model.Targets);
    if (const uint64_t stamp = n < copy.Stamps.size() ? copy.Stamps[n] : 0; stamp != 0)
      config::WriteTargetStamp(id, stamp);
    else if (ownFree)
      config::WriteTargetStamp(id, config::NewTargetStamp());
    t.GraphId = slot;
    const auto master = std::find_if(masters.begin(), masters.end(),
                                      [&](const NewMaster &m) { return m.OldAquirer == t.AquirerId; });
    int32_t index = -1;
    if (t.MasterId == -1) {
      masters.push_back({t.AquirerId, aquirers[nextAquirer], id});
      t.AquirerId = aquirers[nextAquirer++];
    } else if (master != masters.end()) {
      t.AquirerId = master->NewAquirer;
      t.MasterId = master->NewTarget;
    } else if (config::TargetIdToIndex(model.Targets, t.MasterId, index)) {
      t.AquirerId = model.Targets.Records[size_t(index)].AquirerId;
      if (std::find(reloads.begin(), reloads.end(), t.AquirerId) == reloads.end()) reloads.push_back(t.AquirerId);
    } else {
      // Its master was deleted meanwhile: it keeps the shared settings it
      // carries and polls on as a master.
      masters.push_back({t.AquirerId, aquirers[nextAquirer], id});
      t.MasterId = -1;
      t.AquirerId = aquirers[nextAquirer++];
    }
    config::WriteTargetRecord(id, t);
    config::AddTargetToThread(t.AquirerId, id);
    config::ReloadTargetTable(model.Targets);
  }
  for (const NewMaster &m : masters)
    if (requests.Start) requests.Start(m.NewAquirer, 0);
  for (int32_t aquirer : reloads)
    if (requests.Reload) requests.Reload(aquirer);
  config::AddGraphId(slot);
  graph = copy.Graph;
  graph.GraphID = slot;
  return slot;
}

}  // namespace canvas
