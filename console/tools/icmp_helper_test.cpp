// The ICMP helper (KeltraneIcmp) as a real process: spoken to over its
// socket, it echoes to the loopback address, refuses every request its
// protocol does not allow and goes on, and keeps no right past its start; a
// program whose helper ended starts another for its next echo; and the
// network tools' engine in a process of another user outside the
// ping groups (icmp_probe) pings and traces through the helper given the
// right with setcap, or says what to do where the helper has none or is
// missing. Needs root (setcap, setpriv, a network namespace); skipped
// without.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp_helper_protocol.h"
#include "platform/net.h"
#include "tests/test_root.h"

namespace {

namespace fs = std::filesystem;
namespace proto = platform::net::icmphelper;

const uint32_t kLoopback = htonl(0x7F000001);

// A field of /proc/<pid>/status ("" when there is none).
std::string statusField(pid_t pid, const std::string &name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  return "";
}

// Whether process `pid` has ended (gone, or a zombie nobody reaped yet).
bool ended(pid_t pid) {
  const std::string state = statusField(pid, "State");
  return state.empty() || state[0] == 'Z';
}

// The helper started on a socket pair, its standard input and output,
// through `through` (programs that replace themselves, as setpriv does).
class Helper {
 public:
  explicit Helper(const std::string &program, const std::vector<std::string> &through = {}) {
    int pair[2], err[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    if (pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = through;
    args.push_back(program);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pair[1], 0);
    posix_spawn_file_actions_adddup2(&fa, pair[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    char *const envp[] = {nullptr};
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(pair[1]);
    close(err[1]);
    fd_ = pair[0];
    errFd_ = err[0];
  }
  ~Helper() {
    if (fd_ >= 0) close(fd_);
    if (errFd_ >= 0) close(errFd_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

  bool write(const uint8_t *bytes, size_t size) {
    return send(fd_, bytes, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  }
  // `bytes` in one datagram with the descriptors `fds` (SCM_RIGHTS).
  bool write(const std::vector<uint8_t> &bytes, const std::vector<int> &fds) {
    iovec iov{const_cast<uint8_t *>(bytes.data()), bytes.size()};
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    std::vector<char> control(CMSG_SPACE(fds.size() * sizeof(int)));
    if (!fds.empty()) {
      m.msg_control = control.data();
      m.msg_controllen = control.size();
      cmsghdr *c = CMSG_FIRSTHDR(&m);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
      std::memcpy(CMSG_DATA(c), fds.data(), fds.size() * sizeof(int));
    }
    return sendmsg(fd_, &m, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  bool write(const proto::Request &r) {
    uint8_t record[proto::kRequestSize];
    proto::encode(r, record);
    return write(record, sizeof record);
  }
  // The requests in one datagram.
  bool write(const std::vector<proto::Request> &requests) {
    std::vector<uint8_t> bytes(requests.size() * proto::kRequestSize);
    for (size_t i = 0; i < requests.size(); ++i) proto::encode(requests[i], bytes.data() + i * proto::kRequestSize);
    return write(bytes.data(), bytes.size());
  }
  // The next answer within `ms` (a datagram may hold many: they are taken
  // one a call). Every datagram must be a whole number of answers.
  bool next(proto::Answer &a, int ms = 10000) {
    if (inboxAt_ >= inbox_.size()) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, ms) != 1) return false;
      inbox_.resize(proto::kMaxBatch * proto::kAnswerSize + 1);
      const ssize_t n = recv(fd_, inbox_.data(), inbox_.size(), 0);
      if (n <= 0 || n % proto::kAnswerSize != 0 || n > ssize_t(proto::kMaxBatch * proto::kAnswerSize)) return false;
      inbox_.resize(size_t(n));
      inboxAt_ = 0;
      ++datagrams_;
    }
    proto::decode(inbox_.data() + inboxAt_, a);
    inboxAt_ += proto::kAnswerSize;
    return true;
  }
  // Datagrams of answers read so far.
  int datagrams() const { return datagrams_; }
  // What the helper wrote to its standard error until it ended or `ms`
  // passed without a word.
  std::string errors(int ms = 10000) {
    std::string text;
    char buffer[512];
    for (pollfd p{errFd_, POLLIN, 0}; poll(&p, 1, ms) == 1;) {
      const ssize_t n = read(errFd_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, size_t(n));
    }
    return text;
  }
  // The first line of its standard error, within `ms`.
  std::string errorLine(int ms = 10000) {
    std::string line;
    char c;
    for (pollfd p{errFd_, POLLIN, 0}; poll(&p, 1, ms) == 1 && read(errFd_, &c, 1) == 1 && c != '\n';) line += c;
    return line;
  }
  // Closes the parent's end; the helper's exit status (-1: it did not end
  // within `ms`, or a signal ended it).
  int end(int ms = 10000) {
    close(fd_);
    fd_ = -1;
    int status = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         std::chrono::steady_clock::now() < until;) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1, errFd_ = -1;
  bool reaped_ = false;
  std::vector<uint8_t> inbox_;
  size_t inboxAt_ = 0;
  int datagrams_ = 0;
};

proto::Request loopbackEcho(uint16_t sequence, uint8_t ttl = 64) {
  proto::Request r;
  r.ttl = ttl;
  r.destination = kLoopback;
  r.id = 0x4b49;
  r.sequence = sequence;
  r.dataSize = 56;
  r.fill = 'E';
  r.timeoutMs = 5000;
  return r;
}

uint64_t digestOf(size_t size, uint8_t fill) {
  const std::vector<uint8_t> data(size, fill);
  return proto::digest(data.data(), data.size());
}

// The helper of the build, started by this process (root here: it may open
// its raw socket), once it said it is ready.
class HelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    helper_ = std::make_unique<Helper>(kttest::binPath("KeltraneIcmp"));
    ASSERT_GT(helper_->pid(), 0);
    proto::Answer ready;
    ASSERT_TRUE(helper_->next(ready));
    ASSERT_EQ(ready.kind, proto::kReady);
    if (ready.error == EPERM) GTEST_SKIP() << "no right to a raw socket here: run as root";
    ASSERT_EQ(ready.error, 0u);
  }
  std::unique_ptr<Helper> helper_;
};

TEST_F(HelperTest, EchoesToLoopbackWithTheRoundTripAndKeepsNoRight) {
  // A round trip and a trace route's first hop (TTL 1): the loopback
  // address answers both itself.
  for (const uint8_t ttl : {uint8_t(64), uint8_t(1)}) {
    ASSERT_TRUE(helper_->write(loopbackEcho(ttl, ttl)));
    proto::Answer a;
    ASSERT_TRUE(helper_->next(a)) << int(ttl);
    EXPECT_EQ(a.kind, proto::kReply) << int(ttl);
    EXPECT_EQ(a.from, kLoopback);
    EXPECT_EQ(a.id, 0x4b49);
    EXPECT_EQ(a.sequence, ttl);
    EXPECT_EQ(a.dataSize, 56);
    EXPECT_EQ(a.dataDigest, digestOf(56, 'E'));
    EXPECT_GT(a.ttl, 0);
    EXPECT_LT(a.roundTripUs, 5000u * 1000);  // within the time-out
  }
  EXPECT_EQ(statusField(helper_->pid(), "CapEff"), "0000000000000000");
  EXPECT_EQ(statusField(helper_->pid(), "CapPrm"), "0000000000000000");
  EXPECT_EQ(statusField(helper_->pid(), "CapInh"), "0000000000000000");
  EXPECT_EQ(statusField(helper_->pid(), "CapAmb"), "0000000000000000");
  EXPECT_EQ(statusField(helper_->pid(), "NoNewPrivs"), "1");
  // It ends, without a fault, when its parent closes the socket.
  EXPECT_EQ(helper_->end(), 0);
}

TEST_F(HelperTest, RefusesEveryRequestOutOfItsProtocolAndGoesOn) {
  struct Case {
    const char *what;
    std::vector<uint8_t> record;
    uint32_t field;
    uint16_t sequence;  // as the refusal gives it back
  };
  auto good = [](uint16_t sequence) {
    std::vector<uint8_t> bytes(proto::kRequestSize);
    proto::encode(loopbackEcho(sequence), bytes.data());
    return bytes;
  };
  auto with = [&](uint16_t sequence, size_t at, std::vector<uint8_t> value) {
    std::vector<uint8_t> bytes = good(sequence);
    std::copy(value.begin(), value.end(), bytes.begin() + long(at));
    return bytes;
  };
  std::vector<Case> cases = {
      {"empty datagram", {}, proto::kBadSize, 0},
      {"one byte short", [&] { auto b = good(1); b.pop_back(); return b; }(), proto::kBadSize, 0},
      {"one byte over", [&] { auto b = good(2); b.push_back(0); return b; }(), proto::kBadSize, 0},
      {"a datagram of 4096 bytes", std::vector<uint8_t>(4096, 'E'), proto::kBadSize, 0},
      {"a request and a half", [&] { auto b = good(12); b.resize(proto::kRequestSize * 3 / 2); return b; }(),
       proto::kBadSize, 0},
      {"one request past the most a datagram holds",
       [&] {
         std::vector<uint8_t> b;
         for (size_t i = 0; i <= proto::kMaxBatch; ++i) {
           const auto one = good(uint16_t(100 + i));
           b.insert(b.end(), one.begin(), one.end());
         }
         return b;
       }(),
       proto::kBadSize, 0},
      {"another kind", with(3, 0, {'Q'}), proto::kBadKind, 3},
      {"an unknown flag", with(4, 1, {0x02}), proto::kBadFlags, 4},
      {"TTL 0", with(5, 2, {0}), proto::kBadTtl, 5},
      {"data one byte past an IPv4 datagram", with(6, 12, {0xFF, 0xE4}), proto::kBadDataSize, 6},
      {"data of 65535 bytes", with(7, 12, {0xFF, 0xFF}), proto::kBadDataSize, 7},
      {"the reserved byte set", with(8, 15, {1}), proto::kBadReserved, 8},
      {"a time-out past an hour", with(9, 16, {0x00, 0x36, 0xEE, 0x81}), proto::kBadTimeout, 9},
      {"the longest time-out", with(10, 16, {0xFF, 0xFF, 0xFF, 0xFF}), proto::kBadTimeout, 10},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(helper_->write(c.record.data(), c.record.size())) << c.what;
    proto::Answer a;
    ASSERT_TRUE(helper_->next(a)) << c.what;
    EXPECT_EQ(a.kind, proto::kRefused) << c.what;
    EXPECT_EQ(a.error, c.field) << c.what;
    EXPECT_EQ(a.sequence, c.sequence) << c.what;
  }
  // Still there, and still serving: the largest data and the longest
  // time-out it takes are echoed.
  proto::Request largest = loopbackEcho(11);
  largest.dataSize = proto::kMaxData;
  largest.timeoutMs = proto::kMaxTimeoutMs;
  ASSERT_TRUE(helper_->write(largest));
  proto::Answer a;
  ASSERT_TRUE(helper_->next(a));
  EXPECT_EQ(a.kind, proto::kReply);
  EXPECT_EQ(a.sequence, 11);
  EXPECT_EQ(a.dataSize, proto::kMaxData);
  EXPECT_EQ(a.dataDigest, digestOf(proto::kMaxData, 'E'));
  EXPECT_EQ(helper_->end(), 0);
}

// Many requests in one datagram: each is checked and answered on its own
// (a malformed one refused, the others echoed), and many answers come back
// in one datagram.
TEST_F(HelperTest, ABatchIsAnsweredRequestByRequest) {
  std::vector<proto::Request> batch;
  for (uint16_t sequence = 21; sequence <= 25; ++sequence) batch.push_back(loopbackEcho(sequence));
  batch[2].ttl = 0;  // 23
  ASSERT_TRUE(helper_->write(batch));
  std::map<uint16_t, proto::Answer> answers;
  for (int i = 0; i < 5; ++i) {
    proto::Answer a;
    ASSERT_TRUE(helper_->next(a)) << "answer " << i;
    EXPECT_TRUE(answers.emplace(a.sequence, a).second) << "twice: " << a.sequence;
  }
  ASSERT_EQ(answers.size(), 5u);
  for (const auto &[sequence, a] : answers) {
    if (sequence == 23) {
      EXPECT_EQ(a.kind, proto::kRefused);
      EXPECT_EQ(a.error, proto::kBadTtl);
      EXPECT_EQ(a.id, 0x4b49);
    } else {
      EXPECT_EQ(a.kind, proto::kReply) << sequence;
      EXPECT_EQ(a.dataDigest, digestOf(56, 'E')) << sequence;
    }
  }

  // The most a datagram holds, each echoed; their answers share datagrams.
  batch.clear();
  for (uint16_t i = 0; i < proto::kMaxBatch; ++i) batch.push_back(loopbackEcho(uint16_t(200 + i)));
  const int before = helper_->datagrams();
  ASSERT_TRUE(helper_->write(batch));
  std::set<uint16_t> replied;
  for (size_t i = 0; i < proto::kMaxBatch; ++i) {
    proto::Answer a;
    ASSERT_TRUE(helper_->next(a)) << "answer " << i;
    EXPECT_EQ(a.kind, proto::kReply);
    replied.insert(a.sequence);
  }
  EXPECT_EQ(replied.size(), proto::kMaxBatch);
  EXPECT_LT(helper_->datagrams() - before, int(proto::kMaxBatch));
  EXPECT_EQ(helper_->end(), 0);
}

// Root's echoes are not paced: 2 000 at once all come back sooner than a
// user's pace could send them (3, then one each 2 ms: 3.994 s).
TEST_F(HelperTest, RootsEchoesAreNotPaced) {
  constexpr int kCount = 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int first = 0; first < kCount; first += int(proto::kMaxBatch)) {
    std::vector<proto::Request> batch;
    for (int i = first; i < std::min(kCount, first + int(proto::kMaxBatch)); ++i) {
      batch.push_back(loopbackEcho(uint16_t(1000 + i)));
      batch.back().timeoutMs = 60000;
    }
    ASSERT_TRUE(helper_->write(batch));
  }
  int replies = 0;
  for (proto::Answer a; replies < kCount && helper_->next(a, 30000);)
    if (a.kind == proto::kReply) ++replies;
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(replies, kCount);
  EXPECT_LT(took, std::chrono::microseconds((kCount - proto::kUserBurst) * proto::kUserIntervalUs));
  EXPECT_EQ(helper_->errors(200), "");  // no word of a pace
}

// A shared memory as a program makes the ring: `size` bytes with `seals`;
// -1 when it cannot be made.
int makeMemory(size_t size, unsigned seals) {
  const int fd = memfd_create("test-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (ftruncate(fd, off_t(size)) != 0 || (seals != 0 && fcntl(fd, F_ADD_SEALS, seals) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}
constexpr unsigned kRingSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

std::vector<uint8_t> mapRecord() {
  std::vector<uint8_t> record(proto::kRequestSize, 0);
  record[0] = proto::kMapRing;
  return record;
}

// The descriptors process `pid` holds.
std::set<std::string> descriptorsOf(pid_t pid) {
  std::set<std::string> fds;
  for (const auto &entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    fds.insert(entry.path().filename().string());
  return fds;
}

// A ring handed to the helper: the program's side of it.
class RingTest : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fd_ = makeMemory(proto::kRingSize, kRingSeals);
    ASSERT_GE(fd_, 0);
    ring_ = static_cast<uint8_t *>(mmap(nullptr, proto::kRingSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0));
    ASSERT_NE(ring_, MAP_FAILED);
    ASSERT_TRUE(helper_->write(mapRecord(), {fd_}));
    proto::Answer a;
    ASSERT_TRUE(helper_->next(a));
    ASSERT_EQ(a.kind, proto::kRingMapped);
  }
  void TearDown() override {
    if (ring_ != nullptr && ring_ != MAP_FAILED) munmap(ring_, proto::kRingSize);
    if (fd_ >= 0) close(fd_);
  }
  std::atomic_ref<uint32_t> word(size_t offset) { return proto::ringWord(ring_, offset); }
  // Puts a request record in the ring and wakes the helper.
  void put(const uint8_t *record) {
    std::memcpy(ring_ + proto::kRingRequests + (head_ % proto::kRingSlots) * proto::kRequestSize, record,
                proto::kRequestSize);
    word(proto::kRingRequestHead).store(++head_);
    wake();
  }
  void put(const proto::Request &r) {
    uint8_t record[proto::kRequestSize];
    proto::encode(r, record);
    put(record);
  }
  void wake() {
    uint8_t record[proto::kRequestSize] = {proto::kWake};
    ASSERT_TRUE(helper_->write(record, sizeof record));
  }
  // The next answer the helper put in the ring, within `ms`.
  bool take(proto::Answer &a, int ms = 10000) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         word(proto::kRingAnswerHead).load() == tail_;)
      if (std::chrono::steady_clock::now() > until) return false;
    proto::decode(ring_ + proto::kRingAnswers + (tail_ % proto::kRingSlots) * proto::kAnswerSize, a);
    word(proto::kRingAnswerTail).store(++tail_);
    return true;
  }
  int fd_ = -1;
  uint8_t *ring_ = nullptr;
  uint32_t head_ = 0, tail_ = 0;
};

// The ring is taken only as the one memory its rules allow: everything else
// a program hands over with a descriptor is refused, its descriptors closed
// unread, and the helper goes on.
TEST_F(HelperTest, ARingIsTakenOnlyAsOneSealedMemoryOfItsSize) {
  const std::set<std::string> before = descriptorsOf(helper_->pid());
  auto memory = [](size_t size, unsigned seals) { return makeMemory(size, seals); };
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  std::vector<uint8_t> echoRecord(proto::kRequestSize);
  proto::encode(loopbackEcho(31), echoRecord.data());
  std::vector<uint8_t> markedMap = mapRecord();
  markedMap[5] = 1;
  std::vector<uint8_t> twoMaps = mapRecord();
  twoMaps.insert(twoMaps.end(), twoMaps.begin(), twoMaps.end());
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    std::vector<int> fds;
  };
  const std::vector<Case> cases = {
      {"a map record without its memory", mapRecord(), {}},
      {"a memory one byte short", mapRecord(), {memory(proto::kRingSize - 1, kRingSeals)}},
      {"a memory a page over", mapRecord(), {memory(proto::kRingSize + 4096, kRingSeals)}},
      {"a memory that may shrink", mapRecord(), {memory(proto::kRingSize, F_SEAL_GROW)}},
      {"a memory that may grow", mapRecord(), {memory(proto::kRingSize, F_SEAL_SHRINK)}},
      {"not a memory: a pipe", mapRecord(), {pipeFds[0]}},
      {"two memories", mapRecord(), {memory(proto::kRingSize, kRingSeals), memory(proto::kRingSize, kRingSeals)}},
      {"three memories",
       mapRecord(),
       {memory(proto::kRingSize, kRingSeals), memory(proto::kRingSize, kRingSeals),
        memory(proto::kRingSize, kRingSeals)}},
      {"a map record with a byte set", markedMap, {memory(proto::kRingSize, kRingSeals)}},
      {"an echo request with a memory", echoRecord, {memory(proto::kRingSize, kRingSeals)}},
      {"two map records with a memory", twoMaps, {memory(proto::kRingSize, kRingSeals)}},
  };
  for (const Case &c : cases) {
    for (int fd : c.fds) ASSERT_GE(fd, 0) << c.what;
    ASSERT_TRUE(helper_->write(c.bytes, c.fds)) << c.what;
    proto::Answer a;
    ASSERT_TRUE(helper_->next(a)) << c.what;
    EXPECT_EQ(a.kind, proto::kRefused) << c.what;
    EXPECT_EQ(a.error, proto::kBadRing) << c.what;
    EXPECT_EQ(a.sequence, 0) << c.what;
    for (int fd : c.fds)
      if (fd != pipeFds[0]) close(fd);
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
  // Every descriptor that came along was closed; nothing was echoed.
  EXPECT_EQ(descriptorsOf(helper_->pid()), before);
  // The one ring it takes, and no second one.
  for (const bool first : {true, false}) {
    const int fd = makeMemory(proto::kRingSize, kRingSeals);
    ASSERT_TRUE(helper_->write(mapRecord(), {fd}));
    close(fd);
    proto::Answer a;
    ASSERT_TRUE(helper_->next(a));
    EXPECT_EQ(a.kind, first ? proto::kRingMapped : proto::kRefused) << first;
    if (!first) {
      EXPECT_EQ(a.error, proto::kBadRing);
    }
  }
  EXPECT_EQ(descriptorsOf(helper_->pid()), before);  // mapped, its descriptor closed
  ASSERT_TRUE(helper_->write(loopbackEcho(32)));
  proto::Answer a;
  ASSERT_TRUE(helper_->next(a));
  EXPECT_EQ(a.kind, proto::kReply);
  EXPECT_EQ(a.sequence, 32);
  EXPECT_EQ(helper_->end(), 0);
}

// A request taken from the ring is checked as one from the socket, and a
// head that runs past what the ring holds is refused once; the helper goes
// on serving the ring.
TEST_F(RingTest, RequestsThroughTheRingAreCheckedAsThroughTheSocket) {
  auto with = [](uint16_t sequence, size_t at, std::vector<uint8_t> value) {
    std::vector<uint8_t> bytes(proto::kRequestSize);
    proto::encode(loopbackEcho(sequence), bytes.data());
    std::copy(value.begin(), value.end(), bytes.begin() + long(at));
    return bytes;
  };
  struct Case {
    const char *what;
    std::vector<uint8_t> record;
    uint32_t field;
    uint16_t sequence;
  };
  const std::vector<Case> cases = {
      {"another kind", with(3, 0, {'Q'}), proto::kBadKind, 3},
      {"a wake record", with(4, 0, {proto::kWake}), proto::kBadKind, 4},
      {"a map record", with(5, 0, {proto::kMapRing}), proto::kBadKind, 5},
      {"an unknown flag", with(6, 1, {0x02}), proto::kBadFlags, 6},
      {"TTL 0", with(7, 2, {0}), proto::kBadTtl, 7},
      {"data of 65535 bytes", with(8, 12, {0xFF, 0xFF}), proto::kBadDataSize, 8},
      {"the reserved byte set", with(9, 15, {1}), proto::kBadReserved, 9},
      {"a time-out past an hour", with(10, 16, {0x00, 0x36, 0xEE, 0x81}), proto::kBadTimeout, 10},
  };
  for (const Case &c : cases) {
    put(c.record.data());
    proto::Answer a;
    ASSERT_TRUE(helper_->next(a)) << c.what;
    EXPECT_EQ(a.kind, proto::kRefused) << c.what;
    EXPECT_EQ(a.error, c.field) << c.what;
    EXPECT_EQ(a.sequence, c.sequence) << c.what;
  }
  // A wake record with more than its kind.
  uint8_t wakeRecord[proto::kRequestSize] = {proto::kWake, 0, 1};
  ASSERT_TRUE(helper_->write(wakeRecord, sizeof wakeRecord));
  proto::Answer a;
  ASSERT_TRUE(helper_->next(a));
  EXPECT_EQ(a.kind, proto::kRefused);
  EXPECT_EQ(a.error, proto::kBadReserved);

  put(loopbackEcho(11));
  ASSERT_TRUE(helper_->next(a));
  EXPECT_EQ(a.kind, proto::kReply);
  EXPECT_EQ(a.sequence, 11);
  EXPECT_EQ(a.dataDigest, digestOf(56, 'E'));

  // A head one past a whole ring: refused once, what it spans skipped.
  head_ += proto::kRingSlots + 1;
  word(proto::kRingRequestHead).store(head_);
  wake();
  ASSERT_TRUE(helper_->next(a));
  EXPECT_EQ(a.kind, proto::kRefused);
  EXPECT_EQ(a.error, proto::kBadRing);
  EXPECT_EQ(a.sequence, 0);
  EXPECT_EQ(word(proto::kRingRequestTail).load(), head_);
  put(loopbackEcho(12));
  ASSERT_TRUE(helper_->next(a));
  EXPECT_EQ(a.kind, proto::kReply);
  EXPECT_EQ(a.sequence, 12);
  EXPECT_FALSE(helper_->next(a, 200));  // nothing else
  EXPECT_EQ(helper_->end(), 0);
}

// While the program looks at the ring, answers cross it, none through the
// socket; an answer tail out of range leaves the ring no room, and the
// answers cross the socket.
TEST_F(RingTest, AnswersCrossTheRingWhileTheProgramLooksAtIt) {
  word(proto::kRingProgramAwake).store(1);
  std::set<uint16_t> replied;
  for (uint16_t sequence = 300; sequence < 300 + 64; ++sequence) put(loopbackEcho(sequence));
  for (int i = 0; i < 64; ++i) {
    proto::Answer a;
    ASSERT_TRUE(take(a)) << "answer " << i;
    EXPECT_EQ(a.kind, proto::kReply);
    EXPECT_TRUE(replied.insert(a.sequence).second) << "twice: " << a.sequence;
  }
  EXPECT_EQ(replied.size(), 64u);
  proto::Answer a;
  EXPECT_FALSE(helper_->next(a, 200));

  word(proto::kRingAnswerTail).store(tail_ + 5000);
  put(loopbackEcho(400));
  ASSERT_TRUE(helper_->next(a));
  EXPECT_EQ(a.kind, proto::kReply);
  EXPECT_EQ(a.sequence, 400);
  EXPECT_EQ(helper_->end(), 0);
}

// One echo to 127.0.0.1 through `s`: true when its reply came back.
bool echoLoopback(platform::net::IcmpSocket &s, uint16_t sequence) {
  const std::vector<uint8_t> data(32, 'E');
  platform::net::EchoOptions options;
  options.ttl = 64;
  if (s.send(kLoopback, 0x4b49, sequence, data, options) != 0) return false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < until;) {
    pollfd p{s.fd(), POLLIN, 0};
    poll(&p, 1, 1000);
    platform::net::IcmpSocket::Answer a;
    while (s.receive(a))
      if (a.sequence == sequence)
        return !a.error && a.sendError == 0 && a.dataSize == data.size() &&
               a.dataDigest == platform::net::echoDataDigest(data);
  }
  return false;
}

// The helper this process runs (-1: none).
pid_t ownHelper() {
  for (const auto &entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (statusField(pid, "PPid") == std::to_string(getpid()) && statusField(pid, "Name") == "KeltraneIcmp" &&
        !ended(pid))
      return pid;
  }
  return -1;
}

// A helper that ends (killed) leaves the socket quiet, not ready for ever,
// and the next echo starts another.
TEST(IcmpSocketTest, AHelperThatEndsIsStartedAgainForTheNextEcho) {
  platform::net::IcmpSocket s;
  ASSERT_TRUE(s.open()) << "helper error " << s.helperError();
  if (!s.viaHelper()) GTEST_SKIP() << "ping sockets serve this group";
  ASSERT_TRUE(echoLoopback(s, 1));
  const pid_t first = ownHelper();
  ASSERT_GT(first, 0);
  kill(first, SIGKILL);
  pollfd p{s.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);  // the end
  platform::net::IcmpSocket::Answer a;
  EXPECT_FALSE(s.receive(a));
  p.revents = 0;
  EXPECT_EQ(poll(&p, 1, 0), 0);  // quiet now
  ASSERT_TRUE(echoLoopback(s, 2));
  const pid_t second = ownHelper();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
}

// Threads that send through one socket at once have their requests gather
// while one of them writes, and cross together: every one is sent and
// answered, none twice. The helper is held still for a moment, so that the
// writer waits and the others' requests gather behind it.
TEST(IcmpSocketTest, EchoesSentFromManyThreadsAtOnceAreEachAnswered) {
  platform::net::IcmpSocket s;
  ASSERT_TRUE(s.open()) << "helper error " << s.helperError();
  if (!s.viaHelper()) GTEST_SKIP() << "ping sockets serve this group";
  ASSERT_TRUE(echoLoopback(s, 60000));
  const pid_t helper = ownHelper();
  ASSERT_GT(helper, 0);
  constexpr int kThreads = 8, kEach = 1000;
  const std::vector<uint8_t> data(32, 'E');
  std::atomic<int> failed{0}, finished{0};
  ASSERT_EQ(kill(helper, SIGSTOP), 0);
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([&, t] {
      platform::net::EchoOptions options;
      options.ttl = 64;
      options.timeoutMs = 60000;
      for (int i = 0; i < kEach; ++i)
        if (s.send(kLoopback, 0x4b49, uint16_t(t * kEach + i), data, options) != 0) ++failed;
      ++finished;
    });
  // All but the one writer return once their requests are gathered.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       finished < kThreads - 1 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(finished, kThreads - 1);
  kill(helper, SIGCONT);
  std::vector<int> answered(kThreads * kEach);
  int count = 0;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       count < kThreads * kEach && std::chrono::steady_clock::now() < until;) {
    pollfd p{s.fd(), POLLIN, 0};
    poll(&p, 1, 1000);
    platform::net::IcmpSocket::Answer a;
    while (s.receive(a)) {
      if (a.id != 0x4b49 || a.sequence >= answered.size() || a.error || a.sendError != 0) continue;
      if (answered[a.sequence]++ == 0) ++count;
    }
  }
  for (std::thread &t : senders) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(count, kThreads * kEach);
  EXPECT_EQ(std::count_if(answered.begin(), answered.end(), [](int n) { return n > 1; }), 0);
}

