// The main frame under the offscreen platform: its menus, tool bars and
// accelerators with their command ids and enabled states for a user with
// and without edit rights, the bar layout across a restart (and a damaged
// one refused), the text and side bar messages, Bar Placement, the track
// recording menu, and - with its view shown - the status bar panes, the
// second start's path, the User Lockdown command and a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFont>
#include <QFontMetrics>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QProgressBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QHelpEvent>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/registry_edits.h"
#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/workspace_store.h"
#include "console/helpers/edit_lock.h"
#include "console/fence/fence_wizards.h"
#include "console/panes/alarm_list_window.h"
#include "console/panes/logs/log_dialog.h"
#include "console/panes/notification_dialog.h"
#include "console/panes/target_list_window.h"
#include "console/services/program_notices.h"
#include "console/services/time_text.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/canvas_tool_bars.h"
#include "console/shell/console_messages.h"
#include "console/shell/ktr_view.h"
#include "console/dialogs/host_shortcuts.h"
#include "console/grids/grid_editors.h"
#include "console/helpers/shortcut_list.h"
#include "console/shell/main_frame.h"
#include "console/shell/others_watch.h"
#include "console/shell/status_pane_bar.h"
#include "console/shell/text_tool_bar.h"
#include "console/tools/dns/dns_tool.h"
#include "console/tools/ping_tool.h"
#include "console/tools/scan_tool.h"
#include "console/tools/snmp/snmp_tool.h"
#include "console/tools/trace_tool.h"
#include "console/wizards/add_wizard.h"
#include "console/wizards/newworkspace/ws_wizard.h"
#include "console/wizards/optimize_wizard.h"
#include "core/sample_value.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/recording_neighbours.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;
namespace ui = platform::ui;
using kttest::boxesDuring;

// Written from the main menu's table: every command of each top-level menu,
// sub-menus included, in order.
const std::vector<std::pair<std::string, std::vector<int32_t>>> kMenus = {
    {"&File",
     {57600, 57601, 57603, 57604, 57607, 57609, 57606, 57616, 33052, 33042, 33043, 33044, 33045, 33046, 33047, 33048,
      33049, 33053, 33041, 33050, 33051, 33054, 33055, 33056, 33057, 57665}},
    {"&Workspace",
     {32777, 32788, 32807, 34073, 34074, 34075, 34110, 32961, 32962, 32963, 33013, 33014, 32793, 32794, 32947, 32892,
      32907, 34085}},
    {"&Edit", {57643, 32789, 32955, 32956, 32957, 32958, 32959, 57635, 57634, 57637, 32953, 32889, 32890, 32891, 32952}},
    {"&Alarms", {32781, 32785, 32897, 34131, 34132}},
    {"A&quirer", {32783, 32772, 32944, 33026, 32945}},
    {"&Tools", {32862, 32775, 32776, 32778, 32906}},
    {"&View",
     {32795, 32796, 32834, 32996, 33001, 32997, 33004, 33000, 32998, 33003, 33021, 34097, 34099, 33002, 32999, 34119,
      59393}},
    {"&Help", {32951, 57664}},
};

struct Bar {
  int32_t resource;
  int32_t viewCommand;
  std::vector<int32_t> buttons;  // without separators
  std::vector<std::pair<int32_t, int>> controls;  // hosted control id, width
  bool needsEditRights;
};
// Written from the tool bar table.
const std::vector<Bar> kBars = {
    {201, 32996, {32881, 32882, 32883, 33011, 33012}, {}, false},
    {203, 32997, {32884, 32885, 32886, 32887, 32888, 32914, 57643, 32789}, {}, true},
    {199, 32998, {32879, 32880}, {}, false},
    {190, 33004, {32861, 32864, 32865, 32866, 32867, 32875}, {}, true},
    {241, 32999, {32862, 32775, 32776, 32778, 32906}, {}, false},
    {264, 33000, {32982, 32983, 32984, 32985, 32986, 32987, 32988}, {}, true},
    {266, 33001, {32977, 32978, 32979, 32980, 32981}, {}, false},
    {268, 33002, {32989, 32990, 32992, 32993, 33026}, {}, false},
    {270, 33003, {32994, 32995}, {}, false},
    {315, 33021, {33017, 33016, 33015, 33018, 33019, 33020, 33022, 33023, 33025}, {}, true},
    {335, 34099, {34062, 34063, 34065}, {{17457, 120}, {17459, 50}, {17458, 50}}, true},
    {337, 34097, {34073, 34074, 34075, 34110}, {{21810, 70}}, false},
    {354, 34119, {34114, 34113}, {{22066, 70}}, false},
};

// Disabled without edit rights: the view's editing commands and the View
// menu's items of the five editing bars.
const std::set<int32_t> kNeedEditRights = {57600, 57601, 32977, 32978, 32794, 32807, 32892, 32777, 32788,
                                           32947, 32982, 32983, 32984, 32986, 32987, 32988, 32890, 32891,
                                           32914, 32785, 32955, 32956, 32957, 32958, 32959, 32997, 33004,
                                           33000, 33021, 34099, 57604, 32793, 32985, 34131, 34132};

std::vector<int32_t> commandsOf(const QMenu *menu) {
  std::vector<int32_t> ids;
  for (QAction *a : menu->actions()) {
    if (a->menu() != nullptr) {
      std::vector<int32_t> sub = commandsOf(a->menu());
      ids.insert(ids.end(), sub.begin(), sub.end());
    } else if (!a->isSeparator()) {
      ids.push_back(a->data().toInt());
    }
  }
  return ids;
}

std::vector<int32_t> buttonsOf(const QToolBar *bar) {
  std::vector<int32_t> ids;
  for (QAction *a : bar->actions())
    if (!a->isSeparator() && a->data().isValid()) ids.push_back(a->data().toInt());
  return ids;
}

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    EditLockFlags = 0;
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
  }
  void TearDown() override {
    for (auto &frame : frames_) CloseMainFrame(frame);
    frames_.clear();
    // The process-wide notices start empty for the next test.
    while (!Notices().Active().empty()) Notices().Clear(Notices().Active().front().Key, "");
    while (!Notices().Ended().empty()) Notices().Dismiss(Notices().Ended().front().Key);
    EditLockFlags = 0;
    config::Model().Workspaces = {};
  }
  // A frame on a new view over `neighbours` (the recording ones when null).
  CMainFrame *makeFrame(ViewNeighbours *neighbours = nullptr) {
    auto *view = new CKTRsdiView(neighbours != nullptr ? *neighbours : neighbours_);
    frames_.push_back(std::make_unique<CMainFrame>(view, "KeltraneTester"));
    return frames_.back().get();
  }
  // Shows `frame` with its view and waits until the view has its
  // workspaces (started and idle), as the console stands once it joined;
  // the commands' states are then refreshed for the view as it now stands
  // (the frame does so every 250 ms).
  void load(CMainFrame *frame) {
    CKTRsdiView *view = frame->View();
    frame->show();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->Started() && !view->Busy(); }, 60000));
    ASSERT_TRUE(view->AcceptsCommand(cmd::FileNew));
    settle();
    frame->UpdateCommands();
  }
  // Closes the frame as the console's close does (the layout is saved).
  void closeFrame(CMainFrame *frame) {
    for (auto &f : frames_)
      if (f.get() == frame) CloseMainFrame(f);
  }
  std::vector<uint8_t> storedBarState() {
    reg::Key key;
    std::vector<uint8_t> data;
    EXPECT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\KeltraneTester", key), reg::Status::Success);
    EXPECT_EQ(key.readBinary("BarState", data), reg::Status::Success);
    return data;
  }
  void storeBarState(const std::vector<uint8_t> &data) {
    reg::Key key;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\KeltraneTester", key), reg::Status::Success);
    ASSERT_EQ(key.writeBinary("BarState", data.data(), static_cast<uint32_t>(data.size())), reg::Status::Success);
  }

  kttest::TestRoot root_;
  kttest::RecordingNeighbours neighbours_;
  std::vector<std::unique_ptr<CMainFrame>> frames_;
};

