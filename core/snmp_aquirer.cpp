#include "core/snmp_aquirer.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <vector>

#include "core/app_state.h"
#include "core/aquirer_thread.h"
#include "core/aquirer_why.h"
#include "core/map_state.h"
#include "core/targets.h"
#include "platform/registry.h"

namespace {

constexpr const char *kCurrentKey = "SOFTWARE\\Keltrane\\Current\\";
// Fields of the stored target record "Target%i".
constexpr uint32_t kTargetRecordSize = 3384;
constexpr size_t kTargetOffCommunity = 562;
constexpr size_t kTargetOffObjectId = 817;
constexpr size_t kTargetTextWidth = 255;

constexpr int kRetries = 1;

// A text field of the record, ending at its first NUL or its width.
std::string recordText(const std::vector<uint8_t> &record, size_t offset) {
  const char *p = reinterpret_cast<const char *>(record.data() + offset);
  return std::string(p, strnlen(p, kTargetTextWidth));
}

bool readRecord(platform::registry::Key &key, int32_t targetId, std::vector<uint8_t> &record) {
  record.assign(kTargetRecordSize, 0);
  uint32_t size = kTargetRecordSize;
  return key.queryValue("Target" + std::to_string(targetId), nullptr, record.data(), &size) ==
             platform::registry::Status::Success &&
         size >= kTargetOffObjectId + kTargetTextWidth;
}

AllSampleValueStruct noValue() {
  AllSampleValueStruct r{};
  r.Kind = kSampleKindNoValue;
  return r;
}

void writeInfoText(int seqId, const char *text) {
  // Copied as snprintf("%s") would, without its formatting pass: at most
  // the field less one byte, then the terminating zero.
  const size_t len = strnlen(text, kSnmpTextSize);
  const ktcore::MapsHeld held;
  GlobalMapSlot *slot = held.globalSlot(seqId);
  if (slot == nullptr) return;
  const size_t n = std::min(len, sizeof(slot->InfoText) - 1);
  std::memcpy(slot->InfoText, text, n);
  slot->InfoText[n] = '\0';
}

// "Result :<n>", as snprintf("Result :%" PRId64) writes it, in `text` of
// `size` bytes (room for the longest: 29).
template <size_t size>
void resultText(char (&text)[size], int64_t value) {
  static constexpr char kPrefix[] = "Result :";
  static_assert(size >= sizeof kPrefix + 20, "room for the prefix, a sign, 19 digits and the zero");
  std::memcpy(text, kPrefix, sizeof kPrefix - 1);
  char *end = std::to_chars(text + sizeof kPrefix - 1, text + size - 1, value).ptr;
  *end = '\0';
}

}  // namespace

int LoadSnmpTargetSettings(int count, const int32_t *targetIds, std::string &community,
                           std::vector<std::string> &objectIds) {
  platform::registry::Key key;
  if (platform::registry::openKey(platform::registry::Hive::User, kCurrentKey, key) !=
      platform::registry::Status::Success)
    return 1;
  community.clear();
  objectIds.assign(count > 0 ? static_cast<size_t>(count) : 0, std::string());
  std::vector<uint8_t> record;
  if (count > 0 && readRecord(key, targetIds[0], record)) community = recordText(record, kTargetOffCommunity);
  for (int i = 0; i < count; ++i)
    if (readRecord(key, targetIds[i], record)) objectIds[static_cast<size_t>(i)] = recordText(record, kTargetOffObjectId);
  return 0;
}

bool WarnsWithoutAnswer(std::string_view objectId) {
  if (!objectId.starts_with(kFenceTablePrefix)) return false;
  return objectId.size() > kFenceTablePrefix.size() && objectId[kFenceTablePrefix.size()] == '.';
}

