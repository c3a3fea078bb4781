#include "console/grids/grid_text.h"
#include "console/grids/super_grid_ctrl.h"

#include <algorithm>

#include <QClipboard>
#include <QFontMetrics>
#include <QScrollBar>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include "console/grids/grid_header_ctrl.h"
#include "console/grids/grid_test_support.h"
#include "platform/ui_tooltip.h"

namespace console {
namespace {

using gridtest::cellPoint;
using gridtest::GridHost;
using gridtest::TestGrid;

class GridControl : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    host_ = std::make_unique<GridHost>();
    grid_ = host_->grid;
  }
  void click(int row, int column, Qt::KeyboardModifiers keys = {}) {
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, keys, cellPoint(*grid_, row, column));
    QApplication::processEvents();
  }
  QWidget *focus() const { return QApplication::focusWidget(); }
  std::unique_ptr<GridHost> host_;
  TestGrid *grid_;
};

TEST_F(GridControl, FiveHundredRowsClicksKeysAndTextEdits) {
  grid_->Fill(100, 4);
  host_->showActive();
  ASSERT_EQ(grid_->GetItemCount(), 500);

  // A click on a value cell selects the row, moves the focus column and
  // opens the text editor holding the cell's text.
  click(2, 1);
  EXPECT_EQ(grid_->GetSelectedRow(), 2);
  EXPECT_EQ(grid_->GetFocusColumn(), 1);
  auto *edit = dynamic_cast<CListEditCtrl *>(focus());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->property("controlId").toInt(), gridid::kSubItemEdit);
  EXPECT_EQ(edit->text(), "v 0.1");
  // Return commits.
  edit->selectAll();
  QTest::keyClicks(edit, "typed");
  QTest::keyClick(edit, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(grid_->Info(2)->GetSubItem(0), "typed");
  EXPECT_EQ(focus(), grid_);
  ASSERT_EQ(grid_->ends.size(), 1u);
  EXPECT_EQ(grid_->ends.back().Row, 2);
  EXPECT_EQ(grid_->ends.back().Column, 1);

  // Escape keeps the old text and reports no text.
  click(3, 2);
  edit = dynamic_cast<CListEditCtrl *>(focus());
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "zzz");
  QTest::keyClick(edit, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(grid_->Info(3)->GetSubItem(1), "x 0.2");
  EXPECT_FALSE(grid_->ends.back().Text.has_value());

  // Losing the focus commits (a click on another row).
  click(4, 1);
  edit = dynamic_cast<CListEditCtrl *>(focus());
  ASSERT_NE(edit, nullptr);
  edit->setText("left behind");
  click(6, 0);
  EXPECT_EQ(grid_->Info(4)->GetSubItem(0), "left behind");
  // The first column's editor.
  edit = dynamic_cast<CListEditCtrl *>(focus());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->property("controlId").toInt(), gridid::kFirstColumnEdit);
  EXPECT_EQ(edit->text(), "Child 1.0");
  QTest::keyClick(edit, Qt::Key_Escape);
  QApplication::processEvents();

  // Keys: Down and End move the selection and scroll; Right stops at the
  // last column; Return opens the focus cell's editor.
  grid_->SelectRow(0);
  grid_->setFocus();
  QTest::keyClick(grid_, Qt::Key_Down);
  EXPECT_EQ(grid_->GetSelectedRow(), 1);
  QTest::keyClick(grid_, Qt::Key_End);
  EXPECT_EQ(grid_->GetSelectedRow(), 499);
  EXPECT_GT(grid_->TopRow(), 400);
  QTest::keyClick(grid_, Qt::Key_Home);
  EXPECT_EQ(grid_->TopRow(), 0);
  grid_->SetFocusColumn(0);
  QTest::keyClick(grid_, Qt::Key_Right);
  QTest::keyClick(grid_, Qt::Key_Right);
  QTest::keyClick(grid_, Qt::Key_Right);
  EXPECT_EQ(grid_->GetFocusColumn(), 2);
  QTest::keyClick(grid_, Qt::Key_Left);
  EXPECT_EQ(grid_->GetFocusColumn(), 1);
  QTest::keyClick(grid_, Qt::Key_Return);
  edit = dynamic_cast<CListEditCtrl *>(focus());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "v 0");
  QTest::keyClick(edit, Qt::Key_Escape);

  // Numeric pad: - collapses the selected root, + shows its children again.
  grid_->SelectRow(0);
  grid_->setFocus();
  QTest::keyClick(grid_, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(grid_->GetItemCount(), 496);
  EXPECT_TRUE(grid_->IsCollapsed(grid_->GetTreeItemAt(0)));
  QTest::keyClick(grid_, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(grid_->GetItemCount(), 500);

  // The expand box: a refused expansion changes nothing and opens no editor.
  grid_->Collapse(grid_->GetTreeItemAt(5));
  EXPECT_EQ(grid_->GetItemCount(), 496);
  const QPoint box = grid_->ExpandBoxRect(5).center();
  ASSERT_FALSE(grid_->ExpandBoxRect(5).isEmpty());
  grid_->allowExpand = false;
  const int edits = grid_->beginEdits;
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, box);
  EXPECT_EQ(grid_->GetItemCount(), 496);
  EXPECT_EQ(grid_->beginEdits, edits);
  grid_->allowExpand = true;
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, box);
  EXPECT_EQ(grid_->GetItemCount(), 500);
  EXPECT_EQ(grid_->beginEdits, edits);

  // A double click on a parent row toggles it.
  grid_->openByKind = false;
  // (QTest's double click on a widget sends the double click alone.)
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cellPoint(*grid_, 5, 2));
  QTest::mouseDClick(grid_->viewport(), Qt::LeftButton, {}, cellPoint(*grid_, 5, 2));
  QApplication::processEvents();
  EXPECT_TRUE(grid_->IsCollapsed(grid_->GetTreeItemAt(5)));
  EXPECT_EQ(grid_->GetItemCount(), 496);

  // F10 asks the window above for the print preview; F11 copies.
  grid_->setFocus();
  QTest::keyClick(grid_, Qt::Key_F10);
  EXPECT_EQ(host_->messages,
            (std::vector<std::pair<uint32_t, uintptr_t>>{{gridmsg::MsgGridPrintPreview, 0}}));
  QTest::keyClick(grid_, Qt::Key_F11);
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith("Root 0\tv 0\tx 0\t\nChild 0.0\t")) << copied.left(80).toStdString();
  EXPECT_EQ(copied.count('\n'), 496);
}

