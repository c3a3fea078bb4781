// Why a target does not poll, between the real programs: KeltraneService is
// the aquirer app; the console's main frame runs in this process beside it
// (offscreen). A person adds two check scripts the script engine refuses (a
// syntax error in line 6) through the console's own Add Alarm and Add Graph
// wizards, with clicks and keys in the wizard's fields. A console started
// only after both failed shows the engine's reason in the Target List's Info
// of both rows and in their Properties; the failure is logged once, not
// again when the console's start and a person's Start (a click on the row,
// then on the list's button) try the aquirers again; and the person's Stop
// and Start say so in every row. A console started later shows every alarm
// target in its Alarms pane with its state, a failing one a person stopped
// among them. An SNMP target on a name that does not resolve (in a network
// namespace of the test's own, whose resolver asks a closed loopback port)
// says the name and what to do in the Target List, in Properties and in its
// Aquirer Status alike.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/config/aquirer_lists.h"
#include "console/config/console_model.h"
#include "console/config/target_record.h"
#include "console/grids/properties/live_state.h"
#include "console/panes/alarm_list_grid.h"
#include "console/panes/bottom_bar.h"
#include "console/panes/target_list_window.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/main_frame.h"
#include "console/wizards/add_wizard.h"
#include "console/wizards/add_wizard_core.h"
#include "platform/registry.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "tests/qt_widgets.h"
#include "tests/xproc_fixture.h"

namespace {


constexpr const char *kReason = "JScript compilation error [Line: 6]";

// Puts this test's thread, and so every program it starts next, in network
// and mount namespaces of its own: a loopback and nothing else, and a
// resolver that asks 127.0.0.1:53, where nothing listens, once, so that a
// name not in /etc/hosts fails at once and no query can leave the machine
// (no other interface exists there). False, with why, where the machine
// makes no namespace.
bool EnterClosedResolver(const std::string &folder, std::string &why) {
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    why = std::string("unshare: ") + std::strerror(errno);
    return false;
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = std::string("mount private: ") + std::strerror(errno);
    return false;
  }
  const std::pair<const char *, const char *> files[] = {
      {"/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n"},
      {"/etc/nsswitch.conf", "hosts: files dns\n"}};
  for (const auto &[system, text] : files) {
    const std::string own = folder + "/" + std::string(std::strrchr(system, '/') + 1);
    std::ofstream(own, std::ios::binary) << text;
    if (::mount(own.c_str(), system, nullptr, MS_BIND, nullptr) != 0) {
      why = std::string("bind ") + system + ": " + std::strerror(errno);
      return false;
    }
  }
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
  const bool up = s >= 0 && ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
  if (s >= 0) ::close(s);
  if (!up) why = std::string("loopback up: ") + std::strerror(errno);
  return up;
}

// The network interfaces this thread's namespace has (/proc/self/net/dev).
std::vector<std::string> Interfaces() {
  std::vector<std::string> out;
  std::ifstream dev("/proc/thread-self/net/dev");
  std::string line;
  for (int n = 0; std::getline(dev, line); ++n) {
    if (n < 2) continue;  // the two heading lines
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t first = line.find_first_not_of(' ');
    out.push_back(line.substr(first, colon - first));
  }
  return out;
}

