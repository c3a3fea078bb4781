// CSuperGridCtrl: the console's tree grid. A tree inside a list: every shown
// node is one row, each row has a first-column text and further cells, and
// cells are edited in place through small editors opened over them. Every
// grid of the console derives from it.
//
// The node tree and its rows are GridTree's (grid_tree.h, Qt-free); this
// class is the window: a QAbstractScrollArea with a QHeaderView (the list
// control's header) that paints the rows itself with QPainter, hit-tests
// clicks, handles keys, drags a node onto another, shows the full text of a
// shortened cell in the console's tooltip, opens the in-cell editors
// (grid_editors.h) and prints its rows as a print source of the view.
//
// Derived grids specialise it through the seventeen virtual hooks below
// instead of handling input themselves; see /work's API guide for authors.
//
// How it differs from the Windows list control it stands for:
//   - an editor reports its end by calling EndLabelEdit (the
//     LVN_ENDLABELEDIT notification reflected to the grid);
//   - the editor messages 6055 and 9999 are typed events posted to the grid,
//     which deletes only the editor it tracks as its own;
//   - the grid is a platform::ui window: MsgGridCopy (7771) sent to its
//     handle copies it to the clipboard; F10 and the header menu send
//     MsgGridPrintPreview (7770) to the nearest registered window above it.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFontMetrics>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include "console/grids/grid_edit.h"
#include "console/grids/grid_tree.h"
#include "console/widgets/print_rows.h"
#include "console/widgets/print_source.h"
#include "platform/ui.h"

class QHeaderView;
class QPainter;
class QStandardItemModel;

namespace console {

class CGridHeaderCtrl;
class CComboInListView;
class CListComboCheck;
class CListSpin;
class CIPEditCtrl;
class CColorPickerGrid;
class CListButtonCtrl;
class CListEditExt;
struct BrowseRequest;

// A point hit-tested on the grid (LVHITTESTINFO).
struct GridHitTest {
  QPoint Point;        // viewport coordinates
  int Row = -1;        // the row under the point, -1 none
  int Column = -1;     // the column index (not the header position), -1 none
  bool OnStateIcon = false;  // on the row's check box
};

// The typed events of the editor messages 6055 (MsgSpinEditorDone) and
// 9999 (MsgDestroyEditor), posted by an editor to its grid.
class GridEditorEvent : public QEvent {
 public:
  static QEvent::Type eventType();
  GridEditorEvent(uint32_t message, QWidget *editor) : QEvent(eventType()), Message(message), Editor(editor) {}
  const uint32_t Message;
  const QPointer<QWidget> Editor;
};

class CSuperGridCtrl : public QAbstractScrollArea, public GridTree, public PrintSource {
 public:
  // Column alignments (LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_CENTER).
  enum ColumnFormat { kLeft = 0, kRight = 1, kCenter = 2 };

  explicit CSuperGridCtrl(QWidget *parent = nullptr);
  ~CSuperGridCtrl() override;

  // The grid's window handle (MsgGridCopy is handled here).
  platform::ui::WindowHandle Window() const { return window_; }

  // --- columns and options --------------------------------------------------------------------
  // Adds a column at index `column` (the end when beyond it); its index.
  // `width` is the column's default: never narrower than its caption needs.
  int InsertColumn(int column, const std::string &caption, ColumnFormat format = kLeft, int width = 100);
  int GetColumnCount() const;
  // Removes a column (its cells stay in the rows' data).
  void DeleteColumn(int column);
  // Replaces every column by `columns`, as deleting each column and
  // inserting the new ones in turn would, with the header laid out once.
  struct ColumnSpec {
    std::string Caption;
    ColumnFormat Format = kLeft;
    int Width = 100;
  };
  void ReplaceColumns(const std::vector<ColumnSpec> &columns);
  int GetColumnWidth(int column) const;
  // A width the program gives: kept as it is from then on, as one the
  // person gives by dragging the header's edge.
  void SetColumnWidth(int column, int width);
  // Whether `column` keeps its default width, which grows (never shrinks)
  // to show its caption and the texts of the rows shown, as the grid's and
  // the header's fonts measure them (so at any scale): every column but
  // one whose width the person or the program set and the column that
  // fills the grid (the free-text column too: a long info reads whole, the
  // grid scrolling sideways to it). The paint that shows a text its default width cuts widens the
  // column right after it (FitShownTexts).
  bool DefaultWidth(int column) const;
  void FitShownTexts();
  // Widens a column (never narrows it) until `text` in one of its cells is
  // drawn whole: for numbers, which read wrong once cut ("1..." for 120).
  void FitColumnToText(int column, const std::string &text);
  // Widens columns `first`..`last` (-1: the last column; never narrower)
  // until each shows its caption and the texts of the rows shown whole, as
  // the grid's and the header's fonts measure them (so at any scale).
  // `only`: that row's texts alone (a row just added to a long list).
  void FitColumnsToTexts(int first = 0, int last = -1, CTreeItem *only = nullptr);
  // The viewport width that shows every column's caption and the texts of
  // all its rows whole: a width the person or the program set counts as it
  // is, every other column (the filling one too) as wide as its texts need,
  // with the header's menu button room.
  int WidthForTexts() const;
  ColumnFormat GetColumnFormat(int column) const;
  std::string GetColumnCaption(int column) const;
  // The header (a CGridHeaderCtrl once UseGridHeader was called).
  QHeaderView *Header() const { return header_; }
  // Replaces the plain header by a CGridHeaderCtrl (sort mark, menu button).
  CGridHeaderCtrl *UseGridHeader();
  CGridHeaderCtrl *GridHeader() const { return gridHeader_; }
  // Hides or shows the header (LVS_NOCOLUMNHEADER).
  void SetHeaderHidden(bool hidden);

