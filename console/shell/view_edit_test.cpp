// Editing a workspace in the real console view: the operator's mouse and key
// events on the shown canvas move, resize, select and delete its items, and
// every change is in the store and announced to the aquirer app (whose
// requests a sink collects in place of its server pipe).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QMenu>
#include <QTimer>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QToolBar>
#include <QToolButton>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry_edits.h"
#include "console/canvas/graph_window.h"
#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/config_keys.h"
#include "console/config/console_model.h"
#include "console/config/front_end_actions.h"
#include "console/config/graph_store.h"
#include "console/panes/graphs/graph_dialog.h"
#include "console/config/layout_file.h"
#include "console/config/pipe_helper.h"
#include "console/config/target_table.h"
#include "console/config/workspace_export.h"
#include "console/config/workspace_store.h"
#include "console/grids/grid_editors.h"
#include "console/grids/grid_shot_probe.h"
#include "console/grids/properties/property_pages.h"
#include "console/grids/items/all_grid.h"
#include "console/panes/sidebar/side_bar.h"
#include "console/helpers/edit_lock.h"
#include "console/shell/console_messages.h"
#include "console/shell/frame_commands.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/side_bar_wiring.h"
#include "console/shell/text_tool_bar.h"
#include "core/shared_app_table.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "platform/ui_leave.h"
#include "console/wizards/action_select_wizard.h"
#include "console/grids/actions/actions_select_grid.h"
#include "console/config/action_store.h"
#include "console/config/front_end_actions.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/recording_neighbours.h"
#include "tests/request_sink.h"
#include "tests/default_definition.h"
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
    EditLockFlags = 0;
    if (sink_) {
      // The view says goodbye to the real aquirer app.
      // Requests the sink took never reach the aquirer app: they leave the
      // sent count, which the close waits to see balanced.
      GetSharedAppTable()->PipesSent = sentBefore_;
      GetSharedAppTable()->ServerPipeCount = realPipe_;
      PipeHelper::OpenClientPipe(5);
      sink_.reset();
    }
    console::CloseMainFrame(frame_);
    bar_.reset();
  }

  // The default definition plus a cloud, a text and a horizontal line on
  // workspace 0.
  void store(const std::function<void(config::LayoutContents &)> &extra = {}) {
    config::LayoutContents c;
    kttest::ParseDefaultDefinition(c);
    if (HasFatalFailure()) return;
    // A fixed zoom of 1: the pixels the tests press are workspace units (the
    // definition's fit to width would rescale the canvas once its size
    // settles, at a time of its own, and move every point the tests click).
    ASSERT_FALSE(c.Workspaces.empty());
    c.Workspaces[0].Record.ScaleType = 1;
    c.Workspaces[0].Record.Scale = c.Workspaces[0].Record.ScaleOld = 1.0;
    // The graphs in a column on the right, clear of the elements.
    ASSERT_EQ(c.Graphs.size(), 4u);
    for (size_t g = 0; g < c.Graphs.size(); ++g) {
      const int32_t top = 20 + int32_t(g) * 120;
      c.Graphs[g].Rect = {480, top, 640, top + 100};
    }
    config::ElementStoreRecord cloud;
    cloud.Type = config::kElementCloud;
    cloud.Rect = {100, 40, 260, 140};
    // Items in colours of their own (a fill of 0 would draw them black).
    cloud.FillColor = 0x00F0D0A0;  // COLORREF: RGB(0xA0, 0xD0, 0xF0)
    cloud.Color = 0x00804000;
    config::ElementStoreRecord text;
    text.Type = config::kElementText;
    text.DetailText = "Site notes";
    text.Rect = {300, 40, 420, 80};
    text.FillColor = 0x00E0FFFF;
    config::ElementStoreRecord line;
    line.Type = config::kElementLine;
    line.SubType = 1;  // horizontal
    line.Rect = {100, 300, 400, 304};
    config::ElementStoreRecord device;
    device.Type = config::kElementDevice;
    device.FQDN = "localhost";
    device.HeadText = "this host";
    device.Rect = {300, 100, 340, 140};
    device.FillColor = 0x00C0F0C0;
    c.Elements = {cloud, text, line, device};
    c.BandGraphId = 2;
    if (extra) extra(c);
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
  }
  void start() {
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 900, 800));
    canvas_ = view_->Canvas(0);
    ASSERT_NE(canvas_, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return canvas_->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view_->ScaleTimerActive() && !view_->RelayoutPending(); }, 5000));
    settle();
    ASSERT_EQ(canvas_->Zoom(), 1.0);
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
    sentBefore_ = GetSharedAppTable()->PipesSent;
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
  // The window under a canvas point: a graph window, its plot or the
  // canvas itself.
  QWidget *under(QPoint p) const {
    QWidget *w = canvas_->childAt(p);
    return w ? w : canvas_;
  }
  // A person's click activates the window first (the window manager does);
  // QTest's does not, and after a popup menu the offscreen platform can
  // leave no window active, so a click's focus change would reach no one.
  void activate() {
    if (QApplication::activeWindow() == frame_.get()) return;
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get(), 30000));
  }
  // The mouse pressed at `from`, moved and released at `to`: every event
  // goes to the window under `from`, as the press grabs the mouse.
  void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
    activate();
    QWidget *w = under(from);
    QTest::mousePress(w, Qt::LeftButton, mods, w->mapFrom(canvas_, from));
    QTest::mouseMove(w, w->mapFrom(canvas_, (from + to) / 2));
    QTest::mouseMove(w, w->mapFrom(canvas_, to));
    QTest::mouseRelease(w, Qt::LeftButton, mods, w->mapFrom(canvas_, to));
  }
  void click(QPoint at, Qt::KeyboardModifiers mods = {}) {
    activate();
    QWidget *w = under(at);
    QTest::mouseClick(w, Qt::LeftButton, mods, w->mapFrom(canvas_, at));
  }

  struct Heard {
    uint32_t Number;
    int64_t W, L;
    bool operator==(const Heard &) const = default;
  };
  kttest::TestRoot root_;
  kttest::RecordingNeighbours neighbours_;
  std::unique_ptr<QObject> bar_;
  std::vector<Heard> sideBar_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
  CWorkspace *canvas_ = nullptr;
  int32_t realPipe_ = 0, sentBefore_ = 0;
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
  click({180, 90}, Qt::ShiftModifier);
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
  click({200, 302}, Qt::ShiftModifier);
  ASSERT_EQ(canvas_->CurrentSelection().Count(), 2u);
  drag({200, 100}, {190, 95});
  EXPECT_EQ(stored(cloud), (ElementRect{120, 55, 300, 165}));
  EXPECT_EQ(stored(line), (ElementRect{90, 295, 390, 299}));
  EXPECT_EQ(requests(4), (std::vector<Bytes>{itemDirty(1, cloud), itemDirty(1, cloud), itemDirty(1, cloud),
                                             itemDirty(1, line)}));

  // A plain click elsewhere drops the selection; on the text it focuses the
  // text, tells the side bar and opens the in-place editor over it.
  click({360, 60});
  settle();
  EXPECT_TRUE(canvas_->CurrentSelection().Empty());
  EXPECT_EQ(canvas_->FocusElement(), text);
  ASSERT_NE(CHtmlEditor::Current(), nullptr);
  EXPECT_EQ(CHtmlEditor::Current()->Element(), text);
  EXPECT_EQ(CHtmlEditor::Current()->geometry(), QRect(300, 40, 120, 40));
  EXPECT_NE(std::find(sideBar_.begin(), sideBar_.end(), Heard{msg::MsgSelectionChanged, text, -1}), sideBar_.end());
  // Closing the editor keeps the typed text, stores it and announces the
  // element (a text left as it was writes nothing).
  QTest::keyClick(CHtmlEditor::Current(), Qt::Key_End);
  QTest::keyClicks(CHtmlEditor::Current(), "!");
  CHtmlEditor::Current()->EndEdit();
  EXPECT_EQ(config::Model().Elements.Slot(text)->DetailText, "Site notes!");
  EXPECT_EQ(requests(5).back(), itemDirty(1, text));
}

// The detail text of the element whose text holds `mark` ("" when none).
template <typename Records>
std::string textWith(const Records &elements, const std::string &mark) {
  for (const config::ElementStoreRecord &e : elements)
    if (e.DetailText.find(mark) != std::string::npos) return e.DetailText;
  return {};
}

