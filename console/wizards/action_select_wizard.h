// The action pick wizard: one page listing every back-end and front-end
// action with check boxes; Finished attaches each ticked action to the
// target (enabled). Storing the target and telling others is the opener's.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui_wizard_sheet.h"

namespace console {

class CActionsSelectGrid;

class WizActionSelectList : public platform::ui::WizardPage {
 public:
  WizActionSelectList();
  CActionsSelectGrid *Grid() const { return grid_; }
  void SetTarget(int32_t targetId) { targetId_ = targetId; }
  int OnWizardNext() override;

 private:
  CActionsSelectGrid *grid_;
  int32_t targetId_ = -1;
};

class WizActionSelect : public platform::ui::WizardSheet {
 public:
  WizActionSelect(const std::string &caption, QWidget *parent, int firstPage, int32_t targetId);
  WizActionSelectList *ListPage() const { return page_; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  WizActionSelectList *page_;
};

}  // namespace console
