// The console's main frame and its dialogs at scale factors 1.5 and 2 on
// screens of 1280 x 800 and 1600 x 1000 device pixels: a display of the
// test's own (Xvfb) with a window manager (openbox), which frames every
// window and keeps it where it is put. One case per process (the scale
// factor holds for the whole application). The frame, made as the console
// makes it and shown at its normal size, lies with its window frame inside
// the screen's available area, its status bar, side bar and bottom bar too;
// the First Run wizard, the Add Graph wizard and the New Workspace wizard
// lie on the screen with every text of theirs whole (measured with the
// widget's own font metrics). At 1, 1.5 and 2 on 1280 x 800 the side bar's
// Properties pane gives a page's values their room, and at 1.5 and 2 the
// Add/Edit Energizer wizard shows each sheet whole with its buttons.
// Skipped without Xvfb and openbox.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QWindow>
#include <QComboBox>
#include <QAbstractItemView>
#include <QPushButton>
#include <QScrollArea>
#include <QLineEdit>
#include <QTest>
#include <QWizard>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <vector>
#include <algorithm>
#include <string>

#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "platform/registry_edits.h"
#include "console/services/program_notices.h"
#include "console/shell/store_watch.h"
#include "console/dialogs/first_run_wizard.h"
#include "console/grids/super_grid_ctrl.h"
#include "console/panes/alarm_list_window.h"
#include "console/panes/bottom_bar.h"
#include "console/panes/target_list_window.h"
#include "console/panes/sidebar/side_bar.h"
#include "console/fence/fence_agent_fixture.h"
#include "console/fence/fence_wizards.h"
#include "console/fence/harvik_ener_grid.h"
#include "console/config/layout_file.h"
#include "console/config/target_table.h"
#include "console/shell/view_commands.h"
#include "platform/ui_wizard_sheet.h"
#include "console/grids/items/all_grid.h"
#include "console/grids/properties/properties_grid.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/main_frame.h"
#include "console/shell/status_pane_bar.h"
#include "console/shell/target_ops_ui.h"
#include "console/wizards/add_wizard.h"
#include "console/wizards/newworkspace/ws_wizard.h"
#include "platform/clock.h"
#include "platform/ui_screen_fit.h"
#include "tests/console_frame.h"
#include "tests/cut_texts.h"
#include "tests/default_definition.h"

