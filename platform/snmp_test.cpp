// Identifier texts, error texts and sessions that cannot be used; requests
// against a real agent are in tests/snmp_session_test.cpp.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/net.h"
#include "platform/snmp.h"
#include "platform/sync.h"

namespace snmp = platform::snmp;

namespace {

struct OidCase {
  const char *text;
  const char *expected;  // nullptr: not convertible
};

TEST(SnmpOid, TextsConvertLikeTheWindowsConverter) {
  const OidCase cases[] = {
      // Relative to mib-2 unless the text begins with a dot.
      {"system.sysDescr.0", "1.3.6.1.2.1.1.1.0"},
      {"ip.ipAddrTable.ipAddrEntry.ipAdEntIfIndex.10.0.0.1", "1.3.6.1.2.1.4.20.1.2.10.0.0.1"},
      {"ip.ipRouteTable.ipRouteEntry.ipRouteIfIndex.10.0.0.0", "1.3.6.1.2.1.4.21.1.2.10.0.0.0"},
      {"1.1.0", "1.3.6.1.2.1.1.1.0"},
      {"system.sysUpTime.0", "1.3.6.1.2.1.1.3.0"},
      {"interfaces.ifTable.ifEntry.ifInOctets.2", "1.3.6.1.2.1.2.2.1.10.2"},
      {"interfaces.ifTable.ifEntry.ifOutOctets.1", "1.3.6.1.2.1.2.2.1.16.1"},
      {"interfaces.ifNumber.0", "1.3.6.1.2.1.2.1.0"},
      {"ifMIB.ifMIBObjects.ifXTable.ifXEntry.ifHCInOctets.3", "1.3.6.1.2.1.31.1.1.1.6.3"},
      {"host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageUsed.1", "1.3.6.1.2.1.25.2.3.1.6.1"},
      {"tcp.tcpCurrEstab.0", "1.3.6.1.2.1.6.9.0"},
      {"snmp.snmpOutGenErrs.0", "1.3.6.1.2.1.11.24.0"},
      {"SYSTEM.SYSNAME.0", "1.3.6.1.2.1.1.5.0"},  // names compare without case
      {"1.sysContact.0", "1.3.6.1.2.1.1.4.0"},    // numbers and names mixed
      {".1.3.6.1.4.1.8072.1.3.2", "1.3.6.1.4.1.8072.1.3.2"},
      {".iso.org.dod.internet.mgmt.mib-2.system.sysDescr.0", "1.3.6.1.2.1.1.1.0"},
      {".1.3.6.1.2.1.system.sysLocation.0", "1.3.6.1.2.1.1.6.0"},
      {".iso.3.dod.1.private.enterprises.9", "1.3.6.1.4.1.9"},
      {"4294967295", "1.3.6.1.2.1.4294967295"},
      // Not convertible.
      {"", nullptr},
      {".", nullptr},
      {"system..sysDescr", nullptr},
      {"system.sysDescr.", nullptr},
      {"system.noSuchName.0", nullptr},
      {"sysDescr.0", nullptr},  // a name is a child of the node before it
      {".system.sysDescr.0", nullptr},
      {"4294967296", nullptr},
      {"1.-1", nullptr},
      {"1.3 .6", nullptr},
      {"1.0x10", nullptr},
  };
  for (const OidCase &c : cases) {
    snmp::Oid oid{9, 9};
    bool ok = snmp::stringToOid(c.text, oid);
    if (c.expected == nullptr) {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_TRUE(oid.empty()) << c.text;
    } else {
      ASSERT_TRUE(ok) << c.text;
      EXPECT_EQ(snmp::oidToString(oid), c.expected) << c.text;
    }
  }
}

TEST(SnmpOid, NamesOfIdentifiersLikeTheWindowsConverter) {
  const std::pair<const char *, const char *> cases[] = {
      {"1.3.6.1.2.1.1.1.0", "system.sysDescr.0"},
      {"1.3.6.1.2.1.2.2.1.10.3", "interfaces.ifTable.ifEntry.ifInOctets.3"},
      {"1.3.6.1.2.1.99.1", "99.1"},  // below mib-2 without a name: numbers, still relative
      {"1.3.6.1.2.1", ".iso.org.dod.internet.mgmt.mib-2"},
      {"1.3.6.1.4.1.8072.3.2.10", ".iso.org.dod.internet.private.enterprises.8072.3.2.10"},
      {"1.3.6.1.6.3.1", ".iso.org.dod.internet.snmpV2.3.1"},
      {"1.3", ".iso.org"},
      {"2.5", ".2.5"},
  };
  for (auto [dotted, name] : cases) {
    snmp::Oid oid;
    ASSERT_TRUE(snmp::stringToOid(std::string(".") + dotted, oid)) << dotted;
    std::string got;
    ASSERT_TRUE(snmp::oidToName(oid, got));
    EXPECT_EQ(got, name) << dotted;
    // A name converts back to the same identifier.
    snmp::Oid back;
    ASSERT_TRUE(snmp::stringToOid(got, back)) << got;
    EXPECT_EQ(back, oid) << got;
  }
  std::string none = "x";
  EXPECT_FALSE(snmp::oidToName({}, none));
  EXPECT_EQ(none, "");
}

TEST(SnmpOid, MibTextAddsItsNamesWhereTheirParentsAreKnown) {
  const char *text =
      "KT-UNIT-MIB DEFINITIONS ::= BEGIN\n"
      "IMPORTS MODULE-IDENTITY, OBJECT-TYPE, enterprises FROM SNMPv2-SMI;\n"
      "ktUnit MODULE-IDENTITY LAST-UPDATED \"202601010000Z\" ORGANIZATION \"x\"\n"
      "  DESCRIPTION \"text with ::= { enterprises 1 } inside\" ::= { enterprises 8072 9999 9990 }\n"
      "-- ktCommented OBJECT IDENTIFIER ::= { ktUnit 7 }\n"
      "ktTable OBJECT-TYPE SYNTAX SEQUENCE OF KtEntry MAX-ACCESS not-accessible STATUS current\n"
      "  DESCRIPTION \"t\" ::= { ktUnit 2 }\n"
      "ktEntry OBJECT-TYPE SYNTAX KtEntry MAX-ACCESS not-accessible STATUS current DESCRIPTION \"e\"\n"
      "  INDEX { ktIndex } ::= { ktTable 1 }\n"
      "ktLater OBJECT IDENTIFIER ::= { ktDefinedBelow 1 } -- its parent comes later in the text\n"
      "ktDefinedBelow OBJECT IDENTIFIER ::= { ktUnit 3 }\n"
      "ktPath OBJECT IDENTIFIER ::= { ktUnit deep(4) 5 }\n"
      "ktOrphan OBJECT IDENTIFIER ::= { noSuchParent 1 }\n"
      "END\n";
  EXPECT_EQ(snmp::loadMibText(text), 7);  // ktUnit ktTable ktEntry ktLater ktDefinedBelow deep ktPath
  const std::pair<const char *, const char *> cases[] = {
      {"1.3.6.1.4.1.8072.9999.9990.2.1.3.7", ".iso.org.dod.internet.private.enterprises.8072.9999.ktUnit.ktTable.ktEntry.3.7"},
      {"1.3.6.1.4.1.8072.9999.9990.3.1", ".iso.org.dod.internet.private.enterprises.8072.9999.ktUnit.ktDefinedBelow.ktLater"},
      {"1.3.6.1.4.1.8072.9999.9990.4.5", ".iso.org.dod.internet.private.enterprises.8072.9999.ktUnit.deep.ktPath"},
      {"1.3.6.1.4.1.8072.9999.9990.7", ".iso.org.dod.internet.private.enterprises.8072.9999.ktUnit.7"},
  };
  for (auto [dotted, name] : cases) {
    snmp::Oid oid;
    ASSERT_TRUE(snmp::stringToOid(std::string(".") + dotted, oid));
    std::string got;
    ASSERT_TRUE(snmp::oidToName(oid, got));
    EXPECT_EQ(got, name);
  }
  snmp::Oid byName;
  ASSERT_TRUE(snmp::stringToOid(".iso.org.dod.internet.private.enterprises.8072.9999.ktUnit.ktTable", byName));
  EXPECT_EQ(snmp::oidToString(byName), "1.3.6.1.4.1.8072.9999.9990.2");
  EXPECT_EQ(snmp::loadMibFolder("/nonexistent-kt-mibs"), 0);
}

TEST(SnmpErrors, SystemTextsComeFromTheOwnTableAndTheManagerCodesHaveNone) {
  EXPECT_STREQ(snmp::systemErrorText(87), "The parameter is incorrect.");
  EXPECT_STREQ(snmp::systemErrorText(11001), "No such host is known.");
  EXPECT_STREQ(snmp::systemErrorText(8), "Not enough storage is available to process this command.");
  // The C library's text for errno 40 must never stand in for the time-out.
  EXPECT_EQ(snmp::systemErrorText(snmp::kErrorTimeout), nullptr);
  EXPECT_EQ(snmp::systemErrorText(snmp::kErrorSelect), nullptr);
  EXPECT_EQ(snmp::systemErrorText(12345), nullptr);
}

// net-snmp keeps its start-up folders in the runtime folder: a private root.
class SnmpSession : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktsnXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
  }
  std::string root_;
};

