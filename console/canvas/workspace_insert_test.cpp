// Inserting and picking on the canvas, driven through real mouse and key
// events, with the store read back value by value and the aquirer app's
// requests taken from a real pipe.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QTimer>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/config_keys.h"
#include "console/config/graph_store.h"
#include "console/config/pipe_helper.h"
#include "console/render/workspace_fixture.h"
#include "core/shared_app_table.h"
#include "platform/process.h"
#include "tests/qt_app.h"
#include "tests/request_sink.h"
#include "tests/test_root.h"

namespace {

namespace ui = platform::ui;
using canvas::ItemRef;
using config::ElementRect;
using config::InsertKind;
using Bytes = std::vector<uint8_t>;

// The item-dirty request of the aquirer app's pipe: code 16, the kind of
// the id (0 graph, 1 element), the id (little-endian int32), the change.
Bytes itemDirty(uint8_t kind, int32_t id, uint8_t change = 0) {
  return {16, kind, uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24), change};
}

// A window that keeps the messages posted to it (the side bar).
class MessageLog {
 public:
  MessageLog() {
    handle_ = ui::registerWindow(&object_, [this](ui::WindowMessage &m) {
      got.push_back({m.number(), intptr_t(m.wParam()), m.lParam()});
      return intptr_t{0};
    });
  }
  ~MessageLog() { ui::unregisterWindow(handle_); }
  ui::WindowHandle Handle() const { return handle_; }
  struct Message {
    uint32_t Number;
    intptr_t W, L;
    bool operator==(const Message &) const = default;
  };
  std::vector<Message> got;

 private:
  QObject object_;
  ui::WindowHandle handle_;
};

class CanvasInsert : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    SharedAppTable *table = GetSharedAppTable();
    ASSERT_NE(table, nullptr);
    table->ServerPipeCount = 3;
    sink_ = std::make_unique<kttest::RequestSink>("KTRnamedpipe" + platform::process::userName() + "3");
    ASSERT_TRUE(sink_->valid());
    PipeHelper::InitPipeHelperLock();
    ASSERT_EQ(PipeHelper::OpenClientPipe(5), 0);
    config::setStoreServices({&PipeHelper::Signals(), nullptr, nullptr});
    config::InstallElementStoreHooks(model_.Elements);

    fixture_ = canvas::testing::RichFixture(model_, 1);
    fixture_.DefaultLineWidth = 2;
    fixture_.DefaultLineColor = 0x00112233;
    fixture_.DefaultHostBorderColor = 0x00445566;
    fixture_.DefaultHostFillColor = 0x00778899;
    fixture_.DefaultHostSubType = 4;
    fixture_.DefaultCloudColor = 0x00010203;
    fixture_.DefaultCloudFillColor = 0x00A0B0C0;
    fixture_.DefaultTextColor = 0x00202020;
    fixture_.DefaultTextFillColor = 0x00E0F0FF;
    fixture_.DefaultTextHasBorder = 1;
    fixture_.DefaultTextAlignment = 2;
    fixture_.DefaultGraphBackColor = 0x00CCDDEE;
    fixture_.DefaultGraphWinBackColor = 0x00998877;
    model_.Graphs.Grow(8);
    model_.Workspaces.ShownIndex = 0;
    model_.Workspaces.ShownNumber = 1;
    state_.SideBarWindow = [this] { return sideBar_.Handle(); };
    canvas_ = std::make_unique<CWorkspace>(1, nullptr, model_, state_);
    canvas_->ApplySettings(fixture_);
    canvas_->resize(1000, 700);
    canvas_->show();
    QApplication::processEvents();
    canvas_->SetZoom(1.0);
    QApplication::processEvents();
    sideBar_.got.clear();
  }
  void TearDown() override {
    canvas_.reset();
    PipeHelper::CloseClientPipe();
    config::setStoreServices({});
    sink_.reset();
  }

  // The requests the aquirer app received, once `n` arrived.
  std::vector<Bytes> requests(size_t n) { return sink_->waitFor(n); }
  // Element values as the store holds them.
  uint32_t storedDword(int32_t element, const char *field) {
    config::KeyScope scope(nullptr, config::ConfigKeyPaths::Current, false);
    uint32_t v = 0xDEADBEEF;
    if (scope.valid()) scope.key().readDword(config::ValueName("Element", element, field), v);
    return v;
  }
  // Type and SubType are stored as one byte.
  int storedByte(int32_t element, const char *field) {
    config::KeyScope scope(nullptr, config::ConfigKeyPaths::Current, false);
    std::vector<uint8_t> v;
    if (!scope.valid() || scope.key().readBinary(config::ValueName("Element", element, field), v) !=
                              platform::registry::Status::Success || v.size() != 1)
      return -1;
    return v[0];
  }
  std::string storedString(int32_t element, const char *field) {
    config::KeyScope scope(nullptr, config::ConfigKeyPaths::Current, false);
    std::string v = "<missing>";
    if (scope.valid()) scope.key().readString(config::ValueName("Element", element, field), v);
    return v;
  }
  ElementRect storedRect(int32_t element) {
    return {int32_t(storedDword(element, "RectLeft")), int32_t(storedDword(element, "RectTop")),
            int32_t(storedDword(element, "RectRight")), int32_t(storedDword(element, "RectBottom"))};
  }
  // Waits (bounded) for the insert guard to end insert mode.
  bool waitInsertOff() {
    for (int i = 0; i < 1000 && canvas_->InsertMode(); ++i) QTest::qWait(5);
    return !canvas_->InsertMode();
  }
  void drag(QPoint from, QPoint to, Qt::MouseButton release = Qt::LeftButton) {
    QTest::mousePress(canvas_.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas_.get(), (from + to) / 2);
    QTest::mouseMove(canvas_.get(), to);
    QTest::mouseRelease(canvas_.get(), release, {}, to);
  }

  kttest::TestRoot root_;
  std::unique_ptr<kttest::RequestSink> sink_;
  config::ConsoleModel model_;
  canvas::CanvasState state_;
  config::WorkspaceStoreRecord fixture_;
  MessageLog sideBar_;
  std::unique_ptr<CWorkspace> canvas_;
};

