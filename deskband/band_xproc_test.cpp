// The desk band with the real monitoring service: the band host (here the
// test itself, with the module loaded by its class id) joins as app kind 3,
// draws the chosen graph from the service's rings and shows its tooltip; it
// takes the aquirer role when the service leaves, keeps polling, and hands
// the role back when it leaves itself. And the host program BandrowHost
// alone: registration written and removed, the band as the only app, the
// debug file when the switch is on.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolTip>

#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "core/pipes.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "deskband/band_host_refusal.h"
#include "deskband/band_host_site.h"
#include "logger/daily_log.h"
#include "platform/clock.h"
#include "platform/com_inproc.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/eventually.h"
#include "tests/log_reader.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

namespace reg = platform::registry;
namespace com = platform::com;
using kttest::Child;

const com::Guid kBand = *com::parseGuid("{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0A}");
constexpr uint32_t kSeriesColour = 0x0000FF;  // red, as COLORREF
constexpr int32_t kGraph = 7;

std::string modulePath() { return kttest::binPath("libBandrow.so"); }
std::string debugFile() {
  return platform::paths::join(platform::paths::join(platform::paths::dataFolder(), "Logs"), "KeltraneBand-debug.txt");
}
bool exists(const std::string &path) { return std::ifstream(path).good(); }

bool pumpUntil(const std::function<bool()> &ok, int ms) {
  QElapsedTimer t;
  t.start();
  while (!ok()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  return true;
}

int slotOfKind(uint8_t kind) {
  SharedAppTable *t = GetSharedAppTable();
  for (int i = 0; i < 8; ++i)
    if (t->AppWindow[i] != 0 && t->AppType[i] == kind) return i;
  return -1;
}

class BandXproc : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedAppTableForTesting();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", root_.path() + "/home/");
    app.writeDword("LogSettingsDebugEnabled", 1);
    platform::paths::ensureFolder(platform::paths::join(platform::paths::dataFolder(), "Logs"));
    log_ = std::make_unique<kttest::LogReader>();
    ASSERT_TRUE(log_->valid());
  }

  // The default definition, with its available-memory target put on graph 7
  // (bars in the series colour) and graph 7 chosen for the band, as the
  // console's "Set As Band" leaves the store. Returns the target's id.
  int32_t defineBandGraph() {
    Child load("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
    EXPECT_EQ(load.wait(), 0) << load.output();
    // The layout brings its own log settings: the debug lines are wanted here.
    reg::Key app;
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app);
    app.writeDword("LogSettingsDebugEnabled", 1);
    reg::Key cur;
    EXPECT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
    int32_t memory = -1;
    for (int32_t id = 0; id < 20 && memory == -1; ++id) {
      config::TargetRecord r;
      r.GraphId = -2;
      config::ReadTargetRecord(id, r, &cur);
      if (config::TextOf(r.Title) == "Available memory" && r.Role == 0) {
        memory = id;
        r.GraphId = kGraph;
        r.LineColor = kSeriesColour;
        r.MarkType = 1;
        auto bytes = config::SerializeTargetRecord(r);
        cur.writeBinary("Target" + std::to_string(id), bytes.data(), static_cast<uint32_t>(bytes.size()));
      }
    }
    config::GraphRecord g;
    g.GraphID = kGraph;
    config::SetText(g.Name, "Memory");
    g.XScale = 4.0f;  // 4 pixels a sample
    g.YScale = 1.0f;
    g.YMaxAuto = 1;
    g.YMinAuto = 1;
    g.BackColor = 0xFFFFFF;
    g.WinBackColor = 0xFFFFFF;
    config::WriteGraphRecord(g, kGraph, &cur);
    config::AddGraphId(kGraph, &cur);
    cur.writeDword("BandGraphID", kGraph);
    return memory;
  }

  std::unique_ptr<Child> startService() {
    const int before = log_->count("ServiceExecutionThread: Service is up and running.");
    auto c = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
    EXPECT_EQ(log_->waitForCount("ServiceExecutionThread: Service is up and running.", before + 1, 30000), before + 1);
    return c;
  }

  kttest::TestRoot root_;
  std::unique_ptr<kttest::LogReader> log_;
};

