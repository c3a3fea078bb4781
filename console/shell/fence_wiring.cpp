#include "console/shell/fence_wiring.h"

#include <cmath>

#include "console/canvas/workspace.h"
#include "console/config/target_table.h"
#include "console/fence/fence_wizards.h"
#include "console/messages/canvas_messages.h"
#include "console/shell/target_ops_ui.h"
#include "core/app_state.h"
#include "platform/ui.h"

namespace console {
namespace {

namespace ui = platform::ui;

constexpr int32_t kDeviceSide = 85;

class ShellFence : public fence::FenceConsole {
 public:
  config::ConsoleModel &Model() override { return config::Model(); }
  int32_t ShownWorkspace() override { return config::Model().Workspaces.ShownNumber; }
  std::string BackgroundPicture() override {
    CWorkspace *c = canvas();
    return c != nullptr ? c->CanvasSettings().BackgroundPicture : std::string();
  }
  int32_t BackgroundStretch() override {
    CWorkspace *c = canvas();
    return c != nullptr ? c->CanvasSettings().BackgroundStretch : 0;
  }
  config::ElementRect BackgroundRect() override {
    CWorkspace *c = canvas();
    if (c == nullptr) return {};
    return {0, 0, c->CanvasSettings().SizeX, c->CanvasSettings().SizeY};
  }
  // The controller's device: the shown workspace's defaults for devices, a
  // circle, the community as its head text, "TMS" under it and the
  // controller's picture.
  int32_t AddControllerDevice(const config::ElementRect &rect, const std::string &address,
                              const std::string &community) override {
    CWorkspace *c = canvas();
    config::ElementDefaults d;
    d.Workspace = config::Model().Workspaces.ShownNumber;
    if (c != nullptr) {
      d.HostBorderColor = c->CanvasSettings().DefaultHostBorderColor;
      d.HostFillColor = c->CanvasSettings().DefaultHostFillColor;
    }
    config::NewElementTexts texts;
    texts.IP = address.c_str();
    texts.Community = community.c_str();
    texts.DetailText = "TMS";
    texts.Picture = "LogoHarvik";
    const int32_t index = config::Model().Elements.AddElement(config::kElementDevice, rect, texts, 2, d);
    config::Model().Elements.CommitElement(index, 1);
    if (c != nullptr) c->update();
    return index;
  }
  void SelectElement(int32_t index) override {
    CWorkspace *c = canvas();
    if (c != nullptr) ui::PostMsg(c->Window(), msg::MsgSelectItem, static_cast<uintptr_t>(-1), index);
  }
  std::string HomePath() override { return ktcore::state().homePath; }

  bool ViewExists() override { return ViewTargetOpsHooks().ViewExists(); }
  void SendToView(uint32_t m, uintptr_t w, intptr_t l) override { ViewTargetOpsHooks().SendToView(m, w, l); }
  void PostToView(uint32_t m, uintptr_t w, intptr_t l) override { ViewTargetOpsHooks().PostToView(m, w, l); }
  void PostToSideBar(uint32_t m, uintptr_t w, intptr_t l) override { ViewTargetOpsHooks().PostToSideBar(m, w, l); }
  void StartThreadWithViewMode(int32_t a) override { ViewTargetOpsHooks().StartThreadWithViewMode(a); }

 private:
  static CWorkspace *canvas() { return config::Model().Workspaces.ShownCanvas; }
};

}  // namespace

fence::FenceConsole &ShellFenceConsole() {
  static ShellFence console;
  return console;
}

config::ElementRect DeviceRectAt(int32_t clientX, int32_t clientY, int32_t scrollX, int32_t scrollY, double zoom) {
  const double z = zoom > 0 ? zoom : 1.0;
  const int32_t x = static_cast<int32_t>(std::lround((clientX + scrollX) / z));
  const int32_t y = static_cast<int32_t>(std::lround((clientY + scrollY) / z));
  return {x, y, x + kDeviceSide, y + kDeviceSide};
}

int RunAddControllerWizard(QWidget *owner, std::optional<config::ElementRect> deviceRect) {
  fence::WizHarvikAddTMS wizard(owner, ShellFenceConsole(), deviceRect);
  const int result = wizard.exec();
  if (CWorkspace *c = config::Model().Workspaces.ShownCanvas) c->update();
  return result;
}

int RunAddEnergizerWizard(QWidget *owner, const std::string &caption, const std::string &address) {
  fence::WizHarvikEnergizerAdd wizard(owner, ShellFenceConsole(), caption, address);
  const int result = wizard.exec();
  if (CWorkspace *c = config::Model().Workspaces.ShownCanvas) c->update();
  return result;
}

int RunFenceAlarmEditWizard(QWidget *owner, int32_t targetId) {
  int32_t index = -1;
  if (!config::TargetIdToIndex(config::Model().Targets, targetId, index)) return 0;
  const config::TargetRecord &t = config::Model().Targets.Records[static_cast<size_t>(index)];
  fence::WizHarvikTargetAddEdit wizard(owner, ShellFenceConsole(), targetId, std::to_string(t.Workspace),
                                       std::string(config::TextOf(t.Host)));
  return wizard.exec();
}

}  // namespace console
