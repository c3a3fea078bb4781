// The network tools as the console reaches them: the real main frame and
// view with the application's neighbours; the element menu's Ping, Trace
// Route and Scan Network on a device at 127.0.0.1 open their windows on it
// and run; the Tools menu opens new windows; the view's destroy closes them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/layout_test_support.h"
#include "console/config/workspace_store.h"
#include "console/messages/print_messages.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/element_context_menu.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/view_commands.h"
#include "console/tools/icmp/icmp_engine.h"
#include "console/tools/ping_tool.h"
#include "console/tools/scan_tool.h"
#include "console/tools/tool_messages.h"
#include "console/tools/trace_tool.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;

class ToolsWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    ASSERT_NO_FATAL_FAILURE(config::testing::WriteHomeAndLabWorkspace(std::string(KT_BIN_DIR) + "/"));
  }
  void TearDown() override {
    console::CloseMainFrame(frame_);
  }
  void start() {
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 800, 700));
  }
  int32_t device(const char *ip, const char *mask) {
    config::ConsoleModel &m = config::Model();
    const int32_t dev = m.Elements.AllocElementSlot();
    m.Elements.Slot(dev)->Type = config::kElementDevice;
    m.Elements.Slot(dev)->Workspace = 2;
    m.Elements.Slot(dev)->IP = ip;
    m.Elements.Slot(dev)->Mask = mask;
    m.Elements.CommitElement(dev, 0);
    return dev;
  }

  kttest::TestRoot root_;
  AppNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(ToolsWiringTest, TheElementMenusToolsOpenOnTheDeviceAndRun) {
  if (!tools::icmp::IcmpLoaded()) GTEST_SKIP() << tools::icmp::IcmpUnavailableText();
  // The ping tool reads its defaults from the store.
  config::PingDefaults pd;
  pd.Attempts = 2;
  pd.Delay = 0;
  pd.TimeOut = 1;
  pd.TTL = 50;
  pd.TOS = 8;
  pd.RequestSize = 120;
  pd.DontFragment = 1;
  ASSERT_EQ(config::WritePingDefaults(pd), 0);
  config::RouteDefaults rd;
  rd.Attempts = 1;
  rd.Delay = 0;
  rd.TimeOut = 1;
  rd.TTL = 4;
  config::WriteScanDefaults(rd);
  config::WriteTraceDefaults(rd);
  start();
  const int32_t dev = device("127.0.0.1", "255.255.255.255");
  ConsoleElementMenuHost host(config::Model(), view_);

  host.OpenToolForElement(0, dev);  // the element menu's Ping
  auto *ping = dynamic_cast<tools::CToolPing *>(view_->ConsoleWindowSlot(ConsoleWindow::Ping));
  ASSERT_NE(ping, nullptr);
  EXPECT_TRUE(ping->isVisible());
  EXPECT_EQ(ping->findChild<QLineEdit *>("ttl")->text(), "50");
  EXPECT_EQ(ping->findChild<QLineEdit *>("size")->text(), "120");
  EXPECT_EQ(ping->findChild<QComboBox *>("fragment")->currentText(), "Yes");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ping->JobCount() == 1 && ping->Job(0)->Finished; }, 10000));
  tools::CPingGrid *grid = ping->PingGrid();
  tools::CItemInfo *row = grid->GetItemInfo(grid->GetRootAt(0));
  EXPECT_EQ(row->GetItemText(), "127.0.0.1");
  EXPECT_EQ(row->SubItems()[4], "2");  // Sent
  EXPECT_EQ(row->SubItems()[5], "2");  // Recv
  EXPECT_EQ(row->SubItems()[7], "50");
  EXPECT_EQ(row->SubItems()[8], "Success");
  EXPECT_EQ(grid->GetChildCount(grid->GetRootAt(0)), 2);
  // A second Ping on the element keeps the window that has jobs.
  host.OpenToolForElement(0, dev);
  EXPECT_EQ(view_->ConsoleWindowSlot(ConsoleWindow::Ping), ping);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ping->JobCount() == 2; }, 5000));

  host.OpenToolForElement(1, dev);  // Trace Route
  auto *trace = dynamic_cast<tools::CToolTraceRoute *>(view_->ConsoleWindowSlot(ConsoleWindow::TraceRoute));
  ASSERT_NE(trace, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return trace->JobCount() == 1; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return trace->TraceGrid()->GetItemInfo(trace->TraceGrid()->GetRootAt(0))->GetSubItem(1) ==
                   "<OK - Destination reached>"; },
      10000));

  host.OpenToolForElement(3, dev);  // Scan Network: the device's address and mask
  auto *scan = dynamic_cast<tools::CToolNetworkScan *>(view_->ConsoleWindowSlot(ConsoleWindow::NetworkScanner));
  ASSERT_NE(scan, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan->JobCount() == 1; }, 5000));
  EXPECT_EQ(scan->ScanGrid()->GetItemInfo(scan->ScanGrid()->GetRootAt(0))->GetItemText(),
            "127.0.0.1(255.255.255.255)");

  // The Tools menu always opens a new window, kept in the slot.
  view_->OnViewCommand(cmd::Ping);
  EXPECT_NE(view_->ConsoleWindowSlot(ConsoleWindow::Ping), ping);
  EXPECT_NE(dynamic_cast<tools::CToolPing *>(view_->ConsoleWindowSlot(ConsoleWindow::Ping)), nullptr);
  EXPECT_EQ(tools::CToolWindow::LiveWindows().size(), 4u);

  // The console's close takes every tool window with it.
  console::CloseMainFrame(frame_);
  EXPECT_TRUE(tools::CToolWindow::LiveWindows().empty());
}

