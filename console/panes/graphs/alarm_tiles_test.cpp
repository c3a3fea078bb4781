// The alarm tile column, its tiles and the host status chart as widgets over
// a model of the test's own: tiles of a device's attached alarm targets in
// their places with the scroll bars they need, the history of an alarm
// summary file drawn in its condition colours, the uptime row's shares,
// swatches and tooltips, the repaint timer, the "Alarm History" page, and
// the status pie for the counts 0, 3, 1, 0 with its recount on an alarm
// notification. Screenshots go to the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/config/console_model.h"
#include "console/config/target_record.h"
#include "console/messages/pane_messages.h"
#include "console/panes/graphs/all_alarm.h"
#include "console/panes/graphs/all_alarm_holder.h"
#include "console/panes/graphs/graphs_workspace.h"
#include "core/summary_file.h"
#include "platform/ui.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace graphs {
namespace {

namespace ui = platform::ui;

const QColor kGreen(0, 255, 0), kRed(255, 0, 0), kAmber(255, 192, 0), kGrey(128, 128, 128), kSilver(192, 192, 192);

std::string Shot(const std::string &name) {
  const std::string dir = KT_SCREENSHOT_DIR;
  std::filesystem::create_directories(dir);
  return dir + "/" + name + ".png";
}

std::map<QRgb, int> Histogram(const QImage &image) {
  std::map<QRgb, int> h;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) ++h[rgb.pixel(x, y) | 0xFF000000u];
  return h;
}

// Writes an alarm summary file of `targetId` whose newest records, one a
// second up to now, hold `conditions` (newest first); older records are OK.
void WriteAlarmHistory(int32_t targetId, const std::vector<int> &conditions) {
  std::filesystem::create_directories(summary::targetFolder(targetId));
  std::vector<unsigned char> bytes(8644, 0);
  const int32_t head = 359;
  std::memcpy(bytes.data(), &head, 4);
  const int64_t now = std::time(nullptr);
  for (int back = 0; back < 360; ++back) {
    SummaryRecord r{};
    r.Time = now - back;
    r.Sample = IntegerSample(back < int(conditions.size()) ? uint64_t(conditions[size_t(back)]) : 0);
    std::memcpy(bytes.data() + 4 + 24 * (head - back), &r, 24);
  }
  FILE *f = std::fopen(summary::filePath(targetId, 255).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

class AlarmTiles : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    root_ = std::make_unique<kttest::TestRoot>();
    model_.Workspaces.ShownNumber = 1;
    for (int32_t id : {10, 11, 12, 13}) addTarget(id, ("tile target " + std::to_string(id)).c_str());
  }
  void TearDown() override {
    CAllAlarm::SetUptimeReader({});
    root_.reset();
  }

  void addTarget(int32_t id, const char *title) {
    config::TargetRecord r;
    r.TargetId = id;
    r.Role = 1;
    config::SetText(r.Title, title);
    model_.Targets.Records.push_back(r);
    if (model_.Targets.IdMapSize() <= id) model_.Targets.IdMap.resize(size_t(id) + 1, -1);
    model_.Targets.IdMap[size_t(id)] = model_.Targets.Count() - 1;
  }
  // A device of `workspace` with the attached targets and state lists given.
  int32_t addDevice(int32_t workspace, std::vector<int32_t> attached, std::vector<int32_t> critical = {},
                    std::vector<int32_t> warning = {}, std::vector<int32_t> unknown = {}) {
    const int32_t i = addElement(config::kElementDevice, workspace);
    config::ElementSlot *slot = model_.Elements.Slot(i);
    if (slot->Runtime == nullptr) slot->Runtime = std::make_unique<config::DeviceRuntime>();
    slot->Runtime->TargetIds = std::move(attached);
    slot->Runtime->CriticalIds = std::move(critical);
    slot->Runtime->WarningIds = std::move(warning);
    slot->Runtime->UnknownIds = std::move(unknown);
    return i;
  }
  int32_t addElement(uint8_t type, int32_t workspace) {
    const int32_t i = model_.Elements.AllocElementSlot();
    config::ElementSlot *slot = model_.Elements.Slot(i);
    slot->Type = type;
    slot->Workspace = workspace;
    model_.Elements.CommitElement(i, 0);
    return i;
  }

  std::unique_ptr<kttest::TestRoot> root_;
  config::ConsoleModel model_;
};

