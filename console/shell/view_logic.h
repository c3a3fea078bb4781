// What the console's view decides without widgets: where a received window
// message is fanned out, which file a path names, the host a tool opens, the
// tab titles, the idle pulse and the bounds of the start-up waits. The Qt
// view (ktr_view.h) acts on these answers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/config/console_model.h"
#include "console/config/workspace_store.h"

namespace console {

// The five windows the view passes messages on to.
enum class Pane { SideBar, BottomBar, AlarmList, TargetList, Logs };
inline constexpr size_t kPaneCount = 5;

enum class Delivery { Post, Send };
// What the passed-on message carries.
enum class Params {
  AsReceived,    // wParam and lParam unchanged
  ZeroAndLParam, // 0 and the received lParam (a target id)
  MinusOneAndLParam,  // -1 and the received lParam (an element index)
  Zeros,         // 0 and 0
};

struct FanOut {
  uint32_t Number = 0;
  Delivery How = Delivery::Post;
  Params Carry = Params::AsReceived;
  std::vector<Pane> To;  // in this order
  bool SkipSender = false;  // lParam names a window that gets nothing
};

// The fan-out of a message the view receives, or null when the view does not
// pass it on.
const FanOut *FanOutFor(uint32_t number);
// wParam and lParam of the passed-on message.
std::pair<uintptr_t, intptr_t> FanOutParams(const FanOut &fan, uintptr_t wParam, intptr_t lParam);

// What MsgOpenPathFile does with a path: by its extension, the text from the
// last "." on (the whole text without a "."), compared case-sensitively.
enum class PathAction { None, OpenLayout, ImportWorkspace };
PathAction ActionForPath(std::string_view path);

// Why a file path cannot be used ("" when it can): longer than the system
// takes (4095 bytes), a name in it longer than 255 bytes, or a NUL in it.
// Paths are never cut: a cut path names another file.
std::string PathProblem(std::string_view path);

// The path a second start hands to the running console: a relative path
// made absolute from the second start's own working folder.
std::string HandOffForm(std::string_view path);

// The host a tool opens for an element: its IP address when set, otherwise
// its FQDN ("" when both are empty: no tool opens).
std::string ToolHostText(std::string_view ip, std::string_view fqdn);

// Titles of workspaces: stored titles hold at most 29 characters; an empty
// one is shown as "Untitled <number>".
inline constexpr size_t kMaxWorkspaceTitle = config::kWorkspaceTitleMax;
std::string TabTitle(std::string_view storedTitle, int32_t number);
// The text written back for a tab's text (cut when it has 30 or more).
std::string StoredTitle(std::string_view tabText);

// The smallest workspace number from 0 up that `numbers` does not hold.
int32_t LowestFreeNumber(const std::vector<int32_t> &numbers);

// MsgTargetChanged: false when the target id is unknown (the message is
// then not passed on). Otherwise `device` is the element to refresh: for a
// target of no graph, the first device (slot order) on the shown workspace
// whose IP address or FQDN equals the target's (non-empty) host without regard
// to case;
// -1 when none or when the target belongs to a graph.
bool DeviceForChangedTarget(const config::ConsoleModel &model, int32_t targetId, int32_t &device);

// The application's idle pulse. Every call of the idle handler steps it with
// which windows exist and are visible; it answers whom to post to.
class IdlePulse {
 public:
  struct Windows {
    bool AlarmList = false, TargetList = false, SideBar = false, BottomBar = false;  // set and visible
    bool View = false;  // the view window exists
  };
  struct Posts {
    std::vector<Pane> RefreshLists;  // MsgRefreshLists (0, 0)
    bool CursorPosition = false;     // MsgUpdateCursorPosition to the view
  };
  Posts Step(const Windows &w);
  int32_t Counter() const { return counter_; }

 private:
  int32_t counter_ = 0;
};

// The bounds of the first show's waits on the aquirer app: the attempts to
// open the client pipe (one a second) and the wait for its connection back.
// The environment variable KELTRANE_AQUIRER_WAIT_MS, when set, replaces both
// (tests shorten them).
struct StartupBounds {
  int ClientPipeTries = 60;
  int ConnectBackMs = 60000;
};
StartupBounds ReadStartupBounds();

}  // namespace console
