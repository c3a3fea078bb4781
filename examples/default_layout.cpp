// The default monitoring definition that "make run" loads on a fresh store:
// one workspace "This computer" polling this computer's processor and memory
// counters, a JScript check script and the local snmpd (when one answers).
//
//   default_layout write FILE   writes the layout file with the store's writer
//   default_layout load FILE    loads it into the store of KELTRANE_ROOT,
//                               unless the store holds a definition already
// Exit code 0 done (or nothing to do), 1 failure.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/config/aquirer_lists.h"
#include "console/config/layout_file.h"
#include "console/config/target_record.h"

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
  config::SetText(w.Record.Title, "This computer");
  w.Record.Color = 0xFFFFFF;
  w.Record.SizeX = 1000;
  w.Record.SizeY = 500;
  w.Record.SettingModeOffViewers = 0;  // fully active while only the service runs
  w.Record.Scale = 1.0;
  w.Record.ScaleType = 2;
  w.Record.ScaleOld = 1.0;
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
  config::SetText(script.ScriptFile, "{HomePath}ScriptsTargets/Keltrane/clock_check.js");
  config::SetText(script.ScriptLanguage, "JScript");
  config::TargetRecord snmp = target(2, config::kSourceSnmp, "snmpd uptime");
  snmp.ValueKind = kSampleKindUInt64;
  config::SetText(snmp.Host, "127.0.0.1");
  config::SetText(snmp.Community, "public");
  config::SetText(snmp.ObjectId, "1.3.6.1.2.1.1.3.0");
  config::TargetRecord cpuAlarm = alarm(cpu, "Processor load", '>', 90.0, 98.0);
  cpuAlarm.MasterId = 0;
  config::TargetRecord scriptAlarm = alarm(script, "Clock check", '>', 58.5, 59.5);
  scriptAlarm.MasterId = 2;
  config::TargetRecord snmpAlarm = alarm(snmp, "snmpd answers", '<', 0.0, 0.0);
  snmpAlarm.MasterId = 3;
  c.Targets = {cpu, memory, script, snmp, cpuAlarm, scriptAlarm, snmpAlarm};
  c.AquirerCount = 3;
  return c;
}

}  // namespace

int main(int argc, char **argv) {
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
    int32_t count = config::ReadThreadCount();
    if (count > 0) return 0;  // the store holds a definition: keep it
    session.Ui.ShowError = [](std::string_view text) {
      std::fprintf(stderr, "default_layout: %.*s\n", static_cast<int>(text.size()), text.data());
    };
    return config::LoadLayoutFile(path, session) == 0 ? 0 : 1;
  }
  std::fprintf(stderr, "usage: default_layout write|load FILE\n");
  return 1;
}