class WhyXproc : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
    if (HasFatalFailure()) return;
    const std::string folder = root_.path() + "/home/ScriptsTargets";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    // A header the wizard reads (an alarm state and a graph value), then a
    // syntax error in line 6.
    script_ = folder + "/broken.js";
    std::ofstream(script_, std::ios::binary) << "//'^Descr: A check the engine refuses\n"
                                                "//'^OutArg0: Alarm, State\n"
                                                "//'^OutArg1: Graph, Value\n"
                                                "function TargetFunction(a1, a2, a3, a4, a5, a6) {\n"
                                                "  var x = 1;\n"
                                                "  return x +* ;\n"
                                                "}\n";
  }

  // --- a person's hand on the Add wizard ---
  static wizards::CWizAdd *wizard() { return dynamic_cast<wizards::CWizAdd *>(QApplication::activeModalWidget()); }
  static QWidget *page() { return wizard()->Page(wizard()->ActiveIndex()); }
  template <class W>
  static W *control(const char *id) {
    W *w = page()->findChild<W *>(id);
    EXPECT_NE(w, nullptr) << id << " on page " << wizard()->ActiveIndex();
    return w;
  }
  static bool next() {
    QPushButton *b = wizard()->NextButton();
    if (!QTest::qWaitFor([b] { return b->isEnabled(); }, 10000)) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
  }
  // A click on a radio button's indicator.
  static void tick(QRadioButton *r) { QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2)); }
  // The window manager's activation of the window a person works in (the
  // offscreen platform leaves the main frame active under a modal sheet).
  static void activate(QWidget *window) {
    if (QApplication::activeWindow() == window) return;
    window->activateWindow();
    if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 500))
      QApplication::setActiveWindow(window);
  }
  // A click into a field, Ctrl+A and the text typed through the focus.
  static void clickAndType(QLineEdit *e, const std::string &text) {
    activate(e->window());
    QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() / 2, e->height() / 2));
    ASSERT_TRUE(e->hasFocus()) << e->objectName().toStdString();
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    for (char c : text) QTest::keyClick(QApplication::focusWidget(), c);
  }
  // Runs `steps` once the wizard shows (it runs modally inside `act`); a
  // step that failed leaves it open, and it is cancelled.
  static bool runWizard(const std::function<void()> &act, const std::function<void()> &steps) {
    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (ran || wizard() == nullptr || !wizard()->isVisible()) return;
      ran = true;
      poll.stop();
      activate(wizard());
      steps();
      if (wizards::CWizAdd *w = wizard()) w->reject();
    });
    poll.start(5);
    act();
    return ran;
  }
  // The script pages as a person fills them for a new aquirer: the script
  // file typed, JScript chosen from the language list, the host typed and
  // the script's returned value of the wizard's kind taken.
  void scriptPages() {
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageScript);
    QRadioButton *fresh = nullptr;
    for (QRadioButton *r : page()->findChildren<QRadioButton *>())
      if (r->text().contains("New")) fresh = r;
    ASSERT_NE(fresh, nullptr);
    if (!fresh->isChecked()) tick(fresh);
    QLineEdit *file = control<QLineEdit>("1011");
    ASSERT_TRUE(QTest::qWaitFor([file] { return file->isEnabled(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(clickAndType(file, script_));
    auto *language = control<QComboBox>("1015");
    ASSERT_TRUE(kttest::openPopup(language));
    ASSERT_TRUE(kttest::clickPopupItem(language, "JScript"));
    ASSERT_TRUE(next());
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageScriptArgs);
    auto *returned = control<QComboBox>("1029");
    ASSERT_GE(returned->currentIndex(), 0) << "the script's header offers no value";
    ASSERT_NO_FATAL_FAILURE(clickAndType(control<QComboBox>("1033")->lineEdit(), "127.0.0.1"));
    ASSERT_TRUE(next());
  }
  // Ctrl+L in the main frame, the Add Alarm wizard with a script: the
  // target and its aquirer as the wizard stored them.
  std::pair<int32_t, int32_t> addScriptAlarm(const std::string &name) {
    bool finished = false;
    const auto ctrlL = [&] {
      frame_->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
      frame_->UpdateCommands();
      QTest::keyClick(frame_->windowHandle(), Qt::Key_L, Qt::ControlModifier);
    };
    const bool ran = runWizard(ctrlL, [&] {
      EXPECT_EQ(wizard()->windowTitle().toStdString(), "Add Alarm Wizard");
      tick(control<QRadioButton>("1002"));  // Script
      ASSERT_TRUE(next());
      ASSERT_NO_FATAL_FAILURE(scriptPages());
      ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageAlarmSettings);
      ASSERT_TRUE(next());
      ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageName);
      ASSERT_NO_FATAL_FAILURE(clickAndType(control<QLineEdit>("1025"), name));
      ASSERT_TRUE(next());  // Finish
      finished = QTest::qWaitFor([] { return wizard() == nullptr; }, 10000);
    });
    EXPECT_TRUE(ran && finished) << name;
    if (!ran || !finished) return {-1, -1};
    return {wizards::AddWizard().Slots[0].NewTargetId, wizards::AddWizard().Slots[0].Aquirer};
  }
  // Insert > Graph and a click on the canvas below the definition's graphs,
  // the Add Graph wizard with a script: the target and its aquirer.
  std::pair<int32_t, int32_t> addScriptGraph(const std::string &name) {
    CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
    EXPECT_NE(canvas, nullptr);
    if (canvas == nullptr) return {-1, -1};
    bool finished = false;
    const bool ran = runWizard(
        [&] {
          ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32959));  // Insert > Graph
          ASSERT_TRUE(QTest::qWaitFor([canvas] { return canvas->InsertMode(); }, 10000));
          ASSERT_TRUE(kttest::waitFrameSettled(*frame_, canvas));
          const double zoom = canvas->Zoom();
          QTest::mouseClick(canvas, Qt::LeftButton, {},
                            QPoint(int(300 * zoom) - canvas->ScrollX(), int(486 * zoom) - canvas->ScrollY()));
        },
        [&] {
          tick(control<QRadioButton>("1002"));  // Script
          ASSERT_TRUE(next());
          ASSERT_NO_FATAL_FAILURE(scriptPages());
          ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageGraphSettings);
          ASSERT_NO_FATAL_FAILURE(clickAndType(control<QLineEdit>("1023"), "100"));
          ASSERT_TRUE(next());
          ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageName);
          ASSERT_NO_FATAL_FAILURE(clickAndType(control<QLineEdit>("1025"), name));
          ASSERT_TRUE(next());
          ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageFinish);
          tick(control<QRadioButton>("1027"));  // no more targets
          ASSERT_NO_FATAL_FAILURE(clickAndType(control<QLineEdit>("1028"), name));
          ASSERT_TRUE(next());  // Finish
          finished = QTest::qWaitFor([] { return wizard() == nullptr; }, 10000);
        });
    EXPECT_TRUE(ran && finished) << name;
    if (!ran || !finished) return {-1, -1};
    return {wizards::AddWizard().Slots[0].NewTargetId, wizards::AddWizard().Slots[0].Aquirer};
  }

  // --- what the console shows ---
  // The Target List, opened from the Aquirer menu as a person opens it.
  console::CTargetList *targetList() {
    const auto find = []() -> console::CTargetList * {
      for (QWidget *w : QApplication::topLevelWidgets())
        for (QWidget *child : w->findChildren<QWidget *>())
          if (auto *list = dynamic_cast<console::CTargetList *>(child); list != nullptr && list->isVisible())
            return list;
      return nullptr;
    };
    if (console::CTargetList *list = find()) return list;
    EXPECT_TRUE(kttest::clickMenuCommand(*frame_, 32772));  // Aquirer > Target List
    console::CTargetList *list = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (list = find()) != nullptr; }, 10000)) << "no Target List";
    return list;
  }
  // The Target List's "State|Info" of each target row, by target id.
  std::map<int32_t, std::string> rows() {
    std::map<int32_t, std::string> out;
    console::CTargetList *list = targetList();
    if (list == nullptr) return out;
    console::CThreadGrid *grid = list->Grid();
    for (const config::TargetRecord &r : config::Model().Targets.Records) {
      const console::CSuperGridCtrl::CTreeItem *node = grid->FindTargetRow(r.TargetId);
      const console::CItemInfo *info = node == nullptr ? nullptr : grid->GetItemInfo(node);
      if (info == nullptr || info->GetSubItemCount() < 5) continue;
      out[r.TargetId] = info->GetSubItem(4) + "|" + info->GetSubItem(2);
    }
    return out;
  }
  // Waits until the row of `id` holds `text` in its "State|Info"; the
  // row as last seen.
  std::string rowHolding(int32_t id, const std::string &text, int ms = 30000) {
    std::string seen;
    (void)QTest::qWaitFor([&] { return (seen = rows()[id]).find(text) != std::string::npos; }, ms);
    return seen;
  }
  // In the Target List, a click on the target's row, then on the list's
  // button of `command` (CTargetList::kStop, kStart).
  void clickAquirer(int command, int32_t id) {
    console::CTargetList *list = targetList();
    ASSERT_NE(list, nullptr);
    console::CThreadGrid *grid = list->Grid();
    int row = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const auto *node = grid->FindTargetRow(id);
          for (int r = 0; node != nullptr && r < grid->GetItemCount(); ++r)
            if (grid->GetTreeItemAt(r) == node) row = r;
          return row != -1;
        },
        10000))
        << "no row of target " << id;
    activate(list->window());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->RowRect(row).center());
    QAction *action = list->Command(command);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return action->isEnabled(); }, 5000)) << "the command stays off";
    QToolButton *button = nullptr;
    for (QToolButton *b : list->findChildren<QToolButton *>())
      if (b->defaultAction() == action && b->isVisible()) button = b;
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The Properties' "Status|Info" of a target and its Aquirer Status, as
  // the Properties grid reads them.
  static console::properties::TargetLive props(int32_t id) {
    for (const config::TargetRecord &r : config::Model().Targets.Records)
      if (r.TargetId == id) return console::properties::LiveStateOf(r);
    return {};
  }
  // The rows of the bottom bar's Alarms pane as shown ("CELL|CELL|..."),
  // after a click on its tab.
  std::vector<std::string> alarmRows() {
    std::vector<std::string> out;
    for (QWidget *child : frame_->findChildren<QWidget *>()) {
      auto *bottom = dynamic_cast<console::CBottomBarWindow *>(child);
      if (bottom == nullptr) continue;
      QTabBar *tabs = bottom->Tabs();
      if (tabs->currentIndex() != console::CBottomBarWindow::kAlarmsTab)
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(console::CBottomBarWindow::kAlarmsTab).center());
      console::CAlarmListGrid *grid = bottom->AlarmGrid();
      for (int r = 0; r < grid->GetItemCount(); ++r) {
        const console::CItemInfo *info = grid->GetItemInfo(grid->GetTreeItemAt(r));
        if (info == nullptr) continue;
        std::string text = info->GetItemText();
        for (const std::string &cell : info->SubItems()) text += "|" + cell;
        out.push_back(text);
      }
      break;
    }
    return out;
  }
  // The Alarms pane's row whose title is `title` ("" when it has none).
  std::string alarmRow(const std::string &title) {
    for (const std::string &row : alarmRows())
      if (row.rfind(title + "|", 0) == 0) return row;
    return std::string();
  }
  // Waits until the Alarms pane's row of `title` holds `text`; the row as
  // last seen.
  std::string alarmRowHolding(const std::string &title, const std::string &text, int ms = 30000) {
    std::string seen;
    (void)QTest::qWaitFor([&] { return (seen = alarmRow(title)).find(text) != std::string::npos; }, ms);
    return seen;
  }
  static std::string joinedRows(const std::vector<std::string> &rows) {
    std::string out;
    for (const std::string &r : rows) out += r + "\n";
    return out;
  }
  // The Info part of a "State|Info".
  static std::string infoOf(const std::string &cells) {
    const size_t bar = cells.find('|');
    return bar == std::string::npos ? "" : cells.substr(bar + 1);
  }

  // --- the service's log ---
  std::string lines(const std::string &text) {
    std::string out;
    for (const std::string &l : log_->matching(text)) out += l;
    return out;
  }
  int failuresLogged(int32_t aquirer) {
    int n = 0;
    for (const std::string &l : log_->matching("AquirerProcScript, Aquirer " + std::to_string(aquirer) + " failed: "))
      n += l.rfind("Error\t", 0) == 0;
    return n;
  }
  int starts(int32_t aquirer) {
    return log_->count("AquirerProcScript, Starting Script for Aquirer " + std::to_string(aquirer) + "\n");
  }
  int exits(int32_t aquirer) { return log_->count("Exiting Scripting for Aquirer " + std::to_string(aquirer) + "\n"); }
  std::string failed(int32_t aquirer) {
    return "AquirerProcScript, Aquirer " + std::to_string(aquirer) + " failed: 80020101 (" + kReason;
  }

  // A console's main frame on the console's own neighbours (its wizards and
  // windows are the real ones), as a person starts the console.
  void openConsole() {
    consoles_.push_back(std::make_unique<console::AppNeighbours>());
    ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800, consoles_.back().get()));
  }

  std::string script_;
  std::vector<std::unique_ptr<console::AppNeighbours>> consoles_;  // outlive their frames
};

