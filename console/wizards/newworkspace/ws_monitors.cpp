#include "console/wizards/newworkspace/ws_monitors.h"

#include <QCheckBox>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/aquirer_lists.h"
#include "console/config/console_model.h"
#include "console/config/perf_browse.h"
#include "console/config/pipe_helper.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "console/helpers/script_files.h"
#include "console/messages/grid_messages.h"
#include "console/services/target_ops.h"
#include "console/tools/snmp/snmp_values.h"
#include "platform/snmp.h"

namespace console {

namespace {

std::string format(const char *pattern, const std::string &a) {
  char buf[400];
  std::snprintf(buf, sizeof buf, pattern, a.c_str());
  return buf;
}
std::string formatInt(const char *pattern, int32_t i) {
  char buf[200];
  std::snprintf(buf, sizeof buf, pattern, i);
  return buf;
}

SampleValueStruct int32Sample(int32_t v) {
  SampleValueStruct s{};
  s.SetInt32(v);
  return s;
}
SampleValueStruct doubleSample(double v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, sizeof v);
  s.SetKind(kSampleKindDouble);
  return s;
}

}  // namespace

WizardSnmpAnswer WizardSnmpQuery(const std::string &agent, const std::string &community, const std::string &object,
                                 int timeoutMs, std::vector<std::string> &errors) {
  namespace snmp = platform::snmp;
  WizardSnmpAnswer answer;
  snmp::Oid oid;
  if (!snmp::stringToOid(object, oid)) {
    errors.push_back("SnmpMgrStrToOid (87)");
    return answer;
  }
  uint32_t error = 0;
  snmp::Session session = snmp::Session::open(agent, community, timeoutMs, 2, error);
  if (!session.valid()) {
    errors.push_back(formatInt("SnmpMgrOpen (%i)", static_cast<int32_t>(error)));
    return answer;
  }
  const snmp::GetResult result = session.get({oid});
  if (result.error != 0) {
    errors.push_back(formatInt("SnmpMgrRequest (%i)", static_cast<int32_t>(result.error)));
  } else if (result.errorStatus != snmp::kStatusNoError) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, "SnmpMgrRequest:<br>Error Status:%i (%s),<br>Error Index:%i (%s)",
                  result.errorStatus, tools::SnmpSetStatusText(result.errorStatus), result.errorIndex,
                  object.c_str());
    errors.push_back(buf);
  } else if (!result.bindings.empty() && !result.bindings[0].isException()) {
    const snmp::VarBind &v = result.bindings[0];
    if (v.type == snmp::ValueType::OctetString) {
      answer.text.assign(v.bytes.begin(), v.bytes.end());
    } else if (v.type == snmp::ValueType::Integer) {
      answer.text = std::to_string(static_cast<uint64_t>(v.integer) & 0xFFFFFFFFu);
    } else {
      answer.text = std::to_string(v.unsigned64);
    }
    // Answers fill names of at most 150 characters.
    answer.text = newws::Cut(answer.text, 254);
  }
  session.close();
  answer.ok = true;
  return answer;
}

std::map<size_t, InterfaceAnswers> AskAgents(const newws::GeneratedLayout &layout, const std::atomic<bool> &cancel,
                                            std::vector<std::string> &errors) {
  std::map<size_t, InterfaceAnswers> out;
  for (size_t i = 0; i < layout.Items.size() && !cancel.load(); ++i) {
    const newws::GeneratedItem &item = layout.Items[i];
    if (item.Kind != newws::GeneratedItem::What::InterfaceGraphs || !item.SnmpAnswered) continue;
    InterfaceAnswers a;
    auto ask = [&](const std::string &object) {
      return WizardSnmpQuery(item.Agent, item.Community, object, 1000, errors).text;
    };
    std::string index = ask("ip.ipAddrTable.ipAddrEntry.ipAdEntIfIndex." + item.InterfaceAddress);
    // An index above 10 is checked against the route table; Linux numbers
    // its interfaces far beyond 10, so without a route entry it stays.
    if (index.empty() || std::strtoul(index.c_str(), nullptr, 10) > 10) {
      const std::string routed = ask("ip.ipRouteTable.ipRouteEntry.ipRouteIfIndex." + item.InterfaceAddress);
      if (!routed.empty() || index.empty()) index = routed;
    }
    a.IfIndex = static_cast<int32_t>(std::strtol(index.c_str(), nullptr, 10));
    const std::string speed = ask(formatInt("interfaces.ifTable.ifEntry.ifSpeed.%i", a.IfIndex));
    a.MaxValue = static_cast<double>(std::strtoull(speed.c_str(), nullptr, 10) / 8);
    a.Description = ask(formatInt("interfaces.ifTable.ifEntry.ifDescr.%i", a.IfIndex));
    out[i] = a;
  }
  return out;
}

