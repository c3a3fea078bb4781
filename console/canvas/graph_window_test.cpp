// Graph windows on a real canvas under the offscreen platform: creation and
// layout, pictures of every scale style, the graph menu's marks, greying and
// commands (and the source each data mode draws from), the caption buttons'
// deletion rules, the retry of targets without a ring, and the zoomed graph.
#include "console/canvas/graph_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "console/canvas/workspace.h"
#include "console/canvas/zoom_dialog.h"
#include "console/config/app_settings.h"
#include "console/config/graph_store.h"
#include "console/helpers/edit_lock.h"
#include "console/render/workspace_fixture.h"
#include "core/fake_graph_data.h"
#include "platform/clock.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

namespace ui = platform::ui;
constexpr uint32_t kTick = 50000000;
constexpr uint32_t kWall = 1796860800;  // the test clock's wall time
constexpr uint32_t kColours[4] = {0x000000C0, 0x00008000, 0x00C00000, 0x00008080};

config::TargetRecord Target(int32_t id, int32_t graph, uint32_t colour, int32_t refresh = 1000) {
  config::TargetRecord t{};
  t.TargetId = id;
  t.MasterId = -1;
  t.GraphId = graph;
  t.RefreshRate = refresh;
  t.HistorySize = 360;
  t.LineColor = colour;
  t.GraphType = 1;  // gauge
  t.Multiplier = 1;
  t.MaxValue = FakeInt(100);
  std::snprintf(t.Title.data(), t.Title.size(), "target <%d>", id);
  return t;
}

class GraphWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    platform::clock::install(&clock_);
    setGraphDataSource(&data_);
    CTargetGraphs::Mapper() = {[this](int count, const int32_t *ids, int32_t *seq) {
                                 int found = 0;
                                 for (int i = 0; i < count; ++i) {
                                   seq[i] = ids[i] < ringsFrom_ ? ids[i] + 100 : -1;
                                   found += seq[i] != -1;
                                 }
                                 return found;
                               },
                               [](int, const int32_t *, const int32_t *) { return true; }};
    CGraphWindow::ConfirmDelete() = [this](QWidget *, bool &doNotAsk) {
      ++asked_;
      doNotAsk = tick_;
      return answer_;
    };
    fixture_ = canvas::testing::RichFixture(model_, 1);
    fixture_.SettingGraphFontColor = 0x00000000;
    config::SetText(fixture_.SettingGraphFont, "DejaVu Sans Mono");
    fixture_.SettingGraphFontSize = 11;
    model_.Graphs.Grow(8);
  }
  void TearDown() override {
    CTargetGraphs::Mapper() = canvas::SeqMapper::Targets();
    setGraphDataSource(nullptr);
    platform::clock::install(nullptr);
  }

  // Graph `g` on workspace 1 with one sine target per colour given.
  void AddGraph(int32_t g, config::ElementRect rect, uint8_t scales, uint8_t mode, const char *name, int targets = 1) {
    config::GraphRecord &r = model_.Graphs.Slots[size_t(g)];
    r.GraphID = g;
    r.Workspace = 1;
    r.Rect = rect;
    r.XScale = 1;
    r.YScale = 1;
    r.YMaxAuto = r.YMinAuto = 1;
    r.YMax = FakeInt(0);
    r.YMin = FakeInt(0);
    r.ShowTitle = 1;
    std::snprintf(r.Name.data(), r.Name.size(), "%s", name);
    r.WinBackColor = 0x00D9B0B0;
    r.BackColor = 0x00FFFFFF;
    r.Scales = scales;
    r.Mode = mode;
    for (int k = 0; k < targets; ++k) {
      const int32_t id = g * 10 + k;
      model_.Targets.Records.push_back(Target(id, g, kColours[k % 4]));
      if (id >= model_.Targets.IdMapSize()) model_.Targets.IdMap.resize(size_t(id) + 1, -1);
      model_.Targets.IdMap[size_t(id)] = model_.Targets.Count() - 1;
      auto &ring = data_.rings[id + 100];
      for (int i = 0; i < 360; ++i)
        ring.push_back({kTick - uint32_t(i) * 1000, FakeDouble(50 + 30 * std::sin((i + 40 * k) / 15.0))});
      const uint32_t spacing[5] = {0, 300, 1800, 10800, 64800};
      for (uint8_t level = 1; level <= 4; ++level) {
        auto &file = data_.files[{id, level}];
        for (int i = 0; i < 360; ++i)
          file.push_back({kWall - uint32_t(i) * spacing[level], FakeDouble(20 + 10 * std::cos((i + 30 * k) / 20.0))});
      }
    }
  }

  std::unique_ptr<CWorkspace> show(int w = 900, int h = 600) {
    auto canvas = std::make_unique<CWorkspace>(1, nullptr, model_, state_);
    canvas->ApplySettings(fixture_);
    canvas->resize(w, h);
    canvas->show();
    QApplication::processEvents();
    QApplication::processEvents();
    return canvas;
  }
  static QImage grab(QWidget *w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  static int count(const QImage &image, QRect area, uint32_t colorref) {
    const QColor want(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y) == want;
    return n;
  }
  static std::string shot(const std::string &name) { return std::string(KT_SCREENSHOT_DIR) + "/" + name; }
  static QAction *find(QMenu *menu, int id) {
    for (QAction *a : menu->actions()) {
      if (a->data().toInt() == id && !a->menu()) return a;
      if (a->menu())
        if (QAction *inner = find(a->menu(), id)) return inner;
    }
    return nullptr;
  }

  kttest::TestRoot root_;
  platform::clock::TestClock clock_{kTick, kWall};
  FakeGraphData data_;
  config::ConsoleModel model_;
  canvas::CanvasState state_;
  config::WorkspaceStoreRecord fixture_;
  int32_t ringsFrom_ = 1 << 30;  // target ids from here have no ring yet
  int asked_ = 0;
  int answer_ = 1;
  bool tick_ = false;
};

