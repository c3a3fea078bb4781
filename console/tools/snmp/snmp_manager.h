// The SNMP manager work of the console's SNMP windows and wizards, without
// windows: one SET of a value given as text, the probe that tells whether an
// agent answers, the connection test that runs the probe on a thread of its
// own, and the GETNEXT walk of an agent's objects.
//
// Agents are addressed by a host text (a host name or IPv4 address with an
// optional ":port", nothing else: see platform/snmp.h) and a community.
// Every call opens its own session, so any thread may run them at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/snmp.h"

namespace tools {

// --- SET ------------------------------------------------------------------

// One SNMP SET (v1, 1000 ms, 2 retries) of the value that `type` and `value`
// give (snmp_values.h) to `oid` at the agent. 0 on success; 1 on failure
// with `message` holding the text to show the operator ("Error: Invalid
// oid, %s, specified.\n", "Error: Invalid value, %s, for type %s.\n",
// "Error Attempting Request!\n", "Attempting to Write\n Status:%d\n
// Message:%s\n"), or empty when nothing is to be shown (a session that
// cannot be opened: "error on SnmpMgrOpen %d\n" goes to the error output
// only). Blocks until the agent answers or the retries are used up. Does not
// read the value back.
//
// A SET the agent refused (SnmpSetRefused) adds kSetRefusalHint to the
// agent's answer, and one the agent left unanswered adds kSetSilenceHint to
// "Error Attempting Request!\n": a read-only or wrong community is what the
// operator most often has to change.
int SnmpSetValueText(const std::string &host, const std::string &community, const std::string &oid,
                     const std::string &type, const std::string &value, std::string &message);
inline constexpr const char *kSetRefusalHint =
    "The agent refused the change: a read-only or wrong community is the usual cause.\n";
inline constexpr const char *kSetSilenceHint =
    "The agent did not answer: it may be down, or it ignores a community it does not know.\n";
// True for the error statuses by which an agent refuses a SET to a community
// that may not write the object (2, 4, 6, 16, 17).
bool SnmpSetRefused(int32_t status);

// One GET (v1, 1000 ms, 2 retries) of `oid`: its type name and value text
// as the walk shows them. 0 when the agent answered the value; 1 otherwise.
int SnmpGetValueText(const std::string &host, const std::string &community, const std::string &oid,
                     std::string &typeName, std::string &valueText);

// --- probe ----------------------------------------------------------------

struct SnmpProbeRequest {
  std::string agent;
  std::string community;
  std::vector<std::string> objectIds;  // identifier texts; empty ones are skipped
};

// One SNMPv1 GET of the request's identifiers (the time-out per try, 2
// retries): 0 when the agent answered, whatever the answer's error status;
// 1 on any failure (an identifier that does not convert, nothing sent then;
// a session that cannot be opened; no answer).
int SnmpProbeAgent(const SnmpProbeRequest &request, int timeoutMs);

// --- connection test ------------------------------------------------------

// Probes `host` with `community` and ".1.3" (2000 ms) on a thread of its
// own, then calls `report` on that thread with 1 when the agent answered,
// 0 when not. The thread is detached; `report` must stay callable.
void StartSnmpConnectionTest(const std::string &host, const std::string &community,
                             std::function<void(int answered)> report);

// --- walk -----------------------------------------------------------------

// One answer of a walk, as the walk grid shows it.
struct SnmpWalkRow {
  std::string oidText;    // ".%u" per part
  std::string name;       // platform::snmp::oidToName
  std::string typeName;   // SnmpTypeName
  std::string valueText;  // SnmpValueText
};

struct SnmpWalkOutcome {
  // The error text to show ("" when none).
  std::string error;
  // True when the walk loop ran and ended by itself (the agent's last
  // object, an answer outside 1.3, an error inside the loop) while
  // `keepWalking` was still set; false after an error before the loop or
  // a stop.
  bool ended = false;
  uint64_t rows = 0;
};

// Walks the agent from .1.3 with GETNEXT (v1, 3000 ms, 2 retries), calling
// `row` for every answer that has a name, until the agent answers "no such
// name", an identifier outside 1.3, an identifier that does not follow the
// one asked for, or an exception value (an agent speaking v2c past its
// last object), an error, or `keepWalking` is cleared (checked before every
// request). Runs on the caller's thread.
SnmpWalkOutcome RunSnmpWalk(const std::string &host, const std::string &community,
                            const std::atomic<bool> &keepWalking, const std::function<void(SnmpWalkRow &&)> &row);

}  // namespace tools