TEST_F(GridControl, DragMoveScrollsAtTheEdgeAndMovesTheSubtree) {
  grid_->Fill(100, 4);
  host_->showActive();
  QWidget *viewport = grid_->viewport();
  // Start low in the list: the row of "Child 20.1".
  grid_->EnsureVisible(120);
  grid_->verticalScrollBar()->setValue(100);
  const int dragRow = 102;  // Child 20.1
  ASSERT_EQ(grid_->Info(dragRow)->GetItemText(), "Child 20.1");
  grid_->GetItemInfo(grid_->GetTreeItemAt(dragRow));
  QTest::mousePress(viewport, Qt::LeftButton, {}, cellPoint(*grid_, dragRow, 0));
  gridtest::dragTo(viewport, cellPoint(*grid_, dragRow, 0) + QPoint(12, 3));
  ASSERT_TRUE(grid_->IsDragging());
  // Held over the top edge: one line every 300 ms.
  gridtest::dragTo(viewport, QPoint(40, 2));
  const int top = grid_->TopRow();
  QElapsedTimer held;
  held.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid_->TopRow() <= top - 3; }, 10000));
  // Three lines take three ticks of 300 ms at least.
  EXPECT_GE(held.elapsed(), 850);
  // Drop onto "Root 18" (dragged from root 20).
  const int targetRow = 18 * 5;
  grid_->EnsureVisible(targetRow);
  gridtest::dragTo(viewport, cellPoint(*grid_, targetRow, 0));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, cellPoint(*grid_, targetRow, 0));
  QApplication::processEvents();
  EXPECT_FALSE(grid_->IsDragging());
  GridTree::CTreeItem *target = grid_->GetTreeItemAt(targetRow);
  EXPECT_EQ(grid_->GetItemInfo(target)->GetItemText(), "Root 18");
  EXPECT_EQ(grid_->GetChildCount(target), 5);
  EXPECT_EQ(grid_->Info(targetRow + 5)->GetItemText(), "Child 20.1");
  EXPECT_EQ(grid_->Info(targetRow + 5)->GetSubItem(0), "v 20.1") << "the row moved with its texts";
  EXPECT_EQ(grid_->GetItemCount(), 500);
  EXPECT_EQ(grid_->GetSelectedRow(), targetRow);

  // A root is never moved; Escape cancels a drag.
  QTest::mousePress(viewport, Qt::LeftButton, {}, cellPoint(*grid_, targetRow, 0));
  gridtest::dragTo(viewport, cellPoint(*grid_, targetRow + 1, 0));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, cellPoint(*grid_, targetRow + 1, 0));
  EXPECT_EQ(grid_->Info(targetRow)->GetItemText(), "Root 18");
  QTest::mousePress(viewport, Qt::LeftButton, {}, cellPoint(*grid_, targetRow + 1, 0));
  gridtest::dragTo(viewport, cellPoint(*grid_, targetRow + 3, 0));
  ASSERT_TRUE(grid_->IsDragging());
  QTest::keyClick(grid_, Qt::Key_Escape);
  EXPECT_FALSE(grid_->IsDragging());
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, cellPoint(*grid_, targetRow + 3, 0));
  EXPECT_EQ(grid_->GetChildCount(target), 5);
}