TEST_F(FrameTest, MenusBarsAndStatesForAnUnlockedAndALockedUser) {
  CMainFrame *frame = makeFrame();
  for (size_t i = 0; i < kMenus.size(); ++i) {
    std::unique_ptr<QMenu> menu(frame->BuildMenu(static_cast<int>(i)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().toStdString(), kMenus[i].first);
    EXPECT_EQ(commandsOf(menu.get()), kMenus[i].second) << kMenus[i].first;
  }
  EXPECT_EQ(frame->BuildMenu(static_cast<int>(kMenus.size())), nullptr);
  {
    // The Edit menu as it opens, for people to look at.
    std::unique_ptr<QMenu> edit(frame->BuildMenu(2));
    emit edit->aboutToShow();
    edit->adjustSize();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    EXPECT_TRUE(edit->grab().save(QString(KT_SCREENSHOT_DIR) + "/console_edit_menu.png"));
  }
  for (const Bar &bar : kBars) {
    QToolBar *tb = frame->ToolBar(bar.resource);
    ASSERT_NE(tb, nullptr) << bar.resource;
    EXPECT_EQ(tb->property("controlId").toInt(), bar.resource);
    EXPECT_EQ(frame->toolBarArea(tb), Qt::TopToolBarArea);
    EXPECT_EQ(tb->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_EQ(buttonsOf(tb), bar.buttons) << bar.resource;
    for (const auto &[id, width] : bar.controls) {
      QWidget *control = tb->findChild<QWidget *>(id == 17458 ? QString("Control%1").arg(id) : QString("Combo%1").arg(id));
      ASSERT_NE(control, nullptr) << id;
      EXPECT_EQ(control->width(), width) << id;
    }
  }
  EXPECT_FALSE(frame->Command(32988)->isVisible());  // Optimize Workspace Size is hidden on its bar
  EXPECT_EQ(frame->SideBar()->windowTitle().toStdString(), "Side Bar");
  EXPECT_EQ(frame->SideBar()->property("controlId").toInt(), 123);
  EXPECT_EQ(frame->dockWidgetArea(frame->SideBar()), Qt::RightDockWidgetArea);
  EXPECT_EQ(frame->BottomBar()->windowTitle().toStdString(), "Bottom Bar");
  EXPECT_EQ(frame->BottomBar()->property("controlId").toInt(), 124);
  EXPECT_EQ(frame->BottomBar()->allowedAreas(), Qt::BottomDockWidgetArea);
  EXPECT_EQ(frame->dockWidgetArea(frame->BottomBar()), Qt::BottomDockWidgetArea);
  // No stored choice: the side bar runs the full height.
  EXPECT_EQ(frame->corner(Qt::BottomRightCorner), Qt::RightDockWidgetArea);

  std::set<int32_t> all;
  for (const auto &menu : kMenus) all.insert(menu.second.begin(), menu.second.end());
  for (const Bar &bar : kBars) all.insert(bar.buttons.begin(), bar.buttons.end());
  // While the console joins, the view has no workspace to act on: every
  // command it carries out is off but User Lockdown, Help Manual and About,
  // and the frame's own (its bars, Exit) are on.
  std::set<int32_t> framesOwn = {32795, 32796, 32879, 32880, 32834, 34113, 34114, 59393,
                                 34062, 34063, 34065, 57665, 57616};
  for (const Bar &bar : kBars) framesOwn.insert(bar.viewCommand);
  frame->UpdateCommands();
  for (int32_t id : all) {
    if (framesOwn.contains(id)) continue;
    EXPECT_EQ(frame->Command(id)->isEnabled(), id == 34085 || id == 32951 || id == 57664)
        << id << " before the view has its workspaces";
  }
  for (const Bar &bar : kBars) EXPECT_TRUE(frame->Command(bar.viewCommand)->isEnabled()) << bar.viewCommand;
  for (int32_t id : {32795, 32796, 32834, 59393, 57665}) EXPECT_TRUE(frame->Command(id)->isEnabled()) << id;

  ASSERT_NO_FATAL_FAILURE(load(frame));
  for (bool locked : {false, true}) {
    EditLockFlags = locked ? 1 : 0;
    frame->UpdateCommands();
    for (int32_t id : all) {
      QAction *action = frame->Command(id);
      ASSERT_NE(action, nullptr) << id;
      if (id == 32988) continue;  // hidden on its bar: never enabled
      if (id == 34062 || id == 34063 || id == 34065) {  // only while a text is edited
        EXPECT_FALSE(action->isEnabled()) << id;
        continue;
      }
      if (id == 34113 || id == 34114) {  // the tracking buttons need a tracked element
        EXPECT_FALSE(action->isEnabled()) << id;
        continue;
      }
      if (id == 57616) {  // "Recent File" greyed: no recent files
        EXPECT_FALSE(action->isEnabled());
        continue;
      }
      if (id == 57643 || id == 32789) {  // Undo and Redo: nothing was done on the shown workspace
        EXPECT_FALSE(action->isEnabled()) << id;
        continue;
      }
      // The canvas commands follow the shown canvas (an empty workspace,
      // nothing selected).
      if (const ViewCommandState state = frame->View()->UpdateCommand(id); state.Decided) {
        EXPECT_EQ(action->isEnabled(), state.Enabled && !(locked && kNeedEditRights.contains(id))) << id;
        continue;
      }
      EXPECT_EQ(action->isEnabled(), !(locked && kNeedEditRights.contains(id))) << id << (locked ? " locked" : "");
    }
    // The next message hides the editing bars of a watch-only user.
    QEvent any(QEvent::User);
    QApplication::sendEvent(frame, &any);
    frame->UpdateCommands();
    for (const Bar &bar : kBars) {
      EXPECT_EQ(frame->ToolBar(bar.resource)->isHidden(), locked && bar.needsEditRights) << bar.resource;
      // Checked while shown; the Text bar's while it is pinned.
      EXPECT_EQ(frame->Command(bar.viewCommand)->isChecked(),
                bar.resource == 335 ? frame->TextToolBarPinned() : !frame->ToolBar(bar.resource)->isHidden())
          << bar.resource;
    }
  }
  // Locked: an editing bar's command does nothing, another bar's toggles.
  frame->OnCommand(32997);
  EXPECT_TRUE(frame->ToolBar(203)->isHidden());
  frame->OnCommand(32999);
  EXPECT_TRUE(frame->ToolBar(241)->isHidden());
  EXPECT_FALSE(frame->Command(32999)->isChecked());
}

TEST_F(FrameTest, RecentFilesFillTheFileMenuOnlyWithEditRights) {
  CMainFrame *frame = makeFrame();
  std::vector<int> opened;
  frame->SetRecentFiles([] { return std::vector<std::string>{"/net/core.ktd", "/net/edge.ktd"}; },
                        [&opened](int index) { opened.push_back(index); });
  auto texts = [](const QMenu *menu) {
    std::vector<std::string> out;
    for (QAction *a : menu->actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
  };
  std::unique_ptr<QMenu> file(frame->BuildMenu(0));
  emit file->aboutToShow();
  std::vector<std::string> shown = texts(file.get());
  auto at = std::find(shown.begin(), shown.end(), "&1 /net/core.ktd");
  ASSERT_NE(at, shown.end());
  EXPECT_EQ(*(at - 1), "-");
  EXPECT_EQ(*(at + 1), "&2 /net/edge.ktd");
  EXPECT_EQ(*(at + 2), "-");
  frame->Command(57617)->trigger();
  EXPECT_EQ(opened, std::vector<int>{1});

  EditLockFlags = 1;
  std::unique_ptr<QMenu> locked(frame->BuildMenu(0));
  const size_t before = locked->actions().size();
  emit locked->aboutToShow();
  shown = texts(locked.get());
  EXPECT_EQ(locked->actions().size(), before - 2);  // the entry and the separator above it
  auto isRecent = [](const std::string &t) { return t.find(".ktd") != std::string::npos || t == "Recent File"; };
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(), isRecent), 0);
  auto twoSeparators = [](const std::string &a, const std::string &b) { return a == "-" && b == "-"; };
  EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end(), twoSeparators), shown.end());
  frame->OnCommand(57616);
  EXPECT_EQ(opened, std::vector<int>{1});
}