// Text typed into the open in-place editor is the element's text before the
// console saves (Save As, then Ctrl+S over the same file), exports or
// closes: the editor's own end writes nothing. A save or an export keeps the
// editor open, so the operator goes on typing.
TEST_F(ViewEditTest, TextTypedInTheOpenEditorIsKeptBySaveAsExportAndClose) {
  store();
  start();
  const int32_t text = elementAt({300, 40, 420, 80});
  ASSERT_GE(text, 0);
  // Types `mark` where the keyboard focus is, which must be the open editor
  // (a click on the text opens it when none is); the editor's text. The
  // frame is activated first, as a window manager does when a dialog over
  // it closes (the offscreen platform leaves no window active).
  auto type = [&](const std::string &mark) -> std::string {
    frame_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    if (CHtmlEditor::Current() == nullptr) click({360, 60});
    settle();
    CHtmlEditor *editor = CHtmlEditor::Current();
    if (editor == nullptr || QApplication::focusWidget() != editor) {
      ADD_FAILURE() << "the keyboard focus is not in the open editor";
      return {};
    }
    QTest::keyClicks(editor, QString::fromStdString(mark));
    settle();
    return editor->Text();
  };
  const std::string session = config::SessionHomePath(config::LayoutSession{});

  const std::string saved = type("EDITED1");
  ASSERT_NE(saved.find("EDITED1"), std::string::npos) << saved;
  const std::string layout = root_.path() + "/edited.ktd";
  kttest::answerModals({kttest::choose(layout)}, [this] {
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, cmd::FileSaveAs));
    settle();
  });
  ASSERT_NE(CHtmlEditor::Current(), nullptr);
  EXPECT_EQ(CHtmlEditor::Current()->Element(), text);
  EXPECT_EQ(config::Model().Elements.Slot(text)->DetailText, saved);
  std::vector<uint8_t> data;
  ASSERT_TRUE(config::ReadWholeFile(layout, data));
  config::LayoutContents contents;
  std::string failure;
  ASSERT_EQ(config::ParseLayoutImage(data.data(), data.size(), session, contents, failure), config::ParseResult::Ok);
  EXPECT_EQ(textWith(contents.Elements, "EDITED1"), saved);

  // Ctrl+S typed in the editor saves over the file, with what was typed.
  const std::string resaved = type("RESAVED");
  ASSERT_NE(resaved.find("RESAVED"), std::string::npos) << resaved;
  const std::vector<std::string> boxes = kttest::answerModals({kttest::press(QMessageBox::Ok)}, [this] {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    settle();
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].starts_with("Warning: You are about to save over file")) << boxes[0];
  ASSERT_NE(CHtmlEditor::Current(), nullptr);
  ASSERT_TRUE(config::ReadWholeFile(layout, data));
  contents = {};
  ASSERT_EQ(config::ParseLayoutImage(data.data(), data.size(), session, contents, failure), config::ParseResult::Ok);
  EXPECT_EQ(textWith(contents.Elements, "RESAVED"), resaved);

  const std::string exported = type("EDITED2");
  ASSERT_NE(exported.find("EDITED2"), std::string::npos) << exported;
  const std::string exportFile = root_.path() + "/edited.kte";
  kttest::answerModals({kttest::choose(exportFile)}, [this] {
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, cmd::ExportWorkspace));
    settle();
  });
  ASSERT_NE(CHtmlEditor::Current(), nullptr);
  ASSERT_TRUE(config::ReadWholeFile(exportFile, data));
  config::ExportContents workspace;
  ASSERT_EQ(config::ParseExportImage(data.data(), data.size(), session, workspace, failure), config::ParseResult::Ok);
  EXPECT_EQ(textWith(workspace.Elements, "EDITED2"), exported);

  // Closing the console with the editor open stores the typed text.
  const std::string closed = type("EDITED3");
  ASSERT_NE(closed.find("EDITED3"), std::string::npos) << closed;
  frame_->close();
  settle();
  reg::Key cur;
  ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
  std::string stored;
  EXPECT_EQ(cur.readString(config::ValueName("Element", text, "DetailText"), stored, 4096), reg::Status::Success);
  EXPECT_EQ(stored, closed);
}

// A device whose target has a Host Circle action: the running console's
// canvas draws the ring round it (the action's colour, whatever the state).
// The target is the processor-load alarm, so its state follows the machine's
// load, and a ring of a state other than OK flashes: every other second it
// is drawn in the flash colour. The picture is taken in the steady phase.
TEST_F(ViewEditTest, TheRunningConsoleDrawsAHostCircleActionRoundItsDevice) {
  constexpr uint32_t kMagenta = 0x00FF00FF;  // COLORREF
  store([](config::LayoutContents &c) {
    config::NotificGraphicEntry ring;
    ring.Id = 77;
    ring.Type = 1;
    ring.Workspace = 0;
    ring.Name = "Ring";
    ring.Data = config::HostCircleAction{kMagenta, kMagenta, kMagenta, kMagenta};
    c.HasFrontEndActions = true;
    c.FrontEndActions.push_back(ring);
    // A stored layout's targets take their position as their id: the
    // fifth is target 4, one of the local device's.
    ASSERT_GT(c.Targets.size(), 4u);
    config::AppendTargetAction(c.Targets[4], 77, 0, 1);
  });
  start();
  const int32_t device = elementAt({300, 100, 340, 140});
  ASSERT_GE(device, 0);
  ASSERT_NE(std::find(config::Model().Elements.Slot(device)->Runtime->TargetIds.begin(),
                      config::Model().Elements.Slot(device)->Runtime->TargetIds.end(), 4),
            config::Model().Elements.Slot(device)->Runtime->TargetIds.end());
  ASSERT_TRUE(QTest::qWaitFor([this] { return canvas_->FlashPhase() == 0; }, 10000));
  canvas_->repaint();
  const QImage shot = canvas_->grab().toImage();
  shot.save(QString(KT_SCREENSHOT_DIR) + "/view_host_circle.png");
  // The ring runs a quarter of the device's size outside it: (290, 90) to
  // (350, 150). Its left, right, top and bottom are magenta; the device's
  // own middle and a point well outside the ring are not.
  auto magentaNear = [&shot](int x, int y) {
    for (int dx = -2; dx <= 2; ++dx)
      for (int dy = -2; dy <= 2; ++dy)
        if (shot.pixelColor(x + dx, y + dy) == QColor(255, 0, 255)) return true;
    return false;
  };
  EXPECT_TRUE(magentaNear(290, 120));
  EXPECT_TRUE(magentaNear(350, 120));
  EXPECT_TRUE(magentaNear(320, 90));
  EXPECT_TRUE(magentaNear(320, 150));
  EXPECT_FALSE(magentaNear(320, 120));
  EXPECT_FALSE(magentaNear(370, 120));
}

// The graphs on the canvas: a click on a plot in insert mode inserts there;
// Tab goes round the graphs; MsgScrollToItem brings a graph into view and
// focuses it.
TEST_F(ViewEditTest, APlotTakesTheInsertClickTabGoesRoundTheGraphsAndAGraphScrollsIntoView) {
  store([](config::LayoutContents &c) { c.Graphs[3].Rect = {480, 1500, 640, 1600}; });
  start();
  // Insert Device, then a click on graph 1's plot: the device is there.
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32956));
  settle();
  ASSERT_TRUE(canvas_->InsertMode());
  QWidget *plot = under({560, 190});
  ASSERT_NE(plot, canvas_);
  ASSERT_NE(plot, canvas_->GraphWindow(1));
  click({560, 190});
  settle();
  const int32_t inserted = elementAt({560, 190, 645, 275});
  ASSERT_GE(inserted, 0);
  EXPECT_EQ(config::Model().Elements.Slot(inserted)->Type, config::kElementDevice);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !canvas_->InsertMode(); }, 5000));

  // Graph 0 focused by a click on its title line; Tab and Shift+Tab go round
  // the four graphs.
  click({560, 25});
  settle();
  ASSERT_EQ(canvas_->FocusedGraph(), 0);
  std::vector<int32_t> visited;
  for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{},
                                     Qt::KeyboardModifiers{}, Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
    QWidget *focused = canvas_->GraphWindow(canvas_->FocusedGraph());
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, mods ? Qt::Key_Backtab : Qt::Key_Tab, mods);
    settle();
    visited.push_back(canvas_->FocusedGraph());
  }
  EXPECT_EQ(visited, (std::vector<int32_t>{1, 2, 3, 0, 3}));

  // Graph 3 lies below the view: MsgScrollToItem (element -1, graph 3)
  // scrolls until it shows, then focuses it.
  click({560, 25});
  settle();
  ASSERT_EQ(canvas_->ScrollY(), 0);
  ASSERT_FALSE(canvas_->rect().intersects(canvas_->GraphWindow(3)->geometry()));
  ui::PostMsg(canvas_->Window(), 7779, uintptr_t(-1), 3);
  ASSERT_TRUE(QTest::qWaitFor([this] { return canvas_->AutoScrolling(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !canvas_->AutoScrolling(); }, 30000));
  settle();
  EXPECT_GT(canvas_->ScrollY(), 0);
  EXPECT_TRUE(canvas_->rect().contains(canvas_->GraphWindow(3)->geometry().center()));
  EXPECT_EQ(canvas_->FocusedGraph(), 3);
}

