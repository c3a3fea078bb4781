// The items tree's network view built for a workspace of 2 000 elements:
// 40 networks (4 /16s holding 36 /24s), 1 800 devices with masks spread
// over them and outside them, 100 connection points and 60 connections
// without a usable mask; beside a plain std::sort of the same 2 000
// (address, mask) rows by prefix length and address. Prints the ratio.
//
// The same workspace with 10 000 graphs of 10 targets each (100 000 graph
// targets on the devices' addresses, each filed under its network's "Graph
// Target" row): the network view built and painted beside a QTreeView of
// the same rows (the grid's own texts under the same parents, the root
// open) built and painted; then what the operator waits for while it
// shows: one target edited (the side bar's "target edited" message), a
// network's "Graph Target" row opened and closed with all its rows, and
// a repaint scrolled to the middle. Goal: the build at most 2 times the
// QTreeView; each change well under 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/console_targets.h"
#include "bench/timing_reporter.h"
#include "console/config/console_model.h"
#include "console/grids/items/all_grid.h"
#include "console/grids/items/items_rules.h"
#include "console/messages/pane_messages.h"

namespace {

constexpr int32_t kWorkspace = 0;
constexpr int kElements = 2000;

struct Row {
  uint8_t Type;
  std::string IP, Mask;
};

std::vector<Row> rows() {
  std::vector<Row> out;
  for (int a = 0; a < 4; ++a) out.push_back({1, "10." + std::to_string(a) + ".0.0", "255.255.0.0"});
  for (int n = 0; n < 36; ++n)
    out.push_back({1, "10." + std::to_string(n % 4) + "." + std::to_string(n) + ".0", "255.255.255.0"});
  for (int p = 0; p < 100; ++p) out.push_back({1, "10." + std::to_string(p % 4) + ".200." + std::to_string(p), "255.255.255.255"});
  for (int u = 0; u < 60; ++u) out.push_back({1, u % 2 ? "10.9.9." + std::to_string(u) : "", u % 2 ? "255.255.0.0" : ""});
  for (int d = 0; out.size() < size_t(kElements); ++d)
    out.push_back({2, (d % 10 == 9 ? "192.168." : "10.") + std::to_string(d % 5) + "." + std::to_string(d % 40) + "." +
                          std::to_string(d % 250 + 1),
                   "255.255.255.0"});
  return out;
}

config::ConsoleModel &model() {
  static config::ConsoleModel m;
  static bool filled = false;
  if (!filled) {
    filled = true;
    m.Workspaces.ShownNumber = kWorkspace;
    for (const Row &r : rows()) {
      const int32_t i = m.Elements.AllocElementSlot();
      config::ElementSlot *e = m.Elements.Slot(i);
      e->Type = r.Type;
      e->Workspace = kWorkspace;
      e->IP = r.IP;
      e->Mask = r.Mask;
      m.Elements.CommitElement(i, 0);
    }
  }
  return m;
}

void NetworkViewBuild(benchmark::State &state) {
  console::CAllGrid grid;
  grid.SetModel(&model());
  grid.SetCategoryView(false);
  grid.SetDotNotation(false);
  for (auto _ : state) {
    grid.Rebuild();
    if (grid.RowsOf(kElements - 1, -1).size() != 1) state.SkipWithError("element not filed");
  }
}
BENCHMARK(NetworkViewBuild)->Unit(benchmark::kMillisecond);

void StdSortOfTheRows(benchmark::State &state) {
  const std::vector<Row> source = rows();
  for (auto _ : state) {
    std::vector<std::tuple<int, uint32_t, const Row *>> keyed;
    keyed.reserve(source.size());
    for (const Row &r : source) {
      uint32_t address = 0;
      console::items::ParseDottedAddress(r.IP, address);
      keyed.emplace_back(console::items::PrefixLength(r.Mask), address, &r);
    }
    std::sort(keyed.begin(), keyed.end());
    benchmark::DoNotOptimize(keyed.data());
  }
}
BENCHMARK(StdSortOfTheRows)->Unit(benchmark::kMillisecond);

constexpr int kGraphs = 10000;
constexpr int kPerGraph = 10;
constexpr int kGraphTargets = kGraphs * kPerGraph;

// The device addresses of the workspace inside its /24 networks.
std::vector<std::string> deviceAddresses() {
  std::vector<std::string> out;
  for (const Row &r : rows())
    if (r.Type == 2 && r.IP.rfind("10.", 0) == 0) out.push_back(r.IP);
  return out;
}

config::ConsoleModel &bigModel() {
  static config::ConsoleModel m;
  static bool filled = false;
  if (filled) return m;
  filled = true;
  m.Workspaces.ShownNumber = kWorkspace;
  for (const Row &r : rows()) {
    const int32_t i = m.Elements.AllocElementSlot();
    config::ElementSlot *e = m.Elements.Slot(i);
    e->Type = r.Type;
    e->Workspace = kWorkspace;
    e->IP = r.IP;
    e->Mask = r.Mask;
    m.Elements.CommitElement(i, 0);
  }
  m.Graphs.Slots.resize(kGraphs);
  for (int g = 0; g < kGraphs; ++g) {
    config::GraphRecord &r = m.Graphs.Slots[static_cast<size_t>(g)];
    r.GraphID = g;
    r.Workspace = kWorkspace;
    const std::string name = "graph " + std::to_string(g);
    std::copy(name.begin(), name.end(), r.Name.begin());
  }
  const std::vector<std::string> hosts = deviceAddresses();
  m.Targets.IdMap.resize(kGraphTargets);
  m.Targets.Records.reserve(kGraphTargets);
  for (int t = 0; t < kGraphTargets; ++t) {
    ktbench::AppendTarget(m.Targets, t, t / kPerGraph, -1, 0, hosts[static_cast<size_t>(t) % hosts.size()]);
    m.Targets.Records.back().GraphId = t / kPerGraph;
  }
  return m;
}

console::CAllGrid &bigGrid() {
  static console::CAllGrid *grid = [] {
    auto *g = new console::CAllGrid;
    g->SetModel(&bigModel());
    g->SetCategoryView(false);
    g->SetDotNotation(false);
    g->resize(300, 700);
    g->show();
    QApplication::processEvents();
    return g;
  }();
  return *grid;
}

void BigNetworkViewBuild(benchmark::State &state) {
  console::CAllGrid &grid = bigGrid();
  // One build before the timing, as the QTreeView's runs have theirs: the
  // first build of a process touches fresh memory, and a first run over
  // half a second would otherwise be the only one timed.
  grid.Rebuild();
  for (auto _ : state) {
    grid.Rebuild();
    grid.viewport()->repaint();
  }
  if (grid.RowsOf(-1, 0).size() != kPerGraph) state.SkipWithError("graph targets not filed");
}
BENCHMARK(BigNetworkViewBuild)->Unit(benchmark::kMillisecond);

// The tree's nodes as (text, parent index) in pre-order.
struct Nodes {
  std::vector<std::string> Texts;
  std::vector<int> Parents;
};
Nodes nodesOf(const console::CAllGrid &grid) {
  Nodes out;
  std::vector<std::pair<console::CSuperGridCtrl::CTreeItem *, int>> stack;
  for (int k = grid.GetRootItemCount(); k-- > 0;) stack.emplace_back(grid.GetRootAt(k), -1);
  while (!stack.empty()) {
    auto [node, parent] = stack.back();
    stack.pop_back();
    const int index = static_cast<int>(out.Texts.size());
    out.Texts.push_back(grid.GetItemInfo(node)->GetItemText());
    out.Parents.push_back(parent);
    std::vector<console::CSuperGridCtrl::CTreeItem *> children;
    console::GridTree::POSITION pos = grid.FirstChildPosition(node);
    while (pos != 0) children.push_back(grid.NextChild(node, pos));
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, index);
  }
  return out;
}

