#include "console/grids/grid_editors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QScreen>
#include <QToolButton>
#include <QContextMenuEvent>
#include <QAction>
#include <QMenu>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QTemporaryDir>

#include <set>

#include <gtest/gtest.h>

#include "console/config/console_model.h"
#include "console/grids/grid_test_support.h"
#include "console/widgets/colour_popup.h"
#include "platform/ui_tooltip.h"
#include "tests/qt_widgets.h"

namespace console {
namespace {

using gridtest::cellPoint;
using gridtest::GridHost;

enum class End { Return, Escape, FocusLoss };
const char *name(End e) { return e == End::Return ? "Return" : e == End::Escape ? "Escape" : "focus loss"; }

class FakeLauncher : public GridBrowseLauncher {
 public:
  bool Browse(CListEditExt &editor, const BrowseRequest &request) override {
    requests.push_back(request);
    if (!ok) return false;
    editor.SetEditorText("/chosen/file.txt");
    return true;
  }
  std::vector<BrowseRequest> requests;
  bool ok = true;
};

class GridEditors : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    host_ = std::make_unique<GridHost>();
    grid_ = host_->grid;
    auto add = [this](const std::string &label, CItemInfo::CONTROLTYPE kind, const std::string &value) {
      auto *info = new CItemInfo;
      info->SetItemText(label);
      info->AddSubItemText(value);
      info->SetControlType(kind, 0);
      grid_->InsertRootItem(info);
      return info;
    };
    add("Text", CItemInfo::edit, "old");
    add("Choice", CItemInfo::combobox, "Beta")->SetListData(0, {"Gamma", "Alpha", "Beta"});
    add("Number", CItemInfo::spinbutton, "5");
    add("Address", CItemInfo::ipaddress, "10.0.0.1");
    add("Colour", CItemInfo::color, "")->SetSubItemTextColored(0, "", 0x00FF00);
    add("Choices", CItemInfo::combocheck, "Lines");
    add("File", CItemInfo::button, "/old/file");
    add("Lost", CItemInfo::combobox, "Delta")->SetListData(0, {"Gamma", "Alpha", "Beta"});
    // A window shortcut on Return and Escape, which editors must not lose
    // their keys to.
    shortcut_ = new QAction(host_.get());
    shortcut_->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Delete)});
    host_->addAction(shortcut_);
    QObject::connect(shortcut_, &QAction::triggered, [this] { ++shortcutHits_; });
    SetGridBrowseLauncher(&launcher_);
    host_->showActive();
  }
  void TearDown() override { SetGridBrowseLauncher(nullptr); }

  QWidget *open(int row) {
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cellPoint(*grid_, row, 1));
    QApplication::processEvents();
    return grid_->CurrentEditor();
  }
  // Ends the edit the given way, from the widget that has the focus.
  void end(End how) {
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    if (how == End::Return) QTest::keyClick(focus, Qt::Key_Return);
    if (how == End::Escape) QTest::keyClick(focus, Qt::Key_Escape);
    if (how == End::FocusLoss) grid_->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    QApplication::processEvents();
  }
  std::string cell(int row) { return grid_->Info(row)->GetSubItem(0); }

  std::unique_ptr<GridHost> host_;
  gridtest::TestGrid *grid_;
  QAction *shortcut_;
  int shortcutHits_ = 0;
  FakeLauncher launcher_;
};

