// The edit history of one workspace canvas without its window: a ring of
// the last 100 steps (moves and resizes, deletions and creations of graphs
// and elements), the groups that one Undo or Redo applies together, and the
// re-keying that lets older steps find an item re-created under a new slot.
//
// A step names its item by graph slot or element slot. While the item does
// not exist (it was deleted) the step names a placeholder key instead, a
// number of -2 or less that no slot has, so a slot used again by another
// item is never mistaken for the deleted one; re-creating the item turns the
// placeholder back into its new slot in every step.
//
// The ring only keeps the books. What a step does to the canvas, the store
// and the aquirer app goes through UndoEffects, which the canvas implements
// (tests use a small model of their own).
//
// Also here: re-creating a deleted graph's targets in the store under new
// target and aquirer ids (RecreateGraphInStore).
//
// Pure bookkeeping and store calls; the console's user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/config/console_model.h"
#include "console/config/target_table.h"
#include "console/services/item_ref.h"

namespace canvas {

inline constexpr int32_t kUndoSteps = 100;

enum UndoKind : int32_t {
  kUndoRect = 1,      // an item's rectangle changed
  kUndoDeletion = 2,  // an item was deleted
  kUndoCreation = 3,  // an item was created
};

// An element as a step keeps it: its fields and texts, without the run-time
// blocks (device state, tracker binding).
config::ElementSlot CopyElementForUndo(const config::ElementSlot &slot);

// A graph with its targets as a step keeps it.
// The targets keep their stamps, and their ids are held while the copy
// lives (config::TargetHistoryHold), so that the graph re-created from it
// takes its targets' own history back.
struct GraphCopy {
  config::GraphRecord Graph;  // window fields 0
  std::vector<config::TargetRecord> Targets;
  std::vector<uint64_t> Stamps;  // by target; 0 none (a new one is made)
  std::vector<config::TargetHistoryHold> Holds;
  // The graph whose window lay right above this one's (-1: it was the top
  // one): the re-created window goes back under it.
  int32_t Above = -1;
};

struct UndoStep {
  int32_t Graph = -1;    // graph slot or placeholder; -1 for an element
  int32_t Element = -1;  // element slot or placeholder; -1 for a graph
  int32_t Group = -1;
  int32_t Kind = -1;     // UndoKind; -1 empty
  // Rectangle steps: the rectangle before the edit, and the one Redo
  // restores (taken at the first Undo).
  std::optional<config::ElementRect> RectBefore, RectAfter;
  // Deletions keep the item as it was; creations keep it as Undo found it,
  // for Redo.
  std::optional<GraphCopy> GraphBefore, GraphAfter;
  std::optional<config::ElementSlot> ElementBefore, ElementAfter;

  bool IsGraph() const { return Graph != -1; }
  bool Empty() const { return Kind == -1; }
};

// What applying and recording steps do outside the ring.
class UndoEffects {
 public:
  virtual ~UndoEffects() = default;
  // The item's rectangle (workspace units); nullopt when it does not exist.
  virtual std::optional<config::ElementRect> ItemRect(ItemRef item) = 0;
  // Gives the item the rectangle: page grown, stored, announced, tracker
  // and window moved.
  virtual void ApplyRect(ItemRef item, const config::ElementRect &rect) = 0;
  // A copy of the element (CopyElementForUndo); nullopt when it does not
  // exist.
  virtual std::optional<config::ElementSlot> CopyElement(int32_t element) = 0;
  // Drops the element's device state, so that deleting it asks nothing
  // about attached alarms.
  virtual void DetachElementRuntime(int32_t element) = 0;
  // Puts the copy into a free slot, commits, stores and announces it: the
  // slot, or -1 when the element could not be re-created.
  virtual int32_t RestoreElement(const config::ElementSlot &copy) = 0;
  // Deletes the element without recording a step and drops it from the
  // selection.
  virtual void DeleteElement(int32_t element) = 0;
  // The graph with the targets its window shows; nullopt when it does not
  // exist.
  virtual std::optional<GraphCopy> CopyGraph(int32_t graph) = 0;
  // Re-creates the graph and its targets under new ids: the new slot, or -1
  // when that failed (nothing written).
  virtual int32_t RecreateGraph(const GraphCopy &copy) = 0;
  // Deletes the graph without recording a step: false when refused.
  virtual bool DeleteGraph(int32_t graph) = 0;
  // After every applied step.
  virtual void StepApplied() {}
};

class UndoRing {
 public:
  // Records one step of `kind` for the item at the current position: the
  // redo part is dropped, and the 100th step pushes the oldest out. With the
  // group closed the group counter then rises. Nothing is recorded (false)
  // for an unknown kind, for a rectangle or deletion of an item that does
  // not exist, and while steps are being applied.
  bool Record(int32_t kind, ItemRef item, UndoEffects &effects);
  // Opens or closes a group; closing raises the group counter.
  void SetGroup(bool open);
  // Applies the group before the position (Undo) or after it (Redo), step
  // by step, until the group ends or a step is refused. The number of
  // steps applied.
  int Apply(bool undo, UndoEffects &effects);

