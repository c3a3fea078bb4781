#include "console/shell/canvas_tool_bars.h"

#include "console/widgets/tool_bar_combo.h"

#include <QAction>
#include <QActionEvent>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/canvas/workspace.h"
#include "console/elements/element_geometry.h"
#include "console/shell/console_messages.h"
#include "console/shell/ktr_view.h"
#include "console/shell/status_pane_bar.h"
#include "platform/ui.h"

namespace shell {

namespace ui = platform::ui;

namespace {

constexpr const char *kZoomLevels[] = {"10%",  "20%",  "50%",   "80%",   "100%",  "200%",
                                       "500%", "800%", "1000%", "1250%", "1500%", "3000%"};

config::WorkspaceEntry *shownEntry(config::ConsoleModel &model) {
  config::WorkspaceTable &ws = model.Workspaces;
  if (ws.ShownIndex < 0 || ws.ShownIndex >= ws.Count()) return nullptr;
  return &ws.Entries[size_t(ws.ShownIndex)];
}

void fitDropDown(QComboBox *combo, int width, int dropHeight) {
  combo->setFixedWidth(width);
  combo->setMaxVisibleItems(std::max(1, dropHeight / std::max(1, combo->fontMetrics().height() + 2)));
}

// The status bar pane's animation: a ring of dots whose bright dot runs
// round while the pane is shown.
class ActivityPane : public QWidget {
 public:
  explicit ActivityPane(QWidget *parent = nullptr) : QWidget(parent) {
    setObjectName("TrackerAnimation");
    connect(&timer_, &QTimer::timeout, this, [this] {
      step_ = (step_ + 1) % kDots;
      update();
    });
    timer_.start(120);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0 - 3;
    for (int i = 0; i < kDots; ++i) {
      const double a = 2 * M_PI * i / kDots;
      p.setBrush(i == step_ ? QColor(0, 120, 0) : QColor(170, 200, 170));
      p.drawEllipse(centre + QPointF(radius * std::cos(a), radius * std::sin(a)), 2.0, 2.0);
    }
  }