TEST_F(CanvasInsert, RecreatedGraphTakesTheRecordAndGetsItsWindowAtTheScrolledZoom) {
  canvas_->SetZoom(2.0);
  canvas_->ScrollToFraction(5000, 5000);
  const int32_t sx = canvas_->ScrollX(), sy = canvas_->ScrollY();
  ASSERT_GT(sx, 0);
  config::GraphRecord record;
  record.GraphID = 3;
  record.Workspace = 1;
  record.Rect = {400, 300, 600, 380};
  record.ShowTitle = 1;
  std::strcpy(record.Name.data(), "Uplink load");
  record.XScale = 2.0f;
  record.YScale = 0.5f;
  record.YMax.SetInt32(125);
  record.YMaxAuto = 0;
  record.YMinAuto = 1;
  record.Scales = 3;
  record.Mode = 2;
  record.BackColor = 0x00102030;
  record.WinBackColor = 0x00405060;
  record.FrameWindow = 77;  // run time only: not taken
  const int32_t inUse = model_.Graphs.InUse;

  canvas_->InsertGraphFromRecord(3, record);
  const config::GraphRecord &slot = model_.Graphs.Slots[3];
  EXPECT_EQ(slot.GraphID, 3);
  EXPECT_EQ(slot.Workspace, 1);
  EXPECT_EQ(slot.Rect, (ElementRect{400, 300, 600, 380}));
  EXPECT_EQ(slot.ShowTitle, 1);
  EXPECT_STREQ(slot.Name.data(), "Uplink load");
  EXPECT_EQ(slot.XScale, 2.0f);
  EXPECT_EQ(slot.YScale, 0.5f);
  EXPECT_EQ(slot.YMax.AsInt32(), 125);
  EXPECT_EQ(slot.YMaxAuto, 0);
  EXPECT_EQ(slot.YMinAuto, 1);
  EXPECT_EQ(slot.Scales, 3);
  EXPECT_EQ(slot.Mode, 2);
  EXPECT_EQ(slot.BackColor, 0x00102030u);
  EXPECT_EQ(slot.WinBackColor, 0x00405060u);
  EXPECT_EQ(model_.Graphs.InUse, inUse + 1);

  CGraphWindow *window = canvas_->GraphWindow(3);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->geometry(), QRect(800 - sx, 600 - sy, 400, 160));
  QApplication::processEvents();
  EXPECT_NE(window->Plot(), nullptr);  // the posted create message made the plot
  EXPECT_EQ(sideBar_.got, (std::vector<MessageLog::Message>{{6096, -1, 3}}));
  // The store is the caller's: nothing was written.
  config::GraphRecord read;
  config::ReadGraphRecord(read, 3);
  EXPECT_EQ(read.Rect, ElementRect{});

  // A second call for a graph that has its window changes nothing.
  record.Rect = {0, 0, 10, 10};
  canvas_->InsertGraphFromRecord(3, record);
  EXPECT_EQ(slot.Rect, (ElementRect{400, 300, 600, 380}));
  EXPECT_EQ(model_.Graphs.InUse, inUse + 1);
}