// A user outside the ping groups (uid and gid 65534, in a network namespace
// whose net.ipv4.ping_group_range admits no group), whose network tools find
// the helper in the folder of their library: a copy of the build's library
// and helper in a folder only root can write, the program started with that
// folder first in its library path. The helper is given to the group
// kGroup, as the install gives it to keltrane-icmp; the user is in it or
// not.
constexpr gid_t kGroup = 64123;
const std::vector<std::string> kInGroup = {"--groups=" + std::to_string(kGroup)};
const std::vector<std::string> kNoGroup = {"--clear-groups"};

class OtherUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "setcap and running as another user need root";
    if (std::system("command -v setcap >/dev/null && command -v setpriv >/dev/null && command -v ip >/dev/null") != 0)
      GTEST_SKIP() << "setcap (libcap2-bin), setpriv (util-linux) or ip (iproute2) is missing";
    if (std::system("unshare -n true 2>/dev/null") != 0) GTEST_SKIP() << "unshare -n does not work here";
    char tmpl[] = "/tmp/kticmpXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    fs::copy_file(KT_PLATFORM_BASE_LIBRARY, dir_ + "/" + fs::path(KT_PLATFORM_BASE_LIBRARY).filename().string());
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string helper() const { return dir_ + "/KeltraneIcmp"; }
  // The helper started directly by that user, with `groups`.
  std::unique_ptr<Helper> startAsUser(const std::vector<std::string> &groups) {
    std::vector<std::string> through = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534"};
    through.insert(through.end(), groups.begin(), groups.end());
    return std::make_unique<Helper>(helper(), through);
  }
  // The helper copied beside the library, given to the group kGroup with
  // `mode`, and the right when `right`; false when the right takes no
  // effect here.
  bool placeHelper(bool right, mode_t mode = 0755) {
    fs::copy_file(kttest::binPath("KeltraneIcmp"), helper());
    // The group first: a change of owner clears a file capability.
    if (chown(helper().c_str(), 0, kGroup) != 0) return false;
    chmod(helper().c_str(), mode);
    if (!right) return true;
    if (std::system(("setcap cap_net_raw+ep '" + helper() + "' 2>/dev/null").c_str()) != 0) return false;
    // Does a file capability take effect here (no nosuid mount, no
    // container that forbids it)? The helper, started by a member of its
    // group, says.
    proto::Answer ready;
    return startAsUser(kInGroup)->next(ready) && ready.kind == proto::kReady && ready.error == 0;
  }
  // icmp_probe started as that user, with `groups`, in a network namespace
  // of its own.
  std::unique_ptr<kttest::Child> probe(const std::vector<std::string> &groups = kInGroup) {
    std::string groupArgs;
    for (const std::string &g : groups) groupArgs += " " + g;
    const std::string script =
        "ip link set lo up && sysctl -qw net.ipv4.ping_group_range='1 0' && "
        "exec setpriv --reuid=65534 --regid=65534" + groupArgs + " env -i LD_LIBRARY_PATH=\"$0\" \"$1\"";
    return std::make_unique<kttest::Child>(
        "/usr/bin/unshare", std::vector<std::string>{"-n", "/bin/sh", "-c", script, dir_, kttest::binPath("icmp_probe")});
  }
  std::string dir_;
};

