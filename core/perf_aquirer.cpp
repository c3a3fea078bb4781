#include "core/perf_aquirer.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/app_state.h"
#include "core/aquirer_thread.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/registry.h"

namespace perf = platform::perf;

namespace {

constexpr const char *kCurrentKey = "SOFTWARE\\Keltrane\\Current\\";
constexpr size_t kCounterPathOffset = 2904;

constexpr const char *kUnreachableText =
    "Unable to connect to host, host may be down, network may be down or permissions may be wrong.";

void statusText(char *text, perf::Status status, const char *function) {
  std::snprintf(text, kPerfTextSize, "%s", perf::PdhStatusText(status, function).c_str());
}

// Ends the aquirer's thread at its next signal check.
void stopThread(int32_t aquirerId) {
  int seq = CTargets::ThreadIDToSeq(aquirerId);
  const ktcore::MapsHeld held;
  if (ThreadMapSlot *th = held.threadSlot(seq)) th->Signal = kSignalStop;
}

class PerfAquirer : public ktcore::AquirerKind {
 public:
  void load(ktcore::AquirerTargets &t) override {
    paths_.clear();
    LoadCounterPaths(static_cast<int>(t.count()), t.TargetIds.data(), paths_);
    paths_.resize(t.count());
    handles_.assign(t.count(), -1);
  }

  void open(ktcore::AquirerTargets &t, char *info) override {
    openResult_ = openQuery(t, info, true);
    const bool reload = started_;
    started_ = true;
    // The thread's first report announces the targets' start, also when
    // the first round had nothing to report yet.
    if (!reload) reported_ = false;
    if (openResult_ == 2) {
      // A counter that cannot be added ends the aquirer, at its start as at
      // a reload.
      stopThread(t.AquirerId);
    } else if (openResult_ == 1 && !reload) {
      char text[kPerfTextSize];
      std::snprintf(text, sizeof text, "%s Will try...", info);
      for (int32_t seq : t.SeqIds) ktcore::SetTargetInfoText(seq, text);
    }
  }

  void sample(ktcore::AquirerTargets &t, char *info, bool firstRound) override {
    if (openResult_ == 1) {
      openResult_ = openQuery(t, info, false);
      // Reached, but a counter cannot be added: end as a start or a reload
      // would, instead of running on without samples.
      if (openResult_ == 2) stopThread(t.AquirerId);
    }
    switch (openResult_) {
      case 0: {
        // A rate counter's value is the change between two collections of
        // the query. The query's opening collected once, and the first
        // round follows it at once: a collection that soon would give a
        // value over a few milliseconds (a processor load of 0 or 100 %),
        // so it waits for the next round, and every value spans at least
        // half the refresh interval.
        const uint32_t now = platform::clock::tickCount();
        if (collected_ && now - lastCollect_ < minimumSpan(t.RefreshRate)) break;
        collected_ = true;
        lastCollect_ = now;
        // A first collection whose values are not valid yet reports
        // nothing (2): the next one is the query's first report.
        if (PerfRound(t, query_, handles_, info, firstRound || !reported_, !reportedSinceOpen_) != 2) {
          reportedSinceOpen_ = true;
          reported_ = true;
        }
        break;
      }
      case 1:
        std::snprintf(info, kPerfTextSize, "%s", kUnreachableText);
        for (size_t i = 0; i < t.count(); ++i) {
          if (t.AlarmFlags[i] != 1) continue;
          ktcore::DeliverFailure(t, i, info, firstRound || !reported_);
          ktcore::SetTargetInfoText(t.SeqIds[i], info);
        }
        reported_ = true;
        break;
      default:
        break;
    }
  }

  void close(ktcore::AquirerTargets &) override { PerfClose(query_); }

 private:
  static uint32_t minimumSpan(int32_t refreshRate) {
    return refreshRate > 0 ? static_cast<uint32_t>(refreshRate) / 2 : 0;
  }
  int openQuery(ktcore::AquirerTargets &t, char *info, bool log) {
    collected_ = false;  // a new query has no collection yet
    reportedSinceOpen_ = false;
    const int r = PerfOpen(t.Host, info, t.AquirerId, query_, static_cast<int>(t.count()), paths_, handles_, log);
    if (r == 0) {
      // A rate counter's value is the change between two collections: the
      // first is taken now, and the first round reported is the next one
      // that lies the minimum span after it.
      (void)query_.collect();
      collected_ = true;
      lastCollect_ = platform::clock::tickCount();
    }
    return r;
  }