  // The small image list: the images rows show (indexes from the image
  // hook) and, through their size, the indent per level.
  void SetImageList(const std::vector<QPixmap> &images, int width, int height);
  bool HasImageList() const { return !images_.empty(); }
  // Image `index` of the list (a null pixmap outside it).
  QPixmap ImageAt(int index) const {
    return index >= 0 && index < static_cast<int>(images_.size()) ? images_[static_cast<size_t>(index)] : QPixmap();
  }
  int ImageWidth() const { return imageW_; }
  int ImageHeight() const { return imageH_; }
  // List check boxes (LVS_EX_CHECKBOXES).
  void SetCheckBoxes(bool on);
  bool HasCheckBoxes() const { return checkBoxes_; }
  // The colour of the cell grid lines (COLORREF).
  static constexpr uint32_t kGridLineColor = 0xC0C0C0;
  // Cell grid lines (LVS_EX_GRIDLINES): light lines under every row slot and
  // between the columns, across the whole client area.
  void SetGridLines(bool on);
  bool HasGridLines() const { return gridLines_; }
  void SetCenteredChecks(bool centred) { centredChecks_ = centred; }
  // Rows of this colour, and rows of this drawing depth, show no check box.
  void SetCheckFreeRowColor(uint32_t colour) { checkFreeColour_ = colour; }
  void SetCheckFreeDepth(int depth) { checkFreeDepth_ = depth; }
  // Widens `column` so that the columns fill the client width.
  void SetFillColumn(bool on, int column);

  int GetFocusColumn() const { return focusColumn_; }
  void SetFocusColumn(int position) { focusColumn_ = position; }
  int GetDragItem() const { return dragRow_; }
  bool IsDragging() const { return dragging_; }
  int RowHeight() const { return rowHeight_; }
  // Called after the selection or the multi-selection changed (owners
  // enable their commands from it).
  std::function<void()> OnSelectionChange;

  // --- the seventeen hooks ------------------------------------------------------------------
  // 1: tree lines and expand box of one row in the first column's rectangle.
  virtual void DrawTreeBranch(QPainter &painter, CTreeItem *node, int row, const QRect &rect);
  // 2: a new copy of a row for a drop (null: the copy gets an empty row).
  virtual CItemInfo *CopyItemInfo(CItemInfo *info);
  // 3: the image of a node (0).
  virtual int GetItemImage(CTreeItem *node);
  // 4: the focus cell's colour, COLORREF (RGB(192, 0, 0)).
  virtual uint32_t GetFocusCellColor();
  // 5: stores an edited text into the node's row.
  virtual void CommitCellText(CTreeItem *node, const GridEditItem &item);
  // 6: opens the editor of a clicked cell (base: a text editor).
  virtual void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                             bool afterImage);
  // 7: the picture dragged for a row (null: no drag starts).
  virtual QPixmap CreateDragImageFor(int row);
  // 8-11: around expanding and collapsing by click, double click, drag hover.
  virtual bool CanExpandItem(CTreeItem *node, int row);
  virtual bool OnItemExpandedHook(CTreeItem *node, int row);
  virtual bool CanCollapseItem(CTreeItem *node);
  virtual bool OnItemCollapsedHook(CTreeItem *node);
  // 12: removes the node from the multi-selection (no operation of the grid
  // calls it).
  virtual bool BeforeDeleteItem(CTreeItem *node, bool flag);
  // 13-15: before numeric-pad *, - and +.
  virtual bool CanExpandAll(CTreeItem *node, int row);
  virtual bool CanCollapseByKey(CTreeItem *node, int row);
  virtual bool CanExpandByKey(CTreeItem *node, int row);
  // 16: true when the grid handled Return itself (else the focus cell's
  // editor opens).
  virtual bool OnReturnKey();
  // 17: false makes the grid ignore a click or double click.
  virtual bool CanClickCell(const GridHitTest &hit);

