// The DNS tool against the loopback DNS responder: every served type with
// its section, authority and additional records, a missing name, a silent
// server, a server text that does not resolve; the stored history; and the
// window's rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QTest>

#include "console/config/app_settings.h"

#include "console/tools/dns/dns_tool.h"
#include "platform/registry.h"
#include "platform/registry_edits.h"
#include "testobjects/loopback_servers.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace tools {
namespace {

using kttest::DnsResponder;
using namespace kttest::dnsdata;

std::vector<DnsResponder::Record> records() {
  return {
      {"host.test", 1, {127, 1, 2, 3}},
      {"zone.test", 2, nm("ns1.zone.test")},
      // Beside the NS answer: the server's address as an additional record,
      // and for host.test the zone's name server as authority.
      {"ns1.zone.test", 1, {127, 0, 0, 53}, 3, "zone.test"},
      {"zone.test", 2, nm("ns1.zone.test"), 2, "host.test"},
      {"md.test", 3, nm("md-host.test")},
      {"mf.test", 4, nm("mf-host.test")},
      {"alias.test", 5, nm("host.test")},
      {"zone.test", 6,
       cat({nm("ns1.zone.test"), nm("hostmaster.zone.test"), u32(2026121201), u32(7200), u32(900), u32(1209600),
            u32(300)})},
      {"mb.test", 7, nm("mb-host.test")},
      {"mg.test", 8, nm("mg-member.test")},
      {"mr.test", 9, nm("mr-new.test")},
      {"null.test", 10, {1, 2, 3}},
      {"wks.test", 11, {127, 9, 8, 7, 6, 0x40}},
      {"4.2.1.127.in-addr.arpa", 12, nm("host.test")},
      {"hinfo.test", 13, cat({str("PC"), str("Linux")})},
      {"minfo.test", 14, cat({nm("owner.minfo.test"), nm("errors.minfo.test")})},
      {"zone.test", 15, cat({u16(10), nm("mail.zone.test")})},
  };
}

// "row|result" or "<error>" per item.
std::vector<std::string> run(const DnsQueryJob &job) {
  std::vector<std::string> out;
  RunDnsQueryJob(job, [&](DnsResultItem &&item) {
    std::string prefix = std::to_string(item.ServerRow) + ":";
    out.push_back(prefix + (item.Error.empty() ? item.RowText + "|" + item.ResultText : "<" + item.Error + ">"));
  });
  return out;
}

TEST(DnsQueryJobTest, EveryServedTypeWithItsSectionAndTheFailuresOfOneServer) {
  DnsResponder responder(records());
  ASSERT_TRUE(responder.bound());
  platform::dns::Transport t{responder.port(), 2000, 1};
  struct Case {
    const char *name;
    uint16_t type;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"host.test", 1, {"0:A (Answer)|127.1.2.3 (host.test)", "0:NS (Authority)|ns1.zone.test (zone.test)"}},
      {"zone.test", 2, {"0:NS (Answer)|ns1.zone.test (zone.test)", "0:A (Additional)|127.0.0.53 (ns1.zone.test)"}},
      {"md.test", 3, {"0:MD (Answer)|md-host.test (md.test)"}},
      {"mf.test", 4, {"0:MF (Answer)|mf-host.test (mf.test)"}},
      {"alias.test", 5, {"0:CNAME (Answer)|host.test (alias.test)"}},
      {"zone.test", 6,
       {"0:SOA (Answer)|Serial:2026121201 Expire:1209600 Refresh:7200 Retry:900 TTL:300 Admin:hostmaster.zone.test "
        "Primary:ns1.zone.test (zone.test)",
        "0:A (Additional)|127.0.0.53 (ns1.zone.test)"}},
      {"mb.test", 7, {"0:MB (Answer)|mb-host.test (mb.test)"}},
      {"mg.test", 8, {"0:MG (Answer)|mg-member.test (mg.test)"}},
      {"mr.test", 9, {"0:MR (Answer)|mr-new.test (mr.test)"}},
      {"null.test", 10, {"0:NULL (Answer)| (null.test)"}},
      {"wks.test", 11, {"0:WKS (Answer)|127.9.8.7 (wks.test)"}},
      {"4.2.1.127.in-addr.arpa", 12, {"0:PTR (Answer)|host.test (4.2.1.127.in-addr.arpa)"}},
      {"hinfo.test", 13, {"0:HINFO (Answer)| (hinfo.test)"}},
      {"minfo.test", 14, {"0:MINFO (Answer)|owner.minfo.test (errors.minfo.test) (minfo.test)"}},
      {"zone.test", 15, {"0:MX (Answer)|mail.zone.test 10 0 (zone.test)", "0:A (Additional)|127.0.0.53 (ns1.zone.test)"}},
      {"missing.test", 1, {"0:<Error: DNS name does not exist.>"}},
      {"host.test", 15, {"0:<Error: No records found for given DNS query.>"}},
  };
  for (const Case &c : cases) EXPECT_EQ(run({c.name, c.type, {"127.0.0.1"}, t}), c.rows) << c.name;

