#include "platform/ui_message_box.h"

#include <atomic>
#include <cstdlib>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QStringList>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "platform/html_text.h"

namespace platform::ui {

namespace {

std::atomic<DoNotAskStore *> g_store{nullptr};

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

struct ButtonSet {
  int ids[3];
  QMessageBox::StandardButton buttons[3];
  int count;
  int escape;  // the answer when the box is closed
};

ButtonSet buttonsOf(uint32_t style) {
  switch (style & 0xF) {
    case MB_OKCANCEL:
      return {{IDOK, IDCANCEL, 0}, {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::NoButton}, 2, IDCANCEL};
    case MB_YESNOCANCEL:
      return {{IDYES, IDNO, IDCANCEL}, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, 3, IDCANCEL};
    case MB_YESNO:
      return {{IDYES, IDNO, 0}, {QMessageBox::Yes, QMessageBox::No, QMessageBox::NoButton}, 2, IDNO};
    default:
      return {{IDOK, 0, 0}, {QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::NoButton}, 1, IDOK};
  }
}

QMessageBox::Icon iconOf(uint32_t style) {
  switch (style & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

namespace {

// The box's words as Ctrl+C copies them: title, text and buttons between
// dashed lines, as a Windows message box gives them.
QString copyText(const QMessageBox &box) {
  const QString rule = "---------------------------\n";
  const bool rich = box.textFormat() == Qt::RichText ||
                    (box.textFormat() == Qt::AutoText && Qt::mightBeRichText(box.text()));
  QString text = rich ? QTextDocumentFragment::fromHtml(box.text()).toPlainText() : box.text();
  text.remove(QString::fromUtf8(kWordJoiner));
  QStringList buttons;
  for (QAbstractButton *b : box.buttons()) buttons << b->text().remove('&');
  return rule + box.windowTitle() + "\n" + rule + text + "\n" + rule + buttons.join("   ") + "\n" + rule;
}

constexpr const char *kCopyAttached = "ktBoxCopy";

// Attaches the copy to every box when it is shown.
class BoxCopyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show)
      if (auto *box = qobject_cast<QMessageBox *>(watched)) AttachBoxCopy(box);
    return false;
  }
};

// Builds the box of `options`; the buttons' answers in `set`.
void buildBox(QMessageBox &box, const MessageBoxOptions &options, const ButtonSet &set) {
  box.setWindowTitle(qs(options.caption));
  box.setTextFormat(options.html ? Qt::RichText : Qt::PlainText);
  box.setText(qs(options.text));
  box.setIcon(iconOf(options.style));
  for (int i = 0; i < set.count; ++i) box.addButton(set.buttons[i]);
  int defaultIndex = 0;
  if (options.style & MB_DEFBUTTON2) defaultIndex = 1;
  if (options.style & MB_DEFBUTTON3) defaultIndex = 2;
  if (defaultIndex >= set.count) defaultIndex = 0;
  box.setDefaultButton(set.buttons[defaultIndex]);
  for (int i = 0; i < set.count; ++i) {
    if (set.ids[i] == set.escape) box.setEscapeButton(set.buttons[i]);
  }
  AttachBoxCopy(&box);
}

}  // namespace

void AttachBoxCopy(QMessageBox *box) {
  if (box == nullptr || box->property(kCopyAttached).toBool()) return;
  box->setProperty(kCopyAttached, true);
  // Qt's box copies itself only on Windows.
  auto *copy = new QShortcut(QKeySequence::Copy, box);
  QObject::connect(copy, &QShortcut::activated, box,
                   [box] { QGuiApplication::clipboard()->setText(copyText(*box)); });
}

void InstallCopyInEveryBox() {
  static BoxCopyFilter *filter = nullptr;
  if (filter != nullptr || QCoreApplication::instance() == nullptr) return;
  filter = new BoxCopyFilter(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(filter);
}

MessageBoxAnswer ShowMessageBox(const MessageBoxOptions &options) {
  QMessageBox box(options.owner);
  const ButtonSet set = buttonsOf(options.style);
  buildBox(box, options, set);
  QCheckBox *check = nullptr;
  if (!options.checkText.empty()) {
    check = new QCheckBox(qs(options.checkText));
    box.setCheckBox(check);  // the box owns it
  }
  box.exec();
  MessageBoxAnswer answer;
  answer.button = set.escape;
  QAbstractButton *clicked = box.clickedButton();
  for (int i = 0; i < set.count; ++i) {
    if (clicked != nullptr && clicked == box.button(set.buttons[i])) answer.button = set.ids[i];
  }
  answer.checked = check != nullptr && check->isChecked();
  return answer;
}

QMessageBox *ShowModelessMessageBox(const MessageBoxOptions &options) {
  auto *box = new QMessageBox(options.owner);
  buildBox(*box, options, buttonsOf(options.style));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
  box->raise();
  return box;
}

int MessageBox(QWidget *owner, std::string_view text, std::string_view caption, uint32_t style) {
  MessageBoxOptions options;
  options.owner = owner;
  options.text = std::string(text);
  options.caption = std::string(caption);
  options.style = style;
  return ShowMessageBox(options).button;
}

bool HasDisplay() {
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr) {
    const std::string_view name(platform);
    if (name.rfind("offscreen", 0) == 0 || name.rfind("minimal", 0) == 0) return false;
  }
  for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char *value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

void setDoNotAskStore(DoNotAskStore *store) { g_store.store(store); }
DoNotAskStore *doNotAskStore() { return g_store.load(); }

int AskWithDoNotAsk(std::string_view name, MessageBoxOptions options, DoNotAsk mode) {
  const ButtonSet set = buttonsOf(options.style);
  const int positive = set.ids[0];                                   // OK or Yes
  const int negative = (options.style & 0xF) == MB_OKCANCEL ? IDCANCEL : IDNO;
  DoNotAskStore *store = doNotAskStore();
  int32_t value = 0;
  if (store != nullptr && store->read(name, value)) {
    if (mode == DoNotAsk::SuppressOnly && value == 1) return positive;
    if (mode == DoNotAsk::RememberAnswer && (value & 1) != 0) return (value & 2) != 0 ? positive : negative;
  }
  options.html = true;
  if (options.checkText.empty()) {
    options.checkText = mode == DoNotAsk::RememberAnswer ? kRepeatCheckText : kDoNotShowCheckText;
  }
  const MessageBoxAnswer answer = ShowMessageBox(options);
  if (answer.checked && store != nullptr) {
    if (mode == DoNotAsk::SuppressOnly) {
      store->write(name, 1);
    } else if (answer.button == positive) {
      store->write(name, 3);
    } else if (answer.button == negative) {
      store->write(name, 1);
    }
  }
  return answer.button;
}

std::string htmlEscape(std::string_view text) { return platform::htmlEscape(text); }

}  // namespace platform::ui