TEST_F(WhyXproc, AFailingScriptSaysWhyInAConsoleStartedAfterItAndIsLoggedOnce) {
  ASSERT_NO_FATAL_FAILURE(startService());
  // A person adds both targets in a console, then closes it.
  ASSERT_NO_FATAL_FAILURE(openConsole());
  const auto [alarmTarget, alarmAquirer] = addScriptAlarm("broken alarm");
  ASSERT_NE(alarmTarget, -1);
  const auto [graphTarget, graphAquirer] = addScriptGraph("broken graph");
  ASSERT_NE(graphTarget, -1);
  ASSERT_NE(alarmAquirer, graphAquirer);
  ASSERT_TRUE(log_->waitFor(failed(alarmAquirer), 30000)) << lines("Aquirer");
  ASSERT_TRUE(log_->waitFor(failed(graphAquirer), 30000)) << lines("Aquirer");
  closeFrame();
  // Both ended: nothing of them is left in a slot the console could read.
  ASSERT_TRUE(kttest::eventually([&] { return exits(alarmAquirer) >= 1 && exits(graphAquirer) >= 1; }, 30000));
  const int startsBefore = starts(alarmAquirer), exitsBefore = exits(alarmAquirer);

  // A console started now asks for its workspace's aquirers: both are tried
  // again and fail the same way.
  ASSERT_NO_FATAL_FAILURE(openConsole());
  ASSERT_TRUE(kttest::eventually([&] { return starts(alarmAquirer) > startsBefore; }, 30000));
  ASSERT_TRUE(kttest::eventually([&] { return exits(alarmAquirer) > exitsBefore; }, 30000));

  const std::string alarmRowShown = rowHolding(alarmTarget, kReason), graphRowShown = rowHolding(graphTarget, kReason);
  EXPECT_NE(infoOf(alarmRowShown).find(kReason), std::string::npos) << alarmRowShown;
  EXPECT_NE(infoOf(graphRowShown).find(kReason), std::string::npos) << graphRowShown;
  EXPECT_NE(props(alarmTarget).InfoText.find(kReason), std::string::npos) << props(alarmTarget).InfoText;
  EXPECT_NE(props(graphTarget).InfoText.find(kReason), std::string::npos) << props(graphTarget).InfoText;

  // A person's Start tries it again: the row keeps the reason, the log
  // says it once.
  const int startsNow = starts(alarmAquirer), exitsNow = exits(alarmAquirer);
  ASSERT_NO_FATAL_FAILURE(clickAquirer(console::CTargetList::kStart, alarmTarget));
  ASSERT_TRUE(kttest::eventually([&] { return starts(alarmAquirer) > startsNow; }, 30000));
  ASSERT_TRUE(kttest::eventually([&] { return exits(alarmAquirer) > exitsNow; }, 30000));
  EXPECT_NE(infoOf(rowHolding(alarmTarget, kReason)).find(kReason), std::string::npos);
  EXPECT_EQ(failuresLogged(alarmAquirer), 1);
  EXPECT_EQ(failuresLogged(graphAquirer), 1);

  // A person's Stop of a running aquirer (the default definition's first
  // target's) says so in its rows until the person's Start.
  const std::string stoppedWhy = "Stopped with \"Stop Aquirer\"";
  ASSERT_NO_FATAL_FAILURE(clickAquirer(console::CTargetList::kStop, 0));
  const std::string stopped = rowHolding(0, stoppedWhy, 20000);
  EXPECT_EQ(infoOf(stopped), stoppedWhy) << stopped;
  ASSERT_NO_FATAL_FAILURE(clickAquirer(console::CTargetList::kStart, 0));
  std::string started;
  EXPECT_TRUE(QTest::qWaitFor([&] { return infoOf(started = rows()[0]) != stoppedWhy; }, 20000)) << started;

  closeFrame();
  stopService();
}

