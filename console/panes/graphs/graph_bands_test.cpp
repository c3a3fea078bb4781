// The graph bands on a real canvas's graph under the offscreen platform: the
// band column (sizes, scroll bar, timers, the curves of every mode), the
// rubber-band zoom opening the zoomed graph window (and the help box for a
// click), the graph window from a graph's Detach and from its own tool bar,
// the show-all window's picture and property grids, the five-band printout
// in a PDF file, and the time ruler's drags.
#include "console/panes/graphs/all_graphs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/canvas/zoom_dialog.h"
#include "console/grids/properties/properties_grid.h"
#include "console/panes/graphs/band_test_support.h"
#include "console/panes/graphs/graph_dialog.h"
#include "console/panes/graphs/graph_messages.h"
#include "console/panes/graphs/ruler_slider.h"
#include "console/panes/graphs/show_all_graphs.h"
#include "console/render/workspace_fixture.h"
#include "console/widgets/idle_tool_bar.h"
#include "core/fake_graph_data.h"
#include "platform/clock.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/test_root.h"

namespace {

namespace ui = platform::ui;
constexpr uint32_t kTick = 50000000;
constexpr uint32_t kWall = 1796860800;
constexpr uint32_t kColours[4] = {0x000000C0, 0x00008000, 0x00C00000, 0x00008080};

QColor ToQColor(uint32_t colorref) { return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF)); }

int Count(const QImage &image, QRect area, uint32_t colorref, int tolerance = 0) {
  const QColor want = ToQColor(colorref);
  int n = 0;
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
           std::abs(c.blue() - want.blue()) <= tolerance;
    }
  return n;
}

std::string Shot(const std::string &name) { return std::string(KT_SCREENSHOT_DIR) + "/" + name; }

class GraphBands : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    platform::clock::install(&clock_);
    setGraphDataSource(&data_);
    CTargetGraphs::Mapper() = {[](int count, const int32_t *ids, int32_t *seq) {
                                 for (int i = 0; i < count; ++i) seq[i] = ids[i] + 100;
                                 return count;
                               },
                               [](int, const int32_t *, const int32_t *) { return true; }};
    fixture_ = canvas::testing::RichFixture(model_, 1);
    model_.Graphs.Grow(8);
    CAllGraphs::ZoomHelpBox() = [this](QWidget *) { ++helpBoxes_; };
  }
  void TearDown() override {
    if (CGraphDialog *d = CGraphDialog::Last()) delete d;
    canvas_.reset();
    CTargetGraphs::Mapper() = canvas::SeqMapper::Targets();
    setGraphDataSource(nullptr);
    platform::clock::install(nullptr);
  }

  // Graph `g` on workspace 1 with `targets` targets, a ring and four summary
  // files each, shown on a canvas.
  void AddGraph(int32_t g, const char *name, int targets, int32_t refresh = 1000) {
    config::GraphRecord &r = model_.Graphs.Slots[size_t(g)];
    r.GraphID = g;
    r.Workspace = 1;
    r.Rect = {20, 170 + g * 10, 440, 370 + g * 10};
    r.XScale = 1;
    r.YScale = 1;
    r.YMaxAuto = r.YMinAuto = 1;
    r.ShowTitle = 1;
    std::snprintf(r.Name.data(), r.Name.size(), "%s", name);
    r.WinBackColor = 0x00D9B0B0;
    r.BackColor = 0x00FFFFFF;
    r.Scales = 2;
    for (int k = 0; k < targets; ++k) {
      const int32_t id = g * 10 + k;
      config::TargetRecord t{};
      t.TargetId = id;
      t.MasterId = -1;
      t.GraphId = g;
      t.RefreshRate = refresh;
      t.HistorySize = 360;
      t.LineColor = kColours[k % 4];
      t.GraphType = 1;
      t.Multiplier = 1;
      t.MaxValue = FakeInt(100);
      std::snprintf(t.Title.data(), t.Title.size(), "target %d", id);
      model_.Targets.Records.push_back(t);
      if (id >= model_.Targets.IdMapSize()) model_.Targets.IdMap.resize(size_t(id) + 1, -1);
      model_.Targets.IdMap[size_t(id)] = model_.Targets.Count() - 1;
      graphs::testing::FillBandSamples(data_, id, id + 100, k, kTick, kWall);
    }
  }
  void ShowCanvas() {
    canvas_ = std::make_unique<CWorkspace>(1, nullptr, model_, state_);
    canvas_->ApplySettings(fixture_);
    canvas_->ShowGraphDialog = [this](int32_t graph) { CGraphDialog::Open(graph, canvas_.get(), model_); };
    canvas_->resize(900, 600);
    canvas_->show();
    model_.Workspaces.ShownCanvasWindow = canvas_->Window();
    QApplication::processEvents();
    QApplication::processEvents();
  }
  static QImage Grab(QWidget *w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  kttest::TestRoot root_;
  platform::clock::TestClock clock_{kTick, kWall};
  FakeGraphData data_;
  config::ConsoleModel model_;
  canvas::CanvasState state_;
  config::WorkspaceStoreRecord fixture_;
  std::unique_ptr<CWorkspace> canvas_;
  int helpBoxes_ = 0;
};