TEST_F(FrameTest, BarLayoutSurvivesARestartAndADamagedOneIsRefused) {
  CMainFrame *first = makeFrame();
  first->OnCommand(32999);  // Tools bar off
  first->OnCommand(32796);  // bottom bar off
  first->addDockWidget(Qt::LeftDockWidgetArea, first->SideBar());
  first->OnCommand(34099);  // Text bar unpinned and hidden
  closeFrame(first);
  const std::vector<uint8_t> saved = storedBarState();

  CMainFrame *second = makeFrame();
  EXPECT_TRUE(second->VerifyBarState("BarState"));
  EXPECT_TRUE(second->ToolBar(241)->isHidden());
  EXPECT_TRUE(second->BottomBar()->isHidden());
  EXPECT_FALSE(second->ToolBar(266)->isHidden());
  EXPECT_EQ(second->dockWidgetArea(second->SideBar()), Qt::LeftDockWidgetArea);
  EXPECT_TRUE(second->ToolBar(335)->isHidden());
  EXPECT_FALSE(second->TextToolBarPinned());
  closeFrame(second);

  auto expectDefaults = [this](const char *what) {
    CMainFrame *f = makeFrame();
    EXPECT_FALSE(f->ToolBar(241)->isHidden()) << what;
    EXPECT_FALSE(f->BottomBar()->isHidden()) << what;
    EXPECT_EQ(f->dockWidgetArea(f->SideBar()), Qt::RightDockWidgetArea) << what;
    EXPECT_TRUE(f->TextToolBarPinned()) << what;
    frames_.clear();  // not closed: the damaged value stays for the check
  };
  // A layout naming a bar this frame does not have is refused as a whole.
  std::vector<uint8_t> renamed = saved;
  const std::string tools = "ToolBar241";
  auto at = std::search(renamed.begin(), renamed.end(), tools.begin(), tools.end());
  ASSERT_NE(at, renamed.end());
  std::copy_n(std::string("ToolBar999").begin(), tools.size(), at);
  storeBarState(renamed);
  expectDefaults("unknown bar");
  // Damaged layout data: refused, the defaults stay.
  std::vector<uint8_t> damaged = saved;
  for (size_t i = damaged.size() - 40; i < damaged.size(); ++i) damaged[i] ^= 0x5A;
  damaged.resize(damaged.size() - 7);
  storeBarState(damaged);
  expectDefaults("damaged");
  storeBarState({'K', 'T', 'B', 'S', 0xFF, 0xFF});
  expectDefaults("cut short");

  // A watch-only user: the restored layout shows the editing bars, the next
  // message hides them again.
  storeBarState(saved);
  EditLockFlags = 1;
  CMainFrame *locked = makeFrame();
  settle();
  for (int32_t resource : {203, 190, 264, 315, 335}) EXPECT_TRUE(locked->ToolBar(resource)->isHidden()) << resource;
  EXPECT_FALSE(locked->ToolBar(201)->isHidden());
}

// The side bar's width is kept, after a restart as the same share of the
// frame: the default one, and one the person dragged on the separator beside
// it.
TEST_F(FrameTest, TheSideBarKeepsTheWidthThePersonDraggedAfterARestart) {
  const auto still = [](CMainFrame *frame) {
    int last = -1, same = 0;
    for (int waited = 0; waited < 15000 && same < 10; waited += 50) {
      QTest::qWait(50);
      same = frame->SideBar()->width() == last ? same + 1 : 0;
      last = frame->SideBar()->width();
    }
    return last;
  };
  const auto storedShare = [] {
    reg::Key key;
    uint32_t share = 0;
    if (reg::openKey(reg::Hive::User, "SOFTWARE\\KeltraneTester", key) != reg::Status::Success ||
        key.readDword("SideBarShare", share) != reg::Status::Success)
      return -1;
    return static_cast<int>(share);
  };
  // Each frame shown as the console shows it (the side bar's width needs no
  // view that joined).
  CMainFrame *first = makeFrame();
  first->show();
  const int before = still(first), firstWidth = first->width();
  closeFrame(first);
  EXPECT_NEAR(storedShare(), 10000 * before / firstWidth, 2);

  CMainFrame *second = makeFrame();
  second->show();
  EXPECT_EQ(still(second), before);
  // The separator left of the side bar dragged 60 pixels left, through the
  // frame's window as the window system hands a hand's moves on.
  const QRect side = second->SideBar()->geometry();
  const QPoint from(side.left() - 2, side.center().y());
  ASSERT_EQ(second->childAt(from), nullptr);
  QWindow *window = second->windowHandle();
  QTest::mouseMove(window, from);
  QTest::mousePress(window, Qt::LeftButton, {}, from);
  for (int i = 1; i <= 6; ++i) QTest::mouseMove(window, from - QPoint(10 * i, 0));
  QTest::mouseRelease(window, Qt::LeftButton, {}, from - QPoint(60, 0));
  const int dragged = still(second), frameWidth = second->width();
  ASSERT_GT(dragged, before + 40);
  closeFrame(second);
  EXPECT_NEAR(storedShare(), 10000 * dragged / frameWidth, 2);

  CMainFrame *third = makeFrame();
  third->show();
  EXPECT_NEAR(still(third), dragged * third->width() / frameWidth, 3);
}

TEST_F(FrameTest, TextToolBarUndoRedoAndTheSideBarFollowTheirMessages) {
  CMainFrame *frame = makeFrame();
  ASSERT_NO_FATAL_FAILURE(load(frame));
  const ui::WindowHandle w = frame->Window();
  QToolBar *text = frame->ToolBar(335);
  ASSERT_TRUE(frame->TextToolBarPinned());  // visible when the frame was made
  ui::SendMsg(w, msg::MsgShowTextToolBar, 0, 0);
  EXPECT_FALSE(text->isHidden());  // pinned: the editor's end leaves it
  frame->OnCommand(34099);
  EXPECT_FALSE(frame->TextToolBarPinned());
  EXPECT_TRUE(text->isHidden());
  ui::SendMsg(w, msg::MsgShowTextToolBar, 0, 1);
  EXPECT_FALSE(text->isHidden());
  ui::SendMsg(w, msg::MsgShowTextToolBar, 0, 0);
  EXPECT_TRUE(text->isHidden());

  // Undo and Redo follow the shown canvas's answer; without one they stay.
  QObject canvas;
  const ui::WindowHandle canvasWindow = ui::registerWindow(&canvas, [](ui::WindowMessage &m) {
    return m.number() == msg::MsgQueryUndoRedo && m.lParam() == 0 ? intptr_t{1} : intptr_t{0};
  });
  config::WorkspaceTable &ws = config::Model().Workspaces;
  const ui::WindowHandle viewsCanvas = ws.ShownCanvasWindow;
  ws.ShownCanvasWindow = canvasWindow;
  frame->UpdateCommands();
  EXPECT_TRUE(frame->Command(57643)->isEnabled());
  EXPECT_FALSE(frame->Command(32789)->isEnabled());
  ui::unregisterWindow(canvasWindow);
  frame->UpdateCommands();
  EXPECT_TRUE(frame->Command(57643)->isEnabled());
  EXPECT_FALSE(frame->Command(32789)->isEnabled());
  ws.ShownCanvasWindow = viewsCanvas;

  frame->OnCommand(32795);
  EXPECT_TRUE(frame->SideBar()->isHidden());
  EXPECT_FALSE(frame->Command(32795)->isChecked());
  ui::SendMsg(w, msg::MsgShowSideBar, 0, 0);
  EXPECT_FALSE(frame->SideBar()->isHidden());
  frame->UpdateCommands();
  EXPECT_TRUE(frame->Command(32795)->isChecked());
  EXPECT_TRUE(frame->Command(32879)->isChecked());
}

TEST_F(FrameTest, TextToolBarDrivesTheOpenTextEditor) {
  CMainFrame *frame = makeFrame();
  QToolBar *text = frame->ToolBar(335);
  frame->OnCommand(34099);  // unpinned: the editor shows and hides it
  ASSERT_TRUE(text->isHidden());
  auto *face = text->findChild<QComboBox *>("Combo17457");
  auto *size = text->findChild<QComboBox *>("Combo17459");
  auto *picker = text->findChild<QToolButton *>("Control17458");
  ASSERT_TRUE(face && size && picker);
  frame->UpdateCommands();
  EXPECT_FALSE(face->isEnabled());
  EXPECT_FALSE(size->isEnabled());
  EXPECT_FALSE(picker->isEnabled());
  EXPECT_FALSE(frame->Command(34062)->isEnabled());

  config::ConsoleModel model;
  const int32_t index = model.Elements.AllocElementSlot();
  config::ElementSlot &slot = *model.Elements.Slot(index);
  slot.Type = config::kElementText;
  slot.Workspace = 1;
  slot.Rect = {10, 10, 200, 60};
  slot.FillColor = 0x00FFFFFF;
  slot.DetailText = "plain words";
  model.Elements.CommitElement(index, 0);
  canvas::CanvasState state;
  CWorkspace canvas(1, nullptr, model, state);
  canvas.resize(300, 200);
  canvas.show();
  CHtmlEditor *editor = canvas.OpenTextEditor(index);
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(text->isHidden());
  frame->UpdateCommands();
  EXPECT_TRUE(face->isEnabled());
  EXPECT_TRUE(picker->isEnabled());
  EXPECT_TRUE(frame->Command(34062)->isEnabled());

  editor->SelectAll();
  if (face->findText("Courier New") < 0) face->addItem("Courier New");
  emit face->activated(face->findText("Courier New"));
  emit size->activated(size->findText("12"));
  // Red from the palette: red first, blue last.
  auto *red = picker->menu()->findChild<QToolButton *>("Swatch#ff0000");
  ASSERT_NE(red, nullptr);
  red->click();
  EXPECT_EQ(shell::PickerColour(picker), QColor(255, 0, 0));
  frame->OnCommand(34062);
  const std::string marked = editor->Text();
  EXPECT_NE(marked.find("face=\"Courier New\""), std::string::npos) << marked;
  EXPECT_NE(marked.find("size=12"), std::string::npos) << marked;
  EXPECT_NE(marked.find("color=#FF0000"), std::string::npos) << marked;
  EXPECT_NE(marked.find("<b>plain words</b>"), std::string::npos) << marked;
  EXPECT_TRUE(canvas::HtmlTagsBalanced(marked));
  frame->UpdateCommands();
  EXPECT_TRUE(frame->Command(34062)->isChecked());
  EXPECT_FALSE(frame->Command(34063)->isChecked());

  canvas.CloseTextEditor();
  EXPECT_TRUE(text->isHidden());
  frame->UpdateCommands();
  EXPECT_FALSE(face->isEnabled());
  EXPECT_EQ(model.Elements.Slot(index)->DetailText, marked);
}

