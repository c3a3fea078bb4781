#include "console/canvas/canvas_settings.h"

#include "platform/registry_edits.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "console/config/config_keys.h"
#include "console/config/store_values.h"

namespace canvas {

namespace reg = platform::registry;

namespace {

using StoredText = std::array<char, 255>;

// Every setting beside its field in the stored record, in one list for both
// directions: `copy` takes a setting and its field, `text` a text setting and
// its fixed-size field.
template <class Settings, class Record, class Copy, class Text>
void eachField(Settings &s, Record &r, Copy copy, Text text) {
  copy(s.SizeX, r.SizeX);
  copy(s.SizeY, r.SizeY);
  copy(s.Color, r.Color);
  copy(s.FocusColor, r.SettingFocusColor);
  copy(s.FlashColor, r.SettingFlashColor);
  text(s.GraphFont, r.SettingGraphFont);
  copy(s.GraphFontSize, r.SettingGraphFontSize);
  copy(s.GraphFontColor, r.SettingGraphFontColor);
  text(s.DeviceFont, r.SettingDeviceFont);
  copy(s.DeviceFontSize, r.SettingDeviceFontSize);
  copy(s.DeviceFontColor, r.SettingDeviceFontColor);
  copy(s.ModeOffWorkspace, r.SettingModeOffWorkspace);
  copy(s.ModeOffViewers, r.SettingModeOffViewers);
  text(s.DefaultTextFont, r.DefaultTextFont);
  copy(s.DefaultTextSize, r.DefaultTextSize);
  copy(s.DefaultTextHasBorder, r.DefaultTextHasBorder);
  copy(s.DefaultTextAlignment, r.DefaultTextAlignment);
  copy(s.DefaultTextColor, r.DefaultTextColor);
  copy(s.DefaultTextFillColor, r.DefaultTextFillColor);
  copy(s.DefaultTextBorderColor, r.DefaultTextBorderColor);
  copy(s.DefaultGraphHasTitle, r.DefaultGraphHasTitle);
  copy(s.DefaultGraphScales, r.DefaultGraphScales);
  copy(s.DefaultHistorySize, r.DefaultHistorySize);
  copy(s.DefaultGraphWidth, r.DefaultGraphWidth);
  copy(s.DefaultGraphHeight, r.DefaultGraphHeight);
  copy(s.DefaultGraphWinBackColor, r.DefaultGraphWinBackColor);
  copy(s.DefaultGraphBackColor, r.DefaultGraphBackColor);
  copy(s.DefaultLineWidth, r.DefaultLineWidth);
  copy(s.DefaultLineColor, r.DefaultLineColor);
  copy(s.DefaultCloudColor, r.DefaultCloudColor);
  copy(s.DefaultCloudFillColor, r.DefaultCloudFillColor);
  copy(s.DefaultHostBorderColor, r.DefaultHostBorderColor);
  copy(s.DefaultHostFillColor, r.DefaultHostFillColor);
  copy(s.DefaultHostSubType, r.DefaultHostSubType);
  copy(s.BackgroundPicture, r.BackgroundPicture);
  copy(s.BackgroundStretch, r.BackgroundStretch);
}

}  // namespace

CanvasSettings CanvasSettings::FromRecord(const config::WorkspaceStoreRecord &r) {
  CanvasSettings s;
  eachField(
      s, r, [](auto &mine, const auto &stored) { mine = static_cast<std::remove_cvref_t<decltype(mine)>>(stored); },
      [](std::string &mine, const StoredText &stored) {
        mine.assign(stored.data(), strnlen(stored.data(), stored.size()));
      });
  return s;
}

void CanvasSettings::IntoRecord(config::WorkspaceStoreRecord &r) const {
  eachField(
      *this, r,
      [](const auto &mine, auto &stored) { stored = static_cast<std::remove_cvref_t<decltype(stored)>>(mine); },
      [](const std::string &mine, StoredText &stored) {
        stored.fill('\0');
        std::memcpy(stored.data(), mine.data(), std::min(mine.size(), stored.size() - 1));
      });
}

static void saveSettings(int32_t n, const CanvasSettings &s, const config::WorkspaceTable &workspaces);

void SaveSettings(int32_t n, const CanvasSettings &s, const config::WorkspaceTable &workspaces) {
  // Kept in an edit of its own when no edit is open (platform::registry::KeepSetting).
  platform::registry::KeepSetting("The workspace's drawing settings", [&] { saveSettings(n, s, workspaces); });
}

static void saveSettings(int32_t n, const CanvasSettings &s, const config::WorkspaceTable &workspaces) {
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
