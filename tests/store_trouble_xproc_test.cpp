// The store's folder and the log's folder read-only or on a full disk, with
// the real programs: each program that opens the store refuses a read-only
// folder or a full disk at start with the cause's own advice (not the advice
// for a damaged file) and leaves the file as it was; every edit made in the
// console while the disk is full (a rename, Add Graph twice) is refused
// whole, said at once in a box and on the status bar, and the screen and
// the store (read by a new process) keep the stored state; the log writer
// keeps its lines while its disk is full and writes them when space returns.
//
// The faults are made in a mount namespace of this test process's own (made
// at start-up, while it has one thread): a small tmpfs over the folder, and
// a read-only bind mount of it. Its child processes share it; nothing of it
// is seen outside. Where the process may not make one (not root), each test
// is skipped with the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QAbstractItemView>
#include <QPointer>
#include <QProcess>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/config/action_store.h"
#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/layout_file.h"
#include "console/config/target_record.h"
#include "console/dialogs/profiles.h"
#include "console/grids/actions/notification_grid.h"
#include "console/grids/properties/properties_grid.h"
#include "console/panes/notification_dialog.h"
#include "console/panes/sidebar/side_bar.h"
#include "console/services/program_notices.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/frame_commands.h"
#include "console/shell/main_frame.h"
#include "console/shell/user_lockdown.h"
#include "console/dialogs/host_shortcuts.h"
#include "console/shell/view_commands.h"
#include "console/shell/status_pane_bar.h"
#include "console/wizards/add_wizard.h"
#include "console/wizards/newworkspace/ws_wizard.h"
#include "console/wizards/optimize_wizard.h"
#include "core/aquirer_data.h"
#include "logger/daily_log.h"
#include "logger/writer_outage.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/registry_edits.h"
#include "tests/console_frame.h"
#include "core/targets.h"
#include "tests/damaged_store.h"
#include "tests/default_definition.h"
#include "tests/full_disk.h"
#include "tests/grid_input.h"
#include "tests/qt_widgets.h"
#include "tests/test_root.h"

namespace {

using kttest::Child;
namespace reg = platform::registry;

using kttest::bindReadOnly;
using kttest::fillDisk;
using kttest::mountTmpfs;
using kttest::unmountAll;
using kttest::useUpTheLog;

// Runs a program of the bin folder with its error stream joined to its
// output; its exit code (-1 when it did not end within 30 s).
int run(const std::string &program, std::vector<std::string> args, std::string &output) {
  args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" 2>&1", kttest::binPath(program)});
  Child child("/bin/sh", args);
  const int rc = child.wait(30000);
  output = child.output();
  return rc;
}

// Every program that opens the store, as a person starts it, and what it
// says it does when it refuses the store.
struct Program {
  const char *name;
  std::vector<std::string> args;
  const char *outcome;
};
const std::vector<Program> &programs() {
  static const std::vector<Program> list = {
      {"Keltrane", {}, "the console stops"},
      {"KeltraneService", {"/debug"}, "the service stops"},
      {"KeltraneLogger", {}, "the log writer stops"},
      {"Keltrane-Alerter", {}, "the alerter stops"},
      {"BandrowHost", {}, "the band host stops"},
      {"Remote", {"/debug"}, "the agent stops"},
      {"default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"}, "nothing is loaded"},
  };
  return list;
}

// A store folder on a small tmpfs of its own, the store in it made and
// closed (no -wal or -shm beside it).
class StoreFolderXproc : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    SKIP_WITHOUT_OWN_MOUNTS();
    folder_ = platform::paths::userConfigFolder();
    ASSERT_TRUE(mountTmpfs(folder_, 4096)) << std::strerror(errno);
    file_ = reg::hiveFile(reg::Hive::User);
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    ASSERT_EQ(app.writeString("HomePath", std::string(KT_BIN_DIR) + "/"), reg::Status::Success);
    reg::releaseThreadConnections();  // the last connection folds the journal into the file
    bytes_ = kttest::readWholeFile(file_);
    ASSERT_FALSE(bytes_.empty());
  }
  void TearDown() override {
    reg::releaseThreadConnections();
    if (!folder_.empty()) unmountAll(folder_);
  }

  // Every program ends with exit code 1 and the one line of `verb` and
  // `reason`, then `advice`; the store stays as it was.
  void expectEveryProgramRefuses(const std::string &reason, const std::string &advice) {
    for (const Program &p : programs()) {
      SCOPED_TRACE(p.name);
      std::string output;
      EXPECT_EQ(run(p.name, p.args, output), 1);
      EXPECT_EQ(output, std::string(p.name) + ": cannot write the store " + file_ + " (" + reason + "), " + p.outcome +
                            ". " + advice + "\n");
      EXPECT_EQ(output.find("Restore a copy"), std::string::npos);
      EXPECT_TRUE(kttest::readWholeFile(file_) == bytes_) << "the store was changed";
    }
  }

  kttest::TestRoot root_;
  std::string folder_, file_, bytes_;
};

TEST_F(StoreFolderXproc, AReadOnlyStoreFolderIsRefusedWithItsOwnAdvice) {
  ASSERT_TRUE(bindReadOnly(folder_)) << std::strerror(errno);
  expectEveryProgramRefuses("Read-only file system", "The file is sound: give this user the right to write the "
                                                     "folder " + folder_ + " (or mount it read-write), then start "
                                                     "again.");
}

TEST_F(StoreFolderXproc, AFullDiskIsRefusedWithItsOwnAdvice) {
  fillDisk(folder_);
  expectEveryProgramRefuses("No space left on device", "The file is sound: free some space on the disk that holds " +
                                                           folder_ + ", then start again.");
}

// The console's main frame in this process over a store on a small tmpfs.
class FullDiskConsole : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    SKIP_WITHOUT_OWN_MOUNTS();
    folder_ = platform::paths::userConfigFolder();
    ASSERT_TRUE(mountTmpfs(folder_, 16384)) << std::strerror(errno);
    ConsoleFrameTest::SetUp();
    outsideBefore_ = reg::outsideEditWrites();
  }
  void TearDown() override {
    if (!filler_.empty()) std::remove(filler_.c_str());
    ConsoleFrameTest::TearDown();
    // Every write the console made, its leave included, came inside an edit.
    EXPECT_EQ(reg::outsideEditWrites(), outsideBefore_)
        << "the console wrote to the store outside an edit: the lines \"a fault of the program\" above say where";
    reg::releaseThreadConnections();
    if (!folder_.empty()) unmountAll(folder_);
  }
  // The Add wizard that shows (modal), if any.
  static wizards::CWizAdd *wizard() { return dynamic_cast<wizards::CWizAdd *>(QApplication::activeModalWidget()); }
  static QWidget *page() { return wizard()->Page(wizard()->ActiveIndex()); }
  static bool next() {
    QPushButton *b = wizard()->NextButton();
    if (!QTest::qWaitFor([b] { return b->isEnabled(); }, 5000)) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
  }
  static void tick(QRadioButton *r) { QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2)); }
  static void clickAndType(QLineEdit *e, const std::string &text) {
    QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() / 2, e->height() / 2));
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, QString::fromStdString(text));
  }

  // Insert > Graph at the canvas's free corner, one performance counter of
  // this computer (Memory, Available Bytes) on a new aquirer, named `name`,
  // and Finish; then `afterFinish` runs once the Finish click returned
  // with what it posted, `answered` holds and no box is up, while a wizard that stayed open is
  // still up (the test's own Cancel closes it after).
  void addPerfGraph(CWorkspace *canvas, const std::string &name, const std::function<bool()> &answered,
                    const std::function<void()> &afterFinish) {
    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (ran || wizard() == nullptr || !wizard()->isVisible()) return;
      ran = true;
      poll.stop();
      [&] {
        tick(page()->findChild<QRadioButton *>("1001"));
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPagePerfHost);
        ASSERT_TRUE(next());
        auto *objects = page()->findChild<QComboBox *>("1034");
        ASSERT_NE(objects, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return objects->findText("Memory") >= 0; }, 20000));
        ASSERT_TRUE(kttest::openPopup(objects));
        ASSERT_TRUE(kttest::clickPopupItem(objects, "Memory"));
        auto *counters = page()->findChild<QListWidget *>("1035");
        ASSERT_NE(counters, nullptr);
        QListWidgetItem *bytes = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
              const auto found = counters->findItems("Available Bytes", Qt::MatchExactly);
              bytes = found.isEmpty() ? nullptr : found.front();
              return bytes != nullptr;
            },
            20000));
        counters->scrollToItem(bytes);
        QTest::mouseClick(counters->viewport(), Qt::LeftButton, {}, counters->visualItemRect(bytes).center());
        // On through the graph settings and the target's name to the last page.
        for (int i = 0; i < 4 && wizard()->ActiveIndex() != 10; ++i) {
          if (auto *max = page()->findChild<QLineEdit *>("1023"); max != nullptr && max->isVisible() &&
                                                                   max->text().isEmpty())
            clickAndType(max, "100");
          ASSERT_TRUE(next());
        }
        ASSERT_EQ(wizard()->ActiveIndex(), 10);
        tick(page()->findChild<QRadioButton *>("1027"));
        clickAndType(page()->findChild<QLineEdit *>("1028"), name);
        // Finish: the store is asked, and the answer shows before the
        // click returns; what the wizard posted to itself on the way (its
        // close among it) arrives before a mark posted after the click.
        ASSERT_TRUE(next());
        bool marked = false;
        QMetaObject::invokeMethod(qApp, [&marked] { marked = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
              return marked && answered() &&
                     qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) == nullptr;
            },
            30000))
            << "no answer to Finish";
        afterFinish();
      }();
      if (wizards::CWizAdd *w = wizard()) w->reject();
    });
    poll.start(5);
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32959));  // Insert > Graph
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_TRUE(canvas->InsertMode());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(40, canvas->height() - 120));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran && wizard() == nullptr; }, 60000));
  }

  std::string folder_, filler_;
  uint64_t outsideBefore_ = 0;
  // The console's own windows (the wizards' sheets among them), for a test
  // that opens its frame with them.
  console::AppNeighbours neighbours_;
};

using console::CPropertiesGrid;
using console::CSideBarWindow;
using Node = CPropertiesGrid::CTreeItem;

// Answers every message box that shows with a click on its first button,
// keeping its text, and photographs the window it came over with the box
// drawn on it (the last one only).
class BoxAnswers {
 public:
  BoxAnswers() {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      ++rounds_;
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() || box->buttons().isEmpty()) return;
      texts.push_back(box->text().toStdString());
      if (QWidget *under = box->parentWidget() != nullptr ? box->parentWidget()->window() : nullptr) {
        QImage image = under->grab().toImage();
        QPainter painter(&image);
        painter.drawPixmap(box->mapToGlobal(QPoint(0, 0)) - under->mapToGlobal(QPoint(0, 0)), box->grab());
        painter.end();
        shot = image;
      }
      QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    });
    poll_.start(20);
  }
  std::vector<std::string> texts;
  QImage shot;

  // Waits until what was posted before now has been handled, and then for
  // two more looks for a box: a box that any of it showed is in `texts`.
  bool settle() {
    if (!kttest::postedHandled()) return false;
    const int after = rounds_ + 2;
    return QTest::qWaitFor([&] { return rounds_ >= after; }, 10000);
  }

 private:
  QTimer poll_;
  int rounds_ = 0;
};

