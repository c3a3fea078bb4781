#include "console/grids/properties/property_pages.h"

#include <array>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/config/front_end_actions.h"
#include "console/config/host_helpers.h"
#include "console/config/target_table.h"
#include "console/elements/map_coordinates.h"

namespace console::properties {
namespace {

template <size_t N>
std::string Pick(const std::array<const char *, N> &names, int index, const char *unknown = "Unknown") {
  if (index < 0 || static_cast<size_t>(index) >= N) return unknown;
  return names[static_cast<size_t>(index)];
}

constexpr std::array<const char *, 6> kShapes = {"Round Rect", "Rectangle",      "Circle",
                                                 "Diamond",    "Symbol Labeled", "Symbol Only"};
constexpr std::array<const char *, 3> kAlignments = {"Center", "Left", "Right"};
constexpr std::array<const char *, 3> kModes = {"Fully Active", "5Min Refresh", "Off"};
constexpr std::array<const char *, 5> kRecordings = {"Active Refresh Rate", "5 Minute Rate", "30 Minute Rate",
                                                     "3 Hour Rate", "18 Hour Rate"};
constexpr std::array<const char *, 4> kAxisScales = {"None", "Indicator", "Full", "Full & Gridlines"};
// Stored source types: 0 PerfMon, 1 SNMP, 2 Script, 3 Script-Remote, 4 Module-Remote.
constexpr std::array<const char *, 5> kSourceTypes = {"PerfMon", "SNMP", "Script", "Script-Remote",
                                                      "Module-Remote"};

const std::vector<std::string> kShapeChoices(kShapes.begin(), kShapes.end());
const std::vector<std::string> kAlignmentChoices(kAlignments.begin(), kAlignments.end());
const std::vector<std::string> kRecordingChoices(kRecordings.begin(), kRecordings.end());
const std::vector<std::string> kAxisChoices(kAxisScales.begin(), kAxisScales.end());
// The drop-down order, which is not the stored order.
const std::vector<std::string> kSourceChoices = {"SNMP", "PerfMon", "Script", "Script-Remote", "Module-Remote"};
const std::vector<std::string> kValueKindChoices = {"Integer (64 bit unsigned)", "Floating Point (64 bit)"};
const std::vector<std::string> kConsolidationChoices = {"Average", "Maximum", "Minimum"};
const std::vector<std::string> kMarkChoices = {"Bar", "Line"};
const std::vector<std::string> kGraphTypeChoices = {"Counter", "Gauge"};
const std::vector<std::string> kYesNo = {"Yes", "No"};
const std::vector<std::string> kOperatorChoices = {"=", "<>", ">", "<"};
const std::vector<std::string> kActionStateChoices = {"Enabled", "Disabled"};

std::string Fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char *format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}
std::string Int(int64_t v) { return std::to_string(v); }
std::string Real4(double v) { return Fmt("%0.4f", v); }
template <size_t N>
std::string Text(const std::array<char, N> &field) {
  return std::string(field.data(), strnlen(field.data(), N));
}
template <size_t N>
std::string Text(const config::SparseText<N> &field) {
  return std::string(config::TextOf(field));
}
double FirstDouble(const SampleValueStruct &s) {
  double d = 0;
  std::memcpy(&d, s.Value, sizeof d);
  return d;
}
std::string Tabs(std::string text) {
  for (char &c : text)
    if (c == '\t') c = ';';
  return text;
}
PropertyRow &Drop(PropertyRow &row, const std::vector<std::string> &choices) {
  row.Kind = kKindDropDown;
  row.Choices = choices;
  return row;
}
const config::TargetRecord *FindTarget(const config::ConsoleModel &model, int32_t id) {
  int32_t index = -1;
  if (!config::TargetIdToIndex(model.Targets, id, index)) return nullptr;
  return &model.Targets.Records[static_cast<size_t>(index)];
}
std::string DeviceName(const config::ConsoleModel &model, const std::string &host) {
  std::string out;
  config::LookupDeviceName(model.Elements, host, out);
  return out;
}
TargetLive LiveOf(const LiveSource &live, const config::TargetRecord &record) {
  return live ? live(record) : TargetLive{};
}

}  // namespace