TEST_F(SnmpSession, AgentTextsThatAreNotAPlainUdpHostFailToOpen) {
  for (const char *agent : {"", "tcp:127.0.0.1:161", "unix:/tmp/x", "127.0.0.1:0", "127.0.0.1:70000",
                            "127.0.0.1:", ":161", "a b", "host/path", "[::1]:161"}) {
    uint32_t error = 0;
    snmp::Session s = snmp::Session::open(agent, "public", 500, 1, error);
    EXPECT_FALSE(s.valid()) << agent;
    EXPECT_EQ(error, snmp::kErrorInvalidParameter) << agent;
  }
  uint32_t error = 0;
  snmp::Session s = snmp::Session::open("no-such-host.invalid", "public", 500, 1, error);
  EXPECT_FALSE(s.valid());
  EXPECT_EQ(error, snmp::kErrorHostNotFound);
}

TEST_F(SnmpSession, AClosedOrMovedFromSessionAnswersInvalidSession) {
  uint32_t error = 99;
  snmp::Session a = snmp::Session::open("127.0.0.1:9", "public", 100, 0, error);
  ASSERT_TRUE(a.valid());
  EXPECT_EQ(error, 0u);
  snmp::Session b = std::move(a);
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(a.get({{1, 3, 6, 1, 2, 1, 1, 1, 0}}).error, snmp::kErrorInvalidSession);
  b.close();
  b.close();
  EXPECT_EQ(b.get({{1, 3, 6, 1, 2, 1, 1, 1, 0}}).error, snmp::kErrorInvalidSession);
}

