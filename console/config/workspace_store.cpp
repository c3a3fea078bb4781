#include "console/config/workspace_store.h"

#include <cstring>

#include "console/config/byte_io.h"
#include "console/config/config_keys.h"
#include "console/config/id_list.h"
#include "console/config/store_values.h"
#include "console/config/target_record.h"
#include "platform/text.h"

namespace config {

std::string CutWorkspaceTitle(std::string_view title) {
  return platform::text::cutUtf8Copy(title, kWorkspaceTitleMax);
}

namespace reg = platform::registry;

namespace {

std::string W(int32_t n, std::string_view field) { return ValueName("Workspace", n, field); }

SampleValueStruct ZeroCoordinate() {
  SampleValueStruct s{};
  s.SetKind(kSampleKindCoordinate);
  return s;
}

// The dword-sized settings, by value name and field.
template <typename R>
auto DwordFields(R &r) {
  using U = std::conditional_t<std::is_const_v<R>, const uint32_t *, uint32_t *>;
  struct F {
    const char *name;
    U field;
    uint32_t def;
  };
  auto u = [](auto &f) { return reinterpret_cast<U>(&f); };
  return std::array<F, 27>{{
      {"Color", u(r.Color), 0xFFFFFF},
      {"SizeX", u(r.SizeX), 1000},
      {"SizeY", u(r.SizeY), 500},
      {"SettingFocusColor", u(r.SettingFocusColor), 0x00FF00},
      {"SettingFlashColor", u(r.SettingFlashColor), 0xFFFFFF},
      {"SettingModeOffWorkspace", u(r.SettingModeOffWorkspace), 0},
      {"SettingModeOffViewers", u(r.SettingModeOffViewers), 0},
      {"SettingGraphFontColor", u(r.SettingGraphFontColor), 0},
      {"SettingDeviceFontColor", u(r.SettingDeviceFontColor), 0},
      {"DefaultTextAlignment", u(r.DefaultTextAlignment), 0},
      {"DefaultTextColor", u(r.DefaultTextColor), 0},
      {"DefaultTextFillColor", u(r.DefaultTextFillColor), 0xFFFFFF},
      {"DefaultTextBorderColor", u(r.DefaultTextBorderColor), 0},
      {"DefaultHistorySize", u(r.DefaultHistorySize), 360},
      {"DefaultGraphWidth", u(r.DefaultGraphWidth), 200},
      {"DefaultGraphHeight", u(r.DefaultGraphHeight), 80},
      {"DefaultGraphWinBackColor", u(r.DefaultGraphWinBackColor), 0xD9B0B0},
      {"DefaultGraphBackColor", u(r.DefaultGraphBackColor), 0xE6E6E6},
      {"DefaultLineWidth", u(r.DefaultLineWidth), 2},
      {"DefaultLineColor", u(r.DefaultLineColor), 0x0000FF},
      {"DefaultCloudColor", u(r.DefaultCloudColor), 0},
      {"DefaultCloudFillColor", u(r.DefaultCloudFillColor), 0xC07B7B},
      {"DefaultHostBorderColor", u(r.DefaultHostBorderColor), 0x0000FF},
      {"DefaultHostFillColor", u(r.DefaultHostFillColor), 0xFFFFFF},
      {"BackgroundStretch", u(r.BackgroundStretch), 1},
      // ScaleType is a 4-byte REG_BINARY, written apart; listed for reading.
      {"ScaleType", u(r.ScaleType), 2},
      {nullptr, nullptr, 0},
  }};
}

}  // namespace

bool WorkspaceMapRef::operator==(const WorkspaceMapRef &o) const {
  return PointX == o.PointX && PointY == o.PointY && std::memcmp(&Coord, &o.Coord, 16) == 0;
}

bool WorkspaceStoreRecord::operator==(const WorkspaceStoreRecord &o) const {
  return SerializeWorkspaceRecord(*this) == SerializeWorkspaceRecord(o) &&
         BackgroundPicture == o.BackgroundPicture && RunTime1 == o.RunTime1 && RunTime2 == o.RunTime2;
}

std::array<uint8_t, kWorkspaceRecordSize> SerializeWorkspaceRecord(const WorkspaceStoreRecord &r) {
  std::array<uint8_t, kWorkspaceRecordSize> b{};
  RecordBytes w(b.data());
  w.raw(0, r.Title.data(), 32);
  w.u32(32, r.Color);
  w.i32(36, r.RunTime1);
  w.i32(40, r.RunTime2);
  w.i32(44, r.SizeX);
  w.i32(48, r.SizeY);
  w.u32(52, r.SettingFocusColor);
  w.u32(56, r.SettingFlashColor);
  w.i32(60, r.SettingModeOffWorkspace);
  w.i32(64, r.SettingModeOffViewers);
  w.raw(68, r.SettingGraphFont.data(), 255);
  w.u32(324, r.SettingGraphFontColor);
  w.u8(328, r.SettingGraphFontSize);
  w.raw(329, r.SettingDeviceFont.data(), 255);
  w.u32(584, r.SettingDeviceFontColor);
  w.u8(588, r.SettingDeviceFontSize);
  w.raw(589, r.DefaultTextFont.data(), 255);
  w.u8(844, r.DefaultTextSize);
  w.u8(845, r.DefaultTextHasBorder);
  w.i32(848, r.DefaultTextAlignment);
  w.u32(852, r.DefaultTextColor);
  w.u32(856, r.DefaultTextFillColor);
  w.u32(860, r.DefaultTextBorderColor);
  w.u8(864, r.DefaultGraphHasTitle);
  w.u8(865, r.DefaultGraphScales);
  w.i32(868, r.DefaultHistorySize);
  w.i32(872, r.DefaultGraphWidth);
  w.i32(876, r.DefaultGraphHeight);
  w.u32(880, r.DefaultGraphWinBackColor);
  w.u32(884, r.DefaultGraphBackColor);
  w.i32(888, r.DefaultLineWidth);
  w.u32(892, r.DefaultLineColor);
  w.u32(896, r.DefaultCloudColor);
  w.u32(900, r.DefaultCloudFillColor);
  w.u32(904, r.DefaultHostBorderColor);
  w.u32(908, r.DefaultHostFillColor);
  w.i32(912, r.DefaultHostSubType);
  w.f64(920, r.Scale);
  w.i32(928, r.ScaleType);
  w.f64(936, r.ScaleOld);
  w.u32(944, 0);
  w.i32(948, r.BackgroundStretch);
  for (size_t i = 0; i < 2; ++i) {
    w.i32(952 + 24 * i, r.MapRef[i].PointX);
    w.i32(956 + 24 * i, r.MapRef[i].PointY);
    w.raw(960 + 24 * i, &r.MapRef[i].Coord, 16);
  }
  return b;
}

void DeserializeWorkspaceRecord(const uint8_t *bytes, WorkspaceStoreRecord &r) {
  RecordView v(bytes);
  v.text(0, r.Title);
  r.Color = v.u32(32);
  r.RunTime1 = v.i32(36);
  r.RunTime2 = v.i32(40);
  r.SizeX = v.i32(44);
  r.SizeY = v.i32(48);
  r.SettingFocusColor = v.u32(52);
  r.SettingFlashColor = v.u32(56);
  r.SettingModeOffWorkspace = v.i32(60);
  r.SettingModeOffViewers = v.i32(64);
  v.text(68, r.SettingGraphFont);
  r.SettingGraphFontColor = v.u32(324);
  r.SettingGraphFontSize = v.u8(328);
  v.text(329, r.SettingDeviceFont);
  r.SettingDeviceFontColor = v.u32(584);
  r.SettingDeviceFontSize = v.u8(588);
  v.text(589, r.DefaultTextFont);
  r.DefaultTextSize = v.u8(844);
  r.DefaultTextHasBorder = v.u8(845);
  r.DefaultTextAlignment = v.i32(848);
  r.DefaultTextColor = v.u32(852);
  r.DefaultTextFillColor = v.u32(856);
  r.DefaultTextBorderColor = v.u32(860);
  r.DefaultGraphHasTitle = v.u8(864);
  r.DefaultGraphScales = v.u8(865);
  r.DefaultHistorySize = v.i32(868);
  r.DefaultGraphWidth = v.i32(872);
  r.DefaultGraphHeight = v.i32(876);
  r.DefaultGraphWinBackColor = v.u32(880);
  r.DefaultGraphBackColor = v.u32(884);
  r.DefaultLineWidth = v.i32(888);
  r.DefaultLineColor = v.u32(892);
  r.DefaultCloudColor = v.u32(896);
  r.DefaultCloudFillColor = v.u32(900);
  r.DefaultHostBorderColor = v.u32(904);
  r.DefaultHostFillColor = v.u32(908);
  r.DefaultHostSubType = v.i32(912);
  r.Scale = v.f64(920);
  r.ScaleType = v.i32(928);
  r.ScaleOld = v.f64(936);
  r.BackgroundStretch = v.i32(948);
  for (size_t i = 0; i < 2; ++i) {
    r.MapRef[i].PointX = v.i32(952 + 24 * i);
    r.MapRef[i].PointY = v.i32(956 + 24 * i);
    v.raw(960 + 24 * i, &r.MapRef[i].Coord, 16);
  }
}

WorkspaceStoreRecord DefaultWorkspaceRecord() {
  WorkspaceStoreRecord r;
  SetText(r.Title, "Untitled");
  SetText(r.SettingGraphFont, "Tahoma");
  SetText(r.SettingDeviceFont, "Tahoma");
  SetText(r.DefaultTextFont, "Tahoma");
  for (const auto &f : DwordFields(r)) {
    if (f.name == nullptr) break;
    *f.field = f.def;
  }
  r.SettingGraphFontSize = 11;
  r.SettingDeviceFontSize = 11;
  r.DefaultTextSize = 11;
  r.DefaultTextHasBorder = 0;
  r.DefaultGraphHasTitle = 1;
  r.DefaultGraphScales = 1;
  r.DefaultHostSubType = 0;
  r.Scale = 1.0;
  r.ScaleOld = 1.0;
  for (WorkspaceMapRef &m : r.MapRef) {
    m.PointX = -1;
    m.PointY = -1;
    m.Coord = ZeroCoordinate();
  }
  return r;
}

int ReadWorkspaceRecord(int32_t n, WorkspaceStoreRecord &r, uint8_t profile) {
  // A read makes no key: a missing one reads as every value's default.
  KeyScope scope(nullptr, profile == 1 ? ConfigKeyPaths::Profiles : ConfigKeyPaths::Current, false);
  static const reg::Key kMissing;
  const reg::Key &k = scope.valid() ? scope.key() : kMissing;
  const WorkspaceStoreRecord d = DefaultWorkspaceRecord();
  auto text = [&](std::string_view field, auto &arr, const auto &def, uint32_t max) {
    std::string t;
    SetText(arr, ReadTextValue(k, W(n, field), t, max) ? std::string_view(t) : TextOf(def));
  };
  text("Title", r.Title, d.Title, 30);
  text("SettingGraphFont", r.SettingGraphFont, d.SettingGraphFont, 255);
  text("SettingDeviceFont", r.SettingDeviceFont, d.SettingDeviceFont, 255);
  text("DefaultTextFont", r.DefaultTextFont, d.DefaultTextFont, 255);
  r.RunTime1 = 0;
  r.RunTime2 = 0;
  for (const auto &f : DwordFields(r)) {
    if (f.name == nullptr) break;
    *f.field = ReadU32Value(k, W(n, f.name), f.def);
  }
  r.SettingGraphFontSize = ReadU8Value(k, W(n, "SettingGraphFontSize"), d.SettingGraphFontSize);
  r.SettingDeviceFontSize = ReadU8Value(k, W(n, "SettingDeviceFontSize"), d.SettingDeviceFontSize);
  r.DefaultTextSize = ReadU8Value(k, W(n, "DefaultTextSize"), d.DefaultTextSize);
  r.DefaultTextHasBorder = ReadU8Value(k, W(n, "DefaultTextHasBorder"), d.DefaultTextHasBorder);
  r.DefaultGraphHasTitle = ReadU8Value(k, W(n, "DefaultGraphHasTitle"), d.DefaultGraphHasTitle);
  r.DefaultGraphScales = ReadU8Value(k, W(n, "DefaultGraphScales"), d.DefaultGraphScales);
  if (r.DefaultGraphScales > 3) r.DefaultGraphScales = d.DefaultGraphScales;
  // Stored as one byte: only the low byte of the caller's field is filled.
  if (!ReadRawValue(k, W(n, "DefaultHostSubType"), &r.DefaultHostSubType, 4)) r.DefaultHostSubType = d.DefaultHostSubType;
  r.Scale = d.Scale;
  ReadRawValue(k, W(n, "Scale"), &r.Scale, 8);
  r.ScaleOld = d.ScaleOld;
  ReadRawValue(k, W(n, "ScaleOld"), &r.ScaleOld, 8);
  r.BackgroundPicture.clear();
  ReadTextValue(k, W(n, "BackgroundPicture"), r.BackgroundPicture, 260);
  for (int32_t i = 0; i < 2; ++i) {
    WorkspaceMapRef &m = r.MapRef[static_cast<size_t>(i)];
    int32_t point[2] = {-1, -1};
    ReadRawValue(k, ValueName2("Workspace", n, "MapRef", i, "Point"), point, 8);
    m.PointX = point[0];
    m.PointY = point[1];
    m.Coord = ZeroCoordinate();
    ReadRawValue(k, ValueName2("Workspace", n, "MapRef", i, "Coord"), &m.Coord, 16);
  }
  return 0;
}

int WriteWorkspaceRecord(int32_t n, const WorkspaceStoreRecord &r, int32_t profile, const reg::Key *given) {
  KeyScope scope(given, profile != 0 ? ConfigKeyPaths::Profiles : ConfigKeyPaths::Current, true);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  k.writeString(W(n, "Title"), TextOf(r.Title));
  k.writeString(W(n, "SettingGraphFont"), TextOf(r.SettingGraphFont));
  k.writeString(W(n, "SettingDeviceFont"), TextOf(r.SettingDeviceFont));
  k.writeString(W(n, "DefaultTextFont"), TextOf(r.DefaultTextFont));
  for (const auto &f : DwordFields(r)) {
    if (f.name == nullptr) break;
    if (std::string_view(f.name) == "ScaleType") continue;
    k.writeDword(W(n, f.name), *f.field);
  }
  WriteU8Value(k, W(n, "SettingGraphFontSize"), r.SettingGraphFontSize);
  WriteU8Value(k, W(n, "SettingDeviceFontSize"), r.SettingDeviceFontSize);
  WriteU8Value(k, W(n, "DefaultTextSize"), r.DefaultTextSize);
  WriteU8Value(k, W(n, "DefaultTextHasBorder"), r.DefaultTextHasBorder);
  WriteU8Value(k, W(n, "DefaultGraphHasTitle"), r.DefaultGraphHasTitle, reg::REG_DWORD);
  WriteU8Value(k, W(n, "DefaultGraphScales"), r.DefaultGraphScales, reg::REG_DWORD);
  WriteU8Value(k, W(n, "DefaultHostSubType"), static_cast<uint8_t>(r.DefaultHostSubType), reg::REG_DWORD);
  k.writeBinary(W(n, "Scale"), &r.Scale, 8);
  WriteBinary4(k, W(n, "ScaleType"), static_cast<uint32_t>(r.ScaleType));
  k.writeBinary(W(n, "ScaleOld"), &r.ScaleOld, 8);
  if (r.BackgroundPicture.empty()) {
    k.deleteValue(W(n, "BackgroundPicture"));
  } else {
    k.setValue(W(n, "BackgroundPicture"), reg::REG_DWORD, r.BackgroundPicture.c_str(),
               static_cast<uint32_t>(r.BackgroundPicture.size() + 1));
  }
  for (int32_t i = 0; i < 2; ++i) {
    const WorkspaceMapRef &m = r.MapRef[static_cast<size_t>(i)];
    const int32_t point[2] = {m.PointX, m.PointY};
    k.writeBinary(ValueName2("Workspace", n, "MapRef", i, "Point"), point, 8);
    k.writeBinary(ValueName2("Workspace", n, "MapRef", i, "Coord"), &m.Coord, 16);
  }
  return 0;
}

void DeleteWorkspaceValues(int32_t n) {
  KeyScope scope(nullptr, ConfigKeyPaths::Current, false);
  if (!scope.valid()) return;
  const reg::Key &k = scope.key();
  WorkspaceStoreRecord r;
  for (const auto &f : DwordFields(r)) {
    if (f.name == nullptr) break;
    if (std::string_view(f.name) == "ScaleType") continue;
    k.deleteValue(W(n, f.name));
  }
  for (const char *name : {"Title", "SettingGraphFont", "SettingDeviceFont", "DefaultTextFont",
                           "SettingGraphFontSize", "SettingDeviceFontSize", "DefaultTextSize",
                           "DefaultTextHasBorder", "DefaultGraphHasTitle", "DefaultGraphScales",
                           "DefaultHostSubType", "Scale", "BackgroundPicture"}) {
    k.deleteValue(W(n, name));
  }
}

int32_t ReadWorkspaceCount() {
  KeyScope scope(nullptr, ConfigKeyPaths::Current, false);
  if (!scope.valid()) return 0;
  return ReadI32Value(scope.key(), "WorkspaceCount", 0);
}

bool ReadWorkspaceNumbers(std::vector<int32_t> &numbers, int32_t count) {
  KeyScope scope(nullptr, ConfigKeyPaths::Current, false);
  if (!scope.valid() || count < 0) return false;
  std::vector<uint8_t> bytes;
  const uint64_t want = static_cast<uint64_t>(count) * 4;
  if (want > UINT32_MAX) return false;
  if (scope.key().readBinary("WorkspaceNos", bytes, static_cast<uint32_t>(want)) != reg::Status::Success ||
      bytes.size() != want) {
    return false;
  }
  numbers.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = RecordView(bytes.data()).i32(i * 4);
  return true;
}

reg::Status WriteWorkspaceList(const std::vector<int32_t> &numbers, const reg::Key *given) {
  KeyScope scope(given, ConfigKeyPaths::Current, true);
  if (!scope.valid()) return scope.status();
  return WriteIdList(scope.key(), "WorkspaceCount", "WorkspaceNos", numbers);
}

void WriteWorkspaceCount(int32_t count) {
  KeyScope scope(nullptr, ConfigKeyPaths::Current, true);
  if (scope.valid()) scope.key().writeDword("WorkspaceCount", static_cast<uint32_t>(count));
}

}  // namespace config