// What a new process reads of a value of the Current key ("" when missing).
std::string storedText(const std::string &value) {
  std::string output;
  if (run("ktstorevalue", {"SOFTWARE\\Keltrane\\Current", value}, output) != 0) return "";
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// Every edit a person makes while the store's disk is full is refused
// whole: nothing of it is stored, the screen shows the stored state again,
// and a box and the status bar say what could not be saved, why and what to
// do. Space back, an edit is stored and the notice comes down; a new process
// reads exactly what the screen showed.
TEST_F(FullDiskConsole, EveryEditOnAFullDiskIsRefusedWholeSaidAndTheStoreHoldsWhatTheScreenShows) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::DefaultDefinitionWithDevice(c, {60, 60, 100, 100}));
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(c, session), 0);
  ASSERT_NO_FATAL_FAILURE(kttest::ProgramsFolderAsHome());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 900));
  auto *host = dynamic_cast<CSideBarWindow *>(frame_->SideBar()->widget());
  ASSERT_NE(host, nullptr);
  frame_->SideBar()->show();
  host->ShowTab(CSideBarWindow::kPropertiesTab);
  CPropertiesGrid *grid = host->Properties();
  CWorkspace *canvas = view_->Canvas(0);
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->isVisible() && !view_->ScaleTimerActive(); }, 10000));
  config::ConsoleModel &m = config::Model();
  int32_t graph = -1;
  for (int32_t g = 0; g < m.Graphs.SlotCount() && graph < 0; ++g) {
    const config::GraphRecord &r = m.Graphs.Slots[size_t(g)];
    if (r.GraphID != -1 && r.Rect.Left == 480 && r.Rect.Top == 20) graph = g;
  }
  ASSERT_GE(graph, 0);
  const std::string valueName = "Graph" + std::to_string(graph) + "Name";
  const std::string oldName(config::TextOf(m.Graphs.Slots[size_t(graph)].Name));
  ASSERT_EQ(storedText(valueName), oldName);
  const std::string graphIdsBefore = storedText("GraphIDs");
  const std::string threadIdsBefore = storedText("ThreadIDs");
  const int32_t graphsShown = m.Graphs.InUse;

  // The write-ahead log emptied, so that every write needs new room; then
  // the disk is filled.
  {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(reg::hiveFile(reg::Hive::User).c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  filler_ = fillDisk(folder_);
  BoxAnswers boxes;
  console::StatusPaneBar *bar = frame_->StatusBar();
  const std::string refusedEnd = "Free some space on the disk that holds " + folder_ + ", then make the change again.";

  // 1. A person's rename: a click on the graph, a click on its "Title"
  // value, the new name typed and Return.
  kttest::clickCanvas(*frame_, canvas, {560, 30});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->ShownGraph() == graph; }, 10000));
  auto editTitle = [&](const std::string &text) {
    Node *row = grid->FindRow("Title");
    ASSERT_NE(row, nullptr);
    const int r = grid->GetItemRow(row);
    ASSERT_GE(r, 0);
    ASSERT_TRUE(grid->viewport()->rect().contains(grid->CellRect(r, 1).center())) << "the Title row is not shown";
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(r, 1).center());
    auto *field = qobject_cast<QLineEdit *>(grid->CurrentEditor());
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);  // the old title selected, as a person does
    QTest::keyClicks(field, QString::fromStdString(text));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() == nullptr; }, 10000));
  };
  ASSERT_NO_FATAL_FAILURE(editTitle("Renamed on a full disk"));
  // At once: a box says what could not be saved, why and what to do; the
  // title shows the stored name again, in the grid and the model.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.empty(); }, 10000));
  EXPECT_EQ(boxes.texts[0], "The change of \"Title\" could not be saved: the store " + reg::hiveFile(reg::Hive::User) +
                                " cannot be written (database or disk is full). Nothing of it was stored. " +
                                refusedEnd);
  EXPECT_EQ(config::TextOf(m.Graphs.Slots[size_t(graph)].Name), oldName);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->ValueOf(grid->FindRow("Title")) == oldName; }, 10000))
      << grid->ValueOf(grid->FindRow("Title"));
  // The status bar says it too, in red, while the store cannot be written.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->Notice().find("could not be saved") != std::string::npos; }, 10000))
      << bar->Notice();
  EXPECT_NE(bar->Notice().find("(database or disk is full)"), std::string::npos) << bar->Notice();
  EXPECT_NE(bar->Notice().find(refusedEnd), std::string::npos) << bar->Notice();
  EXPECT_EQ(bar->Notice().find("unsaved"), std::string::npos) << bar->Notice();
  QApplication::processEvents();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  EXPECT_TRUE(frame_->grab().toImage().save(QString(KT_SCREENSHOT_DIR) + "/store_full_disk_notice.png"));
  const QImage pane = bar->NoticePane()->grab().toImage();
  int red = 0;
  for (int y = 0; y < pane.height(); ++y)
    for (int x = 0; x < pane.width(); ++x) {
      const QColor px = pane.pixelColor(x, y);
      if (px.red() > 150 && px.green() < 90 && px.blue() < 90) ++red;
    }
  EXPECT_GT(red, 20) << "the notice pane shows no red text";
  EXPECT_EQ(storedText(valueName), oldName);

  // 2. A person's click on the device's "Draw Dash" check: refused whole,
  // said in a box; the check, the model and the store keep the stored state.
  {
    int32_t device = -1;
    for (int32_t i = 0; i < m.Elements.UsedBound() && device < 0; ++i)
      if (!m.Elements.Slot(i)->IsFree() && m.Elements.Slot(i)->Type == config::kElementDevice) device = i;
    ASSERT_GE(device, 0);
    const std::string stored = storedText("Element0SubType");
    const int32_t subType = m.Elements.Slot(device)->SubType;
    auto dashRow = [&] { return grid->FindRow("Draw Dash", grid->GetRootItemCount() > 0 ? grid->GetRootAt(0) : nullptr); };
    kttest::clickCanvas(*frame_, canvas, {80, 80});
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->ShownElement() == device; }, 10000));
    ASSERT_NE(dashRow(), nullptr);
    const std::string shown = grid->ValueOf(dashRow());
    // The row's label first, as a person picks the row, then its check.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(dashRow()), 0).center());
    QApplication::processEvents();
    const size_t boxesBefore = boxes.texts.size();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(dashRow()), 1).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() > boxesBefore; }, 10000));
    // The box's text as it reads (the box shows rich text).
    const std::string said =
        QTextDocumentFragment::fromHtml(QString::fromStdString(boxes.texts.back())).toPlainText().toStdString();
    EXPECT_EQ(said, "The change of \"Draw Dash\" could not be saved: the store " +
                                      reg::hiveFile(reg::Hive::User) +
                                      " cannot be written (database or disk is full). Nothing of it was stored. " +
                                      refusedEnd);
    EXPECT_EQ(m.Elements.Slot(device)->SubType, subType);
    EXPECT_EQ(storedText("Element0SubType"), stored);
    // The workspaces were built again from the store: the canvas is a new one.
    canvas = view_->Canvas(0);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->isVisible() && !view_->ScaleTimerActive(); }, 10000));
    kttest::clickCanvas(*frame_, canvas, {80, 80});
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->ShownElement() == device && dashRow() != nullptr; }, 10000));
    EXPECT_EQ(grid->ValueOf(dashRow()), shown);
  }

  // 3. Add Graph twice, each through the wizard to Finish: each is refused,
  // the wizard stays open with what was typed, no graph is drawn, and
  // nothing of it (graph, targets, aquirer lists) is stored.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    const size_t boxesBefore = boxes.texts.size();
    ASSERT_NO_FATAL_FAILURE(addPerfGraph(
        canvas, "Refused graph " + std::to_string(attempt), [&] { return boxes.texts.size() > boxesBefore; }, [&] {
      // Finish was pressed: the box told why, and the wizard stays open.
      ASSERT_NE(wizard(), nullptr) << "the wizard closed";
      EXPECT_EQ(wizard()->ActiveIndex(), 10);
      EXPECT_EQ(wizard()->Page(10)->findChild<QLineEdit *>("1028")->text().toStdString(),
                "Refused graph " + std::to_string(attempt));
      if (attempt == 0) {
        EXPECT_TRUE(boxes.shot.save(QString(KT_SCREENSHOT_DIR) + "/store_full_disk_wizard_refused.png"));
      }
      wizard()->reject();
    }));
    EXPECT_EQ(boxes.texts.back(), "The new graph could not be saved: the store " + reg::hiveFile(reg::Hive::User) +
                                      " cannot be written (database or disk is full). Nothing of it was stored. " +
                                      refusedEnd);
    EXPECT_EQ(m.Graphs.InUse, graphsShown);
    EXPECT_EQ(storedText("GraphIDs"), graphIdsBefore);
    EXPECT_EQ(storedText("ThreadIDs"), threadIdsBefore);
  }
  for (int32_t g = 0; g < m.Graphs.SlotCount(); ++g) {
    if (canvas->GraphWindow(g) != nullptr) {
      EXPECT_NE(m.Graphs.Slots[size_t(g)].GraphID, -1) << g;
    }
  }
  EXPECT_EQ(bar->Notice().find("unsaved"), std::string::npos) << bar->Notice();

  // While it runs, a new process reads what the screen shows: nothing of
  // the refused edits is in the store.
  EXPECT_EQ(storedText(valueName), oldName);
  EXPECT_EQ(storedText("GraphIDs"), graphIdsBefore);
  EXPECT_EQ(storedText("ThreadIDs"), threadIdsBefore);

  // Space returns: the same rename made again is stored at once, with no
  // box, and the notice comes down.
  ASSERT_EQ(std::remove(filler_.c_str()), 0);
  filler_.clear();
  kttest::clickCanvas(*frame_, canvas, {560, 30});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->ShownGraph() == graph; }, 10000));
  const size_t boxesBefore = boxes.texts.size();
  ASSERT_NO_FATAL_FAILURE(editTitle("Renamed once space returned"));
  // Stored while the console runs (a new process reads it), the notice
  // down; then every box that the edit showed has been seen.
  EXPECT_TRUE(QTest::qWaitFor([&] { return storedText(valueName) == "Renamed once space returned"; }, 30000))
      << storedText(valueName);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->Notice().find("could not be saved") == std::string::npos; }, 10000))
      << bar->Notice();
  ASSERT_TRUE(boxes.settle());
  EXPECT_EQ(boxes.texts.size(), boxesBefore);
  EXPECT_EQ(config::TextOf(m.Graphs.Slots[size_t(graph)].Name), "Renamed once space returned");
  closeFrame();
  EXPECT_EQ(storedText(valueName), "Renamed once space returned");
}

// What a new process reads of a number of the Current key (INT32_MIN when
// it cannot be read).
int32_t storedNumber(const std::string &value) {
  std::string output;
  if (run("ktstorevalue", {"SOFTWARE\\Keltrane\\Current", value, "dword"}, output) != 0) return INT32_MIN;
  return std::atoi(output.c_str());
}

// The stored rectangle of element `n`, as a new process reads it.
config::ElementRect storedElementRect(int32_t n) {
  const std::string e = "Element" + std::to_string(n);
  return {storedNumber(e + "RectLeft"), storedNumber(e + "RectTop"), storedNumber(e + "RectRight"),
          storedNumber(e + "RectBottom")};
}

// What a new process reads of a number of the Profiles key (INT32_MIN when
// it cannot be read).
int32_t storedProfileNumber(const std::string &value) {
  std::string output;
  if (run("ktstorevalue", {"SOFTWARE\\Keltrane\\Profiles", value, "dword"}, output) != 0) return INT32_MIN;
  return std::atoi(output.c_str());
}

