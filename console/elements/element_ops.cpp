#include "console/elements/element_ops.h"

#include <algorithm>

#include "console/config/app_settings.h"
#include "console/config/aquirer_lists.h"
#include "console/config/config_keys.h"
#include "console/config/graph_store.h"
#include "console/config/store_services.h"
#include "console/elements/tracked_devices.h"
#include "platform/text.h"

namespace elements {

namespace {

void signalElement(int32_t index) {
  if (config::AquirerSignals *signals = config::storeServices().Signals) {
    config::ItemDirtyChange change;
    change.ElementIndex = index;
    signals->SignalItemDirty(change);
  }
}

void signalGraph(int32_t graphId) {
  if (config::AquirerSignals *signals = config::storeServices().Signals) {
    config::ItemDirtyChange change;
    change.GraphId = graphId;
    signals->SignalItemDirty(change);
  }
}

ElementRect inflated(ElementRect r, int32_t by) { return {r.Left - by, r.Top - by, r.Right + by, r.Bottom + by}; }

MapRefPoint refPoint(const config::MapReference &ref) {
  MapRefPoint p;
  p.X = ref.PointX;
  p.Y = ref.PointY;
  p.Coord = ref.Coord;
  return p;
}

// The front-end action type of a Host Circle.
constexpr int32_t kActionHostCircle = 1;
// The longest community GetHostCommunity hands out (its buffer holds 256 bytes).
constexpr size_t kCommunityMax = 255;

}  // namespace

const char *const ElementOps::kQuestionTitle = "Note";
const char *const ElementOps::kDoNotAskText = "Do not ask this again, repeat the selected operation.";

ElementOps::ElementOps(config::ConsoleModel &model, ElementWindows &windows, TargetStates &states)
    : model_(model), windows_(windows), states_(states) {}

ElementOps::~ElementOps() {
  // The table outlives these operations (it is the console's model): a
  // later commit must not call into them.
  if (tableHooked_) model_.Elements.BuildDeviceRuntime = nullptr;
}

void ElementOps::InstallElementTableHooks() {
  model_.Elements.BuildDeviceRuntime = [this](int32_t index, config::ElementSlot &) { BuildDeviceRuntime(index); };
  tableHooked_ = true;
}

double ElementOps::ShownZoom() const {
  const config::WorkspaceTable &w = model_.Workspaces;
  if (w.ShownIndex < 0 || w.ShownIndex >= w.Count()) return 1.0;
  return w.Entries[static_cast<size_t>(w.ShownIndex)].Scale;
}

config::ElementSlot *ElementOps::usedSlot(int32_t index) {
  if (index < 0 || index >= model_.Elements.UsedBound()) return nullptr;
  config::ElementSlot *s = model_.Elements.Slot(index);
  return s == nullptr || s->IsFree() ? nullptr : s;
}

const config::ElementSlot *ElementOps::usedSlot(int32_t index) const {
  if (index < 0 || index >= model_.Elements.UsedBound()) return nullptr;
  const config::ElementSlot *s = model_.Elements.Slot(index);
  return s == nullptr || s->IsFree() ? nullptr : s;
}

ElementRect ElementOps::zoomed(const ElementRect &rect) const { return ZoomScrollRect(rect, 0, 0, ShownZoom()); }

ElementRect ElementOps::GetElementZoomRect(int32_t index) const {
  const config::ElementSlot *s = model_.Elements.Slot(index);
  return s == nullptr ? ElementRect{} : zoomed(s->Rect);
}

void ElementOps::GetElementZoomBounds(int32_t index, int32_t &left, int32_t &top, int32_t &right,
                                      int32_t &bottom) const {
  const ElementRect r = GetElementZoomRect(index);
  left = r.Left;
  top = r.Top;
  right = r.Right;
  bottom = r.Bottom;
}

ElementRect ElementOps::GetElementClientRect(int32_t index, int32_t x, int32_t y) const {
  const ElementRect r = GetElementZoomRect(index);
  return {r.Left - x, r.Top - y, r.Right - x, r.Bottom - y};
}

ElementRect ElementOps::GetElementViewRect(int32_t index) const {
  const Point scroll = windows_.ScrollPosition();
  return GetElementClientRect(index, scroll.X, scroll.Y);
}

ElementRect ElementOps::UnzoomElementRect(ElementRect rect) const { return UnzoomRect(rect, ShownZoom()); }

void ElementOps::InvalidateElement(int32_t index, uint32_t window) {
  const config::ElementSlot *s = model_.Elements.Slot(index);
  if (s == nullptr || s->Workspace != model_.Workspaces.ShownNumber) return;
  const Point scroll = windows_.ScrollPosition();
  ElementRect r = s->Rect;
  ScaleOffsetRect(r, static_cast<float>(ShownZoom()), -scroll.X, -scroll.Y);
  windows_.InvalidateRect(window, inflated(r, 1));
}

int32_t ElementOps::HitTestElement(int32_t x, int32_t y, int32_t xOffset, int32_t yOffset, bool screen) {
  Point p{x, y};
  if (screen) p = windows_.ScreenToClient(p);
  p.X += xOffset;
  p.Y += yOffset;
  const float zoom = static_cast<float>(ShownZoom());
  for (int32_t i = 0; i < model_.Elements.UsedBound(); ++i) {
    const config::ElementSlot &s = *model_.Elements.Slot(i);
    if (s.IsFree() || s.Workspace != model_.Workspaces.ShownNumber) continue;
    if (ElementHit(s, zoom, p)) return i;
  }
  return -1;
}

void ElementOps::SelectElement(int32_t index) {
  const config::ElementSlot *s = usedSlot(index);
  if (s == nullptr || windows_.FocusedElement() == index) return;
  InvalidateElement(index, model_.Workspaces.ShownCanvasWindow);
  windows_.SetFocusedElement(index);
  windows_.SideBarSelectionChanged(index);
  if (s->Type == config::kElementText) OpenTextEditor(index);
}

void ElementOps::SetElementRect(int32_t index, const FloatRect &rect, int32_t scrollX, int32_t scrollY) {
  config::ElementSlot *s = usedSlot(index);
  if (s == nullptr) return;
  const FloatRect units =
      UnzoomFloatRect(OffsetFloatRect(rect, static_cast<float>(scrollX), static_cast<float>(scrollY)), ShownZoom());
  const ElementRect rounded = FloatRectToRect(units);
  // Only a change of the rounded rectangle is stored: one that rounds back
  // to the stored one writes and announces nothing.
  if (rounded == s->Rect) return;
  s->Rect = rounded;
  config::KeyScope scope(nullptr, config::ConfigKeyPaths::Current, true);
  if (scope.valid()) config::WriteElementRect(scope.key(), index, rounded);
  signalElement(index);
}

void ElementOps::SetGraphRect(int32_t graphId, const FloatRect &rect, int32_t scrollX, int32_t scrollY) {
  if (graphId < 0 || graphId >= model_.Graphs.SlotCount()) return;
  config::GraphRecord &g = model_.Graphs.Slots[static_cast<size_t>(graphId)];
  if (g.GraphID == -1) return;
  const FloatRect units =
      UnzoomFloatRect(OffsetFloatRect(rect, static_cast<float>(scrollX), static_cast<float>(scrollY)), ShownZoom());
  const ElementRect rounded = FloatRectToRect(units);
  // Only a change of the rounded rectangle is stored: one that rounds back
  // to the stored one writes and announces nothing.
  if (rounded == g.Rect) return;
  g.Rect = rounded;
  config::KeyScope scope(nullptr, config::ConfigKeyPaths::Current, true);
  if (scope.valid()) config::WriteGraphRect(scope.key(), graphId, rounded.Left, rounded.Top, rounded.Right, rounded.Bottom);
  signalGraph(graphId);
  windows_.MoveGraphWindow(graphId, FloatRectToRect(rect));
}

std::string ElementOps::DeleteAlarmsQuestion(int32_t alarmCount) {
  return "There are Alarm/s (" + std::to_string(alarmCount) +
         ") attached to this Device.<br>Would you like these deleted as well?<br>'Yes' to delete all Alarms "
         "attached.";
}

void ElementOps::DeleteElement(int32_t index, int recordUndo, int deselect, int ask, int deleteAlarms) {
  config::ElementSlot *s = usedSlot(index);
  if (s == nullptr) return;
  if (s->Runtime && !s->Runtime->TargetIds.empty()) {
    bool removeAlarms = deleteAlarms != 0;
    if (ask == 1) {
      int32_t remembered = 0;
      config::ReadSettingDword(kMsgBoxDeviceTargetDel, remembered);
      if (remembered & 1) {
        removeAlarms = (remembered & 2) != 0;
      } else {
        const AlarmQuestionAnswer a = windows_.AskQuestion(
            DeleteAlarmsQuestion(static_cast<int32_t>(s->Runtime->TargetIds.size())), kQuestionTitle, kDoNotAskText);
        if (a.DoNotAskAgain) config::WriteSettingDword(kMsgBoxDeviceTargetDel, a.Yes ? 3 : 1);
        removeAlarms = a.Yes;
      }
    }
    if (removeAlarms) {
      // RemoveTargetFromGraphs changes the device's list: work from a copy.
      const std::vector<int32_t> ids = s->Runtime->TargetIds;
      for (auto it = ids.rbegin(); it != ids.rend(); ++it) RemoveTargetFromGraphs(*it);
    }
  }
  const Point scroll = windows_.ScrollPosition();
  ElementRect pixels = model_.Elements.Slot(index)->Rect;
  ScaleOffsetRect(pixels, static_cast<float>(ShownZoom()), -scroll.X, -scroll.Y);
  pixels = inflated(pixels, 1);
  windows_.SideBarElementDeleted(index);
  if (recordUndo == 1 && canvasShown()) windows_.RecordElementStep(index);
  model_.Elements.FreeElementSlot(index);
  config::SaveElementByIndex(model_.Elements, index);
  if (canvasShown()) {
    if (deselect == 1) windows_.DeselectElement(index);
    windows_.InvalidateRect(model_.Workspaces.ShownCanvasWindow, pixels);
  }
  signalElement(index);
}

void ElementOps::OpenTextEditor(int32_t index) {
  const config::ElementSlot *s = usedSlot(index);
  if (s == nullptr) return;
  TextEditorRequest r;
  r.Element = index;
  r.ViewRect = GetElementViewRect(index);
  const Point cursor = windows_.CursorPosition();
  r.Cursor = {cursor.X - r.ViewRect.Left, cursor.Y - r.ViewRect.Top};
  r.ResetTextToolBar = s->DetailText.empty();
  windows_.OpenTextEditor(r);
}

int ElementOps::CloseTextEditor() {
  if (windows_.TextEditorOpen()) windows_.CloseTextEditor();
  return 0;
}

void ElementOps::RepositionTextEditor() {
  if (!windows_.TextEditorOpen()) return;
  const int32_t index = windows_.TextEditorElement();
  if (usedSlot(index) == nullptr) return;
  windows_.MoveTextEditor(GetElementViewRect(index));
}

int ElementOps::GetTextEditorSelection(int32_t &start, int32_t &end) {
  if (!windows_.TextEditorOpen()) {
    start = end = -1;
    return 1;
  }
  windows_.TextEditorSelection(start, end);
  return 0;
}

MapCalibration ElementOps::calibrationOf(int32_t workspaceIndex) const {
  MapCalibration c;
  if (workspaceIndex < 0 || workspaceIndex >= model_.Workspaces.Count()) return c;
  const config::WorkspaceEntry &e = model_.Workspaces.Entries[static_cast<size_t>(workspaceIndex)];
  if (!HasMapCalibration(workspaceIndex)) return c;
  c.MapOffsetX = e.MapOffsetX;
  c.MapOffsetY = e.MapOffsetY;
  c.MapScaleX = e.MapScaleX;
  c.MapScaleY = e.MapScaleY;
  c.Valid = c.MapScaleX != 0 && c.MapScaleY != 0;
  return c;
}

void ElementOps::ComputeWorkspaceMapScale(int32_t workspaceIndex) {
  if (workspaceIndex < 0 || workspaceIndex >= model_.Workspaces.Count()) return;
  config::WorkspaceEntry &e = model_.Workspaces.Entries[static_cast<size_t>(workspaceIndex)];
  const MapCalibration c = ComputeMapCalibration(refPoint(e.MapRef[0]), refPoint(e.MapRef[1]));
  e.MapOffsetX = c.MapOffsetX;
  e.MapOffsetY = c.MapOffsetY;
  e.MapScaleX = c.MapScaleX;
  e.MapScaleY = c.MapScaleY;
}

int ElementOps::HasMapCalibration(int32_t workspaceIndex) const {
  if (workspaceIndex < 0 || workspaceIndex >= model_.Workspaces.Count()) return 0;
  const config::WorkspaceEntry &e = model_.Workspaces.Entries[static_cast<size_t>(workspaceIndex)];
  return ComputeMapCalibration(refPoint(e.MapRef[0]), refPoint(e.MapRef[1])).Valid ? 1 : 0;
}

ElementChanged ElementOps::invalidator() {
  return [this](int32_t i) { InvalidateElement(i, model_.Workspaces.ShownCanvasWindow); };
}

int ElementOps::UpdateTrackerElements(int32_t workspaceIndex, int32_t workspaceNumber) {
  elements::UpdateTrackerElements(model_.Elements, workspaceNumber, calibrationOf(workspaceIndex), states_,
                                  invalidator());
  return 0;
}

int ElementOps::MoveDeviceToCoordinate(int32_t index, int32_t workspaceIndex, const SampleValueStruct &position) {
  if (config::ElementSlot *s = usedSlot(index)) PlaceOnMap(calibrationOf(workspaceIndex), position, s->Rect);
  return 0;
}

void ElementOps::BuildDeviceRuntime(int32_t index) {
  config::ElementSlot *s = model_.Elements.Slot(index);
  if (s == nullptr || s->IsFree()) return;
  elements::BuildDeviceRuntime(model_.Targets, *s, states_);
  for (const config::WorkspaceEntry &e : model_.Workspaces.Entries) {
    if (!canvasShown()) break;
    if (e.Number == s->Workspace && e.Canvas != nullptr) windows_.GrowPageToInclude(e.Canvas, s->Rect);
  }
}

void ElementOps::ApplyAlarmStateToDevices(const AlarmNotificationStruct &notification) {
  elements::ApplyAlarmStateToDevices(model_.Elements, notification, invalidator());
}

int ElementOps::DetachTargetFromDevices(int32_t targetId, int32_t element) {
  return elements::DetachTargetFromDevices(model_.Elements, targetId, element, invalidator());
}

int ElementOps::RefreshDevicesForTarget(int32_t targetId) {
  return elements::RefreshDevicesForTarget(model_.Elements, model_.Targets, targetId, invalidator());
}

void ElementOps::RefreshLastConditions() { elements::RefreshLastConditions(model_.Targets, states_); }

int ElementOps::ComputeFrontEndActionStates(int32_t workspaceNumber, std::vector<int32_t> &states) const {
  const config::NotificGraphicTable &actions = model_.NotificGraphics;
  elements::ComputeFrontEndActionStates(
      model_.Targets, workspaceNumber, actions.Count(),
      [&actions](int32_t id) { return config::FindNotificGraphicIndex(actions, id); }, states);
  return 0;
}

int32_t ElementOps::FindHostCircleAction(int32_t targetId) const {
  int32_t index;
  if (!config::TargetIdToIndex(model_.Targets, targetId, index)) return -1;
  for (const config::TargetNotificationEntry &e : model_.Targets.Records[static_cast<size_t>(index)].Actions) {
    if (e.Kind != 0 || e.Enabled != 1) continue;
    const int32_t at = config::FindNotificGraphicIndex(model_.NotificGraphics, e.ActionId);
    if (at >= 0 && model_.NotificGraphics.Entries[static_cast<size_t>(at)].Type == kActionHostCircle) return at;
  }
  return -1;
}

int ElementOps::RemoveTargetFromGraphs(int32_t targetId, bool quiet) {
  int32_t index;
  if (!config::TargetIdToIndex(model_.Targets, targetId, index)) return 0;
  const int32_t workspace = model_.Targets.Records[static_cast<size_t>(index)].Workspace;
  std::vector<int32_t> graphs;
  for (int32_t g = 0; g < model_.Graphs.SlotCount(); ++g) {
    const config::GraphRecord &r = model_.Graphs.Slots[static_cast<size_t>(g)];
    if (r.GraphID != -1 && r.Workspace == workspace && r.PlotWindow != 0 && windows_.GraphShowsTarget(g, targetId))
      graphs.push_back(g);
  }
  DetachTargetFromDevices(targetId, -1);
  config::RemoveTargetFromThread(model_.Targets, targetId, quiet);
  for (int32_t g : graphs) windows_.RebuildGraphTargets(g);
  windows_.TargetRemoved(targetId);
  return 0;
}

int ElementOps::GetHostCommunity(std::string_view host, std::string &out) const {
  if (host.empty()) return 1;
  std::string found;
  const int r = FindHostCommunity(model_.Elements, model_.Targets, host, found);
  found.resize(platform::text::cutUtf8(found, kCommunityMax).size());
  out = found;
  return r;
}

}  // namespace elements
