#include "console/config/pipe_helper.h"

#include <sqlite3.h>

#include "platform/registry_edits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "console/config/console_model.h"
#include "core/shared_app_table.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "tests/log_reader.h"
#include "tests/request_sink.h"
#include "tests/test_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

using kttest::RequestSink;

struct FakeWindows : PipeHelper::PipeWindows {
  std::vector<Bytes> workspace;  // notifications sent
  std::vector<int32_t> targetList;
  std::vector<int32_t> started;
  bool SendWorkspaceAlarm(const uint8_t *n) override {
    workspace.emplace_back(n, n + 1320);
    return true;
  }
  bool PostTargetListAlarm(int32_t id) override {
    targetList.push_back(id);
    return true;
  }
  void StartThreadWithViewMode(int32_t id) override { started.push_back(id); }
  void RemoteAgentOnline(uint32_t address, std::optional<std::string> name) override {
    agents.emplace_back(address, std::move(name));
  }
  std::vector<std::pair<uint32_t, std::optional<std::string>>> agents;
  // Work for the user-interface thread: run at once, or kept while deferUi.
  void RunOnUiThread(std::function<void()> work) override {
    if (deferUi) queued.push_back(std::move(work));
    else work();
  }
  bool deferUi = false;
  std::vector<std::function<void()>> queued;
};

void le32(Bytes &b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

class PipeHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key),
              platform::registry::Status::Success);
    key.writeString("HomePath", root_.path() + "/home/");
    key.writeDword("LogSettingsDebugEnabled", 1);
    log_ = std::make_unique<kttest::LogReader>();
    table_ = GetSharedAppTable();
    ASSERT_NE(table_, nullptr);
    table_->ServerPipeCount = 3;
    table_->ServerPipe = 0x4B000003;  // the sink stands for an aquirer app's running server pipe
    table_->DebugLogging = 1;  // as CTargets::Startup sets it from the settings
    sink_ = std::make_unique<RequestSink>("KTRnamedpipe" + platform::process::userName() + "3");
    ASSERT_TRUE(sink_->valid());
    PipeHelper::InitPipeHelperLock();
    PipeHelper::SetPipeWindows(&windows_);
    config::Model().Targets = {};
  }
  void TearDown() override {
    PipeHelper::CloseClientPipe();
    PipeHelper::SetPipeWindows(nullptr);
    config::setStoreServices({});
    sink_.reset();
  }
  void open() { ASSERT_EQ(PipeHelper::OpenClientPipe(5), 0); }
  void dispatch(uint8_t type, const Bytes &payload, uint32_t n = 7) {
    PipeHelper::DispatchPipeMessage(n, type, std::span<const uint8_t>(payload));
  }
  // A target of the console's table with its id, aquirer and remote host.
  static void addTarget(int32_t id, int32_t aquirer, const char *remoteHost = "") {
    config::TargetTable &t = config::Model().Targets;
    config::TargetRecord r;
    r.AquirerId = aquirer;
    std::strncpy(r.RemoteHost.data(), remoteHost, r.RemoteHost.size() - 1);
    t.Records.push_back(r);
    if (t.IdMapSize() <= id) t.IdMap.resize(static_cast<size_t>(id) + 1, -1);
    t.IdMap[static_cast<size_t>(id)] = t.Count() - 1;
  }
  static Bytes notification(int32_t targetId, double condition) {
    Bytes n(1320, 0);
    std::memcpy(n.data(), &targetId, 4);
    std::memcpy(n.data() + 8, &condition, 8);
    std::strcpy(reinterpret_cast<char *>(n.data() + 16), "host-a");
    return n;
  }

  kttest::TestRoot root_;
  std::unique_ptr<kttest::LogReader> log_;
  SharedAppTable *table_ = nullptr;
  std::unique_ptr<RequestSink> sink_;
  FakeWindows windows_;
};

