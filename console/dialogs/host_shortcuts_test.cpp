// The Host Shortcuts window on a prepared store: its grid's rows (a root per
// shortcut with its index, "File Path" and "Arguments"), add, edit and
// delete reaching ShortcutList and, when it is saved, the "ShortCut%i..."
// values; the icons following their shortcuts after a deletion; the
// context menu; and the lock-down matrix, Return included.
#include "console/dialogs/host_shortcuts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QListView>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/config/app_settings.h"
#include "console/grids/grid_editors.h"
#include "console/grids/grid_messages.h"
#include "console/helpers/edit_lock.h"
#include "console/helpers/shortcut_list.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace ui = platform::ui;
namespace reg = platform::registry;
using Node = CSuperGridCtrl::CTreeItem;

// The view: keeps the source and kind of every MsgPrintPreview (7171).
struct ViewStandIn {
  QObject object;
  std::vector<std::pair<uintptr_t, intptr_t>> previews;
  ui::WindowHandle handle = ui::registerWindow(&object, [this](ui::WindowMessage &m) -> intptr_t {
    if (m.number() == 7171) previews.emplace_back(m.wParam(), m.lParam());
    return 0;
  });
  ~ViewStandIn() { ui::unregisterWindow(handle); }
};

class HostShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    EditLockFlags = 0;
    QDir().mkpath(QString::fromStdString(root_.path() + "/tools"));
    QFile probe(QString::fromStdString(root_.path() + "/tools/probe.sh"));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.write("#!/bin/sh\n");
  }
  void TearDown() override {
    EditLockFlags = 0;
    shortcutList().Save();
  }
  void load(const std::vector<config::ShortcutEntry> &entries) {
    config::WriteShortcuts(entries);
    shortcutList().Load();
  }
  // The "ShortCut%i..." values as stored, read value by value.
  static std::vector<std::vector<std::string>> stored() {
    reg::Key app;
    EXPECT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    uint32_t size = 0;
    EXPECT_EQ(app.readDword("ShortCutSize", size), reg::Status::Success);
    std::vector<std::vector<std::string>> rows;
    for (uint32_t i = 0; i < size; ++i) {
      std::vector<std::string> row;
      for (const char *field : {"Name", "FilePath", "Arguments"}) {
        std::string text;
        EXPECT_EQ(app.readString("ShortCut" + std::to_string(i) + field, text), reg::Status::Success);
        row.push_back(text);
      }
      rows.push_back(row);
    }
    return rows;
  }
  static void show(QWidget &w) {
    w.show();
    w.activateWindow();
    (void)QTest::qWaitForWindowActive(&w);
    QApplication::processEvents();
  }
  static void click(CShortcutGrid *grid, Node *node, int column) {
    grid->SelectTreeItem(node);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(node), column).center());
    QApplication::processEvents();
  }
  static void type(const std::string &text) {
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, QString::fromStdString(text));
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
  }
  static std::string label(CShortcutGrid *grid, Node *node) { return grid->GetItemInfo(node)->GetItemText(); }
  static std::string value(CShortcutGrid *grid, Node *node) { return grid->GetItemInfo(node)->GetSubItem(0); }
  static bool same(const QPixmap &a, const QPixmap &b) {
    return !a.isNull() && a.toImage().convertToFormat(QImage::Format_ARGB32) ==
                              b.toImage().convertToFormat(QImage::Format_ARGB32);
  }
  // Every root shows image index + 2, and that image is its own shortcut's icon.
  static void expectIconsFollow(CShortcutGrid *grid) {
    for (int k = 0; k < grid->GetRootItemCount(); ++k) {
      Node *root = grid->GetRootAt(k);
      ASSERT_EQ(grid->GetShortcutIndex(root), k);
      EXPECT_EQ(grid->GetItemInfo(root)->GetImage(), k + 2);
      const QIcon &icon = shortcutList().Entries()[size_t(k)].Icon;
      EXPECT_TRUE(same(grid->ImageAt(k + 2), (icon.isNull() ? shortcutList().DefaultShortcutIcon() : icon).pixmap(16, 16)))
          << "shortcut " << k;
    }
  }
  kttest::TestRoot root_;
  ViewStandIn view_;
};

