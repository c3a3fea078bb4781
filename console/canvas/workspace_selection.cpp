// CWorkspace: the selection, its trackers, and dragging them with the mouse.

#include <QApplication>
#include <QChildEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include "console/canvas/graph_window.h"
#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/config/config_keys.h"
#include "platform/registry_edits.h"
#include "console/config/app_settings.h"
#include "console/config/front_end_actions.h"
#include "console/config/aquirer_lists.h"
#include "console/config/graph_store.h"
#include "console/config/item_records.h"
#include "console/config/pipe_helper.h"
#include "console/config/store_services.h"
#include "console/config/target_table.h"
#include "console/elements/element_geometry.h"
#include "console/messages/pane_messages.h"
#include "platform/ui.h"
#include "platform/ui_message_box.h"

using canvas::ItemRef;
using config::ElementRect;

namespace ui = platform::ui;

namespace {

config::AquirerSignals &aquirerSignals() {
  config::AquirerSignals *s = config::storeServices().Signals;
  return s ? *s : PipeHelper::Signals();
}

// Shows the wait cursor while it lives.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

bool isGraphChild(QObject *o) {
  return dynamic_cast<CGraphWindow *>(o) != nullptr || dynamic_cast<CTargetGraphs *>(o) != nullptr;
}

}  // namespace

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

void CWorkspace::MoveSelection(int32_t dx, int32_t dy, int32_t dw, int32_t dh, bool record) {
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
    if (record) RecordUndoStep(1, entry.Item);
    if (SetItemRect) SetItemRect(entry.Item, *moved);
    const ElementRect rounded = elements::FloatRectToRect(*moved);
    if (canvas::SelectionEntry *e = selection_.Find(entry.Item)) e->Rect = rounded;
    // The text being edited moves with its element.
    CHtmlEditor *editor = CHtmlEditor::Current();
    if (entry.Item.IsElement() && editor && editor->parentWidget() == this && editor->Element() == entry.Item.Index)
      editor->setGeometry(rounded.Left, rounded.Top, rounded.Right - rounded.Left, rounded.Bottom - rounded.Top);
  }
  repaintTrackers();
}