TEST_F(GridEditors, EveryEditorEndsByReturnEscapeAndFocusLoss) {
  struct Case {
    int row;
    const char *kind;
    std::function<void(QWidget *)> change;
    std::string changed;
  } cases[] = {
      {0, "text",
       [](QWidget *e) {
         // Delete reaches the editor, not the window's shortcut.
         QTest::keyClick(e, Qt::Key_Delete);
         EXPECT_EQ(static_cast<QLineEdit *>(e)->text(), "ld");
         QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClicks(e, "new");
       },
       "new"},
      {2, "number",
       [](QWidget *e) {
         auto *spin = static_cast<CListSpin *>(e);
         QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
         QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
       },
       "7"},
      {3, "address",
       [](QWidget *e) {
         // "2" before "10" makes 210; "9" after it makes 2109, kept as
         // typed for the commit to refuse.
         QTest::keyClick(e, Qt::Key_2);
         QTest::keyClick(e, Qt::Key_Right);
         QTest::keyClick(e, Qt::Key_Right);
         QTest::keyClick(e, Qt::Key_9);
       },
       "2109.0.0.1"},
      {5, "multiple choice",
       [](QWidget *e) {
         // A click in the list ticks "Sound" and keeps it open; Escape closes it.
         auto *check = static_cast<CListComboCheck *>(e);
         ASSERT_TRUE(kttest::openPopup(check));
         QAbstractItemView *list = check->view();
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
         EXPECT_TRUE(list->isVisible());
         kttest::escapePopup(check);
         // The offscreen platform leaves the closed drop-down's window active;
         // a window manager hands the activation back, as here.
         check->window()->activateWindow();
         EXPECT_TRUE(QTest::qWaitForWindowActive(check->window()));
         EXPECT_EQ(QApplication::focusWidget(), check);
       },
       "Lines, Sound"},
      {6, "browse",
       [](QWidget *e) {
         auto *field = static_cast<CListEditExt *>(e)->Field();
         QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClicks(field, "/typed/path");
       },
       "/typed/path"},
  };
  for (const Case &c : cases) {
    for (End how : {End::Return, End::Escape, End::FocusLoss}) {
      const std::string before = cell(c.row);
      const size_t ends = grid_->ends.size();
      QPointer<QWidget> editor = open(c.row);
      ASSERT_NE(editor.data(), nullptr) << c.kind;
      c.change(editor);
      end(how);
      ASSERT_EQ(grid_->ends.size(), ends + 1) << c.kind << " " << name(how);
      const GridEditItem &item = grid_->ends.back();
      EXPECT_EQ(item.Row, c.row);
      EXPECT_EQ(item.Column, 1);
      if (how == End::Escape) {
        EXPECT_FALSE(item.Text.has_value()) << c.kind;
        EXPECT_EQ(cell(c.row), before) << c.kind;
      } else {
        ASSERT_TRUE(item.Text.has_value()) << c.kind << " " << name(how);
        EXPECT_EQ(*item.Text, c.changed) << c.kind << " " << name(how);
        EXPECT_EQ(cell(c.row), c.changed) << c.kind << " " << name(how);
      }
      EXPECT_TRUE(editor.isNull()) << c.kind << " " << name(how) << ": the editor is gone";
      EXPECT_EQ(grid_->CurrentEditor(), nullptr);
      // Put the old text back for the next way.
      grid_->Info(c.row)->SetSubItemText(0, before);
    }
  }
  EXPECT_EQ(shortcutHits_, 0) << "the editors took Return, Escape and Delete before the window's shortcuts";
}