// A console started later shows every alarm target in its Alarms pane
// (problems only, as it opens) with its state: the script the engine
// refused (its aquirer ended) and, once a person stopped it while it
// failed, the default definition's SNMP alarm on a loopback port where no
// agent answers, each with the state and text its other rows show.
TEST_F(WhyXproc, AConsoleStartedLaterShowsAStoppedFailingAlarmInItsAlarmsPane) {
  ASSERT_NO_FATAL_FAILURE(startService());
  const std::string stoppedWhy = "Stopped with \"Stop Aquirer\"";
  // The target id in a row's last cell.
  const auto idOf = [](const std::string &row) { return std::atoi(row.substr(row.rfind('|') + 1).c_str()); };

  int32_t snmpAlarm = -1;
  {
    // The console a person adds the script alarm in.
    ASSERT_NO_FATAL_FAILURE(openConsole());
    const auto [target, aquirer] = addScriptAlarm("broken alarm");
    ASSERT_NE(target, -1);
    ASSERT_TRUE(log_->waitFor(failed(aquirer), 30000)) << lines("Aquirer");
    ASSERT_TRUE(kttest::eventually([&] { return exits(aquirer) >= 1; }, 30000));
    const std::string broken = alarmRowHolding("broken alarm", kReason);
    EXPECT_EQ(broken.rfind("broken alarm|Stopped|", 0), 0u) << joinedRows(alarmRows());
    const std::string snmp = alarmRowHolding("snmpd answers", "|Failure|", 60000);
    ASSERT_NE(snmp.find("|Failure|"), std::string::npos) << joinedRows(alarmRows());
    snmpAlarm = idOf(snmp);
    // A person's Stop while it fails.
    ASSERT_NO_FATAL_FAILURE(clickAquirer(console::CTargetList::kStop, snmpAlarm));
    const std::string row = rowHolding(snmpAlarm, stoppedWhy, 20000);
    EXPECT_EQ(infoOf(row), stoppedWhy) << row;
    EXPECT_NE(alarmRowHolding("snmpd answers", stoppedWhy, 20000).find(stoppedWhy), std::string::npos)
        << joinedRows(alarmRows());
    closeFrame();
  }

  // A console started now shows both as the first did.
  ASSERT_NO_FATAL_FAILURE(openConsole());
  const std::string row = rowHolding(snmpAlarm, stoppedWhy, 20000);
  EXPECT_EQ(infoOf(row), stoppedWhy) << row;
  const std::string snmp = alarmRowHolding("snmpd answers", stoppedWhy, 20000);
  EXPECT_EQ(snmp.rfind("snmpd answers|Stopped|", 0), 0u) << joinedRows(alarmRows());
  const std::string broken = alarmRowHolding("broken alarm", kReason);
  EXPECT_EQ(broken.rfind("broken alarm|Stopped|", 0), 0u) << joinedRows(alarmRows());
  EXPECT_NE(broken.find(kReason), std::string::npos) << broken;
  closeFrame();
  stopService();
}