PropertyRow &PropertyRow::Add(std::string label, int image, std::string value, int kind, uint32_t color) {
  auto row = std::make_unique<PropertyRow>();
  row->Label = std::move(label);
  row->Image = image;
  row->Value = std::move(value);
  row->Kind = kind;
  row->Color = color;
  Children.push_back(std::move(row));
  return *Children.back();
}

std::string ShapeName(int index) { return Pick(kShapes, index); }
std::string AlignmentName(int index) { return Pick(kAlignments, index); }
std::string ModeName(int index) { return Pick(kModes, index); }
std::string RecordingName(int index) { return Pick(kRecordings, index); }
std::string AxisScaleName(int index) { return Pick(kAxisScales, index); }
std::string SourceTypeName(int sourceType) { return Pick(kSourceTypes, sourceType); }
std::string ValueKindName(int kind) {
  if (kind == kSampleKindUInt64) return "Integer (64 bit unsigned)";
  if (kind == kSampleKindDouble) return "Floating Point (64 bit)";
  return "Unknown?";
}
std::string ConsolidationName(int method) {
  constexpr std::array<const char *, 3> names = {"Average", "Maximum", "Minimum"};
  return Pick(names, method, "Unknown?");
}

std::string FormatThresholdValue(const SampleValueStruct &value) {
  if ((value.Kind & kSampleKindDouble) != 0) return Fmt("%g", value.AsDouble());
  if ((value.Kind & kSampleKindUInt64) != 0) {
    uint64_t u = 0;
    std::memcpy(&u, value.Value, sizeof u);
    return std::to_string(u);
  }
  return "<type unknown>";
}

std::string ScriptDetailsText(const config::TargetRecord &r) {
  std::string text = "{File}" + Text(r.ScriptFile) + " {Lang}" + Text(r.ScriptLanguage) +
                     " {out}" + Int(r.ScriptOutput);
  for (size_t i = 0; i < r.ScriptArgs.size(); ++i) text += "{in:" + Int(static_cast<int64_t>(i)) + "}" + Text(r.ScriptArgs[i]);
  return text;
}

std::string FormatPointText(int32_t x, int32_t y) {
  if (x == -1) return "none,none";
  return Int(x) + "," + Int(y);
}