// A graph of no size (made on a workspace that held no graph defaults) has
// no centre to scroll to: the side bar's scroll to it ends at once, and the
// canvas goes on taking inserts.
TEST_F(CanvasInsert, ScrollToAnEmptyGraphEndsAndInsertsStillWork) {
  canvas_->SetZoom(2.0);
  config::GraphRecord record;
  record.GraphID = 4;
  record.Workspace = 1;
  record.Rect = {250, 250, 250, 250};
  canvas_->InsertGraphFromRecord(4, record);
  ASSERT_NE(canvas_->GraphWindow(4), nullptr);
  ui::SendMsg(canvas_->Window(), CWorkspace::kMsgScrollToItem, uintptr_t(-1), 4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas_->AutoScrolling(); }, 5000));
  const int32_t index = model_.Elements.AllocElementSlot();
  canvas_->BeginInsert(InsertKind::Device);
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(60, 40));
  EXPECT_EQ(model_.Elements.Slot(index)->Type, config::kElementDevice);
  ASSERT_TRUE(waitInsertOff());
}

TEST_F(CanvasInsert, DeviceAtTheClickIs85UnitsSquareAtAnyZoomStoredAndAnnounced) {
  canvas_->SetZoom(2.0);
  canvas_->ScrollToFraction(10000, 10000);
  const int32_t sx = canvas_->ScrollX(), sy = canvas_->ScrollY();
  const int32_t index = model_.Elements.AllocElementSlot();
  canvas_->BeginInsert(InsertKind::Device);
  EXPECT_EQ(canvas_->cursor().shape(), Qt::CrossCursor);
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(101, 51));
  const config::ElementSlot &s = *model_.Elements.Slot(index);
  const ElementRect want{(101 + sx) / 2, (51 + sy) / 2, (101 + sx + 170) / 2, (51 + sy + 170) / 2};
  EXPECT_EQ(want.Right - want.Left, 85);
  EXPECT_EQ(s.Type, config::kElementDevice);
  EXPECT_EQ(s.Rect, want);
  EXPECT_EQ(storedByte(index, "Type"), 2);
  EXPECT_EQ(storedByte(index, "SubType"), 4);
  EXPECT_EQ(storedDword(index, "Color"), 0x00445566u);
  EXPECT_EQ(storedDword(index, "FillColor"), 0x00778899u);
  EXPECT_EQ(storedDword(index, "Workspace"), 1u);
  EXPECT_EQ(storedRect(index), want);
  ASSERT_NE(s.Runtime, nullptr);  // committed: the device has its state block
  EXPECT_EQ(model_.Elements.UsedBound(), index + 1);
  EXPECT_EQ(requests(1), (std::vector<Bytes>{itemDirty(1, index)}));
  EXPECT_EQ(canvas_->FocusElement(), index);

  // The guard: the mode stays on without a kind, so a second click at once
  // inserts nothing and selects nothing; 100 ms later the mode is off.
  EXPECT_TRUE(canvas_->InsertMode());
  EXPECT_EQ(canvas_->CurrentInsertKind(), InsertKind::None);
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(130, 80));
  EXPECT_TRUE(canvas_->CurrentSelection().Empty());
  EXPECT_EQ(model_.Elements.UsedBound(), index + 1);
  ASSERT_TRUE(waitInsertOff());
  EXPECT_EQ(canvas_->cursor().shape(), Qt::ArrowCursor);
  QApplication::processEvents();
  EXPECT_EQ(sideBar_.got, (std::vector<MessageLog::Message>{{8010, index, -1}, {6098, -1, index}}));
  EXPECT_EQ(requests(1).size(), 1u);
}

