#include "console/wizards/newworkspace/route_discovery.h"

#include <algorithm>

namespace newws {

void RouteTraceState::Reset(int32_t tracedNetwork, int32_t mode) {
  TracedNetwork = tracedNetwork;
  Mode = mode;
  NetworkChanges = 0;
  PreviousNetwork = -1;
  CurrentHop.clear();
  ReachedThroughCandidate.clear();
  ExitAddress.clear();
}

bool RouteTraceState::OnHop(const std::vector<WizardBlockRecord> &blocks, bool answered, const std::string &address) {
  if (!answered) return true;
  CurrentHop = Cut(address, kAddressWidth);
  if (Mode == 1) {
    const bool inside = TracedNetwork >= 0 && static_cast<size_t>(TracedNetwork) < blocks.size() &&
                        BlockHolds(blocks[static_cast<size_t>(TracedNetwork)], address, false);
    if (!inside) ReachedThroughCandidate = CurrentHop;
  }
  int32_t network = -1;
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].Include && BlockHolds(blocks[i], address, false)) {
      network = static_cast<int32_t>(i);
      break;
    }
  if (network != PreviousNetwork) {
    ++NetworkChanges;
    PreviousNetwork = network;
  }
  if (Mode == 2) {
    if (network < 0) return false;
    ExitAddress = CurrentHop;
  }
  return true;
}

namespace {

const WizardHostEntry *firstHostWithHops(const WizardBlockRecord &b, int32_t hops) {
  for (const WizardHostEntry &h : b.Hosts)
    if (h.Hops == hops) return &h;
  return nullptr;
}

bool runTrace(std::vector<WizardBlockRecord> &blocks, RouteTracer &tracer, RouteTraceState &state,
              const std::string &target, const std::atomic<bool> &cancel) {
  tracer.Trace(target, [&](bool answered, const std::string &address) {
    if (cancel.load()) return false;
    return state.OnHop(blocks, answered, address);
  });
  return !cancel.load();
}

}  // namespace

bool DiscoverRoutes(std::vector<WizardBlockRecord> &blocks, RouteTracer &tracer, const std::string &internetHost,
                    const std::atomic<bool> &cancel, const std::function<void(int percent)> &progress) {
  RouteTraceState state;
  const size_t count = blocks.size();
  for (size_t i = 0; i < count; ++i) {
    if (cancel.load()) return false;
    if (progress) progress(static_cast<int>(i * 100 / count));
    WizardBlockRecord &b = blocks[i];
    if (b.IsInternet() || !b.Include) continue;
    if (b.NextHops == 1) {
      b.NetworkHops = 1;
      b.ReachedThrough.clear();
      b.EntersFrom.clear();
    } else {
      const WizardHostEntry *entry = firstHostWithHops(b, b.LowestHops);
      b.EntersFrom = entry != nullptr ? entry->Address : std::string();
      // Each network starts from a clean state, so a network without a host
      // to trace gets no values from the previous one's trace.
      state.Reset(static_cast<int32_t>(i), 1);
      if (const WizardHostEntry *next = firstHostWithHops(b, b.NextHops)) {
        const std::string target = next->Address;
        if (!runTrace(blocks, tracer, state, target, cancel)) return false;
      }
      b.ReachedThrough = state.ReachedThroughCandidate;
      b.NetworkHops = state.NetworkChanges;
    }
    b.Stage = 2;
  }

  const bool direct = std::any_of(blocks.begin(), blocks.end(),
                                  [](const WizardBlockRecord &b) { return b.Include && !b.IsInternet() && b.NextHops == 1; });
  if (direct && !internetHost.empty()) {
    state.Reset(-1, 2);
    if (!runTrace(blocks, tracer, state, internetHost, cancel)) return false;
    if (!state.ExitAddress.empty()) {
      auto it = std::find_if(blocks.begin(), blocks.end(), [](const WizardBlockRecord &b) { return b.Address == "0.0.0.0"; });
      if (it == blocks.end()) {
        blocks.push_back(MakeBlock("0.0.0.0", "0.0.0.0"));
        it = blocks.end() - 1;
      }
      WizardBlockRecord &net = *it;
      net.Address = net.Netmask = "0.0.0.0";
      net.Include = 1;
      net.NetworkHops = net.NextHops = state.NetworkChanges;
      net.Stage = 2;
      net.ReachedThrough = state.ExitAddress;
      net.EntersFrom.clear();
      WizardHostEntry exit;
      size_t checks = 0;
      bool found = false;
      for (const WizardBlockRecord &b : blocks) {
        if (&b == &net) continue;
        for (const WizardHostEntry &h : b.Hosts) {
          checks = std::max(checks, h.CheckPassed.size());
          if (!found && h.Address == state.ExitAddress) {
            exit = h;
            found = true;
          }
        }
      }
      exit.Address = state.ExitAddress;
      if (!found) exit.CheckPassed.assign(checks, 0);
      net.Hosts.assign(1, exit);
    }
  }
  AssignLevels(blocks);
  if (progress) progress(100);
  return !cancel.load();
}