bool AddTargetGroup(const config::ConsoleModel &model, int32_t targetId, PropertyRow &parent, bool overview,
                    const LiveSource &live) {
  const config::TargetRecord *found = FindTarget(model, targetId);
  if (found == nullptr) return false;
  const config::TargetRecord r = *found;  // a copy: the rows are a snapshot
  const bool secondary = r.MasterId != -1;
  const config::TargetRecord *primary = secondary ? FindTarget(model, r.MasterId) : nullptr;
  const uint32_t grey = kCategoryColor;

  PropertyRow &group = parent.Add("Target ID", 11, Int(r.TargetId), kKindText, grey);
  group.TargetId = r.TargetId;
  group.Add("Target Title", 12, Text(r.Title), kKindText, overview ? grey : kNoColor);
  group.Add("Primary Target ID", 13,
            !secondary ? "Is Primary" : primary != nullptr ? Int(r.MasterId) : "Could Not Locate Primary?",
            kKindText, grey);
  const TargetLive state = LiveOf(live, r);
  group.Add("Info", 14, state.HasSequence && !state.InfoText.empty() ? Tabs(state.InfoText) : "?", kKindText,
            grey);
  group.Add("Aquirer Status", 65, state.AquirerText, kKindText, state.AquirerColor);
  auto dropOrGrey = [&](const char *label, int image, std::string value, const std::vector<std::string> &choices) {
    PropertyRow &row = group.Add(label, image, std::move(value));
    if (overview)
      row.Color = grey;
    else
      Drop(row, choices);
  };
  dropOrGrey("Type", 1, SourceTypeName(r.SourceType), kSourceChoices);
  dropOrGrey("Value Type", 97, ValueKindName(r.ValueKind), kValueKindChoices);
  dropOrGrey("Consolidation Method", 96, ConsolidationName(r.Consolidation), kConsolidationChoices);
  if (r.SourceType == config::kSourceScriptRemote)
    group.Add("Remote Host", 89, DeviceName(model, Text(r.RemoteHost)));
  group.Add("Color", 15, "", kKindColour, r.LineColor);
  Drop(group.Add("Mark Type", 16, r.MarkType == 1 ? "Bar" : "Line"), kMarkChoices);
  Drop(group.Add("Graph Type", 17, r.GraphType == 1 ? "Gauge" : "Counter"), kGraphTypeChoices);
  // Shared connection values: a secondary shows its primary's, read-only.
  auto shared = [&](const char *label, int image, int32_t own, int32_t fromPrimary) {
    if (!secondary)
      group.Add(label, image, Int(own), overview ? kKindText : kKindNumber, overview ? grey : kNoColor);
    else
      group.Add(label, image, primary != nullptr ? Int(fromPrimary) : "?", kKindText, grey);
  };
  shared("Refresh Rate", 18, r.RefreshRate, primary != nullptr ? primary->RefreshRate : 0);
  group.Add("History Size", 19, Int(r.HistorySize), overview ? kKindText : kKindNumber, overview ? grey : kNoColor);
  if (!overview) group.Add("Max Value", 20, Real4(FirstDouble(r.MaxValue)));
  group.Add("Multiplier", 21, Real4(r.Multiplier), kKindNumber);
  group.Add("Offset", 22, Real4(r.Offset), kKindNumber);
  const bool editable = !secondary && !overview;
  switch (r.SourceType) {
    case config::kSourceSnmp: {
      group.Add("SNMP Host", 33,
                !secondary ? DeviceName(model, Text(r.Host)) : primary != nullptr ? Text(primary->Host) : "?",
                kKindText, editable ? kNoColor : grey);
      group.Add("SNMP Community", 34, Text(r.Community), kKindText, editable ? kNoColor : grey).Secret = true;
      group.Add("SNMP MIB/OID", 35, Text(r.ObjectId), kKindBrowse, overview ? grey : kNoColor);
      shared("SNMP Timeout", 30, r.Timeout, primary != nullptr ? primary->Timeout : 0);
      break;
    }
    case config::kSourcePerfMon:
      group.Add("Perf Host", 31, DeviceName(model, Text(primary != nullptr ? primary->Host : r.Host)), kKindText,
                editable ? kNoColor : grey);
      group.Add("Perf Counter", 32, Text(r.CounterPath), overview ? kKindText : kKindBrowse,
                overview ? grey : kNoColor);
      break;
    case config::kSourceScript:
    case config::kSourceScriptRemote:
      group.Add("Host", 31, DeviceName(model, Text(r.Host)), kKindText, editable ? kNoColor : grey);
      group.Add("Details", 42, ScriptDetailsText(r), kKindBrowse, overview ? grey : kNoColor);
      if (!secondary)
        group.Add("Script Timeout", 30, Int(r.Timeout), kKindNumber, editable ? kNoColor : grey);
      else
        group.Add("Script Timeout", 30, primary != nullptr ? Int(primary->Timeout) : "?", kKindNumber, grey);
      break;
    default:
      break;
  }
  return true;
}

