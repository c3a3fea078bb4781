// The SNMP browser window against a real snmpd on 127.0.0.1, driven as an
// operator drives it: typed host and community, Go, Escape, a double click
// and Return in a Value cell. Closed while its walk waits on an agent that
// does not answer, it shows no box and goes; octets that are no text and a
// float the agent wraps in an Opaque are shown, and the shown text set back
// keeps the octets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QLabel>
#include <QTextLayout>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/ui_message_box.h"
#include "console/helpers/edit_lock.h"
#include "console/tools/host_cache.h"
#include "console/tools/snmp/snmp_tool.h"
#include "platform/snmp.h"
#include "tests/grid_input.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/snmpd_fixture.h"
#include "tests/test_root.h"

namespace tools {
namespace {

namespace snmp = platform::snmp;
constexpr const char *kTest = ".1.3.6.1.4.1.8072.9999.9998";
constexpr const char *kLoadFloat1 = ".1.3.6.1.4.1.2021.10.1.6.1";  // laLoadFloat.1

// Records (and answers) every message box that shows while it lives.
class BoxWatch {
 public:
  BoxWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box == nullptr || !box->isVisible() || seen_.contains(box)) continue;
        seen_.push_back(box);
        texts.push_back(box->text().toStdString());
        lines.push_back(shownLines(box));
        if (QAbstractButton *b = box->button(answer)) b->click();
        else box->reject();
      }
      ++rounds;
    });
    timer_.start(20);
  }
  std::vector<std::string> texts;
  // Each box's text as its label breaks it into lines at its width.
  std::vector<std::vector<std::string>> lines;
  QMessageBox::StandardButton answer = QMessageBox::Ok;
  int rounds = 0;  // the looks at the windows so far

  // Waits until everything posted before now has been handled, and then
  // until this watch has looked at the windows once more: a box that any
  // of it showed has been seen by then.
  bool settle() {
    if (!kttest::postedHandled()) return false;
    const int after = rounds + 1;
    return QTest::qWaitFor([&] { return rounds > after; }, 10000);
  }

  static std::vector<std::string> shownLines(QMessageBox *box) {
    auto *label = box->findChild<QLabel *>("qt_msgbox_label");
    if (label == nullptr) return {};
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<std::string> shown;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(label->contentsRect().width());
      shown.push_back(label->text().mid(line.textStart(), line.textLength()).toStdString());
    }
    layout.endLayout();
    return shown;
  }

 private:
  QTimer timer_;
  QList<QPointer<QMessageBox>> seen_;
};

class SnmpBrowserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kttest::qtApp();
    agent_ = new kttest::SnmpAgent;
    const std::string t = kTest;
    agent_->setExtraConfig("view ktview included .1.3.6.1.2.1.1\n"
                           "view ktview included " + t + "\n"
                           "view ktview included .1.3.6.1.4.1.2021.10\n"
                           "view ktview included .1.3.6.1.2.1.11\n"
                           "rwcommunity kt-write 127.0.0.1 -V ktview\n"
                           "rocommunity kt-read 127.0.0.1 -V ktview\n"
                           "override -rw " + t + ".1.0 octet_str start\n");
    ASSERT_TRUE(agent_->start("kt-unused")) << agent_->log();
  }
  static void TearDownTestSuite() {
    delete agent_;
    agent_ = nullptr;
  }
  void SetUp() override { console::EditLockFlags = 0; }

  // A browser as the Tools menu opens it, with the host and community
  // typed and Go clicked.
  static CToolSNMP *openAndGo(const std::string &community) {
    auto *browser = new CToolSNMP(nullptr);
    browser->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(browser));
    QTest::keyClicks(browser->HostBox()->lineEdit(), QString::fromStdString(agent_->address()));
    QTest::keyClicks(browser->CommunityEdit(), QString::fromStdString(community));
    QTest::mouseClick(browser->StartButton(), Qt::LeftButton);
    return browser;
  }
  static snmp::Session session() {
    uint32_t error = 0;
    return snmp::Session::open(agent_->address(), "kt-write", 2000, 1, error);
  }
  // The agent's count of requests with a community it does not know
  // (snmpInBadCommunityNames).
  static int64_t badCommunities() {
    snmp::Session s = session();
    const snmp::GetResult r = s.get({oid(".1.3.6.1.2.1.11.4.0")});
    return r.error == snmp::kErrorNone && r.bindings.size() == 1 ? static_cast<int64_t>(r.bindings[0].unsigned64) : -1;
  }
  static snmp::Oid oid(const std::string &text) {
    snmp::Oid o;
    snmp::stringToOid(text, o);
    return o;
  }
  // The row whose OID cell is `oidText`, below any root.
  static CToolSNMPGrid::CTreeItem *rowOf(CToolSNMPGrid *grid, const std::string &oidText) {
    for (int r = 0; r < grid->GetRootItemCount(); ++r) {
      CToolSNMPGrid::CTreeItem *root = grid->GetRootAt(r);
      for (auto *n = root; n != nullptr; n = grid->NextTreeItem(root, n, false, false))
        if (grid->Cell(n, 2) == oidText) return n;
    }
    return nullptr;
  }

  kttest::TestRoot root_;
  static kttest::SnmpAgent *agent_;
};

