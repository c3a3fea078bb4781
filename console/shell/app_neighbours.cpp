#include "console/shell/app_neighbours.h"

#include <QPointer>

#include "console/dialogs/first_run_wizard.h"
#include "console/shell/console_messages.h"
#include "console/shell/ktr_view.h"
#include "console/tools/host_cache.h"

namespace console {

namespace {
QPointer<FirstRunWizard> g_wizard;
}

void AppNeighbours::FirstRunTimer() {
  if (view_ == nullptr || g_wizard != nullptr) return;
  auto *wizard = new FirstRunWizard(view_->Window(), view_);
  wizard->setAttribute(Qt::WA_DeleteOnClose);
  const platform::ui::WindowHandle view = view_->Window();
  QObject::connect(wizard, &QDialog::finished, [view] {
    if (platform::ui::IsWindow(view)) platform::ui::PostMsg(view, msg::MsgForceRelayout, 0, 0);
  });
  g_wizard = wizard;
  wizard->open();
}

void AppNeighbours::LoadHostCache() { tools::LoadHostCache(); }
void AppNeighbours::FreeHostCache() { tools::FreeHostCache(); }

QWidget *AppNeighbours::FirstRunWizardWindow() const { return g_wizard.data(); }

}  // namespace console