TEST_F(AlarmTiles, ColumnPlacesOneTilePerAttachedAlarmTarget) {
  const int32_t device = addDevice(1, {10, 11, 12, 13});
  const int32_t text = addElement(config::kElementText, 1);
  const int32_t bare = addDevice(1, {});

  CAllAlarmHolder holder(device, nullptr, &model_);
  // Sized from the device at creation; the tiles come with the show.
  EXPECT_EQ(holder.ContentSize(), QSize(100, 525));
  EXPECT_EQ(holder.TileCount(), 0);
  EXPECT_TRUE(ui::IsWindow(holder.Window()));
  EXPECT_EQ(ui::objectOf(holder.Window()), &holder);
  holder.SetTimeLine(600, 2.0f, 5);
  holder.resize(320, 400);
  holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
  ASSERT_EQ(holder.TileCount(), 4);
  EXPECT_EQ(holder.TargetIds(), (std::vector<int32_t>{10, 11, 12, 13}));
  const int tops[] = {5, 130, 255, 380};
  for (int i = 0; i < 4; ++i) {
    CAllAlarm *tile = holder.Tile(i);
    EXPECT_EQ(tile->TargetId(), 10 + i);
    EXPECT_EQ(tile->geometry().top(), tops[i]) << i;
    EXPECT_EQ(tile->geometry().height(), 115) << i;
    EXPECT_EQ(tile->geometry().left(), 5) << i;
    EXPECT_EQ(tile->geometry().right(), holder.viewport()->width() - 5 - 1) << i;
    EXPECT_EQ(tile->WindowOffset(), 600u);
    EXPECT_EQ(tile->StepSeconds(), 5u);
  }
  // 400 pixels of 525: a vertical bar only; below 100 wide a horizontal one too.
  EXPECT_TRUE(holder.verticalScrollBar()->isVisible());
  EXPECT_FALSE(holder.horizontalScrollBar()->isVisible());
  EXPECT_EQ(holder.TilePixels(), unsigned(holder.Tile(0)->width() - 15));
  holder.resize(90, 400);
  QApplication::processEvents();
  EXPECT_TRUE(holder.horizontalScrollBar()->isVisible());
  EXPECT_EQ(holder.Tile(3)->geometry().top(), 380);
  // The ruler's change reaches every tile.
  holder.SetTimeLine(0, 64.0f, 40);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(holder.Tile(i)->StepSeconds(), 40u);
  EXPECT_EQ(holder.RulerScale(), 64.0f);

  // Shown again after the device lost a target: built afresh.
  model_.Elements.Slot(device)->Runtime->TargetIds = {12};
  holder.hide();
  holder.show();
  ASSERT_EQ(holder.TileCount(), 1);
  EXPECT_EQ(holder.Tile(0)->TargetId(), 12);
  EXPECT_EQ(holder.ContentSize(), QSize(100, 135));

  // Not a device, a device without attached targets, no element at all.
  for (int32_t element : {text, bare, int32_t(-1), int32_t(99)}) {
    CAllAlarmHolder empty(element, nullptr, &model_);
    empty.resize(200, 200);
    empty.show();
    EXPECT_EQ(empty.TileCount(), 0) << element;
    EXPECT_EQ(empty.TilePixels(), 0u) << element;
  }
}