// A column at its default width grows to the texts of the rows shown, as
// the grid's font measures them, right after the paint that shows them; a
// width the person or the program set is kept, however long the text.
TEST_F(GridControl, DefaultWidthsGrowToTheTextsShownAndSetWidthsAreKept) {
  grid_->Fill(3, 0);
  host_->showActive();
  const std::string text = "a value far longer than any default column width holds";
  const int need = QFontMetrics(grid_->font()).horizontalAdvance(QString::fromStdString(text)) + gridtext::kCellExtra;
  ASSERT_LT(grid_->GetColumnWidth(1), need);
  ASSERT_TRUE(grid_->DefaultWidth(1));
  grid_->Info(1)->SetSubItemText(0, text);
  grid_->viewport()->repaint();
  EXPECT_TRUE(QTest::qWaitFor([&] { return grid_->GetColumnWidth(1) >= need; }, 5000)) << grid_->GetColumnWidth(1);
  grid_->viewport()->repaint();
  EXPECT_FALSE(grid_->Info(1)->ShowsTruncated(1));
  grid_->SetColumnWidth(1, 60);
  EXPECT_FALSE(grid_->DefaultWidth(1));
  grid_->viewport()->repaint();
  QTest::qWait(100);
  EXPECT_EQ(grid_->GetColumnWidth(1), 60);
}

TEST_F(GridControl, ShortenedCellShowsItsWholeTextEscaped) {
  grid_->Fill(3, 0);
  // A width the person gave is kept: the text does not widen the column.
  grid_->SetColumnWidth(1, 80);
  grid_->Info(1)->SetSubItemText(0, "<b>a long value</b> that never fits the narrow column");
  host_->showActive();
  grid_->viewport()->repaint();
  EXPECT_TRUE(grid_->Info(1)->ShowsTruncated(1));
  EXPECT_FALSE(grid_->Info(0)->ShowsTruncated(1));
  QTest::mouseMove(grid_->viewport(), cellPoint(*grid_, 1, 1));
  EXPECT_TRUE(QTest::qWaitFor([] { return !consoleToolTip().Text().isEmpty(); }, 10000));
  EXPECT_EQ(consoleToolTip().Text(),
            "&lt;b&gt;a long value&lt;/b&gt; that never fits the narrow column");
  QTest::mouseMove(grid_->viewport(), cellPoint(*grid_, 0, 1));
  EXPECT_TRUE(consoleToolTip().Text().isEmpty());
}