// The text tool bar shows the shown workspace's default face, size and
// colour; a new text typed into takes the default colour.
TEST_F(ViewEditTest, TheTextBarShowsTheWorkspaceTextDefaultsAndANewTextTakesTheDefaultColour) {
  kttest::qtApp();
  const QStringList families = QFontDatabase::families();
  ASSERT_FALSE(families.isEmpty());
  const std::string face = families.back().toStdString();
  store([&face](config::LayoutContents &c) {
    config::SetText(c.Workspaces[0].Record.DefaultTextFont, face.c_str());
    c.Workspaces[0].Record.DefaultTextSize = 14;
    c.Workspaces[0].Record.DefaultTextColor = 0x000000FF;  // red (COLORREF)
  });
  start();
  QToolBar *bar = frame_->ToolBar(335);
  ASSERT_NE(bar, nullptr);
  auto *faces = bar->findChild<QComboBox *>("Combo17457");
  auto *sizes = bar->findChild<QComboBox *>("Combo17459");
  auto *picker = bar->findChild<QToolButton *>("Control17458");
  ASSERT_TRUE(faces && sizes && picker);
  EXPECT_EQ(faces->currentText().toStdString(), face);
  EXPECT_EQ(sizes->currentText(), "14");
  EXPECT_EQ(shell::PickerColour(picker), QColor(255, 0, 0));

  // Add Text, a band on the canvas, then typing into the new text.
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32957));
  settle();
  drag({100, 420}, {260, 470});
  settle();
  const int32_t text = elementAt({100, 420, 260, 470});
  ASSERT_GE(text, 0);
  EXPECT_EQ(config::Model().Elements.Slot(text)->Color, 0x000000FFu);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !canvas_->InsertMode(); }, 5000));
  click({180, 445});
  settle();
  ASSERT_NE(CHtmlEditor::Current(), nullptr);
  ASSERT_EQ(CHtmlEditor::Current()->Element(), text);
  QTest::keyClicks(CHtmlEditor::Current(), "Hi");
  CHtmlEditor::Current()->EndEdit();
  const std::string typed = config::Model().Elements.Slot(text)->DetailText;
  EXPECT_NE(typed.find("color=#FF0000"), std::string::npos) << typed;
  EXPECT_EQ(typed.find("color=#000000"), std::string::npos) << typed;
  EXPECT_NE(typed.find("Hi"), std::string::npos) << typed;
}

// Paths longer than 259 characters are saved, exported and opened whole (a
// cut path names another file). A name the system cannot hold never leaves
// the file dialog; one handed over by a second start is refused with the
// reason (main frame test).
TEST_F(ViewEditTest, LongPathsAreSavedExportedAndOpenedWhole) {
  store();
  start();
  const std::string folder = root_.path() + "/" + std::string(120, 'a') + "/" + std::string(120, 'b');
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  const std::string layout = folder + "/site2.ktd", exported = folder + "/site2.kte";
  ASSERT_GT(layout.size(), 259u);
  kttest::answerModals({kttest::choose(layout)}, [this] {
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, cmd::FileSaveAs));
    settle();
  });
  EXPECT_TRUE(QFile::exists(QString::fromStdString(layout)));
  EXPECT_EQ(view_->LayoutFileName(), layout);
  kttest::answerModals({kttest::choose(exported)}, [this] {
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, cmd::ExportWorkspace));
    settle();
  });
  EXPECT_TRUE(QFile::exists(QString::fromStdString(exported)));
  // Nothing beside them: no file of a cut name.
  EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files),
            (QStringList{"site2.ktd", "site2.kte"}));

  // The cloud moved after the save; opening the long path brings back the
  // saved layout (the workspaces go without saving: No).
  click({180, 90}, Qt::ShiftModifier);
  drag({180, 90}, {210, 110});
  ASSERT_LT(elementAt({100, 40, 260, 140}), 0);
  const std::vector<std::string> seen = kttest::answerModals(
      {kttest::press(QMessageBox::No), kttest::choose(layout)}, [this] {
        ASSERT_TRUE(kttest::clickMenuCommand(*frame_, cmd::FileOpen));
        settle();
      });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].starts_with("Warning (File Open): ")) << seen[0];
  EXPECT_EQ(seen[1], "OpenFileDialog");
  // A box the reload may show meanwhile (a loaded machine's aquirer app that
  // answers late) is answered, so the wait cannot hang in it.
  kttest::boxesDuring([this] {
    EXPECT_TRUE(QTest::qWaitFor([this] { return view_->Started() && !view_->Busy(); }, 30000));
  });
  EXPECT_EQ(view_->LayoutFileName(), layout);
  EXPECT_EQ(view_->Tabs()->count(), 1);
  EXPECT_GE(elementAt({100, 40, 260, 140}), 0);
}

// Add Graph (an insert click) and a graph's Add Target open their wizard,
// which cancelled changes nothing; Add Alarm from a device's menu runs the
// view's Add Alarm wizard for the device's host; a graph's Detach opens a
// graph window of that graph.
TEST_F(ViewEditTest, AddGraphAddTargetAndAddAlarmOpenTheWizardWhichCancelledChangesNothing) {
  store();
  start();
  config::ConsoleModel &m = config::Model();
  const int32_t graphs = m.Graphs.InUse;
  const size_t targets = m.Targets.Records.size();
  // Each wizard is closed (cancelled) as soon as it shows.
  std::vector<std::string> boxes = kttest::answerModals({}, [this] {
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32959));  // Insert > Add Graph
    settle();
    click({200, 600});
    settle();
  });
  const std::vector<std::string> detach = kttest::boxesDuring([this] {
    canvas_->GraphWindow(0)->RunCommand(kGraphDetach);
    settle();
  });
  ASSERT_NE(CGraphDialog::Last(), nullptr);
  EXPECT_EQ(CGraphDialog::Last()->GraphSlot(), canvas_->GraphWindow(0)->GraphIndex());
  EXPECT_TRUE(CGraphDialog::Last()->isVisible());
  CGraphDialog::Last()->close();
  const std::vector<std::string> addTarget = kttest::answerModals({}, [this] {
    canvas_->GraphWindow(0)->RunCommand(kGraphAddTarget);
    settle();
  });
  // The device's menu (a right click on it): Add Alarm.
  QTimer operatorHand;
  bool chosen = false;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (popup == nullptr) return;
    for (QAction *a : popup->actions())
      if (a->text() == "Add Alarm") popup->setActiveAction(a);
    chosen = popup->activeAction() != nullptr && popup->activeAction()->text() == "Add Alarm";
    QTest::keyClick(popup, Qt::Key_Return);
  });
  neighbours_.Clear();
  const std::vector<std::string> alarm = kttest::answerModals({}, [&] {
    operatorHand.start(5);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(320, 120), canvas_->mapToGlobal(QPoint(320, 120)));
    QApplication::sendEvent(canvas_, &menuEvent);
    settle();
    operatorHand.stop();
  });
  EXPECT_TRUE(chosen);
  boxes.insert(boxes.end(), detach.begin(), detach.end());
  boxes.insert(boxes.end(), addTarget.begin(), addTarget.end());
  boxes.insert(boxes.end(), alarm.begin(), alarm.end());
  EXPECT_EQ(boxes, (std::vector<std::string>{"CWizAdd", "CWizAdd"}));
  EXPECT_EQ(neighbours_.Calls(), (std::vector<std::string>{"RunAddAlarmWizard Add Alarm Wizard localhost " +
                                                            std::to_string(m.Workspaces.ShownNumber)}));
  EXPECT_EQ(m.Graphs.InUse, graphs);
  EXPECT_EQ(m.Targets.Records.size(), targets);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !canvas_->InsertMode(); }, 5000));
}

// Answers a message box: ticks its check box when asked, then presses.
kttest::ModalStep answer(QMessageBox::StandardButton button, bool tick) {
  return [button, tick](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    if (tick && box->checkBox()) box->checkBox()->setChecked(true);
    box->button(button)->click();
  };
}

// Black pixels in column x from y0 to y1 (exclusive).
int blackInColumn(const QImage &image, int x, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) n += image.pixelColor(x, y) == QColor(0, 0, 0);
  return n;
}