bool AddAlarmGroup(const config::ConsoleModel &model, int32_t targetId, PropertyRow &parent, int kind,
                   const LiveSource &live, bool alarmList) {
  const config::TargetRecord *found = FindTarget(model, targetId);
  if (found == nullptr) return false;
  const config::TargetRecord r = *found;
  const config::TargetRecord *primary = r.MasterId != -1 ? FindTarget(model, r.MasterId) : nullptr;
  const TargetLive state = LiveOf(live, r);
  const uint32_t grey = kCategoryColor;
  const bool alarm = kind == kAlarmGroup;

  PropertyRow &group =
      parent.Add(alarm ? "Alarms: Target ID" : "Coords: Target ID", 11, Int(r.TargetId), kKindText, grey);
  group.TargetId = r.TargetId;
  if (alarm) {
    group.Add("Target Title", 12, Text(r.Title));
    if (alarmList) group.Add("Host", 39, Text(r.Host));
    group.Add("Primary Target ID", 13, primary != nullptr ? Int(r.MasterId) : "Is Primary", kKindText, grey);
    group.Add("Status", 38, state.StatusText, kKindText, state.StatusColor);
    group.Add("Duration", 39, state.DurationText, kKindText, grey);
    group.Add("Attempts", 40, Int(state.Attempts), kKindText, grey);
    group.Add("Last Tried", 41, state.LastTriedText, kKindText, grey);
  } else {
    group.Add("Last Updated", 41, state.LastTriedText, kKindText, grey);
  }
  group.Add("Info", 14, Tabs(state.InfoText), kKindText, grey);
  group.Add("Aquirer Status", 65, state.AquirerText, kKindText, state.AquirerColor);
  if (!alarm) {
    double first = 0, second = 0;
    const bool have = UnpackCoordinate(state.Sample, first, second);
    group.Add("Latitude", 116, have ? elements::FormatMapCoordinate(second, "NS") : "", kKindText, grey);
    group.Add("Longitude", 117, have ? elements::FormatMapCoordinate(first, "EW") : "", kKindText, grey);
  } else {
    Drop(group.Add("Type", 1, SourceTypeName(r.SourceType)), kSourceChoices);
    Drop(group.Add("Value Type", 97, ValueKindName(r.ValueKind)), kValueKindChoices);
    if (r.SourceType == config::kSourceScriptRemote)
      group.Add("Remote Host", 89, DeviceName(model, Text(r.RemoteHost)));
    if (r.SourceType == config::kSourceSnmp)
      group.Add("SNMP MIB/OID", 42, Text(r.ObjectId), kKindBrowse);
    else if (r.SourceType == config::kSourcePerfMon)
      group.Add("Perf Counter", 42, Text(r.CounterPath), kKindBrowse);
    else if (r.SourceType == config::kSourceScript || r.SourceType == config::kSourceScriptRemote)
      group.Add("Details", 42, ScriptDetailsText(r), kKindBrowse);
    Drop(group.Add("Host Test", 103, r.HostTest == 1 ? "Yes" : "No"), kYesNo);
    std::string op = r.AlarmOperator == '!' ? "<>" : r.AlarmOperator == 0 ? "" : std::string(1, r.AlarmOperator);
    Drop(group.Add("Alarm Operator", 43, op), kOperatorChoices);
    group.Add("Alarm Warn Value", 66, FormatThresholdValue(r.WarningValue));
    group.Add("Alarm Critical Value", 67, FormatThresholdValue(r.CriticalValue));
    group.Add("and Value With", 110, r.ValueMask != 0 ? Int(r.ValueMask) : "none");
  }
  // A secondary target is polled by its primary's aquirer: it shows that
  // rate, greyed (the rate is edited on the primary).
  if (r.MasterId != -1)
    group.Add("Refresh Rate", 18, primary != nullptr ? Int(primary->RefreshRate) + " ms" : "?", kKindText, grey);
  else
    group.Add("Refresh Rate", 18, Int(r.RefreshRate) + " ms", kKindNumber);
  if (alarm) {
    PropertyRow &actions =
        group.Add("Actions", 106, Int(static_cast<int64_t>(r.Actions.size())), kKindText, grey);
    for (size_t i = 0; i < r.Actions.size(); ++i) {
      const config::TargetNotificationEntry &entry = r.Actions[i];
      int32_t type = -1;
      PropertyRow &name = actions.Add(Fmt("Action Name (%zu)", i), 107,
                                      config::GetActionName(model, entry.ActionId, entry.Kind, type), kKindText,
                                      grey);
      name.Add("Action Type", 108, entry.Kind == 1 ? "Backend" : "Frontend", kKindText, grey);
      Drop(name.Add("Action State", 109, entry.Enabled == 1 ? "Enabled" : "Disabled"), kActionStateChoices);
    }
  }
  const bool scriptTimeout =
      r.SourceType == config::kSourceScript || (alarm && r.SourceType == config::kSourceScriptRemote);
  if (r.SourceType == config::kSourceSnmp || scriptTimeout) {
    const char *label = r.SourceType == config::kSourceSnmp ? "SNMP Timeout" : "Script Timeout";
    if (primary != nullptr)
      group.Add(label, 30, Int(primary->Timeout), kKindText, grey);
    else
      group.Add(label, 30, Int(r.Timeout), kKindNumber);
  }
  return true;
}

