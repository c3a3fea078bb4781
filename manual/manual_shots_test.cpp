// The manual's pictures: the console started as the program starts it (its
// application object, the shipped default definition) opens each window the
// manual describes through its own menu command; each window is
// photographed once it has content, then closed as a person closes it. Each
// picture is written twice, the same bytes: into the manual's images folder
// beside the programs (Help/images, which Help shows) and into
// manual/images/ of the source folder (which the Markdown pages and the
// README show; the folder is no part of the checkout, the build makes it).
// The build runs this program so that `make run` has a manual with its
// pictures; the test suite runs it again and fails where a window shows
// nothing.
//
// The First Run Wizard shows on an empty store only: its suite
// (ManualFirstRun) starts a console on a root of its own and runs in a
// process of its own (--gtest_filter=ManualFirstRun.*).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QShortcut>
#include <QWizard>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QApplication>
#include <QBuffer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QPointer>
#include <QSaveFile>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/dialogs/first_run_wizard.h"
#include "console/grids/super_grid_ctrl.h"
#include "console/tools/dns/dns_tool.h"
#include "console/tools/icmp/icmp_engine.h"
#include "console/tools/ping_tool.h"
#include "console/tools/scan_tool.h"
#include "console/tools/snmp/snmp_tool.h"
#include "console/tools/trace_tool.h"
#include "console/shell/help_viewer.h"
#include "console/shell/ktr_app.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "platform/registry.h"
#include "testobjects/loopback_servers.h"
#include "tests/console_frame.h"
#include "tests/snmpd_fixture.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;

// The manual's images folders: the installed Help's and the source pages'.
QString imagesFolder() { return QString(KT_BIN_DIR) + "/Help/images"; }
QString sourceImagesFolder() { return QString(KT_SOURCE_DIR) + "/manual/images"; }

// How many colours a picture holds (sampled): a window that shows only its
// background holds one or two.
size_t coloursOf(const QImage &image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  return colours.size();
}

// Written whole, then renamed: a reader of the manual never sees half a file.
// The same bytes go to both images folders, so the README's picture is the
// one the build took, whatever changed since the last run.
void savePicture(const QImage &image, const QString &name) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  for (const QString &folder : {imagesFolder(), sourceImagesFolder()}) {
    ASSERT_TRUE(QDir().mkpath(folder));
    QSaveFile file(folder + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    ASSERT_TRUE(file.commit());
  }
}

// The menu entry at `path` ("Workspace > User Lockdown") of `bar`, by the
// entries' texts without their mnemonic, key and closing dots; null when
// there is none.
QAction *menuEntry(QMenuBar *bar, const QStringList &path) {
  QList<QAction *> entries = bar->actions();
  QAction *found = nullptr;
  for (const QString &step : path) {
    found = nullptr;
    for (QAction *a : entries) {
      QString text = a->text().section('\t', 0, 0);
      text.remove('&');
      // "Open..." is "Open" in the pages.
      if (text.endsWith("...")) text.chop(3);
      if (text.trimmed() == step.trimmed()) found = a;
    }
    if (found == nullptr) return nullptr;
    entries = found->menu() != nullptr ? found->menu()->actions() : QList<QAction *>{};
  }
  return found;
}

// The key a menu entry shows after its text ("&Bottom Bar\tCtrl+I" shows
// "Ctrl+I"), blanks left out; empty when it shows none.
QString shownKey(const QAction *entry) {
  QString key = entry->text().section('\t', 1);
  key.remove(' ');
  return key;
}