TEST_F(ViewEditTest, DeletingAsksFirstThenTakesDevicesWithTheirAlarmsAndGraphsWithTheirAquirers) {
  store();
  start();
  collectRequests();
  config::ConsoleModel &m = config::Model();
  const int32_t device = elementAt({300, 100, 340, 140});
  ASSERT_GE(device, 0);
  ASSERT_EQ(m.Elements.Slot(device)->Runtime->TargetIds, (std::vector<int32_t>{4, 5}));
  ASSERT_NE(canvas_->GraphWindow(1), nullptr);
  ASSERT_NE(canvas_->GraphWindow(2), nullptr);

  // The device by Shift-click on the canvas; graph 1 by Shift-click on its
  // title line, graph 2 on its plot.
  click({320, 120}, Qt::ShiftModifier);
  click({560, 145}, Qt::ShiftModifier);
  click({560, 320}, Qt::ShiftModifier);
  settle();
  ASSERT_TRUE(canvas_->IsSelected(ItemRef::Element(device)));
  ASSERT_TRUE(canvas_->IsSelected(ItemRef::Graph(1)));
  ASSERT_TRUE(canvas_->IsSelected(ItemRef::Graph(2)));

  // Cancel, even with "do not show again" ticked, deletes and stores nothing.
  auto boxes = kttest::answerModals({answer(QMessageBox::Cancel, true)},
                                    [this] { QTest::keyClick(canvas_, Qt::Key_Delete); });
  ASSERT_EQ(boxes, (std::vector<std::string>{"Warning: Workspace items are about to be deleted,<br>press OK to confirm."}));
  EXPECT_FALSE(m.Elements.Slot(device)->IsFree());
  EXPECT_EQ(m.Graphs.Slots[1].GraphID, 1);
  int32_t setting = 0;
  EXPECT_NE(config::ReadSettingDword("MsgBoxDelItems", setting), 0);
  EXPECT_EQ(canvas_->CurrentSelection().Count(), 3u);

  // OK, then Yes (remembered) to the alarms of the device.
  boxes = kttest::answerModals({answer(QMessageBox::Ok, false), answer(QMessageBox::Yes, true)},
                               [this] { QTest::keyClick(canvas_, Qt::Key_Delete); });
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1],
            "Note: There are Alarm/s (2) attached to these Device.<br>Would you like these deleted as well?<br>'Yes' to "
            "delete all Alarms attached.");
  settle();
  EXPECT_EQ(config::ReadSettingDword("MsgBoxDeviceTargetDel", setting), 0);
  EXPECT_EQ(setting, 3);
  EXPECT_TRUE(canvas_->CurrentSelection().Empty());
  EXPECT_TRUE(m.Elements.Slot(device)->IsFree());
  EXPECT_EQ(m.Graphs.Slots[1].GraphID, -1);
  EXPECT_EQ(m.Graphs.Slots[2].GraphID, -1);
  EXPECT_EQ(canvas_->GraphWindow(1), nullptr);
  EXPECT_EQ(canvas_->GraphWindow(2), nullptr);
  EXPECT_NE(canvas_->GraphWindow(0), nullptr);
  // The graphs' and the device's targets are gone from the table and the
  // store; the others stay.
  std::vector<int32_t> left;
  for (const config::TargetRecord &t : m.Targets.Records) left.push_back(t.TargetId);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<int32_t>{0, 3, 6}));
  config::TargetTable stored;
  config::LoadTargetTable(stored);
  EXPECT_EQ(stored.Records.size(), 3u);
  std::vector<int32_t> graphIds;
  for (const config::GraphRecord &g : m.Graphs.Slots)
    if (g.GraphID != -1) graphIds.push_back(g.GraphID);
  EXPECT_EQ(graphIds, (std::vector<int32_t>{0, 3}));
  int32_t band = 0;
  ASSERT_EQ(config::ReadBandGraphId(band), 0);
  EXPECT_EQ(band, -1);

  // What the aquirer app was asked: graph 1 held a copy of target 0, so
  // aquirer 0 is restarted and never stopped; graph 2 held the master of
  // aquirer 1, which is stopped. The device, the graphs and the band's graph
  // are announced.
  const std::vector<Bytes> got = sink_->waitFor(1);
  const Bytes stop0{2, 0, 0, 0, 0}, stop1{2, 1, 0, 0, 0}, restart0{5, 0, 0, 0, 0};
  auto has = [&](const Bytes &b) { return std::find(got.begin(), got.end(), b) != got.end(); };
  EXPECT_TRUE(has(restart0));
  EXPECT_FALSE(has(stop0));
  EXPECT_TRUE(has(stop1));
  EXPECT_TRUE(has(itemDirty(1, device)));
  EXPECT_TRUE(has(itemDirty(0, 1)));
  EXPECT_TRUE(has(itemDirty(0, 2)));
  EXPECT_TRUE(has(itemDirty(6, 0)));
  // Graph 2's aquirer is stopped before its target leaves it.
  const auto firstStop1 = std::find(got.begin(), got.end(), stop1);
  const auto target2Gone = std::find(got.begin(), got.end(), itemDirty(2, 2, 1));
  ASSERT_NE(target2Gone, got.end());
  EXPECT_LT(firstStop1, target2Gone);
}

TEST_F(ViewEditTest, ASelectedGraphShowsItsTrackerAndDragsFromInsideItsWindow) {
  store();
  start();
  collectRequests();
  const QImage before = canvas_->grab().toImage();
  EXPECT_EQ(blackInColumn(before, 480, 20, 120), 0);
  click({560, 25}, Qt::ShiftModifier);  // graph 0's title line
  click({560, 160}, Qt::ShiftModifier);  // graph 1's plot
  settle();
  ASSERT_EQ(canvas_->CurrentSelection().Count(), 2u);
  const QImage selected = canvas_->grab().toImage();
  selected.save(QString(KT_SCREENSHOT_DIR) + "/view_graph_selection.png");
  // The dotted frame runs along the windows' edges, over them; the handles
  // lie outside on the canvas.
  EXPECT_GT(blackInColumn(selected, 480, 20, 120), 20);
  EXPECT_GT(blackInColumn(selected, 639, 140, 240), 20);
  EXPECT_EQ(selected.pixelColor(475, 15), QColor(0, 0, 0));
  // The elements beside the graphs show in their own colours.
  EXPECT_EQ(selected.pixelColor(180, 90), QColor(0xA0, 0xD0, 0xF0));
  EXPECT_EQ(selected.pixelColor(415, 75), QColor(0xFF, 0xFF, 0xE0));

  // A drag from inside graph 1's plot moves both graphs and their windows.
  QWidget *plot = under({560, 190});
  ASSERT_NE(plot, canvas_);
  QTest::mousePress(plot, Qt::LeftButton, {}, plot->mapFrom(canvas_, QPoint(560, 190)));
  QTest::mouseMove(plot, plot->mapFrom(canvas_, QPoint(540, 200)));
  QTest::mouseMove(plot, plot->mapFrom(canvas_, QPoint(520, 210)));
  // While dragging, the moved frame shows over graph 0's plot.
  const QImage dragging = canvas_->grab().toImage();
  dragging.save(QString(KT_SCREENSHOT_DIR) + "/view_graph_drag.png");
  int changed = 0;
  for (int x = 482; x < 598; ++x) changed += dragging.pixelColor(x, 40) != selected.pixelColor(x, 40);
  EXPECT_GT(changed, 30);
  QTest::mouseRelease(plot, Qt::LeftButton, {}, plot->mapFrom(canvas_, QPoint(520, 210)));
  settle();
  config::ConsoleModel &m = config::Model();
  EXPECT_EQ(m.Graphs.Slots[0].Rect, (ElementRect{440, 40, 600, 140}));
  EXPECT_EQ(m.Graphs.Slots[1].Rect, (ElementRect{440, 160, 600, 260}));
  EXPECT_EQ(canvas_->GraphWindow(1)->geometry(), QRect(440, 160, 160, 100));
  EXPECT_EQ(canvas_->FocusedGraph(), 1);
  reg::Key cur;
  ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
  uint32_t left = 0;
  cur.readDword(config::ValueName("Graph", 1, "RectLeft"), left);
  EXPECT_EQ(left, 440u);
  const std::vector<Bytes> got = requests(2);
  EXPECT_NE(std::find(got.begin(), got.end(), itemDirty(0, 1)), got.end());
}

TEST_F(ViewEditTest, AlignCommandsLineTheSelectionUpWithTheFocusedItem) {
  store();
  start();
  collectRequests();
  const int32_t cloud = elementAt({100, 40, 260, 140}), line = elementAt({100, 300, 400, 304}),
                device = elementAt({300, 100, 340, 140});
  click({320, 120});  // focuses the device
  click({180, 90}, Qt::ShiftModifier);
  click({200, 302}, Qt::ShiftModifier);
  click({320, 120}, Qt::ShiftModifier);
  ASSERT_EQ(canvas_->FocusElement(), device);
  ASSERT_EQ(canvas_->CurrentSelection().Count(), 3u);
  ui::SendMsg(view_->Window(), cmd::WmCommand, 33015, 0);  // Align Left
  EXPECT_EQ(stored(cloud), (ElementRect{300, 40, 460, 140}));
  EXPECT_EQ(stored(line), (ElementRect{300, 300, 600, 304}));
  EXPECT_EQ(stored(device), (ElementRect{300, 100, 340, 140}));  // the reference stays
  ui::SendMsg(view_->Window(), cmd::WmCommand, 33020, 0);  // Align Height: not for a horizontal line
  EXPECT_EQ(stored(cloud), (ElementRect{300, 40, 460, 80}));
  EXPECT_EQ(stored(line), (ElementRect{300, 300, 600, 304}));
  EXPECT_EQ(requests(3), (std::vector<Bytes>{itemDirty(1, cloud), itemDirty(1, line), itemDirty(1, cloud)}));
}