// Every sender writes its code and fields as the request table lays them
// out; the expected bytes are written by hand, little-endian.
TEST_F(PipeHelperTest, EverySenderWritesItsCodeAndFields) {
  open();
  using PipeHelper::ItemDirtyRequest;
  struct Case {
    std::function<int()> send;
    Bytes want;
    const char *log;
  } cases[] = {
      {[] { return PipeHelper::SignalThreadStop(7); }, {2, 7, 0, 0, 0}, "SignalThreadStop"},
      {[] { return PipeHelper::SignalThreadStart(7, 1); }, {3, 7, 0, 0, 0, 1, 0, 0, 0}, "SignalThreadStart"},
      {[] { return PipeHelper::SignalThreadRestart(0x01020304); }, {5, 4, 3, 2, 1}, "SignalThreadRestart"},
      {[] { return PipeHelper::SignalAllThreadStop(); }, {6}, "SignalAllThreadStop"},
      {[] { return PipeHelper::StopAllThreads(); }, {7}, "StopAllThreads"},
      {[] { return PipeHelper::RequestOpenClientPipe(0x500); }, {8, 0, 5, 0, 0}, "OpenClientPipe"},
      {[] { return PipeHelper::RequestServerDisconnect(-1); }, {10, 0xFF, 0xFF, 0xFF, 0xFF}, "RequestServerDisconnect"},
      {[] { return PipeHelper::SignalImmediateCheck(9); }, {11, 9, 0, 0, 0}, "SignalImmediateCheck"},
      {[] { return PipeHelper::SignalModeChange(9, 2); }, {12, 9, 0, 0, 0, 2, 0, 0, 0}, "SignalModeChange"},
      {[] { return PipeHelper::SignalPassiveRestart(); }, {13}, "SignalPassiveRestart"},
      {[] { return PipeHelper::SignalLogSettingsChanged(); }, {14}, "SignalLogSettingsChanged"},
      {[] { return PipeHelper::SignalDumpPassiveList(); }, {15}, "SignalDumpPassiveList"},
      {[] { return PipeHelper::SignalAlerterRestart(); }, {17}, "SignalAlerterRestart"},
      {[] { return PipeHelper::SignalHistoryClear(300); }, {18, 0x2C, 1, 0, 0}, "SignalHistoryClear"},
      {[] { return PipeHelper::SignalItemDirty({.WorkspaceNumber = 3, .Change = 1}); },
       {16, 3, 3, 0, 0, 0, 1},
       "SignalItemDirty"},
  };
  const int32_t sentBefore = table_->PipesSent;
  for (const Case &c : cases) EXPECT_EQ(c.send(), 0) << c.log;
  std::vector<Bytes> got = sink_->waitFor(std::size(cases));
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], cases[i].want) << cases[i].log;
    EXPECT_TRUE(log_->waitFor(std::string("Piping Send: ") + cases[i].log + "\n")) << cases[i].log;
  }
  EXPECT_EQ(table_->PipesSent - sentBefore, static_cast<int32_t>(std::size(cases)));
}

TEST(ItemDirtyRequest, KindAndIdFollowTheFirstUsedId) {
  struct Case {
    config::ItemDirtyChange change;
    Bytes want;
  } cases[] = {
      {{.WorkspaceNumber = 4, .Change = 2}, {16, 3, 4, 0, 0, 0, 2}},
      {{.Change = 255}, {16, 5, 0xFF, 0xFF, 0xFF, 0xFF, 255}},
      {{.GraphId = 6, .TargetId = 9, .Change = 1}, {16, 0, 6, 0, 0, 0, 1}},
      {{.ElementIndex = 0, .ActionId = 3}, {16, 1, 0, 0, 0, 0, 0}},
      {{.TargetId = 258, .Change = 255}, {16, 2, 2, 1, 0, 0, 255}},
      {{.ActionId = 8}, {16, 4, 8, 0, 0, 0, 0}},
      {{.Change = 1, .Flag = 1}, {16, 6, 0, 0, 0, 0, 1}},
      {{.WorkspaceNumber = 2, .Flag = 1}, {16, 3, 2, 0, 0, 0, 0}},
      {{.Change = 1}, {16, 255, 0xFF, 0xFF, 0xFF, 0xFF, 1}},
  };
  for (const Case &c : cases) EXPECT_EQ(PipeHelper::ItemDirtyRequest(c.change), c.want);
}

