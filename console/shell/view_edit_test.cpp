// Editing a workspace in the real console view: the operator's mouse and key
// events on the shown canvas move, resize, select and delete its items, and
// every change is in the store and announced to the aquirer app (whose
// requests a sink collects in place of its server pipe).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/config/config_keys.h"
#include "console/config/console_model.h"
#include "console/config/graph_store.h"
#include "console/config/layout_file.h"
#include "console/config/pipe_helper.h"
#include "console/shell/console_messages.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "core/shared_app_table.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "tests/qt_app.h"
#include "tests/request_sink.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;
namespace ui = platform::ui;
using canvas::ItemRef;
using config::ElementRect;
using Bytes = std::vector<uint8_t>;

// Request 16 (item dirty): code, kind, id (little-endian), change.
Bytes itemDirty(uint8_t kind, int32_t id, uint8_t change = 0) {
  return {16, kind, uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24), change};
}

class ViewEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
  }
  void TearDown() override {
    if (sink_) {
      // The view says goodbye to the real aquirer app.
      GetSharedAppTable()->ServerPipeCount = realPipe_;
      PipeHelper::OpenClientPipe(5);
      sink_.reset();
    }
    if (frame_ != nullptr) frame_->close();
    frame_.reset();
    bar_.reset();
  }

  // The default definition plus a cloud, a text and a horizontal line on
  // workspace 0.
  void store() {
    std::vector<uint8_t> image;
    ASSERT_TRUE(config::ReadWholeFile(std::string(KT_SOURCE_DIR) + "/examples/default.ktd", image));
    config::LayoutContents c;
    std::string failure;
    ASSERT_EQ(config::ParseLayoutImage(image.data(), image.size(), std::string(KT_BIN_DIR) + "/", c, failure),
              config::ParseResult::Ok);
    config::ElementStoreRecord cloud;
    cloud.Type = config::kElementCloud;
    cloud.Rect = {100, 40, 260, 140};
    config::ElementStoreRecord text;
    text.Type = config::kElementText;
    text.DetailText = "Site notes";
    text.Rect = {300, 40, 420, 80};
    config::ElementStoreRecord line;
    line.Type = config::kElementLine;
    line.SubType = 1;  // horizontal
    line.Rect = {100, 300, 400, 304};
    c.Elements = {cloud, text, line};
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
  }
  void start() {
    view_ = new CKTRsdiView(neighbours_);
    frame_ = std::make_unique<CMainFrame>(view_);
    frame_->resize(900, 800);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view_->Started() && !view_->Busy(); }, 60000));
    canvas_ = view_->Canvas(0);
    ASSERT_NE(canvas_, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return canvas_->isVisible(); }, 5000));
    settle();
    canvas_->SetZoom(1.0);
    // A side bar that records what it hears (in place of the frame's).
    bar_ = std::make_unique<QObject>();
    Panes().Set(Pane::SideBar, ui::registerWindow(bar_.get(), [this](ui::WindowMessage &m) {
      sideBar_.push_back({m.number(), int64_t(m.wParam()), int64_t(m.lParam())});
      return intptr_t{0};
    }));
  }
  // From here on the requests go to a sink instead of the aquirer app.
  void collectRequests() {
    realPipe_ = GetSharedAppTable()->ServerPipeCount;
    GetSharedAppTable()->ServerPipeCount = 97;
    sink_ = std::make_unique<kttest::RequestSink>("KTRnamedpipe" + platform::process::userName() + "97");
    ASSERT_TRUE(sink_->valid());
    ASSERT_EQ(PipeHelper::OpenClientPipe(5), 0);
  }
  std::vector<Bytes> requests(size_t n) { return sink_->waitFor(n); }
  static void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  int32_t elementAt(const ElementRect &rect) const {
    const config::ElementTable &t = config::Model().Elements;
    for (int32_t i = 0; i < t.UsedBound(); ++i)
      if (!t.Slot(i)->IsFree() && t.Slot(i)->Rect == rect) return i;
    return -1;
  }
  static ElementRect stored(int32_t index) {
    reg::Key cur;
    EXPECT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
    uint32_t v[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
    const char *fields[4] = {"RectLeft", "RectTop", "RectRight", "RectBottom"};
    for (int i = 0; i < 4; ++i) cur.readDword(config::ValueName("Element", index, fields[i]), v[i]);
    return {int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
  }
  void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
    QTest::mousePress(canvas_, Qt::LeftButton, mods, from);
    QTest::mouseMove(canvas_, (from + to) / 2);
    QTest::mouseMove(canvas_, to);
    QTest::mouseRelease(canvas_, Qt::LeftButton, mods, to);
  }

  struct Heard {
    uint32_t Number;
    int64_t W, L;
    bool operator==(const Heard &) const = default;
  };
  kttest::TestRoot root_;
  StandInNeighbours neighbours_;
  std::unique_ptr<QObject> bar_;
  std::vector<Heard> sideBar_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
  CWorkspace *canvas_ = nullptr;
  int32_t realPipe_ = 0;
  std::unique_ptr<kttest::RequestSink> sink_;
};