std::string PingScriptPath(const std::string &homePath) { return homePath + "ScriptsTargets/JScript/PING.js"; }

namespace {

class Maker {
 public:
  Maker(CWorkspace &canvas, TargetOpsHooks &hooks, const MonitoringOptions &options)
      : canvas_(canvas), hooks_(hooks), options_(options), model_(config::Model()) {}

  int32_t newTarget(config::TargetRecord &r) {
    const int32_t id = config::AllocateTargetId(model_.Targets);
    r.TargetId = id;
    config::WriteTargetRecord(id, r);
    config::AddTargetToThread(r.AquirerId, id);
    config::ReloadTargetTable(model_.Targets);
    return id;
  }

  config::TargetRecord base() {
    config::TargetRecord r;
    r.MasterId = -1;
    r.Workspace = canvas_.Number();
    r.Consolidation = 0;
    r.Multiplier = 1.0;
    r.Offset = 0.0;
    config::SetText(r.CounterPath, "\\()\\");
    r.HistorySize = canvas_.CanvasSettings().DefaultHistorySize > 0 ? canvas_.CanvasSettings().DefaultHistorySize : 360;
    r.WarningValue = int32Sample(2);
    r.CriticalValue = int32Sample(1);
    r.AlarmOperator = 0;
    r.HostTest = 0;
    r.GraphId = -1;
    return r;
  }

  // An interface usage graph of two targets (in, out) on one new aquirer.
  void usageGraph(const std::string &name, const newws::LayoutRect &rect, bool snmp, const std::string &host,
                  const std::string &community, int32_t ifIndex, const std::string &instance, double maxValue) {
    const int32_t graph = config::AllocateGraphSlot(model_.Graphs);
    const int32_t aquirer = config::AllocateThreadId();
    if (graph < 0 || aquirer < 0) return;
    int32_t first = -1;
    for (int t = 0; t < 2; ++t) {
      config::TargetRecord r = base();
      r.MasterId = first;
      r.ValueKind = snmp ? 0x80 : 0x40;
      r.SourceType = snmp ? config::kSourceSnmp : config::kSourcePerfMon;
      r.Role = 0;
      r.GraphType = snmp ? 0 : 1;
      r.Timeout = 5000;
      r.RefreshRate = 1000;
      config::SetText(r.Host, host);
      if (snmp) {
        config::SetText(r.Community, community);
        config::SetText(r.ObjectId, formatInt(t == 0 ? "interfaces.ifTable.ifEntry.ifInOctets.%i"
                                                     : "interfaces.ifTable.ifEntry.ifOutOctets.%i",
                                              ifIndex));
      } else {
        config::SetText(r.CounterPath, format(t == 0 ? "\\Network Interface(%s)\\Bytes Received/sec"
                                                     : "\\Network Interface(%s)\\Bytes Sent/sec",
                                              instance));
      }
      r.MaxValue = doubleSample(maxValue);
      r.AquirerId = aquirer;
      r.GraphId = graph;
      r.LineColor = t == 0 ? 0x0079FF79u : 0x009E94FCu;
      r.MarkType = t == 0 ? 1 : 0;
      config::SetText(r.Title, snmp ? (t == 0 ? "In Octets" : "Out Octets")
                                    : (t == 0 ? "Bytes Received/sec" : "Bytes Sent/sec"));
      const int32_t id = newTarget(r);
      if (first < 0) first = id;
      if (hooks_.ViewExists()) hooks_.PostToView(msg::MsgTargetChanged, 0, id);
    }
    PipeHelper::SignalThreadStart(aquirer, 0);
    // The canvas takes the slot, writes the whole graph record, lists the
    // graph and opens its window.
    canvas_.InsertGraph(graph, canvas::NewGraphRecord{newws::Cut(name, newws::kNameWidth),
                                                      {rect.Left, rect.Top, rect.Right, rect.Bottom}});
  }

