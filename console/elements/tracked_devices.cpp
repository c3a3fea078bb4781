#include "console/elements/tracked_devices.h"

#include <cstring>

namespace elements {

int32_t UpdateTrackerElements(config::ElementTable &elements, int32_t workspace, const MapCalibration &calibration,
                              TargetStates &states, const ElementChanged &changed) {
  if (!calibration.Valid) return 0;
  int32_t moved = 0;
  for (int32_t i = 0; i < elements.UsedBound(); ++i) {
    config::ElementSlot &slot = *elements.Slot(i);
    if (slot.Type != config::kElementDevice || slot.Workspace != workspace || !slot.Tracker) continue;
    config::TrackerBinding &binding = *slot.Tracker;
    if (binding.TrackerTargetId == -1) continue;
    if (binding.SequenceId == -1 || !states.VerifySeqID(binding.TrackerTargetId, binding.SequenceId))
      binding.SequenceId = states.TargetIDtoSeq(binding.TrackerTargetId);
    if (binding.SequenceId == -1) continue;
    SampleValueStruct sample{};
    states.PullValueV2(sample, binding.SequenceId, 1);
    if (sample.Kind != kSampleKindCoordinate || std::memcmp(sample.Value, binding.LastPosition.Value, 4) == 0)
      continue;
    config::ElementRect rect = slot.Rect;
    if (!PlaceOnMap(calibration, sample, rect)) continue;
    if (changed) changed(i);
    slot.Rect = rect;
    if (changed) changed(i);
    ++moved;
  }
  return moved;
}

}  // namespace elements
