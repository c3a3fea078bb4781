// A rich workspace for tests, pictures and the benchmark: a backbone line
// with drops, a cloud, marked-up texts, devices of every shape in every
// state, a front-end Lines action and a host circle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/config/console_model.h"
#include "console/config/workspace_store.h"
#include "console/render/element_render.h"

namespace canvas::testing {

inline constexpr int32_t kAlarmTarget = 6;

inline int32_t AddElement(config::ConsoleModel &m, config::ElementSlot slot) {
  int32_t i = m.Elements.AllocElementSlot();
  *m.Elements.Slot(i) = std::move(slot);
  m.Elements.CommitElement(i, 0);
  return i;
}

inline config::ElementSlot Slot(uint8_t type, int32_t workspace, config::ElementRect rect, uint8_t subType,
                                uint32_t color, uint32_t fill) {
  config::ElementSlot s;
  s.Type = type;
  s.Workspace = workspace;
  s.Rect = rect;
  s.SubType = subType;
  s.Color = color;
  s.FillColor = fill;
  return s;
}

inline config::ElementSlot Device(int32_t workspace, config::ElementRect rect, int shape, bool marks,
                                  const char *name, const char *ip, std::vector<int32_t> all,
                                  std::vector<int32_t> critical = {}, std::vector<int32_t> warning = {},
                                  std::vector<int32_t> unknown = {}) {
  config::ElementSlot s = Slot(config::kElementDevice, workspace, rect, uint8_t((shape << 2) | (marks ? 0 : 1)),
                               0x00804000, 0x00FFFFFF);
  s.FQDN = name;
  s.IP = ip;
  s.Runtime = std::make_unique<config::DeviceRuntime>();
  s.Runtime->TargetIds = std::move(all);
  s.Runtime->CriticalIds = std::move(critical);
  s.Runtime->WarningIds = std::move(warning);
  s.Runtime->UnknownIds = std::move(unknown);
  return s;
}

// Fills the model with workspace `number`'s entry, elements and actions;
// returns its stored record (page 900 x 600).
inline config::WorkspaceStoreRecord RichFixture(config::ConsoleModel &m, int32_t number) {
  config::WorkspaceEntry entry;
  entry.Number = number;
  entry.Scale = 1.0;
  entry.ScaleType = 1;
  m.Workspaces.Entries.push_back(entry);
  const uint32_t blue = 0x00C00000;
  AddElement(m, Slot(config::kElementLine, number, {60, 150, 840, 154}, 1, blue, 0));
  for (int x : {200, 450, 700}) AddElement(m, Slot(config::kElementLine, number, {x, 150, x + 3, 300}, 0, blue, 0));
  AddElement(m, Slot(config::kElementLine, number, {210, 456, 212, 456}, 1, 0x000080FF, 0));  // 0 units thick
  AddElement(m, Slot(config::kElementCloud, number, {330, 10, 570, 140}, 0, 0, 0x00C07B7B));
  config::ElementSlot title = Slot(config::kElementText, number, {20, 20, 300, 80}, 1 | 4, 0, 0x00FFFFFF);
  title.DetailText = "<b>Core network</b><br><font color=#C00000 size=12>Building 7, floor 2</font>";
  AddElement(m, std::move(title));
  config::ElementSlot note = Slot(config::kElementText, number, {620, 20, 880, 110}, 0, 0, 0x00E0FFFF);
  note.DetailText =
      "<font face=\"Courier New\" size=11>centred text that wraps across the box</font> <i>and italics</i>";
  AddElement(m, std::move(note));
  config::ElementSlot right = Slot(config::kElementText, number, {620, 540, 880, 590}, 2 | 4, 0x00808080, 0x00FFFFFF);
  right.DetailText = "right <u>aligned</u>";
  AddElement(m, std::move(right));
  AddElement(m, Device(number, {150, 300, 250, 370}, 1, true, "router-1", "10.0.0.1", {1, 2, 3, 4, 5}, {1}, {2, 3}));
  AddElement(m, Device(number, {400, 300, 500, 370}, 0, true, "", "10.20.30.40", {kAlarmTarget, 7}));
  AddElement(m, Device(number, {640, 300, 760, 400}, 2, true, "ACCESS-SWITCH-BUILDING-7", "", {8}, {}, {}, {8}));
  AddElement(m, Device(number, {150, 420, 270, 540}, 3, true, "db-server", "", {9, 10}, {9}));
  AddElement(m, Device(number, {450, 460, 500, 500}, 4, false, "gps-tracker", "", {}));
  AddElement(m, Device(number, {600, 430, 720, 500}, 1, false, "printer", "", {}));

  config::NotificGraphicEntry lines;
  lines.Workspace = number;
  lines.Type = 0;
  config::LinesAction la;
  la.CriticalColor = 0x000000FF;
  la.Points = {{60, 570}, {300, 570}, {300, 595}};
  lines.Data = la;
  m.NotificGraphics.Entries.push_back(lines);
  config::NotificGraphicEntry circle;
  circle.Workspace = number;
  circle.Type = 1;
  config::HostCircleAction ca;
  ca.CriticalColor = 0x000000FF;
  ca.OkColor = 0x0000C000;
  circle.Data = ca;
  m.NotificGraphics.Entries.push_back(circle);

  config::WorkspaceStoreRecord r;
  config::SetText(r.Title, "Rich fixture");
  r.Color = 0x00FAF2EB;
  r.SizeX = 900;
  r.SizeY = 600;
  r.SettingFocusColor = 0x0000FF00;
  r.SettingFlashColor = 0x00FFFFFF;
  config::SetText(r.SettingDeviceFont, "Tahoma");
  r.SettingDeviceFontSize = 11;
  r.SettingDeviceFontColor = 0;
  config::SetText(r.DefaultTextFont, "Verdana");
  r.DefaultTextSize = 12;
  r.Scale = 1.0;
  r.ScaleType = 1;
  r.ScaleOld = 1.0;
  return r;
}

// The renderers' extras of the fixture: both actions Critical, the host
// circle on the first device's Critical target.
inline void FillRenderModel(canvas::RenderModel &model) {
  model.ActionStates = [](int32_t, std::vector<int32_t> &states) { states = {4, 4}; };
  model.FindHostCircleAction = [](int32_t target) { return target == 1 ? 1 : -1; };
}

// The fixture's device whose host gets alarm notifications.
inline int32_t AlarmDevice(const config::ConsoleModel &m) {
  for (int32_t i = 0; i < m.Elements.UsedBound(); ++i)
    if (m.Elements.Slot(i)->IP == "10.20.30.40") return i;
  return -1;
}

struct MarkProbe {
  std::string What;
  int X, Y;
  int R, G, B;
};

// Pixels in the lower third of the three marks of every rectangle device
// with marks, at zoom 1 without scrolling.
inline std::vector<MarkProbe> MarkProbes(const config::ConsoleModel &m) {
  std::vector<MarkProbe> probes;
  for (int32_t i = 0; i < m.Elements.UsedBound(); ++i) {
    const config::ElementSlot &s = *m.Elements.Slot(i);
    if (s.Type != config::kElementDevice || ((s.SubType >> 2) & 7) != 1 || (s.SubType & 1)) continue;
    const int c = (s.Rect.Right - s.Rect.Left) / 3, y = s.Rect.Bottom - 2;
    probes.push_back({s.FQDN + " Ok", s.Rect.Left + 3, y, 32, 223, 32});
    probes.push_back({s.FQDN + " Critical", s.Rect.Left + c + 3, y, 223, 0, 0});
    probes.push_back({s.FQDN + " Warning", s.Rect.Left + 2 * c + 3, y, 223, 160, 0});
  }
  return probes;
}

}  // namespace canvas::testing
