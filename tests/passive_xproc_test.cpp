// The passive-agent server on loopback: the real listeners of an aquirer app
// in this process, scripted test agents (from 127.0.0.1 and, for refused
// addresses, from 127.0.0.2 and up), and the real Remote agent.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/app_state.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "platform/md5.h"
#include "core/notification_struct.h"
#include "core/passive.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/peer_lines.h"
#include "platform/registry.h"
#include "tests/agent_setup.h"
#include "tests/eventually.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"

namespace {

using namespace std::string_literals;
namespace reg = platform::registry;
using Clock = std::chrono::steady_clock;

constexpr int32_t kWindow = 0x61;
constexpr const char *kSecret = "pass phrase";
constexpr const char *kScript = "main() { echo \"12.5\t3\t7\"; }\r\n";

std::string md5(const std::string &s) { return cMD5::Hex(s); }

uint32_t ip(const char *text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

bool sendAll(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int connectFrom(const char *source, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in src{};
  src.sin_family = AF_INET;
  src.sin_addr.s_addr = ip(source);
  if (bind(fd, reinterpret_cast<sockaddr *>(&src), sizeof src) != 0) {
    close(fd);
    return -1;
  }
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_addr.s_addr = ip("127.0.0.1");
  dst.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr *>(&dst), sizeof dst) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads from `fd` into `buffer` until it holds `end`; the bytes up to and
// including it. None after `ms` or when the peer closed first.
std::optional<std::string> readUntil(int fd, std::string &buffer, const std::string &end, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    size_t at = buffer.find(end);
    if (at != std::string::npos) {
      std::string out = buffer.substr(0, at + end.size());
      buffer.erase(0, at + end.size());
      return out;
    }
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char b[4096];
    ssize_t n = recv(fd, b, sizeof b, 0);
    if (n <= 0) return std::nullopt;
    buffer.append(b, static_cast<size_t>(n));
  }
}

// True when the peer closes `fd` within `ms` (bytes before that are read away).
bool closedWithin(int fd, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char b[4096];
    ssize_t n = recv(fd, b, sizeof b, 0);
    if (n <= 0) return true;
  }
  return false;
}

// A scripted agent: the data and command connections of one address.
class TestAgent {
 public:
  explicit TestAgent(std::string source = "127.0.0.1") : source_(std::move(source)) {}
  ~TestAgent() { closeAll(); }
  void closeAll() {
    if (data >= 0) close(data);
    if (command >= 0) close(command);
    data = command = -1;
  }

  bool connectData(uint16_t port) { return (data = connectFrom(source_.c_str(), port)) >= 0; }
  bool connectCommand(uint16_t port) { return (command = connectFrom(source_.c_str(), port)) >= 0; }
  // The command connection with the proof of this agent's log-on as its
  // first line.
  bool connectCommandLoggedOn(uint16_t port) {
    return connectCommand(port) && sendAll(command, "CommandLogOn " + md5("CommandLogOn " + salt + " " + secret_) + "\r\n\0"s);
  }
  bool sendLine(const std::string &text) { return sendAll(data, text + "\r\n\0"s); }
  bool sendRaw(const std::string &bytes) { return sendAll(data, bytes); }
  // One answer, byte for byte, up to its LF NUL.
  std::string reply(int ms = 5000) { return readUntil(data, dataIn_, "\n\0"s, ms).value_or("<none>"); }
  std::string nextCommand(int ms = 5000) { return readUntil(command, commandIn_, "\r\n\0"s, ms).value_or("<none>"); }

  // HostIdent, SendSalt and Authenticate with `secret`; the salt.
  std::string logOn(const std::string &secret, const std::string &ident = "") {
    if (!ident.empty()) sendLine("HostIdent " + ident);
    sendLine("SendSalt");
    std::string salt = reply();
    salt = salt.size() >= 3 ? salt.substr(0, salt.size() - 3) : salt;
    sendLine("Authenticate " + md5(salt + secret));
    lastAnswer = reply();
    this->salt = salt;
    secret_ = secret;
    return salt;
  }

  int data = -1, command = -1;
  std::string lastAnswer;
  std::string salt;
  void secret(const std::string &s) { secret_ = s; }