// The canvas's edits a person makes with the mouse, the keys and the menus
// while the disk is full (an element dragged, moved by a key, an undo step,
// a paste, a workspace added, renamed and deleted, a text typed into its
// element, Optimize Workspace Size, a profile made in the Workspace
// Defaults Manager): each is refused whole, said at once in a box, and the
// screen shows the stored state again; once space returns the same edits
// are stored and a new process reads what the screen shows. A text still
// being typed when the console closes on a full disk is refused and said
// before it ends.
TEST_F(FullDiskConsole, CanvasEditsOnAFullDiskAreRefusedWholeAndTheScreenShowsTheStore) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::DefaultDefinitionWithDevice(c, {60, 60, 100, 100}));
  {
    config::ElementStoreRecord text;
    text.Workspace = c.Workspaces[0].Number;
    text.Type = config::kElementText;
    text.DetailText = "Stored text";
    text.Rect = {300, 60, 420, 100};
    c.Elements.push_back(text);
  }
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(c, session), 0);
  ASSERT_NO_FATAL_FAILURE(kttest::ProgramsFolderAsHome());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 900, &neighbours_));
  CWorkspace *canvas = view_->Canvas(0);
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->isVisible() && !view_->ScaleTimerActive(); }, 10000));
  config::ConsoleModel &m = config::Model();
  int32_t device = -1;
  for (int32_t i = 0; i < m.Elements.UsedBound() && device < 0; ++i)
    if (!m.Elements.Slot(i)->IsFree() && m.Elements.Slot(i)->Type == config::kElementDevice) device = i;
  ASSERT_GE(device, 0);
  int32_t text = -1;
  for (int32_t i = 0; i < m.Elements.UsedBound() && text < 0; ++i)
    if (!m.Elements.Slot(i)->IsFree() && m.Elements.Slot(i)->Type == config::kElementText) text = i;
  ASSERT_GE(text, 0);
  const std::string textValue = "Element" + std::to_string(text) + "DetailText";
  ASSERT_EQ(storedText(textValue), "Stored text");
  auto usedElements = [&] {
    int n = 0;
    for (int32_t i = 0; i < m.Elements.UsedBound(); ++i) n += m.Elements.Slot(i)->IsFree() ? 0 : 1;
    return n;
  };
  auto activate = [&] {
    if (QApplication::activeWindow() == frame_.get()) return;
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get(), 30000));
  };
  auto drag = [&](QPoint from, QPoint to) {
    activate();
    CWorkspace *shown = m.Workspaces.ShownCanvas;
    QTest::mousePress(shown, Qt::LeftButton, {}, from);
    QTest::mouseMove(shown, (from + to) / 2);
    QTest::mouseMove(shown, to);
    QTest::mouseRelease(shown, Qt::LeftButton, {}, to);
  };
  auto select = [&](QPoint at) {
    activate();
    QTest::mouseClick(m.Workspaces.ShownCanvas, Qt::LeftButton, Qt::ShiftModifier, at);
  };
  auto deviceRect = [&] { return m.Elements.Slot(device)->Rect; };

  // A drag stored while there is room: the undo step below has something
  // to undo.
  select({80, 80});
  ASSERT_TRUE(m.Workspaces.ShownCanvas->IsSelected(canvas::ItemRef::Element(device)));
  drag({80, 80}, {100, 90});
  const config::ElementRect moved = deviceRect();
  ASSERT_NE(moved, (config::ElementRect{60, 60, 100, 100}));
  ASSERT_EQ(storedElementRect(device), moved);
  const int32_t workspacesStored = storedNumber("WorkspaceCount");
  const std::string titleStored = storedText("Workspace" + std::to_string(m.Workspaces.Entries[0].Number) + "Title");
  const int elementsShown = usedElements();

  {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(reg::hiveFile(reg::Hive::User).c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  filler_ = fillDisk(folder_);
  BoxAnswers boxes;
  const std::string refused = " could not be saved: the store " + reg::hiveFile(reg::Hive::User) +
                              " cannot be written (database or disk is full). Nothing of it was stored. Free some "
                              "space on the disk that holds " + folder_ + ", then make the change again.";
  // Each edit: a box says it at once, and the screen shows the stored
  // state again.
  auto expectRefused = [&](const std::string &what, const std::function<bool()> &screenIsStored) {
    const size_t before = boxes.texts.size();
    return [&, what, before, screenIsStored] {
      ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() > before; }, 10000)) << what << " said nothing";
      EXPECT_EQ(boxes.texts.back(), what + refused);
      EXPECT_TRUE(QTest::qWaitFor(screenIsStored, 10000)) << what;
      EXPECT_EQ(storedElementRect(device), moved) << what;
    };
  };

  // 1. Edit > Undo: the drag stored before stays, and stays on the edit
  // history (its Undo once space returns, below).
  {
    SCOPED_TRACE("undo");
    auto check = expectRefused("The undo step", [&] { return deviceRect() == moved; });
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::Undo));
    check();
  }
  // 2. A drag of the device.
  {
    SCOPED_TRACE("drag");
    auto check = expectRefused("The move", [&] { return deviceRect() == moved; });
    select({90, 85});
    drag({90, 85}, {140, 125});
    check();
  }
  // 3. The same moved by a key.
  {
    SCOPED_TRACE("key");
    auto check = expectRefused("The move", [&] { return deviceRect() == moved; });
    select({90, 85});
    ASSERT_TRUE(m.Workspaces.ShownCanvas->IsSelected(canvas::ItemRef::Element(device)));
    QTest::keyClick(m.Workspaces.ShownCanvas, Qt::Key_Right);
    check();
  }
  // 4. A copy, then a paste: no new element.
  {
    select({90, 85});
    ASSERT_TRUE(m.Workspaces.ShownCanvas->IsSelected(canvas::ItemRef::Element(device)));
    // Ctrl+C, then Ctrl+V: the menu's keys.
    activate();
    frame_->UpdateCommands();
    QTest::keyClick(frame_->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(m.Workspaces.ShownCanvas->CanPaste());
    auto check = expectRefused("The paste", [&] { return usedElements() == elementsShown; });
    frame_->UpdateCommands();
    QTest::keyClick(frame_->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    check();
  }
  // 5. A device inserted with a click: no new element.
  {
    SCOPED_TRACE("insert");
    auto check = expectRefused("The new element", [&] { return usedElements() == elementsShown; });
    activate();
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32956));  // Insert > Device
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_TRUE(m.Workspaces.ShownCanvas->InsertMode());
    QTest::mouseClick(m.Workspaces.ShownCanvas, Qt::LeftButton, {}, QPoint(300, 300));
    check();
  }
  // 6. A workspace added, then the shown one renamed on its tab and deleted.
  {
    auto check = expectRefused("The new workspace", [&] { return view_->Tabs()->count() == 1; });
    ASSERT_TRUE(kttest::clickCommand(*frame_, console::cmd::NewBlankWorkspace));
    check();
    EXPECT_EQ(m.Workspaces.Count(), 1);
  }
  {
    auto check = expectRefused("The rename of the workspace",
                               [&] { return view_->Tabs()->tabText(0).toStdString() == titleStored; });
    QTabBar *tabs = view_->Tabs();
    QTest::mouseDClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    auto *editor = tabs->findChild<QLineEdit *>("TabLabelEditor");
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Renamed on a full disk");
    QTest::keyClick(editor, Qt::Key_Return);
    check();
  }
  {
    auto check = expectRefused("The deletion of the workspace", [&] {
      return view_->Tabs()->count() == 1 && m.Workspaces.Count() == 1 && usedElements() == elementsShown;
    });
    const int32_t number = m.Workspaces.Entries[0].Number;
    ASSERT_TRUE(kttest::clickCommand(*frame_, console::cmd::DeleteWorkspace));
    check();
    // The daily log says the deletion was refused, never that it was done.
    const std::string refused = "View: The deletion of workspace " + std::to_string(number) +
                                " was refused by the store; nothing of it was stored.";
    EXPECT_EQ(log_->waitForCount(refused, 1, 10000), 1);
    EXPECT_EQ(log_->count("View: Workspace " + std::to_string(number) + " deleted"), 0);
  }
  EXPECT_EQ(storedNumber("WorkspaceCount"), workspacesStored);
  EXPECT_EQ(storedText("Workspace" + std::to_string(m.Workspaces.Entries[0].Number) + "Title"), titleStored);

  // 7. Words typed into the text element's editor, which a click on the
  // free canvas ends: the element shows its stored text again.
  auto typeText = [&](const std::string &typed) {
    activate();
    const config::ElementRect at = m.Workspaces.ShownCanvas->ItemClientRect(canvas::ItemRef::Element(text));
    QTest::mouseClick(m.Workspaces.ShownCanvas, Qt::LeftButton, {},
                      QPoint((at.Left + at.Right) / 2, (at.Top + at.Bottom) / 2));
    ASSERT_TRUE(QTest::qWaitFor([] { return CHtmlEditor::Current() != nullptr; }, 10000));
    CHtmlEditor *editor = CHtmlEditor::Current();
    ASSERT_EQ(editor->Element(), text);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QString::fromStdString(typed));
  };
  auto endTyping = [&] {
    QTest::mouseClick(m.Workspaces.ShownCanvas, Qt::LeftButton, {}, QPoint(300, 400));
  };
  {
    SCOPED_TRACE("text");
    auto check = expectRefused("The change of the text", [&] {
      return CHtmlEditor::Current() == nullptr && m.Elements.Slot(text)->DetailText == "Stored text";
    });
    ASSERT_NO_FATAL_FAILURE(typeText(" typed"));
    endTyping();
    check();
    EXPECT_EQ(storedText(textValue), "Stored text");
  }
  // 8. Workspace > Optimize Workspace Size, Finished: nothing moves.
  auto textRect = [&] { return m.Elements.Slot(text)->Rect; };
  const config::ElementRect textStored = textRect();
  auto optimize = [&] {
    bool finished = false;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<console::WizOptimizeSheet *>(w);
      if (sheet == nullptr) return;
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      finished = true;
    });
    activate();
    frame_->UpdateCommands();
    ASSERT_TRUE(frame_->Command(console::cmd::OptimizeWorkspace)->isEnabled());
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::OptimizeWorkspace));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
  };
  {
    SCOPED_TRACE("optimize");
    auto check = expectRefused("The optimization of the workspace",
                               [&] { return deviceRect() == moved && textRect() == textStored; });
    ASSERT_NO_FATAL_FAILURE(optimize());
    check();
    EXPECT_EQ(storedElementRect(text), textStored);
  }
  // 9. The Workspace Defaults Manager: "Current Workspace" chosen, its tool
  // bar's Add Workspace Profile: no profile is added.
  auto addProfile = [&](int &added) {
    activate();
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::DefaultsManager));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_->SettingsDialog(console::cmd::DefaultsManager) != nullptr; }, 10000));
    auto *dialog = dynamic_cast<console::CProfileDialog *>(view_->SettingsDialog(console::cmd::DefaultsManager));
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    (void)QTest::qWaitForWindowActive(dialog);
    console::CProfileGrid *grid = dialog->Grid();
    const int profiles = grid->GetRootItemCount();
    auto *current = grid->GetRootAt(0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(current), 0).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Action(0)->isEnabled(); }, 5000));
    EXPECT_EQ(grid->GetSelectedItem(), current);
    auto *bar = dialog->findChild<QToolBar *>();
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->widgetForAction(dialog->Action(0)), Qt::LeftButton);
    // The tool bar's command has run with all it posted (a box it showed
    // has been answered).
    ASSERT_TRUE(boxes.settle());
    const int shown = grid->GetRootItemCount();
    dialog->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_->SettingsDialog(console::cmd::DefaultsManager) == nullptr; }, 5000));
    added = shown - profiles;
  };
  {
    SCOPED_TRACE("profile");
    const size_t before = boxes.texts.size();
    int added = -1;
    ASSERT_NO_FATAL_FAILURE(addProfile(added));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() > before; }, 10000)) << "the profile said nothing";
    EXPECT_EQ(boxes.texts.back(), "The new profile" + refused);
    EXPECT_EQ(boxes.texts.size(), before + 1);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(storedProfileNumber("NumberProfiles"), INT32_MIN);
  }
  QApplication::processEvents();
  EXPECT_TRUE(frame_->grab().toImage().save(QString(KT_SCREENSHOT_DIR) + "/store_full_disk_canvas_refused.png"));

  // Space returns: the drag, the text, Optimize and the profile made again
  // are each stored, with no box, and a new process reads what the screen
  // shows.
  ASSERT_EQ(std::remove(filler_.c_str()), 0);
  filler_.clear();
  const size_t boxesBefore = boxes.texts.size();
  // Edit > Undo: the workspaces were built again after each refusal, and
  // the drag stored before them is still the step Undo takes back (none of
  // the refused edits is on the history).
  ASSERT_TRUE(m.Workspaces.ShownCanvas->CanUndo());
  activate();
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::Undo));
  EXPECT_TRUE(QTest::qWaitFor([&] { return deviceRect() == config::ElementRect{60, 60, 100, 100}; }, 10000))
      << deviceRect().Left << "," << deviceRect().Top;
  EXPECT_EQ(storedElementRect(device), (config::ElementRect{60, 60, 100, 100}));
  ASSERT_TRUE(boxes.settle());
  EXPECT_EQ(boxes.texts.size(), boxesBefore);
  // Each edit is waited for until a new process reads it from the store (a
  // refused one never is, and says so in a box).
  select({90, 85});
  drag({90, 85}, {140, 125});
  config::ElementRect shown{};
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        shown = deviceRect();
        return shown != config::ElementRect{60, 60, 100, 100} && storedElementRect(device) == shown;
      },
      30000))
      << "the drag was not stored: " << storedElementRect(device).Left << "," << storedElementRect(device).Top;
  ASSERT_TRUE(boxes.settle());
  EXPECT_EQ(boxes.texts.size(), boxesBefore);
  EXPECT_NE(shown, moved);
  ASSERT_NO_FATAL_FAILURE(typeText(" typed"));
  endTyping();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return m.Elements.Slot(text)->DetailText == "Stored text typed" &&
               storedText(textValue) == "Stored text typed";
      },
      30000))
      << m.Elements.Slot(text)->DetailText << " / " << storedText(textValue);
  ASSERT_TRUE(boxes.settle());
  EXPECT_EQ(boxes.texts.size(), boxesBefore);
  ASSERT_NO_FATAL_FAILURE(optimize());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return deviceRect() != shown && storedElementRect(device) == deviceRect() &&
               storedElementRect(text) == textRect();
      },
      30000))
      << "Optimize was not stored";
  int added = -1;
  ASSERT_NO_FATAL_FAILURE(addProfile(added));
  EXPECT_EQ(added, 1);
  EXPECT_EQ(storedProfileNumber("NumberProfiles"), 1);
  ASSERT_TRUE(boxes.settle());
  EXPECT_EQ(boxes.texts.size(), boxesBefore);

  // The disk full again, words typed, and the console closed with the
  // editor open: the box says the text was not stored before the console
  // ends, and the store keeps the text stored before.
  {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(reg::hiveFile(reg::Hive::User).c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  filler_ = fillDisk(folder_);
  ASSERT_NO_FATAL_FAILURE(typeText(" again"));
  closeFrame();
  ASSERT_EQ(boxes.texts.size(), boxesBefore + 1);
  EXPECT_EQ(boxes.texts.back(), "The change of the text" + refused);
  EXPECT_EQ(storedText(textValue), "Stored text typed");
}

// What a new process reads of a text or a number of the actions' key (""
// or INT32_MIN when it cannot be read).
std::string storedActionText(const std::string &value) {
  std::string output;
  if (run("ktstorevalue", {"SOFTWARE\\Keltrane\\Notifications", value}, output) != 0) return "";
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}
int32_t storedActionNumber(const std::string &value) {
  std::string output;
  if (run("ktstorevalue", {"SOFTWARE\\Keltrane\\Notifications", value, "dword"}, output) != 0) return INT32_MIN;
  return std::atoi(output.c_str());
}

// The Failure Action Manager's edits while the disk is full: a back-end
// action added (Add > Back-End) and an action's cell changed, each a click
// and keys of a person on the real window, are each refused whole and said
// in a box naming the edit; no row is added, the cell shows the stored value
// and a new process reads nothing of either. Space back, the same add and
// change are stored exactly as the rows show them.
TEST_F(FullDiskConsole, TheFailureActionManagersEditsOnAFullDiskAreRefusedWholeAndStoredOnceSpaceReturns) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::DefaultDefinitionWithDevice(c, {60, 60, 100, 100}));
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(c, session), 0);
  ASSERT_NO_FATAL_FAILURE(kttest::ProgramsFolderAsHome());
  // One action made before: id 0.
  config::NotificationRecord page;
  page.Name = "page";
  page.File = "page.js";
  page.Language = "JScript";
  ASSERT_TRUE(config::AddNotificationId(0));
  ASSERT_EQ(config::WriteNotification(0, page), 0);
  // With the console's own windows: the menu opens the real window.
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 900, &neighbours_));
  CWorkspace *canvas = view_->Canvas(0);
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->isVisible() && !view_->ScaleTimerActive(); }, 10000));
  using console::CNotificationGrid;
  using Row = CNotificationGrid::CTreeItem;
  BoxAnswers boxes;
  const std::string refused = " could not be saved: the store " + reg::hiveFile(reg::Hive::User) +
                              " cannot be written (database or disk is full). Nothing of it was stored. Free some "
                              "space on the disk that holds " + folder_ + ", then make the change again.";
  auto said = [&] {
    return QTextDocumentFragment::fromHtml(QString::fromStdString(boxes.texts.back())).toPlainText().toStdString();
  };
  bool ran = false;
  kttest::onModal([&](QWidget *w) {
    auto *dialog = dynamic_cast<console::CNotificationDialog *>(w);
    ASSERT_NE(dialog, nullptr);
    ran = true;
    struct CloseOnReturn {
      console::CNotificationDialog *dialog;
      ~CloseOnReturn() {
        if (dialog->isVisible()) dialog->accept();
      }
    } closeOnReturn{dialog};
    CNotificationGrid *grid = dialog->Grid();
    auto value = [grid](Row *row) { return grid->GetItemInfo(row)->GetSubItem(0); };
    // A click on the value cell of the action's "Extras" row, the text
    // typed over what it held, and Return.
    auto typeExtras = [&](const QString &text) {
      Row *action = grid->FindActionRow(true, 0);
      ASSERT_NE(action, nullptr);
      if (grid->IsCollapsed(action)) grid->Expand(action, grid->GetItemRow(action));
      Row *extras = grid->FindPropertyRow(action, "Extras");
      ASSERT_NE(extras, nullptr);
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(extras), 0).center());
      QApplication::processEvents();
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(extras), 1).center());
      QApplication::processEvents();
      auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
      ASSERT_NE(field, nullptr);
      QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(field, text);
      QTest::keyClick(field, Qt::Key_Return);
      QApplication::processEvents();
    };

    // The write-ahead log emptied, so that every write needs new room; then
    // the disk is filled.
    {
      sqlite3 *db = nullptr;
      ASSERT_EQ(sqlite3_open(reg::hiveFile(reg::Hive::User).c_str(), &db), SQLITE_OK);
      sqlite3_busy_timeout(db, 10000);
      EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    filler_ = fillDisk(folder_);

    // 1. Add > Back-End: refused whole, said, no row.
    size_t before = boxes.texts.size();
    ASSERT_TRUE(kttest::clickToolButtonMenu(dialog->AddButton(), {"Back-End"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() > before; }, 10000));
    EXPECT_EQ(said(), "The new back-end action" + refused);
    EXPECT_EQ(grid->FindActionRow(true, 1), nullptr);
    EXPECT_EQ(storedActionNumber("NumberNotifications"), 1);
    EXPECT_EQ(storedActionText("Notification1Name"), "");
    EXPECT_EQ(storedActionNumber("Notification1OnAttempt"), INT32_MIN);

    // 2. A cell changed: refused whole, said, the cell shows what is stored.
    before = boxes.texts.size();
    ASSERT_NO_FATAL_FAILURE(typeExtras("-to ops"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() > before; }, 10000));
    EXPECT_EQ(said(), "The change of \"Extras\"" + refused);
    EXPECT_EQ(value(grid->FindPropertyRow(grid->FindActionRow(true, 0), "Extras")), "");
    EXPECT_EQ(storedActionText("Notification0Extras"), "");
    EXPECT_EQ(storedActionText("Notification0Name"), "page");

    // 3. Space back: the same add and change are stored exactly, without a box.
    std::remove(filler_.c_str());
    filler_.clear();
    before = boxes.texts.size();
    ASSERT_TRUE(kttest::clickToolButtonMenu(dialog->AddButton(), {"Back-End"}));
    Row *added = grid->FindActionRow(true, 1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(value(added), "New");
    EXPECT_EQ(storedActionNumber("NumberNotifications"), 2);
    EXPECT_EQ(storedActionText("Notification1Name"), "New");
    EXPECT_EQ(storedActionNumber("Notification1OnAttempt"), 3);
    EXPECT_EQ(storedActionNumber("Notification1ReNotifyAfterMins"), 180);
    ASSERT_NO_FATAL_FAILURE(typeExtras("-to ops"));
    EXPECT_EQ(value(grid->FindPropertyRow(grid->FindActionRow(true, 0), "Extras")), "-to ops");
    EXPECT_EQ(storedActionText("Notification0Extras"), "-to ops");
    EXPECT_EQ(storedActionText("Notification0File"), "page.js");
    EXPECT_EQ(boxes.texts.size(), before);
  });
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32897));  // Alarms > Failure Action Manager
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 20000));
}