const std::vector<std::string> &FontSizeChoices() {
  static const std::vector<std::string> sizes = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                                                 "20", "22", "24", "26", "28", "48", "72"};
  return sizes;
}

std::unique_ptr<PropertyRow> BuildWorkspacePage(const WorkspacePageSource &source,
                                                const std::vector<std::string> &fontNames) {
  const config::WorkspaceStoreRecord &w = source.Settings;
  const uint32_t grey = kCategoryColor;
  auto page = std::make_unique<PropertyRow>();
  page->Label = "Workspace";
  page->Image = 48;
  page->Value = source.Title;
  auto colour = [](PropertyRow &parent, const char *label, int image, uint32_t value) {
    parent.Add(label, image, "", kKindColour, value);
  };
  auto category = [&](PropertyRow &parent, const char *label, int image) -> PropertyRow & {
    return parent.Add(label, image, "", kKindText, grey);
  };
  page->Add("X-Size", 49, Int(w.SizeX), kKindNumber);
  page->Add("Y-Size", 50, Int(w.SizeY), kKindNumber);
  colour(*page, "Background Color", 74, w.Color);
  page->Add("Background Picture", 104, w.BackgroundPicture, kKindBrowse);
  Drop(page->Add("Picture Stretch", 105,
                 Pick(std::array<const char *, 3>{"None", "Maintain Aspect Ratio", "Complete"}, w.BackgroundStretch)),
       {"None", "Maintain Aspect Ratio", "Complete"});
  PropertyRow &refs = category(*page, "Reference Coordinates", 75);
  for (size_t i = 0; i < 2; ++i) {
    const config::MapReference &ref = source.MapRef[i];
    PropertyRow &point = category(refs, i == 0 ? "First Reference Point" : "Second Reference Point", 114);
    point.Add("Point", 115, FormatPointText(ref.PointX, ref.PointY), kKindBrowse);
    double longitude = 0, latitude = 0;
    UnpackCoordinate(ref.Coord, longitude, latitude);
    point.Add("Latitude", 116, elements::FormatMapCoordinate(latitude, "NS"));
    point.Add("Longitude", 117, elements::FormatMapCoordinate(longitude, "EW"));
  }
  PropertyRow &settings = category(*page, "Settings", 75);
  colour(settings, "Focus Color", 76, w.SettingFocusColor);
  colour(settings, "Flash Color", 113, w.SettingFlashColor);
  Drop(settings.Add("Graph Font", 98, Text(w.SettingGraphFont)), fontNames);
  Drop(settings.Add("Graph Font Size", 99, Int(w.SettingGraphFontSize)), FontSizeChoices());
  colour(settings, "Graph Font Color", 77, w.SettingGraphFontColor);
  Drop(settings.Add("Device Font", 100, Text(w.SettingDeviceFont)), fontNames);
  Drop(settings.Add("Device Font Size", 101, Int(w.SettingDeviceFontSize)), FontSizeChoices());
  colour(settings, "Device Font Color", 102, w.SettingDeviceFontColor);
  const std::vector<std::string> modes(kModes.begin(), kModes.end());
  Drop(settings.Add("Mode Off Workspace", 78, ModeName(w.SettingModeOffWorkspace)), modes);
  Drop(settings.Add("Mode Off Viewers", 79, ModeName(w.SettingModeOffViewers)), modes);
  PropertyRow &graphs = category(*page, "Graph Defaults", 80);
  Drop(graphs.Add("Graph Has Title", 69, w.DefaultGraphHasTitle == 1 ? "Yes" : "No"), kYesNo);
  graphs.Add("Default History Size", 19, Int(w.DefaultHistorySize), kKindNumber);
  graphs.Add("Default Graph Width", 81, Int(w.DefaultGraphWidth), kKindNumber);
  graphs.Add("Default Graph Height", 82, Int(w.DefaultGraphHeight), kKindNumber);
  colour(graphs, "Default Graph Win Color", 72, w.DefaultGraphWinBackColor);
  colour(graphs, "Default Graph Back Color", 73, w.DefaultGraphBackColor);
  PropertyRow &texts = category(*page, "Text Defaults", 83);
  const std::string font = Text(w.DefaultTextFont);
  Drop(texts.Add("Default Font", 51, font.empty() ? "Tahoma" : font), fontNames);
  Drop(texts.Add("Default Font Size", 52, Int(w.DefaultTextSize)), FontSizeChoices());
  Drop(texts.Add("Text Has Border", 84, w.DefaultTextHasBorder == 1 ? "Yes" : "No"), kYesNo);
  Drop(texts.Add("Default Alignment", 60, AlignmentName(w.DefaultTextAlignment & 3)), kAlignmentChoices);
  colour(texts, "Default Text Color", 61, w.DefaultTextColor);
  colour(texts, "Default Text Fill Color", 62, w.DefaultTextFillColor);
  colour(texts, "Default Text Border Color", 61, w.DefaultTextBorderColor);
  PropertyRow &lines = category(*page, "Line Defaults", 86);
  lines.Add("Default Line Width", 63, Int(w.DefaultLineWidth), kKindNumber);
  colour(lines, "Default Line Color", 64, w.DefaultLineColor);
  PropertyRow &clouds = category(*page, "Cloud Defaults", 87);
  colour(clouds, "Default Cloud Color", 56, w.DefaultCloudColor);
  colour(clouds, "Default Cloud Fill Color", 57, w.DefaultCloudFillColor);
  PropertyRow &devices = category(*page, "Device Defaults", 88);
  colour(devices, "Default Device Border Color", 58, w.DefaultHostBorderColor);
  colour(devices, "Default Device Fill Color", 59, w.DefaultHostFillColor);
  devices.Add("Default Device Draw Dash", 111, (w.DefaultHostSubType & 1) != 0 ? "Disabled" : "Enabled", kKindCheck);
  Drop(devices.Add("Default Device Shape", 112, ShapeName((w.DefaultHostSubType >> 2) & 7)), kShapeChoices);
  return page;
}

