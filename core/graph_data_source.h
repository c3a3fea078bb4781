// Where the graph drawing (class Draw) reads its samples: a target's history
// ring for live graphs, its summary files for the longer modes.
//
// Draw never reaches into the rings or the files itself; it asks the installed
// source. The default source forwards to the core library's own readers
// (CTargets::PullValueV2, CTargets::RRDOpen, CTargets::RRDPullValue,
// CTargets::RRDClose) with their arguments unchanged; tests install a source
// filled with known samples.
//
// Threads: the installed source is process-wide. Install it before any thread
// draws; the source itself must allow calls from every drawing thread.
#pragma once

#include <cstdint>

#include "core/sample_value.h"

// An open summary file as the source hands it out; null means none (missing).
using SummaryFileHandle = void *;

class GraphDataSource {
 public:
  virtual ~GraphDataSource() = default;

  // The history-ring item `stepsBack` before the newest of the ring of slot
  // `seqId` (0 the newest): 0 found, with its sample and its millisecond
  // tick; 1 not found, with `out` cleared to kind 0x02 and `tick` 0.
  virtual int PullValueV2(SampleValueStruct &out, uint32_t &tick, int32_t seqId, int32_t stepsBack) = 0;

  // Opens the summary file of `level` (1-4, 255 the alarm summary) of target
  // `targetId` for reading: null when it is missing; else `head` holds the
  // index of its newest record. `sample` is not used.
  virtual SummaryFileHandle RRDOpen(int32_t targetId, uint8_t level, SampleValueStruct &sample, int32_t &head) = 0;
  // The record `stepsBack` before the newest: 0 found, with its sample and
  // the low 32 bits of its time (seconds since 1970); 1 not found, with
  // `out` of kind 0 and `time` 0. `head` is what RRDOpen gave.
  virtual int RRDPullValue(SummaryFileHandle file, uint8_t level, SampleValueStruct &out, uint32_t &time, int32_t seqId,
                           int32_t stepsBack, int32_t head) = 0;
  // Closes a file RRDOpen gave (null is allowed). True.
  virtual bool RRDClose(SummaryFileHandle file) = 0;
};

// The installed source, else the default one.
GraphDataSource &graphDataSource();
// Installs `source` for the whole process (nullptr restores the default).
// The caller keeps ownership and keeps it alive while installed.
void setGraphDataSource(GraphDataSource *source);
// The source used when none is installed: CTargets' own readers
// (draw_source_targets.cpp).
GraphDataSource &defaultGraphDataSource();
