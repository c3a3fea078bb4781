// ktalerterdriver: the tray alerter Keltrane-Alerter run through its own
// entry (alerter::RunAlerter, what its main runs, leave path included), with
// a person's input given by QTest once its dialog is made. The first
// argument lists the steps, separated by ';', done in order:
//
//   state=TEXT  waits (up to 120 s) until the alerter's window shows the
//               state "Keltrane-Alerter (TEXT..." (TEXT its start), then
//               looks at the window with the state's balloon shown beside
//               it; prints "state TEXT"
//   menu        the tray menu walk: the menu opened by a right click on the
//               alerter's window and every entry of it but Exit clicked in
//               it; every window an entry opens looked at, again with each
//               of its number fields emptied (the reason shown), then every
//               button of it that opens something rather than closing it
//               clicked (the windows those open walked the same way), then
//               closed by its Cancel (a box by its escape answer or default
//               button); prints
//               "menu windows=N" (the windows looked at), then "menu end"
//   box=WHERE   waits (up to 120 s) for a window the alerter opens by itself
//               (the box of a failed log-on), then walks it as the menu's
//               windows are (WHERE names it), the service principal the
//               alerter is given on one line wherever the box names it;
//               prints "box end"
//   exit        prints "steps done", then Exit clicked in the tray menu: the
//               alerter ends through its own leave path
//
// Each look prints "window TITLE WxH+X+Y (WHERE)", photographs the window
// into the build's screenshots/alerter_walk_SCALE and prints what tests/
// window_texts.h says of its texts, and:
//   "balloon TITLE: TEXT not shown"  the state's balloon is not shown whole
//                          in the alerter's window while it lasts
//   "cut WHERE: "NAME" broken across lines"  the box breaks a line inside
//                          the principal it names
//   "open TITLE"           a window left open after its close
//   "failed: WHAT"         a step that could not be done (the driver ends)
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "alerter/alerter_main.h"
#include "alerter/alerter_tray.h"
#include "alerter/keltrane_alerter_dlg.h"
#include "platform/ui_number_field.h"
#include "platform/ui_screen_fit.h"
#include "tests/window_texts.h"

namespace {

using kttest::SayLine;

std::vector<std::string> gSteps;

bool fail(const std::string &why) {
  SayLine("failed: " + why);
  return false;
}

// Windows a person sees as windows: no menus, pop-ups or tooltips.
std::vector<QWidget *> shownWindows() {
  std::vector<QWidget *> out;
  for (QWidget *w : QApplication::topLevelWidgets()) {
    if (!w->isWindow() || !w->isVisible()) continue;
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop && type != Qt::SplashScreen) out.push_back(w);
  }
  return out;
}

alerter::CKeltraneAlerterDlg *findDialog() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *dialog = dynamic_cast<alerter::CKeltraneAlerterDlg *>(w)) return dialog;
  return nullptr;
}

console::NumberField *checkOf(QLineEdit *edit) {
  for (QObject *child : edit->children())
    if (auto *check = dynamic_cast<console::NumberField *>(child)) return check;
  return nullptr;
}

// A button that ends its window rather than opening something: the accept
// and reject answers of a button box (a box's buttons are all answers).
bool closesItsWindow(QAbstractButton *button) {
  if (qobject_cast<QMessageBox *>(button->window()) != nullptr) return true;
  auto *box = qobject_cast<QDialogButtonBox *>(button->parentWidget());
  if (box == nullptr) return false;
  switch (box->buttonRole(button)) {
    case QDialogButtonBox::HelpRole:
    case QDialogButtonBox::ActionRole:
    case QDialogButtonBox::ResetRole:
      return false;
    default:
      return true;
  }
}

class Walk {
 public:
  explicit Walk(alerter::CKeltraneAlerterDlg *dialog) : dialog_(dialog) {}

  bool run() {
    for (const std::string &step : gSteps) {
      bool ok = false;
      if (step.rfind("state=", 0) == 0) ok = state(step.substr(6));
      else if (step.rfind("box=", 0) == 0) ok = box(step.substr(4));
      else if (step == "menu") ok = menu();
      else if (step == "exit") ok = exitByMenu();
      else ok = fail("unknown step " + step);
      if (!ok) return false;
    }
    return true;
  }

 private:
  QWidget *trayWindow() const { return dialog_->tray().window(); }

  // The window, once the window manager framed it and its place and size
  // stayed the same for half a second (20 s at most).
  static void settle(QWidget *w) {
    const bool xcb = QApplication::platformName() == "xcb";
    QRect last;
    int still = 0;
    QElapsedTimer clock;
    clock.start();
    while (w->isVisible() && clock.elapsed() < 20000 && (still < 10 || (xcb && !platform::ui::Framed(w)))) {
      QTest::qWait(50);
      still = w->frameGeometry() == last ? still + 1 : 0;
      last = w->frameGeometry();
    }
  }

