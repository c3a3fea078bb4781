// The view's commands in the real console window under the offscreen
// platform: each command reached from its menu item, tool bar button or
// accelerator with its effect on the shown workspace, the kept and new
// windows, the message-box settings, the tab strip's menu, the picking keys
// and the wheel; and printing a workspace, a graph and a text list to PDF
// files whose pages are counted (pdfinfo), rendered (pdftoppm) and probed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTabBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/canvas/graph_window.h"
#include "console/panes/graphs/graph_dialog.h"
#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/layout_file.h"
#include "console/dialogs/host_shortcuts.h"
#include "console/helpers/edit_lock.h"
#include "console/shell/console_messages.h"
#include "console/dialogs/profiles.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "tests/recording_window.h"
#include "console/shell/view_commands.h"
#include "console/shell/view_canvas_ops.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "tests/console_frame.h"
#include "tests/pdf_pages.h"
#include "tests/qt_app.h"
#include "tests/recording_neighbours.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;
namespace ui = platform::ui;

std::string pdfPath(const char *name) { return std::string(KT_SCREENSHOT_DIR) + "/" + name + ".pdf"; }

bool near(QColor a, QColor b, int tolerance = 10) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Dark pixels in a band of rows.
int darkIn(const QImage &image, QRect band) {
  int dark = 0;
  band = band.intersected(image.rect());
  for (int y = band.top(); y <= band.bottom(); ++y)
    for (int x = band.left(); x <= band.right(); ++x) dark += qGray(image.pixel(x, y)) < 128;
  return dark;
}

// A print source with an end routine (as the notifications window and the
// wizard pages have): records the pages it prints and its ends.
class EndingSource : public QWidget, public PrintSource {
 public:
  EndingSource() : handle(ui::registerWindow(this)) {}
  ~EndingSource() override { ui::unregisterWindow(handle); }
  int32_t CountPrintLines(const QRect &) override { return 5; }
  void PrintPage(QPainter &, const QRect &, const PrintPageInfo &info) override { pages.push_back(info.Page); }
  void EndPrinting() override { ++ends; }
  ui::WindowHandle handle;
  std::vector<int32_t> pages;
  int ends = 0;
};

class ViewCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
    config::LayoutSession session;
    ASSERT_EQ(config::LoadLayoutFile(std::string(KT_SOURCE_DIR) + "/examples/default.ktd", session), 0);
    QDir().mkpath(KT_SCREENSHOT_DIR);
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 1000, 900));
    settle();
    canvas_ = config::Model().Workspaces.ShownCanvas;
    ASSERT_NE(canvas_, nullptr);
    // Two clouds beside the default definition's graphs.
    config::ConsoleModel &m = config::Model();
    for (config::ElementRect rect : {config::ElementRect{40, 300, 160, 380}, config::ElementRect{90, 400, 260, 470}}) {
      const int32_t i = m.Elements.AllocElementSlot();
      config::ElementSlot &slot = *m.Elements.Slot(i);
      slot.Type = config::kElementCloud;
      slot.Workspace = m.Workspaces.ShownNumber;
      slot.Rect = rect;
      slot.FillColor = 0x00C07B7B;
      m.Elements.CommitElement(i, 0);
    }
    canvas_->update();
  }
  void TearDown() override {
    ViewCanvasOps() = CanvasOps{};
    canvas::ProcessCanvasState().Insert = config::InsertModeState{};
    EditLockFlags = 0;
    console::CloseMainFrame(frame_);
  }
  static void settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  }
  // The command as its menu item or tool bar button runs it.
  void menu(int32_t id) {
    ASSERT_NE(frame_->Command(id), nullptr) << id;
    frame_->UpdateCommands();
    frame_->Command(id)->trigger();
    settle();
  }
  void keys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    frame_->UpdateCommands();
    QTest::keyClick(frame_->windowHandle(), key, modifiers);
    settle();
  }
  int32_t count(ConsoleWindow which) const {
    int32_t n = 0;
    for (const kttest::RecordingWindow *w : view_->findChildren<kttest::RecordingWindow *>())
      if (w->Which() == which && w->isVisible()) ++n;
    return n;
  }
  std::vector<int32_t> workspaceElements() const {
    std::vector<int32_t> found;
    const config::ConsoleModel &m = config::Model();
    for (int32_t i = 0; i < m.Elements.SlotCount(); ++i) {
      const config::ElementSlot *s = m.Elements.Slot(i);
      if (s != nullptr && !s->IsFree() && s->Workspace == m.Workspaces.ShownNumber) found.push_back(i);
    }
    return found;
  }
  size_t workspaceItems() const {
    size_t n = workspaceElements().size();
    for (const config::GraphRecord &g : config::Model().Graphs.Slots)
      n += g.GraphID != -1 && g.Workspace == config::Model().Workspaces.ShownNumber;
    return n;
  }
  config::WorkspaceEntry &entry() {
    config::WorkspaceTable &ws = config::Model().Workspaces;
    return ws.Entries[static_cast<size_t>(ws.ShownIndex)];
  }
  // Prints into a PDF file: full pages at 300 pixels per inch, of `inches`
  // (A4 when empty).
  void printTo(const std::string &path, QSizeF inches = {}) {
    QFile::remove(QString::fromStdString(path));
    view_->Printing().AskPrinter = [this, path, inches](QPrinter &printer, int32_t pages) {
      asked_.push_back(pages);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(path));
      printer.setResolution(300);
      printer.setFullPage(true);
      if (!inches.isEmpty()) printer.setPageSize(QPageSize(inches, QPageSize::Inch));
      return true;
    };
  }

  kttest::TestRoot root_;
  kttest::RecordingNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
  CWorkspace *canvas_ = nullptr;
  std::vector<int32_t> asked_;
};

