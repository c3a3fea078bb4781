// The canvas's edit history. Steps are not kept yet: recording and grouping
// do nothing, so callers can already mark where their edits begin and end.
#include "console/canvas/workspace.h"

void CWorkspace::RecordUndoStep(int32_t kind, canvas::ItemRef item) {
  (void)kind;
  (void)item;
}

void CWorkspace::SetUndoGroup(bool open) { (void)open; }
