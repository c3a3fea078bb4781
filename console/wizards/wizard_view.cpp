#include "console/wizards/wizard_view.h"

namespace wizards {

namespace {

std::function<platform::ui::WindowHandle()> &view() {
  static std::function<platform::ui::WindowHandle()> v;
  return v;
}

}  // namespace

void SetWizardViewWindow(std::function<platform::ui::WindowHandle()> v) { view() = std::move(v); }

platform::ui::WindowHandle WizardViewWindow() { return view() ? view()() : platform::ui::kNoWindow; }

}  // namespace wizards
