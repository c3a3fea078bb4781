// The script pages of the type change sheet: until they exist, one page
// says so and keeps Next disabled (the operator can only go back or cancel).
#include <QLabel>
#include <QVBoxLayout>

#include "console/wizards/edit_wizard.h"

namespace wizards {

namespace {

class ScriptPagesMissing : public EditWizardPage {
 public:
  ScriptPagesMissing() : EditWizardPage("Script", "Script file and arguments") {
    auto *l = new QVBoxLayout(this);
    l->addWidget(new QLabel("Changing a target to a script is not available in this version of Keltrane.", this));
    l->addStretch(1);
  }
  void OnSetActive() override {
    PostBackEnable(true);
    PostValid(false);
  }
  int OnWizardNext() override { return 0; }
};

}  // namespace

void AddEditScriptPages(CWizEdit &sheet) {
  auto *page = new ScriptPagesMissing;
  page->SetLastPage(true);
  sheet.AddPage(page);
}

}  // namespace wizards
