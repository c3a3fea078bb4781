// How the console looks: the main frame's tool bar buttons and menu entries
// show their images (the icon theme's or our own SVG drawing), each meaning
// its own picture. Screenshots of the frame and its menus go to the build
// folder and are probed at the buttons' pixels. The program runs this at
// scale factor 1 and again at 2 (QT_SCALE_FACTOR).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QDir>
#include <QImage>
#include <QDockWidget>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QPainter>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "console/elements/element_menu.h"
#include "console/helpers/edit_lock.h"
#include "console/shell/command_images.h"
#include "console/shell/element_context_menu.h"
#include "console/shell/frame_commands.h"
#include "console/shell/help_viewer.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/status_pane_bar.h"
#include "console/shell/view_neighbours.h"
#include "console/tools/tool_grids.h"
#include "console/widgets/status_animation.h"
#include "images/images.h"
#include "platform/registry.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/recording_neighbours.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;

// The scale factor this program runs at, set before the application exists.
const bool kScaleSet = [] {
  setenv("QT_SCALE_FACTOR", std::to_string(KT_LOOKS_SCALE).c_str(), 1);
  return true;
}();

QString shotName(const QString &what) {
  return QString("%1/looks_%2_x%3.png").arg(KT_SCREENSHOT_DIR, what).arg(qRound(qApp->devicePixelRatio()));
}

std::string sourceText(const ImageSource &s) {
  return std::string(s.Theme) + "|" + std::string(s.Fallback) + "|" + std::string(s.Own);
}

// Where `icon` (as the style draws it for `mode`) lies inside `area` of
// `shot`: the icon laid over the area's own background (its colour just left
// of the place tried, row by row) must be on the screenshot, every pixel the
// icon covers within a small colour difference. Returns whether a place was
// found.
bool drawnIn(const QImage &shot, QRect area, const QIcon &icon, QSize size, QIcon::Mode mode) {
  const qreal dpr = shot.devicePixelRatio();
  QImage expected = icon.pixmap(size, dpr, mode).toImage().convertToFormat(QImage::Format_ARGB32);
  if (expected.isNull()) return false;
  const QRect device(QPoint(qRound(area.x() * dpr), qRound(area.y() * dpr)),
                     QSize(qRound(area.width() * dpr), qRound(area.height() * dpr)));
  int covered = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x) covered += qAlpha(expected.pixel(x, y)) >= 128 ? 1 : 0;
  if (covered < 8) return false;  // too little drawn to tell
  auto blend = [](int e, int b, int a) { return (e * a + b * (255 - a)) / 255; };
  for (int oy = device.top(); oy + expected.height() <= device.bottom() + 1; ++oy)
    for (int ox = device.left(); ox + expected.width() <= device.right() + 1; ++ox) {
      bool match = true;
      for (int y = 0; y < expected.height() && match; ++y) {
        const QRgb bg = shot.pixel(std::max(device.left(), ox - 1), oy + y);
        for (int x = 0; x < expected.width() && match; ++x) {
          const QRgb e = expected.pixel(x, y);
          const int a = qAlpha(e);
          if (a == 0) continue;
          const QRgb s = shot.pixel(ox + x, oy + y);
          match = std::abs(blend(qRed(e), qRed(bg), a) - qRed(s)) + std::abs(blend(qGreen(e), qGreen(bg), a) - qGreen(s)) +
                      std::abs(blend(qBlue(e), qBlue(bg), a) - qBlue(s)) <=
                  30;
        }
      }
      if (match) return true;
    }
  return false;
}