TEST_F(AlarmTiles, TileDrawsTheHistoryAndTheUptimeShares) {
  // Newest 20 s OK, then 20 s Warning, then 20 s Critical.
  std::vector<int> conditions;
  for (int c : {0, 2, 1})
    for (int s = 0; s < 20; ++s) conditions.push_back(c);
  WriteAlarmHistory(10, conditions);
  CAllAlarm::SetUptimeReader([](int, uint32_t words[3]) {
    words[0] = 300;
    words[1] = 100;
    words[2] = 0;
    return 0;
  });
  const int32_t device = addDevice(1, {10});
  CAllAlarmHolder holder(device, nullptr, &model_);
  holder.SetTimeLine(0, 1.0f, 1);  // one second a pixel column
  holder.resize(460, 140);
  holder.show();
  // The tiles are made and shown by the column's show: the first repaint is
  // due 100 ms later (checked before any event runs), then every second.
  ASSERT_EQ(holder.TileCount(), 1);
  CAllAlarm *tile = holder.Tile(0);
  EXPECT_TRUE(tile->TimerActive());
  EXPECT_EQ(tile->TimerInterval(), 100);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile->TimerInterval() == 1000; }, 5000));
  const QImage image = tile->grab().toImage();
  ASSERT_TRUE(holder.grab().save(QString::fromStdString(Shot("alarm_tiles_history"))));

  // The plot's right edge is now: type 2 in mode 255 ends 10 pixels in from
  // the right and 30 above the plot's bottom; conditions fill its lower half.
  const QRect plot = tile->PlotRect();
  const int right = plot.right() + 1 - 10;
  const int y = plot.top() + 5 + (plot.height() - 35) * 3 / 4;
  EXPECT_EQ(QColor(image.pixel(right - 10, y)), kGreen);
  EXPECT_EQ(QColor(image.pixel(right - 30, y)), kAmber);
  EXPECT_EQ(QColor(image.pixel(right - 50, y)), kRed);
  EXPECT_EQ(QColor(image.pixel(right - 90, y)), kGreen);

  // The uptime row: 75 % OK, 25 % Critical, 0 % Warning, each in its third.
  EXPECT_EQ(tile->ShareTexts()[0], "75.000000 %");
  EXPECT_EQ(tile->ShareTexts()[1], "25.000000 %");
  EXPECT_EQ(tile->ShareTexts()[2], "0.000000 %");
  const QColor swatches[] = {kGreen, kRed, kAmber};
  const char *tips[] = {"Ok Uptime %", "Critical Uptime %", "Warning Uptime %"};
  for (int i = 0; i < 3; ++i) {
    const QRect s = tile->SwatchRects()[size_t(i)];
    EXPECT_EQ(s.height(), tile->UptimeRowRect().height()) << i;
    EXPECT_EQ(s.left(), tile->width() * i / 3) << i;
    EXPECT_EQ(QColor(image.pixel(s.center())), swatches[i]) << i;
    EXPECT_EQ(QColor(image.pixel(s.topLeft())), QColor(Qt::black)) << i;
    EXPECT_EQ(tile->ToolTipAt(s.center()).toStdString(), tips[i]) << i;
  }
  EXPECT_TRUE(tile->ToolTipAt(plot.center()).isEmpty());
  // A narrow tile: the texts lose their decimals and stop at the point.
  holder.resize(150, 140);
  QApplication::processEvents();
  tile->repaint();
  EXPECT_EQ(tile->ShareTexts()[0], "75%");
  EXPECT_EQ(tile->ShareTexts()[1], "25%");
  EXPECT_EQ(tile->ShareTexts()[2], "0%");
  // Hidden, the tile stops repainting.
  holder.hide();
  EXPECT_FALSE(tile->TimerActive());
}

TEST_F(AlarmTiles, UnknownTargetShowsNoShares) {
  // No uptime reader: the core knows no slot for the target (sequence -1).
  const int32_t device = addDevice(1, {11});
  CAllAlarmHolder holder(device, nullptr, &model_);
  holder.resize(460, 140);
  holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
  ASSERT_EQ(holder.TileCount(), 1);
  EXPECT_EQ(holder.Tile(0)->SequenceId(), -1);
  holder.Tile(0)->repaint();
  EXPECT_EQ(holder.Tile(0)->ShareTexts()[0], "0.000000 %");
  EXPECT_EQ(holder.Tile(0)->ShareTexts()[1], "0.000000 %");
}

TEST_F(AlarmTiles, AlarmHistoryPage) {
  WriteAlarmHistory(10, std::vector<int>(40, 1));
  const int32_t device = addDevice(1, {10, 11});
  model_.Elements.Slot(device)->FQDN = "core1.example.net";
  CAllAlarmHolder holder(device, nullptr, &model_);
  holder.SetTimeLine(0, 1.0f, 1);
  holder.resize(400, 300);
  holder.show();
  ASSERT_EQ(holder.TileCount(), 2);
  QImage page(800, 1000, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    holder.PrintPage(painter, page.rect(), {});
  }
  ASSERT_TRUE(page.save(QString::fromStdString(Shot("alarm_history_page"))));
  // The title's ink above y = 45, centred.
  int inkLeft = 800, inkRight = 0;
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 800; ++x)
      if (qGray(page.pixel(x, y)) < 128) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
  ASSERT_LT(inkLeft, inkRight);
  EXPECT_NEAR((inkLeft + inkRight) / 2, 400, 6);
  // Tile 0 framed at 25, 50 - 775, 150; tile 1 at 25, 175 - 775, 275.
  EXPECT_EQ(QColor(page.pixel(25, 100)), QColor(Qt::black));
  EXPECT_EQ(QColor(page.pixel(774, 100)), QColor(Qt::black));
  EXPECT_EQ(QColor(page.pixel(400, 50)), QColor(Qt::black));
  EXPECT_EQ(QColor(page.pixel(400, 175)), QColor(Qt::black));
  EXPECT_EQ(QColor(page.pixel(400, 274)), QColor(Qt::black));
  // Tile 0's Critical history in red; no uptime row on paper.
  EXPECT_EQ(QColor(page.pixel(775 - 10 - 10, 50 + 5 + (100 - 35) * 3 / 4)), kRed);
  std::map<QRgb, int> h = Histogram(page);
  EXPECT_EQ(h[kAmber.rgb()], 0);
}

