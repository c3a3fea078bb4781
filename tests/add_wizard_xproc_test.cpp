// The Add wizard end to end: the console's main frame runs in this process
// (offscreen) beside a real KeltraneService and a real snmpd on 127.0.0.1.
// Insert > Graph and a click on the canvas open the wizard; the operator
// walks the agent on the SNMP browser page and defines two targets, the
// second on the first one's new aquirer, names the graph and finishes. The
// store holds the graph and both targets, the service starts the aquirer and
// polls both, and the new graph window plots the samples. The graph's Add
// Target then adds a third target on that aquirer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/aquirer_lists.h"
#include "console/config/console_model.h"
#include "console/config/graph_store.h"
#include "console/config/id_list.h"
#include "console/config/layout_file.h"
#include "console/config/pipe_helper.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "console/grids/actions/actions_select_grid.h"
#include "console/grids/items/all_grid.h"
#include "console/panes/sidebar/side_bar.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/frame_commands.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/status_pane_bar.h"
#include "console/shell/view_neighbours.h"
#include "console/tools/snmp/snmp_grid.h"
#include "platform/ui_tooltip.h"
#include "console/wizards/add_wizard.h"
#include "core/targets.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "tests/graph_probes.h"
#include "tests/grid_input.h"
#include "tests/polled_target.h"
#include "tests/qt_widgets.h"
#include "tests/snmpd_fixture.h"

