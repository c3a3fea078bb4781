#include "console/grids/grid_editors.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include "console/config/console_model.h"
#include "console/config/target_table.h"
#include "console/grids/grid_messages.h"
#include "console/grids/grid_text.h"
#include "platform/ui_number_field.h"
#include "console/widgets/colour_popup.h"
#include "platform/ui_text_room.h"
#include "platform/ui_tooltip.h"
#include "console/grids/super_grid_ctrl.h"

namespace console {

// --- common ---------------------------------------------------------------------------------

void GridEditorBase::sendEnd(QWidget *self, std::optional<std::string> text, int64_t param,
                             std::shared_ptr<ScriptSelection> wizard) {
  if (ended_) return;
  ended_ = true;
  GridEditItem item;
  item.ControlId = id_;
  item.Row = row_;
  item.Column = column_;
  if (!escaped_) item.Text = std::move(text);
  item.Param = param;
  item.Wizard = std::move(wizard);
  if (grid_ != nullptr) grid_->EndLabelEdit(self, item);
}

void GridEditorBase::giveFocusBack(bool escape) {
  if (escape) escaped_ = true;
  if (grid_ != nullptr) grid_->setFocus(Qt::OtherFocusReason);
}

void GridEditorBase::widenFor(QWidget *self, int width) {
  if (grid_ == nullptr || width + 5 <= self->width()) return;
  const int room = grid_->viewport()->width() - self->x();
  const int wanted = std::min(width + 5, room);
  if (wanted > self->width()) self->resize(wanted, self->height());
}

bool EditorTakesKey(const QKeyEvent *key, bool textEditor) {
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      return true;
    case Qt::Key_Delete:
      return textEditor;
    default:
      return textEditor && (key->modifiers() & Qt::ControlModifier);
  }
}

namespace {

void setUp(QWidget *editor, CSuperGridCtrl *grid, int id) {
  editor->setFont(grid->font());
  editor->setProperty("controlId", id);
}

bool isEnd(const QKeyEvent *e) {
  return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape;
}

}  // namespace

// --- CListEditCtrl --------------------------------------------------------------------------

CListEditCtrl::CListEditCtrl(CSuperGridCtrl *grid, int row, int column, const std::string &text, int id,
                             Qt::Alignment alignment)
    : QLineEdit(grid->viewport()), GridEditorBase(grid, row, column, id) {
  setUp(this, grid, id);
  setAlignment(alignment | Qt::AlignVCenter);
  platform::ui::SetFieldText(this, QString::fromStdString(text));
  connect(this, &QLineEdit::textEdited, this,
          [this] { widenFor(this, fontMetrics().horizontalAdvance(this->text())); });
}

bool CListEditCtrl::event(QEvent *e) {
  if (e->type() == QEvent::ShortcutOverride && EditorTakesKey(static_cast<QKeyEvent *>(e), true)) {
    e->accept();
    return true;
  }
  return QLineEdit::event(e);
}

