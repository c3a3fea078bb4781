// The view's layout file commands and workspace tabs in this process under
// the offscreen platform, driven through their real dialogs and boxes: Save
// As into a path that cannot be written says so and stops New; Open checks
// the whole file before it destroys anything; Export and Import carry a
// workspace into another definition with new ids; the tabs add, rename and
// delete workspaces and show each one's mode.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/canvas/workspace.h"
#include "console/config/action_store.h"
#include "console/config/app_settings.h"
#include "console/config/config_keys.h"
#include "console/config/console_model.h"
#include "console/config/graph_store.h"
#include "console/config/layout_file.h"
#include "console/config/target_table.h"
#include "console/config/workspace_store.h"
#include "console/shell/console_messages.h"
#include "console/shell/ktr_view.h"
#include "platform/ui.h"
#include "console/shell/main_frame.h"
#include "core/summary_file.h"
#include "core/target_identity.h"
#include "platform/registry.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/recording_neighbours.h"
#include "tests/default_definition.h"
#include "tests/test_root.h"
#include "console/shell/frame_commands.h"
#include "console/shell/recent_files.h"
#include "tests/qt_widgets.h"
#include <QMenuBar>

namespace console {
namespace {

namespace reg = platform::registry;
namespace ui = platform::ui;

using kttest::answerModals;
using kttest::choose;
using kttest::press;

class ViewLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
  }
  void TearDown() override {
    console::CloseMainFrame(frame_);
  }
  // The default definition with two graphs (its perf and script targets)
  // and two elements, a device and a text, on its workspace 0.
  void loadDefault() {
    config::LayoutContents c;
    kttest::ParseDefaultDefinition(c);
    if (HasFatalFailure()) return;
    for (int32_t id : {0, 1}) {
      config::GraphRecord g;
      g.GraphID = id;
      g.Workspace = 0;
      c.Graphs.push_back(g);
    }
    c.Targets[0].GraphId = 0;
    c.Targets[1].GraphId = 0;
    c.Targets[2].GraphId = 1;
    config::ElementStoreRecord device;
    device.Type = config::kElementDevice;
    device.IP = "127.0.0.1";
    device.HeadText = "localhost";
    device.Rect = {100, 100, 140, 140};
    config::ElementStoreRecord text;
    text.Type = config::kElementText;
    text.DetailText = "Site notes";
    text.Rect = {300, 100, 400, 130};
    c.Elements = {device, text};
    // A Host Circle front-end action on the processor target.
    config::NotificGraphicEntry circle;
    circle.Id = 4;
    circle.Type = 1;
    circle.Name = "Busy host";
    circle.Data = config::HostCircleAction{};
    c.HasFrontEndActions = true;
    c.FrontEndActions = {circle};
    c.Targets[0].Actions.push_back({4, 0, 1});
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
  }
  void start() {
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 800, 900));
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  static std::string stored(const std::string &name) {
    reg::Key cur;
    std::string value;
    if (reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur) != reg::Status::Success) return "<no key>";
    if (cur.readString(name, value) != reg::Status::Success) return "<none>";
    return value;
  }
  static std::vector<int32_t> storedNumbers() {
    std::vector<int32_t> numbers;
    config::ReadWorkspaceNumbers(numbers, config::ReadWorkspaceCount());
    return numbers;
  }
  std::vector<std::string> tabTexts() const {
    std::vector<std::string> out;
    for (int i = 0; i < view_->Tabs()->count(); ++i) out.push_back(view_->Tabs()->tabText(i).toStdString());
    return out;
  }
  // What a definition is, compared value by value.
  struct Snapshot {
    std::vector<std::string> Tabs;
    std::vector<int32_t> Numbers;
    std::vector<config::TargetRecord> Targets;
    std::vector<int32_t> Graphs;
    int32_t Elements = 0;
    std::string Title;
  };
  Snapshot snapshot() const {
    Snapshot s;
    s.Tabs = tabTexts();
    s.Numbers = storedNumbers();
    config::TargetTable stored;
    config::LoadTargetTable(stored);
    s.Targets = stored.Records;
    for (const config::GraphRecord &g : config::Model().Graphs.Slots)
      if (g.GraphID != -1) s.Graphs.push_back(g.GraphID);
    for (int32_t i = 0; i < config::Model().Elements.SlotCount(); ++i)
      s.Elements += !config::Model().Elements.Slot(i)->IsFree();
    s.Title = stored.Records.empty() ? "" : std::string(stored.Records[0].Title.data());
    return s;
  }
  static void expectSame(const Snapshot &a, const Snapshot &b) {
    EXPECT_EQ(a.Tabs, b.Tabs);
    EXPECT_EQ(a.Numbers, b.Numbers);
    ASSERT_EQ(a.Targets.size(), b.Targets.size());
    for (size_t i = 0; i < a.Targets.size(); ++i)
      EXPECT_TRUE(config::SerializeTargetRecord(a.Targets[i]) == config::SerializeTargetRecord(b.Targets[i])) << i;
    EXPECT_EQ(a.Graphs, b.Graphs);
    EXPECT_EQ(a.Elements, b.Elements);
  }

  kttest::TestRoot root_;
  kttest::RecordingNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(ViewLayoutTest, ASaveAsThatCannotWriteSaysSoAndNewKeepsTheDefinition) {
  loadDefault();
  start();
  ASSERT_TRUE(view_->HasWorkspaceContent());
  const Snapshot before = snapshot();
  ASSERT_FALSE(before.Targets.empty());
  // A folder below a plain file cannot be made.
  const std::string file = root_.path() + "/plain";
  std::ofstream(file) << "x";
  const std::string impossible = file + "/site.ktd";
  CWorkspace *canvas = view_->Canvas(0);
  const auto boxes = answerModals({press(QMessageBox::Yes), choose(impossible), press(QMessageBox::Ok)},
                                 [this] { view_->NewLayout(); });
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(boxes[0].starts_with("Warning: All Workspaces will be")) << boxes[0];
  EXPECT_EQ(boxes[1], "SaveFileDialog");
  EXPECT_TRUE(boxes[2].starts_with("Error: Save Failure")) << boxes[2];
  settle();
  EXPECT_EQ(view_->Canvas(0), canvas);  // nothing was torn down
  expectSame(snapshot(), before);
  EXPECT_EQ(view_->LayoutFileName(), "");
  std::string name;
  config::ReadLayoutFileName(name);
  EXPECT_EQ(name, "");
  // Save without a name is Save As: cancelled, nothing saved.
  EXPECT_EQ(answerModals({[](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); }}, [this] { return view_->SaveLayout(); })
                .size(),
            1u);
  EXPECT_EQ(view_->LayoutFileName(), "");
}

