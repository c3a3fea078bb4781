// The in-place text editor window.
#include "console/canvas/html_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/registry_edits.h"
#include "console/config/graph_store.h"
#include "console/config/store_services.h"
#include "console/render/element_render.h"
#include "console/widgets/device_image.h"

namespace gdi = platform::gdi;

namespace {
CHtmlEditor *g_current = nullptr;
}

CHtmlEditor *CHtmlEditor::Current() { return g_current; }

std::function<void(CHtmlEditor *, bool)> &CHtmlEditor::ToolBarHook() {
  static std::function<void(CHtmlEditor *, bool)> hook;
  return hook;
}

CHtmlEditor::CHtmlEditor(QWidget *parent, config::ConsoleModel &model, int32_t index, const QRect &rect, float zoom,
                         const std::string &face, int size, uint32_t focusColour, canvas::CanvasState &state)
    : QWidget(parent), model_(model), state_(state), index_(index), zoom_(zoom), face_(face), size_(size),
      focusColour_(focusColour) {
  if (g_current && g_current != this) g_current->EndEdit();
  g_current = this;
  setObjectName("HtmlEditor");
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setGeometry(rect);
  if (const config::ElementSlot *slot = model_.Elements.Slot(index_)) edit_ = canvas::HtmlEditText(slot->DetailText);
  edit_.ToolFont = {face_, size_, 0};
  // A new editor starts with no pending styles; typing into an empty one
  // takes the tool bar's face, size and colour.
  render();
  show();
  setFocus();
  if (ToolBarHook()) ToolBarHook()(this, true);
}

CHtmlEditor::~CHtmlEditor() {
  if (g_current == this) g_current = nullptr;
  if (ToolBarHook()) ToolBarHook()(nullptr, false);
}

bool CHtmlEditor::StoreText() {
  if (ended_) return true;
  config::ElementSlot *slot = model_.Elements.Slot(index_);
  // A text left as it was stores nothing (and so is never refused).
  if (slot == nullptr || slot->DetailText == edit_.Text()) return true;
  // One edit of the person's: stored whole, or refused with the stored text
  // shown again (platform::registry::RunPersonsEdit).
  return platform::registry::RunPersonsEdit("The change of the text", [&] {
    slot->DetailText = edit_.Text();
    config::WriteElementDetailText(model_.Elements, index_);
    if (config::AquirerSignals *sink = config::storeServices().Signals) {
      config::ItemDirtyChange change;
      change.ElementIndex = index_;
      sink->SignalItemDirty(change);
    }
  });
}

bool CHtmlEditor::EndEdit() {
  if (ended_) return true;
  const bool stored = StoreText();
  ended_ = true;
  if (g_current == this) g_current = nullptr;
  if (parentWidget()) parentWidget()->setFocus();
  if (ToolBarHook()) ToolBarHook()(nullptr, false);
  hide();
  deleteLater();
  return stored;
}

void CHtmlEditor::beep() {
  ++beeps_;
  QApplication::beep();
}

void CHtmlEditor::changed() {
  render();
  update();
}

void CHtmlEditor::toggle(int bit) {
  edit_.ToggleStyle(bit, edit_.StylesOfSelection());
  setFocus();
  changed();
}

void CHtmlEditor::ApplyFontAttribute(canvas::FontAttribute kind, const std::string &value) {
  if (kind == canvas::FontAttribute::Face && value.size() > 2) edit_.ToolFont.Face = value.substr(1, value.size() - 2);
  if (kind == canvas::FontAttribute::Size) edit_.ToolFont.Size = std::atoi(value.c_str());
  if (kind == canvas::FontAttribute::Colour) edit_.ToolFont.Colour = canvas::ParseHtmlColour("#" + value);
  // An empty editor takes the choice as the font of its first text.
  if (!edit_.Empty()) edit_.ApplyFontAttribute(kind, value);
  setFocus();
  changed();
}

void CHtmlEditor::SelectAll() {
  edit_.SelectAll();
  changed();
}

void CHtmlEditor::Copy() {
  auto text = edit_.CopyText();
  if (!text) return beep();
  QApplication::clipboard()->setText(QString::fromStdString(*text));
}