namespace {

std::string run(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

bool have(const char *program) { return !run(std::string("command -v ") + program + " 2>/dev/null").empty(); }

std::string rectText(const QRect &r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// A screen in device pixels and the scale factor the console runs at.
struct Case {
  int Width, Height;
  const char *Scale;
};
void PrintTo(const Case &c, std::ostream *out) { *out << c.Width << "x" << c.Height << " at " << c.Scale; }
std::string caseName(const ::testing::TestParamInfo<Case> &info) {
  std::string scale = info.param.Scale;
  for (char &ch : scale)
    if (ch == '.') ch = '_';
  return "Screen" + std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height) + "Scale" + scale;
}

// The rectangle of `w` in global (logical) coordinates.
QRect globalRect(const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

class ScaledScreen : public kttest::ConsoleFrameTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    if (!have("Xvfb") || !have("openbox") || !have("xprop")) GTEST_SKIP() << "Xvfb, openbox and xprop are needed";
    // A display of its own (Xvfb names a free number), its window manager
    // running once it names itself on the root window.
    int names[2];
    ASSERT_EQ(pipe(names), 0);
    const std::string screen = std::to_string(GetParam().Width) + "x" + std::to_string(GetParam().Height) + "x24";
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(names[0]);
      const std::string fd = std::to_string(names[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(names[1]);
    std::string number;
    char c = 0;
    while (read(names[0], &c, 1) == 1 && c != '\n') number += c;
    close(names[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb named no display";
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    wm_ = fork();
    if (wm_ == 0) {
      execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
      _exit(127);
    }
    bool managed = false;
    for (int waited = 0; waited < 30000 && !managed; waited += 100) {
      managed = run("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
      if (!managed) platform::clock::sleepMs(100);
    }
    ASSERT_TRUE(managed) << "openbox did not start on " << display_;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_SCALE_FACTOR", GetParam().Scale, 1);
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::qtApp();
    // The window rules the console installs at its start, right after its
    // QApplication (the fixture's own SetUp, which would install them, is
    // not run: it would choose the offscreen platform).
    platform::ui::InstallWindowRules();
    ASSERT_EQ(QApplication::platformName(), "xcb");
    ASSERT_EQ(QApplication::primaryScreen()->devicePixelRatio(), std::atof(GetParam().Scale));
    ASSERT_NO_FATAL_FAILURE(kttest::LoadDefaultDefinition());
    area_ = QApplication::primaryScreen()->availableGeometry();
    QDir().mkpath(KT_SCREENSHOT_DIR);
  }
  void TearDown() override {
    if (xvfb_ > 0) ConsoleFrameTest::TearDown();
    for (pid_t p : {wm_, xvfb_}) {
      if (p <= 0) continue;
      kill(p, SIGTERM);
      waitpid(p, nullptr, 0);
    }
  }
  QString shot(const QString &what) const {
    return QStringLiteral(KT_SCREENSHOT_DIR "/scaled_%1x%2_%3_%4.png")
        .arg(GetParam().Width)
        .arg(GetParam().Height)
        .arg(QString(GetParam().Scale).replace('.', '_'))
        .arg(what);
  }
  // Waits until the window manager framed `window` (its frame's margins
  // known) and it stands still for half a second.
  static void waitFramed(QWidget *window) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    ASSERT_TRUE(QTest::qWaitFor([window] { return platform::ui::Framed(window); }, 60000))
        << "no window frame: " << rectText(window->frameGeometry());
    QRect last;
    int still = 0;
    for (int waited = 0; waited < 15000 && still < 10; waited += 50) {
      QTest::qWait(50);
      const QRect now = window->frameGeometry();
      still = now == last ? still + 1 : 0;
      last = now;
    }
  }
  // `window` with its frame on the available area.
  void expectOnScreen(QWidget *window, const std::string &what) {
    EXPECT_TRUE(area_.contains(window->frameGeometry()))
        << what << " at " << rectText(window->frameGeometry()) << " (its inside at " << rectText(window->geometry())
        << ") on " << rectText(area_);
  }
  // Every shown text of `window` whole: a label's text within its contents
  // (wrapped where it wraps), a button's text beside its mark within the
  // button, each inside the window.
  static void expectTextsWhole(QWidget *window, const std::string &what) {
    int texts = 0;
    const QRect inside = window->rect();
    for (QLabel *label : window->findChildren<QLabel *>()) {
      if (!label->isVisible() || label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
      ++texts;
      const std::string name = what + ": \"" + label->text().toStdString() + "\"";
      const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                        -label->margin());
      const QFontMetrics metrics(label->font());
      const int flags = label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
      const QRect needs = metrics.boundingRect(QRect(0, 0, room.width(), 100000), flags, label->text());
      EXPECT_LE(needs.width(), room.width()) << name << " needs " << rectText(needs) << " in " << rectText(room);
      EXPECT_LE(needs.height(), room.height()) << name << " needs " << rectText(needs) << " in " << rectText(room);
      const QRect at(label->mapTo(window, room.topLeft()), room.size());
      EXPECT_TRUE(inside.contains(at)) << name << " at " << rectText(at) << " in " << rectText(inside);
    }
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
      if (!button->isVisible() || button->text().isEmpty()) continue;
      // A grid header's menu button: one glyph in a square of the header's
      // height, the room of its own the header tests measure.
      if (button->objectName() == "gridMenuButton") continue;
      ++texts;
      const std::string name = what + ": \"" + button->text().toStdString() + "\"";
      const QFontMetrics metrics(button->font());
      QString shown = button->text();
      shown.remove('&');
      EXPECT_LE(metrics.horizontalAdvance(shown), button->width()) << name << " " << button->width() << " wide";
      EXPECT_GE(button->width(), button->sizeHint().width()) << name;
      EXPECT_GE(button->height(), button->minimumSizeHint().height()) << name;
      const QRect at(button->mapTo(window, QPoint(0, 0)), button->size());
      EXPECT_TRUE(inside.contains(at)) << name << " at " << rectText(at) << " in " << rectText(inside);
    }
    EXPECT_GT(texts, 2) << what;
  }

  pid_t xvfb_ = -1, wm_ = -1;
  std::string display_;
  QRect area_;
};

// The frame as the console makes it, shown at its normal size; then the
// First Run wizard over it as the view opens it, the Add Graph wizard over
// its workspace and the New Workspace wizard.
TEST_P(ScaledScreen, TheFrameAndItsDialogsFitTheScreenWithTheirTextsWhole) {
  ASSERT_NO_FATAL_FAILURE(openFrame(0, 0));
  ASSERT_NO_FATAL_FAILURE(waitFramed(frame_.get()));
  EXPECT_TRUE(kttest::waitFrameSettled(*frame_, config::Model().Workspaces.ShownCanvas));
  EXPECT_FALSE(frame_->isMaximized());
  expectOnScreen(frame_.get(), "the frame");
  frame_->grab().save(shot("frame"));
  const std::pair<QWidget *, const char *> parts[] = {
      {frame_->StatusBar(), "status bar"}, {frame_->SideBar(), "side bar"}, {frame_->BottomBar(), "bottom bar"}};
  for (const auto &[part, name] : parts) {
    ASSERT_NE(part, nullptr) << name;
    EXPECT_TRUE(part->isVisible()) << name;
    EXPECT_GT(part->height(), 10) << name;
    EXPECT_TRUE(area_.contains(globalRect(part))) << name << " at " << rectText(globalRect(part)) << " on "
                                                  << rectText(area_);
    EXPECT_TRUE(frame_->rect().contains(QRect(part->mapTo(frame_.get(), QPoint(0, 0)), part->size()))) << name;
  }

  {
    auto *wizard = new console::FirstRunWizard(view_->Window(), view_);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->open();
    ASSERT_NO_FATAL_FAILURE(waitFramed(wizard));
    expectOnScreen(wizard, "First Run wizard");
    expectTextsWhole(wizard, "First Run wizard");
    wizard->grab().save(shot("first_run"));
    wizard->reject();
    QTest::qWait(100);
  }
  {
    CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
    ASSERT_NE(canvas, nullptr);
    wizards::CWizAdd sheet(wizards::AddWizardMode::Graph, *canvas, -1, "", 0, QPoint(40, 40), config::Model());
    sheet.show();
    ASSERT_NO_FATAL_FAILURE(waitFramed(&sheet));
    expectOnScreen(&sheet, "Add Graph wizard");
    expectTextsWhole(&sheet, "Add Graph wizard");
    sheet.grab().save(shot("add_graph"));
    sheet.close();
  }
  {
    console::CWizStart sheet(*config::Model().Workspaces.ShownCanvas, console::ViewTargetOpsHooks(), frame_.get());
    sheet.show();
    ASSERT_NO_FATAL_FAILURE(waitFramed(&sheet));
    expectOnScreen(&sheet, "New Workspace wizard");
    expectTextsWhole(&sheet, "New Workspace wizard");
    sheet.grab().save(shot("new_workspace"));
    sheet.close();
  }
}

// The notice an edit refused on a full disk puts on the status bar, its
// store in a deep folder: the frame's grab shows it whole, wrapped over the
// rows it needs along the top of the bar (every row white text on red,
// each within the bar), with the text pane's "Ready" and the lock keys
// whole below it, the frame on the screen.
TEST_P(ScaledScreen, TheStoreFullNoticeReadsWholeAboveTheStatusBarsOwnTexts) {
  ASSERT_NO_FATAL_FAILURE(openFrame(0, 0));
  ASSERT_NO_FATAL_FAILURE(waitFramed(frame_.get()));
  EXPECT_TRUE(kttest::waitFrameSettled(*frame_, config::Model().Workspaces.ShownCanvas));
  console::StatusPaneBar *bar = frame_->StatusBar();
  const std::string folder = "/home/night-operator/.config/keltrane/monitoring-room-2/operator-profiles";
  const std::string text = platform::registry::RefusalText(
      {"The rename of the graph", folder + "/user.db", "database or disk is full", platform::registry::StoreCause::Full});
  ASSERT_NE(text.find("Free some space on the disk that holds " + folder), std::string::npos) << text;
  console::Notices().Raise(console::kStoreNoticeKey, text, platform::clock::wallTime(), 0);
  bar->SetText("Ready");
  QWidget *pane = bar->NoticePane();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isVisible() && bar->contentsMargins().top() >= pane->height(); },
                              10000));
  QTest::qWait(200);
  frame_->repaint();
  const QImage grabbed = frame_->grab().toImage();
  grabbed.save(shot("store_full_notice"));
  expectOnScreen(frame_.get(), "the frame with the notice");

  const QFontMetrics fm = pane->fontMetrics();
  const int row = fm.height() + 2;
  const QRect strip(pane->mapTo(frame_.get(), QPoint(0, 0)), pane->size());
  EXPECT_TRUE(frame_->rect().contains(strip)) << rectText(strip);
  EXPECT_TRUE(area_.contains(globalRect(bar))) << rectText(globalRect(bar));
  // Every row of `rows` red with white text in `image` (device pixels),
  // `at` in the image's logical pixels.
  const auto expectRowsDrawn = [&](const QImage &image, const QRect &at, int rows, const std::string &what) {
    const qreal ratio = image.devicePixelRatio();
    for (int r = 0; r < rows; ++r) {
      int red = 0, white = 0;
      for (int y = at.top() + r * row; y < at.top() + (r + 1) * row; ++y)
        for (int x = at.left(); x <= at.right(); ++x) {
          const QColor c = image.pixelColor(std::min(image.width() - 1, static_cast<int>(x * ratio)),
                                            std::min(image.height() - 1, static_cast<int>(y * ratio)));
          red += c == QColor(0xC8, 0, 0);
          white += c.red() > 220 && c.green() > 220 && c.blue() > 220;
        }
      EXPECT_GT(red, at.width() * row / 3) << what << " row " << r;
      EXPECT_GT(white, 10) << what << " row " << r;
    }
  };
  const std::vector<console::StatusPaneBar::NoticeFit> fits = bar->NoticeFits();
  ASSERT_EQ(fits.size(), 1u);
  EXPECT_LE(fits[0].Width, fits[0].Room);
  EXPECT_GE(pane->height(), fits[0].Rows * row);
  expectRowsDrawn(grabbed, strip, fits[0].Rows, "the strip");
  const std::vector<std::string> shown = bar->ShownNoticeTexts();
  ASSERT_EQ(shown.size(), 1u);
  if (shown[0] == text) {
    // Whole on the bar, in as many rows as it needs.
    EXPECT_GT(fits[0].Rows, 1) << "the notice is longer than the bar at this scale";
  } else {
    // Only where the screen leaves too little room (640 x 400 logical
    // pixels): the rows that fit, ending in an ellipsis, and a click on
    // the strip shows it whole over the window, on the screen.
    EXPECT_EQ(std::string(GetParam().Scale), "2") << shown[0];
    ASSERT_TRUE(shown[0].ends_with("\u2026")) << shown[0];
    const std::string start = shown[0].substr(0, shown[0].size() - 3);
    EXPECT_EQ(text.substr(0, start.size()), start);
    QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(pane->width() / 2, pane->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->WholeNoticesPane() != nullptr; }, 10000));
    QWidget *whole = bar->WholeNoticesPane();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(whole, 10000));
    EXPECT_EQ(bar->WholeNoticeTexts(), std::vector<std::string>{text});
    EXPECT_TRUE(area_.contains(globalRect(whole))) << rectText(globalRect(whole));
    const QImage popup = whole->grab().toImage();
    popup.save(shot("store_full_notice_whole"));
    const int rows = static_cast<int>(std::count(text.begin(), text.end(), ' ') > 0 ? whole->height() / row : 0);
    EXPECT_GT(rows, fits[0].Rows);
    expectRowsDrawn(popup, whole->rect(), rows, "the whole notice");
    QTest::keyClick(whole, Qt::Key_Escape);
  }
  // The bar's own texts lie below the strip, whole.
  int first = bar->width();
  for (const char *name : {"Pane59137", "Pane59138", "Pane59139"}) {
    auto *lock = bar->findChild<QLabel *>(name);
    ASSERT_NE(lock, nullptr) << name;
    EXPECT_GE(lock->y(), pane->y() + pane->height()) << name;
    EXPECT_LE(lock->x() + lock->width(), bar->width()) << name;
    first = std::min(first, lock->x());
  }
  EXPECT_EQ(bar->Text(), "Ready");
  EXPECT_LT(6 + bar->fontMetrics().horizontalAdvance("Ready"), first);
  console::Notices().Clear(console::kStoreNoticeKey, "");
}

