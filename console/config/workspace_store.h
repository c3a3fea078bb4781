// Workspaces and profiles in the store: the 1000-byte workspace record, its
// "Workspace%i..." values under Current (or, for a profile, under
// "SOFTWARE\Keltrane\Profiles\" with the profile number), and the workspace
// list "WorkspaceCount"/"WorkspaceNos".
//
// In memory the record is a struct; its stored form (layout and export
// files) is serialised field by field, the background picture's 4-byte text
// reference written as 0 (the text travels beside the record).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/sample_value.h"
#include "platform/registry.h"

namespace config {

inline constexpr size_t kWorkspaceRecordSize = 1000;

// A workspace's or profile's title is read back into 30 bytes: it holds at
// most 29, cut as platform::text::cutUtf8 cuts (between whole characters;
// a letter with more marks than fit keeps the marks that do). Every place
// a person names a workspace or profile (the tab's label, the Properties'
// "Workspace" row, the Workspace Defaults Manager's title) stores it cut so.
inline constexpr size_t kWorkspaceTitleMax = 29;
std::string CutWorkspaceTitle(std::string_view title);

struct WorkspaceMapRef {
  int32_t PointX = -1, PointY = -1;
  SampleValueStruct Coord{};  // coordinate pair (kind 0x20)
  bool operator==(const WorkspaceMapRef &o) const;
};

struct WorkspaceStoreRecord {
  WorkspaceStoreRecord() = default;  // sets no field beyond the members' own

  std::array<char, 32> Title{};
  uint32_t Color = 0;
  int32_t RunTime1 = 0, RunTime2 = 0;  // not stored
  int32_t SizeX = 0, SizeY = 0;
  uint32_t SettingFocusColor = 0;
  uint32_t SettingFlashColor = 0;
  int32_t SettingModeOffWorkspace = 0;  // 0 Fully Active, 1 5Min Refresh, 2 Off
  int32_t SettingModeOffViewers = 0;
  std::array<char, 255> SettingGraphFont{};
  uint32_t SettingGraphFontColor = 0;
  uint8_t SettingGraphFontSize = 0;
  std::array<char, 255> SettingDeviceFont{};
  uint32_t SettingDeviceFontColor = 0;
  uint8_t SettingDeviceFontSize = 0;
  std::array<char, 255> DefaultTextFont{};
  uint8_t DefaultTextSize = 0;
  uint8_t DefaultTextHasBorder = 0;
  int32_t DefaultTextAlignment = 0;
  uint32_t DefaultTextColor = 0;
  uint32_t DefaultTextFillColor = 0;
  uint32_t DefaultTextBorderColor = 0;
  uint8_t DefaultGraphHasTitle = 0;
  uint8_t DefaultGraphScales = 0;
  int32_t DefaultHistorySize = 0;
  int32_t DefaultGraphWidth = 0;
  int32_t DefaultGraphHeight = 0;
  uint32_t DefaultGraphWinBackColor = 0;
  uint32_t DefaultGraphBackColor = 0;
  int32_t DefaultLineWidth = 0;
  uint32_t DefaultLineColor = 0;
  uint32_t DefaultCloudColor = 0;
  uint32_t DefaultCloudFillColor = 0;
  uint32_t DefaultHostBorderColor = 0;
  uint32_t DefaultHostFillColor = 0;
  int32_t DefaultHostSubType = 0;
  double Scale = 0.0;
  int32_t ScaleType = 0;
  double ScaleOld = 0.0;
  std::string BackgroundPicture;  // empty: no picture
  int32_t BackgroundStretch = 0;  // 0 None, 1 Maintain Aspect Ratio, 2 Complete
  std::array<WorkspaceMapRef, 2> MapRef{};

  bool operator==(const WorkspaceStoreRecord &) const;
};

// The 1000 stored bytes, and back (text fields get a NUL in their last byte;
// the picture text is not touched).
std::array<uint8_t, kWorkspaceRecordSize> SerializeWorkspaceRecord(const WorkspaceStoreRecord &record);
void DeserializeWorkspaceRecord(const uint8_t *bytes, WorkspaceStoreRecord &record);

// The record of a workspace that holds no stored value: what a new workspace
// of the console starts with (title "Untitled", "Tahoma" fonts of size 11,
// 1000 x 500, graphs of 200 x 80 with a title, history 360, ...).
WorkspaceStoreRecord DefaultWorkspaceRecord();

// Reads every value of workspace (or, with `profile` 1, profile) `number`
// with its default. 1 when the key can be neither opened nor created, else 0.
int ReadWorkspaceRecord(int32_t number, WorkspaceStoreRecord &record, uint8_t profile);
// Writes every value (under Profiles when `profile` is not 0). Non-zero when
// the key cannot be opened.
int WriteWorkspaceRecord(int32_t number, const WorkspaceStoreRecord &record, int32_t profile,
                         const platform::registry::Key *key = nullptr);
// Deletes the workspace's values under Current except "ScaleType",
// "ScaleOld" and the map references.
void DeleteWorkspaceValues(int32_t number);
int32_t ReadWorkspaceCount();
// "WorkspaceNos" into `numbers` when it holds exactly count x 4 bytes; else
// `numbers` is untouched. True when read.
bool ReadWorkspaceNumbers(std::vector<int32_t> &numbers, int32_t count);
platform::registry::Status WriteWorkspaceList(const std::vector<int32_t> &numbers,
                                              const platform::registry::Key *key = nullptr);
void WriteWorkspaceCount(int32_t count);

}  // namespace config

namespace config {

// The monitoring service's copy of one workspace: the fields its web pages and
// aquirer plans use, with the service's own defaults for missing values (they
// differ from the console record's: a workspace without a stored viewers'
// mode is off there).
struct ServiceWorkspaceEntry {
  int32_t Number = -1;  // -1: deleted since the last full load
  std::string Title;
  int32_t SizeX = 0, SizeY = 0;
  uint32_t Color = 0;
  std::string SettingGraphFont;
  uint32_t SettingGraphFontColor = 0;
  uint8_t SettingGraphFontSize = 0;
  std::string SettingDeviceFont;
  uint32_t SettingDeviceFontColor = 0;
  uint8_t SettingDeviceFontSize = 0;
  int32_t SettingModeOffWorkspace = 0;
  int32_t SettingModeOffViewers = 2;
  std::string DefaultTextFont;
  int32_t DefaultTextSize = 11;
  uint32_t DefaultTextColor = 0;
  bool HasBackgroundPicture = false;
  std::string BackgroundPicture;
  int32_t BackgroundStretch = 1;
  std::array<WorkspaceMapRef, 2> MapRef{};
  // The map calibration computed from MapRef (pixels per minute of arc and
  // the pixel position of 0 minutes); all 0 and Calibrated false when the
  // references give none.
  int32_t MapOffsetX = 0, MapOffsetY = 0;
  double MapScaleX = 0.0, MapScaleY = 0.0;
  bool Calibrated = false;
  bool operator==(const ServiceWorkspaceEntry &) const = default;
};

// The coordinate a map reference holds when none is stored: the pair
// (1.23456, 7.65432).
SampleValueStruct DefaultMapRefCoord();

// Reads the values of workspace `entry.Number` under `key` (Current) into the
// entry, each with its service default when missing. The calibration fields
// are not touched.
void ReadServiceWorkspaceEntry(const platform::registry::Key &key, ServiceWorkspaceEntry &entry);

}  // namespace config