void CWorkspace::AlignSelection(uint32_t bits) {
  const ItemRef focused = focusGraph_ >= 0 ? ItemRef::Graph(focusGraph_) : ItemRef::Element(focusElement_);
  if (!itemExists(focused)) return;
  auto units = [&](ItemRef item) -> const ElementRect & {
    return item.IsGraph() ? model_.Graphs.Slots[size_t(item.Index)].Rect : model_.Elements.Slot(item.Index)->Rect;
  };
  const ElementRect reference = units(focused);
  const double zoom = Zoom();
  SetUndoGroup(true);
  for (const canvas::SelectionEntry &entry : std::vector<canvas::SelectionEntry>(selection_.Entries())) {
    if (entry.Item == focused || !itemExists(entry.Item)) continue;
    const ElementRect aligned = canvas::AlignRect(units(entry.Item), reference, bits, lineAxis(entry.Item));
    if (aligned == units(entry.Item)) continue;
    const elements::FloatRect client = elements::ZoomScrollRectF(
        {float(aligned.Top), float(aligned.Bottom), float(aligned.Left), float(aligned.Right)}, float(scrollX_),
        float(scrollY_), zoom);
    RecordUndoStep(1, entry.Item);
    if (SetItemRect) SetItemRect(entry.Item, client);
    if (canvas::SelectionEntry *e = selection_.Find(entry.Item)) e->Rect = elements::FloatRectToRect(client);
  }
  SetUndoGroup(false);
  repaintTrackers();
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

int CWorkspace::trackerHit(QPoint p, ItemRef &item) const {
  for (const canvas::SelectionEntry &entry : selection_.Entries()) {
    const int hit = canvas::TrackerHitTest(entry.Rect, entry.Style, p.x(), p.y());
    if (hit < 0) continue;
    item = entry.Item;
    return hit;
  }
  return canvas::kHitNothing;
}

void CWorkspace::startTrackerDrag(QPoint p, int hit, ItemRef item) {
  drag_ = Drag();
  drag_.What = hit == canvas::kHitMiddle ? Drag::Kind::Group : Drag::Kind::Tracker;
  drag_.Item = item;
  drag_.Handle = hit;
  drag_.Start = p;
  const canvas::SelectionEntry *entry = selection_.Find(item);
  drag_.StartRect = drag_.What == Drag::Kind::Group || entry == nullptr ? selection_.Bounds() : entry->Rect;
  drag_.Rect = drag_.StartRect;
  drag_.ScrollX = scrollX_;
  drag_.ScrollY = scrollY_;
  repaintTrackers();
}

bool CWorkspace::selectionPress(QMouseEvent *event) {
  setFocus(Qt::MouseFocusReason);
  const QPoint p = event->position().toPoint();
  if (event->modifiers() & Qt::ShiftModifier) {
    const int32_t e = hitElement(p);
    if (e >= 0) SelectItem(ItemRef::Element(e), true);
    return true;
  }
  ItemRef item;
  const int hit = trackerHit(p, item);
  // Without edit rights the trackers do not move anything.
  if (hit >= 0 && editAllowed()) {
    startTrackerDrag(p, hit, item);
    return true;
  }
  ClearSelection();
  if (editAllowed()) {
    // The band's release selects; with nothing in it, the element under
    // the press is focused.
    drag_ = Drag();
    drag_.What = Drag::Kind::Band;
    drag_.Start = p;
    drag_.StartRect = drag_.Rect = {p.x(), p.y(), p.x(), p.y()};
  } else if (const int32_t e = hitElement(p); e >= 0) {
    selectElement(e);
  } else {
    SetFocusedItem(-1, -1);
  }
  return true;
}

void CWorkspace::mouseMoveEvent(QMouseEvent *event) {
  if (drag_.What == Drag::Kind::None) return QWidget::mouseMoveEvent(event);
  dragTo(event->position().toPoint());
}

void CWorkspace::dragTo(QPoint p) {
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
  repaintTrackers();
}

void CWorkspace::mouseReleaseEvent(QMouseEvent *event) {
  if (drag_.What == Drag::Kind::None || event->button() != Qt::LeftButton)
    return QWidget::mouseReleaseEvent(event);
  finishDrag();
}

void CWorkspace::finishDrag() {
  const Drag drag = drag_;
  drag_ = Drag();
  dragFromChild_ = false;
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
    // The whole drag is one edit: every item it moved is stored, or none.
    platform::registry::RunPersonsEdit(dw != 0 || dh != 0 ? "The resize" : "The move", [&] {
      SetUndoGroup(true);
      MoveSelection(dx, dy, dw, dh, true);
      SetUndoGroup(false);
    });
  } else {
    const int32_t e = hitElement(drag.Start);
    if (e >= 0) selectElement(e);
  }
  repaintTrackers();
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

void CWorkspace::paintSelection(QPainter &painter, QPoint origin) {
  painter.save();
  painter.translate(-origin);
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
  RedrawLastDragRect(painter);
  painter.restore();
}

void CWorkspace::RedrawLastDragRect(QPainter &painter) {
  if (drag_.What == Drag::Kind::None) return;
  const ElementRect &r = drag_.Rect;
  if (r.Right == r.Left && r.Bottom == r.Top) return;
  painter.save();
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  QPen pen(Qt::white);
  pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(r.Left, r.Top, r.Right - r.Left - 1, r.Bottom - r.Top - 1));
  painter.restore();
}

void CWorkspace::UpdateTrackerRects() {
  for (const canvas::SelectionEntry &entry : std::vector<canvas::SelectionEntry>(selection_.Entries()))
    if (canvas::SelectionEntry *e = selection_.Find(entry.Item); e && itemExists(entry.Item))
      e->Rect = ItemClientRect(entry.Item);
  repaintTrackers();
}

