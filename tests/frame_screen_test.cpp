// The console's main frame on screens of the sizes people use (the offscreen
// platform's screen set by a configuration file, one screen per test
// process): every tool bar shows every button whole, with no extension
// button, at the frame's normal size, maximised, with the Text tool bar
// shown and after a restart; the Text tool bar's colour menu opened by a
// click on its picker keeps "More Colors..." on the screen, where the bar
// stands near the screen's bottom edge too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "console/shell/main_frame.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"

namespace {

constexpr int32_t kInsertText = 32957, kTextToolBarCommand = 34099, kTextBar = 335;

std::string rectText(const QRect &r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// A screen's size, printed as "<width>x<height>" in the tests' names.
struct Screen {
  int Width, Height;
};
void PrintTo(const Screen &s, std::ostream *out) { *out << s.Width << "x" << s.Height; }
std::string screenName(const ::testing::TestParamInfo<Screen> &info) {
  return "Screen" + std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height);
}

class FrameOnScreen : public kttest::ConsoleFrameTest, public ::testing::WithParamInterface<Screen> {
 protected:
  // The platform's screen is made before the application, from a
  // configuration file of the offscreen platform (one of this process's
  // own: cases run side by side, and one must never read another's half
  // written file).
  void SetUp() override {
    const QSize screen(GetParam().Width, GetParam().Height);
    const QString config = QStringLiteral(KT_SCREENSHOT_DIR "/offscreen-%1x%2-%3.json")
                               .arg(screen.width())
                               .arg(screen.height())
                               .arg(::getpid());
    QDir().mkpath(KT_SCREENSHOT_DIR);
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                              "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(screen.width())
                   .arg(screen.height())
                   .toUtf8());
    file.close();
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8().constData(), 1);
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::qtApp();
    QFile::remove(config);  // read by the platform as the application starts
    ASSERT_EQ(QApplication::primaryScreen()->geometry().size(), screen);
    ASSERT_NO_FATAL_FAILURE(kttest::LoadDefaultDefinition());
  }
  QString shotName(const QString &what) const {
    return QStringLiteral(KT_SCREENSHOT_DIR "/frame_%1x%2_%3.png")
        .arg(GetParam().Width)
        .arg(GetParam().Height)
        .arg(what);
  }
  void maximise() {
    frame_->showMaximized();
    const QSize room = frame_->screen()->availableGeometry().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame_->frameGeometry().size() == room; }, 10000))
        << rectText(frame_->frameGeometry());
  }
  // Every shown tool bar of the frame: no extension button, every button and
  // control shown, inside the frame and painted (more than one colour in the
  // frame's picture where it stands).
  void expectEveryButtonWhole(const QString &when) {
    SCOPED_TRACE(when.toStdString());
    QTest::qWait(100);
    const QImage shot = frame_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(shotName(when));
    int bars = 0;
    for (QToolBar *bar : frame_->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
      if (!bar->isVisible()) continue;
      ++bars;
      const std::string name = bar->windowTitle().toStdString();
      auto *extension = bar->findChild<QToolButton *>("qt_toolbar_ext_button");
      EXPECT_TRUE(extension == nullptr || !extension->isVisible()) << name << " shows its extension button";
      for (QAction *action : bar->actions()) {
        if (action->isSeparator() || !action->isVisible()) continue;
        const std::string what = name + ": " + action->toolTip().toStdString() + action->objectName().toStdString();
        QWidget *button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr) << what;
        EXPECT_TRUE(button->isVisible()) << what << " hidden";
        if (!button->isVisible()) continue;
        const QRect at(button->mapTo(frame_.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(frame_->rect().contains(at)) << what << " at " << rectText(at) << " in "
                                                 << rectText(frame_->rect());
        QSet<QRgb> colours;
        for (int y = at.top(); y <= at.bottom() && y < shot.height(); ++y)
          for (int x = at.left(); x <= at.right() && x < shot.width(); ++x) colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 1) << what << " not painted";
      }
    }
    EXPECT_GE(bars, 10);
  }
};

class ToolBarsOnScreen : public FrameOnScreen {};
class ColourMenuOnScreen : public FrameOnScreen {};

// The console's frame at its normal size and maximised, without and with
// the Text tool bar: every button of every bar whole and no "»".
TEST_P(ToolBarsOnScreen, EveryButtonShowsWholeWithoutAnExtensionButton) {
  ASSERT_NO_FATAL_FAILURE(openFrame(1024, 720));
  expectEveryButtonWhole("normal");
  ASSERT_NO_FATAL_FAILURE(maximise());
  expectEveryButtonWhole("maximised");
  // View > Text ToolBar hides the Text tool bar, shown from the start, and
  // shows it again.
  QToolBar *text = frame_->ToolBar(kTextBar);
  ASSERT_TRUE(text->isVisible());
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kTextToolBarCommand));
  ASSERT_TRUE(QTest::qWaitFor([text] { return !text->isVisible(); }, 5000));
  expectEveryButtonWhole("maximised_without_text_bar");
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kTextToolBarCommand));
  ASSERT_TRUE(QTest::qWaitFor([text] { return text->isVisible(); }, 5000));
  expectEveryButtonWhole("maximised_text_bar_again");
  frame_->showNormal();
  ASSERT_TRUE(QTest::qWaitFor([this] { return frame_->width() < frame_->screen()->availableGeometry().width(); }, 10000));
  expectEveryButtonWhole("normal_text_bar");
}

