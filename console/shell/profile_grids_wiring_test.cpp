// The workspace profiles and the host shortcuts as an operator reaches them
// in the real main frame: Workspace > Workspace Defaults Manager makes a
// profile from the shown workspace, edits its rows, applies it to another
// workspace, makes it the default (which a new blank workspace then takes)
// and deletes, with the Profiles values checked after each step; Workspace >
// Host Shortcut Editor makes a shortcut that a device's context menu then
// runs, a real program that writes its arguments to a file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "console/config/workspace_store.h"
#include "console/dialogs/host_shortcuts.h"
#include "console/dialogs/profiles.h"
#include "console/grids/grid_editors.h"
#include "console/helpers/edit_lock.h"
#include "console/helpers/shortcut_list.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "platform/registry.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;
using Node = CSuperGridCtrl::CTreeItem;

std::optional<int32_t> profileDword(const std::string &name) {
  reg::Key key;
  uint32_t value = 0;
  if (reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Profiles", key) != reg::Status::Success ||
      key.readDword(name, value) != reg::Status::Success)
    return std::nullopt;
  return static_cast<int32_t>(value);
}
std::string profileText(const std::string &name) {
  reg::Key key;
  std::string value = "?";
  if (reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Profiles", key) == reg::Status::Success)
    key.readString(name, value);
  return value;
}

class ProfileGridsWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    EditLockFlags = 0;
    // Two workspaces at a fixed zoom of 1: 2 (shown first) and 5.
    for (const auto &[number, colour, width] : {std::tuple{2, 0x00E0F0E0u, 2}, std::tuple{5, 0x00F0E0E0u, 5}}) {
      config::WorkspaceStoreRecord rec;
      config::ReadWorkspaceRecord(999, rec, 0);  // every default
      config::SetText(rec.Title, number == 2 ? "Lab" : "Hall");
      rec.SizeX = 800;
      rec.SizeY = 500;
      rec.Scale = rec.ScaleOld = 1.0;
      rec.ScaleType = 1;
      rec.Color = colour;
      rec.DefaultLineWidth = width;
      ASSERT_EQ(config::WriteWorkspaceRecord(number, rec, 0), 0);
    }
    ASSERT_EQ(config::WriteWorkspaceList({2, 5}), reg::Status::Success);
    config::WriteWorkspaceCount(2);
    config::ElementStoreRecord device;
    device.Workspace = 2;
    device.Type = config::kElementDevice;
    device.FQDN = "localhost";
    device.IP = "127.0.0.1";
    device.Rect = {300, 100, 340, 140};
    device.FillColor = 0x00C0F0C0;
    ASSERT_EQ(config::WriteElementRecord(0, device), reg::Status::Success);
  }
  void TearDown() override {
    EditLockFlags = 0;
    console::CloseMainFrame(frame_);
  }
  void start() {
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 1000, 760));
    settle();
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // The Workspace menu's entry of a command, clicked in the menu bar.
  void workspaceMenu(int32_t command) {
    const std::vector<QAction *> path = kttest::menuPathTo(frame_->menuBar()->actions(), command);
    ASSERT_EQ(path.size(), 2u) << "no entry " << command;
    ASSERT_EQ(path[0]->text().remove('&'), "Workspace");
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, command)) << command;
    settle();
  }
  // Right-clicks `at` on `widget` and picks the popup entry with `text`.
  static bool popupChoose(QWidget *widget, QPoint at, const QString &text) {
    bool chosen = false;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
      auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (popup == nullptr) return;
      hand.stop();
      for (QAction *a : popup->actions()) {
        if (a->text() == text && a->isEnabled()) {
          chosen = true;
          QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(a).center());
          return;
        }
      }
      popup->close();
    });
    hand.start(5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    settle();
    return chosen;
  }
  CProfileDialog *openProfiles() {
    workspaceMenu(32947);
    auto *dialog = dynamic_cast<CProfileDialog *>(view_->SettingsDialog(32947));
    if (dialog != nullptr) {
      dialog->activateWindow();
      (void)QTest::qWaitForWindowActive(dialog);
    }
    return dialog;
  }
  static Node *root(CProfileGrid *grid, const std::string &label) {
    for (int k = 0; k < grid->GetRootItemCount(); ++k)
      if (grid->GetItemInfo(grid->GetRootAt(k))->GetItemText() == label) return grid->GetRootAt(k);
    return nullptr;
  }
  static void click(CSuperGridCtrl *grid, Node *node, int column) {
    grid->SelectTreeItem(node);
    grid->EnsureVisible(grid->GetItemRow(node));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(node), column).center());
    settle();
  }
  // The grid's context menu on a root, and one of its commands.
  static bool rootCommand(CProfileGrid *grid, Node *node, const QString &text) {
    click(grid, node, 0);
    return popupChoose(grid->viewport(), grid->CellRect(grid->GetItemRow(node), 0).center(), text);
  }
  static void closeDialog(QDialog *dialog) {
    dialog->close();
    settle();
  }

  kttest::TestRoot root_;
  AppNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(ProfileGridsWiringTest, AProfileMadeEditedAppliedMadeDefaultAndDeletedFromTheWorkspaceMenu) {
  start();
  CWorkspace *lab = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(lab, nullptr);
  ASSERT_EQ(lab->Number(), 2);

  // Make a profile from the shown workspace (the grid's menu on "Current Workspace").
  CProfileDialog *dialog = openProfiles();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isModal());
  CProfileGrid *grid = dialog->Grid();
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  ASSERT_TRUE(rootCommand(grid, root(grid, "Current Workspace"), "Make Profile"));
  EXPECT_EQ(profileDword("NumberProfiles"), 1);
  EXPECT_EQ(profileText("Workspace0Title"), "New");
  EXPECT_EQ(profileDword("Workspace0Color"), 0x00E0F0E0);
  EXPECT_EQ(profileDword("Workspace0DefaultLineWidth"), 2);
  Node *profile = root(grid, "Profile (0)");
  ASSERT_NE(profile, nullptr);

  // Edit its rows: line width up one step, shape "Symbol Only", dashes off.
  click(grid, grid->FindRow(profile, "Default Line Width"), 1);
  auto *spin = dynamic_cast<CListSpin *>(grid->CurrentEditor());
  ASSERT_NE(spin, nullptr);
  QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
  QTest::keyClick(spin->Field(), Qt::Key_Return);
  settle();
  click(grid, grid->FindRow(profile, "Default Device Shape"), 1);
  auto *combo = dynamic_cast<CComboInListView *>(grid->CurrentEditor());
  ASSERT_NE(combo, nullptr);
  ASSERT_TRUE(kttest::keyToPopupItem(combo, "Symbol Only"));
  // The offscreen platform makes the drop-down's popup the active window
  // when it handles the popup's showing, which can come after the popup has
  // closed; a window manager gives the dialog back its activation. The test
  // does the same.
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, 30000));
  settle();
  EXPECT_EQ(grid->ValueText(grid->FindRow(profile, "Default Device Shape")), "Symbol Only");
  click(grid, grid->FindRow(profile, "Default Device Draw Dash"), 1);
  EXPECT_EQ(grid->ValueText(grid->FindRow(profile, "Default Device Draw Dash")), "Disabled");
  EXPECT_EQ(profileDword("Workspace0DefaultLineWidth"), 2) << "profile rows are stored when the dialog closes";
  // Without a stored default, profile 0 is the default: no "Make Default" for it.
  click(grid, profile, 0);
  EXPECT_FALSE(dialog->Action(3)->isEnabled());
  EXPECT_EQ(profileDword("DefaultProfiles"), std::nullopt);
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = dialog->grab().toImage();
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/profiles_from_the_frame.png"));
  // The default profile's root picture is green.
  // (the picture is 16 x 15, two pixels left of the label, centred in the row)
  const QRect label = grid->LabelRect(grid->GetItemRow(profile));
  const QRect rowRect = grid->RowRect(grid->GetItemRow(profile));
  const int imageTop = rowRect.top() + rowRect.height() - 15 - (rowRect.height() - 15) / 2;
  const QPoint picture = grid->viewport()->mapTo(dialog, QPoint(label.left() - 18 + 3, imageTop + 3));
  const QColor green = shot.pixelColor(picture);
  EXPECT_GT(green.green(), 150);
  EXPECT_LT(green.red(), 100);
  closeDialog(dialog);
  EXPECT_EQ(view_->SettingsDialog(32947), nullptr);
  EXPECT_EQ(profileDword("Workspace0DefaultLineWidth"), 3);
  EXPECT_EQ(profileDword("Workspace0DefaultHostSubType"), 0x15);
  EXPECT_EQ(profileDword("NumberProfiles"), 1);
  EXPECT_EQ(profileDword("DefaultProfiles"), 0);

  // Apply it to the other workspace.
  auto *tabs = view_->findChild<QTabBar *>();
  ASSERT_NE(tabs, nullptr);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  settle();
  CWorkspace *hall = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(hall, nullptr);
  ASSERT_EQ(hall->Number(), 5);
  dialog = openProfiles();
  ASSERT_NE(dialog, nullptr);
  grid = dialog->Grid();
  EXPECT_EQ(grid->ValueText(grid->FindRow(root(grid, "Current Workspace"), "Default Line Width")), "5");
  ASSERT_TRUE(rootCommand(grid, root(grid, "Profile (0)"), "Set Workspace"));
  EXPECT_EQ(hall->Settings().DefaultLineWidth, 3);
  EXPECT_EQ(hall->Settings().DefaultHostSubType, 0x15);
  EXPECT_EQ(hall->BackColor(), 0x00E0F0E0u);
  EXPECT_STREQ(hall->Settings().Title.data(), "Hall");
  EXPECT_EQ(grid->ValueText(grid->FindRow(root(grid, "Current Workspace"), "Default Line Width")), "3");
  EXPECT_EQ(lab->Settings().DefaultLineWidth, 2) << "the other workspace keeps its own";

  // A second profile from the hall, the first deleted, the second made default.
  ASSERT_TRUE(rootCommand(grid, root(grid, "Current Workspace"), "Make Profile"));
  EXPECT_EQ(profileDword("NumberProfiles"), 2);
  ASSERT_TRUE(rootCommand(grid, root(grid, "Profile (0)"), "Delete"));
  EXPECT_EQ(profileDword("DefaultProfiles"), -1) << "the default was deleted";
  EXPECT_EQ(profileDword("NumberProfiles"), 2) << "renumbered when the dialog closes";
  ASSERT_TRUE(rootCommand(grid, root(grid, "Profile (1)"), "Make Default"));
  EXPECT_EQ(profileDword("DefaultProfiles"), 1);
  closeDialog(dialog);
  EXPECT_EQ(profileDword("NumberProfiles"), 1);
  EXPECT_EQ(profileDword("DefaultProfiles"), 0);
  EXPECT_EQ(profileText("Workspace0Title"), "New");
  EXPECT_EQ(profileDword("Workspace0Color"), 0x00E0F0E0);

  // A new blank workspace takes the default profile's settings.
  workspaceMenu(32788);
  CWorkspace *fresh = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, hall);
  EXPECT_EQ(fresh->Settings().DefaultLineWidth, 3);
  EXPECT_EQ(fresh->Settings().DefaultHostSubType, 0x15);
}