TEST_F(GridEditors, DropDownReportsTheEntryPickedInItsList) {
  auto *combo = dynamic_cast<CComboInListView *>(open(1));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->property("controlId").toInt(), gridid::kDropDown);
  // Sorted, dropped down, the current text chosen.
  EXPECT_EQ(combo->itemText(0), "Alpha");
  EXPECT_EQ(combo->currentText(), "Beta");
  EXPECT_TRUE(combo->view()->isVisible());
  EXPECT_FALSE(combo->KeepsScrollBar());

  // The three ways a person picks: a click on the entry, Down and Return,
  // the entry's first letter typed and Return.
  struct Way {
    const char *name;
    std::function<bool(CComboInListView *)> pick;
    std::string chosen;
    int64_t index;
  } ways[] = {
      {"mouse", [](CComboInListView *c) { return kttest::clickPopupItem(c, "Gamma"); }, "Gamma", 2},
      {"keys", [](CComboInListView *c) { return kttest::keyToPopupItem(c, "Alpha"); }, "Alpha", 0},
      {"typed",
       [](CComboInListView *c) {
         QTest::keyClicks(c->view(), "B");
         QTest::keyClick(c->view(), Qt::Key_Return);
         return !c->view()->isVisible();
       },
       "Beta", 1},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.name);
    QPointer<CComboInListView> editor = combo != nullptr ? combo : dynamic_cast<CComboInListView *>(open(1));
    combo = nullptr;
    ASSERT_FALSE(editor.isNull());
    const size_t ends = grid_->ends.size();
    ASSERT_TRUE(way.pick(editor));
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(grid_->ends.size(), ends + 1);
    ASSERT_TRUE(grid_->ends.back().Text.has_value());
    EXPECT_EQ(*grid_->ends.back().Text, way.chosen);
    EXPECT_EQ(grid_->ends.back().Param, way.index);
    EXPECT_EQ(cell(1), way.chosen);
    EXPECT_TRUE(editor.isNull()) << "the editor is gone";
    EXPECT_EQ(QApplication::focusWidget(), grid_) << "the grid has the focus again";
  }
  EXPECT_EQ(shortcutHits_, 0) << "Return reached the list, not the window's shortcut";

  // Escape in the list keeps the cell: the entry shown when it opened is reported.
  QPointer<CComboInListView> escaped = dynamic_cast<CComboInListView *>(open(1));
  ASSERT_FALSE(escaped.isNull());
  QTest::keyClick(escaped->view(), Qt::Key_Down);
  kttest::escapePopup(escaped);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(cell(1), "Beta");
  EXPECT_TRUE(escaped.isNull());

  // Left without a choice: nothing is reported.
  const size_t ends = grid_->ends.size();
  QPointer<CComboInListView> lost = dynamic_cast<CComboInListView *>(open(7));
  ASSERT_FALSE(lost.isNull());
  EXPECT_EQ(lost->currentIndex(), -1);
  kttest::escapePopup(lost);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(grid_->ends.size(), ends);
  EXPECT_EQ(cell(7), "Delta");
  EXPECT_TRUE(lost.isNull());

  // Five choices keep a scroll bar.
  grid_->Info(1)->SetListData(0, {"a", "b", "c", "d", "e"});
  combo = dynamic_cast<CComboInListView *>(open(1));
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->KeepsScrollBar());
  kttest::escapePopup(combo);
}

