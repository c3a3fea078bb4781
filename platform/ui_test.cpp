#include "platform/ui.h"
#include "platform/ui_message_box.h"

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/qt_app.h"

namespace ui = platform::ui;

namespace {

// Runs the GUI thread's event loop until `done` or `ms` pass.
template <typename Pred>
bool pumpUntil(Pred done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

struct Seen {
  uint32_t number = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  std::string payload;
  QThread *thread = nullptr;
  int count = 0;
};

class CustomWindow : public QObject {
 public:
  Seen seen;
  void customEvent(QEvent *event) override {
    if (event->type() != ui::WindowMessage::eventType()) return;
    auto *m = static_cast<ui::WindowMessage *>(event);
    seen.number = m->number();
    seen.lParam = m->lParam();
    ++seen.count;
    m->setResult(m->lParam() * 2);
  }
};

}  // namespace

TEST(WindowHandles, RegisteredObjectsGetDistinctHandlesThatDieWithThem) {
  kttest::qtApp();
  auto *a = new QObject;
  QObject b;
  const ui::WindowHandle ha = ui::registerWindow(a);
  const ui::WindowHandle hb = ui::registerWindow(&b);
  EXPECT_NE(ha, ui::kNoWindow);
  EXPECT_NE(ha, 0xFFFFFFFFu);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(ui::registerWindow(a), ha);  // registering again keeps the handle
  EXPECT_EQ(ui::handleOf(a), ha);
  EXPECT_EQ(ui::objectOf(hb), &b);
  EXPECT_TRUE(ui::IsWindow(ha));
  delete a;
  EXPECT_FALSE(ui::IsWindow(ha));
  EXPECT_FALSE(ui::PostMsg(ha, 6091, 0, 1));
  EXPECT_EQ(ui::SendMsg(ha, 6091, 0, 1), 0);
  ui::unregisterWindow(hb);
  EXPECT_FALSE(ui::IsWindow(hb));
  EXPECT_EQ(ui::handleOf(&b), ui::kNoWindow);
  EXPECT_FALSE(ui::IsWindow(ui::kNoWindow));
}

TEST(WindowMessages, PostFromWorkerArrivesOnWindowThreadWithOwnedPayload) {
  kttest::qtApp();
  QObject window;
  Seen seen;
  const auto h = ui::registerWindow(&window, [&](ui::WindowMessage &m) -> intptr_t {
    seen.number = m.number();
    seen.wParam = m.wParam();
    seen.lParam = m.lParam();
    if (m.payload().has_value()) seen.payload = std::any_cast<std::string>(m.payload());
    seen.thread = QThread::currentThread();
    ++seen.count;
    return 0;
  });
  std::thread worker([h] {
    std::string name = "Processor(_Total)";
    EXPECT_TRUE(ui::PostMsg(h, 9918, name.size(), 0, std::any(name)));
    name.assign("overwritten by the sender");  // the posted copy is the window's
  });
  worker.join();
  EXPECT_EQ(seen.count, 0);  // posted: nothing runs before the loop does
  ASSERT_TRUE(pumpUntil([&] { return seen.count == 1; }));
  EXPECT_EQ(seen.number, 9918u);
  EXPECT_EQ(seen.wParam, 17u);
  EXPECT_EQ(seen.payload, "Processor(_Total)");
  EXPECT_EQ(seen.thread, window.thread());
}

TEST(WindowMessages, SendFromWorkerWaitsForWindowThreadAndReturnsItsResult) {
  kttest::qtApp();
  QObject window;
  std::atomic<QThread *> handledOn{nullptr};
  const auto h = ui::registerWindow(&window, [&](ui::WindowMessage &m) -> intptr_t {
    handledOn = QThread::currentThread();
    EXPECT_TRUE(m.isSent());
    return m.lParam() + 1;
  });
  std::atomic<bool> returned{false};
  std::atomic<intptr_t> result{0};
  std::thread worker([&] {
    result = ui::SendMsg(h, 8910, 0, 41);
    returned = true;
  });
  // The sender blocks until the window's thread runs its loop.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  ASSERT_TRUE(pumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(handledOn.load(), window.thread());
}

TEST(WindowMessages, SendOnWindowThreadIsADirectCallAndCustomEventWorks) {
  kttest::qtApp();
  CustomWindow window;
  const auto h = ui::registerWindow(&window);
  EXPECT_EQ(ui::SendMsg(h, 7160, 0, 21), 42);  // no event loop needed
  EXPECT_EQ(window.seen.count, 1);
  EXPECT_TRUE(ui::PostMsg(h, 7160, 0, 1));
  ASSERT_TRUE(pumpUntil([&] { return window.seen.count == 2; }));
  EXPECT_EQ(window.seen.number, 7160u);
  EXPECT_EQ(window.seen.lParam, 1);
}

TEST(WindowMessages, TimedSendGivesUpAndASendToAWindowThatDiesIsReleased) {
  kttest::qtApp();
  auto *window = new QObject;
  std::atomic<int> handled{0};
  const auto h = ui::registerWindow(window, [&](ui::WindowMessage &) -> intptr_t {
    ++handled;
    return 5;
  });
  intptr_t result = -1;
  bool ok = true;
  std::thread timed([&] { ok = ui::SendMsgTimeout(h, 1, 0, 0, 100, &result); });
  timed.join();  // the GUI thread never ran its loop meanwhile
  EXPECT_FALSE(ok);
  EXPECT_EQ(result, -1);

  std::atomic<bool> released{false};
  std::atomic<intptr_t> late{-1};
  std::thread blocked([&] {
    late = ui::SendMsg(h, 2, 0, 0);
    released = true;
  });
  // Drop the window with the send still queued (the GUI thread runs no
  // loop meanwhile): the sender is let go with 0.
  QThread::msleep(100);
  delete window;
  blocked.join();
  EXPECT_TRUE(released.load());
  EXPECT_EQ(late.load(), 0);
  EXPECT_EQ(handled.load(), 0);
}

namespace {

class MemoryStore : public ui::DoNotAskStore {
 public:
  std::map<std::string, int32_t> values;
  bool read(std::string_view name, int32_t &value) override {
    auto it = values.find(std::string(name));
    if (it == values.end()) return false;
    value = it->second;
    return true;
  }
  void write(std::string_view name, int32_t value) override { values[std::string(name)] = value; }
};

// Answers the next box: ticks its check box when asked and clicks `button`.
void answerBox(QMessageBox::StandardButton button, bool tick, int *shown, std::string *text = nullptr) {
  kttest::onModal([=](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    ASSERT_NE(box, nullptr);
    ++*shown;
    if (text != nullptr) *text = box->text().toStdString();
    if (tick) {
      ASSERT_NE(box->checkBox(), nullptr);
      box->checkBox()->setChecked(true);
    }
    box->button(button)->click();
  });
}

}  // namespace

TEST(MessageBoxes, RememberedAnswerIsStoredAndHonoured) {
  kttest::qtApp();
  MemoryStore store;
  ui::setDoNotAskStore(&store);
  ui::MessageBoxOptions o;
  o.caption = "Note";
  o.text = "There are 2 Actions.<br>Would you like all Actions to be deleted as well?";
  o.style = ui::MB_YESNO | ui::MB_ICONQUESTION;

  int shown = 0;
  answerBox(QMessageBox::Yes, true, &shown);
  EXPECT_EQ(ui::AskWithDoNotAsk("MsgBoxFileNewActionDel", o, ui::DoNotAsk::RememberAnswer), ui::IDYES);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(store.values["MsgBoxFileNewActionDel"], 3);
  // Not shown again: the remembered Yes is the answer.
  EXPECT_EQ(ui::AskWithDoNotAsk("MsgBoxFileNewActionDel", o, ui::DoNotAsk::RememberAnswer), ui::IDYES);
  // A remembered No (value 1) and an OK/Cancel box's remembered Cancel.
  store.values["MsgBoxDeviceTargetDel"] = 1;
  EXPECT_EQ(ui::AskWithDoNotAsk("MsgBoxDeviceTargetDel", o, ui::DoNotAsk::RememberAnswer), ui::IDNO);
  o.style = ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION;
  answerBox(QMessageBox::Cancel, true, &shown);
  EXPECT_EQ(ui::AskWithDoNotAsk("MsgBoxResolveIP", o, ui::DoNotAsk::RememberAnswer), ui::IDCANCEL);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(store.values["MsgBoxResolveIP"], 1);
  EXPECT_EQ(ui::AskWithDoNotAsk("MsgBoxResolveIP", o, ui::DoNotAsk::RememberAnswer), ui::IDCANCEL);
  EXPECT_EQ(shown, 2);
  // Cancel of a Yes/No/Cancel box is never remembered; no tick stores nothing.
  o.style = ui::MB_YESNOCANCEL;
  answerBox(QMessageBox::Cancel, true, &shown);
  EXPECT_EQ(ui::AskWithDoNotAsk("MsgBoxChangeAlarmsHost", o, ui::DoNotAsk::RememberAnswer), ui::IDCANCEL);
  answerBox(QMessageBox::No, false, &shown);
  EXPECT_EQ(ui::AskWithDoNotAsk("MsgBoxChangeAlarmsHost", o, ui::DoNotAsk::RememberAnswer), ui::IDNO);
  EXPECT_EQ(shown, 4);
  EXPECT_EQ(store.values.count("MsgBoxChangeAlarmsHost"), 0u);
  ui::setDoNotAskStore(nullptr);
}

TEST(MessageBoxes, SuppressOnlyBoxStoresOneWhateverTheAnswer) {
  kttest::qtApp();
  MemoryStore store;
  ui::setDoNotAskStore(&store);
  ui::MessageBoxOptions o;
  o.caption = "Warning";
  o.text = "Element item/s are about to be deleted,<br>press OK to confirm.";
  o.style = ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION;
  int shown = 0;
  std::string text;
  answerBox(QMessageBox::Cancel, true, &shown, &text);
  EXPECT_EQ(ui::AskWithDoNotAsk("MsgBoxDelItems", o, ui::DoNotAsk::SuppressOnly), ui::IDCANCEL);
  EXPECT_EQ(text, o.text);
  EXPECT_EQ(store.values["MsgBoxDelItems"], 1);
  EXPECT_EQ(ui::AskWithDoNotAsk("MsgBoxDelItems", o, ui::DoNotAsk::SuppressOnly), ui::IDOK);
  EXPECT_EQ(shown, 1);
  // Any other value (the menu's 0, or 3) shows the box again.
  store.values["MsgBoxDelItems"] = 3;
  answerBox(QMessageBox::Ok, false, &shown);
  EXPECT_EQ(ui::AskWithDoNotAsk("MsgBoxDelItems", o, ui::DoNotAsk::SuppressOnly), ui::IDOK);
  EXPECT_EQ(shown, 2);
  // Without a store the box always shows and nothing is kept.
  ui::setDoNotAskStore(nullptr);
  answerBox(QMessageBox::Ok, true, &shown);
  EXPECT_EQ(ui::AskWithDoNotAsk("MsgBoxSaveWarning", o, ui::DoNotAsk::SuppressOnly), ui::IDOK);
  answerBox(QMessageBox::Ok, true, &shown);
  EXPECT_EQ(ui::AskWithDoNotAsk("MsgBoxSaveWarning", o, ui::DoNotAsk::SuppressOnly), ui::IDOK);
  EXPECT_EQ(shown, 4);
}

// Ctrl+C in a box puts its title, text and buttons on the clipboard, as a
// person copies a Windows box into a mail; the HTML kit's box gives its text
// without the markup.
TEST(MessageBoxes, CtrlCCopiesTheBox) {
  kttest::qtApp();
  struct Case {
    bool html;
    const char *text;
    const char *copied;
  } cases[] = {
      {false, "The store\n/x/user.db\ncannot be read.",
       "---------------------------\nKeltrane\n---------------------------\nThe store\n/x/user.db\ncannot be read.\n"
       "---------------------------\nOK\n---------------------------\n"},
      {true, "Line one<br><font color=red>a &amp; b</font>",
       "---------------------------\nKeltrane\n---------------------------\nLine one\na & b\n"
       "---------------------------\nOK\n---------------------------\n"},
      // A word joiner that keeps an OID on one line is not copied.
      {false, "Set (.\xE2\x81\xA0" "1.3.6.1.2.1.1.5.0, OCTETSTRING)?",
       "---------------------------\nKeltrane\n---------------------------\nSet (.1.3.6.1.2.1.1.5.0, OCTETSTRING)?\n"
       "---------------------------\nOK\n---------------------------\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    QGuiApplication::clipboard()->clear();
    kttest::onModal([](QWidget *w) {
      // A person presses the keys in the box once it has come up active.
      w->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(w));
      QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
      w->close();
    });
    ui::MessageBoxOptions o;
    o.text = c.text;
    o.caption = "Keltrane";
    o.html = c.html;
    ui::ShowMessageBox(o);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.copied);
  }
}

