// The workspace defaults manager on a prepared store and a live canvas: the
// profiles grid's roots and rows, its context menu, edits of the shown
// workspace's rows and of a profile's rows, the tool bar's commands with the
// "NumberProfiles", "DefaultProfiles" and "Workspace%i..." values checked
// after each step (the delete-then-default sequences as a table), a store
// that refuses the save, and the preview drawn in the selected settings.
#include "console/dialogs/profiles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/target_record.h"
#include "console/grids/grid_editors.h"
#include "platform/registry.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;
using Node = CSuperGridCtrl::CTreeItem;

config::WorkspaceStoreRecord record(uint32_t back, uint32_t line, int32_t lineWidth, const char *title) {
  config::WorkspaceStoreRecord r;
  config::ReadWorkspaceRecord(99, r, 1);  // the defaults of every value
  r.Color = back;
  r.DefaultLineColor = line;
  r.DefaultLineWidth = lineWidth;
  r.SizeX = 800;
  r.SizeY = 600;
  config::SetText(r.Title, title);
  return r;
}

// The values under the Profiles key as stored.
std::optional<int32_t> dword(const std::string &name) {
  reg::Key key;
  if (reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Profiles", key) != reg::Status::Success) return {};
  uint32_t value = 0;
  if (key.readDword(name, value) != reg::Status::Success) return {};
  return static_cast<int32_t>(value);
}
std::string text(const std::string &name) {
  reg::Key key;
  std::string value;
  if (reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Profiles", key) != reg::Status::Success) return "?";
  if (key.readString(name, value) != reg::Status::Success) return "?";
  return value;
}
std::vector<std::string> storedTitles() {
  std::vector<std::string> titles;
  for (int32_t i = 0; i < dword("NumberProfiles").value_or(0); ++i)
    titles.push_back(text("Workspace" + std::to_string(i) + "Title"));
  return titles;
}

class ProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    canvas_ = std::make_unique<CWorkspace>(1, nullptr, model_);
    live_ = record(0x00FFFFFF, 0x000000FF, 2, "Live");
    canvas_->ApplySettings(live_);
  }
  void storeProfiles(const std::vector<const char *> &titles, int32_t defaultProfile) {
    for (size_t i = 0; i < titles.size(); ++i) {
      config::WorkspaceStoreRecord r = record(0x00202020, 0x0000FF00, 6, titles[i]);
      r.DefaultGraphBackColor = 0x00112233;
      ASSERT_EQ(config::WriteWorkspaceRecord(static_cast<int32_t>(i), r, 1), 0);
    }
    config::WriteProfileCount(static_cast<int32_t>(titles.size()));
    config::WriteDefaultProfile(defaultProfile);
  }
  std::unique_ptr<CProfileDialog> open() {
    auto d = std::make_unique<CProfileDialog>(canvas_.get(), std::vector<std::string>{"DejaVu Sans", "Liberation Sans"});
    d->resize(760, 440);
    d->show();
    d->activateWindow();
    (void)QTest::qWaitForWindowActive(d.get());
    settle();
    return d;
  }
  static void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  // A click on a cell of a node (its ancestors opened first), as the operator's.
  static void click(CProfileGrid *grid, Node *node, int column) {
    grid->SelectTreeItem(node);
    grid->EnsureVisible(grid->GetItemRow(node));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(node), column).center());
    settle();
  }
  static Node *root(CProfileGrid *grid, const std::string &label) {
    for (int k = 0; k < grid->GetRootItemCount(); ++k)
      if (grid->GetItemInfo(grid->GetRootAt(k))->GetItemText() == label) return grid->GetRootAt(k);
    return nullptr;
  }
  static std::vector<std::string> roots(CProfileGrid *grid) {
    std::vector<std::string> r;
    for (int k = 0; k < grid->GetRootItemCount(); ++k) {
      Node *n = grid->GetRootAt(k);
      r.push_back(grid->GetItemInfo(n)->GetItemText() + "=" + grid->ValueText(n) + "/" +
                  std::to_string(grid->GetItemInfo(n)->GetImage()));
    }
    return r;
  }
  // Chooses a drop-down entry in the open editor's list with a click.
  static void choose(CProfileGrid *grid, const std::string &entry) {
    auto *combo = dynamic_cast<CComboInListView *>(grid->CurrentEditor());
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(kttest::clickPopupItem(combo, QString::fromStdString(entry))) << entry;
    settle();
  }
  std::vector<bool> states(CProfileDialog &d) {
    std::vector<bool> s;
    for (int i = 0; i < 4; ++i) s.push_back(d.Action(i)->isEnabled());
    return s;
  }
  kttest::TestRoot root_;
  config::ConsoleModel model_;
  std::unique_ptr<CWorkspace> canvas_;
  config::WorkspaceStoreRecord live_;
};

