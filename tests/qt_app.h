// The one QApplication of a Qt test program, made on first use on the
// test's (main) thread. Tests run with QT_QPA_PLATFORM=offscreen (CTest
// sets it).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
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

// Runs `act` on the active modal window once it is shown (polling every
// 10 ms, for at most `ms`): the test's hand on a dialog that exec() shows.
inline void onModal(std::function<void(QWidget *)> act, int ms = 10000) {
  auto *timer = new QTimer;
  auto left = std::make_shared<int>(ms / 10);
  QObject::connect(timer, &QTimer::timeout, [timer, act, left]() {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) {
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

}  // namespace kttest
