// The action editor grid: every action of the monitoring definition in two
// groups, "Backend Actions" (scripts the core library runs, kept in the
// store under their ids) and "Frontend Actions" (what a workspace shows for
// a target's condition, the console's NotificGraphicTable). Each action row
// opens on its property rows; an accepted edit is written to the store at
// once and the aquirer app is told (request 16, action kind). Each person's
// edit (a cell changed, an action added or deleted) is one edit of the
// store, stored whole or refused whole with a box that says what could not
// be saved, after which the rows show what is stored. Nothing is
// edited, added or deleted without edit rights, and the rights are asked
// again before each write. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/config/action_store.h"
#include "console/grids/super_grid_ctrl.h"
#include "platform/ui.h"

class QMenu;

namespace console {

class CNotificationGrid : public CSuperGridCtrl {
 public:
  explicit CNotificationGrid(QWidget *parent = nullptr);

  // Fills the whole tree: both groups, each action row collapsed.
  void Populate();
  // A new back-end action with the defaults (name "New", attempt 3,
  // re-perform after 180 minutes), or a new front-end action ("New <id>").
  // The new action row, or null when it could not be stored.
  CTreeItem *AddNewAction(bool backEnd);
  // Adds a back-end action built elsewhere under a new id.
  CTreeItem *InsertBackendActionItem(config::NotificationRecord record);
  CTreeItem *InsertVisualActionItem(const config::NotificGraphicEntry &entry, CTreeItem *group);
  // 0 when an action was deleted or nothing is selected; 1 refused or cancelled.
  int DeleteSelectedAction();
  // The action of the selected row, -1 when none.
  int32_t GetSelectedActionId() const;

  // The id in an action row's text ("… (ID: n)"); a property row answers
  // for its action row; a group row 0; no row -1.
  int32_t GetActionIdOfNode(const CTreeItem *node) const;
  bool IsFrontEndNode(const CTreeItem *node) const;
  CTreeItem *BackEndGroup() const { return backEnd_; }
  CTreeItem *FrontEndGroup() const { return frontEnd_; }
  // The action row of a back-end (true) or front-end action id, or null.
  CTreeItem *FindActionRow(bool backEnd, int32_t id) const;
  // The property row of an action row with that label, or null.
  CTreeItem *FindPropertyRow(CTreeItem *action, const std::string &label) const;
  // Opens the editor a click on the value cell of `node` opens.
  bool EditValue(CTreeItem *node);
  // Rewrites the rows of a front-end action from its table entry (after
  // its type or parts changed): reuses the rows there are, adds missing
  // ones, leaves rows beyond those written as they are.
  void RefreshVisualActionItem(const config::NotificGraphicEntry &entry, CTreeItem *action);

  // The context menu of the selected row (null when the row gets none):
  // "Add" (32898), "Delete" (32899), and "Test" (32902) in the back-end
  // group or "Edit" (37223) in the front-end group. Choosing an item runs it.
  QMenu *BuildContextMenu(QWidget *parent);
  // Runs a context menu command on the selected row.
  void RunMenuCommand(int command);

  // The view's window: name and look changes of actions are posted to it
  // (MsgActionGridChanged: wParam 1 back-end, 0 front-end; lParam the id).
  void SetViewWindow(platform::ui::WindowHandle view) { view_ = view; }
  // The script languages "Script Language" offers.
  const std::vector<std::string> &LanguageChoices() const { return languages_; }

  static constexpr int kAddCommand = 32898;
  static constexpr int kDeleteCommand = 32899;
  static constexpr int kTestCommand = 32902;
  static constexpr int kEditCommand = 37223;

  // Called after a back-end action was written (its id), for the dialog.
  std::function<void(int32_t)> OnRecordChanged;
  // Called after a click on a row with edit rights: (front-end action row, action row).
  std::function<void(bool, bool)> OnRowClicked;
  // The menu's "Add": the owner runs the back-end (true) or front-end action
  // wizard; unset, an action with the defaults is added.
  std::function<void(bool)> OnWizardRequest;
  // The menu's "Test": the dialog tests the selected back-end action.
  std::function<void()> OnTestRequest;

  // Tells the aquirer app that an action changed (request 16, action kind).
  void SignalActionDirty(int32_t id, bool frontEnd) { signalDirty(id, frontEnd); }

  static std::string BackEndLabel(int32_t id);
  static std::string FrontEndLabel(int32_t id);

 protected:
  int GetItemImage(CTreeItem *node) override;
  CItemInfo *CopyItemInfo(CItemInfo *info) override;
  QPixmap CreateDragImageFor(int row) override;
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                     bool afterImage) override;
  bool OnReturnKey() override;
  void OnEndLabelEdit(const GridEditItem &item) override;
  void keyPressEvent(QKeyEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void OnColorPicked(int row, int column, uint32_t colour) override;

 private:
  CTreeItem *insertBackendRow(int32_t id, const config::NotificationRecord &record, bool show);
  void insertBackendProperties(CTreeItem *action, const config::NotificationRecord &record);
  // One person's edit named `what` ("The change of \"Extras\""): `edit`
  // makes its writes in one edit of the store and answers whether each was
  // taken. True when it is stored; else nothing of it is, `restore` puts
  // the rows (and the model) back to what is stored, and a box says why.
  bool storeWhole(const std::string &what, const std::function<bool()> &edit, const std::function<void()> &restore);
  // The rows of back-end action `id` as the store holds it.
  void showStoredBackend(int32_t id);
  void signalDirty(int32_t id, bool frontEnd);
  void showOld(CTreeItem *row, const std::string &old);
  void postGridChanged(bool backEnd, int32_t id);
  // The front-end rows' edits (colour, sound, type, text); true when the
  // edit ended here without the base's commit.
  bool endFrontEndEdit(CTreeItem *row, const std::string &label, int32_t id, const std::string &text);

  CTreeItem *backEnd_ = nullptr;
  CTreeItem *frontEnd_ = nullptr;
  platform::ui::WindowHandle view_ = platform::ui::kNoWindow;
  uint32_t pickedColour_ = 0;
  std::vector<std::string> languages_;
};

}  // namespace console