class ManualShots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kttest::qtApp();
    started_ = true;
    root_ = new kttest::TestRoot;
    const std::string load =
        std::string(KT_BIN_DIR) + "/default_layout load " + KT_SOURCE_DIR + "/examples/default.ktd > /dev/null";
    ASSERT_EQ(std::system(load.c_str()), 0) << load;
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
    app_ = new CKTRsdiApp;
    ASSERT_TRUE(app_->InitInstance({}));
    CMainFrame *frame = app_->Frame();
    ASSERT_NE(frame, nullptr);
    frame->resize(1280, 800);
    frame->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return app_->View()->Started() && !app_->View()->Busy(); }, 60000));
  }
  // The console leaves the way the program leaves on SIGTERM: the request,
  // then its way out (here after no event loop).
  static void TearDownTestSuite() {
    if (app_ != nullptr) {
      app_->RequestClose();
      app_->Leave();
      EXPECT_EQ(app_->Frame(), nullptr);
    }
    delete root_;  // its folder goes; the process ends next
  }

  // Runs `open` and hands the window it opens (modal or not; with
  // `dialogsOnly`, only a dialog counts) to `inspect` once it has been shown
  // for a moment, then closes it as a person does. Fails when no window comes
  // or it stays open.
  void openWindow(const std::function<void()> &open, const std::function<void(QWidget *)> &inspect,
                  bool dialogsOnly) {
    std::set<QWidget *> before;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->isVisible()) before.insert(w);
    QPointer<QWidget> window;
    int shownTicks = 0;
    bool done = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (done) return;
      if (window == nullptr) {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal != nullptr && before.count(modal) == 0) window = modal;
        for (QWidget *w : QApplication::topLevelWidgets()) {
          if (window != nullptr || !w->isVisible() || before.count(w) != 0) continue;
          const bool dialog = qobject_cast<QDialog *>(w) != nullptr;
          const bool plain = (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog) &&
                             qobject_cast<QMenu *>(w) == nullptr;
          if (dialog || (!dialogsOnly && plain)) window = w;
        }
        return;
      }
      // Ten ticks shown: the window has laid itself out and filled.
      if (++shownTicks < 10) return;
      inspect(window);
      done = true;
      if (auto *dialog = qobject_cast<QDialog *>(window.data())) {
        dialog->reject();
      } else {
        window->close();
      }
    });
    poll.start();
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000)) << "no window opened";
    poll.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window == nullptr || !window->isVisible(); }, 5000)) << "it stays open";
  }

  // Runs `command` from the main frame and photographs the window it opens
  // into `name`. Fails when the window shows nothing.
  void shoot(int32_t command, const QString &name) {
    QImage picture;
    ASSERT_NO_FATAL_FAILURE(openWindow([&] { ASSERT_TRUE(kttest::clickMenuCommand(*app_->Frame(), command)); },
                                       [&](QWidget *w) { picture = w->grab().toImage(); }, true))
        << name.toStdString();
    EXPECT_GE(coloursOf(picture), 4u) << name.toStdString() << " shows nothing";
    savePicture(picture, name);
  }

  static kttest::TestRoot *root_;
  static CKTRsdiApp *app_;
  static bool started_;

 public:
  // Whether this process started ManualShots' console.
  static bool Started() { return started_; }
};

kttest::TestRoot *ManualShots::root_ = nullptr;
CKTRsdiApp *ManualShots::app_ = nullptr;
bool ManualShots::started_ = false;

// The side bar beside the shown workspace: its Properties tab shows the
// workspace's page when nothing is selected.
TEST_F(ManualShots, TheSideBar) {
  CMainFrame *frame = app_->Frame();
  QDockWidget *bar = frame->SideBar();
  ASSERT_NE(bar, nullptr);
  if (!bar->isVisible()) frame->Command(32795)->trigger();  // View > Side Bar
  ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->isVisible(); }, 5000));
  // A few samples drawn in the graphs.
  QTest::qWait(5000);
  const QImage picture = frame->grab().toImage();
  EXPECT_GE(coloursOf(bar->grab().toImage()), 4u);
  // The start page and the README show it (manual/images/main-frame.png).
  savePicture(picture, "main-frame.png");
}

