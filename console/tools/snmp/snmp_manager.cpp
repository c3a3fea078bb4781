#include "console/tools/snmp/snmp_manager.h"

#include <cstdio>

#include "console/tools/snmp/snmp_values.h"

namespace tools {
namespace snmp = platform::snmp;
namespace {

std::string format(const char *pattern, auto... args) {
  int size = std::snprintf(nullptr, 0, pattern, args...);
  std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::snprintf(out.data(), out.size() + 1, pattern, args...);
  return out;
}

// True when `next` comes after `asked` in identifier order.
bool follows(const snmp::Oid &next, const snmp::Oid &asked) {
  return std::lexicographical_compare(asked.begin(), asked.end(), next.begin(), next.end());
}

std::string requestErrorText(uint32_t code) {
  if (code == snmp::kErrorTimeout || code == snmp::kErrorNotEnoughMemory)
    return format("Error Sending Request\nErrorID:%d (%s)", static_cast<int>(code),
                  "There was no response from the host, the request timed-out");
  if (code == snmp::kErrorSelect)
    return format("Error Sending Request\nErrorID:%d (%s)", static_cast<int>(code),
                  "Error with SNMP-Management API, SELECT Error");
  if (const char *text = snmp::systemErrorText(code))
    return format("Error Sending Request\nErrorID:%d\nDesc: %s", static_cast<int>(code), text);
  return format("Error Sending Request\nErrorID:%d (%s)", static_cast<int>(code),
                "No description of the error could be located");
}

}  // namespace

bool SnmpSetRefused(int32_t status) {
  // noSuchName (what a version 1 agent answers for an object its community
  // may not write), readOnly, noAccess, authorizationError, notWritable.
  return status == 2 || status == 4 || status == 6 || status == 16 || status == 17;
}

int SnmpSetValueText(const std::string &host, const std::string &community, const std::string &oid,
                     const std::string &type, const std::string &value, std::string &message) {
  message.clear();
  snmp::VarBind variable;
  if (!snmp::stringToOid(oid, variable.name)) {
    message = format("Error: Invalid oid, %s, specified.\n", oid.c_str());
    return 1;
  }
  if (snmp::ValueType known; !SnmpTypeFromName(type, known)) {
    message = format("Error: Unknown type, %s. The types are %s.\n", type.c_str(), SnmpSettableTypeNames().c_str());
    return 1;
  }
  if (!ParseSnmpValue(type, value, variable)) {
    message = format("Error: Invalid value, %s, for type %s.\n", value.c_str(), type.c_str());
    return 1;
  }
  uint32_t error = 0;
  snmp::Session session = snmp::Session::open(host, community, 1000, 2, error);
  if (!session.valid()) {
    std::fprintf(stderr, "error on SnmpMgrOpen %d\n", static_cast<int>(error));
    return 1;
  }
  snmp::GetResult answer = session.set({variable});
  if (answer.error != snmp::kErrorNone) {
    message = "Error Attempting Request!\n";
    // An agent drops a request whose community it does not know: silence is
    // all a wrong community gets.
    if (answer.error == snmp::kErrorTimeout) message += kSetSilenceHint;
    return 1;
  }
  if (answer.errorStatus > 0) {
    message = format("Attempting to Write\n Status:%d\n Message:%s\n", answer.errorStatus,
                     SnmpSetStatusText(answer.errorStatus));
    if (SnmpSetRefused(answer.errorStatus)) message += kSetRefusalHint;
    return 1;
  }
  return 0;
}

int SnmpGetValueText(const std::string &host, const std::string &community, const std::string &oid,
                     std::string &typeName, std::string &valueText) {
  snmp::Oid name;
  if (!snmp::stringToOid(oid, name)) return 1;
  uint32_t error = 0;
  snmp::Session session = snmp::Session::open(host, community, 1000, 2, error);
  if (!session.valid()) return 1;
  const snmp::GetResult answer = session.get({name});
  if (answer.error != snmp::kErrorNone || answer.errorStatus != 0 || answer.bindings.size() != 1 ||
      answer.bindings[0].isException())
    return 1;
  typeName = SnmpTypeName(static_cast<uint8_t>(answer.bindings[0].type));
  valueText = SnmpValueText(answer.bindings[0]);
  return 0;
}

int SnmpProbeAgent(const SnmpProbeRequest &request, int timeoutMs) {
  std::vector<snmp::Oid> names;
  for (const std::string &text : request.objectIds) {
    if (text.empty()) continue;
    snmp::Oid oid;
    if (!snmp::stringToOid(text, oid)) return 1;
    names.push_back(std::move(oid));
  }
  uint32_t error = 0;
  snmp::Session session = snmp::Session::open(request.agent, request.community, timeoutMs, 2, error);
  if (!session.valid()) return 1;
  return session.get(names).error == snmp::kErrorNone ? 0 : 1;
}

void StartSnmpConnectionTest(const std::string &host, const std::string &community,
                             std::function<void(int answered)> report) {
  SnmpProbeRequest request{host, community, {".1.3"}};
  std::thread([request = std::move(request), report = std::move(report)] {
    int answered = SnmpProbeAgent(request, 2000) == 0 ? 1 : 0;
    if (report) report(answered);
  }).detach();
}

SnmpWalkOutcome RunSnmpWalk(const std::string &host, const std::string &community,
                            const std::atomic<bool> &keepWalking, const std::function<void(SnmpWalkRow &&)> &row) {
  SnmpWalkOutcome outcome;
  snmp::Oid root;
  if (!snmp::stringToOid(".1.3", root)) {
    outcome.error = "Error: Invalid oid, .1.3, specified.\n";
    return outcome;
  }
  uint32_t error = 0;
  snmp::Session session = snmp::Session::open(host, community, 3000, 2, error);
  if (!session.valid()) {
    // The community stays out of the text: it is a password.
    outcome.error = error != 0 ? format("Error attempting to connect to '%s'\nError ID:%d\n", host.c_str(),
                                        static_cast<int>(error))
                               : format("Error attempting to connect to '%s'", host.c_str());
    return outcome;
  }
  snmp::Oid asked = root;
  while (keepWalking.load()) {
    snmp::GetResult answer = session.getNext({asked});
    if (answer.error != snmp::kErrorNone) {
      outcome.error = requestErrorText(answer.error);
      break;
    }
    if (answer.errorStatus == snmp::kStatusNoSuchName) break;
    if (answer.errorStatus > 0) {
      outcome.error = format("Error: errorStatus=%d, errorIndex=%d \n", answer.errorStatus, answer.errorIndex);
      break;
    }
    if (answer.bindings.empty()) break;
    snmp::VarBind &v = answer.bindings.front();
    if (v.isException()) break;
    if (v.name.size() < root.size() || !std::equal(root.begin(), root.end(), v.name.begin())) break;
    // An agent that answers an identifier that does not follow the one asked
    // for would be asked the same again for ever.
    if (!follows(v.name, asked)) break;
    SnmpWalkRow r;
    if (snmp::oidToName(v.name, r.name)) {
      r.oidText = SnmpOidText(v.name);
      r.typeName = SnmpTypeName(static_cast<uint8_t>(v.type));
      r.valueText = SnmpValueText(v);
      ++outcome.rows;
      row(std::move(r));
    }
    asked = std::move(v.name);
  }
  outcome.ended = keepWalking.load();
  return outcome;
}

}  // namespace tools