TEST_F(GridControl, HeaderSortMarkAndMenu) {
  grid_->Fill(2, 1);
  CGridHeaderCtrl *header = grid_->UseGridHeader();
  host_->showActive();
  EXPECT_EQ(header->SetSortColumn(1, 0), -1);
  EXPECT_EQ(header->SetSortColumn(-1, 0), 1);
  ASSERT_NE(header->MenuButton(), nullptr);
  EXPECT_EQ(header->MenuButton()->toolTip(), "Grid Menu");
  EXPECT_TRUE(header->MenuButton()->isVisible());
  std::vector<std::string> items;
  header->RunMenu = [&items](QMenu &menu, const QPoint &) {
    for (QAction *a : menu.actions()) items.push_back(a->text().toStdString());
    return gridid::kMenuClipboard;
  };
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(header->MenuButton(), Qt::LeftButton);
  EXPECT_EQ(items, (std::vector<std::string>{"Print Preview", "-> Clipboard"}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Root 0\tv 0\tx 0\t\nChild 0.0\tv 0.0\tx 0.0\t\nRoot 1\tv 1\tx 1\t\n"
                                                  "Child 1.0\tv 1.0\tx 1.0\t\n");
  header->RunMenu = [](QMenu &, const QPoint &) { return gridid::kMenuPrintPreview; };
  QTest::mouseClick(header->MenuButton(), Qt::LeftButton);
  EXPECT_EQ(host_->messages,
            (std::vector<std::pair<uint32_t, uintptr_t>>{{gridmsg::MsgGridPrintPreview, 0}}));
  header->SetMenuButtonShown(false);
  EXPECT_FALSE(header->MenuButton()->isVisible());
}

// The sections of `header` as they show (clipped to its viewport), in the
// header's own coordinates.
std::vector<QRect> shownSections(const CGridHeaderCtrl &header) {
  std::vector<QRect> out;
  const QRect view = header.viewport()->geometry();
  for (int c = 0; c < header.count(); ++c) {
    const QRect section(view.left() + header.sectionViewportPosition(c), 0, header.sectionSize(c), header.height());
    out.push_back(section.intersected(view));
  }
  return out;
}

TEST_F(GridControl, HeaderMenuButtonHasRoomOfItsOwnBesideTheLastCaption) {
  grid_->Fill(2, 1);
  CGridHeaderCtrl *header = grid_->UseGridHeader();
  host_->showActive();
  QWidget *button = header->MenuButton();
  ASSERT_TRUE(button->isVisible());
  // The columns end at the grid's right edge (the last, right-aligned
  // caption ends there), the last one fills it, or it is wider than what is left.
  const int view = grid_->viewport()->width();
  struct Case {
    const char *Name;
    bool Fill;
    int LastWidth;
  };
  for (const Case &c : {Case{"ending at the edge", false, view - 260}, Case{"filling", true, 0},
                        Case{"wider than the grid", false, view}}) {
    SCOPED_TRACE(c.Name);
    grid_->SetFillColumn(c.Fill, 2);
    if (!c.Fill) grid_->SetColumnWidth(2, c.LastWidth);
    grid_->viewport()->repaint();
    QApplication::processEvents();
    for (int scroll : {0, grid_->horizontalScrollBar()->maximum()}) {
      grid_->horizontalScrollBar()->setValue(scroll);
      QApplication::processEvents();
      const std::vector<QRect> sections = shownSections(*header);
      for (size_t i = 0; i < sections.size(); ++i)
        EXPECT_FALSE(sections[i].intersects(button->geometry()))
            << "section " << i << " ends at " << sections[i].right() << ", the button starts at "
            << button->geometry().left() << " (scrolled " << scroll << ")";
    }
    // Scrolled to its end, the last caption's end shows, and all of it.
    EXPECT_LE(header->sectionViewportPosition(2) + header->sectionSize(2), header->viewport()->width());
    EXPECT_GE(shownSections(*header).back().width(), QFontMetrics(header->font()).horizontalAdvance("Extra"));
  }
}

TEST_F(GridControl, ClipboardTextByteForByte) {
  // One expanded root with the texts A, 1 and 2 and one child B without
  // sub-items; a collapsed grandchild is left out.
  auto *a = new CItemInfo;
  a->SetItemText("A");
  a->AddSubItemText("1");
  a->AddSubItemText("2");
  GridTree::CTreeItem *root = grid_->InsertRootItem(a);
  auto *b = new CItemInfo;
  b->SetItemText("B");
  GridTree::CTreeItem *child = grid_->InsertItem(root, b, true);
  auto *c = new CItemInfo;
  c->SetItemText("hidden");
  grid_->InsertItem(child, c, false);
  QGuiApplication::clipboard()->clear();
  platform::ui::SendMsg(grid_->Window(), gridmsg::MsgGridCopy, 0, 0);
  const QByteArray bytes = QGuiApplication::clipboard()->text().toUtf8();
  EXPECT_EQ(bytes, QByteArray("A\t1\t2\t\nB\t\n"));
  // An empty grid copies nothing.
  grid_->DeleteAllTreeItems();
  QGuiApplication::clipboard()->setText("kept");
  grid_->CopyToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

// Counts the pixels of `image` within `rect` that are close to `colour`.
int pixelsNear(const QImage &image, const QRect &rect, QColor colour, int tolerance = 40) {
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor p = image.pixelColor(x, y);
      if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
              std::abs(p.blue() - colour.blue()) <= tolerance) {
        ++n;
      }
    }
  }
  return n;
}

