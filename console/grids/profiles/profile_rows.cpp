#include "console/grids/profiles/profile_rows.h"

#include <algorithm>
#include <cctype>

#include "console/config/target_record.h"
#include "platform/text.h"

namespace console::profiles {

namespace {

using config::WorkspaceStoreRecord;

const std::vector<std::string> kStretch = {"None", "Maintain Aspect Ratio", "Complete"};
const std::vector<std::string> kModes = {"Fully Active", "5Min Refresh", "Off"};
const std::vector<std::string> kYesNo = {"Yes", "No"};
const std::vector<std::string> kScales = {"None", "Indicator", "Full"};
const std::vector<std::string> kAlignment = {"Center", "Left", "Right"};
const std::vector<std::string> kShapes = {"Round Rect", "Rectangle", "Circle", "Diamond", "Symbol Labeled", "Symbol Only"};
const std::vector<std::string> kFontSizes = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                                             "20", "22", "24", "26", "28", "48", "72"};

// The name of `value` in `names`, or `other` outside them.
std::string nameOf(const std::vector<std::string> &names, int64_t value, const std::string &other = {}) {
  return value >= 0 && value < static_cast<int64_t>(names.size()) ? names[static_cast<size_t>(value)] : other;
}
// The index of `text` in `names` (exactly), or -1.
int indexOf(const std::vector<std::string> &names, const std::string &text) {
  const auto it = std::find(names.begin(), names.end(), text);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}
bool sameIgnoringCase(const std::string &a, const std::string &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string text(const std::array<char, 255> &field) { return std::string(config::TextOf(field)); }

// The text-valued fields of the rows, by label (null for the others).
std::array<char, 255> *fontField(WorkspaceStoreRecord &r, const std::string &label) {
  if (label == "Graph Font") return &r.SettingGraphFont;
  if (label == "Device Font") return &r.SettingDeviceFont;
  if (label == "Default Font") return &r.DefaultTextFont;
  return nullptr;
}
uint8_t *sizeField(WorkspaceStoreRecord &r, const std::string &label) {
  if (label == "Graph Font Size") return &r.SettingGraphFontSize;
  if (label == "Device Font Size") return &r.SettingDeviceFontSize;
  if (label == "Default Font Size") return &r.DefaultTextSize;
  return nullptr;
}
int32_t *modeField(WorkspaceStoreRecord &r, const std::string &label) {
  if (label == "Mode Off Workspace") return &r.SettingModeOffWorkspace;
  if (label == "Mode Off Viewers") return &r.SettingModeOffViewers;
  return nullptr;
}
uint8_t *yesNoField(WorkspaceStoreRecord &r, const std::string &label) {
  if (label == "Graph Has Title") return &r.DefaultGraphHasTitle;
  if (label == "Text Has Border") return &r.DefaultTextHasBorder;
  return nullptr;
}
int32_t *numberField(WorkspaceStoreRecord &r, const std::string &label) {
  if (label == "X-Size") return &r.SizeX;
  if (label == "Y-Size") return &r.SizeY;
  if (label == "Default History Size") return &r.DefaultHistorySize;
  if (label == "Default Graph Width") return &r.DefaultGraphWidth;
  if (label == "Default Graph Height") return &r.DefaultGraphHeight;
  if (label == "Default Line Width") return &r.DefaultLineWidth;
  return nullptr;
}

}  // namespace

const std::vector<RowSpec> &RowTable() {
  static const std::vector<RowSpec> rows = {
      {"X-Size", 49, kSpin, false, Choices::None},
      {"Y-Size", 50, kSpin, false, Choices::None},
      {"Background Color", 15, kColour, false, Choices::None},
      {"Background Picture", 104, kButton, false, Choices::None},
      {"Picture Stretch", 105, kDropDown, false, Choices::Stretch},
      {"Settings", 75, kGroup, false, Choices::None},
      {"Focus Color", 76, kColour, true, Choices::None},
      {"Flash Color", 76, kColour, true, Choices::None},
      {"Graph Font", 77, kDropDown, true, Choices::FontNames},
      {"Graph Font Size", 77, kDropDown, true, Choices::FontSizes},
      {"Graph Font Color", 77, kColour, true, Choices::None},
      {"Device Font", 77, kDropDown, true, Choices::FontNames},
      {"Device Font Size", 77, kDropDown, true, Choices::FontSizes},
      {"Device Font Color", 77, kColour, true, Choices::None},
      {"Mode Off Workspace", 78, kDropDown, true, Choices::Modes},
      {"Mode Off Viewers", 79, kDropDown, true, Choices::Modes},
      {"Graph Defaults", 80, kGroup, false, Choices::None},
      {"Graph Has Title", 69, kDropDown, true, Choices::YesNo},
      {"Graph Axis Scales", 70, kDropDown, true, Choices::Scales},
      {"Default History Size", 19, kSpin, true, Choices::None},
      {"Default Graph Width", 81, kSpin, true, Choices::None},
      {"Default Graph Height", 82, kSpin, true, Choices::None},
      {"Default Graph Win Color", 72, kColour, true, Choices::None},
      {"Default Graph Back Color", 73, kColour, true, Choices::None},
      {"Text Defaults", 83, kGroup, false, Choices::None},
      {"Default Font", 51, kDropDown, true, Choices::FontNames},
      {"Default Font Size", 52, kDropDown, true, Choices::FontSizes},
      {"Text Has Border", 84, kDropDown, true, Choices::YesNo},
      {"Default Alignment", 85, kDropDown, true, Choices::Alignment},
      {"Default Text Color", 61, kColour, true, Choices::None},
      {"Default Text Fill Color", 62, kColour, true, Choices::None},
      {"Default Text Border Color", 62, kColour, true, Choices::None},
      {"Line Defaults", 86, kGroup, false, Choices::None},
      {"Default Line Width", 63, kSpin, true, Choices::None},
      {"Default Line Color", 64, kColour, true, Choices::None},
      {"Cloud Defaults", 87, kGroup, false, Choices::None},
      {"Default Cloud Color", 56, kColour, true, Choices::None},
      {"Default Cloud Fill Color", 57, kColour, true, Choices::None},
      {"Device Defaults", 88, kGroup, false, Choices::None},
      {"Default Device Border Color", 58, kColour, true, Choices::None},
      {"Default Device Fill Color", 59, kColour, true, Choices::None},
      {"Default Device Draw Dash", 59, kCheck, true, Choices::None},
      {"Default Device Shape", 60, kDropDown, true, Choices::Shapes},
  };
  return rows;
}

const RowSpec *FindRow(const std::string &label) {
  for (const RowSpec &row : RowTable())
    if (label == row.Label) return &row;
  return nullptr;
}

std::vector<std::string> ChoiceList(Choices list, const std::vector<std::string> &fontNames) {
  switch (list) {
    case Choices::Stretch: return kStretch;
    case Choices::FontNames: return fontNames;
    case Choices::FontSizes: return kFontSizes;
    case Choices::Modes: return kModes;
    case Choices::YesNo: return kYesNo;
    case Choices::Scales: return kScales;
    case Choices::Alignment: return kAlignment;
    case Choices::Shapes: return kShapes;
    case Choices::None: break;
  }
  return {};
}

uint32_t *ColourField(WorkspaceStoreRecord &r, const std::string &label) {
  if (label == "Background Color") return &r.Color;
  if (label == "Focus Color") return &r.SettingFocusColor;
  if (label == "Flash Color") return &r.SettingFlashColor;
  if (label == "Graph Font Color") return &r.SettingGraphFontColor;
  if (label == "Device Font Color") return &r.SettingDeviceFontColor;
  if (label == "Default Graph Win Color") return &r.DefaultGraphWinBackColor;
  if (label == "Default Graph Back Color") return &r.DefaultGraphBackColor;
  if (label == "Default Text Color") return &r.DefaultTextColor;
  if (label == "Default Text Fill Color") return &r.DefaultTextFillColor;
  if (label == "Default Text Border Color") return &r.DefaultTextBorderColor;
  if (label == "Default Line Color") return &r.DefaultLineColor;
  if (label == "Default Cloud Color") return &r.DefaultCloudColor;
  if (label == "Default Cloud Fill Color") return &r.DefaultCloudFillColor;
  if (label == "Default Device Border Color") return &r.DefaultHostBorderColor;
  if (label == "Default Device Fill Color") return &r.DefaultHostFillColor;
  return nullptr;
}

RowValue ValueOf(const WorkspaceStoreRecord &record, const RowSpec &row) {
  WorkspaceStoreRecord r = record;  // the field look-ups take a record they may write
  const std::string label = row.Label;
  if (row.Kind == kGroup) return {"", kGroupColour};
  if (uint32_t *colour = ColourField(r, label)) return {"", *colour};
  if (int32_t *number = numberField(r, label)) return {std::to_string(*number)};
  if (auto *font = fontField(r, label)) return {text(*font)};
  if (uint8_t *size = sizeField(r, label)) return {std::to_string(*size)};
  if (int32_t *mode = modeField(r, label)) return {nameOf(kModes, *mode, "Unknown")};
  if (uint8_t *yes = yesNoField(r, label)) return {*yes != 0 ? "Yes" : "No"};
  if (label == "Background Picture") return {r.BackgroundPicture};
  if (label == "Picture Stretch") return {nameOf(kStretch, r.BackgroundStretch)};
  if (label == "Graph Axis Scales") return {nameOf(kScales, r.DefaultGraphScales)};
  if (label == "Default Alignment") return {nameOf(kAlignment, r.DefaultTextAlignment & 3)};
  if (label == "Default Device Draw Dash") return {nameOf({"Enabled", "Disabled"}, r.DefaultHostSubType & 3)};
  if (label == "Default Device Shape") return {nameOf(kShapes, (r.DefaultHostSubType >> 2) & 7)};
  return {};
}

int32_t LeadingNumber(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t WithDash(int32_t subType, bool disabled) { return (subType & ~3) | (disabled ? 1 : 0); }

int32_t WithShape(int32_t subType, const std::string &shape) {
  const int index = indexOf(kShapes, shape);
  return (subType & ~0x1C) | (index > 0 ? index << 2 : 0);
}

bool ReadRow(WorkspaceStoreRecord &r, const std::string &label, const std::string &value, uint32_t colour) {
  if (uint32_t *field = ColourField(r, label)) {
    *field = colour;
  } else if (int32_t *number = numberField(r, label)) {
    *number = LeadingNumber(value);
  } else if (auto *font = fontField(r, label)) {
    config::SetText(*font, value);
  } else if (uint8_t *size = sizeField(r, label)) {
    *size = static_cast<uint8_t>(LeadingNumber(value));
  } else if (int32_t *mode = modeField(r, label)) {
    *mode = indexOf(kModes, value);
  } else if (uint8_t *yes = yesNoField(r, label)) {
    *yes = value == "No" ? 0 : 1;
  } else if (label == "Background Picture") {
    r.BackgroundPicture = value;
  } else if (label == "Picture Stretch") {
    if (const int i = indexOf(kStretch, value); i >= 0) r.BackgroundStretch = i;
  } else if (label == "Graph Axis Scales") {
    if (const int i = indexOf(kScales, value); i >= 0) r.DefaultGraphScales = static_cast<uint8_t>(i);
  } else if (label == "Default Alignment") {
    if (const int i = indexOf(kAlignment, value); i >= 0) r.DefaultTextAlignment = i;
  } else if (label == "Default Device Draw Dash") {
    r.DefaultHostSubType = WithDash(r.DefaultHostSubType, value == "Disabled");
  } else if (label == "Default Device Shape") {
    r.DefaultHostSubType = WithShape(r.DefaultHostSubType, value);
  } else {
    return false;
  }
  return true;
}

bool ApplyEdit(WorkspaceStoreRecord &r, const std::string &label, const std::string &value) {
  if (int32_t *mode = modeField(r, label)) {
    *mode = -1;
    for (size_t i = 0; i < kModes.size(); ++i)
      if (sameIgnoringCase(value, kModes[i])) *mode = static_cast<int32_t>(i);
  } else if (int32_t *number = numberField(r, label)) {
    *number = LeadingNumber(value);
  } else if (auto *font = fontField(r, label)) {
    config::SetText(*font, value);
  } else if (uint8_t *size = sizeField(r, label)) {
    *size = static_cast<uint8_t>(LeadingNumber(value));
  } else if (uint8_t *yes = yesNoField(r, label)) {
    *yes = value == "Yes" ? 1 : 0;
  } else if (label == "Background Picture") {
    r.BackgroundPicture = value;
  } else if (label == "Picture Stretch") {
    const int i = indexOf(kStretch, value);
    if (i < 0) return false;
    r.BackgroundStretch = i;
  } else if (label == "Default Alignment") {
    const int i = indexOf(kAlignment, value);
    if (i < 0) return false;
    r.DefaultTextAlignment = (r.DefaultTextAlignment & ~3) | i;
  } else if (label == "Graph Axis Scales") {
    const int i = indexOf(kScales, value);
    if (i < 0) return false;
    r.DefaultGraphScales = static_cast<uint8_t>(i);
  } else if (label == "Default Device Shape") {
    r.DefaultHostSubType = WithShape(r.DefaultHostSubType, value);
  } else {
    return false;
  }
  return true;
}

SpinLimits SpinLimitsOf(const std::string &label, int32_t itemsRight, int32_t itemsBottom) {
  if (label == "X-Size") return {static_cast<double>(itemsRight), 100000, 250};
  if (label == "Y-Size") return {static_cast<double>(itemsBottom), 100000, 250};
  if (label == "Default History Size") return {10, 1000, 10};
  if (label == "Default Line Width") return {1, 16, 1};
  if (label == "Default Graph Width") return {40, 400, 10};
  if (label == "Default Graph Height") return {20, 200, 10};
  return {0, 100000, 1};
}

std::string CutTitle(const std::string &title) { return config::CutWorkspaceTitle(title); }

WorkspaceStoreRecord TakeProfileSettings(const WorkspaceStoreRecord &workspace, const WorkspaceStoreRecord &profile) {
  WorkspaceStoreRecord r = profile;
  r.Title = workspace.Title;
  r.RunTime1 = workspace.RunTime1;
  r.RunTime2 = workspace.RunTime2;
  r.Scale = workspace.Scale;
  r.ScaleType = workspace.ScaleType;
  r.ScaleOld = workspace.ScaleOld;
  r.MapRef = workspace.MapRef;
  return r;
}

}  // namespace console::profiles
