#include "console/shell/view_commands.h"

#include <algorithm>
#include <cmath>

#include "console/config/app_settings.h"

namespace console::cmd {

namespace {

struct KindRow {
  int32_t Menu, Button;
  config::InsertKind Kind;
};
constexpr KindRow kInsertRows[] = {
    {32955, 32861, config::InsertKind::Line},  {32956, 32864, config::InsertKind::Device},
    {32957, 32865, config::InsertKind::Text},  {32958, 32866, config::InsertKind::Cloud},
    {32959, 32867, config::InsertKind::Graph},
};

struct ModeRow {
  int32_t Menu, Button, Mode;
};
constexpr ModeRow kOverrideRows[] = {
    {32961, 32881, 0}, {32962, 32882, 1}, {32963, 32883, 2}, {33013, 33011, 3}, {33014, 33012, 4},
};

struct AlignRow {
  int32_t Command;
  uint32_t Mask;
};
constexpr AlignRow kAlignRows[] = {
    {33015, 2}, {33018, 1}, {33017, 4}, {33016, 8}, {33019, 16}, {33020, 32}, {33022, 48}, {33023, 36}, {33025, 18},
};

}  // namespace

config::InsertKind InsertKindOf(int32_t command) {
  for (const KindRow &r : kInsertRows)
    if (r.Menu == command || r.Button == command) return r.Kind;
  return config::InsertKind::None;
}

int32_t OverrideModeOf(int32_t command) {
  for (const ModeRow &r : kOverrideRows)
    if (r.Menu == command || r.Button == command) return r.Mode;
  return -1;
}

uint32_t AlignMaskOf(int32_t command) {
  for (const AlignRow &r : kAlignRows)
    if (r.Command == command) return r.Mask;
  return 0;
}

std::vector<int32_t> AlignCommands() {
  std::vector<int32_t> ids;
  for (const AlignRow &r : kAlignRows) ids.push_back(r.Command);
  return ids;
}

}  // namespace console::cmd

namespace console {

std::vector<MessageBoxSettings::Row> MessageBoxSettings::Rows() {
  return {
      {33052, "MsgBoxDelItems"},         {33042, "MsgBoxDelWorkspace"},    {33043, "MsgBoxTargetListDeleteTarget"},
      {33044, "MsgBoxHostTestWarning"},  {33045, "MsgBoxSaveWarning"},     {33046, "MsgBoxUptimeCounters"},
      {33047, "MsgBoxHistoryDestroy"},   {33048, "MsgBoxStartWizSNMPErrors"}, {33049, "MsgBoxAlerterFullOpen"},
      {33041, "MsgBoxResolveFQDN"},      {33050, "MsgBoxResolveIP"},       {33051, "MsgBoxLogReload"},
      {33053, "MsgBoxNotifWarning"},     {33054, "MsgBoxActionLinesHelp"}, {33055, "MsgBoxFileNewActionDel"},
      {33056, "MsgBoxDeviceTargetDel"},  {33057, "MsgBoxChangeAlarmsHost"}, {33058, "MsgBoxHarvikWizLinesHelp"},
  };
}

void MessageBoxSettings::Build() {
  entries_.clear();
  for (const Row &row : Rows()) {
    int32_t value = 0;
    if (config::ReadSettingDword(row.Name, value) != 0) value = 0;
    entries_.push_back({row.Command, static_cast<uint8_t>(value != 0 ? 1 : 0), row.Name});
  }
}

const MessageBoxSettings::Entry *MessageBoxSettings::Find(int32_t command) const {
  for (const Entry &e : entries_)
    if (e.Command == command) return &e;
  return nullptr;
}

bool MessageBoxSettings::Checked(int32_t command) const {
  const Entry *e = Find(command);
  return e != nullptr && e->Suppressed == 0;
}

bool MessageBoxSettings::Toggle(int32_t command) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [command](const Entry &e) { return e.Command == command; });
  if (it == entries_.end()) return false;
  it->Suppressed = it->Suppressed == 0 ? 1 : 0;
  // The name is copied first: storing a "MsgBox" setting may rebuild the
  // table at once.
  const std::string name = it->Name;
  config::WriteSettingDword(name, it->Suppressed);
  return true;
}

void ScaleToFit(config::WorkspaceEntry &entry, bool toWidth, int W, int H, int PW, int PH, int scrollBar) {
  const int32_t type = toWidth ? 2 : 3;
  if (entry.ScaleType == type) {
    entry.ScaleType = 1;
    entry.Scale = entry.ScaleOld;
    return;
  }
  if (entry.ScaleType == 1) entry.ScaleOld = entry.Scale;
  entry.ScaleType = type;
  // An empty page keeps the factor (nothing to fit).
  if (PW <= 0 || PH <= 0) return;
  float f;
  if (toWidth) {
    f = static_cast<float>(W) / static_cast<float>(PW);
    if (static_cast<float>(PH) * f > static_cast<float>(H)) f = static_cast<float>(W - scrollBar) / static_cast<float>(PW);
  } else {
    f = static_cast<float>(H) / static_cast<float>(PH);
    if (static_cast<float>(PW) * f > static_cast<float>(W)) f = static_cast<float>(H - scrollBar) / static_cast<float>(PH);
  }
  entry.Scale = f;
}

bool ToggleZoomTool(config::WorkspaceEntry &entry, int32_t type) {
  if (entry.ScaleType == type) {
    entry.ScaleType = 1;
    return true;
  }
  entry.ScaleType = type;
  return false;
}

PickKey PickKeyOf(int qtKey) {
  switch (qtKey) {
    case 0x01000003:  // Qt::Key_Backspace
    case 0x01000007:  // Qt::Key_Delete
      return PickKey::RemoveLast;
    case 0x01000012: return PickKey::Left;
    case 0x01000013: return PickKey::Up;
    case 0x01000014: return PickKey::Right;
    case 0x01000015: return PickKey::Down;
    default: return PickKey::EndPicking;
  }
}

bool MovePickedPoint(config::PickedPointList &points, PickKey key) {
  if (points.Points.empty()) return false;
  config::PickedPoint &p = points.Points.back();
  switch (key) {
    case PickKey::Left: --p.X; return true;
    case PickKey::Up: --p.Y; return true;
    case PickKey::Right: ++p.X; return true;
    case PickKey::Down: ++p.Y; return true;
    default: return false;
  }
}

int WheelLineSteps(int delta) { return delta / 10; }

bool PrintKindIsOnePage(int32_t kind) { return kind == 0 || kind == 1 || kind == 2 || kind == 18 || kind == 19; }

bool PrintKindHasEnd(int32_t kind) {
  switch (kind) {
    case 6: case 15: case 16: case 17: case 22: case 23: case 24: case 26: return true;
    default: return false;
  }
}

int32_t PrintLinesPerPage(int32_t vertRes, int32_t textHeight, int32_t printerDpi, int32_t screenDpi) {
  if (vertRes <= 0 || printerDpi <= 0 || screenDpi <= 0) return 1;
  const double line = (textHeight + 3.0) * (static_cast<double>(printerDpi) / screenDpi);
  if (!(line > 0)) return 1;
  const double lines = std::floor(std::fabs(vertRes / line)) - 2;
  if (lines < 1) return 1;
  return lines > 1e9 ? 1000000000 : static_cast<int32_t>(lines);
}

int32_t PrintPageCount(int32_t lines, int32_t linesPerPage) {
  if (lines <= 0) return 0;
  if (linesPerPage < 1) linesPerPage = 1;
  return lines / linesPerPage + (lines % linesPerPage != 0 ? 1 : 0);
}

}  // namespace console