void BigTreeView(benchmark::State &state) {
  console::CAllGrid &grid = bigGrid();
  grid.Rebuild();
  const Nodes nodes = nodesOf(grid);
  QTreeView view;
  view.header()->hide();
  view.resize(300, 700);
  view.show();
  QApplication::processEvents();
  for (auto _ : state) {
    auto model = std::make_unique<QStandardItemModel>(0, 1);
    std::vector<QStandardItem *> items(nodes.Texts.size());
    for (size_t i = 0; i < nodes.Texts.size(); ++i) {
      items[i] = new QStandardItem(QString::fromStdString(nodes.Texts[i]));
      if (nodes.Parents[i] < 0) model->appendRow(items[i]);
      else items[static_cast<size_t>(nodes.Parents[i])]->appendRow(items[i]);
    }
    view.setModel(model.get());
    view.expand(model->index(0, 0));
    view.viewport()->repaint();
    view.setModel(nullptr);
  }
}
BENCHMARK(BigTreeView)->Unit(benchmark::kMillisecond);

void BigTargetEdited(benchmark::State &state) {
  console::CAllGrid &grid = bigGrid();
  grid.Rebuild();
  int32_t target = 0;
  for (auto _ : state) {
    grid.OnSideBarMessage(console::CAllGrid::kMsgTargetEdited, 0, target);
    target = (target + 7919) % kGraphTargets;
  }
}
BENCHMARK(BigTargetEdited)->Unit(benchmark::kMillisecond);

