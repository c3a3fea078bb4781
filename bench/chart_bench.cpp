// The chart control drawing two charts into a memory DC: the 3-D host-status
// pie (300 x 300) and a bar chart of 12 series of 3 groups (640 x 400).
// Beside it, the same primitives (as a recording DC lists them) drawn with
// QPainter into a QImage, antialiasing off, text through Qt's own fonts.
// Prints each ratio; the goal is 1.5 or less.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <memory>

#include "console/chart/chart.h"
#include "platform/gdi.h"


namespace {

using namespace platform::gdi;
using chart::CGraph;
using chart::CGraphSeries;

std::unique_ptr<CGraph> HostPie() {
  auto g = std::make_unique<CGraph>(chart::Pie3DChart);
  g->SetGraphTitle("Host Status");
  const char *names[] = {"OK", "Warning", "Critical", "Unknown"};
  for (int i = 0; i < 4; ++i) g->SetLegend(i, names[i]);
  g->SetDepthRatio(0.1);
  auto *s = new CGraphSeries;
  s->SetLabel("");
  const int counts[] = {41, 7, 3, 2};
  for (int i = 0; i < 4; ++i) s->SetData(i, counts[i]);
  g->AddSeries(s);
  const COLORREF colours[] = {RGB(0, 200, 0), RGB(230, 200, 0), RGB(220, 0, 0), RGB(0, 0, 220)};
  for (COLORREF c : colours) g->SetColor(0, c);
  return g;
}

std::unique_ptr<CGraph> Bars() {
  auto g = std::make_unique<CGraph>(chart::BarChart);
  g->SetGraphTitle("Checks by month");
  g->SetXAxisLabel("Month");
  g->SetYAxisLabel("Checks");
  g->SetTickLimits(0, 100, 10);
  g->SetGridLines(1);
  const char *groups[] = {"Passed", "Warned", "Failed"};
  for (int i = 0; i < 3; ++i) g->SetLegend(i, groups[i]);
  const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 0; m < 12; ++m) {
    auto *s = new CGraphSeries;
    s->SetLabel(months[m]);
    for (int i = 0; i < 3; ++i) s->SetData(i, 10 + (m * 7 + i * 23) % 85);
    g->AddSeries(s);
  }
  g->SetColor(0, RGB(0, 160, 0));
  g->SetColor(1, RGB(230, 180, 0));
  g->SetColor(2, RGB(200, 0, 0));
  return g;
}

struct Case {
  std::unique_ptr<CGraph> (*make)();
  int w, h;
};
const Case kPie{HostPie, 300, 300}, kBars{Bars, 640, 400};

void Chart(benchmark::State &state, const Case &c) {
  auto g = c.make();
  MemoryDc dc(c.w, c.h);
  for (auto _ : state) {
    g->DrawGraph(dc, {0, 0, c.w, c.h}, 1);
    benchmark::DoNotOptimize(dc.bitmap().data());
  }
}

QColor Colour(long long c) { return QColor(GetRValue(COLORREF(c)), GetGValue(COLORREF(c)), GetBValue(COLORREF(c))); }

// The recorded calls replayed with QPainter.
void Replay(QPainter &p, const std::vector<DcCall> &calls) {
  QPoint at;
  for (const DcCall &c : calls) {
    const auto &a = c.args;
    if (c.op == "SelectPen") {
      p.setPen(a[0] == int(PenStyle::Null) ? QPen(Qt::NoPen) : QPen(Colour(a[2]), std::max<long long>(1, a[1])));
    } else if (c.op == "SelectBrush") {
      p.setBrush(a[0] == int(BrushStyle::Null) ? QBrush(Qt::NoBrush) : QBrush(Colour(a[1])));
    } else if (c.op == "SelectFont") {
      QFont f(QString::fromStdString(c.text));
      f.setPixelSize(int(std::max<long long>(1, a[0])));
      f.setBold(a[1] >= 700);
      p.setFont(f);
    } else if (c.op == "MoveTo") {
      at = QPoint(int(a[0]), int(a[1]));
    } else if (c.op == "LineTo") {
      const QPoint to{int(a[0]), int(a[1])};
      p.drawLine(at, to);
      at = to;
    } else if (c.op == "Rectangle") {
      p.drawRect(QRect(QPoint(int(a[0]), int(a[1])), QPoint(int(a[2]) - 1, int(a[3]) - 1)));
    } else if (c.op == "Ellipse") {
      p.drawEllipse(QRect(QPoint(int(a[0]), int(a[1])), QPoint(int(a[2]) - 1, int(a[3]) - 1)));
    } else if (c.op == "Pie") {
      const QRect box{QPoint(int(a[0]), int(a[1])), QPoint(int(a[2]) - 1, int(a[3]) - 1)};
      const double cx = (a[0] + a[2]) / 2.0, cy = (a[1] + a[3]) / 2.0;
      const double from = std::atan2(cy - a[5], a[4] - cx), to = std::atan2(cy - a[7], a[6] - cx);
      double span = to - from;
      if (span <= 0) span += 2 * M_PI;
      p.drawPie(box, int(from * 180 / M_PI * 16), int(span * 180 / M_PI * 16));
    } else if (c.op == "Polygon") {
      QPolygon poly;
      for (size_t i = 0; i + 1 < a.size(); i += 2) poly << QPoint(int(a[i]), int(a[i + 1]));
      p.drawPolygon(poly);
    } else if (c.op == "TextOut") {
      p.drawText(QPoint(int(a[0]), int(a[1]) + p.fontMetrics().ascent()), QString::fromStdString(c.text));
    } else if (c.op == "DrawText") {
      p.drawText(QRect(QPoint(int(a[0]), int(a[1])), QPoint(int(a[2]), int(a[3]))),
                 (a[4] & 1) ? Qt::AlignHCenter : Qt::AlignLeft, QString::fromStdString(c.text));
    }
  }
}

void Painter(benchmark::State &state, const Case &c) {
  auto g = c.make();
  RecordingDc rec({c.w, c.h});
  g->DrawGraph(rec, {0, 0, c.w, c.h}, 1);
  const std::vector<DcCall> calls = rec.calls();
  QImage image(c.w, c.h, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    Replay(p, calls);
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}

void PieChart(benchmark::State &s) { Chart(s, kPie); }
void PiePainter(benchmark::State &s) { Painter(s, kPie); }
void BarChart(benchmark::State &s) { Chart(s, kBars); }
void BarPainter(benchmark::State &s) { Painter(s, kBars); }
BENCHMARK(PieChart)->Unit(benchmark::kMicrosecond);
BENCHMARK(PiePainter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BarChart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BarPainter)->Unit(benchmark::kMicrosecond);

// CPU time per iteration: the machine is shared, and waiting for a core is
// no part of either side's cost.
class CpuReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  CpuReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto &t = reporter.times;
  for (auto [mine, base, what] : {std::tuple{"PieChart", "PiePainter", "3-D host-status pie"},
                                  std::tuple{"BarChart", "BarPainter", "12-series bar chart"}})
    if (t.count(mine) && t.count(base) && t[base] > 0)
      std::printf("chart: %s into a memory DC %.1f us CPU, QPainter into a QImage %.1f us CPU, ratio %.2f (goal 1.5 or less)\n",
                  what, t[mine], t[base], t[mine] / t[base]);
  return 0;
}
