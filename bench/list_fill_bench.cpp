// Filling the console's two big lists, each filled and repainted once: the
// aquirer / target list (CThreadGrid, tree view, aquirers of 10 targets: a
// master row with 9 rows under it) and the alarm list (CAlarmListGrid, tree
// view, all rows shown, 50 targets per host row), at 500 to 100 000 targets.
// Beside each, a QTreeView over a QStandardItemModel holding the same rows
// (the grid's own texts, read back from it, under the same parent rows) in
// the grid's columns and row height (its captions and widths, so that both
// paint the same cells), filled, expanded and repainted once.
//
// Prints, per size, each grid's time, its time per target (a linear fill
// keeps it flat) and its ratio to the QTreeView. Goals: 50 000 targets in
// 0.5 s at most, 100 000 in 1 s at most, at most 2 times the QTreeView.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/console_targets.h"
#include "bench/timing_reporter.h"
#include "console/config/console_model.h"
#include "console/panes/alarm_list_grid.h"
#include "console/panes/thread_grid.h"
#include "platform/process.h"

namespace {

constexpr int kSizes[] = {500, 1000, 2000, 5000, 50000, 100000};
constexpr int kPerAquirer = 10;
constexpr int kPerHost = 50;

// `n` targets: alarm targets (role 1) for the alarm list, graph targets
// grouped by aquirer (the first of each ten its master) for the thread grid.
config::ConsoleModel &model(int n, bool alarms) {
  static std::map<std::pair<int, bool>, std::unique_ptr<config::ConsoleModel>> models;
  auto &m = models[{n, alarms}];
  if (m) return *m;
  m = std::make_unique<config::ConsoleModel>();
  m->Targets.IdMap.resize(static_cast<size_t>(n));
  m->Targets.Records.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    ktbench::AppendTarget(m->Targets, i, i / kPerAquirer, alarms || i % kPerAquirer == 0 ? -1 : i - i % kPerAquirer,
                          alarms ? 1 : 0,
                          "10.1." + std::to_string((i / kPerHost) / 250) + "." + std::to_string((i / kPerHost) % 250));
  return *m;
}

void ThreadGridFill(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  console::CThreadGrid grid;
  console::ThreadGridServices services;
  services.Model = &model(n, false);
  grid.SetServices(services);
  grid.resize(1000, 700);
  grid.show();
  QApplication::processEvents();
  for (auto _ : state) {
    grid.FillGrid(-1);
    grid.viewport()->repaint();
  }
  if (grid.GetItemCount() != n) state.SkipWithError("rows missing");
}

void AlarmListFill(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  console::CAlarmListGrid grid;
  console::AlarmGridServices services;
  services.Model = &model(n, true);
  grid.SetServices(services);
  grid.ProblemsOnly = false;
  grid.resize(1000, 700);
  grid.show();
  QApplication::processEvents();
  for (auto _ : state) {
    grid.Clear();
    grid.Fill(-1);
    grid.viewport()->repaint();
  }
  if (grid.GetItemCount() != n + n / kPerHost) state.SkipWithError("rows missing");
}

// The rows of a filled grid as texts, each with the index of its parent row
// (-1 for a top-level row), and the grid's columns.
struct Rows {
  std::vector<std::vector<std::string>> Texts;
  std::vector<int> Parents;
  QStringList Captions;
  std::vector<int> Widths;
  int RowHeight = 0;
};

// The tree view's rows as high as the grid's.
class RowHeightDelegate : public QStyledItemDelegate {
 public:
  explicit RowHeightDelegate(int height) : height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
  }

 private:
  int height_;
};

Rows rowsOf(const console::CSuperGridCtrl &grid) {
  Rows out;
  for (int c = 0; c < grid.GetColumnCount(); ++c) {
    out.Captions << QString::fromStdString(grid.GetColumnCaption(c));
    out.Widths.push_back(grid.GetColumnWidth(c));
  }
  out.RowHeight = grid.RowHeight();
  std::map<const console::GridTree::CTreeItem *, int> index;
  for (int row = 0; row < grid.GetItemCount(); ++row) {
    const console::GridTree::CTreeItem *node = grid.GetTreeItemAt(row);
    const console::CItemInfo *info = grid.GetItemInfo(node);
    std::vector<std::string> texts{info->GetItemText()};
    texts.insert(texts.end(), info->SubItems().begin(), info->SubItems().end());
    out.Texts.push_back(std::move(texts));
    const auto *parent = grid.GetParentItem(node);
    out.Parents.push_back(parent != nullptr ? index.at(parent) : -1);
    index[node] = row;
  }
  return out;
}

