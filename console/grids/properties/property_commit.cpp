#include "platform/text.h"
#include "console/grids/properties/property_commit.h"
#include "console/config/workspace_store.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <strings.h>

#include "console/config/aquirer_lists.h"
#include "console/config/graph_store.h"
#include "console/config/host_helpers.h"
#include "console/config/record_writes.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "console/elements/map_coordinates.h"

namespace console::properties {

// A threshold from its text: an integer threshold takes the whole unsigned
// 64-bit number (no sign, digits only), a real one the real.
bool ParseThreshold(const std::string &text, SampleValueStruct &value) {
  if ((value.Kind & kSampleKindUInt64) != 0 && (value.Kind & kSampleKindDouble) == 0) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9') return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long n = std::strtoull(text.c_str() + i, &end, 10);
    if (errno == ERANGE) return false;
    while (*end == ' ') ++end;
    if (*end != 0) return false;
    const uint64_t u = n;
    std::memcpy(value.Value, &u, sizeof u);
    value.SetKind(kSampleKindUInt64);
    return true;
  }
  // A real threshold is the number the text begins with, written with a
  // point in every locale; a word may follow after a space ("12.5 percent").
  // A text that begins with no number, or whose number runs on into other
  // characters ("3,5", "7x"), is refused rather than stored as 3 or 7.
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  if (text[first] == '+') ++first;
  double d = 0;
  const char *end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data() + first, end, d, std::chars_format::general);
  if (parsed.ec != std::errc() || (parsed.ptr != end && *parsed.ptr != ' ' && *parsed.ptr != '\t')) return false;
  // "nan", "inf" and "infinity" read as numbers, but no sample compares with
  // them as a threshold must.
  if (!std::isfinite(d)) return false;
  std::memcpy(value.Value, &d, sizeof d);
  value.SetKind(kSampleKindDouble);
  return true;
}