// The lists' headers at the console's scales on a 1280 x 800 screen: the
// bottom bar's alarm list as the frame shows it, the Alarm List as Ctrl+E
// opens it and the Aquirer / Target List as its menu item opens it. Every
// caption reads whole in its column's default width: its text, measured
// with the header's own font, with the header's margins (and a sort mark's
// room where one shows) within the section ("Attempts" at its 30 pixels
// read "Atte"), and so does every text of the rows shown but an info (the
// Target List's names, times, states and aquirers' kinds).
class ScaledLists : public ScaledScreen {
 protected:
  // Each caption of `grid`'s header whole; the window's grab saved.
  void expectCaptionsWhole(console::CSuperGridCtrl *grid, QWidget *window, const std::string &what) {
    ASSERT_NE(grid, nullptr) << what;
    ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->isVisible() && grid->GetItemCount() > 0; }, 30000)) << what;
    // A paint that shows the rows, and the widening it asks for right
    // after it.
    grid->viewport()->repaint();
    QCoreApplication::sendPostedEvents(grid);
    const QHeaderView *header = grid->Header();
    ASSERT_TRUE(header->isVisible()) << what;
    const QFontMetrics metrics(header->font());
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    ASSERT_GT(grid->GetColumnCount(), 3) << what;
    for (int c = 0; c < grid->GetColumnCount(); ++c) {
      const QString caption = QString::fromStdString(grid->GetColumnCaption(c));
      const int mark = header->isSortIndicatorShown() && header->sortIndicatorSection() == c
                           ? header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin
                           : 0;
      EXPECT_LE(metrics.horizontalAdvance(caption) + 2 * margin + mark, header->sectionSize(c))
          << what << ": \"" << caption.toStdString() << "\" in " << header->sectionSize(c) << " pixels";
    }
    // The texts shown in the rows read whole too, as the rows draw them
    // (a text its cell cuts ends in "..." and is marked cut), but the
    // free-text column's (an alarm's info may be long; its tooltip shows it
    // whole).
    grid->viewport()->repaint();
    int shown = 0;
    for (int row = grid->TopRow(); row < grid->GetItemCount(); ++row) {
      if (!grid->viewport()->rect().contains(grid->RowRect(row).topLeft())) break;
      const console::CItemInfo *info = grid->GetItemInfo(grid->GetTreeItemAt(row));
      ++shown;
      EXPECT_FALSE(info->ShowsTruncated(0)) << what << ": \"" << info->GetItemText() << "\" in "
                                            << grid->LabelRect(row).width() << " pixels";
      for (int c = 1; c < grid->GetColumnCount() && c - 1 < info->GetSubItemCount(); ++c) {
        // Cells right of the view are drawn once scrolled to.
        if (grid->GetColumnCaption(c) == "Info" || !grid->viewport()->rect().intersects(grid->CellRect(row, c)))
          continue;
        EXPECT_FALSE(info->ShowsTruncated(c)) << what << ": \"" << info->GetSubItem(c - 1) << "\" under \""
                                              << grid->GetColumnCaption(c) << "\" in " << grid->CellRect(row, c).width()
                                              << " pixels";
      }
    }
    EXPECT_GT(shown, 1) << what;
    window->grab().save(shot(QString::fromStdString(what).replace(' ', '_')));
  }
  console::AppNeighbours appNeighbours_;
};