// The pixels of an icon as drawn at the bars' size.
QImage pixelsOf(const QIcon &icon, QSize size) {
  return icon.pixmap(size, qApp->devicePixelRatio()).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Records the addresses the desktop is asked to open.
class LooksTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    EditLockFlags = 0;
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
    QDir().mkpath(KT_SCREENSHOT_DIR);
  }
  void TearDown() override {
    console::CloseMainFrame(frame_);
    config::Model().Workspaces = {};
  }
  CMainFrame *makeFrame() {
    frame_ = std::make_unique<CMainFrame>(new CKTRsdiView(neighbours_), "KeltraneLooks");
    return frame_.get();
  }
  // The frame with its view started on the default monitoring definition
  // (the one `make run` loads): the workspace "This computer" with its graphs.
  CMainFrame *showDefaultDefinition() {
    const std::string load = std::string(KT_BIN_DIR) + "/default_layout load " + KT_SOURCE_DIR + "/examples/default.ktd";
    EXPECT_EQ(std::system(load.c_str()), 0) << load;
    CMainFrame *frame = makeFrame();
    frame->resize(1400, 800);
    frame->show();
    EXPECT_TRUE(QTest::qWaitFor([frame] { return frame->View()->Started() && !frame->View()->Busy(); }, 60000));
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    return frame;
  }
  kttest::TestRoot root_;
  kttest::RecordingNeighbours neighbours_;
  std::unique_ptr<CMainFrame> frame_;
};

// The suite is named by the scale factor it runs at (one program for each).
#define KT_CAT2(a, b) a##b
#define KT_CAT(a, b) KT_CAT2(a, b)
#define LOOKS_SUITE KT_CAT(LooksAtScale, KT_LOOKS_SCALE)
using LOOKS_SUITE = LooksTestBase;

// Every button of the thirteen bars and every menu entry with an image has a
// source: a theme name the theme answers, or our own drawing; one meaning,
// one image, and two meanings never share a picture.
TEST_F(LOOKS_SUITE, EveryButtonAndMenuImageComesFromTheThemeOrOurOwnDrawing) {
  std::set<int32_t> commands;
  for (const cmd::ToolBarSpec &bar : cmd::ToolBars())
    for (int32_t id : bar.Buttons)
      if (id > 0) commands.insert(id);
  std::function<void(std::span<const cmd::MenuItem>)> walk = [&](std::span<const cmd::MenuItem> items) {
    for (const cmd::MenuItem &item : items) {
      if (item.Command != 0 && cmd::HasMenuIcon(item.Command)) commands.insert(item.Command);
      walk(item.Children);
    }
  };
  walk(cmd::MainMenu());
  ASSERT_GT(commands.size(), 100u);

  const QSize size(16, 15);
  std::map<std::string, QImage> pictureOf;  // by meaning
  for (int32_t id : commands) {
    SCOPED_TRACE(id);
    const ImageSource source = CommandImageSource(id);
    ASSERT_FALSE(source.Theme.empty() && source.Own.empty()) << "no image for the command";
    const QString themed = images::ThemeNameFound({source.Theme, source.Fallback});
    if (themed.isEmpty()) {
      EXPECT_TRUE(images::HasOwn(source.Own)) << "neither the theme nor our images have " << sourceText(source);
    }
    const QIcon icon = CommandImage(id);
    ASSERT_FALSE(icon.isNull());
    const QImage picture = pixelsOf(icon, size);
    ASSERT_FALSE(picture.isNull());
    const auto [it, added] = pictureOf.emplace(sourceText(source), picture);
    if (!added) {
      EXPECT_EQ(it->second, picture) << "one meaning, one image";
    }
  }
  // Two meanings, two pictures.
  for (auto a = pictureOf.begin(); a != pictureOf.end(); ++a)
    for (auto b = std::next(a); b != pictureOf.end(); ++b) EXPECT_NE(a->second, b->second) << a->first << " and " << b->first;
  // The theme answers the common names (the fallback theme is installed).
  EXPECT_FALSE(images::ThemeNameFound({"document-open"}).isEmpty());
  EXPECT_FALSE(images::ThemeNameFound({"edit-undo"}).isEmpty());
}

