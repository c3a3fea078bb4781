// The fence windows driven by real events against a controller emulated by
// snmpd: the energizer grid (fill from the controller, zone names, the
// drawing links, the voltage-mode SET), the zone positions dialog (fit,
// clicks, keys, OK and Cancel), and the alarm edit and add-energizer
// wizards. Screenshots of what the operator sees go to the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "console/config/config_test_fixture.h"
#include "console/config/front_end_actions.h"
#include "console/config/target_table.h"
#include "console/fence/fence_agent_fixture.h"
#include "console/fence/fence_wizards.h"
#include "console/fence/harvik_ener_grid.h"
#include "console/fence/workspace_preview.h"
#include "tests/qt_app.h"

namespace {

class FakeConsole : public fence::FenceConsole {
 public:
  config::ConsoleModel &Model() override { return model; }
  int32_t ShownWorkspace() override { return 0; }
  std::string BackgroundPicture() override { return picture; }
  int32_t BackgroundStretch() override { return 2; }
  config::ElementRect BackgroundRect() override { return background; }
  int32_t AddControllerDevice(const config::ElementRect &rect, const std::string &address,
                              const std::string &community) override {
    config::NewElementTexts t;
    t.IP = address.c_str();
    t.Community = community.c_str();
    config::ElementDefaults d;
    return model.Elements.AddElement(config::kElementDevice, rect, t, 2, d);
  }
  void SelectElement(int32_t) override {}
  std::string HomePath() override { return "/opt/kt/"; }
  bool ViewExists() override { return false; }
  void SendToView(uint32_t, uintptr_t, intptr_t) override {}
  void PostToView(uint32_t, uintptr_t, intptr_t) override {}
  void PostToSideBar(uint32_t, uintptr_t, intptr_t) override {}
  void StartThreadWithViewMode(int32_t) override {}

  config::ConsoleModel model;
  std::string picture;
  config::ElementRect background{0, 0, 800, 600};
};

void screenshot(QWidget *w, const char *name) {
  QDir().mkpath(KT_SCREENSHOT_DIR);
  EXPECT_TRUE(w->grab().toImage().save(QString(KT_SCREENSHOT_DIR) + "/" + name));
}

// Clicks the centre of a grid cell.
void clickCell(console::CSuperGridCtrl *grid, int row, int column) {
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, column).center());
  QApplication::processEvents();
}

// Replaces the open editor's text by typing and ends it with Return.
void typeInEditor(const char *text) {
  QWidget *focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  if (auto *edit = qobject_cast<QLineEdit *>(focus)) edit->selectAll();
  if (*text != 0)
    QTest::keyClicks(focus, text);
  else
    QTest::keyClick(focus, Qt::Key_Delete);
  QTest::keyClick(focus, Qt::Key_Return);
  QApplication::processEvents();
  QApplication::processEvents();
}

class FenceUiTest : public config::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    kttest::qtApp();
    config::LoadTargetTable(console.model.Targets);
    fence::ClearFenceControllers(fence::FenceControllers());
  }
  void TearDown() override {
    fence::ClearFenceControllers(fence::FenceControllers());
    StoreTest::TearDown();
  }
  void addDevice(const std::string &ip) {
    config::NewElementTexts t;
    t.IP = ip.c_str();
    config::ElementDefaults d;
    console.model.Elements.CommitElement(
        console.model.Elements.AddElement(config::kElementDevice, {10, 10, 95, 95}, t, 2, d), 0);
  }
  FakeConsole console;
};

