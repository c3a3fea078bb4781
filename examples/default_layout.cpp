// The default monitoring definition that "make run" loads on a fresh store:
// one workspace "This computer" polling this computer's processor and memory
// counters, a JScript check script and the local snmpd (when one answers).
//
//   default_layout write FILE   writes the layout file with the store's writer
//   default_layout load FILE    loads it into the store of KELTRANE_ROOT,
//                               unless the store holds a definition already
//                               or actions (kept by a person at File > New)
// Exit code 0 done (or nothing to do), 1 failure.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/config/action_store.h"
#include "console/config/aquirer_lists.h"
#include "console/config/layout_file.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "platform/registry.h"
#include "platform/store_check.h"
#include "platform/usage.h"

namespace {

config::TargetRecord target(int32_t aquirer, uint8_t source, const char *title) {
  config::TargetRecord t;
  t.MasterId = -1;
  t.Workspace = 0;
  t.ValueKind = kSampleKindDouble;
  t.SourceType = source;
  t.GraphType = 1;  // gauge
  t.Timeout = 2000;
  t.RefreshRate = 5000;
  t.Multiplier = 1.0;
  t.HistorySize = 360;
  t.AquirerId = aquirer;
  t.GraphId = -1;
  t.AlarmOperator = '=';  // a new target's operator
  config::SetText(t.Title, title);
  return t;
}

SampleValueStruct real(double v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, sizeof v);
  s.SetKind(kSampleKindDouble);
  return s;
}

// A live graph on workspace 0 with full scales and a title.
config::GraphRecord graph(int32_t id, const char *name, config::ElementRect rect) {
  config::GraphRecord g;
  g.GraphID = id;
  g.Workspace = 0;
  g.XScale = 1.0f;
  g.YScale = 1.0f;
  g.YMax = real(0);
  g.YMin = real(0);
  g.YMaxAuto = 1;
  g.YMinAuto = 1;
  g.ShowTitle = 1;
  std::snprintf(g.Name.data(), g.Name.size(), "%s", name);
  g.Rect = rect;
  g.WinBackColor = 0xD9B0B0;
  g.BackColor = 0xFFFFFF;
  g.Scales = 2;
  g.Mode = 0;
  return g;
}

// An alarm twin of a graph target: its condition changes, with the sample
// that caused them, are what the log shows.
config::TargetRecord alarm(config::TargetRecord t, const char *title, char op, double warning, double critical) {
  config::SetText(t.Title, title);
  t.Role = 1;
  t.AlarmOperator = op;
  t.WarningValue = real(warning);
  t.CriticalValue = real(critical);
  return t;
}

