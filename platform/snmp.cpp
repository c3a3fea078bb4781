// The parts of platform/snmp that do not call net-snmp: identifier texts,
// the built-in names of the standard groups and the error texts.
#include "platform/snmp.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <strings.h>

namespace platform::snmp {
namespace {

struct NamedNode {
  const char *path;  // full identifier, dotted numbers
  const char *name;
};

// Object identifiers of the standard groups, from the RFCs that define them
// (RFC 1155 and 1213, RFC 3418, RFC 2863, RFC 2790).
constexpr NamedNode kNames[] = {
    {"1", "iso"},
    {"1.3", "org"},
    {"1.3.6", "dod"},
    {"1.3.6.1", "internet"},
    {"1.3.6.1.1", "directory"},
    {"1.3.6.1.2", "mgmt"},
    {"1.3.6.1.3", "experimental"},
    {"1.3.6.1.4", "private"},
    {"1.3.6.1.4.1", "enterprises"},
    {"1.3.6.1.5", "security"},
    {"1.3.6.1.6", "snmpV2"},
    {"1.3.6.1.2.1", "mib-2"},
    {"1.3.6.1.2.1.1", "system"},
    {"1.3.6.1.2.1.2", "interfaces"},
    {"1.3.6.1.2.1.3", "at"},
    {"1.3.6.1.2.1.4", "ip"},
    {"1.3.6.1.2.1.5", "icmp"},
    {"1.3.6.1.2.1.6", "tcp"},
    {"1.3.6.1.2.1.7", "udp"},
    {"1.3.6.1.2.1.8", "egp"},
    {"1.3.6.1.2.1.10", "transmission"},
    {"1.3.6.1.2.1.11", "snmp"},
    {"1.3.6.1.2.1.25", "host"},
    {"1.3.6.1.2.1.31", "ifMIB"},
    {"1.3.6.1.2.1.1.1", "sysDescr"},
    {"1.3.6.1.2.1.1.2", "sysObjectID"},
    {"1.3.6.1.2.1.1.3", "sysUpTime"},
    {"1.3.6.1.2.1.1.4", "sysContact"},
    {"1.3.6.1.2.1.1.5", "sysName"},
    {"1.3.6.1.2.1.1.6", "sysLocation"},
    {"1.3.6.1.2.1.1.7", "sysServices"},
    {"1.3.6.1.2.1.1.8", "sysORLastChange"},
    {"1.3.6.1.2.1.1.9", "sysORTable"},
    {"1.3.6.1.2.1.1.9.1", "sysOREntry"},
    {"1.3.6.1.2.1.1.9.1.1", "sysORIndex"},
    {"1.3.6.1.2.1.1.9.1.2", "sysORID"},
    {"1.3.6.1.2.1.1.9.1.3", "sysORDescr"},
    {"1.3.6.1.2.1.1.9.1.4", "sysORUpTime"},
    {"1.3.6.1.2.1.2.1", "ifNumber"},
    {"1.3.6.1.2.1.2.2", "ifTable"},
    {"1.3.6.1.2.1.2.2.1", "ifEntry"},
    {"1.3.6.1.2.1.2.2.1.1", "ifIndex"},
    {"1.3.6.1.2.1.2.2.1.2", "ifDescr"},
    {"1.3.6.1.2.1.2.2.1.3", "ifType"},
    {"1.3.6.1.2.1.2.2.1.4", "ifMtu"},
    {"1.3.6.1.2.1.2.2.1.5", "ifSpeed"},
    {"1.3.6.1.2.1.2.2.1.6", "ifPhysAddress"},
    {"1.3.6.1.2.1.2.2.1.7", "ifAdminStatus"},
    {"1.3.6.1.2.1.2.2.1.8", "ifOperStatus"},
    {"1.3.6.1.2.1.2.2.1.9", "ifLastChange"},
    {"1.3.6.1.2.1.2.2.1.10", "ifInOctets"},
    {"1.3.6.1.2.1.2.2.1.11", "ifInUcastPkts"},
    {"1.3.6.1.2.1.2.2.1.12", "ifInNUcastPkts"},
    {"1.3.6.1.2.1.2.2.1.13", "ifInDiscards"},
    {"1.3.6.1.2.1.2.2.1.14", "ifInErrors"},
    {"1.3.6.1.2.1.2.2.1.15", "ifInUnknownProtos"},
    {"1.3.6.1.2.1.2.2.1.16", "ifOutOctets"},
    {"1.3.6.1.2.1.2.2.1.17", "ifOutUcastPkts"},
    {"1.3.6.1.2.1.2.2.1.18", "ifOutNUcastPkts"},
    {"1.3.6.1.2.1.2.2.1.19", "ifOutDiscards"},
    {"1.3.6.1.2.1.2.2.1.20", "ifOutErrors"},
    {"1.3.6.1.2.1.2.2.1.21", "ifOutQLen"},
    {"1.3.6.1.2.1.2.2.1.22", "ifSpecific"},
    {"1.3.6.1.2.1.4.1", "ipForwarding"},
    {"1.3.6.1.2.1.4.2", "ipDefaultTTL"},
    {"1.3.6.1.2.1.4.3", "ipInReceives"},
    {"1.3.6.1.2.1.4.4", "ipInHdrErrors"},
    {"1.3.6.1.2.1.4.5", "ipInAddrErrors"},
    {"1.3.6.1.2.1.4.6", "ipForwDatagrams"},
    {"1.3.6.1.2.1.4.7", "ipInUnknownProtos"},
    {"1.3.6.1.2.1.4.8", "ipInDiscards"},
    {"1.3.6.1.2.1.4.9", "ipInDelivers"},
    {"1.3.6.1.2.1.4.10", "ipOutRequests"},
    {"1.3.6.1.2.1.4.11", "ipOutDiscards"},
    {"1.3.6.1.2.1.4.12", "ipOutNoRoutes"},
    {"1.3.6.1.2.1.4.13", "ipReasmTimeout"},
    {"1.3.6.1.2.1.4.14", "ipReasmReqds"},
    {"1.3.6.1.2.1.4.15", "ipReasmOKs"},
    {"1.3.6.1.2.1.4.16", "ipReasmFails"},
    {"1.3.6.1.2.1.4.17", "ipFragOKs"},
    {"1.3.6.1.2.1.4.18", "ipFragFails"},
    {"1.3.6.1.2.1.4.19", "ipFragCreates"},
    {"1.3.6.1.2.1.4.20", "ipAddrTable"},
    {"1.3.6.1.2.1.4.20.1", "ipAddrEntry"},
    {"1.3.6.1.2.1.4.20.1.1", "ipAdEntAddr"},
    {"1.3.6.1.2.1.4.20.1.2", "ipAdEntIfIndex"},
    {"1.3.6.1.2.1.4.20.1.3", "ipAdEntNetMask"},
    {"1.3.6.1.2.1.4.20.1.4", "ipAdEntBcastAddr"},
    {"1.3.6.1.2.1.4.20.1.5", "ipAdEntReasmMaxSize"},
    {"1.3.6.1.2.1.4.21", "ipRouteTable"},
    {"1.3.6.1.2.1.4.21.1", "ipRouteEntry"},
    {"1.3.6.1.2.1.4.21.1.1", "ipRouteDest"},
    {"1.3.6.1.2.1.4.21.1.2", "ipRouteIfIndex"},
    {"1.3.6.1.2.1.4.21.1.7", "ipRouteNextHop"},
    {"1.3.6.1.2.1.4.22", "ipNetToMediaTable"},
    {"1.3.6.1.2.1.4.23", "ipRoutingDiscards"},
    {"1.3.6.1.2.1.5.1", "icmpInMsgs"},
    {"1.3.6.1.2.1.5.2", "icmpInErrors"},
    {"1.3.6.1.2.1.5.3", "icmpInDestUnreachs"},
    {"1.3.6.1.2.1.5.4", "icmpInTimeExcds"},
    {"1.3.6.1.2.1.5.5", "icmpInParmProbs"},
    {"1.3.6.1.2.1.5.6", "icmpInSrcQuenchs"},
    {"1.3.6.1.2.1.5.7", "icmpInRedirects"},
    {"1.3.6.1.2.1.5.8", "icmpInEchos"},
    {"1.3.6.1.2.1.5.9", "icmpInEchoReps"},
    {"1.3.6.1.2.1.5.10", "icmpInTimestamps"},
    {"1.3.6.1.2.1.5.11", "icmpInTimestampReps"},
    {"1.3.6.1.2.1.5.12", "icmpInAddrMasks"},
    {"1.3.6.1.2.1.5.13", "icmpInAddrMaskReps"},
    {"1.3.6.1.2.1.5.14", "icmpOutMsgs"},
    {"1.3.6.1.2.1.5.15", "icmpOutErrors"},
    {"1.3.6.1.2.1.5.16", "icmpOutDestUnreachs"},
    {"1.3.6.1.2.1.5.17", "icmpOutTimeExcds"},
    {"1.3.6.1.2.1.5.18", "icmpOutParmProbs"},
    {"1.3.6.1.2.1.5.19", "icmpOutSrcQuenchs"},
    {"1.3.6.1.2.1.5.20", "icmpOutRedirects"},
    {"1.3.6.1.2.1.5.21", "icmpOutEchos"},
    {"1.3.6.1.2.1.5.22", "icmpOutEchoReps"},
    {"1.3.6.1.2.1.5.23", "icmpOutTimestamps"},
    {"1.3.6.1.2.1.5.24", "icmpOutTimestampReps"},
    {"1.3.6.1.2.1.5.25", "icmpOutAddrMasks"},
    {"1.3.6.1.2.1.5.26", "icmpOutAddrMaskReps"},
    {"1.3.6.1.2.1.6.1", "tcpRtoAlgorithm"},
    {"1.3.6.1.2.1.6.2", "tcpRtoMin"},
    {"1.3.6.1.2.1.6.3", "tcpRtoMax"},
    {"1.3.6.1.2.1.6.4", "tcpMaxConn"},
    {"1.3.6.1.2.1.6.5", "tcpActiveOpens"},
    {"1.3.6.1.2.1.6.6", "tcpPassiveOpens"},
    {"1.3.6.1.2.1.6.7", "tcpAttemptFails"},
    {"1.3.6.1.2.1.6.8", "tcpEstabResets"},
    {"1.3.6.1.2.1.6.9", "tcpCurrEstab"},
    {"1.3.6.1.2.1.6.10", "tcpInSegs"},
    {"1.3.6.1.2.1.6.11", "tcpOutSegs"},
    {"1.3.6.1.2.1.6.12", "tcpRetransSegs"},
    {"1.3.6.1.2.1.6.13", "tcpConnTable"},
    {"1.3.6.1.2.1.6.14", "tcpInErrs"},
    {"1.3.6.1.2.1.6.15", "tcpOutRsts"},
    {"1.3.6.1.2.1.7.1", "udpInDatagrams"},
    {"1.3.6.1.2.1.7.2", "udpNoPorts"},
    {"1.3.6.1.2.1.7.3", "udpInErrors"},
    {"1.3.6.1.2.1.7.4", "udpOutDatagrams"},
    {"1.3.6.1.2.1.7.5", "udpTable"},
    {"1.3.6.1.2.1.11.1", "snmpInPkts"},
    {"1.3.6.1.2.1.11.2", "snmpOutPkts"},
    {"1.3.6.1.2.1.11.3", "snmpInBadVersions"},
    {"1.3.6.1.2.1.11.4", "snmpInBadCommunityNames"},
    {"1.3.6.1.2.1.11.5", "snmpInBadCommunityUses"},
    {"1.3.6.1.2.1.11.6", "snmpInASNParseErrs"},
    {"1.3.6.1.2.1.11.8", "snmpInTooBigs"},
    {"1.3.6.1.2.1.11.9", "snmpInNoSuchNames"},
    {"1.3.6.1.2.1.11.10", "snmpInBadValues"},
    {"1.3.6.1.2.1.11.11", "snmpInReadOnlys"},
    {"1.3.6.1.2.1.11.12", "snmpInGenErrs"},
    {"1.3.6.1.2.1.11.13", "snmpInTotalReqVars"},
    {"1.3.6.1.2.1.11.14", "snmpInTotalSetVars"},
    {"1.3.6.1.2.1.11.15", "snmpInGetRequests"},
    {"1.3.6.1.2.1.11.16", "snmpInGetNexts"},
    {"1.3.6.1.2.1.11.17", "snmpInSetRequests"},
    {"1.3.6.1.2.1.11.18", "snmpInGetResponses"},
    {"1.3.6.1.2.1.11.19", "snmpInTraps"},
    {"1.3.6.1.2.1.11.20", "snmpOutTooBigs"},
    {"1.3.6.1.2.1.11.21", "snmpOutNoSuchNames"},
    {"1.3.6.1.2.1.11.22", "snmpOutBadValues"},
    {"1.3.6.1.2.1.11.24", "snmpOutGenErrs"},
    {"1.3.6.1.2.1.11.25", "snmpOutGetRequests"},
    {"1.3.6.1.2.1.11.26", "snmpOutGetNexts"},
    {"1.3.6.1.2.1.11.27", "snmpOutSetRequests"},
    {"1.3.6.1.2.1.11.28", "snmpOutGetResponses"},
    {"1.3.6.1.2.1.11.29", "snmpOutTraps"},
    {"1.3.6.1.2.1.11.30", "snmpEnableAuthenTraps"},
    {"1.3.6.1.2.1.25.1", "hrSystem"},
    {"1.3.6.1.2.1.25.2", "hrStorage"},
    {"1.3.6.1.2.1.25.3", "hrDevice"},
    {"1.3.6.1.2.1.25.1.1", "hrSystemUptime"},
    {"1.3.6.1.2.1.25.1.2", "hrSystemDate"},
    {"1.3.6.1.2.1.25.1.3", "hrSystemInitialLoadDevice"},
    {"1.3.6.1.2.1.25.1.4", "hrSystemInitialLoadParameters"},
    {"1.3.6.1.2.1.25.1.5", "hrSystemNumUsers"},
    {"1.3.6.1.2.1.25.1.6", "hrSystemProcesses"},
    {"1.3.6.1.2.1.25.1.7", "hrSystemMaxProcesses"},
    {"1.3.6.1.2.1.25.2.2", "hrMemorySize"},
    {"1.3.6.1.2.1.25.2.3", "hrStorageTable"},
    {"1.3.6.1.2.1.25.2.3.1", "hrStorageEntry"},
    {"1.3.6.1.2.1.25.2.3.1.1", "hrStorageIndex"},
    {"1.3.6.1.2.1.25.2.3.1.2", "hrStorageType"},
    {"1.3.6.1.2.1.25.2.3.1.3", "hrStorageDescr"},
    {"1.3.6.1.2.1.25.2.3.1.4", "hrStorageAllocationUnits"},
    {"1.3.6.1.2.1.25.2.3.1.5", "hrStorageSize"},
    {"1.3.6.1.2.1.25.2.3.1.6", "hrStorageUsed"},
    {"1.3.6.1.2.1.25.2.3.1.7", "hrStorageAllocationFailures"},
    {"1.3.6.1.2.1.25.3.3", "hrProcessorTable"},
    {"1.3.6.1.2.1.25.3.3.1", "hrProcessorEntry"},
    {"1.3.6.1.2.1.25.3.3.1.1", "hrProcessorFrwID"},
    {"1.3.6.1.2.1.25.3.3.1.2", "hrProcessorLoad"},
    {"1.3.6.1.2.1.31.1", "ifMIBObjects"},
    {"1.3.6.1.2.1.31.1.1", "ifXTable"},
    {"1.3.6.1.2.1.31.1.1.1", "ifXEntry"},
    {"1.3.6.1.2.1.31.1.1.1.1", "ifName"},
    {"1.3.6.1.2.1.31.1.1.1.2", "ifInMulticastPkts"},
    {"1.3.6.1.2.1.31.1.1.1.3", "ifInBroadcastPkts"},
    {"1.3.6.1.2.1.31.1.1.1.4", "ifOutMulticastPkts"},
    {"1.3.6.1.2.1.31.1.1.1.5", "ifOutBroadcastPkts"},
    {"1.3.6.1.2.1.31.1.1.1.6", "ifHCInOctets"},
    {"1.3.6.1.2.1.31.1.1.1.7", "ifHCInUcastPkts"},
    {"1.3.6.1.2.1.31.1.1.1.8", "ifHCInMulticastPkts"},
    {"1.3.6.1.2.1.31.1.1.1.9", "ifHCInBroadcastPkts"},
    {"1.3.6.1.2.1.31.1.1.1.10", "ifHCOutOctets"},
    {"1.3.6.1.2.1.31.1.1.1.11", "ifHCOutUcastPkts"},
    {"1.3.6.1.2.1.31.1.1.1.12", "ifHCOutMulticastPkts"},
    {"1.3.6.1.2.1.31.1.1.1.13", "ifHCOutBroadcastPkts"},
    {"1.3.6.1.2.1.31.1.1.1.14", "ifLinkUpDownTrapEnable"},
    {"1.3.6.1.2.1.31.1.1.1.15", "ifHighSpeed"},
    {"1.3.6.1.2.1.31.1.1.1.16", "ifPromiscuousMode"},
    {"1.3.6.1.2.1.31.1.1.1.17", "ifConnectorPresent"},
    {"1.3.6.1.2.1.31.1.1.1.18", "ifAlias"},
    {"1.3.6.1.2.1.31.1.1.1.19", "ifCounterDiscontinuityTime"},
};

Oid parseDotted(std::string_view p) {
  Oid oid;
  while (!p.empty()) {
    size_t dot = p.find('.');
    std::string_view part = p.substr(0, dot);
    uint32_t v = 0;
    std::from_chars(part.data(), part.data() + part.size(), v);
    oid.push_back(v);
    p = dot == std::string_view::npos ? std::string_view() : p.substr(dot + 1);
  }
  return oid;
}

// Every known name by its identifier: the built-in ones and those read from
// MIB files. Readers share the lock; loading a MIB file takes it alone.
struct NameTable {
  std::shared_mutex lock;
  std::map<Oid, std::string> byOid;
  std::set<std::string> foldersRead;
};

NameTable &names() {
  static NameTable *table = [] {
    auto *t = new NameTable;
    for (const NamedNode &n : kNames) t->byOid.emplace(parseDotted(n.path), n.name);
    return t;
  }();
  return *table;
}

// The number of the child of `parent` called `name`, as the MIB spells it
// (names compare without case, as the Windows converter does).
bool childNumber(const Oid &parent, std::string_view name, uint32_t &number) {
  NameTable &t = names();
  std::shared_lock<std::shared_mutex> guard(t.lock);
  Oid first = parent;
  first.push_back(0);
  for (auto it = t.byOid.lower_bound(first); it != t.byOid.end(); ++it) {
    const Oid &o = it->first;
    if (o.size() <= parent.size() || !std::equal(parent.begin(), parent.end(), o.begin())) break;
    if (o.size() != parent.size() + 1) continue;
    if (it->second.size() == name.size() && strncasecmp(it->second.data(), name.data(), name.size()) == 0) {
      number = o.back();
      return true;
    }
  }
  return false;
}

// --- MIB module text ----------------------------------------------------

// The words of a MIB module without its comments ("--" to the next "--" or
// the line end); braces, parentheses and commas are words of their own.
std::vector<std::string> mibWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      flush();
      inString = true;
      continue;
    }
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      flush();
      i += 2;
      while (i < text.size() && text[i] != '\n' && !(text[i] == '-' && i + 1 < text.size() && text[i + 1] == '-'))
        ++i;
      if (i < text.size() && text[i] == '-') ++i;
      continue;
    }
    if (c == '{' || c == '}' || c == '(' || c == ')' || c == ',' || c == ';') {
      flush();
      words.emplace_back(1, c);
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      flush();
      continue;
    }
    word += c;
  }
  flush();
  return words;
}