// The frame as a person sees it: every bar shown, each button's picture is
// its command's image, drawn at the button (probed on the screenshot).
TEST_F(LOOKS_SUITE, ToolBarButtonsShowTheirImagesOnTheScreenshot) {
  CMainFrame *frame = makeFrame();
  frame->resize(2600, 700);
  for (const cmd::ToolBarSpec &spec : cmd::ToolBars()) frame->ToolBar(spec.ResourceId)->show();
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // The states the picture shows (the frame's update timer may change them later).
  std::map<int32_t, bool> enabled;
  for (const cmd::ToolBarSpec &spec : cmd::ToolBars())
    for (int32_t id : spec.Buttons)
      if (id > 0) enabled[id] = frame->Command(id)->isEnabled();
  const QImage shot = frame->grab().toImage();
  ASSERT_TRUE(shot.save(shotName("main_frame")));

  int probed = 0;
  for (const cmd::ToolBarSpec &spec : cmd::ToolBars()) {
    QToolBar *bar = frame->ToolBar(spec.ResourceId);
    std::vector<QImage> pictures;
    for (int32_t id : spec.Buttons) {
      if (id <= 0 || id == cmd::HiddenWorkspaceButton) continue;
      SCOPED_TRACE(id);
      QAction *action = frame->Command(id);
      ASSERT_NE(action, nullptr);
      auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action));
      ASSERT_NE(button, nullptr);
      ASSERT_TRUE(button->isVisible());
      const QRect area(button->mapTo(frame, QPoint(0, 0)), button->size());
      const QIcon::Mode mode = enabled[id] ? QIcon::Normal : QIcon::Disabled;
      const bool drawn = drawnIn(shot, area, action->icon(), bar->iconSize(), mode);
      EXPECT_TRUE(drawn) << "the button does not show its image: " << action->toolTip().toStdString() << " at "
                         << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
      if (!drawn) {  // what was expected beside what the button shows, for a person to compare
        action->icon().pixmap(bar->iconSize(), shot.devicePixelRatio(), mode).save(shotName(QString("expected_%1").arg(id)));
        button->grab().save(shotName(QString("button_%1").arg(id)));
      }
      const QImage picture = pixelsOf(action->icon(), bar->iconSize());
      for (const QImage &other : pictures) EXPECT_NE(picture, other) << "two buttons of one bar look alike";
      pictures.push_back(picture);
      ++probed;
    }
  }
  EXPECT_GE(probed, 60);
}

// Each top menu, opened: its entries with images show them.
TEST_F(LOOKS_SUITE, MenuEntriesShowTheirImages) {
  CMainFrame *frame = makeFrame();
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  int probed = 0;
  for (int index : {0, 1, 2, 4, 5}) {  // File, Workspace, Edit, Aquirer, Tools
    std::unique_ptr<QMenu> menu(frame->BuildMenu(index));
    ASSERT_NE(menu, nullptr);
    menu->popup(frame->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QImage shot = menu->grab().toImage();
    ASSERT_TRUE(shot.save(shotName(QString("menu%1").arg(index))));
    const int iconSize = menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu.get());
    for (QAction *a : menu->actions()) {
      if (a->isSeparator() || a->menu() != nullptr || !cmd::HasMenuIcon(a->data().toInt())) continue;
      SCOPED_TRACE(a->text().toStdString());
      ASSERT_FALSE(a->icon().isNull());
      const QIcon::Mode mode = a->isEnabled() ? QIcon::Normal : QIcon::Disabled;
      EXPECT_TRUE(drawnIn(shot, menu->actionGeometry(a), a->icon(), QSize(iconSize, iconSize), mode));
      ++probed;
    }
    menu->hide();
  }
  EXPECT_GE(probed, 20);
}

// The manual's screenshots, taken from the real windows into the programs'
// folder's Help/images (the manual's pages show them): the main frame with
// the default workspace, and the File menu.
TEST_F(LOOKS_SUITE, ManualScreenshots) {
  CMainFrame *frame = showDefaultDefinition();
  const QImage shot = frame->grab().toImage();
  ASSERT_TRUE(shot.save(shotName("workspace")));
  // The default workspace is on the picture: its tab and a page that is not the frame's background.
  ASSERT_GE(frame->View()->Tabs()->count(), 1);
  EXPECT_EQ(frame->View()->Tabs()->tabText(0).toStdString(), "This computer");
  CWorkspace *canvas = frame->View()->Canvas(0);
  ASSERT_NE(canvas, nullptr);
  std::set<QRgb> colours;
  const QRect page(canvas->mapTo(frame, QPoint(0, 0)), canvas->size());
  for (int y = page.top(); y < page.bottom(); y += 7)
    for (int x = page.left(); x < page.right(); x += 7) colours.insert(shot.pixel(qRound(x * shot.devicePixelRatio()), qRound(y * shot.devicePixelRatio())));
  EXPECT_GE(colours.size(), 4u) << "the workspace's page shows nothing";
}