AgentStruct MakeSnmpAgent(const std::string &host, int32_t timeout, const std::string &community,
                          const std::vector<std::string> &objectIds, int count, const int32_t *seqIds) {
  AgentStruct a;
  a.agent = host;
  a.community = community;
  a.timeout = timeout;
  a.count = count > 0 ? count : 0;
  for (int i = 0; i < a.count; ++i) {
    std::string id = static_cast<size_t>(i) < objectIds.size() ? objectIds[static_cast<size_t>(i)] : std::string();
    if (id.size() > kSnmpObjectIdMax) id.resize(kSnmpObjectIdMax);
    a.warnWithoutAnswer.push_back(WarnsWithoutAnswer(id) ? 1 : 0);
    a.objectIds.push_back(std::move(id));
    a.seqIds.push_back(seqIds[i]);
  }
  a.seqIdCopy = a.seqIds;
  return a;
}

int SnmpErrorStatusText(int32_t status, char *text) {
  const char *t;
  switch (status) {
    case 0:
      t = "The agent reports that no errors occurred during transmission.";
      break;
    case 1:
      t = "The agent could not place the results of the requested operation into a single SNMP message.";
      break;
    case 2:
      t = "The requested operation identified an unknown variable.";
      break;
    case 3:
      t = "The requested operation tried to change a variable but it specified either a syntax or value error.";
      break;
    case 4:
      t = "The requested operation tried to change a variable that was not allowed to change according to the "
          "community profile of the variable.";
      break;
    case 5:
      t = "An error other than one of those listed here occurred during the requested operation.";
      break;
    default:
      t = "Error code is undefined.";
      break;
  }
  std::strcpy(text, t);
  return 0;
}

int OpenSnmpRequest(const AgentStruct &agent, char *errorText, platform::snmp::Session &session,
                    SnmpVarBindList &bindings) {
  bindings = SnmpVarBindList();
  try {
    bindings.targetBinding.assign(agent.objectIds.size(), -1);
    for (size_t i = 0; i < agent.objectIds.size(); ++i) {
      const std::string &text = agent.objectIds[i];
      if (text.empty()) continue;
      platform::snmp::Oid oid;
      if (!platform::snmp::stringToOid(text, oid)) {
        bindings = SnmpVarBindList();
        std::snprintf(errorText, kSnmpTextSize, "Error: Invalid OID; OID:%s", text.c_str());
        return 1;
      }
      bindings.targetBinding[i] = static_cast<int32_t>(bindings.names.size());
      bindings.names.push_back(std::move(oid));
    }
    // Names the library cannot take leave the request unbuilt: every round
    // then asks with the names as they are and fails as it always did.
    if (bindings.request.build(bindings.names)) std::vector<platform::snmp::Oid>().swap(bindings.names);
  } catch (const std::bad_alloc &) {
    bindings = SnmpVarBindList();
    std::snprintf(errorText, kSnmpTextSize, "Error during alocating OID, Error:%i",
                  static_cast<int>(platform::snmp::kErrorNotEnoughMemory));
    return 1;
  }
  uint32_t error = 0;
  int systemError = 0;
  session = platform::snmp::Session::open(agent.agent, agent.community, agent.timeout, kRetries, error, &systemError);
  if (!session.valid()) {
    bindings = SnmpVarBindList();
    // A socket refused by the system (out of descriptors) is said in words.
    if (systemError != 0)
      std::snprintf(errorText, kSnmpTextSize, "Error during Open; Error:%i (%s)", static_cast<int>(error),
                    std::strerror(systemError));
    else if (error == platform::snmp::kErrorHostNotFound)
      // What a person can act on: the name and where to look.
      std::snprintf(errorText, kSnmpTextSize,
                    "Error during Open; Error:%i (the host name %s does not resolve: check the name or the DNS server)",
                    static_cast<int>(error), agent.agent.c_str());
    else
      std::snprintf(errorText, kSnmpTextSize, "Error during Open; Error:%i", static_cast<int>(error));
    return 1;
  }
  return 0;
}

int CloseSnmpRequest(platform::snmp::Session &session, SnmpVarBindList &bindings) {
  bindings = SnmpVarBindList();
  session.close();
  return 0;
}

