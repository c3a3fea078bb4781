// Route discovery of the New Workspace wizard: for every network, through
// which router it is reached and where the route enters it, found by
// tracing the route to one of its hosts and watching each hop; a trace to
// an outside host for the way out (the internet block); and the networks'
// levels. Qt-free.
//
// DiscoverRoutes works on the caller's copy of the block table (a worker
// thread's snapshot) and checks `cancel` between traces and at every hop.
// Networks the operator unchecked (Include 0) are not traced, not placed
// and keep their values.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/wizards/newworkspace/scan_data.h"

namespace newws {

// What one trace shares with its per-hop callback. Reset before every trace.
struct RouteTraceState {
  int32_t TracedNetwork = -1;  // -1 for the internet trace
  int32_t Mode = 1;            // 1 network trace, 2 internet trace
  int32_t NetworkChanges = 0;
  int32_t PreviousNetwork = -1;
  std::string CurrentHop;
  std::string ReachedThroughCandidate;
  std::string ExitAddress;

  void Reset(int32_t tracedNetwork, int32_t mode);
  // One hop's answer (`address` dotted; `answered` false for a hop that did
  // not answer). False stops the trace (the internet trace left the
  // operator's networks).
  bool OnHop(const std::vector<WizardBlockRecord> &blocks, bool answered, const std::string &address);
};

// Runs one trace to `target`, calling `hop` for every hop in order until it
// returns false or the trace ends. The wizard's tracer sends echoes (30
// hops, 5000 ms a probe, 3 probes a hop); tests give their own.
class RouteTracer {
 public:
  virtual ~RouteTracer() = default;
  virtual void Trace(const std::string &target,
                     const std::function<bool(bool answered, const std::string &address)> &hop) = 0;
};

// Discovers the routes of `blocks` (see the header comment). `progress`
// gets the percentage before each network (may be empty). `internetHost`
// is the outside host the way out is traced to. Returns false when
// cancelled (the blocks are then half done and must be dropped).
bool DiscoverRoutes(std::vector<WizardBlockRecord> &blocks, RouteTracer &tracer, const std::string &internetHost,
                    const std::atomic<bool> &cancel, const std::function<void(int percent)> &progress);

// Ranks the networks into levels (NetworkHops): the root (the first network
// at level 0 or 1, else the first network) is level 1, the networks reached
// through a network of level L are L + 1, the internet block one past the
// deepest; networks that nothing reaches start their own trees two levels
// further down. Always ends, also for cycles and when no root exists.
void AssignLevels(std::vector<WizardBlockRecord> &blocks);

// One row of the route grid: network text, reached through, enters from,
// level, whether it is the internet row, and the parent row (-1 top level).
struct RouteRow {
  std::string Network, ReachedThrough, EntersFrom;
  int32_t Level = 0;
  bool Internet = false;
  int32_t Parent = -1;
};
// The route grid's rows in order, from the block table.
std::vector<RouteRow> RouteRows(const std::vector<WizardBlockRecord> &blocks);
// Reads edited rows back: the block with that network text takes the
// reached-through and enters-from texts (cut to 20) and the level (kept when
// the text is not a number of at least 1).
void ApplyRouteRows(std::vector<WizardBlockRecord> &blocks, const std::vector<RouteRow> &rows);

}  // namespace newws
