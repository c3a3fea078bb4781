// The side bar's Properties tab of the real main frame beside a real
// KeltraneService polling a real snmpd on 127.0.0.1: a device's alarm target
// shows the core's attempt count and last-try time; edits of a graph
// target's "Refresh Rate" and "SNMP MIB/OID" are stored, the aquirer is
// reloaded and polls the new object at the new rate; a title edit tells the
// side bar (6102). A program of its own: the core library's state of an
// earlier console in the same process would be seen here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QAbstractButton>
#include <QMenuBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "console/config/graph_store.h"
#include "console/config/layout_file.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "console/config/workspace_store.h"
#include "console/dialogs/profiles.h"
#include "console/grids/grid_editors.h"
#include "console/grids/profiles/profile_grid.h"
#include "platform/ui_tooltip.h"
#include "console/grids/properties/property_pages.h"
#include "console/panes/sidebar/side_bar.h"
#include "console/services/time_text.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/view_neighbours.h"
#include "core/targets.h"
#include "platform/registry.h"
#include "platform/registry_edits.h"
#include "platform/ui.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "tests/polled_target.h"
#include "tests/qt_widgets.h"
#include "tests/snmpd_fixture.h"

namespace console {
namespace {

using kttest::SnmpAgent;
namespace ui = platform::ui;
using Node = CPropertiesGrid::CTreeItem;

constexpr uint32_t kRefreshLists = 5599;
constexpr uint32_t kTargetEdited = 6102;

// The newest sample of a running target as this process's core sees it.
std::optional<uint64_t> newest(int32_t targetId) {
  const int seq = CTargets::TargetIDtoSeq(targetId);
  if (seq == -1) return std::nullopt;
  SampleValueStruct s{};
  uint32_t tick = 0;
  if (CTargets::PullValueV2(s, tick, seq, 0) != 0 || tick == 0 || s.Kind != kSampleKindUInt64) return std::nullopt;
  uint64_t v = 0;
  std::memcpy(&v, s.Value, 8);
  return v;
}

struct AlarmInfo {
  uint32_t Count = 0;
  int64_t Time = 0;
};
AlarmInfo alarmInfo(int32_t targetId) {
  AlarmInfo a;
  CTargets::GetTargetAlarmInfo(CTargets::TargetIDtoSeq(targetId), a.Count, a.Time);
  return a;
}

// Records the messages that reach a window object.
struct MessageSpy : QObject {
  std::vector<std::pair<uint32_t, std::pair<int64_t, int64_t>>> heard;
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == ui::WindowMessage::eventType()) {
      auto *m = static_cast<ui::WindowMessage *>(e);
      heard.push_back({m->number(), {int64_t(m->wParam()), int64_t(m->lParam())}});
    }
    return false;
  }
  bool got(uint32_t number, int64_t w, int64_t l) const {
    return std::find(heard.begin(), heard.end(), std::make_pair(number, std::make_pair(w, l))) != heard.end();
  }
};

class PropertyFrameXproc : public kttest::ConsoleFrameTest {
 protected:
  // The frame of 1000 x 900 on a screen that holds it whole: the side bar's
  // cells, and the balloons shown at them, are on the screen.
  PropertyFrameXproc() { screen_ = QSize(1920, 1080); }
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::ProgramsFolderAsHome();
    if (HasFatalFailure()) return;
    agent_.setValues({{"1.0", "gauge", "1234"}, {"2.0", "integer", "4321"}, {"3.0", "gauge", "777"}});
    ASSERT_TRUE(agent_.start("public")) << agent_.log();

