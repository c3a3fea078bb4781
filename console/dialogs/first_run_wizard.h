// The first-run wizard: offered when the console starts without any
// workspace. One page, "Options to help you get started", with three
// choices: the New Workspace wizard (0, preselected), the demo layout (1) or
// closing (2). "Finished" posts MsgFirstRunChoice (lParam 0 or 1) to the
// view for the first two; closing and Cancel post nothing. The choice is not
// stored. GUI thread only.
#pragma once

#include <QWizard>
#include <QWizardPage>

#include <cstdint>

#include "platform/ui.h"

class QRadioButton;

namespace console {

class FirstRunOptions : public QWizardPage {
 public:
  FirstRunOptions();
  int32_t Choice() const { return choice_; }
  static constexpr const char *kRadioNames[3] = {"newWorkspace", "demo", "close"};

 private:
  int32_t choice_ = 0;
};

class FirstRunWizard : public QWizard {
 public:
  // `view`: where the choice is posted (no window: posted nowhere).
  FirstRunWizard(platform::ui::WindowHandle view, QWidget *parent = nullptr);
  FirstRunOptions *Options() const { return options_; }
  void accept() override;

 private:
  platform::ui::WindowHandle view_;
  FirstRunOptions *options_;
};

}  // namespace console
