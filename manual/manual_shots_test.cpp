// The manual's pictures: the console started as the program starts it (its
// application object, the shipped default definition) opens each window the
// manual describes through its own menu command; each window is
// photographed into the manual's images folder (Help/images beside the
// programs) once it has content, then closed as a person closes it. The
// build runs this program so that `make run` has a manual with its pictures;
// the test suite runs it again and fails where a window shows nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QPointer>
#include <QSaveFile>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "console/shell/help_viewer.h"
#include "console/shell/ktr_app.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "platform/registry.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;

// The manual's images folder.
QString imagesFolder() { return QString(KT_BIN_DIR) + "/Help/images"; }

// How many colours a picture holds (sampled): a window that shows only its
// background holds one or two.
size_t coloursOf(const QImage &image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  return colours.size();
}

// Written whole, then renamed: a reader of the manual never sees half a file.
void savePicture(const QImage &image, const QString &name) {
  ASSERT_TRUE(QDir().mkpath(imagesFolder()));
  QSaveFile file(imagesFolder() + "/" + name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(image.save(&file, "PNG"));
  ASSERT_TRUE(file.commit());
}

// The menu entry at `path` ("Workspace > User Lockdown") of `bar`, by the
// entries' texts without their mnemonic and key; null when there is none.
QAction *menuEntry(QMenuBar *bar, const QStringList &path) {
  QList<QAction *> entries = bar->actions();
  QAction *found = nullptr;
  for (const QString &step : path) {
    found = nullptr;
    for (QAction *a : entries) {
      QString text = a->text().section('\t', 0, 0);
      text.remove('&');
      if (text.trimmed() == step.trimmed()) found = a;
    }
    if (found == nullptr) return nullptr;
    entries = found->menu() != nullptr ? found->menu()->actions() : QList<QAction *>{};
  }
  return found;
}

class ManualShots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kttest::qtApp();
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

  // Runs `command` from the main frame and photographs the window it opens
  // (modal or not) into `name` once it has been shown for a moment, then
  // closes it. Fails when no window comes or the window shows nothing.
  void shoot(int32_t command, const QString &name) {
    CMainFrame *frame = app_->Frame();
    std::set<QWidget *> before;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->isVisible()) before.insert(w);
    QPointer<QWidget> window;
    QImage picture;
    int shownTicks = 0;
    bool done = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (done) return;
      if (window == nullptr) {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal != nullptr && before.count(modal) == 0) window = modal;
        for (QWidget *w : QApplication::topLevelWidgets())
          if (window == nullptr && w->isVisible() && before.count(w) == 0 && qobject_cast<QDialog *>(w) != nullptr) window = w;
        return;
      }
      // Ten ticks shown: the window has laid itself out and filled.
      if (++shownTicks < 10) return;
      picture = window->grab().toImage();
      done = true;
      if (auto *dialog = qobject_cast<QDialog *>(window.data())) {
        dialog->reject();
      } else {
        window->close();
      }
    });
    poll.start();
    frame->Command(command)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000)) << name.toStdString() << ": no window opened";
    poll.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window == nullptr || !window->isVisible(); }, 5000)) << name.toStdString() << " stays open";
    EXPECT_GE(coloursOf(picture), 4u) << name.toStdString() << " shows nothing";
    savePicture(picture, name);
  }

  static kttest::TestRoot *root_;
  static CKTRsdiApp *app_;
};

kttest::TestRoot *ManualShots::root_ = nullptr;
CKTRsdiApp *ManualShots::app_ = nullptr;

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
      {32862, "ping.png"},                   // Tools > Ping
      {32775, "trace-route.png"},            // Tools > Trace Route
      {32776, "network-scanner.png"},        // Tools > Network Scanner
      {32778, "snmp-browser.png"},           // Tools > SNMP Browser
      {32906, "dns-query.png"},              // Tools > DNS Query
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
  viewer->close();
  ASSERT_TRUE(QDir().mkpath(QString(KT_BUILD_DIR) + "/screenshots"));
  EXPECT_TRUE(shot.save(QString(KT_BUILD_DIR) + "/screenshots/manual_start_page.png"));
  // The console's picture is in the page: far more colours than text on white.
  EXPECT_GE(coloursOf(shot), 40u) << "the start page shows no picture";
}

// The limits the manual and the README name stay true: every menu command
// they name ("Workspace > User Lockdown") is a command of the running
// console, and none of them is said to be missing while the console has it.
TEST_F(ManualShots, TheLimitsNameTheConsolesOwnCommands) {
  QMenuBar *bar = app_->Frame()->menuBar();
  ASSERT_NE(bar, nullptr);
  std::vector<QString> menus;
  for (QAction *a : bar->actions()) menus.push_back(a->text().remove('&'));
  // "Menu > Entry" or "Menu > Sub > Entry", each step a run of capitalised words.
  const QRegularExpression named(R"(\b([A-Z][A-Za-z]*) > ([A-Z][A-Za-z/]*(?: [A-Z][A-Za-z/]*)*)(?: > ([A-Z][A-Za-z/]*(?: [A-Z][A-Za-z/]*)*))?)");
  const QRegularExpression missing(R"(not (yet )?built|is missing|say so in a message box)", QRegularExpression::CaseInsensitiveOption);
  int checked = 0;
  for (const char *file : {"/manual/limits.md", "/README.md"}) {
    QFile f(QString(KT_SOURCE_DIR) + file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    QString text = QString::fromUtf8(f.readAll());
    if (std::string(file) == "/README.md") {
      const qsizetype from = text.indexOf("## What the system does not do");
      ASSERT_GE(from, 0);
      const qsizetype to = text.indexOf("\n## ", from + 3);
      text = text.mid(from, to < 0 ? -1 : to - from);
    }
    // One item of the list a paragraph: a claim and the commands it names.
    for (const QString &item : text.split(QRegularExpression(R"(\n(?=- )|\n\n)"))) {
      const QString flat = QString(item).replace('\n', ' ');
      for (auto it = named.globalMatch(flat); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (std::find(menus.begin(), menus.end(), m.captured(1)) == menus.end()) continue;  // not a menu
        QStringList path{m.captured(1), m.captured(2)};
        if (!m.captured(3).isEmpty()) path << m.captured(3);
        QAction *entry = menuEntry(bar, path);
        EXPECT_NE(entry, nullptr) << file << " names " << path.join(" > ").toStdString()
                                  << ", which the console's menus do not hold";
        EXPECT_FALSE(entry != nullptr && missing.match(flat).hasMatch())
            << file << " says " << path.join(" > ").toStdString() << " is missing, but the console has it";
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 3) << "the limits name no menu command";
}

}  // namespace
}  // namespace console