TEST_F(GraphWindows, TheCanvasShowsItsGraphsInEveryScaleStyle) {
  const char *names[4] = {"None", "Indicator", "Full", "Full with Gridlines"};
  for (int s = 0; s < 4; ++s)
    AddGraph(s, {20 + (s % 2) * 440, 170 + (s / 2) * 210, 440 + (s % 2) * 440, 370 + (s / 2) * 210}, uint8_t(s), 0,
             names[s], s + 1);
  model_.Targets.Records[size_t(model_.Targets.IdMap[31])].MarkType = 1;  // bars beside a line
  AddGraph(4, {300, 20, 600, 140}, 2, 3, "3 Hour summary", 2);
  model_.Graphs.Slots[4].Workspace = 2;  // another workspace's graph gets no window here
  auto canvas = show();
  EXPECT_EQ(canvas->GraphWindowCount(), 4);
  EXPECT_EQ(canvas->GraphWindow(4), nullptr);
  CGraphWindow *w = canvas->GraphWindow(2);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->geometry(), QRect(20, 380, 420, 200));
  ASSERT_NE(w->Plot(), nullptr);
  // The plot lies under the title line, 2 pixels in from the sides.
  const QRect plot = w->Plot()->geometry();
  EXPECT_EQ(plot.left(), 2);
  EXPECT_EQ(plot.right(), w->width() - 3);
  EXPECT_EQ(plot.bottom(), w->height() - 3);
  EXPECT_GT(plot.top(), 10);
  EXPECT_EQ(model_.Graphs.Slots[2].FrameWindow, w->Window());
  EXPECT_EQ(model_.Graphs.Slots[2].PlotWindow, w->Plot()->Window());

  const QImage image = grab(canvas.get());
  image.save(QString::fromStdString(shot("graph_windows.png")));
  for (int s = 0; s < 4; ++s) {
    CGraphWindow *g = canvas->GraphWindow(s);
    const QRect area = g->Plot()->geometry().translated(g->pos());
    // Every target's curve is drawn in its colour inside its plot.
    for (int k = 0; k <= s; ++k) EXPECT_GT(count(image, area, kColours[k]), 50) << names[s] << " target " << k;
    // The frame's colour around the plot, the plot's background inside.
    EXPECT_EQ(image.pixelColor(g->x() + 1, g->y() + g->height() - 2), QColor(0xB0, 0xB0, 0xD9)) << names[s];
    EXPECT_GT(count(image, area, 0x00FFFFFF), area.width() * area.height() / 4) << names[s];
  }

  // A summary-mode graph on its own canvas.
  model_.Graphs.Slots[4].Workspace = 1;
  for (int s = 0; s < 4; ++s) model_.Graphs.Slots[size_t(s)].Workspace = 3;
  auto summary = show(640, 200);
  const QImage picture = grab(summary.get());
  picture.save(QString::fromStdString(shot("graph_window_summary.png")));
  CGraphWindow *g = summary->GraphWindow(4);
  ASSERT_NE(g, nullptr);
  EXPECT_GT(count(picture, g->Plot()->geometry().translated(g->pos()), kColours[1]), 50);
}