TEST_F(CanvasInsert, CloudAndTextTakeTheBandFromTheClickPointAndTheirDefaults) {
  // A cloud dragged up and left still runs right and down from the click.
  const int32_t cloud = model_.Elements.AllocElementSlot();
  canvas_->BeginInsert(InsertKind::Cloud);
  drag({300, 400}, {240, 330});
  EXPECT_EQ(model_.Elements.Slot(cloud)->Type, config::kElementCloud);
  EXPECT_EQ(storedRect(cloud), (ElementRect{300, 400, 360, 470}));
  EXPECT_EQ(storedByte(cloud, "Type"), 3);
  EXPECT_EQ(storedDword(cloud, "Color"), 0x00010203u);
  EXPECT_EQ(storedDword(cloud, "FillColor"), 0x00A0B0C0u);
  EXPECT_EQ(storedDword(cloud, "Workspace"), 1u);
  ASSERT_TRUE(waitInsertOff());

  // A text at zoom 2, scrolled: the band in workspace units; the border
  // flag and the alignment in SubType; it is focused.
  canvas_->SetZoom(2.0);
  canvas_->ScrollToFraction(5000, 2000);
  const int32_t sx = canvas_->ScrollX(), sy = canvas_->ScrollY();
  const int32_t text = model_.Elements.AllocElementSlot();
  canvas_->BeginInsert(InsertKind::Text);
  drag({200, 100}, {300, 160});
  const ElementRect want{(200 + sx) / 2, (100 + sy) / 2, (300 + sx) / 2, (160 + sy) / 2};
  EXPECT_EQ(storedRect(text), want);
  EXPECT_EQ(storedByte(text, "Type"), 4);
  EXPECT_EQ(storedByte(text, "SubType"), 4 | 2);
  EXPECT_EQ(storedString(text, "FontName"), "Verdana");
  EXPECT_EQ(storedDword(text, "Color"), 0x00202020u);
  EXPECT_EQ(storedDword(text, "FillColor"), 0x00E0F0FFu);
  EXPECT_EQ(canvas_->FocusElement(), text);
  EXPECT_EQ(requests(2), (std::vector<Bytes>{itemDirty(1, cloud), itemDirty(1, text)}));
  ASSERT_TRUE(waitInsertOff());

  // A click without a drag makes the default size from the point (160 by
  // 100 units for a cloud, at zoom 2 here); Escape and the right button
  // create nothing.
  const int32_t clicked = model_.Elements.UsedBound();
  canvas_->BeginInsert(InsertKind::Cloud);
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(600, 50));
  ASSERT_TRUE(waitInsertOff());
  ASSERT_EQ(model_.Elements.UsedBound(), clicked + 1);
  const ElementRect made = storedRect(clicked);
  EXPECT_NEAR(made.Left, (600 + sx) / 2, 1);
  EXPECT_NEAR(made.Top, (50 + sy) / 2, 1);
  EXPECT_NEAR(made.Right - made.Left, 160, 1);
  EXPECT_NEAR(made.Bottom - made.Top, 100, 1);
  EXPECT_EQ(storedByte(clicked, "Type"), 3);
  canvas_->ClearSelection();
  const int32_t bound = model_.Elements.UsedBound();
  canvas_->BeginInsert(InsertKind::Text);
  QTest::mousePress(canvas_.get(), Qt::LeftButton, {}, QPoint(50, 50));
  QTest::mouseMove(canvas_.get(), QPoint(150, 120));
  QTest::keyClick(canvas_.get(), Qt::Key_Escape);
  QTest::mouseRelease(canvas_.get(), Qt::LeftButton, {}, QPoint(150, 120));
  ASSERT_TRUE(waitInsertOff());
  canvas_->BeginInsert(InsertKind::Cloud);
  QTest::mousePress(canvas_.get(), Qt::LeftButton, {}, QPoint(50, 50));
  QTest::mouseMove(canvas_.get(), QPoint(150, 120));
  QTest::mousePress(canvas_.get(), Qt::RightButton, {}, QPoint(150, 120));
  QTest::mouseRelease(canvas_.get(), Qt::RightButton, {}, QPoint(150, 120));
  ASSERT_TRUE(waitInsertOff());
  EXPECT_EQ(model_.Elements.UsedBound(), bound);
  EXPECT_EQ(storedByte(bound, "Type"), -1);
  EXPECT_TRUE(canvas_->CurrentSelection().Empty());
}

