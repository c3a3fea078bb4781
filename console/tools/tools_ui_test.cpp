// The ping, network scan and trace route windows, offscreen, driven by real
// clicks and keys against real echoes on the loopback network: a field is
// clicked and typed into (the advanced row shown with its own button
// first), a box ticked with a click, a list entry picked in the list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <future>

#include "console/config/app_settings.h"
#include "console/tools/host_cache.h"
#include "console/tools/icmp/icmp_engine.h"
#include "console/tools/icmp/request_sniffer.h"
#include "console/tools/ping_tool.h"
#include "console/tools/scan_tool.h"
#include "console/tools/tool_messages.h"
#include "console/tools/trace_tool.h"
#include "platform/registry_edits.h"
#include "tests/number_paste.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/test_root.h"

namespace tools {
namespace {

#define REQUIRE_ICMP()                                                                      \
  if (!icmp::IcmpLoaded()) GTEST_SKIP() << icmp::IcmpUnavailableText()

template <typename T>
T *child(QWidget *w, const char *name) {
  T *c = w->findChild<T *>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// The window's own keyboard focus (the window activated first).
QWidget *focused(QWidget *window) {
  if (QApplication::activeWindow() != window->window()) {
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window->window()));
  }
  return QApplication::focusWidget();
}

// Whether the focus is in the drop-down's field (the box or its edit).
bool inField(QWidget *focus, QComboBox *combo) { return focus != nullptr && (focus == combo || focus == combo->lineEdit()); }

// Types `text` over what the edit holds: a click into it, Ctrl+A, the keys.
void typeOver(QLineEdit *edit, const QString &text) {
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
  else QTest::keyClicks(edit, text);
}

// Types `text` into the named field; a field of the advanced row is reached
// with a click on "Show Adv" first, as a person opens it.
void set(QWidget *w, const char *name, const QString &text) {
  auto *edit = child<QLineEdit>(w, name);
  if (!edit->isVisible()) {
    auto *advanced = child<QPushButton>(w, "advanced");
    QTest::mouseClick(advanced, Qt::LeftButton);
    ASSERT_TRUE(edit->isVisible()) << name;
  }
  typeOver(edit, text);
}

// Types `text` into the Host field.
void typeHost(QWidget *w, const QString &text) { typeOver(child<QComboBox>(w, "host")->lineEdit(), text); }

// Ticks the named box with a click (when it is not ticked).
void tick(QWidget *w, const char *name) {
  auto *box = child<QCheckBox>(w, name);
  if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  EXPECT_TRUE(box->isChecked()) << name;
}

// Picks `text` in the named list: opened with a click, the entry reached
// with Down or Up and taken with Return.
void pick(QWidget *w, const char *name, const QString &text) {
  auto *combo = child<QComboBox>(w, name);
  if (!combo->isVisible()) QTest::mouseClick(child<QPushButton>(w, "advanced"), Qt::LeftButton);
  ASSERT_TRUE(kttest::openPopup(combo)) << name;
  ASSERT_TRUE(kttest::keyToPopupItem(combo, text)) << name << " " << text.toStdString();
  EXPECT_EQ(combo->currentText(), text);
}

// A row's cells, first column first.
std::vector<std::string> cells(CToolGrid *grid, CTreeItem *row) {
  CItemInfo *info = grid->GetItemInfo(row);
  std::vector<std::string> out{info->GetItemText()};
  for (const std::string &s : info->SubItems()) out.push_back(s);
  return out;
}

void shoot(QWidget *w, const char *name) {
  QDir().mkpath(KT_SCREENSHOT_DIR);
  w->grab().save(QString(KT_SCREENSHOT_DIR) + "/" + name);
}

class ToolsUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    FreeHostCache();
  }
  kttest::TestRoot root_;
};