TEST_F(FrameTest, BarPlacementStoresTheOtherChoiceOnlyOnOk) {
  CMainFrame *frame = makeFrame();
  std::string asked;
  auto answer = [&asked](QMessageBox::StandardButton button) {
    kttest::onModal([&asked, button](QWidget *w) {
      auto *box = qobject_cast<QMessageBox *>(w);
      ASSERT_NE(box, nullptr);
      asked = box->text().toStdString();
      box->button(button)->click();
    });
  };
  answer(QMessageBox::Cancel);
  frame->OnCommand(32834);
  EXPECT_NE(asked.find("The next launch will place the side bar above the bottom bar."), std::string::npos);
  EXPECT_EQ(config::ReadFullSideBar(), 1);
  answer(QMessageBox::Ok);
  frame->OnCommand(32834);
  EXPECT_EQ(config::ReadFullSideBar(), 0);
  EXPECT_EQ(frame->corner(Qt::BottomRightCorner), Qt::RightDockWidgetArea);  // not before a restart
  answer(QMessageBox::Ok);
  frame->OnCommand(32834);
  EXPECT_NE(asked.find("The next launch will make the side bar the full height."), std::string::npos);
  EXPECT_EQ(config::ReadFullSideBar(), 1);

  {
    platform::registry::EditScope prepared("The test's setting");  // the test's own store
    config::WriteFullSideBar(0);
    ASSERT_TRUE(prepared.Finish());
  }
  CMainFrame *next = makeFrame();
  EXPECT_EQ(next->corner(Qt::BottomRightCorner), Qt::BottomDockWidgetArea);
  EXPECT_EQ(next->corner(Qt::BottomLeftCorner), Qt::BottomDockWidgetArea);
}

TEST_F(FrameTest, TrackRecordingMenuShowsAndInvertsTheShownWorkspacesBits) {
  CMainFrame *frame = makeFrame();
  config::WorkspaceTable &ws = config::Model().Workspaces;
  ws.Entries.assign(1, config::WorkspaceEntry{});
  ws.ShownIndex = 0;
  ws.Entries[0].TrackerBar.DisplayBits = 0;
  std::unique_ptr<QMenu> menu(frame->BuildTrackRecordingMenu(0));
  std::vector<std::string> texts;
  for (QAction *a : menu->actions()) {
    texts.push_back(a->text().toStdString());
    EXPECT_TRUE(a->isCheckable());
    EXPECT_FALSE(a->isChecked());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Active", "5 Min", "30 Min", "3 Hour", "18 Hour"}));
  EXPECT_EQ(menu->actions()[2]->data().toInt(), 34123);

  // The operator picks "30 Min" from the pop-up under the Tracker bar's button.
  QTimer picker;
  QObject::connect(&picker, &QTimer::timeout, [&picker] {
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (popup == nullptr || !popup->isVisible()) return;
    picker.stop();
    popup->setActiveAction(popup->actions()[2]);
    QTest::keyClick(popup, Qt::Key_Return);
  });
  picker.start(10);
  frame->OnCommand(34114);
  EXPECT_FALSE(picker.isActive());
  EXPECT_EQ(ws.Entries[0].TrackerBar.DisplayBits, 0x04);
  menu.reset(frame->BuildTrackRecordingMenu(ws.Entries[0].TrackerBar.DisplayBits));
  EXPECT_TRUE(menu->actions()[2]->isChecked());
  EXPECT_FALSE(menu->actions()[1]->isChecked());
  frame->ToggleTrackRecordingMode(2);
  EXPECT_EQ(ws.Entries[0].TrackerBar.DisplayBits, 0x00);

  frame->OnCommand(34113);
  EXPECT_EQ(ws.Entries[0].TrackerBar.HideUntracked, 1);
  frame->OnCommand(34113);
  EXPECT_EQ(ws.Entries[0].TrackerBar.HideUntracked, 0);
}

// The frame shown with its view: workspace 3 is calibrated as a map (1
// pixel per minute of arc: 0 degrees longitude at x 100, increasing
// eastward; 0 degrees latitude at y 700, increasing northward), workspace 5
// is not.
class ShownFrameTest : public FrameTest {
 protected:
  void storeWorkspaces() {
    config::WorkspaceStoreRecord map;
    config::SetText(map.Title, "Map");
    map.Color = 0x00E0F0E0;
    map.Scale = map.ScaleOld = 1.0;
    map.ScaleType = 1;  // a fixed zoom
    map.SizeX = 1100;
    map.SizeY = 560;
    map.MapRef[0].PointX = 100;
    map.MapRef[0].PointY = 100;
    PackCoordinate(0.0, 1000.0, map.MapRef[0].Coord);  // 0 degrees E, 10 degrees N
    map.MapRef[1].PointX = 700;
    map.MapRef[1].PointY = 400;
    PackCoordinate(1000.0, 500.0, map.MapRef[1].Coord);  // 10 degrees E, 5 degrees N
    ASSERT_EQ(config::WriteWorkspaceRecord(3, map, 0), 0);
    config::WorkspaceStoreRecord plain;
    config::SetText(plain.Title, "Plain");
    plain.Scale = plain.ScaleOld = 1.0;
    ASSERT_EQ(config::WriteWorkspaceRecord(5, plain, 0), 0);
    ASSERT_EQ(config::WriteWorkspaceList({3, 5}), reg::Status::Success);
  }
  void show(ViewNeighbours *neighbours = nullptr) {
    frame_ = makeFrame(neighbours);
    view_ = frame_->View();
    frame_->resize(1400, 820);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view_->Started() && !view_->Busy(); }, 60000));
    settle();
  }
  CMainFrame *frame_ = nullptr;
  CKTRsdiView *view_ = nullptr;
  AppNeighbours app_;  // the console's own, for a frame shown on them (outlives the frames)
};

// While no program polls, the status bar's notice says so in white on red
// beside the panes, every tab's mark turns red, and both go when it is
// taken down.
TEST_F(ShownFrameTest, APollingNoticeShowsOnTheStatusBarAndTheTabsUntilItIsTakenDown) {
  storeWorkspaces();
  show();
  StatusPaneBar *bar = FrameStatusBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Notice(), "");
  const std::string text = PollingStoppedText(2, 1'765'000'000);
  Notices().Raise(kPollingNoticeKey, text, 1'765'000'000);
  view_->UpdateTabModeImages();
  settle();
  EXPECT_TRUE(view_->PollingLost());
  EXPECT_EQ(bar->Notice(), text);
  // Step texts and menu hints use the text pane and leave the notice shown.
  bar->SetText("Loading workspace 3");
  EXPECT_EQ(bar->Notice(), text);
  // The panes keep their places beside it.
  EXPECT_EQ(bar->PaneIndex(50484), 4);
  frame_->repaint();
  const QImage shot = frame_->grab().toImage();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/console_polling_notice.png"));
  QWidget *pane = bar->NoticePane();
  const QRect at(pane->mapTo(frame_, QPoint(0, 0)), pane->size());
  int red = 0, white = 0;
  for (int y = at.top(); y <= at.bottom(); ++y)
    for (int x = at.left(); x <= at.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      red += c == QColor(0xC8, 0, 0);
      white += c == QColor(255, 255, 255);
    }
  EXPECT_GT(red, at.width() * at.height() / 2);
  EXPECT_GT(white, 20);  // its text
  for (int i = 0; i < view_->Tabs()->count(); ++i) {
    QWidget *mark = view_->Tabs()->tabButton(i, QTabBar::RightSide);
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->property("polled").toBool()) << i;
    const QImage image = mark->grab().toImage();
    EXPECT_EQ(image.pixelColor(7, 2), QColor(200, 0, 0)) << i;
  }

  EXPECT_TRUE(Notices().Clear(kPollingNoticeKey, "Polling resumed"));
  view_->UpdateTabModeImages();
  settle();
  EXPECT_FALSE(view_->PollingLost());
  EXPECT_EQ(bar->Notice(), "");
  EXPECT_EQ(bar->EndedNotice(), text + "  ->  Polling resumed");
  for (int i = 0; i < view_->Tabs()->count(); ++i)
    EXPECT_TRUE(view_->Tabs()->tabButton(i, QTabBar::RightSide)->property("polled").toBool()) << i;
}

