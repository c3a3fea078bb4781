// The items tree's network view built for a workspace of 2 000 elements:
// 40 networks (4 /16s holding 36 /24s), 1 800 devices with masks spread
// over them and outside them, 100 connection points and 60 connections
// without a usable mask; beside a plain std::sort of the same 2 000
// (address, mask) rows by prefix length and address. Prints the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "bench/timing_reporter.h"
#include "console/config/console_model.h"
#include "console/grids/items/all_grid.h"
#include "console/grids/items/items_rules.h"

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

}  // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  auto t = ktbench::RunBenchmarks(argc, argv);
  if (t.count("NetworkViewBuild") && t.count("StdSortOfTheRows") && t["StdSortOfTheRows"] > 0)
    std::printf("items tree: network view of %d elements built in %.2f ms; std::sort of the same addresses and "
                "masks %.3f ms; ratio %.0f\n",
                kElements, t["NetworkViewBuild"], t["StdSortOfTheRows"], t["NetworkViewBuild"] / t["StdSortOfTheRows"]);
  std::fflush(stdout);
  return 0;
}