TEST_F(AlarmTiles, StatusPieForCountsZeroThreeOneZero) {
  addDevice(1, {10});
  addDevice(1, {11, 12});
  addDevice(1, {13});
  const int32_t warned = addDevice(1, {10, 11}, {}, {11});
  addDevice(2, {12}, {12});  // another workspace: never counted
  addElement(config::kElementText, 1);

  CGraphsWorkspace chart(0, nullptr, &model_);
  EXPECT_FALSE(chart.Ready());
  EXPECT_TRUE(ui::IsWindow(chart.Window()));
  chart.resize(300, 300);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  ASSERT_TRUE(chart.Ready());
  EXPECT_EQ(chart.Counts(), (std::array<int32_t, 4>{0, 3, 1, 0}));
  const QImage image = chart.grab().toImage();
  ASSERT_TRUE(image.save(QString::fromStdString(Shot("status_pie_hosts"))));
  std::map<QRgb, int> h = Histogram(image);
  // Three quarters green, one quarter amber; red and grey only as legend
  // swatches.
  EXPECT_GT(h[kGreen.rgb()], 2 * h[kAmber.rgb()]);
  EXPECT_GT(h[kAmber.rgb()], 300);
  EXPECT_EQ(h[kRed.rgb()], h[kGrey.rgb()]);
  EXPECT_GT(h[kAmber.rgb()], h[kRed.rgb()] + 300);
  // Probed: the amber quarter starts at twelve o'clock and runs to nine,
  // the rest of the pie is green; the legend's swatches below it.
  EXPECT_EQ(QColor(image.pixel(135, 105)), kAmber);
  EXPECT_EQ(QColor(image.pixel(165, 105)), kGreen);
  EXPECT_EQ(QColor(image.pixel(135, 140)), kGreen);
  EXPECT_EQ(QColor(image.pixel(165, 140)), kGreen);

  // An alarm notification relayed by the side bar recounts.
  model_.Elements.Slot(warned)->Runtime->CriticalIds = {10};
  ui::SendMsg(chart.Window(), console::msg::MsgAlarmNotification, 0, 0);
  EXPECT_EQ(chart.Counts(), (std::array<int32_t, 4>{0, 3, 0, 1}));
  // Service mode: 6 checks, 1 critical, 1 warning.
  chart.SetMode(1);
  chart.Recount();
  EXPECT_EQ(chart.Counts(), (std::array<int32_t, 4>{4, 1, 1, 0}));
  chart.repaint();
  const QImage services = chart.grab().toImage();
  ASSERT_TRUE(services.save(QString::fromStdString(Shot("status_pie_services"))));
  std::map<QRgb, int> s = Histogram(services);
  EXPECT_GT(s[kGreen.rgb()], 2 * s[kRed.rgb()]);
  EXPECT_GT(s[kRed.rgb()], 300);

  // A workspace without devices: all four 0.
  model_.Workspaces.ShownNumber = 7;
  chart.Recount();
  EXPECT_EQ(chart.Counts(), (std::array<int32_t, 4>{0, 0, 0, 0}));

  // The printed page holds the chart.
  model_.Workspaces.ShownNumber = 1;
  chart.SetMode(0);
  chart.Recount();
  QImage page(600, 800, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    chart.PrintPage(painter, page.rect(), {});
  }
  std::map<QRgb, int> p = Histogram(page);
  EXPECT_GT(p[kGreen.rgb()], 2 * p[kRed.rgb()]);
  EXPECT_GT(p[kRed.rgb()], 300);
}

}  // namespace
}  // namespace graphs