namespace {

using wizards::CWizAdd;

constexpr const char *kTest = ".1.3.6.1.4.1.8072.9999.9998";
// A graph name as long as an interface's and its counters' names make it.
constexpr const char *kLongGraphName = "lo In Octets, Out Octets (127.0.0.1)";

// The rightmost column of the title's letters: the darkest ink in the
// title bar, left of the caption buttons; -1 when none.
int titleInkRight(CGraphWindow &window) {
  const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int bottom = window.Plot() != nullptr ? window.Plot()->geometry().top() - 2 : 14;
  int right = -1;
  for (int y = 1; y < bottom; ++y)
    for (int x = 0; x < window.width() - 45; ++x)
      if (qGray(image.pixel(x, y)) < 100) right = std::max(right, x);
  return right;
}

class AddWizardXproc : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
    if (HasFatalFailure()) return;
    const std::string t = kTest;
    // The walk sees the system group and two test objects only.
    agent_.setExtraConfig("view ktwiz included .1.3.6.1.2.1.1\n"
                          "view ktwiz included " + t + "\n"
                          "rocommunity kt-wiz 127.0.0.1 -V ktwiz\n"
                          "override " + t + ".1.0 integer 42\n"
                          "override " + t + ".2.0 uinteger 7\n"
                          "override " + t + ".3.0 octet_str text\n"
                          "override " + t + ".4.0 counter 9\n");
    ASSERT_TRUE(agent_.start("kt-unused")) << agent_.log();
  }

  // --- the operator's hand on the wizard ---
  CWizAdd *wizard() { return dynamic_cast<CWizAdd *>(QApplication::activeModalWidget()); }
  QWidget *page() { return wizard()->Page(wizard()->ActiveIndex()); }
  template <class W>
  W *control(const char *id) {
    W *w = page()->findChild<W *>(id);
    EXPECT_NE(w, nullptr) << id << " on page " << wizard()->ActiveIndex();
    return w;
  }
  void shot(const std::string &name) {
    QDir().mkpath(KT_SCREENSHOT_DIR);
    wizard()->grab().save(QString::fromStdString(std::string(KT_SCREENSHOT_DIR) + "/add_wizard_" + name + ".png"));
  }
  bool next() {
    QPushButton *b = wizard()->NextButton();
    if (!QTest::qWaitFor([b] { return b->isEnabled(); }, 5000)) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
  }
  // A click on a radio button's indicator.
  static void tick(QRadioButton *r) { QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2)); }
  void typeInto(QLineEdit *e, const std::string &text) {
    e->selectAll();
    QTest::keyClicks(e, QString::fromStdString(text));
  }
  // A person's keys go where the focus is: the focused widget, whatever the
  // test expects it to be. It must be a widget the person can see.
  static QWidget *focused() {
    QWidget *w = QApplication::focusWidget();
    EXPECT_NE(w, nullptr);
    if (w != nullptr) {
      EXPECT_TRUE(w->isVisible()) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    return w;
  }
  static void press(int key, Qt::KeyboardModifiers modifiers = {}) {
    if (QWidget *w = focused()) QTest::keyClick(w, Qt::Key(key), modifiers);
  }
  static void typeKeys(const std::string &text) {
    for (char c : text)
      if (QWidget *w = focused()) QTest::keyClick(w, c);
  }
  // A click into a field (its window activated first, as the window
  // manager does on a click), then Ctrl+A and the text typed through the
  // focus.
  static void clickAndType(QLineEdit *e, const std::string &text) {
    activate(e->window());
    QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() / 2, e->height() / 2));
    EXPECT_TRUE(e->hasFocus()) << e->objectName().toStdString();
    press(Qt::Key_A, Qt::ControlModifier);
    typeKeys(text);
  }
  // The window manager's activation of the window a person works in. The
  // offscreen platform leaves the main frame active under a modal sheet.
  static void activate(QWidget *window) {
    if (QApplication::activeWindow() == window) return;
    window->activateWindow();
    if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 500))
      QApplication::setActiveWindow(window);
    EXPECT_EQ(QApplication::activeWindow(), window);
  }
  // Waits until the page's walk listed the object and clicks its row.
  bool pickObject(const std::string &oid, const std::string &type) {
    auto *grid = page()->findChild<tools::CToolSNMPGrid *>("4097");
    if (grid == nullptr) return false;
    tools::CToolSNMPGrid::CTreeItem *target = nullptr;
    auto find = [&] {
      for (int r = 0; r < grid->GetRootItemCount() && target == nullptr; ++r)
        for (auto *n = grid->GetRootAt(r); n != nullptr; n = grid->NextTreeItem(grid->GetRootAt(r), n, false, false))
          if (grid->Cell(n, 2) == oid) target = n;
      return target != nullptr;
    };
    if (!QTest::qWaitFor(find, 30000)) {
      ADD_FAILURE() << oid << " not listed";
      return false;
    }
    // Walked to with the keys, its branches opened on the way, and clicked.
    if (!kttest::PickGridRow(grid, target)) {
      ADD_FAILURE() << oid << " not reached by the keys";
      return false;
    }
    const bool shown =
        QTest::qWaitFor([this, type] { return control<QLineEdit>("1032")->text().toStdString() == type; }, 5000);
    EXPECT_TRUE(shown) << control<QLineEdit>("1032")->text().toStdString();
    return shown;
  }
  // Runs `steps` once the wizard shows (the wizard runs modally inside `act`).
  bool runWizard(const std::function<void()> &act, const std::function<void()> &steps) {
    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (ran || wizard() == nullptr || !wizard()->isVisible()) return;
      ran = true;
      poll.stop();
      // The sheet is the active window, as the window manager makes a new
      // modal one: keys and clicks give the focus inside it.
      activate(wizard());
      steps();
      // A step that failed leaves the wizard open: cancel it.
      if (CWizAdd *w = wizard()) w->reject();
    });
    poll.start(5);
    act();
    return ran;
  }

  // Workspace > New Blank Workspace on the menu bar, as a person opens a
  // blank workspace (one edit of the store): waits until it is shown.
  void newBlankWorkspace() {
    const CWorkspace *before = config::Model().Workspaces.ShownCanvas;
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::NewBlankWorkspace));
    ASSERT_TRUE(QTest::qWaitFor([before] {
      const CWorkspace *shown = config::Model().Workspaces.ShownCanvas;
      return shown != nullptr && shown != before;
    }, 5000));
  }

  // Add Graph on a new, empty workspace, through the host pages as a person
  // goes: the host fields start empty and take what is typed as typed, none
  // completes a typed beginning inline ("loc" + Tab stays "loc"), and Back
  // after the walk keeps the typed host with Next enabled. `withDevice`: the
  // definition's device on workspace 0 is offered, starred, not filled in.
  void addGraphOnANewWorkspace(bool withDevice) {
    config::ConsoleModel &m = config::Model();
    ASSERT_NO_FATAL_FAILURE(newBlankWorkspace());
    ASSERT_EQ(m.Workspaces.ShownNumber, 1);
    CWorkspace *canvas = m.Workspaces.ShownCanvas;
    ASSERT_NE(canvas, nullptr);
    const std::string host = agent_.address();
    const bool ran = runWizard(
        [&] {
          ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32959));  // Insert > Graph
          for (int i = 0; i < 5; ++i) QApplication::processEvents();
          QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(60, 60));
        },
        [&] {
          // The PerfMon host: this computer is listed and chosen; typed
          // over, "loc" and Tab leave "loc".
          tick(control<QRadioButton>("1001"));
          ASSERT_TRUE(next());
          ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPagePerfHost);
          auto *perfHost = control<QComboBox>("1038");
          ASSERT_GE(perfHost->findText("localhost"), 0);
          clickAndType(perfHost->lineEdit(), "loc");
          press(Qt::Key_Tab);
          EXPECT_EQ(perfHost->currentText().toStdString(), "loc");
          QTest::mouseClick(wizard()->BackButton(), Qt::LeftButton);
          ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageSelType);
          // The SNMP host of a new aquirer: empty, the device offered.
          tick(control<QRadioButton>("1000"));
          ASSERT_TRUE(next());
          ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageSnmpHost);
          tick(control<QRadioButton>("1002"));
          auto *hosts = control<QComboBox>("1004");
          EXPECT_EQ(hosts->currentText().toStdString(), "");
          EXPECT_EQ(hosts->findText("127.0.0.1*") >= 0, withDevice);
          // A click into the field and the host typed: the field holds it.
          activate(wizard());
          QTest::mouseClick(hosts->lineEdit(), Qt::LeftButton, {},
                            QPoint(hosts->lineEdit()->width() - 4, hosts->lineEdit()->height() / 2));
          typeKeys(host);
          EXPECT_EQ(hosts->currentText().toStdString(), host);
          clickAndType(control<QLineEdit>("1005"), "kt-wiz");
          ASSERT_TRUE(next());
          ASSERT_TRUE(pickObject(std::string(kTest) + ".1.0", "INTEGER"));
          // Back: the typed host stays, Next goes on.
          QTest::mouseClick(wizard()->BackButton(), Qt::LeftButton);
          ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageSnmpHost);
          EXPECT_EQ(control<QComboBox>("1004")->currentText().toStdString(), host);
          ASSERT_TRUE(next());
          ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageSnmpBrowser);
          ASSERT_TRUE(pickObject(std::string(kTest) + ".1.0", "INTEGER"));
          shot(withDevice ? "graph_host_offered" : "graph_host_kept");
        });
    EXPECT_TRUE(ran);
  }

  // Insert > Graph at `at` on `canvas`, one SNMP target of the test agent's
  // integer: on a new aquirer (`join` -1) or joining aquirer `join`. The
  // graph, its target and its aquirer as the wizard stored them.
  struct Inserted {
    int32_t Graph = -1, Target = -1, Aquirer = -1;
  };
  Inserted insertGraph(CWorkspace *canvas, QPoint at, const std::string &name, int32_t join) {
    bool finished = false;
    const bool ran = runWizard(
        [&] {
          ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32959));  // Insert > Graph
          for (int i = 0; i < 5; ++i) QApplication::processEvents();
          QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
        },
        [&] {
          tick(control<QRadioButton>("1000"));
          ASSERT_TRUE(next());
          if (join == -1) {
            tick(control<QRadioButton>("1002"));
            clickAndType(control<QComboBox>("1004")->lineEdit(), agent_.address());
            clickAndType(control<QLineEdit>("1005"), "kt-wiz");
          } else {
            tick(control<QRadioButton>("1001"));
            auto *existing = control<QComboBox>("1003");
            const int index = existing->findData(join);
            ASSERT_GE(index, 0);
            ASSERT_TRUE(kttest::openPopup(existing));
            ASSERT_TRUE(kttest::clickPopupItem(existing, existing->itemText(index)));
          }
          ASSERT_TRUE(next());
          ASSERT_TRUE(pickObject(std::string(kTest) + ".1.0", "INTEGER"));
          ASSERT_TRUE(next());
          clickAndType(control<QLineEdit>("1023"), "100");
          ASSERT_TRUE(next());
          clickAndType(control<QLineEdit>("1025"), name);
          ASSERT_TRUE(next());
          ASSERT_EQ(wizard()->ActiveIndex(), 10);
          tick(control<QRadioButton>("1027"));
          clickAndType(control<QLineEdit>("1028"), name);
          ASSERT_TRUE(next());
          finished = QTest::qWaitFor([this] { return wizard() == nullptr; }, 10000);
        });
    EXPECT_TRUE(ran && finished) << name;
    if (!ran || !finished) return {};
    const wizards::AddWizardState &st = wizards::AddWizard();
    return {st.GraphId, st.Slots[0].NewTargetId, st.Slots[0].Aquirer};
  }
  // The aquirer app's log lines "<text> <id>" for exactly that id.
  int received(const std::string &text, int32_t id) {
    const std::string head = text + " " + std::to_string(id);
    int n = 0;
    for (const std::string &l : log_->matching(head)) {
      const size_t at = l.find(head) + head.size();
      if (at >= l.size() || !std::isdigit(static_cast<unsigned char>(l[at]))) ++n;
    }
    return n;
  }
  bool receivedWithin(const std::string &text, int32_t id, int n) {
    return QTest::qWaitFor([&] { return received(text, id) >= n; }, 30000);
  }
  // Nothing of the graph, its target or (`aquirerGone`) its aquirer is left
  // in the console's tables or the store.
  static void expectGone(const Inserted &g, bool aquirerGone) {
    const config::ConsoleModel &m = config::Model();
    EXPECT_TRUE(g.Graph >= m.Graphs.SlotCount() || m.Graphs.Slots[size_t(g.Graph)].GraphID == -1) << g.Graph;
    std::vector<int32_t> graphs;
    platform::registry::Key current;
    ASSERT_EQ(platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", current),
              platform::registry::Status::Success);
    ASSERT_EQ(config::ReadIdList(current, "NumberGraphs", "GraphIDs", graphs), config::IdListResult::Read);
    EXPECT_EQ(std::count(graphs.begin(), graphs.end(), g.Graph), 0) << g.Graph;
    int32_t index = -1;
    EXPECT_FALSE(config::TargetIdToIndex(m.Targets, g.Target, index)) << g.Target;
    const int32_t count = config::ReadThreadTargetCount(g.Aquirer);
    std::vector<int32_t> listed;
    if (count > 0) config::ReadThreadTargetIds(g.Aquirer, listed, count);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), g.Target), 0) << g.Target;
    std::vector<int32_t> aquirers;
    config::ReadThreadIds(aquirers, config::ReadThreadCount());
    EXPECT_EQ(std::count(aquirers.begin(), aquirers.end(), g.Aquirer), aquirerGone ? 0 : 1) << g.Aquirer;
    if (aquirerGone) {
      EXPECT_EQ(count, 0);
    }
  }

  // Every value under the Current key with its bytes, by name.
  static std::map<std::string, std::vector<uint8_t>> currentRows() {
    std::map<std::string, std::vector<uint8_t>> rows;
    platform::registry::Key current;
    if (platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", current) !=
        platform::registry::Status::Success)
      return rows;
    std::vector<platform::registry::ValueInfo> values;
    current.enumValues(values);
    for (const platform::registry::ValueInfo &v : values) current.readBinary(v.name, rows[v.name]);
    return rows;
  }

  kttest::SnmpAgent agent_;
};