AllSampleValueStruct SnmpValueToResult(const platform::snmp::VarBind &v) {
  using platform::snmp::ValueType;
  AllSampleValueStruct r{};
  switch (v.type) {
    case ValueType::Integer:
      // A negative INTEGER keeps its sign in both forms.
      r.Int64Value = v.integer;
      r.DoubleValue = static_cast<double>(v.integer);
      break;
    case ValueType::Counter32:
    case ValueType::Gauge32:
    case ValueType::TimeTicks:
    case ValueType::Counter64:
      r.Int64Value = static_cast<int64_t>(v.unsigned64);
      r.DoubleValue = static_cast<double>(static_cast<uint32_t>(v.unsigned64));
      break;
    default:
      return noValue();
  }
  r.Kind = kSampleKindUInt64 | kSampleKindDouble;
  return r;
}

int SnmpGetValues(std::vector<AllSampleValueStruct> &results, char *errorText, platform::snmp::Session &session,
                  const SnmpVarBindList &bindings) {
  // The names kept in the library's form at opening, else the names as they are.
  platform::snmp::GetResult &r = bindings.answer;
  if (bindings.request.built()) session.getValues(bindings.request, r);
  else r = session.get(bindings.names);
  if (r.error != platform::snmp::kErrorNone) {
    int code = static_cast<int>(r.error);
    if (const char *text = platform::snmp::systemErrorText(r.error))
      std::snprintf(errorText, kSnmpTextSize, "Error during request; Error:%i (%s)", code, text);
    else if (r.error == platform::snmp::kErrorTimeout)
      std::snprintf(errorText, kSnmpTextSize, "Error during request; Error:%i (SNMP Request Timed-Out)", code);
    else if (r.error == platform::snmp::kErrorSelect)
      std::snprintf(errorText, kSnmpTextSize, "Error during request; Error:%i (SNMP MGMTAPI SELECT ERROR)", code);
    else
      std::snprintf(errorText, kSnmpTextSize, "Error during request; Error:%i (No text description located)", code);
    return 1;
  }
  if (r.errorStatus > 0) {
    char status[160];
    SnmpErrorStatusText(r.errorStatus, status);
    std::snprintf(errorText, kSnmpTextSize, "Error during request; Error Status: %i (%s); ErrorIndex: %i",
                  static_cast<int>(r.errorStatus), status, static_cast<int>(r.errorIndex));
    return 1;
  }
  // One result per binding asked for, however many the agent returned.
  results.assign(bindings.count(), noValue());
  for (size_t i = 0; i < results.size() && i < r.bindings.size(); ++i) results[i] = SnmpValueToResult(r.bindings[i]);
  return 0;
}

