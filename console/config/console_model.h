// The console's model tables: its working copy of the monitoring definition,
// shared by every window of the console and filled and written back by the
// configuration store.
//
// There is one ConsoleModel per console process (Model()); every table is
// read and written on the user-interface thread without locks. The console's
// pipe thread hands what it has for the tables (an alarm condition, an agent
// that came online) to that thread (PipeWindows::RunOnUiThread), since a
// reload reallocates them. Canvas objects and
// windows the tables point to are opaque here: a window is the 32-bit id the
// platform's window layer assigns (0 none), a canvas a pointer the view owns.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "console/config/element_table.h"
#include "console/config/target_table.h"
#include "core/sample_value.h"

class CWorkspace;  // the canvas of one workspace (console/canvas)

namespace config {

using WindowId = uint32_t;

// A graph slot; the slot index is the graph id. The stored form (344 bytes,
// layout and export files, the "Graph%i..." values) is the graph store's.
struct GraphRecord {
  WindowId FrameWindow = 0;  // run time only
  WindowId PlotWindow = 0;   // run time only
  int32_t GraphID = -1;      // -1: free slot
  int32_t Workspace = 0;
  float XScale = 0.0f;
  float YScale = 0.0f;
  SampleValueStruct YMax{};
  SampleValueStruct YMin{};
  uint8_t YMaxAuto = 0;
  uint8_t YMinAuto = 0;
  uint8_t ShowTitle = 0;
  std::array<char, 255> Name{};
  ElementRect Rect;
  uint32_t WinBackColor = 0;
  uint32_t BackColor = 0;
  uint8_t Scales = 0;  // 0 None, 1 Indicator, 2 Full, 3 Full & Gridlines
  uint8_t Mode = 0;    // 0 active refresh rate ... 4 18-hour rate
};

// The largest graph id the store takes: a graph's id is its slot in the
// graph table, so an id beyond this (a damaged "GraphIDs" or layout file)
// would size the table to gigabytes. Loaders refuse such ids.
inline constexpr int32_t kMaxGraphId = 0xFFFF;

struct GraphTable {
  std::vector<GraphRecord> Slots;
  int32_t InUse = 0;  // number of graphs in use
  int32_t SlotCount() const { return static_cast<int32_t>(Slots.size()); }
  // Adds n free slots, keeping the existing ones.
  void Grow(int32_t n);
};

struct MapReference {
  int32_t PointX = -1, PointY = -1;  // workspace units; (-1, -1) not set
  SampleValueStruct Coord{};         // coordinate pair: longitude, latitude
};

struct TrackerBarInfo {
  int32_t TrackedElement = -1;
  uint8_t DisplayBits = 255;
  int32_t HideUntracked = 0;
};

// One open workspace, in tab order.
struct WorkspaceEntry {
  CWorkspace *Canvas = nullptr;  // owned by the view
  WindowId Window = 0;
  int32_t Number = 0;
  double Scale = 1.0;
  int32_t ScaleType = 2;  // 1 fixed, 2 to width, 3 to height, 4 zoom in, 5 zoom out
  double ScaleOld = 1.0;
  std::array<MapReference, 2> MapRef{};
  int32_t MapOffsetX = 0, MapOffsetY = 0;
  double MapScaleX = 0.0, MapScaleY = 0.0;
  TrackerBarInfo TrackerBar;
};

struct WorkspaceTable {
  std::vector<WorkspaceEntry> Entries;
  int32_t ShownIndex = 0;
  int32_t ShownNumber = -1;  // -1 while none is shown
  WindowId ShownCanvasWindow = 0;
  CWorkspace *ShownCanvas = nullptr;
  int32_t Count() const { return static_cast<int32_t>(Entries.size()); }
};

// Front-end action parts by type.
inline constexpr uint32_t kNoColor = 0xFFFFFFFFu;  // -1: nothing drawn in that state
struct LinesAction {
  uint32_t WarningColor = kNoColor, CriticalColor = kNoColor, UnknownColor = kNoColor, OkColor = kNoColor;
  std::vector<PickedPoint> Points;
};
struct HostCircleAction {
  uint32_t WarningColor = kNoColor, CriticalColor = kNoColor, UnknownColor = kNoColor, OkColor = kNoColor;
};
struct SoundAction {
  std::string WarningSnd, CriticalSnd, UnknownSnd, OkSnd;  // empty: none
};
struct TextState {
  uint32_t FillColor = 0;
  uint32_t BorderColor = 0;
  uint8_t Align = 0;
  uint8_t Hide = 0;
  std::string Text;
};
struct TextAction {
  ElementRect Rect;
  std::array<TextState, 4> States{};  // Warning, Critical, Unknown, Ok
};

struct NotificGraphicEntry {
  int32_t Id = 0;
  int32_t Type = -1;  // -1 new, 0 Lines, 1 Host Circle, 2 Sound, 3 Text
  int32_t Workspace = 0;
  std::string Name;
  std::variant<std::monostate, LinesAction, HostCircleAction, SoundAction, TextAction> Data;
};

struct NotificGraphicTable {
  std::vector<NotificGraphicEntry> Entries;
  int32_t Count() const { return static_cast<int32_t>(Entries.size()); }
};

// Back-end actions: ids and names, parallel, in list order.
struct NotificationList {
  std::vector<int32_t> Ids;
  std::vector<std::string> Names;
  int32_t Count() const { return static_cast<int32_t>(Ids.size()); }
};

// The single-target clipboard: at most one record with its own action list.
struct TargetClipboard {
  std::vector<TargetRecord> Entries;
  int32_t Count() const { return static_cast<int32_t>(Entries.size()); }
};

struct ConsoleModel {
  WorkspaceTable Workspaces;
  GraphTable Graphs;
  ElementTable Elements;
  TargetTable Targets;
  NotificGraphicTable NotificGraphics;
  NotificationList Notifications;
  TargetClipboard Clipboard;
  std::vector<std::string> FontNameList;
};

// The console's model (process-wide).
ConsoleModel &Model();

// The index of the front-end action with this id, -1 when none.
int32_t FindNotificGraphicIndex(const NotificGraphicTable &table, int32_t actionId);

// The lowest id from 0 up that no front-end action of the table uses.
int32_t AllocateNotificGraphicId(const NotificGraphicTable &table);

// The lowest id from 0 up not in "NotificationIDs" (Notifications key). -1
// when the key cannot be opened or the list fails the size test.
int32_t AllocateNotificationId();

// The lowest slot below the table's slot count not in "GraphIDs"; when every
// slot is listed the table grows by 100 slots and the first new one (the old
// slot count) is returned. -1 when the key cannot be opened or the list fails
// the size test.
int32_t AllocateGraphSlot(GraphTable &table);
// True when "GraphIDs" lists the slot (or the list cannot be read).
bool GraphListed(int32_t slot);
// Up to n free slots by the same rule; when fewer were found the table grows
// by (missing + 100) slots and consecutive new slots from the old slot count
// are handed out. The number appended to `out` (n), or -1 as above.
int32_t AllocateGraphSlots(GraphTable &table, int32_t n, std::vector<int32_t> &out);

}  // namespace config