// The pixels of `colour` in the frame's status bar.
int barPixels(StatusPaneBar *bar, const QColor &colour) {
  const QImage image = bar->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
  return n;
}

// A window 1024 pixels wide shows every notice whole, one a row: an
// outage that is up (red), an outage that is over (grey) and its recovery
// (green), each text measured in the pane's font within its row, and the
// window keeps its width. On a narrower window a piece too long wraps and
// still reads whole above the row of panes, whose "Ready" stays whole; the
// tooltip holds every piece, and a click on the recovery puts the ended
// pair away.
TEST_F(ShownFrameTest, NoticesReadWholeAt1024PixelsOneARowAndNeverWidenTheWindow) {
  storeWorkspaces();
  show();
  frame_->resize(1024, 720);
  settle();
  ASSERT_EQ(frame_->width(), 1024);
  StatusPaneBar *bar = FrameStatusBar();
  const int64_t since = 1'765'000'000;
  const std::string stopped = PollingStoppedText(2, since);
  const std::string resumed = PollingResumedText(1, true, since + 1, 2, since);
  const std::string agent = AgentGoneText("agent-7 (127.0.0.1)", since);
  Notices().Raise(kPollingNoticeKey, stopped, since);
  Notices().Raise("agent:1", agent, since);
  Notices().Clear(kPollingNoticeKey, resumed);
  settle();
  EXPECT_EQ(frame_->width(), 1024);
  EXPECT_LE(frame_->minimumSizeHint().width(), 1024);
  // The pane stays inside the bar, beside the lock-key panes.
  QWidget *pane = bar->NoticePane();
  ASSERT_TRUE(pane->isVisible());
  EXPECT_LE(pane->mapTo(bar, QPoint(pane->width(), 0)).x(), bar->width());
  const std::string whole[] = {agent, stopped, resumed};
  EXPECT_EQ(bar->ShownNoticeTexts(), std::vector<std::string>(std::begin(whole), std::end(whole)));
  const std::vector<StatusPaneBar::NoticeFit> fits = bar->NoticeFits();
  ASSERT_EQ(fits.size(), 3u);
  const QFontMetrics fm = pane->fontMetrics();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fits[i].Text, whole[i]);
    EXPECT_EQ(fits[i].Width, fm.horizontalAdvance(QString::fromStdString(whole[i])));
    EXPECT_LE(fits[i].Width, fits[i].Room) << whole[i];
    EXPECT_LE(fits[i].Room, pane->width());
  }
  // Red for the outage that is up only; the one that is over is grey.
  const int rowHeight = pane->height() / 3;
  EXPECT_GT(barPixels(bar, QColor(0xC8, 0, 0)), pane->width() * rowHeight / 2);
  EXPECT_LT(barPixels(bar, QColor(0xC8, 0, 0)), pane->width() * rowHeight + 1);
  EXPECT_GT(barPixels(bar, QColor(0x5A, 0x5A, 0x5A)), pane->width() * rowHeight / 2);
  EXPECT_GT(barPixels(bar, QColor(0, 0x78, 0x28)), pane->width() * rowHeight / 2);
  frame_->repaint();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  ASSERT_TRUE(frame_->grab().save(QString(KT_SCREENSHOT_DIR) + "/console_notices_1024.png"));

  // Narrower, a piece too long for a row wraps onto further rows and still
  // reads whole (no ellipsis); the strip lies above the row of panes, so the
  // text pane's "Ready" and the lock keys beside it stay whole and uncovered.
  bar->SetText("Ready");
  frame_->resize(640, 720);
  settle();
  EXPECT_EQ(frame_->width(), 640);
  EXPECT_EQ(bar->ShownNoticeTexts(), std::vector<std::string>(std::begin(whole), std::end(whole)));
  const std::vector<StatusPaneBar::NoticeFit> narrow = bar->NoticeFits();
  ASSERT_EQ(narrow.size(), 3u);
  EXPECT_GT(narrow[0].Rows + narrow[1].Rows + narrow[2].Rows, 3);
  for (const StatusPaneBar::NoticeFit &f : narrow) EXPECT_LE(f.Width, f.Room) << f.Text;
  EXPECT_EQ(pane->width(), bar->width());
  EXPECT_GE(pane->height(), (narrow[0].Rows + narrow[1].Rows + narrow[2].Rows) * pane->fontMetrics().height());
  for (const char *name : {"Pane59137", "Pane59138", "Pane59139"}) {
    auto *lock = bar->findChild<QLabel *>(name);
    ASSERT_NE(lock, nullptr) << name;
    EXPECT_GE(lock->y(), pane->y() + pane->height()) << name;
    EXPECT_LE(lock->mapTo(bar, QPoint(lock->width(), 0)).x(), bar->width()) << name;
  }
  // The text pane's row below the strip shows "Ready" in the window text's
  // colour: dark pixels there, left of the first lock key.
  {
    const QImage image = bar->grab().toImage();
    const int first = bar->findChild<QLabel *>("Pane59137")->x();
    const QFontMetrics fm = bar->fontMetrics();
    EXPECT_LT(fm.horizontalAdvance("Ready") + 6, first);
    int dark = 0;
    for (int y = pane->height(); y < image.height(); ++y)
      for (int x = 0; x < first; ++x) dark += image.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 10);
  }
  ASSERT_TRUE(frame_->grab().save(QString(KT_SCREENSHOT_DIR) + "/console_notices_640.png"));
  const QPoint at = pane->rect().center();
  QTest::mouseMove(pane, at);
  QHelpEvent help(QEvent::ToolTip, at, pane->mapToGlobal(at));
  QApplication::sendEvent(pane, &help);
  ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
  EXPECT_EQ(QToolTip::text().toStdString(), agent + "\n" + stopped + "\n" + resumed);
  QToolTip::hideText();

  // A click on the outage that is up (the first row) leaves it; one on the
  // ended pair's recovery (the last row) puts the pair away.
  QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(5, 2));
  settle();
  EXPECT_EQ(Notices().Ended().size(), 1u);
  QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(5, pane->height() - 2));
  settle();
  EXPECT_TRUE(Notices().Ended().empty());
  EXPECT_EQ(bar->ShownNoticeTexts().size(), 1u);
  EXPECT_EQ(barPixels(bar, QColor(0, 0x78, 0x28)), 0);
  EXPECT_EQ(frame_->width(), 640);
}