TEST_F(GraphBands, TheColumnShowsTheGraphInFiveModesAndScrolls) {
  AddGraph(0, "Processor", 2, 5000);
  ShowCanvas();
  ASSERT_NE(graphs::PlotOfGraph(model_, 0), nullptr);

  QWidget host;
  host.resize(400, 300);
  auto *column = new AllGraphScrollingWindow(0, &host, model_);
  column->setGeometry(0, 0, 400, 300);
  host.show();
  column->CreateBands();
  QApplication::processEvents();
  ASSERT_TRUE(column->HasBands());
  // 300 pixels high: bands of 100, the content below the window, a scroll bar.
  EXPECT_TRUE(column->VerticalBarShown());
  EXPECT_EQ(column->ContentHeight(), 504);
  for (int i = 0; i < 5; ++i) {
    CAllGraphs *b = column->Band(i);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->DataMode(), i);
    EXPECT_EQ(b->geometry().top(), i * 100 + 4) << i;
    EXPECT_EQ(b->height(), 96) << i;
    EXPECT_EQ(b->Targets().Count(), 2);
    EXPECT_EQ(b->CaretButton(), nullptr);
  }
  // Timers by mode: the graph's 5000 ms in Active, 18 minutes at 3 Hour.
  EXPECT_EQ(column->Band(0)->TimerPeriod(), 5000);
  EXPECT_EQ(column->Band(1)->TimerPeriod(), 6000);
  EXPECT_EQ(column->Band(3)->TimerPeriod(), 1080000);

  // Each band draws both targets' curves.
  for (int i = 0; i < 5; ++i) {
    CAllGraphs *b = column->Band(i);
    const QImage picture = Grab(b);
    EXPECT_GT(Count(picture, picture.rect(), kColours[0]), 30) << "band " << i;
    EXPECT_GT(Count(picture, picture.rect(), kColours[1]), 30) << "band " << i;
  }
  // A new band's first paint draws twice; a later paint with a steady
  // range once.
  {
    CAllGraphs fresh(0, 0, false, nullptr, model_);
    fresh.resize(300, 100);
    Grab(&fresh);
    EXPECT_EQ(fresh.LastDraws(), 2);
    Grab(&fresh);
    EXPECT_EQ(fresh.LastDraws(), 1);
  }
  Grab(column->Band(0));
  EXPECT_EQ(column->Band(0)->LastDraws(), 1);
  Grab(column->Band(2));
  EXPECT_EQ(column->Band(2)->LastDraws(), 1);

  // One wheel notch: 12 lines of 6 pixels.
  QWheelEvent wheel(QPointF(200, 150), column->mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(column, &wheel);
  EXPECT_EQ(column->ScrollPosition(), 72);
  EXPECT_EQ(column->Band(1)->geometry().top(), 100 + 4 - 72);
  column->Scroll(graphs::ScrollAction::Bottom);
  EXPECT_EQ(column->ScrollPosition(), 504 - 300);
  column->Scroll(graphs::ScrollAction::Top);
  EXPECT_EQ(column->ScrollPosition(), 0);

  // A graph without a plot window gets no bands.
  AllGraphScrollingWindow none(5, &host, model_);
  none.CreateBands();
  EXPECT_FALSE(none.HasBands());
}