TEST_F(FenceUiTest, TheGridNamesZonesPlacesThemAndSetsTheVoltageMode) {
  fencetest::FenceAgent agent;
  agent.setCells(fencetest::FenceAgent::Table({0, 1, 3}));
  ASSERT_TRUE(agent.start("fence62", "Tolmar Management System 4.1"));
  fence::FenceControllerTable &table = fence::FenceControllers();
  fence::AddFenceController(table, agent.agent(), "Tolmar Management System 4.1");
  fence::AddEnergizerSlot(table, 0, 5);  // no longer answers: dropped

  QWidget page;
  page.resize(600, 500);
  fence::CHarvikEnerGrid naming(&page, console);
  naming.SetGridMode(fence::CHarvikEnerGrid::kNaming);
  naming.setGeometry(0, 0, 578, 370);
  int changes = 0;
  naming.ZoneNamesChanged = [&] { ++changes; };
  naming.Community = "fence62";
  naming.FillGridFromController(0);
  page.show();
  page.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  ASSERT_EQ(table.Entries[0].EnergizerCount(), 3);
  EXPECT_EQ(table.Entries[0].Energizers[0].Number, 1);
  EXPECT_EQ(table.Entries[0].Energizers[1].Number, 2);
  EXPECT_EQ(table.Entries[0].Energizers[2].Number, 4);
  ASSERT_EQ(naming.GetItemCount(), 1 + 3 * 5);
  EXPECT_EQ(naming.GetColumnCaption(0), "Devices");
  EXPECT_EQ(naming.GetColumnWidth(0), 150);
  EXPECT_EQ(naming.GetColumnCaption(1), "Name");
  EXPECT_EQ(naming.GetItemInfo(naming.GetTreeItemAt(1))->GetItemText(), "Energizer-1");

  // A click on the Name cell of energizer 2's "Fence 2" edits the name.
  const int row = naming.ZoneRow(0, 1, 1);
  ASSERT_GE(row, 0);
  EXPECT_EQ(naming.GetItemInfo(naming.GetTreeItemAt(row))->GetItemText(), "Fence 2");
  clickCell(&naming, row, 1);
  ASSERT_NE(naming.CurrentEditor(), nullptr);
  typeInEditor("North fence");
  EXPECT_EQ(table.Entries[0].Energizers[1].Zones[1].Name.value_or(""), "North fence");
  EXPECT_EQ(changes, 1);
  // A click on a zone's first column, or on an energizer row, edits nothing.
  clickCell(&naming, 1, 1);
  EXPECT_EQ(naming.CurrentEditor(), nullptr);
  screenshot(&page, "fence_grid_naming.png");

  // Drawing: the named zone only, with its link.
  fence::CHarvikEnerGrid drawing(&page, console);
  drawing.SetGridMode(fence::CHarvikEnerGrid::kDrawing);
  drawing.setGeometry(0, 0, 578, 370);
  drawing.Community = "fence62";
  drawing.FillGridFromTable();
  naming.hide();
  drawing.show();
  ASSERT_EQ(drawing.GetItemCount(), 1 + 3 + 1);
  const int zoneRow = drawing.ZoneRow(0, 1, 1);
  ASSERT_EQ(zoneRow, 3);
  console::CItemInfo *zone = drawing.GetItemInfo(drawing.GetTreeItemAt(zoneRow));
  EXPECT_EQ(zone->GetItemText(), "North fence");
  EXPECT_EQ(zone->GetSubItem(0), "Fence 2");
  EXPECT_EQ(zone->GetSubItem(1), "- Set -");
  EXPECT_TRUE(zone->IsLink(2));
  screenshot(&page, "fence_grid_drawing.png");

  // The link: the help box (OK), then the zone dialog, where two clicks
  // place two points and OK keeps them.
  bool helped = false;
  kttest::onModal([&](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    ASSERT_NE(box, nullptr);
    helped = true;
    EXPECT_EQ(box->windowTitle(), "Key Info");
    box->button(QMessageBox::Ok)->click();
  });
  drawing.RunZoneDialog = [&](fence::WorkspacePreview &dialog) {
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QPoint o = dialog.Origin();
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, o + QPoint(20, 30));
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, o + QPoint(120, 30));
    EXPECT_EQ(dialog.Points().size(), 2u);
    dialog.OkButton()->click();
    return dialog.result();
  };
  clickCell(&drawing, zoneRow, 2);
  EXPECT_TRUE(helped);
  const auto &points = table.Entries[0].Energizers[1].Zones[1].Points;
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(zone->GetSubItem(1), "- Edit -");

  // "High Voltage" on the zone row of energizer 2: INTEGER 45 to column
  // 12, row 1; "Low Voltage" on energizer 4's row: 46 to row 3.
  drawing.MenuChooser = [](QMenu &menu) {
    EXPECT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "Low Voltage");
    return 903;
  };
  // Any failure would show a box: none may come.
  const std::vector<std::string> boxes = kttest::boxesDuring([&] {
    EXPECT_EQ(drawing.VoltageMenu(zoneRow, QPoint()), 903);
    drawing.MenuChooser = [](QMenu &) { return 902; };
    EXPECT_EQ(drawing.VoltageMenu(4, QPoint()), 902);
    EXPECT_EQ(drawing.VoltageMenu(0, QPoint()), 0);  // a controller row has no menu
  });
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  const std::vector<std::string> sets = agent.sets();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].rfind(".1.3.6.1.4.1.17345.16.2.1.12.1 ", 0), 0u) << sets[0];
  EXPECT_NE(sets[0].find("45"), std::string::npos);
  EXPECT_EQ(sets[1].rfind(".1.3.6.1.4.1.17345.16.2.1.12.3 ", 0), 0u) << sets[1];
  EXPECT_NE(sets[1].find("46"), std::string::npos);

  // Emptying the name makes the zone unused: gone from the drawing grid.
  const int again = naming.ZoneRow(0, 1, 1);
  drawing.hide();
  naming.show();
  page.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  clickCell(&naming, again, 1);
  ASSERT_NE(naming.CurrentEditor(), nullptr);
  typeInEditor("");
  EXPECT_FALSE(table.Entries[0].Energizers[1].Zones[1].Name.has_value());
  drawing.Clear();
  drawing.FillGridFromTable();
  EXPECT_EQ(drawing.GetItemCount(), 1 + 3);
}