TEST_F(GraphWindows, TheMenuMarksTheRecordAndGreysWhatNeedsRights) {
  config::GraphRecord r;
  r.XScale = 0.25f;
  r.YScale = 10.0f;
  r.YMaxAuto = 1;
  r.ShowTitle = 1;
  r.Scales = 3;
  r.Mode = 2;
  std::unique_ptr<QMenu> menu(BuildGraphMenu(nullptr, 5, r, {3, true, 5}));
  for (int id : {kGraphX01, kGraphX05, kGraphX1, kGraphX2, kGraphX10}) EXPECT_FALSE(find(menu.get(), id)->isChecked());
  EXPECT_TRUE(find(menu.get(), kGraphY10)->isChecked());
  EXPECT_FALSE(find(menu.get(), kGraphY1)->isChecked());
  for (int id : {kGraphYMaxAuto, kGraphShowTitle, kGraphScalesGrid, kGraphMode30Min, kGraphSetAsBand})
    EXPECT_TRUE(find(menu.get(), id)->isChecked()) << id;
  for (int id : {kGraphYMax1, kGraphScalesFull, kGraphModeActive}) EXPECT_FALSE(find(menu.get(), id)->isChecked());
  EXPECT_TRUE(find(menu.get(), kGraphAddTarget)->isEnabled());
  // 4 targets: no more can be added.
  menu.reset(BuildGraphMenu(nullptr, 5, r, {4, true, -1}));
  EXPECT_FALSE(find(menu.get(), kGraphAddTarget)->isEnabled());
  EXPECT_FALSE(find(menu.get(), kGraphSetAsBand)->isChecked());
  // Without rights exactly seven items are greyed.
  menu.reset(BuildGraphMenu(nullptr, 5, r, {1, false, -1}));
  const std::vector<int> greyed = {kGraphDelete, kGraphAddTarget, kGraphScalesNone, kGraphScalesIndicator,
                                   kGraphScalesFull, kGraphScalesGrid, kGraphToggleSelect};
  const std::vector<int> all = {kGraphDetach, kGraphSetAsBand, kGraphX01, kGraphX10, kGraphY05, kGraphYMaxAuto,
                                kGraphYMax2, kGraphShowTitle, kGraphModeActive, kGraphMode18Hour};
  for (int id : greyed) EXPECT_FALSE(find(menu.get(), id)->isEnabled()) << id;
  for (int id : all) EXPECT_TRUE(find(menu.get(), id)->isEnabled()) << id;
  EXPECT_EQ(find(menu.get(), kGraphMode3Hour)->text(), "3 Hour");
}