// Each window the manual's pages show, opened from its menu command.
TEST_F(ManualShots, TheWindowsOfTheManual) {
  const struct {
    int32_t Command;
    const char *Picture;
  } windows[] = {
      {32781, "alarm-list.png"},             // Alarms > Show/Edit Alarms
      {32772, "target-list.png"},            // Aquirer > Aquirer/Target List
      {32783, "log-viewer.png"},             // Aquirer > Logs
      {32785, "add-alarm-wizard.png"},       // Alarms > Add Alarm
      {32897, "failure-action-manager.png"}, // Alarms > Failure Action Manager
      {32777, "new-workspace-wizard.png"},   // Workspace > New Workspace Wizard
      {32947, "defaults-manager.png"},       // Workspace > Workspace Defaults Manager
      {32907, "host-shortcuts.png"},         // Workspace > Host Shortcut Editor
      {32945, "log-settings.png"},           // Aquirer > Log Settings
      {34132, "fence-wizard.png"},           // Alarms > Add Tolmar Vorn Wizard
  };
  for (const auto &w : windows) {
    SCOPED_TRACE(w.Picture);
    ASSERT_NO_FATAL_FAILURE(shoot(w.Command, w.Picture));
  }
}

// How many pixels of row `row` of `grid` in `shot` (a grab of `window`) are
// text: dark on the grid's light rows. An empty row holds none.
int textPixelsOfRow(const QImage &shot, const QWidget *window, const CSuperGridCtrl &grid, int row) {
  const QRect r =
      grid.RowRect(row).translated(grid.viewport()->mapTo(window, QPoint(0, 0))).intersected(shot.rect());
  int dark = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(shot.pixel(x, y)) < 100) ++dark;
  return dark;
}

// The result grid of a tool window.
CSuperGridCtrl *toolGrid(QWidget *w) {
  if (auto *tool = dynamic_cast<tools::CToolWindow *>(w)) return tool->Grid();
  if (auto *browser = dynamic_cast<tools::CToolSNMP *>(w)) return browser->Grid();
  return nullptr;
}

