// The alarm tiles of a device from a real history: the real main frame
// beside KeltraneService polling a real snmpd on 127.0.0.1, whose pass
// script serves a value the test rewrites. The device's alarm target goes
// Critical, Warning and OK; its tile draws the three conditions from the
// alarm summary file, newest at the right, and its uptime row shows the
// shares of the core's uptime words. A second alarm target that stays OK
// keeps an all-green tile. A program of its own: the core library's state of
// an earlier console in the same process would be seen here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/config/console_model.h"
#include "console/config/layout_file.h"
#include "console/config/target_record.h"
#include "console/messages/print_messages.h"
#include "console/panes/graphs/alarm_tiles_math.h"
#include "console/panes/graphs/all_alarm.h"
#include "console/panes/graphs/all_alarm_holder.h"
#include "console/panes/graphs/graphs_workspace.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/view_neighbours.h"
#include "core/targets.h"
#include "platform/ui.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "tests/polled_target.h"
#include "tests/snmpd_fixture.h"

namespace console {
namespace {

using kttest::SnmpAgent;
namespace ui = platform::ui;

const QRgb kGreen = qRgb(0, 255, 0), kRed = qRgb(255, 0, 0), kAmber = qRgb(255, 192, 0);

// The condition colours along one row of a tile's plot, from the right edge
// leftwards, each run of equal colour once (other colours skipped).
std::vector<QRgb> ColourRuns(graphs::CAllAlarm *tile) {
  const QImage image = tile->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect plot = tile->PlotRect();
  // Conditions fill the lower half of the drawing area (5 below the top, 30
  // above the bottom of the plot rectangle).
  const int y = plot.top() + 5 + (plot.height() - 35) * 3 / 4;
  std::vector<QRgb> runs;
  for (int x = plot.right(); x >= 0; --x) {
    const QRgb c = image.pixel(x, y) | 0xFF000000u;
    if (c != kGreen && c != kRed && c != kAmber) continue;
    if (runs.empty() || runs.back() != c) runs.push_back(c);
  }
  return runs;
}

// Pixels near each colour (printing and rendering may shift a colour a little).
int Near(const QImage &image, QRgb want) {
  int n = 0;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb c = rgb.pixel(x, y);
      if (std::abs(qRed(c) - qRed(want)) < 12 && std::abs(qGreen(c) - qGreen(want)) < 12 &&
          std::abs(qBlue(c) - qBlue(want)) < 12)
        ++n;
    }
  return n;
}

// Page 1 of a PDF file rendered at 300 dots an inch (null when it fails):
// the history's bands are a few screen pixels wide.
QImage PdfPage(const std::string &path) {
  QProcess p;
  const QString prefix = QString::fromStdString(path + ".page");
  p.start("pdftoppm", {"-r", "300", "-png", "-singlefile", "-f", "1", "-l", "1", QString::fromStdString(path), prefix});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return QImage(prefix + ".png");
}

std::string Names(const std::vector<QRgb> &runs) {
  std::string s;
  for (QRgb c : runs) s += c == kGreen ? "green " : c == kRed ? "red " : "amber ";
  return s;
}

class AlarmTilesXproc : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::ProgramsFolderAsHome();
    if (HasFatalFailure()) return;
    setTemperature(95);
    ASSERT_TRUE(agent_.start("public")) << agent_.log();