TEST_F(GridControl, ScreenshotWithEveryCellKind) {
  // One row per kind, the kind in the Value column; the selected row shows
  // the indicators.
  grid_->SetColumnWidth(1, 150);
  grid_->SetColumnWidth(2, 120);
  struct Row {
    const char *label;
    CItemInfo::CONTROLTYPE kind;
    const char *value;
    uint32_t cellColour;
  } rows[] = {
      {"Text", CItemInfo::edit, "plain text", CItemInfo::kNoColor},
      {"Drop-down", CItemInfo::combobox, "Choice", CItemInfo::kNoColor},
      {"Number", CItemInfo::spinbutton, "42", CItemInfo::kNoColor},
      {"Button", CItemInfo::button, "browse", CItemInfo::kNoColor},
      {"Colour", CItemInfo::color, "", 0x0000FF},
      {"No colour", CItemInfo::color, "", CItemInfo::kNoColor},
      {"Address", CItemInfo::ipaddress, "10.0.0.1", CItemInfo::kNoColor},
      {"Check on", CItemInfo::check, "enabled", CItemInfo::kNoColor},
      {"Check off", CItemInfo::check, "Disabled", CItemInfo::kNoColor},
      {"Choices", CItemInfo::combocheck, "Lines, Sound", CItemInfo::kNoColor},
      {"Link", CItemInfo::link, "open", CItemInfo::kNoColor},
      {"Cell colour", CItemInfo::edit, "green cell", 0x00FF00},
  };
  auto *parent = new CItemInfo;
  parent->SetItemText("Kinds");
  GridTree::CTreeItem *root = grid_->InsertRootItem(parent);
  for (const Row &r : rows) {
    auto *info = new CItemInfo;
    info->SetItemText(r.label);
    if (r.cellColour != CItemInfo::kNoColor) {
      info->AddSubItemTextColored(r.value, r.cellColour);
    } else {
      info->AddSubItemText(r.value);
    }
    info->AddSubItemText("right");
    if (r.kind == CItemInfo::link) {
      info->SetControlType(CItemInfo::link, 1);
    } else {
      info->SetControlType(r.kind, 0);
    }
    grid_->InsertItem(root, info, true);
  }
  auto *coloured = new CItemInfo;
  coloured->SetItemTextColored("Row colour", 0x80FFFF);
  grid_->InsertItem(root, coloured, true);
  host_->resize(460, 420);
  host_->showActive();
  // The drop-down row is selected, the focus column on the extra column.
  grid_->SelectRow(2);
  grid_->SetFocusColumn(2);
  QApplication::processEvents();
  const QImage shot = grid_->viewport()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  QDir().mkpath(KT_SCREENSHOT_DIR);
  shot.save(QString(KT_SCREENSHOT_DIR) + "/tree_grid_kinds.png");
  const double dpr = shot.devicePixelRatio();
  auto at = [&](int row, int column) {
    const QRect r = grid_->CellRect(row, column);
    return QRect(int(r.left() * dpr), int(r.top() * dpr), int(r.width() * dpr), int(r.height() * dpr));
  };
  // Colour cell: a red swatch; no colour: hatched (white with dark lines).
  EXPECT_GT(pixelsNear(shot, at(5, 1), Qt::red, 10), 200);
  EXPECT_GT(pixelsNear(shot, at(6, 1), Qt::white, 10), 100);
  EXPECT_GT(pixelsNear(shot, at(6, 1), Qt::black, 60), 30);
  EXPECT_LE(grid_->CellRect(5, 1).width(), 150);
  // The swatch is at most 80 pixels wide and starts 5 pixels in.
  const QRect swatchRow(at(5, 1).left(), at(5, 1).center().y(), at(5, 1).width(), 1);
  EXPECT_EQ(pixelsNear(shot, swatchRow, Qt::red, 10), int(78 * dpr));
  // The link is blue on white.
  EXPECT_GT(pixelsNear(shot, at(11, 1), Qt::blue, 60), 5);
  // The cell colour and the row colour.
  EXPECT_GT(pixelsNear(shot, at(12, 1), QColor(0, 255, 0), 10), 300);
  EXPECT_GT(pixelsNear(shot, at(13, 2), QColor(255, 255, 128), 10), 300);
  // The selected drop-down row: the focus cell in the focus colour and an
  // arrow strip at the value cell's right edge.
  EXPECT_GT(pixelsNear(shot, at(2, 2), QColor(192, 0, 0), 10), 300);
  const QRect strip = at(2, 1).adjusted(at(2, 1).width() - int(16 * dpr), 0, 0, 0);
  int dark = 0;
  for (int y = strip.top(); y <= strip.bottom(); ++y) {
    for (int x = strip.left(); x <= strip.right(); ++x) dark += qGray(shot.pixel(x, y)) < 100;
  }
  EXPECT_GT(dark, 3);
  // The ticked and the empty check box differ; their text is not drawn.
  const QImage on = shot.copy(at(8, 1)), off = shot.copy(at(9, 1));
  EXPECT_NE(on, off);
  // Tree lines and the expand box of the root.
  EXPECT_FALSE(grid_->ExpandBoxRect(0).isEmpty());
}