// A program's own QMessageBox (an about box, Qt's static boxes) copies
// itself on Ctrl+C too, once the program installed the copy for every box.
TEST(MessageBoxes, CtrlCCopiesEveryBoxOfTheProgram) {
  kttest::qtApp();
  ui::InstallCopyInEveryBox();
  QGuiApplication::clipboard()->clear();
  kttest::onModal([](QWidget *w) {
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
    w->close();
  });
  QMessageBox::critical(nullptr, "Failure Action Manager", "The new action could not be stored.");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "---------------------------\nFailure Action Manager\n---------------------------\nThe new action could "
            "not be stored.\n---------------------------\nOK\n---------------------------\n");
  // A box shown without waiting has it as well.
  QGuiApplication::clipboard()->clear();
  ui::MessageBoxOptions o;
  o.text = "Refused.";
  o.caption = "Keltrane Alerter";
  QPointer<QMessageBox> box = ui::ShowModelessMessageBox(o);
  ASSERT_NE(box, nullptr);
  box->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(box));
  QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "---------------------------\nKeltrane Alerter\n---------------------------\nRefused.\n"
            "---------------------------\nOK\n---------------------------\n");
  box->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return box == nullptr; }, 5000)) << "deleted when closed";
}

TEST(MessageBoxes, PlainBoxAnswersAndClosingCountsAsCancel) {
  kttest::qtApp();
  int shown = 0;
  answerBox(QMessageBox::Yes, false, &shown);
  EXPECT_EQ(ui::MessageBox(nullptr, "Overwrite?", "Question", ui::MB_YESNO), ui::IDYES);
  kttest::onModal([](QWidget *w) { w->close(); });
  EXPECT_EQ(ui::MessageBox(nullptr, "Go on?", "Question", ui::MB_OKCANCEL | ui::MB_ICONERROR), ui::IDCANCEL);
  EXPECT_EQ(ui::htmlEscape("<a&\"b\">"), "&lt;a&amp;&quot;b&quot;&gt;");
}