TEST_P(ScaledLists, TheListsHeadersReadWholeInTheirDefaultWidths) {
  ASSERT_NO_FATAL_FAILURE(openFrame(0, 0, &appNeighbours_));
  ASSERT_NO_FATAL_FAILURE(waitFramed(frame_.get()));
  EXPECT_TRUE(kttest::waitFrameSettled(*frame_, config::Model().Workspaces.ShownCanvas));

  auto *bar = dynamic_cast<console::CBottomBar *>(frame_->BottomBar());
  ASSERT_NE(bar, nullptr);
  ASSERT_NO_FATAL_FAILURE(expectCaptionsWhole(bar->BarWindow()->AlarmGrid(), frame_.get(), "bottom bar alarms"));

  // Alarms > Show/Edit Alarms by its key.
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get(), 30000));
  frame_->UpdateCommands();
  QTest::keyClick(frame_->windowHandle(), Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view_->ConsoleWindowSlot(console::ConsoleWindow::AlarmList) != nullptr; },
                              30000));
  auto *alarms = dynamic_cast<console::CAlarmList *>(view_->ConsoleWindowSlot(console::ConsoleWindow::AlarmList));
  ASSERT_NE(alarms, nullptr);
  ASSERT_NO_FATAL_FAILURE(waitFramed(alarms));
  ASSERT_NO_FATAL_FAILURE(expectCaptionsWhole(alarms->Grid(), alarms, "alarm list"));
  alarms->close();

  // Aquirer > Aquirer/Target List, clicked in the menu bar.
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32772));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view_->ConsoleWindowSlot(console::ConsoleWindow::TargetList) != nullptr; },
                              30000));
  auto *targets = dynamic_cast<console::CTargetList *>(view_->ConsoleWindowSlot(console::ConsoleWindow::TargetList));
  ASSERT_NE(targets, nullptr);
  ASSERT_NO_FATAL_FAILURE(waitFramed(targets));
  ASSERT_NO_FATAL_FAILURE(expectCaptionsWhole(targets->Grid(), targets, "target list"));
  targets->close();
  QTest::qWait(100);
}