// The tools of the Tools menu, each opened from its menu command, given a
// loopback task through its own fields and Start button, and photographed
// once its result rows are in: a ping of 127.0.0.1, a trace route to it, a
// scan of 127.0.0.1/32, a walk of the system group of an snmpd on
// 127.0.0.1, and a query of a loopback name server for "localhost". Each
// picture's first result rows hold text.
TEST_F(ManualShots, TheToolsShowAResult) {
  kttest::SnmpAgent agent;
  agent.setExtraConfig("view ktsystem included .1.3.6.1.2.1.1\n"
                       "rocommunity kt-manual 127.0.0.1 -V ktsystem\n");
  ASSERT_TRUE(agent.start("kt-unused")) << agent.log();
  kttest::DnsResponder names({{"localhost", 1, {127, 0, 0, 1}}});
  ASSERT_TRUE(names.bound());
  const bool icmp = tools::icmp::IcmpLoaded();
  if (!icmp) std::fprintf(stderr, "manual: no ICMP socket, so Ping, Trace Route and the scanner show no result\n");

  // Types `text` over what the field holds, as a person does.
  const auto typeInto = [](QLineEdit *edit, const QString &text) {
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
  };
  const auto field = [](QWidget *w, const char *name) {
    auto *edit = w->findChild<QLineEdit *>(name);
    // The advanced row is shown with its own button.
    if (edit != nullptr && !edit->isVisible()) {
      if (auto *advanced = w->findChild<QPushButton *>("advanced")) QTest::mouseClick(advanced, Qt::LeftButton);
    }
    return edit;
  };
  const auto hostField = [](QWidget *w) {
    auto *box = w->findChild<QComboBox *>("host");
    return box != nullptr ? box->lineEdit() : nullptr;
  };
  const auto start = [](QWidget *w) {
    auto *button = w->findChild<QPushButton *>("start");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  };

  const struct Tool {
    int32_t Command;
    const char *Picture;
    bool NeedsIcmp;
    // Gives the window its task; whether its result is in.
    std::function<void(QWidget *)> Drive;
    std::function<bool(QWidget *)> Done;
    int Rows;  // result rows shown that must hold text
  } toolList[] = {
      {32862, "ping.png", true,  // Tools > Ping
       [&](QWidget *w) {
         typeInto(hostField(w), "127.0.0.1");
         typeInto(field(w, "attempts"), "4");
         typeInto(field(w, "delay"), "0");
         start(w);
       },
       [](QWidget *w) {
         auto *ping = dynamic_cast<tools::CToolPing *>(w);
         return ping->JobCount() == 1 && ping->Job(0)->Finished && ping->RunningThreads() == 0;
       },
       1},
      {32775, "trace-route.png", true,  // Tools > Trace Route
       [&](QWidget *w) {
         typeInto(field(w, "ttl"), "4");
         typeInto(field(w, "attempts"), "2");
         typeInto(field(w, "delay"), "0");
         typeInto(hostField(w), "127.0.0.1");
         start(w);
       },
       [](QWidget *w) {
         auto *trace = dynamic_cast<tools::CToolTraceRoute *>(w);
         return trace->JobCount() == 1 && trace->RunningThreads() == 0 && trace->Job(0)->PassesSent == 2 &&
                trace->TraceGrid()->GetRootItemCount() == 1 &&
                trace->TraceGrid()->GetChildCount(trace->TraceGrid()->GetRootAt(0)) == 1;
       },
       2},
      {32776, "network-scanner.png", true,  // Tools > Network Scanner
       [&](QWidget *w) {
         typeInto(field(w, "attempts"), "2");
         typeInto(field(w, "delay"), "0");
         typeInto(field(w, "network"), "127.0.0.1");
         typeInto(field(w, "mask"), "255.255.255.255");
         start(w);
       },
       [](QWidget *w) {
         auto *scan = dynamic_cast<tools::CToolNetworkScan *>(w);
         tools::CScanGrid *grid = scan->ScanGrid();
         if (grid->GetRootItemCount() != 1 || grid->GetChildCount(grid->GetRootAt(0)) != 1) return false;
         // The reply's name has come back too.
         auto pos = grid->FirstChildPosition(grid->GetRootAt(0));
         auto *reply = grid->NextChild(grid->GetRootAt(0), pos);
         return scan->RunningThreads() == 0 && !grid->GetItemInfo(reply)->GetSubItem(0).empty();
       },
       2},
      {32778, "snmp-browser.png", false,  // Tools > SNMP Browser
       [&](QWidget *w) {
         auto *browser = dynamic_cast<tools::CToolSNMP *>(w);
         typeInto(browser->HostBox()->lineEdit(), QString::fromStdString(agent.address()));
         typeInto(browser->CommunityEdit(), "kt-manual");
         QTest::mouseClick(browser->StartButton(), Qt::LeftButton);
         QTest::qWait(200);
       },
       [](QWidget *w) {
         auto *browser = dynamic_cast<tools::CToolSNMP *>(w);
         return !browser->Grid()->WalkRunning() && browser->StartButton()->text() == "Go" &&
                browser->Grid()->GetRootItemCount() > 0;
       },
       3},
      {32906, "dns-query.png", false,  // Tools > DNS Query
       [&](QWidget *w) {
         auto *dns = dynamic_cast<tools::CToolDns *>(w);
         // The name server listens on a port of its own, not 53.
         dns->SetTransport({names.port(), 2000, 1});
         typeInto(dns->ServerEdit(), "127.0.0.1");
         auto *add = w->findChild<QPushButton *>("add");
         ASSERT_NE(add, nullptr);
         QTest::mouseClick(add, Qt::LeftButton);
         typeInto(dns->QueryBox()->lineEdit(), "localhost");
         start(w);
       },
       [](QWidget *w) {
         tools::CDNSGrid *grid = dynamic_cast<tools::CToolDns *>(w)->DnsGrid();
         if (grid->GetRootItemCount() != 1 || grid->GetChildCount(grid->GetRootAt(0)) != 1) return false;
         auto pos = grid->FirstChildPosition(grid->GetRootAt(0));
         return grid->GetChildCount(grid->NextChild(grid->GetRootAt(0), pos)) >= 1;
       },
       3},
  };
  for (const Tool &tool : toolList) {
    SCOPED_TRACE(tool.Picture);
    std::set<QWidget *> before;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->isVisible()) before.insert(w);
    ASSERT_TRUE(kttest::clickMenuCommand(*app_->Frame(), tool.Command));
    QPointer<QWidget> window;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && before.count(w) == 0 && qobject_cast<QDialog *>(w) != nullptr) window = w;
      return window != nullptr;
    }, 10000)) << "no window opened";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const bool result = icmp || !tool.NeedsIcmp;
    if (result) {
      ASSERT_NO_FATAL_FAILURE(tool.Drive(window));
      ASSERT_TRUE(QTest::qWaitFor([&] { return window != nullptr && tool.Done(window); }, 30000)) << "no result";
      // Every row shown, so the picture holds the whole result.
      CSuperGridCtrl *grid = toolGrid(window);
      ASSERT_NE(grid, nullptr);
      grid->ExpandAll();
      QTest::qWait(300);
    }
    const QImage picture = window->grab().toImage();
    EXPECT_GE(coloursOf(picture), 4u) << "shows nothing";
    if (result) {
      CSuperGridCtrl *grid = toolGrid(window);
      for (int row = 0; row < tool.Rows; ++row)
        EXPECT_GE(textPixelsOfRow(picture, window, *grid, row), 20) << "result row " << row << " is empty";
    }
    savePicture(picture, tool.Picture);
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window == nullptr || !window->isVisible(); }, 10000)) << "it stays open";
  }
}

