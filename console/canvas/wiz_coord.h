// The tracker wizard: binds a device of a workspace to a tracker target, a
// position measured by a remote agent, so that the device moves on a
// calibrated map. Page 1 (WizCoordSelRemote) chooses the agent, the kind of
// measurement (the agent's module, or a script of the ScriptsTargets folder
// run by the agent), the refresh rate and the time-out; page 2
// (WizCoordParams) shows one input per parameter the module or script
// declares. Finished, the wizard writes the target, binds the device and
// starts (or, editing, reloads) its aquirer; Cancel changes nothing.
//
// The agents are those of the pipe helper's connected-agents list, as the
// console received it last (taken when page 1 starts).
//
// How it differs from the Windows wizard: the sheet is the console's own
// wizard sheet (no Wizard97 art or themed buttons), and the pages lay their
// rows out in the page's own area. Where the finish cannot store anything
// (the edited tracker's target is gone, no aquirer id is free, a text does
// not fit its field) the sheet says so and ends as cancelled, not as done.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/canvas/tracker_target.h"
#include "console/config/console_model.h"
#include "console/config/pipe_helper.h"
#include "platform/ui_wizard_sheet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace console {
class NumberField;
}

class WizCoord;

class WizCoordSelRemote : public platform::ui::WizardPage {
 public:
  static constexpr const char *kRemoteHostId = "1016";
  static constexpr const char *kTypeId = "1017";
  static constexpr const char *kRefreshRateId = "1005";
  static constexpr const char *kTimeOutId = "1006";
  // Why Next is disabled while a number field holds no number of its range.
  static constexpr const char *kNumberHintId = "numberHint";

  WizCoordSelRemote(config::ConsoleModel &model, std::string host, int32_t element);

  void OnSetActive() override;
  int OnWizardNext() override;

  QComboBox *RemoteHostCombo() const { return remoteHost_; }
  QComboBox *TypeCombo() const { return type_; }
  QLineEdit *RefreshRateEdit() const { return refreshRate_; }
  QLineEdit *TimeOutEdit() const { return timeOut_; }
  QLabel *NumberHint() const { return numberHint_; }
  // The agents list taken at the page's start.
  const std::vector<PipeHelper::RemoteClient> &Agents() const { return agents_; }
  // An agent's name in the list: its name, else its address as dotted text.
  static std::string AgentText(const PipeHelper::RemoteClient &agent);

 private:
  void init();
  void fillTypeCombo();
  void validate();
  config::ConsoleModel &model_;
  std::string host_;
  int32_t element_;
  bool started_ = false;
  std::vector<PipeHelper::RemoteClient> agents_;
  QComboBox *remoteHost_;
  QComboBox *type_;
  QLineEdit *refreshRate_;
  QLineEdit *timeOut_;
  console::NumberField *refreshCheck_;
  console::NumberField *timeOutCheck_;
  QLabel *numberHint_;
};

class WizCoordParams : public platform::ui::WizardPage {
 public:
  static constexpr const char *kTemplateComboId = "234";
  static constexpr const char *kTemplateEditId = "1005";
  static constexpr int kFirstInputId = 999;

  WizCoordParams(config::ConsoleModel &model, int32_t element);

  // What page 1 chose (MsgTrackerWizardSource).
  void SetSource(int32_t agentIndex, std::string typeText, std::string description);
  void OnSetActive() override;
  void OnKillActive() override;
  int OnWizardNext() override;

  // The parameter lines of the chosen module or script, the rows built from
  // them (while the page shows) and the values collected when it was left.
  const std::vector<std::string> &ParameterLines() const { return lines_; }
  const std::vector<canvas::ParameterRow> &Rows() const { return rows_; }
  // Input `i`'s window and its label (null when there is no such row).
  QWidget *Input(int i) const;
  QLabel *Label(int i) const;
  const std::vector<std::string> &Values() const { return values_; }
  const std::string &TypeText() const { return typeText_; }
  int32_t AgentIndex() const { return agentIndex_; }

 private:
  void collect();
  config::ConsoleModel &model_;
  int32_t element_;
  int32_t agentIndex_ = -1;
  std::string typeText_;
  std::string description_;
  std::vector<std::string> lines_;
  std::vector<canvas::ParameterRow> rows_;
  struct RowWindows {
    QLabel *Label;
    QWidget *Input;
    int Kind;  // 1 combo, 2 edit
  };
  std::vector<RowWindows> windows_;
  std::vector<std::string> values_;
  QComboBox *templateCombo_;
  QLineEdit *templateEdit_;
};

class WizCoord : public platform::ui::WizardSheet {
 public:
  static constexpr uint32_t MsgTrackerWizardSource = 6819;
  static constexpr uint32_t MsgTrackerWizardFinish = 9800;

  // `caption` names the sheet for its caller ("Add Target!"); the window
  // shows the pages' title. `host` is the device's address or name,
  // `workspace` the shown workspace's number, `element` the device.
  WizCoord(const std::string &caption, QWidget *parent, int firstPage, std::string host, int32_t workspace,
           int32_t element, config::ConsoleModel &model = config::Model());

  WizCoordSelRemote &SelRemote() { return *selRemote_; }
  WizCoordParams &Params() { return *params_; }

  // Where the finish reports (the caller sets them; unset: nothing told).
  canvas::TrackerFinishHooks Hooks;
  // The home folder (ends in '/') and the history size of a new target;
  // from the core library and the shown canvas unless set otherwise.
  std::string HomePath;
  int32_t HistorySize = 0;
  // The finish's outcome, when it ran.
  bool Finished() const { return finished_; }
  canvas::TrackerFinish Outcome() const { return outcome_; }

  static constexpr const char *kAddTitle = "Add Tracker Wizard";
  static constexpr const char *kEditTitle = "Edit Tracker Wizard";
  // The window title for the element: Edit when it has a tracker binding.
  void UpdateTitle();

 protected:
  bool WindowProc(platform::ui::WindowMessage &message, intptr_t &result) override;

 private:
  void finish();
  config::ConsoleModel &model_;
  std::string caption_;
  std::string host_;
  int32_t workspace_;
  int32_t element_;
  WizCoordSelRemote *selRemote_;
  WizCoordParams *params_;
  bool finished_ = false;
  canvas::TrackerFinish outcome_ = canvas::TrackerFinish::NoDevice;
};