TEST_F(ViewCommandsTest, EachCommandFromItsMenuToolBarOrAcceleratorDoesItsWork) {
  std::vector<std::string> ops;
  canvas_->DeleteSelected = [&ops] { ops.push_back("Delete"); };
  const std::vector<int32_t> elements = workspaceElements();
  ASSERT_GE(elements.size(), 2u);
  const config::InsertModeState &insert = canvas::ProcessCanvasState().Insert;

  struct Case {
    const char *what;
    std::function<void()> run;
    std::function<void()> check;
  };
  QWidget *firstPing = nullptr, *alarms = nullptr, *targets = nullptr;
  // A bottom bar that keeps the numbers it hears. The default definition's
  // targets run meanwhile, and the bar hears each of their alarm changes
  // whenever a round applies one (late on a loaded machine): those are not
  // the command's, so it leaves them out.
  struct Heard {
    QObject object;
    std::vector<uint32_t> numbers;
    ui::WindowHandle handle = ui::registerWindow(&object, [this](ui::WindowMessage &m) {
      if (m.number() != msg::MsgAlarmNotification) numbers.push_back(m.number());
      return intptr_t{0};
    });
    ~Heard() { ui::unregisterWindow(handle); }
  } heard;
  ui::WindowHandle bottomBar = ui::kNoWindow;
  const std::vector<Case> cases = {
      {"Ping twice opens two windows; the slot keeps the newest",
       [&] {
         menu(32862);
         firstPing = view_->ConsoleWindowSlot(ConsoleWindow::Ping);
         menu(32862);
       },
       [&] {
         EXPECT_EQ(count(ConsoleWindow::Ping), 2);
         EXPECT_NE(view_->ConsoleWindowSlot(ConsoleWindow::Ping), firstPing);
       }},
      {"the tools' buttons and menu items open their windows",
       [&] {
         for (int32_t id : {32775, 32776, 32778, 32906}) menu(id);
       },
       [&] {
         for (ConsoleWindow w : {ConsoleWindow::TraceRoute, ConsoleWindow::NetworkScanner, ConsoleWindow::SnmpBrowser,
                                 ConsoleWindow::DnsQuery})
           EXPECT_EQ(count(w), 1) << kttest::RecordingWindow::Name(w);
       }},
      {"Ctrl+E shows the alarm list with all items; again refreshes the same one",
       [&] {
         keys(Qt::Key_E);
         alarms = view_->ConsoleWindowSlot(ConsoleWindow::AlarmList);
         keys(Qt::Key_E);
       },
       [&] {
         auto *list = dynamic_cast<kttest::RecordingWindow *>(view_->ConsoleWindowSlot(ConsoleWindow::AlarmList));
         ASSERT_NE(list, nullptr);
         EXPECT_EQ(list, alarms);
         EXPECT_EQ(list->Filter(), "All Items");
         EXPECT_EQ(list->Refreshes(), 1);
         EXPECT_EQ(Panes().Get(Pane::AlarmList), list->Window());
         EXPECT_EQ(count(ConsoleWindow::AlarmList), 1);
       }},
      {"Ctrl+G opens a new logs window each time", [&] { keys(Qt::Key_G); keys(Qt::Key_G); },
       [&] { EXPECT_EQ(count(ConsoleWindow::Logs), 2); }},
      {"the target list's button shows the one list",
       [&] {
         menu(32990);
         targets = view_->ConsoleWindowSlot(ConsoleWindow::TargetList);
         view_->ConsoleWindowSlot(ConsoleWindow::TargetList)->showMinimized();
         menu(32772);
       },
       [&] {
         EXPECT_EQ(view_->ConsoleWindowSlot(ConsoleWindow::TargetList), targets);
         EXPECT_EQ(count(ConsoleWindow::TargetList), 1);
         EXPECT_FALSE(targets->isMinimized());
       }},
      {"Ctrl+F runs the notifications window, then tells the bottom bar",
       [&] {
         neighbours_.Clear();
         bottomBar = Panes().Get(Pane::BottomBar);
         Panes().Set(Pane::BottomBar, heard.handle);
         keys(Qt::Key_F);
       },
       [&] {
         Panes().Set(Pane::BottomBar, bottomBar);
         EXPECT_EQ(neighbours_.Calls(), (std::vector<std::string>{"RunModal 2"}));
         EXPECT_EQ(heard.numbers, (std::vector<uint32_t>{msg::MsgActionsEdited}));
       }},
      {"Insert Device from the menu, again from its button: on, then off",
       [&] { menu(32956); },
       [&] {
         EXPECT_TRUE(insert.Active);
         EXPECT_EQ(insert.Kind, config::InsertKind::Device);
         frame_->UpdateCommands();
         EXPECT_TRUE(frame_->Command(32956)->isChecked());
         EXPECT_TRUE(frame_->Command(32864)->isChecked());
         EXPECT_FALSE(frame_->Command(32957)->isChecked());
         menu(32864);
         EXPECT_FALSE(insert.Active);
       }},
      {"every insert command from its menu item on, from its button off",
       [&] {},
       [&] {
         const std::pair<int32_t, int32_t> pairs[] = {
             {32955, 32861}, {32956, 32864}, {32957, 32865}, {32958, 32866}, {32959, 32867}};
         for (auto [item, button] : pairs) {
           menu(item);
           EXPECT_TRUE(insert.Active) << item;
           EXPECT_EQ(insert.Kind, cmd::InsertKindOf(item));
           frame_->UpdateCommands();
           EXPECT_TRUE(frame_->Command(button)->isChecked()) << button;
           menu(button);
           EXPECT_FALSE(insert.Active) << button;
         }
         EditLockFlags = 1;  // a watch-only user cannot insert
         menu(32956);
         EXPECT_FALSE(insert.Active);
         EditLockFlags = 0;
       }},
      {"every override mode from its button on, from its menu item off",
       [&] {},
       [&] {
         const std::pair<int32_t, int32_t> pairs[] = {
             {32961, 32881}, {32962, 32882}, {32963, 32883}, {33013, 33011}, {33014, 33012}};
         for (auto [item, button] : pairs) {
           menu(button);
           EXPECT_TRUE(canvas_->GraphModeOverride()) << button;
           EXPECT_EQ(canvas_->GraphOverrideMode(), cmd::OverrideModeOf(item));
           frame_->UpdateCommands();
           EXPECT_TRUE(frame_->Command(item)->isChecked()) << item;
           menu(item);
           EXPECT_FALSE(canvas_->GraphModeOverride()) << item;
         }
       }},
      {"Optimize Workspace Size scrolls to the origin and runs the wizard",
       [&] {
         neighbours_.Clear();
         canvas_->ScrollToFraction(5000, 5000);
         menu(32892);
       },
       [&] {
         EXPECT_EQ(QPoint(canvas_->ScrollX(), canvas_->ScrollY()), QPoint(0, 0));
         EXPECT_EQ(neighbours_.Calls(), (std::vector<std::string>{"RunModal 1"}));
       }},
      {"5 Minute Rate on, its button while it runs: off",
       [&] { menu(32962); },
       [&] {
         EXPECT_TRUE(canvas_->GraphModeOverride());
         EXPECT_EQ(canvas_->GraphOverrideMode(), 1);
         frame_->UpdateCommands();
         EXPECT_TRUE(frame_->Command(32882)->isChecked());
         menu(33013);  // 3 Hour Rate switches the mode
         EXPECT_EQ(canvas_->GraphOverrideMode(), 3);
         menu(33011);
         EXPECT_FALSE(canvas_->GraphModeOverride());
       }},
      {"Ctrl+A selects every item; Invert Selection empties it", [&] { keys(Qt::Key_A); },
       [&] {
         EXPECT_EQ(canvas_->CurrentSelection().Count(), workspaceItems());
         menu(32891);
         EXPECT_EQ(canvas_->CurrentSelection().Count(), 0u);
       }},
      {"Ctrl+T toggles the focused element",
       [&] {
         canvas_->SetFocusedItem(-1, elements[0]);
         keys(Qt::Key_T);
       },
       [&] {
         EXPECT_TRUE(canvas_->IsSelected(canvas::ItemRef::Element(elements[0])));
         keys(Qt::Key_T);
         EXPECT_FALSE(canvas_->IsSelected(canvas::ItemRef::Element(elements[0])));
       }},
      {"Snap-To toggles and is checked", [&] { menu(32952); },
       [&] {
         EXPECT_TRUE(canvas_->SnapTo());
         frame_->UpdateCommands();
         EXPECT_TRUE(frame_->Command(32914)->isChecked());
         menu(32914);
         EXPECT_FALSE(canvas_->SnapTo());
       }},
      {"Align Left: enabled for two selected with the focus among them; aligns",
       [&] {
         frame_->UpdateCommands();
         EXPECT_FALSE(frame_->Command(33015)->isEnabled());
         canvas_->SelectItem(canvas::ItemRef::Element(elements[0]), false);
         canvas_->SelectItem(canvas::ItemRef::Element(elements[1]), false);
         canvas_->SetFocusedItem(-1, elements[1]);
         canvas_->SetItemRect = [](canvas::ItemRef item, const elements::FloatRect &client) {
           config::ElementSlot *s = config::Model().Elements.Slot(item.Index);
           const double zoom = config::Model().Workspaces.Entries[0].Scale;
           const int w = s->Rect.Right - s->Rect.Left;
           s->Rect.Left = static_cast<int32_t>(std::lround(client.Left / zoom));
           s->Rect.Right = s->Rect.Left + w;
         };
         menu(33015);
       },
       [&] {
         frame_->UpdateCommands();
         EXPECT_TRUE(frame_->Command(33015)->isEnabled());
         EXPECT_TRUE(frame_->Command(33025)->isEnabled());
         const config::ElementTable &t = config::Model().Elements;
         EXPECT_EQ(t.Slot(elements[0])->Rect.Left, t.Slot(elements[1])->Rect.Left);
         canvas_->ClearSelection();
       }},
      {"Ctrl+C copies, Ctrl+V pastes a copy, Ctrl+X and Delete delete through the canvas",
       [&] {
         frame_->UpdateCommands();
         EXPECT_FALSE(frame_->Command(57637)->isEnabled());  // nothing to paste yet
         canvas_->ClearSelection();
         canvas_->SelectItem(canvas::ItemRef::Element(elements[0]), false);
         keys(Qt::Key_C);
         frame_->UpdateCommands();
         EXPECT_TRUE(frame_->Command(57637)->isEnabled());
         keys(Qt::Key_V);
         EXPECT_EQ(workspaceElements().size(), elements.size() + 1);
         canvas_->ClearSelection();
         canvas_->SelectItem(canvas::ItemRef::Element(elements[0]), false);
         keys(Qt::Key_X);
         menu(32888);
       },
       [&] {
         EXPECT_EQ(ops, (std::vector<std::string>{"Delete", "Delete"}));
         canvas_->ClearSelection();
         frame_->UpdateCommands();
         EXPECT_FALSE(frame_->Command(57634)->isEnabled());  // no selection
         EXPECT_FALSE(frame_->Command(32884)->isEnabled());  // nor its button while a canvas shows
         ops.clear();
       }},
      {"Ctrl+Z undoes a recorded move, Ctrl+Y redoes it",
       [&] {
         config::ElementSlot &slot = *config::Model().Elements.Slot(elements[1]);
         canvas_->RecordUndoStep(1, canvas::ItemRef::Element(elements[1]));
         slot.Rect.Top += 40;
         slot.Rect.Bottom += 40;
         keys(Qt::Key_Z);
       },
       [&] {
         const config::ElementSlot &slot = *config::Model().Elements.Slot(elements[1]);
         EXPECT_EQ(slot.Rect.Top, 400);
         keys(Qt::Key_Y);
         EXPECT_EQ(slot.Rect.Top, 440);
       }},
      {"Ctrl+L and the Insert Alarm button run the Add Alarm wizard, whose alarm page lets the operator "
       "choose the workspace (no number given)",
       [&] {
         neighbours_.Clear();
         keys(Qt::Key_L);
         menu(32875);
       },
       [&] {
         const std::string run = "RunAddAlarmWizard Add Alarm Wizard  -1";
         EXPECT_EQ(neighbours_.Calls(), (std::vector<std::string>{run, run}));
       }},
      {"Scale to Height, Zoom Out: checked while on",
       [&] {
         menu(34074);
         frame_->UpdateCommands();
         EXPECT_TRUE(frame_->Command(34074)->isChecked());
         EXPECT_EQ(entry().ScaleType, 3);
         menu(34110);
       },
       [&] {
         frame_->UpdateCommands();
         EXPECT_EQ(entry().ScaleType, 5);
         EXPECT_TRUE(frame_->Command(34110)->isChecked());
         EXPECT_FALSE(frame_->Command(34074)->isChecked());
         menu(34110);
         EXPECT_EQ(entry().ScaleType, 1);
       }},
      {"Zoom In, then Esc: the fixed zoom back, the insert mode kept",
       [&] {
         menu(32959);  // Insert Graph
         menu(34075);
         EXPECT_EQ(entry().ScaleType, 4);
         keys(Qt::Key_Escape, Qt::NoModifier);
       },
       [&] {
         EXPECT_EQ(entry().ScaleType, 1);
         EXPECT_TRUE(insert.Active);
         keys(Qt::Key_Escape, Qt::NoModifier);  // now it ends the insert mode
         EXPECT_FALSE(insert.Active);
       }},
      {"Scale to Width twice returns to the zoom before",
       [&] {
         entry().ScaleType = 1;
         canvas_->SetZoom(0.5);
         menu(34073);
         frame_->UpdateCommands();
         EXPECT_TRUE(frame_->Command(34073)->isChecked());
         EXPECT_EQ(entry().ScaleType, 2);
         EXPECT_NE(canvas_->Zoom(), 0.5);
         menu(34073);
       },
       [&] {
         EXPECT_EQ(entry().ScaleType, 1);
         EXPECT_DOUBLE_EQ(canvas_->Zoom(), 0.5);
       }},
      {"Delete Actions on New: checked; chosen, stored as 1 and unchecked",
       [&] {
         frame_->UpdateCommands();
         EXPECT_TRUE(frame_->Command(33055)->isChecked());
         menu(33055);
       },
       [&] {
         int32_t stored = -1;
         ASSERT_EQ(config::ReadSettingDword("MsgBoxFileNewActionDel", stored), 0);
         EXPECT_EQ(stored, 1);
         frame_->UpdateCommands();
         EXPECT_FALSE(frame_->Command(33055)->isChecked());
         EXPECT_TRUE(frame_->Command(33052)->isChecked());
         // A box silenced from its own check box: the table is read again.
         ASSERT_EQ(config::WriteSettingDword("MsgBoxDelItems", 1), 0);
         settle();
         frame_->UpdateCommands();
         EXPECT_FALSE(frame_->Command(33052)->isChecked());
       }},
      {"Ctrl+W runs the workspace wizard", [&] {
         neighbours_.Clear();
         keys(Qt::Key_W);
       },
       [&] {
         // The recording wizard answers Cancel: nothing is saved.
         EXPECT_EQ(neighbours_.Calls(), (std::vector<std::string>{"RunModal 0"}));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
    c.check();
  }

  // Help: the manual in the home folder, handed to the desktop's xdg-open (a
  // stand-in on the PATH records what it is asked and ends with 0).
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QString record = bin.filePath("opened");
  {
    QFile script(bin.filePath("xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(record).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", bin.path().toUtf8().constData(), 1);
  menu(32951);
  const bool asked = QTest::qWaitFor([&] { return QFileInfo(record).size() > 0; }, 10000);
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(asked) << "xdg-open was not asked";
  QFile opened(record);
  ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
  EXPECT_EQ(opened.readAll().toStdString(), std::string(KT_BIN_DIR) + "/Help/Keltrane.html\n");
}

// Help > About names the program, its version and the libraries it runs on;
// File > Print Setup's choice is the page the print commands then use.
// The orientation is chosen by clicking its radio button: the dialog takes
// the choice from the click, not from the button's checked state.
TEST_F(ViewCommandsTest, AboutNamesTheLibrariesAndPrintSetupsChoiceHoldsForPrinting) {
  const std::vector<std::string> about = kttest::boxesDuring([&] { menu(57664); });
  ASSERT_EQ(about.size(), 1u);
  EXPECT_TRUE(about[0].starts_with("About Keltrane: Keltrane\nVersion ")) << about[0];
  for (const char *library : {"\nRuns on:\nQt 6.", "\nSQLite 3.", "\nnet-snmp 5.", "\ncairo 1.", "\nPango 1."})
    EXPECT_NE(about[0].find(library), std::string::npos) << library << " in " << about[0];

  view_->Printing().Printer().setOutputFormat(QPrinter::PdfFormat);
  ASSERT_EQ(view_->Printing().Printer().pageLayout().orientation(), QPageLayout::Portrait);
  bool landscapeFound = false;
  const std::vector<std::string> seen = kttest::answerModals({[&](QWidget *w) {
                                                               auto *landscape = w->findChild<QRadioButton *>("landscape");
                                                               landscapeFound = landscape != nullptr;
                                                               if (landscape)
                                                                 QTest::mouseClick(landscape, Qt::LeftButton, {},
                                                                                   QPoint(6, landscape->height() / 2));
                                                               auto *buttons = w->findChild<QDialogButtonBox *>();
                                                               if (buttons != nullptr && buttons->button(QDialogButtonBox::Ok))
                                                                 QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
                                                               else
                                                                 qobject_cast<QDialog *>(w)->accept();
                                                             }},
                                                             [&] { menu(57606); });
  EXPECT_EQ(seen, (std::vector<std::string>{"PageSetupDialog"}));
  EXPECT_TRUE(landscapeFound);
  // Print and Print Preview print on the page chosen there.
  QPageLayout::Orientation printed = QPageLayout::Portrait;
  int asked = 0;
  view_->Printing().AskPrinter = [&](QPrinter &printer, int32_t) {
    ++asked;
    printed = printer.pageLayout().orientation();
    return false;
  };
  menu(57607);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(printed, QPageLayout::Landscape);
  view_->Printing().AskPrinter = nullptr;
  QPageLayout::Orientation previewed = QPageLayout::Portrait;
  view_->Printing().RunPreview = [&](QPrintPreviewDialog &preview) {
    previewed = preview.printer()->pageLayout().orientation();
    preview.reject();
  };
  menu(57609);
  view_->Printing().RunPreview = nullptr;
  EXPECT_EQ(previewed, QPageLayout::Landscape);
}

// The Workspace Defaults Manager: F10 in its grid previews the grid as
// print source 15; when it closes the side bar refills its properties.
TEST_F(ViewCommandsTest, TheDefaultsManagerPreviewsItsGridOnF10AndRefillsTheSideBarWhenItCloses) {
  struct Heard {
    QObject object;
    std::vector<uint32_t> numbers;
    ui::WindowHandle handle = ui::registerWindow(&object, [this](ui::WindowMessage &m) {
      numbers.push_back(m.number());
      return intptr_t{0};
    });
    ~Heard() { ui::unregisterWindow(handle); }
  } bar;
  const ui::WindowHandle sideBar = Panes().Get(Pane::SideBar);
  Panes().Set(Pane::SideBar, bar.handle);
  menu(32947);
  auto *dialog = dynamic_cast<CProfileDialog *>(view_->SettingsDialog(32947));
  ASSERT_NE(dialog, nullptr);
  int32_t kind = -1;
  ui::WindowHandle source = ui::kNoWindow;
  int32_t lines = 0;
  view_->Printing().RunPreview = [&](QPrintPreviewDialog &preview) {
    kind = view_->Printing().Kind();
    source = view_->Printing().SourceWindow();
    lines = dialog->CountPrintLines(QRect());
    preview.reject();
  };
  QTest::keyClick(dialog->Grid(), Qt::Key_F10);
  settle();
  view_->Printing().RunPreview = nullptr;
  EXPECT_EQ(kind, 15);
  EXPECT_EQ(source, dialog->Window());
  EXPECT_GT(lines, 0);  // the grid's shown rows
  // The side bar hears the view's own traffic too (list refreshes, selection); only the refill matters here.
  const auto refills = [&] { return std::count(bar.numbers.begin(), bar.numbers.end(), msg::MsgRefillProperties); };
  EXPECT_EQ(refills(), 0);
  dialog->reject();
  settle();
  Panes().Set(Pane::SideBar, sideBar);
  EXPECT_EQ(refills(), 1);
}

TEST_F(ViewCommandsTest, PrintsTheWorkspaceAListAndAGraphToPdf) {
  // Ctrl+P prints the shown workspace on one page, in its colour.
  canvas_->SetBackColor(0x0000C0FF);
  const std::string workspace = pdfPath("print_workspace");
  printTo(workspace);
  keys(Qt::Key_P);
  ASSERT_EQ(asked_, (std::vector<int32_t>{1}));
  ASSERT_EQ(kttest::pdfPages(workspace), 1);
  QImage page = kttest::pdfPage(workspace, 1);
  ASSERT_FALSE(page.isNull());
  EXPECT_NEAR(page.width(), 794, 2);  // A4 at 96 pixels per inch: screen pixels at their size
  const uint32_t back = canvas_->BackColor();
  const QColor background(back & 0xFF, (back >> 8) & 0xFF, (back >> 16) & 0xFF);
  EXPECT_TRUE(near(page.pixelColor(3, page.height() - 4), background)) << page.pixelColor(3, page.height() - 4).name().toStdString();
  EXPECT_GT(darkIn(page, QRect(0, 0, page.width(), 20)), 50);  // the header line

  // A list of 130 rows whose page holds 60 lines prints 3 pages.
  menu(32781);
  auto *list = dynamic_cast<kttest::RecordingWindow *>(view_->ConsoleWindowSlot(ConsoleWindow::AlarmList));
  ASSERT_NE(list, nullptr);
  std::vector<std::string> rows;
  for (int i = 1; i <= 130; ++i) rows.push_back("Alarm row " + std::to_string(i));
  list->SetRows(rows);
  QFont font = list->PrintFont();
  font.setPixelSize(13);
  list->setFont(font);
  const int line = QFontMetrics(list->PrintFont()).height() + 3;
  // A page 62.5 lines high: 60 lines and the two spare.
  const QSizeF paper(8.0, 62.5 * line / 96.0);
  const std::string listPdf = pdfPath("print_alarm_list");
  printTo(listPdf, paper);
  asked_.clear();
  list->AskPrint(view_->Window(), false);
  settle();
  EXPECT_EQ(view_->Printing().Kind(), 5);
  ASSERT_EQ(kttest::pdfPages(listPdf), 3);
  PrintPageInfo info;
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(300);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(paper, QPageSize::Inch));
    EXPECT_EQ(view_->Printing().PreparePrinting(printer, info), 3);
    EXPECT_EQ(info.LinesPerPage, 60);
  }
  const QImage third = kttest::pdfPage(listPdf, 3);
  ASSERT_FALSE(third.isNull());
  third.save(QString(KT_SCREENSHOT_DIR) + "/print_alarm_list_page3.png");
  // Page 3 holds rows 121-130: ten lines of text, then white.
  auto rowBand = [line, &third](int row) { return QRect(0, (row + 2) * line, third.width() / 2, line); };
  EXPECT_GT(darkIn(third, rowBand(0)), 20);
  EXPECT_GT(darkIn(third, rowBand(9)), 20);
  EXPECT_EQ(darkIn(third, rowBand(10)), 0);
  EXPECT_EQ(darkIn(third, rowBand(40)), 0);
  EXPECT_GT(darkIn(third, QRect(third.width() / 2, 0, third.width() / 2, line)), 20);  // "Page 3 of 3"

  // Pages 2 to 3 only: the first printed page is full (60 rows), the second
  // holds ten.
  const std::string rangePdf = pdfPath("print_alarm_list_range");
  printTo(rangePdf, paper);
  auto fill = view_->Printing().AskPrinter;
  view_->Printing().AskPrinter = [fill](QPrinter &printer, int32_t pages) {
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    return fill(printer, pages);
  };
  list->AskPrint(view_->Window(), false);
  settle();
  ASSERT_EQ(kttest::pdfPages(rangePdf), 2);
  const QImage second = kttest::pdfPage(rangePdf, 1), last = kttest::pdfPage(rangePdf, 2);
  auto bandOf = [line](const QImage &image, int row) { return QRect(0, (row + 2) * line, image.width() / 2, line); };
  EXPECT_GT(darkIn(second, bandOf(second, 59)), 20);
  EXPECT_EQ(darkIn(last, bandOf(last, 59)), 0);
  EXPECT_GT(darkIn(last, bandOf(last, 9)), 20);

  // The preview shows the same pages.
  int previewPages = -1;
  int expectedPreview = -2;
  view_->Printing().RunPreview = [this, &previewPages, &expectedPreview](QPrintPreviewDialog &dialog) {
    auto *widget = dialog.findChild<QPrintPreviewWidget *>();
    ASSERT_NE(widget, nullptr);
    widget->updatePreview();
    previewPages = widget->pageCount();
    dialog.resize(700, 800);
    dialog.grab().save(QString(KT_SCREENSHOT_DIR) + "/print_preview.png");
    PrintPageInfo shown;
    expectedPreview = view_->Printing().PreparePrinting(*dialog.printer(), shown);
  };
  list->AskPrint(view_->Window(), true);
  settle();
  EXPECT_GE(previewPages, 3);
  EXPECT_EQ(previewPages, expectedPreview);

  // The host shortcut editor's grid (F10) previews its rows as text lines.
  menu(32907);
  auto *shortcuts = dynamic_cast<CShortcut *>(view_->SettingsDialog(32907));
  ASSERT_NE(shortcuts, nullptr);
  shortcuts->Grid()->AddShortcut("ssh-session", "-l operator");
  previewPages = -1;
  QTest::keyClick(shortcuts->Grid(), Qt::Key_F10);
  settle();
  EXPECT_EQ(view_->Printing().Kind(), 14);
  EXPECT_EQ(previewPages, 1);
  EXPECT_EQ(expectedPreview, 1);
  // The window prints through its grid's own routines: one line a shown row.
  EXPECT_EQ(shortcuts->CountPrintLines(QRect()), shortcuts->Grid()->GetItemCount());
  EXPECT_GE(shortcuts->Grid()->GetItemCount(), 3);  // the new root, its "File Path" and "Arguments"
  shortcuts->hide();

  // File > Print after the list prints the workspace again.
  const std::string again = pdfPath("print_workspace_again");
  printTo(again);
  menu(32980);
  EXPECT_EQ(view_->Printing().Kind(), 0);
  EXPECT_EQ(kttest::pdfPages(again), 1);

  // An empty list has no pages: no printer is asked for.
  list->SetRows({});
  asked_.clear();
  list->AskPrint(view_->Window(), false);
  settle();
  EXPECT_TRUE(asked_.empty());

  // A list closed after it asked is not printed (nor called).
  list->SetRows(rows);
  list->AskPrint(view_->Window(), false);
  delete list;
  settle();
  EXPECT_TRUE(asked_.empty());

  // The end routine runs after printing and after a cancelled print dialog,
  // only for the kinds that have one.
  EndingSource ending;
  printTo(pdfPath("print_ending"));
  ui::PostMsg(view_->Window(), msg::MsgPrint, ending.handle, 6);
  settle();
  EXPECT_EQ(ending.pages, (std::vector<int32_t>{1}));
  EXPECT_EQ(ending.ends, 1);
  view_->Printing().AskPrinter = [](QPrinter &, int32_t) { return false; };
  ui::PostMsg(view_->Window(), msg::MsgPrint, ending.handle, 6);
  settle();
  EXPECT_EQ(ending.ends, 2);
  printTo(pdfPath("print_ending"));
  ui::PostMsg(view_->Window(), msg::MsgPrint, ending.handle, 7);
  settle();
  EXPECT_EQ(ending.pages, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(ending.ends, 2);
  asked_.clear();

  // A graph window prints its picture on one page.
  CGraphWindow *graph = nullptr;
  for (size_t g = 0; g < config::Model().Graphs.Slots.size() && graph == nullptr; ++g)
    graph = canvas_->GraphWindow(static_cast<int32_t>(g));
  ASSERT_NE(graph, nullptr);
  const QImage picture = graph->grab().toImage();
  const std::string graphPdf = pdfPath("print_graph");
  printTo(graphPdf);
  ui::PostMsg(view_->Window(), msg::MsgPrint, graph->Window(), 18);
  settle();
  ASSERT_EQ(asked_, (std::vector<int32_t>{1}));
  ASSERT_EQ(kttest::pdfPages(graphPdf), 1);
  const QImage graphPage = kttest::pdfPage(graphPdf, 1);
  ASSERT_FALSE(graphPage.isNull());
  graphPage.save(QString(KT_SCREENSHOT_DIR) + "/print_graph.png");
  // Fitted to the page width: the picture's points scaled alike.
  const double scale = double(graphPage.width()) / picture.width();
  for (QPoint p : {QPoint(picture.width() / 2, picture.height() / 2), QPoint(picture.width() / 4, picture.height() / 4),
                   QPoint(picture.width() * 3 / 4, picture.height() * 2 / 3)}) {
    const QPoint onPage(static_cast<int>((p.x() + 0.5) * scale), static_cast<int>((p.y() + 0.5) * scale));
    EXPECT_TRUE(near(graphPage.pixelColor(onPage), picture.pixelColor(p), 24))
        << p.x() << "," << p.y() << " " << graphPage.pixelColor(onPage).name().toStdString() << " "
        << picture.pixelColor(p).name().toStdString();
  }
  EXPECT_TRUE(near(graphPage.pixelColor(graphPage.width() / 2, graphPage.height() - 5), Qt::white));

  // The graph window a Detach opens prints the graph's five bands on one
  // page: the title line, then five black-framed bands down the page.
  CGraphDialog *bandsWindow = CGraphDialog::Open(graph->GraphIndex(), canvas_);
  settle();
  const std::string bandsPdf = pdfPath("print_graph_bands");
  printTo(bandsPdf);
  asked_.clear();
  bandsWindow->CommandAction(CGraphDialog::kCmdPrint)->trigger();
  settle();
  EXPECT_EQ(view_->Printing().Kind(), 18);
  ASSERT_EQ(asked_, (std::vector<int32_t>{1}));
  ASSERT_EQ(kttest::pdfPages(bandsPdf), 1);
  const QImage bandsPage = kttest::pdfPage(bandsPdf, 1);
  ASSERT_FALSE(bandsPage.isNull());
  bandsPage.save(QString(KT_SCREENSHOT_DIR) + "/print_graph_bands.png");
  EXPECT_GT(darkIn(bandsPage, QRect(0, 0, bandsPage.width(), 40)), 50);
  // The bands' left frames: 25 pixels in, over most of the page below the legend.
  const int top = bandsPage.height() / 6, height = bandsPage.height() - top - 10;
  EXPECT_GT(darkIn(bandsPage, QRect(23, top, 5, height)), height * 2 / 3);
  bandsWindow->close();
  settle();
}

TEST_F(ViewCommandsTest, TabMenuPickingKeysAndTheWheel) {
  // The tab strip's menu: none outside the tabs; greyed for a watch-only user.
  QTabBar *tabs = view_->Tabs();
  EXPECT_EQ(view_->BuildTabMenu(QPoint(tabs->width() - 3, 3)), nullptr);
  const QPoint onTab = tabs->tabRect(0).center();
  std::unique_ptr<QMenu> menu(view_->BuildTabMenu(onTab));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Delete Workspace");
  EXPECT_TRUE(menu->actions()[0]->isEnabled());
  EXPECT_FALSE(menu->actions()[0]->icon().isNull());
  menu->adjustSize();
  menu->grab().save(QString(KT_SCREENSHOT_DIR) + "/tab_menu.png");
  EditLockFlags = 1;
  menu.reset(view_->BuildTabMenu(onTab));
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  EditLockFlags = 0;

  // Picking points: arrows move the last point, Backspace removes it, a
  // letter ends the picking and the wizard that asked comes back.
  QWidget owner, wizard(&owner, Qt::Window), page(&wizard), picker(&page);
  owner.setEnabled(false);
  wizard.setEnabled(false);
  wizard.hide();
  canvas::ProcessCanvasState().PickRequester = ui::registerWindow(&picker);
  config::InsertModeState &insert = canvas::ProcessCanvasState().Insert;
  insert.Active = true;
  insert.Kind = config::InsertKind::PickPoint;
  insert.Picked.Owner = config::Model().Workspaces.ShownNumber;
  insert.Picked.Points = {{5, 5}, {100, 80}};
  canvas_->setFocus();
  QTest::keyClick(canvas_, Qt::Key_Left);
  QTest::keyClick(canvas_, Qt::Key_Down);
  EXPECT_EQ(insert.Picked.Points.back(), (config::PickedPoint{99, 81}));
  QTest::keyClick(canvas_, Qt::Key_Backspace);
  EXPECT_EQ(insert.Picked.Points.size(), 1u);
  QTest::keyClick(canvas_, Qt::Key_Q);
  EXPECT_FALSE(insert.Active);
  EXPECT_TRUE(wizard.isEnabled());
  EXPECT_TRUE(page.isEnabled());
  EXPECT_FALSE(owner.isEnabled());
  ui::unregisterWindow(canvas::ProcessCanvasState().PickRequester);
  canvas::ProcessCanvasState().PickRequester = 0;

  // The wheel: one line step down per 10 units, on a canvas with a
  // vertical bar.
  entry().ScaleType = 1;
  canvas_->SetZoom(4.0);
  settle();
  ASSERT_TRUE(canvas_->VerticalBarShown());
  const int32_t before = canvas_->ScrollY();
  const QPointF at(canvas_->width() / 2.0, canvas_->height() / 2.0);
  QWheelEvent wheel(at, canvas_->mapToGlobal(at), QPoint(), QPoint(0, -30), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas_, &wheel);
  EXPECT_EQ(canvas_->ScrollY() - before, 3 * CWorkspace::kLineStep);
}

}  // namespace
}  // namespace console