 private:
  std::string source_;
  std::string secret_;
  std::string dataIn_, commandIn_;
};

// The TCP ports this process listens on (from its descriptors' inodes).
std::set<int> listeningPorts() {
  std::set<std::string> inodes;
  for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (!ec && target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::set<int> ports;
  for (const char *file : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string sl, local, remote, st, queues, timer, retransmits, uid, timeout, inode;
      f >> sl >> local >> remote >> st >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      if (st == "0A" && inodes.count(inode) != 0)
        ports.insert(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
    }
  }
  return ports;
}

int threadCount() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// A socket of this process that listens on `port` first, as another
// program's would.
int squat(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(fd, 5) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void put32(std::vector<uint8_t> &b, size_t off, int32_t v) { std::memcpy(b.data() + off, &v, 4); }
void putText(std::vector<uint8_t> &b, size_t off, const std::string &t) { std::memcpy(b.data() + off, t.data(), t.size()); }

struct TargetDef {
  int32_t id;
  uint8_t valueKind;  // 0x40 double, 0x80 integer
  int32_t output;
  uint8_t role = 0;
  std::string remoteHost = "127.0.0.1";
};

class PassiveServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::install(&clock_);
    ResetSharedAppTableForTesting();
    LoggerResetForTesting();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", root_.path() + "/");
    port_ = kttest::FreePortPair();
    ASSERT_NE(port_, 0);
    mkdir((root_.path() + "/ScriptsTargets").c_str(), 0700);
    mkdir((root_.path() + "/ScriptsActions").c_str(), 0700);
    std::ofstream(root_.path() + "/ScriptsTargets/probe.sh", std::ios::binary) << kScript;
    std::ofstream(root_.path() + "/ScriptsActions/act.sh", std::ios::binary) << "report() { echo $1; }\n";
  }

  void TearDown() override {
    ktcore::passive::StopListeners();
    ktcore::passive::SignalStop();
    EXPECT_TRUE(ktcore::passive::WaitStopped());
    ktcore::passive::FreeLists();
    ktcore::passive::SetLogOnLimits(20000, 64);
    ktcore::passive::SetListenerRetryMs(30000);
    if (joined_) {
      CTargets::UnmapAllHistoryMaps(0);
      CTargets::CloseHistoryList();
      CTargets::DestroyAllMaps();
      CTargets::CloseApp(kWindow, true);
    }
    ktcore::state().liveness.close();
    ktcore::state().barrier.close();
    LoggerResetForTesting();
    ResetSharedAppTableForTesting();
    platform::clock::install(nullptr);
  }

  // The passive settings; the access list admits 127.0.0.1 and 127.0.0.3.
  void writeSettings(const std::string &secret, uint8_t enabled = 1) {
    reg::Key app;
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app);
    app.setValue("PassiveEnabled", reg::REG_DWORD, &enabled, 1);
    app.writeString("PassiveSharedSecret", secret);
    app.writeDword("PassiveTCP", port_);
    const uint32_t list[4] = {ip("127.0.0.1"), ip("255.255.255.255"), ip("127.0.0.3"), ip("255.255.255.255")};
    const uint32_t block[2] = {ip("127.0.0.0"), ip("255.255.255.0")};
    app.writeDword("PassiveAccessListCount", wholeBlock_ ? 1 : 2);
    if (wholeBlock_) app.writeBinary("PassiveAccessList", block, sizeof block);
    else app.writeBinary("PassiveAccessList", list, sizeof list);
  }
  // The access list admits all of 127.0.0.0/24 instead.
  bool wholeBlock_ = false;

  // Remote-script aquirers 5 (targets 50, 51 served by 127.0.0.1) and 6
  // (target 60 served by an agent "agent-x" that never connects), action 9.
  void writeDefinition() {
    reg::Key cur;
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur);
    auto aquirer = [&](int32_t id, const std::vector<TargetDef> &targets) {
      std::vector<int32_t> ids;
      for (const TargetDef &t : targets) {
        std::vector<uint8_t> rec(3384, 0);
        put32(rec, 0, ids.empty() ? -1 : targets[0].id);
        put32(rec, 4, t.id);
        rec[12] = t.valueKind;
        rec[14] = 3;  // remote script
        rec[15] = t.role;
        rec[16] = 1;  // gauge
        put32(rec, 20, 10000);
        put32(rec, 24, 2000);
        putText(rec, 52, "127.0.0.1");
        putText(rec, 307, t.remoteHost);
        putText(rec, 1088, "probe.sh");
        putText(rec, 1348, "Shell");
        putText(rec, 1368, "<Host>");
        putText(rec, 1368 + 255, "<Timeout>");
        put32(rec, 2900, t.output);
        put32(rec, 3160, 360);
        put32(rec, 3204, id);
        putText(rec, 3217, "target " + std::to_string(t.id));
        cur.writeBinary("Target" + std::to_string(t.id), rec.data(), static_cast<uint32_t>(rec.size()));
        ids.push_back(t.id);
      }
      cur.writeDword("Thread" + std::to_string(id) + "NumTargets", static_cast<uint32_t>(ids.size()));
      cur.writeBinary("Thread" + std::to_string(id) + "TargetIDs", ids.data(), static_cast<uint32_t>(ids.size() * 4));
    };
    aquirer(5, {{50, 0x40, 0}, {51, 0x80, 2}});
    aquirer(6, {{60, 0x40, 0, 0, "agent-x"}});
    const int32_t threads[2] = {5, 6};
    cur.writeDword("NumberThreads", 2);
    cur.writeBinary("ThreadIDs", threads, sizeof threads);
    reg::Key notes;
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications", notes);
    notes.writeString("Notification9File", "act.sh");
    notes.writeString("Notification9Language", "Shell");
  }

  // Joins as the aquirer app, which starts the listeners.
  void startServer(const std::string &secret, bool expectListening = true) {
    writeSettings(secret);
    writeDefinition();
    CTargets::CleanAppList();
    ASSERT_EQ(CTargets::Startup(kWindow, 2), 0);
    joined_ = true;
    table_ = GetSharedAppTable();
    if (expectListening) {
      ASSERT_TRUE(waitFor([&] { return table_->DataSocket != 0 && table_->CommandSocket != 0; }));
    }
  }

  static bool waitFor(const std::function<bool()> &done, int ms = 5000) { return kttest::eventually(done, ms); }

  // Logs an agent on with both connections, registered with its command socket.
  void connectAgent(TestAgent &a, const std::string &ident = "") {
    ASSERT_TRUE(a.connectData(port_));
    a.logOn(kSecret, ident);
    ASSERT_EQ(a.lastAnswer, "OK\r\n\0"s);
    ASSERT_TRUE(a.connectCommandLoggedOn(port_ + 1));
    ASSERT_TRUE(waitFor([&] {
      for (const auto &c : ktcore::passive::ClientListSnapshot()) {
        if (c.CommandSocket > 0) return true;
      }
      return false;
    }));
  }

  SampleValueStruct newest(int32_t targetId, int back = 0) {
    SampleValueStruct s{};
    uint32_t tick = 0;
    CTargets::PullValueV2(s, tick, CTargets::TargetIDtoSeq(targetId), back);
    return s;
  }
  std::string info(int32_t targetId) {
    const char *text = nullptr;
    CTargets::GetTargetInfoStr(CTargets::TargetIDtoSeq(targetId), text);
    return text ? text : "";
  }

  kttest::TestRoot root_;
  platform::clock::TestClock clock_{5000};
  uint16_t port_ = 0;
  bool joined_ = false;
  SharedAppTable *table_ = nullptr;
};