TEST_F(ViewEditTest, TheMenuOfASelectedElementIsTheSelectionMenu) {
  store();
  start();
  const int32_t cloud = elementAt({100, 40, 260, 140});
  click({180, 90}, Qt::ShiftModifier);
  ASSERT_TRUE(canvas_->IsSelected(ItemRef::Element(cloud)));
  std::vector<std::string> menus;
  QTimer operatorHand;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (popup == nullptr) return;
    menus.push_back(popup->objectName().toStdString());
    for (QAction *a : popup->actions())
      if (a->data().toInt() == CWorkspace::kSelToggle) popup->setActiveAction(a);
    QTest::keyClick(popup, Qt::Key_Return);
  });
  operatorHand.start(5);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(180, 90), canvas_->mapToGlobal(QPoint(180, 90)));
  QApplication::sendEvent(canvas_, &menuEvent);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !menus.empty(); }, 5000));
  settle();
  EXPECT_EQ(menus, (std::vector<std::string>{"SelectionMenu"}));
  EXPECT_FALSE(canvas_->IsSelected(ItemRef::Element(cloud)));
}

TEST_F(ViewEditTest, AUserWhoMayNotEditNeitherMovesNorDeletesNorEditsText) {
  store();
  start();
  const int32_t cloud = elementAt({100, 40, 260, 140}), text = elementAt({300, 40, 420, 80});
  EditLockFlags = 1;
  click({180, 90}, Qt::ShiftModifier);
  ASSERT_TRUE(canvas_->IsSelected(ItemRef::Element(cloud)));
  drag({180, 90}, {210, 110});
  QTest::keyClick(canvas_, Qt::Key_Left);
  const std::vector<std::string> boxes = kttest::boxesDuring([this] { QTest::keyClick(canvas_, Qt::Key_Delete); });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(config::Model().Elements.Slot(cloud)->Rect, (ElementRect{100, 40, 260, 140}));
  EXPECT_FALSE(config::Model().Elements.Slot(cloud)->IsFree());
  // A click on the text focuses it without an editor.
  click({360, 60});
  settle();
  EXPECT_EQ(canvas_->FocusElement(), text);
  EXPECT_EQ(CHtmlEditor::Current(), nullptr);
  EditLockFlags = 0;
}

// The side bar's Properties tab in the real frame: the operator right-clicks
// the device, chooses "Properties", and the side bar comes up with the
// device's page in front; a click on a graph shows the graph's page.
TEST_F(ViewEditTest, PropertiesOfADeviceAndOfAGraphShowInTheSideBar) {
  store();
  start();
  auto *host = dynamic_cast<CSideBarWindow *>(frame_->SideBar()->widget());
  ASSERT_NE(host, nullptr);
  Panes().Set(Pane::SideBar, host->Window());  // the frame's own side bar again
  frame_->OnCommand(32795);                     // hidden until Properties shows it
  ASSERT_TRUE(frame_->SideBar()->isHidden());
  const int32_t device = elementAt({300, 100, 340, 140});
  ASSERT_GE(device, 0);

  QTimer operatorHand;
  bool chosen = false;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (popup == nullptr) return;
    for (QAction *a : popup->actions())
      if (a->text() == "Properties") popup->setActiveAction(a);
    chosen = popup->activeAction() != nullptr && popup->activeAction()->text() == "Properties";
    QTest::keyClick(popup, Qt::Key_Return);
  });
  operatorHand.start(5);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(320, 120), canvas_->mapToGlobal(QPoint(320, 120)));
  QApplication::sendEvent(canvas_, &menuEvent);
  ASSERT_TRUE(QTest::qWaitFor([&] { return host->Properties()->ShownElement() == device; }, 5000));
  operatorHand.stop();
  settle();
  EXPECT_TRUE(chosen);
  EXPECT_FALSE(frame_->SideBar()->isHidden());
  EXPECT_EQ(host->CurrentTab(), CSideBarWindow::kPropertiesTab);
  CPropertiesGrid *grid = host->Properties();
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  EXPECT_EQ(grid->GetItemInfo(grid->GetRootAt(0))->GetItemText(), "Element");
  EXPECT_EQ(grid->ValueOf(grid->GetRootAt(0)), std::to_string(device));
  ASSERT_NE(grid->FindRow("Type"), nullptr);
  EXPECT_EQ(grid->ValueOf(grid->FindRow("Type")), "Device");
  EXPECT_EQ(grid->ValueOf(grid->FindRow("FQDN")), "localhost");
  // The community shows for editing, but a copy of the grid hides it.
  EXPECT_EQ(grid->ValueOf(grid->FindRow("SNMP Community Name")), "this host");
  const std::string copied = grid->ClipboardText();
  EXPECT_NE(copied.find("SNMP Community Name\t*********\t"), std::string::npos) << copied;
  EXPECT_EQ(copied.find("this host"), std::string::npos);

  QDir().mkpath(KT_SCREENSHOT_DIR);
  QImage shot = host->grab().toImage();
  EXPECT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/properties_device.png"));
  // The grey of the read-only "Type" cell is on the picture.
  bool grey = false;
  for (int y = 0; y < shot.height() && !grey; ++y)
    for (int x = shot.width() / 2; x < shot.width() && !grey; ++x) grey = shot.pixel(x, y) == qRgb(0xC0, 0xC0, 0xC0);
  EXPECT_TRUE(grey);

  // A click on a graph: its page, and MsgRefillProperties builds it again.
  // The graph window selects its graph when it takes the focus, which it
  // gets only in the active window: the frame is active again once the
  // context menu has gone, which a loaded machine may take a while to show.
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  click({560, 30});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->ShownGraph() >= 0; }, 5000));
  settle();
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  EXPECT_EQ(grid->GetItemInfo(grid->GetRootAt(0))->GetItemText(), "Graph");
  ASSERT_NE(grid->FindRow("XScale"), nullptr);
  ui::SendMsg(host->Window(), msg::MsgRefillProperties, 0, 0);
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  EXPECT_EQ(grid->GetItemInfo(grid->GetRootAt(0))->GetItemText(), "Graph");
  EXPECT_TRUE(host->grab().save(QString(KT_SCREENSHOT_DIR) + "/properties_graph.png"));
}