const Rows &gridRows(int n, bool alarms) {
  static std::map<std::pair<int, bool>, Rows> rows;
  auto it = rows.find({n, alarms});
  if (it != rows.end()) return it->second;
  Rows r;
  if (alarms) {
    console::CAlarmListGrid grid;
    console::AlarmGridServices services;
    services.Model = &model(n, true);
    grid.SetServices(services);
    grid.ProblemsOnly = false;
    grid.Fill(-1);
    r = rowsOf(grid);
  } else {
    console::CThreadGrid grid;
    console::ThreadGridServices services;
    services.Model = &model(n, false);
    grid.SetServices(services);
    grid.FillGrid(-1);
    r = rowsOf(grid);
  }
  return rows.emplace(std::pair{n, alarms}, std::move(r)).first->second;
}

void TreeView(benchmark::State &state, bool alarms) {
  const int n = static_cast<int>(state.range(0));
  const Rows &rows = gridRows(n, alarms);
  // A host row holds one text: the columns are the grid's, not the first row's.
  const int columns = static_cast<int>(rows.Widths.size());
  QTreeView view;
  RowHeightDelegate rowHeight(rows.RowHeight);
  view.setItemDelegate(&rowHeight);
  view.header()->setStretchLastSection(false);
  view.resize(1000, 700);
  view.show();
  QApplication::processEvents();
  for (auto _ : state) {
    auto model = std::make_unique<QStandardItemModel>(0, columns);
    model->setHorizontalHeaderLabels(rows.Captions);
    std::vector<QStandardItem *> firsts(rows.Texts.size());
    for (size_t i = 0; i < rows.Texts.size(); ++i) {
      QList<QStandardItem *> items;
      for (const std::string &text : rows.Texts[i]) items << new QStandardItem(QString::fromStdString(text));
      firsts[i] = items.front();
      if (rows.Parents[i] < 0) model->appendRow(items);
      else firsts[static_cast<size_t>(rows.Parents[i])]->appendRow(items);
    }
    view.setModel(model.get());
    for (int c = 0; c < columns; ++c) view.header()->resizeSection(c, rows.Widths[static_cast<size_t>(c)]);
    view.expandAll();
    view.viewport()->repaint();
    view.setModel(nullptr);
  }
}
void ThreadTreeView(benchmark::State &state) { TreeView(state, false); }
void AlarmTreeView(benchmark::State &state) { TreeView(state, true); }

void Sizes(benchmark::internal::Benchmark *b) {
  for (int n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(ThreadGridFill)->Apply(Sizes);
BENCHMARK(ThreadTreeView)->Apply(Sizes);
BENCHMARK(AlarmListFill)->Apply(Sizes);
BENCHMARK(AlarmTreeView)->Apply(Sizes);

}  // namespace

int main(int argc, char **argv) {
  // The heap the console starts with (huge pages where the kernel gives
  // them on request), for the grids and the QTreeView alike.
  platform::process::useHugePageHeap();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  auto t = ktbench::RunBenchmarks(argc, argv);
  for (auto [grid, base, what] : {std::tuple{"ThreadGridFill", "ThreadTreeView", "aquirer / target list"},
                                  std::tuple{"AlarmListFill", "AlarmTreeView", "alarm list"}}) {
    for (int n : kSizes) {
      const std::string suffix = "/" + std::to_string(n);
      if (!t.count(grid + suffix) || !t.count(base + suffix) || t[base + suffix] <= 0) continue;
      const double ours = t[grid + suffix], tree = t[base + suffix];
      std::printf("%s: %d targets filled and repainted %.1f ms (%.2f us per target), QTreeView of the same rows "
                  "%.1f ms, ratio %.2f (goal at most 2%s)\n",
                  what, n, ours, ours * 1000.0 / n, tree, ours / tree,
                  n == 50000 ? "; 500 ms at most" : n == 100000 ? "; 1000 ms at most" : "");
    }
  }
  std::fflush(stdout);
  return 0;
}
