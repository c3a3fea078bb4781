// Byte layouts of the requests and app-pipe messages, checked against bytes
// written out by hand, and the handling of short or unknown messages, with a
// real app-pipe server inside this process.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/app_state.h"
#include "core/pipes.h"
#include "core/pipes_internal.h"
#include "core/shared_app_table.h"
#include "core/summary_file.h"
#include "core/targets.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/registry.h"
#include "platform/sync.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(PipeLayout, RequestsAreTheCodeAndLittleEndianFields) {
  EXPECT_EQ(ktcore::buildRequest(6), (Bytes{6}));
  EXPECT_EQ(ktcore::buildRequest(8, 0x12345678), (Bytes{8, 0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(ktcore::buildRequest(3, 7, 2), (Bytes{3, 7, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(ktcore::buildRequest(10, -1), (Bytes{10, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Item dirty: code 16, kind at 1, id at 2-5, change at 6.
  EXPECT_EQ(ktcore::buildItemDirty(3, 0x01020304, 255), (Bytes{16, 3, 4, 3, 2, 1, 255}));
  EXPECT_EQ(offsetof(ktcore::ItemDirtyNotice, Kind), 1u);
  EXPECT_EQ(offsetof(ktcore::ItemDirtyNotice, Id), 2u);
  EXPECT_EQ(offsetof(ktcore::ItemDirtyNotice, Change), 6u);

  // Least length of every code: 1, 5, 7 or 9 bytes.
  const size_t want[19] = {1, 9, 5, 9, 5, 5, 1, 1, 5, 1, 5, 5, 9, 1, 1, 1, 7, 1, 5};
  for (uint8_t code = 0; code <= 18; ++code) EXPECT_EQ(ktcore::requestLength(code), want[code]) << int(code);
  EXPECT_EQ(ktcore::requestLength(25), 1u);
}

TEST(PipeLayout, RemoteClientListRoundTripsAndStaysWithinOneMessage) {
  std::vector<ktcore::RemoteClientEntry> agents{{0x0100007F, "agent", 3, "mod1;mod2"}, {0x0200007F, "", 0, ""}};
  size_t left = 99;
  Bytes m = ktcore::buildRemoteClientList(agents, &left);
  Bytes want{10, 2, 0, 0, 0, 0x7F, 0, 0, 1, 'a', 'g', 'e', 'n', 't', 0, 3, 'm', 'o', 'd', '1', ';', 'm', 'o', 'd', '2', 0,
             0x7F, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(m, want);
  EXPECT_EQ(left, 0u);
  std::vector<ktcore::RemoteClientEntry> back;
  ASSERT_TRUE(ktcore::parseRemoteClientList(std::span<const uint8_t>(m).subspan(1), &back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].modules, "mod1;mod2");
  EXPECT_EQ(back[1].address, 0x0200007Fu);
  // Cut short: refused.
  EXPECT_FALSE(ktcore::parseRemoteClientList(std::span<const uint8_t>(m).subspan(1, m.size() - 3), &back));
  EXPECT_TRUE(back.empty());

  std::vector<ktcore::RemoteClientEntry> many(40, {1, std::string(50, 'x'), 1, std::string(50, 'y')});
  m = ktcore::buildRemoteClientList(many, &left);
  EXPECT_LE(m.size() + 4, ktcore::kPipeBufferSize);
  EXPECT_GT(left, 0u);
  ASSERT_TRUE(ktcore::parseRemoteClientList(std::span<const uint8_t>(m).subspan(1), &back));
  EXPECT_EQ(back.size() + left, 40u);
}

TEST(PipeLayout, PayloadChecksRefuseShortAndOverlongTexts) {
  struct Case {
    uint8_t type;
    Bytes payload;
    bool complete;
  } cases[] = {
      {1, {1, 0, 0}, false},
      {1, {1, 0, 0, 0}, true},
      {3, Bytes(1319), false},
      {3, Bytes(1320), true},
      {4, {3, 0, 0, 0, 'h', 'i', 0}, true},
      {4, {9, 0, 0, 0, 'h', 'i', 0}, false},     // length beyond the message
      {11, {1, 2, 3, 4, 0, 0, 0, 0}, true},      // no text
      {11, {1, 2, 3, 4, 2, 0, 0, 0, 'a', 'b', 0}, true},
      {11, {1, 2, 3, 4, 5, 0, 0, 0, 'a', 'b', 0}, false},
      {16, {16, 3, 1, 0, 0, 0}, false},
      {17, {}, false},
      {19, {1, 0, 0, 0, 2, 0, 0, 0}, true},
      {5, {}, true},
      {13, {}, true},  // unknown types have no payload to check
  };
  for (const Case &c : cases)
    EXPECT_EQ(ktcore::appMessageComplete(c.type, c.payload), c.complete) << int(c.type) << " " << c.payload.size();
}

// One app of this process: its app-pipe server records what arrives.
class PipesInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktpXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
    ResetSharedAppTableForTesting();
    LoggerResetForTesting();
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key);
    key.writeString("HomePath", root_ + "/");
    ASSERT_EQ(server_.start(kWindow, [this](const ktcore::AppMessage &m) {
      if (int ms = handlerDelayMs_.exchange(0); ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
      std::lock_guard<std::mutex> lock(mu_);
      Bytes b{m.type};
      b.insert(b.end(), m.payload.begin(), m.payload.end());
      got_.push_back({m.seq, b});
      cv_.notify_all();
    }), 0);
    CTargets::CleanAppList();
    ASSERT_EQ(CTargets::Startup(kWindow, 2), 0);
    ASSERT_EQ(CTargets::OpenClientPipe(kWindow), 0);
    t_ = GetSharedAppTable();
  }
  void TearDown() override {
    CTargets::Shutdown(kWindow);
    CTargets::CloseApp(kWindow, true);
    server_.stop();
    ktcore::state().liveness.close();
    ktcore::state().barrier.close();
    LoggerResetForTesting();
    ResetSharedAppTableForTesting();
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
  }
  bool waitCount(size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return got_.size() >= n; });
  }
  bool waitBalanced() {
    for (int i = 0; i < 200; ++i) {
      if (t_->PostsSent == t_->PostsRec) return true;
      usleep(10000);
    }
    return false;
  }

  static constexpr int32_t kWindow = -1;  // the service: AlerterRestart goes here
  std::string root_;
  ktcore::AppPipeServer server_;
  SharedAppTable *t_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<uint32_t, Bytes>> got_;
  std::atomic<int> handlerDelayMs_{0};  // the next message's handler first sleeps this long
};

TEST_F(PipesInProcess, SendersWriteNumberedMessagesOfTheTableLayouts) {
  uint8_t notification[1320];
  for (size_t i = 0; i < sizeof notification; ++i) notification[i] = static_cast<uint8_t>(i);
  CTargets::PipeNotification(notification);
  CTargets::PipeGraphStartStop(0x0A0B0C0D, 2);
  CTargets::PipeRequestStartupRemote(0x0100007F, "agent");
  CTargets::PipeRequestStartupRemote(0x0200007F, nullptr);
  CTargets::PipeAlerterRestart();
  uint8_t dirty[7] = {16, 5, 0xFF, 0xFF, 0xFF, 0xFF, 255};
  CTargets::PipeDirty(dirty, sizeof dirty);
  CTargets::PipeLog("hi");
  ASSERT_TRUE(waitCount(7));

  std::lock_guard<std::mutex> lock(mu_);
  for (uint32_t i = 0; i < got_.size(); ++i) EXPECT_EQ(got_[i].first, i);  // numbered from 0 in order
  Bytes n{3};
  n.insert(n.end(), notification, notification + 1320);
  EXPECT_EQ(got_[0].second, n);
  EXPECT_EQ(got_[0].second.size() + 4, 1325u);
  EXPECT_EQ(got_[1].second, (Bytes{19, 0x0D, 0x0C, 0x0B, 0x0A, 2, 0, 0, 0}));
  EXPECT_EQ(got_[2].second, (Bytes{11, 0x7F, 0, 0, 1, 5, 0, 0, 0, 'a', 'g', 'e', 'n', 't', 0}));
  EXPECT_EQ(got_[3].second, (Bytes{11, 0x7F, 0, 0, 2, 0, 0, 0, 0}));
  EXPECT_EQ(got_[4].second, (Bytes{17, 0}));
  EXPECT_EQ(got_[5].second, (Bytes{16, 16, 5, 0xFF, 0xFF, 0xFF, 0xFF, 255}));
  EXPECT_EQ(got_[6].second, (Bytes{4, 3, 0, 0, 0, 'h', 'i', 0}));
}

TEST_F(PipesInProcess, MessagesOfManyThreadsAtOnceArriveNumberedWithEachBatchWhole) {
  // Sixteen threads send batches of three messages to this app at once; a
  // message says its thread, batch and place in the batch.
  constexpr int kThreads = 16, kBatches = 40, kEach = 3;
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int th = 0; th < kThreads; ++th)
    threads.emplace_back([&, th] {
      for (int b = 0; b < kBatches; ++b) {
        std::vector<Bytes> batch;
        for (int k = 0; k < kEach; ++k)
          batch.push_back(Bytes{ktcore::MsgGraphStartStop, static_cast<uint8_t>(th), static_cast<uint8_t>(b),
                                static_cast<uint8_t>(k), 0, 2, 0, 0, 0});
        if (ktcore::PipeMessages(0, batch) != 0) ++failed;
      }
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  constexpr size_t kAll = static_cast<size_t>(kThreads) * kBatches * kEach;
  ASSERT_TRUE(waitCount(kAll));
  std::lock_guard<std::mutex> lock(mu_);
  ASSERT_EQ(got_.size(), kAll);
  std::vector<int> nextBatch(kThreads, 0);
  for (size_t i = 0; i < got_.size(); ++i) {
    EXPECT_EQ(got_[i].first, static_cast<uint32_t>(i));  // numbered on from 0, none twice
    const Bytes &m = got_[i].second;
    ASSERT_EQ(m.size(), 9u);
    const int th = m[1], b = m[2], k = m[3];
    ASSERT_LT(th, kThreads);
    if (k == 0) {
      // Each thread's batches in its order, each batch's messages together.
      EXPECT_EQ(b, nextBatch[static_cast<size_t>(th)]++) << "thread " << th;
      ASSERT_LE(i + kEach, got_.size());
      for (int j = 1; j < kEach; ++j) {
        const Bytes &n = got_[i + static_cast<size_t>(j)].second;
        EXPECT_EQ((std::vector<int>{n[1], n[2], n[3]}), (std::vector<int>{th, b, j})) << "at " << i;
      }
    }
  }
  for (int th = 0; th < kThreads; ++th) EXPECT_EQ(nextBatch[static_cast<size_t>(th)], kBatches);
  EXPECT_EQ(t_->AppMessageSeq[0], static_cast<int32_t>(kAll));
  EXPECT_TRUE(waitBalanced());
}

TEST(AppMessagesBlocks, EveryMessageKeepsItsBytesAndOneLargerThanABlockHasABlockOfItsOwn) {
  // Sizes around the 32 KiB blocks: one that fills a block exactly with its
  // sequence word, ones larger than a block, small ones after each.
  const size_t sizes[] = {10, 40000, 1500, 32 * 1024 - 4, 1, 32 * 1024 - 3, 700, 5};
  ktcore::AppMessages messages;
  for (size_t i = 0; i < std::size(sizes); ++i) std::memset(messages.add(sizes[i]), static_cast<int>(i + 1), sizes[i]);
  ASSERT_EQ(messages.size(), std::size(sizes));
  for (size_t i = 0; i < std::size(sizes); ++i) {
    EXPECT_EQ(messages.framed(i).size(), 4 + sizes[i]) << "message " << i;
    EXPECT_EQ(messages.message(i).data(), messages.framed(i).data() + 4) << "message " << i;
    EXPECT_EQ(messages.message(i).size(), sizes[i]) << "message " << i;
    EXPECT_EQ(std::count(messages.message(i).begin(), messages.message(i).end(), static_cast<uint8_t>(i + 1)),
              static_cast<std::ptrdiff_t>(sizes[i]))
        << "message " << i;
  }
  // The message after a large one starts a block of its own, not at the
  // large one's end (past its block).
  for (size_t i : {size_t{1}, size_t{5}})
    EXPECT_NE(messages.framed(i + 1).data(), messages.framed(i).data() + messages.framed(i).size()) << "after " << i;
}

TEST_F(PipesInProcess, ARoundsNotificationsGoOutWholeAndInOrderWithAMessageTooLongBetweenThem) {
  // A hundred notifications fill several of the blocks the messages are kept
  // in; each carries its number in every byte. A message the app could not
  // read stands at 60: the ones before go together, it fails, the ones after
  // go one by one.
  ktcore::AppMessages messages;
  for (int i = 0; i < 100; ++i) {
    if (i == 60) messages.add(Bytes(ktcore::kPipeBufferSize, ktcore::MsgLog));
    uint8_t notification[ktcore::kAlarmNotificationSize];
    std::memset(notification, i, sizeof notification);
    ktcore::AddNotificationMessage(messages, notification);
  }
  EXPECT_EQ(ktcore::PipeMessages(0, messages), 1);
  ASSERT_TRUE(waitCount(100));
  std::lock_guard<std::mutex> lock(mu_);
  ASSERT_EQ(got_.size(), 100u);
  for (size_t i = 0; i < got_.size(); ++i) {
    EXPECT_EQ(got_[i].first, static_cast<uint32_t>(i));
    Bytes expected(1 + ktcore::kAlarmNotificationSize, static_cast<uint8_t>(i));
    expected[0] = ktcore::MsgNotification;
    EXPECT_EQ(got_[i].second, expected) << "notification " << i;
  }
}

TEST_F(PipesInProcess, BatchesOfManyThreadsToAnAppWithoutAPipeAllFailUncounted) {
  t_->AppWindow[5] = 0x555;
  const int32_t sent = t_->PostsSent;
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int th = 0; th < 8; ++th)
    threads.emplace_back([&] {
      std::vector<Bytes> batch(2, Bytes{ktcore::MsgAlerterRestart, 0});
      if (ktcore::PipeMessages(5, batch) != 0) ++failed;
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(failed.load(), 8);
  EXPECT_EQ(t_->PostsSent, sent);
  EXPECT_EQ(t_->AppMessageSeq[5], 0);
  t_->AppWindow[5] = 0;
}

TEST_F(PipesInProcess, MessagesQueuedWhenTheServerStopsAreHandledAndCounted) {
  // The first message holds the instance thread while two more are written;
  // the server stops with them still queued.
  handlerDelayMs_ = 300;
  for (int i = 0; i < 3; ++i) CTargets::PipeAlerterRestart();
  server_.stop();
  {
    std::lock_guard<std::mutex> lock(mu_);
    ASSERT_EQ(got_.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(got_[i].first, i);
  }
  EXPECT_EQ(t_->PostsSent, 3);
  EXPECT_EQ(t_->PostsRec, 3);
}

TEST_F(PipesInProcess, ShortMessagesAreDroppedButCounted) {
  // A second writer on the app pipe, as a faulty aquirer app would be.
  platform::pipe::Pipe raw = platform::pipe::Pipe::connect(ktcore::appPipeName(kWindow), 2000);
  ASSERT_TRUE(raw.valid());
  int32_t before = t_->PostsRec;
  const Bytes shortOnes[] = {{1, 0}, {0, 0, 0, 0, 19, 1, 0, 0, 0}, {0, 0, 0, 0, 3, 1, 2, 3}};
  for (const Bytes &b : shortOnes) ASSERT_EQ(raw.write(b.data(), b.size(), 2000), platform::pipe::Error::None);
  Bytes good{9, 0, 0, 0, 19, 1, 0, 0, 0, 1, 0, 0, 0};
  ASSERT_EQ(raw.write(good.data(), good.size(), 2000), platform::pipe::Error::None);
  ASSERT_TRUE(waitCount(1));
  std::lock_guard<std::mutex> lock(mu_);
  ASSERT_EQ(got_.size(), 1u);
  EXPECT_EQ(got_[0].first, 9u);
  EXPECT_EQ(t_->PostsRec - before, 4);
}

TEST_F(PipesInProcess, MessagesThatCannotBeWrittenAreNotCounted) {
  // An app slot with no pipe behind it: the write fails, nothing is counted,
  // and the sequence number stays.
  t_->AppWindow[5] = 0x555;
  int32_t sent = t_->PostsSent;
  uint8_t m[1] = {5};
  EXPECT_EQ(CTargets::PipeMessage(5, m, 1), 1);
  EXPECT_EQ(t_->PostsSent, sent);
  EXPECT_EQ(t_->AppMessageSeq[5], 0);
  // Too long for the app's read buffer: refused, not written.
  Bytes big(2045, 4);
  EXPECT_EQ(CTargets::PipeMessage(0, big.data(), big.size()), 1);
  EXPECT_EQ(t_->PostsSent, sent);
  t_->AppWindow[5] = 0;
  EXPECT_TRUE(waitBalanced());
}

// A second app of this process, in the table but joining: its app-pipe
// server records what arrives, and it holds its joining mutex as an app
// between its Startup and StartupComplete does.
struct JoiningApp {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<uint32_t, Bytes>> got;
  ktcore::AppPipeServer server;
  platform::sync::NamedMutex joining;

  bool start(SharedAppTable *t, int slot, int32_t window) {
    if (server.start(window, [this](const ktcore::AppMessage &m) {
          std::lock_guard<std::mutex> lock(mu);
          Bytes b{m.type};
          b.insert(b.end(), m.payload.begin(), m.payload.end());
          got.push_back({m.seq, b});
          cv.notify_all();
        }) != 0)
      return false;
    t->AppWindow[slot] = window;
    joining = platform::sync::NamedMutex::create(ktcore::joiningName(window), true);
    return joining.owned();
  }
  bool waitCount(size_t n) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return got.size() >= n; });
  }
};

// What is sent to a joining app, one by one or in batches, arrives once its
// pipe opens, first and in its order, numbered from 0. An app whose pipe
// cannot be opened has nothing kept.
TEST_F(PipesInProcess, MessagesToAJoiningAppArriveInOrderOnceItsPipeOpens) {
  constexpr int32_t kJoining = 0x5A5;
  JoiningApp app;
  ASSERT_TRUE(app.start(t_, 5, kJoining));
  auto &got = app.got;
  const int32_t sent = t_->PostsSent;

  const Bytes log1{4, 2, 0, 0, 0, 'a', 0};
  const Bytes graph{19, 1, 0, 0, 0, 2, 0, 0, 0};
  const Bytes log2{4, 2, 0, 0, 0, 'b', 0};
  EXPECT_EQ(CTargets::PipeMessage(5, log1.data(), log1.size()), 0);
  EXPECT_EQ(ktcore::PipeMessages(5, std::vector<Bytes>{graph, log2}), 0);
  CTargets::PipeLog("c");  // to every app: this one's too is kept
  EXPECT_EQ(t_->PostsSent, sent + 1);  // only the one to this process's own app went out
  EXPECT_EQ(t_->AppPipe[5], 0);

  ASSERT_EQ(CTargets::OpenClientPipe(kJoining), 0);
  const Bytes after{4, 2, 0, 0, 0, 'd', 0};
  EXPECT_EQ(CTargets::PipeMessage(5, after.data(), after.size()), 0);
  ASSERT_TRUE(app.waitCount(5));
  {
    std::lock_guard<std::mutex> lock(app.mu);
    const Bytes logC{4, 2, 0, 0, 0, 'c', 0};
    const Bytes want[] = {log1, graph, log2, logC, after};
    ASSERT_EQ(got.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
      EXPECT_EQ(got[i].first, i);
      EXPECT_EQ(got[i].second, want[i]) << i;
    }
  }
  EXPECT_EQ(t_->PostsSent, sent + 6);

  // The app's pipe closes and cannot be opened again: nothing is kept for it.
  ASSERT_EQ(CTargets::CloseClientPipe(kJoining), 0);
  app.server.stop();
  EXPECT_EQ(CTargets::OpenClientPipe(kJoining), 1);
  const int32_t before = t_->PostsSent;
  EXPECT_EQ(CTargets::PipeMessage(5, log1.data(), log1.size()), 1);
  EXPECT_EQ(t_->PostsSent, before);
  t_->AppWindow[5] = 0;
  EXPECT_TRUE(waitBalanced());
}

// A joining app has at most 8 MiB kept for it. The message that would pass
// that is refused, and so is every one after it, small ones too: what the
// app gets once its pipe opens is the first ones, in order, with nothing
// missing between them.
TEST_F(PipesInProcess, AJoiningAppHasAtMost8MiBKeptAndNothingAfterTheFirstRefused) {
  constexpr int32_t kJoining = 0x5A6;
  JoiningApp app;
  ASSERT_TRUE(app.start(t_, 6, kJoining));
  // Messages of the longest an app can read: 4 + 2044 bytes each kept.
  constexpr size_t kLength = ktcore::kPipeBufferSize - 4;
  constexpr size_t kFit = (8u << 20) / ktcore::kPipeBufferSize;
  auto message = [&](uint32_t n) {
    Bytes m(kLength, 0);
    m[0] = 13;  // a type with no payload to check
    std::memcpy(m.data() + 1, &n, sizeof n);
    return m;
  };
  uint32_t kept = 0;
  for (;; ++kept) {
    const Bytes m = message(kept);
    if (CTargets::PipeMessage(6, m.data(), m.size()) != 0) break;
    ASSERT_LE(kept, kFit);
  }
  EXPECT_EQ(kept, kFit);
  const Bytes small{13, 0xEE};
  EXPECT_EQ(CTargets::PipeMessage(6, small.data(), small.size()), 1);

  ASSERT_EQ(CTargets::OpenClientPipe(kJoining), 0);
  ASSERT_TRUE(app.waitCount(kept));
  {
    std::lock_guard<std::mutex> lock(app.mu);
    ASSERT_EQ(app.got.size(), kept);
    for (uint32_t i = 0; i < kept; ++i) {
      uint32_t n = 0;
      std::memcpy(&n, app.got[i].second.data() + 1, sizeof n);
      ASSERT_EQ(app.got[i].first, i);
      ASSERT_EQ(n, i);
    }
  }
  ASSERT_EQ(CTargets::CloseClientPipe(kJoining), 0);
  t_->AppWindow[6] = 0;
  EXPECT_TRUE(waitBalanced());
}

TEST_F(PipesInProcess, RequestsAreCountedExceptCodeZeroAndShortOnesAreDropped) {
  int32_t rec = t_->PipesRec;
  uint8_t zero[1] = {0};
  CTargets::GetAnswerToRequest(zero, 1);
  EXPECT_EQ(t_->PipesRec, rec);
  uint8_t unknown[1] = {25};
  CTargets::GetAnswerToRequest(unknown, 1);
  EXPECT_EQ(t_->PipesRec, rec + 1);
  // Item dirty cut after the id: dropped, so nothing reaches the app.
  uint8_t cut[6] = {16, 3, 1, 0, 0, 0};
  CTargets::GetAnswerToRequest(cut, sizeof cut);
  EXPECT_EQ(t_->PipesRec, rec + 2);
  Bytes full = ktcore::buildItemDirty(3, 1, 0);
  CTargets::GetAnswerToRequest(full.data(), full.size());
  ASSERT_TRUE(waitCount(1));
  std::lock_guard<std::mutex> lock(mu_);
  ASSERT_EQ(got_.size(), 1u);
  EXPECT_EQ(got_[0].second, (Bytes{16, 16, 3, 1, 0, 0, 0, 0}));
}

// Once the server pipe says it is down (ServerPipe 0), no request reaches a
// connection it will never read: the write fails and is not counted, so the
// counters the last app waits on still balance.
TEST_F(PipesInProcess, ARequestAfterTheServerPipeStoppedFailsAndIsNotCounted) {
  ktcore::ServerPipeClient &client = ktcore::ServerPipeClient::instance();
  const auto serverPipe = [this] { return std::atomic_ref<int32_t>(t_->ServerPipe).load(); };
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) {
      ASSERT_EQ(CTargets::StartupServerPipe(), 0);
    }
    ASSERT_EQ(client.open(5), 0);
    ASSERT_EQ(client.send(ktcore::buildRequest(25)), 0);
    ASSERT_TRUE(ktcore::waitSteps([this] { return t_->PipesSent == t_->PipesRec; }, 100, 50));
    std::atomic_ref<uint8_t>(t_->StopServerPipe).store(1);
    ASSERT_TRUE(ktcore::signalServerPipeStop());
    ASSERT_TRUE(ktcore::waitSteps([&] { return serverPipe() == 0; }, 100, 50));
    const int32_t sent = t_->PipesSent;
    EXPECT_EQ(client.send(ktcore::buildRequest(25)), 1);
    EXPECT_EQ(t_->PipesSent, sent);
    client.close();
  }
}

// An app's pipe is connected anew at every hand-over and every reopen: each
// ended connection gives back its descriptor, and the pipe still takes the
// next one after dozens.
TEST_F(PipesInProcess, EndedAppPipeConnectionsGiveBackTheirDescriptors) {
  const auto openDescriptors = [] {
    int n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.is_symlink() ? 1 : 0;
    return n;
  };
  const std::string name = ktcore::appPipeName(kWindow);
  // Only the aquirer app's own connection (opened by the fixture) stays.
  const auto settled = [this] { return server_.instanceThreads() == 1; };
  for (int i = 0; i < 20; ++i) platform::pipe::Pipe::connect(name, 2000);  // the pool settles
  ASSERT_TRUE(ktcore::waitSteps(settled, 200, 50));
  const int before = openDescriptors();
  for (int i = 0; i < 60; ++i) {
    platform::pipe::Pipe p = platform::pipe::Pipe::connect(name, 2000);
    ASSERT_TRUE(p.valid()) << i;
    ASSERT_EQ(p.write("\0\0\0\0\x11\x00", 6, 2000), platform::pipe::Error::None);
  }
  ASSERT_TRUE(waitCount(60));
  ASSERT_TRUE(ktcore::waitSteps(settled, 200, 50));
  EXPECT_LT(openDescriptors() - before, 10);
}

TEST_F(PipesInProcess, HistoryClearOfATargetNoAquirerHoldsDeletesItsSummaryFiles) {
  const int32_t id = 42;
  std::vector<std::string> files;
  for (uint8_t level : {1, 2, 3, 4, 255}) files.push_back(summary::filePath(id, level));
  platform::paths::ensureFolder(summary::targetFolder(id));
  for (const std::string &f : files) std::ofstream(f) << "x";
  Bytes req = ktcore::buildRequest(18, id);
  CTargets::GetAnswerToRequest(req.data(), req.size());
  for (const std::string &f : files) EXPECT_NE(access(f.c_str(), F_OK), 0) << f;
  Bytes negative = ktcore::buildRequest(18, -5);
  CTargets::GetAnswerToRequest(negative.data(), negative.size());  // nothing to do
}

}  // namespace