// The aquirers' uptimes written round after round while the disk is full:
// stderr gets one line when the first round fails, none for the rounds
// after it nor for each value or try, and one line with their count once a
// round is stored again; a new process then reads the last round's values.
TEST(FullDiskUptimes, AFailedRoundIsSaidOnceAndTheRecoveryWithItsCount) {
  SKIP_WITHOUT_OWN_MOUNTS();
  kttest::TestRoot root;
  const std::string folder = platform::paths::userConfigFolder();
  ASSERT_TRUE(mountTmpfs(folder, 1024)) << std::strerror(errno);
  struct Unmount {
    std::string folder;
    ~Unmount() {
      reg::releaseThreadConnections();
      unmountAll(folder);
    }
  } unmount{folder};
  std::vector<ktcore::TargetUptime> round = {{7, {1, 2, 3}}, {9, {4, 5, 6}}};
  ktcore::WriteTargetUptimes(round);
  EXPECT_EQ(storedNumber("Target9UpTime2"), 6);
  {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(reg::hiveFile(reg::Hive::User).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string filler = fillDisk(folder);

  // stderr into a file while the rounds are written.
  const std::string said = root.path() + "/stderr.txt";
  fflush(stderr);
  const int saved = dup(2);
  const int into = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(into, 0);
  dup2(into, 2);
  for (uint32_t i = 10; i < 15; ++i) {
    round[0].uptime[0] = round[1].uptime[0] = i;
    ktcore::WriteTargetUptimes(round);
  }
  fflush(stderr);
  const std::string whileFull = kttest::readWholeFile(said);
  std::remove(filler.c_str());
  round[0].uptime[0] = round[1].uptime[0] = 20;
  ktcore::WriteTargetUptimes(round);
  ktcore::WriteTargetUptimes(round);
  fflush(stderr);
  dup2(saved, 2);
  ::close(saved);
  ::close(into);
  const std::string all = kttest::readWholeFile(said);

  const std::string file = reg::hiveFile(reg::Hive::User);
  EXPECT_EQ(whileFull, "aquirers: the uptimes of 2 targets could not be stored in " + file +
                           " (database or disk is full); the rounds that fail from now on are counted and said "
                           "once the store takes them again\n");
  const std::string after = all.substr(whileFull.size());
  const std::string recovered = "aquirers: the uptimes are stored in " + file +
                                " again; 5 rounds of uptimes could not be stored in the ";
  EXPECT_EQ(after.rfind(recovered, 0), 0u) << after;
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1) << after;
  EXPECT_EQ(storedNumber("Target7UpTime0"), 20);
  EXPECT_EQ(storedNumber("Target9UpTime0"), 20);
  EXPECT_EQ(storedNumber("Target9UpTime2"), 6);
}

// The real console by its own entry, its store's disk filled while it
// runs: a rename of a workspace is refused and said, the tab shows the
// stored name again; File > Exit, and SIGTERM, end it cleanly with the disk
// still full, and once space returns a new process reads the name the
// screen showed as stored.
TEST(FullDiskRealConsole, ExitAndSigtermEndCleanlyAndTheStoreHoldsWhatTheScreenShowed) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  SKIP_WITHOUT_OWN_MOUNTS();
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::ParseDefaultDefinition(c));
  const std::string titleValue = "Workspace" + std::to_string(c.Workspaces[0].Number) + "Title";
  for (const char *way : {"exit", "sigterm"}) {
    SCOPED_TRACE(way);
    kttest::TestRoot root;
    const std::string folder = platform::paths::userConfigFolder();
    ASSERT_TRUE(mountTmpfs(folder, 16384)) << std::strerror(errno);
    struct Unmount {
      std::string folder;
      ~Unmount() {
        reg::releaseThreadConnections();
        unmountAll(folder);
      }
    } unmount{folder};
    kttest::LoadDefaultDefinition();
    if (::testing::Test::HasFatalFailure()) return;
    reg::releaseThreadConnections();

    Child console("ktconsoledriver", {"survive"});
    ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
    auto rename = [&](const std::string &text) {
      std::vector<std::string> said;
      EXPECT_TRUE(console.writeLine("rename " + text));
      for (std::string line = console.nextLine(60000); line != "rename end" && !line.empty();
           line = console.nextLine(60000))
        if (line.rfind("box ", 0) == 0 || line.rfind("tab ", 0) == 0) said.push_back(line);
      return said;
    };
    EXPECT_EQ(rename("Stored name"), std::vector<std::string>{"tab Stored name"});
    EXPECT_EQ(storedText(titleValue), "Stored name");

    const std::string filler = fillDisk(folder);
    const std::vector<std::string> refused = rename("Refused name");
    ASSERT_EQ(refused.size(), 2u) << console.output();
    EXPECT_EQ(refused[0], "box The rename of the workspace could not be saved: the store " +
                              reg::hiveFile(reg::Hive::User) +
                              " cannot be written (database or disk is full). Nothing of it was stored. Free some "
                              "space on the disk that holds " + folder + ", then make the change again.");
    EXPECT_EQ(refused[1], "tab Stored name");

    // Out with the disk still full: at once and cleanly.
    if (std::string(way) == "exit")
      EXPECT_TRUE(console.writeLine("exit"));
    else
      console.kill(SIGTERM);
    EXPECT_EQ(console.wait(60000), 0) << console.output();
    ASSERT_EQ(std::remove(filler.c_str()), 0);
    EXPECT_EQ(storedText(titleValue), "Stored name");
  }
}

// The log writer on a Logs folder of a small tmpfs: the lines sent while the
// disk is full are kept, said once on its stderr, and written in order,
// followed by a line that says so, once space returns.
TEST(FullDiskLogWriter, KeepsItsLinesAndWritesThemWhenSpaceReturns) {
  SKIP_WITHOUT_OWN_MOUNTS();
  kttest::TestRoot root;
  const std::string logs = platform::paths::dataFolder() + "/Logs";
  ASSERT_TRUE(mountTmpfs(logs, 512)) << std::strerror(errno);
  struct Unmount {
    std::string folder;
    ~Unmount() { unmountAll(folder); }
  } unmount{logs};
  Child logger("/bin/sh", {"-c", "exec \"$0\" 2>&1", kttest::binPath("KeltraneLogger")});
  namespace pipe = platform::pipe;
  const std::string name = "\\\\.\\pipe\\KeltraneLogger" + platform::process::userName();
  pipe::Error e = pipe::Error::None;
  pipe::Pipe p = pipe::Pipe::connect(name, 10000, &e);
  ASSERT_TRUE(p.valid()) << pipe::toString(e);
  auto send = [&](const std::string &text) {
    const std::string line = ktlog::FormatDailyLogLine(ktlog::kLevelInfo, ktlog::kSourceClient,
                                                       platform::clock::wallTime(), text);
    const std::string message = std::string("\x01", 1) + line + std::string("\0", 1);
    return p.write(message.data(), message.size(), 5000) == pipe::Error::None;
  };
  const std::string file = ktlog::DailyLogFilePath(platform::clock::wallTime());
  auto fileHolds = [&](const std::string &text, int ms) {
    return QTest::qWaitFor([&] { return kttest::readWholeFile(file).find(text) != std::string::npos; }, ms);
  };
  ASSERT_TRUE(send("before the disk is full"));
  ASSERT_TRUE(fileHolds("before the disk is full", 10000));

  const std::string filler = fillDisk(logs);
  std::vector<std::string> kept;
  for (int i = 0; i < 40; ++i) {
    kept.push_back("kept line " + std::to_string(i) + " " + std::string(80, 'k'));
    ASSERT_TRUE(send(kept.back()));
  }
  // Every line was handled once the log writer keeps each one the file does
  // not hold whole (the first may still have fitted on the file's last page,
  // one of them in part; from the first kept on, every line is kept).
  const auto handled = [&] {
    const std::optional<ktlog::WriterOutage> o = ktlog::ReadWriterOutage();
    if (!o || o->KeptLines == 0) return false;
    const std::string text = kttest::readWholeFile(file);
    uint64_t whole = 0;
    for (const std::string &line : kept) whole += text.find(line + "\r\n") != std::string::npos;
    return o->KeptLines + whole >= kept.size();
  };
  ASSERT_TRUE(QTest::qWaitFor(handled, 20000)) << "the log writer did not take every line";
  EXPECT_EQ(kttest::readWholeFile(file).find("kept line 39"), std::string::npos);

  // The programs that log are told: the log writer notes its outage beside
  // their pipes, and the service (started meanwhile, its stderr read here)
  // says it on stderr and as a log line kept with the others.
  std::optional<ktlog::WriterOutage> outage;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (outage = ktlog::ReadWriterOutage()) && outage->KeptLines > 0; }, 10000));
  ASSERT_TRUE(outage);
  EXPECT_EQ(outage->Pid, logger.pid());
  EXPECT_EQ(outage->Error, ENOSPC);
  EXPECT_EQ(outage->File, file);
  {
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    ASSERT_EQ(app.writeString("HomePath", std::string(KT_BIN_DIR) + "/"), reg::Status::Success);
  }
  Child service("/bin/sh", {"-c", "exec \"$0\" /debug 2>&1", kttest::binPath("KeltraneService")});
  const std::string told = "KeltraneService: The log writer (KeltraneLogger) cannot write the log file " + file +
                           " since ";
  const std::string cause = ": there is no space left on the disk of " + logs + ". It keeps ";
  std::string toldLine;
  for (std::string line; toldLine.empty() && !(line = service.nextLine(30000)).empty();)
    if (line.rfind(told, 0) == 0) toldLine = line;
  EXPECT_NE(toldLine.find(cause), std::string::npos) << toldLine << service.output();
  EXPECT_NE(toldLine.find(" log lines and writes them once it can: free space on that disk."), std::string::npos)
      << toldLine;

  ASSERT_EQ(std::remove(filler.c_str()), 0);
  ASSERT_TRUE(fileHolds("log lines were kept", 20000)) << kttest::readWholeFile(file);
  const std::string today = kttest::readWholeFile(file);
  size_t at = today.find("before the disk is full");
  for (const std::string &line : kept) {
    const size_t next = today.find(line + "\r\n", at);
    EXPECT_NE(next, std::string::npos) << line;
    if (next != std::string::npos) at = next;
  }
  // After them, the line that says so (the lines that still fitted on the
  // file's last page were written at once; the rest were kept).
  const size_t note = today.find(" (No space left on device); ", at);
  EXPECT_NE(note, std::string::npos) << today.substr(at);
  EXPECT_NE(today.find(" log lines were kept and are written above.\r\n", note), std::string::npos)
      << today.substr(at);
  ASSERT_TRUE(send("after space returned"));
  EXPECT_TRUE(fileHolds("after space returned", 10000));
  // The outage is over: the note is gone, and the service's line reached
  // the log.
  EXPECT_TRUE(QTest::qWaitFor([] { return !ktlog::ReadWriterOutage(); }, 10000));
  EXPECT_TRUE(fileHolds(toldLine.substr(std::string("KeltraneService: ").size(), 60), 20000));
  ASSERT_TRUE(p.write("\x03", 1, 5000) == pipe::Error::None);  // quit
  EXPECT_EQ(logger.wait(15000), 0);
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0) << service.output();
  const std::string said = logger.output();
  EXPECT_NE(said.find("KeltraneLogger: cannot write the log file " + file + " (No space left on device); the log "
                      "lines are kept"),
            std::string::npos)
      << said;
}