// The Save As box at its own size, in the details view over a folder of
// definitions: each entry's size, type and date shows whole in its column,
// as the list's own font measures it.
TEST_F(ViewLayoutTest, TheSaveAsBoxShowsEveryDateWhole) {
  loadDefault();
  start();
  // The file dialog's own remembered state (column widths, view) kept in
  // this test's root, so that the box shows as it first does.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(root_.path() + "/qt-settings"));
  for (const char *name : {"branch office.ktd", "head office.ktd", "lab.ktd"})
    std::ofstream(root_.path() + "/" + name) << "x";
  int checked = 0;
  const auto look = [&](QWidget *w) {
    auto *dialog = qobject_cast<QFileDialog *>(w);
    ASSERT_NE(dialog, nullptr);
    auto *details = dialog->findChild<QTreeView *>("treeView");
    ASSERT_NE(details, nullptr);
    // The folder of definitions, as a person goes to it.
    dialog->setDirectory(QString::fromStdString(root_.path()));
    // The details view, as its tool button shows it.
    if (auto *button = dialog->findChild<QToolButton *>("detailModeButton")) QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(details->isVisible());
    const auto shown = [&] { return details->model()->rowCount(details->rootIndex()) >= 3; };
    ASSERT_TRUE(QTest::qWaitFor(shown, 10000));
    // The folder read, its columns fitted, the box laid out again.
    QTest::qWait(300);
    const QFontMetrics metrics(details->font());
    for (int row = 0; row < details->model()->rowCount(details->rootIndex()); ++row)
      for (int column = 1; column <= 3; ++column) {
        const QModelIndex index = details->model()->index(row, column, details->rootIndex());
        const QString text = index.data().toString();
        if (text.isEmpty()) continue;
        ++checked;
        // The item's text has the column less the delegate's margins, and
        // the column lies inside the list's shown width.
        EXPECT_LE(metrics.horizontalAdvance(text) + 6, details->columnWidth(column)) << text.toStdString();
        EXPECT_LE(details->columnViewportPosition(column) + details->columnWidth(column), details->viewport()->width())
            << text.toStdString();
      }
    QDir().mkpath(KT_SCREENSHOT_DIR);
    EXPECT_TRUE(dialog->grab().save(QString(KT_SCREENSHOT_DIR) + "/save_as_details.png"));
    dialog->reject();
  };
  EXPECT_EQ(answerModals({look}, [this] { view_->SaveLayoutAs(); }), (std::vector<std::string>{"SaveFileDialog"}));
  EXPECT_GE(checked, 9);
}