std::unique_ptr<PropertyRow> BuildAlarmPage(const config::ConsoleModel &model, int32_t targetId,
                                            const LiveSource &live) {
  const config::TargetRecord *r = targetId == -1 ? nullptr : FindTarget(model, targetId);
  if (r == nullptr || (r->Role != 1 && r->Role != 2)) return nullptr;
  PropertyRow holder;
  if (!AddAlarmGroup(model, targetId, holder, r->Role == 1 ? kAlarmGroup : kCoordinatesGroup, live, true))
    return nullptr;
  return std::move(holder.Children.front());
}

std::unique_ptr<PropertyRow> BuildElementPage(const config::ConsoleModel &model, int32_t slotIndex,
                                              const LiveSource &live) {
  const config::ElementSlot *slot = model.Elements.Slot(slotIndex);
  if (slot == nullptr || slot->IsFree()) return nullptr;
  const config::ElementSlot &e = *slot;
  auto page = std::make_unique<PropertyRow>();
  page->Label = "Element";
  page->Image = 0;
  page->Value = Int(slotIndex);
  page->Color = kCategoryColor;
  constexpr std::array<const char *, 4> types = {"Network Line", "Device", "Cloud", "Text"};
  page->Add("Type", 1, Pick(types, e.Type - 1), kKindText, kCategoryColor);
  auto address = [&] {
    page->Add("IP", 4, e.IP, kKindIp);
    page->Add("Mask", 5, e.Mask, kKindIp);
  };
  switch (e.Type) {
    case config::kElementLine:
      address();
      page->Add("Line Width", 63,
                Int((e.SubType & 1) != 0 ? e.Rect.Bottom - e.Rect.Top : e.Rect.Right - e.Rect.Left), kKindNumber);
      page->Add("Line Color", 64, "", kKindColour, e.Color);
      break;
    case config::kElementDevice:
      page->Add("FQDN", 3, e.FQDN);
      address();
      page->Add("Note", 44, e.DetailText);
      page->Add("SNMP Community Name", 34, e.HeadText).Secret = true;
      page->Add("Picture", 93, e.Picture.empty() ? "<None>" : e.Picture, kKindBrowse);
      page->Add("Border Color", 58, "", kKindColour, e.Color);
      page->Add("Device Fill Color", 59, "", kKindColour, e.FillColor);
      page->Add("Draw Dash", 111, (e.SubType & 1) != 0 ? "Disabled" : "Enabled", kKindCheck);
      Drop(page->Add("Shape", 112, ShapeName((e.SubType >> 2) & 7)), kShapeChoices);
      break;
    case config::kElementCloud:
      address();
      page->Add("Cloud Color", 56, "", kKindColour, e.Color);
      page->Add("Cloud Fill Color", 57, "", kKindColour, e.FillColor);
      break;
    case config::kElementText:
      Drop(page->Add("Alignment", 60, AlignmentName(e.SubType & 3)), kAlignmentChoices);
      Drop(page->Add("Border", 84, (e.SubType & 4) != 0 ? "Present" : "Absent"), {"Present", "Absent"});
      page->Add("Text Fill Color", 62, "", kKindColour, e.FillColor);
      page->Add("Text Border Color", 61, "", kKindColour, e.Color);
      break;
    default:
      break;
  }
  if (e.Type == config::kElementDevice) {
    if (e.Runtime)
      for (int32_t id : e.Runtime->TargetIds) AddAlarmGroup(model, id, *page, kAlarmGroup, live);
    if (e.Tracker && e.Tracker->TrackerTargetId != -1)
      AddAlarmGroup(model, e.Tracker->TrackerTargetId, *page, kCoordinatesGroup, live);
  }
  return page;
}