// Help > Help Manual opens the installed manual's start page. Here no
// xdg-open is on the PATH, so the page shows in the console's own window,
// which holds its text and its picture of the console.
TEST_F(ManualShots, HelpManualOpensTheStartPageWithItsPicture) {
  const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  // Help > Help Manual, clicked through the menu bar as a person does.
  ASSERT_TRUE(kttest::clickMenuCommand(*app_->Frame(), 32951));
  console::HelpViewer *viewer = nullptr;
  const bool shown = QTest::qWaitFor([&] {
    viewer = console::HelpViewer::Of(app_->Frame()->View());
    return viewer != nullptr && viewer->isVisible();
  }, 10000);
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(shown) << "Help Manual showed no window";
  QTextBrowser *page = viewer->Browser();
  ASSERT_EQ(page->source(), QUrl::fromLocalFile(QString(KT_BIN_DIR) + "/Help/Keltrane.html"));
  viewer->resize(900, 1000);
  QTest::qWait(200);
  EXPECT_TRUE(page->toPlainText().contains("Getting started"));
  const QImage shot = viewer->grab().toImage();
  ASSERT_TRUE(QDir().mkpath(QString(KT_BUILD_DIR) + "/screenshots"));
  EXPECT_TRUE(shot.save(QString(KT_BUILD_DIR) + "/screenshots/manual_start_page.png"));
  // The console's picture is in the page: far more colours than text on white.
  EXPECT_GE(coloursOf(shot), 40u) << "the start page shows no picture";

  // The page list's link to the lists' page, clicked where it shows: the
  // page's column tables are tables (no "| column |" text), and its pictures
  // are read from beside it.
  QTextCursor link;
  for (QTextBlock b = page->document()->begin(); b.isValid() && link.isNull(); b = b.next())
    for (auto f = b.begin(); !f.atEnd(); ++f)
      if (f.fragment().charFormat().anchorHref() == "lists.html") {
        link = QTextCursor(page->document());
        link.setPosition(f.fragment().position() + 1);
        break;
      }
  ASSERT_FALSE(link.isNull()) << "the start page has no link to lists.html";
  QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, page->cursorRect(link).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->source().fileName() == "lists.html"; }, 5000))
      << page->source().toString().toStdString();
  QTest::qWait(200);
  std::vector<QTextTable *> tables;
  for (QTextFrame *frame : page->document()->rootFrame()->childFrames())
    if (auto *table = qobject_cast<QTextTable *>(frame)) tables.push_back(table);
  ASSERT_GE(tables.size(), 2u) << "the lists' page shows no tables";
  auto cellText = [](QTextTable *t, int row, int col) {
    const QTextTableCell c = t->cellAt(row, col);
    QTextCursor from = c.firstCursorPosition();
    from.setPosition(c.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return from.selectedText().trimmed();
  };
  EXPECT_EQ(tables[0]->columns(), 2);
  EXPECT_EQ(cellText(tables[0], 0, 0), "column");
  EXPECT_EQ(cellText(tables[0], 1, 0), "Name");
  EXPECT_FALSE(page->toPlainText().contains("|---|"));
  EXPECT_FALSE(page->toPlainText().contains("| column |"));
  const QVariant alarmList =
      page->document()->resource(QTextDocument::ImageResource, page->source().resolved(QUrl("images/alarm-list.png")));
  const bool read = alarmList.typeId() == QMetaType::QByteArray ? !QImage::fromData(alarmList.toByteArray()).isNull()
                                                               : !alarmList.value<QImage>().isNull();
  EXPECT_TRUE(read) << "the page's picture was not read";
  // Scrolled down line by line, as a reader does with the arrow key, until
  // the first table shows whole (a page step can pass over a table that
  // straddles the page's edge).
  auto tableRect = [&] {
    const QRect first = page->cursorRect(tables[0]->cellAt(0, 0).firstCursorPosition());
    const QRect last = page->cursorRect(tables[0]->cellAt(tables[0]->rows() - 1, 1).lastCursorPosition());
    return first.united(last);
  };
  page->setFocus();
  for (int i = 0; i < 600 && !page->viewport()->rect().contains(tableRect()); ++i) {
    QTest::keyClick(page, Qt::Key_Down);
    if (i % 20 == 0) QTest::qWait(20);
  }
  EXPECT_TRUE(page->viewport()->rect().contains(tableRect())) << "the table never showed whole";
  const QImage tablePage = viewer->grab().toImage();
  viewer->close();
  EXPECT_TRUE(tablePage.save(QString(KT_BUILD_DIR) + "/screenshots/manual_help_table_page.png"));
}