TEST_F(ProfileGridsWiringTest, AShortcutMadeInTheEditorRunsFromADevicesMenu) {
  const std::string program = root_.path() + "/echo-args.sh";
  const std::string output = root_.path() + "/args.txt";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << output << ".part'\nmv '" << output << ".part' '" << output
           << "'\n";
  }
  QFile::setPermissions(QString::fromStdString(program), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  start();

  workspaceMenu(32907);
  auto *editor = dynamic_cast<CShortcut *>(view_->SettingsDialog(32907));
  ASSERT_NE(editor, nullptr);
  editor->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
  CShortcutGrid *grid = editor->Grid();
  auto *bar = editor->findChild<QToolBar *>();
  ASSERT_NE(bar, nullptr);
  QTest::mouseClick(bar->widgetForAction(editor->AddAction()), Qt::LeftButton);
  settle();
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  EXPECT_EQ(grid->GetItemInfo(grid->GetRootAt(0))->GetItemText(), "new");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // keeps "new"
  settle();
  click(grid, grid->ShortcutRow(0, 0), 1);
  auto *path = dynamic_cast<CEditExt *>(QApplication::focusWidget());
  ASSERT_NE(path, nullptr);
  QTest::keyClicks(path, QString::fromStdString(program));
  QTest::keyClick(path, Qt::Key_Return);
  settle();
  EXPECT_EQ(grid->GetItemInfo(grid->GetRootAt(0))->GetItemText(), "echo-args");
  click(grid, grid->ShortcutRow(0, 1), 1);
  auto *arguments = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  ASSERT_NE(arguments, nullptr);
  QTest::keyClicks(arguments, "-c 2 '<IP> and <FQDN>'");
  QTest::keyClick(arguments, Qt::Key_Return);
  settle();
  editor->close();
  settle();

  // The device's menu runs it.
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  canvas->activateWindow();
  ASSERT_TRUE(popupChoose(canvas, QPoint(320, 120), "echo-args"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(output)); }, 20000));
  std::ifstream in(output);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "-c\n2\n127.0.0.1 and localhost\n");

  // Stored as "ShortCut%i..." when the view goes.

  console::CloseMainFrame(frame_);
  reg::Key app;
  ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
  uint32_t size = 0;
  ASSERT_EQ(app.readDword("ShortCutSize", size), reg::Status::Success);
  EXPECT_EQ(size, 1u);
  std::string stored;
  app.readString("ShortCut0Name", stored);
  EXPECT_EQ(stored, "echo-args");
  app.readString("ShortCut0FilePath", stored);
  EXPECT_EQ(stored, program);
  app.readString("ShortCut0Arguments", stored);
  EXPECT_EQ(stored, "-c 2 '<IP> and <FQDN>'");
}

}  // namespace
}  // namespace console
