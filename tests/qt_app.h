// The one QApplication of a Qt test program, made on first use on the
// test's (main) thread. Tests run with QT_QPA_PLATFORM=offscreen (CTest
// sets it).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kttest {

inline QApplication &qtApp() {
  static int argc = 1;
  static char name[] = "kttest";
  static char *argv[] = {name, nullptr};
  static QApplication *app = new QApplication(argc, argv);
  return *app;
}

// The modal window shown now, or null while a pop-up is open. A drop-down
// menu (a button's arrow menu, a context menu) opened over a dialog leaves
// that dialog the active modal window; a hand meant for the window the
// menu's command opens waits until the menu is gone, so it never takes the
// dialog under the menu (nor the menu itself).
inline QWidget *shownModal() {
  if (QApplication::activePopupWidget() != nullptr) return nullptr;
  QWidget *modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible() || modal->windowType() == Qt::Popup) return nullptr;
  return modal;
}

// Runs `act` on the active modal window once it is shown (polling every
// 10 ms, for at most `ms`): the test's hand on a dialog that exec() shows.
inline void onModal(std::function<void(QWidget *)> act, int ms = 10000) {
  auto *timer = new QTimer;
  auto left = std::make_shared<int>(ms / 10);
  QObject::connect(timer, &QTimer::timeout, [timer, act, left]() {
    QWidget *modal = shownModal();
    if (modal != nullptr) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    } else if (--*left <= 0) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

// Runs `act` and accepts every message box that shows while it runs,
// returning "<title>: <text>" of each. Nothing polls once `act` returns, so
// a box of a later step is never taken by this one.
inline std::vector<std::string> boxesDuring(const std::function<void()> &act) {
  auto texts = std::make_shared<std::vector<std::string>>();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [texts] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box != nullptr && box->isVisible()) {
      texts->push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
      box->accept();
    }
  });
  timer.start(5);
  act();
  return *texts;
}

// Runs `act` and answers the modal windows that show meanwhile, one step
// each in the order they show (a window beyond the steps is closed).
// Returns "<title>: <text>" of each message box and the object name of each
// other window. With `waitMs`, it goes on answering after `act` returns
// until every step was taken or the time ran out: for an `act` whose command
// runs later from the event loop (a posted message).
using ModalStep = std::function<void(QWidget *)>;
inline std::vector<std::string> answerModals(std::vector<ModalStep> steps, const std::function<void()> &act,
                                             int waitMs = 0) {
  std::vector<std::string> seen;
  QPointer<QWidget> last;
  size_t next = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget *modal = shownModal();
    if (modal == nullptr || modal == last.data()) return;
    last = modal;
    if (auto *box = qobject_cast<QMessageBox *>(modal))
      seen.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
    else
      seen.push_back(modal->objectName().toStdString());
    if (next < steps.size()) steps[next++](modal);
    else modal->close();
  });
  timer.start(5);
  act();
  if (waitMs > 0) {
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
      if (next >= steps.size() || waited.hasExpired(waitMs)) loop.quit();
    });
    look.start(5);
    loop.exec();
  }
  return seen;
}
// A message box's button pressed.
inline ModalStep press(QMessageBox::StandardButton button) {
  return [button](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(button)->click(); };
}
// A file dialog's file chosen (as typed into its name field) and accepted.
// selectFile() moves to the file's folder but leaves the name field alone
// once that field has the keyboard focus (a dialog already activated), so
// the name is also typed into the field itself.
inline ModalStep choose(const std::string &path) {
  return [path](QWidget *w) {
    auto *d = qobject_cast<QFileDialog *>(w);
    const QString file = QString::fromStdString(path);
    d->selectFile(file);
    if (auto *name = d->findChild<QLineEdit *>("fileNameEdit")) name->setText(QFileInfo(file).fileName());
    static_cast<QDialog *>(d)->accept();  // QFileDialog's own accept checks the name
  };
}

}  // namespace kttest