TEST_F(GraphBands, ARubberBandOpensTheZoomWindowAndAClickExplains) {
  AddGraph(0, "Processor", 1);
  ShowCanvas();
  QWidget host;
  host.resize(500, 600);
  auto *column = new AllGraphScrollingWindow(0, &host, model_);
  column->setGeometry(0, 0, 500, 600);
  host.show();
  column->CreateBands();
  QApplication::processEvents();
  CAllGraphs *band = column->Band(1);
  ASSERT_NE(band, nullptr);
  Grab(band);  // a paint fixes the drawn range
  // Out of zoom mode a drag does nothing.
  QTest::mousePress(band, Qt::LeftButton, {}, QPoint(50, 20));
  QTest::mouseRelease(band, Qt::LeftButton, {}, QPoint(150, 80));
  EXPECT_EQ(band->LastZoom(), nullptr);

  column->SetZoomMode(true);
  EXPECT_EQ(band->cursor().shape(), Qt::CrossCursor);
  // A click (no area): the help box, no window.
  QTest::mouseClick(band, Qt::LeftButton, {}, QPoint(60, 40));
  EXPECT_EQ(helpBoxes_, 1);
  EXPECT_EQ(band->LastZoom(), nullptr);

  // A drag from (50, 20) to (150, 80): the plot's right edge lies at width
  // - 40, so the selection ends (width - 40 - 150) pixels back, each 300 s
  // at X scale 1 in the 5 Minute mode.
  QTest::mousePress(band, Qt::LeftButton, {}, QPoint(50, 20));
  EXPECT_TRUE(band->RubberBandRunning());
  QMouseEvent move(QEvent::MouseMove, QPointF(150, 80), band->mapToGlobal(QPointF(150, 80)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(band, &move);
  QTest::mouseRelease(band, Qt::LeftButton, {}, QPoint(150, 80));
  EXPECT_FALSE(band->RubberBandRunning());
  CZoomDialog *zoom = band->LastZoom();
  ASSERT_NE(zoom, nullptr);
  EXPECT_TRUE(zoom->isVisible());
  EXPECT_EQ(zoom->Style().EndOffset, uint32_t((band->width() - 40 - 150) * 300));
  EXPECT_EQ(zoom->Style().Mode, 1);
  EXPECT_FALSE(zoom->Style().YMaxAuto);
  EXPECT_LT(zoom->Style().YMin.AsDouble(), zoom->Style().YMax.AsDouble());
  // 100 pixels of the band fill the 465-pixel client four whole times.
  EXPECT_FLOAT_EQ(zoom->XScale(), 4.0f);
  const QImage picture = Grab(zoom);
  EXPECT_GT(Count(picture, picture.rect(), kColours[0]), 20);
  zoom->close();
}

TEST_F(GraphBands, DetachOpensAGraphWindowAndItsToolBarWorks) {
  AddGraph(0, "Processor", 2);
  ShowCanvas();
  CGraphWindow *graph = canvas_->GraphWindow(0);
  ASSERT_NE(graph, nullptr);
  // The graph's menu command Detach reaches the shown canvas, which opens it.
  graph->RunCommand(kGraphDetach);
  ASSERT_TRUE(QTest::qWaitFor([] { return CGraphDialog::Last() != nullptr; }, 5000));
  CGraphDialog *first = CGraphDialog::Last();
  EXPECT_EQ(first->GraphSlot(), 0);
  EXPECT_EQ(first->windowTitle(), "Graphs");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
  QApplication::processEvents();
  ASSERT_NE(first->ShowAll()->Band(4), nullptr);
  EXPECT_EQ(first->ShowAll()->Band(4)->DataMode(), 4);

  // Its own Detach opens a second, independent window of the same graph.
  ASSERT_TRUE(kttest::clickToolButton(*first, first->CommandAction(CGraphDialog::kCmdDetach)));
  CGraphDialog *second = CGraphDialog::Last();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->GraphSlot(), 0);
  EXPECT_TRUE(first->isVisible());

  // Zoom In puts every band in zoom mode; a finished zoom leaves it.
  ASSERT_TRUE(kttest::clickToolButton(*first, first->CommandAction(CGraphDialog::kCmdZoom)));
  EXPECT_TRUE(first->ZoomMode());
  EXPECT_TRUE(first->CommandAction(CGraphDialog::kCmdZoom)->isChecked());
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(first->ShowAll()->Band(i)->ZoomMode()) << i;
  // Shown again, the window builds new bands, still in zoom mode.
  first->hide();
  first->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(first->ShowAll()->Band(i)->ZoomMode()) << i;
  CAllGraphs *band = first->ShowAll()->Band(0);
  QTest::mousePress(band, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseRelease(band, Qt::LeftButton, {}, QPoint(60, 60));
  ASSERT_NE(band->LastZoom(), nullptr);
  EXPECT_FALSE(first->ZoomMode());
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(first->ShowAll()->Band(i)->ZoomMode()) << i;
  band->LastZoom()->close();
  second->close();
  QApplication::processEvents();
}

// The graph window opened by Detach, then made larger and smaller as a
// person drags its size grip: every band is redrawn whole at each size, on
// the graph's white with its axis and time labels, never left black.
TEST_F(GraphBands, TheGraphWindowsBandsRedrawAfterAResize) {
  AddGraph(0, "Processor", 2);
  ShowCanvas();
  canvas_->GraphWindow(0)->RunCommand(kGraphDetach);
  ASSERT_TRUE(QTest::qWaitFor([] { return CGraphDialog::Last() != nullptr; }, 5000));
  CGraphDialog *dialog = CGraphDialog::Last();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  QApplication::processEvents();
  CShowAllGraphs *all = dialog->ShowAll();
  const auto probe = [&](const char *name) {
    QApplication::processEvents();
    const QImage picture = Grab(dialog);
    picture.save(QString::fromStdString(Shot(name)));
    const QRect shown(all->mapTo(dialog, QPoint(0, 0)), all->size());
    int whole = 0;
    for (int i = 0; i < 5; ++i) {
      CAllGraphs *b = all->Band(i);
      const QRect band(b->mapTo(dialog, QPoint(0, 0)), b->DrawArea().size());
      if (!shown.contains(band)) continue;  // partly scrolled out of sight
      ++whole;
      const int area = band.width() * band.height();
      EXPECT_LT(Count(picture, band, 0x000000), area / 10) << name << " band " << i << " is black";
      EXPECT_GT(Count(picture, band, 0xFFFFFF), area / 3) << name << " band " << i;
      // The time labels' row under the plot holds dark text on white.
      const QRect labels(band.left(), band.bottom() - 28, band.width() - 40, 16);
      EXPECT_GT(Count(picture, labels, 0x000000, 90), 10) << name << " band " << i << " has no labels";
      EXPECT_GT(Count(picture, labels, 0xFFFFFF), labels.width() * 8) << name << " band " << i;
    }
    return whole;
  };
  EXPECT_GE(probe("graph_window_before_resize.png"), 1);
  dialog->resize(760, 900);
  // The Hours and Days bands are in sight at this size.
  EXPECT_GE(probe("graph_window_after_resize.png"), 3);
  // The band timers' repaints keep the picture.
  for (int i = 0; i < 5; ++i) all->Band(i)->update();
  probe("graph_window_after_resize_repaint.png");
  dialog->resize(420, 400);
  probe("graph_window_after_shrink.png");
  dialog->close();
}

TEST_F(GraphBands, TheShowAllWindowWithItsLegendAndPropertyGrids) {
  AddGraph(0, "Processor and memory", 2);
  ShowCanvas();
  auto *dialog = CGraphDialog::Open(0, canvas_.get(), model_);
  dialog->resize(520, 700 + dialog->ToolBar()->sizeHint().height());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  QApplication::processEvents();
  CShowAllGraphs *all = dialog->ShowAll();
  ASSERT_NE(all->Legend(), nullptr);
  EXPECT_EQ(all->Legend()->height(), 49);
  EXPECT_EQ(all->Band(0)->geometry().top(), 59);
  for (int i = 1; i < 5; ++i)
    EXPECT_EQ(all->Band(i)->geometry().top(), all->Band(i - 1)->geometry().top() + all->Band(i - 1)->height() + 5) << i;
  for (int i = 0; i < 5; ++i) ASSERT_NE(all->Band(i)->CaretButton(), nullptr) << i;

  const QImage picture = Grab(dialog);
  picture.save(QString::fromStdString(Shot("graph_window_show_all.png")));
  const QPoint origin = all->mapTo(dialog, QPoint(0, 0));
  // The legend: both swatches; every band: both curves.
  const QRect legend = all->Legend()->geometry().translated(origin);
  EXPECT_GT(Count(picture, legend, kColours[0]), 20);
  EXPECT_GT(Count(picture, legend, kColours[1]), 20);
  for (int i = 0; i < 5; ++i) {
    const QRect band = all->Band(i)->geometry().translated(origin);
    EXPECT_GT(Count(picture, band, kColours[0]), 30) << "band " << i;
    EXPECT_GT(Count(picture, band, kColours[1]), 30) << "band " << i;
  }

  // "^" on band 2: a property grid of the graph under it, bands 3 and 4 120
  // lower, the content 120 taller; again: all back.
  const int content = all->ContentHeight();
  const int top3 = all->Band(3)->geometry().top(), top4 = all->Band(4)->geometry().top();
  const int height2 = all->Band(2)->height();
  // The button's caret is drawn whole: its point and both feet, in 10 x 10.
  QPushButton *caret = all->Band(2)->CaretButton();
  ASSERT_EQ(caret->size(), QSize(10, 10));
  const QImage glyph = caret->grab().toImage();
  glyph.save(QString::fromStdString(Shot("graph_band_caret_button.png")));
  const auto dark = [&glyph](int x, int y) { return qGray(glyph.pixel(x, y)) < 100; };
  EXPECT_TRUE(dark(4, 3) && dark(5, 3)) << "the point";
  EXPECT_TRUE(dark(2, 5) && dark(7, 5)) << "the feet";
  EXPECT_FALSE(dark(4, 7)) << "open below";
  QTest::mouseClick(caret, Qt::LeftButton);
  ASSERT_TRUE(all->Band(2)->PropertiesOpen());
  console::CPropertiesGrid *bandGrid = all->Band(2)->PropertyGrid();
  EXPECT_EQ(bandGrid->ShownGraph(), 0);
  // The graph page of the band's own targets, in overview mode, flat: the
  // four scale rows, then each target's group with every row shown (a flat
  // grid opens no node by mouse or key, so none is closed), the rows the band
  // keeps to itself among them.
  EXPECT_TRUE(bandGrid->OverviewMode());
  EXPECT_TRUE(bandGrid->GetNoIndent());
  ASSERT_EQ(all->Band(2)->Targets().Count(), 2);
  std::vector<std::string> shown;
  for (int r = 0; r < bandGrid->GetItemCount(); ++r) shown.push_back(bandGrid->LabelOf(bandGrid->GetTreeItemAt(r)));
  auto rowOf = [&](const std::string &label, size_t from = 0) {
    const auto at = std::find(shown.begin() + std::ptrdiff_t(from), shown.end(), label);
    return at == shown.end() ? -1 : int(at - shown.begin());
  };
  EXPECT_EQ(shown.front(), "Graph");
  for (const char *label : {"XScale", "YScale", "YMax", "YMin"}) EXPECT_GE(rowOf(label), 0) << label;
  EXPECT_EQ(rowOf("Title"), -1);  // not in overview mode
  for (int32_t id : all->Band(2)->Targets().TargetIds) {
    console::CPropertiesGrid::CTreeItem *group = bandGrid->FindTargetRow(id);
    ASSERT_NE(group, nullptr) << id;
    const int at = bandGrid->GetItemRow(group);
    ASSERT_GE(at, 0) << "target " << id << " is not shown";
    for (const char *label : {"Color", "Mark Type", "Graph Type", "Multiplier", "Offset"})
      EXPECT_GT(rowOf(label, size_t(at)), at) << "target " << id << ": " << label;
  }
  for (auto *n = bandGrid->GetRootAt(0); n != nullptr; n = bandGrid->NextTreeItem(bandGrid->GetRootAt(0), n, false, false))
    EXPECT_GE(bandGrid->GetItemRow(n), 0) << bandGrid->LabelOf(n) << " is hidden";
  EXPECT_EQ(all->Band(2)->height(), height2 + 120);
  EXPECT_EQ(all->ContentHeight(), content + 120);
  EXPECT_TRUE(all->VerticalBarShown());
  EXPECT_EQ(all->Band(3)->geometry().top(), top3 + 120);
  EXPECT_EQ(all->Band(4)->geometry().top(), top4 + 120);
  Grab(dialog).save(QString::fromStdString(Shot("graph_window_property_grid.png")));
  QTest::mouseClick(all->Band(2)->CaretButton(), Qt::LeftButton);
  EXPECT_FALSE(all->Band(2)->PropertiesOpen());
  EXPECT_EQ(all->ContentHeight(), content);
  EXPECT_EQ(all->Band(3)->geometry().top(), top3);
  dialog->close();
}

TEST_F(GraphBands, TheFiveBandPrintoutInAPdfFile) {
  AddGraph(0, "Printed graph", 2);
  ShowCanvas();
  auto *dialog = CGraphDialog::Open(0, canvas_.get(), model_);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  QApplication::processEvents();
  const std::string pdf = Shot("graph_window_print.pdf"), prefix = Shot("graph_window_print");
  std::filesystem::remove(prefix + "-1.png");
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::Letter));
    QPainter painter(&printer);
    // Screen pixels at their screen size, as the view prints.
    const double scale = printer.logicalDpiX() / 96.0;
    painter.scale(scale, scale);
    const QRect page(0, 0, int(printer.width() / scale), int(printer.height() / scale));
    dialog->PrintPage(painter, page, {});
  }
  const std::string command = "pdftoppm -r 100 -png '" + pdf + "' '" + prefix + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const QImage page = QImage(QString::fromStdString(prefix + "-1.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(page.isNull());
  // Both targets' colours (legend and curves) on white, black frames and text.
  EXPECT_GT(Count(page, page.rect(), kColours[0], 40), 100);
  EXPECT_GT(Count(page, page.rect(), kColours[1], 40), 100);
  EXPECT_GT(Count(page, page.rect(), 0xFFFFFF, 8), page.width() * page.height() / 2);
  EXPECT_GT(Count(page, page.rect(), 0x000000, 60), 500);
  // Both curves in every fifth of the page (the bands), scaled down: count
  // pixels where red or green stands out.
  auto stands = [&page](QRect area, int channel) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = page.pixelColor(x, y);
        const int mine = channel == 0 ? c.red() : c.green(), other = channel == 0 ? c.green() : c.red();
        n += mine > other + 30 && mine > c.blue() + 30;
      }
    return n;
  };
  const int fifth = page.height() / 5;
  for (int i = 1; i < 5; ++i) {
    const QRect area(0, i * fifth, page.width(), fifth);
    EXPECT_GT(stands(area, 0), 20) << "fifth " << i;
    EXPECT_GT(stands(area, 1), 20) << "fifth " << i;
  }
  dialog->close();
}