// The number editor (range 1 to 10, no decimals) takes only what is a
// number in its range, typed or pasted: a refused key or paste changes
// nothing and the balloon says why with the range; a number out of range or
// an empty field is refused on Return (the editor stays) and on a lost focus
// (the cell keeps its value), never replaced by a limit.
TEST_F(GridEditors, NumberEditorRefusesWhatIsNoNumberInItsRange) {
  const QString range = "Enter a number from 1 to 10.";
  QPointer<CListSpin> spin = dynamic_cast<CListSpin *>(open(2));
  ASSERT_NE(spin.data(), nullptr);
  QLineEdit *field = spin->Field();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, "1e5.");  // a letter and a point without decimals are refused
  EXPECT_EQ(field->text(), "15");
  EXPECT_TRUE(consoleToolTip().Text().contains("cannot be typed")) << consoleToolTip().Text().toStdString();
  EXPECT_TRUE(consoleToolTip().Text().contains(range));
  const size_t ends = grid_->ends.size();
  end(End::Return);
  EXPECT_FALSE(spin.isNull()) << "15 is out of range: the editor stays";
  EXPECT_EQ(grid_->ends.size(), ends);
  EXPECT_TRUE(consoleToolTip().Text().contains("15 is out of range. " + range)) << consoleToolTip().Text().toStdString();
  EXPECT_EQ(cell(2), "5");

  // Pastes through the clipboard, with Ctrl+V and the context menu.
  struct Paste {
    const char *clip;
    bool menu;
    const char *shown;  // the field after the paste over the whole text
  } pastes[] = {
      {"6000x", false, "15"}, {"3,5", false, "15"}, {"1e3", true, "15"}, {"nan", false, "15"},
      {" 8\n", false, "8"},   {"9", true, "9"},
  };
  for (const Paste &p : pastes) {
    consoleToolTip().Hide();
    QApplication::clipboard()->setText(p.clip);
    if (field->text() != "15") {
      QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(field, "15");
    }
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (p.menu) {
      kttest::onPopupMenu([](QMenu *menu) { EXPECT_TRUE(kttest::clickMenuEntry(menu, "&Paste")); });
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), field->mapToGlobal(QPoint(4, 4)));
      QApplication::sendEvent(field, &event);
    } else {
      QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    }
    EXPECT_EQ(field->text().toStdString(), p.shown) << p.clip;
    const bool refused = std::string(p.shown) == "15";
    EXPECT_EQ(consoleToolTip().Text().contains("is not a number. " + range), refused)
        << p.clip << ": " << consoleToolTip().Text().toStdString();
  }
  end(End::Return);
  EXPECT_EQ(cell(2), "9");
  EXPECT_TRUE(spin.isNull());

  // An empty field: refused on Return and on a lost focus.
  spin = dynamic_cast<CListSpin *>(open(2));
  ASSERT_NE(spin.data(), nullptr);
  QTest::keyClick(spin->Field(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(spin->Field(), Qt::Key_Delete);
  end(End::Return);
  EXPECT_FALSE(spin.isNull());
  EXPECT_TRUE(consoleToolTip().Text().contains("The field is empty. " + range));
  end(End::FocusLoss);
  EXPECT_EQ(cell(2), "9") << "an empty field is not stored as the minimum";
  EXPECT_TRUE(spin.isNull());

  spin = dynamic_cast<CListSpin *>(open(2));
  ASSERT_NE(spin.data(), nullptr);
  for (int i = 0; i < 3; ++i) QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
  EXPECT_EQ(spin->Field()->text(), "10") << "up from the maximum stays";
  QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
  end(End::Return);
  EXPECT_EQ(cell(2), "9");
}

// The IP address editor takes a pasted address as typing it would, from
// Ctrl+V and from the context menu's Paste, into a cell with an address and
// into an emptied one; a paste with a character typing refuses changes
// nothing.
TEST_F(GridEditors, IpEditorTakesAPastedAddress) {
  struct Paste {
    bool emptyFirst, menu;
    const char *clip, *shown;
  } pastes[] = {
      {false, false, "10.0.0.99", "10.0.0.99"},
      {true, true, "10.0.0.99", "10.0.0.99"},
      {true, false, " 192.168.1.7\n", "192.168.1.7"},
      {false, false, "10.0.0.1\t5", "10.0.0.1"},  // a Tab inside: refused
  };
  for (const Paste &p : pastes) {
    QPointer<QLineEdit> ip = dynamic_cast<QLineEdit *>(open(3));
    ASSERT_NE(ip.data(), nullptr);
    QTest::keyClick(ip, Qt::Key_A, Qt::ControlModifier);
    if (p.emptyFirst) {
      QTest::keyClick(ip, Qt::Key_Delete);
      ASSERT_EQ(ip->text(), "...");
    }
    QApplication::clipboard()->setText(p.clip);
    if (p.menu) {
      kttest::onPopupMenu([](QMenu *menu) { EXPECT_TRUE(kttest::clickMenuEntry(menu, "&Paste")); });
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), ip->mapToGlobal(QPoint(4, 4)));
      QApplication::sendEvent(ip, &event);
    } else {
      QTest::keyClick(ip, Qt::Key_V, Qt::ControlModifier);
    }
    EXPECT_EQ(ip->text().toStdString(), p.shown) << p.clip;
    end(End::Return);
    EXPECT_EQ(cell(3), p.shown) << p.clip;
    // Back to the first address for the next case.
    if (cell(3) != "10.0.0.1") {
      ip = dynamic_cast<QLineEdit *>(open(3));
      ASSERT_NE(ip.data(), nullptr);
      QApplication::clipboard()->setText("10.0.0.1");
      QTest::keyClick(ip, Qt::Key_V, Qt::ControlModifier);
      end(End::Return);
    }
    ASSERT_EQ(cell(3), "10.0.0.1");
  }
}