TEST_F(ProfilesTest, RootsRowsAndTheContextMenu) {
  storeProfiles({"Dark", "Bright"}, 1);
  auto d = open();
  CProfileGrid *grid = d->Grid();
  EXPECT_EQ(grid->GetColumnCaption(0), "Property");
  EXPECT_EQ(grid->GetColumnWidth(0), 200);
  EXPECT_EQ(roots(grid), (std::vector<std::string>{"Current Workspace=/48", "Profile (0)=Dark/95",
                                                   "Profile (1)=Bright/94"}));
  EXPECT_EQ(grid->GetItemCount(), 3) << "the roots start closed";
  Node *dark = root(grid, "Profile (0)");
  Node *shape = grid->FindRow(dark, "Default Device Shape");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(grid->GetItemInfo(grid->GetParentItem(shape))->GetItemText(), "Device Defaults");
  EXPECT_EQ(grid->ValueText(grid->FindRow(root(grid, "Current Workspace"), "Default Line Width")), "2");
  EXPECT_EQ(grid->ValueText(grid->FindRow(dark, "Default Line Width")), "6");
  EXPECT_EQ(grid->GetItemInfo(grid->FindRow(dark, "Background Color"))->GetCellColor(0), 0x00202020u);

  const auto menuStates = [&](Node *node) {
    grid->SelectTreeItem(node);
    std::unique_ptr<QMenu> menu(grid->BuildContextMenu(d.get()));
    std::vector<std::string> s;
    if (menu == nullptr) return s;
    for (QAction *a : menu->actions()) s.push_back(a->text().toStdString() + (a->isEnabled() ? "+" : "-"));
    return s;
  };
  EXPECT_EQ(menuStates(root(grid, "Current Workspace")),
            (std::vector<std::string>{"Make Profile+", "Delete-", "Make Default-", "Set Workspace-"}));
  EXPECT_EQ(menuStates(root(grid, "Profile (1)")),
            (std::vector<std::string>{"Make Profile-", "Delete+", "Make Default-", "Set Workspace+"}));
  EXPECT_EQ(menuStates(dark), (std::vector<std::string>{"Make Profile-", "Delete+", "Make Default+", "Set Workspace+"}));
  EXPECT_TRUE(menuStates(shape).empty());

  // The menu's command reaches the dialog: Make Default on profile 0, then
  // the menu greys it there (and offers it on profile 1).
  grid->SelectTreeItem(dark);
  grid->SetFocusColumn(0);
  QTimer hand;
  QObject::connect(&hand, &QTimer::timeout, [&] {
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (popup == nullptr) return;
    hand.stop();
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(popup->actions()[2]).center());
  });
  hand.start(5);
  const QPoint at = grid->CellRect(grid->GetItemRow(dark), 0).center();
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid->viewport(), &menuEvent);
  settle();
  EXPECT_EQ(dword("DefaultProfiles"), 0);
  EXPECT_EQ(roots(grid)[1], "Profile (0)=Dark/94");
  EXPECT_EQ(roots(grid)[2], "Profile (1)=Bright/95");
  EXPECT_EQ(menuStates(dark)[2], "Make Default-");
  EXPECT_EQ(menuStates(root(grid, "Profile (1)"))[2], "Make Default+");

  // Return never opens an editor.
  grid->SelectTreeItem(shape);
  grid->SetFocusColumn(1);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(grid->CurrentEditor(), nullptr);
  d->reject();
}