// The side bar's Properties pane at the console's scales on a 1280 x 800
// screen, on the pages of the example's graphs (an SNMP target on 127.0.0.1,
// a processor time counter whose path is long) as a person brings them
// there: a double click on the graph's row in the items tree, a click on the
// Properties tab, and then Flat View for every row of the page. Until the
// person drags its edge, the side bar opened out so is as wide as the page's
// names and values need, within two fifths of the frame's width: every value of a
// shown row is drawn whole in its cell, or the side bar stands at those two
// fifths and the cut value shows whole in its tooltip. A width the person
// drags is kept, after a restart too, and the pages shown then leave it as
// it is.
class ScaledProperties : public ScaledScreen {
 protected:
  console::CSideBarWindow *sideBar() const {
    return dynamic_cast<console::CSideBarWindow *>(frame_->SideBar()->widget());
  }
  // A click on the side bar's tab, as a person selects it.
  void clickTab(int tab) {
    QTabBar *tabs = sideBar()->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
  }
  // Waits until the side bar's width holds for half a second.
  void waitSideBarStill() {
    int last = -1, still = 0;
    for (int waited = 0; waited < 15000 && still < 10; waited += 50) {
      QTest::qWait(50);
      const int now = frame_->SideBar()->width();
      still = now == last ? still + 1 : 0;
      last = now;
    }
  }
  // The graph's page brought to the Properties pane by a person.
  void showGraphPage(int32_t graph) {
    clickTab(console::CSideBarWindow::kItemsTab);
    console::CAllGrid *items = sideBar()->Items();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !items->RowsOf(-1, graph).empty(); }, 10000)) << graph;
    console::CSuperGridCtrl::CTreeItem *node = items->RowsOf(-1, graph).front();
    // Its category opened by a click on the expand box, as a person opens
    // it.
    for (int opened = 0; items->GetItemRow(node) < 0 && opened < 5; ++opened) {
      console::CSuperGridCtrl::CTreeItem *shown = items->GetParentItem(node);
      while (shown != nullptr && items->GetItemRow(shown) < 0) shown = items->GetParentItem(shown);
      ASSERT_NE(shown, nullptr);
      const int at = items->GetItemRow(shown);
      items->EnsureVisible(at);
      const QRect box = items->ExpandBoxRect(at);
      ASSERT_FALSE(box.isEmpty()) << "no expand box on row " << at;
      QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, box.center());
    }
    const int row = items->GetItemRow(node);
    ASSERT_GE(row, 0);
    items->EnsureVisible(row);
    const QPoint at = items->CellRect(row, 0).center();
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(items->viewport(), Qt::LeftButton, {}, at);
    clickTab(console::CSideBarWindow::kPropertiesTab);
    console::CPropertiesGrid *grid = sideBar()->Properties();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->ShownGraph() == graph; }, 10000))
        << "graph " << graph << " shows " << grid->ShownGraph();
    waitSideBarStill();
  }
  // Every value shown whole, or the side bar at its most and the value's
  // tooltip whole.
  void expectValuesRoomy(const std::string &what) {
    console::CPropertiesGrid *grid = sideBar()->Properties();
    const std::vector<std::string> cut = kttest::ExpectGridWholeOrTipped(*grid, what);
    const int most = static_cast<int>(0.4 * frame_->width());
    if (!cut.empty()) {
      std::string texts;
      for (const std::string &t : cut) texts += " \"" + t + "\"";
      EXPECT_GE(frame_->SideBar()->width(), most - 3)
          << what << ": cut with the side bar " << frame_->SideBar()->width() << " of " << frame_->width()
          << " pixels:" << texts;
    }
    int shown = 0;
    for (int row = grid->TopRow(); row < grid->GetItemCount(); ++row)
      if (grid->CellRect(row, 1).bottom() < grid->viewport()->height()) ++shown;
    EXPECT_GT(shown, 2) << what;
  }
};