void CWorkspace::repaintTrackers() {
  update();
  for (CGraphWindow *w : graphWindows_) {
    w->update();
    if (w->Plot()) w->Plot()->update();
  }
}

// --- focus ---------------------------------------------------------------

void CWorkspace::SetFocusedItem(int32_t graph, int32_t element) {
  const int32_t oldGraph = focusGraph_, oldElement = focusElement_;
  if (oldGraph >= 0 && oldGraph != graph) {
    CloseTextEditor();
    if (CGraphWindow *w = GraphWindow(oldGraph)) w->update();
  }
  if (oldElement >= 0 && oldElement != element) {
    CloseTextEditor();
    const ElementRect r = ItemClientRect(ItemRef::Element(oldElement));
    update(QRect(r.Left - 1, r.Top - 1, r.Right - r.Left + 2, r.Bottom - r.Top + 2));
  }
  const ui::WindowHandle bar = state_.SideBarWindow ? state_.SideBarWindow() : ui::kNoWindow;
  if (ui::IsWindow(bar)) ui::PostMsg(bar, graphmsg::kSelectionChanged, uintptr_t(element), graph);
  focusGraph_ = graph;
  focusElement_ = element;
  if (CGraphWindow *w = GraphWindow(graph)) w->update();
  update();
}

// --- deletion ------------------------------------------------------------

void CWorkspace::DeleteSelection() {
  if (selection_.Empty() || !editAllowed()) return;
  int32_t dontAsk = 0;
  config::ReadSettingDword("MsgBoxDelItems", dontAsk);
  if (dontAsk != 1) {
    ui::MessageBoxOptions box;
    box.owner = this;
    box.text = "Workspace items are about to be deleted,<br>press OK to confirm.";
    box.caption = "Warning";
    box.style = ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION;
    box.html = true;
    box.checkText = ui::kDoNotShowCheckText;
    const ui::MessageBoxAnswer a = ui::ShowMessageBox(box);
    // "Do not show again" is kept only with OK: a declined deletion must not
    // turn into silent deletions later.
    if (a.button != ui::IDOK) return;
    if (a.checked) config::WriteSettingDword("MsgBoxDelItems", 1);
  }
  const WaitCursor wait;
  CloseTextEditor();
  SetUndoGroup(true);
  const std::vector<canvas::SelectionEntry> entries = selection_.Entries();
  int32_t alarms = 0;
  for (const canvas::SelectionEntry &e : entries) {
    if (!e.Item.IsElement() || !itemExists(e.Item)) continue;
    const config::ElementSlot *s = model_.Elements.Slot(e.Item.Index);
    if (s->Type == config::kElementDevice && s->Runtime) alarms += int32_t(s->Runtime->TargetIds.size());
  }
  bool deleteAlarms = false;
  if (alarms > 0) {
    int32_t remembered = 0;
    config::ReadSettingDword("MsgBoxDeviceTargetDel", remembered);
    if (remembered & 1) {
      deleteAlarms = (remembered & 2) != 0;
    } else {
      ui::MessageBoxOptions box;
      box.owner = this;
      box.text = "There are Alarm/s (" + std::to_string(alarms) +
                 ") attached to these Device.<br>Would you like these deleted as well?<br>'Yes' to delete all "
                 "Alarms attached.";
      box.caption = "Note";
      box.style = ui::MB_YESNO | ui::MB_ICONQUESTION;
      box.html = true;
      box.checkText = ui::kRepeatCheckText;
      const ui::MessageBoxAnswer a = ui::ShowMessageBox(box);
      deleteAlarms = a.button == ui::IDYES;
      if (a.checked) config::WriteSettingDword("MsgBoxDeviceTargetDel", deleteAlarms ? 3 : 1);
    }
  }
  for (const canvas::SelectionEntry &e : entries) {
    if (e.Item.IsGraph()) {
      if (!itemExists(e.Item)) continue;
      RecordUndoStep(2, e.Item);
      if (DeleteGraph(e.Item.Index) != 0) continue;
      destroyGraphWindow(e.Item.Index);
      config::ItemDirtyChange change;
      change.GraphId = e.Item.Index;
      aquirerSignals().SignalItemDirty(change);
    } else if (DeleteElement) {
      DeleteElement(e.Item.Index, deleteAlarms);
    }
  }
  ClearSelection();
  SetUndoGroup(false);
  repaintTrackers();
}

