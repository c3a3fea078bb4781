// The selection of one canvas without its window: which graphs and
// elements are selected, each with its tracker rectangle (client pixels)
// and tracker style, the bounds of them all, and the arithmetic of moving
// and resizing the selected items.
//
// An item is named by an ItemRef (console/services/item_ref.h).
//
// Pure and thread-compatible.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/canvas/tracker_math.h"
#include "console/config/element_table.h"
#include "console/elements/element_geometry.h"
#include "console/services/item_ref.h"

namespace canvas {

// Tracker styles of selected items.
inline constexpr uint32_t kGroupTrackerStyle = kTrackerDottedLine | kTrackerResizeInside;  // 10
inline constexpr uint32_t kItemTrackerStyle = kTrackerDottedLine | kTrackerResizeOutside;  // 18

// The style of a selected item's tracker: a graph picked by the rubber band
// 10, else 18; a horizontal line (SubType bit 0) 18 + 64, a vertical one
// 18 + 128; any other element 18.
uint32_t SelectionTrackerStyle(ItemRef item, const config::ElementSlot *slot, bool byRubberBand);

struct SelectionEntry {
  ItemRef Item;
  TrackerRect Rect;  // client pixels
  uint32_t Style = kItemTrackerStyle;
};

class Selection {
 public:
  // Appends the item; false (and nothing changes) when it is selected.
  bool Add(ItemRef item, TrackerRect rect, uint32_t style);
  // Removes the item; false when it was not selected.
  bool Remove(ItemRef item);
  void Clear() { entries_.clear(); }
  bool IsSelected(ItemRef item) const;
  bool Empty() const { return entries_.empty(); }
  size_t Count() const { return entries_.size(); }
  const std::vector<SelectionEntry> &Entries() const { return entries_; }
  SelectionEntry *Find(ItemRef item);
  // The union of the trackers' rectangles, left and top clamped at 0.
  TrackerRect Bounds() const;

 private:
  std::vector<SelectionEntry> entries_;
};

// How one selected item's client rectangle changes when the selection moves
// by (dx, dy) and grows by (dw, dh): left + dx, top + dy, right + dx + dw,
// bottom + dy + dh. A line keeps its thickness: a horizontal one takes only
// the new left and right when dw is not 0, a vertical one only the new top
// and bottom when dh is not 0, either moves whole when dw and dh are 0, and
// any other change leaves it alone (nullopt).
enum class LineAxis : uint8_t { NotLine, Horizontal, Vertical };
std::optional<elements::FloatRect> MovedItemRect(const elements::FloatRect &rect, LineAxis line, float dx,
                                                 float dy, float dw, float dh);

// Alignment bits, applied in the order Left, Right, Top, Bottom, Width,
// Height.
enum AlignBits : uint32_t {
  kAlignRight = 0x01,
  kAlignLeft = 0x02,
  kAlignTop = 0x04,
  kAlignBottom = 0x08,
  kAlignWidth = 0x10,
  kAlignHeight = 0x20,
};
// The bits of the view's alignment commands (Align Left ... Align Vertical
// Edges); 0 for any other command.
uint32_t AlignBitsOfCommand(int command);
// `rect` aligned to `reference` (workspace units): the edge bits shift the
// rectangle, Width and Height set its size from its left or top. A vertical
// line is not given a width, a horizontal one no height: such a line keeps
// its whole rectangle.
config::ElementRect AlignRect(const config::ElementRect &rect, const config::ElementRect &reference, uint32_t bits,
                              LineAxis line);

}  // namespace canvas
