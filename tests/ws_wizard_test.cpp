// The New Workspace wizard as an operator reaches it: Workspace > New
// Workspace Wizard in the real main frame, driven by clicks and typing. The
// probes and traces are fakes here that answer for loopback addresses (the
// real ones are tested over sockets in their own tests); the store, the
// canvas and the targets are real.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <condition_variable>
#include <map>
#include <filesystem>
#include <mutex>
#include <fstream>

#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/element_table.h"
#include "console/config/layout_test_support.h"
#include "console/config/target_record.h"
#include "console/config/workspace_store.h"
#include "console/grids/actions/avail_checks_grid.h"
#include "console/grids/grid_header_ctrl.h"
#include "console/grids/grid_messages.h"
#include "console/helpers/console_helpers.h"
#include "console/helpers/edit_lock.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/view_printing.h"
#include "console/wizards/newworkspace/ws_wizard.h"
#include "platform/registry.h"
#include "platform/ui_message_box.h"
#include "tests/console_frame.h"
#include "tests/cut_texts.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;
namespace fs = std::filesystem;

std::string selfPath() {
  char self[4096];
  const ssize_t size = readlink("/proc/self/exe", self, sizeof self - 1);
  return size > 0 ? std::string(self, static_cast<size_t>(size)) : std::string();
}

class LoopbackProber : public newws::HostProber {
 public:
  bool Probe(const std::string &address, const newws::ScanSnapshot &snapshot, const std::atomic<bool> &,
             newws::HostProbeRecord &out) override {
    if (address != "127.0.0.2" && address != "127.0.0.3") return false;
    out.Address = address;
    out.Hops = 1;
    out.Community = snapshot.Community;
    out.CheckResults.assign(snapshot.Checks.size(), 1);  // every ticked check passes
    if (address == "127.0.0.3") {
      out.Fqdn = "three.test";
      out.MacText = "AA:BB:CC:00:11:22";
    }
    return true;
  }
};

// The way out leaves by 127.0.0.2, then the trace meets an address outside.
class LoopbackTracer : public newws::RouteTracer {
 public:
  explicit LoopbackTracer(std::vector<std::string> *targets) : targets_(targets) {}
  void Trace(const std::string &target, const std::function<bool(bool, const std::string &)> &hop) override {
    targets_->push_back(target);
    if (hop(true, "127.0.0.2")) hop(true, "127.1.0.1");
  }

 private:
  std::vector<std::string> *targets_;
};

// Holds the threads that wait on it until released (as a probe or a hop
// waits for answers that do not come), for at most a minute.
struct Gate {
  std::mutex lock;
  std::condition_variable wake;
  bool released = false;
  void wait() {
    std::unique_lock<std::mutex> l(lock);
    wake.wait_for(l, std::chrono::seconds(60), [&] { return released; });
  }
  void release() {
    std::lock_guard<std::mutex> l(lock);
    released = true;
    wake.notify_all();
  }
};

class WsWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    home_ = root_.path() + "/home dir/";
    fs::create_directories(home_ + "ScriptsTargets/JScript");
    fs::copy_file(std::string(KT_SOURCE_DIR) + "/examples/ScriptsTargets/JScript/PING.js",
                  home_ + "ScriptsTargets/JScript/PING.js");
    ASSERT_NO_FATAL_FAILURE(config::testing::WriteHomeAndLabWorkspace(home_, 1000, 700));
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeDword("WizStatNoBlocks", 0);
    config::WriteSettingString("WizInternetHost", "127.9.9.9");
    EditLockFlags = 0;
  }
  void TearDown() override {
    console::CloseMainFrame(frame_);
    config::Model().Workspaces = {};
    platform::ui::setDoNotAskStore(nullptr);
  }
  void start() {
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 900, 700));
  }
  // The blocks page, then the hosts page's scan (see its test).
  void walkBlocksAndHosts(CWizStart *sheet);
  static void next(CWizStart *sheet) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->NextButton()->isEnabled(); }, 20000));
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
  }
  static void shot(QWidget *w, const char *name) {
    QDir().mkpath(KT_SCREENSHOT_DIR);
    EXPECT_TRUE(w->grab().save(QStringLiteral(KT_SCREENSHOT_DIR) + "/" + name));
  }

  kttest::TestRoot root_;
  std::string home_;
  AppNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(WsWizardTest, ScansTracesAndDrawsFromTheWorkspaceMenu) {
  InstallDoNotAskStore();
  start();
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  std::vector<std::string> traced;
  bool ran = false;
  kttest::onModal([&](QWidget *w) {
    auto *sheet = dynamic_cast<CWizStart *>(w);
    ASSERT_NE(sheet, nullptr) << w->metaObject()->className();
    ran = true;
    sheet->HostsPage()->Prober = std::make_shared<LoopbackProber>();
    sheet->RoutesPage()->MakeTracer = [&traced] { return std::make_unique<LoopbackTracer>(&traced); };
    EXPECT_EQ(sheet->ActiveIndex(), 0);
    EXPECT_EQ(sheet->windowTitle(), "Workspace Wizard");
    shot(sheet, "ws_wizard_start.png");
    next(sheet);

    // Blocks: a bad network is refused with the box's text, a good one added.
    CWizStartBlocks *blocks = sheet->BlocksPage();
    std::vector<std::string> boxes;
    blocks->Box = [&](const std::string &text, char) { boxes.push_back(text); };
    EXPECT_EQ(blocks->List()->count(), 0);  // WizStatNoBlocks 0: nothing proposed
    EXPECT_FALSE(sheet->NextButton()->isEnabled());
    QTest::keyClicks(blocks->AddressEdit(), "127.0.0.1");
    QTest::keyClicks(blocks->NetmaskEdit(), "255.255.255.248");
    QTest::mouseClick(sheet->findChild<QPushButton *>("1003"), Qt::LeftButton);
    ASSERT_EQ(boxes, std::vector<std::string>{"Not a valid network!"});
    blocks->AddressEdit()->clear();
    QTest::keyClicks(blocks->AddressEdit(), "127.0.0.0");
    QTest::mouseClick(sheet->findChild<QPushButton *>("1003"), Qt::LeftButton);
    ASSERT_EQ(blocks->List()->count(), 1);
    EXPECT_EQ(blocks->List()->item(0)->text(), "127.0.0.0(255.255.255.248)");
    blocks->CommunityEdit()->setText("sesame");
    // PING.js ticked as a check as well as chosen as the new ping host test.
    CAvailChecksGrid *scripts = blocks->Scripts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripts->GetItemCount() >= 1; }, 20000));
    int ping = -1;
    for (int r = 0; r < scripts->GetItemCount(); ++r)
      if (scripts->GetItemInfo(scripts->GetTreeItemAt(r))->GetItemText() == "PING.js") ping = r;
    ASSERT_GE(ping, 0);
    QTest::mouseClick(scripts->viewport(), Qt::LeftButton, {}, scripts->StateIconRect(ping).center());
    ASSERT_EQ(scripts->GetCheckedCount(), 1);
    // The entered block shows whole; the scripts' texts whole or in their
    // tooltips.
    EXPECT_TRUE(kttest::ExpectViewWholeOrTipped(*blocks->List(), "entered networks").empty());
    for (const std::string &t : kttest::ExpectGridWholeOrTipped(*scripts, "scripts")) std::printf("cut: %s\n", t.c_str());
    shot(sheet, "ws_wizard_blocks.png");
    // Return in the netmask field goes on as Next does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->NextButton()->isEnabled(); }, 20000));
    blocks->NetmaskEdit()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), blocks->NetmaskEdit());
    QTest::keyClick(blocks->NetmaskEdit(), Qt::Key_Return);

    // Hosts: the two answering addresses under their network.
    CWizStartHosts *hosts = sheet->HostsPage();
    ASSERT_EQ(sheet->ActiveIndex(), 2);
    // The scan's end: its status and the Next button it enables (bounded
    // only against a scan that never ends).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sheet->NextButton()->isEnabled() && hosts->Status()->text() == "Scan Complete"; }, 120000))
        << hosts->Status()->text().toStdString();
    CWizStartSuperGrid *grid = hosts->Grid();
    ASSERT_NE(grid->FindRow("127.0.0.0(255.255.255.248)"), nullptr);
    auto *three = grid->FindRow("127.0.0.3");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(grid->GetItemInfo(three)->GetSubItem(0), "three.test");
    EXPECT_EQ(grid->GetItemInfo(three)->GetSubItem(2), "sesame");
    EXPECT_EQ(grid->GetItemInfo(three)->GetSubItem(3), "No Response");
    EXPECT_EQ(grid->GetItemInfo(three)->GetSubItem(4), "Skipped");
    EXPECT_EQ(grid->GetItemInfo(three)->GetSubItem(5), "AA:BB:CC:00:11:22");
    shot(sheet, "ws_wizard_hosts.png");
    // "SNMP Community" and the rest whole: the columns as wide as their
    // captions and texts in the grid's font.
    for (const std::string &t : kttest::ExpectGridWholeOrTipped(*grid, "hosts")) ADD_FAILURE() << "cut: " << t;
    next(sheet);

    // Routes: the network next to us and the way out under it.
    ASSERT_EQ(sheet->ActiveIndex(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->NextButton()->isEnabled(); }, 20000));
    EXPECT_EQ(traced, std::vector<std::string>{"127.9.9.9"});
    const std::vector<newws::RouteRow> rows = sheet->RoutesPage()->Grid()->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Network, "127.0.0.0(255.255.255.248)");
    EXPECT_EQ(rows[1].Network, "0.0.0.0(0.0.0.0)");
    EXPECT_EQ(rows[1].ReachedThrough, "127.0.0.2");
    shot(sheet, "ws_wizard_routes.png");
    // "Reached Through" and the rest whole.
    for (const std::string &t : kttest::ExpectGridWholeOrTipped(*sheet->RoutesPage()->Grid(), "routes"))
      ADD_FAILURE() << "cut: " << t;
    next(sheet);

    ASSERT_EQ(sheet->ActiveIndex(), 4);
    EXPECT_EQ(sheet->NextButton()->text(), "Finish");
    EXPECT_EQ(sheet->FinishPage()->HostTest()->currentText(), "<New Ping Script>");
    shot(sheet, "ws_wizard_finish.png");
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
  });
  // Workspace > New Workspace Wizard.
  ASSERT_TRUE(frame_->Command(32777)->isEnabled());
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32777));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran && QApplication::activeModalWidget() == nullptr; }, 60000));
  QApplication::processEvents();

  // The drawn workspace: a bus, the exit router, the cloud and the host.
  const config::ElementTable &table = config::Model().Elements;
  int buses = 0, clouds = 0;
  const config::ElementSlot *router = nullptr, *host = nullptr;
  for (int32_t i = 0; i < table.SlotCount(); ++i) {
    const config::ElementSlot *s = table.Slot(i);
    if (s == nullptr || s->IsFree() || s->Workspace != canvas->Number()) continue;
    if (s->Type == config::kElementLine && s->IP == "127.0.0.0") ++buses;
    if (s->Type == config::kElementCloud) ++clouds;
    if (s->Type == config::kElementDevice && s->IP == "127.0.0.2") router = s;
    if (s->Type == config::kElementDevice && s->IP == "127.0.0.3") host = s;
  }
  EXPECT_EQ(buses, 1);
  EXPECT_EQ(clouds, 1);
  ASSERT_NE(router, nullptr);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->Picture, "Workstation");
  EXPECT_EQ(host->FQDN, "three.test");

  // Host tests: the ping script for the exit router and the host, on the
  // workspace, with the host test flag; once per host, though it is also a
  // ticked check.
  std::vector<std::string> tested;
  for (const config::TargetRecord &t : config::Model().Targets.Records)
    if (t.SourceType == config::kSourceScript) {
      EXPECT_EQ(config::TextOf(t.ScriptFile), home_ + "ScriptsTargets/JScript/PING.js");
      EXPECT_EQ(config::TextOf(t.ScriptLanguage), "JScript");
      EXPECT_EQ(config::TextOf(t.ScriptArgs[0]), "<host>");
      EXPECT_EQ(t.HostTest, 1);
      EXPECT_EQ(t.RefreshRate, 60000);
      EXPECT_EQ(t.Workspace, canvas->Number());
      tested.emplace_back(config::TextOf(t.Host));
    }
  std::sort(tested.begin(), tested.end());
  EXPECT_EQ(tested, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));

  // The files in the root's user data folder, none in the home folder: the
  // inputs (owner only) and the blocks.
  const std::string data = root_.path() + "/appdata/Keltrane/";
  EXPECT_EQ(CWizStart::RememberedFolder(), data);
  struct stat st {};
  ASSERT_EQ(stat((data + "WorkspaceWizard.kti").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(home_ + "WorkspaceWizard.kti"));
  EXPECT_FALSE(fs::exists(home_ + "WizBlocks.kti"));
  std::ifstream blocksFile(data + "WizBlocks.kti", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(blocksFile)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("0\t127.0.0.0(255.255.255.248)\t0\t", 0), 0u) << text;
  std::string stored;
  config::ReadSettingString("WizProbeCommunity", stored);
  EXPECT_EQ(stored, "sesame");
}