kttest::SnmpAgent *SnmpBrowserTest::agent_ = nullptr;

// Three browsers walk with a community the agent ignores, and each is
// closed with Escape while its walk waits: none shows a box for its walk's
// time-out, and each goes once its walk has given up.
TEST_F(SnmpBrowserTest, ClosedWhileTheWalkWaitsItShowsNoBoxAndGoes) {
  BoxWatch boxes;
  std::vector<QPointer<CToolSNMP>> browsers;
  for (int i = 0; i < 3; ++i) {
    const int64_t before = badCommunities();
    ASSERT_GE(before, 0);
    CToolSNMP *browser = openAndGo("kt-nobody");
    // The walk's first request reached the agent, which drops it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return badCommunities() > before; }, 5000));
    ASSERT_TRUE(browser->Grid()->WalkRunning());
    EXPECT_EQ(browser->StartButton()->text(), "Stop");
    QTest::keyClick(browser, Qt::Key_Escape);
    browsers.emplace_back(browser);
  }
  // The walks give up after 3 tries of 3 s.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return std::all_of(browsers.begin(), browsers.end(), [](const QPointer<CToolSNMP> &b) { return b == nullptr; });
      },
      40000));
  ASSERT_TRUE(boxes.settle());  // anything still posted to the windows has arrived
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

// A walk the operator leaves running still reports its failure in the box.
TEST_F(SnmpBrowserTest, AWalkThatFailsWhileTheWindowStaysShowsItsError) {
  BoxWatch boxes;
  QPointer<CToolSNMP> browser = openAndGo("kt-nobody");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.empty(); }, 40000));
  EXPECT_NE(boxes.texts[0].find("the request timed-out"), std::string::npos) << boxes.texts[0];
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser->StartButton()->text() == "Go"; }, 5000));
  QTest::keyClick(browser.data(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser == nullptr; }, 10000));
}

