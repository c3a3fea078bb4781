// CWorkspace: creating graphs, devices, clouds, texts and lines where the
// operator clicks, and picking points, rectangles and map reference points
// for the wizards and the side bar.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "platform/registry_edits.h"
#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "console/elements/element_geometry.h"
#include "console/messages/pane_messages.h"

namespace ui = platform::ui;

namespace {

// The insert guard's own left button click (wParam 0x80, the point packed
// in lParam as two 16-bit halves) and how long the mode then stays on.
constexpr uint32_t kWmLButtonDown = 0x0201;
constexpr uintptr_t kGuardClick = 0x80;
constexpr int kGuardMs = 100;
constexpr int32_t kDeviceSize = 85;
// What a click without a drag makes, in workspace units.
constexpr int32_t kClickTextWidth = 160, kClickTextHeight = 40;
constexpr int32_t kClickCloudWidth = 160, kClickCloudHeight = 100;
constexpr int32_t kClickLineLength = 100;

// What the status bar says while an insert command's mode is on.
const char *insertPrompt(config::InsertKind kind) {
  switch (kind) {
    case config::InsertKind::Graph: return "Click on the workspace where the new graph is to go.";
    case config::InsertKind::Device: return "Click on the workspace where the new device is to go.";
    case config::InsertKind::Cloud:
      return "Click on the workspace where the new cloud is to go, or drag out its size.";
    case config::InsertKind::Text: return "Click on the workspace where the new text is to go, or drag out its size.";
    case config::InsertKind::Line:
      return "Click on the workspace where the new line is to start, or drag it out to its end.";
    default: return nullptr;
  }
}

intptr_t packPoint(QPoint p) { return intptr_t(uint16_t(p.x())) | (intptr_t(uint16_t(p.y())) << 16); }
QPoint unpackPoint(intptr_t l) { return {int16_t(uint16_t(l)), int16_t(uint16_t(l >> 16))}; }

}  // namespace

void CWorkspace::tellSideBar(uint32_t number, uintptr_t wParam, intptr_t lParam) {
  const ui::WindowHandle bar = state_.SideBarWindow ? state_.SideBarWindow() : ui::kNoWindow;
  if (ui::IsWindow(bar)) ui::PostMsg(bar, number, wParam, lParam);
}

CGraphWindow *CWorkspace::addGraphWindow(int32_t graph, bool inserted) {
  const config::ElementRect &r = model_.Graphs.Slots[size_t(graph)].Rect;
  const double zoom = Zoom();
  const QRect rect(int(r.Left * zoom) - scrollX_, int(r.Top * zoom) - scrollY_, int((r.Right - r.Left) * zoom),
                   int((r.Bottom - r.Top) * zoom));
  // The window creates its plot when its posted create message arrives;
  // an inserted graph's window writes the record and announces it.
  auto *w = new CGraphWindow(graph, this, rect, inserted, model_, state_);
  graphWindows_.push_back(w);
  w->show();
  hBar_->raise();
  vBar_->raise();
  ++model_.Graphs.InUse;
  tellSideBar(console::msg::MsgGraphAdded, uintptr_t(-1), graph);
  return w;
}

void CWorkspace::InsertGraphFromRecord(int32_t graph, const config::GraphRecord &record) {
  if (graph < 0 || graph >= model_.Graphs.SlotCount() || GraphWindow(graph) != nullptr) return;
  config::GraphRecord &slot = model_.Graphs.Slots[size_t(graph)];
  slot.GraphID = record.GraphID;
  slot.Rect = record.Rect;
  slot.ShowTitle = record.ShowTitle;
  slot.Name = record.Name;
  slot.Workspace = record.Workspace;
  slot.XScale = record.XScale;
  slot.YMax = record.YMax;
  slot.YMin = record.YMin;
  slot.YMaxAuto = record.YMaxAuto;
  slot.YMinAuto = record.YMinAuto;
  slot.YScale = record.YScale;
  slot.Scales = record.Scales;
  slot.Mode = record.Mode;
  slot.BackColor = record.BackColor;
  slot.WinBackColor = record.WinBackColor;
  addGraphWindow(graph, false)->update();
}