void CHtmlEditor::Cut() {
  auto text = edit_.Cut();
  if (!text) return beep();
  QApplication::clipboard()->setText(QString::fromStdString(*text));
  changed();
}

void CHtmlEditor::Paste() {
  const QString text = QApplication::clipboard()->text();
  if (text.isEmpty()) return;
  edit_.Paste(text.toStdString());
  changed();
}

void CHtmlEditor::Undo() {
  if (!edit_.Undo()) return beep();
  changed();
}

void CHtmlEditor::Redo() {
  if (!edit_.Redo()) return beep();
  changed();
}

void CHtmlEditor::render() {
  const int w = std::max(1, width()), h = std::max(1, height());
  // At the screen's scale, as the canvas below draws the same text.
  gdi::MemoryDc dc(w, h, console::DrawScale(this));
  if (!dc.valid()) return;
  const config::ElementSlot *slot = model_.Elements.Slot(index_);
  if (slot == nullptr) return;
  canvas::ElementDrawContext ec;
  ec.Dc = &dc;
  ec.Zoom = zoom_;
  ec.Element = slot;
  ec.Focus = 1;
  ec.FocusColor = focusColour_;
  ec.State = &state_;
  const gdi::Rect box = canvas::ZoomRectRounded(slot->Rect, zoom_, 0, 0);
  ec.OffsetX = -box.left;
  ec.OffsetY = -box.top;
  report_ = {};
  report_.SelectionColor = gdi::RGB(192, 192, 255);
  if (edit_.HasSelection()) {
    report_.SelectionStart = edit_.SelStart;
    report_.SelectionEnd = edit_.SelEnd;
  }
  report_.CaretSide = edit_.HasSelection() ? 0 : edit_.CaretSide;
  report_.CharRects = &rects_;
  // The font is reported at the first selected character, else at the
  // character the caret follows (typed text takes its look).
  if (edit_.HasSelection()) {
    report_.ProbeIndex = edit_.NextVisible(edit_.SelStart);
  } else {
    const int before = edit_.PreviousVisible(std::max(edit_.Position(), 0));
    report_.ProbeIndex = before >= 0 ? before : edit_.NextVisible(0);
  }
  report_.ReportIndex = edit_.InsertionIndex;
  canvas::DrawTextElement(ec, edit_.Text(), size_, face_, nullptr, &report_);
  report_.CharRects = nullptr;
  rects_.resize(edit_.Text().size());
  // The caret: on the left edge of its character, or right of it on side 1;
  // without a visible character, at the box's centre.
  if (!edit_.HasSelection()) {
    int c = edit_.Visible(edit_.Caret) ? edit_.Caret : edit_.NextVisible(std::max(edit_.Position(), 0));
    bool after = edit_.CaretSide == 1 && edit_.Visible(edit_.Caret);
    if (c < 0) {
      c = edit_.PreviousVisible(int(edit_.Text().size()));
      after = true;
    }
    dc.SelectPen({gdi::PenStyle::Solid, 1, gdi::RGB(0, 0, 0)});
    if (c >= 0 && size_t(c) < rects_.size() && rects_[size_t(c)].right > rects_[size_t(c)].left) {
      const gdi::Rect &r = rects_[size_t(c)];
      const int x = after ? r.right + 1 : r.left;
      caretX_ = r.left;
      dc.MoveTo(x, r.top);
      dc.LineTo(x, r.bottom);
    } else {
      const int hgt = std::max(8, int(float(size_) * zoom_));
      dc.MoveTo(w / 2, h / 2 - hgt / 2);
      dc.LineTo(w / 2, h / 2 + hgt / 2);
    }
  }
  bitmap_ = dc.takeBitmap();
  frame_ = console::ImageOfBitmap(bitmap_);
  if (ToolBarHook() && !edit_.Empty()) ToolBarHook()(this, true);
}

void CHtmlEditor::paintEvent(QPaintEvent *) {
  render();
  QPainter painter(this);
  painter.drawImage(0, 0, frame_);
}

