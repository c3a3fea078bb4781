#include "console/shell/view_logic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "console/elements/device_state.h"
#include "console/shell/console_messages.h"
#include "platform/text.h"

namespace console {

namespace {

using enum Pane;

const std::vector<FanOut> &fanOuts() {
  using namespace msg;
  static const std::vector<FanOut> table = {
      {MsgTargetAdded, Delivery::Post, Params::ZeroAndLParam, {BottomBar, AlarmList, TargetList}},
      {MsgActionGridChanged, Delivery::Post, Params::AsReceived, {SideBar}},
      {MsgTargetsDeleted, Delivery::Post, Params::ZeroAndLParam, {BottomBar, SideBar, AlarmList, TargetList}},
      {MsgTargetListChanged, Delivery::Send, Params::AsReceived, {BottomBar, SideBar, AlarmList}},
      {MsgTargetListUpdated, Delivery::Send, Params::AsReceived, {AlarmList, SideBar, BottomBar}},
      {MsgTargetRemoved, Delivery::Post, Params::ZeroAndLParam, {BottomBar, SideBar, AlarmList, TargetList}},
      {MsgTargetChanged, Delivery::Post, Params::AsReceived, {BottomBar, SideBar, AlarmList, TargetList, Logs}},
      {MsgElementChanged, Delivery::Post, Params::MinusOneAndLParam, {SideBar}},
      {MsgWorkspaceRenamed, Delivery::Post, Params::Zeros, {BottomBar, SideBar, TargetList, AlarmList, Logs}, true},
      {MsgActionsChanged, Delivery::Post, Params::AsReceived, {AlarmList, SideBar, BottomBar}},
      {MsgTargetTypeChanged, Delivery::Post, Params::AsReceived, {SideBar, AlarmList}},
  };
  return table;
}

}  // namespace

std::string PathProblem(std::string_view path) {
  constexpr size_t kMaxPathBytes = 4095, kMaxNameBytes = 255;
  const std::string quoted = "'" + std::string(path.substr(0, std::min<size_t>(path.size(), 300))) +
                             (path.size() > 300 ? "...'" : "'");
  if (path.find('\0') != std::string_view::npos) return "The path " + quoted + " holds a NUL character.";
  if (path.size() > kMaxPathBytes)
    return "The path " + quoted + " is longer than the system allows (" + std::to_string(kMaxPathBytes) +
           " characters).";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end - start > kMaxNameBytes)
      return "The path " + quoted + " holds a name longer than the system allows (" + std::to_string(kMaxNameBytes) +
             " characters).";
    start = end + 1;
  }
  return {};
}

std::string HandOffForm(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::string(path);
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) return std::string(path);
  return absolute.lexically_normal().string();
}

const FanOut *FanOutFor(uint32_t number) {
  for (const FanOut &f : fanOuts())
    if (f.Number == number) return &f;
  return nullptr;
}

std::pair<uintptr_t, intptr_t> FanOutParams(const FanOut &fan, uintptr_t wParam, intptr_t lParam) {
  switch (fan.Carry) {
    case Params::AsReceived: return {wParam, lParam};
    case Params::ZeroAndLParam: return {0, lParam};
    case Params::MinusOneAndLParam: return {static_cast<uintptr_t>(-1), lParam};
    case Params::Zeros: return {0, 0};
  }
  return {wParam, lParam};
}

PathAction ActionForPath(std::string_view path) {
  size_t dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot);
  if (ext == ".ktd") return PathAction::OpenLayout;
  if (ext == ".kte") return PathAction::ImportWorkspace;
  return PathAction::None;
}

std::string ToolHostText(std::string_view ip, std::string_view fqdn) {
  return std::string(!ip.empty() ? ip : fqdn);
}

std::string TabTitle(std::string_view storedTitle, int32_t number) {
  std::string title = config::CutWorkspaceTitle(storedTitle);
  if (title.empty()) title = "Untitled " + std::to_string(number);
  return title;
}

std::string StoredTitle(std::string_view tabText) {
  return config::CutWorkspaceTitle(tabText);
}

bool DeviceForChangedTarget(const config::ConsoleModel &model, int32_t targetId, int32_t &device) {
  device = -1;
  int32_t index = -1;
  if (!config::TargetIdToIndex(model.Targets, targetId, index)) return false;
  const config::TargetRecord &target = model.Targets.Records[static_cast<size_t>(index)];
  if (target.GraphId != -1) return true;
  std::string host(target.Host.data(), strnlen(target.Host.data(), target.Host.size()));
  for (int32_t i = 0; i < model.Elements.SlotCount(); ++i) {
    const config::ElementSlot *e = model.Elements.Slot(i);
    if (e == nullptr || e->Type != config::kElementDevice || e->Workspace != model.Workspaces.ShownNumber) continue;
    if (elements::DeviceHasHost(*e, host)) {
      device = i;
      break;
    }
  }
  return true;
}

IdlePulse::Posts IdlePulse::Step(const Windows &w) {
  Posts out;
  if (counter_ == 10) {
    if (w.AlarmList) out.RefreshLists.push_back(Pane::AlarmList);
    if (w.TargetList) out.RefreshLists.push_back(Pane::TargetList);
    if (w.SideBar) out.RefreshLists.push_back(Pane::SideBar);
  }
  if (w.BottomBar) {
    if (counter_ == 10) {
      out.RefreshLists.push_back(Pane::BottomBar);
      counter_ = 0;
    } else {
      ++counter_;
    }
  }
  // The view's post reads the counter after the bottom bar's step.
  out.CursorPosition = w.View && counter_ == 10;
  return out;
}

StartupBounds ReadStartupBounds() {
  StartupBounds b;
  if (const char *v = std::getenv("KELTRANE_AQUIRER_WAIT_MS"); v != nullptr && *v != '\0') {
    long ms = std::strtol(v, nullptr, 10);
    if (ms > 0) {
      b.ConnectBackMs = static_cast<int>(ms);
      b.ClientPipeTries = static_cast<int>((ms + 999) / 1000);
    }
  }
  return b;
}

int32_t LowestFreeNumber(const std::vector<int32_t> &numbers) {
  int32_t n = 0;
  while (std::find(numbers.begin(), numbers.end(), n) != numbers.end()) ++n;
  return n;
}

}  // namespace console
