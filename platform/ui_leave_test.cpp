#include "platform/ui_leave.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/ui_message_box.h"
#include "platform/ui_wizard_sheet.h"
#include "tests/qt_app.h"

namespace ui = platform::ui;

namespace {

class NoteKeeper : public ui::SettingsKeeper {
 public:
  NoteKeeper(std::string name, std::vector<std::string> &log) : name_(std::move(name)), log_(log) {}
  void SaveSettings() override { log_.push_back(name_); }

 private:
  std::string name_;
  std::vector<std::string> &log_;
};

TEST(SettingsKeepers, EveryLiveKeeperSavesOldestFirst) {
  std::vector<std::string> log;
  NoteKeeper a("a", log);
  {
    NoteKeeper gone("gone", log);
  }
  auto b = std::make_unique<NoteKeeper>("b", log);
  NoteKeeper c("c", log);
  ui::SaveKeptSettings();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  b.reset();
  log.clear();
  ui::SaveKeptSettings();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
}

// Runs `step` from the event loop every 20 ms until it returns true (or
// five seconds pass).
void pollFromTheLoop(std::function<bool()> step) {
  auto *timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    if (step()) timer->deleteLater();
  });
  QTimer::singleShot(5000, timer, &QObject::deleteLater);
  timer->start();
}

// A message box opened from a dialog: two nested loops. Ending them closes
// the box as its close would (its Escape answer), rejects the dialog, and
// both execs return, the inner one first.
TEST(EndModalLoops, ABoxOverADialogEndAsTheirClose) {
  kttest::qtApp();
  QDialog dialog;
  dialog.setWindowTitle("settings");
  int dialogResult = -2;
  int boxAnswer = -2;
  std::vector<std::string> order;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] {
      boxAnswer = ui::MessageBox(&dialog, "Save the changes first?", "Keltrane", ui::MB_YESNOCANCEL);
      order.push_back("box");
    });
    dialogResult = dialog.exec();
    order.push_back("dialog");
  });
  int ended = -1;
  pollFromTheLoop([&] {
    if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) == nullptr) return false;
    ended = ui::EndModalLoops();
    return true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 10000));
  EXPECT_EQ(boxAnswer, ui::IDCANCEL);
  EXPECT_EQ(dialogResult, QDialog::Rejected);
  EXPECT_EQ(order, (std::vector<std::string>{"box", "dialog"}));
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Nothing open: nothing to end.
  EXPECT_EQ(ui::EndModalLoops(), 0);
}

// A popup menu run with exec() (a context menu) is closed: exec returns
// without an action.
TEST(EndModalLoops, APopupMenuCloses) {
  kttest::qtApp();
  QMenu menu;
  menu.addAction("Delete");
  bool returned = false;
  QAction *chosen = menu.actions().front();
  QTimer::singleShot(0, [&] {
    chosen = menu.exec(QPoint(10, 10));
    returned = true;
  });
  pollFromTheLoop([] { return QApplication::activePopupWidget() != nullptr && ui::EndModalLoops() == 1; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return returned; }, 10000));
  EXPECT_EQ(chosen, nullptr);
}

// A box with no Cancel and no No (a single OK): its close answers OK.
TEST(EndModalLoops, AnOkBoxAnswersOk) {
  kttest::qtApp();
  int answer = -2;
  QTimer::singleShot(0, [&] { answer = ui::MessageBox(nullptr, "Aquirer Startup failed", "Error", ui::MB_OK); });
  pollFromTheLoop([] { return QApplication::activeModalWidget() != nullptr && ui::EndModalLoops() == 1; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer != -2; }, 10000));
  EXPECT_EQ(answer, ui::IDOK);
}

// A dialog that ignores its close (as a window that asks first would) is
// rejected all the same.
TEST(EndModalLoops, ADialogThatRefusesItsCloseIsRejected) {
  kttest::qtApp();
  class Stubborn : public QDialog {
   protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
  } dialog;
  int result = -2;
  QTimer::singleShot(0, [&] { result = dialog.exec(); });
  pollFromTheLoop([&] { return dialog.isVisible() && ui::EndModalLoops() == 1; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return result != -2; }, 10000));
  EXPECT_EQ(result, QDialog::Rejected);
}

// A wizard sheet hidden while its user picks on another window is still in
// its loop: that loop ends too. Once the program is leaving, a sheet's loop
// does not start. (Last in this file: leaving is for good.)
TEST(EndModalLoops, AHiddenWizardSheetEndsAndNoneStartsWhileLeaving) {
  kttest::qtApp();
  ui::WizardSheet sheet;
  sheet.AddPage(new ui::WizardPage("Pick", "Pick a point"));
  int result = -2;
  QTimer::singleShot(0, [&] { result = sheet.exec(); });
  // From the sheet's own loop: hidden as a page hides it, then ended.
  bool modalWhileHidden = true;
  int ended = -1;
  pollFromTheLoop([&] {
    if (sheet.isVisible()) {
      sheet.hide();
      return false;
    }
    if (!sheet.Running()) return false;
    modalWhileHidden = QApplication::activeModalWidget() != nullptr;
    ended = ui::EndModalLoops();
    return true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return result != -2; }, 10000));
  EXPECT_FALSE(modalWhileHidden);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(result, QDialog::Rejected);

  ui::BeginLeaving();
  EXPECT_TRUE(ui::Leaving());
  ui::WizardSheet next;
  next.AddPage(new ui::WizardPage("Pick", "Pick a point"));
  EXPECT_EQ(next.exec(), QDialog::Rejected);
  EXPECT_FALSE(next.isVisible());
}

}  // namespace
