// The SNMP aquirer's own steps: its settings, its session and binding list,
// one GET of all its targets' objects per round and the samples made from
// the answer. The thread skeleton (start, reload, sleeper, end) calls them:
//
//   start / reload:  LoadSnmpTargetSettings, MakeSnmpAgent, OpenSnmpRequest
//                    (a failure leaves its text in the thread's info text;
//                    every round then fails until the next reload)
//   each round:      CTargets::DoSNMPV2
//   reload / end:    CloseSnmpRequest
//
// All targets of an aquirer are read from one agent: host, community and
// time-out of the aquirer's first target, SNMPv1, one retry.
//
// Threads: everything here runs on the aquirer's own thread, which owns the
// session and the binding list. Info texts are written under the map lock,
// which is never held across the request or the alarm calls.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/all_sample_value.h"
#include "core/aquirer_thread.h"
#include "core/sample_value.h"
#include "platform/snmp.h"

// Size of the thread's and the round's error and info texts.
inline constexpr int kSnmpTextSize = 1024;
// Each target's object identifier text is cut to this many characters.
inline constexpr size_t kSnmpObjectIdMax = 254;

// The agent and the targets of one SNMP aquirer.
struct AgentStruct {
  std::string agent;      // host text of the first target: name or address
  std::string community;  // community text of the first target
  int32_t timeout = 0;    // the first target's time-out, milliseconds
  std::vector<std::string> objectIds;  // per target in list order, at most 254 characters; an
                                       // aquirer thread lets them go once its request is open
  int32_t count = 0;                   // number of targets
  std::vector<int32_t> seqIdCopy;      // a copy of the targets' sequence ids (filled, not read)
  std::vector<int32_t> seqIds;         // the targets' sequence ids in list order
  // Per target in list order: 1 where a failed request counts as a poll
  // without a value (Warning) rather than a failure ("Unknown"); see
  // WarnsWithoutAnswer. Kept for the thread's life, unlike `objectIds`.
  std::vector<uint8_t> warnWithoutAnswer;
};

// The energizer table of the fence controllers (enterprise 17345): every
// cell of it is read as one bit of an alarm, and a controller that does not
// answer must not leave its fence without a colour. So an alarm target
// under this table counts a round without an answer as a poll that yielded
// no value, which the alarm evaluation makes Warning, where any other target
// turns "Unknown".
inline constexpr std::string_view kFenceTablePrefix = ".1.3.6.1.4.1.17345.16.2.1";
// True for an object identifier text under kFenceTablePrefix.
bool WarnsWithoutAnswer(std::string_view objectId);

// The request's bindings: one per non-empty object identifier, in target
// order, and for each target the index of its binding (-1: the target has
// no identifier and always reads as "no value"). OpenSnmpRequest keeps the
// names in the SNMP library's own form (`request`), which every round's GET
// is made of, and then lets `names` go (a thousand aquirers kept every name
// twice, 100 bytes a target for the thread's life); `names` stays only when
// the request could not be built and every round asks with them as they
// are. `answer` is the rounds' reused answer storage.
struct SnmpVarBindList {
  std::vector<platform::snmp::Oid> names;
  // Bindings asked for.
  size_t count() const { return request.built() ? request.size() : names.size(); }
  std::vector<int32_t> targetBinding;
  platform::snmp::GetRequest request;
  // The last answer and its values, kept so that each round reuses their
  // storage.
  mutable platform::snmp::GetResult answer;
  mutable std::vector<AllSampleValueStruct> results;
};

// What a round needs of each target (the per-target arrays of the aquirer,
// by list position).
struct SnmpRoundTarget {
  uint8_t valueKind = 0;      // 0x80 integer, 0x40 double (both: the double)
  uint8_t alarmFlag = 0;      // role: 1 alarm target, otherwise graph target
  bool rateFlag = false;      // counter target
  uint8_t consolidation = 0;  // summary consolidation
};

// Alarm evaluation of the aquirer's targets, by list position: handleAlarm
// for each new sample of an alarm target (CTargets::HandleAlarm with the
// target's settings, the thread's info text and condition -2), handleFailure
// for every target after a failed request (CTargets::HandleFailure; it
// turns alarm targets "Unknown" and ignores graph targets). Either may be
// empty.
struct SnmpAlarmCalls {
  std::function<void(int index, const SampleValueStruct &sample)> handleAlarm;
  std::function<void(int index)> handleFailure;
  // When set, the round's alarm targets (and, after a failed request, every
  // target) go here together, with their result texts, instead of through
  // the two above (ktcore::DeliverAlarmRound).
  std::function<void(std::span<const ktcore::AlarmRoundValue> values)> handleAlarmRound;
};

// Reads "Target%i" of the first target for its community and every
// target's record for its object identifier text (`objectIds` gets `count`
// entries; a record that cannot be read leaves its entry empty). 0, or 1
// and nothing filled when the Current key cannot be opened.
int LoadSnmpTargetSettings(int count, const int32_t *targetIds, std::string &community,
                           std::vector<std::string> &objectIds);

// Builds the aquirer's AgentStruct from the first target's host and
// time-out, the loaded community and identifiers and the sequence ids.
AgentStruct MakeSnmpAgent(const std::string &host, int32_t timeout, const std::string &community,
                          const std::vector<std::string> &objectIds, int count, const int32_t *seqIds);

// The text of an agent error status (table of SNMPv1 statuses; any other
// number "Error code is undefined."). `text` holds at least 160 characters.
// Returns 0.
int SnmpErrorStatusText(int32_t status, char *text);

// Builds the binding list and opens the session. 0 opened; 1 failed with
// "Error: Invalid OID; OID:%s", "Error during alocating OID, Error:%i" or
// "Error during Open; Error:%i" in `errorText` (kSnmpTextSize) and the list
// emptied. Resolves the agent's name (may block).
int OpenSnmpRequest(const AgentStruct &agent, char *errorText, platform::snmp::Session &session,
                    SnmpVarBindList &bindings);
// Frees the binding list and closes the session. 0.
int CloseSnmpRequest(platform::snmp::Session &session, SnmpVarBindList &bindings);

// One GET of every binding. 0 with one result per binding in `results`; 1
// with the request's error text in `errorText` (kSnmpTextSize). Blocks up to
// the time-out times two.
int SnmpGetValues(std::vector<AllSampleValueStruct> &results, char *errorText, platform::snmp::Session &session,
                  const SnmpVarBindList &bindings);

// One returned variable as a result: kind 0xC0 with the value as a 64-bit
// integer and as a double for INTEGER (signed), Counter32, Gauge32 and
// TimeTicks (unsigned) and Counter64 (the integer whole, the double its low
// 32 bits); kind 0x02 (no value) for every other type and for exceptions.
AllSampleValueStruct SnmpValueToResult(const platform::snmp::VarBind &variable);