TEST_F(PipeHelperTest, ReloadOfAnAquirerWithoutThreadSlotStartsItInsteadOfSending) {
  open();
  EXPECT_EQ(PipeHelper::SignalThreadReload(21), 0);
  EXPECT_EQ(windows_.started, std::vector<int32_t>{21});
  PipeHelper::SignalAllThreadStop();  // a marker: it must be the first request
  std::vector<Bytes> got = sink_->waitFor(1);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), Bytes{6});
}

// Once the server pipe has stopped (this app left as the last one) a
// disconnect request has no reader: it is not sent, and nothing is logged as
// failed. Other requests still go out.
TEST_F(PipeHelperTest, ADisconnectRequestWithNoServerPipeIsNotSent) {
  open();
  table_->ServerPipe = 0;
  EXPECT_EQ(PipeHelper::RequestServerDisconnect(-1), 0);
  PipeHelper::SignalAllThreadStop();  // a marker: it must be the first request
  std::vector<Bytes> got = sink_->waitFor(1);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), Bytes{6});
  EXPECT_EQ(log_->count("failed to pipe message"), 0);
}

// PipesSent counts a request only once it is written: without a client pipe,
// and after the aquirer app dropped the connection, a send fails uncounted.
TEST_F(PipeHelperTest, PipesSentCountsOnlyWrittenRequests) {
  const int32_t before = table_->PipesSent;
  EXPECT_EQ(PipeHelper::SignalThreadStop(1), 1);
  EXPECT_EQ(table_->PipesSent, before);
  EXPECT_TRUE(log_->waitFor("Client failed to pipe message, Error: 6."));

  open();
  EXPECT_EQ(PipeHelper::SignalThreadStop(2), 0);
  sink_->waitFor(1);
  EXPECT_EQ(table_->PipesSent, before + 1);
  sink_->dropClients();
  // Writes may still succeed until the drop reaches this end; each of those
  // is counted, the failing one is not.
  int written = 0, result = 0;
  for (int i = 0; i < 200 && result == 0; ++i) {
    result = PipeHelper::SignalThreadStop(3);
    if (result == 0) ++written;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(table_->PipesSent, before + 1 + written);
  EXPECT_EQ(PipeHelper::CloseClientPipe(), 0);
  EXPECT_EQ(PipeHelper::CloseClientPipe(), 1);
}

// Requests written from several threads while another closes and reopens the
// client pipe arrive whole, each once, and PipesSent counts exactly those
// that were written.
TEST_F(PipeHelperTest, ConcurrentSendsAndReconnectsKeepRequestsWholeAndCounted) {
  open();
  const int32_t before = table_->PipesSent;
  constexpr int kThreads = 4, kEach = 150;
  std::atomic<int> written{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([t, &written] {
      for (int i = 0; i < kEach; ++i)
        if (PipeHelper::SignalModeChange(t * 1000 + i, t) == 0) ++written;
    });
  }
  std::thread reconnect([&done] {
    for (int i = 0; i < 20 && !done; ++i) {
      PipeHelper::CloseClientPipe();
      PipeHelper::OpenClientPipe(5);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (std::thread &s : senders) s.join();
  done = true;
  reconnect.join();

  std::vector<Bytes> got = sink_->waitFor(static_cast<size_t>(written.load()));
  EXPECT_EQ(static_cast<int>(got.size()), written.load());
  EXPECT_EQ(table_->PipesSent - before, written.load());
  std::set<int32_t> ids;
  for (const Bytes &b : got) {
    ASSERT_EQ(b.size(), 9u);
    EXPECT_EQ(b[0], 12);
    int32_t id = 0, mode = 0;
    std::memcpy(&id, b.data() + 1, 4);
    std::memcpy(&mode, b.data() + 5, 4);
    EXPECT_EQ(id / 1000, mode);
    EXPECT_TRUE(ids.insert(id).second) << id;
  }
}

// A notification's condition (the double, truncated) lands in the target's
// entry, and the workspace window gets the notification's bytes.
TEST_F(PipeHelperTest, NotificationStoresTheConditionAndReachesTheWorkspace) {
  addTarget(4, 1);
  addTarget(9, 1);
  struct Case {
    int32_t id;
    double condition;
    int32_t stored;  // the entry's field afterwards
  } cases[] = {
      {9, 2.0, 2},
      {9, 1.9, 1},
      {4, 3.0, 3},
      {9, std::nan(""), 1},  // not an int32: the entry keeps its value
      {9, 1e12, 1},
      {9, -1e12, 1},
      {77, 1.0, 1},  // an unknown target changes no entry
  };
  for (const Case &c : cases) {
    windows_.workspace.clear();
    Bytes n = notification(c.id, c.condition);
    dispatch(3, n);
    int32_t index = -1;
    ASSERT_TRUE(config::TargetIdToIndex(config::Model().Targets, c.id == 4 ? 4 : 9, index));
    EXPECT_EQ(config::Model().Targets.Records[static_cast<size_t>(index)].AlarmCondition, c.stored) << c.condition;
    ASSERT_EQ(windows_.workspace.size(), 1u);
    EXPECT_EQ(windows_.workspace[0], n);
  }
  EXPECT_TRUE(windows_.targetList.empty());
  EXPECT_TRUE(log_->waitFor("PipingReceived 7: Notification by App "));
}

// The pipe thread never writes the target table itself: the condition is
// stored by the work it hands to the user-interface thread, queued before
// the alarm reaches the workspace.
TEST_F(PipeHelperTest, TheConditionIsStoredOnTheUserInterfaceThread) {
  addTarget(9, 1);
  windows_.deferUi = true;
  dispatch(3, notification(9, 2.0));
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(config::Model().Targets, 9, index));
  EXPECT_EQ(config::Model().Targets.Records[static_cast<size_t>(index)].AlarmCondition, 0);
  ASSERT_EQ(windows_.queued.size(), 1u);
  EXPECT_EQ(windows_.workspace.size(), 1u);
  windows_.queued[0]();
  EXPECT_EQ(config::Model().Targets.Records[static_cast<size_t>(index)].AlarmCondition, 2);
}

// Each type's payload one byte short of what it carries (and length fields
// that promise more than came) is dropped before anything is read.
TEST_F(PipeHelperTest, ShortMessagesAreDroppedBeforeAnyUse) {
  addTarget(1, 2, "agent-a");
  config::setStoreServices({&PipeHelper::Signals(), nullptr, nullptr});
  open();
  Bytes list;
  le32(list, 1);
  le32(list, 0x0100007F);
  list.insert(list.end(), {'a', 0, 1, 'm', 0});
  dispatch(10, list);
  ASSERT_EQ(PipeHelper::RemoteClientList().size(), 1u);

  Bytes remoteCut;  // length 7 but the text is cut short
  le32(remoteCut, 0x0100007F);
  le32(remoteCut, 7);
  remoteCut.insert(remoteCut.end(), {'a', 'g', 'e'});
  Bytes listCut;  // two agents promised, one given
  le32(listCut, 2);
  le32(listCut, 0x0100007F);
  listCut.insert(listCut.end(), {'a', 0, 1, 'm', 0});
  struct Case {
    uint8_t type;
    Bytes payload;
  } cases[] = {
      {3, Bytes(1319, 1)}, {10, Bytes(3, 0)}, {10, listCut},        {11, Bytes(7, 0)},
      {11, remoteCut},     {19, Bytes(7, 1)}, {1, Bytes(3, 0)},      {2, Bytes(3, 0)},
      {16, Bytes(6, 16)},  {3, Bytes{}},      {19, Bytes{}},
  };
  for (const Case &c : cases) dispatch(c.type, c.payload, 11);
  EXPECT_TRUE(windows_.workspace.empty());
  EXPECT_TRUE(windows_.targetList.empty());
  EXPECT_EQ(PipeHelper::RemoteClientList().size(), 1u);
  PipeHelper::SignalAllThreadStop();  // a marker: no request came before it
  std::vector<Bytes> got = sink_->waitFor(1);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), Bytes{6});
  const int dropped = static_cast<int>(std::size(cases));
  EXPECT_EQ(log_->waitForCount("PipingReceived 11: message type", dropped), dropped);
}

TEST_F(PipeHelperTest, AgentListIsReplacedByEachListAndEmptyTextsBecomeNone) {
  Bytes list;
  le32(list, 2);
  le32(list, 0x0100007F);
  for (char ch : std::string("agent-a")) list.push_back(static_cast<uint8_t>(ch));
  list.insert(list.end(), {0, 3});
  for (char ch : std::string("LAT{5130.5}")) list.push_back(static_cast<uint8_t>(ch));
  list.push_back(0);
  le32(list, 0x0200007F);
  list.insert(list.end(), {0, 0, 0});
  dispatch(10, list);
  std::vector<PipeHelper::RemoteClient> agents = PipeHelper::RemoteClientList();
  ASSERT_EQ(agents.size(), 2u);
  EXPECT_EQ(agents[0].Address, 0x0100007Fu);
  EXPECT_EQ(agents[0].Identifier, std::optional<std::string>("agent-a"));
  EXPECT_EQ(agents[0].Capability, 3);
  EXPECT_EQ(agents[0].Modules, std::optional<std::string>("LAT{5130.5}"));
  EXPECT_EQ(agents[1].Address, 0x0200007Fu);
  EXPECT_FALSE(agents[1].Identifier.has_value());
  EXPECT_FALSE(agents[1].Modules.has_value());

  dispatch(10, Bytes{0, 0, 0, 0});
  EXPECT_TRUE(PipeHelper::RemoteClientList().empty());
}

// An agent online goes to the view (which starts its aquirers on the
// user-interface thread) with its name or without one, and then the helper
// asks for a fresh agent list.
TEST_F(PipeHelperTest, AgentOnlineGoesToTheViewThenAsksForTheList) {
  open();
  const uint8_t loopback[4] = {127, 0, 0, 1};
  int32_t address = 0;
  std::memcpy(&address, loopback, 4);
  Bytes named;
  le32(named, address);
  le32(named, 7);
  for (char ch : std::string("agent-a")) named.push_back(static_cast<uint8_t>(ch));
  named.push_back(0);
  dispatch(11, named);
  Bytes bare;
  le32(bare, address);
  le32(bare, 0);
  dispatch(11, bare);
  std::vector<Bytes> got = sink_->waitFor(2);
  std::vector<Bytes> want = {{15}, {15}};
  EXPECT_EQ(got, want);
  using Agent = std::pair<uint32_t, std::optional<std::string>>;
  EXPECT_EQ(windows_.agents, (std::vector<Agent>{{static_cast<uint32_t>(address), std::string("agent-a")},
                                                 {static_cast<uint32_t>(address), std::nullopt}}));
}

TEST_F(PipeHelperTest, GraphStartStopPostsTheTargetToTheTargetList) {
  Bytes p;
  le32(p, 42);
  le32(p, 2);
  dispatch(19, p);
  EXPECT_EQ(windows_.targetList, std::vector<int32_t>{42});
  EXPECT_TRUE(windows_.workspace.empty());
  EXPECT_TRUE(log_->waitFor("PipingReceived 7: GraphStartStop for TargetID 42, State 2, by App "))
      << ::testing::PrintToString(log_->matching("Piping"));
  for (uint8_t unknown : {12, 13, 14, 15, 17, 18, 25}) dispatch(unknown, Bytes{0, 0, 0, 0}, 30 + unknown);
  EXPECT_TRUE(log_->waitFor("PipingReceived 55: Unknown\n"));
  EXPECT_EQ(log_->count(": Unknown\n"), 7);
  EXPECT_EQ(windows_.targetList.size(), 1u);

  // The hand-over messages are the library's work; the console logs them.
  for (uint8_t type : {5, 6, 7, 8, 9}) dispatch(type, Bytes{}, 60 + type);
  for (const char *text : {"PipingReceived 65: RequestClientDisconnect by App ",
                           "PipingReceived 66: RequestClientConnect by App ", "PipingReceived 67: OpenServerPipe by App ",
                           "PipingReceived 68: StartAllThreads by App ",
                           "PipingReceived 69: PipeRequestAquirerReconnectAllClients by App "})
    EXPECT_TRUE(log_->waitFor(text)) << text;
}

}  // namespace