// Cell grid lines: on the bottom pixel of every row slot (below the last
// row too) and on the right pixel of every column; none without the option.
TEST_F(GridControl, GridLinesUnderEveryRowSlotAndBetweenColumns) {
  grid_->Fill(2, 0);
  host_->showActive();
  const QColor line = ColorRefToQColor(CSuperGridCtrl::kGridLineColor);
  const int h = grid_->RowHeight();
  const int right0 = grid_->GetColumnWidth(0) - 1, right1 = right0 + grid_->GetColumnWidth(1);
  // A strip along a row slot's bottom in the Extra column, and down the first
  // column's edge in the empty area under the rows.
  const int y = 4 * h - 1;  // the fourth slot: no row there
  const QRect underRows(right0, 3 * h + 2, 1, h - 4);
  struct Case {
    bool on;
    int expected;
  } cases[] = {{false, 0}, {true, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.on ? "on" : "off");
    grid_->SetGridLines(c.on);
    EXPECT_EQ(grid_->HasGridLines(), c.on);
    const QImage shot = grid_->viewport()->grab().toImage();
    const QRect slotBottom(right1 + 5, y, 30, 1), firstRowBottom(right1 + 5, h - 1, 30, 1);
    EXPECT_EQ(pixelsNear(shot, slotBottom, line, 12) == slotBottom.width(), c.expected == 1);
    EXPECT_EQ(pixelsNear(shot, firstRowBottom, line, 12) == firstRowBottom.width(), c.expected == 1);
    EXPECT_EQ(pixelsNear(shot, underRows, line, 12) == underRows.height(), c.expected == 1);
    // The middle of a cell stays clear.
    EXPECT_EQ(pixelsNear(shot, QRect(right1 + 5, 3 * h + h / 2, 30, 1), line, 12), 0);
    if (c.on) {
      QDir().mkpath(KT_SCREENSHOT_DIR);
      EXPECT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/tree_grid_lines.png"));
    }
  }
}

TEST_F(GridControl, AnEditLandsOnItsNodeWhenRowsMoveMeanwhile) {
  grid_->Fill(4, 2);
  host_->showActive();
  click(7, 1);  // Child 2.0
  auto *edit = dynamic_cast<CListEditCtrl *>(QApplication::focusWidget());
  ASSERT_NE(edit, nullptr);
  GridTree::CTreeItem *edited = grid_->GetTreeItemAt(7);
  // Rows above it go while the editor is open.
  grid_->DeleteItem(grid_->GetRootAt(0), 0);
  edit->setText("kept on its node");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(grid_->GetItemInfo(edited)->GetSubItem(0), "kept on its node");
  EXPECT_EQ(grid_->ends.back().Row, 4);
  EXPECT_EQ(grid_->Info(7)->GetSubItem(0), "v 3.0") << "the row that moved up is untouched";
  // The edited node goes: nothing is stored anywhere.
  click(5, 1);  // Child 2.1
  edit = dynamic_cast<CListEditCtrl *>(QApplication::focusWidget());
  ASSERT_NE(edit, nullptr);
  grid_->DeleteItem(grid_->GetTreeItemAt(5), 5);
  const std::string clipboard = grid_->ClipboardText();
  edit->setText("lost");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(grid_->ends.back().Row, -1);
  EXPECT_EQ(grid_->ClipboardText(), clipboard);
}