// The "Graph Target" row of the first network that files targets.
console::CSuperGridCtrl::CTreeItem *busyTargetsRow(console::CAllGrid &grid) {
  console::CSuperGridCtrl::CTreeItem *best = nullptr;
  for (console::CSuperGridCtrl::CTreeItem *node : grid.RowsOf(-1, 0)) {
    console::CSuperGridCtrl::CTreeItem *parent = grid.GetParentItem(node);
    if (parent != nullptr && grid.GetItemInfo(parent)->GetItemText() == "Graph Target") best = parent;
  }
  return best;
}

void BigOpenAndClose(benchmark::State &state) {
  console::CAllGrid &grid = bigGrid();
  grid.Rebuild();
  console::CSuperGridCtrl::CTreeItem *targets = busyTargetsRow(grid);
  if (targets == nullptr) {
    state.SkipWithError("no graph target row");
    return;
  }
  // Its network and the networks above it open, as clicks would leave them.
  std::vector<console::CSuperGridCtrl::CTreeItem *> above;
  for (auto *n = grid.GetParentItem(targets); n != nullptr; n = grid.GetParentItem(n)) above.push_back(n);
  for (auto it = above.rbegin(); it != above.rend(); ++it) grid.Expand(*it, grid.GetItemRow(*it));
  for (auto _ : state) {
    grid.Expand(targets, grid.GetItemRow(targets));
    grid.viewport()->repaint();
    grid.Collapse(targets);
    grid.viewport()->repaint();
  }
  state.counters["rows"] = grid.GetChildCount(targets);
}
BENCHMARK(BigOpenAndClose)->Unit(benchmark::kMillisecond);

void BigScrolledPaint(benchmark::State &state) {
  console::CAllGrid &grid = bigGrid();
  grid.Rebuild();
  grid.ExpandAll();
  QApplication::processEvents();
  QScrollBar *bar = grid.verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() == bar->maximum() / 2 ? bar->maximum() / 3 : bar->maximum() / 2);
    grid.viewport()->repaint();
  }
  state.counters["rows"] = grid.GetItemCount();
}
BENCHMARK(BigScrolledPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  auto t = ktbench::RunBenchmarks(argc, argv);
  if (t.count("NetworkViewBuild") && t.count("StdSortOfTheRows") && t["StdSortOfTheRows"] > 0)
    std::printf("items tree: network view of %d elements built in %.2f ms; std::sort of the same addresses and "
                "masks %.3f ms; ratio %.0f\n",
                kElements, t["NetworkViewBuild"], t["StdSortOfTheRows"], t["NetworkViewBuild"] / t["StdSortOfTheRows"]);
  if (t.count("BigNetworkViewBuild") && t.count("BigTreeView") && t["BigTreeView"] > 0)
    std::printf("items tree: network view of %d elements and %d graph targets built and painted in %.1f ms; a "
                "QTreeView of the same rows %.1f ms; ratio %.2f (goal at most 2)\n",
                kElements, kGraphTargets, t["BigNetworkViewBuild"], t["BigTreeView"],
                t["BigNetworkViewBuild"] / t["BigTreeView"]);
  for (auto [name, what] : {std::pair{"BigTargetEdited", "one target edited"},
                            std::pair{"BigOpenAndClose", "a network's graph target rows opened and closed"},
                            std::pair{"BigScrolledPaint", "a repaint scrolled to the middle of every row open"}})
    if (t.count(name))
      std::printf("items tree at %d graph targets: %s in %.2f ms (goal well under 100 ms)\n", kGraphTargets, what,
                  t[name]);
  std::fflush(stdout);
  return 0;
}