double doubleOf(const SampleValueStruct &s) {
  double d;
  std::memcpy(&d, s.Value, 8);
  return d;
}
uint64_t intOf(const SampleValueStruct &s) {
  uint64_t v;
  std::memcpy(&v, s.Value, 8);
  return v;
}

TEST_F(PassiveServerTest, LogOnAndTheAgentsThatAreRefused) {
  startServer(kSecret);

  // Before log-on only HostIdent, SendSalt and Authenticate are served.
  TestAgent good;
  ASSERT_TRUE(good.connectData(port_));
  good.sendLine("SendID 0");
  good.sendLine("SendSalt");
  const std::string saltLine = good.reply();
  ASSERT_EQ(saltLine.size(), 35u);
  EXPECT_EQ(saltLine.substr(32), "\r\n\0"s);
  const std::string salt = saltLine.substr(0, 32);
  EXPECT_EQ(salt.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // With a nonce of the agent's, the salt comes with the proof that the
  // service knows the secret.
  good.sendLine("SendSalt 0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(good.reply(),
            salt + " " + md5("ServiceProof 0123456789ABCDEF0123456789ABCDEF " + salt + " " + kSecret) + "\r\n\0"s);
  // Nobody enters the client list before authenticating.
  EXPECT_TRUE(ktcore::passive::ClientListSnapshot().empty());
  std::string digest = md5(salt + kSecret);
  for (char &c : digest) c = static_cast<char>(std::tolower(c));
  good.sendLine("HostIdent agent-1");
  good.sendLine("Authenticate " + digest);
  EXPECT_EQ(good.reply(), "OK\r\n\0"s);
  good.salt = salt;
  good.secret(kSecret);
  ASSERT_TRUE(good.connectCommandLoggedOn(port_ + 1));
  ASSERT_TRUE(waitFor([] {
    auto l = ktcore::passive::ClientListSnapshot();
    return l.size() == 1 && l[0].CommandSocket > 0;
  }));
  auto clients = ktcore::passive::ClientListSnapshot();
  EXPECT_EQ(clients[0].Identifier, "agent-1");
  EXPECT_EQ(clients[0].Address, ip("127.0.0.1"));
  good.sendLine("Capability 3");
  good.sendLine("ListModules mod1{Param1[1,2,3]}");
  good.sendLine("SendMD5");  // nothing sent on this connection yet
  EXPECT_EQ(good.reply(), "<<Error>>\r\n\0"s);
  clients = ktcore::passive::ClientListSnapshot();
  EXPECT_EQ(clients[0].Capability, 3);
  EXPECT_EQ(clients[0].ModuleList, "mod1{Param1[1,2,3]}");

  // Wrong secret, and a digest of 31 characters: the error line, then the end.
  for (const std::string &bad : {md5("x" + salt), md5(salt + kSecret).substr(0, 31)}) {
    TestAgent wrong("127.0.0.3");
    ASSERT_TRUE(wrong.connectData(port_));
    wrong.sendLine("SendSalt");
    wrong.reply();
    wrong.sendLine("Authenticate " + bad);
    EXPECT_EQ(wrong.reply(), "<<Error>>\r\n\0"s);
    EXPECT_TRUE(closedWithin(wrong.data, 5000));
  }

  // Outside the access list: closed without any answer.
  TestAgent outsider("127.0.0.2");
  ASSERT_TRUE(outsider.connectData(port_));
  outsider.sendLine("SendSalt");
  std::string got;
  EXPECT_FALSE(readUntil(outsider.data, got, "\n\0"s, 3000).has_value());
  EXPECT_TRUE(got.empty());

  // A command connection needs an authenticated data connection of its address.
  TestAgent early("127.0.0.3");
  ASSERT_TRUE(early.connectData(port_));
  early.sendLine("SendSalt");
  early.reply();
  ASSERT_TRUE(early.connectCommand(port_ + 1));
  EXPECT_TRUE(closedWithin(early.command, 8000));
  EXPECT_EQ(ktcore::passive::ClientListSnapshot().size(), 1u);

  // The server runs: a start without restart changes nothing.
  EXPECT_EQ(CTargets::StartupPassive(false), 1);
}

TEST_F(PassiveServerTest, WithoutASharedSecretNoListenerStarts) {
  startServer("", false);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(table_->DataSocket, 0);
  EXPECT_EQ(table_->DataListenerRunning, 0);
  TestAgent a;
  EXPECT_FALSE(a.connectData(port_));
}

TEST_F(PassiveServerTest, StartScriptsCommandsAndFeedsReachTheRings) {
  startServer(kSecret);
  TestAgent agent;
  connectAgent(agent, "agent-1");

  // An aquirer whose agent is not connected is not started.
  EXPECT_EQ(CTargets::PassiveUDPStartThread(6, 0), 1);
  EXPECT_FALSE(CTargets::IsThreadPassive(6));

  ASSERT_EQ(CTargets::PassiveUDPStartThread(5, 0), 0);
  EXPECT_EQ(agent.nextCommand(), "Start 0 0\r\n\0"s);
  EXPECT_TRUE(CTargets::IsThreadPassive(5));
  const int seq50 = CTargets::TargetIDtoSeq(50), seq51 = CTargets::TargetIDtoSeq(51);
  ASSERT_NE(seq50, -1);
  ASSERT_NE(seq51, -1);
  EXPECT_EQ(info(50), "Pending");

  // The set-up exchange, byte for byte.
  const std::string salt = agent.salt;
  agent.sendLine("SendLang 0");
  EXPECT_EQ(agent.reply(), "Shell\0\r\n\0"s);
  agent.sendLine("SendID 0");
  EXPECT_EQ(agent.reply(), "5\r\n\0"s);
  agent.sendLine("SendArgs 0");
  EXPECT_EQ(agent.reply(), "\"127.0.0.1\"^,\"10000\"^,\"\"^,\"\"^,\"\"^,\"\"\0\r\n\0"s);
  agent.sendLine("SendModuleName 0");
  EXPECT_EQ(agent.reply(), "probe.sh\0\r\n\0"s);
  agent.sendLine("SendScript 0");
  const std::string file = "main() { echo \"12.5\t3\t7\"; }\n\n";
  EXPECT_EQ(agent.reply(), file + "\x01\r\n\0"s);
  agent.sendLine("SendMD5");
  EXPECT_EQ(agent.reply(), md5(md5(file) + " " + salt + " " + kSecret) + "\0\r\n\0"s);
  agent.sendLine("SendRefreshRate 0");
  EXPECT_EQ(agent.reply(), "2\0\r\n\0"s);
  agent.sendLine("SendTimeout 0");
  EXPECT_EQ(agent.reply(), "10\0\r\n\0"s);
  agent.sendLine("SendID 7");
  EXPECT_EQ(agent.reply(), "<<Error>>\r\n\0"s);
  agent.sendLine("SendActionLang 9");
  EXPECT_EQ(agent.reply(), "Shell\0\r\n\0"s);
  agent.sendLine("SendActionScript 9");
  EXPECT_EQ(agent.reply(), "report() { echo $1; }\n\n\x01\r\n\0"s);
  agent.sendLine("SendActionScript 8");
  EXPECT_EQ(agent.reply(), "<<Error>>\r\n\0"s);

  // A burst of feeds in one send, then one feed split over three sends.
  std::string burst;
  for (int i = 1; i <= 5; ++i) burst += "Feed 0 " + std::to_string(i) + ".5\tx\t" + std::to_string(10 * i) + "\r\n\0"s;
  ASSERT_TRUE(agent.sendRaw(burst));
  ASSERT_TRUE(waitFor([&] { return intOf(newest(51)) == 50; }));
  for (int i = 1; i <= 5; ++i) {
    EXPECT_DOUBLE_EQ(doubleOf(newest(50, 5 - i)), i + 0.5) << i;
    EXPECT_EQ(intOf(newest(51, 5 - i)), uint64_t(10 * i)) << i;
  }
  EXPECT_EQ(newest(50).Kind, 0x40);
  EXPECT_EQ(newest(51).Kind, 0x80);
  const std::string split = "Feed 0 42.25\tx\t77\r\n\0"s;
  agent.sendRaw(split.substr(0, 4));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  agent.sendRaw(split.substr(4, 8));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  agent.sendRaw(split.substr(12));
  ASSERT_TRUE(waitFor([&] { return intOf(newest(51)) == 77; }));
  EXPECT_DOUBLE_EQ(doubleOf(newest(50)), 42.25);
  EXPECT_EQ(info(50), "42.25\tx\t77 <42.25>");
  EXPECT_EQ(info(51), "42.25\tx\t77 <77>");

  // A non-numeric field gives no value.
  agent.sendLine("Feed 0 abc");
  ASSERT_TRUE(waitFor([&] { return info(50) == "abc <UNDEF>"; }));
  EXPECT_EQ(newest(50).Kind, 0x02);

  // Feeds for stores that are not this agent's are answered with "Stop".
  agent.sendLine("Feed 7 1");
  EXPECT_EQ(agent.nextCommand(), "Stop 7\r\n\0"s);
  agent.sendLine("Feed 12345678901 1");  // too large: dropped
  agent.sendLine("Failure 3 broken");
  EXPECT_EQ(agent.nextCommand(), "Stop 3\r\n\0"s);

  // Commands of the aquirer control and of actions.
  EXPECT_EQ(CTargets::PassiveUDPChangeMode(5, 1), 0);
  EXPECT_EQ(agent.nextCommand(), "ChangeMode 0 1\r\n\0"s);
  EXPECT_EQ(CTargets::PassiveUDPReloadThread(5), 0);
  EXPECT_EQ(agent.nextCommand(), "Reload 0\r\n\0"s);
  EXPECT_EQ(CTargets::PassiveUDPImmediateCheckThread(5), 0);
  EXPECT_EQ(agent.nextCommand(), "Reload 0\r\n\0"s);
  EXPECT_EQ(CTargets::PassiveUDPRequestClientConnect(5), 0);
  EXPECT_EQ(agent.nextCommand(), "Connect All\r\n\0"s);
  NotificationStruct n;
  std::strcpy(n.Title, "Disk \"C\"");
  std::strcpy(n.Host, "127.0.0.1");
  n.TargetId = 50;
  n.Condition = 1;
  n.PreviousCondition = 0;
  std::strcpy(n.Extras, "x y");
  n.Count = 3;
  n.HostTest = 0;
  n.HostChanged = 1;
  EXPECT_EQ(CTargets::PassiveUDPStartAction(9, "<host>", n, 2), 0);
  EXPECT_EQ(agent.nextCommand(),
            "DoAction 9 \"Disk \"C\"\"^,\"127.0.0.1\"^,\"50\"^,\"1\"^,\"0\"^,\"x y\"^,\"3\"^,\"0\"^,\"2\"^,\"1\"\r\n\0"s);
  EXPECT_EQ(CTargets::PassiveUDPChangeMode(77, 1), 1);

  // The agent's own mode change reaches the slot.
  agent.sendLine("ChangeMode 0 2");
  const int th = CTargets::ThreadIDToSeq(5);
  ASSERT_NE(th, -1);
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(ktcore::state().mapLock);
    return ktcore::maps::threadSlot(th)->Mode == 2;
  }));

  // Stop: the slot stops taking feeds; the agent confirms and the entry is freed.
  EXPECT_EQ(CTargets::PassiveUDPStopThread(5), 0);
  EXPECT_EQ(agent.nextCommand(), "Stop 0\r\n\0"s);
  agent.sendLine("Feed 0 1\t1\t1");
  EXPECT_EQ(agent.nextCommand(), "Stop 0\r\n\0"s);
  agent.sendLine("Stopped 0");
  ASSERT_TRUE(waitFor([] { return !CTargets::IsThreadPassive(5); }));
  ktcore::passive::PassiveStoreEntry e;
  ASSERT_TRUE(ktcore::passive::StoreEntryCopy(0, e));
  EXPECT_EQ(e.AquirerId, -1);
  EXPECT_EQ(e.StartPending, 1);

  // Started again: the freed entry is re-used.
  ASSERT_EQ(CTargets::PassiveUDPStartThread(5, 1), 0);
  EXPECT_EQ(agent.nextCommand(), "Start 0 1\r\n\0"s);
  EXPECT_EQ(ktcore::passive::StoreCount(), 1);
}