// Save As of the real console (its own entry) into a folder on a full disk,
// a read-only one and one that is gone: each box names the section, the
// file, the cause and what to do, and nothing half-written stays beside
// the files that were there.
TEST(SaveAsConsole, AFailedSaveSaysItsCauseAndWhatToDoAndLeavesNothingHalfWritten) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  SKIP_WITHOUT_OWN_MOUNTS();
  kttest::TestRoot root;
  kttest::LoadDefaultDefinition();
  if (::testing::Test::HasFatalFailure()) return;
  const std::string full = root.path() + "/full";
  ASSERT_TRUE(mountTmpfs(full, 256)) << std::strerror(errno);
  const std::string readOnly = root.path() + "/readonly";
  ASSERT_TRUE(platform::paths::ensureFolder(readOnly, 0700));
  ASSERT_TRUE(bindReadOnly(readOnly)) << std::strerror(errno);
  struct Unmount {
    std::vector<std::string> folders;
    ~Unmount() {
      for (const std::string &f : folders) unmountAll(f);
    }
  } unmount{{full, readOnly}};
  const std::string gone = root.path() + "/gone";
  fillDisk(full);

  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
  auto saveAs = [&](const std::string &path) {
    EXPECT_TRUE(console.writeLine("saveas " + path));
    std::vector<std::string> box;
    for (std::string line = console.nextLine(60000); line != "saveas end" && !line.empty();
         line = console.nextLine(60000))
      if (line.rfind("box ", 0) == 0) box.push_back(line.substr(4));
    return box;
  };
  struct Case {
    std::string path, cause, fix;
  };
  const std::vector<Case> cases = {
      {full + "/site.ktd", "there is no space left on the disk of " + full, "Free space on that disk"},
      {readOnly + "/site.ktd", "the disk of " + readOnly + " is read-only", "Make the disk writable"},
      {gone + "/site.ktd", "the folder " + gone + " is gone", "Make the folder again"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    const std::vector<std::string> box = saveAs(c.path);
    ASSERT_EQ(box.size(), 6u) << console.output();
    EXPECT_EQ(box[0], "Error");
    EXPECT_EQ(box[1].rfind("Save Failure, Could not ", 0), 0u) << box[1];
    EXPECT_EQ(box[2], "File: " + c.path);
    EXPECT_EQ(box[3], "Cause: " + c.cause + ".");
    EXPECT_EQ(box[4], "What to do: " + c.fix + " or choose another folder, then try again.");
    EXPECT_EQ(box[5], "Nothing was written: an earlier file of that name is as it was.");
    if (&c == &cases.front()) {
      const QImage shot(KT_SCREENSHOT_DIR "/saveas_box.png");
      EXPECT_GT(shot.width(), 200);
      EXPECT_GT(shot.height(), 100);
    }
  }
  // Only what was there before: no temporary file, no half file (an
  // earlier file stays as it was: the unit tests of the layout file).
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(full)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler"}));
  EXPECT_TRUE(std::filesystem::is_empty(readOnly));
  EXPECT_FALSE(std::filesystem::exists(gone));

  // With room, the same Save As writes the file whole and shows no box.
  std::remove((full + "/filler").c_str());
  EXPECT_EQ(saveAs(full + "/site.ktd"), std::vector<std::string>{});
  std::vector<uint8_t> data;
  ASSERT_TRUE(config::ReadWholeFile(full + "/site.ktd", data));
  config::LayoutContents contents;
  std::string failure;
  EXPECT_EQ(config::ParseLayoutImage(data.data(), data.size(), std::string(KT_BIN_DIR) + "/", contents, failure),
            config::ParseResult::Ok)
      << failure;
  console.writeLine("quit");
  EXPECT_EQ(console.wait(60000), 0) << console.output();
}


// Every key and value of the store, as a reader beside the console reads
// them (SQLite itself, read-only).
std::string storeDump() {
  sqlite3 *db = nullptr;
  std::string dump;
  if (sqlite3_open_v2(reg::hiveFile(reg::Hive::User).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot be opened";
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt *q = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT k.path, v.name, v.type, hex(v.data) FROM keys k LEFT JOIN vals v ON v.key = k.id "
                         "WHERE k.path NOT LIKE 'SOFTWARE\\Keltrane\\TestFill%' ORDER BY 1, 2",
                         -1, &q, nullptr) == SQLITE_OK) {
    while (sqlite3_step(q) == SQLITE_ROW) {
      for (int col = 0; col < 4; ++col) {
        const unsigned char *t = sqlite3_column_text(q, col);
        dump += t != nullptr ? reinterpret_cast<const char *>(t) : "-";
        dump += col < 3 ? '\t' : '\n';
      }
    }
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
  return dump;
}

// What a new process reads of a number of the App key (INT32_MIN when it
// cannot be read).
int32_t storedAppNumber(const std::string &value) {
  std::string output;
  if (run("ktstorevalue", {"SOFTWARE\\Keltrane\\App", value, "dword"}, output) != 0) return INT32_MIN;
  return std::atoi(output.c_str());
}

// Answers each message box with its button named `preferred` when it has
// one, else its first, keeping the boxes' texts.
class NamedAnswers {
 public:
  explicit NamedAnswers(QString preferred) : preferred_(std::move(preferred)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() || box->buttons().isEmpty()) return;
      texts.push_back(box->text().toStdString());
      QAbstractButton *chosen = box->buttons().front();
      for (QAbstractButton *b : box->buttons())
        if (b->text().remove('&') == preferred_) chosen = b;
      QTest::mouseClick(chosen, Qt::LeftButton);
    });
    poll_.start(20);
  }
  std::vector<std::string> texts;
  bool said(const std::string &part) const {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string &t) { return t.find(part) != std::string::npos; });
  }

 private:
  QString preferred_;
  QTimer poll_;
};

// File > New with No to saving, on a full disk: the new layout is refused
// whole before anything changes: the workspaces stay on the screen and in
// the store (a new process reads them) and the box says why and what to do.
// Once space returns the same command stores the new layout whole: one
// empty workspace, and nothing of the old workspaces, graphs or targets.
TEST_F(FullDiskConsole, FileNewOnAFullDiskKeepsTheLayoutAndOnceSpaceReturnsStoresTheNewOneWhole) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::ParseDefaultDefinition(c));
  ASSERT_FALSE(c.Workspaces.empty());
  ASSERT_FALSE(c.Graphs.empty());
  // A second workspace beside the default one.
  config::LayoutWorkspace second = c.Workspaces[0];
  second.Number = c.Workspaces.back().Number + 1;
  c.Workspaces.push_back(second);
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(c, session), 0);
  ASSERT_NO_FATAL_FAILURE(kttest::ProgramsFolderAsHome());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 900));
  QTabBar *tabs = view_->Tabs();
  const int tabCount = tabs->count();
  ASSERT_EQ(tabCount, static_cast<int>(c.Workspaces.size()));
  const QString secondTab = tabs->tabText(1);
  const std::string secondSize = "Workspace" + std::to_string(c.Workspaces[1].Number) + "SizeX";
  ASSERT_NE(storedNumber(secondSize), INT32_MIN);
  const std::string graphName = "Graph" + std::to_string(c.Graphs[0].GraphID) + "Name";
  const std::string storedGraphName = storedText(graphName);
  ASSERT_FALSE(storedGraphName.empty());
  const int32_t storedCount = storedNumber("WorkspaceCount");
  ASSERT_EQ(storedCount, tabCount);

  filler_ = fillDisk(folder_);
  useUpTheLog();
  const std::string before = storeDump();
  NamedAnswers answers("No");
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::FileNew));
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers.said("could not be saved"); }, 30000));
  EXPECT_TRUE(answers.said("The new layout could not be saved: the store " + reg::hiveFile(reg::Hive::User) +
                           " cannot be written (database or disk is full). Nothing of it was stored. Free some space "
                           "on the disk that holds " + folder_ + ", then make the change again."));
  EXPECT_TRUE(answers.said("The workspaces are as they were and their polling goes on."));
  // The screen and the store: as they were.
  EXPECT_EQ(tabs->count(), tabCount);
  EXPECT_EQ(tabs->tabText(1), secondTab);
  EXPECT_EQ(storeDump(), before);
  EXPECT_EQ(storedNumber("WorkspaceCount"), storedCount);
  EXPECT_EQ(storedText(graphName), storedGraphName);

  // Space back: File > New is stored whole.
  ASSERT_EQ(std::remove(filler_.c_str()), 0);
  filler_.clear();
  const size_t said = answers.texts.size();
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::FileNew));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->count() == 1; }, 30000));
  for (size_t i = said; i < answers.texts.size(); ++i)
    EXPECT_EQ(answers.texts[i].find("could not be saved"), std::string::npos) << answers.texts[i];
  closeFrame();
  EXPECT_EQ(storedNumber("WorkspaceCount"), 1);
  EXPECT_EQ(storedNumber(secondSize), INT32_MIN);
  EXPECT_EQ(storedText(graphName), "");
}

// Log Settings with Debug ticked and OK, on a full disk: the settings are
// refused whole, the box says why, and the dialog stays up as the person
// left it; nothing is stored. Once space returns the same OK stores them
// and closes the dialog; a new process reads them.
TEST_F(FullDiskConsole, LogSettingsRefusedOnAFullDiskStayOpenAndAreStoredOnceSpaceReturns) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::ParseDefaultDefinition(c));
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(c, session), 0);
  ASSERT_NO_FATAL_FAILURE(kttest::ProgramsFolderAsHome());
  config::LogSettings quiet;
  quiet.DebugEnabled = 0;
  ASSERT_EQ(config::WriteLogSettings(quiet), 0);
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 900));
  ASSERT_EQ(storedAppNumber("LogSettingsDebugEnabled"), 0);

  filler_ = fillDisk(folder_);
  useUpTheLog();
  BoxAnswers boxes;
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::LogSettings));
  QDialog *dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
          if (w->isVisible() && w->windowTitle() == "Log Settings") dialog = qobject_cast<QDialog *>(w);
        return dialog != nullptr;
      },
      10000));
  auto *debug = dialog->findChild<QCheckBox *>("debug");
  auto *ok = dialog->findChild<QPushButton *>("ok");
  ASSERT_NE(debug, nullptr);
  ASSERT_NE(ok, nullptr);
  ASSERT_FALSE(debug->isChecked());
  QTest::mouseClick(debug, Qt::LeftButton, {}, QPoint(8, debug->height() / 2));
  ASSERT_TRUE(debug->isChecked());
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.empty(); }, 10000));
  EXPECT_EQ(boxes.texts[0], "The log settings could not be saved: the store " + reg::hiveFile(reg::Hive::User) +
                                " cannot be written (database or disk is full). Nothing of it was stored. Free some "
                                "space on the disk that holds " + folder_ + ", then make the change again.");
  // What OK set off has run (a close it asked for among it).
  ASSERT_TRUE(kttest::postedHandled());
  EXPECT_TRUE(dialog->isVisible()) << "the dialog closed as if saved";
  EXPECT_TRUE(debug->isChecked());
  EXPECT_NE(storedAppNumber("LogSettingsDebugEnabled"), 1);
  // OK again, the disk still full: refused again, and each refusal is in
  // the daily log once, with what and why.
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() == 2; }, 10000));
  EXPECT_EQ(boxes.texts[1], boxes.texts[0]);
  const std::string logged = "The log settings could not be saved: the store " + reg::hiveFile(reg::Hive::User) +
                             " cannot be written (database or disk is full).";
  EXPECT_EQ(log_->waitForCount(logged, 2, 10000), 2);
  // A later line of this process: any further refusal line it wrote before
  // is in the log by then.
  CTargets::ClientLog(LogInfo, "(Test) the second refusal is over");
  EXPECT_TRUE(log_->waitFor("(Test) the second refusal is over", 30000));
  EXPECT_EQ(log_->count(logged), 2);

  ASSERT_EQ(std::remove(filler_.c_str()), 0);
  filler_.clear();
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 10000));
  EXPECT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(storedAppNumber("LogSettingsDebugEnabled"), 1);
}

// What a new process reads of a text of the App key ("" when missing).
std::string storedAppText(const std::string &value) {
  std::string output;
  if (run("ktstorevalue", {"SOFTWARE\\Keltrane\\App", value}, output) != 0) return "";
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// The refusal's box as the store on the full disk of `folder` says it.
std::string fullDiskRefusal(const std::string &what, const std::string &folder) {
  return what + " could not be saved: the store " + reg::hiveFile(reg::Hive::User) +
         " cannot be written (database or disk is full). Nothing of it was stored. Free some space on the disk "
         "that holds " + folder + ", then make the change again.";
}

// The shown top-level window named `objectName` or titled `title`, waited
// for (null when none showed).
QWidget *shownWindow(const QString &objectName, const QString &title) {
  QWidget *found = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
          if (w->isVisible() && (w->objectName() == objectName || w->windowTitle() == title)) found = w;
        return found != nullptr;
      },
      10000);
  return found;
}

