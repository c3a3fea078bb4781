// Every wizard sheet of the console opened over the main frame on a
// 1280 x 800 screen (the offscreen platform's screen set by a configuration
// file): the sheet, with its frame, lies on the screen and Back, Next and
// Cancel lie inside it, whatever its pages hold. One screenshot per sheet.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/registry_edits.h"
#include "console/canvas/wiz_coord.h"
#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "console/config/front_end_actions.h"
#include "console/helpers/bitmap_utils.h"
#include "console/shell/target_ops_ui.h"
#include "console/wizards/action_graph_wizard.h"
#include "console/wizards/action_select_wizard.h"
#include "console/wizards/action_wizard.h"
#include "console/wizards/add_wizard.h"
#include "console/wizards/edit_script_pages.h"
#include "console/wizards/edit_wizard.h"
#include "console/wizards/newworkspace/ws_wizard.h"
#include "console/wizards/optimize_wizard.h"
#include "console/wizards/picture_wizard.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "tests/snmpd_fixture.h"

namespace {

namespace ui = platform::ui;

constexpr int kScreenWidth = 1280, kScreenHeight = 800;

class WizardSheetsOnScreen : public kttest::ConsoleFrameTest {
 protected:
  // The platform's screen is made before the application: a configuration
  // file of the offscreen platform (this process's own) gives it 1280 x 800.
  void SetUp() override {
    const QString config = QStringLiteral(KT_SCREENSHOT_DIR "/offscreen-1280x800-%1.json").arg(::getpid());
    QDir().mkpath(KT_SCREENSHOT_DIR);
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                              "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(kScreenWidth)
                   .arg(kScreenHeight)
                   .toUtf8());
    file.close();
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8().constData(), 1);
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::qtApp();
    QFile::remove(config);  // read by the platform as the application starts
    platform::ui::InstallWindowRules();  // as the console's start does
    ASSERT_NO_FATAL_FAILURE(kttest::LoadDefaultDefinition());
    ASSERT_TRUE(agent_.start("public")) << agent_.log();
  }

  // Shows the sheet over the frame, checks where it and its buttons lie,
  // saves its picture and closes it.
  void check(ui::WizardSheet &sheet, const std::string &name) {
    SCOPED_TRACE(name);
    sheet.show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    const QRect screen = sheet.screen()->availableGeometry();
    EXPECT_EQ(screen.size(), QSize(kScreenWidth, kScreenHeight));
    EXPECT_TRUE(screen.contains(sheet.frameGeometry())) << rectText(sheet.frameGeometry());
    // A one-page sheet hides Back; Next and Cancel are always there.
    EXPECT_TRUE(sheet.NextButton()->isVisible());
    EXPECT_TRUE(sheet.CancelButton()->isVisible());
    for (QPushButton *button : {sheet.BackButton(), sheet.NextButton(), sheet.CancelButton()}) {
      if (!button->isVisible()) continue;
      const QRect inSheet(button->mapTo(&sheet, QPoint(0, 0)), button->size());
      EXPECT_TRUE(sheet.rect().contains(inSheet)) << button->text().toStdString() << " " << rectText(inSheet);
      EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
          << button->text().toStdString();
    }
    EXPECT_TRUE(sheet.grab().save(QStringLiteral(KT_SCREENSHOT_DIR) + "/wizard_1280x800_" +
                                  QString::fromStdString(name) + ".png"));
    sheet.close();
    QApplication::processEvents();
  }
  static std::string rectText(const QRect &r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
  }

  kttest::SnmpAgent agent_;
};

TEST_F(WizardSheetsOnScreen, EverySheetFitsAndShowsItsButtons) {
  ASSERT_NO_FATAL_FAILURE(openFrame(1200, 780));
  // The frame stands at the screen's right edge: a sheet centred on it
  // would reach past the screen.
  frame_->move(kScreenWidth - frame_->width(), 0);
  config::ConsoleModel &m = config::Model();
  CWorkspace *canvas = m.Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  QWidget *owner = frame_.get();
  const std::string agent = agent_.address();

  {
    wizards::CWizAdd sheet(wizards::AddWizardMode::Graph, *canvas, -1, "", 0, QPoint(40, 40), m);
    check(sheet, "add_graph");
  }
  {
    wizards::CWizAdd sheet(wizards::AddWizardMode::Alarm, *canvas, -1, agent, -1, {}, m);
    check(sheet, "add_alarm");
  }
  {
    // The definition's clock check script (target 2) becomes an SNMP target.
    wizards::CWizEdit sheet(wizards::kTypeChangeCaption, owner, 0, console::kEditSnmp, agent, "public", 2,
                            wizards::kGraphTypeTitle);
    check(sheet, "type_change");
  }
  {
    wizards::CWizSNMP sheet(owner, agent, "public", -1, ui::kNoWindow);
    check(sheet, "snmp_browse");
  }
  {
    wizards::CWizPerBrowser sheet(owner, "localhost", -1, ui::kNoWindow);
    check(sheet, "perf_browse");
  }
  {
    wizards::CWizScript sheet(owner, "localhost", 2);
    check(sheet, "script_browse");
  }
  {
    console::CWizAction sheet("Action Wizard!", ui::kNoWindow, 0);
    check(sheet, "backend_action");
    sheet.SetActivePage(1);  // the settings page, with its long texts
    check(sheet, "backend_action_settings");
  }
  {
    int32_t index = -1;
    {
      platform::registry::EditScope prepared("The test's action");  // the test's own store
      index = config::AddFrontEndAction(m);
      ASSERT_TRUE(prepared.Finish());
    }
    ASSERT_GE(index, 0);
    const int32_t id = m.NotificGraphics.Entries[size_t(index)].Id;
    {
      console::CWizActionGraphEdit sheet("Action Wizard", owner, 0, index, -1);
      check(sheet, "frontend_action");
    }
    platform::registry::EditScope prepared("The test's action");  // the test's own store
    config::DeleteFrontEndAction(m, id);
    ASSERT_TRUE(prepared.Finish());
  }
  {
    console::WizActionSelect sheet("Action Select Wizard", owner, 0, 4);
    check(sheet, "action_select");
  }
  {
    console::WizOptimizeSheet sheet(*canvas, owner);
    check(sheet, "optimize");
  }
  {
    const int32_t element = m.Elements.AllocElementSlot();
    ASSERT_GE(element, 0);
    config::ElementSlot *device = m.Elements.Slot(element);
    device->Type = config::kElementDevice;
    device->Workspace = 0;
    device->IP = "127.0.0.1";
    device->Rect = {600, 600, 685, 685};
    {
      wizards::CWizEditPic sheet(owner, element, console::bitmapLibrary(), m.Elements);
      check(sheet, "picture");
    }
    {
      WizCoord sheet("Tracker Wizard", owner, 0, "127.0.0.1", 0, element, m);
      check(sheet, "tracker");
    }
    m.Elements.FreeElementSlot(element);
  }
  {
    console::CWizStart sheet(*canvas, console::ViewTargetOpsHooks(), owner);
    check(sheet, "new_workspace");
  }
  closeFrame();
}

}  // namespace