// Cancel while probes wait on their echoes (a probe that does not look at
// the cancel token, as an echo under way does not): the wizard closes at
// once and the console stays live; the probes end later on their own
// threads, and what they find reaches no window.
// Two roots of one build share its home folder; what the wizard remembers
// for the person of one (the networks typed, the community, the inputs file
// its Import starts from) stays with that root: the other root's wizard
// opens with none of it.
TEST_F(WsWizardTest, EachRootsWizardRemembersOnlyItsOwnInputs) {
  InstallDoNotAskStore();
  start();
  bool ran = false;
  kttest::onModal([&](QWidget *w) {
    auto *sheet = dynamic_cast<CWizStart *>(w);
    ASSERT_NE(sheet, nullptr);
    ran = true;
    sheet->HostsPage()->Prober = std::make_shared<LoopbackProber>();
    next(sheet);
    QTest::keyClicks(sheet->BlocksPage()->AddressEdit(), "127.0.0.0");
    QTest::keyClicks(sheet->BlocksPage()->NetmaskEdit(), "255.255.255.248");
    QTest::mouseClick(sheet->findChild<QPushButton *>("1003"), Qt::LeftButton);
    QTest::keyClick(sheet->BlocksPage()->CommunityEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(sheet->BlocksPage()->CommunityEdit(), "first-root");
    next(sheet);
    ASSERT_EQ(sheet->ActiveIndex(), 2);
    QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32777));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran && QApplication::activeModalWidget() == nullptr; }, 60000));
  const std::string firstData = root_.path() + "/appdata/Keltrane/";
  std::ifstream firstFile(firstData + "WorkspaceWizard.kti", std::ios::binary);
  const std::string firstText((std::istreambuf_iterator<char>(firstFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(firstText.find("127.0.0.0"), std::string::npos) << firstText;
  EXPECT_FALSE(fs::exists(home_ + "WorkspaceWizard.kti"));

  // Opened again, the wizard shows the network; deleted from the list, it
  // comes back from the remembered file through Import.
  ran = false;
  int remembered = -1, imported = -1;
  kttest::onModal([&](QWidget *w) {
    auto *sheet = dynamic_cast<CWizStart *>(w);
    ASSERT_NE(sheet, nullptr);
    next(sheet);
    QListWidget *list = sheet->BlocksPage()->List();
    remembered = list->count();
    ASSERT_EQ(remembered, 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QTest::mouseClick(sheet->findChild<QPushButton *>("1004"), Qt::LeftButton);
    ASSERT_EQ(list->count(), 0);
    kttest::onModal([&](QWidget *dialog) { kttest::choose(firstData + "WorkspaceWizard.kti")(dialog); });
    QTest::mouseClick(sheet->findChild<QPushButton *>("1005"), Qt::LeftButton);
    imported = list->count();
    if (imported == 1) {
      EXPECT_EQ(list->item(0)->text(), "127.0.0.0(255.255.255.248)");
    }
    ran = true;
    QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32777));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran && QApplication::activeModalWidget() == nullptr; }, 60000));
  EXPECT_EQ(imported, 1);
  console::CloseMainFrame(frame_);
  config::Model().Workspaces = {};

  // The second root: the same home folder, a store of its own, its console
  // a program of its own (SecondRootOfTheSameHome below).
  const std::string result = root_.path() + "/second-root.txt";
  setenv("KT_WS_SHARED_HOME", home_.c_str(), 1);
  setenv("KT_WS_RESULT", result.c_str(), 1);
  kttest::Child second(selfPath(), {"--gtest_filter=WsWizardTest.SecondRootOfTheSameHome"});
  unsetenv("KT_WS_SHARED_HOME");
  unsetenv("KT_WS_RESULT");
  ASSERT_EQ(second.wait(180000), 0) << second.output();
  std::map<std::string, std::string> seen;
  std::ifstream lines(result);
  for (std::string line; std::getline(lines, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
  ASSERT_FALSE(seen["root"].empty()) << second.output();
  EXPECT_NE(seen["root"], root_.path());
  EXPECT_EQ(seen["listed"], "0");
  EXPECT_EQ(seen["community"], "public");
  EXPECT_EQ(seen["import"], seen["root"] + "/appdata/Keltrane");
  EXPECT_EQ(seen["remembered"], "0");
  EXPECT_FALSE(fs::exists(home_ + "WorkspaceWizard.kti"));
}

// The second root's console of EachRootsWizardRemembersOnlyItsOwnInputs:
// its wizard's blocks page and the folder its Import opens, written to the
// file KT_WS_RESULT names. Skipped when run by itself.
TEST_F(WsWizardTest, SecondRootOfTheSameHome) {
  const char *shared = std::getenv("KT_WS_SHARED_HOME");
  const char *result = std::getenv("KT_WS_RESULT");
  if (shared == nullptr || result == nullptr) GTEST_SKIP() << "run by EachRootsWizardRemembersOnlyItsOwnInputs";
  ASSERT_NO_FATAL_FAILURE(config::testing::WriteHomeAndLabWorkspace(shared, 1000, 700));
  InstallDoNotAskStore();
  start();
  bool ran = false;
  std::string importFolder, shownCommunity;
  int listed = -1;
  kttest::onModal([&](QWidget *w) {
    auto *sheet = dynamic_cast<CWizStart *>(w);
    ASSERT_NE(sheet, nullptr);
    next(sheet);
    listed = sheet->BlocksPage()->List()->count();
    shownCommunity = sheet->BlocksPage()->CommunityEdit()->text().toStdString();
    // Import opens in the folder of this root's remembered inputs.
    kttest::onModal([&](QWidget *dialog) {
      if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
        importFolder = files->directory().absolutePath().toStdString();
        files->reject();
      }
    });
    QTest::mouseClick(sheet->findChild<QPushButton *>("1005"), Qt::LeftButton);
    ran = true;
    QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32777));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran && QApplication::activeModalWidget() == nullptr; }, 60000));
  std::ofstream(result) << "root=" << root_.path() << "\nlisted=" << listed << "\ncommunity=" << shownCommunity
                        << "\nimport=" << importFolder << "\nremembered="
                        << fs::exists(root_.path() + "/appdata/Keltrane/WorkspaceWizard.kti") << "\n";
}

