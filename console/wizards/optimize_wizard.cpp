#include "console/wizards/optimize_wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QVBoxLayout>
#include <algorithm>

#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "platform/registry_edits.h"
#include "console/config/front_end_actions.h"

namespace console {

namespace {

constexpr const char *kWarning =
    "The workspace has a background picture that is stretched in some way. In addition the workspace has Front-End "
    "Actions that have static placement. If these Actions are lined up with the background picture then performing "
    "this operation will most lightly cause the Action to move in relation to the backgound. This may not be what is "
    "intended.";

int32_t workspaceIndex(const CWorkspace &canvas) {
  const auto &entries = config::Model().Workspaces.Entries;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Number == canvas.Number()) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

OptimizeGeometry ComputeOptimizeGeometry(const config::ElementRect &b, int32_t currentWidth, int32_t currentHeight,
                                         bool modify) {
  OptimizeGeometry g;
  g.Dx = 20 - b.Left;
  g.Dy = 20 - b.Top;
  if (modify) {
    // The size of the contents after the move, with the same margin on the
    // far sides.
    g.Width = std::max(200, b.Right - b.Left + 40);
    g.Height = std::max(100, b.Bottom - b.Top + 40);
  } else {
    g.Width = currentWidth;
    g.Height = currentHeight;
  }
  return g;
}

std::string OptimizeWarningText(bool usesLines, bool modify, int32_t adjustment, bool hasPicture, int32_t stretch) {
  const bool moves = modify || adjustment == 1 || adjustment == 3;
  if (usesLines && moves && hasPicture && (stretch == 1 || stretch == 2)) return kWarning;
  return "None";
}

WizOptimizeWorkspace::WizOptimizeWorkspace(CWorkspace &canvas)
    : WizardPage("Optimizing moves Workspace contents reducing its size.", ""), canvas_(canvas) {
  setObjectName("WizOptimizeWorkspace");
  auto *layout = new QVBoxLayout(this);
  auto *sizes = new QGridLayout;
  const char *names[3] = {"Current Workspace Size:", "New Workspace Size:", nullptr};
  const int ids[6] = {1131, 1132, 1133, 1134, 1136, 1137};
  for (int i = 0; i < 6; ++i) {
    labels_[i] = new QLabel("000");
    labels_[i]->setObjectName(QString::number(ids[i]));
  }
  for (int r = 0; r < 2; ++r) {
    sizes->addWidget(new QLabel(names[r]), r, 0);
    sizes->addWidget(labels_[r * 2], r, 1);
    sizes->addWidget(new QLabel("x"), r, 2);
    sizes->addWidget(labels_[r * 2 + 1], r, 3);
  }
  sizes->addWidget(new QLabel("Move X:"), 2, 0);
  sizes->addWidget(labels_[4], 2, 1);
  sizes->addWidget(new QLabel("Move Y:"), 2, 2);
  sizes->addWidget(labels_[5], 2, 3);
  layout->addLayout(sizes);
  modify_ = new QCheckBox("Modify Workspace Size");
  modify_->setObjectName("1135");
  layout->addWidget(modify_);
  adjustmentLabel_ = new QLabel("Change to make to Front-End Actions");
  adjustmentLabel_->setObjectName("1138");
  adjustment_ = new QComboBox;
  adjustment_->setObjectName("1016");
  adjustment_->addItems({"None", "Offset Only", "Propertional Only", "Offset and Propertional"});
  layout->addWidget(adjustmentLabel_);
  layout->addWidget(adjustment_);
  auto *group = new QGroupBox("Warnings");
  auto *groupLayout = new QVBoxLayout(group);
  warning_ = new QLabel("None");
  warning_->setObjectName("1128");
  warning_->setWordWrap(true);
  groupLayout->addWidget(warning_);
  layout->addWidget(group);
  layout->addStretch(1);

  int32_t action = 0, workSize = 1;
  config::ReadSettingDword("WizOptiAction", action);
  config::ReadSettingDword("WizOptiWorkSize", workSize);
  adjustment_->setCurrentIndex(std::clamp(action, 0, 3));
  modify_->setChecked(workSize != 0);
  connect(adjustment_, &QComboBox::currentIndexChanged, this, [this] { updateWarning(); });
  connect(modify_, &QCheckBox::toggled, this, [this] {
    updateWarning();
    preview();
  });
}

QLabel *WizOptimizeWorkspace::Label(int id) const {
  for (QLabel *label : labels_)
    if (label->objectName() == QString::number(id)) return label;
  return nullptr;
}

void WizOptimizeWorkspace::OnSetActive() {
  const bool usesLines = config::WorkspaceUsesLineActions(config::Model(), workspaceIndex(canvas_));
  adjustment_->setEnabled(usesLines);
  adjustmentLabel_->setEnabled(usesLines);
  preview();
  updateWarning();
  if (Sheet() != nullptr) {
    Sheet()->BackButton()->hide();
    Sheet()->NextButton()->setText("Finished");
    Sheet()->NextButton()->setFocus();
  }
}

void WizOptimizeWorkspace::preview() {
  const canvas::CanvasSettings &s = canvas_.CanvasSettings();
  const OptimizeGeometry g = ComputeOptimizeGeometry(canvas_.GetItemsBoundingRect(), s.SizeX, s.SizeY, modify_->isChecked());
  const int32_t values[6] = {s.SizeX, s.SizeY, g.Width, g.Height, g.Dx, g.Dy};
  for (int i = 0; i < 6; ++i) labels_[i]->setText(QString::number(values[i]));
}

void WizOptimizeWorkspace::updateWarning() {
  const config::WorkspaceStoreRecord &record = canvas_.Settings();
  const bool usesLines = config::WorkspaceUsesLineActions(config::Model(), workspaceIndex(canvas_));
  warning_->setText(QString::fromStdString(OptimizeWarningText(usesLines, modify_->isChecked(),
                                                               adjustment_->currentIndex(),
                                                               !record.BackgroundPicture.empty(),
                                                               record.BackgroundStretch)));
}

int WizOptimizeWorkspace::OnWizardNext() {
  const canvas::CanvasSettings &s = canvas_.CanvasSettings();
  const bool modify = modify_->isChecked();
  const OptimizeGeometry g = ComputeOptimizeGeometry(canvas_.GetItemsBoundingRect(), s.SizeX, s.SizeY, modify);
  // The Lines actions scale only with a new size; without one they only move.
  const QSize size(g.Width, g.Height);
  // Every move, the Lines' points and the size are one edit of the
  // person's: stored whole, or refused whole and the stored workspace shown
  // again once the wizard is down.
  stored_ = platform::registry::RunPersonsEdit("The optimization of the workspace", [&] {
    canvas_.MoveAllItems(g.Dx, g.Dy, modify ? &size : nullptr,
                         adjustment_->isEnabled() ? adjustment_->currentIndex() : 0);
    if (modify) {
      config::WorkspaceStoreRecord record = canvas_.Settings();
      record.SizeX = g.Width;
      record.SizeY = g.Height;
      canvas_.ApplySettings(record);
      canvas_.ScrollToOrigin();
      canvas_.SaveSettings();
    }
  });
  canvas_.UpdateScrollBars();
  canvas_.update();
  return 1;  // past the only page: the sheet ends with OK
}

WizOptimizeSheet::WizOptimizeSheet(CWorkspace &canvas, QWidget *parent) : WizardSheet(parent) {
  setObjectName("WizOptimizeSheet");
  SetTitle("Optimize Wizard!");
  page_ = new WizOptimizeWorkspace(canvas);
  AddPage(page_);
}

void WizOptimizeSheet::showEvent(QShowEvent *event) {
  WizardSheet::showEvent(event);
  BackButton()->hide();
  NextButton()->setText("Finished");
}

}  // namespace console