// Help > Help Manual: the desktop's browser where xdg-open takes the page
// (a stand-in xdg-open on the PATH records it and ends with 0); where it says
// there is no browser (exit status 3, what xdg-open ends with on a desktop
// without one) or there is no xdg-open at all, the manual's start page in the
// console's own window, its pictures loaded and its links leading on.
TEST_F(LOOKS_SUITE, HelpManualShowsInTheBrowserOrElseInTheConsolesOwnWindow) {
  CMainFrame *frame = showDefaultDefinition();
  const std::string manual = std::string(KT_BIN_DIR) + "/Help/Keltrane.html";
  ASSERT_TRUE(QFileInfo(QString::fromStdString(manual)).isReadable()) << "the manual is not installed";
  const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  struct Case {
    const char *name;
    int xdgOpenStatus;  // -1: no xdg-open on the PATH
    bool ownWindow;
    int seconds = 0;  // how long xdg-open takes to say so (a loaded machine)
  } cases[] = {{"browser", 0, false},
               {"no_browser", 3, true},
               {"no_xdg_open", -1, true},
               // Longer than a browser is given to show up: "no browser" is
               // still known to have shown nothing.
               {"no_browser_slowly", 3, true, 11}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString bin = folder.filePath(c.name);
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString record = bin + "/opened";
    if (c.xdgOpenStatus >= 0) {
      QFile script(bin + "/xdg-open");
      ASSERT_TRUE(script.open(QIODevice::WriteOnly));
      script.write(QString("#!/bin/sh\n/bin/sleep %3\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n")
                       .arg(record)
                       .arg(c.xdgOpenStatus)
                       .arg(c.seconds)
                       .toUtf8());
      script.close();
      script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    setenv("PATH", bin.toUtf8().constData(), 1);
    delete HelpViewer::Of(frame->View());
    ASSERT_TRUE(kttest::clickMenuCommand(*frame, 32951));  // Help > Help Manual
    if (c.xdgOpenStatus >= 0) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(record).size() > 0; }, 10000 + c.seconds * 1000))
          << "xdg-open was not asked";
      QFile opened(record);
      ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
      EXPECT_EQ(opened.readAll().toStdString(), manual + "\n");
      // Its outcome has arrived once the process is gone.
      EXPECT_TRUE(QTest::qWaitFor([] { return qApp->findChildren<QProcess *>().isEmpty(); }, 10000));
    }
    HelpViewer *viewer = nullptr;
    if (!c.ownWindow) {
      for (int i = 0; i < 10; ++i) QApplication::processEvents();
      EXPECT_EQ(HelpViewer::Of(frame->View()), nullptr) << "the browser showed it; no window of ours";
      continue;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] {
      viewer = HelpViewer::Of(frame->View());
      return viewer != nullptr && viewer->isVisible();
    }, 10000));
    QTextBrowser *page = viewer->Browser();
    EXPECT_EQ(page->source(), QUrl::fromLocalFile(QString::fromStdString(manual)));
    EXPECT_EQ(viewer->windowTitle(), "Getting started - Keltrane");
    EXPECT_TRUE(page->toPlainText().contains("make run"));
    // The page's picture is loaded from beside the page.
    const QVariant picture = page->document()->resource(QTextDocument::ImageResource, QUrl("images/main-frame.png"));
    bool loaded = false;
    if (picture.typeId() == QMetaType::QImage) loaded = !picture.value<QImage>().isNull();
    if (picture.typeId() == QMetaType::QPixmap) loaded = !picture.value<QPixmap>().isNull();
    if (picture.typeId() == QMetaType::QByteArray) loaded = !QImage::fromData(picture.toByteArray()).isNull();
    EXPECT_TRUE(loaded) << "the start page's picture is not loaded";
    QTest::qWait(50);
    viewer->grab().save(shotName(QString("help_viewer_%1").arg(c.name)));
    // The page opens on its own heading, not on the list of pages: the
    // first text at the window's top is the page's title.
    const QTextCursor top = page->cursorForPosition(QPoint(20, 20));
    EXPECT_EQ(top.block().text().trimmed(), "Getting started") << top.block().text().toStdString();
    EXPECT_LT(page->document()->toPlainText().indexOf("Getting started"),
              page->document()->toPlainText().indexOf("Keltrane manual"));
    // A link of the list of pages after it, followed as a person does with
    // the keys: from the end, Shift+Tab back to the "Workspaces" entry, Return.
    page->setFocus();
    QTest::keyClick(page, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 40 && page->textCursor().charFormat().anchorHref() != "workspaces.html"; ++i)
      QTest::keyClick(page, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(page->textCursor().charFormat().anchorHref(), "workspaces.html");
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->source().fileName() == "workspaces.html"; }, 5000))
        << page->source().toString().toStdString();
    EXPECT_NE(viewer->windowTitle(), "Getting started - Keltrane");
    viewer->close();
  }
  setenv("PATH", oldPath.c_str(), 1);
}