void AssignLevels(std::vector<WizardBlockRecord> &blocks) {
  const size_t n = blocks.size();
  auto placed = [&](size_t i) { return !blocks[i].Include || blocks[i].Visited; };
  for (WizardBlockRecord &b : blocks) b.Visited = 0;

  // Runs levels from the frontier; returns the deepest level reached.
  auto spread = [&](std::vector<size_t> frontier, int32_t level) {
    while (!frontier.empty()) {
      std::vector<size_t> next;
      for (size_t i = 0; i < n; ++i) {
        if (placed(i) || blocks[i].IsInternet()) continue;
        for (size_t f : frontier)
          if (BlockHolds(blocks[f], blocks[i].ReachedThrough, false)) {
            blocks[i].NetworkHops = level + 1;
            blocks[i].Visited = 1;
            next.push_back(i);
            break;
          }
      }
      if (next.empty()) break;
      frontier = std::move(next);
      ++level;
    }
    return level;
  };

  // The root: the first network at level 0 or 1; without one, the first
  // network, so the assignment always has a start.
  size_t root = n;
  for (size_t i = 0; i < n && root == n; ++i)
    if (!placed(i) && !blocks[i].IsInternet() && (blocks[i].NetworkHops == 0 || blocks[i].NetworkHops == 1)) root = i;
  for (size_t i = 0; i < n && root == n; ++i)
    if (!placed(i) && !blocks[i].IsInternet()) root = i;
  int32_t deepest = 0;
  if (root < n) {
    blocks[root].NetworkHops = 1;
    blocks[root].Visited = 1;
    deepest = spread({root}, 1);
  }
  bool internetPlaced = false;
  for (size_t i = 0; i < n; ++i)
    if (!placed(i) && blocks[i].IsInternet()) {
      // Only the first internet block counts; any other is placed with it.
      blocks[i].NetworkHops = deepest + 1;
      blocks[i].Visited = 1;
      internetPlaced = true;
    }
  (void)internetPlaced;

  // Networks nothing reached: each one whose way in lies in no unplaced
  // network starts a tree of its own; when every one is reached through
  // another unplaced one (a cycle), the first starts. Each round places at
  // least one network, so the loop ends.
  for (;;) {
    size_t start = n;
    for (size_t i = 0; i < n && start == n; ++i) {
      if (placed(i)) continue;
      bool reachedFromUnplaced = false;
      for (size_t j = 0; j < n && !reachedFromUnplaced; ++j)
        if (j != i && !placed(j) && !blocks[j].IsInternet() && BlockHolds(blocks[j], blocks[i].ReachedThrough, false))
          reachedFromUnplaced = true;
      if (!reachedFromUnplaced) start = i;
    }
    if (start == n)
      for (size_t i = 0; i < n && start == n; ++i)
        if (!placed(i)) start = i;
    if (start == n) break;
    blocks[start].NetworkHops = deepest + 2;
    blocks[start].Visited = 1;
    deepest = std::max(deepest + 2, spread({start}, deepest + 2));
  }
}

std::vector<RouteRow> RouteRows(const std::vector<WizardBlockRecord> &blocks) {
  std::vector<RouteRow> rows;
  std::vector<int32_t> rowOfBlock(blocks.size(), -1);
  int32_t maxLevel = 0;
  for (const WizardBlockRecord &b : blocks)
    if (b.Include) maxLevel = std::max(maxLevel, b.NetworkHops);
  int32_t lastEarlierRow = -1;
  for (int32_t level = 1; level <= maxLevel; ++level) {
    const int32_t lastBeforeLevel = static_cast<int32_t>(rows.size()) - 1;
    if (lastBeforeLevel >= 0) lastEarlierRow = lastBeforeLevel;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const WizardBlockRecord &b = blocks[i];
      if (!b.Include || b.NetworkHops != level) continue;
      RouteRow row;
      row.Network = b.NetworkText();
      row.Level = level;
      if (b.IsInternet()) {
        row.Internet = true;
        row.ReachedThrough = b.ReachedThrough;
        row.Parent = lastEarlierRow;
      } else if (level == 1) {
        row.Parent = -1;
      } else {
        row.ReachedThrough = b.ReachedThrough;
        row.EntersFrom = b.EntersFrom;
        for (size_t j = 0; j < blocks.size(); ++j)
          if (j != i && blocks[j].Include && rowOfBlock[j] >= 0 && BlockHolds(blocks[j], b.ReachedThrough, true)) {
            row.Parent = rowOfBlock[j];
            break;
          }
      }
      rowOfBlock[i] = static_cast<int32_t>(rows.size());
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

void ApplyRouteRows(std::vector<WizardBlockRecord> &blocks, const std::vector<RouteRow> &rows) {
  for (const RouteRow &row : rows) {
    std::string address, netmask;
    if (!SplitEntry(row.Network, address, netmask)) continue;
    for (WizardBlockRecord &b : blocks)
      if (b.Address == address && b.Netmask == netmask) {
        b.ReachedThrough = Cut(row.ReachedThrough, kAddressWidth);
        b.EntersFrom = Cut(row.EntersFrom, kAddressWidth);
        if (row.Level >= 1) b.NetworkHops = row.Level;
        break;
      }
  }
}

}  // namespace newws