  // Two servers: a silent one and the responder; a name that does not
  // resolve gets its own error and never reaches another server.
  DnsResponder silent({}, true, "127.0.0.2", responder.port());
  ASSERT_TRUE(silent.bound());
  platform::dns::Transport quick{responder.port(), 300, 1};
  EXPECT_EQ(run({"host.test", 1, {"127.0.0.2", "no-such-host.invalid", "127.0.0.1"}, quick}),
            (std::vector<std::string>{
                "0:<Error: This operation returned because the timeout period expired.>",
                "1:<Error: No such host is known.>",
                "2:A (Answer)|127.1.2.3 (host.test)", "2:NS (Authority)|ns1.zone.test (zone.test)"}));
  EXPECT_EQ(silent.queries(), 1);
}

class DnsStoreTest : public ::testing::Test {
 protected:
  kttest::TestRoot root_;
};

TEST_F(DnsStoreTest, HistoryKeepsOrderCapsAt32AndStoresFixedWidthTexts) {
  std::vector<std::string> h;
  for (int i = 0; i < 33; ++i) AddDnsHistory(h, "n" + std::to_string(i));
  AddDnsHistory(h, "n5");  // a repeat changes nothing
  ASSERT_EQ(h.size(), 32u);
  EXPECT_EQ(h.front(), "n1");
  EXPECT_EQ(h.back(), "n32");
  SaveDnsHistory(h);
  EXPECT_EQ(LoadDnsHistory(), h);
  namespace reg = platform::registry;
  reg::Key key;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\CacheDNS", key), reg::Status::Success);
  uint32_t type = 0, size = 300;
  std::vector<uint8_t> data(300);
  ASSERT_EQ(key.queryValue("DNSHost0Name", &type, data.data(), &size), reg::Status::Success);
  EXPECT_EQ(type, 4u);
  ASSERT_EQ(size, 255u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(data.data()), 2), "n1");
  EXPECT_EQ(data[2], 0);
  // A stored count above 32 loads 32 entries.
  key.writeDword("DNSCacheSize", 1000);
  EXPECT_EQ(LoadDnsHistory().size(), 32u);
  key.writeDword("DNSCacheSize", 0xFFFFFFFFu);
  EXPECT_TRUE(LoadDnsHistory().empty());
}