TEST_F(ShownFrameTest, StatusPanesPathHandOffLockdownCommandAndScreenshot) {
  storeWorkspaces();
  show();
  StatusPaneBar *bar = FrameStatusBar();
  ASSERT_EQ(bar, frame_->StatusBar());
  // The text pane, the lock keys and - the map is shown - the position pane at the end.
  ASSERT_EQ(bar->PaneCount(), 5);
  EXPECT_EQ(bar->PaneIndex(50484), 4);

  // Progress: added at index 1 with its range; a second one is refused once.
  EXPECT_TRUE(boxesDuring([this] { view_->ShowProgressPane(1, 10); }).empty());
  EXPECT_EQ(bar->PaneIndex(23421), 1);
  ASSERT_NE(view_->ProgressControl(), nullptr);
  EXPECT_EQ(view_->ProgressControl()->maximum(), 10);
  EXPECT_EQ(view_->ProgressControl()->value(), 0);
  EXPECT_EQ(view_->ProgressControl()->width(), 100);
  EXPECT_EQ(boxesDuring([this] { view_->ShowProgressPane(1, 10); }),
            (std::vector<std::string>{"Keltrane: Pane index out of range\nor pane with same ID already exists in the status bar"}));
  bar->SetText("Loading workspace 3");
  EXPECT_TRUE(boxesDuring([this] { view_->RemoveStatusPane(1); }).empty());
  EXPECT_EQ(bar->Text(), "Ready.");
  EXPECT_EQ(bar->PaneIndex(23421), -1);
  EXPECT_EQ(boxesDuring([this] { view_->RemoveStatusPane(40); }),
            (std::vector<std::string>{"Keltrane: Pane 40 was not found in the status bar \nor must be at least one of them."}));
  view_->ShowAnimationPane(1);
  EXPECT_EQ(bar->PaneIndex(17698), 1);
  EXPECT_EQ(bar->PaneControl(17698)->width(), 16);
  view_->RemoveStatusPane(1);
  EXPECT_EQ(bar->PaneCount(), 5);

  // The calibrated workspace is shown: the position pane comes at the end.
  EXPECT_TRUE(view_->PositionPaneShown());
  EXPECT_EQ(bar->PaneIndex(50484), bar->PaneCount() - 1);
  ASSERT_NE(view_->PositionControl(), nullptr);
  EXPECT_EQ(view_->PositionControl()->text().toStdString(), "0,0");
  CWorkspace *canvas = view_->Canvas(0);
  view_->UpdateCursorPositionAt(canvas->mapToGlobal(QPoint(250, 160)));
  EXPECT_EQ(view_->PositionControl()->text().toStdString(), "  09 00.000 N / 002 30.000 E");
  view_->UpdateCursorPositionAt(canvas->mapToGlobal(QPoint(-5, 160)));  // outside: kept
  EXPECT_EQ(view_->PositionControl()->text().toStdString(), "  09 00.000 N / 002 30.000 E");

  // The frame with its bars, as a person sees it.
  frame_->repaint();
  QImage shot = frame_->grab().toImage();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/console_main_frame.png"));
  // The side bar runs from under the tool bars down to the status bar.
  const QRect side = frame_->SideBar()->geometry(), bottom = frame_->BottomBar()->geometry();
  EXPECT_GE(side.bottom(), bottom.bottom());
  EXPECT_LE(bottom.right(), side.left());
  EXPECT_LE(side.top(), frame_->centralWidget()->geometry().top());
  // A tool bar button's image and the canvas's colour are on the picture.
  QToolBar *file = frame_->ToolBar(266);
  QWidget *newButton = file->widgetForAction(frame_->Command(32977));
  ASSERT_NE(newButton, nullptr);
  const QPoint iconAt = newButton->mapTo(frame_, newButton->rect().center());
  EXPECT_NE(shot.pixelColor(iconAt), shot.pixelColor(file->mapTo(frame_, QPoint(1, file->height() - 2))));
  EXPECT_EQ(shot.pixelColor(canvas->mapTo(frame_, QPoint(400, 300))), QColor(0xE0, 0xF0, 0xE0));
  const QLabel *position = view_->PositionControl();
  EXPECT_TRUE(position->isVisible());
  EXPECT_EQ(position->width(), position->fontMetrics().horizontalAdvance(" 00 00.000 S / 000 00.000 E "));

  // The plain workspace is shown: the pane goes.
  view_->Tabs()->setCurrentIndex(1);
  settle();
  EXPECT_FALSE(view_->PositionPaneShown());
  EXPECT_EQ(bar->PaneIndex(50484), -1);

  // A second start's path reaches the view whole, however long; a path the
  // system cannot use is refused with the reason.
  neighbours_.Clear();
  std::string deep;
  for (int i = 0; i < 8; ++i) deep += "/" + std::string(40, char('a' + i));
  deep += "/site2.ktd";
  ASSERT_GT(deep.size(), 300u);
  const std::string longName = "/" + std::string(300, 'y') + ".ktd";
  ui::PostMsg(frame_->Window(), msg::MsgCopyData, 1, 0, deep);
  ui::PostMsg(frame_->Window(), msg::MsgCopyData, 1, 0, longName);
  ui::PostMsg(frame_->Window(), msg::MsgCopyData, 2, 0, std::string("/other.ktd"));  // not a hand-off
  // The view tries the long path itself (there is no such file) and refuses
  // the one with a name too long (the second box may show while the first
  // is still open). A handed file waits until the frame is in front, or a
  // few seconds where no window manager brings it there (offscreen).
  std::vector<std::string> boxes;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&boxes] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box != nullptr && box->isVisible()) {
      boxes.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
      box->accept();
    }
  });
  answer.start(5);
  QElapsedTimer waited;
  waited.start();
  while (boxes.size() < 2 && waited.elapsed() < 30000) QTest::qWait(20);
  settle();
  answer.stop();
  std::sort(boxes.begin(), boxes.end());
  EXPECT_EQ(boxes, (std::vector<std::string>{"Error: Load Failure, Could not open file '" + deep + "'",
                                             "Error: The path '" + longName.substr(0, 300) +
                                                 "...' holds a name longer than the system allows (255 characters)."}));

  // The User Lockdown command reaches the view, which opens its dialog.
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 34085));
  settle();
  ASSERT_NE(view_->UserLockdownDialog(), nullptr);
  EXPECT_TRUE(view_->UserLockdownDialog()->isVisible());
  view_->UserLockdownDialog()->hide();
  // The settings commands and buttons open their kept dialogs; a second
  // command shows the same window again.
  struct Kept {
    int32_t command;
    const char *title;
  } kept[] = {{32944, "Remote Scripts Settings"}, {32992, "Remote Scripts Settings"}, {32945, "Log Settings"},
              {32993, "Log Settings"}, {33026, "Alerter Settings"},
              {32907, "Host Shortcuts"}, {32947, "Workspace Defaults Manager"}};
  for (const Kept &k : kept) {
    QWidget *before = view_->SettingsDialog(k.command);
    frame_->Command(k.command)->trigger();
    settle();
    QWidget *dialog = view_->SettingsDialog(k.command);
    ASSERT_NE(dialog, nullptr) << k.command;
    if (before != nullptr) {
      EXPECT_EQ(dialog, before) << k.command;
    }
    EXPECT_TRUE(dialog->isVisible()) << k.command;
    EXPECT_EQ(dialog->windowTitle().toStdString(), k.title);
    dialog->hide();
  }

  // Accelerators: Ctrl+I is the bottom bar, Ctrl+M the side bar.
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
  QTest::keyClick(frame_->windowHandle(), Qt::Key_I, Qt::ControlModifier);
  EXPECT_TRUE(frame_->BottomBar()->isHidden());
  EXPECT_FALSE(frame_->SideBar()->isHidden());
  QTest::keyClick(frame_->windowHandle(), Qt::Key_M, Qt::ControlModifier);
  EXPECT_TRUE(frame_->SideBar()->isHidden());
}

TEST_F(ShownFrameTest, HostShortcutEditorEditsInItsGridPrintsAndIsStoredWhenTheViewCloses) {
  show();
  int previewPages = -1;
  view_->Printing().RunPreview = [&previewPages](QPrintPreviewDialog &dialog) {
    auto *widget = dialog.findChild<QPrintPreviewWidget *>();
    ASSERT_NE(widget, nullptr);
    widget->updatePreview();
    previewPages = widget->pageCount();
  };
  // Workspace > Host Shortcut Editor.
  QMenu *workspace = nullptr;
  for (QAction *a : frame_->menuBar()->actions()) {
    if (a->menu() != nullptr && a->text().remove('&') == "Workspace") workspace = a->menu();
  }
  ASSERT_NE(workspace, nullptr);
  QAction *editor = nullptr;
  for (QAction *a : workspace->actions()) {
    if (a->data().toInt() == 32907) editor = a;
  }
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text().remove('&').toStdString(), "Host Shortcut Editor");
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32907));
  settle();
  auto *dialog = dynamic_cast<CShortcut *>(view_->SettingsDialog(32907));
  ASSERT_NE(dialog, nullptr);
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  CShortcutGrid *grid = dialog->Grid();
  const int before = grid->GetRootItemCount();

  // Add, the name typed into its cell, Return.
  auto *bar = dialog->findChild<QToolBar *>();
  ASSERT_NE(bar, nullptr);
  QTest::mouseClick(bar->widgetForAction(dialog->AddAction()), Qt::LeftButton);
  settle();
  ASSERT_EQ(grid->GetRootItemCount(), before + 1);
  auto *name = dynamic_cast<CListEditCtrl *>(QApplication::focusWidget());
  ASSERT_NE(name, nullptr);
  QTest::keyClicks(name, "tracer");
  QTest::keyClick(name, Qt::Key_Return);
  // A path typed into the "File Path" cell, Return.
  const int pathRow = grid->GetItemRow(grid->ShortcutRow(before, 0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(pathRow, 1).center());
  auto *path = dynamic_cast<CEditExt *>(QApplication::focusWidget());
  ASSERT_NE(path, nullptr);
  QTest::keyClicks(path, "/usr/bin/traceroute");
  QTest::keyClick(path, Qt::Key_Return);
  settle();
  EXPECT_EQ(grid->ValueOf(before, 0), "/usr/bin/traceroute");
  EXPECT_EQ(grid->GetItemInfo(grid->GetRootAt(before))->GetItemText(), "tracer");

  // F10 in the grid reaches the view as print source kind 14.
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_F10);
  settle();
  EXPECT_EQ(view_->Printing().Kind(), 14);
  EXPECT_EQ(view_->Printing().SourceWindow(), dialog->Window());
  EXPECT_EQ(previewPages, 1);

  // The values are stored when the view closes.
  closeFrame(frame_);
  frame_ = nullptr;
  reg::Key app;
  ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
  uint32_t size = 0;
  ASSERT_EQ(app.readDword("ShortCutSize", size), reg::Status::Success);
  EXPECT_EQ(size, static_cast<uint32_t>(before + 1));
  const std::string n = std::to_string(before);
  std::string stored;
  ASSERT_EQ(app.readString("ShortCut" + n + "Name", stored), reg::Status::Success);
  EXPECT_EQ(stored, "tracer");
  ASSERT_EQ(app.readString("ShortCut" + n + "FilePath", stored), reg::Status::Success);
  EXPECT_EQ(stored, "/usr/bin/traceroute");
  ASSERT_EQ(app.readString("ShortCut" + n + "Arguments", stored), reg::Status::Success);
  EXPECT_EQ(stored, "");
}