// An SNMP graph target of its own aquirer on `host`, written as the Add
// wizard writes one, beside the others. The wizard makes an SNMP target only
// from an object its walk of the agent listed, so it cannot make one on a
// name that does not resolve: a name that stopped resolving after the
// target was made is this record.
void AddSnmpTargetRecord(int32_t id, int32_t aquirer, const std::string &host) {
  config::TargetRecord first;
  ASSERT_EQ(config::ReadTargetRecord(0, first), 0);
  config::TargetRecord r;
  r.MasterId = -1;
  r.Workspace = first.Workspace;
  r.Role = 0;
  r.GraphType = 1;
  r.HistorySize = 360;
  r.TargetId = id;
  r.SourceType = config::kSourceSnmp;
  r.ValueKind = kSampleKindUInt64;
  r.RefreshRate = 1000;
  r.Timeout = 1000;
  r.AquirerId = aquirer;
  r.GraphId = -1;
  config::SetText(r.Host, host.c_str());
  config::SetText(r.Community, "public");
  config::SetText(r.ObjectId, ".1.3.6.1.2.1.1.3.0");
  config::SetText(r.Title, "unresolved");
  ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
  ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
  platform::registry::Key key;
  ASSERT_EQ(platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key),
            platform::registry::Status::Success);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(key.readBinary("ThreadIDs", bytes), platform::registry::Status::Success);
  std::vector<int32_t> ids(bytes.size() / sizeof(int32_t));
  std::memcpy(ids.data(), bytes.data(), ids.size() * sizeof(int32_t));
  ids.push_back(aquirer);
  key.writeBinary("ThreadIDs", ids.data(), ids.size() * sizeof(int32_t));
  key.writeDword("NumberThreads", static_cast<uint32_t>(ids.size()));
}