TEST_F(ToolsUiTest, PingRunsAJobWithTheEnteredSettings) {
  REQUIRE_ICMP();
  CToolPing ping;
  ping.show();
  typeHost(&ping, "127.0.0.1");
  set(&ping, "attempts", "3");
  set(&ping, "delay", "0");
  set(&ping, "timeout", "1");
  set(&ping, "ttl", "61");
  set(&ping, "tos", "40");
  set(&ping, "size", "301");
  pick(&ping, "fragment", "Yes");
  icmp::RequestSniffer sniffer;
  // Read while the job runs, so that other tests' echoes cannot crowd it out.
  auto sniffed = std::async(std::launch::async, [&] {
    icmp::RequestSniffer::Request w;
    const bool seen = sniffer.next(301, w);
    return std::make_pair(seen, w);
  });
  QTest::mouseClick(child<QPushButton>(&ping, "start"), Qt::LeftButton);
  ASSERT_EQ(ping.JobCount(), 1);
  auto job = ping.Job(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return job->Finished; }, 10000));
  const auto [seen, wire] = sniffed.get();
  ASSERT_TRUE(seen);
  EXPECT_EQ(wire.Ttl, 61);
  EXPECT_EQ(wire.Tos, 40);
  EXPECT_TRUE(wire.DontFragment);
  EXPECT_EQ(wire.Data, std::vector<uint8_t>(301, 'E'));

  CPingGrid *grid = ping.PingGrid();
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  CTreeItem *row = grid->GetRootAt(0);
  const auto job_cells = cells(grid, row);
  EXPECT_EQ(job_cells[0], "127.0.0.1");
  EXPECT_EQ(job_cells[1], "127.0.0.1");
  EXPECT_EQ(std::vector<std::string>(job_cells.begin() + 5, job_cells.end()),
            (std::vector<std::string>{"3", "3", "100%", "61", "Success"}));
  EXPECT_EQ(grid->GetItemInfo(row)->GetCellColor(8), kGreen);
  EXPECT_EQ(grid->GetItemImage(row), 3);
  ASSERT_EQ(grid->GetChildCount(row), 3);
  auto pos = grid->FirstChildPosition(row);
  for (int i = 1; i <= 3; ++i) {
    const auto attempt = cells(grid, grid->NextChild(row, pos));
    EXPECT_EQ(attempt[0], std::to_string(i));
    EXPECT_EQ(attempt[9], "Success");
  }
  // The host joined the recent hosts without a community.
  EXPECT_EQ(HostCacheNames(), std::vector<std::string>{"127.0.0.1"});
  shoot(&ping, "ping_tool.png");
}

TEST_F(ToolsUiTest, StartRefusesFieldsTheEchoesCannotCarry) {
  CToolPing ping;
  ping.show();
  const struct {
    const char *Field, *Value, *Box;
  } cases[] = {
      {"attempts", "64", "Error: Attempts must be between 1 and 63."},
      {"attempts", "0", "Error: Attempts must be between 1 and 63."},
      {"size", "65501", "Error: Request Size must be between 0 and 65500."},
      {"ttl", "0", "Error: TTL must be between 1 and 255."},
      {"ttl", "300", "Error: TTL must be between 1 and 255."},
      {"tos", "256", "Error: TOS must be between 0 and 255."},
  };
  for (const auto &c : cases) {
    ping.OnInitDialog();
    typeHost(&ping, "127.0.0.1");
    set(&ping, c.Field, c.Value);
    const auto boxes = kttest::boxesDuring([&] { QTest::mouseClick(child<QPushButton>(&ping, "start"), Qt::LeftButton); });
    EXPECT_EQ(boxes, std::vector<std::string>{c.Box}) << c.Field << "=" << c.Value;
  }
  ping.OnInitDialog();
  const auto boxes = kttest::boxesDuring([&] { QTest::mouseClick(child<QPushButton>(&ping, "start"), Qt::LeftButton); });
  EXPECT_EQ(boxes, std::vector<std::string>{"Error: Host entry is required."});
  EXPECT_EQ(ping.JobCount(), 0);
}