TEST_F(ViewEditTest, MovesAndResizesAreStoredAndAnnouncedAndAClickedTextOpensItsEditor) {
  store();
  start();
  collectRequests();
  const int32_t cloud = elementAt({100, 40, 260, 140}), text = elementAt({300, 40, 420, 80}),
                line = elementAt({100, 300, 400, 304});
  ASSERT_GE(cloud, 0);
  ASSERT_GE(text, 0);
  ASSERT_GE(line, 0);

  // Shift-click selects; a drag inside moves.
  QTest::mouseClick(canvas_, Qt::LeftButton, Qt::ShiftModifier, {180, 90});
  ASSERT_TRUE(canvas_->IsSelected(ItemRef::Element(cloud)));
  drag({180, 90}, {210, 110});
  EXPECT_EQ(config::Model().Elements.Slot(cloud)->Rect, (ElementRect{130, 60, 290, 160}));
  EXPECT_EQ(stored(cloud), (ElementRect{130, 60, 290, 160}));
  EXPECT_EQ(requests(1), (std::vector<Bytes>{itemDirty(1, cloud)}));

  // The bottom-right handle (outside the corner) resizes.
  drag({293, 163}, {313, 173});
  EXPECT_EQ(stored(cloud), (ElementRect{130, 60, 310, 170}));
  EXPECT_EQ(requests(2).back(), itemDirty(1, cloud));

  // The horizontal line, added to the selection, moves with the cloud.
  QTest::mouseClick(canvas_, Qt::LeftButton, Qt::ShiftModifier, {200, 302});
  ASSERT_EQ(canvas_->CurrentSelection().Count(), 2u);
  drag({200, 100}, {190, 95});
  EXPECT_EQ(stored(cloud), (ElementRect{120, 55, 300, 165}));
  EXPECT_EQ(stored(line), (ElementRect{90, 295, 390, 299}));
  EXPECT_EQ(requests(4), (std::vector<Bytes>{itemDirty(1, cloud), itemDirty(1, cloud), itemDirty(1, cloud),
                                             itemDirty(1, line)}));

  // A plain click elsewhere drops the selection; on the text it focuses the
  // text, tells the side bar and opens the in-place editor over it.
  QTest::mouseClick(canvas_, Qt::LeftButton, {}, {360, 60});
  settle();
  EXPECT_TRUE(canvas_->CurrentSelection().Empty());
  EXPECT_EQ(canvas_->FocusElement(), text);
  ASSERT_NE(CHtmlEditor::Current(), nullptr);
  EXPECT_EQ(CHtmlEditor::Current()->Element(), text);
  EXPECT_EQ(CHtmlEditor::Current()->geometry(), QRect(300, 40, 120, 40));
  EXPECT_NE(std::find(sideBar_.begin(), sideBar_.end(), Heard{msg::MsgSelectionChanged, text, -1}), sideBar_.end());
  // Closing the editor keeps the text and announces the element.
  CHtmlEditor::Current()->EndEdit();
  EXPECT_EQ(config::Model().Elements.Slot(text)->DetailText, "Site notes");
  EXPECT_EQ(requests(5).back(), itemDirty(1, text));
}

}  // namespace
}  // namespace console
