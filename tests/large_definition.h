// The example definition with many SNMP alarm targets added, as the
// console meets a large system: `aquirers` aquirers of `perAquirer` targets
// each, target t of an aquirer reading counter t + 1 of a local snmpd (whose
// configuration LargeDefinitionAgentConfig gives). For the benchmarks and
// cross-process tests that start the service and the console on it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/config/target_record.h"
#include "platform/registry.h"
#include "tests/test_root.h"

namespace kttest {

inline constexpr int32_t kLargeFirstAquirer = 1000;
inline constexpr int32_t kLargeFirstTarget = 1000;
inline constexpr int32_t kLargeRefreshMs = 5000;
inline constexpr const char *kLargeObjectPrefix = ".1.3.6.1.4.1.8072.9999.9998.";

// snmpd.conf lines for the objects the targets read.
inline std::string LargeDefinitionAgentConfig(int perAquirer) {
  std::string lines;
  for (int t = 1; t <= perAquirer; ++t)
    lines += "override " + std::string(kLargeObjectPrefix) + std::to_string(t) + ".0 counter " +
             std::to_string(1000 + t) + "\n";
  return lines;
}

// What the added targets read and how often; the defaults read the
// counters of LargeDefinitionAgentConfig every kLargeRefreshMs.
struct LargeTargets {
  // Target t of an aquirer reads objectPrefix + (t + 1) + ".0".
  std::string objectPrefix = kLargeObjectPrefix;
  uint8_t graphType = 0;  // 0 a counter (its rate), 1 a gauge
  int32_t refreshMs = kLargeRefreshMs;
};

namespace large_definition {

namespace reg = platform::registry;

inline std::vector<int32_t> readIds(reg::Key &key, const std::string &name) {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> out;
  if (key.readBinary(name, bytes) != reg::Status::Success) return out;
  out.resize(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

inline bool writeIds(reg::Key &key, const std::string &name, const std::vector<int32_t> &ids) {
  return key.writeBinary(name, ids.data(), static_cast<uint32_t>(ids.size() * 4)) == reg::Status::Success;
}

// The example definition as the console starts from it, the programs' folder
// as the home folder.
inline bool loadDefinition() {
  reg::Key app;
  if (reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app) != reg::Status::Success) return false;
  app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
  Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
  return loader.wait(60000) == 0;
}

// Adds `aquirers` SNMP aquirers of `perAquirer` alarm targets each on the
// definition's first workspace; target t of an aquirer reads counter t + 1
// of the agent, whose rate stays far below its thresholds. The first target
// of each aquirer is its master.
inline bool addTargets(const std::string &agent, int aquirers, int perAquirer, const LargeTargets &kind = {}) {
  reg::Key cur;
  if (reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur) != reg::Status::Success) return false;
  const std::vector<int32_t> workspaces = readIds(cur, "WorkspaceNos");
  if (workspaces.empty()) return false;
  const int32_t workspace = workspaces.front();
  std::vector<int32_t> threads = readIds(cur, "ThreadIDs");
  reg::Transaction tx(reg::Hive::User);
  cur.writeDword("Workspace" + std::to_string(workspace) + "SettingModeOffViewers", 0);
  for (int a = 0; a < aquirers; ++a) {
    const int32_t aquirer = kLargeFirstAquirer + a;
    threads.push_back(aquirer);
    std::vector<int32_t> ids;
    for (int t = 0; t < perAquirer; ++t) {
      const int32_t id = kLargeFirstTarget + a * perAquirer + t;
      ids.push_back(id);
      config::TargetRecord r;
      r.TargetId = id;
      r.MasterId = t == 0 ? -1 : ids.front();
      r.AquirerId = aquirer;
      r.GraphId = -1;
      r.Workspace = workspace;
      r.Role = 1;
      r.SourceType = config::kSourceSnmp;
      r.ValueKind = kSampleKindUInt64;
      r.GraphType = kind.graphType;  // a counter: its rate, 0, stays below the thresholds
      r.RefreshRate = kind.refreshMs;
      r.Timeout = 2000;
      r.HistorySize = 360;
      r.AlarmOperator = '>';
      r.WarningValue.SetInt32(1000000);
      r.CriticalValue.SetInt32(2000000);
      config::SetText(r.Host, agent);
      config::SetText(r.Community, "public");
      config::SetText(r.Title, "counter " + std::to_string(t + 1));
      config::SetText(r.ObjectId, kind.objectPrefix + std::to_string(t + 1) + ".0");
      const auto bytes = config::SerializeTargetRecord(r);
      if (cur.writeBinary("Target" + std::to_string(id), bytes.data(), static_cast<uint32_t>(bytes.size())) !=
          reg::Status::Success)
        return false;
    }
    cur.writeDword("Thread" + std::to_string(aquirer) + "NumTargets", static_cast<uint32_t>(perAquirer));
    if (!writeIds(cur, "Thread" + std::to_string(aquirer) + "TargetIDs", ids)) return false;
  }
  cur.writeDword("NumberThreads", static_cast<uint32_t>(threads.size()));
  if (!writeIds(cur, "ThreadIDs", threads)) return false;
  return tx.commit() == reg::Status::Success;
}

}  // namespace large_definition

// Loads the example definition (the programs' folder as the home folder)
// and adds the targets on its first workspace; false when a step fails.
inline bool StoreLargeDefinition(const std::string &agent, int aquirers, int perAquirer,
                                 const LargeTargets &kind = {}) {
  return large_definition::loadDefinition() && large_definition::addTargets(agent, aquirers, perAquirer, kind);
}

}  // namespace kttest