namespace config {

SampleValueStruct DefaultMapRefCoord() {
  SampleValueStruct s{};
  PackCoordinate(1.23456, 7.65432, s);
  return s;
}

void ReadServiceWorkspaceEntry(const reg::Key &k, ServiceWorkspaceEntry &e) {
  const int32_t n = e.Number;
  auto text = [&](std::string_view field, std::string &out) {
    out.clear();
    ReadAnyText(k, W(n, field), out);
  };
  text("Title", e.Title);
  text("SettingGraphFont", e.SettingGraphFont);
  text("SettingDeviceFont", e.SettingDeviceFont);
  text("DefaultTextFont", e.DefaultTextFont);
  e.SizeX = ReadI32Value(k, W(n, "SizeX"), 0);
  e.SizeY = ReadI32Value(k, W(n, "SizeY"), 0);
  e.Color = ReadU32Value(k, W(n, "Color"), 0);
  e.SettingGraphFontColor = ReadU32Value(k, W(n, "SettingGraphFontColor"), 0);
  e.SettingGraphFontSize = ReadU8Value(k, W(n, "SettingGraphFontSize"), 0);
  e.SettingDeviceFontColor = ReadU32Value(k, W(n, "SettingDeviceFontColor"), 0);
  e.SettingDeviceFontSize = ReadU8Value(k, W(n, "SettingDeviceFontSize"), 0);
  e.SettingModeOffWorkspace = ReadI32Value(k, W(n, "SettingModeOffWorkspace"), 0);
  e.SettingModeOffViewers = ReadI32Value(k, W(n, "SettingModeOffViewers"), 2);
  e.DefaultTextSize = ReadI32Value(k, W(n, "DefaultTextSize"), 11);
  e.DefaultTextColor = ReadU32Value(k, W(n, "DefaultTextColor"), 0);
  e.BackgroundPicture.clear();
  e.HasBackgroundPicture = ReadTextValue(k, W(n, "BackgroundPicture"), e.BackgroundPicture, 260);
  e.BackgroundStretch = ReadI32Value(k, W(n, "BackgroundStretch"), 1);
  for (int32_t i = 0; i < 2; ++i) {
    WorkspaceMapRef &m = e.MapRef[static_cast<size_t>(i)];
    int32_t point[2] = {-1, -1};
    if (!ReadRawValue(k, ValueName2("Workspace", n, "MapRef", i, "Point"), point, 8)) point[0] = point[1] = -1;
    m.PointX = point[0];
    m.PointY = point[1];
    m.Coord = DefaultMapRefCoord();
    if (!ReadRawValue(k, ValueName2("Workspace", n, "MapRef", i, "Coord"), &m.Coord, 16))
      m.Coord = DefaultMapRefCoord();
  }
}

}  // namespace config