// --- insert mode -----------------------------------------------------------------

void CWorkspace::BeginInsert(config::InsertKind kind) {
  if (insertTimer_ != nullptr) insertTimer_->stop();
  state_.Insert.Active = true;
  state_.Insert.Kind = kind;
  // The cursor over the canvas shows that the next click inserts or picks.
  if (kind != config::InsertKind::None) setCursor(Qt::CrossCursor);
  if (const char *prompt = insertPrompt(kind); prompt != nullptr && state_.InsertPrompt) {
    state_.InsertPrompt(prompt);
    insertPrompted_ = true;
  }
}

void CWorkspace::EndInsert() {
  // A drag that is still running ends without an item.
  if (InsertTracking()) finishInsertTrack(true);
  state_.Insert.Active = false;
  unsetCursor();
  if (insertPrompted_ && state_.InsertPrompt) state_.InsertPrompt("");
  insertPrompted_ = false;
  update();
}

bool CWorkspace::insertPress(QMouseEvent *event) {
  if (!state_.Insert.Active) return false;
  // No selection happens while insert mode is on; a drag already running
  // takes its own presses (event()).
  if (!InsertTracking()) {
    insertPressed_ = true;
    dispatchInsert(event->position().toPoint(), 0);
    insertPressed_ = false;
  }
  return true;
}

void CWorkspace::PlotClick(QPoint client) {
  if (!state_.Insert.Active || InsertTracking()) return;
  // The plot holds the pointer: a drag started here takes it over.
  dispatchInsert(client, 0);
}

void CWorkspace::dispatchInsert(QPoint client, uintptr_t flags) {
  switch (state_.Insert.Kind) {
    case config::InsertKind::Graph: RunAddGraphWizard(client); break;
    case config::InsertKind::Line: InsertLine(client); break;
    case config::InsertKind::Device: InsertDevice(client); break;
    case config::InsertKind::Cloud: InsertCloud(client); break;
    case config::InsertKind::Text: InsertText(client); break;
    case config::InsertKind::PickPoint: PickPoint(client); break;
    case config::InsertKind::PickRect: PickRectangle(client); break;
    case config::InsertKind::MapReference: SetMapReferencePoint(client); break;
    case config::InsertKind::None: break;
  }
  if (flags != kGuardClick) return;
  if (insertTimer_ == nullptr) {
    insertTimer_ = new QTimer(this);
    insertTimer_->setSingleShot(true);
    connect(insertTimer_, &QTimer::timeout, this, [this] { EndInsert(); });
  }
  insertTimer_->start(kGuardMs);
}

void CWorkspace::insertGuard(QPoint client) {
  // The mode stays on with no kind until the guard's own click, posted
  // behind whatever input is queued, starts the timer that ends it: a
  // double click cannot insert twice.
  state_.Insert.Active = true;
  state_.Insert.Kind = config::InsertKind::None;
  ui::PostMsg(window_, kWmLButtonDown, kGuardClick, packPoint(client));
}

intptr_t CWorkspace::insertMessage(ui::WindowMessage &message) {
  switch (message.number()) {
    case kMsgInsertGraph: {
      canvas::NewGraphRecord record;
      if (auto *posted = std::any_cast<canvas::NewGraphRecord>(&message.payload()))
        record = std::move(*posted);
      else if (message.wParam() != 0)
        record = std::move(*reinterpret_cast<canvas::NewGraphRecord *>(message.wParam()));
      else
        return 0;
      InsertGraph(int32_t(message.lParam()), std::move(record));
      return 0;
    }
    case kWmLButtonDown:
      // Only the guard's own click: a new insert command since then keeps
      // its mode.
      if (message.wParam() == kGuardClick && state_.Insert.Active && state_.Insert.Kind == config::InsertKind::None)
        dispatchInsert(unpackPoint(message.lParam()), kGuardClick);
      return 0;
    default: return 0;
  }
}