TEST_F(WsWizardTest, CancelDuringTheScanClosesAtOnceAndTheProbesEndOnTheirOwn) {
  InstallDoNotAskStore();
  start();
  struct Stuck : newws::HostProber, Gate {
    std::atomic<int> running{0};
    bool Probe(const std::string &address, const newws::ScanSnapshot &, const std::atomic<bool> &,
               newws::HostProbeRecord &out) override {
      ++running;
      wait();
      out.Address = address;
      --running;
      return true;
    }
  };
  auto stuck = std::make_shared<Stuck>();
  bool ran = false;
  kttest::onModal([&](QWidget *w) {
    auto *sheet = dynamic_cast<CWizStart *>(w);
    ASSERT_NE(sheet, nullptr);
    ran = true;
    sheet->HostsPage()->Prober = stuck;
    sheet->HostsPage()->PoolSize = 16;
    next(sheet);
    QTest::keyClicks(sheet->BlocksPage()->AddressEdit(), "127.1.0.0");
    QTest::keyClicks(sheet->BlocksPage()->NetmaskEdit(), "255.255.0.0");
    QTest::mouseClick(sheet->findChild<QPushButton *>("1003"), Qt::LeftButton);
    next(sheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stuck->running.load() == 16; }, 20000));
    EXPECT_FALSE(sheet->NextButton()->isEnabled());
    EXPECT_FALSE(sheet->BackButton()->isEnabled());
    QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32777));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran && QApplication::activeModalWidget() == nullptr; }, 60000));
  // Closed while every probe still waits: nothing was joined on this thread.
  EXPECT_EQ(stuck->running.load(), 16);
  EXPECT_TRUE(frame_->isVisible());
  stuck->release();
  EXPECT_TRUE(QTest::qWaitFor([&] { return stuck->running.load() == 0; }, 20000));
}