// A host on loopback that never answers (a bound socket that reads
// nothing), asked at the longest time-out (100 000 ms, one retry): the wait
// for the answer ends at the calling thread's stop, asked for from another
// thread, with kErrorCancelled, whichever way the request goes (the
// session's own send of a built request, the library's send of names, a
// GETNEXT, many requests in flight); a knock (the aquirer's wake) ends
// nothing. Without the stop each would wait 200 s.
TEST_F(SnmpSession, AWaitForAnAnswerEndsAtTheThreadsStop) {
  namespace sync = platform::sync;
  const int host = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(host, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(host, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  socklen_t length = sizeof a;
  ::getsockname(host, reinterpret_cast<sockaddr *>(&a), &length);
  const std::string agent = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  const snmp::Oid sysDescr{1, 3, 6, 1, 2, 1, 1, 1, 0};
  struct Case {
    const char *way;
    std::function<uint32_t(snmp::Session &)> ask;
  };
  const Case cases[] = {
      {"built request", [&](snmp::Session &s) {
         snmp::GetRequest r;
         EXPECT_TRUE(r.build({sysDescr}));
         snmp::GetResult result;
         s.getValues(r, result);
         return result.error;
       }},
      {"names", [&](snmp::Session &s) { return s.get({sysDescr}).error; }},
      {"next", [&](snmp::Session &s) { return s.getNext({sysDescr}).error; }},
      {"in flight", [&](snmp::Session &) {
         snmp::AsyncGets gets([](const std::string &, bool, const snmp::GetResult &) {});
         EXPECT_EQ(gets.send(agent, "public", snmp::Version::V1, 100000, 1, {sysDescr}), 0u);
         return gets.wait(-1) == -1 && errno == ECANCELED ? snmp::kErrorCancelled : snmp::kErrorNone;
       }},
  };
  for (const Case &c : cases) {
    std::shared_ptr<sync::StopToken> stop = sync::StopToken::create();
    ASSERT_TRUE(stop);
    uint32_t error = 0;
    std::chrono::steady_clock::duration took{};
    std::thread asker([&] {
      const sync::ThreadStopScope scope(stop);
      uint32_t openError = 0;
      snmp::Session session = snmp::Session::open(agent, "public", 100000, 1, openError);
      ASSERT_TRUE(session.valid()) << c.way;
      const auto from = std::chrono::steady_clock::now();
      error = c.ask(session);
      took = std::chrono::steady_clock::now() - from;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop->knock();  // a wake between rounds: the request waits on
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop->request();
    asker.join();
    EXPECT_EQ(error, snmp::kErrorCancelled) << c.way;
    EXPECT_GE(took, std::chrono::milliseconds(500)) << c.way;
    EXPECT_LT(took, std::chrono::seconds(20)) << c.way;
  }
  EXPECT_STREQ(snmp::systemErrorText(snmp::kErrorCancelled), "The operation was canceled by the user.");
  ::close(host);
}



// --- a name look-up that never gets its answer ------------------------------
//
// The test runs again (this one case) in a child process given a network and
// a mount namespace of its own, where the resolver asks 127.0.0.1:53 with
// long time-outs and a socket there reads every query and answers none: the
// child's look-ups wait there until their thread's stop.
constexpr const char *kHungResolverMark = "KT_TEST_HUNG_RESOLVER";

// In the child: the namespaces and the silent name server. False (with a
// reason) where the machine gives no namespace.
bool EnterHungResolver(std::string &why, std::atomic<int> &queries, int &serverFd) {
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    why = std::string("unshare: ") + std::strerror(errno);
    return false;
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = std::string("mount private: ") + std::strerror(errno);
    return false;
  }
  const std::string folder = ::testing::TempDir() + "kt-hung-resolver-" + std::to_string(::getpid());
  ::mkdir(folder.c_str(), 0700);
  const std::pair<const char *, const char *> files[] = {
      {"/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n"},
      {"/etc/nsswitch.conf", "hosts: dns\n"}};
  for (const auto &[system, text] : files) {
    const std::string own = folder + "/" + std::string(std::strrchr(system, '/') + 1);
    if (FILE *f = std::fopen(own.c_str(), "w")) {
      std::fputs(text, f);
      std::fclose(f);
    }
    const bool bound = ::mount(own.c_str(), system, nullptr, MS_BIND, nullptr) == 0;
    const int bindError = errno;
    ::unlink(own.c_str());  // the mount keeps the file
    if (!bound) {
      ::rmdir(folder.c_str());
      why = std::string("bind ") + system + ": " + std::strerror(bindError);
      return false;
    }
  }
  ::rmdir(folder.c_str());
  // The namespace's loopback, up.
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
  const bool up = s >= 0 && ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
  if (s >= 0) ::close(s);
  if (!up) {
    why = std::string("loopback up: ") + std::strerror(errno);
    return false;
  }
  serverFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(53);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (serverFd < 0 || ::bind(serverFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    why = std::string("bind port 53: ") + std::strerror(errno);
    return false;
  }
  std::thread([&queries, serverFd] {
    char buffer[4096];
    while (::recv(serverFd, buffer, sizeof buffer, 0) >= 0) ++queries;
  }).detach();
  return true;
}

// A name look-up, and the opening of an SNMP session to a name (which looks
// the name up first), on a thread whose stop is asked for once the query has
// reached the silent server: each ends within moments of the stop, not after
// the resolver's 150 s.
TEST(SnmpNameLookup, AHungLookUpEndsAtItsThreadsStop) {
  if (std::getenv(kHungResolverMark) == nullptr) {
    // The parent: this case again in its namespaces, bounded well below the
    // resolver's time-outs.
    const std::string filter = "--gtest_filter=SnmpNameLookup.AHungLookUpEndsAtItsThreadsStop";
    const std::string self = "/proc/self/exe";
    std::string output;
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(fds[1], 1);
      ::dup2(fds[1], 2);
      ::setenv(kHungResolverMark, "1", 1);
      ::execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char *>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    int status = 0;
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 200) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) output.append(buffer, static_cast<size_t>(n));
      }
      if (::waitpid(child, &status, WNOHANG) == child) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ::close(fds[0]);
        FAIL() << "the child did not end within 90 s: a look-up waits out the resolver\n" << output;
      }
    }
    ::close(fds[0]);
    if (output.find("SKIP: ") != std::string::npos) GTEST_SKIP() << output.substr(output.find("SKIP: "));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    return;
  }

  std::atomic<int> queries{0};
  int serverFd = -1;
  std::string why;
  if (!EnterHungResolver(why, queries, serverFd)) {
    std::printf("SKIP: this machine makes no network and mount namespace here (%s)\n", why.c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  struct Outcome {
    std::atomic<bool> done{false};
    Clock::time_point at;
  };
  const auto stopWhileAsking = [&](const char *what, const std::function<void()> &lookUp) {
    SCOPED_TRACE(what);
    const int before = queries.load();
    auto stop = platform::sync::StopToken::create();
    ASSERT_NE(stop, nullptr);
    Outcome outcome;
    std::thread asker([&] {
      const platform::sync::ThreadStopScope scope(stop);
      lookUp();
      outcome.at = Clock::now();
      outcome.done = true;
    });
    // The query is at the silent server: the look-up waits for its answer.
    const auto asked = Clock::now();
    while (queries.load() == before && Clock::now() - asked < std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(queries.load(), before) << "no query reached the name server";
    EXPECT_FALSE(outcome.done) << "the look-up ended before its stop";
    const auto stoppedAt = Clock::now();
    stop->request();
    asker.join();
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(outcome.at - stoppedAt).count();
    std::printf("%s: %d queries, ended %lld ms after its stop\n", what, queries.load() - before,
                static_cast<long long>(after));
    EXPECT_LT(after, 5000) << "the look-up went on after its stop";
  };
  stopWhileAsking("resolveIPv4All", [] {
    const std::vector<uint32_t> found = platform::net::resolveIPv4All("keltrane-stop-test.example");
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(errno, ECANCELED);
  });
  stopWhileAsking("Session::open", [] {
    uint32_t error = 0;
    snmp::Session s = snmp::Session::open("keltrane-stop-test.example:161", "public", 100000, 1, error);
    EXPECT_FALSE(s.valid());
    EXPECT_EQ(error, snmp::kErrorCancelled);
  });
  std::fflush(stdout);
  ::_exit(::testing::Test::HasFailure() ? 1 : 0);  // the look-ups' own threads go with the process
}

}  // namespace