  bool CanUndo() const { return position_ != 0; }
  bool CanRedo() const { return position_ != top_; }

  // Every step naming graph (element) `from` names `to` instead.
  void RekeyGraph(int32_t from, int32_t to);
  void RekeyElement(int32_t from, int32_t to);
  // Every step naming graph (element) `key` names the next placeholder
  // instead; the placeholder then falls by one.
  void RetireGraph(int32_t key);
  void RetireElement(int32_t key);

  // Forgets every step (as a new canvas starts).
  void Clear();
  // A copy of the whole history (its elements as CopyElementForUndo keeps
  // them), to put back when an edit that changed it is not stored.
  UndoRing Clone() const;

  int32_t Position() const { return position_; }
  int32_t Top() const { return top_; }
  int32_t GroupCounter() const { return groupCounter_; }
  bool GroupOpen() const { return groupOpen_; }
  int32_t NextPlaceholder() const { return nextPlaceholder_; }
  bool Applying() const { return applying_; }
  const UndoStep &Step(int32_t index) const { return steps_[size_t(index)]; }

 private:
  bool applyStep(UndoStep &step, bool undo, UndoEffects &effects);
  bool recreate(UndoStep &step, bool fromBefore, UndoEffects &effects);

  bool groupOpen_ = false;
  int32_t groupCounter_ = 0;
  int32_t nextPlaceholder_ = -2;
  std::array<UndoStep, kUndoSteps> steps_;
  int32_t position_ = 0;
  int32_t top_ = 0;
  bool applying_ = false;
};

// The aquirer app's requests of a graph re-creation (the pipe helper's by
// default).
struct AquirerRequests {
  std::function<int(int32_t aquirer, int32_t mode)> Start;
  std::function<int(int32_t aquirer)> Reload;
  static AquirerRequests PipeHelper();
};

// Re-creates a deleted graph's targets in the store and lists the graph:
// each target under the id it had when that id is free (the copy held it),
// else under a new id, with the stamp the copy keeps, so its ring and
// summary files are its own again; the graph slot it had when free (the
// windows of a workspace are stacked in slot order), else a new one; each
// master target a new aquirer; a copy of one of those masters follows it (its new id and
// aquirer); any other copy follows its master as the target table now holds
// it, and that master's aquirer is reloaded (a copy whose master is gone
// becomes the master of a new aquirer of its own). Each target is written,
// added to its aquirer's list and the table reloaded; then the new aquirers
// are started (mode 0), the followed ones reloaded, and the slot added to
// "GraphIDs". `graph` takes the slot as its id. The slot, or -1 with `error`
// set and nothing written when no graph slot or aquirer id is free.
int32_t RecreateGraphInStore(config::ConsoleModel &model, const GraphCopy &copy, config::GraphRecord &graph,
                             const AquirerRequests &requests, std::string &error);

}  // namespace canvas
