// CWorkspace: the selection, its trackers, and dragging them with the mouse.

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include "console/canvas/workspace.h"
#include "console/elements/element_geometry.h"

using canvas::ItemRef;
using config::ElementRect;

bool CWorkspace::itemExists(ItemRef item) const {
  if (item.Index < 0) return false;
  if (item.IsGraph()) {
    if (item.Index >= model_.Graphs.SlotCount()) return false;
    const config::GraphRecord &g = model_.Graphs.Slots[size_t(item.Index)];
    return g.GraphID != -1 && g.Workspace == number_;
  }
  const config::ElementSlot *s = model_.Elements.Slot(item.Index);
  return s != nullptr && s->Type != config::kElementFree && s->Workspace == number_;
}

canvas::LineAxis CWorkspace::lineAxis(ItemRef item) const {
  if (!item.IsElement()) return canvas::LineAxis::NotLine;
  const config::ElementSlot *s = model_.Elements.Slot(item.Index);
  if (s == nullptr || s->Type != config::kElementLine) return canvas::LineAxis::NotLine;
  return (s->SubType & 1) ? canvas::LineAxis::Horizontal : canvas::LineAxis::Vertical;
}

ElementRect CWorkspace::ItemClientRect(ItemRef item) const {
  if (!itemExists(item)) return {};
  const ElementRect &units = item.IsGraph() ? model_.Graphs.Slots[size_t(item.Index)].Rect
                                            : model_.Elements.Slot(item.Index)->Rect;
  return elements::ZoomScrollRect(units, scrollX_, scrollY_, Zoom());
}

void CWorkspace::SelectItem(ItemRef item, bool toggle) {
  if (item.Index < 0) return;
  if (selection_.IsSelected(item)) {
    if (toggle) RemoveFromSelection(item);
    return;
  }
  if (!itemExists(item)) return;
  const config::ElementSlot *slot = item.IsElement() ? model_.Elements.Slot(item.Index) : nullptr;
  selection_.Add(item, ItemClientRect(item), canvas::SelectionTrackerStyle(item, slot, false));
  update();
}

void CWorkspace::RemoveFromSelection(ItemRef item) {
  if (selection_.Remove(item)) update();
}

void CWorkspace::ClearSelection() {
  const bool had = !selection_.Empty();
  selection_.Clear();
  if (drag_.What == Drag::Kind::Group) drag_ = Drag();
  if (had) update();
}

void CWorkspace::SelectAll() {
  for (int32_t g = 0; g < model_.Graphs.SlotCount(); ++g) SelectItem(ItemRef::Graph(g), false);
  for (int32_t e = 0; e < model_.Elements.UsedBound(); ++e) SelectItem(ItemRef::Element(e), false);
}

void CWorkspace::ToggleSelectAll() {
  for (int32_t g = 0; g < model_.Graphs.SlotCount(); ++g)
    if (itemExists(ItemRef::Graph(g))) SelectItem(ItemRef::Graph(g), true);
  for (int32_t e = 0; e < model_.Elements.UsedBound(); ++e)
    if (itemExists(ItemRef::Element(e))) SelectItem(ItemRef::Element(e), true);
}

void CWorkspace::MoveSelection(int32_t dx, int32_t dy, int32_t dw, int32_t dh, bool /*record*/) {
  const double zoom = Zoom();
  for (const canvas::SelectionEntry &entry : std::vector<canvas::SelectionEntry>(selection_.Entries())) {
    if (!itemExists(entry.Item)) continue;
    const ElementRect &u = entry.Item.IsGraph() ? model_.Graphs.Slots[size_t(entry.Item.Index)].Rect
                                                : model_.Elements.Slot(entry.Item.Index)->Rect;
    const elements::FloatRect units{float(u.Top), float(u.Bottom), float(u.Left), float(u.Right)};
    const elements::FloatRect client =
        elements::ZoomScrollRectF(units, float(scrollX_), float(scrollY_), zoom);
    const auto moved =
        canvas::MovedItemRect(client, lineAxis(entry.Item), float(dx), float(dy), float(dw), float(dh));
    if (!moved) continue;
    if (SetItemRect) SetItemRect(entry.Item, *moved);
    if (canvas::SelectionEntry *e = selection_.Find(entry.Item)) e->Rect = elements::FloatRectToRect(*moved);
  }
  update();
}