// User Lockdown as a person sets it up: Enable ticked, a user added through
// Add (access type, name, password twice), OK. On a full disk the OK is
// refused whole: a box names the store, the cause and what to do, the
// dialog stays up with the user in its list, and the store keeps no part
// of it (no lockdown switched on without its users, which would let no name
// pass after a restart). Space back, the same OK stores the switch, the
// count and the user whole; a new process reads them.
TEST_F(FullDiskConsole, UserLockdownRefusedOnAFullDiskStaysOpenAndIsStoredWholeOnceSpaceReturns) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::ParseDefaultDefinition(c));
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(c, session), 0);
  ASSERT_NO_FATAL_FAILURE(kttest::ProgramsFolderAsHome());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 900));
  ASSERT_NE(storedAppNumber("EditLockEnabled"), 1);

  filler_ = fillDisk(folder_);
  useUpTheLog();
  const std::string before = storeDump();
  BoxAnswers boxes;
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::UserLockdown));
  QWidget *dialog = shownWindow("UserLockdown", "User Lockdown");
  ASSERT_NE(dialog, nullptr);
  auto *enable = dialog->findChild<QCheckBox *>(console::UserLockdown::kEnableName);
  auto *add = dialog->findChild<QPushButton *>(console::UserLockdown::kAddName);
  auto *ok = dialog->findChild<QPushButton *>(console::UserLockdown::kOkName);
  auto *users = dialog->findChild<QTreeWidget *>(console::UserLockdown::kListName);
  ASSERT_TRUE(enable != nullptr && add != nullptr && ok != nullptr && users != nullptr);
  QTest::mouseClick(enable, Qt::LeftButton, {}, QPoint(8, enable->height() / 2));
  ASSERT_TRUE(enable->isChecked());
  // Add: the Add User dialog is modal; it is filled as a person fills it.
  bool filled = false;
  QTimer fill;
  QObject::connect(&fill, &QTimer::timeout, [&] {
    QWidget *modal = QApplication::activeModalWidget();
    if (filled || modal == nullptr || modal->objectName() != "UserLockdownAdd" || !modal->isVisible()) return;
    filled = true;
    fill.stop();
    auto *type = modal->findChild<QComboBox *>(console::UserLockdownAdd::kTypeName);
    if (type != nullptr && kttest::openPopup(type)) kttest::clickPopupItem(type, "All");
    const std::pair<const char *, const char *> fields[] = {{console::UserLockdownAdd::kUserName, "anna"},
                                                          {console::UserLockdownAdd::kPasswordName, "pw-of-anna"},
                                                          {console::UserLockdownAdd::kConfirmName, "pw-of-anna"}};
    for (const auto &[name, text] : fields)
      if (auto *edit = modal->findChild<QLineEdit *>(name)) clickAndType(edit, text);
    if (auto *buttons = modal->findChild<QDialogButtonBox *>())
      QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  fill.start(20);
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return filled && QApplication::activeModalWidget() == nullptr; }, 10000));
  ASSERT_EQ(users->topLevelItemCount(), 1);
  EXPECT_EQ(users->topLevelItem(0)->text(0), "anna");

  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.empty(); }, 10000));
  EXPECT_EQ(boxes.texts[0], fullDiskRefusal("The User Lockdown settings", folder_));
  // What OK set off has run (a close it asked for among it).
  ASSERT_TRUE(kttest::postedHandled());
  EXPECT_TRUE(dialog->isVisible()) << "the dialog closed as if saved";
  EXPECT_TRUE(enable->isChecked());
  EXPECT_EQ(users->topLevelItemCount(), 1);
  EXPECT_EQ(storeDump(), before);
  EXPECT_NE(storedAppNumber("EditLockEnabled"), 1);

  ASSERT_EQ(std::remove(filler_.c_str()), 0);
  filler_.clear();
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 10000));
  EXPECT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(storedAppNumber("EditLockEnabled"), 1);
  EXPECT_EQ(storedAppNumber("EditLockNum"), 1);
  EXPECT_EQ(storedAppText("EditLockUser0"), "anna");
  EXPECT_FALSE(storedAppText("EditLockPass0").empty());
  EXPECT_EQ(storedAppNumber("EditLockCanEdit0"), 1);
}

// The Host Shortcut Editor stores each change at once, whole: on a full
// disk a shortcut added is refused in a box that names the store, the cause
// and what to do, and the grid goes back to what is stored; space back, a
// shortcut added and named is stored; the disk full again, its deletion is
// refused and the shortcut shows again. A new process reads the one
// shortcut and its name.
TEST_F(FullDiskConsole, HostShortcutEditsOnAFullDiskAreRefusedOnScreenAndEachStoredWholeOnceSpaceReturns) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::ParseDefaultDefinition(c));
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(c, session), 0);
  ASSERT_NO_FATAL_FAILURE(kttest::ProgramsFolderAsHome());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 900));
  const int32_t storedBefore = storedAppNumber("ShortCutSize");
  ASSERT_TRUE(storedBefore == INT32_MIN || storedBefore == 0) << storedBefore;

  filler_ = fillDisk(folder_);
  useUpTheLog();
  const std::string before = storeDump();
  BoxAnswers boxes;
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::HostShortcutEditor));
  auto *editor = dynamic_cast<console::CShortcut *>(shownWindow("", "Host Shortcuts"));
  ASSERT_NE(editor, nullptr);
  auto *bar = editor->findChild<QToolBar *>();
  ASSERT_NE(bar, nullptr);
  QWidget *addButton = bar->widgetForAction(editor->AddAction());
  QWidget *deleteButton = bar->widgetForAction(editor->DeleteAction());
  ASSERT_TRUE(addButton != nullptr && deleteButton != nullptr);
  console::CShortcutGrid *grid = editor->Grid();
  ASSERT_EQ(grid->GetRootItemCount(), 0);
  // A person's click on the window makes it the active one (a name's
  // editor ends when the focus leaves it).
  const auto activate = [editor] {
    editor->activateWindow();
    return QTest::qWaitForWindowActive(editor);
  };

  ASSERT_TRUE(activate());
  QTest::mouseClick(addButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.empty(); }, 10000));
  EXPECT_EQ(boxes.texts[0], fullDiskRefusal("The new host shortcut", folder_));
  QApplication::processEvents();
  EXPECT_EQ(grid->GetRootItemCount(), 0) << "the grid shows a shortcut the store does not hold";
  EXPECT_EQ(storeDump(), before);
  EXPECT_TRUE(editor->isVisible());

  // Space back: Add stores the new shortcut, its name typed into the
  // editor that opens is stored too.
  ASSERT_EQ(std::remove(filler_.c_str()), 0);
  filler_.clear();
  ASSERT_TRUE(activate());
  QTest::mouseClick(addButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->GetRootItemCount() == 1; }, 10000));
  EXPECT_EQ(storedAppNumber("ShortCutSize"), 1);
  EXPECT_EQ(storedAppText("ShortCut0Name"), "new");
  auto *nameEditor = qobject_cast<QLineEdit *>(grid->CurrentEditor());
  ASSERT_NE(nameEditor, nullptr);
  QTest::keyClick(nameEditor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(nameEditor, "Editor");
  QTest::keyClick(nameEditor, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return storedAppText("ShortCut0Name") == "Editor"; }, 10000));
  EXPECT_EQ(boxes.texts.size(), 1u);

  // The disk full again: Delete is refused and the shortcut shows again.
  filler_ = fillDisk(folder_);
  useUpTheLog();
  const std::string stored = storeDump();
  // The shortcut picked as a person picks it. A click on a shortcut's name
  // opens the name's editor at once (and Delete would then first end that
  // edit): the row is clicked beside its name, and Left puts the focus on
  // the name's column.
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() == nullptr; }, 10000));
  ASSERT_TRUE(activate());
  {
    console::GridTree::CTreeItem *first = grid->GetRootAt(0);
    const int row = grid->GetItemRow(first);
    ASSERT_GE(row, 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 1).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 10000));
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(grid->GetSelectedItem(), first);
    EXPECT_EQ(grid->GetFocusColumn(), 0);
    EXPECT_EQ(grid->CurrentEditor(), nullptr) << "an editor opened on the picked shortcut";
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return deleteButton->isEnabled(); }, 5000));
  ASSERT_TRUE(activate());
  QTest::mouseClick(deleteButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() == 2; }, 10000));
  EXPECT_EQ(boxes.texts[1], fullDiskRefusal("The deletion of the host shortcut", folder_));
  QApplication::processEvents();
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  EXPECT_EQ(grid->GetItemInfo(grid->GetRootAt(0))->GetItemText(), "Editor");
  EXPECT_EQ(storeDump(), stored);
  ASSERT_EQ(std::remove(filler_.c_str()), 0);
  filler_.clear();
  editor->close();
  closeFrame();
  EXPECT_EQ(storedAppNumber("ShortCutSize"), 1);
  EXPECT_EQ(storedAppText("ShortCut0Name"), "Editor");
}

// One change a person makes in a dialog before its OK: the first box to
// tick flipped, else a digit typed at the end of the first field to type
// in. The dialog's OK button (null when it has none: a wizard, a list
// window, a box); `change` says what was done.
QPushButton *changeBeforeOk(QWidget *dialog, std::string &change) {
  QPushButton *ok = nullptr;
  for (QPushButton *b : dialog->findChildren<QPushButton *>())
    if (b->isVisible() && b->isEnabled() && b->text().remove('&') == "OK") ok = b;
  if (ok == nullptr) return nullptr;
  change.clear();
  for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
    if (!box->isVisible() || !box->isEnabled()) continue;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    change = "\"" + box->text().remove('&').toStdString() + "\" flipped";
    break;
  }
  if (change.empty()) {
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
      if (!edit->isVisible() || !edit->isEnabled() || edit->isReadOnly()) continue;
      QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, edit->height() / 2));
      QTest::keyClick(edit, Qt::Key_End);
      QTest::keyClicks(edit, "7");
      change = "a digit typed into " + edit->objectName().toStdString();
      break;
    }
  }
  if (change.empty()) change = "nothing changed";
  return ok;
}