TEST_F(WsWizardTest, CancelDuringTheRouteTraceClosesAtOnceAndTheTraceEndsOnItsOwn) {
  InstallDoNotAskStore();
  start();
  // A trace whose first hop waits until released, then goes on as long as
  // it is let.
  struct Stuck : newws::RouteTracer, Gate {
    std::atomic<bool> tracing{false}, ended{false}, askedOn{false};
    void Trace(const std::string &, const std::function<bool(bool, const std::string &)> &hop) override {
      tracing = true;
      wait();
      askedOn = hop(true, "127.0.0.2");
      ended = true;
    }
  };
  auto stuck = std::make_shared<Stuck>();
  bool ran = false;
  kttest::onModal([&](QWidget *w) {
    auto *sheet = dynamic_cast<CWizStart *>(w);
    ASSERT_NE(sheet, nullptr);
    ran = true;
    sheet->HostsPage()->Prober = std::make_shared<LoopbackProber>();
    // The tracer is shared with the test, which outlives the wizard.
    struct Forward : newws::RouteTracer {
      std::shared_ptr<Stuck> to;
      void Trace(const std::string &t, const std::function<bool(bool, const std::string &)> &hop) override {
        to->Trace(t, hop);
      }
    };
    sheet->RoutesPage()->MakeTracer = [stuck] {
      auto f = std::make_unique<Forward>();
      f->to = stuck;
      return f;
    };
    next(sheet);
    QTest::keyClicks(sheet->BlocksPage()->AddressEdit(), "127.0.0.0");
    QTest::keyClicks(sheet->BlocksPage()->NetmaskEdit(), "255.255.255.248");
    QTest::mouseClick(sheet->findChild<QPushButton *>("1003"), Qt::LeftButton);
    next(sheet);
    next(sheet);  // once the scan is complete
    ASSERT_EQ(sheet->ActiveIndex(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stuck->tracing.load(); }, 20000));
    EXPECT_TRUE(sheet->RoutesPage()->Discovering());
    EXPECT_FALSE(sheet->NextButton()->isEnabled());
    QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32777));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran && QApplication::activeModalWidget() == nullptr; }, 60000));
  // Closed while the hop still waits: nothing was joined on this thread.
  EXPECT_FALSE(stuck->ended.load());
  EXPECT_TRUE(frame_->isVisible());
  stuck->release();
  EXPECT_TRUE(QTest::qWaitFor([&] { return stuck->ended.load(); }, 20000));
  // The cancelled trace is told to stop at its next hop.
  EXPECT_FALSE(stuck->askedOn.load());
}

