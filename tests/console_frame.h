// The console's main frame run in the test process (offscreen) beside a real
// KeltraneService: the fixture of the cross-process tests that drive the
// console as a person does. A test starts the service, opens the frame, and
// at its end closes the frame and stops the service; a test that fails half
// way leaves both to TearDown. Beside it, what F10 in a console list
// previews, for the in-process console tests too.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/canvas/workspace.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/view_neighbours.h"
#include "tests/recording_neighbours.h"
#include "console/widgets/print_source.h"
#include "platform/ui_screen_fit.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/xproc_fixture.h"

namespace kttest {

// Shows `frame` at `width` x `height` (0 x 0: the size the frame gives
// itself, as the console shows it) on `view` and waits until the view
// started and is idle.
inline void showFrameOn(console::CKTRsdiView *view, std::unique_ptr<console::CMainFrame> &frame, int width,
                        int height) {
  frame = std::make_unique<console::CMainFrame>(view);
  if (width > 0 && height > 0) frame->resize(width, height);
  frame->show();
  ASSERT_TRUE(QTest::qWaitFor([view] { return view->Started() && !view->Busy(); }, 60000));
  // The frame refreshes its commands' states every 250 ms, and a command of
  // the view is off until the view has its workspaces: refreshed now, the
  // states a test reads next are those of the view as it now stands.
  frame->UpdateCommands();
}

// A main frame in the test process on a new view over recording neighbours.
// The frame owns the view.
inline void showFrame(RecordingNeighbours &neighbours, console::CKTRsdiView *&view,
                      std::unique_ptr<console::CMainFrame> &frame, int width, int height) {
  view = new console::CKTRsdiView(neighbours);
  showFrameOn(view, frame, width, height);
}

// The same over the console's own neighbours, which learn the view.
inline void showFrame(console::AppNeighbours &neighbours, console::CKTRsdiView *&view,
                      std::unique_ptr<console::CMainFrame> &frame, int width, int height) {
  view = new console::CKTRsdiView(neighbours);
  neighbours.SetView(view);
  showFrameOn(view, frame, width, height);
}

// Waits until the frame's layout stands still, as a person waits before
// aiming a click: the frame's size and the canvas's place, size, zoom and
// scroll the same for half a second (the frame lays its tool bars out in
// rows after a resize, and again 200 ms later while Qt keeps a restored
// layout; the canvas then fits its page to the room that is left). False
// when it still moves after `timeoutMs`.
inline bool waitFrameSettled(console::CMainFrame &frame, CWorkspace *canvas, int timeoutMs = 15000) {
  auto state = [&] {
    std::vector<double> now{double(frame.width()), double(frame.height())};
    if (canvas != nullptr) {
      const QPoint at = canvas->mapTo(&frame, QPoint(0, 0));
      now.insert(now.end(), {double(at.x()), double(at.y()), double(canvas->width()), double(canvas->height()),
                             canvas->Zoom(), double(canvas->ScrollX()), double(canvas->ScrollY())});
    }
    return now;
  };
  QElapsedTimer total, still;
  total.start();
  still.start();
  std::vector<double> last = state();
  while (total.elapsed() < timeoutMs) {
    QTest::qWait(50);
    const std::vector<double> now = state();
    if (now != last) {
      last = now;
      still.restart();
    } else if (still.elapsed() >= 500) {
      return true;
    }
  }
  return false;
}

// A person's click at `at` on `canvas` (the frame activated first, as the
// window manager does): on the window there, else on the canvas itself.
inline void clickCanvas(console::CMainFrame &frame, QWidget *canvas, QPoint at) {
  if (QApplication::activeWindow() != &frame) {
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, 30000));
  }
  QWidget *w = canvas->childAt(at);
  if (w == nullptr) w = canvas;
  QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(canvas, at));
}

// The menu entries that lead to command `id` in `menu`, the command's own
// entry last (empty when it is not there).
inline std::vector<QAction *> menuPathTo(const QList<QAction *> &actions, int32_t id) {
  for (QAction *a : actions) {
    if (a->menu() != nullptr) {
      std::vector<QAction *> below = menuPathTo(a->menu()->actions(), id);
      if (!below.empty()) {
        below.insert(below.begin(), a);
        return below;
      }
    } else if (!a->isSeparator() && a->data().isValid() && a->data().toInt() == id) {
      return {a};
    }
  }
  return {};
}

// A person's way to command `id` in the main menu: a click on its menu in
// the menu bar, a click on each sub-menu's entry as it opens, and a click on
// the command's entry. The command runs inside the last click (a modal
// window it opens runs its loop there). False when a menu did not open or
// the entry is missing or disabled.
inline bool clickMenuCommand(console::CMainFrame &frame, int32_t id) {
  if (QApplication::activeWindow() != &frame) {
    frame.activateWindow();
    if (!QTest::qWaitForWindowActive(&frame, 30000)) return false;
  }
  QMenuBar *bar = frame.menuBar();
  const std::vector<QAction *> path = menuPathTo(bar->actions(), id);
  if (path.size() < 2) return false;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(path[0]).center());
  for (size_t i = 1; i < path.size(); ++i) {
    QMenu *menu = path[i - 1]->menu();
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) return false;
    QAction *entry = path[i];
    if (!entry->isEnabled()) return false;
    const QPoint at = menu->actionGeometry(entry).center();
    QTest::mouseMove(menu, at);
    // A sub-menu opens under the pointer (a click there would close it).
    if (i + 1 < path.size()) continue;
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
  }
  return true;
}