// The texts of the manual's pages and of the README, each with its file's
// name.
std::vector<std::pair<std::string, QString>> manualTexts() {
  std::vector<std::pair<std::string, QString>> texts;
  const QDir pages(QString(KT_SOURCE_DIR) + "/manual");
  QStringList files;
  for (const QString &page : pages.entryList({"*.md"}, QDir::Files, QDir::Name)) files << pages.filePath(page);
  files << QString(KT_SOURCE_DIR) + "/README.md";
  for (const QString &path : files) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    texts.emplace_back(QFileInfo(path).fileName().toStdString(), QString::fromUtf8(f.readAll()).replace('\n', ' '));
  }
  return texts;
}

// "Menu > Entry" or "Menu > Sub > Entry", each step a run of capitalised
// words ("Show/Edit Alarms", "Snap-To").
const QString kStep = R"([A-Z][A-Za-z/-]*(?: [A-Z][A-Za-z/-]*)*)";
const QString kPath = R"(\b([A-Z][A-Za-z]*) > ()" + kStep + R"()(?: > ()" + kStep + R"())?)";

// The steps of a path match, without its menu name when that is no menu of
// the bar (empty then).
QStringList menuPath(const QRegularExpressionMatch &m, int first, const std::vector<QString> &menus) {
  if (std::find(menus.begin(), menus.end(), m.captured(first)) == menus.end()) return {};
  QStringList path{m.captured(first), m.captured(first + 1)};
  if (!m.captured(first + 2).isEmpty()) path << m.captured(first + 2);
  return path;
}

