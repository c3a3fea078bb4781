// A target for the polling tests, written to the store as the console's
// wizard does and added to its aquirer's list: an SNMP gauge of 127.0.0.1 on
// workspace 3 polled every 300 ms, Warning above 80 and Critical above 90
// when it is an alarm target.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "console/config/aquirer_lists.h"
#include "console/config/target_record.h"
#include "core/targets.h"

namespace kttest {

inline SampleValueStruct IntSample(uint64_t v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, 8);
  s.Kind = kSampleKindUInt64;
  return s;
}

// The record alone, for tests that change a field before writing it.
inline config::TargetRecord PolledTargetRecord(int32_t aquirerId, const char *title, bool alarm, bool master,
                                               int32_t workspace = 3) {
  config::TargetRecord r;
  r.MasterId = master ? -1 : 0;
  r.Workspace = workspace;
  r.ValueKind = kSampleKindUInt64;
  r.SourceType = config::kSourceSnmp;
  r.Role = alarm ? 1 : 0;
  r.GraphType = 1;
  r.Timeout = 1000;
  r.RefreshRate = 300;
  config::SetText(r.Host, "127.0.0.1");
  config::SetText(r.Community, "public");
  config::SetText(r.ObjectId, "1.3.6.1.2.1.1.3.0");
  r.HistorySize = 360;
  r.WarningValue = IntSample(80);
  r.CriticalValue = IntSample(90);
  r.AlarmOperator = '>';
  r.AquirerId = aquirerId;
  config::SetText(r.Title, title);
  return r;
}

inline void AddPolledTarget(int32_t aquirerId, int32_t id, const char *title, bool alarm, bool master) {
  config::TargetRecord r = PolledTargetRecord(aquirerId, title, alarm, master);
  ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
  ASSERT_TRUE(config::AddTargetToThread(aquirerId, id));
}

// The target's ring holds a sample: its aquirer polled it at least once.
inline bool Polled(int32_t targetId) {
  SampleValueStruct s;
  uint32_t tick = 0;
  const int seq = CTargets::TargetIDtoSeq(targetId);
  return seq != -1 && CTargets::PullValueV2(s, tick, seq, 0) == 0 && tick != 0;
}

}  // namespace kttest
