// The SNMP target records the console list benchmarks fill their grids from.
#pragma once

#include <string>

#include "console/config/target_table.h"

namespace ktbench {

// Appends target `id` (an SNMP target of `role` on `host`, in aquirer
// `aquirer` under master `master`, -1 for a master, with warning and
// critical thresholds) to `table`, whose id map must hold the id.
inline void AppendTarget(config::TargetTable &table, int id, int aquirer, int master, uint8_t role,
                         const std::string &host) {
  config::TargetRecord r;
  r.TargetId = id;
  r.AquirerId = aquirer;
  r.MasterId = master;
  r.Role = role;
  r.SourceType = config::kSourceSnmp;
  r.Workspace = 0;
  r.RefreshRate = 5000;
  r.Timeout = 1000;
  r.AlarmOperator = '>';
  r.WarningValue.SetInt32(50);
  r.CriticalValue.SetInt32(90);
  config::SetText(r.Host, host);
  config::SetText(r.Title, "target " + std::to_string(id));
  config::SetText(r.ObjectId, ".1.3.6.1.2.1.1.3.0");
  table.IdMap[static_cast<size_t>(id)] = static_cast<int32_t>(table.Records.size());
  table.Records.push_back(r);
}

}  // namespace ktbench
