// The tree grid filled with 10 000 rows (1 000 roots of 9 children, each
// inserted hidden), every root expanded and the grid repainted once, beside
// a plain QTableView over a QStandardItemModel of the same 10 000 rows of
// strings filled and repainted once. Prints the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing_reporter.h"
#include "console/grids/super_grid_ctrl.h"

namespace {

constexpr int kRoots = 1000, kChildren = 9;

struct Texts {
  Texts() {
    for (int r = 0; r < kRoots; ++r) {
      rows.push_back({"Root " + std::to_string(r), "value " + std::to_string(r), "extra " + std::to_string(r)});
      for (int c = 0; c < kChildren; ++c) {
        const std::string n = std::to_string(r) + "." + std::to_string(c);
        rows.push_back({"Child " + n, "value " + n, "extra " + n});
      }
    }
  }
  std::vector<std::vector<std::string>> rows;
};

const Texts &texts() {
  static Texts t;
  return t;
}

void TreeGridFillExpandRepaint(benchmark::State &state) {
  console::CSuperGridCtrl grid;
  grid.InsertColumn(0, "Name", console::CSuperGridCtrl::kLeft, 200);
  grid.InsertColumn(1, "Value", console::CSuperGridCtrl::kLeft, 200);
  grid.InsertColumn(2, "Extra", console::CSuperGridCtrl::kLeft, 200);
  grid.resize(800, 600);
  grid.show();
  QApplication::processEvents();
  const auto &rows = texts().rows;
  for (auto _ : state) {
    grid.DeleteAllTreeItems();
    size_t i = 0;
    for (int r = 0; r < kRoots; ++r) {
      auto *info = new console::CItemInfo;
      info->SetItemText(rows[i][0]);
      info->AddSubItemText(rows[i][1]);
      info->AddSubItemText(rows[i][2]);
      ++i;
      console::GridTree::CTreeItem *root = grid.InsertRootItem(info);
      for (int c = 0; c < kChildren; ++c, ++i) {
        auto *child = new console::CItemInfo;
        child->SetItemText(rows[i][0]);
        child->AddSubItemText(rows[i][1]);
        child->AddSubItemText(rows[i][2]);
        grid.InsertItem(root, child, false);
      }
    }
    for (int r = 0; r < kRoots; ++r) {
      console::GridTree::CTreeItem *root = grid.GetRootAt(r);
      grid.Expand(root, grid.GetItemRow(root));
    }
    grid.viewport()->repaint();
    if (grid.GetItemCount() != kRoots * (kChildren + 1)) state.SkipWithError("rows missing");
  }
}
BENCHMARK(TreeGridFillExpandRepaint)->Unit(benchmark::kMillisecond);

void TableViewFillRepaint(benchmark::State &state) {
  QTableView view;
  view.resize(800, 600);
  view.show();
  QApplication::processEvents();
  const auto &rows = texts().rows;
  for (auto _ : state) {
    auto model = std::make_unique<QStandardItemModel>(0, 3);
    for (const auto &row : rows) {
      QList<QStandardItem *> items;
      for (const std::string &text : row) items << new QStandardItem(QString::fromStdString(text));
      model->appendRow(items);
    }
    view.setModel(model.get());
    view.viewport()->repaint();
    if (model->rowCount() != kRoots * (kChildren + 1)) state.SkipWithError("rows missing");
    view.setModel(nullptr);
  }
}
BENCHMARK(TableViewFillRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  auto t = ktbench::RunBenchmarks(argc, argv);
  if (t.count("TreeGridFillExpandRepaint") && t.count("TableViewFillRepaint") && t["TableViewFillRepaint"] > 0)
    std::printf("tree grid: %d rows filled, expanded and repainted %.1f ms; QTableView of the same strings "
                "%.1f ms; ratio %.2f\n",
                kRoots * (kChildren + 1), t["TreeGridFillExpandRepaint"], t["TableViewFillRepaint"],
                t["TreeGridFillExpandRepaint"] / t["TableViewFillRepaint"]);
  std::fflush(stdout);
  return 0;
}