// A device's menu: the entries with a meaning show its image (the theme's or
// ours), each its own.
TEST_F(LOOKS_SUITE, ElementMenuEntriesShowTheirImages) {
  config::ConsoleModel model;
  config::WorkspaceEntry shown;
  shown.Number = 1;
  model.Workspaces.Entries.push_back(shown);
  model.Workspaces.ShownNumber = 1;
  config::NewElementTexts texts;
  texts.IP = "127.0.0.1";
  config::ElementDefaults defaults;
  defaults.Workspace = 1;
  const int32_t device = model.Elements.AddElement(config::kElementDevice, {10, 10, 50, 50}, texts, 0, defaults);
  model.Elements.CommitElement(device, 1);
  const std::vector<elements::ElementMenuEntry> entries = elements::ElementMenuEntries(model, device, {});
  int withImages = 0;
  for (const auto &e : entries) withImages += !e.IsSeparator() && !ElementMenuImage(e.Command).isNull() ? 1 : 0;
  ASSERT_GE(withImages, 6);
  std::unique_ptr<QMenu> menu(BuildElementContextMenu(entries, {}, nullptr));
  menu->popup(QPoint(40, 40));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QImage shot = menu->grab().toImage();
  ASSERT_TRUE(shot.save(shotName("element_menu")));
  const int iconSize = menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu.get());
  std::map<QString, QImage> pictures;
  for (QAction *a : menu->actions()) {
    if (a->isSeparator() || a->icon().isNull()) continue;
    SCOPED_TRACE(a->text().toStdString());
    const QIcon::Mode mode = a->isEnabled() ? QIcon::Normal : QIcon::Disabled;
    EXPECT_TRUE(drawnIn(shot, menu->actionGeometry(a), a->icon(), QSize(iconSize, iconSize), mode));
    pictures.emplace(a->text(), pixelsOf(a->icon(), QSize(16, 16)));
  }
  for (auto x = pictures.begin(); x != pictures.end(); ++x)
    for (auto y = std::next(x); y != pictures.end(); ++y) {
      // Entries of one meaning (a tracker's Add, Edit and Delete) share their picture.
      const bool sameMeaning = x->first.contains("Tracker") && y->first.contains("Tracker");
      if (!sameMeaning) {
        EXPECT_NE(x->second, y->second) << x->first.toStdString() << " and " << y->first.toStdString();
      }
    }
  menu->hide();
}

// Whether `area` of `shot` holds text or lines that stand out from its
// background (its most common colour): some pixel differs from it in
// lightness by at least `least` (0-255).
bool readableIn(const QImage &shot, QRect area, int least) {
  const qreal dpr = shot.devicePixelRatio();
  const QRect device(QPoint(qRound(area.x() * dpr), qRound(area.y() * dpr)),
                     QSize(qRound(area.width() * dpr), qRound(area.height() * dpr)));
  std::map<QRgb, int> count;
  for (int y = device.top(); y <= device.bottom(); ++y)
    for (int x = device.left(); x <= device.right(); ++x) ++count[shot.pixel(x, y)];
  if (count.empty()) return false;
  const QRgb bg = std::max_element(count.begin(), count.end(), [](const auto &a, const auto &b) {
                    return a.second < b.second;
                  })->first;
  int most = 0;
  for (const auto &[colour, n] : count) most = std::max(most, std::abs(qGray(colour) - qGray(bg)));
  return most >= least;
}

