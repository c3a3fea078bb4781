// A target record as the console's wizard writes it for the polling tests: an
// SNMP value of 127.0.0.1 read every 300 ms (the stand-in rounds of
// fake_aquirer.h give its values), Warning above 80 and Critical above 90.
#pragma once

#include <cstdint>
#include <cstring>

#include "console/config/target_record.h"

namespace kttest {

inline config::TargetRecord fakeSnmpTarget(int32_t aquirerId, const char *title, bool alarm, bool master,
                                           int32_t workspace = 3) {
  auto sample = [](uint64_t v) {
    SampleValueStruct s{};
    std::memcpy(s.Value, &v, 8);
    s.Kind = kSampleKindUInt64;
    return s;
  };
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
  r.WarningValue = sample(80);
  r.CriticalValue = sample(90);
  r.AlarmOperator = '>';
  r.AquirerId = aquirerId;
  config::SetText(r.Title, title);
  return r;
}

}  // namespace kttest
