// The ping, trace route and network scan windows in a process that may not
// send ICMP (its group outside net.ipv4.ping_group_range, the ICMP helper
// without CAP_NET_RAW), as icmp_rights_test.sh runs it: each window says
// once, above its grid, what is missing and the two ways to grant it (the
// sysctl that admits the group, the setcap line for the helper, never for
// the console), and shows each job failed with that cause. Run only through
// that script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "console/tools/icmp/icmp_engine.h"
#include "console/tools/ping_tool.h"
#include "console/tools/scan_tool.h"
#include "console/tools/trace_tool.h"
#include "platform/layout.h"
#include "platform/paths.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace tools {
namespace {

std::vector<std::string> cells(CToolGrid *grid, CTreeItem *row) {
  CItemInfo *info = grid->GetItemInfo(row);
  std::vector<std::string> out{info->GetItemText()};
  for (const std::string &s : info->SubItems()) out.push_back(s);
  return out;
}

class IcmpRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    ASSERT_FALSE(icmp::IcmpLoaded()) << "run through icmp_rights_test.sh: this process may still send ICMP";
  }
  // The window's own words about the missing right, as it shows them.
  static void expectSaysWhy(CToolWindow *window) {
    auto *why = window->findChild<QLabel *>("icmpError");
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->isVisible());
    const std::string text = why->text().toStdString();
    const std::string group = std::to_string(getegid());
    const std::string helper = platform::paths::libraryFolder() + "KeltraneIcmp";
    EXPECT_EQ(text, "ICMP echoes cannot be sent: this program's group " + group +
                        " is outside net.ipv4.ping_group_range (\"1 0\"), the groups that may open ping sockets, "
                        "and the ICMP helper " + helper + " has no right to a raw socket (CAP_NET_RAW). Widen the "
                        "range to take in the group with \"sudo sysctl -w net.ipv4.ping_group_range='" + group +
                        " " + group + "'\", or grant the helper the right once with \"sudo setcap cap_net_raw+ep " +
                        helper + "\".");
    EXPECT_EQ(text.find(platform::paths::programPath()), std::string::npos) << text;
    // Said once, however many jobs failed.
    int shown = 0;
    for (QLabel *label : window->findChildren<QLabel *>())
      if (label->isVisible() && label->text().contains("ping_group_range")) ++shown;
    EXPECT_EQ(shown, 1);
  }
  static void shoot(QWidget *w, const char *name) {
    QDir().mkpath(KT_SCREENSHOT_DIR);
    w->grab().save(QString(KT_SCREENSHOT_DIR) + "/" + name);
  }
  kttest::TestRoot root_;
};

TEST_F(IcmpRightsTest, PingSaysWhyAndEachJobFailsWithTheCause) {
  CToolPing ping;
  ping.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ping));
  EXPECT_FALSE(ping.findChild<QLabel *>("icmpError")->isVisible());  // nothing said before a job
  auto *host = ping.findChild<QComboBox *>("host");
  for (int i = 0; i < 2; ++i) {
    host->lineEdit()->clear();
    QTest::keyClicks(host->lineEdit(), "127.0.0.1");
    QTest::mouseClick(ping.findChild<QPushButton *>("start"), Qt::LeftButton);
  }
  ASSERT_EQ(ping.JobCount(), 2);
  expectSaysWhy(&ping);
  CPingGrid *grid = ping.PingGrid();
  ASSERT_EQ(grid->GetRootItemCount(), 2);
  for (int r = 0; r < 2; ++r) {
    CTreeItem *row = grid->GetRootAt(r);
    const auto c = cells(grid, row);
    EXPECT_EQ(c[9], "ICMP not permitted");
    EXPECT_EQ(grid->GetItemInfo(row)->GetCellColor(8), kRed);
    EXPECT_EQ(grid->GetItemImage(row), CPingGrid::kJobFailed);  // no tick
  }
  EXPECT_EQ(ping.RunningThreads(), 0);
  shoot(&ping, "ping_tool_no_icmp.png");
}

TEST_F(IcmpRightsTest, TraceRouteSaysWhyAndTheJobFailsWithTheCause) {
  CToolTraceRoute trace;
  trace.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&trace));
  QTest::keyClicks(trace.findChild<QComboBox *>("host")->lineEdit(), "127.0.0.1");
  QTest::mouseClick(trace.findChild<QPushButton *>("start"), Qt::LeftButton);
  expectSaysWhy(&trace);
  CTraceGrid *grid = trace.TraceGrid();
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  CTreeItem *row = grid->GetRootAt(0);
  EXPECT_EQ(cells(grid, row)[2], "<Failed - ICMP not permitted>");
  EXPECT_EQ(grid->GetItemInfo(row)->GetCellColor(1), kRed);
  EXPECT_EQ(grid->GetChildCount(row), 0);
  EXPECT_EQ(trace.RunningThreads(), 0);
  shoot(&trace, "trace_route_tool_no_icmp.png");
}

TEST_F(IcmpRightsTest, ScanSaysWhyAndTheSweepFailsWithTheCause) {
  CToolNetworkScan scan;
  scan.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&scan));
  scan.SetHostText("127.0.0.1");
  scan.SetMaskText("255.255.255.252");
  QTest::mouseClick(scan.findChild<QPushButton *>("start"), Qt::LeftButton);
  expectSaysWhy(&scan);
  CScanGrid *grid = scan.ScanGrid();
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  CTreeItem *row = grid->GetRootAt(0);
  EXPECT_EQ(cells(grid, row)[1], "<Failed - ICMP not permitted>");
  EXPECT_EQ(grid->GetItemImage(row), CScanGrid::kSweepFailed);
  EXPECT_EQ(scan.RunningThreads(), 0);
  shoot(&scan, "network_scan_tool_no_icmp.png");
}

}  // namespace
}  // namespace tools