TEST_F(FenceUiTest, TheZoneDialogFitsThePictureAndTakesClicksAndKeys) {
  fence::FenceControllerTable &table = fence::FenceControllers();
  fence::AddFenceController(table, "10.0.0.5", "");
  fence::AddEnergizerSlot(table, 0, 1);
  fence::ZoneSlot &zone = table.Entries[0].Energizers[0].Zones[0];
  zone.Name = "Paddock";
  zone.Points = {{10, 10}, {50, 10}, {50, 40}};
  table.Entries[0].Energizers[0].Zones[2].Name = "Gate";
  table.Entries[0].Energizers[0].Zones[2].Points = {{300, 100}, {400, 100}};
  // A green picture; the background twice as wide as the drawing area.
  const std::string picture = root.path() + "/green.png";
  QImage green(64, 32, QImage::Format_RGB32);
  green.fill(QColor(0, 200, 0));
  ASSERT_TRUE(green.save(QString::fromStdString(picture)));
  {
    fence::WorkspacePreview dialog(nullptr, console, picture, 0, 0, 0, {0, 0, 1288, 600});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Zone Positions");
    ASSERT_EQ(dialog.DrawingArea().width(), 644);
    EXPECT_FLOAT_EQ(dialog.Zoom(), 0.5f);
    const QPoint o = dialog.Origin();
    EXPECT_EQ(o.x(), 0);
    // The buttons 13 pixels from the right edge and below the drawing area.
    EXPECT_EQ(dialog.OkButton()->geometry(), QRect(644 - 13 - 80, dialog.DrawingArea().bottom() + 14, 80, 24));
    EXPECT_EQ(dialog.CancelButton()->geometry().right(), dialog.OkButton()->geometry().left() - 14);
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, o + QPoint(100, 40));
    ASSERT_EQ(dialog.Points().size(), 4u);
    EXPECT_EQ(dialog.Points().back(), (config::PickedPoint{200, 80}));
    const QImage shot = dialog.grab().toImage();
    shot.save(QString(KT_SCREENSHOT_DIR) + "/fence_zone_dialog.png");
    // The picture inside its rectangle, the hatch outside it (black and
    // white pixels), the active path's red cross at its first point.
    EXPECT_EQ(QColor(shot.pixel(o.x() + 200, o.y() + 100)).green(), 200);
    int black = 0, white = 0;
    for (int x = 0; x < 16; ++x) {
      const QRgb p = shot.pixel(x + 300, 4);
      black += qGray(p) < 30;
      white += qGray(p) > 225;
    }
    EXPECT_EQ(black, 2);
    EXPECT_EQ(white, 14);
    EXPECT_EQ(shot.pixel(o.x() + 5, o.y() + 5 - 8), qRgb(255, 0, 0));
    // Arrows move the last point; Delete four times removes all and beeps
    // once.
    QTest::keyClick(&dialog, Qt::Key_Right);
    QTest::keyClick(&dialog, Qt::Key_Up);
    EXPECT_EQ(dialog.Points().back(), (config::PickedPoint{201, 79}));
    for (int i = 0; i < 5; ++i) QTest::keyClick(&dialog, Qt::Key_Delete);
    EXPECT_TRUE(dialog.Points().empty());
    EXPECT_EQ(dialog.Beeps(), 1);
    // A release on the drawing area's last column is refused.
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(dialog.DrawingArea().right(), 40));
    EXPECT_TRUE(dialog.Points().empty());
    EXPECT_EQ(dialog.Beeps(), 2);
    dialog.CancelButton()->click();
  }
  // Cancel left the zone as it was.
  EXPECT_EQ(zone.Points.size(), 3u);
  {
    // Without a background size the zoom is 1; OK stores the list.
    fence::WorkspacePreview dialog(nullptr, console, "", 0, 0, 0, {0, 0, 0, 0});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FLOAT_EQ(dialog.Zoom(), 1.0f);
    // A point under the cursor is moved rather than a new one added.
    const QPoint o = dialog.Origin();
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, o + QPoint(50, 10));
    EXPECT_EQ(dialog.Points().size(), 3u);
    QTest::mouseMove(&dialog, o + QPoint(50, 40));
    EXPECT_EQ(dialog.HotPoint(), 2);
    QTest::mousePress(&dialog, Qt::LeftButton, {}, o + QPoint(50, 40));
    QTest::mouseMove(&dialog, o + QPoint(60, 45));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, o + QPoint(60, 45));
    ASSERT_EQ(dialog.Points().size(), 3u);
    EXPECT_EQ(dialog.Points()[2], (config::PickedPoint{60, 45}));
    dialog.OkButton()->click();
  }
  EXPECT_EQ(zone.Points, (std::vector<config::PickedPoint>{{10, 10}, {50, 10}, {60, 45}}));
}