 private:
  static constexpr int kDots = 8;
  QTimer timer_;
  int step_ = 0;
};

}  // namespace

CanvasToolBarStates ComputeCanvasToolBarStates(const config::WorkspaceEntry *shown, int trackerEntries) {
  CanvasToolBarStates s;
  s.TrackerCombo = trackerEntries >= 1;
  if (shown == nullptr) return s;
  s.ZoomCombo = shown->ScaleType == 1;
  const bool tracked = shown->TrackerBar.TrackedElement != -1;
  s.LimitTrack = tracked;
  s.HideUntracked = tracked;
  s.HideChecked = tracked && shown->TrackerBar.HideUntracked != 0;
  return s;
}

// --- zoom ------------------------------------------------------------------------

CWorkZoomToolBar::CWorkZoomToolBar(const QString &title, QWidget *parent, config::ConsoleModel &model)
    : QToolBar(title, parent), model_(model) {}

int CWorkZoomToolBar::InsertZoomCombo(QComboBox *combo, int slot, int32_t id, int width, int dropHeight) {
  if (combo == nullptr) return 0;
  combo_ = combo;
  combo->setObjectName(QString("Combo%1").arg(id));
  combo->setEditable(false);
  fitDropDown(combo, width, dropHeight);
  if (combo->parentWidget() != this) {
    const QList<QAction *> all = actions();
    QAction *before = slot >= 0 && slot < all.size() ? all[slot] : nullptr;
    insertWidget(before, combo);
  }
  connect(combo, &QComboBox::activated, this, [this](int index) { ChooseEntry(index); });
  return 1;
}

int CWorkZoomToolBar::FillZoomList() {
  if (combo_ == nullptr) return 1;
  combo_->clear();
  for (const char *level : kZoomLevels) combo_->addItem(level);
  extra_ = -1;
  const config::WorkspaceEntry *e = shownEntry(model_);
  ShowZoom(e ? e->Scale : 1.0);
  return 1;
}

int CWorkZoomToolBar::ShowZoom(double zoom) {
  if (combo_ == nullptr) return 1;
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%%", zoom * 100);
  const QString shown = QString::fromLatin1(text);
  int found = -1;
  for (int i = 0; i < combo_->count() && found < 0; ++i)
    if (combo_->itemText(i).startsWith(shown)) found = i;
  if (found < 0) {
    if (extra_ >= 0) combo_->removeItem(extra_);
    combo_->addItem(shown);
    extra_ = combo_->count() - 1;
    found = extra_;
  }
  combo_->setCurrentIndex(found);
  return 1;
}

void CWorkZoomToolBar::UpdateCommandStates() {
  if (combo_ != nullptr) combo_->setEnabled(ComputeCanvasToolBarStates(shownEntry(model_), 0).ZoomCombo);
}

void CWorkZoomToolBar::ChooseEntry(int index) {
  config::WorkspaceEntry *e = shownEntry(model_);
  if (combo_ == nullptr || index < 0 || e == nullptr) return;
  // The number at the start of the text, in percent ("250%" is 2.5).
  const double zoom = std::strtod(combo_->itemText(index).toLatin1().constData(), nullptr) / 100.0;
  if (!(zoom > 0)) return;
  e->Scale = zoom;
  if (CWorkspace *canvas = model_.Workspaces.ShownCanvas) {
    canvas->SetZoom(zoom);
    canvas->UpdateTrackerRects();
  }
  if (ui::IsWindow(console::ViewWindow())) ui::PostMsg(console::ViewWindow(), console::msg::MsgForceRelayout, 0, 0);
}

// --- tracker ---------------------------------------------------------------------

CWorkTrackerToolBar::CWorkTrackerToolBar(const QString &title, QWidget *parent, config::ConsoleModel &model)
    : QToolBar(title, parent), model_(model) {}

int CWorkTrackerToolBar::InsertTrackerCombo(int slot, int32_t id, int width, int dropHeight) {
  const QString name = QString("Combo%1").arg(id);
  QComboBox *combo = findChild<QComboBox *>(name);
  if (combo == nullptr) {
    combo = new console::CToolBarComboBox(this);
    combo->setObjectName(name);
    const QList<QAction *> all = actions();
    insertWidget(slot >= 0 && slot < all.size() ? all[slot] : nullptr, combo);
  }
  combo_ = combo;
  combo->setEditable(false);
  fitDropDown(combo, width, dropHeight);
  connect(combo, &QComboBox::activated, this, [this](int index) { ChooseEntry(index); });
  return 1;
}

int CWorkTrackerToolBar::FillTrackerList(int32_t number) {
  if (combo_ == nullptr) return 1;
  combo_->clear();
  combo_->addItem("<none>", -1);
  const config::ElementTable &elements = model_.Elements;
  for (int32_t i = 0; i < elements.UsedBound(); ++i) {
    const config::ElementSlot *s = elements.Slot(i);
    if (s == nullptr || s->IsFree() || s->Workspace != number || !s->Tracker) continue;
    combo_->addItem(QString::fromStdString(elements::GetElementHostName(*s)), i);
  }
  const config::WorkspaceEntry *e = shownEntry(model_);
  combo_->setCurrentIndex(std::max(0, combo_->findData(e ? e->TrackerBar.TrackedElement : -1)));
  return 1;
}

void CWorkTrackerToolBar::ChooseEntry(int index) {
  config::WorkspaceEntry *e = shownEntry(model_);
  if (combo_ == nullptr || index < 0 || e == nullptr) return;
  e->TrackerBar.TrackedElement = combo_->itemData(index).toInt();
  if (CWorkspace *canvas = model_.Workspaces.ShownCanvas) canvas->update();
}

void CWorkTrackerToolBar::UpdateCommandStates(QAction *limitTrack, QAction *hideUntracked,
                                              console::StatusPaneBar *status) {
  const CanvasToolBarStates s =
      ComputeCanvasToolBarStates(shownEntry(model_), combo_ != nullptr ? combo_->count() : 0);
  if (combo_ != nullptr) combo_->setEnabled(s.TrackerCombo);
  if (limitTrack != nullptr) {
    limitTrack->setEnabled(s.LimitTrack);
    limitTrack->setChecked(false);
  }
  if (hideUntracked != nullptr) {
    hideUntracked->setEnabled(s.HideUntracked);
    hideUntracked->setCheckable(true);
    hideUntracked->setChecked(s.HideChecked);
  }
  // The animation follows the hide flag only while a tracked element is set.
  if (!s.HideUntracked) return;
  if (s.HideChecked && animation_ == nullptr)
    startAnimation(status);
  else if (!s.HideChecked && animation_ != nullptr)
    stopAnimation(status);
}

void CWorkTrackerToolBar::startAnimation(console::StatusPaneBar *status) {
  if (status == nullptr) return;
  auto *pane = new ActivityPane;
  if (!status->AddPane(4, kAnimationPane, pane, 32)) {
    delete pane;
    return;
  }
  animation_ = pane;
}

void CWorkTrackerToolBar::stopAnimation(console::StatusPaneBar *status) {
  if (status != nullptr) {
    status->SetText("Ready.");
    status->RemovePaneAt(status->PaneIndex(kAnimationPane));
  }
  animation_ = nullptr;
}

}  // namespace shell