  std::vector<std::string> paths_;
  std::vector<perf::CounterHandle> handles_;
  perf::Query query_;
  int openResult_ = 1;
  bool started_ = false;
  bool reported_ = false;           // a round reported since the thread started
  bool reportedSinceOpen_ = false;  // a round reported since the query opened
  bool collected_ = false;
  uint32_t lastCollect_ = 0;
};

}  // namespace

int LoadCounterPaths(int count, const int32_t *targetIds, std::vector<std::string> &paths) {
  platform::registry::Key key;
  platform::registry::Status s = platform::registry::openKey(platform::registry::Hive::User, kCurrentKey, key);
  if (s != platform::registry::Status::Success) return static_cast<int>(s);
  paths.assign(count > 0 ? static_cast<size_t>(count) : 0, std::string());
  std::vector<uint8_t> record;
  for (int i = 0; i < count; ++i)
    if (ktcore::ReadTargetRecordBytes(targetIds[i], record))
      paths[static_cast<size_t>(i)] = ktcore::RecordText(record, kCounterPathOffset, kPerfCounterPathWidth);
  return 0;
}

std::string PerfFullCounterPath(const std::optional<std::string> &machine, const std::string &path) {
  return machine ? "\\\\" + *machine + path : path;
}

int PerfConnect(const std::optional<std::string> &machine, char *text) {
  perf::Status s = perf::connectMachine(machine ? *machine : std::string());
  if (s == perf::kSuccess) return 0;
  statusText(text, s, "PdhConnectMachine");
  return 1;
}

int PerfOpenQuery(perf::Query &query, char *text) {
  perf::Status s = perf::openQuery(query);
  if (s == perf::kSuccess) return 0;
  statusText(text, s, "PdhAddCounter");
  return 1;
}

int PerfAddCounters(perf::Query &query, int count, const std::vector<std::string> &paths,
                    const std::optional<std::string> &machine, std::vector<perf::CounterHandle> &handles, char *text) {
  handles.assign(count > 0 ? static_cast<size_t>(count) : 0, -1);
  for (size_t i = 0; i < handles.size(); ++i) {
    std::string path = PerfFullCounterPath(machine, i < paths.size() ? paths[i] : std::string());
    perf::Status s = query.addCounter(path, handles[i]);
    if (s != perf::kSuccess) {
      statusText(text, s, "PdhAddCounter");
      return 1;
    }
  }
  return 0;
}

int PerfOpen(const std::string &host, char *infoText, int32_t aquirerId, perf::Query &query, int count,
             const std::vector<std::string> &paths, std::vector<perf::CounterHandle> &handles, bool log) {
  std::optional<std::string> machine = perf::PerfMachineName(host);
  if (PerfConnect(machine, infoText) != 0) {
    if (log)
      CTargets::m_Log.Log(LogError, LogSourceAquirer,
                          "PerfMon Aquirer, PerfOpenV2 %i, failed to connect to server, will retry, Error: %s",
                          aquirerId, infoText);
    return 1;
  }
  if (PerfOpenQuery(query, infoText) != 0) {
    if (log) CTargets::m_Log.Log(LogError, LogSourceAquirer, "PerfMon Aquirer %i, PerfOpenV2, %s", aquirerId, infoText);
    return 2;
  }
  if (PerfAddCounters(query, count, paths, machine, handles, infoText) != 0) {
    if (log)
      CTargets::m_Log.Log(LogError, LogSourceAquirer, "PerfMon Aquirer %i, PerfAddCounterV2, %s", aquirerId, infoText);
    return 2;
  }
  return 0;
}

int PerfClose(perf::Query &query) { return perf::closeQuery(query) == perf::kSuccess ? 0 : 1; }

AllSampleValueStruct PerfValueToResult(double value) {
  AllSampleValueStruct r{};
  r.DoubleValue = value;
  // 2^63 is the first double outside the integer's range.
  if (std::isfinite(value) && std::fabs(value) < 9223372036854775808.0) r.Int64Value = static_cast<int64_t>(value);
  r.Kind = kSampleKindUInt64 | kSampleKindDouble;
  return r;
}