void CListEditCtrl::keyPressEvent(QKeyEvent *e) {
  if (isEnd(e)) {
    giveFocusBack(e->key() == Qt::Key_Escape);
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void CListEditCtrl::focusOutEvent(QFocusEvent *e) {
  QLineEdit::focusOutEvent(e);
  if (e->reason() == Qt::PopupFocusReason || ended_) return;
  sendEnd(this, text().toStdString());
  hide();
  deleteLater();
}

// --- CComboInListView -------------------------------------------------------------------------

CComboInListView::CComboInListView(CSuperGridCtrl *grid, int row, int column, const std::vector<std::string> &choices,
                                   const std::string &text)
    : QComboBox(grid->viewport()), GridEditorBase(grid, row, column, gridid::kDropDown) {
  setUp(this, grid, gridid::kDropDown);
  QStringList items;
  for (const std::string &c : choices) items << QString::fromStdString(c);
  // The list sorts its choices.
  std::stable_sort(items.begin(), items.end(),
                   [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  addItems(items);
  setMaxVisibleItems(5);
  keepsScrollBar_ = items.size() >= 5;
  if (keepsScrollBar_) view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  int widest = 0;
  for (const QString &item : items) widest = std::max(widest, fontMetrics().horizontalAdvance(item));
  view()->setMinimumWidth(widest + 24 + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  view()->installEventFilter(this);
  setCurrentIndex(findText(QString::fromStdString(text)));
}

bool CComboInListView::eventFilter(QObject *watched, QEvent *e) {
  // Return and Escape in the drop-down's list belong to the list (which
  // chooses or closes on them), not to a window shortcut.
  if (watched == view() && e->type() == QEvent::ShortcutOverride &&
      EditorTakesKey(static_cast<QKeyEvent *>(e), false))
    e->accept();
  return QComboBox::eventFilter(watched, e);
}

void CComboInListView::showPopup() {
  popupOpen_ = true;
  QComboBox::showPopup();
}

void CComboInListView::hidePopup() {
  QComboBox::hidePopup();
  if (!popupOpen_) return;
  popupOpen_ = false;
  if (ended_) return;
  // A click on an entry or Return in the drop-down closes it first and only
  // then makes the entry current, so the edit ends once the event that
  // closed the list is done. Until then a focus-out does not end it.
  closing_ = true;
  QMetaObject::invokeMethod(this, [this] { closed(); }, Qt::QueuedConnection);
}

void CComboInListView::closed() {
  closing_ = false;
  if (ended_) return;
  // Closing the drop-down gives the focus back to the grid, and the editor's
  // focus-out ends the edit. When the window is not active at that moment
  // (its drop-down still holds the activation) the focus change is only
  // noted and no focus-out comes: the edit ends here, so that the chosen
  // entry is not lost.
  giveFocusBack(false);
  if (!ended_) finish();
}

bool CComboInListView::event(QEvent *e) {
  if (e->type() == QEvent::ShortcutOverride && EditorTakesKey(static_cast<QKeyEvent *>(e), false)) {
    e->accept();
    return true;
  }
  return QComboBox::event(e);
}

void CComboInListView::keyPressEvent(QKeyEvent *e) {
  if (isEnd(e)) {
    giveFocusBack(e->key() == Qt::Key_Escape);
    return;
  }
  QComboBox::keyPressEvent(e);
}

void CComboInListView::focusOutEvent(QFocusEvent *e) {
  QComboBox::focusOutEvent(e);
  if (e->reason() == Qt::PopupFocusReason || popupOpen_ || closing_ || ended_) return;
  finish();
}

void CComboInListView::finish() {
  // Only a chosen entry is reported.
  if (currentIndex() >= 0) {
    sendEnd(this, currentText().toStdString(), currentIndex());
  } else {
    ended_ = true;
  }
  hide();
  deleteLater();
}

// --- CListComboCheck --------------------------------------------------------------------------

CListComboCheck::CListComboCheck(CSuperGridCtrl *grid, int row, int column, const std::vector<std::string> &choices,
                                 const std::string &text)
    : QComboBox(grid->viewport()), GridEditorBase(grid, row, column, gridid::kButtonAndMultiChoice) {
  setUp(this, grid, gridid::kButtonAndMultiChoice);
  setEditable(true);
  lineEdit()->setReadOnly(true);
  model_ = new QStandardItemModel(this);
  QStringList ticked;
  for (const QString &part : QString::fromStdString(text).split(',')) ticked << part.trimmed();
  for (const std::string &choice : choices) {
    auto *item = new QStandardItem(QString::fromStdString(choice));
    item->setCheckable(true);
    item->setCheckState(ticked.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    model_->appendRow(item);
  }
  setModel(model_);
  setMaxVisibleItems(10);
  view()->viewport()->installEventFilter(this);
  view()->installEventFilter(this);
  setCurrentIndex(-1);
  platform::ui::SetFieldText(lineEdit(), QString::fromStdString(text));
}

void CListComboCheck::SetChecked(int index, bool checked) {
  QStandardItem *item = model_->item(index);
  if (item == nullptr) return;
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  updateText();
}

void CListComboCheck::updateText() {
  QStringList names;
  for (int i = 0; i < model_->rowCount(); ++i) {
    if (model_->item(i)->checkState() == Qt::Checked) names << model_->item(i)->text();
  }
  platform::ui::SetFieldText(lineEdit(), names.join(", "));
}

bool CListComboCheck::eventFilter(QObject *watched, QEvent *e) {
  // Return and Escape in the list close it; they never reach a window shortcut.
  if (watched == view() && e->type() == QEvent::ShortcutOverride &&
      EditorTakesKey(static_cast<QKeyEvent *>(e), false))
    e->accept();
  // A click in the list ticks or clears the choice and keeps the list open.
  if (watched == view()->viewport() && e->type() == QEvent::MouseButtonRelease) {
    const QModelIndex index = view()->indexAt(static_cast<QMouseEvent *>(e)->position().toPoint());
    if (index.isValid()) SetChecked(index.row(), model_->item(index.row())->checkState() != Qt::Checked);
    return true;
  }
  return QComboBox::eventFilter(watched, e);
}

void CListComboCheck::showPopup() {
  popupOpen_ = true;
  QComboBox::showPopup();
}

void CListComboCheck::hidePopup() {
  const QString text = lineEdit()->text();
  QComboBox::hidePopup();
  platform::ui::SetFieldText(lineEdit(), text);
  if (!popupOpen_) return;
  popupOpen_ = false;
  if (!ended_) setFocus(Qt::OtherFocusReason);
}

bool CListComboCheck::event(QEvent *e) {
  if (e->type() == QEvent::ShortcutOverride && EditorTakesKey(static_cast<QKeyEvent *>(e), false)) {
    e->accept();
    return true;
  }
  return QComboBox::event(e);
}

void CListComboCheck::keyPressEvent(QKeyEvent *e) {
  if (isEnd(e)) {
    giveFocusBack(e->key() == Qt::Key_Escape);
    return;
  }
  QComboBox::keyPressEvent(e);
}

void CListComboCheck::focusOutEvent(QFocusEvent *e) {
  QComboBox::focusOutEvent(e);
  if (e->reason() == Qt::PopupFocusReason || popupOpen_ || ended_) return;
  sendEnd(this, lineEdit()->text().toStdString());
  hide();
  deleteLater();
}

// --- CListSpin ------------------------------------------------------------------------------

CListSpinEdit::CListSpinEdit(int decimals, bool allowNegative, QWidget *parent)
    : QLineEdit(parent), decimals_(decimals), allowNegative_(allowNegative) {
  setProperty("controlId", 2);
  setAcceptDrops(false);  // a drop would bypass the check of typing
}

void CListSpinEdit::PasteChecked(bool selection) {
  const QString pasted = QGuiApplication::clipboard()->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
  std::string text = this->text().toStdString();
  int caret = cursorPosition();
  const int from = hasSelectedText() ? selectionStart() : caret;
  const int to = hasSelectedText() ? selectionStart() + static_cast<int>(selectedText().size()) : caret;
  if (!gridtext::SpinPaste(text, caret, from, to, pasted.toStdString(), decimals_, allowNegative_)) {
    static_cast<CListSpin *>(parentWidget())->Refuse("\"" + pasted.trimmed().toStdString() + "\" is not a number.");
    return;
  }
  platform::ui::SetFieldText(this, QString::fromStdString(text));
  setCursorPosition(caret);
}

void CListSpinEdit::contextMenuEvent(QContextMenuEvent *e) {
  CheckedPasteMenu(*this, e, [this] { PasteChecked(); });
}

void CListSpinEdit::mouseReleaseEvent(QMouseEvent *e) {
  if (!MiddleButtonPaste(e, [this] { PasteChecked(true); })) QLineEdit::mouseReleaseEvent(e);
}

bool CListSpinEdit::event(QEvent *e) {
  if (e->type() == QEvent::ShortcutOverride && EditorTakesKey(static_cast<QKeyEvent *>(e), true)) {
    e->accept();
    return true;
  }
  return QLineEdit::event(e);
}

void CListSpinEdit::keyPressEvent(QKeyEvent *e) {
  auto *spin = static_cast<CListSpin *>(parentWidget());
  if (isEnd(e)) {
    if (e->key() == Qt::Key_Escape) spin->Escape();
    spin->Leave();
    return;
  }
  if (e->matches(QKeySequence::Paste)) {
    PasteChecked();
    return;
  }
  if (e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo)) return;  // could restore a refused text
  const QString typed = e->text();
  if (typed.size() == 1 && typed[0].isPrint() && !(e->modifiers() & Qt::ControlModifier)) {
    std::string rest = text().toStdString();
    if (hasSelectedText()) rest.erase(static_cast<size_t>(selectionStart()), static_cast<size_t>(selectedText().size()));
    if (typed[0].unicode() >= 0x80 || !gridtext::SpinAccepts(rest, typed[0].toLatin1(), decimals_, allowNegative_)) {
      spin->Refuse("\"" + typed.toStdString() + "\" cannot be typed in a number.");
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
}

void CListSpinEdit::focusOutEvent(QFocusEvent *e) {
  QLineEdit::focusOutEvent(e);
  if (e->reason() == Qt::PopupFocusReason) return;
  static_cast<CListSpin *>(parentWidget())->Leave();
}

CListSpin::CListSpin(CSuperGridCtrl *grid, int row, int column, const std::string &text, double minimum,
                     double maximum, double step, bool additive, int decimals, bool allowNegative)
    : QWidget(grid->viewport()),
      GridEditorBase(grid, row, column, gridid::kBrowseAndNumber),
      minimum_(minimum),
      maximum_(maximum),
      step_(step),
      additive_(additive),
      decimals_(decimals) {
  setUp(this, grid, gridid::kBrowseAndNumber);
  field_ = new CListSpinEdit(decimals, allowNegative, this);
  field_->setFont(grid->font());
  // The field holds the number alone: a cell's unit ("7000 ms") would take
  // the keys typed after it and leave a text that is no number.
  platform::ui::SetFieldText(field_, QString::fromStdString(gridtext::SpinNumberText(text, decimals, allowNegative)));
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  up_->setProperty("controlId", 1);
  down_->setProperty("controlId", 1);
  for (QToolButton *b : {up_, down_}) b->setFocusPolicy(Qt::NoFocus);
  connect(up_, &QToolButton::clicked, this, [this] { Spin(true); });
  connect(down_, &QToolButton::clicked, this, [this] { Spin(false); });
  setFocusProxy(field_);
}

void CListSpin::resizeEvent(QResizeEvent *) {
  const int w = std::min(16, width());
  field_->setGeometry(0, 0, width() - w, height());
  up_->setGeometry(width() - w, 0, w, height() / 2);
  down_->setGeometry(width() - w, height() / 2, w, height() - height() / 2);
}

void CListSpin::Spin(bool up) {
  const double value = gridtext::SpinStep(gridtext::ParseReal(field_->text().toStdString()), up, step_, additive_,
                                          minimum_, maximum_);
  platform::ui::SetFieldText(field_, QString::fromStdString(gridtext::FormatCut(value, decimals_)));
}

void CListSpin::Refuse(const std::string &why) {
  const QPoint at = field_->mapToGlobal(QPoint(field_->width() / 3, field_->height()));
  const std::string range = gridtext::SpinRangeText(minimum_, maximum_);
  const std::string text = why.find(range) == std::string::npos ? why + " " + range : why;
  QWidget *owner = isVisible() ? static_cast<QWidget *>(this) : grid_;
  consoleToolTip().ShowBalloon(at, "<center><b>Invalid Number</b></center><br>" + QString::fromStdString(text).toHtmlEscaped(),
                               owner);
  QPointer<QWidget> shown(owner);
  QTimer::singleShot(4000, owner, [shown] {
    if (shown != nullptr) consoleToolTip().Hide();
  });
}

void CListSpin::Leave() {
  if (ended_) return;
  const std::string text = field_->text().toStdString();
  if (!escaped_) {
    const std::string refusal = gridtext::SpinRefusal(text, decimals_, minimum_, maximum_, true);
    if (!refusal.empty()) {
      Refuse(refusal);
      if (field_->hasFocus()) {  // Return: the editor stays for a number
        field_->selectAll();
        return;
      }
      escaped_ = true;  // the focus went elsewhere: the cell keeps its value
    }
  }
  CSuperGridCtrl *grid = grid_;
  if (grid != nullptr && field_->hasFocus()) grid->setFocus(Qt::OtherFocusReason);
  sendEnd(this, text);
  hide();
  // The grid deletes the editor.
  if (grid != nullptr) QCoreApplication::postEvent(grid, new GridEditorEvent(gridmsg::MsgSpinEditorDone, this));
}

// --- CIPEditCtrl ------------------------------------------------------------------------------

CIPEditCtrl::CIPEditCtrl(CSuperGridCtrl *grid, int row, int column, const std::string &text)
    : QLineEdit(grid->viewport()), GridEditorBase(grid, row, column, gridid::kIpAddress) {
  setUp(this, grid, gridid::kIpAddress);
  setFrame(false);
  setAcceptDrops(false);  // a drop would bypass the check of typing
  platform::ui::SetFieldText(this, QString::fromStdString(gridtext::NormalizeIp(text)));
}

void CIPEditCtrl::PasteChecked(bool selection) {
  const QString pasted = QGuiApplication::clipboard()->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
  gridtext::IpText state;
  state.Text = text().toStdString();
  state.Caret = cursorPosition();
  if (hasSelectedText()) {
    state.SelStart = selectionStart();
    state.SelEnd = selectionStart() + static_cast<int>(selectedText().size());
  } else {
    state.SelStart = state.SelEnd = state.Caret;
  }
  if (!gridtext::IpPaste(state, pasted.toStdString())) {
    QApplication::beep();
    return;
  }
  platform::ui::SetFieldText(this, QString::fromStdString(state.Text));
  setCursorPosition(state.Caret);
  widenFor(this, fontMetrics().horizontalAdvance(text()));
}

void CIPEditCtrl::contextMenuEvent(QContextMenuEvent *e) {
  CheckedPasteMenu(*this, e, [this] { PasteChecked(); });
}

void CIPEditCtrl::mouseReleaseEvent(QMouseEvent *e) {
  if (!MiddleButtonPaste(e, [this] { PasteChecked(true); })) QLineEdit::mouseReleaseEvent(e);
}

bool CIPEditCtrl::event(QEvent *e) {
  if (e->type() == QEvent::ShortcutOverride && EditorTakesKey(static_cast<QKeyEvent *>(e), true)) {
    e->accept();
    return true;
  }
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Tab) {
    keyPressEvent(static_cast<QKeyEvent *>(e));
    return true;
  }
  return QLineEdit::event(e);
}

void CIPEditCtrl::keyPressEvent(QKeyEvent *e) {
  if (isEnd(e)) {
    giveFocusBack(e->key() == Qt::Key_Escape);
    return;
  }
  if (e->matches(QKeySequence::Paste)) {
    PasteChecked();
    return;
  }
  if (e->modifiers() & Qt::ControlModifier) {
    // Ctrl+A selects the whole address, for the next key to replace it.
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll)) QLineEdit::keyPressEvent(e);
    return;
  }
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
      QLineEdit::keyPressEvent(e);
      return;
    default:
      break;
  }
  gridtext::IpText state;
  state.Text = text().toStdString();
  state.Caret = cursorPosition();
  if (hasSelectedText()) {
    state.SelStart = selectionStart();
    state.SelEnd = selectionStart() + static_cast<int>(selectedText().size());
  } else {
    state.SelStart = state.SelEnd = state.Caret;
  }
  if (e->key() == Qt::Key_Delete) {
    gridtext::IpDelete(state);
  } else {
    char c = 0;
    if (e->key() == Qt::Key_Backspace) c = '\b';
    else if (e->key() == Qt::Key_Tab) c = '\t';
    else if (e->text().size() == 1) c = e->text()[0].toLatin1();
    const gridtext::IpKey result = gridtext::IpTypeChar(state, c);
    if (result == gridtext::IpKey::Rejected) return;
    if (result == gridtext::IpKey::FocusGrid) {
      giveFocusBack(false);
      return;
    }
  }
  platform::ui::SetFieldText(this, QString::fromStdString(state.Text));
  setCursorPosition(state.Caret);
  widenFor(this, fontMetrics().horizontalAdvance(text()));
}

void CIPEditCtrl::focusOutEvent(QFocusEvent *e) {
  QLineEdit::focusOutEvent(e);
  if (e->reason() == Qt::PopupFocusReason || ended_) return;
  sendEnd(this, text().toStdString());
  hide();
  deleteLater();
}

// --- CColorPickerGrid -------------------------------------------------------------------------

CColorPickerGrid::CColorPickerGrid(CSuperGridCtrl *grid, int row, int column, uint32_t colour)
    : QToolButton(grid->viewport()), GridEditorBase(grid, row, column, gridid::kColour), colour_(colour) {
  setUp(this, grid, gridid::kColour);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QToolButton::clicked, this, [this] { ShowPalette(); });
}

const std::vector<uint32_t> &CColorPickerGrid::PaletteColours() {
  // The kit's palette as COLORREFs, in its order.
  static const std::vector<uint32_t> colours = [] {
    std::vector<uint32_t> out;
    for (const QColor &c : ColourPopup::Colours()) out.push_back(QColorToColorRef(c));
    return out;
  }();
  return colours;
}

void CColorPickerGrid::PickColour(uint32_t colour) {
  colour_ = colour;
  update();
}

void CColorPickerGrid::ShowPalette() {
  // The kit's pop-up palette (its swatches alone), below the button or
  // above it, inside the screen's available area.
  ColourPopup palette(this);
  if (colour_ != CItemInfo::kNoColor) palette.SetCurrent(ColorRefToQColor(colour_));
  paletteOpen_ = true;
  const QColor chosen = palette.Choose(this);
  paletteOpen_ = false;
  if (chosen.isValid()) PickColour(QColorToColorRef(chosen));
  setFocus(Qt::OtherFocusReason);
}

bool CColorPickerGrid::event(QEvent *e) {
  if (e->type() == QEvent::ShortcutOverride && EditorTakesKey(static_cast<QKeyEvent *>(e), false)) {
    e->accept();
    return true;
  }
  return QToolButton::event(e);
}

void CColorPickerGrid::keyPressEvent(QKeyEvent *e) {
  if (isEnd(e)) {
    giveFocusBack(e->key() == Qt::Key_Escape);
    return;
  }
  QToolButton::keyPressEvent(e);
}

void CColorPickerGrid::focusOutEvent(QFocusEvent *e) {
  QToolButton::focusOutEvent(e);
  if (e->reason() == Qt::PopupFocusReason || paletteOpen_ || ended_) return;
  // An escaped edit picks nothing.
  if (!escaped_ && grid_ != nullptr) grid_->OnColorPicked(row_, column_, colour_);
  sendEnd(this, std::string());
  hide();
  deleteLater();
}

void CColorPickerGrid::paintEvent(QPaintEvent *e) {
  QToolButton::paintEvent(e);
  QPainter p(this);
  const QRect swatch = rect().adjusted(4, 3, -4, -3);
  p.fillRect(swatch, Qt::black);
  if (colour_ != CItemInfo::kNoColor) p.fillRect(swatch.adjusted(1, 1, -1, -1), ColorRefToQColor(colour_));
}

// --- CListButtonCtrl --------------------------------------------------------------------------

CListButtonCtrl::CListButtonCtrl(CSuperGridCtrl *grid, int row, int column, const std::string &caption, int64_t value)
    : QPushButton(QString::fromStdString(caption), grid->viewport()),
      GridEditorBase(grid, row, column, gridid::kButtonAndMultiChoice),
      value_(value) {
  setUp(this, grid, gridid::kButtonAndMultiChoice);
}

// --- browse editor --------------------------------------------------------------------------

namespace {

// The grid's own choosers: the file kinds' file dialogs and the program
// chooser. The wizard kinds are the console's launcher's.
class FileBrowseLauncher : public GridBrowseLauncher {
 public:
  bool Browse(CListEditExt &editor, const BrowseRequest &request) override {
    switch (request.Kind) {
      case 5: {
        const QString file = ChooseProgramFile(&editor, QString::fromStdString(request.StartPath));
        if (file.isEmpty()) return false;
        editor.SetEditorText(file.toStdString());
        return true;
      }
      case 3: case 7: case 9: {
        const QString file = QFileDialog::getOpenFileName(&editor, "Open", QString::fromStdString(request.StartPath),
                                                          BrowseFilter(request.Kind));
        if (file.isEmpty()) return false;
        editor.SetEditorText(file.toStdString());
        return true;
      }
      default:
        return false;
    }
  }
};

GridBrowseLauncher *installedLauncher = nullptr;

}  // namespace

static std::map<int, BrowseKindHandler> &kindHandlers() {
  static std::map<int, BrowseKindHandler> handlers;
  return handlers;
}

void SetGridBrowseLauncher(GridBrowseLauncher *launcher) { installedLauncher = launcher; }

void SetBrowseKindHandler(int kind, BrowseKindHandler handler) {
  if (handler) kindHandlers()[kind] = std::move(handler);
  else kindHandlers().erase(kind);
}

GridBrowseLauncher &fileBrowseLauncher() {
  static FileBrowseLauncher files;
  return files;
}

GridBrowseLauncher &gridBrowseLauncher() {
  return installedLauncher != nullptr ? *installedLauncher : fileBrowseLauncher();
}

QString BrowseFilter(int kind) {
  switch (kind) {
    case 3: return "All (*);;Text (*.TXT *.txt)";
    // The program filters of Windows (EXE, BAT, Com) as Linux has them:
    // executable files (ProgramFileListed), shell scripts, all files.
    case 5: return QString(kProgramsFilter) + ";;" + kShellScriptsFilter + ";;" + kAllFilesFilter;
    case 7: return "Bitmap (*.bmp)";
    case 9: return "Wave Files (*.wav)";
    default: return "All (*)";
  }
}

bool ProgramFileListed(const QString &nameFilter, const QFileInfo &file) {
  return nameFilter != kProgramsFilter || file.isDir() || file.isExecutable();
}

namespace {

// The program chooser's list: QDir's permission filters cannot keep every
// folder and only the executable files (QDir::Executable on the dialog's
// model hides every readable entry), so a proxy over the dialog's model
// drops the entries ProgramFileListed leaves out.
class ProgramFilesProxy : public QSortFilterProxyModel {
 public:
  explicit ProgramFilesProxy(QObject *parent) : QSortFilterProxyModel(parent) {}
  void SetNameFilter(const QString &filter) {
    nameFilter_ = filter;
    invalidateFilter();
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex &parent) const override {
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (files == nullptr) return true;
    return ProgramFileListed(nameFilter_, files->fileInfo(files->index(row, 0, parent)));
  }

 private:
  QString nameFilter_ = kProgramsFilter;
};

}  // namespace

QString ChooseProgramFile(QWidget *parent, const QString &start) {
  QFileDialog dialog(parent, "Open", start);
  dialog.setObjectName("programFileDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);  // the proxy model needs Qt's own dialog
  dialog.setFileMode(QFileDialog::ExistingFile);
  auto *proxy = new ProgramFilesProxy(&dialog);
  dialog.setProxyModel(proxy);
  dialog.setNameFilters({kProgramsFilter, kShellScriptsFilter, kAllFilesFilter});
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [proxy](const QString &filter) { proxy->SetNameFilter(filter); });
  // A folder opens the chooser in it with an empty name box; a file is
  // selected in its folder. (Selecting a folder would put its name into the
  // name box once the listing arrives, and Return would refuse it.)
  if (!start.isEmpty() && QFileInfo(start).isDir()) {
    dialog.setDirectory(start);
  } else if (!start.isEmpty()) {
    dialog.selectFile(start);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

CEditExt::CEditExt(QWidget *parent) : QLineEdit(parent) { setProperty("controlId", 2); }

bool CEditExt::event(QEvent *e) {
  if (e->type() == QEvent::ShortcutOverride && EditorTakesKey(static_cast<QKeyEvent *>(e), true)) {
    e->accept();
    return true;
  }
  return QLineEdit::event(e);
}

void CEditExt::keyPressEvent(QKeyEvent *e) {
  auto *browse = static_cast<CListEditExt *>(parentWidget());
  if (isEnd(e)) {
    if (e->key() == Qt::Key_Escape) browse->Escape();
    browse->FocusLeft(true);
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void CEditExt::focusOutEvent(QFocusEvent *e) {
  QLineEdit::focusOutEvent(e);
  if (e->reason() == Qt::PopupFocusReason) return;
  static_cast<CListEditExt *>(parentWidget())->FocusLeft();
}

CListEditExt::CListEditExt(CSuperGridCtrl *grid, int row, int column, const BrowseRequest &request, bool readOnly)
    : QWidget(grid->viewport()), GridEditorBase(grid, row, column, gridid::kBrowseAndNumber), request_(request) {
  setUp(this, grid, gridid::kBrowseAndNumber);
  field_ = new CEditExt(this);
  field_->setFont(grid->font());
  field_->setReadOnly(readOnly);
  platform::ui::SetFieldText(field_, QString::fromStdString(request.Text));
  button_ = new QPushButton("...", this);
  button_->setProperty("controlId", 1);
  button_->installEventFilter(this);
  connect(button_, &QPushButton::clicked, this, [this] { Browse(); });
  setFocusProxy(field_);
}

void CListEditExt::resizeEvent(QResizeEvent *) {
  const int w = std::min(20, width());
  field_->setGeometry(0, 0, width() - w, height());
  button_->setGeometry(width() - w, 0, w, height());
}

bool CListEditExt::eventFilter(QObject *watched, QEvent *e) {
  if (watched == button_ && e->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent *>(e)->reason() != Qt::PopupFocusReason) {
    FocusLeft();
  }
  if (watched == button_ && e->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(e);
    if (key->key() == Qt::Key_Escape) {
      escaped_ = true;
      FocusLeft(true);
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void CListEditExt::SetEditorText(const std::string &text) {
  platform::ui::SetFieldText(field_, QString::fromStdString(text));
}

void CListEditExt::SetScriptSelection(const ScriptSelection &result) {
  std::memcpy(&result_, &result, sizeof result_);
  // Every text stays terminated within its field.
  result_.ScriptFile[sizeof result_.ScriptFile - 1] = 0;
  result_.ScriptLanguage[sizeof result_.ScriptLanguage - 1] = 0;
  for (auto &argument : result_.InArguments) argument[sizeof argument - 1] = 0;
  result_.Host[sizeof result_.Host - 1] = 0;
  result_.RemoteHost[sizeof result_.RemoteHost - 1] = 0;
  wizardResult_ = true;
}

void CListEditExt::FocusLeft(bool byKey) {
  if (browsing_ || ended_) return;
  if (byKey) {
    // Return or Escape: the focus goes back to the grid, which ends the edit.
    if (grid_ != nullptr) grid_->setFocus(Qt::OtherFocusReason);
    if (!ended_ && !field_->hasFocus() && !button_->hasFocus()) FocusLeft(false);
    return;
  }
  // The focus moving between the field and the button keeps the editor.
  const QWidget *focus = QApplication::focusWidget();
  if (focus == field_ || focus == button_) return;
  finish();
  hide();
  deleteLater();
}

void CListEditExt::finish() {
  std::shared_ptr<ScriptSelection> wizard;
  if (request_.Kind == 4 && wizardResult_ && !escaped_) wizard = std::make_shared<ScriptSelection>(result_);
  sendEnd(this, field_->text().toStdString(), 0, wizard);
}

std::string BrowseStartPath(const BrowseRequest &request) {
  if (!request.StartPath.empty()) return request.StartPath;
  const config::ConsoleModel &model = config::Model();
  if (request.Kind == 3 || request.Kind == 5) {
    // The script file of the target whose id is the first number.
    int32_t index = -1;
    if (config::TargetIdToIndex(model.Targets, request.FirstNumber, index)) {
      const auto &file = model.Targets.Records[static_cast<size_t>(index)].ScriptFile;
      return std::string(file.data(), strnlen(file.data(), file.size()));
    }
  } else if (request.Kind == 9) {
    // The sound of the front-end action at the first number, chosen by the first name.
    if (request.FirstNumber >= 0 && request.FirstNumber < model.NotificGraphics.Count()) {
      const auto &entry = model.NotificGraphics.Entries[static_cast<size_t>(request.FirstNumber)];
      if (const auto *sound = std::get_if<config::SoundAction>(&entry.Data)) {
        if (request.FirstName == "Ok Sound") return sound->OkSnd;
        if (request.FirstName == "Warning Sound") return sound->WarningSnd;
        if (request.FirstName == "Critical Sound") return sound->CriticalSnd;
        if (request.FirstName == "Unknown Sound") return sound->UnknownSnd;
      }
    }
  }
  return {};
}

std::vector<std::string> FrontEndActionNames() {
  std::vector<std::string> names;
  for (const auto &entry : config::Model().NotificGraphics.Entries) names.push_back(entry.Name);
  return names;
}

void CListEditExt::Browse() {
  if (browsing_ || ended_) return;
  browsing_ = true;
  request_.Text = field_->text().toStdString();
  request_.StartPath = BrowseStartPath(request_);
  QPointer<CListEditExt> self(this);
  const auto handler = kindHandlers().find(request_.Kind);
  const bool ok = handler != kindHandlers().end() ? handler->second(*this, request_)
                                                  : gridBrowseLauncher().Browse(*this, request_);
  if (self.isNull()) return;
  browsing_ = false;
  if (request_.Kind == 10) return;  // the editor stays open
  if (!ok) {
    field_->setFocus(Qt::OtherFocusReason);
    return;
  }
  CSuperGridCtrl *grid = grid_;
  finish();
  hide();
  if (grid != nullptr) {
    grid->setFocus(Qt::OtherFocusReason);
    QCoreApplication::postEvent(grid, new GridEditorEvent(gridmsg::MsgDestroyEditor, this));
  }
}

// --- opening editors --------------------------------------------------------------------------

namespace {

template <typename Editor>
Editor *place(CSuperGridCtrl &grid, Editor *editor, const QRect &rect) {
  editor->setGeometry(rect);
  grid.TrackEditor(editor);
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
  return editor;
}

std::string cellText(CSuperGridCtrl &grid, int row, int column) {
  const CItemInfo *info = grid.GetItemInfo(grid.GetTreeItemAt(row));
  if (info == nullptr) return {};
  if (column == 0) return info->GetItemText();
  return column - 1 < info->GetSubItemCount() ? info->SubItems()[static_cast<size_t>(column - 1)] : std::string();
}

}  // namespace

CComboInListView *CSuperGridCtrl::OpenDropDown(int row, int column) {
  const QRect rect = PlaceEditor(row, column);
  if (rect.isEmpty()) return nullptr;
  const CItemInfo *info = GetItemInfo(GetTreeItemAt(row));
  const std::vector<std::string> *choices = nullptr;
  std::vector<std::string> none;
  if (!info->GetListData(column - 1, choices)) choices = &none;
  auto *editor = place(*this, new CComboInListView(this, row, column, *choices, cellText(*this, row, column)), rect);
  editor->showPopup();
  return editor;
}

CListComboCheck *CSuperGridCtrl::OpenMultiChoice(int row, int column) {
  return OpenMultiChoice(row, column, FrontEndActionNames());
}

CListComboCheck *CSuperGridCtrl::OpenMultiChoice(int row, int column, const std::vector<std::string> &choices) {
  const QRect rect = PlaceEditor(row, column);
  if (rect.isEmpty()) return nullptr;
  return place(*this, new CListComboCheck(this, row, column, choices, cellText(*this, row, column)), rect);
}

CListSpin *CSuperGridCtrl::OpenSpin(int row, int column, double minimum, double maximum, double step, bool additive,
                                   int decimals, bool allowNegative) {
  const QRect rect = PlaceEditor(row, column);
  if (rect.isEmpty()) return nullptr;
  return place(*this,
               new CListSpin(this, row, column, cellText(*this, row, column), minimum, maximum, step, additive, decimals,
                             allowNegative),
               rect);
}

CIPEditCtrl *CSuperGridCtrl::OpenIpEditor(int row, int column) {
  const QRect rect = PlaceEditor(row, column);
  if (rect.isEmpty()) return nullptr;
  return place(*this, new CIPEditCtrl(this, row, column, cellText(*this, row, column)), rect);
}

CColorPickerGrid *CSuperGridCtrl::OpenColourPicker(int row, int column) {
  const QRect rect = PlaceEditor(row, column);
  if (rect.isEmpty()) return nullptr;
  const CItemInfo *info = GetItemInfo(GetTreeItemAt(row));
  return place(*this, new CColorPickerGrid(this, row, column, info->GetCellColor(column - 1)), rect);
}

CListButtonCtrl *CSuperGridCtrl::OpenButton(int row, int column, const std::string &caption, int64_t value) {
  const QRect rect = PlaceEditor(row, column);
  if (rect.isEmpty()) return nullptr;
  return place(*this, new CListButtonCtrl(this, row, column, caption, value), rect);
}

CListEditExt *CSuperGridCtrl::OpenBrowse(int row, int column, const BrowseRequest &request, bool readOnly) {
  const QRect rect = PlaceEditor(row, column);
  if (rect.isEmpty()) return nullptr;
  BrowseRequest r = request;
  r.Text = cellText(*this, row, column);
  return place(*this, new CListEditExt(this, row, column, r, readOnly), rect);
}

}  // namespace console
