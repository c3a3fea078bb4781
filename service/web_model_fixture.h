// A rich monitoring definition for the web model's tests and its stress
// run, stored with the console's own layout writer (config::StoreLayout).
#pragma once

#include <string>

#include "console/config/layout_file.h"
#include "console/config/target_record.h"
#include "service/web_model.h"

namespace ktservice::fixture {

using config::TargetRecord;

inline SampleValueStruct coord(double first, double second) {
  SampleValueStruct s{};
  PackCoordinate(first, second, s);
  return s;
}

inline TargetRecord target(int32_t id, int32_t aquirer, int32_t master, int32_t workspace, uint8_t role, const char *host,
                    int32_t graph = -1) {
  TargetRecord t;
  t.TargetId = id;
  t.MasterId = master;
  t.AquirerId = aquirer;
  t.Workspace = workspace;
  t.Role = role;
  t.GraphId = graph;
  t.SourceType = config::kSourceSnmp;
  t.RefreshRate = 1000;
  config::SetText(t.Host, host);
  config::SetText(t.Title, "t" + std::to_string(id));
  return t;
}

// The fields of a stored record that the web model keeps (all but the
// value kind, time-out, value mask, community and host test, which only the
// console and the aquirers read), the others 0.
inline TargetRecord webFields(TargetRecord r) {
  r.ValueKind = 0;
  r.Timeout = 0;
  r.ValueMask = 0;
  r.Community.fill(0);
  r.HostTest = 0;
  return r;
}

inline config::ElementStoreRecord element(uint8_t type, int32_t workspace, config::ElementRect rect, const char *fqdn = "",
                                   const char *ip = "") {
  config::ElementStoreRecord e;
  e.Type = type;
  e.Workspace = workspace;
  e.Rect = rect;
  e.FQDN = fqdn;
  e.IP = ip;
  e.FontName = "Courier New";
  e.Color = 0x112233;
  e.FillColor = 0x445566;
  return e;
}

inline config::GraphRecord graph(int32_t id, int32_t workspace, const char *name) {
  config::GraphRecord g;
  g.GraphID = id;
  g.Workspace = workspace;
  g.XScale = 1.5f;
  g.YScale = 2.0f;
  g.YMax.SetInt32(100);
  g.YMaxAuto = 1;
  g.ShowTitle = 1;
  config::SetText(g.Name, name);
  g.Rect = {10, 20, 310, 220};
  g.WinBackColor = 0xC0C0C0;
  g.BackColor = 0xFFFFFF;
  g.Scales = 3;
  g.Mode = 2;
  return g;
}

// Three workspaces (1 with a calibrated map, 2, 7), graphs of every scale and
// mode in two workspaces (ids 0, 3, 120), a line, a cloud, a text and three
// devices (two with two alarm targets each, one following a tracker), a
// back-end action and Lines and Sound front-end actions.
inline config::LayoutContents richDefinition() {
  config::LayoutContents c;
  for (int32_t n : {1, 2, 7}) {
    config::LayoutWorkspace w;
    w.Number = n;
    w.Record = config::WorkspaceStoreRecord{};
    config::SetText(w.Record.Title, "Workspace " + std::to_string(n));
    w.Record.SizeX = 1000 + n;
    w.Record.SizeY = 500 + n;
    w.Record.Color = 0x00FF00u + static_cast<uint32_t>(n);
    w.Record.SettingModeOffViewers = n == 2 ? 0 : 1;
    w.Record.SettingModeOffWorkspace = n;
    config::SetText(w.Record.SettingGraphFont, "Tahoma");
    w.Record.SettingGraphFontSize = 9;
    config::SetText(w.Record.SettingDeviceFont, "Verdana");
    w.Record.SettingDeviceFontSize = 12;
    config::SetText(w.Record.DefaultTextFont, "Arial");
    w.Record.DefaultTextSize = 14;
    w.Record.BackgroundStretch = 2;
    w.Record.Scale = 1.0;
    w.Record.ScaleOld = 1.0;
    if (n == 1) {
      w.Record.BackgroundPicture = "map.bmp";
      // 10 minutes apart on both axes at 200 units apart: 20 units a minute.
      w.Record.MapRef[0] = {100, 100, coord(5000.0, 1000.0)};
      w.Record.MapRef[1] = {300, 300, coord(5010.0, 1010.0)};
    }
    c.Workspaces.push_back(w);
  }
  c.Targets = {
      target(0, 10, -1, 1, kRoleGraph, "dev1.example", 0),
      target(1, 10, 0, 1, kRoleGraph, "dev1.example", 0),
      target(2, 11, -1, 1, kRoleAlarm, "DEV1.Example"),
      target(3, 11, 2, 1, kRoleAlarm, "10.0.0.1"),
      target(4, 12, -1, 1, kRoleAlarm, "10.0.0.2"),
      target(5, 12, 4, 1, kRoleAlarm, "dev2"),
      target(6, 13, -1, 1, kRoleTracker, "truck"),
      target(7, 14, -1, 2, kRoleGraph, "dev9", 3),
      target(8, 15, -1, 7, kRoleGraph, "dev9", 120),
  };
  c.Targets[2].Actions = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  c.Targets[4].Actions = {{0, 0, 1}};
  c.Targets[5].Actions = {{1, 0, 0}};
  c.Graphs = {graph(0, 1, "Traffic"), graph(3, 2, "Load"), graph(120, 7, "Far")};
  c.Graphs[1].Scales = 0;
  c.Graphs[1].Mode = 4;
  c.Elements = {
      element(config::kElementLine, 1, {0, 0, 100, 2}),
      element(config::kElementDevice, 1, {50, 50, 82, 82}, "dev1.example", "10.0.0.1"),
      element(config::kElementCloud, 1, {200, 200, 300, 260}),
      element(config::kElementText, 2, {5, 5, 60, 20}),
      element(config::kElementDevice, 1, {400, 50, 432, 82}, "dev2", "10.0.0.2"),
      element(config::kElementDevice, 1, {10, 10, 42, 42}, "Truck", ""),
  };
  c.Elements[3].DetailText = "<b>hello</b>";
  config::NotificationRecord mail;
  mail.Name = "Mail ops";
  c.BackEndActions = {{0, mail}};
  c.HasFrontEndActions = true;
  config::NotificGraphicEntry lines;
  lines.Id = 0;
  lines.Type = 0;
  lines.Workspace = 1;
  lines.Name = "Link";
  lines.Data = config::LinesAction{0xFF, 0xFF00, config::kNoColor, 0xFF0000, {{1, 2}, {30, 40}}};
  config::NotificGraphicEntry sound;
  sound.Id = 1;
  sound.Type = 2;
  sound.Workspace = 1;
  sound.Name = "Siren";
  sound.Data = config::SoundAction{"warn.wav", "crit.wav", "", "ok.wav"};
  c.FrontEndActions = {lines, sound};
  return c;
}

}  // namespace ktservice::fixture