TEST_F(HostShortcutsTest, AddThreeEditAndDeleteTheMiddleOneRenumbersTheListAndItsIcons) {
  load({});
  CShortcut w(view_.handle);
  w.resize(420, 300);
  show(w);
  CShortcutGrid *grid = w.Grid();
  ASSERT_EQ(grid->GetColumnCount(), 2);
  EXPECT_EQ(grid->GetColumnCaption(0), "Shortcut Property");
  EXPECT_EQ(grid->GetColumnWidth(0), 130);
  EXPECT_EQ(grid->GetRootItemCount(), 0);

  // "New" on an empty list: entry 0 named "new", expanded with its two rows;
  // the name opens in its cell.
  ASSERT_TRUE(kttest::clickToolButton(w, w.AddAction()));
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  Node *first = grid->GetRootAt(0);
  EXPECT_EQ(label(grid, first), "new");
  EXPECT_EQ(value(grid, first), "0");
  EXPECT_EQ(grid->GetItemInfo(first)->GetCellColor(0), 0x00C0C0C0u);
  EXPECT_EQ(grid->GetItemCount(), 3);
  EXPECT_EQ(label(grid, grid->ShortcutRow(0, 0)), "File Path");
  EXPECT_EQ(label(grid, grid->ShortcutRow(0, 1)), "Arguments");
  ASSERT_NE(dynamic_cast<CListEditCtrl *>(QApplication::focusWidget()), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // keeps "new"
  QApplication::processEvents();
  EXPECT_EQ(shortcutList().Entries()[0].Name, "new");

  // A path given to "new" names it after the program; the arguments in their cell.
  const std::string tools = root_.path() + "/tools";
  click(grid, grid->ShortcutRow(0, 0), 1);
  ASSERT_NE(dynamic_cast<CEditExt *>(QApplication::focusWidget()), nullptr);  // the browse editor
  type(tools + "/probe.sh");
  EXPECT_EQ(label(grid, grid->GetRootAt(0)), "probe");
  click(grid, grid->ShortcutRow(0, 1), 1);
  type("-c 3 <IP>");

  // Two more: one named in its cell, the second a folder (another icon).
  ASSERT_TRUE(kttest::clickToolButton(w, w.AddAction()));
  type("middle");
  click(grid, grid->ShortcutRow(1, 0), 1);
  type(tools);
  EXPECT_EQ(label(grid, grid->GetRootAt(1)), "middle");  // a named shortcut keeps its name
  ASSERT_TRUE(kttest::clickToolButton(w, w.AddAction()));
  type("last");
  click(grid, grid->ShortcutRow(2, 0), 1);
  type("/usr/bin/env");
  click(grid, grid->ShortcutRow(2, 1), 1);
  type("true");
  EXPECT_EQ(grid->ValueOf(2, 0), "/usr/bin/env");
  expectIconsFollow(grid);
  EXPECT_FALSE(same(grid->ImageAt(3), grid->ImageAt(4))) << "the folder's icon is another";

  // The context menu on the middle root deletes it.
  grid->SelectTreeItem(grid->GetRootAt(1));
  grid->SetFocusColumn(0);
  QTimer hand;
  QObject::connect(&hand, &QTimer::timeout, [&] {
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (popup == nullptr) return;
    hand.stop();
    ASSERT_EQ(popup->actions().size(), 1);
    EXPECT_EQ(popup->actions()[0]->text(), "Delete");
    EXPECT_EQ(popup->actions()[0]->data().toInt(), 32909);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(popup->actions()[0]).center());
  });
  hand.start(5);
  const QPoint at = grid->CellRect(grid->GetItemRow(grid->GetRootAt(1)), 0).center();
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid->viewport(), &menuEvent);
  QApplication::processEvents();
  show(w);  // active again once the menu is gone
  ASSERT_EQ(grid->GetRootItemCount(), 2);
  EXPECT_EQ(label(grid, grid->GetRootAt(1)), "last");
  EXPECT_EQ(value(grid, grid->GetRootAt(1)), "1");
  ASSERT_EQ(shortcutList().Count(), 2);
  EXPECT_EQ(shortcutList().Entries()[1].Name, "last");
  expectIconsFollow(grid);

  // A later path edit of the renumbered shortcut changes its own icon; a
  // shortcut added later shows the default icon.
  click(grid, grid->ShortcutRow(1, 0), 1);
  type(tools);
  expectIconsFollow(grid);
  ASSERT_TRUE(kttest::clickToolButton(w, w.AddAction()));
  type("added");
  expectIconsFollow(grid);
  EXPECT_TRUE(same(grid->ImageAt(4), shortcutList().DefaultShortcutIcon().pixmap(16, 16)));

  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = w.grab().toImage();
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/host_shortcuts.png"));
  // The index cells are grey.
  const QPoint indexCell = grid->viewport()->mapTo(&w, grid->CellRect(grid->GetItemRow(grid->GetRootAt(0)), 1).center());
  EXPECT_EQ(shot.pixelColor(indexCell.x() + 30, indexCell.y()).rgb() & 0xFFFFFF, 0xC0C0C0u);

  shortcutList().Save();
  EXPECT_EQ(stored(), (std::vector<std::vector<std::string>>{{"probe", tools + "/probe.sh", "-c 3 <IP>"},
                                                             {"last", tools, "true"},
                                                             {"added", "", ""}}));
}