// With nothing selected the Properties tab shows the shown workspace; on a
// graph page the tool bar follows the clicked row: a target group row
// copies, and the copy makes paste possible; Delete takes the target off
// and its group leaves the page when the view's MsgTargetRemoved comes
// back; under the edit lock-down every command is off.
TEST_F(ViewEditTest, ThePropertiesToolBarFollowsThePageAndActsOnTargets) {
  // A background the probe tells from the grid's white.
  store([](config::LayoutContents &c) { c.Workspaces[0].Record.Color = 0x00D0E0F0; });
  start();
  auto *host = dynamic_cast<CSideBarWindow *>(frame_->SideBar()->widget());
  ASSERT_NE(host, nullptr);
  Panes().Set(Pane::SideBar, host->Window());
  frame_->SideBar()->show();
  host->ShowTab(CSideBarWindow::kPropertiesTab);  // the page follows the selection while in front
  CPropertiesGrid *grid = host->Properties();
  ui::SendMsg(host->Window(), msg::MsgSelectionChanged, static_cast<uintptr_t>(-1), -1);
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  EXPECT_EQ(grid->LabelOf(grid->GetRootAt(0)), "Workspace");
  EXPECT_EQ(grid->ValueOf(grid->GetRootAt(0)), canvas_->Title());
  EXPECT_EQ(grid->ValueOf(grid->FindRow("X-Size")), std::to_string(canvas_->CanvasSettings().SizeX));
  for (int id : {32822, 32823, 32824, 32825, 32827}) EXPECT_FALSE(host->CommandAction(id)->isEnabled()) << id;
  // The background colour's cell is painted in the workspace's colour.
  frame_->SideBar()->show();
  settle();
  CPropertiesGrid::CTreeItem *background = grid->FindRow("Background Color");
  ASSERT_NE(background, nullptr);
  const QRect cell = grid->CellRect(grid->GetItemRow(background), 1);
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = grid->grab().toImage();
  EXPECT_TRUE(host->grab().save(QString(KT_SCREENSHOT_DIR) + "/properties_workspace.png"));
  const uint32_t c = canvas_->CanvasSettings().Color;
  EXPECT_EQ(c, 0x00D0E0F0u);
  const QPoint probe = grid->viewport()->mapTo(grid, cell.center());
  EXPECT_EQ(shot.pixel(probe), qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));

  // The page's width typed into its spin: the workspace takes it and stores it.
  CPropertiesGrid::CTreeItem *width = grid->FindRow("X-Size");
  grid->SelectTreeItem(width);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(width), 1).center());
  auto *spin = dynamic_cast<CListSpin *>(grid->CurrentEditor());
  ASSERT_NE(spin, nullptr);
  spin->Field()->selectAll();
  QTest::keyClicks(spin->Field(), "1234");
  QTest::keyClick(spin->Field(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() == nullptr; }, 5000));
  EXPECT_EQ(canvas_->CanvasSettings().SizeX, 1234);
  config::WorkspaceStoreRecord storedWorkspace;
  config::ReadWorkspaceRecord(0, storedWorkspace, 0);
  EXPECT_EQ(storedWorkspace.SizeX, 1234);
  EXPECT_EQ(grid->ValueOf(grid->FindRow("X-Size")), "1234");

  // A graph with targets: its page, add offered while it has fewer than four.
  int32_t graph = -1;
  for (int32_t g = 0; g < config::Model().Graphs.SlotCount() && graph < 0; ++g)
    if (!properties::GraphTargetIds(config::Model(), g).empty()) graph = g;
  ASSERT_GE(graph, 0);
  const config::ElementRect gr = config::Model().Graphs.Slots[size_t(graph)].Rect;
  // The graph window selects its graph as it takes the focus: only in the
  // active window.
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  click({(gr.Left + gr.Right) / 2, gr.Top + 10});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->ShownGraph() == graph; }, 5000));
  settle();
  const std::vector<int32_t> ids = properties::GraphTargetIds(config::Model(), graph);
  EXPECT_EQ(host->CommandAction(32827)->isEnabled(), ids.size() < 4);
  EXPECT_FALSE(host->CommandAction(32822)->isEnabled());
  const int32_t id = ids.front();
  CPropertiesGrid::CTreeItem *group = grid->FindTargetRow(id);
  ASSERT_NE(group, nullptr);
  int row = grid->GetItemRow(group);
  ASSERT_GE(row, 0);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 1).center());
  settle();
  EXPECT_TRUE(host->CommandAction(32822)->isEnabled());
  EXPECT_TRUE(host->CommandAction(32823)->isEnabled());
  EXPECT_TRUE(host->CommandAction(32825)->isEnabled());
  // Copy from the tool bar: the clipboard holds the target, paste is offered.
  QWidget *copyButton = host->TargetToolBar()->widgetForAction(host->CommandAction(32822));
  ASSERT_NE(copyButton, nullptr);
  QTest::mouseClick(copyButton, Qt::LeftButton);
  ASSERT_EQ(config::Model().Clipboard.Count(), 1);
  EXPECT_EQ(config::Model().Clipboard.Entries[0].TargetId, id);
  EXPECT_EQ(host->CommandAction(32824)->isEnabled(), ids.size() < 4);
  // Under the lock-down nothing is offered.
  EditLockFlags = 1;
  ui::SendMsg(host->Window(), msg::MsgRefreshLists, 0, 0);
  for (int cmd : {32822, 32823, 32824, 32825, 32827}) EXPECT_FALSE(host->CommandAction(cmd)->isEnabled()) << cmd;
  // ... and no cell opens its editor by click, double click or Return.
  CPropertiesGrid::CTreeItem *title = grid->FindRow("Title");
  ASSERT_NE(title, nullptr);
  const QPoint titleCell = grid->CellRect(grid->GetItemRow(title), 1).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, titleCell);
  EXPECT_EQ(grid->CurrentEditor(), nullptr);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, titleCell);
  EXPECT_EQ(grid->CurrentEditor(), nullptr);
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(grid->CurrentEditor(), nullptr);
  EditLockFlags = 0;
  ui::SendMsg(host->Window(), msg::MsgRefreshLists, 0, 0);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, titleCell);
  EXPECT_NE(grid->CurrentEditor(), nullptr);
  delete grid->CurrentEditor();
  // Delete from the tool bar, the group row clicked again: the group leaves
  // when the view's message is back.
  EXPECT_FALSE(host->CommandAction(32825)->isEnabled());  // the title row is no group row
  row = grid->GetItemRow(group);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 1).center());
  ASSERT_TRUE(host->CommandAction(32825)->isEnabled());
  QTest::mouseClick(host->TargetToolBar()->widgetForAction(host->CommandAction(32825)), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->FindTargetRow(id) == nullptr; }, 5000));
  int32_t index = -1;
  EXPECT_FALSE(config::TargetIdToIndex(config::Model().Targets, id, index) &&
               config::Model().Targets.Records[size_t(index)].GraphId == graph);
  config::Model().Clipboard.Entries.clear();
  // The first column's width is kept on the console's way out.
  grid->SetColumnWidth(0, 130);
  ui::SaveKeptSettings();
  int32_t kept = 0;
  config::ReadSettingDword("PropColwidth", kept);
  EXPECT_EQ(kept, 130);
}

// The side bar's "All" tab in the real frame: the shown workspace's items
// by category; a device inserted from the Insert menu gets its row; a
// double click on a row scrolls the canvas to the item and focuses it.
// The items tree in the running console: filed under networks at first (no
// stored options), an inserted device appears, a double click goes to an
// item, the option buttons rebuild the tree and the options outlive the
// console.
TEST_F(ViewEditTest, TheItemsTreeListsTheWorkspaceAndGoesToAnItem) {
  store([](config::LayoutContents &c) {
    config::ElementStoreRecord net;
    net.Type = config::kElementLine;
    net.SubType = 1;
    net.IP = "127.0.0.0";
    net.Mask = "255.0.0.0";
    net.Rect = {100, 340, 400, 344};
    c.Elements.push_back(net);
  });
  start();
  auto *host = dynamic_cast<CSideBarWindow *>(frame_->SideBar()->widget());
  ASSERT_NE(host, nullptr);
  Panes().Set(Pane::SideBar, host->Window());  // the frame's own side bar again
  CAllGrid *tree = host->Items();
  ASSERT_NE(tree, nullptr);
  host->ShowTab(CSideBarWindow::kItemsTab);
  EXPECT_EQ(host->CurrentTab(), CSideBarWindow::kItemsTab);
  EXPECT_FALSE(tree->CategoryView());
  EXPECT_FALSE(tree->DotNotation());
  EXPECT_TRUE(host->CommandAction(CAllGrid::kCmdByNetwork)->isChecked());
  EXPECT_TRUE(host->CommandAction(CAllGrid::kCmdSlashNotation)->isChecked());
  const int32_t device = elementAt({300, 100, 340, 140});
  ASSERT_GE(device, 0);
  ASSERT_EQ(tree->RowsOf(device, -1).size(), 1u) << tree->Dump();
  CSuperGridCtrl::CTreeItem *deviceRow = tree->RowsOf(device, -1)[0];
  EXPECT_EQ(tree->GetItemInfo(deviceRow)->GetItemText(), "localhost");
  // (it has a name but no address)
  EXPECT_EQ(tree->GetItemInfo(tree->GetParentItem(deviceRow))->GetItemText(), "Unspecified Devices");
  // The graph target on 127.0.0.1 under the network's "Graph Target".
  EXPECT_NE(tree->Dump().find("2 10 127.0.0.0/8 [E 4]\n3 1 Device\n3 2 Graph Target\n4 2 127.0.0.1("),
            std::string::npos)
      << tree->Dump();

  // Insert Device, a click on an empty place: its row appears (no address
  // yet: under "Unspecified Devices").
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32956));
  settle();
  ASSERT_TRUE(canvas_->InsertMode());
  click({120, 200});
  settle();
  const int32_t inserted = elementAt({120, 200, 205, 285});
  ASSERT_GE(inserted, 0) << tree->Dump();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->RowsOf(inserted, -1).size() == 1; }, 5000)) << tree->Dump();
  CSuperGridCtrl::CTreeItem *row = tree->RowsOf(inserted, -1)[0];
  EXPECT_EQ(tree->GetItemInfo(tree->GetParentItem(row))->GetItemText(), "Unspecified Devices");

  // A double click on the first device's row: the canvas goes to it.
  frame_->SideBar()->show();
  settle();
  deviceRow = tree->RowsOf(device, -1)[0];
  tree->SelectTreeItem(deviceRow);
  const QPoint at = tree->CellRect(tree->GetItemRow(deviceRow), 0).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(QTest::qWaitFor([&] { return canvas_->FocusElement() == device; }, 5000));
  QToolBar *options = host->NetmaskToolBar();
  // On a graph target's row: its graph's window takes the focus.
  const int32_t graph = 3;
  ASSERT_EQ(tree->RowsOf(-1, graph).size(), 1u) << tree->Dump();
  CSuperGridCtrl::CTreeItem *graphRow = tree->RowsOf(-1, graph)[0];
  tree->SelectTreeItem(graphRow);
  const QPoint graphAt = tree->CellRect(tree->GetItemRow(graphRow), 0).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, graphAt);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, graphAt);
  EXPECT_TRUE(QTest::qWaitFor([&] { return canvas_->FocusedGraph() == graph; }, 5000));
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const int32_t network = elementAt({100, 340, 400, 344});
  ASSERT_EQ(tree->RowsOf(network, -1).size(), 1u);
  // The canvas's selection comes back: the graph's target row is selected.
  EXPECT_TRUE(QTest::qWaitFor([&] { return tree->GetSelectedItem() == tree->RowsOf(-1, graph)[0]; }, 5000));
  settle();
  const QImage shot = host->grab().toImage();
  EXPECT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/items_tree_frame_networks.png"));
  // Probed: the network's row shows the blue bracket left of its text, the
  // catch-all row no blue; the graph the canvas focused has its target's
  // row selected (the tree's focus colour); the option buttons stand above
  // the tree.
  auto rowHas = [&](CSuperGridCtrl::CTreeItem *node, QColor colour) {
    return gridtest::RowShowsColour(shot, host, *tree, tree->GetItemRow(node), colour);
  };
  CSuperGridCtrl::CTreeItem *networkRow = tree->RowsOf(network, -1)[0];
  EXPECT_TRUE(rowHas(networkRow, QColor(30, 60, 210)));
  EXPECT_FALSE(rowHas(networkRow, QColor(0xC0, 0, 0)));
  EXPECT_TRUE(rowHas(tree->RowsOf(-1, graph)[0], QColor(0xC0, 0, 0)));
  EXPECT_FALSE(rowHas(tree->GetParentItem(tree->RowsOf(inserted, -1)[0]), QColor(30, 60, 210)));
  EXPECT_LT(options->mapTo(host, QPoint(0, 0)).y(), tree->mapTo(host, QPoint(0, 0)).y());

  // The option buttons: by category, masks dotted; each rebuilds the tree.
  ASSERT_TRUE(options->isVisible());
  QTest::mouseClick(host->CommandButton(CAllGrid::kCmdByCategory), Qt::LeftButton);
  EXPECT_TRUE(tree->CategoryView());
  ASSERT_EQ(tree->RowsOf(device, -1).size(), 1u);
  EXPECT_EQ(tree->GetItemInfo(tree->GetParentItem(tree->RowsOf(device, -1)[0]))->GetItemText(), "Device");
  QTest::mouseClick(host->CommandButton(CAllGrid::kCmdDotNotation), Qt::LeftButton);
  EXPECT_NE(tree->Dump().find("127.0.0.0(255.0.0.0)"), std::string::npos) << tree->Dump();
  EXPECT_TRUE(host->CommandAction(CAllGrid::kCmdDotNotation)->isChecked());
  EXPECT_FALSE(host->CommandAction(CAllGrid::kCmdSlashNotation)->isChecked());
  EXPECT_TRUE(host->grab().save(QString(KT_SCREENSHOT_DIR) + "/items_tree_frame.png"));

  // The console closed: both options are stored, and the side bar of the
  // next start (made as the frame makes it) takes them up again.
  console::CloseMainFrame(frame_);
  int32_t byCategory = -1, dotted = -1;
  EXPECT_EQ(config::ReadSettingDword("AllIsNetList", byCategory), 0);
  EXPECT_EQ(config::ReadSettingDword("AllIsMaskDot", dotted), 0);
  EXPECT_EQ(byCategory, 1);
  EXPECT_EQ(dotted, 1);
  std::unique_ptr<CSideBar> bar(MakeSideBar(nullptr));
  CSideBarWindow *next = bar->BarWindow();
  EXPECT_TRUE(next->Items()->CategoryView());
  EXPECT_TRUE(next->Items()->DotNotation());
  EXPECT_TRUE(next->CommandAction(CAllGrid::kCmdByCategory)->isChecked());
  EXPECT_TRUE(next->CommandAction(CAllGrid::kCmdDotNotation)->isChecked());
}