    // The default definition and a device of the agent's address with two
    // alarm targets: the temperature (Critical above 90, Warning above 80)
    // and a fan speed that stays OK.
    config::LayoutContents c;
    kttest::ParseDefaultDefinition(c);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(c.Workspaces.empty());
    const int32_t workspace = c.Workspaces[0].Number;
    int32_t aquirer = 0;
    for (const config::TargetRecord &t : c.Targets) aquirer = std::max(aquirer, t.AquirerId + 1);
    tempId_ = static_cast<int32_t>(c.Targets.size());
    fanId_ = tempId_ + 1;
    const char *titles[] = {"agent temperature", "agent fan"};
    const char *suffixes[] = {"2.0", "3.0"};
    for (int i = 0; i < 2; ++i) {
      config::TargetRecord r = kttest::PolledTargetRecord(aquirer, titles[i], true, true, workspace);
      config::SetText(r.Host, agent_.address().c_str());
      config::SetText(r.ObjectId, SnmpAgent::oid(suffixes[i]).c_str());
      r.GraphId = -1;
      r.TargetId = tempId_ + i;
      c.Targets.push_back(r);
    }
    config::ElementStoreRecord device;
    device.Workspace = workspace;
    device.Type = config::kElementDevice;
    device.FQDN = agent_.address();
    device.HeadText = "agent";
    device.Rect = {300, 100, 340, 140};
    c.Elements = {device};
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
  }
  void TearDown() override {
    holder_.reset();
    ConsoleFrameTest::TearDown();
  }

  void setTemperature(int value) {
    agent_.setValues({{"2.0", "integer", std::to_string(value)}, {"3.0", "integer", "10"}});
  }
  static std::array<uint32_t, 3> uptime(int32_t targetId) {
    std::array<uint32_t, 3> words{0, 0, 0};
    CTargets::GetTargetUptime(CTargets::TargetIDtoSeq(targetId), words.data());
    return words;
  }
  // Waits until the tile's newest condition (its rightmost run) is `colour`
  // and the core has counted at least two seconds of `condition`, so that
  // the condition's band is at least two pixel columns wide.
  bool reach(graphs::CAllAlarm *tile, QRgb colour, int condition) {
    return QTest::qWaitFor(
        [&] {
          const std::vector<QRgb> runs = ColourRuns(tile);
          return !runs.empty() && runs.front() == colour && uptime(tile->TargetId())[size_t(condition)] >= 2;
        },
        60000);
  }

  SnmpAgent agent_;
  int32_t tempId_ = -1, fanId_ = -1;
  std::unique_ptr<graphs::CAllAlarmHolder> holder_;
};