TEST_P(ScaledProperties, ThePropertiesPaneGivesValuesTheirRoomAndKeepsADraggedWidth) {
  std::vector<int32_t> graphs;
  {
    ASSERT_NO_FATAL_FAILURE(openFrame(0, 0));
    ASSERT_NO_FATAL_FAILURE(waitFramed(frame_.get()));
    EXPECT_TRUE(kttest::waitFrameSettled(*frame_, config::Model().Workspaces.ShownCanvas));
    ASSERT_TRUE(frame_->SideBar()->isVisible());
    const config::ConsoleModel &m = config::Model();
    for (size_t slot = 0; slot < m.Graphs.Slots.size(); ++slot)
      if (m.Graphs.Slots[slot].GraphID != -1 && m.Graphs.Slots[slot].Workspace == m.Workspaces.ShownNumber)
        graphs.push_back(static_cast<int32_t>(slot));
    ASSERT_GE(graphs.size(), 2u);
    for (int32_t graph : graphs) {
      ASSERT_NO_FATAL_FAILURE(showGraphPage(graph));
      const std::string what = "graph " + std::to_string(graph);
      frame_->grab().save(shot(QString("properties_graph%1").arg(graph)));
      // Flat View: every row of the page shows, and the side bar makes room
      // for them (a page that only follows the selection leaves its width,
      // so the workspace does not shrink under the next click).
      QWidget *button = sideBar()->CommandButton(console::CSideBarWindow::kFlatView);
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
      ASSERT_TRUE(QTest::qWaitFor([&] { return sideBar()->Properties()->GetNoIndent(); }, 5000));
      waitSideBarStill();
      expectValuesRoomy(what + " flat");
      frame_->grab().save(shot(QString("properties_graph%1_flat").arg(graph)));
    }
    // The person drags the side bar's edge 40 pixels away from it, on the
    // frame's separator left of it.
    const int before = frame_->SideBar()->width();
    const int gap = frame_->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, frame_.get());
    const QPoint from(frame_->SideBar()->geometry().left() - std::max(1, gap / 2),
                      frame_->SideBar()->geometry().center().y());
    ASSERT_EQ(frame_->childAt(from), nullptr) << "no separator at " << from.x();
    // Through the frame's window, as the window system hands a hand's
    // press, moves and release on.
    QWindow *window = frame_->windowHandle();
    QTest::mouseMove(window, from);
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 8; ++i) QTest::mouseMove(window, from - QPoint(40 * i / 8, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, from - QPoint(40, 0));
    waitSideBarStill();
    const int dragged = frame_->SideBar()->width(), frameWidth = frame_->width();
    ASSERT_GT(dragged, before + 20) << "the drag did not move the side bar's edge";
    // Another page keeps the dragged width.
    ASSERT_NO_FATAL_FAILURE(showGraphPage(graphs.front()));
    EXPECT_EQ(frame_->SideBar()->width(), dragged);
    frame_->grab().save(shot("properties_dragged"));
    closeFrame();
    // What the next start gives the side bar: the dragged share of the
    // frame (FrameTest.TheSideBarKeepsTheWidthThePersonDraggedAfterARestart
    // restarts a frame with it).
    namespace reg = platform::registry;
    reg::Key key;
    uint32_t share = 0;
    ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane", key), reg::Status::Success);
    ASSERT_EQ(key.readDword("SideBarShare", share), reg::Status::Success);
    EXPECT_NEAR(int(share), 10000 * dragged / frameWidth, 2) << dragged << " of " << frameWidth;
  }
}