    // The default definition, a graph target on the agent (on the last
    // graph) and a device of the agent's address with an alarm target that
    // stays Critical (4321 above 90): each sample counts one more attempt.
    config::LayoutContents c;
    kttest::ParseDefaultDefinition(c);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(c.Workspaces.empty());
    ASSERT_FALSE(c.Graphs.empty());
    const int32_t workspace = c.Workspaces[0].Number;
    // A zoom of 1 and the graphs in a column on the right: the points
    // clicked are workspace units, clear of the device.
    c.Workspaces[0].Record.ScaleType = 1;
    c.Workspaces[0].Record.Scale = c.Workspaces[0].Record.ScaleOld = 1.0;
    for (size_t g = 0; g < c.Graphs.size(); ++g) {
      const int32_t top = 20 + int32_t(g) * 120;
      c.Graphs[g].Rect = {480, top, 640, top + 100};
    }
    int32_t aquirer = 0;
    for (const config::TargetRecord &t : c.Targets) aquirer = std::max(aquirer, t.AquirerId + 1);
    graphAquirer_ = aquirer;
    config::TargetRecord graphTarget =
        kttest::PolledTargetRecord(aquirer, "agent traffic", false, true, workspace);
    config::SetText(graphTarget.Host, agent_.address().c_str());
    config::SetText(graphTarget.ObjectId, SnmpAgent::oid("1.0").c_str());
    graphTarget.GraphId = c.Graphs.back().GraphID;
    config::TargetRecord alarmTarget = kttest::PolledTargetRecord(aquirer + 1, "agent temperature", true, true,
                                                                  workspace);
    config::SetText(alarmTarget.Host, agent_.address().c_str());
    config::SetText(alarmTarget.ObjectId, SnmpAgent::oid("2.0").c_str());
    alarmTarget.GraphId = -1;
    graphTargetId_ = static_cast<int32_t>(c.Targets.size());
    alarmTargetId_ = graphTargetId_ + 1;
    graphTarget.TargetId = graphTargetId_;
    alarmTarget.TargetId = alarmTargetId_;
    c.Targets.push_back(graphTarget);
    c.Targets.push_back(alarmTarget);
    config::ElementStoreRecord device;
    device.Workspace = workspace;
    device.Type = config::kElementDevice;
    device.FQDN = agent_.address();
    device.HeadText = "agent";
    device.Rect = {300, 100, 340, 140};
    device.FillColor = 0x00C0F0C0;
    c.Elements = {device};
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
    definition_ = c;
  }
  void TearDown() override {
    refresher_.stop();
    ConsoleFrameTest::TearDown();
  }

  void startConsole() {
    ASSERT_NO_FATAL_FAILURE(openFrame(1000, 900));
    host_ = dynamic_cast<CSideBarWindow *>(frame_->SideBar()->widget());
    ASSERT_NE(host_, nullptr);
    frame_->SideBar()->show();
    host_->ShowTab(CSideBarWindow::kPropertiesTab);
    grid_ = host_->Properties();
    // The console's idle pulse: the side bar's lists refresh every 100 ms.
    QObject::connect(&refresher_, &QTimer::timeout,
                     [] { ui::PostMsg(Panes().Get(Pane::SideBar), kRefreshLists, 0, 0); });
    refresher_.start(100);
    canvas_ = view_->Canvas(0);
    ASSERT_NE(canvas_, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return canvas_->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view_->ScaleTimerActive() && !view_->RelayoutPending(); }, 5000));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_EQ(canvas_->Zoom(), 1.0);
  }
  // A person's click on the canvas (the window activated first, as the
  // window manager does).
  void click(QPoint at) {
    kttest::clickCanvas(*frame_, canvas_, at);
  }
  // The value cell of a row clicked (the row selected first, as a person's
  // first click does), the editor it opened.
  QWidget *openEditor(Node *row) {
    grid_->SelectTreeItem(row);
    QApplication::processEvents();
    const int r = grid_->GetItemRow(row);
    if (r < 0) return nullptr;
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, grid_->CellRect(r, 1).center());
    return grid_->CurrentEditor();
  }
  void typeInto(QLineEdit *field, const char *text) {
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return grid_->CurrentEditor() == nullptr; }, 10000));
  }
  std::string value(int32_t id, const char *label) {
    Node *row = grid_->FindTargetFieldRow(id, label);
    return row == nullptr ? "<none>" : grid_->ValueOf(row);
  }

  SnmpAgent agent_;
  config::LayoutContents definition_;  // as stored by SetUp
  int32_t graph_ = -1, graphAquirer_ = -1, graphTargetId_ = -1, alarmTargetId_ = -1;
  CWorkspace *canvas_ = nullptr;
  CSideBarWindow *host_ = nullptr;
  CPropertiesGrid *grid_ = nullptr;
  QTimer refresher_;
};