bool isValueName(const std::string &w) {
  if (w.empty() || !std::islower(static_cast<unsigned char>(w[0]))) return false;
  for (char c : w)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// One "name ::= { parent part ... }" of a module: a part is a number or
// "name(number)", which names that node as well.
struct MibDefinition {
  std::string name;
  std::string parent;
  std::vector<std::pair<std::string, uint32_t>> parts;
};

std::vector<MibDefinition> mibDefinitions(std::string_view text) {
  static const std::set<std::string> kMacros = {"OBJECT-TYPE",      "MODULE-IDENTITY",   "OBJECT-IDENTITY",
                                                "NOTIFICATION-TYPE", "OBJECT-GROUP",      "NOTIFICATION-GROUP",
                                                "MODULE-COMPLIANCE", "AGENT-CAPABILITIES"};
  std::vector<std::string> w = mibWords(text);
  std::vector<MibDefinition> out;
  for (size_t i = 1; i < w.size(); ++i) {
    bool macro = kMacros.count(w[i]) != 0;
    bool objectId = w[i] == "OBJECT" && i + 2 < w.size() && w[i + 1] == "IDENTIFIER" && w[i + 2] == "::=";
    if ((!macro && !objectId) || !isValueName(w[i - 1])) continue;
    size_t j = i + 1;
    while (j < w.size() && w[j] != "::=") ++j;
    if (j + 2 >= w.size() || w[j + 1] != "{") continue;
    MibDefinition d;
    d.name = w[i - 1];
    d.parent = w[j + 2];
    size_t k = j + 3;
    bool ok = isValueName(d.parent);
    for (; ok && k < w.size() && w[k] != "}"; ++k) {
      uint32_t number = 0;
      std::string partName;
      std::string_view num = w[k];
      if (k + 3 < w.size() && w[k + 1] == "(" && w[k + 3] == ")") {
        partName = w[k];
        num = w[k + 2];
        k += 3;
      }
      auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), number);
      if (ec != std::errc() || end != num.data() + num.size()) ok = false;
      d.parts.emplace_back(partName, number);
    }
    if (ok && k < w.size() && !d.parts.empty()) out.push_back(std::move(d));
    i = k;
  }
  return out;
}