  // --- editing --------------------------------------------------------------------------------
  // The end of an edit (reflected LVN_ENDLABELEDIT): base commits a text
  // to a valid row. Derived grids act on it instead.
  virtual void OnEndLabelEdit(const GridEditItem &item);
  // Called by an editor when it ends: OnEndLabelEdit, then the editor is
  // forgotten (it removes itself). The row reported is the row the edited
  // node has now (-1 when it was deleted), so rows inserted or deleted
  // meanwhile never move an edit to another node.
  void EndLabelEdit(QWidget *editor, const GridEditItem &item);
  // Opens the sub-item text editor (id 4660) on a cell; false when the row
  // cannot be shown.
  bool EditSubItem(int row, int column);
  // Opens the first-column text editor (id 4659) over the row's label.
  bool EditLabel(int row, bool afterImage = false);
  // The rectangle an editor of cell (row, column) covers, after scrolling
  // the row into view and the cell's left edge into the client area (the
  // placement every editor uses); empty when the row cannot be shown.
  QRect PlaceEditor(int row, int column);
  // Makes `editor` the grid's current editor (the one it may delete).
  void TrackEditor(QWidget *editor);
  QWidget *CurrentEditor() const { return editor_; }
  // Ends the open editor as losing the focus ends it (what it holds taken,
  // as a click elsewhere takes it), for a window that closes while a cell
  // is being edited. True when an editor ended so, not cancelled.
  bool FinishEdit();
  // The colour editor's choice (message 5699), before its end is reported.
  // Base: nothing; grids with colour cells store it.
  virtual void OnColorPicked(int row, int column, uint32_t colour);

  // The editors of the other kinds, opened with the placement of the
  // sub-item editor (grid_editors.h); null when the row cannot be shown.
  // Kind 1: the row's list data of the column are the choices.
  CComboInListView *OpenDropDown(int row, int column);
  // Kind 8: one choice per front-end action of the console, in table order
  // (or the choices given).
  CListComboCheck *OpenMultiChoice(int row, int column);
  CListComboCheck *OpenMultiChoice(int row, int column, const std::vector<std::string> &choices);
  // Kind 2.
  CListSpin *OpenSpin(int row, int column, double minimum, double maximum, double step, bool additive,
                      int decimals, bool allowNegative);
  // Kind 6.
  CIPEditCtrl *OpenIpEditor(int row, int column);
  // Kind 5: preset to the cell's colour.
  CColorPickerGrid *OpenColourPicker(int row, int column);
  // Kind 4 as a plain button carrying `value`.
  CListButtonCtrl *OpenButton(int row, int column, const std::string &caption, int64_t value);
  // Kind 4 as a browse editor; the request's Text is the cell's text.
  CListEditExt *OpenBrowse(int row, int column, const BrowseRequest &request, bool readOnly = false);

  // --- rows on screen -------------------------------------------------------------------------
  GridHitTest HitTest(const QPoint &point) const;
  // The row's rectangle in viewport coordinates (the whole width).
  QRect RowRect(int row) const;
  // A cell's rectangle in viewport coordinates.
  QRect CellRect(int row, int column) const;
  // The first column's label rectangle (after indent, image and check box).
  QRect LabelRect(int row) const;
  // Where a row's label starts in the first column (after its indent,
  // image and check box).
  int LabelOffset(const CTreeItem *node) const;
  // The expand box of a node shown at `row` (empty without children).
  QRect ExpandBoxRect(int row) const;
  // The check box of a row (empty when it shows none).
  QRect StateIconRect(int row) const;
  int TopRow() const;
  // Scrolls the row into view; false outside the rows.
  bool EnsureVisible(int row);
  void ScrollColumnIntoView(int column);
  // Repaints a row (RefreshRowTexts after its texts changed).
  void RefreshRowTexts(CTreeItem *node);
  void InvalidateRow(int row);