namespace {

bool NoCase(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

template <size_t N>
std::string Text(const std::array<char, N> &field) {
  return std::string(config::TextOf(field));
}
template <size_t N>
std::string Text(const config::SparseText<N> &field) {
  return std::string(config::TextOf(field));
}
template <size_t N>
void Put(std::array<char, N> &field, const std::string &text) {
  config::SetText(field, CutText(text, N - 1));
}
template <size_t N>
void Put(config::SparseText<N> &field, const std::string &text) {
  config::SetText(field, CutText(text, N - 1));
}

// The community known for a host among the targets' records: the first
// target with that host (without case) and a community.
void FindHostCommunityIn(const config::TargetTable &table, const std::string &host, std::string &out) {
  for (const config::TargetRecord &t : table.Records) {
    if (!NoCase(std::string(config::TextOf(t.Host)), host) || config::TextOf(t.Community).empty()) continue;
    out = std::string(config::TextOf(t.Community));
    return;
  }
}

int IndexOf(const char *const *names, int count, const std::string &text, bool anyCase) {
  for (int i = 0; i < count; ++i)
    if (anyCase ? NoCase(text, names[i]) : text == names[i]) return i;
  return -1;
}

constexpr const char *kShapes[] = {"Round Rect", "Rectangle", "Circle", "Diamond", "Symbol Labeled", "Symbol Only"};
constexpr const char *kRecordings[] = {"Active Refresh Rate", "5 Minute Rate", "30 Minute Rate", "3 Hour Rate",
                                       "18 Hour Rate"};
constexpr const char *kScales[] = {"None", "Indicator", "Full", "Full & Gridlines"};
constexpr const char *kConsolidations[] = {"Average", "Maximum", "Minimum"};
constexpr const char *kInvalidIpBalloon =
    "<center><b>Invalid IP Address</b></center><br>The entry does not appear to be a valid IP Address.";
constexpr const char *kInvalidMaskBalloon =
    "<center><b>Invalid Mask</b></center><br>The entry does not appear to be a valid mask.";

// True when a typed address can be no address: a character other than a
// digit or a dot, a part beyond the fourth, or a part worth more than 255.
// Cut or skipped to fit it would name another host, so the entry is
// refused whole rather than stored. (Parts left empty are stored with a
// warning: an address may be filled in over several edits.)
bool NoAddressShape(const std::string &text) {
  unsigned value = 0;
  int dots = 0;
  for (char c : text) {
    if (c == '.') {
      if (++dots > 3) return true;
      value = 0;
      continue;
    }
    if (c < '0' || c > '9') return true;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return true;
  }
  return false;
}

class TargetCommit {
 public:
  TargetCommit(config::ConsoleModel &model, const CommitPlace &place, CommitSink &sink)
      : model_(model), place_(place), sink_(sink) {}

  CommitOutcome Run(const std::string &label, const std::string &text) {
    int32_t index = -1;
    if (!config::TargetIdToIndex(model_.Targets, place_.Target, index)) return {false, "The target is gone.", {}};
    const config::TargetRecord &stored = model_.Targets.Records[static_cast<size_t>(index)];
    config::TargetRecord r = stored;
    const bool graphShown = place_.Graph >= 0;
    const bool element = place_.Element >= 0;
    auto store = [&](config::TargetRecord &record) -> bool {
      if (config::WriteTargetRecord(record.TargetId, record) != platform::registry::Status::Success) {
        outcome_.Error = "The target could not be stored.";
        return false;
      }
      int32_t at = -1;
      if (config::TargetIdToIndex(model_.Targets, record.TargetId, at))
        model_.Targets.Records[static_cast<size_t>(at)] = record;
      outcome_.Stored = true;
      return true;
    };
    auto listed = [&] { sink_.TargetListChanged(r.TargetId); };
    if (place_.Overview != nullptr) {
      const std::optional<CommitOutcome> overview = Overview(r.TargetId, label, text);
      if (overview) return *overview;
    }

    if (label == "Color") {
      if (r.LineColor == place_.PickedColour) return outcome_;
      r.LineColor = place_.PickedColour;
      if (store(r)) sink_.GraphTargetsChanged(place_.Graph);
    } else if (label == "Target Title") {
      if (text == Text(r.Title)) return outcome_;
      Put(r.Title, text);
      if (store(r)) {
        if (!graphShown) sink_.Reload(r.AquirerId);
        sink_.TargetEdited(r.TargetId);
        // The lists (alarm list and its pane, the bottom bar) show the name.
        listed();
      }
    } else if (label == "Mark Type") {
      const uint8_t mark = NoCase(text, "Bar") ? 1 : NoCase(text, "Line") ? 0 : r.MarkType;
      if (mark == r.MarkType) return outcome_;
      r.MarkType = mark;
      if (store(r)) sink_.GraphTargetsChanged(place_.Graph);
    } else if (label == "Graph Type") {
      const uint8_t type = NoCase(text, "Gauge") ? 1 : 0;
      if (type == r.GraphType) return outcome_;
      if (sink_.ConfirmHistoryChange(r.TargetId) != 0) return outcome_;
      r.GraphType = type;
      if (store(r)) {
        sink_.GraphTargetsChanged(place_.Graph);
        sink_.Reload(r.AquirerId);
      }
    } else if (label == "Max Value") {
      const double value = LeadingReal(text);
      if (value == r.MaxValue.AsDouble()) return outcome_;
      std::memcpy(r.MaxValue.Value, &value, sizeof value);
      r.MaxValue.SetKind(kSampleKindDouble);
      if (store(r)) {
        sink_.Reload(r.AquirerId);
        sink_.GraphTargetsChanged(place_.Graph);
      }
    } else if (label == "Multiplier" || label == "Offset") {
      double &field = label == "Multiplier" ? r.Multiplier : r.Offset;
      const double value = LeadingReal(text);
      if (value == field) return outcome_;
      field = value;
      if (store(r)) sink_.GraphTargetsChanged(place_.Graph);
    } else if (label == "History Size") {
      const auto size = static_cast<int32_t>(LeadingInteger(text));
      if (size == r.HistorySize) return outcome_;
      r.HistorySize = size;
      if (store(r)) sink_.Restart(r.AquirerId);
    } else if (label == "Alarm Operator") {
      const char op = text == "<>" ? '!' : text.empty() ? r.AlarmOperator : text[0];
      if (op == r.AlarmOperator) return outcome_;
      r.AlarmOperator = op;
      if (store(r)) sink_.Reload(r.AquirerId), listed();
    } else if (label == "Alarm Warn Value" || label == "Alarm Critical Value") {
      SampleValueStruct &field = label == "Alarm Warn Value" ? r.WarningValue : r.CriticalValue;
      SampleValueStruct value = field;
      // A refused entry leaves the stored threshold as it is; the balloon says why.
      if (!ParseThreshold(text, value)) return {false, {}, kInvalidNumberBalloon};
      if (std::memcmp(&value, &field, sizeof value) == 0) return outcome_;
      field = value;
      if (store(r)) sink_.Reload(r.AquirerId), listed();
    } else if (label == "and Value With") {
      const auto mask = NoCase(text, "none") ? 0 : static_cast<int32_t>(LeadingInteger(text));
      if (mask == r.ValueMask) return outcome_;
      r.ValueMask = mask;
      if (store(r)) sink_.Reload(r.AquirerId), listed();
    } else if (label == "Action State") {
      if (place_.ActionIndex < 0 || static_cast<size_t>(place_.ActionIndex) >= r.Actions.size()) return outcome_;
      const uint8_t on = NoCase(text, "Enabled") ? 1 : 0;
      if (r.Actions[static_cast<size_t>(place_.ActionIndex)].Enabled == on) return outcome_;
      r.Actions[static_cast<size_t>(place_.ActionIndex)].Enabled = on;
      if (store(r)) sink_.Reload(r.AquirerId), listed();
    } else if (label == "Details") {
      if (place_.Script == nullptr) return outcome_;
      const ScriptSelection &chosen = *place_.Script;
      Put(r.ScriptFile, FieldText(chosen.ScriptFile));
      Put(r.ScriptLanguage, FieldText(chosen.ScriptLanguage));
      r.ScriptOutput = chosen.ReturnedArgument;
      for (size_t i = 0; i < r.ScriptArgs.size(); ++i) Put(r.ScriptArgs[i], FieldText(chosen.InArguments[i]));
      Put(r.Host, FieldText(chosen.Host));
      Put(r.RemoteHost, FieldText(chosen.RemoteHost));
      if (store(r)) sink_.Reload(r.AquirerId), listed();
    } else if (label == "Type") {
      constexpr const char *wizardTypes[] = {"SNMP", "PerfMon", "Script", "Script-Remote", "Module-Remote"};
      constexpr int stored[] = {config::kSourceSnmp, config::kSourcePerfMon, config::kSourceScript,
                                config::kSourceScriptRemote, config::kSourceModuleRemote};
      const int found = IndexOf(wizardTypes, 5, text, false);
      const int chosen = found < 0 ? 0 : found;
      if (stored[chosen] == r.SourceType) return outcome_;
      std::string community = Text(r.Community);
      if (community.empty()) FindHostCommunityIn(model_.Targets, Text(r.Host), community);
      if (!sink_.RunTypeChangeWizard(r.TargetId, chosen, Text(r.Host), community, graphShown)) return outcome_;
      outcome_.Stored = true;
      if (element) listed();
      if (graphShown) sink_.GraphTargetsChanged(place_.Graph);
    } else if (label == "Host Test") {
      return HostTest(r, text, store);
    } else if (label == "Value Type") {
      const uint8_t kind = NoCase(text, "Integer (64 bit unsigned)") ? kSampleKindUInt64
                           : NoCase(text, "Floating Point (64 bit)") ? kSampleKindDouble
                                                                      : 0;
      if (kind == r.ValueKind) return outcome_;
      r.ValueKind = kind;
      if (store(r)) {
        sink_.Reload(r.AquirerId);
        if (element) listed();
      }
    } else if (label == "Consolidation Method") {
      const int found = IndexOf(kConsolidations, 3, text, true);
      const uint8_t method = found < 0 ? 0 : static_cast<uint8_t>(found);
      if (method == r.Consolidation) return outcome_;
      if (sink_.ConfirmHistoryChange(r.TargetId) != 0) return outcome_;
      r.Consolidation = method;
      if (store(r)) {
        sink_.Reload(r.AquirerId);
        if (element) listed();
      }
    } else if (label == "Perf Counter" || label == "SNMP MIB/OID") {
      const bool perf = label == "Perf Counter";
      const std::string old = perf ? Text(r.CounterPath) : Text(r.ObjectId);
      if (perf ? NoCase(text, old) : text == old) return outcome_;
      if (perf)
        Put(r.CounterPath, text);
      else
        Put(r.ObjectId, text);
      if (store(r)) {
        sink_.Reload(r.AquirerId);
        if (element) listed();
      }
    } else if (label == "Host" || label == "SNMP Host" || label == "Perf Host" || label == "SNMP Community" ||
               label == "SNMP Timeout" || label == "Script Timeout" || label == "Remote Host" ||
               label == "Refresh Rate") {
      return Connection(r, label, text, store);
    }
    return outcome_;
  }

 private:
  // The rows an overview keeps to itself; nullopt for every other row.
  std::optional<CommitOutcome> Overview(int32_t targetId, const std::string &label, const std::string &text) {
    if (label != "Color" && label != "Mark Type" && label != "Graph Type" && label != "Multiplier" &&
        label != "Offset")
      return std::nullopt;
    OverviewValues values;
    if (!place_.Overview->GetOverviewValues(targetId, values)) return outcome_;
    if (label == "Color") values.Colour = place_.PickedColour;
    if (label == "Mark Type") values.MarkType = NoCase(text, "Bar") ? 1 : 0;
    if (label == "Graph Type") values.Counter = NoCase(text, "Counter") ? 1 : 0;
    if (label == "Multiplier") values.Multiplier = LeadingReal(text);
    if (label == "Offset") values.Offset = LeadingReal(text);
    place_.Overview->SetOverviewValues(targetId, values);
    return outcome_;
  }

  template <typename Store>
  CommitOutcome HostTest(config::TargetRecord &r, const std::string &text, Store &store) {
    const uint8_t on = NoCase(text, "Yes") ? 1 : 0;
    if (on == r.HostTest) return outcome_;
    config::TargetRecord old;
    bool haveOld = false;
    if (on == 1) {
      const config::ElementSlot *e = model_.Elements.Slot(place_.Element);
      if (e == nullptr || !e->Runtime) return outcome_;  // no device to compare with
      for (int32_t id : e->Runtime->TargetIds) {
        int32_t at = -1;
        if (id == r.TargetId || !config::TargetIdToIndex(model_.Targets, id, at)) continue;
        if (model_.Targets.Records[static_cast<size_t>(at)].HostTest == 1) {
          old = model_.Targets.Records[static_cast<size_t>(at)];
          haveOld = true;
          break;
        }
      }
      if (haveOld && !sink_.ConfirmHostTest(Text(old.Title))) return outcome_;
    }
    r.HostTest = on;
    if (haveOld) {
      old.HostTest = 0;
      if (!store(old)) return outcome_;
      sink_.Reload(old.AquirerId);
      sink_.TargetListChanged(old.TargetId);
    }
    if (store(r)) {
      sink_.Reload(r.AquirerId);
      sink_.TargetListChanged(r.TargetId);
    }
    return outcome_;
  }

  // One connection value into a record; false when it is already there.
  bool apply(config::TargetRecord &r, const std::string &label, const std::string &text, bool linked) {
    if (label == "Host" || label == "SNMP Host" || label == "Perf Host") {
      if (linked && label == "Host") return false;  // a linked target keeps its own script host
      const std::string ip = config::HostNameToIp(model_.Elements, text);
      if (!linked && NoCase(text, Text(r.Host))) return false;
      Put(r.Host, ip);
    } else if (label == "Remote Host") {
      if (!linked && NoCase(text, Text(r.RemoteHost))) return false;
      Put(r.RemoteHost, config::HostNameToIp(model_.Elements, text));
    } else if (label == "SNMP Community") {
      if (!linked && text == Text(r.Community)) return false;  // case counts in a community
      Put(r.Community, text);
    } else if (label == "SNMP Timeout" || label == "Script Timeout") {
      const auto t = static_cast<int32_t>(LeadingInteger(text));
      if (!linked && t == r.Timeout) return false;
      r.Timeout = t;
    } else {
      const auto rate = static_cast<int32_t>(LeadingInteger(text));
      if (!linked && rate == r.RefreshRate) return false;
      r.RefreshRate = rate;
    }
    return true;
  }

  template <typename Store>
  CommitOutcome Connection(config::TargetRecord &r, const std::string &label, const std::string &text, Store &store) {
    if (r.MasterId != -1) return outcome_;  // a secondary shows its primary's values
    if (!apply(r, label, text, false)) return outcome_;
    if (!store(r)) return outcome_;
    sink_.TargetListChanged(r.TargetId);
    const int32_t count = config::CountLinkedTargets(model_.Targets, r.TargetId);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t id = config::GetLinkedTarget(model_.Targets, r.TargetId, i);
      int32_t at = -1;
      if (!config::TargetIdToIndex(model_.Targets, id, at)) continue;
      config::TargetRecord copy = model_.Targets.Records[static_cast<size_t>(at)];
      if (!apply(copy, label, text, true)) continue;
      store(copy);
      sink_.TargetListChanged(r.TargetId);
    }
    if (label == "Remote Host")
      sink_.Restart(r.AquirerId);
    else
      sink_.Reload(r.AquirerId);
    if (label == "Refresh Rate" && place_.Graph >= 0) sink_.GraphTargetsChanged(place_.Graph);
    return outcome_;
  }

  config::ConsoleModel &model_;
  const CommitPlace &place_;
  CommitSink &sink_;
  CommitOutcome outcome_;
};

namespace {

// A graph row of an overview's grid: the overview's own scales change, the
// graph stays as stored. YMin does not repaint (the band's timer does).
CommitOutcome CommitOverviewScale(OverviewWindow &overview, const std::string &label, const std::string &text) {
  OverviewScales scales = overview.GetOverviewScales();
  if (label == "XScale") {
    scales.XScale = static_cast<float>(LeadingReal(text));
  } else if (label == "YScale") {
    scales.YScale = static_cast<float>(LeadingReal(text));
  } else if (label == "YMax" || label == "YMin") {
    uint8_t &automatic = label == "YMax" ? scales.YMaxAuto : scales.YMinAuto;
    SampleValueStruct &bound = label == "YMax" ? scales.YMax : scales.YMin;
    if (text.empty() || text == "<Auto>") {
      automatic = 1;
    } else {
      automatic = 0;
      const double value = LeadingReal(text);
      std::memcpy(bound.Value, &value, sizeof value);
      bound.SetKind(kSampleKindDouble);
    }
  } else {
    return {};
  }
  overview.SetOverviewScales(scales, label != "YMin");
  return {};
}

}  // namespace

CommitOutcome CommitGraphRow(config::ConsoleModel &model, const CommitPlace &place, const std::string &label,
                             const std::string &text, CommitSink &sink) {
  if (place.Overview != nullptr) return CommitOverviewScale(*place.Overview, label, text);
  if (place.Graph < 0 || place.Graph >= model.Graphs.SlotCount()) return {};
  config::GraphRecord g = model.Graphs.Slots[static_cast<size_t>(place.Graph)];
  if (g.GraphID == -1) return {};
  const config::GraphRecord before = g;
  auto real = [&](double v) {
    SampleValueStruct s{};
    std::memcpy(s.Value, &v, sizeof v);
    s.SetKind(kSampleKindDouble);
    return s;
  };
  if (label == "Title") {
    Put(g.Name, text);
  } else if (label == "Display Recording") {
    const int i = IndexOf(kRecordings, 5, text, false);
    if (i >= 0) g.Mode = static_cast<uint8_t>(i);
  } else if (label == "Graph Has Title") {
    g.ShowTitle = text == "No" ? 0 : 1;
  } else if (label == "Graph Axis Scales") {
    const int i = IndexOf(kScales, 4, text, false);
    if (i >= 0) g.Scales = static_cast<uint8_t>(i);
  } else if (label == "XScale") {
    g.XScale = static_cast<float>(LeadingReal(text));
  } else if (label == "YScale") {
    g.YScale = static_cast<float>(LeadingReal(text));
  } else if (label == "YMax" || label == "YMin") {
    uint8_t &automatic = label == "YMax" ? g.YMaxAuto : g.YMinAuto;
    SampleValueStruct &bound = label == "YMax" ? g.YMax : g.YMin;
    if (text.empty() || text == "<Auto>") {
      automatic = 1;
    } else {
      automatic = 0;
      bound = real(LeadingReal(text));
    }
  } else if (label == "Graph Win Color") {
    g.WinBackColor = place.PickedColour;
  } else if (label == "Graph Back Color") {
    g.BackColor = place.PickedColour;
  } else {
    return {};
  }
  if (std::memcmp(&g, &before, sizeof g) == 0) return {};
  if (config::WriteGraphRecord(g, place.Graph) != platform::registry::Status::Success)
    return {false, "The graph could not be stored.", {}};
  model.Graphs.Slots[static_cast<size_t>(place.Graph)] = g;
  config::ItemDirtyChange change;
  change.GraphId = place.Graph;
  sink.ItemDirty(change);
  sink.GraphChanged(place.Graph);
  return {true, {}, {}};
}

CommitOutcome CommitElementRow(config::ConsoleModel &model, const CommitPlace &place, const std::string &label,
                               const std::string &text, CommitSink &sink) {
  config::ElementSlot *e = model.Elements.Slot(place.Element);
  if (e == nullptr || e->IsFree()) return {};
  const std::string none = text == "..." ? std::string() : text;
  // An address or mask that can be none (a letter, a fifth part, a part
  // above 255) is refused: the stored value stays and the balloon says why.
  if (label == "IP" && NoAddressShape(none)) return {false, {}, kInvalidIpBalloon};
  if (label == "Mask" && NoAddressShape(none)) return {false, {}, kInvalidMaskBalloon};
  bool changed = true;
  if (label == "Note") {
    changed = e->DetailText != text;
    e->DetailText = text;
  } else if (label == "SNMP Community Name") {
    changed = e->HeadText != text;
    e->HeadText = text;
  } else if (label == "FQDN") {
    changed = e->FQDN != text;
    e->FQDN = text;
  } else if (label == "IP") {
    changed = e->IP != none;
    e->IP = none;
  } else if (label == "Mask") {
    changed = true;  // taken without comparing with the old mask
    e->Mask = none;
  } else if (label == "Shape") {
    const int i = IndexOf(kShapes, 6, text, false);
    if (i < 0) return {};
    const int32_t sub = (e->SubType & ~(7 << 2)) | (i << 2);
    changed = sub != e->SubType;
    e->SubType = sub;
  } else if (label == "Alignment") {
    constexpr const char *names[] = {"Center", "Left", "Right"};
    const int i = IndexOf(names, 3, text, false);
    if (i < 0) return {};
    const int32_t sub = (e->SubType & ~3) | i;
    changed = sub != e->SubType;
    e->SubType = sub;
  } else if (label == "Border") {
    const int32_t sub = text == "Present" ? (e->SubType | 4) : (e->SubType & ~4);
    changed = sub != e->SubType;
    e->SubType = sub;
  } else if (label == "Line Width") {
    config::ElementRect &r = e->Rect;
    const bool tall = (e->SubType & 1) != 0;
    const int32_t current = tall ? r.Bottom - r.Top : r.Right - r.Left;
    const int32_t d = static_cast<int32_t>((LeadingInteger(text) - current) / 2);
    changed = d != 0;
    if (tall) {
      r.Top -= d;
      r.Bottom += d;
    } else {
      r.Right += d;
      r.Left -= d;
    }
  } else if (label == "Border Color" || label == "Line Color" || label == "Cloud Color" ||
             label == "Text Border Color") {
    changed = e->Color != place.PickedColour;
    e->Color = place.PickedColour;
  } else if (label == "Device Fill Color" || label == "Cloud Fill Color" || label == "Text Fill Color") {
    changed = e->FillColor != place.PickedColour;
    e->FillColor = place.PickedColour;
  } else {
    return {};
  }
  if (!changed) return {};
  CommitOutcome outcome{true, {}, {}};
  if (label == "IP" && !none.empty()) {
    in_addr parsed{};
    if (inet_pton(AF_INET, none.c_str(), &parsed) != 1) outcome.Warning = kInvalidIpBalloon;
  }
  if (label == "Mask" && !none.empty() && !config::IsValidNetmask(none)) outcome.Warning = kInvalidMaskBalloon;
  config::SaveElementByIndex(model.Elements, place.Element);
  config::ItemDirtyChange change;
  change.ElementIndex = place.Element;
  sink.ItemDirty(change);
  sink.ElementChanged(place.Element);
  if (label == "FQDN") sink.AddressChanged(place.Element, e->FQDN, 0);
  if (label == "IP" && !none.empty() && outcome.Warning.empty()) sink.AddressChanged(place.Element, e->IP, 1);
  return outcome;
}

}  // namespace

