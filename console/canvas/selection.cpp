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

uint32_t AlignBitsOfCommand(int command) {
  switch (command) {
    case 33015: return kAlignLeft;
    case 33018: return kAlignRight;
    case 33017: return kAlignTop;
    case 33016: return kAlignBottom;
    case 33019: return kAlignWidth;
    case 33020: return kAlignHeight;
    case 33022: return kAlignWidth | kAlignHeight;
    case 33023: return kAlignTop | kAlignHeight;
    case 33025: return kAlignLeft | kAlignWidth;
    default: return 0;
  }
}

config::ElementRect AlignRect(const config::ElementRect &rect, const config::ElementRect &reference, uint32_t bits,
                              LineAxis line) {
  if (((bits & kAlignWidth) && line == LineAxis::Vertical) || ((bits & kAlignHeight) && line == LineAxis::Horizontal))
    return rect;
  config::ElementRect r = rect;
  auto shiftX = [&](int32_t d) { r.Left += d, r.Right += d; };
  auto shiftY = [&](int32_t d) { r.Top += d, r.Bottom += d; };
  if (bits & kAlignLeft) shiftX(reference.Left - r.Left);
  if (bits & kAlignRight) shiftX(reference.Right - r.Right);
  if (bits & kAlignTop) shiftY(reference.Top - r.Top);
  if (bits & kAlignBottom) shiftY(reference.Bottom - r.Bottom);
  if (bits & kAlignWidth) r.Right = r.Left + (reference.Right - reference.Left);
  if (bits & kAlignHeight) r.Bottom = r.Top + (reference.Bottom - reference.Top);
  return r;
}

}  // namespace canvas