  // --- clicks (also reachable for derived grids) -----------------------------------------------
  // 0 when the click toggled an expand box, 1 otherwise.
  int HandleClick(const QPoint &point, GridHitTest &hit);

  // --- clipboard and printing ---------------------------------------------------------------
  void CopyToClipboard();
  void PutTextOnClipboard(const std::string &text);
  QFont PrintFont() const override;
  // The shown rows.
  int32_t CountPrintLines(const QRect &clientRect) override;
  // The printed columns' widths on a line `available` pixels wide (of a
  // page whose own line is `pageLine`, the same unless the page is drawn
  // smaller): each column as wide as on screen or as its texts, whichever
  // is more, where the line has room; else each as wide as its texts (a
  // column with no text in any row as its caption, whole), and the
  // free-text column narrower than its texts but no less
  // than its least (PrintFreeLeast); where even that does not fit, the
  // other columns shrunk in proportion to their texts. What the line has
  // left goes to the free-text column.
  std::vector<int> PrintColumnWidths(const QFontMetrics &metrics, int available, int pageLine = -1);
  // Prints page info.Page: a header line, then info.LinesPerPage rows from
  // row (Page - 1) x LinesPerPage on.
  void PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) override;
  // The column of free text (an alarm's info) that gives way on a narrow
  // page; -1 (the default): the widest column on screen.
  void SetFreeTextColumn(int column) { freeTextColumn_ = column; }
  int PrintFreeColumn() const;
  // The narrowest line on which every text but the free text prints whole
  // and the free text keeps its least, on a page whose line is `pageLine`.
  // A page narrower than that is printed smaller.
  int PrintLeastWidth(const QFontMetrics &metrics, int pageLine);
  // The least the free-text column prints at on a page whose line is
  // `pageLine`: as wide as its texts where they are shorter, else a third
  // of the line, and never narrower than its longest word or six
  // characters (a long info wraps over further lines of its row).
  int PrintFreeLeast(const QFontMetrics &metrics, int pageLine);

  // Asks the window above for the grid's print preview (F10).
  void RequestPrintPreview();
  // The nearest registered window above the grid (where 7770 goes).
  platform::ui::WindowHandle ParentWindow() const;

  // Shortening with the grid's font (the drawing's rule, grid_text.h). A
  // paint measures each text once: the widths measured are kept until the
  // next paint starts or the font changes.
  std::string MakeShortString(const std::string &text, int width, int extra) const;

 protected:
  // The rows InvalidateRow repaints while the grid keeps its scroll place
  // and size: those on screen and the one partly shown below them (first,
  // last; last may lie past the rows).
  std::pair<int, int> RepaintedRows() const;
  // Row drawing, in parts (derived grids may reuse them).
  virtual void DrawItem(QPainter &painter, int row, const QRect &clip);
  void DrawFocusCell(QPainter &painter, int row, int column, const QRect &cell, CItemInfo *info);
  void DrawCellControls(QPainter &painter, CTreeItem *node, int row, int column, const QRect &cell);

  // While one lives, row changes only note that the rows changed; the
  // scroll bars and the repaint follow once, when the last one ends (a
  // build of many rows lays the grid out once, not once a row).
  class RowBatch {
   public:
    explicit RowBatch(CSuperGridCtrl &grid) : grid_(grid) { ++grid_.rowBatches_; }
    ~RowBatch();
    RowBatch(const RowBatch &) = delete;
    RowBatch &operator=(const RowBatch &) = delete;

   private:
    CSuperGridCtrl &grid_;
  };

  // GridTree
  void RowsChanged() override;
  void SelectionChanged() override;
  void NodeGone(CTreeItem *node) override;

  // Qt
  bool event(QEvent *e) override;
  bool viewportEvent(QEvent *e) override;
  void paintEvent(QPaintEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;
  void focusInEvent(QFocusEvent *e) override;
  void changeEvent(QEvent *e) override;

 private:
  // The default width of `column` asked as `width`: at least its caption's.
  int defaultWidth(int column, int width) const;
  void updateScrollBars();
  void layoutHeader();
  int visibleRowCount() const;
  int totalWidth() const;
  // The width the header keeps at its right end for its menu button.
  int menuButtonRoom() const;
  int columnAtPosition(int position) const;
  void drawGridLines(QPainter &painter);
  void toggleNode(CTreeItem *node, int row);
  void expandAll(CTreeItem *node);
  // Drag and drop.
  void beginDrag(int row);
  void dragMove(const QPoint &point, Qt::MouseButtons buttons);
  void dragTimer();
  void cancelDrag();
  void drop();
  // The hover tooltip.
  void armTooltip(const QPoint &point);
  void hoverTimer();
  // Printing.
  void printRow(QPainter &painter, CTreeItem *node, int top, int bottom, const std::vector<int> &widths, int cy,
                int left);
  void updateFillColumn();
  void closeEditor();

  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  QHeaderView *header_ = nullptr;
  CGridHeaderCtrl *gridHeader_ = nullptr;
  QStandardItemModel *columns_ = nullptr;
  std::vector<ColumnFormat> formats_;
  std::vector<QPixmap> images_;
  int imageW_ = 16, imageH_ = 16;
  bool checkBoxes_ = false;
  bool gridLines_ = false;
  bool centredChecks_ = true;
  uint32_t checkFreeColour_ = 0xFFFFFFFEu;  // -2: matches no row
  int checkFreeDepth_ = -1;
  bool fillOn_ = false;
  int fillColumn_ = -1;
  // Per column: its width was set by the person or the program (kept).
  std::vector<bool> keptWidths_;
  int ownResize_ = 0;  // inside the grid's own resize of a section
  bool fitPosted_ = false;
  int textNeed(int column, int firstRow, int lastRow) const;
  // A text's width in the grid's font, kept for the paint (textWidths_).
  int textWidth(const std::string &text) const;
  void resizeOwn(int column, int width);
  void sectionResized(int column);
  bool shownTextsCut() const;
  int focusColumn_ = 0;
  int dragRow_ = -1;
  int targetRow_ = -1;
  bool dragging_ = false;
  CTreeItem *dragNode_ = nullptr;
  QPixmap dragImage_;
  QPoint dragPoint_;
  QPoint pressPoint_;
  int pressRow_ = -1;
  QPoint hoverPoint_{-1, -1};
  QTimer hoverTimer_;
  QTimer dragTimer_;
  QPointer<QWidget> editor_;
  // The node each open editor began on (null once it was deleted): its end
  // is reported for that node's row as it is then.
  std::vector<std::pair<QPointer<QWidget>, CTreeItem *>> editNodes_;
  int rowHeight_ = 18;
  int rowBatches_ = 0;             // RowBatch objects alive
  bool rowsChangedInBatch_ = false;
  // The widths in the grid's font of the texts measured since the last
  // paint started: a list repeats most of its texts from row to row, and
  // shaping a text is most of what a cell's drawing costs.
  mutable std::unordered_map<std::string, int> textWidths_;
  // The width FitColumnToText measures for a text in the grid's font: a
  // text of digits by its digits written as zeros where the font's digits
  // are all one width and unkerned (`digitsUniform_` 1; -1 not yet known),
  // kept until the font changes.
  int numberWidth(const std::string &text) const;
  mutable std::unordered_map<std::string, int> numberWidths_;
  mutable int digitsUniform_ = -1;
  bool headerHidden_ = false;
  // Set while layoutHeader sets the viewport margins (see resizeEvent).
  bool layingOut_ = false;
  bool printing_ = false;
  int freeTextColumn_ = -1;
  // What each column needs to print its caption and cells whole (a column
  // with no text in any row: its caption). `longestWord`, when given, gets
  // the widest word of the free-text column's texts.
  std::vector<int> printNeeds(const QFontMetrics &metrics, int *longestWord = nullptr);
  // PrintFreeLeast from the columns' needs and the free text's longest word.
  int freeLeast(const QFontMetrics &metrics, const std::vector<int> &need, int word, int pageLine);
  // A page's layout: the columns' widths, the line width they fill (wider
  // than the page when the page is drawn smaller), and each row's first
  // printed line and line count (a free text too long for its column is
  // wrapped onto further lines of its row).
  struct PrintLayout {
    std::vector<int> Widths;
    int Line = 0;
    PrintedRows Rows;
  };
  PrintLayout printLayout(const QFontMetrics &metrics, const QRect &page);
  int printImageW_ = 0;
};

// Colours: a COLORREF (0x00BBGGRR) as a QColor and back.
QColor ColorRefToQColor(uint32_t colour);
uint32_t QColorToColorRef(const QColor &colour);

}  // namespace console