TEST_F(PassiveServerTest, AnotherAgentCannotFeedOrStopAStoreItDoesNotServe) {
  startServer(kSecret);
  TestAgent owner;
  connectAgent(owner);
  ASSERT_EQ(CTargets::PassiveUDPStartThread(5, 0), 0);
  EXPECT_EQ(owner.nextCommand(), "Start 0 0\r\n\0"s);
  owner.sendLine("Feed 0 1.5\t\t4");
  ASSERT_TRUE(waitFor([&] { return intOf(newest(51)) == 4; }));

  TestAgent other("127.0.0.3");
  ASSERT_TRUE(other.connectData(port_));
  other.logOn(kSecret);
  ASSERT_EQ(other.lastAnswer, "OK\r\n\0"s);
  ASSERT_TRUE(other.connectCommandLoggedOn(port_ + 1));
  ASSERT_TRUE(waitFor([] {
    int n = 0;
    for (const auto &c : ktcore::passive::ClientListSnapshot()) n += c.CommandSocket > 0;
    return n == 2;
  }));
  other.sendLine("Feed 0 9.5\t\t99");
  EXPECT_EQ(other.nextCommand(), "Stop 0\r\n\0"s);
  other.sendLine("SendLang 0");
  EXPECT_EQ(other.reply(), "<<Error>>\r\n\0"s);
  other.sendLine("Stopped 0");
  other.sendLine("ChangeMode 0 2");
  other.sendLine("noop");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(intOf(newest(51)), 4u);
  EXPECT_TRUE(CTargets::IsThreadPassive(5));

  // The owner's connection ends: its stores are freed, the other agent stays.
  owner.closeAll();
  ASSERT_TRUE(waitFor([] { return !CTargets::IsThreadPassive(5); }));
  ASSERT_TRUE(waitFor([] { return ktcore::passive::ClientListSnapshot().size() == 1; }));
  EXPECT_EQ(ktcore::passive::ClientListSnapshot()[0].Address, ip("127.0.0.3"));
}

