// CWizAdd: the Add Graph, Add Target and Add Alarm wizard. One sheet with a
// set of eleven pages per target (up to four targets); only the first set is
// there at the start, the finish page appends the next. The pages fill the
// console-wide target slots (add_wizard_core.h); the last page runs the
// finish, which stores the graph and the targets and asks the aquirer app
// to restart and start the aquirers concerned.
//
// Private messages of the sheet: MsgWizardEndOk (6677), MsgAddWizNextTarget
// (6791), MsgAddWizPrevTarget (6792, sent), MsgAddWizGetPageIndex (9453,
// sent), MsgAddWizFinish (9454, sent); MsgWizardEnableNext (6793) is the
// sheet's own. Where the pages skip pages they return the whole step from
// OnWizardNext/OnWizardBack rather than posting a jump. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QPoint>

#include "console/wizards/add_wizard_core.h"
#include "platform/ui_wizard_sheet.h"

class CWorkspace;

namespace config {
struct ConsoleModel;
}

namespace wizards {

inline constexpr uint32_t MsgWizardEndOk = 6677;
inline constexpr uint32_t MsgAddWizNextTarget = 6791;
inline constexpr uint32_t MsgAddWizPrevTarget = 6792;
inline constexpr uint32_t MsgAddWizGetPageIndex = 9453;
inline constexpr uint32_t MsgAddWizFinish = 9454;

// The script page's located scripts print as this kind (MsgPrintPreview).
inline constexpr int32_t kAddScriptPagePrintKind = 22;

inline constexpr const char *kAddGraphTitle = "Add Graph Wizard";
inline constexpr const char *kAddTargetTitle = "Add Target Wizard";
inline constexpr const char *kAddAlarmTitle = "Add Alarm Wizard";

// What the wizard tells the rest of the console.
struct AddWizardHooks {
  // A target was written (the view posts MsgTargetChanged).
  std::function<void(int32_t targetId)> TargetChanged;
  // The workspaces a new alarm may belong to: (tab text, number).
  std::function<std::vector<std::pair<std::string, int32_t>>()> Workspaces;
};

class CWizAdd : public platform::ui::WizardSheet {
 public:
  // `canvas` is the shown workspace (graph mode draws the graph there).
  // `graphId` the graph of target mode, else -1; `host` the device an alarm
  // is added for (empty: none); `workspace` the number the new items belong
  // to, -1 when the alarm page chooses; `at` the clicked point (graph mode).
  CWizAdd(AddWizardMode mode, CWorkspace &canvas, int32_t graphId, const std::string &host, int32_t workspace,
          QPoint at, config::ConsoleModel &model, AddWizardHooks hooks = {});
  ~CWizAdd() override;

  AddWizardMode Mode() const { return state_.Mode; }
  AddWizardState &State() { return state_; }
  config::ConsoleModel &Model() { return model_; }
  const AddWizardHooks &Hooks() const { return hooks_; }
  CWorkspace &Canvas() { return canvas_; }
  const std::string &Title() const { return title_; }
  // The page of the current slot at `position`.
  platform::ui::WizardPage *SlotPage(int position) const;
  // The finish ran and stored the items.
  bool Finished() const { return finished_; }
  // The page-valid message of the current slot's page at `position`.
  void EnableNext(int position, bool enable);

 protected:
  bool WindowProc(platform::ui::WindowMessage &message, intptr_t &result) override;

 private:
  void addPageSet(int slot);
  bool finish();
  AddWizardState &state_;
  CWorkspace &canvas_;
  config::ConsoleModel &model_;
  AddWizardHooks hooks_;
  std::string title_;
  QPoint at_;
  bool finished_ = false;
};

// Runs the wizard modally over the shown canvas: 1 when it finished (the
// items are stored), 0 when cancelled.
int RunAddWizard(AddWizardMode mode, CWorkspace &canvas, int32_t graphId, const std::string &host,
                 int32_t workspace, QPoint at, AddWizardHooks hooks = {});

}  // namespace wizards
