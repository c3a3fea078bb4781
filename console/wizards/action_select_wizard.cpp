#include "console/wizards/action_select_wizard.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/config/console_model.h"
#include "console/config/front_end_actions.h"
#include "console/grids/actions/actions_select_grid.h"

namespace console {

WizActionSelectList::WizActionSelectList() : WizardPage("Select the Action you wish to Add", "") {
  setObjectName("WizActionSelectList");
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Actions"));
  grid_ = new CActionsSelectGrid(this);
  grid_->setObjectName("4097");
  layout->addWidget(grid_, 1);
  grid_->Populate();
}

int WizActionSelectList::OnWizardNext() {
  std::vector<config::TargetNotificationEntry> checked;
  grid_->GetCheckedActions(checked);
  // An unknown target takes nothing; the sheet ends with OK all the same.
  for (const config::TargetNotificationEntry &e : checked)
    config::AddActionToTarget(config::Model().Targets, targetId_, e.ActionId, e.Kind, 1);
  Sheet()->accept();
  return 0;
}

WizActionSelect::WizActionSelect(const std::string &caption, QWidget *parent, int, int32_t targetId)
    : WizardSheet(parent) {
  setObjectName("WizActionSelect");
  SetTitle(caption);
  resize(420, 380);
  page_ = new WizActionSelectList;
  page_->SetTarget(targetId);
  AddPage(page_);
}

void WizActionSelect::showEvent(QShowEvent *event) {
  WizardSheet::showEvent(event);
  BackButton()->hide();
  SetNextText("Finished");
  NextButton()->setFocus();
}

}  // namespace console