TEST_F(ToolsUiTest, AContinuousJobRunsUntilStopAndAFinishedRowCanBeDeleted) {
  REQUIRE_ICMP();
  CToolPing ping;
  ping.show();
  typeHost(&ping, "127.0.0.1");
  tick(&ping, "continuous");
  EXPECT_FALSE(child<QLineEdit>(&ping, "attempts")->isEnabled());
  set(&ping, "delay", "0");
  QTest::mouseClick(child<QPushButton>(&ping, "start"), Qt::LeftButton);
  auto job = ping.Job(0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard lock(job->Lock);
        return job->Stats.Received >= 5;
      },
      10000));
  CPingGrid *grid = ping.PingGrid();
  CTreeItem *row = grid->GetRootAt(0);
  EXPECT_EQ(grid->GetChildCount(row), 0);  // a continuous job has no attempt rows
  grid->SelectRow(grid->GetItemRow(row));
  auto menu = grid->BuildContextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->actions()[0]->isEnabled());   // Stop
  EXPECT_FALSE(menu->actions()[1]->isEnabled());  // Delete
  grid->RunMenuCommand(msg::kMenuStop);
  ASSERT_TRUE(QTest::qWaitFor([&] { return job->Finished; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ping.RunningThreads() == 0; }, 5000));
  menu = grid->BuildContextMenu();
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  EXPECT_TRUE(menu->actions()[1]->isEnabled());
  grid->RunMenuCommand(msg::kMenuDelete);
  EXPECT_EQ(grid->GetRootItemCount(), 0);
  EXPECT_TRUE(job->RowDeleted);
  // A late refresh of the deleted job touches no row.
  platform::ui::SendMsg(ping.Window(), msg::MsgPingJobUpdated, 0, 0);
  EXPECT_EQ(grid->GetRootItemCount(), 0);
}

// The ping window opens with the focus in Host; typing a host there and
// pressing Return pings it (the advanced row stays as it was).
TEST_F(ToolsUiTest, ReturnInTheHostFieldPingsTheTypedHost) {
  CToolPing ping;
  ping.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&ping));
  auto *host = child<QComboBox>(&ping, "host");
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_TRUE(QApplication::focusWidget() == host || QApplication::focusWidget() == host->lineEdit())
      << QApplication::focusWidget()->objectName().toStdString();
  QTest::keyClicks(QApplication::focusWidget(), "127.0.0.1");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(ping.JobCount(), 1);
  EXPECT_EQ(ping.Job(0)->Host, "127.0.0.1");
  ping.StopAll();
  EXPECT_FALSE(ping.AdvancedShown());
  EXPECT_EQ(child<QPushButton>(&ping, "advanced")->text(), "Show Adv");
}

// Trace Route and the Network Scanner open with the focus in their first
// field; what is typed lands there, and Return there starts the job.
TEST_F(ToolsUiTest, EachToolOpensWithTheFocusInItsFirstFieldAndReturnThereStarts) {
  {
    CToolTraceRoute trace;
    trace.show();
    QWidget *focus = focused(&trace);
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(inField(focus, child<QComboBox>(&trace, "host"))) << focus->objectName().toStdString();
    set(&trace, "ttl", "1");
    set(&trace, "timeout", "1");
    set(&trace, "attempts", "1");
    // Back into the Host field, as a person clicks it.
    QTest::mouseClick(child<QComboBox>(&trace, "host")->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), "127.0.0.1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(trace.JobCount(), 1);
    EXPECT_EQ(trace.Job(0)->Host, "127.0.0.1");
    trace.StopAll();
  }
  {
    CToolNetworkScan scan;
    scan.show();
    QWidget *focus = focused(&scan);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus, child<QLineEdit>(&scan, "network")) << focus->objectName().toStdString();
    QTest::keyClicks(focus, "127.0.0.1");
    QTest::keyClick(focus, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), child<QLineEdit>(&scan, "mask"));
    QTest::keyClicks(QApplication::focusWidget(), "255.255.255.255");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(scan.JobCount(), 1);
    EXPECT_EQ(cells(scan.ScanGrid(), scan.ScanGrid()->GetRootAt(0))[0], "127.0.0.1(255.255.255.255)");
    scan.StopAll();
  }
}