// Every command of the menu bar, found by walking its menus (not a list),
// run by a click on its entry on a full disk. Each dialog it opens (modal or
// not) is given a change and left by its OK as a person does; what stays
// open after (a refusal kept it, a field's own check, a wizard, a list
// window) is then cancelled or closed (Escape, the window's close), and
// each box is answered by Escape. The console lives through all of them,
// the store holds exactly what it held (nothing half stored), a refused OK
// keeps its dialog open, and what could not be kept is said on the status
// bar by name. Then, space back, each dialog that closed on its OK without
// a word on the full disk is given the same change and OK again: it must
// store nothing then either (a change it stores had to be refused on the
// screen on the full disk).
TEST_F(FullDiskConsole, EveryMenuCommandOnAFullDiskStoresNothingOrSaysSo) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::ParseDefaultDefinition(c));
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(c, session), 0);
  ASSERT_NO_FATAL_FAILURE(kttest::ProgramsFolderAsHome());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 900));
  filler_ = fillDisk(folder_);
  useUpTheLog();
  const std::string before = storeDump();

  // The commands, from the menus themselves.
  std::vector<std::pair<int32_t, std::string>> commands;
  std::function<void(QMenu *, const std::string &)> walk = [&](QMenu *menu, const std::string &path) {
    for (QAction *a : menu->actions()) {
      const std::string name = path + " > " + a->text().remove('&').toStdString();
      if (a->menu() != nullptr)
        walk(a->menu(), name);
      else if (!a->isSeparator() && a->data().isValid())
        commands.emplace_back(a->data().toInt(), name);
    }
  };
  for (QAction *top : frame_->menuBar()->actions())
    if (top->menu() != nullptr) walk(top->menu(), top->text().remove('&').toStdString());
  ASSERT_GT(commands.size(), 30u);

  // What became of one dialog's OK.
  struct Outcome {
    std::string Command, Dialog, Change;
    bool Closed = false;
    std::vector<std::string> Boxes;  // the boxes said while it was left
  };
  std::vector<Outcome> outcomes;
  std::vector<std::string> boxTexts;
  // Fills `dialog` and presses its OK; false when it has none.
  QPointer<QWidget> filling;
  const auto fillAndOk = [&](QWidget *dialog, const std::string &command) {
    std::string change;
    QPushButton *ok = changeBeforeOk(dialog, change);
    if (ok == nullptr) return false;
    Outcome o;
    o.Command = command;
    o.Dialog = dialog->windowTitle().toStdString();
    o.Change = change;
    const size_t said = boxTexts.size();
    QPointer<QWidget> kept(dialog);
    filling = dialog;
    QTest::mouseClick(ok, Qt::LeftButton);
    filling = nullptr;
    QApplication::processEvents();
    o.Closed = kept.isNull() || !kept->isVisible();
    o.Boxes.assign(boxTexts.begin() + static_cast<long>(said), boxTexts.end());
    outcomes.push_back(o);
    return true;
  };

  // Boxes (and windows a dialog's OK opens) are answered by Escape; a modal
  // dialog seen for the first time is filled and left by its OK, one seen
  // before (still open after its OK) is cancelled by Escape.
  std::string running;
  std::vector<std::string> modals;
  QList<QWidget *> filled;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == filling) return;
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      boxTexts.push_back(box->text().toStdString());
      QTest::keyClick(box, Qt::Key_Escape);
      return;
    }
    if (filling != nullptr || filled.contains(modal)) {
      QTest::keyClick(modal, Qt::Key_Escape);
      return;
    }
    modals.push_back(modal->windowTitle().toStdString());
    filled.push_back(modal);
    if (!fillAndOk(modal, running)) QTest::keyClick(modal, Qt::Key_Escape);
  });
  answer.start(50);
  std::vector<std::string> ran;
  // Runs command `id` and leaves what it opens; the new windows it left
  // open are closed.
  const auto runCommand = [&](int32_t id, const std::string &name) {
    running = name;
    QList<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->isVisible()) shown.push_back(w);
    if (!kttest::clickMenuCommand(*frame_, id)) {
      // Disabled here (no selection, nothing to undo): its menu closes.
      QTest::keyClick(QApplication::activePopupWidget() != nullptr ? QApplication::activePopupWidget() : frame_.get(),
                      Qt::Key_Escape);
      while (QApplication::activePopupWidget() != nullptr) QApplication::activePopupWidget()->close();
      return false;
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 30000));
    // The command reaches the view as a posted message, and a program it
    // starts for the desktop (Help > Help Manual's xdg-open) says later
    // whether the console's own window must show the page: what it opens
    // has shown once no such program runs and the messages have run.
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
          for (const QProcess *p : qApp->findChildren<QProcess *>())
            if (p->state() != QProcess::NotRunning) return false;
          return true;
        },
        60000))
        << "a program the command started for the desktop still runs";
    EXPECT_TRUE(kttest::postedHandled());
    // A window that is not modal (User Lockdown, the settings, the Host
    // Shortcut Editor) is filled and left by its OK too.
    // (Each OK may end other windows of the list: they are held by guards.)
    QList<QPointer<QWidget>> open;
    for (QWidget *w : QApplication::topLevelWidgets()) open.push_back(w);
    for (const QPointer<QWidget> &w : open) {
      if (w == nullptr || !w->isVisible() || shown.contains(w) || w == frame_.get() || filled.contains(w)) continue;
      if (qobject_cast<QMenu *>(w) != nullptr) continue;
      filled.push_back(w);
      fillAndOk(w, name);
      EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 30000));
    }
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->isVisible() && !shown.contains(w) && w != frame_.get()) w->close();
    QApplication::processEvents();
    filled.clear();
    return true;
  };
  for (const auto &[id, name] : commands) {
    if (id == console::cmd::Exit) continue;
    SCOPED_TRACE(name);
    if (!runCommand(id, name)) continue;
    ran.push_back(name);
    EXPECT_EQ(storeDump(), before) << "stored on a full disk";
  }
  EXPECT_GT(ran.size(), 20u);
  EXPECT_GE(outcomes.size(), 4u) << "too few dialogs were left by their OK";
  // A refused OK keeps its dialog open with what was typed.
  std::vector<Outcome> silent;
  for (const Outcome &o : outcomes) {
    const bool refused = std::any_of(o.Boxes.begin(), o.Boxes.end(),
                                     [](const std::string &t) { return t.find("could not be saved") != std::string::npos; });
    if (refused) {
      EXPECT_FALSE(o.Closed) << o.Command << ": " << o.Dialog << " closed on its refused OK";
    }
    if (o.Closed && o.Boxes.empty()) silent.push_back(o);
  }
  // Nothing was written outside an edit (no bare failed write was said).
  for (const console::ProgramNotice &n : console::Notices().Active())
    EXPECT_EQ(n.Text.find("A change could not be saved"), std::string::npos) << n.Text;

  // Space back: a dialog that closed without a word stores nothing of the
  // same change now either.
  ASSERT_EQ(std::remove(filler_.c_str()), 0);
  filler_.clear();
  for (const Outcome &o : silent) {
    SCOPED_TRACE(o.Command + ": " + o.Dialog + ", " + o.Change);
    const auto it = std::find_if(commands.begin(), commands.end(),
                                 [&](const auto &command) { return command.second == o.Command; });
    ASSERT_NE(it, commands.end());
    const std::string now = storeDump();
    const size_t count = outcomes.size();
    runCommand(it->first, it->second);
    if (outcomes.size() > count && outcomes.back().Closed) {
      EXPECT_EQ(storeDump(), now) << "closed on its OK on a full disk without a word, yet it stores its change";
    }
  }
  answer.stop();

  std::string list;
  for (const std::string &r : ran) list += r + "; ";
  std::string boxes;
  for (const std::string &r : modals) boxes += r + "; ";
  std::string left;
  for (const Outcome &o : outcomes)
    left += o.Command + " (" + o.Dialog + ", " + o.Change + (o.Closed ? ", closed" : ", kept") + "); ";
  RecordProperty("commands", list);
  RecordProperty("windows", boxes);
  RecordProperty("oks", left);
}


// A console started on a store it can read but not write (its disk full,
// the store's -wal and -shm beside it as after a crash): the status bar
// says so at once, before any edit, with what to do; the daily log too.
TEST_F(FullDiskConsole, AStoreThatCannotBeWrittenAtStartIsSaidOnTheScreenAtOnce) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::ParseDefaultDefinition(c));
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(c, session), 0);
  ASSERT_NO_FATAL_FAILURE(kttest::ProgramsFolderAsHome());
  const std::string file = reg::hiveFile(reg::Hive::User);
  ASSERT_TRUE(std::filesystem::exists(file + "-wal"));
  ASSERT_TRUE(std::filesystem::exists(file + "-shm"));
  filler_ = fillDisk(folder_);
  ASSERT_NO_FATAL_FAILURE(openFrame(1400, 900));
  console::StatusPaneBar *bar = frame_->StatusBar();
  const std::string said = "The store " + file + " cannot be written (No space left on device): the console shows "
                           "what it holds, but no change can be saved. Free some space on the disk that holds " +
                           folder_ + ", and changes are saved again.";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->ShownNoticeTexts().empty(); }, 10000));
  const std::string shown = bar->ShownNoticeTexts().front();
  // As drawn: whole, or cut short with an ellipsis where the bar is narrow.
  const std::string start = shown.substr(0, shown.size() >= 3 && shown.ends_with("…") ? shown.size() - 3 : shown.size());
  EXPECT_EQ(said.substr(0, start.size()), start) << shown;
  EXPECT_GT(start.size(), 60u) << shown;
  EXPECT_NE(bar->NoticePane()->toolTip().toStdString().find(said), std::string::npos)
      << bar->NoticePane()->toolTip().toStdString();
  EXPECT_EQ(log_->waitForCount(said, 1, 10000), 1);
}

}  // namespace

namespace {

// Answers the windows a command of the File menu opens, as a person does:
// the box that warns the workspaces will go with No, a file dialog with the
// path typed into its name field and its own Open (or Save) button clicked,
// every other box with its first button, its text kept.
class PersonAnswers {
 public:
  PersonAnswers() {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      QWidget *modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible() || modal == answered_) return;
      if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
        answered_ = modal;
        dialogs.push_back(dialog->objectName().toStdString());
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
        if (name == nullptr || buttons == nullptr) {
          ADD_FAILURE() << "the file dialog has no name field or buttons";
          dialog->reject();
          return;
        }
        // The typed folder's listing comes in the background, and with it
        // the completer's list of names: the click waits for it, and closes
        // the list first as a person does (Escape in the list).
        auto *files = dialog->findChild<QFileSystemModel *>();
        const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
        bool listed = false;
        QMetaObject::Connection loaded;
        if (files != nullptr)
          loaded = QObject::connect(files, &QFileSystemModel::directoryLoaded,
                                    [&listed, folder](const QString &p) { listed = listed || p == folder; });
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog, 10000));
        QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(name->width() / 2, name->height() / 2));
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QString::fromStdString(path));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return files == nullptr || listed || files->rowCount(files->index(folder)) > 0; }, 20000));
        QObject::disconnect(loaded);
        QApplication::processEvents();
        if (QCompleter *c = name->completer(); c != nullptr && c->popup() != nullptr && c->popup()->isVisible())
          QTest::keyClick(c->popup(), Qt::Key_Escape);
        QPushButton *accept = buttons->button(dialog->acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open
                                                                                                : QDialogButtonBox::Save);
        if (accept == nullptr) {
          ADD_FAILURE() << "the file dialog has no Open or Save button";
          dialog->reject();
          return;
        }
        EXPECT_EQ(name->text().toStdString(), path);
        QTest::mouseClick(accept, Qt::LeftButton);
        return;
      }
      auto *box = qobject_cast<QMessageBox *>(modal);
      if (box == nullptr || box->buttons().isEmpty()) return;
      answered_ = modal;
      texts.push_back(box->text().toStdString());
      QAbstractButton *chosen = box->buttons().front();
      if (QAbstractButton *no = box->button(QMessageBox::No)) chosen = no;
      QTest::mouseClick(chosen, Qt::LeftButton);
    });
    poll_.start(20);
  }
  bool said(const std::string &part) const {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string &t) { return t.find(part) != std::string::npos; });
  }
  std::string path;  // what is typed into the next file dialog
  std::vector<std::string> texts, dialogs;

 private:
  QPointer<QWidget> answered_;
  QTimer poll_;
};

// A layout file of the default definition with a second workspace titled
// `title` and the first graph named `graphName`, written at `path`.
void writeLayoutFile(const std::string &path, const std::string &title, const std::string &graphName) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::ParseDefaultDefinition(c));
  ASSERT_FALSE(c.Graphs.empty());
  config::LayoutWorkspace second = c.Workspaces[0];
  second.Number = c.Workspaces.back().Number + 1;
  config::SetText(second.Record.Title, title);
  c.Workspaces.push_back(second);
  config::SetText(c.Graphs[0].Name, graphName);
  std::vector<config::LayoutSection> sections;
  const std::vector<uint8_t> image = config::BuildLayoutImage(c, std::string(KT_BIN_DIR) + "/", sections);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
  ASSERT_TRUE(out.good());
}

}  // namespace

// File > Open of a layout file while the store's disk is full (the store's
// write-ahead log as a person's day left it): the file's layout is refused
// whole; the running layout stays on the screen, its canvases the same and
// its polling going on, the store as it was, and a box says the cause and
// what to do. Once space returns the same Open stores the file's layout and
// shows it; a new process reads it whole after the console closes.
TEST_F(FullDiskConsole, FileOpenOnAFullDiskKeepsTheRunningLayoutAndOnceSpaceReturnsOpensTheFileWhole) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::ParseDefaultDefinition(c));
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(c, session), 0);
  ASSERT_NO_FATAL_FAILURE(kttest::ProgramsFolderAsHome());
  const std::string file = root_.path() + "/layouts/next site.ktd";
  ASSERT_TRUE(platform::paths::ensureFolder(root_.path() + "/layouts", 0700));
  ASSERT_NO_FATAL_FAILURE(writeLayoutFile(file, "Opened workspace", "Opened graph"));
  const std::string graphName = "Graph" + std::to_string(c.Graphs[0].GraphID) + "Name";
  const std::string storedGraphName = storedText(graphName);
  ASSERT_FALSE(storedGraphName.empty());
  ASSERT_NE(storedGraphName, "Opened graph");
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 900));
  QTabBar *tabs = view_->Tabs();
  ASSERT_EQ(tabs->count(), 1);
  QPointer<CWorkspace> canvas = view_->Canvas(0);
  ASSERT_NE(canvas, nullptr);
  const QString tab = tabs->tabText(0);

  filler_ = fillDisk(folder_);
  useUpTheLog();
  const std::string before = storeDump();
  PersonAnswers answers;
  answers.path = file;
  // File > Open by the keys a person uses: Alt+F opens the menu, O the entry.
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get(), 30000));
  QTest::keyClick(frame_.get(), Qt::Key_F, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 5000));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_O);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers.said("could not be saved"); }, 60000)) << answers.texts.size();
  EXPECT_EQ(answers.dialogs, std::vector<std::string>{"OpenFileDialog"});
  EXPECT_TRUE(answers.said("The layout of " + file + " could not be saved: the store " +
                           reg::hiveFile(reg::Hive::User) +
                           " cannot be written (database or disk is full). Nothing of it was stored. Free some space "
                           "on the disk that holds " + folder_ + ", then make the change again."))
      << (answers.texts.empty() ? "" : answers.texts.back());
  EXPECT_TRUE(answers.said("Nothing was loaded: the workspaces are as they were and their polling goes on."));
  // The running layout: the same canvas on the screen, still polled.
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
  EXPECT_FALSE(canvas.isNull()) << "the running workspace was destroyed";
  EXPECT_EQ(tabs->count(), 1);
  EXPECT_EQ(tabs->tabText(0), tab);
  EXPECT_EQ(view_->Canvas(0), canvas.data());
  EXPECT_FALSE(view_->Loading());
  EXPECT_TRUE(view_->Joined());
  EXPECT_FALSE(view_->PollingLost());
  EXPECT_EQ(storeDump(), before);

  // Space back: the same Open, by clicks this time, opens the file whole.
  ASSERT_EQ(std::remove(filler_.c_str()), 0);
  filler_.clear();
  const size_t said = answers.texts.size();
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::FileOpen));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->count() == 2 && !view_->Loading(); }, 60000));
  EXPECT_EQ(tabs->tabText(1), "Opened workspace");
  for (size_t i = said; i < answers.texts.size(); ++i)
    EXPECT_EQ(answers.texts[i].find("could not be saved"), std::string::npos) << answers.texts[i];
  closeFrame();
  EXPECT_EQ(storedNumber("WorkspaceCount"), 2);
  EXPECT_EQ(storedText("Workspace" + std::to_string(c.Workspaces.back().Number + 1) + "Title"), "Opened workspace");
  EXPECT_EQ(storedText(graphName), "Opened graph");
}