TEST_F(GridControl, FlatModeFillColumnAndMultiSelection) {
  grid_->Fill(2, 2);
  host_->showActive();
  // Flat mode: no expand boxes; a root's child's text starts 22 pixels in
  // (36 with list check boxes); double clicks do not toggle.
  grid_->SetNoIndent(true);
  EXPECT_TRUE(grid_->ExpandBoxRect(0).isEmpty());
  EXPECT_EQ(grid_->LabelRect(1).left() + 2, 22);
  grid_->SetCheckBoxes(true);
  EXPECT_EQ(grid_->LabelRect(1).left() + 2, 36);
  grid_->SetCheckBoxes(false);
  grid_->openByKind = false;
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cellPoint(*grid_, 0, 2));
  QTest::mouseDClick(grid_->viewport(), Qt::LeftButton, {}, cellPoint(*grid_, 0, 2));
  EXPECT_EQ(grid_->GetItemCount(), 6);
  grid_->setFocus();
  QTest::keyClick(grid_, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(grid_->GetItemCount(), 6) << "no collapsing by key in flat mode";
  grid_->SetNoIndent(false);

  // The fill column takes the client width the columns before it leave.
  grid_->SetFillColumn(true, 1);
  grid_->viewport()->repaint();
  EXPECT_EQ(grid_->GetColumnWidth(1), grid_->viewport()->width() - grid_->GetColumnWidth(0));

  // Ctrl+A toggles every node, shown or hidden, in the multi-selection.
  grid_->Collapse(grid_->GetRootAt(1));
  grid_->SelectRow(0);
  QTest::keyClick(grid_, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(grid_->MultiSelection().empty()) << "off: nothing";
  grid_->SetMultiSelection(true);
  QTest::keyClick(grid_, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(grid_->MultiSelection().size(), 6u);
  QTest::keyClick(grid_, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(grid_->MultiSelection().empty());
}

TEST_F(GridControl, CheckBoxClicksTickRowAndListAndTellTheParent) {
  grid_->Fill(3, 0);
  grid_->SetCheckBoxes(true);
  grid_->openByKind = false;
  host_->showActive();
  const QRect state = grid_->StateIconRect(1);
  ASSERT_FALSE(state.isEmpty());
  const int edits = grid_->beginEdits;
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, state.center());
  EXPECT_TRUE(grid_->GetRowCheck(1));
  EXPECT_EQ(grid_->Info(1)->GetCheck(), 1);
  EXPECT_EQ(grid_->beginEdits, edits + 1) << "the cell editor hook is still called";
  EXPECT_EQ(host_->messages, (std::vector<std::pair<uint32_t, uintptr_t>>{{gridmsg::MsgGridCheckChanged, 1}}));
  // A row whose colour is the check-free colour shows no box and ignores it.
  grid_->Info(2)->SetItemTextColored("Root 2", 0x123456);
  grid_->SetCheckFreeRowColor(0x123456);
  EXPECT_TRUE(grid_->StateIconRect(2).isEmpty());
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, state.center() + QPoint(0, grid_->RowHeight()));
  EXPECT_FALSE(grid_->GetRowCheck(2));
}

// Replacing every column at once leaves the grid as deleting each column and
// inserting the new ones in turn does: the same columns, no focus column,
// and the same pixels (header and rows).
TEST_F(GridControl, ReplacedColumnsReadAndDrawAsDeletedAndInsertedOnes) {
  const std::vector<CSuperGridCtrl::ColumnSpec> specs = {{"Host", CSuperGridCtrl::kLeft, 100},
                                                         {"Name", CSuperGridCtrl::kCenter, 50},
                                                         {"Status", CSuperGridCtrl::kRight, 60},
                                                         {"Info", CSuperGridCtrl::kLeft, 120}};
  GridHost other;
  TestGrid *byOne = other.grid;
  for (TestGrid *grid : {grid_, byOne}) {
    grid->Fill(3, 2);
    grid->SetColumnWidth(1, 200);  // as an operator's drag leaves it
    grid->SetFocusColumn(2);
  }
  grid_->ReplaceColumns(specs);
  while (byOne->GetColumnCount() > 0) byOne->DeleteColumn(byOne->GetColumnCount() - 1);
  for (const auto &c : specs) byOne->InsertColumn(byOne->GetColumnCount(), c.Caption, c.Format, c.Width);

  ASSERT_EQ(grid_->GetColumnCount(), 4);
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(grid_->GetColumnCaption(c), specs[static_cast<size_t>(c)].Caption);
    EXPECT_EQ(grid_->GetColumnWidth(c), specs[static_cast<size_t>(c)].Width);
    EXPECT_EQ(grid_->GetColumnFormat(c), specs[static_cast<size_t>(c)].Format);
    EXPECT_EQ(grid_->Header()->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole),
              byOne->Header()->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole));
  }
  EXPECT_EQ(grid_->GetFocusColumn(), -1);
  EXPECT_EQ(byOne->GetFocusColumn(), -1);

  host_->show();
  other.show();
  QApplication::processEvents();
  EXPECT_EQ(grid_->Header()->geometry(), byOne->Header()->geometry());
  const QImage replaced = grid_->grab().toImage(), inserted = byOne->grab().toImage();
  replaced.save(QString(KT_SCREENSHOT_DIR) + "/tree_grid_replaced_columns.png");
  EXPECT_EQ(replaced, inserted);
}