// A dark and a high-contrast desktop: the frame takes its colours from the
// palette, so the menu bar, the tool bars' images, the side bar's header, the
// bars' titles and the status bar stay readable.
TEST_F(LOOKS_SUITE, DarkAndHighContrastDesktopsLeaveTheFrameReadable) {
  struct Scheme {
    const char *name;
    QColor window, text, base, button, highlight, highlightedText;
  } schemes[] = {
      {"dark", QColor(0x2b, 0x2b, 0x2b), QColor(0xee, 0xee, 0xee), QColor(0x1e, 0x1e, 0x1e), QColor(0x35, 0x35, 0x35),
       QColor(0x3d, 0x7a, 0xd6), Qt::white},
      {"high_contrast", Qt::black, Qt::white, Qt::black, Qt::black, QColor(0xff, 0xff, 0x00), Qt::black},
  };
  const QPalette original = QApplication::palette();
  for (const Scheme &scheme : schemes) {
    SCOPED_TRACE(scheme.name);
    QPalette palette;
    palette.setColor(QPalette::Window, scheme.window);
    palette.setColor(QPalette::WindowText, scheme.text);
    palette.setColor(QPalette::Base, scheme.base);
    palette.setColor(QPalette::AlternateBase, scheme.window);
    palette.setColor(QPalette::Text, scheme.text);
    palette.setColor(QPalette::Button, scheme.button);
    palette.setColor(QPalette::ButtonText, scheme.text);
    palette.setColor(QPalette::Highlight, scheme.highlight);
    palette.setColor(QPalette::HighlightedText, scheme.highlightedText);
    palette.setColor(QPalette::ToolTipBase, scheme.base);
    palette.setColor(QPalette::ToolTipText, scheme.text);
    QApplication::setPalette(palette);
    CMainFrame *frame = makeFrame();
    frame->resize(1400, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    frame->StatusBar()->SetText("Ready");
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QImage shot = frame->grab().toImage();
    ASSERT_TRUE(shot.save(shotName(QString("frame_%1").arg(scheme.name))));
    const int least = 110;
    // Every top menu's title.
    for (QAction *menu : frame->menuBar()->actions()) {
      const QRect area(frame->menuBar()->mapTo(frame, frame->menuBar()->actionGeometry(menu).topLeft()),
                       frame->menuBar()->actionGeometry(menu).size());
      EXPECT_TRUE(readableIn(shot, area, least)) << menu->text().toStdString();
    }
    // The side bar's title and its grid's header, the bottom bar's title, the status text.
    QDockWidget *side = frame->SideBar();
    EXPECT_TRUE(readableIn(shot, QRect(side->mapTo(frame, QPoint(0, 0)), QSize(side->width(), 20)), least));
    QHeaderView *header = nullptr;  // the first shown one (the items tree has none)
    for (QHeaderView *h : side->findChildren<QHeaderView *>())
      if (header == nullptr && h->isVisible()) header = h;
    if (header != nullptr) {
      EXPECT_TRUE(readableIn(shot, QRect(header->mapTo(frame, QPoint(0, 0)), header->size()), least));
    }
    QDockWidget *bottom = frame->BottomBar();
    EXPECT_TRUE(readableIn(shot, QRect(bottom->mapTo(frame, QPoint(0, 0)), QSize(bottom->width() / 3, 20)), least));
    QStatusBar *status = frame->StatusBar();
    EXPECT_TRUE(readableIn(shot, QRect(status->mapTo(frame, QPoint(0, 0)), QSize(120, status->height())), least));
    // The File tool bar's New button: its image stands out from the bar.
    QToolBar *file = frame->ToolBar(266);
    QWidget *button = file->widgetForAction(frame->Command(32977));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(readableIn(shot, QRect(button->mapTo(frame, QPoint(0, 0)), button->size()), 60));
    console::CloseMainFrame(frame_);
  }
  QApplication::setPalette(original);
}

// The network tools' trees: each row kind shows its own picture, and a
// finished ping job shows its picture on the grid (a screenshot, probed).
TEST_F(LOOKS_SUITE, ToolTreesShowTheirRowImages) {
  tools::CPingGrid ping(nullptr);
  tools::CScanGrid scan(nullptr);
  tools::CTraceGrid trace(nullptr);
  struct Grid {
    CSuperGridCtrl *grid;
    int count;
    std::set<std::pair<int, int>> alike;  // indexes of one meaning
  } grids[] = {{&ping, 4, {{0, 1}}}, {&scan, 4, {}}, {&trace, 5, {}}};
  for (const Grid &g : grids) {
    for (int i = 0; i < g.count; ++i) {
      ASSERT_FALSE(g.grid->ImageAt(i).isNull()) << i;
      for (int j = i + 1; j < g.count; ++j)
        if (!g.alike.count({i, j})) {
          EXPECT_NE(g.grid->ImageAt(i).toImage(), g.grid->ImageAt(j).toImage()) << i << " and " << j;
        }
    }
  }
  CSuperGridCtrl::CTreeItem *job = nullptr, *attempt = nullptr;
  tools::ReplyStats stats;
  ping.UpdateJobRow(job, "localhost", "127.0.0.1", 1, stats, 64, "", 3);
  ping.UpdateAttemptRow(job, attempt, 1, "127.0.0.1", 1, "Reply");
  ping.resize(600, 200);
  ping.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ping));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QImage shot = ping.grab().toImage();
  ASSERT_TRUE(shot.save(shotName("ping_tree")));
  const QRect column(0, 0, 80, ping.height());
  EXPECT_TRUE(drawnIn(shot, column, QIcon(ping.ImageAt(3)), QSize(16, 16), QIcon::Normal)) << "the finished job";
}

