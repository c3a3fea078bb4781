// The side bar: the docking bar at the side of the main window. Behind a tab
// strip along its bottom edge it shows three panes about the shown
// workspace:
// - "All": the tree of the workspace's items (CAllGrid), listed under
//   categories or under networks, masks dotted or as prefix lengths; its two
//   tool bars set both options (32835 "Use Dot Notation for Netmask", 32836
//   "Use Slash Notation for Netmask", 32837 "List Items under Category",
//   32838 "List Items under Networks"; the set one checked).
// - "Graphs": the graph pane (CAllGraphHolder): the selected graph in five
//   bands, the alarm tiles of the selected device, or the host status chart.
// - "Properties": the property page of the selection (CPropertiesGrid), with
//   the view tool bar (32816 "Flat View", 32817 "Tree View") and the target
//   tool bar (32822 "Copy Target", 32823 "Cut Target", 32824 "Paste Target",
//   32825 "Delete Target", 32827 "Add Target"; enabled while the operator
//   may edit and the grid's command state holds their bit).
// CSideBarWindow follows the workspace's selection (only the pane in front is
// rebuilt; the others when their tab comes to the front) and relays the
// console's change messages to the panes (side_bar_relay.h). It keeps three
// settings: "PropNoIndent", "AllIsNetList" and "AllIsMaskDot" (read when it
// is made, each 0 when missing; written by SaveSettings, which the console's
// leave path calls, and once more when it goes). It prints the
// properties (print source kind 12) or the items tree (kind 13) through the
// view. CSideBar is the docking frame around it, whose caption buttons
// preview or copy the visible pane. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QWidget>

#include "console/grids/items/all_grid.h"
#include "console/grids/properties/properties_grid.h"
#include "console/panes/sidebar/graph_pane.h"
#include "console/panes/sidebar/side_bar_relay.h"
#include "console/widgets/idle_tool_bar.h"
#include "console/widgets/print_source.h"
#include "console/widgets/sizing_control_bar.h"
#include "platform/ui.h"
#include "platform/ui_leave.h"

class QAction;
class QTabBar;
class QToolBar;

namespace config {
struct ConsoleModel;
}

namespace console {

class CSideBarWindow : public QWidget, public PrintSource, public platform::ui::SettingsKeeper {
 public:
  static constexpr int kItemsTab = 0, kGraphsTab = 1, kPropertiesTab = 2;
  static constexpr int32_t kPropertiesPrintKind = 12, kItemsTreePrintKind = 13;
  static constexpr int kTabHeight = 27;
  enum Command : int {
    kFlatView = 32816,
    kTreeView = 32817,
    kCopyTarget = 32822,
    kCutTarget = 32823,
    kPasteTarget = 32824,
    kDeleteTarget = 32825,
    kAddTarget = 32827,
  };

  // `model`: the console's tables; `view`: where print requests go.
  CSideBarWindow(config::ConsoleModel *model, platform::ui::WindowHandle view, QWidget *parent = nullptr);
  ~CSideBarWindow() override;

  platform::ui::WindowHandle Window() const { return window_; }
  CPropertiesGrid *Properties() const { return properties_; }
  CAllGrid *Items() const { return items_; }
  CAllGraphHolder *GraphPane() const { return graphs_; }
  QTabBar *Tabs() const { return tabs_; }
  QToolBar *NetmaskToolBar() const { return netmaskBar_; }
  QToolBar *ListingToolBar() const { return listingBar_; }
  QToolBar *ViewToolBar() const { return viewBar_; }
  QToolBar *TargetToolBar() const { return targetBar_; }
  // The button of a command (null for another id) and the widget it shows as.
  QAction *CommandAction(int id) const;
  QWidget *CommandButton(int id) const;

  int CurrentTab() const;
  // Selects a tab as a click would (an index outside 0..2: nothing).
  void ShowTab(int index);
  // Runs a tool bar command (when it is enabled).
  void OnCommand(int id);
  // Enables and checks the tool bars' buttons as things stand.
  void UpdateCommands();
  // The selection as the side bar last took it.
  int32_t SelectedGraph() const { return graph_; }
  int32_t SelectedElement() const { return element_; }
  int32_t StoredWorkspace() const { return workspace_; }

  // The caption buttons: the visible pane previewed (kinds 12, 13, or the
  // graph pane's) or copied to the clipboard.
  void PreviewVisiblePanes();
  void CopyVisiblePanes();

  // May the operator edit? (the edit lock; unset: yes)
  std::function<bool()> EditAllowed;
  // Called when the tab changes: may the bar's copy button be used?
  std::function<void(bool)> CopyButtonEnabled;
  // Writes the three options, then runs OnSaveSettings.
  void SaveSettings() override;
  // Called when the window saves its settings (its panes still whole): what
  // the console keeps of the panes beside the three options.
  std::function<void()> OnSaveSettings;

  // PrintSource: the grid last asked to be printed (kind 12 or 13).
  QFont PrintFont() const override;
  int32_t CountPrintLines(const QRect &page) override;
  void PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) override;
  int32_t CountPropertiesPrintLines(const QRect &page);
  void PrintPropertiesPage(QPainter &painter, const QRect &page, const PrintPageInfo &info);
  int32_t CountItemsTreePrintLines(const QRect &page);
  void PrintItemsTreePage(QPainter &painter, const QRect &page, const PrintPageInfo &info);

 protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  class Panes;
  friend class Panes;
  intptr_t OnMessage(platform::ui::WindowMessage &message);
  // The four tool bars (netmask, listing, view, target).
  std::array<QToolBar *, 4> toolBars() const;
  shell::CNewToolBarIdle *makeBar(const char *name);
  QAction *addCommand(QToolBar *bar, int id, const QIcon &icon, const char *text, bool checkable);
  void tabChanged(int index);
  void layoutPanes();
  void selectionChanged(int32_t graph, int32_t element);
  void fullReload();
  void refillProperties();
  void rebuildTree();
  void targetChanged(int32_t target);
  void previewGrid();
  shell::CNewToolBarIdle::CommandState commandState(int32_t id) const;

  config::ConsoleModel *model_;
  platform::ui::WindowHandle view_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  std::unique_ptr<Panes> panes_;
  bool firstShow_ = true;
  int32_t workspace_ = -1;
  int32_t graph_ = -1;
  int32_t element_ = -1;
  int32_t printKind_ = kPropertiesPrintKind;
  QTabBar *tabs_ = nullptr;
  CAllGrid *items_ = nullptr;
  CAllGraphHolder *graphs_ = nullptr;
  CPropertiesGrid *properties_ = nullptr;
  shell::CNewToolBarIdle *netmaskBar_ = nullptr;
  shell::CNewToolBarIdle *listingBar_ = nullptr;
  shell::CNewToolBarIdle *viewBar_ = nullptr;
  shell::CNewToolBarIdle *targetBar_ = nullptr;
};

class CSideBar : public CSizingControlBarG {
 public:
  CSideBar(config::ConsoleModel *model, platform::ui::WindowHandle view, QWidget *parent = nullptr);
  CSideBarWindow *BarWindow() const { return window_; }

 private:
  CSideBarWindow *window_;
};

}  // namespace console