void CWorkspace::AlignSelection(uint32_t bits) {
  const ItemRef focused = focusGraph_ >= 0 ? ItemRef::Graph(focusGraph_) : ItemRef::Element(focusElement_);
  if (!itemExists(focused)) return;
  auto units = [&](ItemRef item) -> const ElementRect & {
    return item.IsGraph() ? model_.Graphs.Slots[size_t(item.Index)].Rect : model_.Elements.Slot(item.Index)->Rect;
  };
  const ElementRect reference = units(focused);
  const double zoom = Zoom();
  for (const canvas::SelectionEntry &entry : std::vector<canvas::SelectionEntry>(selection_.Entries())) {
    if (entry.Item == focused || !itemExists(entry.Item)) continue;
    const ElementRect aligned = canvas::AlignRect(units(entry.Item), reference, bits, lineAxis(entry.Item));
    if (aligned == units(entry.Item)) continue;
    const elements::FloatRect client = elements::ZoomScrollRectF(
        {float(aligned.Top), float(aligned.Bottom), float(aligned.Left), float(aligned.Right)}, float(scrollX_),
        float(scrollY_), zoom);
    if (SetItemRect) SetItemRect(entry.Item, client);
    if (canvas::SelectionEntry *e = selection_.Find(entry.Item)) e->Rect = elements::FloatRectToRect(client);
  }
  update();
}

int32_t CWorkspace::hitElement(QPoint p) const {
  const float zoom = float(Zoom());
  for (int32_t i = 0; i < model_.Elements.UsedBound(); ++i) {
    const config::ElementSlot *s = model_.Elements.Slot(i);
    if (s && s->Type != config::kElementFree && s->Workspace == number_ &&
        elements::ElementHit(*s, zoom, {p.x() + scrollX_, p.y() + scrollY_}))
      return i;
  }
  return -1;
}

std::vector<ElementRect> CWorkspace::unselectedItemRects() const {
  std::vector<ElementRect> rects;
  for (int32_t e = 0; e < model_.Elements.UsedBound(); ++e)
    if (itemExists(ItemRef::Element(e)) && !IsSelected(ItemRef::Element(e)))
      rects.push_back(ItemClientRect(ItemRef::Element(e)));
  for (int32_t g = 0; g < model_.Graphs.SlotCount(); ++g)
    if (itemExists(ItemRef::Graph(g)) && !IsSelected(ItemRef::Graph(g))) rects.push_back(ItemClientRect(ItemRef::Graph(g)));
  return rects;
}

bool CWorkspace::selectionPress(QMouseEvent *event) {
  setFocus(Qt::MouseFocusReason);
  const QPoint p = event->position().toPoint();
  if (event->modifiers() & Qt::ShiftModifier) {
    const int32_t e = hitElement(p);
    if (e >= 0) SelectItem(ItemRef::Element(e), true);
    return true;
  }
  for (const canvas::SelectionEntry &entry : selection_.Entries()) {
    const int hit = canvas::TrackerHitTest(entry.Rect, entry.Style, p.x(), p.y());
    if (hit < 0) continue;
    drag_ = Drag();
    drag_.What = hit == canvas::kHitMiddle ? Drag::Kind::Group : Drag::Kind::Tracker;
    drag_.Item = entry.Item;
    drag_.Handle = hit;
    drag_.Start = p;
    drag_.StartRect = drag_.What == Drag::Kind::Group ? selection_.Bounds() : entry.Rect;
    drag_.Rect = drag_.StartRect;
    drag_.ScrollX = scrollX_;
    drag_.ScrollY = scrollY_;
    return true;
  }
  ClearSelection();
  if (!EditAllowed || EditAllowed()) {
    drag_ = Drag();
    drag_.What = Drag::Kind::Band;
    drag_.Start = p;
    drag_.StartRect = drag_.Rect = {p.x(), p.y(), p.x(), p.y()};
  }
  return true;
}

void CWorkspace::mouseMoveEvent(QMouseEvent *event) {
  if (drag_.What == Drag::Kind::None) return QWidget::mouseMoveEvent(event);
  const QPoint p = event->position().toPoint();
  if (drag_.What == Drag::Kind::Band) {
    drag_.Rect = {std::min(drag_.Start.x(), p.x()), std::min(drag_.Start.y(), p.y()),
                  std::max(drag_.Start.x(), p.x()), std::max(drag_.Start.y(), p.y())};
    update();
    return;
  }
  const ElementRect proposed =
      canvas::DragTrackerRect(drag_.StartRect, drag_.Handle, p.x() - drag_.Start.x(), p.y() - drag_.Start.y());
  if (selection_.Empty()) {
    drag_.Rect = proposed;
  } else {
    const double zoom = Zoom();
    const std::vector<ElementRect> others = snapTo_ ? unselectedItemRects() : std::vector<ElementRect>();
    canvas::TrackerPage page{{0, 0, int32_t(settings_.SizeX * zoom), int32_t(settings_.SizeY * zoom)},
                             scrollX_, scrollY_, snapTo_, others};
    drag_.Rect = canvas::AdjustTrackerRect(drag_.Handle, proposed, page);
  }
  update();
}