bool CWorkspace::insertCommand(int command, QPoint client) {
  switch (command) {
    case kCmdAddGraph: RunAddGraphWizard(client); return true;
    case kCmdAddDevice: InsertDevice(client); return true;
    case kCmdAddText: InsertText(client); return true;
    case kCmdAddCloud: InsertCloud(client); return true;
    case kCmdAddLine:
      if (RedrawViews) RedrawViews();
      InsertLine(client);
      return true;
    default: return false;
  }
}

config::ElementRect CWorkspace::toUnits(config::ElementRect r) const {
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  return elements::UnzoomRect({r.Left + scrollX_, r.Top + scrollY_, r.Right + scrollX_, r.Bottom + scrollY_}, Zoom());
}

void CWorkspace::recordCreation(int32_t index) {
  SetUndoGroup(true);
  RecordUndoStep(3, canvas::ItemRef::Element(index));
  SetUndoGroup(false);
}

void CWorkspace::commitNewElement(int32_t index, bool invalidate) {
  // Stored and announced to the aquirer app, then focused. A person's
  // edit: stored whole, or refused and the workspaces shown as stored
  // again (the new element goes with them).
  // Its creation goes on the edit history inside the edit, so that a refused
  // one leaves no step behind.
  if (!platform::registry::RunPersonsEdit("The new element", [&] {
        recordCreation(index);
        model_.Elements.CommitElement(index, 1);
      })) {
    // The insert ends here: the guard's posted click would reach a canvas
    // that the refusal builds anew, and the mode would stay on for good.
    EndInsert();
    return;
  }
  selectElement(index);
  tellSideBar(console::msg::MsgElementAdded, uintptr_t(-1), index);
  if (invalidate) update();
}

int32_t CWorkspace::InsertDevice(QPoint client) {
  const int32_t index = model_.Elements.AllocElementSlot();
  // 85 units square at any zoom, up to rounding.
  const int32_t size = int32_t(kDeviceSize * Zoom());
  config::ElementSlot &s = *model_.Elements.Slot(index);
  s.Type = config::kElementDevice;
  s.Workspace = number_;
  s.FillColor = settings_.DefaultHostFillColor;
  s.SubType = settings_.DefaultHostSubType;
  s.Color = settings_.DefaultHostBorderColor;
  s.Rect = toUnits({client.x(), client.y(), client.x() + size, client.y() + size});
  insertGuard(client);
  commitNewElement(index, true);
  return index;
}

void CWorkspace::InsertCloud(QPoint client) { beginInsertTrack(config::InsertKind::Cloud, client); }
void CWorkspace::InsertText(QPoint client) { beginInsertTrack(config::InsertKind::Text, client); }
void CWorkspace::InsertLine(QPoint client) { beginInsertTrack(config::InsertKind::Line, client); }
void CWorkspace::PickRectangle(QPoint client) { beginInsertTrack(config::InsertKind::PickRect, client); }

void CWorkspace::RunAddGraphWizard(QPoint client) {
  if (AddGraphWizard) AddGraphWizard(number_, client);
  insertGuard(client);
  update();
}

void CWorkspace::beginInsertTrack(config::InsertKind kind, QPoint client) {
  if (InsertTracking()) return;
  insertTrack_ = InsertTrack{kind, client, client, !insertPressed_};
  // Started from the context menu no button is down: the canvas takes the
  // pointer until the next left button release.
  if (insertTrack_.Grabbed) grabMouse();
  update();
}

bool CWorkspace::event(QEvent *event) {
  if (!InsertTracking()) return QWidget::event(event);
  switch (event->type()) {
    case QEvent::MouseMove: {
      const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
      // Outside the window a line keeps its last candidate.
      if (insertTrack_.Kind != config::InsertKind::Line || rect().contains(p)) insertTrack_.At = p;
      update();
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) finishInsertTrack(true);
      return true;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (insertTrack_.Kind != config::InsertKind::Line || rect().contains(p)) insertTrack_.At = p;
        finishInsertTrack(false);
      }
      return true;
    case QEvent::ShortcutOverride:
      // Escape cancels the drag here rather than running a shortcut.
      if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) event->accept();
      return true;
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) finishInsertTrack(true);
      return true;
    case QEvent::ContextMenu:
    case QEvent::Wheel:
      return true;
    default:
      return QWidget::event(event);
  }
}