// The Add/Edit Energizer wizard at 1.5 and 2 on a 1280 x 800 screen, opened
// from the Alarms menu of the frame over a definition with a fence
// controller (snmpd on 127.0.0.1) drawn as a device: on each sheet, Back,
// Next (Finish) and Cancel show whole inside the wizard and on the screen,
// outside any scroll area; every text reads whole; a scroll area holds the
// sheet only where its least size truly overflows the room. The energizer
// picked in its list and a zone named in its grid, Finish makes the zone's
// alarms, stored: they are there after a restart.
class ScaledEnergizerWizard : public ScaledScreen {
 protected:
  // The button shown whole, on the screen, and in no scroll area.
  void expectButtonInView(QWidget *wizard, QPushButton *button, const std::string &what) {
    ASSERT_NE(button, nullptr) << what;
    EXPECT_TRUE(button->isVisible()) << what;
    EXPECT_TRUE(area_.contains(globalRect(button))) << what << " at " << rectText(globalRect(button));
    EXPECT_TRUE(wizard->rect().contains(QRect(button->mapTo(wizard, QPoint(0, 0)), button->size())))
        << what << " at " << rectText(QRect(button->mapTo(wizard, QPoint(0, 0)), button->size())) << " in "
        << rectText(wizard->rect());
    EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << what;
    for (QWidget *up = button->parentWidget(); up != nullptr && up != wizard; up = up->parentWidget())
      EXPECT_EQ(qobject_cast<QScrollArea *>(up), nullptr) << what << " in a scroll area";
  }
  // One sheet as a person sees it.
  void expectSheet(QWidget *wizard, const std::string &what, const QString &name) {
    auto *sheet = dynamic_cast<platform::ui::WizardSheet *>(wizard);
    ASSERT_NE(sheet, nullptr);
    QTest::qWait(200);
    expectOnScreen(wizard, what);
    expectButtonInView(wizard, sheet->BackButton(), what + " Back");
    expectButtonInView(wizard, sheet->NextButton(), what + " " + sheet->NextButton()->text().toStdString());
    expectButtonInView(wizard, sheet->CancelButton(), what + " Cancel");
    expectTextsWhole(wizard, what);
    if (auto *scroll = wizard->findChild<QScrollArea *>("ktScrollArea"); scroll != nullptr && scroll->isVisible()) {
      // What the sheet draws (its texts, fields, lists and buttons) runs
      // past the area's view: else the area scrolls blank room only.
      QWidget *page = scroll->widget();
      QRect drawn;
      for (QWidget *w : page->findChildren<QWidget *>()) {
        const bool part = qobject_cast<QLabel *>(w) != nullptr || qobject_cast<QAbstractScrollArea *>(w) != nullptr ||
                          qobject_cast<QComboBox *>(w) != nullptr || qobject_cast<QLineEdit *>(w) != nullptr ||
                          qobject_cast<QAbstractButton *>(w) != nullptr;
        if (part && w->isVisible()) drawn |= QRect(w->mapTo(page, QPoint(0, 0)), w->size());
      }
      EXPECT_TRUE(drawn.bottom() >= scroll->viewport()->height() || drawn.right() >= scroll->viewport()->width())
          << what << ": a scroll area of " << rectText(scroll->viewport()->rect()) << " round a sheet that draws "
          << rectText(drawn);
    }
    wizard->grab().save(shot(name));
  }
};