TEST_F(FenceUiTest, TheAlarmEditWizardReadsTheAlarmBackAndRewritesIt) {
  fencetest::FenceAgent agent;
  agent.setCells(fencetest::FenceAgent::Table({0, 1}));
  ASSERT_TRUE(agent.start("fence62", "Tolmar Management System"));
  addDevice(agent.agent());
  fence::FenceAlarmRequest r;
  r.Kind = fence::kKindMainsOff;
  r.EnergizerNumber = 2;
  r.Host = agent.agent();
  r.Name = "Mains OFF (Energizer 2)";
  r.Community = "fence62";
  r.Level = fence::kLevelWarning;
  const int32_t id = fence::CreateFenceAlarm(console.model, console, r);
  ASSERT_GE(id, 0);
  config::AddActionToTarget(console.model.Targets, id, 3, config::kActionFrontEnd, 1);

  fence::WizHarvikTargetAddEdit wizard(nullptr, console, id, "0", agent.agent());
  bool ran = false;
  kttest::onModal([&](QWidget *) {
    ran = true;
    fence::WizHarvikAddEditType *page = wizard.TypePage();
    EXPECT_EQ(wizard.NextButton()->text(), "Finish");
    EXPECT_FALSE(wizard.BackButton()->isVisible());
    EXPECT_EQ(page->Controllers()->currentText().toStdString(), agent.agent());
    ASSERT_EQ(page->Energizers()->count(), 2);
    EXPECT_EQ(page->Energizers()->currentText(), "2");
    EXPECT_EQ(page->Kinds()->count(), 13);
    EXPECT_EQ(page->Kinds()->currentText(), "Mains power OFF");
    EXPECT_EQ(page->Levels()->currentText(), "Warning");
    EXPECT_FALSE(page->Zones()->isEnabled());
    EXPECT_EQ(page->Name()->text(), "Mains OFF (Energizer 2)");
    EXPECT_TRUE(wizard.NextButton()->isEnabled());
    screenshot(&wizard, "fence_alarm_edit_wizard.png");
    // "Check Fence" offers the two fences only, and Finish needs one.
    page->Kinds()->setCurrentIndex(fence::kKindCheckFence);
    EXPECT_TRUE(page->Zones()->isEnabled());
    ASSERT_EQ(page->Zones()->count(), 2);
    EXPECT_EQ(page->Zones()->itemText(1), "Fence 2");
    EXPECT_FALSE(wizard.NextButton()->isEnabled());
    page->Zones()->setCurrentIndex(1);
    EXPECT_TRUE(wizard.NextButton()->isEnabled());
    // An empty name disables Finish.
    page->Name()->clear();
    EXPECT_FALSE(wizard.NextButton()->isEnabled());
    page->Name()->setText("Service (North)");
    page->Levels()->setCurrentIndex(0);
    QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
  });
  wizard.exec();
  ASSERT_TRUE(ran);
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(console.model.Targets, id, index));
  const config::TargetRecord &t = console.model.Targets.Records[size_t(index)];
  EXPECT_EQ(config::TextOf(t.ObjectId), ".1.3.6.1.4.1.17345.16.2.1.23.1");
  EXPECT_EQ(config::TextOf(t.Title), "Service (North)");
  EXPECT_EQ(t.CriticalValue.AsInt32(), 1);
  EXPECT_EQ(t.WarningValue.AsInt32(), 255);
  EXPECT_EQ(t.RefreshRate, 10000);
  ASSERT_EQ(t.Actions.size(), 1u);  // the action stays attached
}