TEST_F(HostShortcutsTest, RowsStartClosedAndOnlyALabelWithAParenthesisOpensByDoubleClick) {
  load({{"ssh", "/usr/bin/ssh", "-l admin"}, {"web (browser)", "/usr/bin/xdg-open", "http://<IP>/"}});
  CShortcut w(view_.handle);
  show(w);
  CShortcutGrid *grid = w.Grid();
  ASSERT_EQ(grid->GetRootItemCount(), 2);
  EXPECT_EQ(grid->GetItemCount(), 2);
  EXPECT_EQ(value(grid, grid->GetRootAt(1)), "1");
  for (int k : {0, 1}) {
    Node *root = grid->GetRootAt(k);
    grid->SelectTreeItem(root);
    const QPoint at = grid->CellRect(grid->GetItemRow(root), 1).center();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(grid->IsCollapsed(root), k == 0) << k;
  }
  // The menu shows on a root only.
  grid->SelectTreeItem(grid->ShortcutRow(1, 0));
  EXPECT_EQ(grid->BuildContextMenu(&w), nullptr);
}

// Return opens a plain text editor on "File Path" (no browse editor), and
// what is typed is taken; it never edits the index or a row's label.
TEST_F(HostShortcutsTest, ReturnEditsThePathAsTextAndNeverTheIndex) {
  load({{"ssh", "/usr/bin/ssh", "-l admin"}});
  CShortcut w(view_.handle);
  show(w);
  CShortcutGrid *grid = w.Grid();
  grid->SelectTreeItem(grid->ShortcutRow(0, 0));
  grid->SetFocusColumn(1);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Return);
  ASSERT_NE(dynamic_cast<CListEditCtrl *>(QApplication::focusWidget()), nullptr);
  type("/usr/bin/mosh");
  EXPECT_EQ(shortcutList().Entries()[0].FilePath, "/usr/bin/mosh");
  for (Node *node : {grid->GetRootAt(0), grid->ShortcutRow(0, 1)}) {
    grid->SelectTreeItem(node);
    grid->SetFocusColumn(node == grid->GetRootAt(0) ? 1 : 0);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->CurrentEditor(), nullptr);
  }
  EXPECT_EQ(value(grid, grid->GetRootAt(0)), "0");
}