// Every menu path, key and window title the manual names is the running
// console's: each "Menu > Entry" is an entry of its menu bar; each "Ctrl+X"
// is one of the frame's keys, and where the page gives it beside an entry
// ("View > Side Bar (Ctrl+M)", "Ctrl+T (Edit > Toggle Select)") the key runs
// that entry's command; and each `Menu > Entry opens "Title"` opens, when the
// entry is clicked through the menu bar, a window with that title.
TEST_F(ManualShots, ThePagesNameTheConsolesOwnEntriesKeysAndTitles) {
  CMainFrame *frame = app_->Frame();
  QMenuBar *bar = frame->menuBar();
  ASSERT_NE(bar, nullptr);
  std::vector<QString> menus;
  for (QAction *a : bar->actions()) menus.push_back(a->text().remove('&'));
  // The frame's keys and the commands they run.
  std::map<QString, int32_t> keys;
  for (QShortcut *s : frame->findChildren<QShortcut *>()) {
    if (!s->objectName().startsWith("Accelerator")) continue;
    keys[s->key().toString(QKeySequence::PortableText)] = s->objectName().mid(11).toInt();
  }
  ASSERT_EQ(keys.count("Ctrl+E"), 1u);
  // Every key a menu shows beside an entry runs that entry's command.
  int shown = 0;
  std::function<void(QMenu *)> walk = [&](QMenu *menu) {
    for (QAction *a : menu->actions()) {
      if (a->menu() != nullptr) walk(a->menu());
      const QString key = shownKey(a);
      if (key.isEmpty()) continue;
      ++shown;
      EXPECT_EQ(keys.count(key) == 1 ? keys[key] : -1, a->data().toInt())
          << "the menu shows " << key.toStdString() << " beside " << a->text().section('\t', 0, 0).toStdString()
          << ", but the key runs another command";
    }
  };
  for (QAction *a : bar->actions())
    if (a->menu() != nullptr) walk(a->menu());
  EXPECT_GE(shown, 10) << "the menus show few keys: is the entries' text still \"Entry\\tKey\"?";

  const QRegularExpression named(kPath);
  const QRegularExpression pathThenKey(kPath + R"( \((?:[^()]*, )?(Ctrl\+[A-Z])\))");
  const QRegularExpression keyThenPath(R"((Ctrl\+[A-Z]) \()" + kPath + R"(\))");
  const QRegularExpression anyKey(R"(\bCtrl\+[A-Z]\b)");
  const QRegularExpression opens(kPath + R"re((?: \(Ctrl\+[A-Z]\))? opens "([^"]+)")re");
  int entries = 0, pairs = 0, titles = 0;
  std::vector<std::pair<QStringList, QString>> windows;
  for (const auto &[file, text] : manualTexts()) {
    for (auto it = named.globalMatch(text); it.hasNext();) {
      const QStringList path = menuPath(it.next(), 1, menus);
      if (path.isEmpty()) continue;
      EXPECT_NE(menuEntry(bar, path), nullptr) << file << " names " << path.join(" > ").toStdString()
                                               << ", which the console's menus do not hold";
      ++entries;
    }
    for (auto it = anyKey.globalMatch(text); it.hasNext();) {
      const QString key = it.next().captured(0);
      EXPECT_EQ(keys.count(key), 1u) << file << " names the key " << key.toStdString() << ", which the console lacks";
    }
    auto checkPair = [&](const QStringList &path, const QString &key) {
      if (path.isEmpty()) return;
      QAction *entry = menuEntry(bar, path);
      if (entry == nullptr) return;  // said above
      ++pairs;
      EXPECT_EQ(keys.count(key) == 1 ? keys[key] : -1, entry->data().toInt())
          << file << " gives " << key.toStdString() << " for " << path.join(" > ").toStdString()
          << ", but the key runs another command";
      EXPECT_EQ(shownKey(entry).toStdString(), key.toStdString())
          << file << " gives " << key.toStdString() << " for " << path.join(" > ").toStdString()
          << ", but the menu shows another key beside it";
    };
    for (auto it = pathThenKey.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      checkPair(menuPath(m, 1, menus), m.captured(4));
    }
    for (auto it = keyThenPath.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      checkPair(menuPath(m, 2, menus), m.captured(1));
    }
    for (auto it = opens.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      const QStringList path = menuPath(m, 1, menus);
      if (!path.isEmpty()) windows.emplace_back(path, m.captured(4));
    }
  }
  EXPECT_GE(entries, 40) << "the pages name few menu entries: is the pattern still right?";
  EXPECT_GE(pairs, 15);

  // The titles: each entry clicked through the menu bar as a person does.
  for (const auto &[path, title] : windows) {
    SCOPED_TRACE(path.join(" > ").toStdString());
    QAction *entry = menuEntry(bar, path);
    if (entry == nullptr) continue;
    QString shown;
    ASSERT_NO_FATAL_FAILURE(openWindow([&] { ASSERT_TRUE(kttest::clickMenuCommand(*frame, entry->data().toInt())); },
                                       [&](QWidget *w) { shown = w->windowTitle(); }, false));
    EXPECT_EQ(shown.toStdString(), title.toStdString()) << path.join(" > ").toStdString() << " opens another title";
    ++titles;
  }
  EXPECT_GE(titles, 8);
}

// The First Run Wizard, as a console started on an empty store shows it of
// itself; photographed, then closed with its Cancel button. Its own process
// (ManualShots' console holds the default definition): the suite steps
// aside when another console was started in this one.
class ManualFirstRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (ManualShots::Started()) return;
    kttest::qtApp();
    root_ = new kttest::TestRoot;  // nothing stored: no workspace yet
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
    app_ = new CKTRsdiApp;
    ASSERT_TRUE(app_->InitInstance({}));
    ASSERT_NE(app_->Frame(), nullptr);
    app_->Frame()->resize(1280, 800);
    app_->Frame()->show();
  }
  static void TearDownTestSuite() {
    if (app_ != nullptr) {
      app_->RequestClose();
      app_->Leave();
      EXPECT_EQ(app_->Frame(), nullptr);
    }
    delete root_;
  }
  void SetUp() override {
    if (ManualShots::Started()) GTEST_SKIP() << "run alone: --gtest_filter=ManualFirstRun.*";
  }

  static kttest::TestRoot *root_;
  static CKTRsdiApp *app_;
};

kttest::TestRoot *ManualFirstRun::root_ = nullptr;
CKTRsdiApp *ManualFirstRun::app_ = nullptr;

TEST_F(ManualFirstRun, TheConsoleOnAnEmptyStoreShowsTheFirstRunWizard) {
  ASSERT_NE(app_, nullptr);
  FirstRunWizard *wizard = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *f = dynamic_cast<FirstRunWizard *>(w); f != nullptr && f->isVisible()) wizard = f;
    return wizard != nullptr;
  }, 60000)) << "the console on an empty store showed no First Run Wizard";
  QPointer<FirstRunWizard> alive(wizard);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard));
  QTest::qWait(300);
  const QImage picture = wizard->grab().toImage();
  EXPECT_EQ(wizard->windowTitle(), "First Run Wizard");
  QTest::mouseClick(wizard->button(QWizard::CancelButton), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive == nullptr || !alive->isVisible(); }, 5000));
  EXPECT_GE(coloursOf(picture), 4u);
  savePicture(picture, "first-run-wizard.png");
}

}  // namespace
}  // namespace console