void CWorkspace::finishInsertTrack(bool cancelled) {
  const InsertTrack t = insertTrack_;
  insertTrack_ = InsertTrack{};
  if (t.Grabbed) releaseMouse();
  update();
  const QPoint p = t.Start;
  // The band runs from the click point over the dragged width and height.
  int32_t w = std::abs(t.At.x() - p.x()), h = std::abs(t.At.y() - p.y());
  // A release within the drag distance of the press is a click: the item
  // gets its default size (at this zoom) from the point.
  const int slack = QApplication::startDragDistance();
  const bool click = !cancelled && w < slack && h < slack;
  switch (t.Kind) {
    case config::InsertKind::Cloud:
    case config::InsertKind::Text: {
      if (click) {
        const bool cloud = t.Kind == config::InsertKind::Cloud;
        w = int32_t((cloud ? kClickCloudWidth : kClickTextWidth) * Zoom());
        h = int32_t((cloud ? kClickCloudHeight : kClickTextHeight) * Zoom());
      }
      // A cancelled band, or one dragged out along one axis only, creates
      // nothing.
      if (cancelled || w == 0 || h == 0) return insertGuard(p);
      const int32_t index = model_.Elements.AllocElementSlot();
      config::ElementSlot &s = *model_.Elements.Slot(index);
      s.Workspace = number_;
      s.Rect = toUnits({p.x(), p.y(), p.x() + w, p.y() + h});
      if (t.Kind == config::InsertKind::Cloud) {
        s.Type = config::kElementCloud;
        s.FillColor = settings_.DefaultCloudFillColor;
        s.Color = settings_.DefaultCloudColor;
      } else {
        s.Type = config::kElementText;
        s.SubType = uint8_t((settings_.DefaultTextHasBorder ? 4 : 0) | (settings_.DefaultTextAlignment & 3));
        s.FontName = settings_.DefaultTextFont;
        s.FillColor = settings_.DefaultTextFillColor;
        s.Color = settings_.DefaultTextColor;
      }
      insertGuard(p);
      commitNewElement(index, t.Kind == config::InsertKind::Cloud);
      return;
    }
    case config::InsertKind::Line: {
      int32_t x1 = p.x(), y1 = p.y(), x2 = t.At.x(), y2 = t.At.y();
      if (click) {
        x2 = x1 + int32_t(kClickLineLength * Zoom());
        y2 = y1;
      }
      if (std::abs(y1 - y2) < std::abs(x1 - x2))
        y2 = y1;
      else
        x2 = x1;
      // A cancelled drag creates nothing.
      if (cancelled || (x1 == x2 && y1 == y2)) return insertGuard(p);
      config::ElementRect r = toUnits({x1, y1, x2, y2});
      const int32_t half = settings_.DefaultLineWidth / 2;
      const int32_t index = model_.Elements.AllocElementSlot();
      config::ElementSlot &s = *model_.Elements.Slot(index);
      if (r.Left == r.Right) {
        s.SubType = 0;
        r.Left -= half;
        r.Right += half;
      } else {
        s.SubType = 1;
        r.Top -= half;
        r.Bottom += half;
      }
      s.Type = config::kElementLine;
      s.Workspace = number_;
      s.Color = settings_.DefaultLineColor;
      s.Rect = r;
      insertGuard(p);
      commitNewElement(index, true);
      return;
    }
    case config::InsertKind::PickRect: {
      if (!cancelled) state_.Insert.PickedRect = toUnits({p.x(), p.y(), p.x() + w, p.y() + h});
      // The wizard that asked comes back: its page, the page's frame and
      // the sheet are enabled and shown. Its owner is not disabled: a
      // shown modal sheet blocks its owner by itself, and a disabled
      // owner would disable the sheet with it.
      if (auto *page = qobject_cast<QWidget *>(ui::objectOf(state_.PickRequester))) {
        QWidget *parent = page->parentWidget();
        QWidget *sheet = parent ? parent->parentWidget() : nullptr;
        for (QWidget *w2 : {sheet, parent, page})
          if (w2 != nullptr) w2->setEnabled(true);
        for (QWidget *w2 : {sheet, parent, page})
          if (w2 != nullptr) w2->show();
      }
      state_.Insert.Kind = config::InsertKind::None;
      EndInsert();
      return;
    }
    default: return;
  }
}