TEST_F(GraphBands, TheRulerDragsAndTellsItsOwner) {
  QWidget owner;
  int told = 0;
  const ui::WindowHandle handle = ui::registerWindow(&owner, [&told](ui::WindowMessage &m) -> intptr_t {
    if (m.number() == graphs::msg::MsgTimeLineChanged) ++told;
    return 0;
  });
  owner.resize(620, 40);
  auto *ruler = new CRulerSlider(&owner);
  ruler->setGeometry(10, 5, 600, 30);
  graphs::TimeLineState t;
  t.StepSeconds = 40;
  t.WindowSpan = 640;  // 10 pixels at 64 s a pixel
  t.WindowOffset = 6400;
  ruler->SetTimeLine(t);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  graphs::RulerEdges e = ruler->Edges();
  EXPECT_EQ(e.Right, 500);
  EXPECT_EQ(e.Left, 490);
  Grab(&owner).save(QString::fromStdString(Shot("time_ruler.png")));
  const QImage image = Grab(ruler);
  EXPECT_GT(Count(image, QRect(491, 24, 8, 5), 0xC0C040), 20);  // the window's band

  // The left edge dragged left by the window's width: twice the step and span.
  QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(490, 15));
  EXPECT_TRUE(ruler->Resizing());
  QMouseEvent drag(QEvent::MouseMove, QPointF(480, 15), ruler->mapToGlobal(QPointF(480, 15)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(ruler, &drag);
  EXPECT_EQ(ruler->Pending().Step, 80u);
  QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(480, 15));
  EXPECT_EQ(ruler->StepSeconds(), 80u);
  EXPECT_EQ(ruler->WindowSpan(), 1280u);
  QApplication::processEvents();
  EXPECT_EQ(told, 1);

  // The window dragged 3 pixels right: 192 s nearer now, told on each move.
  e = ruler->Edges();
  QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(e.Right - 3, 15));
  EXPECT_TRUE(ruler->Moving());
  QMouseEvent move(QEvent::MouseMove, QPointF(e.Right, 15), ruler->mapToGlobal(QPointF(e.Right, 15)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(ruler, &move);
  QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(e.Right, 15));
  EXPECT_EQ(ruler->WindowOffset(), 6400u - 192u);
  QApplication::processEvents();
  EXPECT_EQ(told, 2);
  ui::unregisterWindow(handle);
}

}  // namespace