// Workspace > New Blank Workspace on the menu bar, as a person opens a
// blank workspace (one edit of the store); true once the new canvas shows.
inline bool newBlankWorkspace(console::CMainFrame &frame) {
  const CWorkspace *before = config::Model().Workspaces.ShownCanvas;
  if (!clickMenuCommand(frame, console::cmd::NewBlankWorkspace)) return false;
  return QTest::qWaitFor(
      [before] {
        const CWorkspace *shown = config::Model().Workspaces.ShownCanvas;
        return shown != nullptr && shown != before;
      },
      30000);
}

// A person's way to frame command `id`: its entry in the menu bar, else
// (a command only a tool bar offers) a click on its tool bar button.
inline bool clickCommand(console::CMainFrame &frame, int32_t id) {
  if (!menuPathTo(frame.menuBar()->actions(), id).empty()) return clickMenuCommand(frame, id);
  if (QApplication::activeWindow() != &frame) {
    frame.activateWindow();
    if (!QTest::qWaitForWindowActive(&frame, 30000)) return false;
  }
  return clickToolButton(frame, frame.Command(id));
}

class ConsoleFrameTest : public XprocTest {
 protected:
  void SetUp() override {
    if (screen_.isEmpty()) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
      // The platform's screen is made with the application, from a
      // configuration file of the offscreen platform.
      const std::string config = root_.path() + "/offscreen-screen.json";
      std::ofstream file(config, std::ios::trunc);
      file << "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": " << screen_.width()
           << ", \"height\": " << screen_.height()
           << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
      file.close();
      ASSERT_TRUE(file) << config;
      setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    }
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    qtApp();
    if (!screen_.isEmpty()) {
      ASSERT_EQ(QApplication::primaryScreen()->geometry().size(), screen_);
    }
    // The window rules the console installs at its start.
    platform::ui::InstallWindowRules();
  }
  // A service still running is killed first (the test failed before it
  // stopped it), then the frame closes.
  void TearDown() override {
    service_.reset();
    closeFrame();
    XprocTest::TearDown();
  }

  // Starts KeltraneService (/debug) and waits until it is up.
  void startService() {
    service_.emplace("KeltraneService", std::vector<std::string>{"/debug"});
    ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service_->output();
  }
  // Asks the service to stop (SIGTERM): it ends cleanly.
  void stopService() {
    service_->kill(SIGTERM);
    EXPECT_EQ(service_->wait(30000), 0);
  }
  // Shows the main frame at `width` x `height` on a view with the fixture's
  // recording neighbours, or with `neighbours` (which learn the view, as the
  // console's own do), and waits until the view started and joined the app
  // table.
  void openFrame(int width, int height, console::AppNeighbours *neighbours = nullptr) {
    if (neighbours != nullptr) {
      ASSERT_NO_FATAL_FAILURE(showFrame(*neighbours, view_, frame_, width, height));
    } else {
      ASSERT_NO_FATAL_FAILURE(showFrame(neighbours_, view_, frame_, width, height));
    }
    ASSERT_TRUE(view_->Joined());
  }
  void closeFrame() {
    console::CloseMainFrame(frame_);
  }

  // The size of the platform's screen; empty: the offscreen platform's own
  // 800 x 600. A fixture whose frame needs more room sets it in its
  // constructor, so that the frame and what shows beside it (a balloon at a
  // side bar cell) lie on the screen, as on a person's.
  QSize screen_;
  std::optional<Child> service_;
  RecordingNeighbours neighbours_;
  console::CKTRsdiView *view_ = nullptr;  // the frame's
  std::unique_ptr<console::CMainFrame> frame_;
};

// What F10 in `grid` asked of `view`'s print preview: the source's kind and
// window, and the lines `source` counts on a 600 x 800 page. The preview is
// closed unseen.
struct F10Preview {
  int32_t Kind = -1;
  platform::ui::WindowHandle Source = platform::ui::kNoWindow;
  int32_t Lines = 0;
};

inline F10Preview previewOnF10(console::CKTRsdiView &view, QWidget *grid, console::PrintSource &source) {
  F10Preview seen;
  view.Printing().RunPreview = [&](QPrintPreviewDialog &preview) {
    seen.Kind = view.Printing().Kind();
    seen.Source = view.Printing().SourceWindow();
    seen.Lines = source.CountPrintLines(QRect(0, 0, 600, 800));
    preview.reject();
  };
  QTest::keyClick(grid, Qt::Key_F10);
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen.Kind != -1; }, 5000));
  view.Printing().RunPreview = nullptr;
  return seen;
}

}  // namespace kttest