void CWorkspace::paintInsert(QPainter &painter) {
  if (!InsertTracking()) return;
  QPen pen(Qt::black);
  const QPoint a = insertTrack_.Start, b = insertTrack_.At;
  if (insertTrack_.Kind == config::InsertKind::Line) {
    painter.setPen(pen);
    const canvas::TrackedLine l = canvas::LineCandidate(a.x(), a.y(), b.x(), b.y());
    painter.drawLine(l.StartX, l.StartY, l.EndX, l.EndY);
    return;
  }
  pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QRect band = QRect(a, b).normalized();
  painter.drawRect(band.adjusted(0, 0, -1, -1));
}

// --- picking -------------------------------------------------------------------

void CWorkspace::PickPoint(QPoint client) {
  config::PickedPointList &list = state_.Insert.Picked;
  if (list.Owner != number_) {
    list.Points.clear();
    list.Owner = number_;
  }
  const config::ElementRect at = toUnits({client.x(), client.y(), client.x(), client.y()});
  if (at.Left < settings_.SizeX && at.Top < settings_.SizeY) {
    list.Points.push_back({at.Left, at.Top});
    update();
  } else {
    beep();
  }
}

void CWorkspace::RemoveLastPickedPoint() {
  std::vector<config::PickedPoint> &points = state_.Insert.Picked.Points;
  if (points.empty()) return beep();
  points.pop_back();
  if (points.empty()) std::vector<config::PickedPoint>().swap(points);
  update();
}

void CWorkspace::SetMapReferencePoint(QPoint client) {
  state_.Insert.Kind = config::InsertKind::None;
  EndInsert();
  const int32_t n = state_.Insert.MapReferenceNumber;
  config::WorkspaceEntry *e = entry();
  if (e == nullptr || n < 1 || n > 2) return;
  const config::ElementRect at = toUnits({client.x(), client.y(), client.x(), client.y()});
  e->MapRef[size_t(n - 1)].PointX = at.Left;
  e->MapRef[size_t(n - 1)].PointY = at.Top;
  tellSideBar(console::msg::MsgReferencePointsChanged, 0, 0);
  update();
}

// --- new graphs ------------------------------------------------------------------

void CWorkspace::InsertGraph(int32_t graph, canvas::NewGraphRecord record) {
  if (graph < 0 || graph >= model_.Graphs.SlotCount() || GraphWindow(graph) != nullptr) return;
  config::GraphRecord &slot = model_.Graphs.Slots[size_t(graph)];
  slot = config::GraphRecord{};
  slot.GraphID = graph;
  config::SetText(slot.Name, record.Name);
  slot.XScale = 1.0f;
  slot.YScale = 1.0f;
  slot.Scales = 1;
  slot.Mode = 0;
  slot.YMax.SetInt32(0);
  slot.YMin.SetInt32(0);
  slot.YMaxAuto = 1;
  slot.YMinAuto = 0;
  slot.ShowTitle = 0;
  slot.Workspace = number_;
  slot.BackColor = settings_.DefaultGraphBackColor;
  slot.WinBackColor = settings_.DefaultGraphWinBackColor;
  slot.Rect = record.Rect;
  config::AddGraphId(graph);
  // The inserted graph's window writes its values and announces it.
  addGraphWindow(graph, true);
  SaveSettings();
}
