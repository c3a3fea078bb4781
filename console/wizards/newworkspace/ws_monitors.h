// The monitoring the New Workspace wizard gives the hosts it draws:
// interface usage graphs (SNMP or local performance counters), interface
// state alarms (ifOperStatus) and host tests (the check scripts a host
// passed, or a new ping script).
//
// Split by thread: the SNMP questions (the wizard's SNMP query) block and
// run on the generator's worker thread, which stores their answers in the
// plan (AskAgents); the targets, graphs and their windows are made from the
// plan on the GUI thread (MakeMonitoring), through the configuration store,
// and the aquirer app is asked to start each new aquirer.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "console/wizards/newworkspace/scan_data.h"
#include "console/wizards/newworkspace/ws_layout.h"

class CWorkspace;
class QWidget;

namespace console {

class TargetOpsHooks;

// One answer of the wizard's SNMP query: the value's octets for an octet
// string, else the value as an unsigned decimal; empty when none.
struct WizardSnmpAnswer {
  bool ok = false;
  std::string text;
};
// One GET (v1, `timeoutMs`, 2 retries). An agent's error status adds
// "SnmpMgrRequest:<br>Error Status:%i (%s),<br>Error Index:%i (%s)" to
// `errors`; a name that does not convert "SnmpMgrStrToOid (87)"; a session
// that cannot be opened "SnmpMgrOpen (%i)"; no answer "SnmpMgrRequest (%i)".
WizardSnmpAnswer WizardSnmpQuery(const std::string &agent, const std::string &community, const std::string &object,
                                 int timeoutMs, std::vector<std::string> &errors);

// What the agents answered for one InterfaceGraphs item.
struct InterfaceAnswers {
  int32_t IfIndex = 0;
  double MaxValue = 0.0;
  std::string Description;
};

// The SNMP answers the plan needs, asked on the caller's (worker) thread:
// each device's system description (`Detail` of devices whose host
// answered) is already in the layout; this asks the interface index, speed
// and description of each SNMP interface item, keyed by item position.
std::map<size_t, InterfaceAnswers> AskAgents(const newws::GeneratedLayout &layout, const std::atomic<bool> &cancel,
                                            std::vector<std::string> &errors);

struct MonitoringOptions {
  int32_t HostTestChoice = -2;  // -1 none, -2 a new ping script, else a check's index
  std::vector<std::string> Checks;
  std::string HomePath;         // ends in '/'
  std::string LocalName;        // this computer (performance counters)
  std::vector<std::string> LocalAddresses;
};

// Makes the plan on `canvas` (GUI thread): elements, graphs with their
// windows, targets, alarms and host tests, in the plan's order. Returns the
// number of elements made.
int MakeMonitoring(CWorkspace &canvas, TargetOpsHooks &hooks, const newws::GeneratedLayout &layout,
                   const std::map<size_t, InterfaceAnswers> &answers, const MonitoringOptions &options);

// The error box's text and whether it is shown ("MsgBoxStartWizSNMPErrors"
// is not 1). Ticking its check box sets that value to 1.
void ShowSnmpErrors(QWidget *parent, const std::vector<std::string> &errors);

// The ping script the "<New Ping Script>" host test runs.
std::string PingScriptPath(const std::string &homePath);

}  // namespace console
