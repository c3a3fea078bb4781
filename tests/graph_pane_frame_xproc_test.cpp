// The side bar's "Graphs" pane of the real main frame beside KeltraneService
// polling the default definition: a click on a graph shows it in five bands
// (the Active band reads the target's ring, each other band the summary
// files of its own level); nothing selected shows the host status pie; a
// device shows the time ruler, whose settings the tool bar changes and the
// next side bar reads back; the pane's Detach opens the "Graphs" window of
// the graph. The side bar's three tabs and the graph window are photographed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "console/config/graph_store.h"
#include "console/config/layout_file.h"
#include "console/config/target_record.h"
#include "console/grids/properties/properties_grid.h"
#include "console/panes/graphs/all_graphs.h"
#include "console/panes/graphs/graph_dialog.h"
#include "console/panes/graphs/graphs_workspace.h"
#include "console/panes/graphs/ruler_slider.h"
#include "console/panes/graphs/show_all_graphs.h"
#include "console/panes/sidebar/side_bar.h"
#include "console/render/graph_plot.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/side_bar_wiring.h"
#include "console/shell/view_neighbours.h"
#include "console/widgets/tool_bar_combo.h"
#include "core/graph_data_source.h"
#include "platform/registry.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "tests/graph_probes.h"

namespace console {
namespace {

namespace reg = platform::registry;

using kttest::RecordingSource;

const config::ElementRect kDeviceRect = {300, 100, 340, 140};

class GraphPaneFrameXproc : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::ProgramsFolderAsHome();
    if (HasFatalFailure()) return;
    // The default definition at a zoom of 1, its graphs in a column on the
    // right, and one device (no checks) clear of them.
    config::LayoutContents c;
    ASSERT_NO_FATAL_FAILURE(kttest::DefaultDefinitionWithDevice(c, kDeviceRect));
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
  }
  void TearDown() override {
    setGraphDataSource(nullptr);
    ConsoleFrameTest::TearDown();
  }

  void startConsole() {
    ASSERT_NO_FATAL_FAILURE(openFrame(1200, 900));
    bar_ = dynamic_cast<CSideBarWindow *>(frame_->SideBar()->widget());
    ASSERT_NE(bar_, nullptr);
    frame_->SideBar()->show();
    frame_->resizeDocks({frame_->SideBar()}, {340}, Qt::Horizontal);
    canvas_ = view_->Canvas(0);
    ASSERT_NE(canvas_, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return canvas_->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view_->ScaleTimerActive() && !view_->RelayoutPending(); }, 5000));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_EQ(canvas_->Zoom(), 1.0);
  }
  // A person's click on the canvas (the window activated first, as the
  // window manager does).
  void click(QPoint at) {
    kttest::clickCanvas(*frame_, canvas_, at);
  }
  static QPoint centre(const config::ElementRect &r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
  QImage shoot(const char *name) {
    QDir().mkpath(KT_SCREENSHOT_DIR);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QImage shot = bar_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/" + name));
    return shot;
  }
  // The pixels of a COLORREF's colour within `area` of a screenshot.
  static int pixels(const QImage &shot, QRect area, uint32_t colorref) {
    const QColor want = kttest::ColorOf(colorref);
    area = area.intersected(shot.rect());
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += shot.pixelColor(x, y) == want;
    return n;
  }
  QRect inBar(QWidget *w) const { return QRect(w->mapTo(bar_, QPoint(0, 0)), w->size()); }

  CWorkspace *canvas_ = nullptr;
  CSideBarWindow *bar_ = nullptr;
};