TEST_F(PropertyFrameXproc, LiveAlarmRowsAndEditsReachTheService) {
  ASSERT_NO_FATAL_FAILURE(startService());
  startConsole();
  if (HasFatalFailure()) return;
  config::ConsoleModel &m = config::Model();

  // --- the device's alarm group: attempts and last try from the core --------------------------
  int32_t device = -1;
  for (int32_t i = 0; i < m.Elements.UsedBound() && device < 0; ++i)
    if (!m.Elements.Slot(i)->IsFree() && m.Elements.Slot(i)->FQDN == agent_.address()) device = i;
  ASSERT_GE(device, 0);
  click({320, 120});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid_->ShownElement() == device; }, 10000));
  Node *attempts = grid_->FindTargetFieldRow(alarmTargetId_, "Attempts");
  Node *lastTried = grid_->FindTargetFieldRow(alarmTargetId_, "Last Tried");
  ASSERT_NE(attempts, nullptr);
  ASSERT_NE(lastTried, nullptr);
  // The idle pulse's rounds bring the count up as the service samples.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::atoi(grid_->ValueOf(attempts).c_str()) >= 3; }, 60000))
      << grid_->ValueOf(attempts) << "\n" << service_->output();
  EXPECT_EQ(value(alarmTargetId_, "Status"), "Critical");
  // One refresh cycle between two readings of the core: the rows show what
  // the core held at the round.
  refresher_.stop();
  const AlarmInfo before = alarmInfo(alarmTargetId_);
  const int rounds = static_cast<int>(m.Elements.Slot(device)->Runtime->TargetIds.size()) + 1;
  for (int i = 0; i < rounds; ++i) grid_->RefreshNextLiveValue();
  const AlarmInfo after = alarmInfo(alarmTargetId_);
  const uint32_t shown = static_cast<uint32_t>(std::atoi(grid_->ValueOf(attempts).c_str()));
  EXPECT_GE(shown, before.Count);
  EXPECT_LE(shown, after.Count);
  EXPECT_NE(before.Time, 0);
  const std::string tried = grid_->ValueOf(lastTried);
  EXPECT_TRUE(tried == FormatTimeStamp(before.Time) || tried == FormatTimeStamp(after.Time)) << tried;
  EXPECT_EQ(grid_->FindTargetFieldRow(alarmTargetId_, "Attempts"), attempts);
  refresher_.start(100);

  // --- the graph target: refresh rate and object edited in the side bar -------------------------
  ASSERT_TRUE(QTest::qWaitFor([&] { return newest(graphTargetId_) == uint64_t{1234}; }, 60000)) << service_->output();
  for (int32_t g = 0; g < m.Graphs.SlotCount() && graph_ < 0; ++g) {
    const std::vector<int32_t> ids = properties::GraphTargetIds(m, g);
    if (std::find(ids.begin(), ids.end(), graphTargetId_) != ids.end()) graph_ = g;
  }
  ASSERT_GE(graph_, 0);
  const config::ElementRect gr = m.Graphs.Slots[size_t(graph_)].Rect;
  click({(gr.Left + gr.Right) / 2, gr.Top + 10});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid_->ShownGraph() == graph_; }, 10000));
  ASSERT_NE(grid_->FindTargetRow(graphTargetId_), nullptr);

  const std::string reloadLine = "AquirerProcSNMP, Reloading SNMP for Aquirer " + std::to_string(graphAquirer_);
  const int reloads = log_->count(reloadLine);
  auto *spin = dynamic_cast<CListSpin *>(openEditor(grid_->FindTargetFieldRow(graphTargetId_, "Refresh Rate")));
  ASSERT_NE(spin, nullptr);
  typeInto(spin->Field(), "1500");
  config::TargetRecord stored;
  ASSERT_EQ(config::ReadTargetRecord(graphTargetId_, stored), 0);
  EXPECT_EQ(stored.RefreshRate, 1500);
  EXPECT_EQ(value(graphTargetId_, "Refresh Rate"), "1500");
  // The service's aquirer reloads (its new period shows in the samples below).
  ASSERT_TRUE(QTest::qWaitFor([&] { return log_->count(reloadLine) > reloads; }, 30000)) << service_->output();

  const int reloadsBefore = log_->count(reloadLine);
  auto *browse = dynamic_cast<CListEditExt *>(openEditor(grid_->FindTargetFieldRow(graphTargetId_, "SNMP MIB/OID")));
  ASSERT_NE(browse, nullptr);
  typeInto(browse->Field(), SnmpAgent::oid("3.0").c_str());
  ASSERT_EQ(config::ReadTargetRecord(graphTargetId_, stored), 0);
  EXPECT_EQ(std::string(config::TextOf(stored.ObjectId)), SnmpAgent::oid("3.0"));
  EXPECT_EQ(stored.RefreshRate, 1500);
  EXPECT_EQ(value(graphTargetId_, "SNMP MIB/OID"), SnmpAgent::oid("3.0"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return log_->count(reloadLine) > reloadsBefore; }, 30000)) << service_->output();
  // The new object's value arrives in the ring.
  EXPECT_TRUE(QTest::qWaitFor([&] { return newest(graphTargetId_) == uint64_t{777}; }, 30000)) << service_->output();
  // At the new rate. A sample's stamp is taken when the agent's answer is
  // in, so one gap can be shorter than the period by the answers' varying
  // delay; three gaps together are not near 3 x 300 ms. The round of the
  // reload and the one right after it run without waiting: five samples of
  // the new object hold three regular gaps at the newest end.
  uint32_t ticks[4] = {0, 0, 0, 0};
  const int seq = CTargets::TargetIDtoSeq(graphTargetId_);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        uint32_t t[5] = {0, 0, 0, 0, 0};
        for (int back = 0; back < 5; ++back) {
          SampleValueStruct s{};
          if (CTargets::PullValueV2(s, t[back], seq, back) != 0) return false;
          uint64_t v = 0;
          std::memcpy(&v, s.Value, 8);
          if (v != 777) return false;
        }
        for (int i = 0; i < 4; ++i) ticks[i] = t[i];
        return true;
      },
      40000));
  EXPECT_GE(ticks[0] - ticks[3], 3000u);

  // A title edit tells the side bar which target changed (6102, wParam -1).
  MessageSpy spy;
  host_->installEventFilter(&spy);
  auto *edit = qobject_cast<QLineEdit *>(openEditor(grid_->FindTargetFieldRow(graphTargetId_, "Target Title")));
  ASSERT_NE(edit, nullptr);
  typeInto(edit, "agent traffic in");
  EXPECT_TRUE(QTest::qWaitFor([&] { return spy.got(kTargetEdited, -1, graphTargetId_); }, 10000));
  host_->removeEventFilter(&spy);
  ASSERT_EQ(config::ReadTargetRecord(graphTargetId_, stored), 0);
  EXPECT_EQ(std::string(config::TextOf(stored.Title)), "agent traffic in");

  refresher_.stop();
  closeFrame();
  stopService();
}