// The status bar's animation pane of long operations: a small mark that
// moves along its 16-pixel pane in the palette's highlight colour (no busy
// bar), stepping to and fro.
TEST_F(LOOKS_SUITE, StatusBarAnimationIsAMovingMark) {
  CMainFrame *frame = showDefaultDefinition();
  frame->View()->ShowAnimationPane(1);
  StatusPaneBar *bar = frame->StatusBar();
  auto *animation = dynamic_cast<StatusAnimation *>(bar->PaneControl(17698));
  ASSERT_NE(animation, nullptr) << "the animation pane is not the moving mark";
  EXPECT_TRUE(animation->isVisible());
  EXPECT_TRUE(animation->Playing());
  EXPECT_EQ(animation->width(), 16);
  const QColor highlight = animation->palette().color(QPalette::Highlight);
  // The mark's middle column on a picture of the pane.
  auto markAt = [&](const QImage &image) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == highlight) {
          sum += x;
          ++count;
        }
    return count > 0 ? sum / count / image.devicePixelRatio() : -1.0;
  };
  animation->Step();
  while (animation->Frame() != 0) animation->Step();  // at the left end, turning right
  std::vector<double> places;
  for (int i = 0; i < StatusAnimation::Frames(); ++i) {
    QImage image = animation->grab().toImage();
    if (i == 0) image.save(shotName("status_animation"));
    places.push_back(markAt(image));
    animation->Step();
  }
  for (size_t i = 0; i < places.size(); ++i) ASSERT_GE(places[i], 0) << "frame " << i << " shows no mark";
  for (size_t i = 1; i < places.size(); ++i) EXPECT_GT(places[i], places[i - 1]) << "frame " << i;
  EXPECT_GE(places.back() - places.front(), 6.0);
  // At the right end it turns back.
  const double last = markAt(animation->grab().toImage());
  EXPECT_LT(last, places.back());
  frame->View()->RemoveStatusPane(1);
  EXPECT_EQ(bar->PaneIndex(17698), -1);
}

}  // namespace
}  // namespace console

