#include "console/shell/target_ops_ui.h"

#include "console/canvas/workspace.h"
#include "console/elements/device_state.h"
#include "console/shell/console_messages.h"
#include "console/shell/ktr_view.h"
#include "console/shell/view_neighbours.h"
#include "platform/ui.h"
#include "platform/ui_message_box.h"

namespace console {

namespace ui = platform::ui;

namespace {

class ViewHooks : public TargetOpsHooks, public ClipboardPasteHooks {
 public:
  bool ViewExists() override { return ui::IsWindow(ViewWindow()); }
  void SendToView(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (ViewExists()) ui::SendMsg(ViewWindow(), message, wParam, lParam);
  }
  void PostToView(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (ViewExists()) ui::PostMsg(ViewWindow(), message, wParam, lParam);
  }
  void PostToSideBar(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    const ui::WindowHandle bar = Panes().Get(Pane::SideBar);
    if (ui::IsWindow(bar)) ui::PostMsg(bar, message, wParam, lParam);
  }
  // The view works the mode out from its canvases' settings.
  void StartThreadWithViewMode(int32_t aquirerId) override {
    PostToView(msg::MsgStartThreadWithViewMode, static_cast<uintptr_t>(aquirerId), 0);
  }
  void TargetChanged(int32_t targetId) override { PostToView(msg::MsgTargetChanged, 0, targetId); }
  void RefreshDevicesForTarget(int32_t targetId) override {
    config::ConsoleModel &m = config::Model();
    elements::RefreshDevicesForTarget(m.Elements, m.Targets, targetId, [&m](int32_t) {
      if (m.Workspaces.ShownCanvas != nullptr) m.Workspaces.ShownCanvas->update();
    });
  }
};

ViewHooks &hooks() {
  static ViewHooks h;
  return h;
}

}  // namespace

TargetOpsHooks &ViewTargetOpsHooks() { return hooks(); }
ClipboardPasteHooks &ViewClipboardHooks() { return hooks(); }

std::vector<int32_t> ChangeDeviceAlarmsHost(QWidget *owner, const std::string &host, int32_t element,
                                            uintptr_t wParam) {
  config::ConsoleModel &m = config::Model();
  const config::ElementSlot *device = m.Elements.Slot(element);
  if (device == nullptr || device->Runtime == nullptr || device->Runtime->TargetIds.empty()) return {};
  ui::MessageBoxOptions box;
  box.owner = owner;
  box.caption = "Warning";
  box.text = "There are alarms attached to this Device.<br>Would you like to update the alarms with the new host info?";
  box.style = ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION;
  box.html = true;
  box.checkText = "Do not ask this again, repeat the selected operation (except Cancel).";
  if (ui::AskWithDoNotAsk("MsgBoxChangeAlarmsHost", box, ui::DoNotAsk::RememberAnswer) != ui::IDYES) return {};
  return MoveDeviceAlarmsToHost(m, hooks(), host, element, wParam);
}

}  // namespace console
