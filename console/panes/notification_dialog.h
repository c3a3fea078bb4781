// The Failure Action Manager window: a tool bar (Add with its Back-End and
// Front-End items, Delete, Test Action, Show/Hide advanced test options,
// immediate Apply) over the test data (hidden until asked for) and the
// action editor grid. Add and Delete need edit rights; Delete is enabled on
// an action row, Test on a back-end action row (and only with edit rights:
// a View Only user runs no action scripts).
//
// Back-end actions whose properties changed are kept as pending; on close
// (or at once with immediate Apply) every aquirer with a target that uses
// one of them is told to reload, each once, and the view hears
// MsgActionsChanged. The close also reloads the console's action list and
// stores the test data for the next opening. F10 in the grid (or its header
// menu) asks the view for a print preview of the grid (print kind 6).
// GUI thread only.
#pragma once

#include <QDialog>
#include <string>
#include <set>
#include <vector>

#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/widgets/print_source.h"
#include "platform/ui.h"

class QAction;
class QComboBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;
class QWidget;

namespace console {

class CNotificationGrid;
class NumberField;

// The aquirers to reload for changed back-end actions: for each action,
// every aquirer with a target whose action list holds it, each aquirer once,
// in the order found.
std::vector<int32_t> AquirersUsingActions(const config::TargetTable &targets, const std::vector<int32_t> &actions);

// Condition texts of the test data and their codes ("Warning" 2,
// "Critical" 1, anything else 0); host test results ("OK" 0, "Critical" 1,
// "Warning" 2, "Error (Data not obtained)" -1, "Target Changed while
// waiting" -2, "Target not Found" -3, "Not Used" -4, anything else 0).
int32_t ConditionCode(const std::string &text);
const char *ConditionText(int32_t code);
int32_t HostResultCode(const std::string &text);
const char *HostResultText(int32_t code);
// The message box text of a test's result.
std::string TestResultText(int result, const std::string &answer);

class CNotificationDialog : public QDialog, public PrintSource {
 public:
  // `view`: the window that hears MsgActionsChanged and shows print
  // previews; `workspace` the number of the shown workspace (test runs).
  explicit CNotificationDialog(QWidget *parent = nullptr, platform::ui::WindowHandle view = platform::ui::kNoWindow,
                               int32_t workspace = 0);
  ~CNotificationDialog() override;
  CNotificationGrid *Grid() const { return grid_; }
  QAction *AddBackEnd() const { return addBackEnd_; }
  QAction *AddFrontEnd() const { return addFrontEnd_; }
  // The Add menu's "Wizard" > "Back-End" and "Front-End".
  QAction *WizardBackEnd() const { return wizardBackEnd_; }
  QAction *WizardFrontEnd() const { return wizardFrontEnd_; }
  QToolButton *AddButton() const { return add_; }
  // The back-end action wizard (the new action arrives as
  // MsgBackendActionCreated and is stored and shown); the front-end action
  // wizard on a new action, which is removed again unless it ends with OK.
  void RunBackEndWizard();
  void RunFrontEndWizard();
  // Runs modally until done(); hiding the window does not end the run.
  int exec() override;
  QAction *DeleteAction() const { return delete_; }
  QAction *TestAction() const { return test_; }
  QAction *AdvancedAction() const { return advanced_; }
  QAction *ImmediateApplyAction() const { return immediate_; }
  platform::ui::WindowHandle Window() const { return window_; }
  // The back-end actions written and not applied yet, in order.
  const std::vector<int32_t> &PendingActions() const { return pending_; }
  // The back-end actions written while the window was open.
  const std::set<int32_t> &ChangedActions() const { return changed_; }

  // The test data as the controls show it (a number field that holds no
  // number of its range gives the value shown last), and showing a set.
  config::NotificationTestData TestData() const;
  void ShowTestData(const config::NotificationTestData &data);
  QWidget *TestDataField(const char *name) const;

  // Tests the selected back-end action with the test data; the result box.
  void TestSelectedAction();
  // Reloads the aquirers of the pending actions and posts MsgActionsChanged.
  void ApplyPending();

  QFont PrintFont() const override;
  int32_t CountPrintLines(const QRect &rect) override;
  void PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) override;
  void EndPrinting() override;

  static constexpr int kPrintKind = 6;

 protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void rowClicked(bool frontEnd, bool actionRow);
  void setAdvancedShown(bool shown);
  void hostTestChanged();

  platform::ui::WindowHandle view_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  int32_t workspace_;
  QToolBar *toolBar_;
  QToolButton *add_;
  QAction *addBackEnd_, *addFrontEnd_, *wizardBackEnd_, *wizardFrontEnd_, *delete_, *test_, *advanced_, *immediate_;
  QWidget *testData_;
  // Why the test data's number fields hold no number of their range, each
  // with its field's name; "" when both do.
  std::string numberRefusal() const;
  void showNumberRefusal();

  QLineEdit *title_, *targetId_, *info_, *failureCount_;
  NumberField *targetIdCheck_, *failureCountCheck_;
  QLabel *numberHint_;
  // The test data shown last: a number field that holds no number keeps its
  // value when the window stores the data.
  config::NotificationTestData shown_;
  QComboBox *host_, *isHostTest_, *hostResult_, *condition_, *prevCondition_, *hostChanged_;
  CNotificationGrid *grid_;
  std::vector<int32_t> pending_;
  std::set<int32_t> changed_;
  bool closed_ = false;
  bool running_ = false;
  QEventLoop *loop_ = nullptr;
};

}  // namespace console