TEST_F(GraphWindows, MenuCommandsChangeTheRecordTheStoreAndTheSource) {
  AddGraph(0, {20, 20, 420, 220}, 2, 0, "cpu");
  // The side bar hears of focus and settings changes.
  QObject sideBar;
  std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> heard;
  const ui::WindowHandle bar = ui::registerWindow(&sideBar, [&](ui::WindowMessage &m) {
    heard.emplace_back(m.number(), m.wParam(), m.lParam());
    return intptr_t(0);
  });
  state_.SideBarWindow = [bar] { return bar; };
  auto canvas = show();
  CGraphWindow *w = canvas->GraphWindow(0);
  ASSERT_NE(w, nullptr);
  config::GraphRecord &r = model_.Graphs.Slots[0];

  // Live mode reads rings only.
  w->Plot()->repaint();
  EXPECT_EQ(data_.opened, 0);
  EXPECT_GT(w->Plot()->Paints(), 0);
  // 30 Minute: the level-2 summary file, written back to the store.
  EXPECT_EQ(w->RunCommand(kGraphMode30Min), 0);
  EXPECT_EQ(r.Mode, 2);
  w->Plot()->repaint();
  EXPECT_GT(data_.opened, 0);
  config::GraphRecord stored;
  config::ReadGraphRecord(stored, 0);
  EXPECT_EQ(stored.Mode, 2);
  // The canvas's override wins over the graph's mode.
  canvas->SetGraphModeOverride(true, 3);
  EXPECT_EQ(w->Plot()->DrawMode(), 3);
  canvas->SetGraphModeOverride(false, 0);
  EXPECT_EQ(w->Plot()->DrawMode(), 2);
  w->RunCommand(kGraphModeActive);
  const int opened = data_.opened;
  w->Plot()->repaint();
  EXPECT_EQ(data_.opened, opened);

  QApplication::processEvents();
  heard.clear();
  w->RunCommand(kGraphX10);
  EXPECT_EQ(r.XScale, 10.0f);
  QApplication::processEvents();
  EXPECT_EQ(heard, (std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>>{{graphmsg::kGraphSettingsChanged, 0, 0}}));
  w->RunCommand(kGraphScalesNone);
  EXPECT_EQ(r.Scales, 0);
  EXPECT_EQ(w->Plot()->ScaleStyle(), 0);
  // A fixed maximum of integer 50 doubled is the double 100.
  r.YMaxAuto = 0;
  r.YMax = FakeInt(50);
  w->RunCommand(kGraphYMax2);
  EXPECT_EQ(r.YMax.Kind, kSampleKindDouble);
  EXPECT_EQ(r.YMax.AsDouble(), 100.0);
  EXPECT_EQ(r.YMaxAuto, 0);
  w->RunCommand(kGraphYMaxAuto);
  EXPECT_EQ(r.YMax.Kind, kSampleKindDouble);
  EXPECT_EQ(r.YMax.AsDouble(), 0.0);
  EXPECT_EQ(r.YMaxAuto, 1);
  // While automatic, "x 1 Current Max" fixes the range the plot shows now.
  w->Plot()->repaint();
  const double shown = w->Plot()->ObservedMax().AsDouble();
  EXPECT_GT(shown, 50.0);
  w->RunCommand(kGraphYMax1);
  EXPECT_EQ(r.YMax.AsDouble(), shown);
  EXPECT_EQ(r.YMaxAuto, 0);

  // Add Target: a canvas without the wizard adds nothing (-1, no signal).
  EXPECT_EQ(w->RunCommand(kGraphAddTarget), -1);
  int32_t addedTo = -1;
  canvas->AddTargetToGraph = [&](int32_t g) {
    addedTo = g;
    return intptr_t(0);
  };
  EXPECT_EQ(w->RunCommand(kGraphAddTarget), 0);
  EXPECT_EQ(addedTo, 0);

  w->RunCommand(kGraphSetAsBand);
  int32_t band = -1;
  config::ReadBandGraphId(band);
  EXPECT_EQ(band, 0);

  // Hiding the title hides the buttons and gives the plot the frame.
  w->RunCommand(kGraphShowTitle);
  EXPECT_EQ(r.ShowTitle, 0);
  EXPECT_TRUE(w->ButtonsHidden());
  EXPECT_EQ(w->Plot()->geometry(), w->rect().adjusted(2, 2, -2, -2));
  EXPECT_EQ(w->HitTest({w->width() - 10, 8}), 0);
  w->RunCommand(kGraphShowTitle);
  EXPECT_FALSE(w->ButtonsHidden());
  EXPECT_EQ(w->HitTest({w->width() - 10, 8}), CGraphWindow::kHitClose);
  EXPECT_EQ(w->HitTest({w->width() - 23, 8}), CGraphWindow::kHitInfo);
  EXPECT_EQ(w->HitTest({w->width() - 36, 8}), CGraphWindow::kHitSelect);

  // The information text escapes names.
  const QString info = w->InfoText();
  EXPECT_TRUE(info.contains("target &lt;0&gt;")) << info.toStdString();
  EXPECT_TRUE(info.contains("<font color=#c00000>")) << info.toStdString();
}