int CTargets::DoSNMPV2(const AgentStruct &agent, const SnmpRoundTarget *targets, bool firstRound,
                       platform::snmp::Session &session, SnmpVarBindList &bindings, const SnmpAlarmCalls &calls) {
  char errorText[kSnmpTextSize] = {0};
  std::vector<AllSampleValueStruct> &results = bindings.results;
  int rc = SnmpGetValues(results, errorText, session, bindings);
  // A request cut short by the aquirer's stop says nothing of the targets:
  // they go to "Stopped" as the thread ends.
  if (rc != 0 && bindings.answer.error == platform::snmp::kErrorCancelled) return 1;
  {
    const ktcore::MapsHeld held;
    if (held.globalCount() == 0) return 1;
  }
  int count = agent.count;
  if (rc != 0) {
    // The error text goes in first, so that the announcement of the
    // "Unknown" condition carries it rather than the last good result.
    ktcore::SetTargetInfoTexts(std::span<const int32_t>(agent.seqIds.data(), static_cast<size_t>(count)), errorText);
    // A fence alarm's round without an answer is a poll without a value
    // (Warning); every other target fails ("Unknown").
    auto warns = [&](int i) {
      return static_cast<size_t>(i) < agent.warnWithoutAnswer.size() && agent.warnWithoutAnswer[static_cast<size_t>(i)] &&
             targets[i].alarmFlag == 1;
    };
    SampleValueStruct noAnswer{};
    noAnswer.SetKind(kSampleKindNoValue);
    if (calls.handleAlarmRound) {
      thread_local std::vector<ktcore::AlarmRoundValue> failed;
      failed.assign(static_cast<size_t>(count), ktcore::AlarmRoundValue{});
      for (int i = 0; i < count; ++i) {
        ktcore::AlarmRoundValue &v = failed[static_cast<size_t>(i)];
        v.index = static_cast<size_t>(i);
        v.failed = !warns(i);
        if (!v.failed) v.sample = noAnswer;
      }
      calls.handleAlarmRound(failed);
    } else {
      for (int i = 0; i < count; ++i) {
        if (warns(i)) {
          if (calls.handleAlarm) calls.handleAlarm(i, noAnswer);
        } else if (calls.handleFailure) {
          calls.handleFailure(i);
        }
      }
    }
    return 1;
  }
  // Graph targets' results are stored together after the loop (one hold of
  // the map lock for the round); an alarm target's text goes in before its
  // evaluation, which announces it.
  thread_local std::vector<ktcore::RoundValue> round;
  round.clear();
  thread_local std::vector<ktcore::AlarmRoundValue> alarms;
  alarms.clear();
  for (int i = 0; i < count; ++i) {
    size_t at = static_cast<size_t>(i);
    int seq = agent.seqIds[at];
    const SnmpRoundTarget &t = targets[i];
    int32_t index = at < bindings.targetBinding.size() ? bindings.targetBinding[at] : -1;
    AllSampleValueStruct r =
        index >= 0 && static_cast<size_t>(index) < results.size() ? results[static_cast<size_t>(index)] : noValue();

    ktcore::RoundValue v;
    v.seqId = seq;
    v.sample.SetKind(kSampleKindNoValue);
    if (t.valueKind & kSampleKindUInt64) {
      if (r.Kind & kSampleKindNoValue)
        std::snprintf(v.text, sizeof(v.text), "Result :<UNDEF>");
      else
        resultText(v.text, r.Int64Value);
      v.haveText = true;
      uint8_t kind = r.Kind & (kSampleKindUInt64 | kSampleKindNoValue);
      v.sample = SampleValueStruct{};
      std::memcpy(v.sample.Value, &r.Int64Value, 8);
      v.sample.SetKind(kind);
    }
    if (t.valueKind & kSampleKindDouble) {
      if (r.Kind & kSampleKindNoValue)
        std::snprintf(v.text, sizeof(v.text), "Result :<UNDEF>");
      else
        std::snprintf(v.text, sizeof(v.text), "Result :%g", r.DoubleValue);
      v.haveText = true;
      uint8_t kind = r.Kind & (kSampleKindDouble | kSampleKindNoValue);
      v.sample = SampleValueStruct{};
      std::memcpy(v.sample.Value, &r.DoubleValue, 8);
      v.sample.SetKind(kind);
    }
    if (t.alarmFlag == 1) {
      if (calls.handleAlarmRound) {
        ktcore::AlarmRoundValue a;
        a.index = at;
        a.sample = v.sample;
        a.haveText = v.haveText;
        static_assert(sizeof a.text == sizeof v.text);
        std::memcpy(a.text, v.text, sizeof a.text);
        alarms.push_back(a);
        continue;
      }
      if (v.haveText) writeInfoText(seq, v.text);
      if (calls.handleAlarm) calls.handleAlarm(i, v.sample);
      continue;
    }
    v.store = !firstRound;
    v.rate = t.rateFlag;
    v.consolidation = t.consolidation;
    if (v.haveText || v.store) round.push_back(v);
  }
  if (!alarms.empty()) calls.handleAlarmRound(alarms);
  ktcore::StoreRound(round);
  return 0;
}

// --- The SNMP aquirer thread's own steps ----------------------------------------

