// The New Workspace wizard's host scan in a process that may not send ICMP
// (its group outside net.ipv4.ping_group_range, the ICMP helper without
// CAP_NET_RAW), as icmp_rights_test.sh runs it: the scan finds no host, and
// the hosts page says why and how to grant the right, as the tool windows
// do: the sysctl and the helper's setcap line, not the console's. Driven from
// Workspace > New Workspace Wizard in the real main frame by clicks and
// typing. Run only through that script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <string>

#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/layout_test_support.h"
#include "console/helpers/console_helpers.h"
#include "console/helpers/edit_lock.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/tools/icmp/icmp_engine.h"
#include "console/wizards/newworkspace/ws_wizard.h"
#include "platform/layout.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/ui_message_box.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

TEST(WsWizardIcmpRights, TheHostScanSaysWhyItFindsNoHost) {
  kttest::qtApp();
  ASSERT_FALSE(tools::icmp::IcmpLoaded()) << "run through icmp_rights_test.sh: this process may still send ICMP";
  kttest::TestRoot root;
  const std::string home = root.path() + "/home/";
  ASSERT_NO_FATAL_FAILURE(config::testing::WriteHomeAndLabWorkspace(home, 1000, 700));
  platform::registry::Key app;
  ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", app),
            platform::registry::Status::Success);
  app.writeDword("WizStatNoBlocks", 0);
  config::WriteSettingString("WizInternetHost", "127.9.9.9");
  EditLockFlags = 0;
  InstallDoNotAskStore();
  AppNeighbours neighbours;
  CKTRsdiView *view = nullptr;
  std::unique_ptr<CMainFrame> frame;
  ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours, view, frame, 900, 700));

  bool scanned = false;
  std::string said, status;
  kttest::onModal([&](QWidget *w) {
    auto *sheet = dynamic_cast<CWizStart *>(w);
    ASSERT_NE(sheet, nullptr) << w->metaObject()->className();
    auto next = [sheet] {
      ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->NextButton()->isEnabled(); }, 20000));
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    };
    next();
    CWizStartBlocks *blocks = sheet->BlocksPage();
    QTest::keyClicks(blocks->AddressEdit(), "127.0.0.0");
    QTest::keyClicks(blocks->NetmaskEdit(), "255.255.255.252");
    QTest::mouseClick(sheet->findChild<QPushButton *>("1003"), Qt::LeftButton);
    ASSERT_EQ(blocks->List()->count(), 1);
    next();
    CWizStartHosts *hosts = sheet->HostsPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->NextButton()->isEnabled() && !hosts->Scanning(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hosts->Status()->text() == "Scan Complete"; }, 5000));
    status = hosts->Status()->text().toStdString();
    EXPECT_TRUE(hosts->IcmpError()->isVisible());
    said = hosts->IcmpError()->text().toStdString();
    EXPECT_EQ(hosts->Grid()->FindRow("127.0.0.1"), nullptr);
    QDir().mkpath(KT_SCREENSHOT_DIR);
    sheet->grab().save(QStringLiteral(KT_SCREENSHOT_DIR) + "/ws_wizard_hosts_no_icmp.png");
    scanned = true;
    QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(kttest::clickMenuCommand(*frame, 32777));
  ASSERT_TRUE(QTest::qWaitFor([&] { return scanned && QApplication::activeModalWidget() == nullptr; }, 60000));
  EXPECT_EQ(status, "Scan Complete");
  EXPECT_NE(said.find("sudo sysctl -w net.ipv4.ping_group_range="), std::string::npos) << said;
  EXPECT_NE(said.find("sudo setcap cap_net_raw+ep " + platform::paths::libraryFolder() + "KeltraneIcmp\""),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find(platform::paths::programPath()), std::string::npos) << said;
  EXPECT_EQ(said, tools::icmp::IcmpUnavailableText());
  CloseMainFrame(frame);
  config::Model().Workspaces = {};
  platform::ui::setDoNotAskStore(nullptr);
}

}  // namespace
}  // namespace console