// A host field never completes what is typed into a longer remembered host:
// "127.0.0.1" and Tab stay "127.0.0.1" and the job goes there; the
// remembered host is in the list and taken when it is picked there.
TEST_F(ToolsUiTest, HostFieldsNeverCompleteInlineAndOfferTheRememberedHostsInTheirList) {
  AddHostCacheEntry("127.0.0.1:16262", "");
  AddHostCacheEntry("127.0.0.1", "");
  CToolTraceRoute trace;
  trace.show();
  auto *host = child<QComboBox>(&trace, "host");
  QWidget *focus = focused(&trace);
  ASSERT_TRUE(inField(focus, host));
  QTest::keyClicks(focus, "127.0.0");
  EXPECT_EQ(host->currentText(), "127.0.0");
  QTest::keyClicks(focus, ".1");
  QTest::keyClick(focus, Qt::Key_Tab);
  EXPECT_EQ(host->currentText(), "127.0.0.1");
  ASSERT_TRUE(kttest::openPopup(host));
  ASSERT_TRUE(kttest::clickPopupItem(host, "127.0.0.1:16262"));
  EXPECT_EQ(host->currentText(), "127.0.0.1:16262");
  CToolPing ping;
  ping.show();
  auto *pingHost = child<QComboBox>(&ping, "host");
  focus = focused(&ping);
  ASSERT_TRUE(inField(focus, pingHost));
  set(&ping, "attempts", "1");
  set(&ping, "timeout", "1");
  QTest::mouseClick(pingHost->lineEdit(), Qt::LeftButton);
  QTest::keyClicks(QApplication::focusWidget(), "127.0.0.1");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(ping.JobCount(), 1);
  EXPECT_EQ(ping.Job(0)->Host, "127.0.0.1");
  ping.StopAll();
}

// A continuous ping with Delay 0 sends at most one echo per 10 ms.
TEST_F(ToolsUiTest, AContinuousPingWithDelayZeroSendsNoFasterThanEveryTenMilliseconds) {
  REQUIRE_ICMP();
  CToolPing ping;
  ping.show();
  typeHost(&ping, "127.0.0.1");
  tick(&ping, "continuous");
  set(&ping, "delay", "0");
  QTest::mouseClick(child<QPushButton>(&ping, "start"), Qt::LeftButton);
  auto job = ping.Job(0);
  const auto sent = [&] {
    std::lock_guard lock(job->Lock);
    return job->Sent;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return sent() >= 3; }, 10000));
  const auto t0 = std::chrono::steady_clock::now();
  const int32_t before = sent();
  QTest::qWait(500);
  const int32_t during = sent() - before;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // A slow machine only sends fewer.
  EXPECT_LE(during, ms / 10 + 2) << during << " echoes in " << ms << " ms";
  EXPECT_GT(during, 0);
  ping.StopAll();
}

// The result grids' context menus, opened with a right click on a job row,
// carry pictures beside Stop and Delete.
TEST_F(ToolsUiTest, TheResultGridsContextMenusCarryIcons) {
  CToolPing ping;
  ping.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ping));
  typeHost(&ping, "127.0.0.1");
  set(&ping, "attempts", "1");
  set(&ping, "timeout", "1");
  QTest::mouseClick(child<QPushButton>(&ping, "start"), Qt::LeftButton);
  CPingGrid *grid = ping.PingGrid();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->GetRootItemCount() == 1; }, 5000));
  const QPoint at = grid->CellRect(0, 0).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  std::vector<std::pair<std::string, bool>> items;  // text, has an icon
  QTimer::singleShot(100, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction *a : menu->actions()) items.emplace_back(a->text().toStdString(), !a->icon().isNull());
    menu->close();
  });
  // The context menu event a right click makes.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid->viewport(), &rightClick);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !items.empty(); }, 3000));
  EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{{"Stop", true}, {"Delete", true}}));
  ping.StopAll();
}

TEST_F(ToolsUiTest, ClosingMidEchoHidesAtOnceAndGoesWhenItsThreadsEnd) {
  REQUIRE_ICMP();
  QPointer<CToolPing> ping = new CToolPing;
  ping->show();
  typeHost(ping, "127.0.0.1");
  tick(ping, "continuous");
  set(ping, "delay", "0");
  for (int i = 0; i < 5; ++i) QTest::mouseClick(child<QPushButton>(ping, "start"), Qt::LeftButton);
  QTest::qWait(300);
  ping->close();
  EXPECT_FALSE(ping->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ping.isNull(); }, 10000));
  EXPECT_EQ(icmp::PendingEchoes(), 0u);
}