unsigned CommitWorkspaceRow(WorkspaceEdit &ws, const std::string &label, const std::string &parent,
                            const std::string &text, uint32_t picked, std::string &error) {
  config::WorkspaceStoreRecord &w = ws.Settings;
  const config::WorkspaceStoreRecord before = w;
  const auto number = LeadingInteger(text);
  auto byte = [&](uint8_t &field) { field = static_cast<uint8_t>(number); };
  constexpr const char *modes[] = {"Fully Active", "5Min Refresh", "Off"};
  constexpr const char *stretches[] = {"None", "Maintain Aspect Ratio", "Complete"};
  constexpr const char *alignments[] = {"Center", "Left", "Right"};
  // Colour rows: the picked colour.
  struct ColourRow {
    const char *Label;
    uint32_t config::WorkspaceStoreRecord::*Field;
    bool Saved;
  };
  static const ColourRow colours[] = {
      {"Background Color", &config::WorkspaceStoreRecord::Color, true},
      {"Focus Color", &config::WorkspaceStoreRecord::SettingFocusColor, false},
      {"Flash Color", &config::WorkspaceStoreRecord::SettingFlashColor, false},
      {"Graph Font Color", &config::WorkspaceStoreRecord::SettingGraphFontColor, true},
      {"Device Font Color", &config::WorkspaceStoreRecord::SettingDeviceFontColor, true},
      {"Default Graph Win Color", &config::WorkspaceStoreRecord::DefaultGraphWinBackColor, false},
      {"Default Graph Back Color", &config::WorkspaceStoreRecord::DefaultGraphBackColor, false},
      {"Default Text Color", &config::WorkspaceStoreRecord::DefaultTextColor, false},
      {"Default Text Border Color", &config::WorkspaceStoreRecord::DefaultTextBorderColor, false},
      {"Default Text Fill Color", &config::WorkspaceStoreRecord::DefaultTextFillColor, false},
      {"Default Line Color", &config::WorkspaceStoreRecord::DefaultLineColor, false},
      {"Default Cloud Color", &config::WorkspaceStoreRecord::DefaultCloudColor, false},
      {"Default Cloud Fill Color", &config::WorkspaceStoreRecord::DefaultCloudFillColor, false},
      {"Default Device Border Color", &config::WorkspaceStoreRecord::DefaultHostBorderColor, false},
      {"Default Device Fill Color", &config::WorkspaceStoreRecord::DefaultHostFillColor, false},
  };
  for (const ColourRow &c : colours) {
    if (label != c.Label) continue;
    if (w.*c.Field == picked) return kWsNothing;
    w.*c.Field = picked;
    return c.Saved ? (kWsSaved | kWsRepaint) : kWsMemory;
  }
  if (label == "Point" || label == "Latitude" || label == "Longitude") {
    config::MapReference &ref = ws.MapRef[parent == "Second Reference Point" ? 1 : 0];
    if (label == "Point") {
      const size_t comma = text.find(',');
      if (comma == std::string::npos) {
        error = "A point is written x,y.";
        return kWsNothing;
      }
      auto part = [](std::string p) -> int32_t {
        p.erase(std::remove(p.begin(), p.end(), ' '), p.end());
        return NoCase(p, "none") ? -1 : static_cast<int32_t>(LeadingInteger(p));
      };
      ref.PointX = part(text.substr(0, comma));
      ref.PointY = part(text.substr(comma + 1));
    } else {
      double longitude = 0, latitude = 0, value = 0;
      UnpackCoordinate(ref.Coord, longitude, latitude);
      if (elements::ParseMapCoordinate(text, value) != 0) {
        error = label == "Longitude"
                    ? "Format not valid, use degrees, space and then the minutes, and then E or W.<br>The minutes "
                      "can have up to four decimal places. Example: 128 23.7532 W"
                    : "Format not valid, use degrees, space and then the minutes, and then N or S.<br>The minutes "
                      "can have up to four decimal places.Example: 56 45.6533 S";
        return kWsNothing;
      }
      if (label == "Longitude")
        longitude = value;
      else
        latitude = value;
      PackCoordinate(longitude, latitude, ref.Coord);
    }
    return kWsMapChanged | kWsSaved | kWsRepaint;
  }
  if (label == "Workspace") {
    if (NoCase(text, ws.Title)) return kWsNothing;
    ws.Title = config::CutWorkspaceTitle(text);
    Put(w.Title, ws.Title);
    return kWsSaved | kWsRenamed;
  }
  if (label == "X-Size" || label == "Y-Size") {
    int32_t &field = label == "X-Size" ? w.SizeX : w.SizeY;
    if (number == field) return kWsNothing;
    field = static_cast<int32_t>(number);
    return kWsSaved | kWsResized | kWsRepaint;
  }
  if (label == "Mode Off Workspace" || label == "Mode Off Viewers") {
    (label == "Mode Off Workspace" ? w.SettingModeOffWorkspace : w.SettingModeOffViewers) = IndexOf(modes, 3, text, true);
  } else if (label == "Background Picture") {
    w.BackgroundPicture = text;
    w.BackgroundStretch = 1;
  } else if (label == "Picture Stretch") {
    const int i = IndexOf(stretches, 3, text, false);
    if (i >= 0) w.BackgroundStretch = i;
  } else if (label == "Graph Font") {
    Put(w.SettingGraphFont, text);
  } else if (label == "Graph Font Size") {
    byte(w.SettingGraphFontSize);
  } else if (label == "Device Font") {
    Put(w.SettingDeviceFont, text);
  } else if (label == "Device Font Size") {
    byte(w.SettingDeviceFontSize);
  } else if (label == "Default Font") {
    Put(w.DefaultTextFont, text);
  } else if (label == "Default Font Size") {
    byte(w.DefaultTextSize);
  } else if (label == "Text Has Border") {
    w.DefaultTextHasBorder = text == "Yes" ? 1 : 0;
  } else if (label == "Default Alignment") {
    const int i = IndexOf(alignments, 3, text, false);
    if (i >= 0) w.DefaultTextAlignment = (w.DefaultTextAlignment & ~3) | i;
  } else if (label == "Graph Has Title") {
    w.DefaultGraphHasTitle = text == "Yes" ? 1 : 0;
  } else if (label == "Default Graph Width") {
    w.DefaultGraphWidth = static_cast<int32_t>(number);
  } else if (label == "Default History Size") {
    w.DefaultHistorySize = static_cast<int32_t>(number);
  } else if (label == "Default Graph Height") {
    w.DefaultGraphHeight = static_cast<int32_t>(number);
  } else if (label == "Default Line Width") {
    w.DefaultLineWidth = static_cast<int32_t>(number);
  } else if (label == "Default Device Shape") {
    const int i = IndexOf(kShapes, 6, text, false);
    if (i >= 0) w.DefaultHostSubType = (w.DefaultHostSubType & ~(7 << 2)) | (i << 2);
  } else {
    return kWsNothing;
  }
  if (w == before) return kWsNothing;
  const bool saved = label == "Mode Off Workspace" || label == "Mode Off Viewers" ||
                     label == "Background Picture" || label == "Picture Stretch" || label == "Graph Font" ||
                     label == "Graph Font Size" || label == "Device Font" || label == "Device Font Size";
  return saved ? (kWsSaved | kWsRepaint) : kWsMemory;
}

std::string CutText(const std::string &text, size_t bytes) { return std::string(platform::text::cutUtf8(text, bytes)); }

int64_t LeadingInteger(const std::string &text) { return std::strtoll(text.c_str(), nullptr, 10); }
double LeadingReal(const std::string &text) { return std::strtod(text.c_str(), nullptr); }

CommitOutcome CommitRow(config::ConsoleModel &model, const CommitPlace &place, const std::string &label,
                        const std::string &text, CommitSink &sink) {
  if (place.Target != -1) {
    TargetCommit commit(model, place, sink);
    return commit.Run(label, text);
  }
  if (place.Graph >= 0) return CommitGraphRow(model, place, label, text, sink);
  if (place.Element >= 0) return CommitElementRow(model, place, label, text, sink);
  return {};
}

}  // namespace console::properties