// The colour cell's picker opens the kit's pop-up palette: the 40 swatches
// in 5 rows of 8 (each named by its colour as #rrggbb; the COLORREF
// 0x0000FF is red), without the text tool bar's "Automatic" and "More
// Colors..." entries, small enough to lie inside the screen's available
// area under the cell. A click on a swatch picks its colour.
TEST_F(GridEditors, ColourPickerReportsTheColourPickedInItsPalette) {
  auto *picker = dynamic_cast<CColorPickerGrid *>(open(4));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->Colour(), 0x00FF00u);
  std::vector<std::string> entries, swatches;
  QRect shown, red;
  kttest::onPopupMenu([&](QMenu *menu) {
    for (QAction *a : menu->actions())
      if (!a->text().isEmpty()) entries.push_back(a->text().toStdString());
    for (QToolButton *b : menu->findChildren<QToolButton *>())
      if (b->objectName().startsWith("Swatch")) swatches.push_back(b->objectName().toStdString());
    shown = menu->frameGeometry();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    EXPECT_TRUE(menu->grab().save(QString(KT_SCREENSHOT_DIR) + "/grid_colour_palette.png"));
    QToolButton *swatch = menu->findChild<QToolButton *>("Swatch#ff0000");
    ASSERT_NE(swatch, nullptr);
    red = QRect(swatch->mapToGlobal(QPoint(0, 0)), swatch->size());
    QTest::mouseClick(swatch, Qt::LeftButton);
  });
  QTest::mouseClick(picker, Qt::LeftButton);
  EXPECT_TRUE(entries.empty()) << entries.front();
  ASSERT_EQ(swatches.size(), CColorPickerGrid::PaletteColours().size());
  const QRect screen = picker->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
  EXPECT_LT(shown.height(), screen.height() / 2);
  // Rows of 8 swatches: red opens the third row.
  const QRect palette = shown;
  EXPECT_LT(red.left() - palette.left(), red.width() * 2);
  EXPECT_EQ(picker->Colour(), 0x0000FFu);
  EXPECT_EQ(CColorPickerGrid::PaletteColours()[1], 0x003399u);  // "#993300"
  EXPECT_EQ(CColorPickerGrid::PaletteColours()[16], 0x0000FFu);
  // The picker has the keyboard again once its window is active again (the
  // window system hands the activation back after the popup closed).
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        picker->window()->activateWindow();
        return QApplication::focusWidget() == picker;
      },
      5000));
  end(End::FocusLoss);
  EXPECT_EQ(grid_->picked, std::vector<uint32_t>{0x0000FF});
  ASSERT_FALSE(grid_->ends.empty());
  ASSERT_TRUE(grid_->ends.back().Text.has_value());
  EXPECT_EQ(*grid_->ends.back().Text, "");
  EXPECT_EQ(grid_->Info(4)->GetCellColor(0), 0x0000FFu);
  picker = dynamic_cast<CColorPickerGrid *>(open(4));
  ASSERT_NE(picker, nullptr);
  kttest::onPopupMenu([](QMenu *menu) { QTest::mouseClick(menu->findChild<QToolButton *>("Swatch#000000"), Qt::LeftButton); });
  QTest::mouseClick(picker, Qt::LeftButton);
  EXPECT_EQ(picker->Colour(), 0x000000u);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        picker->window()->activateWindow();
        return QApplication::focusWidget() == picker;
      },
      5000));
  end(End::Escape);
  EXPECT_EQ(grid_->picked.size(), 1u) << "Escape picks nothing";
  ASSERT_FALSE(grid_->ends.empty());
  EXPECT_FALSE(grid_->ends.back().Text.has_value());
}

// The palette of a picker at the screen's bottom or right edge opens above
// it or moved left, inside the screen's available area.
TEST(ColourPalette, OpensInsideTheScreensAvailableArea) {
  const QRect available(0, 0, 1280, 770);
  const QSize size(180, 160);
  const struct {
    QRect anchor;
    QPoint at;
  } cases[] = {
      {{100, 100, 40, 20}, {100, 120}},    // below the picker
      {{100, 740, 40, 20}, {100, 580}},    // above it: no room below
      {{1250, 100, 30, 20}, {1100, 120}},  // moved left from the right edge
      {{-20, 100, 40, 20}, {0, 120}},      // a picker half off the left edge
  };
  for (const auto &c : cases) {
    const QPoint at = ColourPopup::PlaceFor(c.anchor, size, available);
    EXPECT_EQ(at, c.at) << c.anchor.x() << "," << c.anchor.y();
    EXPECT_TRUE(available.contains(QRect(at, size)));
  }
}