TEST_F(ToolsUiTest, ScanListsTheAnsweringAddressWithItsNameAndSavesItsFields) {
  REQUIRE_ICMP();
  QPointer<CToolNetworkScan> scan = new CToolNetworkScan;
  scan->show();
  set(scan, "network", "127.0.0.1");
  set(scan, "mask", "255.255.255.255");
  set(scan, "attempts", "2");
  set(scan, "delay", "0");
  set(scan, "timeout", "1");
  set(scan, "ttl", "20");
  QTest::mouseClick(child<QPushButton>(scan, "start"), Qt::LeftButton);
  CScanGrid *grid = scan->ScanGrid();
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  CTreeItem *sweep = grid->GetRootAt(0);
  EXPECT_EQ(cells(grid, sweep)[0], "127.0.0.1(255.255.255.255)");
  ASSERT_TRUE(QTest::qWaitFor([&] { return cells(grid, sweep)[1] == "<Complete>"; }, 10000));
  EXPECT_EQ(grid->GetItemImage(sweep), 2);
  ASSERT_EQ(grid->GetChildCount(sweep), 1);
  auto pos = grid->FirstChildPosition(sweep);
  CTreeItem *reply = grid->NextChild(sweep, pos);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !cells(grid, reply)[1].empty(); }, 5000));
  const auto c = cells(grid, reply);
  EXPECT_EQ(c[0], "127.0.0.1");
  EXPECT_EQ(c[1], "localhost");
  EXPECT_EQ(c[3], "2");   // No Recv: one per pass
  EXPECT_EQ(c[4], "64");  // the reply's TTL
  EXPECT_EQ(c[5], "");
  shoot(scan, "network_scan_tool.png");

  // A mask wider than /16 asks first; "no" starts nothing.
  std::string asked;
  scan->Confirm = [&](const std::string &q) { return asked = q, false; };
  set(scan, "network", "127.1.2.3");
  set(scan, "mask", "255.0.0.0");
  QTest::mouseClick(child<QPushButton>(scan, "start"), Qt::LeftButton);
  EXPECT_NE(asked.find("16777214 addresses"), std::string::npos) << asked;
  EXPECT_EQ(scan->JobCount(), 1);
  const auto boxes = kttest::boxesDuring([&] {
    set(scan, "mask", "");
    QTest::mouseClick(child<QPushButton>(scan, "start"), Qt::LeftButton);
  });
  EXPECT_EQ(boxes, std::vector<std::string>{"Error: Ip network IP address and Netmask are required."});

  set(scan, "ttl", "77");  // typed, never used: saved all the same
  scan->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan.isNull(); }, 10000));
  config::RouteDefaults d;
  config::ReadScanDefaults(d);
  EXPECT_EQ(d.TTL, 77);
  EXPECT_EQ(d.TimeOut, 1);
  EXPECT_EQ(d.Attempts, 2);
  EXPECT_EQ(d.Delay, 0);
}

TEST_F(ToolsUiTest, TraceToLoopbackIsReachedAtTheFirstHop) {
  REQUIRE_ICMP();
  QPointer<CToolTraceRoute> trace = new CToolTraceRoute;
  trace->show();
  typeHost(trace, "127.0.0.1");
  set(trace, "ttl", "6");
  set(trace, "attempts", "2");
  set(trace, "delay", "0");
  set(trace, "timeout", "1");
  QTest::mouseClick(child<QPushButton>(trace, "start"), Qt::LeftButton);
  CTraceGrid *grid = trace->TraceGrid();
  CTreeItem *host = grid->GetRootAt(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return trace->RunningThreads() == 0 && trace->Job(0)->PassesSent == 2; }, 10000));
  const auto h = cells(grid, host);
  EXPECT_EQ(h[0], "127.0.0.1");
  EXPECT_EQ(h[1], "");  // a dotted address is not resolved
  EXPECT_EQ(h[2], "<OK - Destination reached>");
  EXPECT_EQ(grid->GetItemInfo(host)->GetCellColor(1), kGreen);
  ASSERT_EQ(grid->GetChildCount(host), 1);  // the hops above the destination went
  auto pos = grid->FirstChildPosition(host);
  const auto hop = cells(grid, grid->NextChild(host, pos));
  EXPECT_EQ(hop[0], "127.0.0.1");
  EXPECT_EQ(hop[1], "localhost");
  EXPECT_EQ(hop[3], "2");
  EXPECT_EQ(hop[7], "1");
  EXPECT_EQ(hop[8], "100%");
  shoot(trace, "trace_route_tool.png");
  const auto boxes = kttest::boxesDuring([&] {
    set(trace, "ttl", "64");
    QTest::mouseClick(child<QPushButton>(trace, "start"), Qt::LeftButton);
  });
  EXPECT_EQ(boxes, std::vector<std::string>{"Error: TTL must be between 1 and 63."});
  set(trace, "ttl", "9");
  trace->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return trace.isNull(); }, 10000));
  config::RouteDefaults d;
  config::ReadTraceDefaults(d);
  EXPECT_EQ(d.TTL, 9);
  EXPECT_EQ(d.Attempts, 2);
}

