// The script aquirer's kind: settings, priming, rounds and the sharing out
// of one round's values.
#include "core/script_aquirer.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "core/alarm.h"
#include "core/app_state.h"
#include "core/aquirer_thread.h"
#include "core/aquirer_why.h"
#include "core/map_state.h"
#include "core/script_host.h"
#include "core/targets.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

namespace reg = platform::registry;
namespace maps = ktcore::maps;

constexpr size_t kOffScriptFile = 1088;
constexpr size_t kScriptFileWidth = 260;
constexpr size_t kOffLanguage = 1348;
constexpr size_t kLanguageWidth = 20;
constexpr size_t kOffArguments = 1368;
constexpr size_t kArgumentWidth = 255;
constexpr size_t kOffScriptOutput = 2900;
constexpr size_t kMaxHostCopy = 254;
constexpr size_t kMaxTitle = 99;

template <typename... Args>
void logLine(int level, const char *format, Args... args) {
  CTargets::m_Log.Log(level, LogSourceAquirer, format, args...);
}

int32_t stopAllCount() {
  SharedAppTable *t = ktcore::table();
  return t == nullptr ? 0 : std::atomic_ref<int32_t>(t->StopAllCount).load();
}

void setNoValue(AllSampleValueStruct &v) {
  std::memset(&v, 0, sizeof v);
  v.Kind = 0x02;
}

SampleValueStruct noValueSample() {
  SampleValueStruct s{};
  s.Kind = kSampleKindNoValue;
  return s;
}

class ScriptAquirer : public ktcore::AquirerKind {
 public:
  ScriptAquirer() {
    for (AllSampleValueStruct &v : results_) setNoValue(v);
  }
  ~ScriptAquirer() override { ktcore::ScriptRelease(context_); }

  void load(ktcore::AquirerTargets &t) override {
    settings_ = {};
    loadResult_ = ktcore::ReadScriptTargetSettings(t.TargetIds, t.Host, t.Timeout, settings_);
  }

  void open(ktcore::AquirerTargets &t, char *info) override {
    const bool reload = opened_;
    opened_ = true;
    if (!reload) startStopId_ = stopAllCount();
    const int seq = CTargets::ThreadIDToSeq(t.AquirerId);
    int result = 2;
    if (loadResult_ == 0) {
      result = ktcore::ScriptPrime(settings_.File.c_str(), settings_.Language.c_str(), settings_.Arguments,
                                   static_cast<uint32_t>(t.Timeout), info, context_);
    } else {
      std::snprintf(info, ktcore::kInfoTextSize, "Unable to read the settings of Aquirer %i", t.AquirerId);
    }
    if (result == 0) {
      primed_ = true;
      // It polls: whatever kept it from starting before is over.
      ktcore::ClearWhyNotPolling(t.AquirerId, ktcore::WhyKind::Failed);
      CActiveScriptSite *site = context_.site.get();
      // A stop ends the script's running code at the engine's next poll; a
      // host object's long call (a sleep) ends at once, as every wait of the
      // thread does at its stop (RunAquirerThread).
      ktcore::SetScriptContext(seq, [site] { site->RequestStop(); });
      if (reload)
        logLine(LogDebug, "AquirerProcScript, Signal 1 sent to Aquirer %i (AquirerSeqID %i), after reload", t.AquirerId,
                seq);
      return;
    }
    // Priming cut short by the thread's stop or a person's change says
    // nothing of the script: the thread ends, or primes it again at once
    // with the change (its reload).
    if (ktcore::RoundStopped()) {
      ktcore::ScriptRelease(context_);
      return;
    }
    // A script that cannot be primed ends the thread. Why is noted where
    // every app reads it (its targets' rows and Properties show it after the
    // thread and its slots are gone), and shown at once as the info of its
    // targets, graph and alarm alike, which are then announced "Stopped"
    // with it. A start that fails the same way again logs nothing new.
    ktcore::ScriptRelease(context_);
    ktcore::SetTargetInfoTexts(t.SeqIds, info);
    const bool news = ktcore::NoteWhyNotPolling(t.AquirerId, ktcore::WhyKind::Failed, info);
    const int level = news ? LogError : LogDebug;
    if (reload)
      logLine(level,
              "AquirerProcScript, Priming failed during Reload, Aquirer quiting, error info (%s), Aquirer %i "
              "(AquirerSeqID %i)",
              info, t.AquirerId, seq);
    else if (result == 1)
      logLine(level, "AquirerProcScript, Aquirer %i failed: %s", t.AquirerId, info);
    else
      logLine(level, "AquirerProcScript, Aquirer %i failure during reg load", t.AquirerId);
    CTargets::SignalThreadStop(t.AquirerId);
    if (!reload) logLine(LogDebug, "AquirerProcScript, Signal 0 sent to Aquirer %i (AquirerSeqID %i)", t.AquirerId, seq);
  }

  void sample(ktcore::AquirerTargets &t, char *info, bool firstRound) override {
    if (!primed_) return;
    // Every round starts from "no value": a field the script no longer
    // returns must not repeat an earlier round's value.
    for (AllSampleValueStruct &v : results_) setNoValue(v);
    const int failed = ktcore::ScriptRun(context_, results_, info);
    // A run cut short by the stop says nothing of the targets: they go to
    // "Stopped" as the thread ends.
    if (stopAllCount() != startStopId_ || ktcore::RoundStopped()) return;
    CTargets::DoScriptingV2(t, settings_.ScriptOutputs, firstRound, results_, info, failed);
  }