// A cell shortened in one font is drawn whole again in a smaller one: the
// widths a paint measured never outlive the font.
TEST_F(GridControl, ShorteningFollowsTheFont) {
  grid_->Fill(2, 0);
  const std::string text = "a value that fits";
  grid_->Info(0)->SetSubItemText(0, text);
  grid_->Info(1)->SetSubItemText(0, text);
  QFont small = grid_->font();
  small.setPixelSize(10);
  QFont large = small;
  large.setPixelSize(20);
  grid_->setFont(small);
  grid_->SetColumnWidth(1, QFontMetrics(small).horizontalAdvance(QString::fromStdString(text)) + 20);
  host_->show();
  QApplication::processEvents();
  struct Step {
    QFont font;
    bool shortened;
  } steps[] = {{small, false}, {large, true}, {small, false}};
  for (const Step &step : steps) {
    grid_->setFont(step.font);
    grid_->viewport()->repaint();
    EXPECT_EQ(grid_->Info(0)->ShowsTruncated(1), step.shortened) << step.font.pixelSize();
    EXPECT_EQ(grid_->Info(1)->ShowsTruncated(1), step.shortened) << step.font.pixelSize();
  }
}


// A number widens its column until it is drawn whole, in the font the grid
// has then: numbers of one length measured once (a list of 100 000 ids)
// still widen to the widest of them, and a larger font widens again.
TEST_F(GridControl, NumbersWidenTheirColumnInTheGridsFont) {
  grid_->Fill(2, 0);
  host_->show();
  QApplication::processEvents();
  QFont small = grid_->font();
  small.setPixelSize(10);
  QFont large = small;
  large.setPixelSize(24);
  for (const QFont &font : {small, large}) {
    grid_->setFont(font);
    // As narrow as the header lets it be.
    grid_->SetColumnWidth(1, 4);
    int widest = grid_->GetColumnWidth(1);
    for (const char *number : {"7", "-1", "120", "111111", "999999", "100005", "-4242424"}) {
      grid_->FitColumnToText(1, number);
      widest = std::max(widest, QFontMetrics(font).horizontalAdvance(QString(number)) + gridtext::kCellExtra);
      EXPECT_EQ(grid_->GetColumnWidth(1), widest) << number << " at " << font.pixelSize() << " px";
    }
    grid_->Info(0)->SetSubItemText(0, "-4242424");
    grid_->viewport()->repaint();
    EXPECT_FALSE(grid_->Info(0)->ShowsTruncated(1)) << font.pixelSize();
  }
}

}  // namespace
}  // namespace console
