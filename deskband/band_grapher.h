// The desk band's graph model: the one graph whose id the console stored as
// "BandGraphID", the records of the targets drawn on it, their sequence ids
// in the core library, and the drawing of it with Draw::DrawBarMeterV2 into a
// device context; a splash (the product's mark and name) when there is
// nothing to draw.
//
// Recording modes (the band's "Show Recording" menu): 0 "Active Rate" (the
// live history ring), 1 "5 Minutes", 2 "30 Minutes", 3 "3 Hours", 4
// "18 Hours" (summary levels 1-4). The mode is passed to the drawing routine
// as it is.
//
// Threads: a model belongs to its band window's thread. The pipe threads read
// only GraphID and TargetID of the joined band's model, through
// graphId()/hasTarget(), which are safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "console/config/console_model.h"
#include "console/config/target_record.h"
#include "core/sample_value.h"
#include "platform/gdi.h"

namespace band {

class CBandGrapher {
 public:
  CBandGrapher();

  // Loads the graph of "BandGraphID" and its targets from the store, then
  // SetupGraphInfo. 0, or 1 when the aquirer list cannot be read (the graph
  // id is kept, with no targets). Without "BandGraphID" or with a negative
  // one the model stays empty (GraphID -1).
  int LoadInfo();
  // Fills the per-target arrays from TargetRecords and maps the target ids
  // to sequence ids (CTargets::TargetIDtoSeq). 1 when there is no target.
  int SetupGraphInfo();
  // Releases what LoadInfo built: GraphID -1, no targets, MaxValue and
  // MinValue the integer 0; RefreshRate and MaxSpeed stay.
  void FreeInfo();
  // Draws the graph (or the splash) into `rect` of `dc`. 0. Exceptions of
  // the drawing routine reach the caller.
  int DrawGraph(platform::gdi::Dc &dc, const platform::gdi::Rect &rect);
  // Paints the splash into `rect`. 0.
  int SplashScreen(platform::gdi::Dc &dc, const platform::gdi::Rect &rect);
  // Writes the model's parameters to the debug log.
  void DumpParams();

  // Safe from any thread.
  int32_t graphId() const { return GraphIDShared.load(); }
  // How many entries of TargetID equal `targetId` (safe from any thread).
  int countTarget(int32_t targetId) const;

  int32_t GraphID = -1;
  config::GraphRecord GraphDetails;
  int32_t NumTargets = 0;
  std::vector<config::TargetRecord> TargetRecords;
  std::vector<uint32_t> TargetRefreshRate;
  uint32_t RefreshRate = 0;
  std::vector<int32_t> TargetID;
  std::vector<int32_t> SequenceID;
  std::vector<int32_t> HistorySize;
  std::vector<uint32_t> MarkColors;
  std::vector<int> IsCounter;
  std::vector<uint8_t> ConsolMethod;
  std::vector<int> IsBar;
  std::vector<double> OffSet;
  std::vector<double> Multiplier;
  SampleValueStruct MaxValue{};
  SampleValueStruct MinValue{};
  SampleValueStruct MaxSpeed{};
  uint8_t Mode = 0;

 private:
  void publishIds();
  std::atomic<int32_t> GraphIDShared{-1};
  mutable std::mutex idsMu_;
  std::vector<int32_t> sharedTargetIds_;
};

// The change ratio of one end of the range between two drawings: previous /
// new x 100 when the new value is a number (integer or double kind) whose
// value cut to a 64-bit integer is not 0 and whose kind equals the previous
// one's; 0 in every other case.
double RangeChangeRatio(const SampleValueStruct &previous, const SampleValueStruct &now);
// Whether a paint draws a second time: only for a refresh rate above 500 ms,
// when either end's ratio lies outside 95..105 (bounds inside) and that end's
// new value cut to an integer is not 0.
bool NeedsSecondDrawing(uint32_t refreshRate, const SampleValueStruct &previousMax, const SampleValueStruct &newMax,
                        const SampleValueStruct &previousMin, const SampleValueStruct &newMin);

}  // namespace band
