// The console's element-level operations on the shown workspace: element
// and graph rectangles in canvas pixels, the element under a point,
// selecting, moving and deleting elements (a device with its alarms), the
// in-place text editor hooks, the workspace's map calibration and tracker
// step, and the console's side of device state (alarm notifications, target
// removal, front-end action states, host communities).
//
// ElementOps works on the console's model tables (console/config) and
// reaches windows through ElementWindows; it writes the store through the
// configuration store's writers and announces every stored change to the
// aquirer app (item dirty). It runs on the console's user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/config/console_model.h"
#include "console/elements/device_state.h"
#include "console/elements/element_geometry.h"
#include "console/elements/element_windows.h"
#include "console/elements/map_coordinates.h"
#include "console/elements/target_states.h"
#include "core/alarm.h"

namespace elements {

// The do-not-ask setting of the alarm question on deleting a device: bit 0
// set = do not ask, bit 1 = the remembered answer was Yes.
inline constexpr const char *kMsgBoxDeviceTargetDel = "MsgBoxDeviceTargetDel";

class ElementOps {
 public:
  ElementOps(config::ConsoleModel &model, ElementWindows &windows, TargetStates &states = CoreTargetStates());

  // Takes its hook off the element table when it installed it.
  ~ElementOps();
  ElementOps(const ElementOps &) = delete;
  ElementOps &operator=(const ElementOps &) = delete;

  // Makes committing a device build its runtime through BuildDeviceRuntime.
  void InstallElementTableHooks();

  // The shown workspace's zoom (1.0 while none is shown).
  double ShownZoom() const;

  // Rectangles of element `index` in pixels: zoomed; zoomed and moved by
  // (-x, -y); zoomed and moved by minus the shown canvas's scroll position.
  // An empty rectangle for an index the table does not hold.
  ElementRect GetElementZoomRect(int32_t index) const;
  void GetElementZoomBounds(int32_t index, int32_t &left, int32_t &top, int32_t &right, int32_t &bottom) const;
  ElementRect GetElementClientRect(int32_t index, int32_t x, int32_t y) const;
  ElementRect GetElementViewRect(int32_t index) const;
  // A pixel rectangle back in workspace units (shown zoom, truncated).
  ElementRect UnzoomElementRect(ElementRect rect) const;

  // Invalidates the element's pixels, 1 pixel wider on every side, in
  // `window` when the element lies on the shown workspace.
  void InvalidateElement(int32_t index, uint32_t window);
  // The first element of the shown workspace, in table order, under the
  // point (client pixels, or screen pixels with `screen`) plus the offsets
  // (the caller's scroll position); -1 when none.
  int32_t HitTestElement(int32_t x, int32_t y, int32_t xOffset, int32_t yOffset, bool screen);
  // Focuses the element on the shown canvas, tells the side bar, and opens
  // the text editor of a text element. Nothing when it is focused already.
  void SelectElement(int32_t index);

  // A rectangle dragged in canvas pixels (with the scroll position it was
  // dragged at) becomes the element's or graph's rectangle in workspace
  // units, rounded; when that changes it, the four values are written and
  // announced, and a graph's window moves to the rounded pixel rectangle.
  void SetElementRect(int32_t index, const FloatRect &rect, int32_t scrollX, int32_t scrollY);
  void SetGraphRect(int32_t graphId, const FloatRect &rect, int32_t scrollX, int32_t scrollY);

  // Deletes an element (an index outside the table or a free slot is
  // ignored). A device with alarm targets asks whether to delete them too
  // (`ask` 1, honouring the do-not-ask setting) or follows `deleteAlarms`.
  // The slot is freed and stored free, the canvas and side bar are told, and
  // the element is announced.
  void DeleteElement(int32_t index, int recordUndo, int deselect, int ask, int deleteAlarms);
  // The question's texts.
  static std::string DeleteAlarmsQuestion(int32_t alarmCount);
  static const char *const kQuestionTitle;
  static const char *const kDoNotAskText;

  // The in-place text editor of a text element.
  void OpenTextEditor(int32_t index);
  int CloseTextEditor();
  void RepositionTextEditor();
  // 0 with the editor's selection; 1 with both -1 when no editor is open.
  int GetTextEditorSelection(int32_t &start, int32_t &end);

  // Map calibration of workspace entry `workspaceIndex` from its two
  // reference points (an uncalibrated map holds 0 in all four fields).
  void ComputeWorkspaceMapScale(int32_t workspaceIndex);
  // 1 when both reference points are set and give a calibration, else 0.
  int HasMapCalibration(int32_t workspaceIndex) const;
  // The once-a-second tracker step of a workspace (moved devices are
  // invalidated in the shown canvas window before and after). Result 0.
  int UpdateTrackerElements(int32_t workspaceIndex, int32_t workspaceNumber);
  int MoveDeviceToCoordinate(int32_t index, int32_t workspaceIndex, const SampleValueStruct &position);

  // Device state with the console's tables (see device_state.h); the
  // devices whose state changed are invalidated in the shown canvas window.
  void BuildDeviceRuntime(int32_t index);
  void ApplyAlarmStateToDevices(const AlarmNotificationStruct &notification);
  int DetachTargetFromDevices(int32_t targetId, int32_t element);
  int RefreshDevicesForTarget(int32_t targetId);
  void RefreshLastConditions();
  int ComputeFrontEndActionStates(int32_t workspaceNumber, std::vector<int32_t> &states) const;
  // The first enabled Host Circle front-end action of the target's list (its
  // table index), -1 when none or the id is unknown.
  int32_t FindHostCircleAction(int32_t targetId) const;
  // Takes an alarm target off its graphs, its devices and its aquirer, then
  // tells the view. Result 0 (also for an unknown id, which is left alone).
  // `quiet`: the aquirer app is not asked to restart or stop the aquirer (a
  // caller removing several targets asks once per aquirer itself).
  int RemoveTargetFromGraphs(int32_t targetId, bool quiet = false);
  // The SNMP community known for a host (at most 255 characters): 0 found,
  // 1 none or an empty host. `out` is set whenever the host is not empty.
  int GetHostCommunity(std::string_view host, std::string &out) const;

 private:
  config::ElementSlot *usedSlot(int32_t index);
  const config::ElementSlot *usedSlot(int32_t index) const;
  ElementRect zoomed(const ElementRect &rect) const;
  MapCalibration calibrationOf(int32_t workspaceIndex) const;
  ElementChanged invalidator();
  bool canvasShown() const { return model_.Workspaces.ShownCanvasWindow != 0; }

  config::ConsoleModel &model_;
  bool tableHooked_ = false;
  ElementWindows &windows_;
  TargetStates &states_;
};

}  // namespace elements