TEST_F(AddWizardXproc, InsertGraphWithTwoSnmpTargetsIsStoredPolledAndPlotted) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800));
  config::ConsoleModel &m = config::Model();
  // A blank workspace to put the graph on.
  ASSERT_NO_FATAL_FAILURE(newBlankWorkspace());
  ASSERT_EQ(m.Workspaces.ShownNumber, 1);
  CWorkspace *canvas = m.Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  const int startsBefore = log_->count("Piping Send: SignalThreadStart");
  const std::string host = agent_.address();

  bool finished = false;
  const bool ran = runWizard(
      [&] {
        ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32959));  // Insert > Graph
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_TRUE(canvas->InsertMode());
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(120, 90));
      },
      [&] {
        EXPECT_EQ(wizard()->windowTitle().toStdString(), "Add Graph Wizard");
        // First target: SNMP, a new aquirer for the test's agent.
        shot("type");
        tick(control<QRadioButton>("1000"));
        EXPECT_FALSE(wizard()->BackButton()->isEnabled());
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), 1);
        tick(control<QRadioButton>("1002"));
        clickAndType(control<QComboBox>("1004")->lineEdit(), host);
        clickAndType(control<QLineEdit>("1005"), "kt-wiz");
        shot("snmp_host");
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), 2);
        // A text object keeps Next disabled; the integer is taken.
        ASSERT_TRUE(pickObject(std::string(kTest) + ".3.0", "OCTETSTRING"));
        EXPECT_FALSE(wizard()->NextButton()->isEnabled());
        ASSERT_TRUE(pickObject(std::string(kTest) + ".1.0", "INTEGER"));
        shot("snmp_browser");
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), 8);
        EXPECT_EQ(control<QComboBox>("1021")->currentText(), "Gauge");
        EXPECT_EQ(control<QComboBox>("1022")->currentText(), "Bar");
        EXPECT_FALSE(wizard()->NextButton()->isEnabled());  // the max value is empty
        typeInto(control<QLineEdit>("1023"), "100");
        shot("graph_settings");
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), 9);
        EXPECT_EQ(control<QLineEdit>("1026")->text(), "2000");
        EXPECT_EQ(control<QLineEdit>("1027")->text(), "1500");
        // A rate that cannot run is refused.
        typeInto(control<QLineEdit>("1026"), "0");
        EXPECT_FALSE(wizard()->NextButton()->isEnabled());
        typeInto(control<QLineEdit>("1026"), "1000");
        typeInto(control<QLineEdit>("1025"), "Wizard integer");
        shot("name");
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), 10);
        shot("finish_another");
        ASSERT_TRUE(next());  // another target
        // Second target: on the first one's new aquirer.
        ASSERT_EQ(wizard()->ActiveIndex(), 11);
        EXPECT_TRUE(wizard()->BackButton()->isEnabled());
        tick(control<QRadioButton>("1000"));
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), 12);
        tick(control<QRadioButton>("1001"));
        auto *existing = control<QComboBox>("1003");
        const int shared = existing->findData(wizards::kSharedAquirerMarker + 0);
        ASSERT_GE(shared, 0);
        EXPECT_EQ(existing->itemText(shared).toStdString(), "(Wiz)" + host + " - Wizard integer");
        ASSERT_TRUE(kttest::openPopup(existing));
        ASSERT_TRUE(kttest::clickPopupItem(existing, existing->itemText(shared)));
        EXPECT_EQ(existing->currentIndex(), shared);
        ASSERT_TRUE(next());
        ASSERT_TRUE(pickObject(std::string(kTest) + ".2.0", "GAUGE32"));
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), 19);
        EXPECT_EQ(control<QComboBox>("1022")->currentText(), "Line");
        typeInto(control<QLineEdit>("1023"), "10");
        ASSERT_TRUE(next());
        typeInto(control<QLineEdit>("1025"), "Wizard gauge");
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), 21);
        tick(control<QRadioButton>("1027"));
        EXPECT_EQ(wizard()->NextButton()->text(), "Finish");
        EXPECT_FALSE(wizard()->NextButton()->isEnabled());  // the graph needs a name
        typeInto(control<QLineEdit>("1028"), kLongGraphName);
        shot("finish");
        ASSERT_TRUE(next());
        finished = QTest::qWaitFor([this] { return wizard() == nullptr; }, 10000);
      });
  ASSERT_TRUE(ran);
  ASSERT_TRUE(finished);

  // The store: the graph and its two targets on one new aquirer.
  const wizards::AddWizardState &st = wizards::AddWizard();
  const int32_t graph = st.GraphId;
  ASSERT_GE(graph, 4);
  config::GraphRecord g;
  config::ReadGraphRecord(g, graph);
  EXPECT_EQ(config::TextOf(g.Name), kLongGraphName);
  EXPECT_EQ(g.Workspace, 1);
  EXPECT_EQ(g.Rect.Left, int32_t(120 / canvas->Zoom()) + canvas->ScrollX());
  // The name needs more than the default width: the graph was made as wide
  // as its title bar needs, and shows the name whole. A wider window shows
  // no more of it.
  const int titleWidth = CGraphWindow::TitleBarWidth(canvas->CanvasSettings(), kLongGraphName);
  EXPECT_GT(titleWidth, 200 * canvas->Zoom());
  EXPECT_EQ(g.Rect.Bottom - g.Rect.Top, 80);
  CGraphWindow *titled = canvas->GraphWindow(graph);
  ASSERT_NE(titled, nullptr);
  EXPECT_GE(titled->width(), titleWidth);
  EXPECT_LE(titled->width(), titleWidth + 2);
  QApplication::processEvents();
  const int inkRight = titleInkRight(*titled);
  EXPECT_GT(inkRight, titleWidth / 2);
  const QSize made = titled->size();
  titled->resize(made.width() + 300, made.height());
  EXPECT_EQ(titleInkRight(*titled), inkRight) << "the title was cut";
  titled->resize(made);
  const int32_t first = st.Slots[0].NewTargetId, second = st.Slots[1].NewTargetId;
  config::TargetRecord a, b;
  ASSERT_EQ(config::ReadTargetRecord(first, a), 0);
  ASSERT_EQ(config::ReadTargetRecord(second, b), 0);
  EXPECT_EQ(config::TextOf(a.Title), "Wizard integer");
  EXPECT_EQ(a.MasterId, -1);
  EXPECT_EQ(b.MasterId, first);
  EXPECT_EQ(a.AquirerId, b.AquirerId);
  EXPECT_EQ(config::TextOf(a.Host), host);
  EXPECT_EQ(config::TextOf(b.Host), host);
  EXPECT_EQ(config::TextOf(b.Community), "kt-wiz");
  EXPECT_EQ(config::TextOf(a.ObjectId), std::string(kTest) + ".1.0");
  EXPECT_EQ(a.RefreshRate, 1000);
  EXPECT_EQ(a.GraphId, graph);
  EXPECT_EQ(a.LineColor, 0x79FF79u);
  EXPECT_EQ(b.LineColor, 0x9E94FCu);
  EXPECT_EQ(a.MarkType, 1);
  EXPECT_EQ(b.MarkType, 0);
  std::vector<int32_t> list;
  ASSERT_EQ(config::ReadThreadTargetIds(a.AquirerId, list, 2), 0);
  EXPECT_EQ(list, (std::vector<int32_t>{first, second}));

  // The service starts the aquirer (one start request) and polls both.
  EXPECT_TRUE(QTest::qWaitFor([&] { return log_->count("Piping Send: SignalThreadStart") > startsBefore; }, 10000));
  EXPECT_EQ(log_->count("Piping Send: SignalThreadStart"), startsBefore + 1);
  const bool both = QTest::qWaitFor([&] { return kttest::Polled(first) && kttest::Polled(second); }, 30000);
  EXPECT_TRUE(both);
  if (!both)
    for (const std::string &l : log_->matching("")) std::cerr << l << "\n";
  // The new graph window plots both.
  ASSERT_NE(canvas->GraphWindow(graph), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return kttest::CurvePixels(*canvas, graph, 0x79FF79) > 0; }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return kttest::CurvePixels(*canvas, graph, 0x9E94FC) > 0; }, 30000));
  QDir().mkpath(KT_SCREENSHOT_DIR);
  canvas->grab().save(QString(KT_SCREENSHOT_DIR) + "/add_wizard_graph_plotted.png");

  // The graph's Add Target: a third target on the running aquirer.
  const int restartsBefore = log_->count("Piping Send: SignalThreadRestart");
  bool added = false;
  ASSERT_TRUE(runWizard([&] { canvas->GraphWindow(graph)->RunCommand(kGraphAddTarget); },
                        [&] {
                          EXPECT_EQ(wizard()->windowTitle().toStdString(), "Add Target Wizard");
                          tick(control<QRadioButton>("1000"));
                          ASSERT_TRUE(next());
                          tick(control<QRadioButton>("1001"));
                          auto *existing = control<QComboBox>("1003");
                          const int at = existing->findData(a.AquirerId);
                          ASSERT_GE(at, 0);
                          ASSERT_TRUE(kttest::openPopup(existing));
                          ASSERT_TRUE(kttest::clickPopupItem(existing, existing->itemText(at)));
                          EXPECT_EQ(existing->currentIndex(), at);
                          ASSERT_TRUE(next());
                          ASSERT_TRUE(pickObject(std::string(kTest) + ".1.0", "INTEGER"));
                          ASSERT_TRUE(next());
                          // Two palette colours are taken by the graph: the third is proposed.
                          typeInto(control<QLineEdit>("1023"), "50");
                          ASSERT_TRUE(next());
                          typeInto(control<QLineEdit>("1025"), "Wizard third");
                          ASSERT_TRUE(next());
                          ASSERT_EQ(wizard()->ActiveIndex(), 10);
                          EXPECT_EQ(wizard()->NextButton()->text(), "Finish");
                          EXPECT_FALSE(control<QRadioButton>("1026")->isVisible());
                          ASSERT_TRUE(next());
                          added = QTest::qWaitFor([this] { return wizard() == nullptr; }, 10000);
                        }));
  ASSERT_TRUE(added);
  const int32_t third = wizards::AddWizard().Slots[0].NewTargetId;
  config::TargetRecord c;
  ASSERT_EQ(config::ReadTargetRecord(third, c), 0);
  EXPECT_EQ(c.GraphId, graph);
  EXPECT_EQ(c.AquirerId, a.AquirerId);
  EXPECT_EQ(c.MasterId, first);
  EXPECT_EQ(c.LineColor, 0x808000u);
  ASSERT_EQ(config::ReadThreadTargetIds(a.AquirerId, list, 3), 0);
  EXPECT_EQ(list, (std::vector<int32_t>{first, second, third}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return log_->count("Piping Send: SignalThreadRestart") > restartsBefore; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return kttest::Polled(third); }, 30000)) << service_->output();

  closeFrame();
  stopService();
}