int CHtmlEditor::hitTest(QPoint p, int &side) const {
  side = 0;
  int lastOnLine = -1, lastBottom = -1, lastTop = 0;
  for (int i = 0; i < int(rects_.size()); ++i) {
    const gdi::Rect &r = rects_[size_t(i)];
    if (!edit_.Visible(i) || r.right <= r.left) continue;
    if (p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom) return i;
    if (r.top > lastBottom - 1 && lastOnLine >= 0 && r.bottom != lastBottom) {
      // A new line: right of the previous line's end, or left of this start.
      if (p.x() >= rects_[size_t(lastOnLine)].right && p.y() >= lastTop && p.y() < lastBottom) {
        side = 1;
        return lastOnLine;
      }
    }
    if (p.x() < r.left && p.y() >= r.top && p.y() < r.bottom && (lastOnLine < 0 || r.bottom != lastBottom)) return i;
    lastOnLine = i;
    lastBottom = r.bottom;
    lastTop = r.top;
  }
  if (lastOnLine >= 0 && p.y() >= lastTop && p.y() < lastBottom) {
    side = 1;
    return lastOnLine;
  }
  return -1;
}

void CHtmlEditor::mousePressEvent(QMouseEvent *event) {
  setFocus();
  if (event->button() == Qt::RightButton && dragAnchor_ >= 0) {
    edit_.Select(dragSelStart_, dragSelEnd_);
    dragAnchor_ = -1;
    changed();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  int side = 0;
  const int i = hitTest(event->position().toPoint(), side);
  dragSelStart_ = edit_.SelStart;
  dragSelEnd_ = edit_.SelEnd;
  if (i < 0) return;
  edit_.ClearSelection();
  edit_.InsertionIndex = -1;
  edit_.Caret = i;
  edit_.CaretSide = side;
  dragAnchor_ = edit_.Position();
  changed();
}

void CHtmlEditor::mouseMoveEvent(QMouseEvent *event) {
  if (dragAnchor_ < 0) return;
  int side = 0;
  const int i = hitTest(event->position().toPoint(), side);
  if (i < 0) return;
  edit_.Caret = i;
  edit_.CaretSide = side;
  const int pos = edit_.Position();
  if (pos == dragAnchor_)
    edit_.ClearSelection();
  else
    edit_.Select(std::min(pos, dragAnchor_), std::max(pos, dragAnchor_));
  changed();
}

void CHtmlEditor::mouseReleaseEvent(QMouseEvent *) { dragAnchor_ = -1; }

void CHtmlEditor::keyPressEvent(QKeyEvent *event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (event->modifiers() & Qt::ControlModifier) {
    switch (event->key()) {
      case Qt::Key_C: Copy(); return;
      case Qt::Key_X: Cut(); return;
      case Qt::Key_V: Paste(); return;
      case Qt::Key_Z: Undo(); return;
      case Qt::Key_Y: Redo(); return;
      default: QWidget::keyPressEvent(event); return;
    }
  }
  switch (event->key()) {
    case Qt::Key_Escape:
      if (dragAnchor_ >= 0) {
        edit_.Select(dragSelStart_, dragSelEnd_);
        dragAnchor_ = -1;
      }
      break;
    case Qt::Key_Backspace: edit_.Backspace(); break;
    case Qt::Key_Delete: edit_.Delete(); break;
    case Qt::Key_Left: edit_.Left(shift); break;
    case Qt::Key_Right: edit_.Right(shift); break;
    case Qt::Key_Home: edit_.Home(rects_, shift); break;
    case Qt::Key_End: edit_.End(rects_, shift); break;
    case Qt::Key_Up: edit_.Up(rects_, caretX_); break;
    case Qt::Key_Down: edit_.Down(rects_, caretX_); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: edit_.Enter(); break;
    default: {
      // Typed text as UTF-8; "<", ">" and control characters are refused.
      std::string typed = event->text().toStdString();
      std::erase_if(typed, [](char c) { return c == '<' || c == '>' || static_cast<unsigned char>(c) < 32; });
      if (typed.empty()) return QWidget::keyPressEvent(event);
      edit_.InsertText(typed);
    }
  }
  changed();
}