TEST_F(GraphPaneFrameXproc, AGraphInFiveBandsTheStatusPieAndATimeLineKeptAcrossARestart) {
  ASSERT_NO_FATAL_FAILURE(startService());
  startConsole();
  if (HasFatalFailure()) return;
  config::ConsoleModel &m = config::Model();
  CAllGraphHolder *pane = bar_->GraphPane();

  // The "All" and "Properties" tabs, photographed: the tree lists the
  // device, the page the workspace; the tool-bar combos of the frame carry
  // their small font.
  bar_->ShowTab(CSideBarWindow::kItemsTab);
  EXPECT_NE(bar_->Items()->Dump().find("127.0.0.1"), std::string::npos) << bar_->Items()->Dump();
  const QImage all = shoot("side_bar_frame_all.png");
  EXPECT_GT(pixels(all, inBar(bar_->Items()->viewport()), 0xFFFFFF), 100);
  bar_->ShowTab(CSideBarWindow::kPropertiesTab);
  ASSERT_GT(bar_->Properties()->GetRootItemCount(), 0);
  EXPECT_EQ(bar_->Properties()->LabelOf(bar_->Properties()->GetRootAt(0)), "Workspace");
  shoot("side_bar_frame_properties.png");
  for (const char *name : {"Combo17457", "Combo17459", "Combo21810"}) {
    auto *combo = frame_->findChild<CToolBarComboBox *>(name);
    ASSERT_NE(combo, nullptr) << name;
    EXPECT_EQ(combo->font().pixelSize(), CToolBarComboBox::kFontHeight) << name;
  }

  // --- nothing selected: the host status pie ----------------------------------------------------
  bar_->ShowTab(CSideBarWindow::kGraphsTab);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->StatusChart() != nullptr; }, 5000));
  EXPECT_EQ(pane->CurrentView(), CAllGraphHolder::View::Status);
  EXPECT_TRUE(pane->ToolBar(3)->isVisible());
  EXPECT_FALSE(pane->ToolBar(1)->isVisible());
  EXPECT_FALSE(pane->ToolBar(2)->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return pane->StatusChart()->Ready(); }, 5000));
  // The one device has no checks: the whole pie is the grey of "Hosts
  // without checks".
  const QImage pie = shoot("side_bar_frame_status.png");
  const QRect chartArea = inBar(pane->StatusChart());
  EXPECT_GT(pixels(pie, chartArea, 0x808080), 200);

  // --- a click on a graph: its five bands --------------------------------------------------------
  const int32_t graph = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return kttest::Mapped(*canvas_, graph); }, 60000)) << service_->output();
  CTargetGraphs *plot = canvas_->GraphWindow(graph)->Plot();
  const int32_t target = plot->Targets().TargetIds[0];
  const int32_t ring = plot->Targets().SeqIds[0];
  RecordingSource source;
  setGraphDataSource(&source);
  click(centre(m.Graphs.Slots[size_t(graph)].Rect));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->BandColumn() != nullptr && pane->BandColumn()->HasBands(); }, 10000));
  EXPECT_EQ(pane->CurrentView(), CAllGraphHolder::View::Graph);
  EXPECT_EQ(pane->GraphSlot, graph);
  EXPECT_TRUE(pane->ToolBar(2)->isVisible());
  EXPECT_FALSE(pane->ToolBar(3)->isVisible());
  EXPECT_EQ(pane->StatusChart(), nullptr);
  ASSERT_NE(pane->Legend(), nullptr);
  EXPECT_LT(pane->Legend()->geometry().bottom(), pane->BandColumn()->geometry().top());
  for (int i = 0; i < 5; ++i) ASSERT_NE(pane->BandColumn()->Band(i), nullptr) << i;
  // Band 0 reads the ring; bands 1 to 4 the summary levels 1 to 4.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return source.ringReads[ring] > 0 && source.opened(target, 1) > 0 && source.opened(target, 2) > 0 &&
               source.opened(target, 3) > 0 && source.opened(target, 4) > 0;
      },
      20000));
  setGraphDataSource(nullptr);
  // The bands draw the target's curve in its colour.
  const uint32_t colour = plot->Targets().Colors[0];
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return pixels(shoot("side_bar_frame_graphs.png"), inBar(pane->BandColumn()), colour) > 0; }, 20000));

  // "Detach a copy of the Graph Window" on the pane's tool bar: the shown
  // workspace opens the "Graphs" window of that graph, whose five bands
  // draw the target's curve too.
  ASSERT_EQ(CGraphDialog::Last(), nullptr);
  QWidget *detach = pane->CommandButton(CAllGraphHolder::kDetach);
  ASSERT_NE(detach, nullptr);
  ASSERT_TRUE(detach->isVisible() && detach->isEnabled());
  QTest::mouseClick(detach, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return CGraphDialog::Last() != nullptr; }, 10000));
  CGraphDialog *detached = CGraphDialog::Last();
  EXPECT_EQ(detached->windowTitle(), "Graphs");
  EXPECT_EQ(detached->GraphSlot(), graph);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(detached));
  for (int i = 0; i < 5; ++i) ASSERT_NE(detached->ShowAll()->Band(i), nullptr) << i;
  const auto shootDetached = [&] {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QImage shot = detached->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/graph_window_frame_detached.png"));
    int n = 0;  // in the bands only: the legend above them shows the colour too
    for (QWidget *band : detached->ShowAll()->Bands())
      n += pixels(shot, QRect(band->mapTo(detached, QPoint(0, 0)), band->size()), colour);
    return n;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return shootDetached() > 0; }, 20000));

  // The Active band's property grid ("^"): every row of it shown, the
  // target's among them. An XScale and the target's Multiplier typed there
  // change the band's drawing only: the graph and the target keep theirs, in
  // the console and in the store.
  CAllGraphs *band = detached->ShowAll()->Band(0);
  ASSERT_NE(band->CaretButton(), nullptr);
  QTest::mouseClick(band->CaretButton(), Qt::LeftButton);
  ASSERT_TRUE(band->PropertiesOpen());
  CPropertiesGrid *bandGrid = band->PropertyGrid();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(detached));
  const config::GraphRecord graphBefore = m.Graphs.Slots[size_t(graph)];
  config::TargetRecord targetBefore;
  ASSERT_EQ(config::ReadTargetRecord(target, targetBefore), 0);
  const auto editCell = [&](CPropertiesGrid::CTreeItem *row, const char *text) {
    ASSERT_NE(row, nullptr);
    const int r = bandGrid->GetItemRow(row);
    ASSERT_GE(r, 0) << bandGrid->LabelOf(row) << " is not shown";
    bandGrid->EnsureVisible(r);
    QTest::mouseClick(bandGrid->viewport(), Qt::LeftButton, {}, bandGrid->CellRect(r, 1).center());
    ASSERT_NE(bandGrid->CurrentEditor(), nullptr) << bandGrid->LabelOf(row);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bandGrid->CurrentEditor() == nullptr; }, 5000));
  };
  editCell(bandGrid->FindRow("XScale"), "2");
  EXPECT_EQ(band->Style().XScale, 2.0f);
  EXPECT_EQ(bandGrid->ValueOf(bandGrid->FindRow("XScale")), "2.0000");
  for (const char *label : {"Color", "Mark Type", "Graph Type", "Offset"})
    EXPECT_GE(bandGrid->GetItemRow(bandGrid->FindTargetFieldRow(target, label)), 0) << label;
  editCell(bandGrid->FindTargetFieldRow(target, "Multiplier"), "3");
  ASSERT_FALSE(band->Targets().Multipliers.empty());
  EXPECT_EQ(band->Targets().Multipliers[0], 3.0);
  EXPECT_EQ(std::memcmp(&m.Graphs.Slots[size_t(graph)], &graphBefore, sizeof graphBefore), 0);
  config::GraphRecord storedGraph;
  config::ReadGraphRecord(storedGraph, graph);
  EXPECT_EQ(storedGraph.XScale, graphBefore.XScale);
  config::TargetRecord targetAfter;
  ASSERT_EQ(config::ReadTargetRecord(target, targetAfter), 0);
  EXPECT_EQ(targetAfter.Multiplier, targetBefore.Multiplier);
  // Escape in an editor of the band's grid changes nothing: the grid goes on
  // showing the band's own values, which the band draws with, not the graph's.
  const std::string xScaleShown = bandGrid->ValueOf(bandGrid->FindRow("XScale"));
  const std::string multiplierShown = bandGrid->ValueOf(bandGrid->FindTargetFieldRow(target, "Multiplier"));
  EXPECT_EQ(multiplierShown, "3");
  const auto escapeCell = [&](CPropertiesGrid::CTreeItem *row) {
    ASSERT_NE(row, nullptr);
    const int r = bandGrid->GetItemRow(row);
    bandGrid->EnsureVisible(r);
    QTest::mouseClick(bandGrid->viewport(), Qt::LeftButton, {}, bandGrid->CellRect(r, 1).center());
    ASSERT_NE(bandGrid->CurrentEditor(), nullptr) << bandGrid->LabelOf(row);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bandGrid->CurrentEditor() == nullptr; }, 5000));
    QApplication::processEvents();
  };
  for (const char *label : {"Offset", "Multiplier"}) {
    escapeCell(bandGrid->FindTargetFieldRow(target, label));
    EXPECT_EQ(bandGrid->ValueOf(bandGrid->FindRow("XScale")), xScaleShown) << label;
    EXPECT_EQ(bandGrid->ValueOf(bandGrid->FindTargetFieldRow(target, "Multiplier")), multiplierShown) << label;
  }
  escapeCell(bandGrid->FindRow("XScale"));
  EXPECT_EQ(bandGrid->ValueOf(bandGrid->FindRow("XScale")), xScaleShown);
  EXPECT_EQ(bandGrid->ValueOf(bandGrid->FindTargetFieldRow(target, "Multiplier")), multiplierShown);
  EXPECT_EQ(band->Style().XScale, 2.0f);
  EXPECT_EQ(band->Targets().Multipliers[0], 3.0);
  detached->grab().save(QString(KT_SCREENSHOT_DIR) + "/graph_window_band_grid.png");
  detached->close();
  EXPECT_TRUE(QTest::qWaitFor([] { return CGraphDialog::Last() == nullptr; }, 5000));

  // --- the device: the ruler and the time line's tool bar ----------------------------------------
  click(centre(kDeviceRect));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->Ruler() != nullptr; }, 10000));
  EXPECT_EQ(pane->CurrentView(), CAllGraphHolder::View::Device);
  ASSERT_TRUE(pane->ToolBar(1)->isVisible());
  EXPECT_EQ(pane->TimeLineValues().RulerScale, 64.0f);  // nothing stored yet
  for (int32_t command : {CAllGraphHolder::kTimeZoomOut, CAllGraphHolder::kTimeZoomOut, CAllGraphHolder::kMoveBack,
                          CAllGraphHolder::kMoveBack, CAllGraphHolder::kMoveForward})
    QTest::mouseClick(pane->CommandButton(command), Qt::LeftButton);
  EXPECT_EQ(pane->TimeLineValues().RulerScale, 256.0f);
  EXPECT_EQ(pane->TimeLineValues().RulerOffset, 6u * 256u);
  // The ruler shows the pane's values.
  EXPECT_EQ(pane->Ruler()->TimeLine().RulerScale, 256.0f);
  EXPECT_EQ(pane->Ruler()->TimeLine().RulerOffset, 6u * 256u);
  const uint32_t step = pane->TimeLineValues().StepSeconds, span = pane->TimeLineValues().WindowSpan;

  // --- closed and started again: the settings are read back ---------------------------------------
  closeFrame();
  reg::Key app;
  ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
  std::vector<uint8_t> bits;
  ASSERT_EQ(app.readBinary("Setting-TimeSlider-OnePixalIsXSec", bits), reg::Status::Success);
  EXPECT_EQ(bits, (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x43}));  // 256.0f
  uint32_t dword = 0;
  ASSERT_EQ(app.readDword("Setting-TimeSlider-RefreshRate", dword), reg::Status::Success);
  EXPECT_EQ(dword, step);
  ASSERT_EQ(app.readDword("Setting-TimeSlider-DisplayingXSecs", dword), reg::Status::Success);
  EXPECT_EQ(dword, span);
  std::unique_ptr<CSideBar> next(MakeSideBar(nullptr));
  const graphs::TimeLineState &read = next->BarWindow()->GraphPane()->TimeLineValues();
  EXPECT_EQ(read.RulerScale, 256.0f);
  EXPECT_EQ(read.StepSeconds, step);
  EXPECT_EQ(read.WindowSpan, span);
  next.reset();
  stopService();
}

}  // namespace
}  // namespace console