// The fields a Trace Route or Network Scanner window keeps on its close are
// stored in an edit of their own: on the console's interface thread no
// write reaches the store outside a person's edit (platform/registry_edits.h).
TEST_F(ToolsUiTest, TheFieldsATraceOrScanWindowKeepsOnItsCloseAreStoredInAnEditOfTheirOwn) {
  const platform::registry::EditsOnlyThread interfaceThread;
  struct Case {
    const char *name;
    std::function<CToolWindow *()> open;
    std::function<int(config::RouteDefaults &)> read;
  };
  const Case cases[] = {
      {"Trace Route", [] { return new CToolTraceRoute; }, config::ReadTraceDefaults},
      {"Network Scanner", [] { return new CToolNetworkScan; }, config::ReadScanDefaults},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<CToolWindow> window = c.open();
    window->show();
    set(window, "ttl", "12");
    set(window, "attempts", "5");
    const uint64_t outside = platform::registry::outsideEditWrites();
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 10000));
    EXPECT_EQ(platform::registry::outsideEditWrites(), outside)
        << "the close wrote to the store outside an edit: the lines \"a fault of the program\" above say where";
    config::RouteDefaults d;
    ASSERT_EQ(c.read(d), 0);
    EXPECT_EQ(d.TTL, 12);
    EXPECT_EQ(d.Attempts, 5);
  }
}