intptr_t CWorkspace::DeleteGraph(int32_t graph) {
  if (!itemExists(ItemRef::Graph(graph)) || !editAllowed()) return -1;
  // The graph's targets in its plot's order, then every other target the
  // table places on it: a plot that has not been shown yet (or not rebuilt
  // since a paste) lists fewer, and a target left out would stay polled
  // with no graph. Each goes with its aquirer; the records go as they go.
  std::vector<int32_t> ids;
  const CGraphWindow *window = GraphWindow(graph);
  if (window && window->Plot()) ids = window->Plot()->Targets().TargetIds;
  for (const config::TargetRecord &t : model_.Targets.Records)
    if (t.GraphId == graph && std::find(ids.begin(), ids.end(), t.TargetId) == ids.end()) ids.push_back(t.TargetId);
  struct Held {
    int32_t Id, Aquirer;
    bool Copy;
  };
  std::vector<Held> held;
  for (int32_t id : ids) {
    int32_t index = -1;
    if (!config::TargetIdToIndex(model_.Targets, id, index)) continue;
    const config::TargetRecord &t = model_.Targets.Records[size_t(index)];
    held.push_back({id, t.AquirerId, t.MasterId != -1});
  }
  // Each aquirer the targets are on is asked once. One that ends with this
  // graph (every target on its list is one of the graph's) is stopped before
  // its targets leave; one that goes on for other targets is restarted after
  // they left (a master that left handed it to the next target), so that it
  // reads its new list. Asked per target, an aquirer would hear a stop
  // twice, and the second, finding it ended, fails in the aquirer app.
  auto isHeld = [&held](int32_t id) {
    return std::any_of(held.begin(), held.end(), [id](const Held &h) { return h.Id == id; });
  };
  std::vector<int32_t> ending, goingOn;
  for (const Held &h : held) {
    if (std::find(ending.begin(), ending.end(), h.Aquirer) != ending.end() ||
        std::find(goingOn.begin(), goingOn.end(), h.Aquirer) != goingOn.end())
      continue;
    std::vector<int32_t> list;
    const int32_t count = config::ReadThreadTargetCount(h.Aquirer);
    if (count > 0 && config::ReadThreadTargetIds(h.Aquirer, list, count) != 0) list.clear();
    (std::all_of(list.begin(), list.end(), isHeld) ? ending : goingOn).push_back(h.Aquirer);
  }
  for (int32_t a : ending) aquirerSignals().SignalThreadStop(a);
  // The targets leave quietly, copies before their masters (so no copy of
  // this graph is made master on its way out).
  for (bool copies : {true, false})
    for (const Held &h : held) {
      if (h.Copy != copies) continue;
      if (RemoveTargetFromGraphs)
        RemoveTargetFromGraphs(h.Id, true);
      else
        config::RemoveTargetFromThread(model_.Targets, h.Id, true);
    }
  for (int32_t a : goingOn) aquirerSignals().SignalThreadRestart(a);
  // Nothing of the graph stays in the store: its targets' records and
  // stamps, and its own values (an undo of its insertion leaves the store
  // as before it).
  for (const Held &h : held) config::DeleteTargetValues(h.Id);

  config::GraphRecord &g = model_.Graphs.Slots[size_t(graph)];
  g.GraphID = -1;
  if (model_.Graphs.InUse > 0) --model_.Graphs.InUse;
  config::RemoveGraphId(graph);
  config::DeleteGraphValues(graph);
  RemoveFromSelection(ItemRef::Graph(graph));
  int32_t band = -1;
  if (config::ReadBandGraphId(band) == 0 && band == graph) {
    config::WriteBandGraphId(-1);
    config::ItemDirtyChange change;
    change.Flag = 1;
    aquirerSignals().SignalItemDirty(change);
  }
  return 0;
}