  void look(QWidget *w, const std::string &title, const std::string &where) {
    ++windows_;
    const auto *box = qobject_cast<QMessageBox *>(w);
    SayLine("window " + title + " " + kttest::RectText(kttest::FrameOf(w)) + " (" + where + ")" +
            (box != nullptr ? " \"" + box->text().left(80).replace('\n', ' ').replace('\r', ' ').toStdString() + "\"" : ""));
    photographer_.Take(w, title);
    kttest::WindowWhole(w, title);
    kttest::LabelsApart(w, title);
    // The alerter's settings are few and short: each field is as wide as
    // its text.
    kttest::FieldTextsAllShown(w, title);
  }

  bool state(const std::string &text) {
    const QString want = QString::fromStdString("Keltrane-Alerter (" + text);
    if (!QTest::qWaitFor([&] { return dialog_->tray().toolTip().startsWith(want); }, 120000))
      return fail("the alerter never showed \"" + text + "\"; it shows \"" + dialog_->tray().toolTip().toStdString() +
                  "\"");
    QWidget *window = trayWindow();
    if (window == nullptr) return fail("the alerter has no window of its own (a system tray)");
    settle(window);
    const std::string title = "alerter window " + text;
    look(window, title, "state");
    // The balloon, while it lasts, is shown whole beside the state.
    const QString balloon = dialog_->tray().balloon();
    bool shown = false;
    for (QLabel *label : window->findChildren<QLabel *>())
      shown = shown || (label->isVisible() && label->text().contains(balloon));
    if (!shown) SayLine("balloon " + title + ": " + balloon.toStdString() + " not shown");
    SayLine("state " + text);
    return true;
  }