TEST_F(ShownFrameTest, WithoutAFullHeightSideBarTheBottomBarSpansTheWidth) {
  ASSERT_EQ(config::WriteFullSideBar(0), 0);
  show();
  const QRect side = frame_->SideBar()->geometry(), bottom = frame_->BottomBar()->geometry();
  EXPECT_LE(bottom.left(), 2);
  EXPECT_GE(bottom.right(), frame_->width() - 3);
  EXPECT_LT(side.bottom(), bottom.top());
  EXPECT_EQ(frame_->dockWidgetArea(frame_->SideBar()), Qt::RightDockWidgetArea);
}

// On a fresh root the side bar's tabs show their texts whole, with no
// scroll arrows.
TEST_F(ShownFrameTest, OnAFreshRootTheSideBarsTabsShowTheirTextsWhole) {
  show();
  auto *tabs = frame_->SideBar()->findChild<QTabBar *>("SideBarTabs");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 3);
  const QFontMetrics metrics(tabs->font());
  for (int i = 0; i < tabs->count(); ++i) {
    const QRect r = tabs->tabRect(i);
    EXPECT_GE(r.left(), 0) << tabs->tabText(i).toStdString();
    EXPECT_LE(r.right(), tabs->width() - 1) << tabs->tabText(i).toStdString() << " of " << tabs->width();
    EXPECT_GE(r.width(), metrics.horizontalAdvance(tabs->tabText(i)) + tabs->iconSize().width())
        << tabs->tabText(i).toStdString();
  }
  for (QToolButton *arrow : tabs->findChildren<QToolButton *>()) EXPECT_FALSE(arrow->isVisible());
}

TEST_F(ShownFrameTest, ZoomAndTrackerBarsFollowTheShownCanvas) {
  storeWorkspaces();
  show();
  auto *zoom = dynamic_cast<shell::CWorkZoomToolBar *>(frame_->ToolBar(337));
  auto *tracker = dynamic_cast<shell::CWorkTrackerToolBar *>(frame_->ToolBar(354));
  ASSERT_NE(zoom, nullptr);
  ASSERT_NE(tracker, nullptr);
  QComboBox *zoomCombo = frame_->ToolBarCombo(21810);
  ASSERT_EQ(zoom->Combo(), zoomCombo);
  EXPECT_EQ(zoomCombo->count(), 12);
  EXPECT_EQ(zoomCombo->currentText(), "100%");  // shown by the canvas when it was shown
  frame_->UpdateCommands();
  EXPECT_TRUE(zoomCombo->isEnabled());  // the map has a fixed zoom
  ASSERT_NE(tracker->Combo(), nullptr);
  EXPECT_EQ(tracker->Combo()->currentText(), "<none>");
  EXPECT_FALSE(frame_->Command(34113)->isEnabled());

  // Choosing 200% zooms the shown canvas.
  CWorkspace *canvas = view_->Canvas(0);
  QTest::keyClick(zoomCombo, Qt::Key_Down);
  EXPECT_EQ(zoomCombo->currentText(), "200%");
  EXPECT_EQ(canvas->Zoom(), 2.0);
  canvas->hide();
  canvas->SetZoom(1.33);
  canvas->show();  // showing again shows the zoom
  EXPECT_EQ(zoomCombo->currentText(), "133%");

  // The Insert tool bar's Add Device: the next click on the canvas puts a
  // device there, stored under its slot.
  canvas->SetZoom(1.0);
  const int32_t index = config::Model().Elements.AllocElementSlot();
  frame_->OnCommand(32864);
  settle();
  EXPECT_TRUE(canvas->InsertMode());
  EXPECT_EQ(canvas->CurrentInsertKind(), config::InsertKind::Device);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(40, 60));
  reg::Key current;
  ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", current), reg::Status::Success);
  uint32_t left = 0, right = 0;
  current.readDword("Element" + std::to_string(index) + "RectLeft", left);
  current.readDword("Element" + std::to_string(index) + "RectRight", right);
  EXPECT_EQ(left, 40u);
  EXPECT_EQ(right, 125u);
  ASSERT_TRUE(QTest::qWaitFor([canvas] { return !canvas->InsertMode(); }, 2000));

  // A workspace fitted to the window's width, the frame made narrower: the
  // zoom box shows the zoom the workspace is drawn at.
  config::WorkspaceEntry &entry = config::Model().Workspaces.Entries[0];
  const int32_t scaleType = entry.ScaleType;
  entry.ScaleType = 2;
  frame_->resize(frame_->width() - 160, frame_->height());
  ASSERT_TRUE(QTest::qWaitFor([&entry] { return entry.Scale < 0.99; }, 5000)) << entry.Scale;
  settle();
  char fitted[16];
  std::snprintf(fitted, sizeof fitted, "%.0f%%", entry.Scale * 100);
  EXPECT_EQ(zoomCombo->currentText().toStdString(), fitted);
  entry.ScaleType = scaleType;
}