// The blocks page as an earlier run left it, and the shipped check script:
// the stored blocks are listed in the one form "network(mask)", whichever
// form they were stored in; every script row has its check box, also that of
// a script that does not suit the wizard (clock_check.js, greyed with its
// cause), and a click on it makes the script one of the scan's checks.
TEST_F(WsWizardTest, BlocksListInOneFormAndEveryScriptTakesAClickOnItsCheckBox) {
  fs::copy_file(std::string(KT_SOURCE_DIR) + "/examples/ScriptsTargets/JScript/clock_check.js",
                home_ + "ScriptsTargets/JScript/clock_check.js");
  reg::Key app;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
  app.writeDword("WizStatNoBlocks", 2);
  app.writeString("WizStatBlock0", "127.0.0.0 (255.255.255.248)");
  app.writeString("WizStatBlock1", "127.0.1.0(255.255.255.248)");
  InstallDoNotAskStore();
  start();
  bool ran = false;
  kttest::onModal([&](QWidget *w) {
    auto *sheet = dynamic_cast<CWizStart *>(w);
    ASSERT_NE(sheet, nullptr);
    ran = true;
    sheet->HostsPage()->Prober = std::make_shared<LoopbackProber>();
    // The sheet is cancelled however the checks end.
    walkBlocksAndHosts(sheet);
    QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32777));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran && QApplication::activeModalWidget() == nullptr; }, 60000));
}

void WsWizardTest::walkBlocksAndHosts(CWizStart *sheet) {
  next(sheet);
  CWizStartBlocks *blocks = sheet->BlocksPage();
  ASSERT_EQ(blocks->List()->count(), 2);
  EXPECT_EQ(blocks->List()->item(0)->text(), "127.0.0.0(255.255.255.248)");
  EXPECT_EQ(blocks->List()->item(1)->text(), "127.0.1.0(255.255.255.248)");

  CAvailChecksGrid *scripts = blocks->Scripts();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scripts->GetItemCount() == 2 && scripts->isVisible(); }, 20000));
  int clock = -1;
  for (int r = 0; r < scripts->GetItemCount(); ++r) {
    const CItemInfo *info = scripts->GetItemInfo(scripts->GetTreeItemAt(r));
    EXPECT_FALSE(scripts->StateIconRect(r).isEmpty()) << info->GetItemText() << " has no check box";
    if (info->GetItemText() == "clock_check.js") clock = r;
  }
  ASSERT_GE(clock, 0);
  EXPECT_NE(scripts->GetItemInfo(scripts->GetTreeItemAt(clock))->GetSubItem(3), "");  // greyed with its cause
  QTest::mouseClick(scripts->viewport(), Qt::LeftButton, {}, scripts->StateIconRect(clock).center());
  ASSERT_EQ(scripts->GetCheckedCount(), 1);
  shot(sheet, "ws_wizard_blocks_every_script.png");
  next(sheet);

  // The scan tries the ticked script: its column on the hosts page.
  ASSERT_EQ(sheet->ActiveIndex(), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->NextButton()->isEnabled(); }, 20000));
  ASSERT_EQ(sheet->Data().Checks.size(), 1u);
  EXPECT_EQ(fs::path(sheet->Data().Checks[0]).filename(), "clock_check.js");
  CWizStartSuperGrid *grid = sheet->HostsPage()->Grid();
  ASSERT_EQ(grid->GetColumnCount(), 8);
  EXPECT_EQ(grid->GetColumnCaption(7), "clock_check");
}