TEST_F(ViewLayoutTest, OpenChecksTheWholeFileFirstAndThenReplacesTheDefinition) {
  loadDefault();
  start();
  const std::string saved = root_.path() + "/site.ktd";
  std::vector<std::string> boxes;
  boxes = answerModals({choose(saved)}, [this] { EXPECT_EQ(view_->SaveLayoutAs(), 0); });
  EXPECT_EQ(boxes, (std::vector<std::string>{"SaveFileDialog"}));
  EXPECT_EQ(view_->LayoutFileName(), saved);
  std::string name;
  config::ReadLayoutFileName(name);
  EXPECT_EQ(name, saved);
  // Save writes to it again after its question; a ticked box (even with
  // Cancel) is not asked again.
  boxes = answerModals({[](QWidget *w) {
                         auto *box = qobject_cast<QMessageBox *>(w);
                         box->checkBox()->setChecked(true);
                         box->button(QMessageBox::Cancel)->click();
                       }},
                      [this] { EXPECT_EQ(view_->SaveLayout(), 1); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(saved), std::string::npos);
  std::remove(saved.c_str());
  EXPECT_TRUE(answerModals({}, [this] { EXPECT_EQ(view_->SaveLayout(), 0); }).empty());
  std::vector<uint8_t> image;
  ASSERT_TRUE(config::ReadWholeFile(saved, image));

  // A cut copy: the question (No), then the reason; everything stays.
  const std::string damaged = root_.path() + "/cut.ktd";
  {
    std::ofstream out(damaged, std::ios::binary);
    out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size() / 2));
  }
  const Snapshot before = snapshot();
  CWorkspace *canvas = view_->Canvas(0);
  boxes = answerModals({press(QMessageBox::No), press(QMessageBox::Ok)},
                      [&] { EXPECT_EQ(view_->OpenLayout(damaged), 1); });
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[1].starts_with("Error: Load Failure")) << boxes[1];
  settle();
  EXPECT_EQ(view_->Canvas(0), canvas);
  EXPECT_TRUE(canvas->isVisible());
  expectSame(snapshot(), before);
  EXPECT_EQ(view_->LayoutFileName(), saved);

  // Another layout: workspaces numbered 5 and 2; 5 is shown, its tab first.
  config::LayoutContents other;
  std::string failure;
  ASSERT_EQ(config::ParseLayoutImage(image.data(), image.size(), std::string(KT_BIN_DIR) + "/", other, failure),
            config::ParseResult::Ok);
  ASSERT_EQ(other.Workspaces.size(), 1u);
  other.Workspaces[0].Number = 5;
  config::SetText(other.Workspaces[0].Record.Title, "Second site");
  config::LayoutWorkspace empty = other.Workspaces[0];
  empty.Number = 2;
  config::SetText(empty.Record.Title, "Spare");
  other.Workspaces.push_back(empty);
  for (config::TargetRecord &t : other.Targets) t.Workspace = 5;
  for (config::GraphRecord &g : other.Graphs) g.Workspace = 5;
  for (config::ElementStoreRecord &e : other.Elements) e.Workspace = 5;
  other.Targets.pop_back();
  std::vector<config::LayoutSection> sections;
  const std::string second = root_.path() + "/second.ktd";
  ASSERT_EQ(config::WriteFileSafely(second, config::BuildLayoutImage(other, std::string(KT_BIN_DIR) + "/", sections),
                                    sections, "create"),
            "");
  boxes = answerModals({press(QMessageBox::No)}, [&] { EXPECT_EQ(view_->OpenLayout(second), 0); });
  EXPECT_EQ(boxes.size(), 1u);
  settle();
  EXPECT_EQ(tabTexts(), (std::vector<std::string>{"Second site", "Spare"}));
  EXPECT_EQ(config::Model().Workspaces.ShownNumber, 5);
  EXPECT_TRUE(view_->Canvas(0)->isVisible());
  EXPECT_FALSE(view_->Canvas(1)->isVisible());
  EXPECT_EQ(storedNumbers(), (std::vector<int32_t>{5, 2}));
  EXPECT_EQ(snapshot().Targets.size(), before.Targets.size() - 1);
  EXPECT_EQ(view_->LayoutFileName(), second);
  EXPECT_FALSE(view_->Loading());
}