// Every advanced number field of the ping, trace route and scanner windows
// checks typed and pasted text alike: each paste text, by each way of
// pasting into the focused field of the shown window, is taken as the number
// alone or refused (the text kept, a balloon naming the range); Start with
// an emptied field is refused with its label and range; the number taken is
// exactly what the ping's job runs with, or what the trace route and the
// scanner store on their close.
TEST_F(ToolsUiTest, AdvancedNumberFieldsCheckTheirPastesAndTheNumberTakenIsUsed) {
  using Job = PingToolJob;
  struct Field {
    const char *Window, *Name, *Label;
    long long Minimum, Maximum;
    int32_t Job::*Ran;                  // the ping job's value
    int32_t config::RouteDefaults::*Kept;  // the trace route's or the scanner's stored value
  };
  const Field fields[] = {
      {"Ping", "delay", "Delay", 0, 3600, &Job::Delay, nullptr},
      {"Ping", "timeout", "Time-Out", 0, 3600, &Job::TimeOut, nullptr},
      {"Ping", "ttl", "TTL", 1, 255, &Job::Ttl, nullptr},
      {"Ping", "tos", "TOS", 0, 255, &Job::Tos, nullptr},
      {"Ping", "size", "Request Size", 0, 65500, &Job::RequestSize, nullptr},
      {"Ping", "attempts", "Attempts", 1, 63, &Job::Attempts, nullptr},
      {"Trace Route", "ttl", "TTL", 1, 63, nullptr, &config::RouteDefaults::TTL},
      {"Trace Route", "timeout", "Timeout", 0, 3600, nullptr, &config::RouteDefaults::TimeOut},
      {"Trace Route", "attempts", "Attempts", 1, 63, nullptr, &config::RouteDefaults::Attempts},
      {"Trace Route", "delay", "Delay", 0, 3600, nullptr, &config::RouteDefaults::Delay},
      {"Network Scanner", "ttl", "TTL", 1, 255, nullptr, &config::RouteDefaults::TTL},
      {"Network Scanner", "timeout", "Timeout", 0, 3600, nullptr, &config::RouteDefaults::TimeOut},
      {"Network Scanner", "attempts", "Attempts", 1, 63, nullptr, &config::RouteDefaults::Attempts},
      {"Network Scanner", "delay", "Delay", 0, 3600, nullptr, &config::RouteDefaults::Delay},
  };
  for (const Field &f : fields) {
    const std::string window = f.Window, range = kttest::RangeText(f.Minimum, f.Maximum);
    for (const kttest::NumberPaste &c : kttest::NumberPastes(f.Minimum, f.Maximum)) {
      for (const kttest::PasteBy by : kttest::PasteWays()) {
        SCOPED_TRACE(window + " " + f.Label + ": \"" + c.Pasted + "\" by " + kttest::PasteByName(by));
        // The trace route and the scanner start from the same remembered
        // values each run (none of them a value pasted here).
        config::RouteDefaults remembered;
        remembered.TTL = 30, remembered.TimeOut = 5, remembered.Attempts = 3, remembered.Delay = 2;
        ASSERT_EQ(config::WriteTraceDefaults(remembered), 0);
        ASSERT_EQ(config::WriteScanDefaults(remembered), 0);
        QPointer<CToolWindow> tool;
        if (window == "Ping") tool = new CToolPing;
        else if (window == "Trace Route") tool = new CToolTraceRoute;
        else tool = new CToolNetworkScan;
        tool->show();
        if (window == "Network Scanner") {
          set(tool, "network", "127.0.0.1");
          set(tool, "mask", "255.255.255.255");
        } else {
          typeHost(tool, "127.0.0.1");
        }
        auto *field = child<QLineEdit>(tool, f.Name);
        if (!field->isVisible()) QTest::mouseClick(child<QPushButton>(tool, "advanced"), Qt::LeftButton);
        ASSERT_TRUE(field->isVisible());
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
        ASSERT_EQ(focused(tool), field);
        if (c.Emptied) {
          QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
          QTest::keyClick(field, Qt::Key_Delete);
        }
        const std::string held = field->text().toStdString();
        kttest::PasteOver(field, QString::fromStdString(c.Pasted), by);
        EXPECT_EQ(field->text().toStdString(), c.Taken ? c.Shown : held);
        const QString balloon = console::consoleToolTip().Text();
        if (c.Taken || c.Pasted.empty()) EXPECT_TRUE(balloon.isEmpty()) << balloon.toStdString();
        else EXPECT_TRUE(balloon.contains(QString::fromStdString(range))) << balloon.toStdString();
        console::consoleToolTip().Hide();
        const int32_t want = static_cast<int32_t>(std::stoll(c.Taken ? c.Shown : held.empty() ? "0" : held));
        if (c.Emptied) {
          const auto boxes =
              kttest::boxesDuring([&] { QTest::mouseClick(child<QPushButton>(tool, "start"), Qt::LeftButton); });
          EXPECT_EQ(boxes.size(), 1u);
          const std::string box = boxes.empty() ? "" : boxes[0];
          EXPECT_EQ(box.rfind(std::string("Error: ") + f.Label + ": ", 0), 0u) << box;
          EXPECT_NE(box.find(range), std::string::npos) << box;
          EXPECT_EQ(tool->JobCount(), 0);
        } else if (f.Ran != nullptr) {
          const auto boxes =
              kttest::boxesDuring([&] { QTest::mouseClick(child<QPushButton>(tool, "start"), Qt::LeftButton); });
          EXPECT_TRUE(boxes.empty()) << boxes[0];
          EXPECT_EQ(tool->JobCount(), 1);
          if (tool->JobCount() == 1) {
            EXPECT_EQ((*static_cast<CToolPing *>(tool.data())->Job(0)).*f.Ran, want);
          }
        }
        config::RouteDefaults before;
        if (f.Kept != nullptr) (window == "Trace Route" ? config::ReadTraceDefaults : config::ReadScanDefaults)(before);
        tool->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tool.isNull(); }, 10000));
        if (f.Kept == nullptr) continue;
        config::RouteDefaults stored;
        ASSERT_EQ((window == "Trace Route" ? config::ReadTraceDefaults : config::ReadScanDefaults)(stored), 0);
        // An emptied field leaves what was stored before.
        EXPECT_EQ(stored.*f.Kept, c.Emptied ? before.*f.Kept : want);
      }
    }
  }
}

}  // namespace
}  // namespace tools