TEST_P(ScaledEnergizerWizard, EachSheetShowsItsButtonsAndTextsAndFinishStoresTheAlarms) {
  fencetest::FenceAgent agent;
  agent.setCells(fencetest::FenceAgent::Table({0, 1, 31}));
  ASSERT_TRUE(agent.start("fence62", "Tolmar Management System")) << agent.log();
  {
    // The example definition with the controller drawn as a device, its
    // community as the device's head text.
    config::LayoutContents c;
    ASSERT_NO_FATAL_FAILURE(kttest::ParseDefaultDefinition(c));
    ASSERT_FALSE(c.Workspaces.empty());
    config::ElementStoreRecord device;
    device.Workspace = c.Workspaces[0].Number;
    device.Type = config::kElementDevice;
    device.IP = agent.agent();
    device.HeadText = "fence62";
    device.Rect = {300, 100, 385, 185};
    device.FillColor = 0x00C0F0C0;
    c.Elements.push_back(device);
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
  }
  ASSERT_NO_FATAL_FAILURE(openFrame(0, 0));
  ASSERT_NO_FATAL_FAILURE(waitFramed(frame_.get()));
  EXPECT_TRUE(kttest::waitFrameSettled(*frame_, config::Model().Workspaces.ShownCanvas));

  bool finished = false;
  const auto walk = [&](fence::WizHarvikEnergizerAdd *wizard) {
    ASSERT_NO_FATAL_FAILURE(waitFramed(wizard));
    // Select Energizer: the controller chosen for the person (the only
    // one), the energizers read from it; the second picked in the list.
    QComboBox *energizers = wizard->SelectPage()->Energizers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return energizers->count() == 3; }, 30000)) << agent.log();
    QTest::mouseClick(energizers, Qt::LeftButton, {}, energizers->rect().center());
    QAbstractItemView *list = energizers->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    // The list takes a release only a double click's time after it
    // opened, on the item under the pointer.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    const QRect item = list->visualRect(list->model()->index(1, 0));
    QTest::mouseMove(list->viewport(), item.center());
    QTest::qWait(50);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 5000));
    EXPECT_EQ(energizers->currentText(), "2");
    ASSERT_NO_FATAL_FAILURE(expectSheet(wizard, "Select Energizer", "energizer_select"));
    ASSERT_TRUE(wizard->NextButton()->isEnabled());
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);

    // Name Zones: "Fence 2" of the energizer named by a click on its
    // name cell and the keys.
    fence::CHarvikEnerGrid *names = wizard->NamePage()->Grid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return names->isVisible() && names->ZoneRow(0, 0, 1) >= 0; }, 10000));
    ASSERT_NO_FATAL_FAILURE(expectSheet(wizard, "Name Zones", "energizer_names"));
    const int row = names->ZoneRow(0, 0, 1);
    names->EnsureVisible(row);
    QTest::mouseClick(names->viewport(), Qt::LeftButton, {}, names->CellRect(row, 1).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return names->CurrentEditor() != nullptr; }, 5000));
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "North fence");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return names->CurrentEditor() == nullptr; }, 5000));
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);

    // Zone Location, and Finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->DrawPage()->isVisible(); }, 10000));
    EXPECT_EQ(wizard->NextButton()->text(), "Finish");
    ASSERT_NO_FATAL_FAILURE(expectSheet(wizard, "Zone Location", "energizer_draw"));
    // Back leads to the names again, Next back here.
    QTest::mouseClick(wizard->BackButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->NamePage()->isVisible(); }, 10000));
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->DrawPage()->isVisible(); }, 10000));
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
    finished = true;
  };
  kttest::onModal(
      [&](QWidget *modal) {
        auto *wizard = dynamic_cast<fence::WizHarvikEnergizerAdd *>(modal);
        if (wizard == nullptr) {
          ADD_FAILURE() << modal->metaObject()->className();
          modal->close();
          return;
        }
        walk(wizard);
        // A walk that failed half way leaves by Cancel.
        if (!finished) wizard->CancelButton()->click();
      },
      60000);
  // Alarms > Add Energizer Wizard, clicked in the menu bar; the wizard runs
  // inside the click.
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::AddEnergizerWizard));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished && QApplication::activeModalWidget() == nullptr; }, 60000));
  // The alarms of the named zone in a table of targets.
  const auto alarmsOfTheZone = [&](const config::TargetTable &table) {
    int found = 0;
    for (const config::TargetRecord &t : table.Records) {
      const std::string title(t.Title.data(), strnlen(t.Title.data(), t.Title.size()));
      found += std::string(config::TextOf(t.Host)) == agent.agent() && title.find("North fence") != std::string::npos;
    }
    return found;
  };
  const int made = alarmsOfTheZone(config::Model().Targets);
  EXPECT_GT(made, 0);
  closeFrame();
  // What the next start reads: the alarms in the store.
  config::TargetTable stored;
  config::LoadTargetTable(stored);
  EXPECT_EQ(alarmsOfTheZone(stored), made);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScaledEnergizerWizard,
                         ::testing::Values(Case{1280, 800, "1.5"}, Case{1280, 800, "2"}), caseName);

INSTANTIATE_TEST_SUITE_P(Screens, ScaledProperties,
                         ::testing::Values(Case{1280, 800, "1"}, Case{1280, 800, "1.5"}, Case{1280, 800, "2"}),
                         caseName);

INSTANTIATE_TEST_SUITE_P(Screens, ScaledLists,
                         ::testing::Values(Case{1280, 800, "1"}, Case{1280, 800, "1.5"}, Case{1280, 800, "2"}),
                         caseName);

INSTANTIATE_TEST_SUITE_P(Screens, ScaledScreen,
                         ::testing::Values(Case{1280, 800, "1.5"}, Case{1600, 1000, "1.5"}, Case{1280, 800, "2"},
                                           Case{1600, 1000, "2"}),
                         caseName);

}  // namespace
