#include "console/shell/add_wizard_wiring.h"

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "console/shell/console_messages.h"
#include "console/shell/ktr_view.h"
#include "console/shell/status_pane_bar.h"
#include "console/grids/grid_editors.h"
#include "console/helpers/bitmap_utils.h"
#include "console/wizards/add_wizard.h"
#include "console/wizards/picture_wizard.h"
#include "platform/ui.h"

namespace console {

namespace ui = platform::ui;

int RunConsoleAddWizard(wizards::AddWizardMode mode, CWorkspace &canvas, int32_t graphId, const std::string &host,
                        int32_t workspace, QPoint at) {
  wizards::AddWizardHooks hooks;
  hooks.TargetChanged = [](int32_t id) {
    if (ui::IsWindow(ViewWindow())) ui::PostMsg(ViewWindow(), msg::MsgTargetChanged, 0, id);
  };
  hooks.Workspaces = [] {
    std::vector<std::pair<std::string, int32_t>> out;
    for (const config::WorkspaceEntry &e : config::Model().Workspaces.Entries)
      if (e.Canvas != nullptr) out.emplace_back(e.Canvas->Title(), e.Number);
    return out;
  };
  const int done = wizards::RunAddWizard(mode, canvas, graphId, host, workspace, at, hooks);
  const int32_t graph = wizards::AddWizard().GraphId;
  if (done != 0 && mode != wizards::AddWizardMode::Alarm && graph >= 0) {
    // The plot maps the new targets' rings.
    if (CGraphWindow *window = canvas.GraphWindow(graph); window != nullptr && window->Plot() != nullptr) {
      window->Plot()->RebuildTargetArrays();
      window->update();
    }
  }
  return done;
}

void ConnectAddWizard(CWorkspace &canvas) {
  CWorkspace *c = &canvas;
  canvas.AddGraphWizard = [c](int32_t workspace, QPoint at) {
    // The click that placed the graph ends the insert mode's hint.
    if (StatusPaneBar *bar = FrameStatusBar()) bar->SetText("");
    RunConsoleAddWizard(wizards::AddWizardMode::Graph, *c, -1, "", workspace, at);
  };
  canvas.AddTargetToGraph = [c](int32_t graph) {
    return intptr_t(RunConsoleAddWizard(wizards::AddWizardMode::Target, *c, graph, "", c->Number(), {}) != 0 ? 0 : 1);
  };
}

void InstallPictureWizard(bool install) {
  if (!install) {
    SetBrowseKindHandler(6, nullptr);
    return;
  }
  SetBrowseKindHandler(6, [](CListEditExt &editor, const BrowseRequest &request) {
    config::ConsoleModel &m = config::Model();
    const config::ElementSlot *slot = m.Elements.Slot(request.FirstNumber);
    if (slot == nullptr || slot->IsFree()) return false;
    wizards::CWizEditPic wizard(&editor, request.FirstNumber, bitmapLibrary(), m.Elements);
    if (wizard.exec() != QDialog::Accepted) return false;
    m.Elements.CommitElement(request.FirstNumber, 1);
    editor.SetEditorText(slot->Picture.empty() ? "<None>" : slot->Picture);
    if (m.Workspaces.ShownCanvas != nullptr) m.Workspaces.ShownCanvas->update();
    return true;
  });
}

}  // namespace console