// A user outside the helper's group is refused before the helper opens
// anything: it says why and what to do on its standard error and in its
// first answer, and the tools say it with the user's and the group's names.
// The same where the file's mode keeps the user from starting it at all.
TEST_F(OtherUserTest, AUserOutsideTheHelpersGroupIsRefusedWithWhatToDo) {
  if (!placeHelper(true)) GTEST_SKIP() << "file capabilities do not take effect on " << dir_;
  {
    auto refused = startAsUser(kNoGroup);
    proto::Answer ready;
    ASSERT_TRUE(refused->next(ready));
    EXPECT_EQ(ready.kind, proto::kReady);
    EXPECT_EQ(ready.error, uint32_t(EACCES));
    EXPECT_EQ(ready.group, kGroup);
    EXPECT_EQ(refused->errorLine(),
              "KeltraneIcmp: refused: uid 65534 is not root and not a member of group " + std::to_string(kGroup) +
                  ", the group of this program (keltrane-icmp when installed), which alone may send echoes through "
                  "it. Add the user to the group (sudo usermod -aG keltrane-icmp <user>) and log in again.");
    EXPECT_EQ(refused->end(), 1);
  }
  const group *g = getgrgid(kGroup);
  const std::string groupName = g != nullptr ? g->gr_name : std::to_string(kGroup);
  const passwd *pw = getpwuid(65534);
  const std::string user = pw != nullptr ? pw->pw_name : "65534";
  const std::string said =
      "loaded 0 ICMP echoes cannot be sent: this program's group 65534 is outside net.ipv4.ping_group_range "
      "(\"1 0\"), the groups that may open ping sockets, and the ICMP helper " + helper() +
      " serves only root and the members of its group " + groupName + ", which user " + user +
      " is not in. Add the user to the group with \"sudo usermod -aG " + groupName + " " + user +
      "\" and log in again, or widen the range to take in the group with \"sudo sysctl -w "
      "net.ipv4.ping_group_range='65534 65534'\".";
  for (const mode_t mode : {mode_t(0755), mode_t(0750)}) {
    if (mode == 0750) {
      fs::remove(helper());
      ASSERT_TRUE(placeHelper(true, mode));
    }
    auto p = probe(kNoGroup);
    EXPECT_EQ(p->nextLine(30000), said) << "mode " << std::oct << mode << "\n" << p->output();
    EXPECT_EQ(p->wait(30000), 0);
  }
}