// The hosts grid's check columns follow the wizard's scripts in place: with
// three scripts it has 10 columns; renamed, fewer or more scripts change
// the titles and the count while the grid and its rows stay.
TEST(WsWizardGrids, CheckColumnsFollowTheScriptsInPlace) {
  kttest::qtApp();
  CWizStartSuperGrid grid(nullptr);
  ASSERT_EQ(grid.GetColumnCount(), 7);
  auto titles = [&] {
    std::vector<std::string> t;
    for (int c = 7; c < grid.GetColumnCount(); ++c) t.push_back(grid.GetColumnCaption(c));
    return t;
  };
  grid.UpdateCheckColumns({"/h/ScriptsTargets/JScript/PING.js", "/h/ScriptsTargets/Perl/disk.pl", "/h/x/a.b.vbs"});
  EXPECT_EQ(grid.GetColumnCount(), 10);
  EXPECT_EQ(titles(), (std::vector<std::string>{"PING", "disk", "a.b"}));
  EXPECT_EQ(grid.GetColumnWidth(8), 50);
  grid.AddNetworkRow("10.1.0.0(255.255.255.0)", 3);
  struct Case {
    std::vector<std::string> checks;
    std::vector<std::string> titles;
  };
  for (const Case &c : {Case{{"/s/PING.js", "/s/disk.pl"}, {"PING", "disk"}},  // the last one removed
                        Case{{"/s/load.js", "/s/disk.pl"}, {"load", "disk"}},  // renamed
                        Case{{"/s/load.js", "/s/disk.pl", "/s/mem.js", "/s/swap.js"}, {"load", "disk", "mem", "swap"}},
                        Case{{}, {}}}) {
    grid.UpdateCheckColumns(c.checks);
    EXPECT_EQ(grid.GetColumnCount(), 7 + static_cast<int>(c.checks.size()));
    EXPECT_EQ(titles(), c.titles);
    EXPECT_EQ(grid.GetColumnCaption(6), "MAC Address");
    EXPECT_NE(grid.FindRow("10.1.0.0(255.255.255.0)"), nullptr);
  }
}

// Writing the hosts grid back: the lowest hop count is over all the
// network's host rows, the next one above it over the checked hosts only
// (and the lowest again when none is above). Rows that repeat an earlier
// host's MAC address start unchecked.
TEST(WsWizardGrids, WriteBackHopCountsPerNetwork) {
  kttest::qtApp();
  CWizStartSuperGrid grid(nullptr);
  const std::string first = "10.1.0.0(255.255.255.0)", second = "10.2.0.0(255.255.255.0)";
  grid.AddNetworkRow(first, 0);
  grid.AddNetworkRow(second, 0);
  auto host = [&](const std::string &network, const char *address, int32_t hops, const char *mac) {
    newws::HostProbeRecord r;
    r.Address = address;
    r.Hops = hops;
    r.MacText = mac;
    grid.AddHostRow(r, network, false, 0);
  };
  host(first, "10.1.0.2", 2, "00:00:00:00:00:02");
  host(first, "10.1.0.3", 3, "00:00:00:00:00:03");
  host(first, "10.1.0.1", 1, "00:00:00:00:00:02");  // unchecked: the MAC of .2
  host(second, "10.2.0.4", 4, "00:00:00:00:00:02");  // both unchecked
  host(second, "10.2.0.6", 6, "00:00:00:00:00:03");
  newws::WizardScanData data;
  grid.WriteBack(data);
  ASSERT_EQ(data.Blocks.size(), 2u);
  EXPECT_EQ(data.Blocks[0].Hosts.size(), 2u);
  EXPECT_EQ(data.Blocks[0].LowestHops, 1);
  EXPECT_EQ(data.Blocks[0].NextHops, 2);
  EXPECT_TRUE(data.Blocks[1].Hosts.empty());
  EXPECT_EQ(data.Blocks[1].LowestHops, 4);
  EXPECT_EQ(data.Blocks[1].NextHops, 4);
}

// The text of a PDF file as pdftotext reads it ("" when it cannot).
std::string pdfText(const std::string &path) {
  QProcess p;
  p.start("pdftotext", {"-layout", QString::fromStdString(path), "-"});
  if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
}