  // Opens the tray menu as a person does: a right click on the alerter's
  // window (the window system's path, which makes the context menu event).
  QMenu *openMenu() {
    QWidget *window = trayWindow();
    QMenu *menu = dialog_->trayMenu();
    if (window == nullptr) return nullptr;
    window->activateWindow();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, QPoint(window->width() / 2, window->height() / 2));
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) return nullptr;
    return menu;
  }

  bool menu() {
    QMenu *menu = openMenu();
    if (menu == nullptr) return fail("the tray menu did not open on a right click");
    std::vector<QPointer<QAction>> entries;
    for (QAction *a : menu->actions())
      if (!a->isSeparator() && a->isVisible() && a->text() != "Exit") entries.push_back(a);
    menu->close();
    for (const QPointer<QAction> &a : entries) {
      if (a == nullptr) continue;
      const std::string name = "tray menu > " + a->text().toStdString();
      SayLine("entry " + name);
      clickAndWalk(
          [this, a] {
            QMenu *shown = openMenu();
            if (shown == nullptr) {
              fail("the tray menu did not open on a right click");
              return;
            }
            // A disabled entry does nothing: the menu is closed.
            if (a == nullptr || !a->isEnabled()) {
              shown->close();
              return;
            }
            QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(a).center());
          },
          name);
    }
    SayLine("menu windows=" + std::to_string(windows_));
    SayLine("menu end");
    return true;
  }

  // A window the alerter opens by itself (a failed log-on's box): waited
  // for, then walked as the menu's windows are.
  bool box(const std::string &where) {
    std::vector<QWidget *> before = shownWindows();
    QWidget *shown = nullptr;
    const auto fresh = [&] {
      for (QWidget *w : shownWindows())
        if (std::find(before.begin(), before.end(), w) == before.end()) shown = w;
      return shown != nullptr;
    };
    if (!QTest::qWaitFor(fresh, 120000)) return fail("no window of the alerter's own showed (" + where + ")");
    settle(shown);
    nameWhole(shown, dialog_->principalEdit()->text(), where);
    walkWindow(shown, where);
    SayLine("box end");
    return true;
  }

  // Where a label of `w` names `name`, the name lies on one line of it, as
  // the label breaks its lines at its width.
  static void nameWhole(QWidget *w, const QString &name, const std::string &where) {
    if (name.isEmpty()) return;
    QString pattern;
    for (const QChar c : name) pattern += QRegularExpression::escape(QString(c)) + "\\x{2060}?";
    const QRegularExpression named(pattern);
    for (QLabel *label : w->findChildren<QLabel *>()) {
      if (!label->isVisible() || !label->wordWrap()) continue;
      const QString text = label->text();
      const QRegularExpressionMatch found = named.match(text);
      if (!found.hasMatch()) continue;
      QTextLayout layout(text, label->font());
      QTextOption option;
      option.setWrapMode(QTextOption::WordWrap);
      layout.setTextOption(option);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->contentsRect().width());
        if (line.textStart() > found.capturedStart() && line.textStart() < found.capturedEnd())
          SayLine("cut " + where + ": \"" + name.toStdString() + "\" broken across lines");
      }
      layout.endLayout();
    }
  }

  bool exitByMenu() {
    SayLine("steps done");
    QMenu *menu = openMenu();
    if (menu == nullptr) return fail("the tray menu did not open on a right click");
    for (QAction *a : menu->actions())
      if (a->text() == "Exit") {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return true;
      }
    return fail("the tray menu has no Exit");
  }

  // Runs `click` (which may hold a modal window's own loop until it
  // closes) and walks every window shown since it, whichever loop runs.
  void clickAndWalk(const std::function<void()> &click, const std::string &where) {
    std::vector<QPointer<QWidget>> before;
    for (QWidget *w : shownWindows()) before.push_back(w);
    const auto fresh = [&before]() -> QWidget * {
      for (QWidget *w : shownWindows()) {
        bool old = false;
        for (const QPointer<QWidget> &b : before) old = old || b == w;
        if (!old) return w;
      }
      return nullptr;
    };
    bool busy = false;
    QElapsedTimer quiet;
    quiet.start();
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (busy) return;
      QWidget *w = fresh();
      if (w == nullptr) return;
      busy = true;
      before.push_back(w);
      walkWindow(w, where);
      busy = false;
      quiet.start();
    });
    watch.start();
    click();
    // Done once nothing new showed for 1.5 s and no walk runs.
    while (busy || quiet.elapsed() < 1500) QTest::qWait(50);
    watch.stop();
  }

  // A window an entry or button opened: looked at, again with each number
  // field emptied, its buttons that open something walked, then closed.
  void walkWindow(QWidget *w, const std::string &where) {
    settle(w);
    if (!w->isVisible()) return;
    const std::string title = kttest::TitleOf(w);
    look(w, title, where);
    for (QLineEdit *edit : w->findChildren<QLineEdit *>()) {
      if (!edit->isVisible() || !edit->isEnabled() || edit->window() != w || checkOf(edit) == nullptr) continue;
      const QString original = edit->text();
      edit->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(edit, Qt::Key_Delete);
      settle(w);
      look(w, title + " with " + kttest::NameOf(edit) + " emptied", where);
      QTest::keyClicks(edit, original);
      settle(w);
    }
    for (QAbstractButton *button : w->findChildren<QAbstractButton *>()) {
      if (!button->isVisible() || !button->isEnabled() || button->window() != w || closesItsWindow(button)) continue;
      const std::string name = where + " > " + title + " > " + button->text().remove('&').toStdString();
      QPointer<QAbstractButton> held(button);
      clickAndWalk(
          [held] {
            if (held != nullptr) QTest::mouseClick(held, Qt::LeftButton);
          },
          name);
    }
    close(w);
    if (!QTest::qWaitFor([w] { return !w->isVisible(); }, 8000)) {
      SayLine("open " + title);
      w->hide();
    }
  }

  // As a person closes it: a box by its escape answer or default button, a
  // dialog by its Cancel, any other window by its close.
  static void close(QWidget *w) {
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
      QAbstractButton *button = box->escapeButton();
      if (button == nullptr) button = box->defaultButton();
      if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().first();
      if (button != nullptr) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
      }
    }
    for (QDialogButtonBox *buttons : w->findChildren<QDialogButtonBox *>())
      for (QAbstractButton *button : buttons->buttons())
        if (buttons->buttonRole(button) == QDialogButtonBox::RejectRole && button->isVisible()) {
          QTest::mouseClick(button, Qt::LeftButton);
          return;
        }
    w->close();
  }

  alerter::CKeltraneAlerterDlg *dialog_;
  kttest::Photographer photographer_{KT_SCREENSHOT_DIR, "alerter_walk"};
  int windows_ = 0;
};

// Waits for the alerter's dialog, then does the steps inside the alerter's
// own loop.
void startSteps() {
  auto *timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    alerter::CKeltraneAlerterDlg *dialog = findDialog();
    if (dialog == nullptr) return;
    timer->stop();
    timer->deleteLater();
    Walk walk(dialog);
    if (!walk.run()) {
      std::fflush(nullptr);
      _exit(3);
    }
  });
  timer->start(50);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ktalerterdriver step[;step...]\n");
    return 2;
  }
  const std::string steps = argv[1];
  for (size_t at = 0; at <= steps.size();) {
    const size_t end = std::min(steps.find(';', at), steps.size());
    if (end > at) gSteps.push_back(steps.substr(at, end - at));
    at = end + 1;
  }
  qAddPreRoutine(startSteps);
  // The alerter takes no arguments: it is given its name alone.
  int one = 1;
  return alerter::RunAlerter(one, argv);
}
