#include "console/canvas/selection.h"

#include <algorithm>

namespace canvas {

uint32_t SelectionTrackerStyle(ItemRef item, const config::ElementSlot *slot, bool byRubberBand) {
  if (item.IsGraph()) return byRubberBand ? kGroupTrackerStyle : kItemTrackerStyle;
  if (slot != nullptr && slot->Type == config::kElementLine)
    return kItemTrackerStyle | ((slot->SubType & 1) ? kTrackerResizeHorizontal : kTrackerResizeVertical);
  return kItemTrackerStyle;
}

bool Selection::Add(ItemRef item, TrackerRect rect, uint32_t style) {
  if (IsSelected(item)) return false;
  entries_.push_back({item, rect, style});
  return true;
}

bool Selection::Remove(ItemRef item) {
  const auto before = entries_.size();
  std::erase_if(entries_, [&](const SelectionEntry &e) { return e.Item == item; });
  return entries_.size() != before;
}

bool Selection::IsSelected(ItemRef item) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const SelectionEntry &e) { return e.Item == item; });
}

SelectionEntry *Selection::Find(ItemRef item) {
  for (SelectionEntry &e : entries_)
    if (e.Item == item) return &e;
  return nullptr;
}

TrackerRect Selection::Bounds() const {
  TrackerRect b;
  bool first = true;
  for (const SelectionEntry &e : entries_) {
    if (first) {
      b = e.Rect;
      first = false;
      continue;
    }
    b.Left = std::min(b.Left, e.Rect.Left);
    b.Top = std::min(b.Top, e.Rect.Top);
    b.Right = std::max(b.Right, e.Rect.Right);
    b.Bottom = std::max(b.Bottom, e.Rect.Bottom);
  }
  b.Left = std::max(b.Left, 0);
  b.Top = std::max(b.Top, 0);
  return b;
}

std::optional<elements::FloatRect> MovedItemRect(const elements::FloatRect &rect, LineAxis line, float dx,
                                                 float dy, float dw, float dh) {
  elements::FloatRect moved = rect;
  moved.Left += dx;
  moved.Top += dy;
  moved.Right += dx + dw;
  moved.Bottom += dy + dh;
  if (line == LineAxis::NotLine) return moved;
  elements::FloatRect out = rect;
  if (dw != 0 && line == LineAxis::Horizontal) {
    out.Left = moved.Left;
    out.Right = moved.Right;
  } else if (dh != 0 && line == LineAxis::Vertical) {
    out.Top = moved.Top;
    out.Bottom = moved.Bottom;
  } else if (dw == 0 && dh == 0) {
    out = moved;
  } else {
    return std::nullopt;
  }
  return out;
}

}  // namespace canvas