// A new operator's first graph on the shipped default definition: Insert >
// Graph (the status bar says where to click), a click on the workspace, an
// SNMP target through the real sheet. The graph takes the workspace's
// defaults: it has a size, shows on the canvas and the service polls its
// target. A rate outside the usual bounds only warns. Then a double-click on
// the graph in the side bar's All tree scrolls to it, and the canvas still
// takes an insert.
TEST_F(AddWizardXproc, FirstGraphOnTheDefaultDefinitionShowsIsPolledAndTheCanvasGoesOn) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800));
  config::ConsoleModel &m = config::Model();
  ASSERT_EQ(m.Workspaces.ShownNumber, 0);
  CWorkspace *canvas = m.Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  const std::string host = agent_.address();

  bool finished = false;
  const bool ran = runWizard(
      [&] {
        ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32959));  // Insert > Graph
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_TRUE(canvas->InsertMode());
        ASSERT_NE(console::FrameStatusBar(), nullptr);
        EXPECT_EQ(console::FrameStatusBar()->Text(), "Click on the workspace where the new graph is to go.");
        // Below the definition's four graphs (workspace units to client
        // pixels), aimed once the frame's layout stands still.
        ASSERT_TRUE(kttest::waitFrameSettled(*frame_, canvas));
        const double zoom = canvas->Zoom();
        const QPoint at(int(300 * zoom) - canvas->ScrollX(), int(486 * zoom) - canvas->ScrollY());
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
      },
      [&] {
        EXPECT_EQ(console::FrameStatusBar()->Text(), "");
        tick(control<QRadioButton>("1000"));
        ASSERT_TRUE(next());
        tick(control<QRadioButton>("1002"));
        clickAndType(control<QComboBox>("1004")->lineEdit(), host);
        clickAndType(control<QLineEdit>("1005"), "kt-wiz");
        ASSERT_TRUE(next());
        ASSERT_TRUE(pickObject(std::string(kTest) + ".1.0", "INTEGER"));
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), 8);
        // Max Value empty: Next waits, and the page says why.
        EXPECT_FALSE(wizard()->NextButton()->isEnabled());
        EXPECT_NE(control<QLabel>("missing")->text().toStdString().find("Max Value"), std::string::npos);
        clickAndType(control<QLineEdit>("1023"), "100");
        EXPECT_EQ(control<QLabel>("missing")->text().toStdString(), "");
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), 9);
        // A 10-minute rate warns when the edit is left with Tab; the focus
        // goes on to the time-out as Tab says, and what was typed stays.
        QLineEdit *rate = control<QLineEdit>("1026");
        QLineEdit *timeout = control<QLineEdit>("1027");
        QLabel *balloon = control<QLabel>("balloon");
        clickAndType(rate, "600000");
        press(Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_TRUE(balloon->text().contains("Refresh-Rate should be between 100ms")) << balloon->text().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), timeout);
        EXPECT_EQ(rate->text(), "600000");
        EXPECT_TRUE(wizard()->NextButton()->isEnabled());
        // A time-out of 50 warns as well, and the rate's warning stays.
        press(Qt::Key_A, Qt::ControlModifier);
        typeKeys("50");
        press(Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_TRUE(balloon->text().contains("Time-Out should be between 100ms")) << balloon->text().toStdString();
        EXPECT_TRUE(balloon->text().contains("Refresh-Rate")) << balloon->text().toStdString();
        EXPECT_EQ(timeout->text(), "50");
        EXPECT_NE(QApplication::focusWidget(), timeout);
        // A rate of 0 cannot run.
        clickAndType(rate, "0");
        EXPECT_FALSE(wizard()->NextButton()->isEnabled());
        clickAndType(rate, "600000");
        clickAndType(timeout, "1500");
        clickAndType(control<QLineEdit>("1025"), "First value");
        // Back and Next clicked while the rate's warning shows: each takes
        // its click.
        clickAndType(rate, "600000");
        QTest::mouseClick(wizard()->BackButton(), Qt::LeftButton);
        ASSERT_EQ(wizard()->ActiveIndex(), 8);
        focused();
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), 9);
        EXPECT_EQ(rate->text(), "600000");
        clickAndType(control<QLineEdit>("1025"), "First value");
        clickAndType(rate, "600000");
        shot("default_name");
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), 10);
        QApplication::processEvents();
        // The last page takes keys: "No More Targets", Tab to the graph's
        // name, typed through the focus; Finish enables.
        focused();
        tick(control<QRadioButton>("1027"));
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>("1028"));
        typeKeys("First graph");
        EXPECT_EQ(control<QLineEdit>("1028")->text(), "First graph");
        EXPECT_TRUE(wizard()->NextButton()->isEnabled());
        ASSERT_TRUE(next());
        finished = QTest::qWaitFor([this] { return wizard() == nullptr; }, 10000);
      });
  ASSERT_TRUE(ran);
  ASSERT_TRUE(finished);

  // The stored graph: the workspace's default size, title and scales.
  const wizards::AddWizardState &st = wizards::AddWizard();
  const int32_t graph = st.GraphId;
  ASSERT_GE(graph, 4);
  config::GraphRecord g;
  config::ReadGraphRecord(g, graph);
  EXPECT_EQ(config::TextOf(g.Name), "First graph");
  EXPECT_EQ(g.Workspace, 0);
  EXPECT_EQ(g.Rect.Right - g.Rect.Left, 200);
  EXPECT_EQ(g.Rect.Bottom - g.Rect.Top, 80);
  EXPECT_EQ(g.YMinAuto, 1);
  EXPECT_EQ(g.ShowTitle, 1);
  EXPECT_EQ(g.WinBackColor, 0xD9B0B0u);
  const int32_t target = st.Slots[0].NewTargetId;
  config::TargetRecord r;
  ASSERT_EQ(config::ReadTargetRecord(target, r), 0);
  EXPECT_EQ(r.RefreshRate, 600000);
  EXPECT_EQ(r.HistorySize, 360);

  // On the canvas: a window of that size, its frame colour on the screen.
  CGraphWindow *window = canvas->GraphWindow(graph);
  ASSERT_NE(window, nullptr);
  EXPECT_GT(window->width(), 0);
  EXPECT_GT(window->height(), 0);
  const QRect shown = window->geometry().intersected(QRect(QPoint(0, 0), canvas->ClientSize()));
  ASSERT_FALSE(shown.isEmpty());
  // The service polls the new target; the first sample is taken at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return kttest::Polled(target); }, 30000)) << service_->output();
  QApplication::processEvents();
  const QImage image = canvas->grab().toImage();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  image.save(QString(KT_SCREENSHOT_DIR) + "/add_wizard_first_graph.png");
  int frame = 0;
  for (int y = shown.top(); y <= shown.bottom(); ++y)
    for (int x = shown.left(); x <= shown.right(); ++x)
      if (image.pixelColor(x, y) == kttest::ColorOf(0xD9B0B0)) ++frame;
  EXPECT_GT(frame, 0);

  // The All tree: a double-click on the graph's row scrolls to it and ends.
  auto *bar = dynamic_cast<console::CSideBarWindow *>(frame_->SideBar()->widget());
  ASSERT_NE(bar, nullptr);
  bar->ShowTab(console::CSideBarWindow::kItemsTab);
  console::CAllGrid *tree = bar->Items();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tree->RowsOf(-1, graph).empty(); }, 10000)) << tree->Dump();
  const int row = tree->SelectTreeItem(tree->RowsOf(-1, graph).front());
  tree->EnsureVisible(row);
  const QPoint cell = tree->CellRect(row, 0).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, cell);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !canvas->AutoScrolling(); }, 10000));

  // Insert > Device on a free place of the canvas still inserts.
  const int32_t before = m.Elements.UsedBound();
  frame_->Command(32956)->trigger();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  ASSERT_TRUE(canvas->InsertMode());
  const QPoint free(int(700 * canvas->Zoom()) - canvas->ScrollX(), int(490 * canvas->Zoom()) - canvas->ScrollY());
  QTest::mouseClick(canvas, Qt::LeftButton, {}, free);
  EXPECT_TRUE(QTest::qWaitFor([&] { return m.Elements.UsedBound() > before; }, 5000));

  closeFrame();
  stopService();
}