// The text of a PDF file as pdftotext reads it ("" when it cannot).
std::string pdfText(const std::string &path) {
  QProcess p;
  p.start("pdftotext", {"-layout", QString::fromStdString(path), "-"});
  if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
}

// The first cell of every row a tool grid shows.
std::vector<std::string> firstCells(tools::CToolGrid *grid) {
  std::vector<std::string> cells;
  for (int r = 0; r < grid->GetItemCount(); ++r)
    if (tools::CTreeItem *item = grid->GetTreeItemAt(r)) cells.push_back(grid->GetItemInfo(item)->GetItemText());
  return cells;
}

// Each tool window prints its grid (print kinds 7, 8 and 9) through the
// view's print command into a PDF file: the rows the window shows are on the
// page under the column headers.
TEST_F(ToolsWiringTest, EachToolWindowPrintsTheRowsItShows) {
  if (!tools::icmp::IcmpLoaded()) GTEST_SKIP() << tools::icmp::IcmpUnavailableText();
  config::PingDefaults pd;
  pd.Attempts = 2;
  pd.Delay = 0;
  pd.TimeOut = 1;
  ASSERT_EQ(config::WritePingDefaults(pd), 0);
  config::RouteDefaults rd;
  rd.Attempts = 1;
  rd.Delay = 0;
  rd.TimeOut = 1;
  rd.TTL = 4;
  config::WriteScanDefaults(rd);
  config::WriteTraceDefaults(rd);
  start();
  const int32_t dev = device("127.0.0.1", "255.255.255.255");
  ConsoleElementMenuHost host(config::Model(), view_);
  host.OpenToolForElement(0, dev);
  host.OpenToolForElement(1, dev);
  host.OpenToolForElement(3, dev);
  auto *ping = dynamic_cast<tools::CToolPing *>(view_->ConsoleWindowSlot(ConsoleWindow::Ping));
  auto *trace = dynamic_cast<tools::CToolTraceRoute *>(view_->ConsoleWindowSlot(ConsoleWindow::TraceRoute));
  auto *scan = dynamic_cast<tools::CToolNetworkScan *>(view_->ConsoleWindowSlot(ConsoleWindow::NetworkScanner));
  ASSERT_NE(ping, nullptr);
  ASSERT_NE(trace, nullptr);
  ASSERT_NE(scan, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ping->JobCount() == 1 && ping->Job(0)->Finished; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return trace->TraceGrid()->GetItemInfo(trace->TraceGrid()->GetRootAt(0))->GetSubItem(1) ==
                   "<OK - Destination reached>"; },
      20000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return scan->ScanGrid()->GetItemInfo(scan->ScanGrid()->GetRootAt(0))->GetSubItem(0) == "<Complete>"; },
      20000));
  ASSERT_GE(firstCells(scan->ScanGrid()).size(), 2u);

  QDir().mkpath(KT_SCREENSHOT_DIR);
  struct Case {
    const char *name;
    tools::CToolWindow *window;
    int32_t kind;
    std::vector<std::string> texts;  // besides each row's first cell
  };
  const std::vector<Case> cases = {
      {"ping", ping, tools::msg::kPrintPing, {"Host", "Sent", "Success"}},
      {"trace", trace, tools::msg::kPrintTrace, {"Host", "FQDN", "<OK -"}},
      {"scan", scan, tools::msg::kPrintScan, {"Network/IP", "<Complete>"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(KT_SCREENSHOT_DIR) + "/tool_print_" + c.name + ".pdf";
    QFile::remove(QString::fromStdString(path));
    int asked = 0;
    view_->Printing().AskPrinter = [&](QPrinter &printer, int32_t) {
      ++asked;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(path));
      return true;
    };
    platform::ui::SendMsg(view_->Window(), msg::MsgPrint, c.window->Window(), c.kind);
    view_->Printing().AskPrinter = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(view_->Printing().Kind(), c.kind);
    const std::string text = pdfText(path);
    ASSERT_FALSE(text.empty()) << path;
    // Every row the grid shows, by its first cell (a cell wider than its
    // column prints cut with "…", as the grid shows it: its first 12
    // characters are looked for), the headers and the cells named.
    std::vector<std::string> wanted;
    for (const std::string &cell : firstCells(c.window->Grid())) wanted.push_back(cell.substr(0, 12));
    ASSERT_GE(wanted.size(), 2u);
    wanted.insert(wanted.end(), c.texts.begin(), c.texts.end());
    for (const std::string &w : wanted) EXPECT_NE(text.find(w), std::string::npos) << w << " in\n" << text;
    // One line per row under the header line.
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), std::ptrdiff_t(firstCells(c.window->Grid()).size() + 1));
  }
}

}  // namespace
}  // namespace console