// An edit in the Properties tab is stored: the operator opens a graph
// target's "History Size" spin, types 450 and presses Return: the record is
// written, the aquirer app hears the item and the restart, and the cell
// shows the stored value; a typed title is stored the same way.
TEST_F(ViewEditTest, AnEditInThePropertiesTabIsStoredAndSignalled) {
  store();
  start();
  auto *host = dynamic_cast<CSideBarWindow *>(frame_->SideBar()->widget());
  ASSERT_NE(host, nullptr);
  Panes().Set(Pane::SideBar, host->Window());
  frame_->SideBar()->show();
  host->ShowTab(CSideBarWindow::kPropertiesTab);  // the page follows the selection while in front
  CPropertiesGrid *grid = host->Properties();
  int32_t graph = -1;
  for (int32_t g = 0; g < config::Model().Graphs.SlotCount() && graph < 0; ++g)
    if (!properties::GraphTargetIds(config::Model(), g).empty()) graph = g;
  ASSERT_GE(graph, 0);
  const config::ElementRect gr = config::Model().Graphs.Slots[size_t(graph)].Rect;
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  click({(gr.Left + gr.Right) / 2, gr.Top + 10});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->ShownGraph() == graph; }, 5000));
  settle();
  collectRequests();
  const int32_t id = properties::GraphTargetIds(config::Model(), graph).front();
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(config::Model().Targets, id, index));
  const int32_t aquirer = config::Model().Targets.Records[size_t(index)].AquirerId;

  CPropertiesGrid::CTreeItem *history = grid->FindTargetFieldRow(id, "History Size");
  ASSERT_NE(history, nullptr);
  grid->SelectTreeItem(history);
  settle();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(history), 1).center());
  auto *spin = dynamic_cast<CListSpin *>(grid->CurrentEditor());
  ASSERT_NE(spin, nullptr);
  spin->Field()->selectAll();
  QTest::keyClicks(spin->Field(), "450");
  QTest::keyClick(spin->Field(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() == nullptr; }, 5000));
  const Bytes restart = {5, uint8_t(aquirer), uint8_t(aquirer >> 8), uint8_t(aquirer >> 16), uint8_t(aquirer >> 24)};
  EXPECT_EQ(requests(2), (std::vector<Bytes>{itemDirty(2, id), restart}));
  config::TargetRecord stored;
  config::ReadTargetRecord(id, stored);
  EXPECT_EQ(stored.HistorySize, 450);
  EXPECT_EQ(grid->ValueOf(grid->FindTargetFieldRow(id, "History Size")), "450");
  EXPECT_EQ(grid->FindTargetFieldRow(id, "History Size"), history);

  CPropertiesGrid::CTreeItem *title = grid->FindTargetFieldRow(id, "Target Title");
  ASSERT_NE(title, nullptr);
  grid->SelectTreeItem(title);  // a click on the selected row's cell edits it
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(title), 1).center());
  auto *edit = qobject_cast<QLineEdit *>(grid->CurrentEditor());
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  QTest::keyClicks(edit, "Load of the CPU");
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() == nullptr; }, 5000));
  EXPECT_EQ(requests(3).back(), itemDirty(2, id));
  config::ReadTargetRecord(id, stored);
  EXPECT_EQ(std::string(config::TextOf(stored.Title)), "Load of the CPU");
  EXPECT_EQ(grid->ValueOf(title), "Load of the CPU");
  // The items tree shows the new title at once.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        bool shown = false;
        for (CSuperGridCtrl::CTreeItem *r : host->Items()->RowsOf(-1, graph))
          shown = shown || host->Items()->GetItemInfo(r)->GetItemText().find(":Load of the CPU)") != std::string::npos;
        return shown;
      },
      5000))
      << host->Items()->Dump();
  EXPECT_TRUE(host->grab().save(QString(KT_SCREENSHOT_DIR) + "/properties_edited.png"));

  // A right click on the target's group row: the grid's menu, "Copy" copies it.
  CPropertiesGrid::CTreeItem *group = grid->FindTargetRow(id);
  ASSERT_NE(group, nullptr);
  const QPoint at = grid->CellRect(grid->GetItemRow(group), 0).center();
  QTest::mousePress(grid->viewport(), Qt::RightButton, {}, at);
  QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, at);
  QTimer operatorHand;
  std::string offered;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (popup == nullptr) return;
    offered.clear();
    for (QAction *a : popup->actions()) {
      offered += a->text().toStdString() + (a->isEnabled() ? "+ " : "- ");
      if (a->text() == "Copy") popup->setActiveAction(a);
    }
    QTest::keyClick(popup, Qt::Key_Return);
  });
  operatorHand.start(5);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid->viewport(), &menuEvent);
  operatorHand.stop();
  EXPECT_EQ(offered, "Copy+ Cut+ Paste- Delete+ Add- ");
  ASSERT_EQ(config::Model().Clipboard.Count(), 1);
  EXPECT_EQ(config::Model().Clipboard.Entries[0].TargetId, id);
  config::Model().Clipboard.Entries.clear();
}