// Alarms > Add Alarm (Ctrl+L, no workspace given) on the shown workspace:
// the first alarm on the agent's host is made its host test on a new
// aquirer; the second finds that aquirer among the existing ones and the host
// among the target hosts, and cannot be a host test too. Each alarm stores
// the data type of its own kind: the counter object's a counter, the next
// SNMP object's a gauge, and a performance counter alarm made after them a
// gauge (its kind has no counter of its own).
TEST_F(AddWizardXproc, AddAlarmReadsTheHostTestsAndAquirersOfItsWorkspace) {
  ASSERT_NO_FATAL_FAILURE(startService());
  console::AppNeighbours neighbours;
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800, &neighbours));
  config::ConsoleModel &m = config::Model();
  ASSERT_EQ(m.Workspaces.ShownNumber, 0);
  const std::string host = agent_.address();
  const auto ctrlL = [&] {
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    frame_->UpdateCommands();
    QTest::keyClick(frame_->windowHandle(), Qt::Key_L, Qt::ControlModifier);
  };
  const auto pick = [](QComboBox *box, const QString &text) {
    ASSERT_TRUE(kttest::openPopup(box));
    ASSERT_TRUE(kttest::clickPopupItem(box, text));
  };
  // The alarm page, then the name page with Finish.
  const auto finishAlarm = [&](const std::string &name, bool hostTest) {
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageAlarmSettings);
    auto *isHostTest = control<QComboBox>("1017");
    EXPECT_EQ(control<QComboBox>("1024")->currentData().toInt(), 0);
    EXPECT_EQ(isHostTest->currentText(), "No");
    if (hostTest) {
      ASSERT_TRUE(isHostTest->isEnabled());
      pick(isHostTest, "Yes");
    } else {
      EXPECT_FALSE(isHostTest->isEnabled()) << "the host has its host test";
    }
    ASSERT_TRUE(next());
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageName);
    EXPECT_EQ(wizard()->NextButton()->text(), "Finish");
    clickAndType(control<QLineEdit>("1025"), name);
    ASSERT_TRUE(next());
  };

  // The first alarm: a new aquirer, the host's host test, a counter.
  bool first = false;
  ASSERT_TRUE(runWizard(ctrlL, [&] {
    EXPECT_EQ(wizard()->windowTitle().toStdString(), "Add Alarm Wizard");
    tick(control<QRadioButton>("1000"));
    ASSERT_TRUE(next());
    tick(control<QRadioButton>("1002"));
    clickAndType(control<QComboBox>("1004")->lineEdit(), host);
    clickAndType(control<QLineEdit>("1005"), "kt-wiz");
    ASSERT_TRUE(next());
    ASSERT_TRUE(pickObject(std::string(kTest) + ".4.0", "COUNTER32"));
    ASSERT_TRUE(next());
    finishAlarm("Agent up", true);
    first = QTest::qWaitFor([this] { return wizard() == nullptr; }, 10000);
  }));
  ASSERT_TRUE(first);
  const int32_t hostTestId = wizards::AddWizard().Slots[0].NewTargetId;
  config::TargetRecord a;
  ASSERT_EQ(config::ReadTargetRecord(hostTestId, a), 0);
  EXPECT_EQ(a.HostTest, 1);
  EXPECT_EQ(a.Workspace, 0);
  EXPECT_EQ(a.GraphId, -1);
  EXPECT_EQ(a.ValueKind, kSampleKindUInt64);  // COUNTER32: a counter

  // The second: the existing aquirer of the host offered and taken, the host
  // listed, "Is Host Test" held at "No".
  bool second = false;
  ASSERT_TRUE(runWizard(ctrlL, [&] {
    tick(control<QRadioButton>("1000"));
    ASSERT_TRUE(next());
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageSnmpHost);
    auto *existing = control<QComboBox>("1003");
    const int at = existing->findData(a.AquirerId);
    ASSERT_GE(at, 0) << "the host's aquirer is not offered";
    EXPECT_NE(existing->itemText(at).toStdString().find(host), std::string::npos);
    auto *hosts = control<QComboBox>("1004");
    bool listed = false;
    for (int i = 0; i < hosts->count(); ++i) listed |= hosts->itemText(i).contains(QString::fromStdString(host));
    EXPECT_TRUE(listed) << "the target's host is not listed";
    tick(control<QRadioButton>("1001"));
    pick(existing, existing->itemText(at));
    ASSERT_TRUE(next());
    ASSERT_TRUE(pickObject(std::string(kTest) + ".1.0", "INTEGER"));
    ASSERT_TRUE(next());
    finishAlarm("Agent value", false);
    second = QTest::qWaitFor([this] { return wizard() == nullptr; }, 10000);
  }));
  ASSERT_TRUE(second);
  config::TargetRecord b;
  ASSERT_EQ(config::ReadTargetRecord(wizards::AddWizard().Slots[0].NewTargetId, b), 0);
  EXPECT_EQ(b.HostTest, 0);
  EXPECT_EQ(b.AquirerId, a.AquirerId);
  EXPECT_EQ(b.MasterId, hostTestId);
  EXPECT_EQ(b.Workspace, 0);
  // Only one host test for the host in the store.
  int hostTests = 0;
  for (const config::TargetRecord &r : m.Targets.Records)
    hostTests += r.HostTest != 0 && config::TextOf(r.Host) == host && r.Workspace == 0;
  EXPECT_EQ(hostTests, 1);
  EXPECT_EQ(b.ValueKind, kSampleKindDouble);  // INTEGER: a gauge

  // A performance counter alarm after the counter: a gauge.
  bool third = false;
  ASSERT_TRUE(runWizard(ctrlL, [&] {
    tick(control<QRadioButton>("1001"));
    ASSERT_TRUE(next());
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPagePerfHost);
    ASSERT_TRUE(next());  // this computer, a new aquirer
    auto *objects = control<QComboBox>("1034");
    ASSERT_TRUE(QTest::qWaitFor([&] { return objects->findText("Memory") >= 0; }, 20000));
    pick(objects, "Memory");
    auto *counters = control<QListWidget>("1035");
    QListWidgetItem *bytes = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const auto found = counters->findItems("Available Bytes", Qt::MatchExactly);
          bytes = found.isEmpty() ? nullptr : found.front();
          return bytes != nullptr;
        },
        20000));
    counters->scrollToItem(bytes);
    QTest::mouseClick(counters->viewport(), Qt::LeftButton, {}, counters->visualItemRect(bytes).center());
    EXPECT_EQ(counters->currentItem(), bytes);
    ASSERT_TRUE(next());
    finishAlarm("Free memory", true);
    third = QTest::qWaitFor([this] { return wizard() == nullptr; }, 10000);
  }));
  ASSERT_TRUE(third);
  config::TargetRecord c;
  ASSERT_EQ(config::ReadTargetRecord(wizards::AddWizard().Slots[0].NewTargetId, c), 0);
  EXPECT_EQ(c.SourceType, config::kSourcePerfMon);
  EXPECT_EQ(c.ValueKind, kSampleKindDouble);
  EXPECT_EQ(c.GraphType, 1);
  closeFrame();
  stopService();
}

