// The Text tool bar's face, size and colour controls.
#include "console/shell/text_tool_bar.h"

#include <QPointer>

#include <QComboBox>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>

#include "console/canvas/html_editor.h"
#include "console/widgets/colour_popup.h"

namespace shell {

namespace {

constexpr int kFaceCombo = 17457;
constexpr int kColourPicker = 17458;
constexpr int kSizeCombo = 17459;

QComboBox *combo(QToolBar *bar, int id) { return bar->findChild<QComboBox *>(QString("Combo%1").arg(id)); }
QToolButton *picker(QToolBar *bar) { return bar->findChild<QToolButton *>(QString("Control%1").arg(kColourPicker)); }

void showColour(QToolButton *button, const QColor &colour) {
  button->setProperty("colour", colour);
  QPixmap swatch(24, 14);
  swatch.fill(colour);
  QPainter(&swatch).drawRect(0, 0, 23, 13);
  button->setIcon(QIcon(swatch));
}

// The kit's palette with "Automatic" (black) above and "More Colors..."
// (the colour dialog) below, starting from the picker's colour.
QMenu *paletteMenu(QToolButton *button) {
  auto *menu = new console::ColourPopup(button, "Automatic", "More Colors...");
  menu->OnChosen = [button](const QColor &c) { ChoosePickerColour(button, c); };
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, button] { menu->SetCurrent(PickerColour(button)); });
  return menu;
}

void selectText(QComboBox *box, const QString &text) {
  if (box == nullptr || text.isEmpty() || box->currentText() == text) return;
  const int i = box->findText(text);
  if (i >= 0) box->setCurrentIndex(i);
}

}  // namespace

QColor PickerColour(QToolButton *button) {
  const QVariant v = button->property("colour");
  return v.isValid() ? v.value<QColor>() : QColor(0, 0, 0);
}

void ChoosePickerColour(QToolButton *button, const QColor &colour) {
  showColour(button, colour);
  CHtmlEditor *editor = CHtmlEditor::Current();
  if (editor == nullptr) return;
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X%02X%02X", colour.red(), colour.green(), colour.blue());
  editor->ApplyFontAttribute(canvas::FontAttribute::Colour, hex);
}

void WireTextToolBar(QToolBar *bar, std::function<void(bool open)> show) {
  if (bar == nullptr) return;
  QComboBox *face = combo(bar, kFaceCombo), *size = combo(bar, kSizeCombo);
  QToolButton *colour = picker(bar);
  if (face && face->count() == 0) face->addItems(QFontDatabase::families());
  if (size && size->count() == 0)
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) size->addItem(QString::number(s));
  if (face)
    QObject::connect(face, &QComboBox::activated, face, [face](int i) {
      CHtmlEditor *editor = CHtmlEditor::Current();
      if (editor == nullptr || i < 0) return;
      editor->ApplyFontAttribute(canvas::FontAttribute::Face, "\"" + face->itemText(i).toStdString() + "\"");
    });
  if (size)
    QObject::connect(size, &QComboBox::activated, size, [size](int i) {
      CHtmlEditor *editor = CHtmlEditor::Current();
      if (editor == nullptr || i < 0) return;
      editor->ApplyFontAttribute(canvas::FontAttribute::Size, std::to_string(size->itemText(i).toInt()));
    });
  if (colour) {
    showColour(colour, PickerColour(colour));
    colour->setPopupMode(QToolButton::InstantPopup);
    colour->setMenu(paletteMenu(colour));
  }
  // The hook outlives a bar that is gone (a frame closed, another made):
  // it then does nothing.
  CHtmlEditor::ToolBarHook() = [guard = QPointer<QToolBar>(bar), show = std::move(show)](CHtmlEditor *editor,
                                                                                        bool open) {
    QToolBar *bar = guard.data();
    if (bar == nullptr) return;
    if (show) show(open);
    UpdateTextToolBar(bar);
    if (editor == nullptr) return;
    const canvas::HtmlEditState &r = editor->Reported();
    selectText(combo(bar, kFaceCombo), QString::fromStdString(r.ReportedFace));
    if (r.ReportedSize > 0) selectText(combo(bar, kSizeCombo), QString::number(r.ReportedSize));
    if (QToolButton *p = picker(bar)) {
      const QColor c(platform::gdi::GetRValue(r.ReportedColor), platform::gdi::GetGValue(r.ReportedColor),
                     platform::gdi::GetBValue(r.ReportedColor));
      if (c != PickerColour(p)) showColour(p, c);
    }
  };
  UpdateTextToolBar(bar);
}

void ShowTextDefaults(QToolBar *bar, const std::string &face, int size, uint32_t colour) {
  if (bar == nullptr) return;
  selectText(combo(bar, kFaceCombo), QString::fromStdString(face));
  selectText(combo(bar, kSizeCombo), QString::number(size));
  if (QToolButton *p = picker(bar))
    showColour(p, QColor(platform::gdi::GetRValue(colour), platform::gdi::GetGValue(colour),
                         platform::gdi::GetBValue(colour)));
}

void UpdateTextToolBar(QToolBar *bar) {
  if (bar == nullptr) return;
  const bool open = CHtmlEditor::Current() != nullptr;
  if (QComboBox *c = combo(bar, kFaceCombo)) c->setEnabled(open);
  if (QComboBox *c = combo(bar, kSizeCombo)) c->setEnabled(open);
  if (QToolButton *p = picker(bar)) p->setEnabled(open);
}

}  // namespace shell