TEST_F(GraphWindows, DeletingAsksByTheStoredAnswerAndACancelStoresNothing) {
  AddGraph(0, {20, 20, 420, 220}, 2, 0, "a");
  AddGraph(1, {20, 240, 420, 440}, 2, 0, "b");
  auto canvas = show();
  // The graphs the canvas deleted (their slots freed).
  auto deletedGraphs = [&] {
    std::vector<int32_t> out;
    for (int32_t g : {0, 1})
      if (model_.Graphs.Slots[size_t(g)].GraphID == -1) out.push_back(g);
    return out;
  };
  // Cancel with "Do not show again" ticked: nothing deleted, nothing stored.
  answer_ = 2;
  tick_ = true;
  canvas->GraphWindow(0)->ClickButton(CGraphWindow::kHitClose);
  EXPECT_EQ(asked_, 1);
  EXPECT_TRUE(deletedGraphs().empty());
  int32_t stored = 0;
  EXPECT_NE(config::ReadSettingDword("MsgBoxDelItems", stored), 0);
  // 3 stored: the close button deletes without asking, the menu asks.
  config::WriteSettingDword("MsgBoxDelItems", 3);
  canvas->GraphWindow(0)->ClickButton(CGraphWindow::kHitClose);
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(deletedGraphs(), (std::vector<int32_t>{0}));
  QApplication::processEvents();
  EXPECT_EQ(canvas->GraphWindow(0), nullptr);
  answer_ = 1;
  tick_ = false;
  canvas->GraphWindow(1)->RunCommand(kGraphDelete);
  EXPECT_EQ(asked_, 2);
  EXPECT_EQ(deletedGraphs(), (std::vector<int32_t>{0, 1}));
  // A canvas that refuses keeps the window.
  AddGraph(2, {440, 20, 840, 220}, 2, 0, "c");
  canvas->CreateGraphWindows();
  canvas->EditAllowed = [] { return false; };
  config::WriteSettingDword("MsgBoxDelItems", 1);
  canvas->GraphWindow(2)->RunCommand(kGraphDelete);
  QApplication::processEvents();
  EXPECT_NE(canvas->GraphWindow(2), nullptr);
  EXPECT_EQ(model_.Graphs.Slots[2].GraphID, 2);
  canvas->EditAllowed = nullptr;
  // Without rights the close button cannot be hit.
  console::EditLockFlags = 1;
  EXPECT_TRUE(canvas->GraphWindow(2)->ButtonDisabled(CGraphWindow::kHitClose));
  EXPECT_EQ(canvas->GraphWindow(2)->HitTest({canvas->GraphWindow(2)->width() - 10, 8}), 0);
  console::EditLockFlags = 0;
}

TEST_F(GraphWindows, ATargetWithoutARingIsPickedUpByTheRetry) {
  ringsFrom_ = 1;  // target 0 has a ring, target 1 not yet
  AddGraph(0, {20, 20, 420, 220}, 2, 0, "late", 2);
  auto canvas = show();
  CTargetGraphs *plot = canvas->GraphWindow(0)->Plot();
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->Targets().SeqIds, (std::vector<int32_t>{100, -1}));
  EXPECT_TRUE(plot->RetryPending());
  EXPECT_EQ(plot->TimerPeriod(), 1000u);
  ringsFrom_ = 1 << 30;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !plot->RetryPending(); }, 8000));
  EXPECT_EQ(plot->Targets().SeqIds, (std::vector<int32_t>{100, 101}));
}

// A plot lists its graph's targets from its creation, also on a workspace
// hidden before the plot was made (deleting or copying that graph reads the
// list), and a plot built while the table placed nothing on its graph picks
// up the targets the table gets later.
TEST_F(GraphWindows, APlotListsItsTargetsWhileHiddenAndPicksUpTargetsTheTableGetsLater) {
  AddGraph(0, {20, 20, 420, 220}, 2, 0, "hidden", 2);
  AddGraph(1, {20, 240, 420, 440}, 2, 0, "late", 0);
  auto canvas = std::make_unique<CWorkspace>(1, nullptr, model_, state_);
  canvas->ApplySettings(fixture_);
  canvas->resize(900, 600);
  // Shown once (the graph windows are made), hidden before their plots are.
  canvas->show();
  canvas->hide();
  QApplication::processEvents();
  CTargetGraphs *hidden = canvas->GraphWindow(0)->Plot();
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->isVisible());
  EXPECT_EQ(hidden->Targets().TargetIds, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(hidden->Targets().SeqIds, (std::vector<int32_t>{100, 101}));

  canvas->show();
  QApplication::processEvents();
  CTargetGraphs *late = canvas->GraphWindow(1)->Plot();
  ASSERT_NE(late, nullptr);
  ASSERT_TRUE(late->isVisible());
  EXPECT_EQ(late->Targets().Count(), 0);
  // The table now places target 11 on graph 1 (as a reload would).
  model_.Targets.Records.push_back(Target(11, 1, kColours[2]));
  model_.Targets.IdMap.resize(12, -1);
  model_.Targets.IdMap[11] = model_.Targets.Count() - 1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return late->Targets().Count() == 1; }, 20000));
  EXPECT_EQ(late->Targets().TargetIds, (std::vector<int32_t>{11}));
  EXPECT_EQ(late->Targets().SeqIds, (std::vector<int32_t>{111}));
}

