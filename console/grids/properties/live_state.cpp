#include "console/grids/properties/live_state.h"

#include "console/services/target_status.h"

namespace console::properties {

TargetLive LiveStateOf(const config::TargetRecord &record) {
  TargetStateInfo row;
  GetTargetStatusRow(record, row);
  return LiveStateFromRow(record, row);
}

TargetLive LiveStateFromRow(const config::TargetRecord &record, const TargetStateInfo &row) {
  TargetLive live;
  live.StatusText = row.StatusText;
  live.StatusColor = row.StatusColor;
  live.DurationText = row.AgeText;
  // The core's alarm count: samples taken in the current non-OK condition.
  live.Attempts = static_cast<int32_t>(row.AlarmWord);
  live.LastTriedText = row.AlarmTimeText;
  live.HasSequence = row.Info != nullptr;
  live.InfoText = ResultInUnits(row.Info != nullptr ? row.Info : "", record.ValueKind);
  live.Sample = row.Sample;
  live.AquirerText = row.AquirerText;
  live.AquirerColor = row.AquirerColor;
  return live;
}

}  // namespace console::properties
