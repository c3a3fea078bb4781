// The parts of platform/snmp that do not call net-snmp: identifier texts,
// the built-in names of the standard groups and the error texts.
#include "platform/snmp.h"

#include <algorithm>
#include <charconv>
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
    {"1.3.6.1.2.1.4.21", "ipRouteTable"},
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

struct Node {
  Oid oid;
  const char *name;
};

const std::vector<Node> &nodes() {
  static const std::vector<Node> table = [] {
    std::vector<Node> out;
    for (const NamedNode &n : kNames) {
      Oid oid;
      std::string_view p(n.path);
      while (!p.empty()) {
        size_t dot = p.find('.');
        std::string_view part = p.substr(0, dot);
        uint32_t v = 0;
        std::from_chars(part.data(), part.data() + part.size(), v);
        oid.push_back(v);
        p = dot == std::string_view::npos ? std::string_view() : p.substr(dot + 1);
      }
      out.push_back({std::move(oid), n.name});
    }
    return out;
  }();
  return table;
}

// The number of the child of `parent` called `name`, as the MIB spells it
// (names compare without case, as the Windows converter does).
bool childNumber(const Oid &parent, std::string_view name, uint32_t &number) {
  for (const Node &n : nodes()) {
    if (n.oid.size() != parent.size() + 1) continue;
    if (std::string_view(n.name).size() != name.size() ||
        strncasecmp(n.name, name.data(), name.size()) != 0)
      continue;
    if (!std::equal(parent.begin(), parent.end(), n.oid.begin())) continue;
    number = n.oid.back();
    return true;
  }
  return false;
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
    default:
      return nullptr;
  }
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