// Edits under "Current Workspace" change the shown workspace at once;
// edits under a profile reach the store when the dialog closes.
TEST_F(ProfilesTest, EditsOfTheShownWorkspaceAndOfAProfile) {
  storeProfiles({"Dark"}, 0);
  auto d = open();
  CProfileGrid *grid = d->Grid();
  Node *current = root(grid, "Current Workspace");
  Node *dash = grid->FindRow(current, "Default Device Draw Dash");
  config::WorkspaceStoreRecord shown = canvas_->Settings();
  shown.DefaultHostSubType = 0x12;
  canvas_->ApplySettings(shown);
  click(grid, dash, 1);
  EXPECT_EQ(grid->ValueText(dash), "Disabled");
  EXPECT_EQ(canvas_->Settings().DefaultHostSubType, 0x11);
  click(grid, dash, 1);
  EXPECT_EQ(grid->ValueText(dash), "Enabled");
  EXPECT_EQ(canvas_->Settings().DefaultHostSubType, 0x10);

  click(grid, grid->FindRow(current, "Default Device Shape"), 1);
  choose(grid, "Rectangle");
  EXPECT_EQ(canvas_->Settings().DefaultHostSubType, 0x04);
  click(grid, grid->FindRow(current, "Mode Off Viewers"), 1);
  choose(grid, "5Min Refresh");
  EXPECT_EQ(canvas_->Settings().SettingModeOffViewers, 1);
  EXPECT_EQ(canvas_->SettingModeOffViewers(), 1);

  // A colour picked for the background; Escape in the picker changes nothing.
  Node *back = grid->FindRow(current, "Background Color");
  click(grid, back, 1);
  auto *picker = dynamic_cast<CColorPickerGrid *>(grid->CurrentEditor());
  ASSERT_NE(picker, nullptr);
  // The palette opens on a click; a click on its swatch picks; Return ends.
  kttest::onPopupMenu([](QMenu *palette) { EXPECT_TRUE(kttest::clickSwatch(palette, "#993366")); });
  QTest::mouseClick(picker, Qt::LeftButton);
  settle();
  ASSERT_EQ(QApplication::focusWidget(), picker);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_EQ(canvas_->BackColor(), 0x00663399u);
  EXPECT_EQ(grid->GetItemInfo(back)->GetCellColor(0), 0x00663399u);
  click(grid, back, 1);
  picker = dynamic_cast<CColorPickerGrid *>(grid->CurrentEditor());
  ASSERT_NE(picker, nullptr);
  QTest::keyClick(picker, Qt::Key_Escape);
  settle();
  EXPECT_EQ(canvas_->BackColor(), 0x00663399u);

  // X-Size: a spin editor stepping by 250.
  click(grid, grid->FindRow(current, "X-Size"), 1);
  auto *spin = dynamic_cast<CListSpin *>(grid->CurrentEditor());
  ASSERT_NE(spin, nullptr);
  QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
  QTest::keyClick(spin->Field(), Qt::Key_Return);
  settle();
  EXPECT_EQ(canvas_->Settings().SizeX, 1050);
  EXPECT_EQ(config::ReadProfileCount(), 1) << "nothing of the shown workspace is a profile";

  // The profile: "Symbol Only" with dashing off, and a title too long for the store.
  Node *dark = root(grid, "Profile (0)");
  click(grid, grid->FindRow(dark, "Default Device Shape"), 1);
  choose(grid, "Symbol Only");
  click(grid, grid->FindRow(dark, "Default Device Draw Dash"), 1);
  EXPECT_EQ(canvas_->Settings().DefaultHostSubType, 0x04) << "a profile's row leaves the shown workspace";
  click(grid, dark, 1);
  auto *title = qobject_cast<QLineEdit *>(grid->CurrentEditor());
  ASSERT_NE(title, nullptr);
  title->selectAll();
  QTest::keyClicks(title, QString::fromUtf8("Night shift, second floor, east wing"));
  QTest::keyClick(title, Qt::Key_Return);
  settle();
  EXPECT_EQ(grid->ValueText(dark), "Night shift, second floor, ea");
  EXPECT_EQ(dword("Workspace0DefaultHostSubType"), 0) << "stored only when the dialog closes";

  d->reject();
  EXPECT_EQ(dword("Workspace0DefaultHostSubType"), 0x15);
  EXPECT_EQ(text("Workspace0Title"), "Night shift, second floor, ea");
  EXPECT_EQ(dword("NumberProfiles"), 1);
  EXPECT_EQ(dword("DefaultProfiles"), 0);
}

