#include "console/canvas/canvas_settings.h"

#include <algorithm>
#include <cstring>

#include "console/config/config_keys.h"
#include "console/config/store_values.h"

namespace canvas {

namespace reg = platform::registry;

namespace {

std::string textOf(const std::array<char, 255> &a) { return std::string(a.data(), strnlen(a.data(), a.size())); }

}  // namespace

CanvasSettings CanvasSettings::FromRecord(const config::WorkspaceStoreRecord &r) {
  CanvasSettings s;
  s.SizeX = r.SizeX;
  s.SizeY = r.SizeY;
  s.Color = r.Color;
  s.FocusColor = r.SettingFocusColor;
  s.FlashColor = r.SettingFlashColor;
  s.GraphFont = textOf(r.SettingGraphFont);
  s.GraphFontSize = r.SettingGraphFontSize;
  s.GraphFontColor = r.SettingGraphFontColor;
  s.DeviceFont = textOf(r.SettingDeviceFont);
  s.DeviceFontSize = r.SettingDeviceFontSize;
  s.DeviceFontColor = r.SettingDeviceFontColor;
  s.ModeOffWorkspace = r.SettingModeOffWorkspace;
  s.ModeOffViewers = r.SettingModeOffViewers;
  s.DefaultTextFont = textOf(r.DefaultTextFont);
  s.DefaultTextSize = r.DefaultTextSize;
  s.DefaultTextHasBorder = r.DefaultTextHasBorder;
  s.DefaultTextAlignment = r.DefaultTextAlignment;
  s.DefaultTextColor = r.DefaultTextColor;
  s.DefaultTextFillColor = r.DefaultTextFillColor;
  s.DefaultTextBorderColor = r.DefaultTextBorderColor;
  s.DefaultGraphHasTitle = r.DefaultGraphHasTitle;
  s.DefaultGraphScales = r.DefaultGraphScales;
  s.DefaultHistorySize = r.DefaultHistorySize;
  s.DefaultGraphWidth = r.DefaultGraphWidth;
  s.DefaultGraphHeight = r.DefaultGraphHeight;
  s.DefaultGraphWinBackColor = r.DefaultGraphWinBackColor;
  s.DefaultGraphBackColor = r.DefaultGraphBackColor;
  s.DefaultLineWidth = r.DefaultLineWidth;
  s.DefaultLineColor = r.DefaultLineColor;
  s.DefaultCloudColor = r.DefaultCloudColor;
  s.DefaultCloudFillColor = r.DefaultCloudFillColor;
  s.DefaultHostBorderColor = r.DefaultHostBorderColor;
  s.DefaultHostFillColor = r.DefaultHostFillColor;
  s.DefaultHostSubType = uint8_t(r.DefaultHostSubType);
  s.BackgroundPicture = r.BackgroundPicture;
  s.BackgroundStretch = r.BackgroundStretch;
  return s;
}

void CanvasSettings::IntoRecord(config::WorkspaceStoreRecord &r) const {
  auto put = [](std::array<char, 255> &field, const std::string &text) {
    field.fill('\0');
    std::memcpy(field.data(), text.data(), std::min(text.size(), field.size() - 1));
  };
  r.SizeX = SizeX;
  r.SizeY = SizeY;
  r.Color = Color;
  r.SettingFocusColor = FocusColor;
  r.SettingFlashColor = FlashColor;
  put(r.SettingGraphFont, GraphFont);
  r.SettingGraphFontSize = GraphFontSize;
  r.SettingGraphFontColor = GraphFontColor;
  put(r.SettingDeviceFont, DeviceFont);
  r.SettingDeviceFontSize = DeviceFontSize;
  r.SettingDeviceFontColor = DeviceFontColor;
  r.SettingModeOffWorkspace = ModeOffWorkspace;
  r.SettingModeOffViewers = ModeOffViewers;
  put(r.DefaultTextFont, DefaultTextFont);
  r.DefaultTextSize = DefaultTextSize;
  r.DefaultTextHasBorder = DefaultTextHasBorder;
  r.DefaultTextAlignment = DefaultTextAlignment;
  r.DefaultTextColor = DefaultTextColor;
  r.DefaultTextFillColor = DefaultTextFillColor;
  r.DefaultTextBorderColor = DefaultTextBorderColor;
  r.DefaultGraphHasTitle = DefaultGraphHasTitle;
  r.DefaultGraphScales = DefaultGraphScales;
  r.DefaultHistorySize = DefaultHistorySize;
  r.DefaultGraphWidth = DefaultGraphWidth;
  r.DefaultGraphHeight = DefaultGraphHeight;
  r.DefaultGraphWinBackColor = DefaultGraphWinBackColor;
  r.DefaultGraphBackColor = DefaultGraphBackColor;
  r.DefaultLineWidth = DefaultLineWidth;
  r.DefaultLineColor = DefaultLineColor;
  r.DefaultCloudColor = DefaultCloudColor;
  r.DefaultCloudFillColor = DefaultCloudFillColor;
  r.DefaultHostBorderColor = DefaultHostBorderColor;
  r.DefaultHostFillColor = DefaultHostFillColor;
  r.DefaultHostSubType = DefaultHostSubType;
  r.BackgroundPicture = BackgroundPicture;
  r.BackgroundStretch = BackgroundStretch;
}

void SaveSettings(int32_t n, const CanvasSettings &s, const config::WorkspaceTable &workspaces) {
  reg::Key k;
  if (reg::createKey(reg::Hive::User, config::ConfigKeyPaths::Current, k) != reg::Status::Success || !k.valid())
    return;
  auto name = [n](const char *field) { return config::ValueName("Workspace", n, field); };
  auto dword = [&](const char *field, uint32_t v) { k.writeDword(name(field), v); };
  auto byte = [&](const char *field, uint8_t v) { config::WriteU8Value(k, name(field), v); };
  auto binary4 = [&](const char *field, int32_t v) { k.writeBinary(name(field), &v, 4); };
  auto text = [&](const char *field, const std::string &v) { k.writeString(name(field), v); };
  dword("SizeX", uint32_t(s.SizeX));
  dword("SizeY", uint32_t(s.SizeY));
  dword("Color", s.Color);
  dword("SettingFocusColor", s.FocusColor);
  dword("SettingFlashColor", s.FlashColor);
  text("SettingGraphFont", s.GraphFont);
  byte("SettingGraphFontSize", s.GraphFontSize);
  dword("SettingGraphFontColor", s.GraphFontColor);
  text("SettingDeviceFont", s.DeviceFont);
  byte("SettingDeviceFontSize", s.DeviceFontSize);
  dword("SettingDeviceFontColor", s.DeviceFontColor);
  binary4("SettingModeOffWorkspace", s.ModeOffWorkspace);
  binary4("SettingModeOffViewers", s.ModeOffViewers);
  text("DefaultTextFont", s.DefaultTextFont);
  byte("DefaultTextSize", s.DefaultTextSize);
  byte("DefaultTextHasBorder", s.DefaultTextHasBorder);
  dword("DefaultTextAlignment", uint32_t(s.DefaultTextAlignment));
  dword("DefaultTextColor", s.DefaultTextColor);
  dword("DefaultTextFillColor", s.DefaultTextFillColor);
  dword("DefaultTextBorderColor", s.DefaultTextBorderColor);
  byte("DefaultGraphHasTitle", s.DefaultGraphHasTitle);
  byte("DefaultGraphScales", s.DefaultGraphScales);
  binary4("DefaultHistorySize", s.DefaultHistorySize);
  dword("DefaultGraphWidth", uint32_t(s.DefaultGraphWidth));
  dword("DefaultGraphHeight", uint32_t(s.DefaultGraphHeight));
  dword("DefaultGraphWinBackColor", s.DefaultGraphWinBackColor);
  dword("DefaultGraphBackColor", s.DefaultGraphBackColor);
  dword("DefaultLineWidth", uint32_t(s.DefaultLineWidth));
  dword("DefaultLineColor", s.DefaultLineColor);
  dword("DefaultCloudColor", s.DefaultCloudColor);
  dword("DefaultCloudFillColor", s.DefaultCloudFillColor);
  dword("DefaultHostBorderColor", s.DefaultHostBorderColor);
  dword("DefaultHostFillColor", s.DefaultHostFillColor);
  byte("DefaultHostSubType", s.DefaultHostSubType);
  // The picture path is stored under the dword type, zero-terminated.
  if (s.BackgroundPicture.empty())
    k.deleteValue(name("BackgroundPicture"));
  else
    k.setValue(name("BackgroundPicture"), reg::REG_DWORD, s.BackgroundPicture.c_str(),
               uint32_t(s.BackgroundPicture.size() + 1));
  dword("BackgroundStretch", uint32_t(s.BackgroundStretch));

  for (const config::WorkspaceEntry &e : workspaces.Entries) {
    if (e.Number != n) continue;
    k.writeBinary(name("Scale"), &e.Scale, 8);
    binary4("ScaleType", e.ScaleType);
    k.writeBinary(name("ScaleOld"), &e.ScaleOld, 8);
    for (int32_t i = 0; i < 2; ++i) {
      const config::MapReference &m = e.MapRef[size_t(i)];
      const int32_t point[2] = {m.PointX, m.PointY};
      k.writeBinary(config::ValueName2("Workspace", n, "MapRef", i, "Point"), point, 8);
      k.writeBinary(config::ValueName2("Workspace", n, "MapRef", i, "Coord"), &m.Coord, 16);
    }
    uint8_t info[12] = {};
    std::memcpy(info, &e.TrackerBar.TrackedElement, 4);
    info[4] = e.TrackerBar.DisplayBits;
    std::memcpy(info + 8, &e.TrackerBar.HideUntracked, 4);
    k.writeBinary(name("TrackerBarInfo"), info, 12);
    break;
  }
}

}  // namespace canvas