TEST_F(PassiveServerTest, ARestartEndsEveryConnectionAndListensAgain) {
  startServer(kSecret);
  TestAgent agent;
  connectAgent(agent);
  ASSERT_EQ(CTargets::StartupPassive(true), 0);
  EXPECT_EQ(agent.nextCommand(), "EndConnection\r\n\0"s);
  EXPECT_TRUE(closedWithin(agent.data, 5000));
  ASSERT_TRUE(waitFor([&] { return table_->DataSocket != 0 && table_->CommandSocket != 0; }));
  EXPECT_TRUE(ktcore::passive::ClientListSnapshot().empty());
  TestAgent again;
  connectAgent(again);
}

// An aquirer app killed while its listeners ran leaves their flags and
// sockets in the table; the app that takes the role opens its own listeners.
TEST_F(PassiveServerTest, TheNextAquirerAppListensAfterOneDiedWithItsListeners) {
  SharedAppTable *t = GetSharedAppTable();
  t->AppWindow[0] = 0x5151;  // no process holds its liveness mutex
  t->AppPipe[0] = 1;
  t->AppType[0] = 2;
  t->DllCount = 1;
  t->AquirerApp = 0;
  t->MapsNew = 0;
  t->DataSocket = 1000;
  t->CommandSocket = 1001;
  t->DataListenerRunning = 1;
  t->CommandListenerRunning = 1;
  startServer(kSecret);
  EXPECT_EQ(t->AquirerApp, 0);
  EXPECT_EQ(t->AppWindow[0], kWindow);
  TestAgent agent;
  connectAgent(agent);
}

TEST_F(PassiveServerTest, ASecondConnectionFromTheSameAddressEndsTheFirst) {
  startServer(kSecret);
  // The newer connection waits in real time for the older one to end.
  platform::clock::install(nullptr);
  TestAgent first;
  connectAgent(first);
  TestAgent second;
  ASSERT_TRUE(second.connectData(port_));
  second.logOn(kSecret);
  EXPECT_EQ(second.lastAnswer, "OK\r\n\0"s);
  EXPECT_EQ(first.nextCommand(), "EndConnection\r\n\0"s);
  EXPECT_TRUE(closedWithin(first.data, 5000));
  auto clients = ktcore::passive::ClientListSnapshot();
  ASSERT_EQ(clients.size(), 1u);
}