TEST_F(ProfilesTest, ToolBarFollowsTheSelectionAndSetWorkspaceTakesTheProfile) {
  storeProfiles({"Dark"}, -1);
  auto d = open();
  CProfileGrid *grid = d->Grid();
  EXPECT_EQ(states(*d), (std::vector<bool>{true, false, false, false})) << "row 0 is selected";
  Node *dark = root(grid, "Profile (0)");
  click(grid, dark, 0);
  EXPECT_EQ(d->Selection(), 0);
  EXPECT_EQ(states(*d), (std::vector<bool>{false, true, true, true}));
  Node *scales = grid->FindRow(dark, "Graph Axis Scales");
  click(grid, scales, 1);
  choose(grid, "Full");
  EXPECT_EQ(states(*d), (std::vector<bool>{false, false, false, false})) << "a value row";
  click(grid, dark, 0);
  ASSERT_TRUE(kttest::clickToolButton(*d, d->Action(2)));  // Set Workspace
  EXPECT_EQ(canvas_->Settings().DefaultGraphScales, 2);
  EXPECT_EQ(canvas_->Settings().Color, 0x00202020u);
  EXPECT_EQ(canvas_->Settings().DefaultLineWidth, 6);
  EXPECT_STREQ(canvas_->Settings().Title.data(), "Live");
  EXPECT_EQ(grid->ValueText(grid->FindRow(root(grid, "Current Workspace"), "Graph Axis Scales")), "Full");
  EXPECT_EQ(dword("NumberProfiles"), 1) << "nothing stored";
  d->reject();
}