void CWorkspace::mouseReleaseEvent(QMouseEvent *event) {
  if (drag_.What == Drag::Kind::None || event->button() != Qt::LeftButton)
    return QWidget::mouseReleaseEvent(event);
  finishDrag();
}

void CWorkspace::finishDrag() {
  const Drag drag = drag_;
  drag_ = Drag();
  if (drag.What == Drag::Kind::Band) {
    selectInBand(drag.Rect);
    const QPoint p = drag.Start;
    if (selection_.Empty()) {
      const int32_t e = hitElement(p);
      if (e >= 0) selectElement(e);
      else SetFocusedItem(-1, -1);
    }
    update();
    return;
  }
  int32_t sx = 0, sy = 0;
  if (snapTo_) {
    const std::vector<ElementRect> others = unselectedItemRects();
    canvas::SnapOffset(others, drag.Rect, sx, sy);
  }
  int32_t dx = drag.Rect.Left - drag.StartRect.Left + sx, dy = drag.Rect.Top - drag.StartRect.Top + sy;
  int32_t dw = 0, dh = 0;
  if (drag.What == Drag::Kind::Tracker) {
    dw = (drag.Rect.Right - drag.Rect.Left) - (drag.StartRect.Right - drag.StartRect.Left);
    dh = (drag.Rect.Bottom - drag.Rect.Top) - (drag.StartRect.Bottom - drag.StartRect.Top);
  }
  dx += scrollX_ - drag.ScrollX;
  dy += scrollY_ - drag.ScrollY;
  if (dx != 0 || dy != 0 || dw != 0 || dh != 0) {
    MoveSelection(dx, dy, dw, dh, true);
  } else {
    const int32_t e = hitElement(drag.Start);
    if (e >= 0) selectElement(e);
  }
  update();
}

void CWorkspace::selectElement(int32_t element) {
  if (SelectElement)
    SelectElement(element);
  else
    SetFocusedItem(-1, element);
}

void CWorkspace::selectInBand(const ElementRect &band) {
  auto inside = [&](ElementRect r) {
    if (r.Right == r.Left) r.Right = r.Left + 1;
    if (r.Bottom == r.Top) r.Bottom = r.Top + 1;
    return r.Left >= band.Left && r.Top >= band.Top && r.Right <= band.Right && r.Bottom <= band.Bottom;
  };
  for (int32_t g = 0; g < model_.Graphs.SlotCount(); ++g) {
    const ItemRef item = ItemRef::Graph(g);
    if (itemExists(item) && inside(ItemClientRect(item)))
      selection_.Add(item, ItemClientRect(item), canvas::SelectionTrackerStyle(item, nullptr, true));
  }
  for (int32_t e = 0; e < model_.Elements.UsedBound(); ++e) {
    const ItemRef item = ItemRef::Element(e);
    if (!itemExists(item)) continue;
    const config::ElementSlot *s = model_.Elements.Slot(e);
    const int shape = elements::DeviceShape(*s);
    if (s->Type == config::kElementDevice && (shape == 4 || shape == 5)) continue;
    if (inside(ItemClientRect(item)))
      selection_.Add(item, ItemClientRect(item), canvas::SelectionTrackerStyle(item, s, false));
  }
}

void CWorkspace::paintSelection(QPainter &painter) {
  auto drawTracker = [&](const ElementRect &r, uint32_t style) {
    QPen pen(Qt::black);
    pen.setStyle((style & canvas::kTrackerDottedLine) ? Qt::DotLine : Qt::SolidLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(r.Left, r.Top, r.Right - r.Left - 1, r.Bottom - r.Top - 1));
    if (!(style & (canvas::kTrackerResizeInside | canvas::kTrackerResizeOutside))) return;
    const uint32_t mask = canvas::TrackerHandleMask(style, canvas::TrackerBaseHandleMask(r));
    for (int h = canvas::kHitTopLeft; h <= canvas::kHitLeft; ++h) {
      if (!(mask & (1u << h))) continue;
      const ElementRect hr = canvas::TrackerHandleRect(r, style, h);
      painter.fillRect(QRect(hr.Left, hr.Top, hr.Right - hr.Left, hr.Bottom - hr.Top), Qt::black);
    }
  };
  if (trackersVisible_)
    for (const canvas::SelectionEntry &entry : selection_.Entries()) drawTracker(entry.Rect, entry.Style);
  if (drag_.What == Drag::Kind::Band || drag_.What == Drag::Kind::Group || drag_.What == Drag::Kind::Tracker) {
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    const ElementRect &r = drag_.Rect;
    painter.drawRect(QRect(r.Left, r.Top, r.Right - r.Left - 1, r.Bottom - r.Top - 1));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
}