TEST_F(PassiveServerTest, TheRealRemoteAgentLogsOnAndFeeds) {
  startServer(kSecret);
  kttest::WriteAgentSettings(port_, kSecret, "agent-7", "main $a $b\\n");
  auto started = kttest::StartAgentIn(root_.path());
  ASSERT_NE(started, nullptr);
  kttest::Child &agent = *started;

  ASSERT_TRUE(waitFor(
      [] {
        auto l = ktcore::passive::ClientListSnapshot();
        return l.size() == 1 && l[0].CommandSocket > 0 && l[0].HasModuleList;
      },
      20000))
      << agent.output();
  auto clients = ktcore::passive::ClientListSnapshot();
  EXPECT_EQ(clients[0].Identifier, "agent-7");
  EXPECT_EQ(clients[0].Capability, 3);
  EXPECT_EQ(clients[0].ModuleList.rfind("gps{Com Port[", 0), 0u);

  ASSERT_EQ(CTargets::PassiveUDPStartThread(5, 0), 0);
  ASSERT_TRUE(waitFor([&] { return intOf(newest(51)) == 7; }, 20000)) << agent.output();
  EXPECT_DOUBLE_EQ(doubleOf(newest(50)), 12.5);

  agent.kill(SIGTERM);
  EXPECT_EQ(agent.wait(10000), 0);
  ASSERT_TRUE(waitFor([] { return ktcore::passive::ClientListSnapshot().empty(); }));
  EXPECT_FALSE(CTargets::IsThreadPassive(5));
}

// Connections that never log on hold no thread for ever: a silent one and a
// slow one end at the log-on deadline while an agent logs on and stays; past
// the cap of waiting connections, the oldest is dropped at once.
TEST_F(PassiveServerTest, ConnectionsThatDoNotLogOnEndAtTheirDeadlineOrPastTheCap) {
  ktcore::passive::SetLogOnLimits(1500, 3);
  startServer(kSecret);
  const auto start = Clock::now();
  TestAgent silent, slow;
  ASSERT_TRUE(silent.connectData(port_));
  ASSERT_TRUE(slow.connectData(port_));
  TestAgent agent;
  connectAgent(agent, "agent-1");
  // One byte of a line every 100 ms: still no log-on.
  bool slowClosed = false;
  for (const char c : std::string("SendSalt SendSalt SendSalt SendSalt")) {
    if (!slow.sendRaw(std::string(1, c))) {
      slowClosed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(slowClosed || closedWithin(slow.data, 5000));
  EXPECT_TRUE(closedWithin(silent.data, 5000));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1400));
  // The logged-on agent stays and is served.
  EXPECT_EQ(ktcore::passive::ClientListSnapshot().size(), 1u);
  agent.sendLine("SendMD5");
  EXPECT_EQ(agent.reply(), "<<Error>>\r\n\0"s);

  ktcore::passive::SetLogOnLimits(60000, 3);
  TestAgent waiting[4];
  for (TestAgent &w : waiting) ASSERT_TRUE(w.connectData(port_));
  EXPECT_TRUE(closedWithin(waiting[0].data, 3000));
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(closedWithin(waiting[i].data, 200)) << i;
  EXPECT_EQ(ktcore::passive::ClientListSnapshot().size(), 1u);
}