TEST_F(CanvasInsert, LinesSnapToAnAxisAndTakeTheDefaultWidthHalvedTwice) {
  struct Case {
    QPoint From, To;
    int32_t Width;
    ElementRect Want;
    int SubType;
  } cases[] = {
      {{10, 10}, {200, 40}, 2, {10, 9, 200, 11}, 1},     // horizontal at the start's y
      {{10, 10}, {200, 40}, 3, {10, 9, 200, 11}, 1},     // width 3 stores 2
      {{300, 250}, {310, 50}, 4, {298, 50, 302, 250}, 0},  // vertical, dragged up
      {{400, 300}, {460, 360}, 2, {399, 300, 401, 360}, 0},  // a tie is vertical
      {{500, 300}, {520, 300}, 1, {500, 300, 520, 300}, 1},  // width 1 is 0 thick
  };
  for (const Case &c : cases) {
    canvas_->ApplySettings([&] {
      config::WorkspaceStoreRecord r = fixture_;
      r.DefaultLineWidth = c.Width;
      return r;
    }());
    const int32_t index = model_.Elements.AllocElementSlot();
    canvas_->BeginInsert(InsertKind::Line);
    drag(c.From, c.To);
    EXPECT_EQ(storedRect(index), c.Want) << c.From.x() << "," << c.From.y() << " width " << c.Width;
    EXPECT_EQ(storedByte(index, "SubType"), c.SubType);
    EXPECT_EQ(storedByte(index, "Type"), 1);
    EXPECT_EQ(storedDword(index, "Color"), 0x00112233u);
    ASSERT_TRUE(waitInsertOff());
  }
  // Escape ends the drag without a line.
  const int32_t bound = model_.Elements.UsedBound();
  canvas_->BeginInsert(InsertKind::Line);
  QTest::mousePress(canvas_.get(), Qt::LeftButton, {}, QPoint(20, 500));
  QTest::mouseMove(canvas_.get(), QPoint(220, 505));
  QTest::keyClick(canvas_.get(), Qt::Key_Escape);
  QTest::mouseRelease(canvas_.get(), Qt::LeftButton, {}, QPoint(220, 505));
  ASSERT_TRUE(waitInsertOff());
  EXPECT_EQ(model_.Elements.UsedBound(), bound);
  EXPECT_EQ(requests(std::size(cases)).size(), std::size(cases));
}

TEST_F(CanvasInsert, ADragStartedWithoutAPressedButtonEndsAtTheNextRelease) {
  // The context menu's Add Cloud: the band follows the pointer, the next
  // press is the canvas's own, its release ends the band.
  const int32_t index = model_.Elements.AllocElementSlot();
  canvas_->InsertCloud({600, 200});
  EXPECT_TRUE(canvas_->InsertTracking());
  QTest::mouseMove(canvas_.get(), QPoint(650, 240));
  QTest::mousePress(canvas_.get(), Qt::LeftButton, {}, QPoint(680, 260));
  EXPECT_EQ(model_.Elements.UsedBound(), index);
  QTest::mouseRelease(canvas_.get(), Qt::LeftButton, {}, QPoint(680, 260));
  EXPECT_FALSE(canvas_->InsertTracking());
  EXPECT_EQ(storedRect(index), (ElementRect{600, 200, 680, 260}));
  ASSERT_TRUE(waitInsertOff());
}