// The text tool bar's palette: "Automatic" above the swatches chooses
// black, "More Colors..." below them opens the colour dialog from the
// current colour; each entry clicked in the shown menu.
TEST(ColourPalette, TheDefaultAndCustomEntriesChooseTheirColours) {
  kttest::qtApp();
  QWidget owner;
  owner.resize(200, 100);
  owner.show();
  ColourPopup popup(&owner, "Automatic", "More Colors...");
  std::vector<QColor> chosen;
  popup.OnChosen = [&](const QColor &c) { chosen.push_back(c); };
  popup.SetCurrent(QColor(255, 0, 0));
  std::vector<std::string> entries;
  kttest::onPopupMenu([&](QMenu *menu) {
    for (QAction *a : menu->actions())
      if (!a->text().isEmpty()) entries.push_back(a->text().toStdString());
    EXPECT_TRUE(kttest::clickMenuEntry(menu, "Automatic"));
  });
  EXPECT_FALSE(popup.Choose(&owner).isValid() && chosen.empty());
  EXPECT_EQ(entries, (std::vector<std::string>{"Automatic", "More Colors..."}));
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], QColor(0, 0, 0));
  // "More Colors...": the colour dialog, a colour chosen in it.
  QTimer dialogHand;
  QColor offered;
  QObject::connect(&dialogHand, &QTimer::timeout, [&] {
    if (auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
      dialogHand.stop();
      offered = dialog->currentColor();
      dialog->setCurrentColor(QColor(0, 128, 255));
      dialog->accept();
    }
  });
  popup.SetCurrent(QColor(10, 20, 30));
  kttest::onPopupMenu([&](QMenu *menu) {
    dialogHand.start(10);
    EXPECT_TRUE(kttest::clickMenuEntry(menu, "More Colors..."));
  });
  EXPECT_EQ(popup.Choose(&owner), QColor(0, 128, 255));
  EXPECT_EQ(offered, QColor(10, 20, 30));
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[1], QColor(0, 128, 255));
}