TEST_F(DnsStoreTest, WindowQueriesEachServerAndKeepsItsListsOnClose) {
  kttest::qtApp();
  // As on the console's interface thread: every write of the store must
  // come inside an edit (platform/registry_edits.h).
  const platform::registry::EditsOnlyThread interfaceThread;
  DnsResponder responder(records());
  auto *tool = new CToolDns(nullptr);
  tool->SetTransport({responder.port(), 2000, 1});
  tool->show();
  // Add a server, then query.
  tool->ServerEdit()->setText("127.0.0.1");
  tool->findChild<QPushButton *>("add")->click();
  EXPECT_EQ(tool->Servers(), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(tool->TypeBox()->itemText(0), "A");  // the list reads A, CNAME, HINFO, ...
  EXPECT_EQ(tool->TypeBox()->itemText(1), "CNAME");
  tool->TypeBox()->setCurrentIndex(tool->TypeBox()->findText("NS"));
  QTest::keyClicks(tool->QueryBox()->lineEdit(), "zone.test");
  tool->findChild<QPushButton *>("start")->click();
  CDNSGrid *grid = tool->DnsGrid();
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  auto *root = grid->GetRootAt(0);
  EXPECT_EQ(grid->GetItemInfo(root)->GetItemText(), "zone.test(NS)");
  ASSERT_EQ(grid->GetChildCount(root), 1);
  console::GridTree::POSITION pos = grid->FirstChildPosition(root);
  auto *server = grid->NextChild(root, pos);
  EXPECT_EQ(grid->GetItemInfo(server)->GetItemText(), "127.0.0.1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->GetChildCount(server) == 2; }, 10000));
  pos = grid->FirstChildPosition(server);
  auto *record = grid->NextChild(server, pos);
  EXPECT_EQ(grid->GetItemInfo(record)->GetItemText(), "NS (Answer)");
  EXPECT_EQ(grid->GetItemInfo(record)->GetSubItem(0), "ns1.zone.test (zone.test)");
  grid->Expand(root, 0);
  QDir().mkpath(KT_SCREENSHOT_DIR);
  tool->grab().save(QString(KT_SCREENSHOT_DIR) + "/dns_tool.png");
  // Close: history and servers are stored.
  QPointer<CToolDns> gone = tool;
  const uint64_t outside = platform::registry::outsideEditWrites();
  tool->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gone == nullptr; }, 10000));
  EXPECT_EQ(platform::registry::outsideEditWrites(), outside)
      << "the close wrote to the store outside an edit: the lines \"a fault of the program\" above say where";
  EXPECT_EQ(LoadDnsHistory(), std::vector<std::string>{"zone.test"});
  std::vector<std::string> servers;
  config::ReadDnsToolList(servers);
  EXPECT_EQ(servers, std::vector<std::string>{"127.0.0.1"});
}

// A server where nothing listens is said as refused at once, as the
// server's host answers: the operator shows the server controls, adds
// 127.0.0.1 (at a port where nothing listens), types a name and Return. The
// row's error names the refusal well before the first try's time-out.
TEST_F(DnsStoreTest, AServerWhereNothingListensIsSaidRefusedAtOnce) {
  kttest::qtApp();
  const uint16_t closed = kttest::FreePorts(1, true);
  ASSERT_NE(closed, 0);
  QPointer<CToolDns> tool = new CToolDns(nullptr);
  const int timeoutMs = 8000;
  tool->SetTransport({closed, timeoutMs, 2});
  tool->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.data()));
  QTest::mouseClick(tool->findChild<QPushButton *>("advanced"), Qt::LeftButton);
  ASSERT_TRUE(tool->ServerEdit()->isVisible());
  QTest::mouseClick(tool->ServerEdit(), Qt::LeftButton);
  QTest::keyClicks(tool->ServerEdit(), "127.0.0.1");
  QTest::mouseClick(tool->findChild<QPushButton *>("add"), Qt::LeftButton);
  ASSERT_EQ(tool->Servers(), std::vector<std::string>{"127.0.0.1"});
  // The keys go where a person's go: to the focused widget.
  tool->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(tool.data()));
  QTest::mouseClick(tool->QueryBox()->lineEdit(), Qt::LeftButton);
  QWidget *focus = QApplication::focusWidget();
  ASSERT_TRUE(focus == tool->QueryBox() || focus == tool->QueryBox()->lineEdit());
  QTest::keyClicks(focus, "host.test");
  QElapsedTimer clock;
  clock.start();
  QTest::keyClick(focus, Qt::Key_Return);
  CDNSGrid *grid = tool->DnsGrid();
  ASSERT_EQ(grid->GetRootItemCount(), 1);
  auto *root = grid->GetRootAt(0);
  console::GridTree::POSITION pos = grid->FirstChildPosition(root);
  auto *server = grid->NextChild(root, pos);
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->GetItemInfo(server)->GetSubItem(0).empty(); }, 2 * timeoutMs + 5000));
  const qint64 took = clock.elapsed();
  EXPECT_EQ(grid->GetItemInfo(server)->GetSubItem(0),
            "<Error: Connection refused: no DNS server listens at that address and port.>");
  EXPECT_LT(took, timeoutMs) << "the refusal waited out a time-out";
  grid->Expand(root, 0);
  QDir().mkpath(KT_SCREENSHOT_DIR);
  tool->grab().save(QString(KT_SCREENSHOT_DIR) + "/dns_tool_refused.png");
  tool->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool == nullptr; }, 10000));
}

}  // namespace
}  // namespace tools