namespace {

// The service hears of a person's edit once it is stored, and never of a
// refused one: the signals sent inside an EditScope go out at its Finish()
// when the store took it, in their order, and are dropped when it refused it
// (here a trigger refuses the value "Poison", as a full disk refuses a page).
TEST_F(PipeHelperTest, AnEditsSignalsGoOutOnceItIsStoredAndNeverForARefusedOne) {
  open();
  platform::registry::Key current;
  ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", current),
            platform::registry::Status::Success);
  {
    platform::registry::EditScope edit("The refresh rate");
    EXPECT_EQ(current.writeDword("Target5RefreshRate", 1000), platform::registry::Status::Success);
    EXPECT_EQ(PipeHelper::SignalItemDirty({.TargetId = 5, .Change = 1}), 0);
    EXPECT_EQ(PipeHelper::SignalThreadRestart(7), 0);
    PipeHelper::SignalAllThreadStop();  // not an edit's: it goes at once
    std::vector<Bytes> early = sink_->waitFor(1);
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early.front(), Bytes{6});
    EXPECT_TRUE(edit.Finish());
  }
  std::vector<Bytes> got = sink_->waitFor(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], (Bytes{16, 2, 5, 0, 0, 0, 1}));
  EXPECT_EQ(got[2], (Bytes{5, 7, 0, 0, 0}));

  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(platform::registry::hiveFile(platform::registry::Hive::User).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER poison BEFORE INSERT ON vals WHEN NEW.name = 'Poison'"
                         " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  platform::registry::EditRefusal heard;
  platform::registry::EditScope::SetRefusedHandler([&](const platform::registry::EditRefusal &r) { heard = r; });
  {
    platform::registry::EditScope edit("The refused edit");
    EXPECT_EQ(current.writeDword("Target5RefreshRate", 2000), platform::registry::Status::Success);
    EXPECT_EQ(current.writeString("Poison", "x"), platform::registry::Status::IoFailed);
    EXPECT_EQ(PipeHelper::SignalItemDirty({.TargetId = 5, .Change = 1}), 0);
    EXPECT_EQ(PipeHelper::SignalThreadStart(7, 0), 0);
    EXPECT_FALSE(edit.Finish());
    EXPECT_EQ(edit.Refusal().Reason, "refused by the test");
  }
  platform::registry::EditScope::SetRefusedHandler(nullptr);
  EXPECT_EQ(heard.What, "The refused edit");
  EXPECT_EQ(platform::registry::RefusalText(heard),
            "The refused edit could not be saved: the store " +
                platform::registry::hiveFile(platform::registry::Hive::User) +
                " cannot be written (refused by the test). Nothing of it was stored. Check the folder " +
                root_.path() + "/config and its disk, then make the change again.");
  uint32_t rate = 0;
  EXPECT_EQ(current.readDword("Target5RefreshRate", rate), platform::registry::Status::Success);
  EXPECT_EQ(rate, 1000u);
  PipeHelper::SignalAllThreadStop();  // a marker: the refused edit's signals never went
  got = sink_->waitFor(4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3], Bytes{6});
}

}  // namespace
