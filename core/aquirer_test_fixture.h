// One app of this process as the aquirer app, with its own app pipe and a
// reader on the log writer's pipe, for the aquirer and alarm tests. Targets
// are written to the registry as stored records, byte by byte at the offsets
// of the record's table.
#pragma once

// Test cases name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/alarm.h"
#include "core/logger_testing.h"
#include "core/app_state.h"
#include "core/aquirer_thread.h"
#include "core/map_state.h"
#include "core/pipes.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "tests/eventually.h"
#include "tests/fake_aquirer.h"
#include "tests/log_reader.h"

namespace kttest {

namespace reg = platform::registry;

struct TargetSpec {
  int32_t id = 0;
  uint8_t source = 1;  // SNMP
  uint8_t role = 0;    // 1 alarm target
  uint8_t valueKind = 0x80;
  uint8_t graphType = 1;  // gauge
  int32_t refresh = 200;
  int32_t timeout = 1000;
  std::string host = "127.0.0.1";
  std::string title = "T";
  uint64_t warning = 0, critical = 0;
  char op = '>';
  uint8_t hostTest = 0;
  int32_t workspace = 7;
  int32_t mask = 0;
  // (notification id, kind, enabled)
  std::vector<std::tuple<int32_t, uint8_t, uint8_t>> actions;
};

inline void putLe(std::vector<uint8_t> &b, size_t off, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void putText(std::vector<uint8_t> &b, size_t off, const std::string &s) {
  std::memcpy(b.data() + off, s.data(), s.size());
}

inline reg::Key currentKey() {
  reg::Key key;
  reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", key);
  return key;
}

// The stored record of the target table: source type at 14, role 15, value
// kind 12, graph type 16, refresh 24, host 52, warning 3168, critical 3184,
// operator 3200, host test 3201, title 3217, action count 3372, workspace 8,
// mask 48, history size 3160.
inline void writeTarget(const TargetSpec &t) {
  std::vector<uint8_t> r(3384, 0);
  putLe(r, 0, 0xFFFFFFFFu, 4);  // master of its aquirer
  putLe(r, 4, static_cast<uint32_t>(t.id), 4);
  putLe(r, 8, static_cast<uint32_t>(t.workspace), 4);
  r[12] = t.valueKind;
  r[14] = t.source;
  r[15] = t.role;
  r[16] = t.graphType;
  putLe(r, 20, static_cast<uint32_t>(t.timeout), 4);
  putLe(r, 24, static_cast<uint32_t>(t.refresh), 4);
  putLe(r, 48, static_cast<uint32_t>(t.mask), 4);
  putText(r, 52, t.host);
  putLe(r, 3160, 360, 4);
  putLe(r, 3168, t.warning, 8);
  r[3168 + 8] = 0x80;
  putLe(r, 3184, t.critical, 8);
  r[3184 + 8] = 0x80;
  r[3200] = static_cast<uint8_t>(t.op);
  r[3201] = t.hostTest;
  putText(r, 3217, t.title);
  putLe(r, 3372, t.actions.size(), 4);
  reg::Key key = currentKey();
  key.writeBinary("Target" + std::to_string(t.id), r.data(), static_cast<uint32_t>(r.size()));
  std::vector<uint8_t> list;
  for (auto [id, kind, enabled] : t.actions) {
    std::vector<uint8_t> e(8, 0);
    putLe(e, 0, static_cast<uint32_t>(id), 4);
    e[4] = kind;
    e[5] = enabled;
    list.insert(list.end(), e.begin(), e.end());
  }
  key.writeBinary("Target" + std::to_string(t.id) + "Notifications", list.data(), static_cast<uint32_t>(list.size()));
}

// Writes the aquirer's targets and its lists; lists it in "ThreadIDs".
inline void writeAquirer(int32_t aquirerId, const std::vector<TargetSpec> &targets) {
  reg::Key key = currentKey();
  std::vector<int32_t> ids;
  for (const TargetSpec &t : targets) {
    writeTarget(t);
    ids.push_back(t.id);
  }
  std::string p = "Thread" + std::to_string(aquirerId);
  key.writeDword(p + "NumTargets", static_cast<uint32_t>(ids.size()));
  key.writeBinary(p + "TargetIDs", ids.data(), static_cast<uint32_t>(ids.size() * 4));
  uint32_t n = 0;
  key.readDword("NumberThreads", n);
  std::vector<int32_t> all(n);
  uint32_t size = n * 4;
  if (n > 0) key.queryValue("ThreadIDs", nullptr, all.data(), &size);
  bool listed = false;
  for (int32_t a : all) listed = listed || a == aquirerId;
  if (!listed && !targets.empty()) all.push_back(aquirerId);
  if (targets.empty()) std::erase(all, aquirerId);
  key.writeDword("NumberThreads", static_cast<uint32_t>(all.size()));
  key.writeBinary("ThreadIDs", all.data(), static_cast<uint32_t>(all.size() * 4));
}

struct ScriptSpec {
  std::string file = "check.js";
  std::string language = "JScript";
  std::vector<std::string> args;
  int32_t timeout = 1000;
};

// Writes the aquirer with its script settings at the record's offsets:
// file 1088 (260), language 1348 (20), six arguments from 1368 (255 each),
// script output 2900, time-out 20.
inline void writeScriptAquirer(int32_t aquirerId, std::vector<TargetSpec> targets, const std::vector<int32_t> &outputs,
                        const ScriptSpec &s) {
  for (TargetSpec &t : targets) t.source = 2;
  writeAquirer(aquirerId, targets);
  reg::Key key = currentKey();
  for (size_t i = 0; i < targets.size(); ++i) {
    std::string name = "Target" + std::to_string(targets[i].id);
    std::vector<uint8_t> r(3384);
    uint32_t size = 3384;
    ASSERT_EQ(key.queryValue(name, nullptr, r.data(), &size), reg::Status::Success);
    putLe(r, 20, static_cast<uint32_t>(s.timeout), 4);
    putText(r, 1088, s.file);
    putText(r, 1348, s.language);
    for (size_t k = 0; k < s.args.size(); ++k) putText(r, 1368 + k * 255, s.args[k]);
    putLe(r, 2900, static_cast<uint32_t>(outputs[i]), 4);
    key.writeBinary(name, r.data(), 3384);
  }
}

inline void writeAction(int32_t id, const std::string &file, uint32_t onAttempt, uint32_t renotify) {
  reg::Key key;
  reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications", key);
  std::string p = "Notification" + std::to_string(id);
  key.writeString(p + "File", file);
  key.writeDword(p + "OnAttempt", onAttempt);
  key.writeDword(p + "ReNotifyAfterMins", renotify);
}

inline SampleValueStruct intSample(uint64_t v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, 8);
  s.Kind = kSampleKindUInt64;
  return s;
}

inline uint64_t intOf(const SampleValueStruct &s) {
  uint64_t v;
  std::memcpy(&v, s.Value, 8);
  return v;
}

class AquirerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktqXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
    ResetSharedAppTableForTesting();
    LoggerResetForTesting();
    // The log reader below stands in for the log writer: none is started.
    LoggerSetProgramFolderForTesting(root_ + "/");
    reg::Key key;
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", key);
    key.writeString("HomePath", root_ + "/");
    key.writeDword("LogSettingsDebugEnabled", 1);
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications", key);
    log_ = std::make_unique<LogReader>();
    for (uint8_t k = 0; k < 3; ++k) ktcore::OverrideAquirerKind(k, makeFakeAquirer);
  }

  // Joins as the aquirer app with this process's own app pipe.
  void join() {
    ASSERT_EQ(server_.start(kWindow, [this](const ktcore::AppMessage &m) {
      std::lock_guard<std::mutex> lock(mu_);
      std::vector<uint8_t> b{m.type};
      b.insert(b.end(), m.payload.begin(), m.payload.end());
      got_.push_back(b);
    }), 0);
    CTargets::CleanAppList();
    ASSERT_EQ(CTargets::Startup(kWindow, 2), 0);
    ASSERT_EQ(CTargets::OpenClientPipe(kWindow), 0);
    table_ = GetSharedAppTable();
    table_->DebugLogging = 1;
    joined_ = true;
  }

  void TearDown() override {
    if (joined_) {
      CTargets::StopAllThreads(0);
      CTargets::Shutdown(kWindow);
      CTargets::CloseApp(kWindow, true);
    }
    server_.stop();
    for (uint8_t k = 0; k < 3; ++k) ktcore::OverrideAquirerKind(k, nullptr);
    log_.reset();
    ktcore::state().liveness.close();
    ktcore::state().barrier.close();
    LoggerResetForTesting();
    ResetSharedAppTableForTesting();
    LoggerSetProgramFolderForTesting("");
    platform::clock::install(nullptr);
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
  }

  // Messages of `type` received so far (type byte first).
  std::vector<std::vector<uint8_t>> messages(uint8_t type) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::vector<uint8_t>> out;
    for (auto &m : got_)
      if (m[0] == type) out.push_back(m);
    return out;
  }

  ThreadMapSlot threadSlot(int seq) {
    std::lock_guard lock(ktcore::state().mapLock);
    ThreadMapSlot *t = ktcore::maps::threadSlot(seq);
    return t == nullptr ? ThreadMapSlot{} : *t;
  }
  GlobalMapSlot globalSlot(int seq) {
    std::lock_guard lock(ktcore::state().mapLock);
    GlobalMapSlot *g = ktcore::maps::globalSlot(seq);
    return g == nullptr ? GlobalMapSlot{} : *g;
  }
  // Thread slots held by the aquirer (ThreadHandle not 0).
  int runningSlots(int32_t aquirerId) {
    std::lock_guard lock(ktcore::state().mapLock);
    int n = 0;
    for (int i = 0; i < ktcore::maps::threadCount(); ++i) {
      ThreadMapSlot *t = ktcore::maps::threadSlot(i);
      if (t->AquirerId == aquirerId && t->ThreadHandle != 0) ++n;
    }
    return n;
  }
  bool running(int32_t aquirerId) {
    int seq = CTargets::ThreadIDToSeq(aquirerId);
    return seq != -1 && CTargets::IsThreadActive(seq);
  }
  bool stopped(int32_t aquirerId) { return CTargets::ThreadIDToSeq(aquirerId) == -1; }
  // The newest condition (or sample) in the target's ring; -1 when none.
  int64_t newest(int32_t targetId, int back = 0) {
    int seq = CTargets::TargetIDtoSeq(targetId);
    SampleValueStruct s;
    uint32_t tick;
    if (seq == -1 || CTargets::PullValueV2(s, tick, seq, back) != 0 || s.Kind != kSampleKindUInt64) return -1;
    return static_cast<int64_t>(intOf(s));
  }

  static constexpr int32_t kWindow = 0x4a;
  std::string root_;
  std::unique_ptr<LogReader> log_;
  ktcore::AppPipeServer server_;
  SharedAppTable *table_ = nullptr;
  bool joined_ = false;
  std::mutex mu_;
  std::vector<std::vector<uint8_t>> got_;
};

}  // namespace kttest