// What a walk shows of an octet string is set back as the same octets: one
// byte 0x80 (no text), a text that reads like octets (" 41", shown as its
// octets) and a text with a NUL inside (nothing cut there). Each is walked,
// shown, set back with a double click on its Value cell and Return, and
// read from the agent. The load average's float in its Opaque shows as
// OPAQUE with its value.
TEST_F(SnmpBrowserTest, OctetStringsAndOpaqueFloatsShowAndSetBackUnchanged) {
  const struct {
    std::vector<uint8_t> octets;
    const char *shown;
  } cases[] = {
      {{0x80}, " 80"},
      {{' ', '4', '1'}, " 20 34 31"},
      {{'a', 0, 'b'}, " 61 00 62"},
      {{'p', 'l', 'a', 'i', 'n'}, "plain"},
  };
  bool first = true;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shown);
    {
      snmp::VarBind v;
      v.name = oid(std::string(kTest) + ".1.0");
      v.type = snmp::ValueType::OctetString;
      v.bytes = c.octets;
      snmp::Session s = session();
      ASSERT_TRUE(s.valid());
      const snmp::GetResult r = s.set({v});
      ASSERT_EQ(r.error, snmp::kErrorNone);
      ASSERT_EQ(r.errorStatus, 0);
    }
    QPointer<CToolSNMP> browser = openAndGo("kt-write");
    CToolSNMPGrid *grid = browser->Grid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->StartButton()->text() == "Stop"; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->StartButton()->text() == "Go"; }, 30000));

    if (first) {
      CToolSNMPGrid::CTreeItem *load = rowOf(grid, kLoadFloat1);
      ASSERT_NE(load, nullptr);
      EXPECT_EQ(grid->Cell(load, 0), "OPAQUE");
      EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d{6}$").match(QString::fromStdString(grid->Cell(load, 1))).hasMatch())
          << grid->Cell(load, 1);
      first = false;
    }

    CToolSNMPGrid::CTreeItem *octets = rowOf(grid, std::string(kTest) + ".1.0");
    ASSERT_NE(octets, nullptr);
    EXPECT_EQ(grid->Cell(octets, 0), "OCTETSTRING");
    EXPECT_EQ(grid->Cell(octets, 1), c.shown);
    // The row picked with a click, the Value cell double-clicked and
    // Return: the shown text is set.
    ASSERT_TRUE(kttest::PickGridRow(grid, octets));
    const int row = grid->GetSelectedRow();
    ASSERT_GE(row, 0);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 2).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() != nullptr; }, 3000));
    auto *editor = qobject_cast<QLineEdit *>(grid->CurrentEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), c.shown);
    {
      snmp::VarBind v;  // the agent holds other octets until the SET
      v.name = oid(std::string(kTest) + ".1.0");
      v.type = snmp::ValueType::OctetString;
      v.bytes = {'x'};
      snmp::Session s = session();
      ASSERT_EQ(s.set({v}).errorStatus, 0);
    }
    BoxWatch boxes;
    boxes.answer = QMessageBox::Yes;
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.empty(); }, 5000));
    // The SET is over once the editor has gone and the boxes are settled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() == nullptr; }, 10000));
    ASSERT_TRUE(boxes.settle());
    ASSERT_EQ(boxes.texts.size(), 1u) << boxes.texts.back();  // the confirmation only: no failure
    snmp::Session s = session();
    const snmp::GetResult r = s.get({oid(std::string(kTest) + ".1.0")});
    ASSERT_EQ(r.error, snmp::kErrorNone);
    ASSERT_EQ(r.bindings.size(), 1u);
    EXPECT_EQ(r.bindings[0].bytes, c.octets);

    QTest::keyClick(browser.data(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser == nullptr; }, 10000));
  }
}

