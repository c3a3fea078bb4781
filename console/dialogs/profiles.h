// The "Workspace Defaults Manager": the shown workspace's settings ("Current
// Workspace") and the stored profiles in the profiles grid (CProfileGrid,
// every value edited in its cell), a tool bar (and the grid's context menu)
// to save the current settings as a new profile, delete a profile, apply a
// profile to the shown workspace and mark the default profile for new
// workspaces, and beside them CProfileWorkspace, a small sample workspace
// drawn with the canvas renderers in the selected settings.
//
// Tool bar states by the selection: nothing usable (a property row): all
// off; "Current Workspace": Add only; a profile: Delete, Set Workspace, and
// Make Default unless it is the default. A new profile, a new default and
// a profile applied to the shown workspace are stored at once; edits,
// deletions and the renumbering reach the store when the dialog closes,
// with the default following its profile (a deleted default leaves none)
// and the shown workspace's settings edited in its rows. Each is one edit
// of the person's (platform::registry::EditScope): a refused one stores nothing, the
// dialog shows what is stored and a box says what could not be saved, why
// and what to do. GUI thread only.
#pragma once

#include <functional>

#include "platform/ui.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

#include "console/config/element_table.h"
#include "console/config/workspace_store.h"
#include "console/grids/profiles/profile_grid.h"
#include "console/render/render_state.h"
#include "console/widgets/print_source.h"

class QAction;
class CWorkspace;
class CGraphWindow;

namespace console {

// The sample workspace.
class CProfileWorkspace : public QWidget {
 public:
  explicit CProfileWorkspace(QWidget *parent = nullptr);
  // Takes the record's settings for the sample, and repaints.
  void ApplyProfile(const config::WorkspaceStoreRecord &record);
  const config::ElementSlot &Slot(int index) const { return slots_[static_cast<size_t>(index)]; }
  // The elements as the last paint drew them (the sample graph is a child
  // window of its own).
  QImage Render() const;
  CGraphWindow *SampleGraph() const { return graph_; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void setSampleElement(int slot, uint8_t type, uint8_t subType, int x, int y, int w, int h, uint32_t colour,
                        uint32_t fill, bool border);

  config::WorkspaceStoreRecord record_;
  std::array<config::ElementSlot, 10> slots_;
  CGraphWindow *graph_;
  mutable canvas::RenderState state_;
};

class CProfileDialog : public QDialog, public PrintSource {
 public:
  // `shown`: the shown workspace's canvas (null: none; Add and Set
  // Workspace then do nothing). `fontNames`: the font rows' choices.
  CProfileDialog(CWorkspace *shown, std::vector<std::string> fontNames, QWidget *parent = nullptr);
  ~CProfileDialog() override;

  // The dialog's window handle: the owner of its grid's messages and the
  // print source the view prints (kind 15, the grid's rows).
  platform::ui::WindowHandle Window() const { return window_; }
  // F10 in the grid asks for the print preview of this window with print
  // source kind 15 (the view's MsgPrintPreview). Unset: nothing.
  std::function<void(platform::ui::WindowHandle window, int32_t kind)> RequestPrintPreview;

  // The selected item: -2 nothing usable (a row that is no root), -1
  // "Current Workspace", n profile n; and its settings as its rows hold them.
  int32_t Selection(config::WorkspaceStoreRecord *record = nullptr);
  CProfileGrid *Grid() const { return grid_; }
  CProfileWorkspace *Preview() const { return preview_; }
  QAction *Action(int index) const { return actions_[static_cast<size_t>(index)]; }  // Add, Delete, Set, Default

  void OnAddProfile();
  void OnDeleteProfile();
  void OnApplyProfile();
  void OnMakeDefault();

  // The grid prints itself.
  QFont PrintFont() const override;
  int32_t CountPrintLines(const QRect &rect) override;
  void PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) override;

 public:
  // The close box (and Escape): a value still in a cell's editor is taken
  // first; after an edit every profile is written back; when the store
  // refuses, the error shows and the dialog stays open with its rows unless
  // the operator chooses to close without saving (the shown workspace then
  // takes its stored settings again).
  void reject() override;
  // Enter does not close the dialog.
  void accept() override {}

 private:
  void rowEditing();
  void valueEdited();
  void storeError(const std::string &what);
  // Runs `edit` (true: its writes went well) as one edit of the person's
  // (platform::registry::EditScope). Refused by the store: nothing of it is stored, and
  // what could not be saved and why is in `refused`, or in a box when that
  // is null.
  enum class Outcome { Stored, Failed, Refused };
  Outcome storedEdit(const std::string &what, const std::function<bool()> &edit, std::string *refused = nullptr);

  CWorkspace *shown_;
  CProfileGrid *grid_;
  CProfileWorkspace *preview_;
  std::array<QAction *, 4> actions_{};
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  bool edited_ = false;  // a profile's value or the current workspace's edited, or a profile deleted
};

}  // namespace console
