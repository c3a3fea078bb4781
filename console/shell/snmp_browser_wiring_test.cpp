// The SNMP browser as the console reaches it: the real main frame and view
// with the application's neighbours, a real snmpd on 127.0.0.1. The element
// menu's SNMP Browse on a device at that agent walks it; a confirmed edit of
// a Value cell sets the value at the agent; closing the browser stores the
// host in the recent-host cache; the Tools menu opens a new browser.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "console/config/console_model.h"
#include "console/config/layout_test_support.h"
#include "console/config/workspace_store.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/element_context_menu.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/view_commands.h"
#include "console/tools/host_cache.h"
#include "console/tools/snmp/snmp_tool.h"
#include "platform/registry.h"
#include "platform/snmp.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/snmpd_fixture.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;
constexpr const char *kTest = ".1.3.6.1.4.1.8072.9999.9998";

class SnmpBrowserWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    ASSERT_NO_FATAL_FAILURE(config::testing::WriteHomeAndLabWorkspace(std::string(KT_BIN_DIR) + "/"));
    const std::string t = kTest;
    agent_.setExtraConfig("view ktview included .1.3.6.1.2.1.1\n"
                          "view ktview included " + t + "\n"
                          "rwcommunity kt-write 127.0.0.1 -V ktview\n"
                          "sysname kt-browser\n"
                          "override " + t + ".1.0 octet_str fixed\n"
                          "override -rw " + t + ".2.0 integer 1\n");
    ASSERT_TRUE(agent_.start("kt-unused")) << agent_.log();
  }
  void TearDown() override {
    console::CloseMainFrame(frame_);
  }
  void start() {
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 800, 700));
  }
  // Presses `button` of the next message box that opens; its text lands in `text`.
  static void answerNextBox(QMessageBox::StandardButton button, QString *text) {
    QTimer::singleShot(50, [button, text] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (box == nullptr) {
        answerNextBox(button, text);
        return;
      }
      // The text as a person reads it (and Ctrl+C copies it): the word
      // joiners that keep an OID on one line draw nothing.
      if (text != nullptr) *text = box->text().remove(QChar(0x2060));
      if (QAbstractButton *b = box->button(button)) {
        b->click();
      } else {
        ADD_FAILURE() << "unexpected box: " << box->text().toStdString();
        box->reject();
      }
    });
  }
  int64_t agentInteger(const std::string &oidText) {
    uint32_t error = 0;
    platform::snmp::Session s = platform::snmp::Session::open(agent_.address(), "kt-write", 2000, 1, error);
    platform::snmp::Oid oid;
    platform::snmp::stringToOid(oidText, oid);
    platform::snmp::GetResult r = s.get({oid});
    return r.bindings.empty() ? -999 : r.bindings[0].integer;
  }

  kttest::TestRoot root_;
  kttest::SnmpAgent agent_;
  AppNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(SnmpBrowserWiringTest, ElementMenuBrowsesTheDeviceAndAConfirmedEditSetsTheValue) {
  start();
  config::ConsoleModel &m = config::Model();
  const int32_t dev = m.Elements.AllocElementSlot();
  m.Elements.Slot(dev)->Type = config::kElementDevice;
  m.Elements.Slot(dev)->Workspace = 2;
  m.Elements.Slot(dev)->IP = agent_.address();
  m.Elements.Slot(dev)->HeadText = "kt-write";  // the device's community
  m.Elements.CommitElement(dev, 0);
  ConsoleElementMenuHost host(config::Model(), view_);

  host.OpenToolForElement(2, dev);  // the element menu's SNMP Browse
  auto *browser = dynamic_cast<tools::CToolSNMP *>(view_->ConsoleWindowSlot(ConsoleWindow::SnmpBrowser));
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->isVisible());
  EXPECT_EQ(browser->HostBox()->currentText().toStdString(), agent_.address());
  EXPECT_EQ(browser->CommunityEdit()->text(), "kt-write");
  tools::CToolSNMPGrid *grid = browser->Grid();
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser->StartButton()->text() == "Stop"; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser->StartButton()->text() == "Go"; }, 30000));
  EXPECT_FALSE(grid->WalkRunning());
  // Two roots, tidied: the system group and the test objects below "iso".
  ASSERT_EQ(grid->GetRootItemCount(), 2);
  EXPECT_EQ(grid->GetItemInfo(grid->GetRootAt(0))->GetItemText(), "system");
  EXPECT_EQ(grid->GetItemInfo(grid->GetRootAt(1))->GetItemText(),
            "iso.org.dod.internet.private.enterprises.8072.9999.9998");
  tools::CToolSNMPGrid::CTreeItem *target = nullptr;
  for (auto *n = grid->GetRootAt(1); n != nullptr; n = grid->NextTreeItem(grid->GetRootAt(1), n, false, false))
    if (grid->Cell(n, 2) == std::string(kTest) + ".2.0") target = n;
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(grid->GetItemInfo(target)->GetItemText(), "2.0");
  EXPECT_EQ(grid->Cell(target, 0), "INTEGER");
  EXPECT_EQ(grid->Cell(target, 1), "1");

  // Double click on the Value cell, type, Return; the box names the object
  // and the value; Yes sets it.
  const int row = grid->SelectTreeItem(target);
  ASSERT_GE(row, 0);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 2).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() != nullptr; }, 3000));
  auto *editor = qobject_cast<QLineEdit *>(grid->CurrentEditor());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "42");
  QString question;
  answerNextBox(QMessageBox::Yes, &question);
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !question.isEmpty(); }, 5000));
  EXPECT_TRUE(question.contains("2.0"));
  EXPECT_TRUE(question.contains(QString(kTest) + ".2.0"));
  EXPECT_TRUE(question.contains("\"42\""));
  ASSERT_TRUE(QTest::qWaitFor([&] { return agentInteger(std::string(kTest) + ".2.0") == 42; }, 5000));
  // The row shows the value read back from the agent after the SET.
  EXPECT_TRUE(QTest::qWaitFor([&] { return grid->Cell(target, 1) == "42"; }, 5000)) << grid->Cell(target, 1);

  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = browser->grab().toImage();
  shot.save(QString(KT_SCREENSHOT_DIR) + "/snmp_browser.png");
  EXPECT_EQ(shot.pixelColor(3, 3).lightness() > 200, true);  // the band above the grid starts white

  // Escape closes it in steps; the host is in the stored recent-host cache.
  QPointer<tools::CToolSNMP> gone = browser;
  QTest::keyClick(browser, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return gone == nullptr; }, 10000));
  tools::FreeHostCache();
  tools::LoadHostCache();
  std::string community;
  tools::GetHostCacheCommunity(agent_.address(), community);
  EXPECT_EQ(community, "kt-write");

  // The Tools menu opens a new browser; Go without a community refuses.
  view_->OnViewCommand(cmd::SnmpBrowser);
  auto *fresh = dynamic_cast<tools::CToolSNMP *>(view_->ConsoleWindowSlot(ConsoleWindow::SnmpBrowser));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->HostBox()->findText(QString::fromStdString(agent_.address())), 0);
  QTest::keyClicks(fresh->HostBox()->lineEdit(), "127.0.0.1");
  QString refusal;
  answerNextBox(QMessageBox::Ok, &refusal);
  QTest::mouseClick(fresh->StartButton(), Qt::LeftButton);
  EXPECT_EQ(refusal, "Host and Community are required.");
  EXPECT_EQ(fresh->StartButton()->text(), "Go");
}

}  // namespace
}  // namespace console