// File > Import Workspace of an exported workspace while the store's disk
// is full: the import is refused whole, a box names the cause (the disk)
// and what to do, the workspaces on the screen and in the store are as
// they were. Once space returns the same import adds the workspace, and a
// new process reads it.
TEST_F(FullDiskConsole, ImportWorkspaceOnAFullDiskIsRefusedWholeAndSaysTheDisk) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::ParseDefaultDefinition(c));
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(c, session), 0);
  ASSERT_NO_FATAL_FAILURE(kttest::ProgramsFolderAsHome());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 900));
  QTabBar *tabs = view_->Tabs();
  ASSERT_EQ(tabs->count(), 1);
  const std::string file = root_.path() + "/exported/shown.kte";
  ASSERT_TRUE(platform::paths::ensureFolder(root_.path() + "/exported", 0700));
  PersonAnswers answers;
  // File > Export Workspace, with room, into a folder off the full disk.
  answers.path = file;
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::ExportWorkspace));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(file); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
  EXPECT_EQ(answers.dialogs, std::vector<std::string>{"SaveFileDialog"});
  EXPECT_TRUE(answers.texts.empty()) << answers.texts.front();

  filler_ = fillDisk(folder_);
  useUpTheLog();
  const std::string before = storeDump();
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::ImportWorkspace));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.texts.empty(); }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
  EXPECT_EQ(answers.dialogs, (std::vector<std::string>{"SaveFileDialog", "OpenFileDialog"}));
  ASSERT_EQ(answers.texts.size(), 1u) << answers.texts.back();
  EXPECT_EQ(answers.texts[0], "The import of the workspace " + file + " could not be saved: the store " +
                                  reg::hiveFile(reg::Hive::User) +
                                  " cannot be written (database or disk is full). Nothing of it was stored. Free "
                                  "some space on the disk that holds " + folder_ + ", then make the change again.");
  EXPECT_EQ(tabs->count(), 1);
  EXPECT_EQ(config::Model().Workspaces.Count(), 1);
  EXPECT_EQ(storeDump(), before);

  ASSERT_EQ(std::remove(filler_.c_str()), 0);
  filler_.clear();
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::ImportWorkspace));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->count() == 2; }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
  EXPECT_EQ(answers.texts.size(), 1u) << answers.texts.back();
  closeFrame();
  EXPECT_EQ(storedNumber("WorkspaceCount"), 2);
}

namespace {

// The scan's probe, as the wizard's own answers for 127.0.0.2 and
// 127.0.0.3 (the real probes have tests of their own over sockets).
class LoopbackProber : public newws::HostProber {
 public:
  bool Probe(const std::string &address, const newws::ScanSnapshot &snapshot, const std::atomic<bool> &,
             newws::HostProbeRecord &out) override {
    if (address != "127.0.0.2" && address != "127.0.0.3") return false;
    out.Address = address;
    out.Hops = 1;
    out.Community = snapshot.Community;
    out.CheckResults.assign(snapshot.Checks.size(), 1);
    if (address == "127.0.0.3") out.Fqdn = "three.test";
    return true;
  }
};

// The way out leaves by 127.0.0.2.
class LoopbackTracer : public newws::RouteTracer {
 public:
  void Trace(const std::string &, const std::function<bool(bool, const std::string &)> &hop) override {
    if (hop(true, "127.0.0.2")) hop(true, "127.1.0.1");
  }
};

// The hexadecimal form of `text`, as storeDump shows a stored string.
std::string hexOf(const std::string &text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char ch : text) {
    hex += digits[ch >> 4];
    hex += digits[ch & 15];
  }
  return hex;
}

}  // namespace

// The New Workspace wizard (Ctrl+W) walked to its end by its own Next
// buttons, Finish pressed while the store's disk is full: nothing of the
// wizard's workspace is stored, a box says why, and the wizard stays up on
// its last page with its scan, the workspaces on the screen as stored.
// Once space returns, Finish again stores the workspace whole; a new
// process reads it after the console closes.
TEST_F(FullDiskConsole, TheNewWorkspaceWizardsRefusedFinishKeepsItOpenAndOnceSpaceReturnsStoresItWhole) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::ParseDefaultDefinition(c));
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(c, session), 0);
  const std::string home = root_.path() + "/home/";
  std::filesystem::create_directories(home + "ScriptsTargets/JScript");
  std::filesystem::copy_file(std::string(KT_SOURCE_DIR) + "/examples/ScriptsTargets/JScript/PING.js",
                             home + "ScriptsTargets/JScript/PING.js");
  {
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    ASSERT_EQ(app.writeDword("WizStatNoBlocks", 0), reg::Status::Success);  // no local network proposed
  }
  config::WriteSettingString("WizInternetHost", "127.9.9.9");
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 900, &neighbours_));
  QTabBar *tabs = view_->Tabs();
  ASSERT_EQ(tabs->count(), 1);
  const int32_t storedCount = storedNumber("WorkspaceCount");
  ASSERT_EQ(storedCount, 1);

  filler_ = fillDisk(folder_);
  useUpTheLog();
  const std::string before = storeDump();
  ASSERT_EQ(before.find(hexOf("three.test")), std::string::npos);
  std::vector<std::string> boxes;
  bool ran = false, stored = false;
  kttest::onModal([&](QWidget *w) {
    auto *sheet = dynamic_cast<console::CWizStart *>(w);
    ASSERT_NE(sheet, nullptr) << w->metaObject()->className();
    ran = true;
    sheet->HostsPage()->Prober = std::make_shared<LoopbackProber>();
    sheet->RoutesPage()->MakeTracer = [] { return std::make_unique<LoopbackTracer>(); };
    [&] {
    auto next = [sheet] {
      ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->NextButton()->isEnabled(); }, 60000));
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    };
    ASSERT_NO_FATAL_FAILURE(next());
    console::CWizStartBlocks *blocks = sheet->BlocksPage();
    QTest::keyClicks(blocks->AddressEdit(), "127.0.0.0");
    QTest::keyClicks(blocks->NetmaskEdit(), "255.255.255.248");
    QTest::mouseClick(sheet->findChild<QPushButton *>("1003"), Qt::LeftButton);
    ASSERT_EQ(blocks->List()->count(), 1);
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_EQ(sheet->ActiveIndex(), 2);
    console::CWizStartHosts *hosts = sheet->HostsPage();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sheet->NextButton()->isEnabled() && hosts->Status()->text() == "Scan Complete"; }, 120000));
    ASSERT_NE(hosts->Grid()->FindRow("127.0.0.3"), nullptr);
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_EQ(sheet->ActiveIndex(), 3);
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_EQ(sheet->ActiveIndex(), 4);
    ASSERT_EQ(sheet->NextButton()->text(), "Finish");

    // Finish on the full disk: the box, and the wizard as it was.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() || box->buttons().isEmpty()) return;
      boxes.push_back(box->text().toStdString());
      QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    });
    answer.start(20);
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty() || !sheet->isVisible(); }, 120000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == sheet; }, 10000));
    EXPECT_TRUE(sheet->isVisible()) << "the wizard closed as if its workspace were stored";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The new workspace of the wizard could not be saved: the store " +
                            reg::hiveFile(reg::Hive::User) +
                            " cannot be written (database or disk is full). Nothing of it was stored. Free some "
                            "space on the disk that holds " + folder_ + ", then make the change again.");
    EXPECT_EQ(sheet->ActiveIndex(), 4);
    EXPECT_NE(hosts->Grid()->FindRow("127.0.0.3"), nullptr) << "the scan was lost";
    EXPECT_EQ(storeDump(), before);

    // Space back: Finish again stores the workspace and closes the wizard.
    ASSERT_EQ(std::remove(filler_.c_str()), 0);
    filler_.clear();
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }, 120000));
    stored = true;
    }();
    // A step that failed leaves no wizard up.
    if (sheet->isVisible()) sheet->reject();
  });
  // Ctrl+W, as a person opens the wizard over the console's window.
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get(), 30000));
  frame_->UpdateCommands();
  QTest::keyClick(frame_->windowHandle(), Qt::Key_W, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000)) << "Ctrl+W opened no wizard";
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 240000));
  ASSERT_TRUE(stored);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(tabs->count(), 2);
  closeFrame();
  EXPECT_EQ(storedNumber("WorkspaceCount"), 2);
  EXPECT_NE(storeDump().find(hexOf("three.test")), std::string::npos) << "the wizard's host was not stored";
}

// The log writer on a full disk gets a line of one program, then lines
// another program made earlier and kept while it could not reach the
// writer: once space returns the file holds every kept line in the order
// of their times (the earlier ones first), each line's bytes as sent with
// CR LF, and the later lines after them.
TEST(FullDiskLogWriter, KeptLinesAreWrittenInTheOrderOfTheirTimes) {
  SKIP_WITHOUT_OWN_MOUNTS();
  kttest::TestRoot root;
  const std::string logs = platform::paths::dataFolder() + "/Logs";
  ASSERT_TRUE(mountTmpfs(logs, 512)) << std::strerror(errno);
  struct Unmount {
    std::string folder;
    ~Unmount() { unmountAll(folder); }
  } unmount{logs};
  Child logger("/bin/sh", {"-c", "exec \"$0\" 2>&1", kttest::binPath("KeltraneLogger")});
  namespace pipe = platform::pipe;
  const std::string name = "\\\\.\\pipe\\KeltraneLogger" + platform::process::userName();
  pipe::Error e = pipe::Error::None;
  // Two programs, each on a connection of its own.
  pipe::Pipe first = pipe::Pipe::connect(name, 10000, &e);
  ASSERT_TRUE(first.valid()) << pipe::toString(e);
  pipe::Pipe second = pipe::Pipe::connect(name, 10000, &e);
  ASSERT_TRUE(second.valid()) << pipe::toString(e);
  const int64_t now = platform::clock::wallTime();
  auto line = [](int64_t when, const std::string &text) {
    return ktlog::FormatDailyLogLine(ktlog::kLevelInfo, ktlog::kSourceClient, when, text);
  };
  auto send = [](pipe::Pipe &p, const std::string &line) {
    const std::string message = std::string("\x01", 1) + line + std::string("\0", 1);
    return p.write(message.data(), message.size(), 5000) == pipe::Error::None;
  };
  const std::string file = ktlog::DailyLogFilePath(now);
  auto fileHolds = [&](const std::string &text, int ms) {
    return QTest::qWaitFor([&] { return kttest::readWholeFile(file).find(text) != std::string::npos; }, ms);
  };
  ASSERT_TRUE(send(first, line(now - 10, "before the disk is full")));
  ASSERT_TRUE(fileHolds("before the disk is full", 10000));

  const std::string filler = fillDisk(logs);
  // Enough lines that the file's last page cannot take them all.
  std::vector<std::string> later, earlier;
  for (int i = 0; i < 20; ++i) later.push_back(line(now - 2, "later line " + std::to_string(i) + std::string(80, 'l')));
  for (int i = 0; i < 20; ++i)
    earlier.push_back(line(now - 5 + i / 10, "earlier line " + std::to_string(i) + std::string(80, 'e')));
  // Lines of the time before fill what room the file's last page has, until
  // the writer keeps them; then the later lines, then the earlier ones.
  for (int i = 0; i < 200 && !ktlog::ReadWriterOutage(); ++i) {
    const std::string text = "filling line " + std::to_string(i) + " " + std::string(80, 'f');
    ASSERT_TRUE(send(first, line(now - 10, text)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ktlog::ReadWriterOutage() || kttest::readWholeFile(file).find(text) != std::string::npos; },
        10000));
  }
  ASSERT_TRUE(QTest::qWaitFor([] { return ktlog::ReadWriterOutage().has_value(); }, 10000));
  for (const std::string &l : later) ASSERT_TRUE(send(first, l));
  for (const std::string &l : earlier) ASSERT_TRUE(send(second, l));
  // The writer has read them all and keeps them.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto outage = ktlog::ReadWriterOutage();
    return outage && outage->KeptLines >= later.size() + earlier.size();
  }, 10000));

  ASSERT_EQ(std::remove(filler.c_str()), 0);
  ASSERT_TRUE(send(first, line(platform::clock::wallTime(), "after space returned")));
  ASSERT_TRUE(fileHolds("after space returned", 20000)) << kttest::readWholeFile(file);
  const std::string today = kttest::readWholeFile(file);
  // Every line whole, as sent, with CR LF.
  auto crlf = [](std::string l) { return l.substr(0, l.size() - 1) + "\r\n"; };
  for (const std::string &l : earlier) EXPECT_NE(today.find(crlf(l)), std::string::npos) << l;
  for (const std::string &l : later) EXPECT_NE(today.find(crlf(l)), std::string::npos) << l;
  // The lines of the file in the order of their times.
  int64_t last = -1;
  std::string lastLine;
  for (size_t at = 0; at < today.size();) {
    const size_t end = today.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string l = today.substr(at, end - at);
    at = end + 2;
    ktlog::DailyLogFields f;
    ASSERT_TRUE(ktlog::ParseDailyLogLine(l, f)) << l;
    if (l.find("KeltraneLogger: ") != std::string::npos) continue;  // the writer's own note, made once space returned
    unsigned h = 0, m = 0, s = 0;
    char half[3] = {};
    ASSERT_EQ(std::sscanf(std::string(f.When).c_str(), "%u:%u:%u %2s", &h, &m, &s, half), 4) << l;
    const int64_t t = (h % 12 + (half[0] == 'P' ? 12 : 0)) * 3600 + m * 60 + s;
    EXPECT_GE(t, last) << "\"" << l << "\" after the later \"" << lastLine << "\"";
    last = t;
    lastLine = l;
  }
  ASSERT_TRUE(first.write("\x03", 1, 5000) == pipe::Error::None);  // quit
  EXPECT_EQ(logger.wait(15000), 0) << logger.output();
}
