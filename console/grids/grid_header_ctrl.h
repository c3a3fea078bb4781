// CGridHeaderCtrl: the header of a tree grid with a sort mark on the sorted
// column and a small menu button ("Grid Menu") at its right end offering
// "Print Preview" (MsgGridPrintPreview to the window above the grid) and
// "-> Clipboard" (MsgGridCopy to the grid). GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include <QHeaderView>

class QMenu;
class QToolButton;

namespace console {

class CSuperGridCtrl;

class CGridHeaderCtrl : public QHeaderView {
 public:
  explicit CGridHeaderCtrl(CSuperGridCtrl *grid);
  ~CGridHeaderCtrl() override;

  // Stores the sort column (-1 none) and direction (0 an upward mark, any
  // other value a downward one) and repaints; the previous sort column.
  int SetSortColumn(int column, int direction);
  int SortColumn() const { return sortColumn_; }
  int SortDirection() const { return sortDirection_; }

  // Creates or moves the menu button (shown by the flag).
  void PlaceMenuButton();
  void SetMenuButtonShown(bool shown);
  QToolButton *MenuButton() const { return button_; }
  // The width at the header's right end kept for the menu button (0 while
  // it is hidden): the sections are laid out left of it.
  int MenuButtonRoom() const;

  // The menu: 1 "Print Preview", 2 "-> Clipboard".
  std::unique_ptr<QMenu> BuildMenu();
  // Runs the menu at a screen point and returns the chosen command (0
  // none). Unset: QMenu::exec.
  std::function<int(QMenu &menu, const QPoint &at)> RunMenu;
  // Acts on a menu command.
  void MenuCommand(int command);

 protected:
  void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
  void resizeEvent(QResizeEvent *e) override;
  void showEvent(QShowEvent *e) override;

 private:
  void openMenu();
  CSuperGridCtrl *grid_;
  QToolButton *button_ = nullptr;
  int sortColumn_ = -1;
  int sortDirection_ = 0;
  bool buttonShown_ = true;
};

}  // namespace console