TEST_F(CanvasInsert, GraphWizardsFinishCreatesTheGraphWithItsDefaultsStoredAndAnnounced) {
  QPoint asked;
  int32_t askedWorkspace = 0;
  canvas_->AddGraphWizard = [&](int32_t workspace, QPoint client) {
    asked = client;
    askedWorkspace = workspace;
    canvas::NewGraphRecord record{"Core uplink", {client.x(), client.y(), client.x() + 200, client.y() + 80}};
    ui::SendMsg(canvas_->Window(), CWorkspace::kMsgInsertGraph, reinterpret_cast<uintptr_t>(&record), 5);
  };
  const int32_t inUse = model_.Graphs.InUse;
  canvas_->BeginInsert(InsertKind::Graph);
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(120, 420));
  EXPECT_EQ(asked, QPoint(120, 420));
  EXPECT_EQ(askedWorkspace, 1);
  const config::GraphRecord &g = model_.Graphs.Slots[5];
  EXPECT_EQ(g.GraphID, 5);
  EXPECT_STREQ(g.Name.data(), "Core uplink");
  EXPECT_EQ(model_.Graphs.InUse, inUse + 1);
  ASSERT_NE(canvas_->GraphWindow(5), nullptr);
  EXPECT_EQ(canvas_->GraphWindow(5)->geometry(), QRect(120, 420, 200, 80));

  // The store holds the graph with the new graph's settings.
  config::GraphRecord read;
  config::ReadGraphRecord(read, 5);
  EXPECT_STREQ(read.Name.data(), "Core uplink");
  EXPECT_EQ(read.Workspace, 1);
  EXPECT_EQ(read.Rect, (ElementRect{120, 420, 320, 500}));
  EXPECT_EQ(read.XScale, 1.0f);
  EXPECT_EQ(read.YScale, 1.0f);
  EXPECT_EQ(read.Scales, 1);
  EXPECT_EQ(read.Mode, 0);
  EXPECT_EQ(read.YMaxAuto, 1);
  EXPECT_EQ(read.YMinAuto, 0);
  EXPECT_EQ(read.ShowTitle, 0);
  EXPECT_EQ(read.YMax.GetKind(), kSampleKindUInt64);
  EXPECT_EQ(read.YMax.AsInt32(), 0);
  EXPECT_EQ(read.YMin.GetKind(), kSampleKindUInt64);
  EXPECT_EQ(read.BackColor, 0x00CCDDEEu);
  EXPECT_EQ(read.WinBackColor, 0x00998877u);
  {
    config::KeyScope scope(nullptr, config::ConfigKeyPaths::Current, false);
    ASSERT_TRUE(scope.valid());
    std::vector<uint8_t> ids;
    ASSERT_EQ(scope.key().readBinary("GraphIDs", ids), platform::registry::Status::Success);
    EXPECT_EQ(ids, (std::vector<uint8_t>{5, 0, 0, 0}));
    uint32_t sizeX = 0;
    scope.key().readDword("Workspace1SizeX", sizeX);  // the canvas settings were saved
    EXPECT_EQ(sizeX, 900u);
  }
  EXPECT_EQ(requests(1), (std::vector<Bytes>{itemDirty(0, 5)}));
  ASSERT_TRUE(waitInsertOff());
  QApplication::processEvents();
  EXPECT_EQ(sideBar_.got, (std::vector<MessageLog::Message>{{6096, -1, 5}}));

  // A cancelled wizard leaves no graph; the guard still runs. A posted
  // record is taken as well.
  canvas_->AddGraphWizard = [](int32_t, QPoint) {};
  canvas_->BeginInsert(InsertKind::Graph);
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(500, 420));
  EXPECT_EQ(model_.Graphs.InUse, inUse + 1);
  ASSERT_TRUE(waitInsertOff());
  ui::PostMsg(canvas_->Window(), CWorkspace::kMsgInsertGraph, 0, 6, canvas::NewGraphRecord{"Posted", {0, 0, 50, 40}});
  QApplication::processEvents();
  EXPECT_STREQ(model_.Graphs.Slots[6].Name.data(), "Posted");
  EXPECT_EQ(model_.Graphs.InUse, inUse + 2);
}