// The blocks, hosts and routes pages print their grids through the view:
// the Print Preview of a grid's header menu asks the view with the page's
// window and kind (24, 17, 16); the preview's pages, printed into a PDF
// file, hold every row the grid shows.
TEST_F(WsWizardTest, EachGridPagePrintsItsRowsThroughTheView) {
  InstallDoNotAskStore();
  start();
  struct Printed {
    int32_t kind = -1;
    platform::ui::WindowHandle source = platform::ui::kNoWindow;
    std::string text;
  };
  std::vector<Printed> printed;
  view_->Printing().RunPreview = [&](QPrintPreviewDialog &dialog) {
    const std::string path =
        std::string(KT_SCREENSHOT_DIR) + "/ws_wizard_print_" + std::to_string(view_->Printing().Kind()) + ".pdf";
    QFile::remove(QString::fromStdString(path));
    {
      QPrinter pdf(QPrinter::HighResolution);
      pdf.setOutputFormat(QPrinter::PdfFormat);
      pdf.setOutputFileName(QString::fromStdString(path));
      emit dialog.paintRequested(&pdf);
    }
    printed.push_back({view_->Printing().Kind(), view_->Printing().SourceWindow(), pdfText(path)});
  };
  // Picks Print Preview from the grid's header menu by a click on its button.
  auto preview = [&](CSuperGridCtrl *grid) {
    const size_t before = printed.size();
    ASSERT_NE(grid->GridHeader(), nullptr);
    grid->GridHeader()->RunMenu = [](QMenu &, const QPoint &) { return gridid::kMenuPrintPreview; };
    auto *button = grid->GridHeader()->findChild<QToolButton *>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed.size() == before + 1; }, 20000));
  };
  // Every row's first cell (its first 12 characters, as a narrow column
  // cuts it) is in the printed text.
  auto expectRows = [](CSuperGridCtrl *grid, const std::string &text) {
    ASSERT_GE(grid->GetItemCount(), 1);
    for (int r = 0; r < grid->GetItemCount(); ++r) {
      const std::string cell = grid->GetItemInfo(grid->GetTreeItemAt(r))->GetItemText().substr(0, 12);
      EXPECT_NE(text.find(cell), std::string::npos) << cell << " in\n" << text;
    }
  };
  bool ran = false;
  kttest::onModal([&](QWidget *w) {
    auto *sheet = dynamic_cast<CWizStart *>(w);
    ASSERT_NE(sheet, nullptr);
    ran = true;
    sheet->HostsPage()->Prober = std::make_shared<LoopbackProber>();
    std::vector<std::string> traced;
    sheet->RoutesPage()->MakeTracer = [&traced] { return std::make_unique<LoopbackTracer>(&traced); };
    next(sheet);

    CWizStartBlocks *blocks = sheet->BlocksPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocks->Scripts()->GetItemCount() >= 1; }, 20000));
    preview(blocks->Scripts());
    EXPECT_EQ(printed.back().kind, 24);
    EXPECT_EQ(printed.back().source, blocks->Window());
    expectRows(blocks->Scripts(), printed.back().text);
    EXPECT_NE(printed.back().text.find("PING"), std::string::npos) << printed.back().text;

    QTest::keyClicks(blocks->AddressEdit(), "127.0.0.0");
    QTest::keyClicks(blocks->NetmaskEdit(), "255.255.255.248");
    QTest::mouseClick(sheet->findChild<QPushButton *>("1003"), Qt::LeftButton);
    next(sheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->NextButton()->isEnabled(); }, 20000));
    CWizStartHosts *hosts = sheet->HostsPage();
    preview(hosts->Grid());
    EXPECT_EQ(printed.back().kind, 17);
    EXPECT_EQ(printed.back().source, hosts->Window());
    expectRows(hosts->Grid(), printed.back().text);
    for (const char *cell : {"127.0.0.3", "three.test", "AA:BB:CC:00:11:22"})
      EXPECT_NE(printed.back().text.find(cell), std::string::npos) << cell << " in\n" << printed.back().text;
    // The page has the focus again once the printing ended.
    EXPECT_TRUE(hosts->Grid()->hasFocus() || hosts->isAncestorOf(QApplication::focusWidget()));

    next(sheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->NextButton()->isEnabled(); }, 20000));
    CWizStartRoutes *routes = sheet->RoutesPage();
    preview(routes->Grid());
    EXPECT_EQ(printed.back().kind, 16);
    EXPECT_EQ(printed.back().source, routes->Window());
    expectRows(routes->Grid(), printed.back().text);
    for (const char *cell : {"Networks", "Reached Through", "0.0.0.0(0.0.0.0)", "127.0.0.2"})
      EXPECT_NE(printed.back().text.find(cell), std::string::npos) << cell << " in\n" << printed.back().text;
    QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32777));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran && QApplication::activeModalWidget() == nullptr; }, 60000));
  EXPECT_EQ(printed.size(), 3u);
  view_->Printing().RunPreview = nullptr;
}

}  // namespace
}  // namespace console