// Edit rights (rows) against each way to edit (columns): with the lock-down
// on, no click, Return, menu or button changes anything, nothing tells the
// window an edit began, and an edit open when the lock-down came stores
// nothing.
TEST_F(HostShortcutsTest, TheLockDownMatrixReturnIncluded) {
  struct Way {
    const char *name;
    std::function<void(CShortcutGrid *)> act;
  };
  const std::vector<Way> ways = {
      {"click name", [](CShortcutGrid *g) { click(g, g->GetRootAt(0), 0); }},
      {"click path", [](CShortcutGrid *g) { click(g, g->ShortcutRow(0, 0), 1); }},
      {"click arguments", [](CShortcutGrid *g) { click(g, g->ShortcutRow(0, 1), 1); }},
      {"return name",
       [](CShortcutGrid *g) {
         g->SelectTreeItem(g->GetRootAt(0));
         g->SetFocusColumn(0);
         g->setFocus();
         QTest::keyClick(g, Qt::Key_Return);
       }},
      {"return path",
       [](CShortcutGrid *g) {
         g->SelectTreeItem(g->ShortcutRow(0, 0));
         g->SetFocusColumn(1);
         g->setFocus();
         QTest::keyClick(g, Qt::Key_Return);
       }},
      {"return arguments",
       [](CShortcutGrid *g) {
         g->SelectTreeItem(g->ShortcutRow(0, 1));
         g->SetFocusColumn(1);
         g->setFocus();
         QTest::keyClick(g, Qt::Key_Return);
       }},
  };
  for (const bool locked : {false, true}) {
    for (const Way &way : ways) {
      SCOPED_TRACE(std::string(way.name) + (locked ? " locked" : " allowed"));
      shortcutList().Save();
      load({{"ssh", "/usr/bin/ssh", "-l admin"}, {"web", "/usr/bin/xdg-open", "http://<IP>/"}});
      EditLockFlags = locked ? 1 : 0;
      CShortcut w(view_.handle);
      show(w);
      CShortcutGrid *grid = w.Grid();
      grid->Expand(grid->GetRootAt(0), grid->GetItemRow(grid->GetRootAt(0)));
      EXPECT_EQ(w.AddAction()->isEnabled(), !locked);
      way.act(grid);
      QWidget *editor = grid->CurrentEditor();
      EXPECT_EQ(editor != nullptr, !locked);
      if (editor != nullptr) {
        // The lock-down comes while the editor is open: the typed text stays out.
        EditLockFlags = 1;
        type("changed");
      }
      QApplication::processEvents();
      EXPECT_EQ(shortcutList().Entries()[0].Name, "ssh");
      EXPECT_EQ(shortcutList().Entries()[0].FilePath, "/usr/bin/ssh");
      EXPECT_EQ(shortcutList().Entries()[0].Arguments, "-l admin");
      EXPECT_FALSE(w.DeleteAction()->isEnabled() && locked);
      // Delete from the menu and the button, under the lock-down.
      EditLockFlags = 1;
      grid->SelectTreeItem(grid->GetRootAt(0));
      grid->SetFocusColumn(0);
      std::unique_ptr<QMenu> menu(grid->BuildContextMenu(&w));
      ASSERT_NE(menu, nullptr);
      EXPECT_FALSE(menu->actions()[0]->isEnabled());
      QWidget *deleteButton = kttest::toolButtonFor(w, w.DeleteAction());
      ASSERT_NE(deleteButton, nullptr);
      QTest::mouseClick(deleteButton, Qt::LeftButton);  // disabled or refused: nothing goes
      grid->DeleteSelectedShortcut();
      EXPECT_EQ(shortcutList().Count(), 2);
      EXPECT_EQ(grid->GetRootItemCount(), 2);
      EditLockFlags = 0;
    }
  }
}