std::vector<int32_t> GraphTargetIds(const config::ConsoleModel &model, int32_t slot) {
  std::vector<int32_t> ids;
  for (const config::TargetRecord &r : model.Targets.Records)
    if (r.Role == 0 && r.GraphId == slot) ids.push_back(r.TargetId);
  return ids;
}

std::unique_ptr<PropertyRow> BuildGraphPage(const config::ConsoleModel &model, int32_t slot,
                                            const std::vector<int32_t> &targetIds, bool overview,
                                            const LiveSource &live) {
  if (slot < 0 || slot >= model.Graphs.SlotCount()) return nullptr;
  const config::GraphRecord &g = model.Graphs.Slots[static_cast<size_t>(slot)];
  if (g.GraphID == -1) return nullptr;
  auto page = std::make_unique<PropertyRow>();
  page->Label = "Graph";
  page->Image = 6;
  page->Value = Int(slot);
  page->Color = kCategoryColor;
  if (!overview) {
    page->Add("Title", 7, Text(g.Name));
    Drop(page->Add("Display Recording", 68, RecordingName(g.Mode)), kRecordingChoices);
    Drop(page->Add("Graph Has Title", 69, g.ShowTitle > 0 ? "Yes" : "No"), kYesNo);
    // A stray scales value shows as the indicator scale.
    Drop(page->Add("Graph Axis Scales", 70, AxisScaleName(g.Scales <= 3 ? g.Scales : 1)), kAxisChoices);
  }
  page->Add("XScale", 8, Real4(g.XScale), kKindNumber);
  page->Add("YScale", 9, Real4(g.YScale), kKindNumber);
  page->Add("YMax", 10, g.YMaxAuto == 1 ? "<Auto>" : Real4(FirstDouble(g.YMax)), kKindNumber);
  page->Add("YMin", 10, g.YMinAuto == 1 ? "<Auto>" : Real4(FirstDouble(g.YMin)), kKindNumber);
  if (!overview) {
    page->Add("Graph Win Color", 72, "", kKindColour, g.WinBackColor);
    page->Add("Graph Back Color", 73, "", kKindColour, g.BackColor);
  }
  for (int32_t id : targetIds) AddTargetGroup(model, id, *page, overview, live);
  return page;
}

namespace {
void DumpRow(const PropertyRow &row, int depth, std::string &out) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += row.Label + "|" + Int(row.Image) + "|" + (row.Secret ? std::string(row.Value.size(), '*') : row.Value) +
         "|" + Int(row.Kind) + "|" + (row.Color == kNoColor ? std::string("-") : Fmt("%08X", row.Color));
  if (row.Secret) out += "|secret";
  out += "\n";
  for (const auto &child : row.Children) DumpRow(*child, depth + 1, out);
}
}  // namespace

std::string DumpPage(const PropertyRow &root) {
  std::string out;
  DumpRow(root, 0, out);
  return out;
}

}  // namespace console::properties
