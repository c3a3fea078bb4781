// Inserting and picking on the canvas, driven through real mouse and key
// events, with the store read back value by value and the aquirer app's
// requests taken from a real pipe.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/canvas/workspace_fixture.h"
#include "console/config/config_keys.h"
#include "console/config/graph_store.h"
#include "console/config/pipe_helper.h"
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

}  // namespace