// The series colour in the graph's lowest row near its right edge (the bar
// control takes the last 3 columns); the far left has no samples yet.
int seriesColumns(const QImage &image) {
  int n = 0;
  const int y = image.height() - 2;
  for (int x = image.width() - 40; x < image.width() - 3; ++x)
    if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000) ++n;
  return n;
}

TEST_F(BandXproc, JoinsDrawsTheServicesRingsTakesAndHandsBackTheAquirerRole) {
  const int32_t memory = defineBandGraph();
  ASSERT_NE(memory, -1);
  auto service = startService();
  const int serviceSlot = slotOfKind(2);
  ASSERT_NE(serviceSlot, -1);

  // Registration, as regsvr32 would write it.
  ASSERT_EQ(com::registerServer(modulePath()), com::kSOk);
  EXPECT_EQ(com::serverLibraryOf(com::toString(kBand)), modulePath());
  {
    reg::Key k;
    EXPECT_EQ(reg::openKey(reg::Hive::Machine,
                           "SOFTWARE\\Classes\\CLSID\\{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0A}\\Implemented "
                           "Categories\\{00021492-0000-0000-C000-000000000046}",
                           k),
              reg::Status::Success);
    std::string threading;
    reg::openKey(reg::Hive::Machine, "SOFTWARE\\Classes\\CLSID\\{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0A}\\InprocServer32", k);
    k.readString("ThreadingModel", threading);
    EXPECT_EQ(threading, "Apartment");
  }

  kttest::qtApp();
  auto host = std::make_unique<band::BandHost>();
  std::string error;
  ASSERT_TRUE(host->open(kBand, 200, 40, &error)) << error;
  QWidget *window = host->bandWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pumpUntil([] { return slotOfKind(3) != -1; }, 30000));
  const int bandSlot = slotOfKind(3);
  EXPECT_EQ(GetSharedAppTable()->AquirerApp, serviceSlot);
  EXPECT_TRUE(log_->waitFor("TargetsShutdown", 1) == false);

  // The graph fills with the series colour from the right as samples come.
  QImage shot;
  EXPECT_TRUE(pumpUntil([&] {
    shot = window->grab().toImage();
    return seriesColumns(shot) >= 1;
  }, 45000));
  shot.save(QString::fromStdString(std::string(KT_BIN_DIR) + "/../band_service.png"));
  EXPECT_GE(seriesColumns(shot), 1);
  EXPECT_EQ(shot.pixel(2, shot.height() - 2) & 0xFFFFFF, 0xFFFFFFu);  // no samples that far back
  EXPECT_EQ(shot.size(), QSize(200, 40));

  // The tooltip once the pointer rests 12 pixels left of the right edge.
  const QPoint local(window->width() - 12, window->height() / 2);
  QCursor::setPos(window->mapToGlobal(local));
  QTest::mouseMove(window, local);
  QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(window->mapToGlobal(local)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window, &move);
  ASSERT_TRUE(pumpUntil([] { return QToolTip::isVisible(); }, 5000));
  const int64_t now = platform::clock::wallTime();
  const std::string tip = QToolTip::text().toStdString();
  auto expected = [&](int64_t at) {
    const int64_t moment = at - 60;  // 12 columns of 5000 ms
    return std::string("<a><icon idres=128 width=16 height=16 hotstyle></a><center><h3><font "
                       "color=#000000>Memory</font></h3><br><hr color=black></center><table>") +
           "<tr><td><b>Target 0</b></td><td><font color=#ff0000>Available memory</font></td><td>(Running)</td></tr>" +
           "<tr><td><b>Recording</b></td><td>Active</td></tr>" +
           "<tr><td><b>Showing</b></td><td>16 Mins 40 Secs</td></tr>" +
           "<tr><td><b>Pnt Back</b></td><td>1 Mins 0 Secs</td></tr>" + "<tr><td><b>Time at Pnt</b></td><td>" +
           platform::clock::timeText(moment) + " " + platform::clock::shortDate(moment) + "</td></tr></table>";
  };
  EXPECT_TRUE(tip == expected(now) || tip == expected(now - 1) || tip == expected(now - 2)) << tip;

  // The console clears the band's graph and says so (item change of kind 6):
  // the band reloads and shows the splash; choosing the graph again brings
  // the series back.
  auto chooseGraph = [](int32_t graph) {
    reg::Key cur;
    reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur);
    cur.writeDword("BandGraphID", static_cast<uint32_t>(graph));
    ktcore::ServerPipeClient::instance().send(ktcore::buildItemDirty(6, -1, 0));
  };
  chooseGraph(-1);
  EXPECT_TRUE(pumpUntil([&] {
    shot = window->grab().toImage();
    return seriesColumns(shot) == 0 && (shot.pixel(1, 1) & 0xFFFFFF) == 0xFFFFFF;
  }, 15000));
  EXPECT_TRUE(log_->waitFor("ItemDirty by App"));
  chooseGraph(kGraph);
  EXPECT_TRUE(pumpUntil([&] {
    shot = window->grab().toImage();
    return seriesColumns(shot) >= 1;
  }, 20000));

  // The service leaves: the band becomes the aquirer app and polling goes on.
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0);
  EXPECT_TRUE(pumpUntil([&] { return GetSharedAppTable()->AquirerApp == bandSlot; }, 30000));
  EXPECT_TRUE(log_->waitFor("OpenServerPipe by App")) << [&] { std::string all; for (auto &l : log_->matching("Client")) all += l + "\n"; return all.substr(all.size() > 8000 ? all.size() - 8000 : 0); }();
  EXPECT_TRUE(log_->waitFor("PipeRequestAquirerReconnectAllClients by App"));
  int32_t seq = -1;
  ASSERT_TRUE(pumpUntil([&] { return CTargets::TargetIDtoSeq(1, &memory, &seq) == 1; }, 20000));
  SampleValueStruct sample{};
  uint32_t firstTick = 0;
  CTargets::PullValueV2(sample, firstTick, seq, 0);
  EXPECT_TRUE(pumpUntil([&] {
    uint32_t tick = 0;
    return CTargets::PullValueV2(sample, tick, seq, 0) == 0 && tick != firstTick;
  }, 20000));
  EXPECT_TRUE(pumpUntil([&] {
    shot = window->grab().toImage();
    return seriesColumns(shot) >= 1;
  }, 20000));
  shot.save(QString::fromStdString(std::string(KT_BIN_DIR) + "/../band_promoted.png"));

  // The service comes back under the band, and takes the role again when
  // the band leaves.
  service = startService();
  const int back = slotOfKind(2);
  EXPECT_EQ(GetSharedAppTable()->AquirerApp, bandSlot);
  EXPECT_TRUE(host->close());
  host.reset();
  EXPECT_TRUE(pumpUntil([&] { return GetSharedAppTable()->AquirerApp == back; }, 30000));
  EXPECT_TRUE(pumpUntil([] { return slotOfKind(3) == -1; }, 10000));
  EXPECT_TRUE(log_->waitFor("TargetsShutdown: Starting Shutdown."));
  EXPECT_EQ(com::CanUnloadServer(kBand), com::kSOk);

  // Registration removed.
  EXPECT_EQ(com::registerServer(modulePath(), true), com::kSOk);
  EXPECT_EQ(com::serverLibraryOf(com::toString(kBand)), "");
  void *p = nullptr;
  EXPECT_EQ(com::CreateInstance(kBand, com::kIidIUnknown, &p), com::kRegDbEClassNotReg);

  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0);
  // The debug switch was never set: no trace file.
  EXPECT_FALSE(exists(debugFile()));
}