// Three alarms on the agent, as a person adds them with Ctrl+L while the
// definition has a second, empty workspace:
// 1. a new aquirer, the proposed name, rate and time-out taken with Return on
//    the last page: Return finishes (the focus is never left on Cancel);
// 2. a new aquirer for workspace 1, chosen on the alarm page: Back to the
//    host page then lists workspace 1's aquirers (none), and the operator's
//    own rate and time-out are typed;
// 3. the first alarm's aquirer joined: the alarm goes into that aquirer's
//    workspace (the choice is fixed on the alarm page) and stores the rate
//    and time-out it is polled at, shown greyed, not the remembered ones.
TEST_F(AddWizardXproc, AddAlarmFinishesWithReturnAndJoinsAnAquirerInItsWorkspaceAtItsRate) {
  ASSERT_NO_FATAL_FAILURE(startService());
  console::AppNeighbours neighbours;
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800, &neighbours));
  config::ConsoleModel &m = config::Model();
  // A second workspace; the first is shown again, as a person clicks its tab.
  ASSERT_NO_FATAL_FAILURE(newBlankWorkspace());
  ASSERT_EQ(m.Workspaces.ShownNumber, 1);
  QTabBar *tabs = view_->Tabs();
  ASSERT_NE(tabs, nullptr);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return m.Workspaces.ShownNumber == 0; }, 5000));
  const std::string host = agent_.address();
  const auto ctrlL = [&] {
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    frame_->UpdateCommands();
    QTest::keyClick(frame_->windowHandle(), Qt::Key_L, Qt::ControlModifier);
  };
  const auto pick = [](QComboBox *box, const QString &text) {
    ASSERT_TRUE(kttest::openPopup(box));
    ASSERT_TRUE(kttest::clickPopupItem(box, text));
  };
  // The source type page to the SNMP browser on a new aquirer for the agent.
  const auto newAquirer = [&](const std::string &oid, const char *type) {
    tick(control<QRadioButton>("1000"));
    ASSERT_TRUE(next());
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageSnmpHost);
    tick(control<QRadioButton>("1002"));
    clickAndType(control<QComboBox>("1004")->lineEdit(), host);
    clickAndType(control<QLineEdit>("1005"), "kt-wiz");
    ASSERT_TRUE(next());
    ASSERT_TRUE(pickObject(oid, type));
    ASSERT_TRUE(next());
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageAlarmSettings);
  };
  const auto stored = [&](int32_t id) {
    config::TargetRecord r;
    EXPECT_EQ(config::ReadTargetRecord(id, r), 0);
    return r;
  };

  // 1. Return on the name page finishes.
  const size_t targetsBefore = m.Targets.Records.size();
  bool first = false;
  ASSERT_TRUE(runWizard(ctrlL, [&] {
    ASSERT_NO_FATAL_FAILURE(newAquirer(std::string(kTest) + ".1.0", "INTEGER"));
    ASSERT_TRUE(next());
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageName);
    EXPECT_EQ(wizard()->NextButton()->text(), "Finish");
    QApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), wizard()->CancelButton());
    press(Qt::Key_Return);
    first = QTest::qWaitFor([this] { return wizard() == nullptr; }, 10000);
  }));
  ASSERT_TRUE(first) << "Return did not end the wizard";
  ASSERT_EQ(m.Targets.Records.size(), targetsBefore + 1) << "Return cancelled the wizard: nothing was stored";
  const config::TargetRecord a = stored(wizards::AddWizard().Slots[0].NewTargetId);
  EXPECT_EQ(a.Workspace, 0);
  EXPECT_EQ(a.MasterId, -1);
  EXPECT_EQ(a.RefreshRate, 60000);  // the wizard's own proposals
  EXPECT_EQ(a.Timeout, 20000);

  // 2. Workspace 1 chosen: Back lists its aquirers; the operator's rates.
  bool second = false;
  ASSERT_TRUE(runWizard(ctrlL, [&] {
    ASSERT_NO_FATAL_FAILURE(newAquirer(std::string(kTest) + ".2.0", "GAUGE32"));
    auto *workspace = control<QComboBox>("1024");
    ASSERT_TRUE(workspace->isEnabled());
    const int at = workspace->findData(1);
    ASSERT_GE(at, 0);
    pick(workspace, workspace->itemText(at));
    QTest::mouseClick(wizard()->BackButton(), Qt::LeftButton);
    QTest::mouseClick(wizard()->BackButton(), Qt::LeftButton);
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageSnmpHost);
    EXPECT_EQ(control<QComboBox>("1003")->findData(a.AquirerId), -1) << "workspace 0's aquirer offered for workspace 1";
    EXPECT_EQ(control<QComboBox>("1004")->currentText().toStdString(), host);
    ASSERT_TRUE(next());
    ASSERT_TRUE(pickObject(std::string(kTest) + ".2.0", "GAUGE32"));
    ASSERT_TRUE(next());
    EXPECT_EQ(control<QComboBox>("1024")->currentData().toInt(), 1);
    ASSERT_TRUE(next());
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageName);
    clickAndType(control<QLineEdit>("1026"), "5000");
    clickAndType(control<QLineEdit>("1027"), "3000");
    ASSERT_TRUE(next());
    second = QTest::qWaitFor([this] { return wizard() == nullptr; }, 10000);
  }));
  ASSERT_TRUE(second);
  const config::TargetRecord b = stored(wizards::AddWizard().Slots[0].NewTargetId);
  EXPECT_EQ(b.Workspace, 1);
  EXPECT_EQ(b.RefreshRate, 5000);
  EXPECT_NE(b.AquirerId, a.AquirerId);

  // 3. The first alarm's aquirer joined.
  bool third = false;
  ASSERT_TRUE(runWizard(ctrlL, [&] {
    tick(control<QRadioButton>("1000"));
    ASSERT_TRUE(next());
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageSnmpHost);
    auto *existing = control<QComboBox>("1003");
    const int at = existing->findData(a.AquirerId);
    ASSERT_GE(at, 0) << "the aquirer of workspace 0 is not offered";
    tick(control<QRadioButton>("1001"));
    pick(existing, existing->itemText(at));
    ASSERT_TRUE(next());
    ASSERT_TRUE(pickObject(std::string(kTest) + ".4.0", "COUNTER32"));
    ASSERT_TRUE(next());
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageAlarmSettings);
    auto *workspace = control<QComboBox>("1024");
    EXPECT_EQ(workspace->currentData().toInt(), 0);
    // A person tries to put it on workspace 1: the choice is not offered.
    if (workspace->isEnabled()) pick(workspace, workspace->itemText(workspace->findData(1)));
    EXPECT_FALSE(workspace->isEnabled());
    auto *joined = page()->findChild<QLabel *>("joined");
    EXPECT_TRUE(joined != nullptr && joined->isVisible()) << "the page does not say why";
    ASSERT_TRUE(next());
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageName);
    QLineEdit *rate = control<QLineEdit>("1026");
    QLineEdit *timeout = control<QLineEdit>("1027");
    EXPECT_FALSE(rate->isEnabled());
    EXPECT_FALSE(timeout->isEnabled());
    EXPECT_EQ(rate->text().toStdString(), "60000");
    EXPECT_EQ(timeout->text().toStdString(), "20000");
    shot("alarm_joined_rates");
    ASSERT_TRUE(next());
    third = QTest::qWaitFor([this] { return wizard() == nullptr; }, 10000);
  }));
  ASSERT_TRUE(third);
  const config::TargetRecord c = stored(wizards::AddWizard().Slots[0].NewTargetId);
  EXPECT_EQ(c.AquirerId, a.AquirerId);
  EXPECT_EQ(c.MasterId, wizards::AddWizard().Slots[0].Master);
  EXPECT_EQ(c.Workspace, 0) << "an alarm on workspace 0's aquirer stored in another workspace";
  EXPECT_EQ(c.RefreshRate, a.RefreshRate);
  EXPECT_EQ(c.Timeout, a.Timeout);
  closeFrame();
  stopService();
}

