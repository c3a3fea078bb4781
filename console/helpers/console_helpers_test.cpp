#include "console/helpers/console_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "console/config/app_settings.h"
#include "platform/clock.h"
#include "platform/ui_message_box.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

TEST(Durations, TextsOfThePart) {
  const struct {
    int64_t seconds;
    const char *text;
  } cases[] = {
      {0, "0 Secs"},
      {59, "59 Secs"},
      {60, "1 Mins 0 Secs"},
      {3600, "1 Hours 0 Mins 0 Secs"},
      {86400, "1 Days 0 Hours 0 Mins 0 Secs"},
      {86400 + 3600 + 60 + 1, "1 Days 1 Hours 1 Mins 1 Secs"},
      {86400 + 60, "1 Days 0 Hours 1 Mins 0 Secs"},
      {3 * 86400 + 23 * 3600 + 59 * 60 + 59, "3 Days 23 Hours 59 Mins 59 Secs"},
      {7322, "2 Hours 2 Mins 2 Secs"},
  };
  for (const auto &c : cases) {
    std::string text;
    console::FormatDuration(c.seconds, text);
    EXPECT_EQ(text, c.text) << c.seconds;
  }
  int32_t d, h, m, s;
  console::SplitDuration(86400 + 60, d, h, m, s);
  EXPECT_EQ((std::array<int32_t, 4>{d, h, m, s}), (std::array<int32_t, 4>{1, 0, 1, 0}));
}

TEST(TimeStamps, TimeThenShortDate) {
  const int64_t t = 1796860800 + 15 * 3600 + 46 * 60 + 45;
  EXPECT_EQ(console::FormatTimeStamp(t), platform::clock::timeText(t) + " " + platform::clock::shortDate(t));
  EXPECT_EQ(console::FormatTimeStamp(t).size(), platform::clock::timeText(t).size() + 11);
  console::LoadPipeUserName();
  EXPECT_FALSE(console::PipeUserName().empty());
}

TEST(Clipboard, CopyAndPasteText) {
  kttest::qtApp();
  QGuiApplication::clipboard()->clear();
  std::string text = "unchanged";
  EXPECT_EQ(console::PasteTextFromClipboard(text), 1);
  EXPECT_EQ(text, "unchanged");
  console::CopyTextToClipboard("Target 'disk' on host 'db1'\tCritical");
  EXPECT_EQ(console::PasteTextFromClipboard(text), 0);
  EXPECT_EQ(text, "Target 'disk' on host 'db1'\tCritical");
}

TEST(DoNotAskStore, AnswersLiveInTheApplicationSettings) {
  kttest::qtApp();
  kttest::TestRoot root;
  console::InstallDoNotAskStore();
  int noticed = 0;
  config::SetSettingsChangedNotice([&] { ++noticed; });
  platform::ui::MessageBoxOptions o;
  o.text = "Element item/s are about to be deleted,<br>press OK to confirm.";
  o.caption = "Warning";
  o.style = platform::ui::MB_OKCANCEL | platform::ui::MB_ICONEXCLAMATION;
  // A stored answer of 1 skips the box (no box shows: nothing answers it).
  ASSERT_EQ(config::WriteSettingDword("MsgBoxDelItems", 1), 0);
  EXPECT_EQ(platform::ui::AskWithDoNotAsk("MsgBoxDelItems", o, platform::ui::DoNotAsk::SuppressOnly),
            platform::ui::IDOK);
  // A ticked box is written through the settings, which tell the view.
  kttest::onModal([](QWidget *w) {
    auto *box = static_cast<QMessageBox *>(w);
    box->checkBox()->setChecked(true);
    box->button(QMessageBox::Ok)->click();
  });
  o.style = platform::ui::MB_OKCANCEL;
  EXPECT_EQ(platform::ui::AskWithDoNotAsk("MsgBoxResolveIP", o, platform::ui::DoNotAsk::RememberAnswer),
            platform::ui::IDOK);
  int32_t value = 0;
  EXPECT_EQ(config::ReadSettingDword("MsgBoxResolveIP", value), 0);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(noticed, 2);
  config::SetSettingsChangedNotice({});
  platform::ui::setDoNotAskStore(nullptr);
}

TEST(ThemeLibrary, FallbacksWithoutAnApplicationAndDrawingWithOne) {
  console::ThemeLibrary theme;
  if (QCoreApplication::instance() == nullptr) {
    EXPECT_FALSE(theme.IsAppThemed());
    EXPECT_EQ(theme.GetThemeSysColor(5), 0xFFFFFFu);
    EXPECT_EQ(theme.DrawThemeBackground(nullptr, nullptr, console::ThemeLibrary::kButton, QRect()),
              console::ThemeLibrary::kEFail);
  }
  kttest::qtApp();
  EXPECT_TRUE(theme.IsAppThemed());
  const QColor base = QApplication::palette().color(QPalette::Base);
  EXPECT_EQ(theme.GetThemeSysColor(5), uint32_t(base.red() | base.green() << 8 | base.blue() << 16));
  EXPECT_EQ(theme.GetThemeSysColor(99), 0xFFFFFFu);
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(qRgb(1, 2, 3));
  QPainter painter(&image);
  QWidget parent;
  QWidget child(&parent);
  EXPECT_EQ(theme.DrawThemeBackground(&child, &painter, console::ThemeLibrary::kButton, QRect(0, 0, 40, 20)), 0);
  painter.end();
  bool changed = false;
  for (int x = 0; x < 40; ++x) changed = changed || image.pixel(x, 10) != qRgb(1, 2, 3);
  EXPECT_TRUE(changed);
}