TEST_F(FenceUiTest, TheAddEnergizerWizardPicksTheEnergizerAndShowsItsZonesSetUpBefore) {
  fencetest::FenceAgent agent;
  agent.setCells(fencetest::FenceAgent::Table({0, 1, 31}));
  ASSERT_TRUE(agent.start("fence62", "Tolmar Management System"));
  addDevice(agent.agent());
  addDevice("10.99.0.1");
  // Zones of energizer 2 set up before: "Back gate" with its line.
  fence::FenceControllerTable setUp;
  fence::AddFenceController(setUp, agent.agent(), "");
  fence::AddEnergizerSlot(setUp, 0, 2);
  setUp.Entries[0].Energizers[0].Zones[3].Name = "Back gate";
  setUp.Entries[0].Energizers[0].Zones[3].Points = {{5, 5}, {9, 9}};
  fence::BuildControllerMonitoring(console.model, console, setUp, "fence62", 0, std::nullopt);

  fence::WizHarvikEnergizerAdd wizard(nullptr, console, "Add Energizer", agent.agent());
  bool ran = false;
  kttest::onModal([&](QWidget *) {
    ran = true;
    auto *select = wizard.SelectPage();
    EXPECT_EQ(wizard.windowTitle(), "Add Energizer");
    EXPECT_EQ(select->Controllers()->count(), 2);
    EXPECT_EQ(select->Controllers()->currentText().toStdString(), agent.agent());
    ASSERT_TRUE(QTest::qWaitFor([&] { return select->Energizers()->count() == 3; }, 20000));
    EXPECT_EQ(select->Energizers()->itemText(2), "32");  // energizers up to 32
    EXPECT_FALSE(wizard.NextButton()->isEnabled());
    select->Energizers()->setCurrentIndex(1);
    EXPECT_TRUE(wizard.NextButton()->isEnabled());
    screenshot(&wizard, "fence_energizer_select.png");
    QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
    // The zone named before is shown on the naming page.
    fence::CHarvikEnerGrid *names = wizard.NamePage()->Grid();
    const int row = names->ZoneRow(0, 0, 3);
    ASSERT_GE(row, 0);
    EXPECT_EQ(names->GetItemInfo(names->GetTreeItemAt(row))->GetSubItem(0), "Back gate");
    screenshot(&wizard, "fence_energizer_names.png");
    QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
    EXPECT_EQ(wizard.NextButton()->text(), "Finish");
    fence::CHarvikEnerGrid *draw = wizard.DrawPage()->Grid();
    ASSERT_EQ(draw->GetItemCount(), 3);
    EXPECT_EQ(draw->GetItemInfo(draw->GetTreeItemAt(2))->GetSubItem(1), "- Edit -");
    screenshot(&wizard, "fence_energizer_draw.png");
    // Back to the first page and Next again with the same choice keeps the
    // table as it is.
    QTest::mouseClick(wizard.BackButton(), Qt::LeftButton);
    QTest::mouseClick(wizard.BackButton(), Qt::LeftButton);
    fence::FenceControllers().Entries[0].Energizers[0].Zones[0].Name = "Typed";
    QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
    EXPECT_EQ(fence::FenceControllers().Entries[0].Energizers[0].Zones[0].Name.value_or(""), "Typed");
    wizard.CancelButton()->click();
  });
  wizard.exec();
  EXPECT_TRUE(ran);
}

}  // namespace