// A device's address typed with a part above 255 into its IP cell (a click
// on the cell, the keys, Return) is refused with the invalid-address
// balloon: the stored address stays, not one cut to fit.
TEST_F(PropertyFrameXproc, AnAddressPartAbove255IsRefusedWithTheBalloonAndTheStoredAddressStays) {
  definition_.Elements[0].IP = "10.20.30.40";
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(definition_, session), 0);
  startConsole();
  if (HasFatalFailure()) return;
  config::ConsoleModel &m = config::Model();
  int32_t device = -1;
  for (int32_t i = 0; i < m.Elements.UsedBound() && device < 0; ++i)
    if (!m.Elements.Slot(i)->IsFree() && m.Elements.Slot(i)->FQDN == agent_.address()) device = i;
  ASSERT_GE(device, 0);
  click({320, 120});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid_->ShownElement() == device; }, 10000));
  Node *ipRow = grid_->FindRow("IP", grid_->GetRootItemCount() > 0 ? grid_->GetRootAt(0) : nullptr);
  ASSERT_NE(ipRow, nullptr);
  EXPECT_EQ(grid_->ValueOf(ipRow), "10.20.30.40");

  const char *const kBalloon =
      "<center><b>Invalid IP Address</b></center><br>The entry does not appear to be a valid IP Address.";
  struct Case {
    const char *typed;
    const char *shown;  // the editor's text before Return
  } cases[] = {{"300.1.1.1", "300.1.1.1"}, {"10.1.1.256", "10.1.1.256"}, {"1.2.3.4000", "1.2.3.4000"}};
  for (const Case &c : cases) {
    auto *ip = dynamic_cast<CIPEditCtrl *>(openEditor(ipRow));
    ASSERT_NE(ip, nullptr) << c.typed;
    ip->selectAll();
    QTest::keyClicks(ip, c.typed);
    EXPECT_EQ(ip->text().toStdString(), c.shown) << "the part stays as typed, never cut to fit";
    const QRect cell = grid_->CellRect(grid_->GetItemRow(ipRow), 1);
    QTest::keyClick(ip, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return grid_->CurrentEditor() == nullptr; }, 10000)) << c.typed;
    ASSERT_TRUE(QTest::qWaitFor([] { return consoleToolTip().Balloon() != nullptr; }, 5000)) << c.typed;
    EXPECT_EQ(consoleToolTip().Text().toStdString(), kBalloon) << c.typed;
    EXPECT_EQ(consoleToolTip().Balloon()->pos(),
              grid_->viewport()->mapToGlobal(QPoint(cell.left() + cell.width() / 3, cell.top())));
    if (c.typed == cases[0].typed) {
      QDir().mkpath(KT_SCREENSHOT_DIR);
      EXPECT_TRUE(consoleToolTip().Balloon()->grab().save(QString(KT_SCREENSHOT_DIR) +
                                                        "/properties_invalid_ip_balloon.png"));
    }
    // The store and the cell keep the address, also for a console started
    // afresh (read from the store, not from this console's table).
    EXPECT_EQ(m.Elements.Slot(device)->IP, "10.20.30.40") << c.typed;
    config::ConsoleModel fresh;
    config::LoadGraphsAndElements(fresh);
    bool found = false;
    for (int32_t i = 0; i < fresh.Elements.UsedBound(); ++i) {
      const config::ElementSlot *e = fresh.Elements.Slot(i);
      if (e == nullptr || e->IsFree() || e->FQDN != agent_.address()) continue;
      EXPECT_EQ(e->IP, "10.20.30.40") << c.typed;
      found = true;
    }
    EXPECT_TRUE(found);
    ipRow = grid_->FindRow("IP", grid_->GetRootAt(0));
    ASSERT_NE(ipRow, nullptr);
    EXPECT_EQ(grid_->ValueOf(ipRow), "10.20.30.40") << c.typed;
    ASSERT_TRUE(QTest::qWaitFor([] { return consoleToolTip().Balloon() == nullptr; }, 5000));
  }
  refresher_.stop();
  closeFrame();
}