TEST_F(GraphWindows, AGraphWithoutTargetsRepaintsOnceASecond) {
  AddGraph(0, {20, 20, 420, 220}, 2, 0, "empty", 0);
  auto canvas = show();
  CTargetGraphs *plot = canvas->GraphWindow(0)->Plot();
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->Targets().Count(), 0);
  EXPECT_EQ(plot->TimerPeriod(), 1000u);
  EXPECT_FALSE(plot->RetryPending());
  // The paints of the first show may come late on a loaded machine: count
  // over two timer periods, where a plot that repaints faster than once a
  // second (a retry timer of 100 ms) would paint about twenty times.
  const int paints = plot->Paints();
  QTest::qWait(2100);
  EXPECT_LE(plot->Paints() - paints, 4);
}

TEST_F(GraphWindows, APreviewPlotPaintsItsOwnColourOnly) {
  QWidget host;
  host.resize(300, 200);
  auto *w = new CGraphWindow(-1, &host, QRect(0, 0, 300, 200), false, model_, state_);
  host.show();
  QApplication::processEvents();
  ASSERT_NE(w->Plot(), nullptr);
  ui::SendMsg(w->Plot()->Window(), graphmsg::kPlotBackColor, 0, 0x00336699);
  const QImage image = grab(w->Plot());
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(0x99, 0x66, 0x33));
  EXPECT_EQ(w->BuildMenu(nullptr), nullptr);
}

TEST_F(GraphWindows, TheZoomedGraphScalesXFixesYAndKeepsItsPicture) {
  AddGraph(0, {20, 20, 420, 220}, 2, 0, "");
  ZoomSource source;
  source.GraphIndex = 0;
  source.XScale = 1.5f;
  config::TargetTable table = model_.Targets;
  ASSERT_TRUE(canvas::BuildPlotTargets(table, 0, CTargetGraphs::Mapper(), source.Targets));
  // 465 / 100 = 4 (whole steps); the value range is fixed.
  auto *zoom = new CZoomDialog(source, nullptr, 30, 100, 80.0, 20.0, model_);
  EXPECT_EQ(zoom->XScale(), 6.0f);
  EXPECT_EQ(zoom->Style().YMax.AsDouble(), 80.0);
  EXPECT_EQ(zoom->Style().YMin.AsDouble(), 20.0);
  EXPECT_FALSE(zoom->Style().YMaxAuto);
  EXPECT_EQ(zoom->Style().EndOffset, 30u);
  EXPECT_EQ(std::string(zoom->Style().Title), "Untitled");
  EXPECT_TRUE(zoom->windowTitle().startsWith("Zoomed Graph ("));
  EXPECT_EQ(CZoomDialog(source, nullptr, 0, 0, 1, 0, model_).XScale(), 1.0f);   // no selection: scale 1
  EXPECT_EQ(CZoomDialog(source, nullptr, 0, 600, 1, 0, model_).XScale(), 1.5f);  // wider than the client
  QPointer<CZoomDialog> alive(zoom);
  zoom->show();
  QApplication::processEvents();
  const QImage first = grab(zoom);
  first.save(QString::fromStdString(shot("zoomed_graph.png")));
  EXPECT_GT(count(first, zoom->rect(), kColours[0]), 50);
  // New samples do not change the kept picture.
  data_.rings[100].insert(data_.rings[100].begin(), {kTick + 1000, FakeDouble(79)});
  zoom->repaint();
  EXPECT_EQ(zoom->Drawings(), 1);
  EXPECT_EQ(grab(zoom), first);
  QTest::keyClick(zoom, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(zoom->isVisible());
  zoom->close();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

}  // namespace