void CWorkspace::destroyGraphWindow(int32_t graph) {
  if (CGraphWindow *w = GraphWindow(graph)) {
    graphWindows_.erase(std::find(graphWindows_.begin(), graphWindows_.end(), w));
    if (focusGraph_ == graph) focusGraph_ = -1;
    delete w;
    const ui::WindowHandle bar = state_.SideBarWindow ? state_.SideBarWindow() : ui::kNoWindow;
    if (ui::IsWindow(bar)) ui::PostMsg(bar, console::msg::MsgGraphRemoved, uintptr_t(-1), graph);
  }
  update();
}

// --- moving everything ---------------------------------------------------

void CWorkspace::MoveAllItems(int32_t dx, int32_t dy, const QSize *size, int32_t command) {
  const double zoom = Zoom();
  config::KeyScope scope(nullptr, config::ConfigKeyPaths::Current, true);
  SetUndoGroup(true);
  for (int32_t g = 0; g < model_.Graphs.SlotCount(); ++g) {
    if (!itemExists(ItemRef::Graph(g))) continue;
    RecordUndoStep(1, ItemRef::Graph(g));
    // The window moves by client pixels; its rectangle follows in workspace
    // units so that the next layout keeps it there.
    ElementRect &r = model_.Graphs.Slots[size_t(g)].Rect;
    const int32_t ux = int32_t(dx / zoom), uy = int32_t(dy / zoom);
    r = {r.Left + ux, r.Top + uy, r.Right + ux, r.Bottom + uy};
    if (scope.valid()) config::WriteGraphRect(scope.key(), g, r.Left, r.Top, r.Right, r.Bottom);
    if (CGraphWindow *w = GraphWindow(g)) w->move(w->pos() + QPoint(dx, dy));
  }
  for (int32_t e = 0; e < model_.Elements.UsedBound(); ++e) {
    if (!itemExists(ItemRef::Element(e))) continue;
    RecordUndoStep(1, ItemRef::Element(e));
    ElementRect &r = model_.Elements.Slot(e)->Rect;
    r = {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
    if (scope.valid()) config::WriteElementRect(scope.key(), e, r);
  }
  double c = 1.0, d = 1.0;
  if (size != nullptr && size->width() > 0 && size->height() > 0) {
    c = double(settings_.SizeX) / size->width();
    d = double(settings_.SizeY) / size->height();
  }
  config::TransformWorkspaceActions(model_.NotificGraphics, command, number_, float(dx), float(dy), c, d);
  for (const canvas::SelectionEntry &entry : std::vector<canvas::SelectionEntry>(selection_.Entries())) {
    if (canvas::SelectionEntry *s = selection_.Find(entry.Item))
      s->Rect = {s->Rect.Left + dx, s->Rect.Top + dy, s->Rect.Right + dx, s->Rect.Bottom + dy};
  }
  SetUndoGroup(false);
  repaintTrackers();
}

// --- the selection menu --------------------------------------------------

int CWorkspace::ScheduleSelectionMenu(ItemRef item) {
  if (!selection_.IsSelected(item)) return 0;
  menuItem_ = item;
  if (menuTimer_ != 0) killTimer(menuTimer_);
  menuTimer_ = startTimer(100);
  return 1;
}

QMenu *CWorkspace::BuildSelectionMenu(QWidget *parent) {
  auto *menu = new QMenu(parent);
  menu->setObjectName("SelectionMenu");
  menu->setStyleSheet("QMenu { background-color: #CCFFFF; }");  // 0xFFFFCC, as COLORREF
  auto add = [menu](const char *text, int choice) { menu->addAction(QString::fromUtf8(text))->setData(choice); };
  add("Toggle Select", kSelToggle);
  menu->addSeparator();
  add("Copy Selected", kSelCopy);
  add("Cut Selected", kSelCut);
  menu->addSeparator();
  add("Delete Selected", kSelDelete);
  return menu;
}

void CWorkspace::runSelectionMenu() {
  killTimer(menuTimer_);
  menuTimer_ = 0;
  QMenu *menu = BuildSelectionMenu(this);
  QAction *chosen = menu->exec(QCursor::pos());
  const int choice = chosen ? chosen->data().toInt() : 0;
  delete menu;
  const ItemRef item = menuItem_;
  menuItem_ = ItemRef();
  RunSelectionMenu(choice, item);
}

void CWorkspace::RunSelectionMenu(int choice, ItemRef item) {
  switch (choice) {
    case kSelToggle: SelectItem(item, true); break;
    case kSelCopy:
      if (CopySelected) CopySelected();
      break;
    // A person's edits from the menu, as from the Edit menu: stored whole
    // or refused whole.
    case kSelCut:
      if (CutSelected) platform::registry::RunPersonsEdit("The cut", [this] { CutSelected(); });
      break;
    case kSelDelete: platform::registry::RunPersonsEdit("The deletion", [this] { DeleteSelection(); }); break;
    default: break;
  }
}

// --- trackers over the graph windows --------------------------------------

void CWorkspace::childEvent(QChildEvent *event) {
  if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
  QWidget::childEvent(event);
}

bool CWorkspace::childMouse(QWidget *child, QEvent *event) {
  auto *me = static_cast<QMouseEvent *>(event);
  const QPoint p = child->mapTo(this, me->position().toPoint());
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      if (me->button() != Qt::LeftButton || (me->modifiers() & Qt::ShiftModifier) ||
          drag_.What != Drag::Kind::None || AutoScrolling())
        return false;
      auto *frame = dynamic_cast<CGraphWindow *>(child);
      if (frame && frame->HitTest(me->position().toPoint()) != 0) return false;  // a caption button
      ItemRef item;
      const int hit = trackerHit(p, item);
      if (hit < 0 || !editAllowed()) {
        // A plain click on a plot leaves the selection for that graph.
        if (!frame) ClearSelection();
        return false;
      }
      startTrackerDrag(p, hit, item);
      dragFromChild_ = true;
      return true;
    }
    case QEvent::MouseMove:
      if (!dragFromChild_) return false;
      dragTo(p);
      return true;
    case QEvent::MouseButtonRelease: {
      if (!dragFromChild_ || me->button() != Qt::LeftButton) return false;
      dragFromChild_ = false;
      finishDrag();
      // The graph window under the press then takes the focus, as after a
      // plain click on it.
      QWidget *frame = dynamic_cast<CGraphWindow *>(child) ? child : child->parentWidget();
      if (frame != nullptr) frame->setFocus(Qt::MouseFocusReason);
      return true;
    }
    default: return false;
  }
}

bool CWorkspace::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      QObject *child = static_cast<QChildEvent *>(event)->child();
      if (child->isWidgetType()) child->installEventFilter(this);
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      if (isGraphChild(watched) && childMouse(static_cast<QWidget *>(watched), event)) return true;
      break;
    case QEvent::Paint: {
      if (!isGraphChild(watched)) break;
      const bool dragging = drag_.What != Drag::Kind::None;
      if (selection_.Empty() && !dragging) break;
      // The window paints itself first; the trackers go over it.
      auto *w = static_cast<QWidget *>(watched);
      static_cast<QObject *>(w)->event(event);
      QPainter painter(w);
      paintSelection(painter, w->mapTo(this, QPoint(0, 0)));
      return true;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}