// Delete and Make Default in every order: the stored default follows its
// profile through the renumbering when the dialog closes.
TEST_F(ProfilesTest, DeleteAndDefaultSequencesKeepTheDefaultOnItsProfile) {
  struct Step {
    char command;  // 'd' delete, 'm' make default, 'n' make a new profile
    const char *root;
    int32_t count, storedDefault;  // the two values right after the step
  };
  struct Case {
    const char *name;
    int32_t initialDefault;
    std::vector<Step> steps;
    std::vector<std::string> titles;  // after closing
    int32_t count, storedDefault;
  };
  const std::vector<Case> cases = {
      {"delete another", 0, {{'d', "Profile (1)", 3, 0}}, {"A", "C"}, 2, 0},
      {"delete the default", 1, {{'d', "Profile (1)", 3, -1}}, {"A", "C"}, 2, -1},
      {"delete then default", 0, {{'d', "Profile (0)", 3, -1}, {'m', "Profile (2)", 3, 2}}, {"B", "C"}, 2, 1},
      {"default moves down", 2, {{'d', "Profile (0)", 3, 2}}, {"B", "C"}, 2, 1},
      {"default then delete before it", 0,
       {{'m', "Profile (2)", 3, 2}, {'d', "Profile (1)", 3, 2}}, {"A", "C"}, 2, 1},
      {"new after delete", 0,
       {{'d', "Profile (1)", 3, 0}, {'n', "Current Workspace", 4, 0}, {'m', "Profile (3)", 4, 3}},
       {"A", "C", "New"}, 3, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    storeProfiles({"A", "B", "C"}, c.initialDefault);
    auto d = open();
    CProfileGrid *grid = d->Grid();
    for (const Step &s : c.steps) {
      Node *node = root(grid, s.root);
      ASSERT_NE(node, nullptr) << s.root;
      click(grid, node, 0);
      ASSERT_TRUE(kttest::clickToolButton(*d, d->Action(s.command == 'd' ? 1 : s.command == 'm' ? 3 : 0)));
      settle();
      EXPECT_EQ(dword("NumberProfiles"), s.count) << s.command << " " << s.root;
      EXPECT_EQ(dword("DefaultProfiles"), s.storedDefault) << s.command << " " << s.root;
    }
    d->reject();
    EXPECT_EQ(dword("NumberProfiles"), c.count);
    EXPECT_EQ(dword("DefaultProfiles"), c.storedDefault);
    EXPECT_EQ(storedTitles(), c.titles);
  }
}

// A store that cannot be written: the close shows the error and keeps the
// dialog with its rows; once the store is back the close saves.
TEST_F(ProfilesTest, AStoreThatRefusesTheSaveKeepsTheDialogAndItsRows) {
  storeProfiles({"A", "B"}, 0);
  auto d = open();
  CProfileGrid *grid = d->Grid();
  click(grid, root(grid, "Profile (0)"), 0);
  ASSERT_TRUE(kttest::clickToolButton(*d, d->Action(1)));  // delete A (the default)
  const std::string blocked = root_.path() + "/not-a-folder";
  QFile file(QString::fromStdString(blocked));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  ASSERT_EQ(setenv("KELTRANE_ROOT", blocked.c_str(), 1), 0);
  reg::releaseThreadConnections();
  const std::vector<std::string> boxes =
      kttest::answerModals({kttest::press(QMessageBox::No)}, [&] { d->reject(); });
  ASSERT_EQ(setenv("KELTRANE_ROOT", root_.path().c_str(), 1), 0);
  reg::releaseThreadConnections();
  ASSERT_EQ(boxes.size(), 1u);
  // What could not be saved, why, and that nothing of it was stored.
  EXPECT_EQ(boxes[0].rfind("Workspace Defaults Manager: The profiles could not be saved: the store ", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("Nothing of it was stored."), std::string::npos) << boxes[0];
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(roots(grid), (std::vector<std::string>{"Current Workspace=/48", "Profile (1)=B/95"}));
  EXPECT_EQ(dword("NumberProfiles"), 2) << "nothing was written";
  d->reject();
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(storedTitles(), std::vector<std::string>{"B"});
  EXPECT_EQ(dword("DefaultProfiles"), -1);
}

TEST_F(ProfilesTest, PreviewDrawsTheSampleInTheSelectedSettings) {
  storeProfiles({"Dark"}, -1);
  auto d = open();
  CProfileGrid *grid = d->Grid();
  grid->Expand(root(grid, "Current Workspace"), 0);
  click(grid, root(grid, "Profile (0)"), 0);  // the dark profile: lines 6 pixels, green
  CProfileWorkspace *preview = d->Preview();
  EXPECT_EQ(preview->Slot(4).Rect.Bottom - preview->Slot(4).Rect.Top, 6);
  EXPECT_EQ(preview->Slot(3).Rect.Right - preview->Slot(3).Rect.Left, 6);
  QImage shot = preview->Render();
  ASSERT_FALSE(shot.isNull());
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage dialog = d->grab().toImage();
  dialog.save(QString(KT_SCREENSHOT_DIR) + "/workspace_defaults_manager.png");
  // The grid on the picture: the grey group cells of "Current Workspace"'s rows,
  // the selected profile root's picture (green: not the default).
  const QPoint settings = grid->viewport()->mapTo(d.get(), grid->CellRect(grid->GetItemRow(grid->FindRow(
      root(grid, "Current Workspace"), "Settings")), 1).center());
  EXPECT_EQ(dialog.pixelColor(settings).rgb() & 0xFFFFFF, 0xC0C0C0u);
  // Background dark, the horizontal line green (COLORREF 0x00BBGGRR).
  EXPECT_EQ(shot.pixelColor(290, 5).rgb() & 0xFFFFFF, 0x202020u);
  EXPECT_EQ(shot.pixelColor(150, 112).rgb() & 0xFFFFFF, 0x00FF00u);
  // The sample graph takes the profile's plot colour and no input.
  CGraphWindow *graph = preview->SampleGraph();
  ASSERT_NE(graph->Plot(), nullptr);
  EXPECT_EQ(graph->Plot()->OwnBackColor(), 0x00112233u);
  EXPECT_FALSE(graph->isEnabled());
  click(grid, root(grid, "Current Workspace"), 0);  // the live settings: white, red lines of 2 pixels
  shot = preview->Render();
  EXPECT_EQ(shot.pixelColor(290, 5).rgb() & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(shot.pixelColor(150, 112).rgb() & 0xFFFFFF, 0xFF0000u);
  d->reject();
}

}  // namespace
}  // namespace console
