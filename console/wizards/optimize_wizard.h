// The Optimize Workspace Size wizard: one page that moves everything on the
// shown workspace so that its contents start 20 units from the top-left
// corner, optionally sizes the workspace to fit them, and adjusts the
// points of the workspace's Lines actions (none, offset, proportional, or
// both). GUI thread only; the geometry is plain arithmetic.
#pragma once

#include <cstdint>
#include <string>

#include "console/config/element_table.h"
#include "platform/ui_wizard_sheet.h"

class CWorkspace;
class QCheckBox;
class QComboBox;
class QLabel;

namespace console {

struct OptimizeGeometry {
  int32_t Dx = 0, Dy = 0;
  int32_t Width = 0, Height = 0;  // the new size (the current one when not modified)
};
// From the contents' bounding rectangle `b`: the move to (20, 20) and the
// size of the moved contents with a 20-unit margin (at least 200 x 100);
// with `modify` false the size stays `current`.
OptimizeGeometry ComputeOptimizeGeometry(const config::ElementRect &b, int32_t currentWidth, int32_t currentHeight,
                                         bool modify);
// The warning label's text: the long warning when the workspace uses Lines
// actions, the size changes or the adjustment offsets (1 or 3), and it has
// a stretched background picture (stretch 1 or 2); else "None".
std::string OptimizeWarningText(bool usesLines, bool modify, int32_t adjustment, bool hasPicture, int32_t stretch);

class WizOptimizeWorkspace : public platform::ui::WizardPage {
 public:
  explicit WizOptimizeWorkspace(CWorkspace &canvas);
  void OnSetActive() override;
  int OnWizardNext() override;

  QCheckBox *ModifySize() const { return modify_; }
  QComboBox *Adjustment() const { return adjustment_; }
  QLabel *Warning() const { return warning_; }
  // "Current", "New" width and height and the moves, as shown.
  QLabel *Label(int id) const;
  // Finished was pressed and its result stored (a refused one stores
  // nothing: the console shows the stored workspace again and says why).
  bool Stored() const { return stored_; }

 private:
  void preview();
  void updateWarning();
  CWorkspace &canvas_;
  QCheckBox *modify_;
  QComboBox *adjustment_;
  QLabel *adjustmentLabel_;
  QLabel *warning_;
  QLabel *labels_[6];
  bool stored_ = false;
};

class WizOptimizeSheet : public platform::ui::WizardSheet {
 public:
  explicit WizOptimizeSheet(CWorkspace &canvas, QWidget *parent = nullptr);
  WizOptimizeWorkspace *PageOf() const { return page_; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  WizOptimizeWorkspace *page_;
};

}  // namespace console