// What is typed into the Value cell is set as the confirmation names it:
// " 41" as an octet string is the one octet "A" and the box says "A"; after
// the SET the cell shows the value read back from the agent, without Go.
TEST_F(SnmpBrowserTest, TheSetQuestionNamesWhatIsSentAndTheCellShowsWhatIsReadBack) {
  const std::string name = std::string(kTest) + ".1.0";
  {
    snmp::VarBind v;
    v.name = oid(name);
    v.type = snmp::ValueType::OctetString;
    v.bytes = {'s', 't', 'a', 'r', 't'};
    snmp::Session s = session();
    ASSERT_EQ(s.set({v}).errorStatus, 0);
  }
  QPointer<CToolSNMP> browser = openAndGo("kt-write");
  CToolSNMPGrid *grid = browser->Grid();
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser->StartButton()->text() == "Stop"; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser->StartButton()->text() == "Go"; }, 30000));
  const struct {
    const char *typed;
    std::vector<uint8_t> held;  // what the agent holds after the SET
    const char *named;          // the value the question names
    const char *shown;          // the Value cell after the SET
  } cases[] = {
      {" 41", {0x41}, "A", "A"},
      {"hello", {'h', 'e', 'l', 'l', 'o'}, "hello", "hello"},
      {" 00 01", {0x00, 0x01}, " 00 01", " 00 01"},
      {"4 1", {'4', ' ', '1'}, "4 1", "4 1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    // The box of the case before has closed: the window manager hands the
    // activation back to the browser, as here.
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser.data()));
    CToolSNMPGrid::CTreeItem *octets = rowOf(grid, name);
    ASSERT_NE(octets, nullptr);
    ASSERT_TRUE(kttest::PickGridRow(grid, octets));
    const int row = grid->GetSelectedRow();
    ASSERT_GE(row, 0);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 2).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() != nullptr; }, 3000));
    auto *editor = qobject_cast<QLineEdit *>(grid->CurrentEditor());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, c.typed);
    EXPECT_EQ(editor->text().toStdString(), c.typed);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    BoxWatch boxes;
    boxes.answer = QMessageBox::Yes;
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.empty(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() == nullptr; }, 10000));
    ASSERT_TRUE(boxes.settle());
    ASSERT_EQ(boxes.texts.size(), 1u) << boxes.texts.back();
    const std::string &question = boxes.texts.front();
    // The OID reads whole on one line of the box (a line may break after a
    // dot before a digit: never after the OID's leading one).
    int holding = 0;
    std::string shown;
    for (const std::string &line : boxes.lines.front()) {
      const std::string drawn = QString::fromStdString(line).remove(QString::fromUtf8(platform::ui::kWordJoiner)).toStdString();
      holding += drawn.find(name) != std::string::npos;
      shown += "[" + drawn + "]";
    }
    EXPECT_EQ(holding, 1) << shown;
    const std::string ending = std::string("to \"") + c.named + "\"?";
    EXPECT_TRUE(question.size() >= ending.size() && question.compare(question.size() - ending.size(), ending.size(),
                                                                       ending) == 0)
        << question;
    snmp::Session s = session();
    const snmp::GetResult r = s.get({oid(name)});
    ASSERT_EQ(r.error, snmp::kErrorNone);
    ASSERT_EQ(r.bindings.size(), 1u);
    EXPECT_EQ(r.bindings[0].bytes, c.held);
    octets = rowOf(grid, name);
    ASSERT_NE(octets, nullptr);
    EXPECT_EQ(grid->Cell(octets, 1), c.shown);
    EXPECT_EQ(grid->Cell(octets, 0), "OCTETSTRING");
  }
  QTest::keyClick(browser.data(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser == nullptr; }, 10000));
}

// snmpget's reading of one value with `community` ("" when it failed).
std::string snmpget(const std::string &agent, const std::string &community, const std::string &oid) {
  // A persistent folder of its own whose folders exist already: net-snmp
  // says so on its output when it has to make one.
  const std::string persist = QDir::tempPath().toStdString() + "/kt-snmpget-persist";
  QDir().mkpath(QString::fromStdString(persist + "/cert_indexes"));
  const std::string cmd = "MIBS= SNMPCONFPATH=/nonexistent SNMP_PERSISTENT_DIR=" + persist +
                          " snmpget -v1 -c " + community + " -m '' -On -Oqv -t 2 -r 1 " + agent + " " + oid + " 2>&1";
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A SET goes with the community the Community field shows, not the one the
// tree was walked with: walked with the read-only "kt-read", a SET is
// refused, and the boxes say what the agent answered and that the community
// is the usual cause; "kt-write" typed into the field without a new walk,
// the same SET is stored (snmpget reads it back).
TEST_F(SnmpBrowserTest, ASetUsesTheCommunityTheFieldShowsWithoutANewWalk) {
  const std::string name = std::string(kTest) + ".1.0";
  {
    snmp::VarBind v;
    v.name = oid(name);
    v.type = snmp::ValueType::OctetString;
    v.bytes = {'o', 'l', 'd'};
    snmp::Session s = session();
    ASSERT_EQ(s.set({v}).errorStatus, 0);
  }
  QPointer<CToolSNMP> browser = openAndGo("kt-read");
  CToolSNMPGrid *grid = browser->Grid();
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser->StartButton()->text() == "Stop"; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser->StartButton()->text() == "Go"; }, 30000));
  ASSERT_NE(rowOf(grid, name), nullptr);

  // Sets `typed` in the row's Value cell as a person does (the row picked
  // with a click in the tree, the cell double-clicked); the texts of the
  // boxes that showed, the confirmation first, once the SET is over: the
  // failure's last box showed, or the row shows what was typed.
  auto setValue = [&](const char *typed) {
    browser->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(browser.data()));
    EXPECT_TRUE(kttest::PickGridRow(grid, rowOf(grid, name)));
    const int row = grid->GetSelectedRow();
    EXPECT_GE(row, 0);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 2).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() != nullptr; }, 3000));
    auto *editor = qobject_cast<QLineEdit *>(grid->CurrentEditor());
    if (editor == nullptr) return std::vector<std::string>{};
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, typed);
    BoxWatch boxes;
    boxes.answer = QMessageBox::Yes;
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return (!boxes.texts.empty() && boxes.texts.back() == "Update Failed!") ||
                 grid->Cell(rowOf(grid, name), 1) == typed;
        },
        30000))
        << (boxes.texts.empty() ? std::string("no box") : boxes.texts.back());
    return boxes.texts;
  };

  // The walk's read-only community: refused, and said so.
  std::vector<std::string> texts = setValue("refused");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1],
            "Attempting to Write\n Status:2\n Message:NO SUCH NAME\n"
            "The agent refused the change: a read-only or wrong community is the usual cause.\n");
  EXPECT_EQ(texts[2], "Update Failed!");
  EXPECT_EQ(snmpget(agent_->address(), "kt-read", name), "\"old\"");

  // The write community typed into the field, no Go: the SET is stored.
  browser->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(browser.data()));
  QTest::mouseClick(browser->CommunityEdit(), Qt::LeftButton);
  QTest::keyClick(browser->CommunityEdit(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(browser->CommunityEdit(), "kt-write");
  EXPECT_EQ(browser->StartButton()->text(), "Go");
  texts = setValue("stored");
  ASSERT_EQ(texts.size(), 1u) << texts.back();  // the confirmation only
  EXPECT_EQ(snmpget(agent_->address(), "kt-read", name), "\"stored\"");
  EXPECT_EQ(grid->Cell(rowOf(grid, name), 1), "stored");

  QTest::keyClick(browser.data(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser == nullptr; }, 10000));
}