namespace {

// What the thread keeps between rounds: the agent, its session and binding
// list (built once per start or reload, reused every round) and each
// target's round settings.
class SnmpAquirer : public ktcore::AquirerKind {
 public:
  void load(ktcore::AquirerTargets &t) override {
    int count = static_cast<int>(t.count());
    community_.clear();
    // Read with the settings when the load did (an SNMP aquirer's first
    // target read whole); otherwise from the records. The texts live only
    // until the agent holds its own (cut) copies: kept, they would cost every
    // target a second copy for the thread's life.
    std::vector<std::string> objectIds;
    if (t.ObjectIds.size() == t.count() && t.count() > 0) {
      community_ = std::move(t.Community);
      objectIds = std::move(t.ObjectIds);
    } else {
      LoadSnmpTargetSettings(count, t.TargetIds.data(), community_, objectIds);
    }
    agent_ = MakeSnmpAgent(t.Host, t.Timeout, community_, objectIds, count, t.SeqIds.data());
    round_.assign(t.count(), SnmpRoundTarget{});
    for (size_t i = 0; i < t.count(); ++i)
      round_[i] = SnmpRoundTarget{t.ValueKinds[i], t.AlarmFlags[i], t.RateFlags[i] != 0, t.Consolidations[i]};
  }

  void open(ktcore::AquirerTargets &t, char *info) override {
    // A failure (an identifier the library cannot read, a host that cannot
    // be reached or named) leaves its text in the thread's info text and in
    // every target's, and is noted as why the aquirer does not poll, where
    // every app reads it (logged once); every round then fails with that
    // text until a reload opens the session.
    opened_ = OpenSnmpRequest(agent_, info, session_, bindings_) == 0;
    if (opened_) {
      ktcore::ClearWhyNotPolling(t.AquirerId, ktcore::WhyKind::Failed);
    } else if (ktcore::RoundStopped()) {
      // A name look-up cut short by the thread's stop or a person's change:
      // nothing is wrong with the host; the change opens it again at once.
    } else {
      ktcore::SetTargetInfoTexts(t.SeqIds, info);
      const bool news = ktcore::NoteWhyNotPolling(t.AquirerId, ktcore::WhyKind::Failed, info);
      CTargets::m_Log.Log(news ? LogError : LogDebug, LogSourceAquirer, "AquirerProcSNMP, Aquirer %i cannot poll: %s",
                          t.AquirerId, info);
    }
    // The identifiers' texts are read only to open; a reload reads them anew.
    std::vector<std::string>().swap(agent_.objectIds);
  }

  void sample(ktcore::AquirerTargets &t, char *info, bool firstRound) override {
    SnmpAlarmCalls calls;
    calls.handleAlarm = [&](int i, const SampleValueStruct &s) {
      ktcore::DeliverSample(t, static_cast<size_t>(i), s, info, firstRound);
    };
    calls.handleFailure = [&](int i) { ktcore::DeliverFailure(t, static_cast<size_t>(i), info, firstRound); };
    calls.handleAlarmRound = [&](std::span<const ktcore::AlarmRoundValue> values) {
      ktcore::DeliverAlarmRound(t, values, info, firstRound);
    };
    if (!opened_) {
      // Nothing to ask: the round fails with the open's text, which says why.
      for (size_t i = 0; i < t.count(); ++i)
        if (t.AlarmFlags[i] == 1) ktcore::DeliverFailure(t, i, info, firstRound);
      return;
    }
    CTargets::DoSNMPV2(agent_, round_.data(), firstRound, session_, bindings_, calls);
  }

  void close(ktcore::AquirerTargets &) override { CloseSnmpRequest(session_, bindings_); }

  // One request a round, sent again kRetries times, each waiting the time-out.
  uint32_t roundBudgetMs(const ktcore::AquirerTargets &t) const override {
    return t.Timeout > 0 ? static_cast<uint32_t>(t.Timeout) * (kRetries + 1) : 0;
  }

 private:
  bool opened_ = false;
  std::string community_;
  AgentStruct agent_;
  std::vector<SnmpRoundTarget> round_;
  platform::snmp::Session session_;
  SnmpVarBindList bindings_;
};

}  // namespace

namespace ktcore {
std::unique_ptr<AquirerKind> MakeSnmpAquirer() { return std::make_unique<SnmpAquirer>(); }
}  // namespace ktcore