config::LayoutContents definition() {
  config::LayoutContents c;
  config::LayoutWorkspace w;
  w.Number = 0;
  // What a new workspace of the console starts with: its page, fonts and the
  // size, colours and history of the graphs and items inserted there.
  w.Record = config::DefaultWorkspaceRecord();
  config::SetText(w.Record.Title, "This computer");
  w.Record.SettingModeOffViewers = 0;  // fully active while only the service runs
  c.Workspaces.push_back(w);

  config::TargetRecord cpu = target(0, config::kSourcePerfMon, "Processor time");
  config::SetText(cpu.Host, "localhost");
  config::SetText(cpu.CounterPath, "\\Processor(_Total)\\% Processor Time");
  config::TargetRecord memory = target(0, config::kSourcePerfMon, "Available memory");
  memory.MasterId = 0;
  config::SetText(memory.Host, "localhost");
  config::SetText(memory.CounterPath, "\\Memory\\Available Bytes");
  config::TargetRecord script = target(1, config::kSourceScript, "Clock check script");
  config::SetText(script.Host, "localhost");
  config::SetText(script.ScriptFile, "{HomePath}ScriptsTargets/JScript/clock_check.js");
  config::SetText(script.ScriptLanguage, "JScript");
  config::TargetRecord snmp = target(2, config::kSourceSnmp, "snmpd uptime");
  snmp.ValueKind = kSampleKindUInt64;
  config::SetText(snmp.Host, "127.0.0.1");
  config::SetText(snmp.Community, "public");
  config::SetText(snmp.ObjectId, ".1.3.6.1.2.1.1.3.0");
  config::TargetRecord cpuAlarm = alarm(cpu, "Processor load", '>', 90.0, 98.0);
  cpuAlarm.MasterId = 0;
  config::TargetRecord scriptAlarm = alarm(script, "Clock check", '>', 58.5, 59.5);
  scriptAlarm.MasterId = 2;
  config::TargetRecord snmpAlarm = alarm(snmp, "snmpd answers", '<', 0.0, 0.0);
  snmpAlarm.MasterId = 3;
  // Each graph target on a graph of its own; the alarm twins draw nothing.
  cpu.GraphId = 0;
  cpu.LineColor = 0x0000C0;
  memory.GraphId = 1;
  memory.LineColor = 0x008000;
  script.GraphId = 2;
  script.LineColor = 0xC00000;
  snmp.GraphId = 3;
  snmp.LineColor = 0x008080;
  c.Graphs = {graph(0, "Processor time", {20, 20, 490, 235}), graph(1, "Available memory", {510, 20, 980, 235}),
              graph(2, "Clock check script", {20, 265, 490, 480}), graph(3, "snmpd uptime", {510, 265, 980, 480})};
  c.Targets = {cpu, memory, script, snmp, cpuAlarm, scriptAlarm, snmpAlarm};
  c.AquirerCount = 3;
  return c;
}

// Whether the store holds nothing a person made: no aquirer, no target and
// no action. A store whose person kept the actions at File > New ("No" to
// deleting them) holds them without a target; a layout loaded over it would
// replace its list of actions and leave them behind unlisted.
bool storeIsEmpty() {
  if (config::ReadThreadCount() > 0) return false;
  config::TargetTable targets;
  config::LoadTargetTable(targets);
  if (targets.Count() > 0) return false;
  config::NotificationList backEnd;
  config::LoadNotificationList(backEnd);
  config::NotificGraphicTable frontEnd;
  config::LoadNotificGraphicList(frontEnd);
  return backEnd.Count() == 0 && frontEnd.Count() == 0;
}

}  // namespace

constexpr char kUsage[] =
    "usage: default_layout write|load FILE\n"
    "  write  writes the default monitoring definition to the layout file FILE\n"
    "  load   loads FILE into the store of KELTRANE_ROOT, unless the store holds a definition or actions already\n";

int main(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "usage: default_layout write|load FILE\n");
    return 1;
  }
  std::string path = argv[2];
  config::LayoutSession session;
  if (std::strcmp(argv[1], "write") == 0) {
    std::vector<config::LayoutSection> sections;
    std::vector<uint8_t> image = config::BuildLayoutImage(definition(), "/nonexistent-home/", sections);
    std::string failure = config::WriteFileSafely(path, image, sections, "cannot create the file");
    if (!failure.empty()) std::fprintf(stderr, "default_layout: %s\n", failure.c_str());
    return failure.empty() ? 0 : 1;
  }
  if (std::strcmp(argv[1], "load") == 0) {
    // A store that cannot be read (garbled, or emptied) is refused, not
    // written over with a new definition.
    const std::string unreadable = platform::registry::unreadableUserStore("default_layout", "nothing is loaded");
    if (!unreadable.empty()) {
      std::fprintf(stderr, "%s\n", unreadable.c_str());
      return 1;
    }
    if (!storeIsEmpty()) return 0;  // the store holds a definition or actions: keep them
    session.Ui.ShowError = [](std::string_view text) {
      std::fprintf(stderr, "default_layout: %.*s\n", static_cast<int>(text.size()), text.data());
    };
    return config::LoadLayoutFile(path, session) == 0 ? 0 : 1;
  }
  std::fprintf(stderr, "usage: default_layout write|load FILE\n");
  return 1;
}