// Opens the Text tool bar's colour menu with a click on its picker, checks
// that the menu and its "More Colors..." lie on the screen, at the picker,
// and clicks that entry: the colour dialog opens (and is cancelled).
void openColourMenu(console::CMainFrame &frame, const QString &shot) {
  QToolBar *bar = frame.ToolBar(kTextBar);
  auto *picker = bar->findChild<QToolButton *>("Control17458");
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([picker] { return picker->isVisible() && picker->isEnabled(); }, 5000));
  const QRect screen = picker->screen()->availableGeometry();
  bool menuSeen = false, dialogSeen = false;
  QRect menuAt, moreAt;
  QTimer dialogHand;
  QObject::connect(&dialogHand, &QTimer::timeout, [&] {
    if (auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
      dialogSeen = true;
      dialog->reject();
    }
  });
  QTimer menuHand;
  QObject::connect(&menuHand, &QTimer::timeout, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) return;
    menuHand.stop();
    menuSeen = true;
    QAction *more = nullptr;
    for (QAction *a : menu->actions())
      if (a->text() == "More Colors...") more = a;
    if (more == nullptr) {
      menu->close();
      return;
    }
    menuAt = menu->frameGeometry();
    moreAt = QRect(menu->mapToGlobal(menu->actionGeometry(more).topLeft()), menu->actionGeometry(more).size());
    menu->grab().save(shot);
    dialogHand.start(10);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(more).center());
  });
  menuHand.start(10);
  QTest::mouseClick(picker, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialogSeen; }, 5000));
  menuHand.stop();
  dialogHand.stop();
  ASSERT_TRUE(menuSeen);
  EXPECT_TRUE(screen.contains(menuAt)) << rectText(menuAt) << " on " << rectText(screen);
  EXPECT_TRUE(screen.contains(moreAt)) << rectText(moreAt) << " on " << rectText(screen);
  // At its picker: beside it, below or above (or to a side of a bar docked
  // upright).
  const QRect pickerAt(picker->mapToGlobal(QPoint(0, 0)), picker->size());
  EXPECT_TRUE(pickerAt.adjusted(-3, -3, 3, 3).intersects(menuAt)) << rectText(menuAt) << " from "
                                                                   << rectText(pickerAt);
}

// A text being edited on the maximised frame (Edit > Insert > Text, a click
// on the workspace, a click into the new text); the picker clicked where
// the Text tool bar stands, then with the bar docked at the frame's bottom
// (its picker near the screen's bottom edge), left and right, as an
// operator may have left it.
TEST_P(ColourMenuOnScreen, MoreColorsLiesOnTheScreenWhereverThePickerStands) {
  ASSERT_NO_FATAL_FAILURE(openFrame(1024, 720));
  ASSERT_NO_FATAL_FAILURE(maximise());
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kInsertText));
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->InsertMode(); }, 5000));
  const QPoint at(40, 40);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->InsertMode(); }, 5000));
  QTest::qWait(100);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, at + QPoint(20, 10));
  ASSERT_TRUE(QTest::qWaitFor([] { return CHtmlEditor::Current() != nullptr; }, 5000));
  openColourMenu(*frame_, shotName("colour_menu_top"));
  QToolBar *bar = frame_->ToolBar(kTextBar);
  // Each place with the test that the bar's layout has put it there (the
  // frame lays its bars out a moment later).
  const QRect inside = frame_->rect();
  const std::tuple<Qt::ToolBarArea, const char *, std::function<bool(QPoint)>> places[] = {
      {Qt::BottomToolBarArea, "bottom", [inside](QPoint at) { return at.y() > inside.height() * 3 / 4; }},
      {Qt::LeftToolBarArea, "left", [inside](QPoint at) { return at.x() < inside.width() / 4; }},
      {Qt::RightToolBarArea, "right", [inside](QPoint at) { return at.x() > inside.width() * 3 / 4; }}};
  for (const auto &[area, name, there] : places) {
    SCOPED_TRACE(name);
    frame_->addToolBar(area, bar);
    ASSERT_TRUE(QTest::qWaitFor([&, there = there] { return there(bar->mapTo(frame_.get(), QPoint(0, 0))); }, 5000));
    openColourMenu(*frame_, shotName(QStringLiteral("colour_menu_") + name));
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ToolBarsOnScreen, ::testing::Values(Screen{1280, 800}, Screen{1600, 1000}),
                         screenName);
INSTANTIATE_TEST_SUITE_P(Screens, ColourMenuOnScreen, ::testing::Values(Screen{1600, 1000}, Screen{1024, 768}),
                         screenName);

}  // namespace