// An SNMP target on a host whose name does not resolve (the resolver asks a
// closed port on loopback in this test's own network namespace, which has no
// other interface): the Target List's Info, the Properties' Info and the
// Aquirer Status of a console beside the polling service all say the name
// and what to do, and the Aquirer Status does not say "Running" beside it.
TEST_F(WhyXproc, AHostThatDoesNotResolveSaysItsNameAndWhatToDoInInfoPropertiesAndStatus) {
  std::string why;
  if (!EnterClosedResolver(root_.path(), why)) GTEST_SKIP() << "no namespace here: " << why;
  // Nothing but the loopback: no look-up can leave this machine.
  ASSERT_EQ(Interfaces(), std::vector<std::string>{"lo"});
  constexpr const char *kName = "keltrane-no-such-host.invalid";
  constexpr int32_t kTarget = 80, kAquirer = 8;
  ASSERT_NO_FATAL_FAILURE(AddSnmpTargetRecord(kTarget, kAquirer, kName));
  const std::string said = std::string("the host name ") + kName + " does not resolve: check the name or the DNS server";

  ASSERT_NO_FATAL_FAILURE(startService());
  EXPECT_TRUE(log_->waitFor(said, 30000)) << lines("SNMP");
  ASSERT_NO_FATAL_FAILURE(openConsole());
  const std::string shown = rowHolding(kTarget, said);
  EXPECT_NE(infoOf(shown).find(said), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(0, shown.find('|')), "Not Polling") << shown;
  const console::properties::TargetLive live = props(kTarget);
  EXPECT_NE(live.InfoText.find(said), std::string::npos) << live.InfoText;
  EXPECT_EQ(live.AquirerText, "Not Polling") << live.AquirerText;

  closeFrame();
  stopService();
}

}  // namespace