// On the console's own neighbours, every menu command is walked: each one
// that opens a window opens the console's own (the monitor lists, the tools,
// the settings dialogs, the wizards, the Failure Action Manager, the file
// and print dialogs, the About box); every other one acts in place, and a
// menu command in neither list fails the test.
TEST_F(ShownFrameTest, EveryMenuCommandOpensTheConsolesOwnWindow) {
  storeWorkspaces();
  show(&app_);
  app_.SetView(view_);
  // No printer here: the print commands use a PDF printer.
  view_->Printing().Printer().setOutputFormat(QPrinter::PdfFormat);

  // Monitor lists and tools: kept in the view's slot, shown.
  struct Shown {
    int32_t command;
    ConsoleWindow which;
    std::function<bool(QWidget *)> own;
  };
  const std::vector<Shown> shown = {
      {32781, ConsoleWindow::AlarmList, [](QWidget *w) { return dynamic_cast<CAlarmList *>(w) != nullptr; }},
      {32783, ConsoleWindow::Logs, [](QWidget *w) { return dynamic_cast<logs::CLogDialog *>(w) != nullptr; }},
      {32772, ConsoleWindow::TargetList, [](QWidget *w) { return dynamic_cast<CTargetList *>(w) != nullptr; }},
      {32862, ConsoleWindow::Ping, [](QWidget *w) { return dynamic_cast<tools::CToolPing *>(w) != nullptr; }},
      {32775, ConsoleWindow::TraceRoute,
       [](QWidget *w) { return dynamic_cast<tools::CToolTraceRoute *>(w) != nullptr; }},
      {32776, ConsoleWindow::NetworkScanner,
       [](QWidget *w) { return dynamic_cast<tools::CToolNetworkScan *>(w) != nullptr; }},
      {32778, ConsoleWindow::SnmpBrowser, [](QWidget *w) { return dynamic_cast<tools::CToolSNMP *>(w) != nullptr; }},
      {32906, ConsoleWindow::DnsQuery, [](QWidget *w) { return dynamic_cast<tools::CToolDns *>(w) != nullptr; }},
  };
  // The settings dialogs the view keeps, by their titles.
  const std::vector<std::pair<int32_t, std::string>> settings = {
      {32944, "Remote Scripts Settings"}, {33026, "Alerter Settings"}, {32945, "Log Settings"},
      {32907, "Host Shortcuts"}, {32947, "Workspace Defaults Manager"}};
  // Modal windows: each is cancelled (Cancel where it has one, else
  // closed) once it is seen.
  struct Modal {
    int32_t command;
    std::function<bool(QWidget *)> own;
  };
  auto is = []<typename T>(T *) { return [](QWidget *w) { return dynamic_cast<T *>(w) != nullptr; }; };
  const std::vector<Modal> modal = {
      {32897, is(static_cast<CNotificationDialog *>(nullptr))},
      {32777, is(static_cast<CWizStart *>(nullptr))},
      {32892, is(static_cast<WizOptimizeSheet *>(nullptr))},
      {32785, is(static_cast<wizards::CWizAdd *>(nullptr))},
      {34131, is(static_cast<fence::WizHarvikEnergizerAdd *>(nullptr))},
      {34132, is(static_cast<fence::WizHarvikAddTMS *>(nullptr))},
      {57601, is(static_cast<QFileDialog *>(nullptr))},
      {57604, is(static_cast<QFileDialog *>(nullptr))},
      {32793, is(static_cast<QFileDialog *>(nullptr))},
      {32794, is(static_cast<QFileDialog *>(nullptr))},
      {57606, is(static_cast<QPageSetupDialog *>(nullptr))},
      {57664, [](QWidget *w) { return w->objectName() == "AboutBox"; }},
  };
  // Print and Print Preview reach the printer's and the preview's hooks.
  const std::set<int32_t> printing = {57607, 57609};
  // Acting on the shown workspace, the store, the bars or the program; the
  // File menu's "don't ask" items; Help Manual opens the manual in the
  // desktop's browser (ViewCommandsTest follows it).
  const std::set<int32_t> inPlace = {
      57600, 57603, 57616, 33052, 33042, 33043, 33044, 33045, 33046, 33047, 33048, 33049, 33053, 33041, 33050,
      33051, 33054, 33055, 33056, 33057, 57665, 32788, 32807, 34073, 34074, 34075, 34110, 32961, 32962, 32963,
      33013, 33014, 57643, 32789, 32955, 32956, 32957, 32958, 32959, 57635, 57634, 57637, 32953, 32889,
      32890, 32891, 32952, 32795, 32796, 32834, 32996, 33001, 32997, 33004, 33000, 32998, 33003, 33021, 34097,
      34099, 33002, 32999, 34119, 59393, 32951};
  std::set<int32_t> walked(printing.begin(), printing.end());
  walked.insert(inPlace.begin(), inPlace.end());
  for (const Shown &w : shown) walked.insert(w.command);
  for (const auto &[command, title] : settings) walked.insert(command);
  walked.insert(34085);  // User Lockdown
  for (const Modal &m : modal) walked.insert(m.command);
  std::set<int32_t> menus;
  for (const auto &menu : kMenus) menus.insert(menu.second.begin(), menu.second.end());
  EXPECT_EQ(walked, menus);

  auto trigger = [this](int32_t command) {
    frame_->UpdateCommands();
    QAction *action = frame_->Command(command);
    ASSERT_NE(action, nullptr) << command;
    ASSERT_TRUE(action->isEnabled()) << command;
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, command)) << command;
    settle();
  };
  for (const Shown &w : shown) {
    trigger(w.command);
    QWidget *window = view_->ConsoleWindowSlot(w.which);
    ASSERT_NE(window, nullptr) << w.command;
    EXPECT_TRUE(w.own(window)) << w.command;
    EXPECT_TRUE(window->isVisible()) << w.command;
    window->close();
    settle();
  }
  for (const auto &[command, title] : settings) {
    trigger(command);
    QWidget *dialog = view_->SettingsDialog(command);
    ASSERT_NE(dialog, nullptr) << command;
    EXPECT_TRUE(dialog->isVisible()) << command;
    EXPECT_EQ(dialog->windowTitle().toStdString(), title);
    dialog->hide();
  }
  trigger(34085);
  ASSERT_NE(view_->UserLockdownDialog(), nullptr);
  EXPECT_TRUE(view_->UserLockdownDialog()->isVisible());
  view_->UserLockdownDialog()->hide();
  for (const Modal &m : modal) {
    bool own = false;
    const std::vector<std::string> seen = kttest::answerModals(
        {[&](QWidget *w) {
          own = m.own(w);
          if (m.command == 57664) {
            // The About box wide enough for its whole title beside a title
            // bar's icon and buttons.
            QFont bold = w->font();
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            EXPECT_GE(w->width(), metrics.horizontalAdvance(w->windowTitle()) + 4 * (metrics.height() + 8))
                << w->windowTitle().toStdString();
          }
          for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->isVisible() && b->text().remove('&') == "Cancel") {
              b->click();
              return;
            }
          w->close();
        }},
        [&] { trigger(m.command); });
    EXPECT_EQ(seen.size(), 1u) << m.command;
    EXPECT_TRUE(own) << m.command;
  }
  int asked = 0;
  view_->Printing().AskPrinter = [&asked](QPrinter &, int32_t) {
    ++asked;
    return false;
  };
  view_->Printing().RunPreview = [&asked](QPrintPreviewDialog &preview) {
    ++asked;
    preview.reject();
  };
  for (int32_t command : printing) trigger(command);
  EXPECT_EQ(asked, 2);
  view_->Printing().AskPrinter = nullptr;
  view_->Printing().RunPreview = nullptr;
}


// Every menu item that names a key (its text after the tab), walked through
// every menu and sub-menu of the shown frame: that key pressed in the frame
// runs the command the item names (one the frame has disabled runs
// nothing). The View menu names the keys that toggle its bars.
TEST_F(ShownFrameTest, EveryKeyAMenuNamesRunsTheCommandItNames) {
  storeWorkspaces();
  show();
  std::vector<QAction *> named;
  std::function<void(QMenu *)> walk = [&](QMenu *menu) {
    emit menu->aboutToShow();  // the enabled states, as a menu's opening sets them
    for (QAction *a : menu->actions()) {
      if (a->menu() != nullptr) walk(a->menu());
      else if (a->text().contains('\t')) named.push_back(a);
    }
  };
  for (QAction *top : frame_->menuBar()->actions())
    if (top->menu() != nullptr) walk(top->menu());
  ASSERT_GE(named.size(), 15u);

  std::vector<int32_t> ran;
  frame_->CommandWatch = [&ran](int32_t id) {
    ran.push_back(id);
    return true;  // recorded, not run: the keys' dialogs stay closed
  };
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
  int enabled = 0;
  for (QAction *a : named) {
    const QString text = a->text();
    const QKeySequence key(text.section('\t', 1), QKeySequence::PortableText);
    // The text names one key as Qt writes it ("Ctrl+ I" names none).
    if (key.count() != 1 || key.toString(QKeySequence::PortableText) != text.section('\t', 1)) {
      ADD_FAILURE() << "no key: " << text.toStdString();
      continue;
    }
    ran.clear();
    QTest::keyClick(frame_->windowHandle(), key[0].key(), key[0].keyboardModifiers());
    QApplication::processEvents();
    const std::vector<int32_t> want =
        a->isEnabled() ? std::vector<int32_t>{a->data().toInt()} : std::vector<int32_t>{};
    EXPECT_EQ(ran, want) << text.toStdString();
    enabled += a->isEnabled() ? 1 : 0;
  }
  EXPECT_GE(enabled, 10);
  frame_->CommandWatch = nullptr;

  std::map<int32_t, std::string> texts;
  for (QAction *a : named) texts[a->data().toInt()] = a->text().toStdString();
  EXPECT_EQ(texts[cmd::SideBar], "S&ide Bar\tCtrl+M");
  EXPECT_EQ(texts[cmd::BottomBar], "&Bottom Bar\tCtrl+I");
  // And the keys act: Ctrl+M the side bar, Ctrl+I the bottom bar.
  const bool side = frame_->SideBar()->isHidden(), bottom = frame_->BottomBar()->isHidden();
  QTest::keyClick(frame_->windowHandle(), Qt::Key_M, Qt::ControlModifier);
  EXPECT_NE(frame_->SideBar()->isHidden(), side);
  EXPECT_EQ(frame_->BottomBar()->isHidden(), bottom);
  QTest::keyClick(frame_->windowHandle(), Qt::Key_I, Qt::ControlModifier);
  EXPECT_NE(frame_->BottomBar()->isHidden(), bottom);
}

}  // namespace
}  // namespace console
