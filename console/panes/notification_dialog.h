// The Failure Action Manager window: a tool bar (Add with its Back-End and
// Front-End items, Delete) over the action editor grid. Add and Delete
// need edit rights; Delete is enabled on an action row. GUI thread only.
#pragma once

#include <QDialog>
#include <set>

class QAction;
class QToolBar;
class QToolButton;

namespace console {

class CNotificationGrid;

class CNotificationDialog : public QDialog {
 public:
  explicit CNotificationDialog(QWidget *parent = nullptr);
  CNotificationGrid *Grid() const { return grid_; }
  QAction *AddBackEnd() const { return addBackEnd_; }
  QAction *AddFrontEnd() const { return addFrontEnd_; }
  QAction *DeleteAction() const { return delete_; }
  // The back-end actions written while the window was open.
  const std::set<int32_t> &ChangedActions() const { return changed_; }

  // The tool bar's command numbers.
  static constexpr int kDeleteCommand = 32899;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void rowClicked(bool frontEnd, bool actionRow);

  QToolBar *toolBar_;
  QToolButton *add_;
  QAction *addBackEnd_, *addFrontEnd_, *delete_;
  CNotificationGrid *grid_;
  std::set<int32_t> changed_;
};

}  // namespace console