bool isNumber(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

const char *systemErrorText(uint32_t code) {
  switch (code) {
    case kErrorNone:
      return "The operation completed successfully.";
    case kErrorNotEnoughMemory:
      return "Not enough storage is available to process this command.";
    case kErrorInvalidParameter:
      return "The parameter is incorrect.";
    case kErrorHostNotFound:
      return "No such host is known.";
    case kErrorCancelled:
      return "The operation was canceled by the user.";
    default:
      return nullptr;
  }
}

int loadMibText(std::string_view text) {
  std::vector<MibDefinition> defs = mibDefinitions(text);
  NameTable &t = names();
  std::unique_lock<std::shared_mutex> guard(t.lock);
  // Parents by name: the known names, then each definition as it resolves.
  std::map<std::string, Oid> byName;
  for (const auto &[oid, name] : t.byOid) byName.emplace(name, oid);
  int added = 0;
  bool progress = true;
  std::vector<bool> done(defs.size(), false);
  while (progress) {
    progress = false;
    for (size_t i = 0; i < defs.size(); ++i) {
      if (done[i]) continue;
      auto parent = byName.find(defs[i].parent);
      if (parent == byName.end()) continue;
      Oid oid = parent->second;
      for (const auto &[partName, number] : defs[i].parts) {
        oid.push_back(number);
        if (!partName.empty() && t.byOid.emplace(oid, partName).second) {
          byName.emplace(partName, oid);
          ++added;
        }
      }
      if (t.byOid.emplace(oid, defs[i].name).second) ++added;
      byName.emplace(defs[i].name, oid);
      done[i] = true;
      progress = true;
    }
  }
  return added;
}

int loadMibFolder(const std::string &folder) {
  {
    NameTable &t = names();
    std::unique_lock<std::shared_mutex> guard(t.lock);
    if (!t.foldersRead.insert(folder).second) return 0;
  }
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> files;
  while (dirent *e = readdir(dir)) {
    std::string path = folder + "/" + e->d_name;
    struct stat st {};
    if (e->d_name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  // All modules as one text, so a module may name a parent that a later file
  // defines.
  std::string all;
  for (const std::string &path : files) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
    all += "\n";
  }
  return loadMibText(all);
}

bool oidToName(const Oid &oid, std::string &name) {
  name.clear();
  if (oid.empty()) return false;
  static const Oid kMib2 = {1, 3, 6, 1, 2, 1};
  size_t from = 0;
  if (oid.size() > kMib2.size() && std::equal(kMib2.begin(), kMib2.end(), oid.begin())) from = kMib2.size();
  NameTable &t = names();
  std::shared_lock<std::shared_mutex> guard(t.lock);
  Oid prefix(oid.begin(), oid.begin() + static_cast<long>(from));
  for (size_t i = from; i < oid.size(); ++i) {
    prefix.push_back(oid[i]);
    if (i > from || from == 0) name += '.';
    auto it = t.byOid.find(prefix);
    if (it != t.byOid.end())
      name += it->second;
    else
      name += std::to_string(oid[i]);
  }
  return true;
}

std::optional<double> opaqueReal(const std::vector<uint8_t> &bytes) {
  if (bytes.size() < 3 || bytes[0] != 0x9F) return std::nullopt;
  const bool isDouble = bytes[1] == 0x79;
  const size_t length = isDouble ? 8 : 4;
  if ((bytes[1] != 0x78 && !isDouble) || bytes[2] != length || bytes.size() != 3 + length) return std::nullopt;
  uint64_t bits = 0;
  for (size_t i = 0; i < length; ++i) bits = bits << 8 | bytes[3 + i];
  if (isDouble) return std::bit_cast<double>(bits);
  return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bits)));
}