// The Host field never completes what is typed into a longer remembered
// host, and a remembered host's community comes only with a pick in the
// list: "127.0.0.1" and Tab stay "127.0.0.1" with the community typed; the
// remembered "127.0.0.1:16262" typed whole and left keeps the typed
// community too; picked in the list, it brings its own.
TEST_F(SnmpBrowserTest, TheHostFieldNeverCompletesInlineAndACommunityComesOnlyWithAPick) {
  FreeHostCache();
  AddHostCacheEntry("127.0.0.1:16262", "kt-cached");
  QPointer<CToolSNMP> browser = new CToolSNMP(nullptr);
  browser->show();
  browser->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(browser.data()));
  QComboBox *host = browser->HostBox();
  QWidget *focus = QApplication::focusWidget();
  ASSERT_TRUE(focus == host || focus == host->lineEdit()) << (focus ? focus->objectName().toStdString() : "none");
  QTest::keyClicks(QApplication::focusWidget(), "127.0.0.1");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(host->currentText(), "127.0.0.1");
  EXPECT_EQ(QApplication::focusWidget(), browser->CommunityEdit());
  EXPECT_EQ(browser->CommunityEdit()->text(), "");
  QTest::keyClicks(QApplication::focusWidget(), "kt-typed");
  // The remembered host typed whole: the typed community stays.
  QTest::mouseClick(host->lineEdit(), Qt::LeftButton);
  QTest::keyClick(host->lineEdit(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(host->lineEdit(), "127.0.0.1:16262");
  QTest::keyClick(host->lineEdit(), Qt::Key_Tab);
  EXPECT_EQ(browser->CommunityEdit()->text(), "kt-typed");
  // Picked in the list: its community comes with it.
  ASSERT_TRUE(kttest::openPopup(host));
  ASSERT_TRUE(kttest::clickPopupItem(host, "127.0.0.1:16262"));
  EXPECT_EQ(host->currentText(), "127.0.0.1:16262");
  EXPECT_EQ(browser->CommunityEdit()->text(), "kt-cached");
  QTest::keyClick(browser.data(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser == nullptr; }, 10000));
  FreeHostCache();
}

}  // namespace
}  // namespace tools
