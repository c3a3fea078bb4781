// The first-run wizard's choices as the view receives them, and the wide
// drop-down combo box on and near the monitor's edge.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QWizard>

#include <vector>

#include "console/config/app_settings.h"
#include "console/dialogs/first_run_wizard.h"
#include "console/dialogs/host_shortcuts.h"
#include "console/helpers/edit_lock.h"
#include "console/helpers/shortcut_list.h"
#include "console/dialogs/wide_combo.h"
#include "console/grids/grid_editors.h"
#include "platform/ui.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace ui = platform::ui;

// A window that keeps the lParam of every MsgFirstRunChoice (8311) and the
// source and kind of every MsgPrintPreview (7171) it gets.
struct ViewStandIn {
  QObject object;
  std::vector<intptr_t> choices;
  std::vector<std::pair<uintptr_t, intptr_t>> previews;
  ui::WindowHandle handle = ui::registerWindow(&object, [this](ui::WindowMessage &m) -> intptr_t {
    if (m.number() == 8311) choices.push_back(m.lParam());
    if (m.number() == 7171) previews.emplace_back(m.wParam(), m.lParam());
    return 0;
  });
  ~ViewStandIn() { ui::unregisterWindow(handle); }
};

TEST(FirstRunWizard, FinishedPostsTheChoiceCloseAndCancelPostNothing) {
  kttest::qtApp();
  ViewStandIn view;
  struct Case {
    int radio;  // -1: untouched
    QWizard::WizardButton button;
    std::vector<intptr_t> posted;
  } cases[] = {
      {-1, QWizard::FinishButton, {0}},
      {1, QWizard::FinishButton, {1}},
      {2, QWizard::FinishButton, {}},
      {1, QWizard::CancelButton, {}},
  };
  for (const Case &c : cases) {
    view.choices.clear();
    FirstRunWizard wizard(view.handle);
    wizard.show();
    EXPECT_EQ(wizard.button(QWizard::FinishButton)->text(), "Finished");
    EXPECT_EQ(wizard.windowTitle(), "First Run Wizard");
    if (c.radio >= 0) {
      auto *radio = wizard.findChild<QRadioButton *>(FirstRunOptions::kRadioNames[c.radio]);
      ASSERT_NE(radio, nullptr);
      QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
      EXPECT_EQ(wizard.Options()->Choice(), c.radio);
    }
    QTest::mouseClick(wizard.button(c.button), Qt::LeftButton);
    EXPECT_FALSE(wizard.isVisible());
    QApplication::processEvents();
    EXPECT_EQ(view.choices, c.posted) << c.radio << " " << c.button;
  }
}

class WideComboTest : public ::testing::Test {
 protected:
  void SetUp() override { kttest::qtApp(); }
  // A combo 100 pixels wide whose left edge is `left` pixels into the screen.
  CHComboBox *combo(int left, const QStringList &items) {
    host_ = std::make_unique<QWidget>();
    host_->setWindowFlags(Qt::FramelessWindowHint);
    auto *c = new CHComboBox(host_.get());
    c->addItems(items);
    c->setGeometry(0, 0, 100, 24);
    host_->setGeometry(screenRect().x() + left, screenRect().y() + 100, 100, 24);
    host_->show();
    return c;
  }
  static QRect screenRect() { return QGuiApplication::primaryScreen()->geometry(); }
  static QRect listRect(CHComboBox *c) { return c->view()->window()->geometry(); }
  static int expectedDrop(CHComboBox *c, const QStringList &items) {
    const QFontMetrics m(c->font());
    int widest = 0;
    for (const QString &i : items)
      widest = std::max(widest, m.horizontalAdvance(i) + c->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, c));
    return widest + m.horizontalAdvance("0") + 4;
  }
  std::unique_ptr<QWidget> host_;
};

TEST_F(WideComboTest, ShortItemsKeepTheListAsWideAsTheCombo) {
  CHComboBox *c = combo(50, {"a", "b"});
  EXPECT_EQ(c->DropWidth(), 0);
  c->showPopup();
  EXPECT_EQ(c->DropWidth(), expectedDrop(c, {"a", "b"}));
  EXPECT_GE(listRect(c).width(), 100);
  kttest::escapePopup(c);
}

TEST_F(WideComboTest, LongItemsWidenTheListAndStayOnTheMonitor) {
  const QStringList items{"short", QString(60, 'W')};
  CHComboBox *c = combo(50, items);
  c->showPopup();
  const int drop = expectedDrop(c, items);
  ASSERT_GT(drop, 100);
  EXPECT_EQ(c->DropWidth(), drop);
  EXPECT_EQ(c->Shift(), 0);
  EXPECT_GE(listRect(c).width(), drop);  // the style may widen it by its own margins
  kttest::escapePopup(c);

  // Near the right edge the list ends at the monitor's edge.
  c = combo(screenRect().width() - 120, items);
  c->showPopup();
  EXPECT_EQ(c->Shift(), 50 + drop - 120 - 50);
  EXPECT_GE(listRect(c).width(), drop);
  EXPECT_EQ(listRect(c).x() + listRect(c).width(), screenRect().x() + screenRect().width());
  kttest::escapePopup(c);
}

TEST_F(WideComboTest, AnEmptyComboGetsTheWidthOfAZeroAndFourPixels) {
  CHComboBox *c = combo(50, {});
  c->showPopup();
  EXPECT_EQ(c->DropWidth(), QFontMetrics(c->font()).horizontalAdvance("0") + 4);
  kttest::escapePopup(c);
}

}  // namespace
}  // namespace console