TEST_F(AlarmTilesXproc, TilesFollowCriticalWarningOk) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800));
  config::ConsoleModel &m = config::Model();
  int32_t device = -1;
  for (int32_t i = 0; i < m.Elements.UsedBound() && device < 0; ++i)
    if (!m.Elements.Slot(i)->IsFree() && m.Elements.Slot(i)->FQDN == agent_.address()) device = i;
  ASSERT_GE(device, 0);
  ASSERT_NE(m.Elements.Slot(device)->Runtime, nullptr);
  EXPECT_EQ(m.Elements.Slot(device)->Runtime->TargetIds, (std::vector<int32_t>{tempId_, fanId_}));

  // The device view's column, one second a pixel column, ending now.
  holder_ = std::make_unique<graphs::CAllAlarmHolder>(device, nullptr);
  holder_->SetTimeLine(0, 1.0f, 1);
  holder_->resize(500, 300);
  holder_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(holder_.get()));
  ASSERT_EQ(holder_->TileCount(), 2);
  graphs::CAllAlarm *temp = holder_->Tile(0);
  graphs::CAllAlarm *fan = holder_->Tile(1);
  EXPECT_EQ(temp->TargetId(), tempId_);
  EXPECT_EQ(fan->TargetId(), fanId_);

  // Critical, then Warning, then OK: each shows at the right edge and the
  // earlier ones move left.
  ASSERT_TRUE(reach(temp, kRed, 1)) << Names(ColourRuns(temp)) << service_->output();
  setTemperature(85);
  ASSERT_TRUE(reach(temp, kAmber, 2)) << Names(ColourRuns(temp));
  EXPECT_EQ(ColourRuns(temp), (std::vector<QRgb>{kAmber, kRed})) << Names(ColourRuns(temp));
  setTemperature(10);
  ASSERT_TRUE(reach(temp, kGreen, 0)) << Names(ColourRuns(temp));
  EXPECT_EQ(ColourRuns(temp), (std::vector<QRgb>{kGreen, kAmber, kRed})) << Names(ColourRuns(temp));
  QDir().mkpath(KT_SCREENSHOT_DIR);
  ASSERT_TRUE(holder_->grab().save(QString(KT_SCREENSHOT_DIR) + "/alarm_tiles_live.png"));
  // The fan never left OK.
  EXPECT_EQ(ColourRuns(fan), (std::vector<QRgb>{kGreen})) << Names(ColourRuns(fan));

  // The uptime row shows the core's words as shares: read the words around
  // a repaint until they held still across it (the service adds to them
  // about once a second).
  const QFontMetrics metrics(graphs::CAllAlarm::RowFont());
  const graphs::TextMeasurer measure = [&](const std::string &t) {
    return metrics.horizontalAdvance(QString::fromStdString(t));
  };
  bool compared = false;
  for (int attempt = 0; attempt < 50 && !compared; ++attempt) {
    const std::array<uint32_t, 3> before = uptime(tempId_);
    temp->repaint();
    if (uptime(tempId_) != before) continue;
    compared = true;
    const std::array<double, 3> shares = graphs::UptimeShares(before.data());
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_GT(shares[i], 0.0) << i;
      const int area = temp->SwatchRects()[i].right() + 1;
      const int third = temp->width() * int(i + 1) / 3;
      EXPECT_EQ(temp->ShareTexts()[i], graphs::ShortenShareText(shares[i], third - area, measure)) << i;
    }
  }
  EXPECT_TRUE(compared);
  // The fan's row: all of its time OK.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fan->ShareTexts()[0] == "100.000000 %"; }, 10000))
      << fan->ShareTexts()[0];
  EXPECT_EQ(fan->ShareTexts()[1], "0.000000 %");
  EXPECT_EQ(fan->ShareTexts()[2], "0.000000 %");

  // Print through the view: the column as the one-page "Alarm History"
  // (kind 1), the status chart over the shown workspace (kind 19).
  std::vector<int32_t> asked;
  std::string pdf;
  view_->Printing().AskPrinter = [&](QPrinter &printer, int32_t pages) {
    asked.push_back(pages);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setResolution(300);
    printer.setFullPage(true);
    return true;
  };
  pdf = std::string(KT_SCREENSHOT_DIR) + "/alarm_history_print.pdf";
  QFile::remove(QString::fromStdString(pdf));
  ui::SendMsg(view_->Window(), msg::MsgPrint, holder_->Window(), graphs::CAllAlarmHolder::kPrintKind);
  EXPECT_EQ(asked, (std::vector<int32_t>{1}));
  const QImage history = PdfPage(pdf);
  ASSERT_FALSE(history.isNull()) << pdf;
  // The bands are a few pixel columns wide, so the rendering blends their
  // edges: count reddish and amber-ish pixels, and the green ones.
  int reddish = 0, amberish = 0;
  const QImage rgb = history.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb c = rgb.pixel(x, y);
      if (qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110) ++reddish;
      if (qRed(c) > 200 && qGreen(c) > 140 && qGreen(c) < 230 && qBlue(c) < 110) ++amberish;
    }
  EXPECT_GT(reddish, 20);
  EXPECT_GT(amberish, 20);
  EXPECT_GT(Near(history, kGreen), 40);

  graphs::CGraphsWorkspace chart(0, nullptr);
  chart.resize(300, 300);
  chart.show();
  ASSERT_TRUE(chart.Ready());
  // The agent's device has two alarm targets, both OK now.
  EXPECT_GE(chart.Counts()[1], 1);
  pdf = std::string(KT_SCREENSHOT_DIR) + "/status_chart_print.pdf";
  QFile::remove(QString::fromStdString(pdf));
  ui::SendMsg(view_->Window(), msg::MsgPrint, chart.Window(), graphs::CGraphsWorkspace::kPrintKind);
  EXPECT_EQ(asked, (std::vector<int32_t>{1, 1}));
  const QImage pie = PdfPage(pdf);
  ASSERT_FALSE(pie.isNull()) << pdf;
  EXPECT_GT(Near(pie, kGreen), 1000);

  holder_.reset();
  closeFrame();
  stopService();
}

}  // namespace
}  // namespace console