// Return with the focus in a page's tree or grid goes on as Next does: on
// Add Graph's object page with a row of the object tree clicked, and on Add
// Alarm's alarm page with a row of its actions grid clicked. Both grids
// take Return for their own (an edit of the row's label), so the page stays
// unless the sheet gives Return to its default button. The Add Alarm's
// last page then finishes on Return from its name field.
TEST_F(AddWizardXproc, ReturnInTheObjectTreeOrTheActionsGridGoesOnAsNextDoes) {
  ASSERT_NO_FATAL_FAILURE(startService());
  console::AppNeighbours neighbours;
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800, &neighbours));
  config::ConsoleModel &m = config::Model();
  CWorkspace *canvas = m.Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  const std::string host = agent_.address();
  // The source type page to the SNMP object page on a new aquirer.
  const auto toObjectPage = [&] {
    tick(control<QRadioButton>("1000"));
    ASSERT_TRUE(next());
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageSnmpHost);
    tick(control<QRadioButton>("1002"));
    clickAndType(control<QComboBox>("1004")->lineEdit(), host);
    clickAndType(control<QLineEdit>("1005"), "kt-wiz");
    ASSERT_TRUE(next());
    ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageSnmpBrowser);
  };

  bool graphOn = false;
  ASSERT_TRUE(runWizard(
      [&] {
        ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32959));  // Insert > Graph
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(60, 60));
      },
      [&] {
        ASSERT_NO_FATAL_FAILURE(toObjectPage());
        ASSERT_TRUE(pickObject(std::string(kTest) + ".1.0", "INTEGER"));
        auto *tree = control<tools::CToolSNMPGrid>("4097");
        ASSERT_EQ(QApplication::focusWidget(), tree) << "the click left the focus outside the object tree";
        press(Qt::Key_Return);
        graphOn = QTest::qWaitFor([this] { return wizard()->ActiveIndex() == wizards::kPageGraphSettings; }, 5000);
      }));
  EXPECT_TRUE(graphOn) << "Return in the object tree did not go on to the graph settings";

  bool alarmOn = false, finished = false;
  const size_t targetsBefore = m.Targets.Records.size();
  ASSERT_TRUE(runWizard(
      [&] {
        frame_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
        frame_->UpdateCommands();
        QTest::keyClick(frame_->windowHandle(), Qt::Key_L, Qt::ControlModifier);  // Alarms > Add Alarm
      },
      [&] {
        ASSERT_NO_FATAL_FAILURE(toObjectPage());
        ASSERT_TRUE(pickObject(std::string(kTest) + ".1.0", "INTEGER"));
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageAlarmSettings);
        auto *grid = control<console::CActionsSelectGrid>("4097");
        ASSERT_NE(grid->BackEndGroup(), nullptr);
        // The group's row walked to with the keys and clicked near its
        // first cell's right edge.
        ASSERT_TRUE(kttest::PickGridRow(grid, grid->BackEndGroup(), grid->GetColumnWidth(0) - 8));
        ASSERT_EQ(QApplication::focusWidget(), grid) << "the click left the focus outside the actions grid";
        press(Qt::Key_Return);
        alarmOn = QTest::qWaitFor([this] { return wizard()->ActiveIndex() == wizards::kPageName; }, 5000);
        if (!alarmOn) return;
        clickAndType(control<QLineEdit>("1025"), "Return from the grid");
        press(Qt::Key_Return);
        finished = QTest::qWaitFor([this] { return wizard() == nullptr; }, 10000);
      }));
  EXPECT_TRUE(alarmOn) << "Return in the actions grid did not go on to the name page";
  EXPECT_TRUE(finished);
  EXPECT_EQ(m.Targets.Records.size(), targetsBefore + 1);
  closeFrame();
  stopService();
}

// Add Graph's number fields check a paste as typing is checked: on the graph
// settings page a pasted "nan", "inf", "6000x", "3,5" or "1e3" (Ctrl+V into
// the focused field) leaves the Graph Multiplier and the Graph Offset as
// they were and a balloon names the range; an emptied or out-of-range field
// keeps Next disabled and the page says why, with the range. A pasted "-2.5"
// and a typed "0.5" are taken and stored with the graph.
TEST_F(AddWizardXproc, GraphNumberFieldsCheckPastesAndNameTheirRange) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800));
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  const std::string range = "Enter a number from -999999999 to 999999999.";
  bool finished = false;
  ASSERT_TRUE(runWizard(
      [&] {
        ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32959));  // Insert > Graph
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(60, 60));
      },
      [&] {
        tick(control<QRadioButton>("1000"));
        ASSERT_TRUE(next());
        tick(control<QRadioButton>("1002"));
        clickAndType(control<QComboBox>("1004")->lineEdit(), agent_.address());
        clickAndType(control<QLineEdit>("1005"), "kt-wiz");
        ASSERT_TRUE(next());
        ASSERT_TRUE(pickObject(std::string(kTest) + ".1.0", "INTEGER"));
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageGraphSettings);
        clickAndType(control<QLineEdit>("1023"), "100");
        QLineEdit *multiplier = control<QLineEdit>("1025");
        QLineEdit *offset = control<QLineEdit>("1026");
        QLabel *missing = page()->findChild<QLabel *>("missing");
        ASSERT_NE(missing, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([this] { return wizard()->NextButton()->isEnabled(); }, 5000));
        for (QLineEdit *field : {multiplier, offset}) {
          const QString before = field->text();
          for (const char *pasted : {"nan", "inf", "6000x", "3,5", "1e3"}) {
            SCOPED_TRACE(field->objectName().toStdString() + " " + pasted);
            console::consoleToolTip().Hide();
            QGuiApplication::clipboard()->setText(pasted);
            clickAndType(field, "");
            press(Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(field->text(), before);
            EXPECT_TRUE(console::consoleToolTip().Text().contains(QString::fromStdString(range)))
                << console::consoleToolTip().Text().toStdString();
            EXPECT_TRUE(wizard()->NextButton()->isEnabled());
          }
        }
        // Emptied, then past the range: Next waits and the page says why.
        clickAndType(offset, "");
        press(Qt::Key_Delete);
        EXPECT_FALSE(wizard()->NextButton()->isEnabled());
        EXPECT_EQ(missing->text().toStdString(), "Enter a Graph Offset (0 for none).");
        typeKeys("1234567890");
        EXPECT_FALSE(wizard()->NextButton()->isEnabled());
        EXPECT_TRUE(missing->text().contains(QString::fromStdString(range))) << missing->text().toStdString();
        press(Qt::Key_Return);
        EXPECT_EQ(wizard()->ActiveIndex(), wizards::kPageGraphSettings);
        // Taken: a pasted "-2.5" and a typed "0.5".
        QGuiApplication::clipboard()->setText("-2.5");
        clickAndType(offset, "");
        press(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(offset->text().toStdString(), "-2.5");
        clickAndType(multiplier, "0.5");
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageName);
        clickAndType(control<QLineEdit>("1025"), "Checked numbers");
        ASSERT_TRUE(next());
        ASSERT_EQ(wizard()->ActiveIndex(), wizards::kPageFinish);
        tick(control<QRadioButton>("1027"));
        clickAndType(control<QLineEdit>("1028"), "Checked numbers");
        ASSERT_TRUE(next());
        finished = QTest::qWaitFor([this] { return wizard() == nullptr; }, 10000);
      }));
  ASSERT_TRUE(finished);
  EXPECT_EQ(wizards::AddWizard().Slots[0].Multiplier, 0.5);
  EXPECT_EQ(wizards::AddWizard().Slots[0].Offset, -2.5);
  closeFrame();
  stopService();
}

// Add Graph's host fields (see addGraphOnANewWorkspace), without and with a
// device on another workspace.
TEST_F(AddWizardXproc, AddGraphHostFieldsTakeWhatIsTypedAndBackKeepsIt) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800));
  ASSERT_NO_FATAL_FAILURE(addGraphOnANewWorkspace(false));
}

TEST_F(AddWizardXproc, AddGraphOffersAnotherWorkspacesDeviceButDoesNotFillItIn) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(kttest::DefaultDefinitionWithDevice(c, {300, 100, 340, 140}));
  config::LayoutSession session;
  ASSERT_EQ(config::StoreLayout(c, session), 0);
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800));
  ASSERT_NO_FATAL_FAILURE(addGraphOnANewWorkspace(true));
}