  void close(ktcore::AquirerTargets &t) override {
    if (primed_) ktcore::SetScriptContext(CTargets::ThreadIDToSeq(t.AquirerId), nullptr);
    primed_ = false;
    ktcore::ScriptRelease(context_);
  }

 private:
  ktcore::ScriptTargetSettings settings_;
  int loadResult_ = 1;
  bool opened_ = false;
  bool primed_ = false;
  int32_t startStopId_ = 0;
  ScriptHostStruct context_;
  AllSampleValueStruct results_[kScriptValueSlots];
};

}  // namespace

namespace ktcore {

std::string ReplaceScriptPlaceholder(const std::string &argument, const std::string &host, int32_t timeoutMs) {
  if (strcasecmp(argument.c_str(), "<host>") == 0) return host;
  if (strcasecmp(argument.c_str(), "<timeout>") == 0) return std::to_string(timeoutMs);
  return argument;
}

int ReadScriptTargetSettings(const std::vector<int32_t> &targetIds, const std::string &host, int32_t timeoutMs,
                             ScriptTargetSettings &settings) {
  reg::Key key;
  if (reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", key) != reg::Status::Success) return 1;
  settings.ScriptOutputs.assign(targetIds.size(), 0);
  std::vector<uint8_t> record;
  if (!targetIds.empty() && ReadTargetRecordBytes(targetIds[0], record)) {
    settings.File = RecordText(record, kOffScriptFile, kScriptFileWidth);
    settings.Language = RecordText(record, kOffLanguage, kLanguageWidth);
    for (size_t k = 0; k < settings.Arguments.size(); ++k)
      settings.Arguments[k] =
          ReplaceScriptPlaceholder(RecordText(record, kOffArguments + k * kArgumentWidth, kArgumentWidth), host,
                                   timeoutMs);
  }
  for (size_t i = 0; i < targetIds.size(); ++i) {
    if (!ReadTargetRecordBytes(targetIds[i], record)) continue;
    int32_t output;
    std::memcpy(&output, record.data() + kOffScriptOutput, sizeof output);
    settings.ScriptOutputs[i] = output;
  }
  return 0;
}

std::unique_ptr<AquirerKind> MakeScriptAquirer() { return std::make_unique<ScriptAquirer>(); }

}  // namespace ktcore

int CTargets::DoScriptingV2(ktcore::AquirerTargets &t, const std::vector<int32_t> &scriptOutputs, bool firstRound,
                            const AllSampleValueStruct *results, const char *text, int runFailed) {
  {
    const ktcore::MapsHeld held;
    if (held.globalCount() == 0) return 1;
  }
  const std::string runText = text == nullptr ? "" : text;
  std::string host(platform::text::cutUtf8(t.Host, kMaxHostCopy));
  if (runFailed != 0) {
    for (size_t i = 0; i < t.count(); ++i) {
      ktcore::DeliverFailure(t, i, runText.c_str(), firstRound);
      ktcore::SetTargetInfoText(t.SeqIds[i], runText.c_str());
    }
    return 1;
  }
  for (size_t i = 0; i < t.count(); ++i) {
    const int32_t output = i < scriptOutputs.size() ? scriptOutputs[i] : 0;
    if (output < 0 || output >= kScriptValueSlots) continue;
    const AllSampleValueStruct &v = results[output];
    char infoText[ktcore::kInfoTextSize];
    SampleValueStruct sample = noValueSample();
    if (v.Kind & 0x02) {
      std::snprintf(infoText, sizeof infoText, "%s <UNDEF>", runText.c_str());
    } else if (t.ValueKinds[i] & kSampleKindDouble) {
      std::snprintf(infoText, sizeof infoText, "%s <%g>", runText.c_str(), v.DoubleValue);
      std::memcpy(sample.Value, &v.DoubleValue, 8);
      sample.Kind = v.Kind & 0x42;
    } else if (t.ValueKinds[i] & kSampleKindUInt64) {
      std::snprintf(infoText, sizeof infoText, "%s <%" PRId64 ">", runText.c_str(), v.Int64Value);
      std::memcpy(sample.Value, &v.Int64Value, 8);
      sample.Kind = v.Kind & 0x82;
    } else {
      // A value kind the wizards never write: no value rather than garbage.
      std::snprintf(infoText, sizeof infoText, "%s <UNDEF>", runText.c_str());
    }
    if (sample.Kind == kSampleKindNoValue) sample = noValueSample();
    ktcore::SetTargetInfoText(t.SeqIds[i], infoText);
    std::string name(platform::text::cutUtf8(t.Names[i], kMaxTitle));
    if (t.AlarmFlags[i] == 1) {
      CTargets::HandleAlarm(firstRound, name, t.SeqIds[i], sample, host.c_str(), t.WarningValues[i],
                            t.CriticalValues[i], t.Operators[i], runText.c_str(), t.HostChecks[i] != 0,
                            t.ActionLists[i], t.Workspaces[i], t.RateFlags[i] != 0, t.Consolidations[i], t.Masks[i],
                            kConditionEvaluate);
    } else {
      CTargets::HandleGauge(t.SeqIds[i], sample, t.RateFlags[i] != 0, t.Consolidations[i]);
    }
  }
  return 0;
}