TEST_F(BandXproc, TheHostProgramAloneWithTheDebugSwitchOn) {
  reg::Key bandKey;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Band", bandKey), reg::Status::Success);
  const uint8_t on = 1;
  bandKey.setValue("BandDebug", reg::REG_BINARY, &on, 1);

  // One workspace whose viewers' mode is "5Min Refresh", with target 0 of
  // aquirer 3 on it: the band, alone, starts that aquirer in that mode.
  {
    reg::Key cur;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
    const int32_t four = 4, three = 3, zero = 0;
    cur.writeDword("WorkspaceCount", 1);
    cur.writeBinary("WorkspaceNos", &four, 4);
    cur.writeDword("Workspace4SettingModeOffViewers", 1);
    cur.writeDword("NumberThreads", 1);
    cur.writeBinary("ThreadIDs", &three, 4);
    cur.writeDword("Thread3NumTargets", 1);
    cur.writeBinary("Thread3TargetIDs", &zero, 4);
    config::TargetRecord r;
    r.MasterId = -1;
    r.Workspace = 4;
    r.AquirerId = 3;
    r.GraphId = -1;
    r.RefreshRate = 5000;
    auto bytes = config::SerializeTargetRecord(r);
    cur.writeBinary("Target0", bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  Child reg("ktregsvr", {modulePath()});
  ASSERT_EQ(reg.wait(), 0) << reg.output();
  EXPECT_EQ(com::serverLibraryOf(com::toString(kBand)), modulePath());

  Child host("BandrowHost", {"--size", "160x24"});
  host.closeInput();  // as from an autostart entry: it stays until signalled
  ASSERT_TRUE(host.waitForLine("ready")) << host.output();
  ASSERT_TRUE(pumpUntil([] { return slotOfKind(3) != -1; }, 30000));
  // Alone, the band is the aquirer app.
  EXPECT_TRUE(pumpUntil([] { return GetSharedAppTable()->AquirerApp == slotOfKind(3); }, 30000));
  EXPECT_TRUE(log_->waitFor("Piping Send: Request Server Connect for 0x"));
  EXPECT_TRUE(log_->waitFor("Pipe received: SignalAquirerStart, Aquirer 3, Mode: 1", 20000));
  host.kill(SIGTERM);
  EXPECT_TRUE(host.waitForLine("closed=0", 30000)) << host.output();
  EXPECT_EQ(host.wait(), 0);
  EXPECT_EQ(slotOfKind(3), -1);
  // It left holding the aquirer role: its disconnect request had no one to
  // go to and was not sent.
  EXPECT_TRUE(log_->waitFor("TargetsShutdown: Starting Shutdown."));
  EXPECT_EQ(log_->count("Client failed to pipe message"), 0);

  std::ifstream in(debugFile());
  std::stringstream text;
  text << in.rdbuf();
  for (const char *line : {"\tCrashReport Installation Started", "\t***TargetsStartupThread hWnd: 0x",
                           "\tTargetsStartupThread: Exiting, all OK", "\tGetBandInfo", "\tShowDW-show", "\tCloseDW",
                           "\tBandShutdownMonitor CountExit 2", "\t***BandShutdownMonitor exiting", "\tCan Unload: 0"})
    EXPECT_NE(text.str().find(line), std::string::npos) << line << "\n" << text.str().substr(text.str().size() > 6000 ? text.str().size() - 6000 : 0);

  Child unreg("ktregsvr", {"/u", modulePath()});
  EXPECT_EQ(unreg.wait(), 0) << unreg.output();
  EXPECT_EQ(com::serverLibraryOf(com::toString(kBand)), "");
}

// The host program on a fresh root, where no one registered its module: it
// registers the shipped module itself and shows the band.
TEST_F(BandXproc, OnAFreshRootTheHostRegistersItsModuleAndStarts) {
  ASSERT_EQ(com::serverLibraryOf(com::toString(kBand)), "");
  Child host("BandrowHost", {"--size", "160x24"});
  host.closeInput();
  ASSERT_TRUE(host.waitForLine("ready", 60000)) << host.output();
  EXPECT_EQ(com::serverLibraryOf(com::toString(kBand)), modulePath());
  host.kill(SIGTERM);
  EXPECT_EQ(host.wait(30000), 0) << host.output();
  EXPECT_EQ(host.output().find("not registered"), std::string::npos) << host.output();
}

// The host program once an operator removed its module's registration
// ("ktregsvr /u"): it stays removed, and the host ends with 1 and says why
// with the step to take in the daily log; where a person sees the screen the
// same words are in a box (here in this process, offscreen), which its OK
// button closes.
TEST_F(BandXproc, AnUnregisteredBandIsNamedWithTheStepThatRegistersIt) {
  Child unreg("ktregsvr", {"/u", modulePath()});
  ASSERT_EQ(unreg.wait(), 0) << unreg.output();
  ASSERT_EQ(com::serverLibraryOf(com::toString(kBand)), "");
  const std::string box =
      "The band cannot be created: class {7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0A} is not registered.\n\nRegister the "
      "band's module first with \"ktregsvr libBandrow.so\" (both are in the folder of the Keltrane programs), then "
      "start BandrowHost again.";
  const std::string line =
      "BandrowHost: The band cannot be created: class {7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0A} is not registered. "
      "Register the band's module first with \"ktregsvr libBandrow.so\" (both are in the folder of the Keltrane "
      "programs), then start BandrowHost again.";
  Child host("BandrowHost", {"--size", "160x24"});
  host.closeInput();
  EXPECT_EQ(host.wait(30000), 1) << host.output();
  EXPECT_EQ(host.output().find("ready"), std::string::npos);
  EXPECT_TRUE(log_->waitFor(line, 10000));

  kttest::qtApp();
  band::BandHost inProcess;
  std::string error;
  ASSERT_FALSE(inProcess.open(kBand, 160, 24, &error));
  std::string shown;
  bool clicked = false;
  kttest::onModal([&](QWidget *w) {
    auto *b = qobject_cast<QMessageBox *>(w);
    ASSERT_NE(b, nullptr);
    shown = b->windowTitle().toStdString() + ": " + b->text().toStdString();
    QDir().mkpath(QString(KT_BUILD_DIR) + "/screenshots");
    const QImage shot = b->grab().toImage();
    EXPECT_TRUE(shot.save(QString(KT_BUILD_DIR) + "/screenshots/band_host_not_registered.png"));
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) ink += qGray(shot.pixel(x, y)) < 80 ? 1 : 0;
    EXPECT_GT(ink, 300) << "the box's words are on the picture";
    QAbstractButton *ok = b->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    clicked = true;
  });
  band::ReportBandCreateFailure(kBand, error, true);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(shown, "Keltrane Band: " + box);
  inProcess.close(0);
}

// Two host programs of one user, both started as an autostart entry starts
// them (standard input at its end at once): each gets an app identity of its
// own and joins; when the first leaves (it holds the aquirer role, as it
// started alone) the second keeps its slot, takes the role and goes on
// drawing its graph from the rings.
TEST_F(BandXproc, TwoHostProgramsOfOneUserBothJoinAndOneLeaves) {
  ASSERT_NE(defineBandGraph(), -1);
  reg::Key bandKey;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Band", bandKey), reg::Status::Success);
  const uint8_t on = 1;
  bandKey.setValue("BandDebug", reg::REG_BINARY, &on, 1);
  Child regsvr("ktregsvr", {modulePath()});
  ASSERT_EQ(regsvr.wait(), 0) << regsvr.output();

  auto bandSlots = [] {
    std::vector<int> found;
    SharedAppTable *t = GetSharedAppTable();
    for (int i = 0; i < 8; ++i)
      if (t->AppWindow[i] != 0 && t->AppType[i] == 3) found.push_back(i);
    return found;
  };
  Child first("BandrowHost", {"--size", "160x24"});
  first.closeInput();
  ASSERT_TRUE(first.waitForLine("ready", 60000)) << first.output();
  ASSERT_TRUE(pumpUntil([&] { return bandSlots().size() == 1; }, 60000));
  const int firstSlot = bandSlots()[0];
  ASSERT_TRUE(pumpUntil([&] { return GetSharedAppTable()->AquirerApp == firstSlot; }, 60000));

  Child second("BandrowHost", {"--size", "160x24"});
  second.closeInput();
  ASSERT_TRUE(second.waitForLine("ready", 60000)) << second.output();
  ASSERT_TRUE(pumpUntil([&] { return bandSlots().size() == 2; }, 60000)) << second.output();
  const std::vector<int> both = bandSlots();
  const int secondSlot = both[0] == firstSlot ? both[1] : both[0];
  const int32_t secondWindow = GetSharedAppTable()->AppWindow[secondSlot];
  EXPECT_NE(GetSharedAppTable()->AppWindow[firstSlot], secondWindow);
  std::ifstream debug(debugFile());
  std::stringstream text;
  text << debug.rdbuf();
  EXPECT_EQ(text.str().find("Failed to create band server pipe thread"), std::string::npos);

  // Their standard input ended long ago: both are still up.
  platform::clock::sleepMs(4000);
  EXPECT_EQ(first.wait(0), -1) << first.output();
  EXPECT_EQ(second.wait(0), -1) << second.output();

  first.kill(SIGTERM);
  EXPECT_TRUE(first.waitForLine("closed=0", 60000)) << first.output();
  EXPECT_EQ(first.wait(), 0);
  EXPECT_TRUE(pumpUntil([&] { return bandSlots() == std::vector<int>{secondSlot}; }, 30000));
  EXPECT_EQ(GetSharedAppTable()->AppWindow[secondSlot], secondWindow);
  EXPECT_TRUE(pumpUntil([&] { return GetSharedAppTable()->AquirerApp == secondSlot; }, 60000));
  // From now on only the second writes the debug file: it draws its graph
  // with the memory target's samples (a maximum above 0).
  const std::streamoff left = static_cast<std::streamoff>(std::ifstream(debugFile(), std::ios::ate).tellg());
  std::string after;
  EXPECT_TRUE(pumpUntil([&] {
    std::ifstream in(debugFile());
    in.seekg(left);
    std::stringstream read;
    read << in.rdbuf();
    after = read.str();
    const std::string key = "\tDrawGraph: MaxValue ";
    for (size_t at = after.find(key); at != std::string::npos; at = after.find(key, at + 1))
      if (std::strtod(after.c_str() + at + key.size(), nullptr) > 0) return true;
    return false;
  }, 60000)) << after.substr(after.size() > 6000 ? after.size() - 6000 : 0);
  EXPECT_EQ(second.wait(0), -1) << second.output();

  second.kill(SIGTERM);
  EXPECT_TRUE(second.waitForLine("closed=0", 60000)) << second.output();
  EXPECT_EQ(second.wait(), 0);
  EXPECT_TRUE(bandSlots().empty());
  // Each left holding the aquirer role: no disconnect request went to a pipe
  // that no one served.
  EXPECT_EQ(log_->waitForCount("TargetsShutdown: Starting Shutdown.", 2, 30000), 2);
  EXPECT_EQ(log_->count("Client failed to pipe message"), 0);
}

// A host refused for a class nobody registered, on a root where no log
// writer runs yet: the host's line starts the log writer and reaches the
// daily log although the host ends at once.
TEST(BandHostWithoutLogWriter, ItsRefusalLineReachesTheLog) {
  kttest::TestRoot root;
  ResetSharedAppTableForTesting();
  reg::Key app;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
  app.writeString("HomePath", root.path() + "/home/");
  const std::string clsid = "{5A1E0C3B-7D2F-4E69-8B1A-2C3D4E5F6071}";
  Child host("BandrowHost", {"--clsid", clsid, "--size", "160x24"});
  host.closeInput();
  EXPECT_EQ(host.wait(30000), 1) << host.output();
  const std::string line = "BandrowHost: The band cannot be created: class " + clsid + " is not registered.";
  const std::string file = ktlog::DailyLogFilePath(platform::clock::wallTime());
  std::string today;
  EXPECT_TRUE(kttest::eventually(
      [&] {
        std::ifstream in(file, std::ios::binary);
        today.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return today.find(line) != std::string::npos;
      },
      20000, 50))
      << host.output() << "\n" << today;
  ResetSharedAppTableForTesting();
}

}  // namespace