// A member of the group who asks for echoes at flood rate has them sent as
// ping sends a user's: of 500 asked at once, no more than the burst and one
// each 2 ms of the time that passed have come back at any moment; all come
// back in the end, and the helper said so once.
TEST_F(OtherUserTest, AMemberAtFloodRateIsPacedAsPingPacesAUser) {
  if (!placeHelper(true)) GTEST_SKIP() << "file capabilities do not take effect on " << dir_;
  auto member = startAsUser(kInGroup);
  proto::Answer ready;
  ASSERT_TRUE(member->next(ready));
  ASSERT_EQ(ready.error, 0u);
  constexpr int kCount = 500;
  const auto start = std::chrono::steady_clock::now();
  for (int first = 0; first < kCount; first += int(proto::kMaxBatch)) {
    std::vector<proto::Request> batch;
    for (int i = first; i < std::min(kCount, first + int(proto::kMaxBatch)); ++i) {
      batch.push_back(loopbackEcho(uint16_t(i)));
      batch.back().timeoutMs = 60000;
    }
    ASSERT_TRUE(member->write(batch));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int early = 0;
  for (proto::Answer a; member->next(a, 0);) early += a.kind == proto::kReply;
  const auto took = std::chrono::steady_clock::now() - start;
  const auto turns = std::chrono::duration_cast<std::chrono::microseconds>(took).count() / proto::kUserIntervalUs;
  EXPECT_LE(early, int(proto::kUserBurst + turns + 1)) << "in " << turns * 2 << " ms";
  int replies = early;
  for (proto::Answer a; replies < kCount && member->next(a, 30000);) replies += a.kind == proto::kReply;
  EXPECT_EQ(replies, kCount);
  EXPECT_EQ(member->errorLine(),
            "KeltraneIcmp: uid 65534 is not root: its echoes go out as ping sends a user's, 3 at once, then one "
            "each 2 ms; the others wait their turn");
  EXPECT_EQ(member->end(), 0);
  EXPECT_EQ(member->errors(1000), "");  // said once
}

TEST_F(OtherUserTest, PingsAndTracesThroughTheHelperGivenTheRight) {
  if (!placeHelper(true)) GTEST_SKIP() << "file capabilities do not take effect on " << dir_;
  auto p = probe();
  ASSERT_EQ(p->nextLine(30000), "loaded 1") << p->output();
  // The reply of 127.0.0.1 within the time-out; the trace ends at hop 1.
  std::istringstream ping(p->nextLine(30000));
  std::string word, address;
  int ok = 0, error = -1;
  unsigned roundTrip = 0;
  ping >> word >> ok >> error >> roundTrip >> address;
  EXPECT_EQ(word, "ping") << p->output();
  EXPECT_EQ(ok, 1) << p->output();
  EXPECT_EQ(error, 0);
  EXPECT_LT(roundTrip, 5000u);
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(p->nextLine(30000), "trace 1 1 127.0.0.1 2") << p->output();
  ASSERT_EQ(p->nextLine(30000), "waiting") << p->output();

  // The helper the probe started: that user's, with no capability left,
  // not dumpable (the kernel gives the files of such a process's /proc
  // folder to root).
  pid_t helperPid = -1;
  for (const auto &entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (statusField(pid, "PPid") == std::to_string(p->pid()) && statusField(pid, "Name") == "KeltraneIcmp")
      helperPid = pid;
  }
  ASSERT_GT(helperPid, 0) << "the probe runs no helper";
  EXPECT_EQ(statusField(helperPid, "Uid").substr(0, 5), "65534");
  EXPECT_EQ(statusField(helperPid, "CapEff"), "0000000000000000");
  EXPECT_EQ(statusField(helperPid, "CapPrm"), "0000000000000000");
  EXPECT_EQ(statusField(helperPid, "NoNewPrivs"), "1");
  struct stat st;
  ASSERT_EQ(stat(("/proc/" + std::to_string(helperPid) + "/status").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  // Another program of that user can neither take the helper's raw socket
  // (pidfd_getfd of each descriptor) nor trace it: both need a dumpable
  // process (or a right that user does not hold).
  const std::string attack =
      "import ctypes, os, sys\n"
      "pid = int(sys.argv[1])\n"
      "libc = ctypes.CDLL(None, use_errno=True)\n"
      "fd = os.pidfd_open(pid)\n"
      "taken = [n for n in range(64) if libc.syscall(438, fd, n, 0) >= 0]\n"
      "print('getfd', 'taken' if taken else 'refused', ctypes.get_errno())\n"
      "attached = libc.ptrace(16, pid, 0, 0) == 0\n"
      "print('ptrace', 'attached' if attached else 'refused', ctypes.get_errno(), flush=True)\n"
      "if attached:\n"
      "    os.waitpid(pid, 0)\n"
      "    libc.ptrace(17, pid, 0, 0)\n";
  kttest::Child other("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", kInGroup[0], "/usr/bin/python3", "-c",
                                           attack, std::to_string(helperPid)});
  EXPECT_EQ(other.nextLine(30000), "getfd refused " + std::to_string(EPERM)) << other.output();
  EXPECT_EQ(other.nextLine(30000), "ptrace refused " + std::to_string(EPERM)) << other.output();
  EXPECT_EQ(other.wait(30000), 0) << other.output();

  // The probe leaves; its helper ends with it.
  p->closeInput();
  EXPECT_EQ(p->wait(30000), 0);
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !ended(helperPid) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(ended(helperPid));
}

// Without a helper that can serve, the tools say the one sysctl that admits
// the group and the setcap line for the helper (not for the console).
TEST_F(OtherUserTest, WithoutAHelperThatServesTheToolsSayTheSysctlAndTheHelpersSetcap) {
  const std::string advice = ". Widen the range to take in the group with \"sudo sysctl -w "
                             "net.ipv4.ping_group_range='65534 65534'\", or grant the helper the right once with "
                             "\"sudo setcap cap_net_raw+ep " + helper() + "\".";
  const std::string start = "loaded 0 ICMP echoes cannot be sent: this program's group 65534 is outside "
                            "net.ipv4.ping_group_range (\"1 0\"), the groups that may open ping sockets, and the "
                            "ICMP helper " + helper();
  {
    auto p = probe();
    EXPECT_EQ(p->nextLine(30000), start + " is missing" + advice) << p->output();
    EXPECT_EQ(p->wait(30000), 0);
  }
  placeHelper(false);
  auto p = probe();
  EXPECT_EQ(p->nextLine(30000), start + " has no right to a raw socket (CAP_NET_RAW)" + advice) << p->output();
  EXPECT_EQ(p->wait(30000), 0);
}

}  // namespace