// Undo of inserted graphs through the menu bar, with the real service and
// agent: Edit > Undo removes the graph, its target and its emptied aquirer
// from the console and the store, and the aquirer app hears one stop for
// it; Edit > Redo brings it back under its own target id (the undo step held
// it), polled by an aquirer of its own; a second graph
// joining that aquirer is undone with one restart of it (the first graph
// polls on), and then the first with one stop; a graph undone at once,
// before its start was seen, goes the same way. No request fails in the
// aquirer app.
TEST_F(AddWizardXproc, UndoOfInsertedGraphsRemovesWhatTheyStoredWithOneRequestPerAquirer) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800));
  ASSERT_NO_FATAL_FAILURE(newBlankWorkspace());
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  constexpr int32_t kUndo = 57643, kRedo = 32789;
  const std::string stop = "Pipe received: SignalAquirerStop, Aquirer";
  const std::string restart = "Pipe received: SignalThreadRestart, Aquirer";
  // What the aquirer app heard about `aquirer` from one click on the menu
  // bar's `command` (until `done`): a marker request sent after it on the
  // console's pipe has been handled, so everything before it was too.
  struct Heard {
    int Stops = -1, Restarts = -1;
  };
  auto heard = [&](int32_t command, int32_t aquirer, const std::function<bool()> &done) {
    const int stops = received(stop, aquirer), restarts = received(restart, aquirer);
    const int markers = log_->count("Pipe received: Dump passive ClientIPs");
    EXPECT_TRUE(kttest::clickMenuCommand(*frame_, command)) << command;
    EXPECT_TRUE(QTest::qWaitFor(done, 5000)) << command;
    PipeHelper::SignalDumpPassiveList();
    EXPECT_GT(log_->waitForCount("Pipe received: Dump passive ClientIPs", markers + 1, 30000), markers);
    return Heard{received(stop, aquirer) - stops, received(restart, aquirer) - restarts};
  };
  auto graphGone = [canvas](int32_t g) { return [canvas, g] { return canvas->GraphWindow(g) == nullptr; }; };

  // One graph on a new aquirer, polled, then Edit > Undo: one stop.
  const Inserted one = insertGraph(canvas, QPoint(120, 90), "Undo one", -1);
  ASSERT_GE(one.Graph, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return kttest::Polled(one.Target); }, 30000)) << service_->output();
  Heard h = heard(kUndo, one.Aquirer, graphGone(one.Graph));
  EXPECT_EQ(h.Stops, 1) << "stops of the undone graph's aquirer";
  EXPECT_EQ(h.Restarts, 0);
  expectGone(one, true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return CTargets::ThreadIDToSeq(one.Aquirer) == -1; }, 30000));

  // Edit > Redo: back under its own target id, polled.
  Inserted redone;
  auto redoneShown = [&] {
    for (int32_t g = 0; g < config::Model().Graphs.SlotCount(); ++g)
      if (config::Model().Graphs.Slots[size_t(g)].GraphID != -1 &&
          config::TextOf(config::Model().Graphs.Slots[size_t(g)].Name) == "Undo one")
        redone.Graph = g;
    return redone.Graph != -1;
  };
  heard(kRedo, one.Aquirer, redoneShown);
  ASSERT_NE(redone.Graph, -1);
  for (const config::TargetRecord &t : config::Model().Targets.Records)
    if (t.GraphId == redone.Graph) redone = {redone.Graph, t.TargetId, t.AquirerId};
  ASSERT_NE(redone.Target, -1);
  EXPECT_EQ(redone.Target, one.Target) << "the graph came back under another target id";
  ASSERT_TRUE(QTest::qWaitFor([&] { return kttest::Polled(redone.Target); }, 30000)) << service_->output();

  // A second graph joining that aquirer, then undone: one restart of it,
  // which then polls the first graph's target alone.
  const Inserted joined = insertGraph(canvas, QPoint(120, 300), "Undo joined", redone.Aquirer);
  ASSERT_GE(joined.Graph, 0);
  ASSERT_EQ(joined.Aquirer, redone.Aquirer);
  ASSERT_TRUE(QTest::qWaitFor([&] { return kttest::Polled(joined.Target); }, 30000)) << service_->output();
  const std::string restarted = "RestartAquirerThread: Aquirer " + std::to_string(redone.Aquirer) + " restarted.";
  const int restartedBefore = log_->waitForCount(restarted, 1, 30000);
  h = heard(kUndo, redone.Aquirer, graphGone(joined.Graph));
  EXPECT_EQ(h.Restarts, 1) << "restarts of the aquirer the undone graph joined";
  EXPECT_EQ(h.Stops, 0);
  expectGone(joined, false);
  std::vector<int32_t> list;
  ASSERT_EQ(config::ReadThreadTargetIds(redone.Aquirer, list, 1), 0);
  EXPECT_EQ(list, (std::vector<int32_t>{redone.Target}));
  EXPECT_GT(log_->waitForCount(restarted, restartedBefore + 1, 30000), restartedBefore);

  // The first graph undone too: one stop.
  h = heard(kUndo, redone.Aquirer, graphGone(redone.Graph));
  EXPECT_EQ(h.Stops, 1);
  EXPECT_EQ(h.Restarts, 0);
  expectGone(redone, true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return CTargets::ThreadIDToSeq(redone.Aquirer) == -1; }, 30000));

  // A graph undone at once, before the aquirer app was seen to start it.
  const Inserted quick = insertGraph(canvas, QPoint(400, 90), "Undo quick", -1);
  ASSERT_GE(quick.Graph, 0);
  h = heard(kUndo, quick.Aquirer, graphGone(quick.Graph));
  EXPECT_EQ(h.Stops, 1);
  EXPECT_EQ(h.Restarts, 0);
  expectGone(quick, true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return CTargets::ThreadIDToSeq(quick.Aquirer) == -1; }, 30000));

  // No request failed in the aquirer app, and nothing else logged an error.
  for (const char *fault : {"could not locate ThreadSeqID", "Could not locate Aquirer", "no targets found"})
    EXPECT_EQ(log_->count(fault), 0) << fault;
  for (const std::string &l : log_->matching("Error\t")) ADD_FAILURE() << l;

  closeFrame();
  stopService();
}

// An inserted graph, polled, then Edit > Undo: the store holds what it held
// before the insert, row by row (no record of the graph, its target or its
// aquirer is left behind), and so it does after Redo and Undo again.
TEST_F(AddWizardXproc, UndoOfAnInsertedGraphLeavesTheStoreAsBeforeTheInsert) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800));
  ASSERT_NO_FATAL_FAILURE(newBlankWorkspace());
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  constexpr int32_t kUndo = 57643, kRedo = 32789;
  const auto before = currentRows();
  ASSERT_FALSE(before.empty());

  const Inserted one = insertGraph(canvas, QPoint(120, 90), "Undo rows", -1);
  ASSERT_GE(one.Graph, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return kttest::Polled(one.Target); }, 30000)) << service_->output();
  EXPECT_NE(currentRows(), before);
  auto undoAndCompare = [&](const Inserted &g, const char *when) {
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kUndo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->GraphWindow(g.Graph) == nullptr; }, 5000)) << when;
    ASSERT_TRUE(QTest::qWaitFor([&] { return CTargets::ThreadIDToSeq(g.Aquirer) == -1; }, 30000)) << when;
    const auto after = currentRows();
    for (const auto &[name, bytes] : after)
      if (!before.contains(name)) ADD_FAILURE() << when << ": left in the store: " << name;
    for (const auto &[name, bytes] : before) {
      const auto it = after.find(name);
      if (it == after.end())
        ADD_FAILURE() << when << ": gone from the store: " << name;
      else if (it->second != bytes)
        ADD_FAILURE() << when << ": changed in the store: " << name;
    }
  };
  undoAndCompare(one, "undo");

  // Redo makes it again under new ids; undone again, nothing stays.
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kRedo));
  Inserted redone;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const config::TargetRecord &t : config::Model().Targets.Records)
          if (t.GraphId != -1 && config::TextOf(config::Model().Graphs.Slots[size_t(t.GraphId)].Name) == "Undo rows")
            redone = {t.GraphId, t.TargetId, t.AquirerId};
        return redone.Target != -1;
      },
      5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return kttest::Polled(redone.Target); }, 30000)) << service_->output();
  undoAndCompare(redone, "undo after redo");

  closeFrame();
  stopService();
}

}  // namespace