  void interfaceGraphs(const newws::GeneratedItem &item, const InterfaceAnswers *answers) {
    if (item.SnmpAnswered && answers != nullptr) {
      const std::string description = newws::Cut(answers->Description, 120);
      usageGraph("Interface Usage (" + description + ")", item.Rect, true, item.Agent, item.Community,
                 answers->IfIndex, "", answers->MaxValue);
      NewTargetValues alarm;
      alarm.Host = item.Agent;
      alarm.RefreshRate = 60000;
      alarm.Timeout = 50000;
      alarm.ObjectId = formatInt("interfaces.ifTable.ifEntry.ifOperStatus.%i", answers->IfIndex);
      alarm.Name = newws::Cut("Interface State (" + description + ")", newws::kNameWidth);
      alarm.Community = item.Community;
      alarm.WarningValue = 3;
      alarm.CriticalValue = 2;
      AddNewTarget(model_, hooks_, -1, alarm);
    } else if (item.PerfAnswered && item.InterfaceAddress == item.Agent) {
      std::string instance;
      config::GetFirstNetworkInterface(item.Agent, instance);
      if (instance.empty()) return;
      const double max = instance.find("Gig") != std::string::npos ? 125000000.0 : 12500000.0;
      usageGraph("Interface Usage (" + instance + ")", item.Rect, false, item.Agent, "", 0, instance, max);
    }
  }

  void hostTest(const std::string &host, const std::string &path, uint8_t flag) {
    const std::filesystem::path p(path);
    const int32_t aquirer = config::AllocateThreadId();
    if (aquirer < 0) return;
    config::TargetRecord r = base();
    r.ValueKind = 0x80;
    r.SourceType = config::kSourceScript;
    r.Role = 1;
    r.GraphType = 1;
    r.Timeout = 50000;
    r.RefreshRate = 60000;
    config::SetText(r.Host, host);
    r.MaxValue = int32Sample(0);
    config::SetText(r.ScriptFile, path);
    config::SetText(r.ScriptLanguage, p.parent_path().filename().string());
    ScriptHeader header;
    ParseScriptHeader(path, p.parent_path().filename().string(), header);
    // Only the fixed ("<...>") arguments are copied, at their positions.
    for (size_t i = 0; i < header.InArgs.size() && i < r.ScriptArgs.size(); ++i) {
      const std::string &a = header.InArgs[i];
      if (a.size() >= 2 && a.front() == '<' && a.back() == '>') config::SetText(r.ScriptArgs[i], a);
    }
    r.HistorySize = 6;
    r.AlarmOperator = '=';
    r.HostTest = flag;
    r.AquirerId = aquirer;
    config::SetText(r.Title, newws::Cut(p.stem().string(), newws::kNameWidth));
    const int32_t id = newTarget(r);
    PipeHelper::SignalThreadStart(aquirer, 0);
    if (hooks_.ViewExists()) {
      hooks_.SendToView(msg::MsgTargetAdded, 0, id);
      hooks_.PostToView(msg::MsgTargetChanged, 0, id);
    }
  }