// "Add Action" on a target's "Actions" row opens the action pick sheet: the
// ticked back-end and front-end actions are attached (enabled, each with its
// kind), the target is stored and its group shows them; Cancel attaches nothing.
TEST_F(ViewEditTest, AddActionAttachesTheTickedActionsToTheTarget) {
  store();
  start();
  auto *host = dynamic_cast<CSideBarWindow *>(frame_->SideBar()->widget());
  ASSERT_NE(host, nullptr);
  Panes().Set(Pane::SideBar, host->Window());
  frame_->SideBar()->show();
  host->ShowTab(CSideBarWindow::kPropertiesTab);  // the page follows the selection while in front
  CPropertiesGrid *grid = host->Properties();
  config::ConsoleModel &m = config::Model();
  // One back-end and one front-end action to choose from (the test's own
  // store, not a person's edit).
  std::optional<platform::registry::EditScope> prepared(std::in_place, "The test's actions");
  config::NotificationRecord page;
  page.Name = "page";
  ASSERT_TRUE(config::AddNotificationId(7));
  ASSERT_EQ(config::WriteNotification(7, page), 0);
  config::LoadNotificationList(m.Notifications);
  const int32_t frontIndex = config::AddFrontEndAction(m);
  ASSERT_GE(frontIndex, 0);
  const int32_t frontId = m.NotificGraphics.Entries[size_t(frontIndex)].Id;
  ASSERT_TRUE(prepared->Finish());
  prepared.reset();
  // The local device and its alarm target 4.
  const int32_t device = elementAt({300, 100, 340, 140});
  ASSERT_GE(device, 0);
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  click({320, 120});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->ShownElement() == device; }, 5000));
  settle();
  const int32_t id = 4;
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(m.Targets, id, index));
  const size_t before = m.Targets.Records[size_t(index)].Actions.size();

  // Opens the grid's menu on the target's "Actions" row and chooses "Add Action".
  auto addAction = [&](const std::function<void(QWidget *)> &onSheet) {
    CPropertiesGrid::CTreeItem *actions = grid->FindTargetFieldRow(id, "Actions");
    ASSERT_NE(actions, nullptr);
    grid->SelectTreeItem(actions);
    settle();
    const QPoint at = grid->CellRect(grid->GetItemRow(actions), 0).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
      auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (popup == nullptr) return;
      for (QAction *a : popup->actions())
        if (a->text() == "Add Action") popup->setActiveAction(a);
      kttest::onModal(onSheet);
      QTest::keyClick(popup, Qt::Key_Return);
    });
    operatorHand.start(5);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &menuEvent);
    operatorHand.stop();
  };
  bool ran = false;
  addAction([&](QWidget *w) {
    auto *sheet = dynamic_cast<WizActionSelect *>(w);
    ASSERT_NE(sheet, nullptr);
    ran = true;
    EXPECT_EQ(sheet->windowTitle(), "Add Action");
    EXPECT_EQ(sheet->NextButton()->text(), "Finished");
    EXPECT_FALSE(sheet->BackButton()->isVisible());
    CActionsSelectGrid *picker = sheet->ListPage()->Grid();
    for (CSuperGridCtrl::CTreeItem *row : {picker->FindActionRow(true, 7), picker->FindActionRow(false, frontId)}) {
      ASSERT_NE(row, nullptr);
      QTest::mouseClick(picker->viewport(), Qt::LeftButton, {}, picker->StateIconRect(picker->GetItemRow(row)).center());
      QApplication::processEvents();
    }
    const QImage shot = sheet->grab().toImage();
    EXPECT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/action_pick_wizard.png"));
    // The action names are drawn in the picker.
    const QRect area = picker->viewport()->rect().translated(picker->viewport()->mapTo(sheet, QPoint()));
    int dark = 0;
    for (int x = area.left(); x <= area.right(); ++x)
      for (int y = area.top(); y <= area.bottom(); ++y) dark += qGray(shot.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 30);
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(ran);
  const std::vector<config::TargetNotificationEntry> &list = m.Targets.Records[size_t(index)].Actions;
  ASSERT_EQ(list.size(), before + 2);
  EXPECT_EQ(list[before], (config::TargetNotificationEntry{7, config::kActionBackEnd, 1}));
  EXPECT_EQ(list[before + 1], (config::TargetNotificationEntry{frontId, config::kActionFrontEnd, 1}));
  config::TargetRecord stored;
  config::ReadTargetRecord(id, stored);
  EXPECT_EQ(stored.Actions, list);
  EXPECT_NE(grid->FindTargetFieldRow(id, "Action Name (" + std::to_string(before + 1) + ")"), nullptr)
      << "the group shows the actions";

  // Cancel attaches nothing.
  ran = false;
  addAction([&](QWidget *w) {
    auto *sheet = dynamic_cast<WizActionSelect *>(w);
    ASSERT_NE(sheet, nullptr);
    ran = true;
    CActionsSelectGrid *picker = sheet->ListPage()->Grid();
    QTest::mouseClick(picker->viewport(), Qt::LeftButton, {},
                      picker->StateIconRect(picker->GetItemRow(picker->FindActionRow(true, 7))).center());
    QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(ran);
  EXPECT_EQ(m.Targets.Records[size_t(index)].Actions.size(), before + 2);
}

// Copy and paste of a target between two graphs with the side bar's tool
// bar: the pasted target is a new id on the second graph, stored with the
// copied values; cut takes the copied target off its own graph.
TEST_F(ViewEditTest, TheToolBarCopiesAndPastesATargetBetweenGraphs) {
  store();
  start();
  auto *host = dynamic_cast<CSideBarWindow *>(frame_->SideBar()->widget());
  ASSERT_NE(host, nullptr);
  Panes().Set(Pane::SideBar, host->Window());
  frame_->SideBar()->show();
  host->ShowTab(CSideBarWindow::kPropertiesTab);  // the page follows the selection while in front
  CPropertiesGrid *grid = host->Properties();
  config::ConsoleModel &m = config::Model();
  std::vector<int32_t> graphs;
  for (int32_t g = 0; g < m.Graphs.SlotCount(); ++g)
    if (m.Graphs.Slots[size_t(g)].GraphID != -1 && properties::GraphTargetIds(m, g).size() < 4) graphs.push_back(g);
  ASSERT_GE(graphs.size(), 2u);
  const int32_t from = graphs[0], to = graphs[1];
  ASSERT_FALSE(properties::GraphTargetIds(m, from).empty());
  auto show = [&](int32_t g) {
    const config::ElementRect r = m.Graphs.Slots[size_t(g)].Rect;
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    click({(r.Left + r.Right) / 2, r.Top + 10});
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->ShownGraph() == g; }, 5000));
    settle();
  };
  auto press = [&](int command) {
    ASSERT_TRUE(host->CommandAction(command)->isEnabled()) << command;
    QTest::mouseClick(host->TargetToolBar()->widgetForAction(host->CommandAction(command)), Qt::LeftButton);
  };
  show(from);
  const int32_t id = properties::GraphTargetIds(m, from).front();
  CPropertiesGrid::CTreeItem *group = grid->FindTargetRow(id);
  ASSERT_NE(group, nullptr);
  grid->SelectTreeItem(group);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(group), 1).center());
  press(32823);  // Cut: copied and taken off the first graph
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->FindTargetRow(id) == nullptr; }, 5000));
  config::TargetRecord original = m.Clipboard.Entries.at(0);

  const std::vector<int32_t> before = properties::GraphTargetIds(m, to);
  show(to);
  press(32824);  // Paste onto the second graph
  std::vector<int32_t> after = properties::GraphTargetIds(m, to);
  ASSERT_EQ(after.size(), before.size() + 1);
  int32_t pasted = -1;
  for (int32_t t : after)
    if (std::find(before.begin(), before.end(), t) == before.end()) pasted = t;
  ASSERT_NE(pasted, -1);
  EXPECT_NE(grid->FindTargetRow(pasted), nullptr);  // its group is on the page
  // The store holds the copy under the new id on the second graph, every
  // other value as copied.
  config::TargetRecord stored;
  ASSERT_EQ(config::ReadTargetRecord(pasted, stored), 0);
  EXPECT_EQ(stored.TargetId, pasted);
  EXPECT_EQ(stored.GraphId, to);
  EXPECT_EQ(std::string(config::TextOf(stored.Title)), std::string(config::TextOf(original.Title)));
  EXPECT_EQ(std::string(config::TextOf(stored.Host)), std::string(config::TextOf(original.Host)));
  EXPECT_EQ(stored.SourceType, original.SourceType);
  EXPECT_EQ(stored.RefreshRate, original.RefreshRate);
  EXPECT_EQ(stored.HistorySize, original.HistorySize);
  EXPECT_EQ(stored.Multiplier, original.Multiplier);
  EXPECT_EQ(stored.LineColor, original.LineColor);
  EXPECT_EQ(std::string(config::TextOf(stored.ObjectId)), std::string(config::TextOf(original.ObjectId)));
  EXPECT_EQ(std::string(config::TextOf(stored.CounterPath)), std::string(config::TextOf(original.CounterPath)));
  // The clipboard keeps its copy: a second paste is offered while there is room.
  EXPECT_EQ(m.Clipboard.Count(), 1);
  EXPECT_EQ(host->CommandAction(32824)->isEnabled(), after.size() < 4);
  m.Clipboard.Entries.clear();
}

}  // namespace
}  // namespace console
