// The passive server's pieces that need no network: the access rule, line
// framing, feed values, the log-on digest, store-id arguments and the readers
// of target records and script files.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/md5.h"
#include "core/passive.h"
#include "core/passive_internal.h"
#include "core/targets.h"
#include "platform/registry.h"

namespace {

using namespace std::string_literals;
using ktcore::passive::AccessEntry;
using ktcore::passive::LineSplitter;

uint32_t ip(const char *text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

TEST(PassiveAccess, MaskedNetworksAdmitTheirWholeRange) {
  const std::vector<AccessEntry> lan = {{ip("192.168.1.0"), ip("255.255.255.0")}};
  const std::vector<AccessEntry> unmasked = {{ip("10.1.2.5"), ip("255.255.255.0")}};
  const std::vector<AccessEntry> host = {{ip("10.0.0.7"), ip("255.255.255.255")}};
  const std::vector<AccessEntry> any = {{ip("0.0.0.0"), ip("0.0.0.0")}};
  const std::vector<AccessEntry> two = {{ip("10.0.0.7"), ip("255.255.255.255")}, {ip("172.16.0.0"), ip("255.240.0.0")}};
  struct Case {
    const std::vector<AccessEntry> &list;
    const char *address;
    bool allowed;
  } cases[] = {
      {lan, "192.168.1.0", true},       {lan, "192.168.1.254", true},    {lan, "192.168.1.255", true},
      {lan, "192.168.2.1", false},      {lan, "192.168.0.255", false},   {unmasked, "10.1.2.0", true},
      {unmasked, "10.1.2.4", true},     {unmasked, "10.1.3.3", false},   {host, "10.0.0.7", true},
      {host, "10.0.0.8", false},        {any, "255.255.255.255", true},  {any, "1.2.3.4", true},
      {two, "172.31.255.255", true},    {two, "172.32.0.0", false},      {two, "10.0.0.7", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ktcore::passive::AccessAllowed(ip(c.address), c.list), c.allowed) << c.address;
  EXPECT_FALSE(ktcore::passive::AccessAllowed(ip("127.0.0.1"), {}));
}

// Feeds `pieces` one after the other and returns the lines handed on.
std::vector<std::string> split(LineSplitter &s, const std::vector<std::string> &pieces, size_t *dropped = nullptr) {
  std::vector<std::string> lines;
  size_t d = 0;
  for (const std::string &p : pieces)
    d += s.Append(p.data(), p.size(), [&](std::string_view l) {
      lines.emplace_back(l);
      return true;
    });
  if (dropped) *dropped = d;
  return lines;
}

// Accepts that keep failing under a descriptor shortage, with working ones
// between them, are said once, then once a minute at most with how many
// there were; "again" follows a failure line once.
TEST(PassiveAccept, FailuresAreSaidOnceThenOnceAMinuteWithTheirCount) {
  ktcore::passive::AcceptFailureReport r;
  struct Step {
    int64_t at;      // ms; -1 a working accept
    int said;        // Failed's result, or Accepted's (1 "again", 0 nothing)
  } steps[] = {
      {-1, 0},                                     // nothing failed yet
      {1000, 1}, {-1, 1}, {1100, 0}, {-1, 0},      // the first line, "again" once
      {1200, 0}, {-1, 0}, {30000, 0}, {-1, 0},     // alternating: quiet
      {61000, 4},                                  // a minute on: 4 since the line
      {61100, 0}, {-1, 1}, {-1, 0},                // "again" once more after it
      {500000, 2},                                 // a later burst: this and the one unsaid
      {500001, 0},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.at);
    if (s.at < 0)
      EXPECT_EQ(r.Accepted() ? 1 : 0, s.said);
    else
      EXPECT_EQ(r.Failed(s.at), s.said);
  }
}

// A send to an agent that reads nothing (its socket's buffers full) holds
// the receiver's thread until the receivers' stop: the stop of the passive
// system (SignalStop) ends it within moments, and the send says it failed.
TEST(PassiveSend, ASendToAnAgentThatReadsNothingEndsAtTheReceiversStop) {
  using namespace ktcore::passive;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::shared_ptr<platform::sync::StopToken> stop = platform::sync::StopToken::create();
  ASSERT_TRUE(stop);
  {
    std::lock_guard<std::mutex> lock(server().eventLock);
    server().receiverStop = stop;
  }
  std::atomic<bool> sent{true};
  std::atomic<bool> done{false};
  std::thread receiver([&] {
    const platform::sync::ThreadStopScope scope(stop);
    sent = SendAll(pair[0], std::string(16 * 1024 * 1024, 'x'));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(done.load());  // the agent reads nothing: the send waits
  SignalStop();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(done.load()) << "the send still waits after the stop";
  ::shutdown(pair[1], SHUT_RDWR);  // a send the stop did not end fails here instead
  receiver.join();
  EXPECT_FALSE(sent.load());
  {
    std::lock_guard<std::mutex> lock(server().eventLock);
    server().receiverStop.reset();
  }
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(PassiveFraming, LinesAreCutAtLfNulWhateverTheReadsHold) {
  const std::string a = "Feed 0 1\r\n\0"s, b = "Feed 0 2\r\n\0"s, c = "noop\r\n\0"s;
  struct Case {
    const char *name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  } cases[] = {
      {"burst", {a + b + c}, {"Feed 0 1\r\n", "Feed 0 2\r\n", "noop\r\n"}},
      {"three pieces", {"Fe", "ed 0 1\r", "\n\0"s}, {"Feed 0 1\r\n"}},
      {"NUL in the next read", {"Feed 0 1\r\n", "\0"s + "noop\r\n\0"s}, {"Feed 0 1\r\n", "noop\r\n"}},
      {"a LF without NUL stays inside", {"Feed 0 a\nb\r\n\0"s}, {"Feed 0 a\nb\r\n"}},
      {"a NUL without LF stays inside", {"Log\0x\r\n\0"s}, {"Log\0x\r\n"s}},
      {"tail kept", {a + "Feed 0", " 2\r\n\0"s}, {"Feed 0 1\r\n", "Feed 0 2\r\n"}},
  };
  for (const Case &c : cases) {
    LineSplitter s;
    EXPECT_EQ(split(s, c.pieces), c.lines) << c.name;
    EXPECT_EQ(s.Pending(), 0u) << c.name;
  }
}

TEST(PassiveFraming, TheAgentsLongestLineIsKeptALongerOneIsDropped) {
  // The agent cuts its text at 1023 characters and adds CR LF NUL.
  const std::string longest = std::string(1023, 'x') + "\r\n\0"s;
  const std::string tooLong = std::string(1024, 'y') + "\r\n\0"s;
  LineSplitter s;
  size_t dropped = 0;
  auto lines = split(s, {longest.substr(0, 500), longest.substr(500) + tooLong, "noop\r\n\0"s}, &dropped);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], longest.substr(0, 1025));
  EXPECT_EQ(lines[1], "noop\r\n");
  EXPECT_EQ(dropped, 1u);

  // A flood without any line end is never held beyond the limit.
  LineSplitter flood;
  std::string junk(100000, 'z');
  split(flood, {junk, junk}, &dropped);
  EXPECT_LT(flood.Pending(), ktcore::passive::kMaxLineBytes);
  EXPECT_EQ(split(flood, {"\r\n\0"s + "noop\r\n\0"s}, &dropped), std::vector<std::string>{"noop\r\n"});
  EXPECT_EQ(dropped, 1u);
}

TEST(PassiveProtocol, FeedValuesFollowTheTabSeparatedFields) {
  AllSampleValueStruct v[10];
  ktcore::passive::ParseFeedValues("12.5\tabc\t7", v);
  EXPECT_EQ(v[0].Kind, 0xC0);
  EXPECT_DOUBLE_EQ(v[0].DoubleValue, 12.5);
  EXPECT_EQ(v[0].Int64Value, 12);
  EXPECT_EQ(v[1].Kind, 0x02);
  EXPECT_EQ(v[1].Int64Value, 0);
  EXPECT_EQ(v[2].Kind, 0xC0);
  EXPECT_EQ(v[2].Int64Value, 7);
  for (int i = 3; i < 10; ++i) EXPECT_EQ(v[i].Kind, 0) << i;

  ktcore::passive::ParseFeedValues("1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11", v);
  EXPECT_EQ(v[9].Int64Value, 10);
  ktcore::passive::ParseFeedValues("\t-3.25 ", v);
  EXPECT_EQ(v[0].Kind, 0xC0);  // an empty field is numeric: 0
  EXPECT_EQ(v[0].DoubleValue, 0.0);
  EXPECT_DOUBLE_EQ(v[1].DoubleValue, -3.25);
}

TEST(PassiveProtocol, DigestAndSalt) {
  const std::string salt = ktcore::passive::MakeSalt();
  ASSERT_EQ(salt.size(), 32u);
  EXPECT_EQ(salt.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(salt, ktcore::passive::MakeSalt());

  std::string digest = cMD5::Hex(salt + "pass phrase");
  EXPECT_TRUE(ktcore::passive::DigestMatches(digest, salt, "pass phrase"));
  for (char &c : digest) c = static_cast<char>(std::tolower(c));
  EXPECT_TRUE(ktcore::passive::DigestMatches(digest, salt, "pass phrase"));
  EXPECT_FALSE(ktcore::passive::DigestMatches(digest.substr(0, 31), salt, "pass phrase"));
  EXPECT_FALSE(ktcore::passive::DigestMatches(digest + "0", salt, "pass phrase"));
  EXPECT_FALSE(ktcore::passive::DigestMatches(digest, salt, "pass phrasE"));
  // An empty secret lets nobody in, not even the digest of the bare salt.
  EXPECT_FALSE(ktcore::passive::DigestMatches(cMD5::Hex(salt), salt, ""));
}

TEST(PassiveProtocol, StoreIdArguments) {
  EXPECT_EQ(ktcore::passive::StoreIdArgument("2\r\n"), 2);
  EXPECT_EQ(ktcore::passive::StoreIdArgument("1234567\r\n"), 1234567);
  EXPECT_EQ(ktcore::passive::StoreIdArgument("12345678\r\n"), -1);  // 10 characters with the line end
  EXPECT_EQ(ktcore::passive::StoreIdArgument("-4\r\n"), -4);
}

class PassiveReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktpXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
  }
  void writeRecord(int32_t id, const std::vector<std::string> &args) {
    std::vector<uint8_t> rec(3384, 0);
    for (size_t i = 0; i < args.size(); ++i) std::memcpy(rec.data() + 1368 + i * 255, args[i].data(), args[i].size());
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key);
    key.writeBinary("Target" + std::to_string(id), rec.data(), static_cast<uint32_t>(rec.size()));
  }
  std::string root_;
};

TEST_F(PassiveReaders, ScriptArgumentsAreQuotedJoinedAndFilledIn) {
  writeRecord(3, {});
  writeRecord(4, {"<HOST>", "<timeout>", "a b", "", "", "x"});
  std::string out;
  ASSERT_EQ(CTargets::ReadTargetScriptArgs(3, out, "h", 5), 0);
  EXPECT_EQ(out, "\"\"^,\"\"^,\"\"^,\"\"^,\"\"^,\"\"");
  ASSERT_EQ(CTargets::ReadTargetScriptArgs(4, out, "db1", 10000), 0);
  EXPECT_EQ(out, "\"db1\"^,\"10000\"^,\"a b\"^,\"\"^,\"\"^,\"x\"");
  EXPECT_EQ(CTargets::ReadTargetScriptArgs(5, out, "h", 5), 1);
}

TEST_F(PassiveReaders, TextFilesGetOneLineFeedMore) {
  const std::string empty = root_ + "/empty", crlf = root_ + "/crlf", nul = root_ + "/nul";
  std::ofstream(empty).close();
  std::ofstream(crlf, std::ios::binary) << "a\r\nb";
  std::ofstream(nul, std::ios::binary) << "a\0b"s;
  std::string text;
  int length = -1;
  ASSERT_EQ(CTargets::ReadTextFile(empty, text, length), 0);
  EXPECT_EQ(text, "\n");
  EXPECT_EQ(length, 1);
  ASSERT_EQ(CTargets::ReadTextFile(crlf, text, length), 0);
  EXPECT_EQ(text, "a\nb\n");
  EXPECT_EQ(length, 4);
  EXPECT_EQ(CTargets::CountFileChars(crlf), 4);
  EXPECT_EQ(CTargets::ReadTextFile("", text, length), 1);
  EXPECT_EQ(CTargets::ReadTextFile(root_ + "/missing", text, length), 2);
  EXPECT_EQ(CTargets::ReadTextFile(nul, text, length), 2);
}

}  // namespace