// A device's IP cell typed into as a person does (a click on the cell, the
// keys into the focused editor, a real Return): what is stored, read from
// the store afresh, is what was typed, or the entry is refused whole with
// the invalid-address balloon and the stored address stays. "^A" is
// Ctrl+A.
TEST_F(PropertyFrameXproc, WhatIsTypedIntoTheIpCellIsWhatIsStoredOrItIsRefused) {
  definition_.Elements[0].IP = "";
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(definition_, session), 0);
  startConsole();
  if (HasFatalFailure()) return;
  click({320, 120});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid_->ShownElement() >= 0; }, 10000));
  // The stored address, read from the store as a console started afresh.
  auto storedIp = [this] {
    config::ConsoleModel fresh;
    config::LoadGraphsAndElements(fresh);
    for (int32_t i = 0; i < fresh.Elements.UsedBound(); ++i) {
      const config::ElementSlot *e = fresh.Elements.Slot(i);
      if (e != nullptr && !e->IsFree() && e->FQDN == agent_.address()) return e->IP;
    }
    return std::string("<no device>");
  };
  const char *const kBalloon =
      "<center><b>Invalid IP Address</b></center><br>The entry does not appear to be a valid IP Address.";
  struct Case {
    const char *before;  // the stored address when the cell is clicked
    const char *keys;    // typed into the focused editor ("^A": Ctrl+A), then Return
    const char *stored;  // the stored address afterwards
    bool balloon;        // refused with the balloon
  } cases[] = {
      {"", "1.2.3.4.5", "", true},             // a fifth part
      {"", "1a.2b.3c.4d", "", true},           // letters
      {"", "127.0.0.1", "127.0.0.1", false},   // the empty cell takes what is typed
      {"127.0.0.1", "^A10.20.30.40", "10.20.30.40", false},
      {"10.20.30.40", "^A121.127.0.10", "121.127.0.10", false},
      {"121.127.0.10", "^A1.2.3.4000", "121.127.0.10", true},  // a part above 255
      // A selection is replaced, its dots kept; an address with empty parts
      // is stored with the balloon's warning.
      {"121.127.0.10", "^A5", "5...", true},
      {"5...", "^A192.168.1.1", "192.168.1.1", false},
  };
  // A good address asks whether the device's alarms and name follow it: a
  // person answers No, as here (the boxes are counted, not judged).
  int questions = 0;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&questions] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    ++questions;
    if (QAbstractButton *no = box->button(QMessageBox::No)) no->click();
    else box->reject();
  });
  answerer.start(20);
  std::string table = "| before | typed | stored | balloon |\n";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(storedIp(), c.before);
    // A question of the case before has closed: the window manager hands
    // the activation back to the frame, as here.
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    Node *ipRow = grid_->FindRow("IP", grid_->GetRootAt(0));
    ASSERT_NE(ipRow, nullptr);
    auto *ip = dynamic_cast<CIPEditCtrl *>(openEditor(ipRow));
    ASSERT_NE(ip, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), ip);
    for (const char *k = c.keys; *k != 0; ++k) {
      if (k[0] == '^' && k[1] == 'A') {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        ++k;
      } else {
        QTest::keyClicks(QApplication::focusWidget(), QString(QChar(*k)));
      }
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return grid_->CurrentEditor() == nullptr; }, 10000));
    const bool balloon = QTest::qWaitFor([] { return consoleToolTip().Balloon() != nullptr; }, c.balloon ? 5000 : 500);
    EXPECT_EQ(balloon, c.balloon);
    if (balloon) {
      EXPECT_EQ(consoleToolTip().Text().toStdString(), kBalloon);
    }
    const std::string stored = storedIp();
    EXPECT_EQ(stored, c.stored);
    table += std::string("| ") + c.before + " | " + c.keys + " | " + stored + " | " + (balloon ? "yes" : "no") + " |\n";
    consoleToolTip().Hide();
  }
  answerer.stop();
  std::printf("%s(%d questions answered No)\n", table.c_str(), questions);
  refresher_.stop();
  closeFrame();
}