  void hostTests(const newws::GeneratedItem &item) {
    const std::string ping = PingScriptPath(options_.HomePath);
    const bool newPing = options_.HostTestChoice == -2;
    if (newPing) hostTest(item.HostAddress, ping, 1);
    for (size_t c = 0; c < options_.Checks.size(); ++c) {
      if (c >= item.CheckPassed.size() || !item.CheckPassed[c]) continue;
      // The new ping host test already runs this script on the host.
      if (newPing && sameFile(options_.Checks[c], ping)) continue;
      hostTest(item.HostAddress, options_.Checks[c], options_.HostTestChoice == static_cast<int32_t>(c) ? 1 : 0);
    }
  }
  static bool sameFile(const std::string &a, const std::string &b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    return ec ? a == b : same;
  }

  int element(const newws::GeneratedItem &item) {
    const canvas::CanvasSettings &s = canvas_.CanvasSettings();
    config::ElementDefaults d;
    d.Workspace = canvas_.Number();
    d.LineColor = s.DefaultLineColor;
    d.HostBorderColor = s.DefaultHostBorderColor;
    d.HostFillColor = s.DefaultHostFillColor;
    d.CloudColor = s.DefaultCloudColor;
    d.CloudFillColor = s.DefaultCloudFillColor;
    d.TextFont = s.DefaultTextFont;
    d.TextColor = s.DefaultTextColor;
    d.TextFillColor = s.DefaultTextFillColor;
    d.TextHasBorder = s.DefaultTextHasBorder != 0;
    d.TextAlignment = s.DefaultTextAlignment;
    config::NewElementTexts t;
    auto opt = [](const std::string &x) { return x.empty() ? nullptr : x.c_str(); };
    t.IP = opt(item.Ip);
    t.Mask = opt(item.Mask);
    t.FQDN = opt(item.Fqdn);
    t.Community = opt(item.Head);
    t.HeadText = opt(item.Head);
    t.DetailText = opt(item.Detail);
    t.Picture = opt(item.Picture);
    model_.Elements.AddElement(item.ElementKind, {item.Rect.Left, item.Rect.Top, item.Rect.Right, item.Rect.Bottom}, t,
                               item.Style < 0 ? 0 : item.Style, d);
    return 1;
  }

 private:
  CWorkspace &canvas_;
  TargetOpsHooks &hooks_;
  const MonitoringOptions &options_;
  config::ConsoleModel &model_;
};

}  // namespace

int MakeMonitoring(CWorkspace &canvas, TargetOpsHooks &hooks, const newws::GeneratedLayout &layout,
                   const std::map<size_t, InterfaceAnswers> &answers, const MonitoringOptions &options) {
  Maker maker(canvas, hooks, options);
  int elements = 0;
  for (size_t i = 0; i < layout.Items.size(); ++i) {
    const newws::GeneratedItem &item = layout.Items[i];
    switch (item.Kind) {
      case newws::GeneratedItem::What::Element: elements += maker.element(item); break;
      case newws::GeneratedItem::What::InterfaceGraphs: {
        auto it = answers.find(i);
        maker.interfaceGraphs(item, it == answers.end() ? nullptr : &it->second);
        break;
      }
      case newws::GeneratedItem::What::HostTests: maker.hostTests(item); break;
    }
  }
  canvas.update();
  return elements;
}

void ShowSnmpErrors(QWidget *parent, const std::vector<std::string> &errors) {
  for (const std::string &error : errors) {
    int32_t suppressed = 0;
    config::ReadSettingDword("MsgBoxStartWizSNMPErrors", suppressed);
    if (suppressed == 1) return;
    QMessageBox box(QMessageBox::Warning, "Info",
                    QString::fromStdString("<font color=#ff0000>SNMP Error:</font>" + newws::Cut(error, 1023)),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::RichText);
    auto *check = new QCheckBox("Suppress all Workspace Wizard SNMP Errors.");
    box.setCheckBox(check);
    box.exec();
    if (check->isChecked()) config::WriteSettingDword("MsgBoxStartWizSNMPErrors", 1);
  }
}

}  // namespace console