std::vector<uint8_t> opaqueRealBytes(double value, bool isDouble) {
  const size_t length = isDouble ? 8 : 4;
  const uint64_t bits = isDouble ? std::bit_cast<uint64_t>(value) : std::bit_cast<uint32_t>(static_cast<float>(value));
  std::vector<uint8_t> out = {0x9F, static_cast<uint8_t>(isDouble ? 0x79 : 0x78), static_cast<uint8_t>(length)};
  for (size_t i = length; i-- > 0;) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  return out;
}

bool stringToOid(std::string_view text, Oid &out) {
  out.clear();
  Oid oid;
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
  } else {
    oid = {1, 3, 6, 1, 2, 1};
  }
  if (text.empty()) return false;
  while (true) {
    size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    uint32_t number = 0;
    if (isNumber(part)) {
      auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), number);
      if (ec != std::errc() || end != part.data() + part.size()) return false;
    } else if (part.empty() || !childNumber(oid, part, number)) {
      return false;
    }
    oid.push_back(number);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  out = std::move(oid);
  return true;
}

std::string oidToString(const Oid &oid) {
  std::string s;
  for (size_t i = 0; i < oid.size(); ++i) {
    if (i) s += '.';
    s += std::to_string(oid[i]);
  }
  return s;
}

}  // namespace platform::snmp