TEST_F(CanvasInsert, PickedPointsStayOnThePageAndBelongToOneWorkspace) {
  canvas_->BeginInsert(InsertKind::PickPoint);
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(10, 20));
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(899, 599));
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(900, 300));  // on the right edge: refused
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(300, 650));  // below the page
  const config::PickedPointList &list = state_.Insert.Picked;
  EXPECT_EQ(list.Owner, 1);
  EXPECT_EQ(list.Points, (std::vector<config::PickedPoint>{{10, 20}, {899, 599}}));
  EXPECT_EQ(canvas_->Beeps(), 2);
  EXPECT_TRUE(canvas_->InsertMode());  // picking goes on until the wizard ends it
  EXPECT_EQ(canvas_->CurrentInsertKind(), InsertKind::PickPoint);
  // The path shows while picking.
  const QImage shown = canvas_->grab().toImage();
  shown.save(KT_SCREENSHOT_DIR "/canvas_picked_points.png");

  canvas_->RemoveLastPickedPoint();
  canvas_->RemoveLastPickedPoint();
  EXPECT_TRUE(list.Points.empty());
  EXPECT_EQ(list.Points.capacity(), 0u);
  canvas_->RemoveLastPickedPoint();
  EXPECT_EQ(canvas_->Beeps(), 3);

  // A point picked on another workspace's canvas starts that workspace's list.
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(40, 40));
  config::WorkspaceEntry second;
  second.Number = 2;
  second.ScaleType = 1;
  model_.Workspaces.Entries.push_back(second);
  CWorkspace other(2, nullptr, model_, state_);
  other.ApplySettings(fixture_);
  other.resize(400, 300);
  other.show();
  QApplication::processEvents();
  QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(5, 6));
  EXPECT_EQ(list.Owner, 2);
  EXPECT_EQ(list.Points, (std::vector<config::PickedPoint>{{5, 6}}));
  canvas_->EndInsert();
}

TEST_F(CanvasInsert, PickedRectangleBringsTheWizardBackAndMapReferenceSetsThePoint) {
  QWidget owner;
  auto *sheet = new QWidget(&owner);
  auto *frame = new QWidget(sheet);
  auto *page = new QWidget(frame);
  owner.show();
  frame->hide();
  sheet->setEnabled(false);
  const ui::WindowHandle pageHandle = ui::registerWindow(page);
  state_.PickRequester = pageHandle;
  canvas_->BeginInsert(InsertKind::PickRect);
  drag({100, 200}, {160, 230});
  EXPECT_EQ(state_.Insert.PickedRect, (ElementRect{100, 200, 160, 230}));
  EXPECT_FALSE(canvas_->InsertMode());  // off at once, no guard
  EXPECT_TRUE(sheet->isEnabled());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(page->isVisible());
  ui::unregisterWindow(pageHandle);

  canvas_->SetZoom(2.0);
  state_.Insert.MapReferenceNumber = 2;
  canvas_->BeginInsert(InsertKind::MapReference);
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(301, 99));
  EXPECT_FALSE(canvas_->InsertMode());
  EXPECT_EQ(model_.Workspaces.Entries[0].MapRef[1].PointX, 150);
  EXPECT_EQ(model_.Workspaces.Entries[0].MapRef[1].PointY, 49);
  EXPECT_EQ(model_.Workspaces.Entries[0].MapRef[0].PointX, -1);
  QApplication::processEvents();
  EXPECT_EQ(sideBar_.got, (std::vector<MessageLog::Message>{{8101, 0, 0}}));
}

TEST_F(CanvasInsert, EachInsertionIsOneUndoStepThatTakesTheItemAwayAgain) {
  std::vector<int32_t> deleted;
  canvas_->DeleteElementWithoutStep = [&](int32_t element) {
    deleted.push_back(element);
    model_.Elements.FreeElementSlot(element);
  };
  ASSERT_FALSE(canvas_->CanUndo());
  const int32_t device = model_.Elements.AllocElementSlot();
  canvas_->BeginInsert(InsertKind::Device);
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(600, 420));
  ASSERT_TRUE(waitInsertOff());
  const int32_t line = model_.Elements.AllocElementSlot();
  canvas_->BeginInsert(InsertKind::Line);
  drag({20, 640}, {300, 645});
  ASSERT_TRUE(waitInsertOff());
  // A cancelled line leaves no step behind.
  canvas_->BeginInsert(InsertKind::Line);
  QTest::mousePress(canvas_.get(), Qt::LeftButton, {}, QPoint(20, 500));
  QTest::keyClick(canvas_.get(), Qt::Key_Escape);
  QTest::mouseRelease(canvas_.get(), Qt::LeftButton, {}, QPoint(20, 500));
  ASSERT_TRUE(waitInsertOff());
  EXPECT_EQ(canvas_->UndoHistory().Top(), 2);

  EXPECT_EQ(canvas_->ApplyUndoRedo(true), 1);
  EXPECT_EQ(deleted, (std::vector<int32_t>{line}));
  EXPECT_EQ(canvas_->ApplyUndoRedo(true), 1);
  EXPECT_EQ(deleted, (std::vector<int32_t>{line, device}));
  EXPECT_FALSE(canvas_->CanUndo());
}