// A port that another program listens on first: the listener says so once,
// listens on no other port meanwhile, and takes its port within one retry
// after the other program left.
TEST_F(PassiveServerTest, APortHeldByAnotherProgramIsWaitedForNeverSwapped) {
  kttest::LogReader log;
  ASSERT_TRUE(log.valid());
  const int squatter = squat(port_);
  ASSERT_GE(squatter, 0);
  const std::string port = std::to_string(port_);
  startServer(kSecret, false);
  ASSERT_TRUE(log.waitFor("Cannot listen on port " + port +
                          " (passive listener): the port is in use by another program; trying again every 30 s."));
  ASSERT_TRUE(waitFor([&] { return table_->CommandSocket != 0; }));
  EXPECT_EQ(table_->DataSocket, 0);
  EXPECT_EQ(table_->ListenBlocked, kListenBlockedPassiveData);

  // Again with a short retry: after more than one retry, still said once
  // and still no other port.
  ktcore::passive::SetListenerRetryMs(1000);
  ASSERT_EQ(CTargets::StartupPassive(true), 0);
  const std::string again =
      "Cannot listen on port " + port + " (passive listener): the port is in use by another program; trying again every 1 s.";
  ASSERT_TRUE(log.waitFor(again));
  ASSERT_TRUE(waitFor([&] { return table_->CommandSocket != 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(log.count(again), 1);
  EXPECT_EQ(table_->DataSocket, 0);
  EXPECT_EQ(listeningPorts(), (std::set<int>{port_, port_ + 1}));
  TestAgent lost;
  EXPECT_TRUE(lost.connectData(port_));  // the other program's listener
  lost.closeAll();

  close(squatter);
  ASSERT_TRUE(waitFor([&] { return table_->DataSocket != 0; }, 1000 + 5000));
  EXPECT_TRUE(log.waitFor("Listening on port " + port + " (passive listener) now"));
  EXPECT_EQ(table_->ListenBlocked, 0);
  EXPECT_EQ(listeningPorts(), (std::set<int>{port_, port_ + 1}));
  TestAgent agent;
  connectAgent(agent);
}

// Another program on the agent's computer opens a command connection: it
// is closed with one line, whether it sends a made-up proof or none, and the
// aquirer's commands keep going to the agent that logged on.
TEST_F(PassiveServerTest, ACommandConnectionWithoutProofOfTheLogOnIsClosed) {
  kttest::LogReader log;
  ASSERT_TRUE(log.valid());
  ktcore::passive::SetLogOnLimits(3000, 64);
  ktcore::passive::SetListenerRetryMs(30000);
  startServer(kSecret);
  kttest::WriteAgentSettings(port_, kSecret, "agent-7", "main $a $b\\n");
  auto started = kttest::StartAgentIn(root_.path());
  ASSERT_NE(started, nullptr);
  kttest::Child &agent = *started;
  ASSERT_TRUE(waitFor(
      [] {
        auto l = ktcore::passive::ClientListSnapshot();
        return l.size() == 1 && l[0].CommandSocket > 0 && l[0].HasModuleList;
      },
      20000))
      << agent.output();
  const int commandSocket = ktcore::passive::ClientListSnapshot()[0].CommandSocket;
  const std::string rejected =
      "Rejecting command connection from 127.0.0.1, it did not prove the log-on of its data connection";

  TestAgent guessing;
  ASSERT_TRUE(guessing.connectCommand(port_ + 1));
  ASSERT_TRUE(sendAll(guessing.command, "CommandLogOn " + md5("CommandLogOn 00000000000000000000000000000000 guess") +
                                            "\r\n\0"s));
  EXPECT_TRUE(closedWithin(guessing.command, 3000));
  EXPECT_EQ(log.waitForCount(rejected, 1), 1);
  TestAgent silent;
  ASSERT_TRUE(silent.connectCommand(port_ + 1));
  EXPECT_TRUE(closedWithin(silent.command, 3000 + 5000));
  EXPECT_EQ(log.waitForCount(rejected, 2), 2);

  auto clients = ktcore::passive::ClientListSnapshot();
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0].CommandSocket, commandSocket);
  ASSERT_EQ(CTargets::PassiveUDPStartThread(5, 0), 0);
  ASSERT_TRUE(waitFor([&] { return intOf(newest(51)) == 7; }, 20000)) << agent.output();
  EXPECT_EQ(log.count(rejected), 2);
  agent.kill(SIGTERM);
  EXPECT_EQ(agent.wait(10000), 0);
}

// The lines of `log` that hold `text`, and the lines the peer gate held back
// that their count lines say ("<line> (N more from <peer> since …)").
int linesAndHeld(kttest::LogReader &log, const std::string &text, int *held, int *countLines) {
  const std::vector<std::string> found = log.matching(text);
  *held = *countLines = 0;
  for (const std::string &l : found) {
    const size_t at = l.find(" more from ");
    const size_t open = l.rfind(" (", at);
    if (at == std::string::npos || open == std::string::npos) continue;
    *held += std::atoi(l.c_str() + open + 2);
    ++*countLines;
  }
  return static_cast<int>(found.size());
}

// A flood of connections from outside the access list on both ports: no
// thread per connection, and the peer's burst of lines an interval with one
// count line for the rest, every refusal said in one or the other.
TEST_F(PassiveServerTest, AFloodOfRefusedConnectionsTakesNoThreadEachAndIsCounted) {
  platform::clock::install(nullptr);  // refused connections are held in real time
  constexpr int kBurst = 10;
  platform::peer_lines::setForTesting(1000, kBurst);
  platform::peer_lines::resetForTesting();
  kttest::LogReader log;
  ASSERT_TRUE(log.valid());
  startServer(kSecret);
  const int before = threadCount();
  std::atomic<int> peak{before};
  std::atomic<bool> flooding{true};
  std::thread watch([&] {
    while (flooding) {
      peak = std::max(peak.load(), threadCount());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const auto start = Clock::now();
  int made = 0;
  for (int i = 0; i < 2000; ++i) {
    const int fd = connectFrom("127.0.0.2", static_cast<uint16_t>(port_ + i % 2));
    if (fd < 0) continue;
    ++made;
    close(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  flooding = false;
  watch.join();
  EXPECT_GT(made, 1900);
  EXPECT_LE(peak.load(), before + 8);

  const std::string one = "Rejecting connection attempt from 127.0.0.2, not in access list";
  int lines = 0, held = 0, countLines = 0;
  // A count line is the last line held, with the count of the others.
  auto tally = [&] {
    lines = linesAndHeld(log, one, &held, &countLines);
    return lines + held == made;
  };
  EXPECT_TRUE(kttest::eventually(tally, 10000)) << lines << " lines, " << held << " counted, " << made << " made";
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() + 1;
  // Both listeners' refusals are the one peer's: its burst and a count an
  // interval.
  EXPECT_LE(lines, (kBurst + 1) * (seconds + 1));
  EXPECT_GE(countLines, 1);
  platform::peer_lines::setForTesting(0);

  // An agent still logs on and is served.
  TestAgent agent;
  connectAgent(agent);
}

// A flood of allowed connections on the data port (each closed at once):
// the peer's burst of "Connection opened" lines an interval and one count
// for the rest, every connection said in one or the other.
TEST_F(PassiveServerTest, AFloodOfOpenedConnectionsIsCounted) {
  platform::clock::install(nullptr);
  constexpr int kBurst = 10;
  platform::peer_lines::setForTesting(1000, kBurst);
  platform::peer_lines::resetForTesting();
  kttest::LogReader log;
  ASSERT_TRUE(log.valid());
  startServer(kSecret);
  const auto start = Clock::now();
  int made = 0;
  for (int i = 0; i < 2000; ++i) {
    const int fd = connectFrom("127.0.0.1", port_);
    if (fd < 0) continue;
    ++made;
    close(fd);
  }
  EXPECT_GT(made, 1900);
  const std::string one = "Connection opened for remote client 127.0.0.1";
  int lines = 0, held = 0, countLines = 0;
  auto tally = [&] {
    lines = linesAndHeld(log, one, &held, &countLines);
    return lines + held == made;
  };
  EXPECT_TRUE(kttest::eventually(tally, 10000)) << lines << " lines, " << held << " counted, " << made << " made";
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() + 1;
  EXPECT_LE(lines, (kBurst + 1) * (seconds + 1));
  EXPECT_GE(countLines, 1);
  platform::peer_lines::setForTesting(0);

  // An agent still logs on and is served.
  TestAgent agent;
  connectAgent(agent);
}

}  // namespace

namespace {

// One connection that never logs on sends lines longer than a line may be
// for 3 s, and 300 connections of one address send a wrong digest: the log
// holds at most each address's burst of lines an interval (60 s), not one a
// receive (580 391 lines in 15 s) or a connection.
TEST_F(PassiveServerTest, LongLinesAndWrongDigestsOfOnePeerWriteItsBurst) {
  platform::clock::install(nullptr);  // the gate's interval in real time
  kttest::LogReader log;
  ASSERT_TRUE(log.valid());
  ktcore::passive::SetLogOnLimits(30000, 400);
  platform::peer_lines::setForTesting(0);
  platform::peer_lines::resetForTesting();
  const uint64_t heldBefore = platform::peer_lines::heldBackCount();
  startServer(kSecret);
  TestAgent flood;
  ASSERT_TRUE(flood.connectData(port_));
  flood.sendLine("SendSalt");
  ASSERT_EQ(flood.reply().size(), 35u);
  const std::string longLine = std::string(3000, 'x') + "\r\n\0"s;
  int sent = 0;
  for (const auto end = Clock::now() + std::chrono::seconds(3); Clock::now() < end && flood.sendRaw(longLine);) ++sent;
  ASSERT_GT(sent, 100);

  std::vector<int> wrong;
  for (int i = 0; i < 300; ++i) {
    const int fd = connectFrom("127.0.0.3", port_);
    if (fd >= 0 && sendAll(fd, "Authenticate " + std::string(32, '0') + "\r\n\0"s)) wrong.push_back(fd);
  }
  ASSERT_GE(wrong.size(), 290u);
  for (int fd : wrong) {
    EXPECT_TRUE(closedWithin(fd, 20000));
    close(fd);
  }
  // Everything logged before this line has reached the log with it.
  CTargets::ClientLog(LogInfo, "(Test) the floods are over");
  ASSERT_TRUE(log.waitFor("(Test) the floods are over"));
  const int burst = static_cast<int>(platform::peer_lines::kDefaultBurst);
  const int dropped = log.count("PassivePortRecv 127.0.0.1, dropped a line longer than 1026 bytes");
  EXPECT_GE(dropped, 1);
  EXPECT_LE(dropped, burst);
  // The address's lines (its connections opened, its failures) share its
  // burst; the rest are held for the count at the interval's end.
  const int third = log.count(" 127.0.0.3");
  EXPECT_GE(third, 1);
  EXPECT_LE(third, burst);
  EXPECT_LE(log.count("PassivePortRecv 127.0.0.3 (Authenticate) Client 127.0.0.3 authentication failed"), burst);
  EXPECT_GT(platform::peer_lines::heldBackCount(), heldBefore + 300 - static_cast<uint64_t>(burst))
      << "each connection opened and each failure is a line of the address";

  // The flooding connection is still served, and an agent logs on.
  flood.sendLine("SendSalt");
  EXPECT_EQ(flood.reply().size(), 35u);
  TestAgent agent;
  connectAgent(agent);
}

// The proof of the secret ("SendSalt <nonce>") lets an admitted address
// test guesses offline, and one proof is enough for that: all addresses
// together get a burst of proofs, then one every kProofRefillMs. 500 asks
// from 250 loopback addresses get that many and no more; the refusals are
// said once an interval for all of them, with the count of the rest.
TEST_F(PassiveServerTest, ProofsOfTheSecretAreBoundedInRateAcrossAllAddresses) {
  ktcore::passive::ResetProofBucketsForTesting();
  platform::peer_lines::setForTesting(0);
  platform::peer_lines::resetForTesting();
  kttest::LogReader log;
  ASSERT_TRUE(log.valid());
  wholeBlock_ = true;
  startServer(kSecret);
  const std::string nonce = "0123456789ABCDEF0123456789ABCDEF";
  auto ask = [&](const std::string &from) {
    TestAgent a(from.c_str());
    if (!a.connectData(port_)) return std::string("<no connect>");
    a.sendLine("SendSalt " + nonce);
    return a.reply(5000);
  };
  // The salt, a blank, the proof and the line's end.
  const size_t proofReply = 32 + 1 + 32 + 3;
  int proofs = 0, refused = 0;
  for (int round = 0; round < 2; ++round)
    for (int host = 1; host <= 250; ++host) {
      const std::string reply = ask("127.0.0." + std::to_string(host));
      ASSERT_NE(reply, "<no connect>") << host;
      if (reply.size() == proofReply) ++proofs;
      else if (reply == "<none>") ++refused;
    }
  EXPECT_EQ(proofs, ktcore::passive::kProofBurst) << "the test's clock stands still: no refill";
  EXPECT_EQ(refused, 500 - ktcore::passive::kProofBurst);
  // Time refills the one bucket, for any address.
  clock_.advanceMs(ktcore::passive::kProofRefillMs);
  EXPECT_EQ(ask("127.0.0.77").size(), proofReply);
  EXPECT_EQ(ask("127.0.0.78"), "<none>");
  // Said once for every asker, not once an address.
  CTargets::ClientLog(LogInfo, "(Test) the asks are over");
  ASSERT_TRUE(log.waitFor("(Test) the asks are over"));
  EXPECT_EQ(log.count("(SendSalt): proofs of the secret are asked for faster than agents log on"), 1);
  EXPECT_EQ(platform::peer_lines::flushDue(), 0u) << "the interval is not over";
  clock_.advanceMs(60000);
  EXPECT_EQ(platform::peer_lines::flushDue(), 1u);
  EXPECT_TRUE(log.waitFor(" more from every address asking for proofs of the secret since "));
}

}  // namespace