// File > Open as a person uses it (the menu bar's File, its Open entry, the
// file chosen in the dialog) on files that cannot be loaded: a file that is no layout
// at all (random bytes, a text) is refused before any part is read, a cut
// or damaged layout names the part that could not be read, a layout of an
// unknown version names it; each box names the file. Nothing is loaded, the
// file is untouched, and the recent-file list (and its stored copy) does
// not take the file; a good file then loads and joins it.
TEST_F(ViewLayoutTest, OpenOfAFileThatCannotBeLoadedNamesTheFileAndThePartAndLeavesTheRecentList) {
  loadDefault();
  start();
  // The recent-file list as the console keeps it.
  RecentFileList recent;
  recent.Load(ProfileKey(""));
  view_->AddRecentFile = [&recent](const std::string &path) { recent.Add(path); };
  frame_->SetRecentFiles([&recent] { return recent.Entries(); }, [](int) {});
  const std::string saved = root_.path() + "/site.ktd";
  ASSERT_EQ(answerModals({choose(saved)}, [this] { EXPECT_EQ(view_->SaveLayoutAs(), 0); }),
            (std::vector<std::string>{"SaveFileDialog"}));
  EXPECT_EQ(recent.Entries(), (std::vector<std::string>{saved}));
  std::vector<uint8_t> image;
  ASSERT_TRUE(config::ReadWholeFile(saved, image));
  const int32_t targets = static_cast<int32_t>(snapshot().Targets.size());
  ASSERT_GE(targets, 2);

  auto write = [this](const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string path = root_.path() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  std::vector<uint8_t> noise(5000);
  uint32_t seed = 12345;
  for (uint8_t &b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  const std::string textFile = "Monitoring notes\nrouter 10.0.0.1\nswitch 10.0.0.2\n";
  // Cut inside the second target's record: the 5-byte header, seven counts,
  // the one workspace (1000-byte record, picture text, number), then the
  // first target (3384-byte record, its action count at 3372, 8 bytes an
  // action).
  auto le32 = [&image](size_t at) {
    return static_cast<int32_t>(uint32_t(image.at(at)) | uint32_t(image.at(at + 1)) << 8 |
                                uint32_t(image.at(at + 2)) << 16 | uint32_t(image.at(at + 3)) << 24);
  };
  ASSERT_EQ(le32(5), 1);
  ASSERT_EQ(le32(9), targets);
  size_t secondTarget = 5 + 28 + 1000;
  secondTarget += 4 + static_cast<size_t>(le32(secondTarget)) + 4;
  secondTarget += 3384 + 8 * static_cast<size_t>(le32(secondTarget + 3372));
  std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<long>(secondTarget + 100));
  std::vector<uint8_t> future = image;
  future[3] = 3;
  future[4] = 1;
  struct Case {
    std::string path;
    std::string text;  // the box's text, lines joined by <br>
  } cases[] = {
      {write("noise.ktd", noise),
       "Load Failure, The file is not a layout file<br>File: " + root_.path() +
           "/noise.ktd<br>Cause: it has no layout header (the bytes FF 00 AA), and read as a layout of the first "
           "version its counts ("},
      {write("notes.ktd", std::vector<uint8_t>(textFile.begin(), textFile.end())),
       "Load Failure, The file is not a layout file<br>File: " + root_.path() + "/notes.ktd<br>Cause: "},
      {write("cut.ktd", cut),
       "Load Failure, Could not complete target load<br>File: " + root_.path() + "/cut.ktd<br>Part: target 2 of " +
           std::to_string(targets) + "<br>Cause: it starts at byte " + std::to_string(secondTarget) +
           " and takes 3384 bytes, but the file ends at byte " + std::to_string(cut.size()) +
           ": the file is cut short or damaged.<br>Nothing was loaded: the workspaces are as they were."},
      {write("future.ktd", future),
       "Load Failure, Unknown file version<br>File: " + root_.path() +
           "/future.ktd<br>Part: the file header<br>Cause: it names version 3.1; this console reads versions 1, "
           "2.0, 2.1 and 3.0.<br>Nothing was loaded: the workspaces are as they were."},
  };
  // File > Open from the menu bar: a click on "File", then on "Open" in its
  // pop-up. The steps answer the windows the command shows.
  auto openFromMenu = [this](const std::vector<kttest::ModalStep> &steps) {
    return answerModals(steps, [this] {
      QMenuBar *bar = frame_->menuBar();
      for (QAction *top : bar->actions()) {
        if (top->menu() == nullptr || top->text().remove('&') != "File") continue;
        // The pop-up is waited for however slowly a loaded machine shows it;
        // the command the click posts runs later, and its windows are
        // answered until every step was taken.
        auto clicked = std::make_shared<bool>(false);
        kttest::onPopupMenu([clicked](QMenu *menu) {
          for (QAction *item : menu->actions()) {
            if (item->data().toInt() != cmd::FileOpen) continue;
            const QPoint at = menu->actionGeometry(item).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            *clicked = true;
            return;
          }
          ADD_FAILURE() << "no Open in the File menu";
          menu->close();
          *clicked = true;
        });
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
        EXPECT_TRUE(QTest::qWaitFor([clicked] { return *clicked; }, 10000)) << "the File menu did not open";
        return;
      }
      ADD_FAILURE() << "no File menu";
    }, 20000);
  };
  // The file chosen in the dialog (its name in the name field, the dialog
  // accepted), as the other file commands' tests choose theirs.
  auto typePath = [](const std::string &path) { return choose(path); };
  const Snapshot before = snapshot();
  int shot = 0;
  for (const Case &c : cases) {
    std::vector<uint8_t> bytesBefore;
    ASSERT_TRUE(config::ReadWholeFile(c.path, bytesBefore));
    std::string shown;
    const auto seen = openFromMenu({press(QMessageBox::No), typePath(c.path), [&](QWidget *w) {
                                      auto *box = qobject_cast<QMessageBox *>(w);
                                      ASSERT_NE(box, nullptr);
                                      shown = box->text().toStdString();
                                      QDir().mkpath(KT_SCREENSHOT_DIR);
                                      EXPECT_TRUE(box->grab().save(QString(KT_SCREENSHOT_DIR) + "/open_failure_" +
                                                                   QString::number(++shot) + ".png"));
                                      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                                    }});
    ASSERT_EQ(seen.size(), 3u) << c.path;
    EXPECT_TRUE(seen[0].starts_with("Warning (File Open): All Workspaces will be")) << seen[0];
    EXPECT_EQ(seen[1], "OpenFileDialog");
    EXPECT_EQ(seen[2].rfind("Error: ", 0), 0u) << seen[2];
    EXPECT_EQ(shown.rfind(c.text, 0), 0u) << shown;
    EXPECT_NE(shown.find("Nothing was loaded: the workspaces are as they were."), std::string::npos) << shown;
    settle();
    expectSame(snapshot(), before);
    EXPECT_EQ(view_->LayoutFileName(), saved);
    std::vector<uint8_t> bytesAfter;
    ASSERT_TRUE(config::ReadWholeFile(c.path, bytesAfter));
    EXPECT_TRUE(bytesAfter == bytesBefore) << c.path << ": the file is untouched";
    EXPECT_EQ(recent.Entries(), (std::vector<std::string>{saved})) << c.path;
    RecentFileList stored;
    stored.Load(ProfileKey(""));
    EXPECT_EQ(stored.Entries(), (std::vector<std::string>{saved})) << c.path;
  }

  // A good layout loads and joins the list, first.
  const std::string copy = write("copy.ktd", image);
  const auto seen = openFromMenu({press(QMessageBox::No), typePath(copy)});
  EXPECT_EQ(seen.size(), 2u);
  settle();
  EXPECT_EQ(view_->LayoutFileName(), copy);
  EXPECT_EQ(recent.Entries(), (std::vector<std::string>{copy, saved}));
}

// New ends the targets it ends with their histories: no summary folder
// stays behind (the next targets made take those ids). The box that asks
// about the actions names one action as one. The actions kept ("No") stay
// through a restart by "make run", whose loader of the default definition
// leaves a store that holds them as it is.
TEST_F(ViewLayoutTest, NewLeavesNoSummaryFolderAndKeptActionsOutliveTheDefaultLoader) {
  loadDefault();
  start();
  const Snapshot before = snapshot();
  ASSERT_FALSE(before.Targets.empty());
  // Each target has history, as the polling leaves it.
  for (const config::TargetRecord &t : before.Targets)
    ASSERT_TRUE(ktcore::WriteHistoryIdentity(t.TargetId, ktcore::ReadTargetStamp(t.TargetId))) << t.TargetId;
  ASSERT_GE(ktcore::HistoryFolderIds().size(), before.Targets.size());

  const auto boxes = answerModals({press(QMessageBox::No), press(QMessageBox::No)}, [this] { view_->NewLayout(); });
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[1].starts_with("Note: There is 1 Action.<br>Would you like all Actions to be deleted as well?"))
      << boxes[1];
  settle();
  EXPECT_TRUE(snapshot().Targets.empty());
  EXPECT_EQ(ktcore::HistoryFolderIds(), std::vector<int32_t>{});
  for (const config::TargetRecord &t : before.Targets)
    EXPECT_FALSE(std::filesystem::exists(summary::targetFolder(t.TargetId))) << t.TargetId;
  config::NotificGraphicTable kept;
  config::LoadNotificGraphicList(kept);
  ASSERT_EQ(kept.Count(), 1);

  // A restart by "make run": the console leaves, the loader runs.
  console::CloseMainFrame(frame_);
  kttest::Child loader("default_layout",
                       {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
  ASSERT_EQ(loader.wait(60000), 0);
  config::NotificGraphicTable after;
  config::LoadNotificGraphicList(after);
  ASSERT_EQ(after.Count(), 1);
  EXPECT_EQ(after.Entries[0].Name, "Busy host");
  config::TargetTable targets;
  config::LoadTargetTable(targets);
  EXPECT_EQ(targets.Count(), 0);
}

TEST_F(ViewLayoutTest, ExportedWorkspaceImportsIntoAnotherDefinitionWithNewIds) {
  loadDefault();
  start();
  const Snapshot source = snapshot();
  const std::string exported = root_.path() + "/site.kte";
  EXPECT_EQ(answerModals({choose(exported)}, [this] { view_->ExportShownWorkspace(); }),
            (std::vector<std::string>{"SaveFileDialog"}));

  // Another definition: New (no save; the actions stay), then one workspace
  // of its own before the import.
  answerModals({press(QMessageBox::No), press(QMessageBox::No)}, [this] { view_->NewLayout(); });
  settle();
  EXPECT_EQ(tabTexts(), (std::vector<std::string>{"Untitled 0"}));
  EXPECT_FALSE(view_->HasWorkspaceContent());
  EXPECT_TRUE(snapshot().Targets.empty());

  EXPECT_EQ(view_->ImportWorkspaceFile(exported), 0);
  settle();
  ASSERT_EQ(tabTexts().size(), 2u);
  EXPECT_EQ(tabTexts()[1], source.Tabs[0]);
  EXPECT_EQ(config::Model().Workspaces.ShownNumber, 1);
  EXPECT_EQ(view_->Tabs()->currentIndex(), 1);
  const Snapshot once = snapshot();
  EXPECT_EQ(once.Targets.size(), source.Targets.size());
  EXPECT_EQ(once.Graphs.size(), source.Graphs.size());
  EXPECT_EQ(once.Elements, source.Elements);
  for (const config::TargetRecord &t : once.Targets) EXPECT_EQ(t.Workspace, 1);
  for (const config::GraphRecord &g : config::Model().Graphs.Slots) {
    if (g.GraphID != -1) {
      EXPECT_EQ(g.Workspace, 1);
    }
  }
  EXPECT_EQ(storedNumbers(), (std::vector<int32_t>{0, 1}));
  // The processor target's action came along under a new id, drawn on the
  // new workspace.
  const config::ConsoleModel &m = config::Model();
  int32_t linked = 0;
  for (const config::TargetRecord &t : once.Targets) {
    for (const config::TargetNotificationEntry &a : t.Actions) {
      if (a.Kind != 0) continue;
      ++linked;
      const auto it = std::find_if(m.NotificGraphics.Entries.begin(), m.NotificGraphics.Entries.end(),
                                   [&a](const config::NotificGraphicEntry &e) { return e.Id == a.ActionId; });
      ASSERT_NE(it, m.NotificGraphics.Entries.end());
      EXPECT_EQ(it->Workspace, 1);
      EXPECT_EQ(it->Name, "Busy host");
      EXPECT_NE(a.ActionId, 4);  // the kept first action still holds 4
    }
  }
  EXPECT_EQ(linked, 1);

  // Again: a third workspace, all of its ids new.
  EXPECT_EQ(view_->ImportWorkspaceFile(exported), 0);
  settle();
  EXPECT_EQ(storedNumbers(), (std::vector<int32_t>{0, 1, 2}));
  const Snapshot twice = snapshot();
  std::set<int32_t> ids, aquirers;
  for (const config::TargetRecord &t : twice.Targets) {
    ids.insert(t.TargetId);
    aquirers.insert(t.AquirerId);
  }
  EXPECT_EQ(ids.size(), 2 * source.Targets.size());
  EXPECT_EQ(twice.Graphs.size(), 2 * source.Graphs.size());
  EXPECT_EQ(twice.Elements, 2 * source.Elements);

  // A damaged file adds nothing and says why.
  const std::string damaged = root_.path() + "/cut.kte";
  std::vector<uint8_t> image;
  ASSERT_TRUE(config::ReadWholeFile(exported, image));
  {
    std::ofstream out(damaged, std::ios::binary);
    out.write(reinterpret_cast<const char *>(image.data()), 40);
  }
  const auto boxes = answerModals({press(QMessageBox::Ok)}, [&] { EXPECT_EQ(view_->ImportWorkspaceFile(damaged), 1); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].starts_with("Error: ")) << boxes[0];
  EXPECT_EQ(storedNumbers(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(tabTexts().size(), 3u);
  expectSame(snapshot(), twice);
}

TEST_F(ViewLayoutTest, TabsAddRenameAndDeleteWorkspacesAndShowTheirModes) {
  for (int32_t n : {0, 1, 3}) {
    config::WorkspaceStoreRecord rec;
    config::SetText(rec.Title, ("Site " + std::to_string(n)).c_str());
    rec.SizeX = 1000;
    rec.SizeY = 500;
    rec.Scale = rec.ScaleOld = 1.0;
    rec.SettingModeOffWorkspace = n == 1 ? 1 : 2;
    ASSERT_EQ(config::WriteWorkspaceRecord(n, rec, 0), 0);
  }
  ASSERT_EQ(config::WriteWorkspaceList({0, 1, 3}), reg::Status::Success);
  start();
  // Mode images: 0 on the shown tab, each other tab its off-workspace mode.
  EXPECT_EQ(view_->TabModeImage(0), 0);
  EXPECT_EQ(view_->TabModeImage(1), 1);
  EXPECT_EQ(view_->TabModeImage(2), 2);
  // What a person sees: each tab's mode image at its right edge (green
  // shown, amber 5 minute refresh, grey off).
  settle();
  const QImage shot = frame_->grab().toImage();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/console_workspace_tabs.png"));
  const std::vector<QColor> colours = {QColor(0, 160, 0), QColor(230, 150, 0), QColor(128, 128, 128)};
  for (int i = 0; i < 3; ++i) {
    QWidget *image = view_->Tabs()->tabButton(i, QTabBar::RightSide);
    ASSERT_NE(image, nullptr);
    EXPECT_GT(view_->Tabs()->tabRect(i).right(), image->geometry().center().x());
    EXPECT_EQ(shot.pixelColor(image->mapTo(frame_.get(), QPoint(7, 5))), colours[static_cast<size_t>(i)]) << i;
  }
  view_->Tabs()->setCurrentIndex(1);  // as a click does
  settle();
  EXPECT_EQ(config::Model().Workspaces.ShownNumber, 1);
  EXPECT_EQ(view_->TabModeImage(0), 2);
  EXPECT_EQ(view_->TabModeImage(1), 0);
  EXPECT_TRUE(view_->Canvas(1)->isVisible());
  EXPECT_FALSE(view_->Canvas(0)->isVisible());

  // New Blank Workspace: the lowest free number, 2, at the end, shown.
  ASSERT_TRUE(kttest::newBlankWorkspace(*frame_));  // Workspace > New Blank Workspace
  settle();
  EXPECT_EQ(tabTexts(), (std::vector<std::string>{"Site 0", "Site 1", "Site 3", "Untitled 2"}));
  EXPECT_EQ(config::Model().Workspaces.ShownNumber, 2);
  EXPECT_EQ(view_->Tabs()->currentIndex(), 3);
  EXPECT_EQ(storedNumbers(), (std::vector<int32_t>{0, 1, 3, 2}));

  // The label edit: a double click opens the editor; 35 characters typed,
  // 29 stored.
  const QRect tab = view_->Tabs()->tabRect(3);
  QTest::mouseDClick(view_->Tabs(), Qt::LeftButton, Qt::NoModifier, tab.center());
  auto *editor = view_->Tabs()->findChild<QLineEdit *>("TabLabelEditor");
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, QString(35, 'r'));
  QTest::keyClick(editor, Qt::Key_Return);
  settle();
  EXPECT_EQ(stored("Workspace2Title"), std::string(29, 'r'));

  // Deleting the shown workspace in the last tab shows the new last tab;
  // the ticked box is not asked again.
  auto boxes = answerModals({[](QWidget *w) {
                              auto *box = qobject_cast<QMessageBox *>(w);
                              box->checkBox()->setChecked(true);
                              box->button(QMessageBox::Ok)->click();
                            }},
                           [this] { view_->DeleteWorkspace(2); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("will be deleted"), std::string::npos);
  // The word and the title stand apart, whatever the box makes of the markup.
  const size_t word = boxes[0].find("labled");
  ASSERT_NE(word, std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[0][word + 6], ' ') << boxes[0];
  settle();
  EXPECT_EQ(tabTexts(), (std::vector<std::string>{"Site 0", "Site 1", "Site 3"}));
  EXPECT_EQ(config::Model().Workspaces.ShownNumber, 3);
  EXPECT_EQ(storedNumbers(), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(stored("Workspace2Title"), "<none>");
  // Left of the shown one: the same workspace stays shown.
  EXPECT_TRUE(answerModals({}, [this] { view_->DeleteWorkspace(0); }).empty());
  EXPECT_EQ(config::Model().Workspaces.ShownNumber, 3);
  EXPECT_EQ(config::Model().Workspaces.ShownIndex, 1);
  EXPECT_TRUE(view_->Canvas(1)->isVisible());
  view_->DeleteWorkspace(3);
  view_->DeleteWorkspace(1);
  settle();
  // The last one gone: a blank workspace 0 from the default profile.
  EXPECT_EQ(tabTexts(), (std::vector<std::string>{"Untitled 0"}));
  EXPECT_EQ(storedNumbers(), (std::vector<int32_t>{0}));
  EXPECT_TRUE(view_->Canvas(0)->isVisible());
}

TEST_F(ViewLayoutTest, DeletingAWorkspaceRemovesItsTargetsGraphsAndElements) {
  loadDefault();
  start();
  config::ConsoleModel &m = config::Model();
  const Snapshot before = snapshot();
  ASSERT_FALSE(before.Graphs.empty());
  ASSERT_GT(before.Elements, 0);
  ASSERT_TRUE(kttest::newBlankWorkspace(*frame_));  // workspace 1 stays
  settle();
  const std::vector<std::string> boxes =
      answerModals({press(QMessageBox::Ok)}, [this] { view_->DeleteWorkspace(0); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("This computer"), std::string::npos);
  settle();
  EXPECT_EQ(tabTexts(), (std::vector<std::string>{"Untitled 1"}));
  EXPECT_EQ(m.Workspaces.ShownNumber, 1);
  EXPECT_FALSE(view_->HasWorkspaceContent());
  EXPECT_TRUE(m.Targets.Records.empty());
  EXPECT_TRUE(snapshot().Targets.empty());
  // The store agrees: no graph listed, no target of any aquirer.
  config::ConsoleModel reread;
  config::LoadGraphsAndElements(reread);
  for (const config::GraphRecord &g : reread.Graphs.Slots) EXPECT_EQ(g.GraphID, -1);
  for (int32_t i = 0; i < reread.Elements.SlotCount(); ++i) EXPECT_TRUE(reread.Elements.Slot(i)->IsFree());
  EXPECT_EQ(storedNumbers(), (std::vector<int32_t>{1}));
  EXPECT_EQ(stored("Workspace0Title"), "<none>");
}

}  // namespace
}  // namespace console

namespace console {
namespace {

TEST_F(ViewLayoutTest, TheFirstRunTimerSavesTheWorkspaceAndTheScaleTimerFitsOnceResizingStops) {
  start();
  // Timer 0: no stored workspace; once it fires workspace 0 is stored and
  // the first-run wizard's turn comes.
  ASSERT_TRUE(view_->FirstRunTimerActive());
  ASSERT_TRUE(QTest::qWaitFor([this] { return !view_->FirstRunTimerActive(); }, 30000));
  settle();
  EXPECT_EQ(storedNumbers(), (std::vector<int32_t>{0}));
  EXPECT_EQ(stored("Workspace0Title"), "Untitled 0");
  EXPECT_EQ(std::count(neighbours_.Calls().begin(), neighbours_.Calls().end(), "FirstRunTimer"), 1);

  // Timer 1: a page 1000 wide fitted to the width; resizes in a row fit
  // once the timer runs out after the last (none fits while they go on).
  // How long event handling takes here is not known, so the test waits
  // for the fit instead of looking at the timer between its steps.
  config::WorkspaceEntry &e = config::Model().Workspaces.Entries[0];
  e.ScaleType = 2;
  const double before = e.Scale;
  CWorkspace *canvas = view_->Canvas(0);
  const double page = canvas->CanvasSettings().SizeX;
  ASSERT_GT(page, 0);
  for (int w = 0; w < 10; ++w) frame_->resize(700 + 10 * w, 900);
  EXPECT_EQ(e.Scale, before);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !view_->ScaleTimerActive() && std::abs(e.Scale * page - canvas->width()) <= 20.0; }, 30000));
  settle();
  EXPECT_NEAR(e.Scale * page, canvas->width(), 20.0);  // the width, less a scroll bar at most
  EXPECT_LE(e.Scale * page, canvas->width());
}

}  // namespace
}  // namespace console