TEST_F(CanvasInsert, ContextMenuInsertsAtThePointAndEscapeFromTheViewEndsADrag) {
  // The menu of an empty spot: Add Device puts the device at the click.
  const int32_t index = model_.Elements.AllocElementSlot();
  QTimer picker;
  QObject::connect(&picker, &QTimer::timeout, [&picker] {
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (popup == nullptr || !popup->isVisible()) return;
    picker.stop();
    for (QAction *a : popup->actions())
      if (a->data().toInt() == CWorkspace::kCmdAddDevice) popup->setActiveAction(a);
    QTest::keyClick(popup, Qt::Key_Return);
  });
  picker.start(10);
  const QPoint at(700, 640);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, canvas_->mapToGlobal(at));
  QApplication::sendEvent(canvas_.get(), &menu);
  EXPECT_FALSE(picker.isActive());
  EXPECT_EQ(storedRect(index), (ElementRect{700, 640, 785, 725}));
  ASSERT_TRUE(waitInsertOff());

  // Ending insert mode (the view's Escape) during a drag creates nothing.
  const int32_t bound = model_.Elements.UsedBound();
  canvas_->BeginInsert(InsertKind::Cloud);
  QTest::mousePress(canvas_.get(), Qt::LeftButton, {}, QPoint(50, 500));
  QTest::mouseMove(canvas_.get(), QPoint(150, 560));
  canvas_->EndInsert();
  EXPECT_FALSE(canvas_->InsertTracking());
  EXPECT_FALSE(canvas_->InsertMode());
  QTest::mouseRelease(canvas_.get(), Qt::LeftButton, {}, QPoint(150, 560));
  QApplication::processEvents();
  EXPECT_FALSE(canvas_->InsertMode());
  EXPECT_EQ(model_.Elements.UsedBound(), bound);
}

TEST_F(CanvasInsert, ContextMenuLineHasTheViewRepaintFirstThenFollowsThePointer) {
  // The view repaints the console's windows through the canvas's own hook
  // before the line starts following the pointer.
  int redraws = 0;
  bool trackingAtRedraw = true;
  const int32_t index = model_.Elements.AllocElementSlot();
  canvas_->RedrawViews = [&] {
    ++redraws;
    trackingAtRedraw = canvas_->InsertTracking();
  };
  QTimer picker;
  QObject::connect(&picker, &QTimer::timeout, [&picker] {
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (popup == nullptr || !popup->isVisible()) return;
    picker.stop();
    for (QAction *a : popup->actions())
      if (a->data().toInt() == CWorkspace::kCmdAddLine) popup->setActiveAction(a);
    QTest::keyClick(popup, Qt::Key_Return);
  });
  picker.start(10);
  const QPoint at(300, 500);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, canvas_->mapToGlobal(at));
  QApplication::sendEvent(canvas_.get(), &menu);
  EXPECT_FALSE(picker.isActive());
  EXPECT_EQ(redraws, 1);
  EXPECT_FALSE(trackingAtRedraw);
  EXPECT_TRUE(canvas_->InsertTracking());
  // The next press is the canvas's own; its release ends the line, which
  // snaps to the horizontal axis and is stored.
  QTest::mouseMove(canvas_.get(), QPoint(450, 502));
  QTest::mousePress(canvas_.get(), Qt::LeftButton, {}, QPoint(500, 504));
  QTest::mouseRelease(canvas_.get(), Qt::LeftButton, {}, QPoint(500, 504));
  EXPECT_FALSE(canvas_->InsertTracking());
  EXPECT_EQ(storedByte(index, "Type"), 1);
  EXPECT_EQ(storedByte(index, "SubType"), 1);
  EXPECT_EQ(storedRect(index).Left, 300);
  EXPECT_EQ(storedRect(index).Right, 500);
  ASSERT_TRUE(waitInsertOff());
  EXPECT_EQ(redraws, 1);
}

}  // namespace
