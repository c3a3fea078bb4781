// Copy and paste inside the console: the copy buffer of workspace items
// (graphs with copies of their targets, elements) that the canvas fills from
// its selection and pastes onto the shown workspace, and the single-target
// clipboard of the side bar and the alarm lists.
//
// Pasting gives every copied target a new target id and every group of
// targets that shared an aquirer a new aquirer, so a pasted graph polls on
// its own: a master keeps being the master of the copies linked to it. A
// linked target whose master was not copied joins its master's running
// aquirer, or becomes the master of a new one when that aquirer is gone.
// The ids are taken only as many as the copied targets need.
//
// Nothing here uses Qt: the shown canvas is reached through PasteSurface.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/config/console_model.h"

namespace console {

// What paste asks of the shown canvas window.
class PasteSurface {
 public:
  virtual ~PasteSurface() = default;
  // An edit-history step of `kind` (3: creation) for a graph (element -1) or
  // an element (graph -1).
  virtual void RecordUndoStep(int32_t kind, int32_t graph, int32_t element) = 0;
  // Fills element slot `slot` with the copy's fields and strings and commits
  // and stores it.
  virtual void RestoreElement(const config::ElementSlot &copy, int32_t slot) = 0;
  // Fills graph slot `graph` from the record and creates its window.
  virtual void InsertGraphFromRecord(int32_t graph, const config::GraphRecord &record) = 0;
};

// One copied item: a graph (Element -1) with copies of its targets, or an
// element (Graph -1).
struct CopyEntry {
  int32_t Graph = -1;
  int32_t Element = -1;
  std::optional<config::GraphRecord> GraphCopy;
  std::vector<config::TargetRecord> TargetCopies;  // each with its own action list
  std::optional<config::ElementSlot> ElementCopy;  // no runtime, no tracker binding, ZOrder 0
};

// A point in client pixels plus the scroll position (the canvas's context
// menu), or none (the Paste command).
struct PastePoint {
  int32_t X = 0, Y = 0;
};

class CCopyPaste {
 public:
  explicit CCopyPaste(config::ConsoleModel &model = config::Model()) : model_(model) {}

  // Room for n entries; the caller emptied the buffer first.
  void AllocItems(int32_t n);
  // Drops every entry; the paste step is 10 again.
  void FreeItems();
  // Appends a copy of a graph (element -1) or of an element (graph -1) and
  // widens the bounds by its rectangle; nothing beyond the capacity, for an
  // item that does not exist, or unless exactly one index is -1.
  void CopyItem(int32_t graph, int32_t element);
  // Pastes every entry onto the shown workspace (see the file comment);
  // `surface` null when the shown canvas has no window: targets and graph
  // records are pasted, elements are not.
  void Paste(std::optional<PastePoint> point, PasteSurface *surface);

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  int32_t Capacity() const { return capacity_; }
  const std::vector<CopyEntry> &Items() const { return items_; }
  const config::ElementRect &Bounds() const { return bounds_; }
  int32_t PasteStep() const { return pasteStep_; }

  // The new ids the last paste handed out: graphs (old id -> new id) and
  // targets (old id -> new id), in the order they were written.
  const std::vector<std::pair<int32_t, int32_t>> &LastGraphIds() const { return lastGraphs_; }
  const std::vector<std::pair<int32_t, int32_t>> &LastTargetIds() const { return lastTargets_; }

 private:
  config::ConsoleModel &model_;
  config::ElementRect bounds_;
  std::vector<CopyEntry> items_;
  int32_t capacity_ = 0;
  int32_t pasteStep_ = 10;
  std::vector<std::pair<int32_t, int32_t>> lastGraphs_, lastTargets_;
};

// The console's copy buffer (process-wide).
CCopyPaste &CopyBuffer();

// Copies the texts of the copy's master (when the master id names a target
// of the table) into the copy: host, remote-agent host, community, script
// file, script language and the six script arguments. A master's copy is
// left alone. 0.
int CopyTargetStrings(const config::TargetTable &table, config::TargetRecord &copy);

// Puts one target into the model's single-target clipboard: 0, or 1 when the
// id is unknown (the clipboard is then empty).
int CopyTargetToClipboard(config::ConsoleModel &model, int32_t targetId);

// 1 when the record may stay on its master's aquirer: that aquirer's master
// is the record's master, and the master (still in the table) has the same
// source type, host (without case) and, for scripts, script file.
int CanShareMasterThread(const config::TargetTable &table, const config::TargetRecord &record);

// Where a clipboard target is pasted: a host text (with a workspace number or
// -1), or with an empty host a graph index and/or an element index (-1 none).
struct ClipboardDestination {
  std::string Host;
  int32_t Workspace = -1;
  int32_t Graph = -1;
  int32_t Element = -1;
};

// What pasting a clipboard target asks of the rest of the console.
class ClipboardPasteHooks {
 public:
  virtual ~ClipboardPasteHooks() = default;
  // The view window exists: MsgTargetChanged (0, id) is posted to it.
  virtual void TargetChanged(int32_t targetId) = 0;
  // StartThreadWithViewMode for a new aquirer.
  virtual void StartThreadWithViewMode(int32_t aquirerId) = 0;
  // Devices with the target's host pick up the pasted alarm.
  virtual void RefreshDevicesForTarget(int32_t targetId) = 0;
};

// Pastes every clipboard entry as a new target: 0 with the new ids, or 1 when
// the clipboard is empty (nothing written).
int PasteTargetFromClipboard(config::ConsoleModel &model, std::vector<int32_t> &ids,
                             const ClipboardDestination &to, ClipboardPasteHooks &hooks);

}  // namespace console