int PerfCollect(perf::Query &query, int count, const std::vector<perf::CounterHandle> &handles,
                std::vector<AllSampleValueStruct> &results, char *text, perf::Status *status) {
  perf::Status s = query.collect();
  if (status != nullptr) *status = s;
  if (s != perf::kSuccess) {
    statusText(text, s, "PdhCollectQueryData");
    return 1;
  }
  results.assign(count > 0 ? static_cast<size_t>(count) : 0, AllSampleValueStruct{});
  for (size_t i = 0; i < results.size(); ++i) {
    double value = 0;
    s = query.formattedValue(i < handles.size() ? handles[i] : -1, perf::kFormatDouble, value);
    if (status != nullptr) *status = s;
    if (s != perf::kSuccess) {
      statusText(text, s, "PdhGetFormattedCounterValue");
      return 2;
    }
    results[i] = PerfValueToResult(value);
  }
  return 0;
}

int CTargets::DoPerfMonV2(ktcore::AquirerTargets &t, perf::Query &query, const std::vector<int32_t> &handles,
                          char *info, bool firstRound) {
  return PerfRound(t, query, handles, info, firstRound, false);
}

int PerfRound(ktcore::AquirerTargets &t, perf::Query &query, const std::vector<int32_t> &handles, char *info,
              bool firstRound, bool firstOfQuery) {
  {
    const ktcore::MapsHeld held;
    if (held.globalCount() == 0) return 1;
  }
  if (t.count() == 0) return 1;
  std::vector<AllSampleValueStruct> results;
  perf::Status status = perf::kSuccess;
  if (PerfCollect(query, static_cast<int>(t.count()), handles, results, info, &status) != 0) {
    // A new query's value that is not valid yet says nothing about the
    // counter: the alarm keeps its state and runs no action.
    const bool notYet = firstOfQuery && status == perf::kInvalidData;
    for (size_t i = 0; i < t.count(); ++i) {
      if (!notYet) ktcore::DeliverFailure(t, i, info, firstRound);
      ktcore::SetTargetInfoText(t.SeqIds[i], info);
    }
    return notYet ? 2 : 1;
  }
  for (size_t i = 0; i < t.count(); ++i) {
    const AllSampleValueStruct &r = results[i];
    SampleValueStruct sample{};
    sample.SetKind(kSampleKindNoValue);
    char text[kPerfTextSize] = {0};
    bool haveText = false;
    if (t.ValueKinds[i] & kSampleKindUInt64) {
      if (r.Kind & kSampleKindNoValue)
        std::snprintf(text, sizeof text, "Result :UNDEF");
      else
        std::snprintf(text, sizeof text, "Result :%" PRId64, r.Int64Value);
      haveText = true;
      sample = SampleValueStruct{};
      std::memcpy(sample.Value, &r.Int64Value, 8);
      sample.SetKind(r.Kind & (kSampleKindUInt64 | kSampleKindNoValue));
    }
    if (t.ValueKinds[i] & kSampleKindDouble) {
      if (r.Kind & kSampleKindNoValue)
        std::snprintf(text, sizeof text, "Result :UNDEF");
      else
        std::snprintf(text, sizeof text, "Result :%g", r.DoubleValue);
      haveText = true;
      sample = SampleValueStruct{};
      std::memcpy(sample.Value, &r.DoubleValue, 8);
      sample.SetKind(r.Kind & (kSampleKindDouble | kSampleKindNoValue));
    }
    if (haveText) {
      ktcore::SetTargetInfoText(t.SeqIds[i], text);
      // The thread's info text follows the round: an earlier failure's text
      // never goes with a good sample.
      std::snprintf(info, kPerfTextSize, "%s", text);
    }
    if (t.AlarmFlags[i] == 1)
      ktcore::DeliverSample(t, i, sample, info, firstRound);
    else  // graph targets keep their samples from the first round on
      CTargets::HandleGauge(t.SeqIds[i], sample, t.RateFlags[i] != 0, t.Consolidations[i]);
  }
  return 0;
}

namespace ktcore {
std::unique_ptr<AquirerKind> MakePerfAquirer() { return std::make_unique<PerfAquirer>(); }
}  // namespace ktcore