// Every kind of cell editor, changed by a person's input in the Properties
// tab and the Workspace Defaults Manager, is in the store; the store keeps it when the console leaves, and a console
// started again (the real program) shows it and leaves it as it was.
TEST_F(PropertyFrameXproc, EveryEditorKindIsStoredAndOutlivesARestart) {
  ASSERT_NO_FATAL_FAILURE(startService());
  const uint64_t outsideBefore = platform::registry::outsideEditWrites();
  startConsole();
  if (HasFatalFailure()) return;
  config::ConsoleModel &m = config::Model();
  int32_t device = -1;
  for (int32_t i = 0; i < m.Elements.UsedBound() && device < 0; ++i)
    if (!m.Elements.Slot(i)->IsFree() && m.Elements.Slot(i)->FQDN == agent_.address()) device = i;
  ASSERT_GE(device, 0);
  auto pageRow = [this](const char *label) {
    return grid_->FindRow(label, grid_->GetRootItemCount() > 0 ? grid_->GetRootAt(0) : nullptr);
  };
  // Ends an editor as a person does: a click on the first row's label.
  auto clickAway = [this] {
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, grid_->CellRect(0, 0).center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return grid_->CurrentEditor() == nullptr; }, 10000));
  };

  // --- the device's page: IP editor (a bad mask: the balloon), check, drop-down, colour ----------
  click({320, 120});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid_->ShownElement() == device; }, 10000));
  auto *mask = dynamic_cast<CIPEditCtrl *>(openEditor(pageRow("Mask")));
  ASSERT_NE(mask, nullptr);
  QTest::keyClicks(mask, "255.255.0.255");
  EXPECT_EQ(mask->text(), "255.255.0.255");
  const QRect maskCell = grid_->CellRect(grid_->GetItemRow(pageRow("Mask")), 1);
  QTest::keyClick(mask, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([this] { return grid_->CurrentEditor() == nullptr; }, 10000));
  // The balloon is on screen a third into the cell, at its top, and says why.
  ASSERT_TRUE(QTest::qWaitFor([] { return consoleToolTip().Balloon() != nullptr; }, 5000));
  QWidget *balloon = consoleToolTip().Balloon();
  EXPECT_EQ(consoleToolTip().Text().toStdString(),
            "<center><b>Invalid Mask</b></center><br>The entry does not appear to be a valid mask.");
  EXPECT_EQ(balloon->pos(), grid_->viewport()->mapToGlobal(QPoint(maskCell.left() + maskCell.width() / 3,
                                                                  maskCell.top())));
  QTest::qWait(300);
  ASSERT_NE(consoleToolTip().Balloon(), nullptr) << "the balloon stays after the edit's end";
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = balloon->grab().toImage();
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/properties_invalid_mask_balloon.png"));
  // The balloon's own face: tooltip paper with the dark text on it.
  const QColor paper = QToolTip::palette().color(QPalette::ToolTipBase);
  int paperPixels = 0, inkPixels = 0;
  for (int y = 2; y < shot.height() - 2; ++y)
    for (int x = 2; x < shot.width() - 2; ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c == paper) ++paperPixels;
      if (qGray(c.rgb()) < qGray(paper.rgb()) - 100) ++inkPixels;
    }
  EXPECT_GT(paperPixels, shot.width() * shot.height() / 2);
  EXPECT_GT(inkPixels, 100) << "the two lines of text";
  EXPECT_GT(shot.width(), 150);
  EXPECT_GT(shot.height(), 2 * QFontMetrics(QToolTip::font()).height());
  // It goes after two seconds.
  EXPECT_TRUE(QTest::qWaitFor([] { return consoleToolTip().Balloon() == nullptr; }, 5000));
  EXPECT_EQ(m.Elements.Slot(device)->Mask, "255.255.0.255") << "a doubtful mask is stored all the same";

  ASSERT_EQ(openEditor(pageRow("Draw Dash")), nullptr);  // a check turns at the click
  EXPECT_EQ(grid_->ValueOf(pageRow("Draw Dash")), "Disabled");
  auto *shape = dynamic_cast<CComboInListView *>(openEditor(pageRow("Shape")));
  ASSERT_NE(shape, nullptr);
  ASSERT_TRUE(kttest::clickPopupItem(shape, "Diamond"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return grid_->CurrentEditor() == nullptr; }, 10000));
  EXPECT_EQ(grid_->ValueOf(pageRow("Shape")), "Diamond");
  auto *border = dynamic_cast<CColorPickerGrid *>(openEditor(pageRow("Border Color")));
  ASSERT_NE(border, nullptr);
  kttest::onPopupMenu([](QMenu *menu) {
    QToolButton *red = menu->findChild<QToolButton *>("Swatch#ff0000");
    ASSERT_NE(red, nullptr);
    QTest::mouseClick(red, Qt::LeftButton);
  });
  QTest::mouseClick(border, Qt::LeftButton);
  clickAway();
  EXPECT_EQ(m.Elements.Slot(device)->Color, 0x000000FFu);

  // The device's alarm: a threshold that holds no number is refused with the balloon.
  Node *warn = grid_->FindTargetFieldRow(alarmTargetId_, "Alarm Warn Value");
  ASSERT_NE(warn, nullptr);
  config::TargetRecord before;
  ASSERT_EQ(config::ReadTargetRecord(alarmTargetId_, before), 0);
  auto *warnEdit = qobject_cast<QLineEdit *>(openEditor(warn));
  ASSERT_NE(warnEdit, nullptr);
  typeInto(warnEdit, "high");
  ASSERT_TRUE(QTest::qWaitFor([] { return consoleToolTip().Balloon() != nullptr; }, 5000));
  EXPECT_NE(consoleToolTip().Text().indexOf("Invalid Number"), -1);
  config::TargetRecord after;
  ASSERT_EQ(config::ReadTargetRecord(alarmTargetId_, after), 0);
  EXPECT_EQ(std::memcmp(&after.WarningValue, &before.WarningValue, sizeof before.WarningValue), 0);
  EXPECT_EQ(grid_->ValueOf(grid_->FindTargetFieldRow(alarmTargetId_, "Alarm Warn Value")),
            grid_->ValueOf(warn)) << "the cell shows the stored value again";
  warnEdit = qobject_cast<QLineEdit *>(openEditor(grid_->FindTargetFieldRow(alarmTargetId_, "Alarm Warn Value")));
  ASSERT_NE(warnEdit, nullptr);
  typeInto(warnEdit, "90");
  ASSERT_EQ(config::ReadTargetRecord(alarmTargetId_, after), 0);
  EXPECT_EQ(after.WarningValue.AsDouble(), 90.0);

  // --- the graph's target: text, number, drop-down, browse ----------------------------------------
  for (int32_t g = 0; g < m.Graphs.SlotCount() && graph_ < 0; ++g) {
    const std::vector<int32_t> ids = properties::GraphTargetIds(m, g);
    if (std::find(ids.begin(), ids.end(), graphTargetId_) != ids.end()) graph_ = g;
  }
  ASSERT_GE(graph_, 0);
  const config::ElementRect gr = m.Graphs.Slots[size_t(graph_)].Rect;
  click({(gr.Left + gr.Right) / 2, gr.Top + 10});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid_->ShownGraph() == graph_; }, 10000));
  auto *title = qobject_cast<QLineEdit *>(openEditor(grid_->FindTargetFieldRow(graphTargetId_, "Target Title")));
  ASSERT_NE(title, nullptr);
  typeInto(title, "agent bytes");
  auto *rate = dynamic_cast<CListSpin *>(openEditor(grid_->FindTargetFieldRow(graphTargetId_, "Refresh Rate")));
  ASSERT_NE(rate, nullptr);
  const int rateBefore = std::atoi(rate->Field()->text().toStdString().c_str());
  QTest::mouseClick(rate->UpButton(), Qt::LeftButton);
  QTest::keyClick(rate->Field(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([this] { return grid_->CurrentEditor() == nullptr; }, 10000));
  auto *markType = dynamic_cast<CComboInListView *>(openEditor(grid_->FindTargetFieldRow(graphTargetId_, "Mark Type")));
  ASSERT_NE(markType, nullptr);
  const std::string otherMark = markType->currentText() == "Bar" ? "Line" : "Bar";
  ASSERT_TRUE(kttest::keyToPopupItem(markType, QString::fromStdString(otherMark)));
  ASSERT_TRUE(QTest::qWaitFor([this] { return grid_->CurrentEditor() == nullptr; }, 10000));
  auto *oid = dynamic_cast<CListEditExt *>(openEditor(grid_->FindTargetFieldRow(graphTargetId_, "SNMP MIB/OID")));
  ASSERT_NE(oid, nullptr);
  typeInto(oid->Field(), SnmpAgent::oid("3.0").c_str());
  config::TargetRecord graphTarget;
  ASSERT_EQ(config::ReadTargetRecord(graphTargetId_, graphTarget), 0);
  EXPECT_EQ(std::string(config::TextOf(graphTarget.Title)), "agent bytes");
  EXPECT_EQ(graphTarget.RefreshRate, rateBefore + 100);
  EXPECT_EQ(graphTarget.MarkType, otherMark == "Bar" ? 1 : 0);
  EXPECT_EQ(std::string(config::TextOf(graphTarget.ObjectId)), SnmpAgent::oid("3.0"));

  // --- the Workspace Defaults Manager: a profile's drop-down, number and check ---------------------
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32947));  // Workspace > Workspace Defaults Manager
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  auto *profiles = dynamic_cast<CProfileDialog *>(view_->SettingsDialog(32947));
  ASSERT_NE(profiles, nullptr);
  profiles->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(profiles, 30000));
  CProfileGrid *profileGrid = profiles->Grid();
  auto profileCell = [profileGrid](Node *node, int column) {
    profileGrid->SelectTreeItem(node);
    profileGrid->EnsureVisible(profileGrid->GetItemRow(node));
    QTest::mouseClick(profileGrid->viewport(), Qt::LeftButton, {},
                      profileGrid->CellRect(profileGrid->GetItemRow(node), column).center());
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    return profileGrid->CurrentEditor();
  };
  // A profile made from the shown workspace, with the grid's menu.
  Node *current = profileGrid->GetRootAt(0);
  ASSERT_EQ(profileGrid->GetItemInfo(current)->GetItemText(), "Current Workspace");
  profileCell(current, 0);
  kttest::onPopupMenu([](QMenu *menu) { EXPECT_TRUE(kttest::clickMenuEntry(menu, "Make Profile")); });
  {
    const QPoint at = profileGrid->CellRect(profileGrid->GetItemRow(current), 0).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, profileGrid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(profileGrid->viewport(), &menuEvent);
  }
  ASSERT_EQ(profileGrid->GetRootItemCount(), 2);
  Node *profile = profileGrid->GetRootAt(1);
  auto *shapes = dynamic_cast<CComboInListView *>(profileCell(profileGrid->FindRow(profile, "Default Device Shape"), 1));
  ASSERT_NE(shapes, nullptr);
  ASSERT_TRUE(kttest::clickPopupItem(shapes, "Symbol Only"));
  profiles->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(profiles, 30000));
  ASSERT_TRUE(QTest::qWaitFor([profileGrid] { return profileGrid->CurrentEditor() == nullptr; }, 10000));
  EXPECT_EQ(profileGrid->ValueText(profileGrid->FindRow(profile, "Default Device Shape")), "Symbol Only");
  auto *lineWidth = dynamic_cast<CListSpin *>(profileCell(profileGrid->FindRow(profile, "Default Line Width"), 1));
  ASSERT_NE(lineWidth, nullptr);
  const int widthBefore = std::atoi(lineWidth->Field()->text().toStdString().c_str());
  QTest::mouseClick(lineWidth->UpButton(), Qt::LeftButton);
  QTest::keyClick(lineWidth->Field(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([profileGrid] { return profileGrid->CurrentEditor() == nullptr; }, 10000));
  profileCell(profileGrid->FindRow(profile, "Default Device Draw Dash"), 1);
  const std::string dash = profileGrid->ValueText(profileGrid->FindRow(profile, "Default Device Draw Dash"));
  profiles->close();
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  auto profileDword = [](const std::string &name) -> int64_t {
    platform::registry::Key key;
    uint32_t value = 0;
    if (platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Profiles", key) !=
            platform::registry::Status::Success ||
        key.readDword(name, value) != platform::registry::Status::Success)
      return -1;
    return value;
  };
  EXPECT_EQ(profileDword("NumberProfiles"), 1);
  EXPECT_EQ((profileDword("Workspace0DefaultHostSubType") >> 2) & 7, 5) << "Symbol Only";
  EXPECT_EQ((profileDword("Workspace0DefaultHostSubType") & 1) != 0, dash == "Disabled");
  EXPECT_EQ(profileDword("Workspace0DefaultLineWidth"), widthBefore + 1);

  // --- the console leaves; the real program starts on the same store and leaves again ------------
  refresher_.stop();
  const auto bytesOf = [](int32_t id) {
    config::TargetRecord r;
    config::ReadTargetRecord(id, r);
    return config::SerializeTargetRecord(r);
  };
  closeFrame();
  // Each edit, a check turned at a click too, was stored as one edit of a
  // person (whole or not at all), and so was the console's leave.
  EXPECT_EQ(platform::registry::outsideEditWrites(), outsideBefore)
      << "the console wrote to the store outside an edit: the lines \"a fault of the program\" above say where";
  const auto graphBytes = bytesOf(graphTargetId_), alarmBytes = bytesOf(alarmTargetId_);
  {
    kttest::Child console("Keltrane", {});
    ASSERT_TRUE(log_->waitFor("workspaces shown", 60000)) << console.output();
    // SIGTERM: the console's leave path (its exit code is the leave path's own).
    console.kill(SIGTERM);
    console.wait(30000);
  }
  EXPECT_EQ(bytesOf(graphTargetId_), graphBytes);
  EXPECT_EQ(bytesOf(alarmTargetId_), alarmBytes);
  // What a console started again shows: the model read from the store, and
  // the Properties tab's rows built from it.
  config::ConsoleModel fresh;
  config::LoadGraphsAndElements(fresh);
  config::LoadTargetTable(fresh.Targets);
  const config::ElementSlot *stored = nullptr;
  for (int32_t i = 0; i < fresh.Elements.UsedBound() && stored == nullptr; ++i)
    if (!fresh.Elements.Slot(i)->IsFree() && fresh.Elements.Slot(i)->FQDN == agent_.address())
      stored = fresh.Elements.Slot(i);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Mask, "255.255.0.255");
  EXPECT_EQ(stored->Color, 0x000000FFu);
  EXPECT_EQ((stored->SubType >> 2) & 7, 3) << "Diamond";
  EXPECT_EQ(stored->SubType & 1, 1) << "dashes off";
  properties::PropertyRow graphRows;
  ASSERT_TRUE(properties::AddTargetGroup(fresh, graphTargetId_, graphRows, false, {}));
  const properties::PropertyRow &group = *graphRows.Children.front();
  auto shown = [&group](const char *label) -> std::string {
    for (const auto &row : group.Children)
      if (row->Label == label) return row->Value;
    return "<none>";
  };
  EXPECT_EQ(shown("Target Title"), "agent bytes");
  EXPECT_EQ(shown("Refresh Rate"), std::to_string(rateBefore + 100));
  EXPECT_EQ(shown("Mark Type"), otherMark);
  EXPECT_EQ(shown("SNMP MIB/OID"), SnmpAgent::oid("3.0"));
  EXPECT_EQ(profileDword("Workspace0DefaultLineWidth"), widthBefore + 1);
  EXPECT_EQ((profileDword("Workspace0DefaultHostSubType") >> 2) & 7, 5);
  stopService();
}

}  // namespace
}  // namespace console