TEST_F(GridEditors, BrowseEditorRunsTheLauncherAndIsDestroyedByTheGrid) {
  QPointer<CListEditExt> browse = dynamic_cast<CListEditExt *>(open(6));
  ASSERT_NE(browse.data(), nullptr);
  EXPECT_EQ(browse->Field()->text(), "/old/file");
  // Cancelled: nothing reported, the field has the focus again.
  launcher_.ok = false;
  QTest::mouseClick(browse->BrowseButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(grid_->ends.empty());
  EXPECT_FALSE(browse.isNull());
  EXPECT_EQ(QApplication::focusWidget(), browse->Field());
  // OK: the chosen text ends the edit; the grid destroys the editor.
  launcher_.ok = true;
  QTest::mouseClick(browse->BrowseButton(), Qt::LeftButton);
  QApplication::processEvents();
  QApplication::processEvents();
  ASSERT_EQ(grid_->ends.size(), 1u);
  EXPECT_EQ(*grid_->ends.back().Text, "/chosen/file.txt");
  EXPECT_EQ(cell(6), "/chosen/file.txt");
  EXPECT_TRUE(browse.isNull());
  ASSERT_EQ(launcher_.requests.size(), 2u);
  EXPECT_EQ(launcher_.requests[0].Kind, 3);
  EXPECT_EQ(launcher_.requests[0].Text, "/old/file");
}

TEST_F(GridEditors, BrowseDialogsStartAtTheFileTheirRowNames) {
  config::ConsoleModel &model = config::Model();
  config::NotificGraphicEntry sound;
  sound.Name = "Alarm sounds";
  sound.Type = 2;
  config::SoundAction files;
  files.WarningSnd = "/sounds/warning.wav";
  files.OkSnd = "/sounds/ok.wav";
  sound.Data = files;
  model.NotificGraphics.Entries = {sound};
  BrowseRequest request;
  request.Kind = 9;
  request.FirstNumber = 0;
  request.FirstName = "Warning Sound";
  EXPECT_EQ(BrowseStartPath(request), "/sounds/warning.wav");
  request.FirstName = "Ok Sound";
  EXPECT_EQ(BrowseStartPath(request), "/sounds/ok.wav");
  request.FirstNumber = 3;
  EXPECT_EQ(BrowseStartPath(request), "") << "no such action";
  EXPECT_EQ(FrontEndActionNames(), std::vector<std::string>{"Alarm sounds"});
  // The browse editor of a "Warning Sound" cell hands the launcher that file.
  grid_->openByKind = false;
  request.FirstNumber = 0;
  request.FirstName = "Warning Sound";
  CListEditExt *browse = grid_->OpenBrowse(6, 1, request);
  ASSERT_NE(browse, nullptr);
  launcher_.ok = false;
  QTest::mouseClick(browse->BrowseButton(), Qt::LeftButton);
  ASSERT_EQ(launcher_.requests.size(), 1u);
  EXPECT_EQ(launcher_.requests[0].StartPath, "/sounds/warning.wav");
  model.NotificGraphics.Entries.clear();
}

// The program chooser lists folders and the files the user may execute
// under "Programs (*)", every file under "All files (*)"; a name typed and
// Return choose the file.
TEST_F(GridEditors, TheProgramChooserListsTheExecutables) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto make = [&dir](const char *name, QFileDevice::Permissions permissions) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    ASSERT_TRUE(f.setPermissions(permissions));
  };
  make("runme", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  make("notes.txt", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  ASSERT_TRUE(QDir(dir.path()).mkdir("tools"));
  auto listed = [](QFileDialog *dialog) {
    auto *list = dialog->findChild<QListView *>("listView");
    std::set<std::string> names;
    if (list == nullptr) return names;
    for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
      names.insert(list->model()->index(r, 0, list->rootIndex()).data().toString().toStdString());
    return names;
  };
  std::set<std::string> programs, all;
  // The person's steps in the chooser; a step that fails leaves the chooser
  // to the cancel below, so the test ends instead of waiting on it.
  auto steps = [&](QFileDialog *dialog) {
    EXPECT_EQ(dialog->objectName(), "programFileDialog");
    EXPECT_EQ(dialog->selectedNameFilter().toStdString(), kProgramsFilter);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed(dialog).count("runme") == 1; }, 5000));
    programs = listed(dialog);
    auto *types = dialog->findChild<QComboBox *>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    ASSERT_TRUE(kttest::openPopup(types));
    ASSERT_TRUE(kttest::keyToPopupItem(types, kAllFilesFilter));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed(dialog).count("notes.txt") == 1; }, 5000));
    all = listed(dialog);
    auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QTest::keyClicks(name, "runme");
    // The chooser answers a name it cannot take with a box of its own: its
    // text fails the test and the box is closed, so the chooser ends.
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, [&boxWatch] {
      if (auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); m != nullptr && m->isVisible()) {
        boxWatch.stop();
        ADD_FAILURE() << "the chooser refused the name: " << m->text().toStdString();
        m->reject();
      }
    });
    boxWatch.start(10);
    QTest::keyClick(name, Qt::Key_Return);
  };
  kttest::onModal([&](QWidget *w) {
    auto *dialog = qobject_cast<QFileDialog *>(w);
    if (dialog == nullptr) {
      ADD_FAILURE() << "the modal window is no file dialog";
      if (auto *other = qobject_cast<QDialog *>(w)) other->reject();
      return;
    }
    steps(dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  const QString chosen = ChooseProgramFile(host_.get(), dir.path() + "/");
  EXPECT_EQ(programs, (std::set<std::string>{"runme", "tools"}));
  EXPECT_EQ(all, (std::set<std::string>{"notes.txt", "runme", "tools"}));
  EXPECT_EQ(chosen, dir.filePath("runme"));
}

TEST_F(GridEditors, TheGridDeletesOnlyItsOwnEditors) {
  // Editor messages for a widget that is not one of the grid's editors, or
  // for another grid's editor, change nothing.
  QPointer<QWidget> stranger = new QLineEdit(host_.get());
  GridHost other;
  other.show();
  QPointer<CListSpin> foreign = other.grid->OpenSpin(-1, 1, 0, 1, 1, true, 0, false);
  EXPECT_TRUE(foreign.isNull()) << "no row: no editor";
  auto *info = new CItemInfo;
  info->AddSubItemText("1");
  other.grid->InsertRootItem(info);
  foreign = other.grid->OpenSpin(0, 1, 0, 5, 1, true, 0, false);
  ASSERT_FALSE(foreign.isNull());
  QCoreApplication::postEvent(grid_, new GridEditorEvent(gridmsg::MsgSpinEditorDone, stranger));
  QCoreApplication::postEvent(grid_, new GridEditorEvent(gridmsg::MsgDestroyEditor, foreign));
  QCoreApplication::postEvent(grid_, new GridEditorEvent(gridmsg::MsgDestroyEditor, grid_->viewport()));
  QApplication::processEvents();
  EXPECT_FALSE(stranger.isNull());
  EXPECT_FALSE(foreign.isNull());
  delete stranger.data();
}

}  // namespace
}  // namespace console