// Under the lock-down a click tells the window nothing (8874 is not posted).
TEST_F(HostShortcutsTest, ALockedClickPostsNoEditBegun) {
  load({{"ssh", "/usr/bin/ssh", "-l admin"}});
  struct Parent {
    QWidget widget;
    std::vector<intptr_t> heard;
    ui::WindowHandle handle = ui::registerWindow(&widget, [this](ui::WindowMessage &m) -> intptr_t {
      if (m.number() == gridmsg::MsgShortcutSelection) heard.push_back(m.lParam());
      return 0;
    });
    ~Parent() { ui::unregisterWindow(handle); }
  } parent;
  auto *grid = new CShortcutGrid(shortcutList(), &parent.widget);
  grid->Populate();
  parent.widget.resize(400, 200);
  grid->resize(400, 200);
  show(parent.widget);
  for (const bool locked : {true, false}) {
    EditLockFlags = locked ? 1 : 0;
    parent.heard.clear();
    click(grid, grid->GetRootAt(0), 1);
    QApplication::processEvents();
    EXPECT_EQ(parent.heard, locked ? std::vector<intptr_t>{} : std::vector<intptr_t>{1}) << locked;
    EXPECT_EQ(grid->EditBegun(), !locked);
  }
}

// The "..." of "File Path" opens the program chooser: "Programs" lists the
// files the user may run, "Shell scripts" the *.sh files, and the chosen
// file becomes the path.
TEST_F(HostShortcutsTest, TheProgramChooserListsExecutablesScriptsOrEverything) {
  const std::string tools = root_.path() + "/tools";
  for (const char *name : {"run", "notes.txt"}) {
    QFile f(QString::fromStdString(tools + "/" + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    if (std::string(name) == "run") f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
  }
  load({{"probe", tools + "/probe.sh", ""}});
  CShortcut w(view_.handle);
  show(w);
  CShortcutGrid *grid = w.Grid();
  grid->Expand(grid->GetRootAt(0), 0);
  click(grid, grid->ShortcutRow(0, 0), 1);
  auto *browse = dynamic_cast<CListEditExt *>(grid->CurrentEditor());
  ASSERT_NE(browse, nullptr);
  std::vector<std::vector<std::string>> listed;
  QStringList nameFilters;
  kttest::onModal([&](QWidget *modal) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    ASSERT_NE(dialog, nullptr);
    nameFilters = dialog->nameFilters();
    auto *types = dialog->findChild<QComboBox *>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    // The entries the dialog's own list shows for the folder, once it has
    // read it.
    auto *list = dialog->findChild<QListView *>("listView");
    ASSERT_NE(list, nullptr);
    const auto names = [&] {
      EXPECT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) > 0; }, 5000));
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      std::vector<std::string> seen;
      for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
        seen.push_back(list->model()->index(r, 0, list->rootIndex()).data().toString().toStdString());
      std::sort(seen.begin(), seen.end());
      return seen;
    };
    listed.push_back(names());
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down);  // "Shell scripts"
    listed.push_back(names());
    QTest::keyClick(types, Qt::Key_Down);  // "All files"
    listed.push_back(names());
    dialog->selectFile(QString::fromStdString(tools + "/run"));
    static_cast<QDialog *>(dialog)->accept();
  });
  QTest::mouseClick(browse->BrowseButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(nameFilters, (QStringList{"Programs (*)", "Shell scripts (*.sh)", "All files (*)"}));
  EXPECT_EQ(listed, (std::vector<std::vector<std::string>>{{"run"}, {"probe.sh"}, {"notes.txt", "probe.sh", "run"}}));
  show(w);
  QWidget *field = QApplication::focusWidget();
  ASSERT_NE(field, nullptr);
  QTest::keyClick(field, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(shortcutList().Entries()[0].FilePath, tools + "/run");
}

TEST(ShortcutNames, ANewShortcutIsNamedAfterItsProgram) {
  struct Case {
    const char *path, *name;
  } cases[] = {
      {"/usr/bin/ping", "ping"},
      {"/opt/tools/probe.sh", "probe"},
      {"/home/a.b/run", "run"},
      {"/opt/tools/", "new"},
      {"/opt/.hidden", ".hidden"},
      {"/opt/archive.tar.gz", "archive.tar"},
  };
  for (const Case &c : cases) EXPECT_EQ(CShortcutGrid::NameFromPath(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace console
