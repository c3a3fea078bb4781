// The side bar's tab host: a tab widget holding the Properties tab (side
// bar tab index 2) under the target tool bar. It is a registered window the
// console's panes address:
//   8010 selection changed (wParam an element or -1, lParam a graph or -1):
//        the Properties tab shows that item's page (nothing: the workspace);
//   4999 show tab (lParam a tab index): brings that tab to the front;
//   8012 refill properties: builds the shown page again;
//   5000 repaint bar: repaints;
//   5599 refresh lists: one round of the grid's live refresh;
//   6091 to 6094 (a target's status, a target list changed or updated, a
//        target removed): relayed to the grid;
//   6088, 6087, 6095, 6100, 6105, 6108, 6109, 8100, 8101: the grid's
//        change refreshes (see OnMessage).
// The "All" tab's tool bar sets the items tree's options: 32835 "Use Dot
// Notation for Netmask", 32836 "Use Slash Notation for Netmask", 32837
// "List Items under Category", 32838 "List Items under Networks" (checked
// while set); the target tool bar shows with the Properties tab, the
// options' tool bar with the "All" tab.
// The tool bar's commands 32822 "Copy Target", 32823 "Cut Target", 32824
// "Paste Target", 32825 "Delete Target" and 32827 "Add Target" act through
// the grid, enabled while the operator may edit and the grid's command state
// holds their bit. Tab indexes without a tab yet are ignored. GUI thread only.
#pragma once

#include <QWidget>

#include <functional>

#include "console/grids/items/all_grid.h"
#include "console/grids/properties/properties_grid.h"
#include "platform/ui.h"

class QAction;
class QTabWidget;
class QToolBar;

namespace console {

class CSideBarHost : public QWidget {
 public:
  static constexpr int kItemsTab = 0;  // "All": the items tree
  static constexpr int kPropertiesTab = 2;
  enum Command : int {
    kCopyTarget = 32822,
    kCutTarget = 32823,
    kPasteTarget = 32824,
    kDeleteTarget = 32825,
    kAddTarget = 32827,
  };

  explicit CSideBarHost(QWidget *parent = nullptr);
  ~CSideBarHost() override;

  platform::ui::WindowHandle Window() const { return window_; }
  CPropertiesGrid *Properties() const { return properties_; }
  CAllGrid *Items() const { return items_; }
  QToolBar *TargetToolBar() const { return toolBar_; }
  QToolBar *ItemsToolBar() const { return itemsBar_; }
  // The tool bar button of a command (null for another id).
  QAction *CommandAction(int id) const;
  // The side bar tab index in front.
  int CurrentTab() const;
  void ShowTab(int index);
  // Runs a tool bar command (when it is enabled).
  void OnCommand(int id);
  // Enables the target commands from the edit right and the command state.
  void UpdateCommands();
  // The options' buttons checked as the tree's options stand.
  void UpdateItemsCommands();
  // May the operator edit? (the edit lock; unset: yes)
  std::function<bool()> EditAllowed;
  // Called first thing when the host is destroyed (its grid still whole).
  std::function<void()> BeforeDestroy;

 private:
  intptr_t OnMessage(platform::ui::WindowMessage &message);
  void tabChanged();

  QTabWidget *tabs_ = nullptr;
  QToolBar *toolBar_ = nullptr;
  QToolBar *itemsBar_ = nullptr;
  CPropertiesGrid *properties_ = nullptr;
  CAllGrid *items_ = nullptr;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
};

}  // namespace console
