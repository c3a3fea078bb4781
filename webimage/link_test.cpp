// The link object against a web pipe server of the test's own that answers
// with bytes written from the wire tables: transport (lazy open, reopen after
// a restart, replies in pieces, empty replies, refused long requests, the
// error texts), the query methods' unpacking, and the pictures (PNG size and
// colours, file names, the image folder's confinement and upkeep, the image
// map).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/gdi.h"
#include "platform/pipe.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "service/web_pipe_server.h"
#include "tests/le_bytes.h"
#include "tests/test_root.h"
#include "webimage/link.h"

namespace {

namespace com = platform::com;
namespace reg = platform::registry;
namespace gdi = platform::gdi;
using com::Variant;
using kttest::LeBytes;

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pipe_ = root_.path() + "/web.sock";
    images_ = root_.path() + "/images";
    ::mkdir(images_.c_str(), 0700);
    reg::Key key;
    ASSERT_EQ(reg::createKey(reg::Hive::Machine, webimage::kWebInterfaceKey, key), reg::Status::Success);
    key.writeString("PipePath", pipe_);
    key.writeString("ImageRoot", root_.path());
    link_ = webimage::createLink();
  }
  void TearDown() override {
    link_.reset();
    stopServer();
  }

  void startServer() {
    server_ = std::make_unique<ktservice::WebPipeServer>(
        [this](const uint8_t *data, size_t size, ktservice::WebReply &reply) {
          std::lock_guard<std::mutex> lock(mu_);
          requests_.emplace_back(data, data + size);
          auto it = replies_.find(data[0]);
          if (it != replies_.end())
            for (uint8_t b : it->second) reply.Byte(b);
        },
        [](int, const std::string &) {});
    ASSERT_TRUE(server_->Start(pipe_));
  }
  void stopServer() {
    if (server_) server_->StopWebPipeServer();
    server_.reset();
  }
  void answer(uint8_t code, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    replies_[code] = std::move(bytes);
  }
  std::vector<std::vector<uint8_t>> requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

  // Calls a method with `args` (written back) and returns RetVal.
  Variant call(const char *name, std::vector<Variant> &args, com::HResult expect = com::kSOk) {
    Variant ret;
    EXPECT_EQ(link_->invokeByName(name, com::InvokeKind::Method, args, &ret), expect) << name;
    return ret;
  }
  int32_t retval(const char *name, std::vector<Variant> &args) {
    return static_cast<int32_t>(call(name, args).intValue());
  }
  static std::vector<Variant> outs(size_t n) { return std::vector<Variant>(n); }
  static std::vector<std::string> texts(const Variant &v) {
    std::vector<std::string> out;
    EXPECT_EQ(v.type(), com::VarType::Array);
    if (v.arrayValue()) {
      EXPECT_EQ(v.arrayValue()->lowerBound, 1);
      for (const Variant &e : v.arrayValue()->elements) out.push_back(e.toText().value_or("?"));
    }
    return out;
  }
  std::pair<int32_t, std::string> error() {
    std::vector<Variant> d = outs(1);
    Variant no = call("GetError", d);
    return {static_cast<int32_t>(no.intValue()), d[0].stringValue()};
  }

  kttest::TestRoot root_;
  std::string pipe_, images_;
  std::shared_ptr<com::Dispatch> link_;
  std::unique_ptr<ktservice::WebPipeServer> server_;
  std::mutex mu_;
  std::map<uint8_t, std::vector<uint8_t>> replies_;
  std::vector<std::vector<uint8_t>> requests_;
};

TEST_F(LinkTest, WithoutServiceConnectSucceedsAndRequestsReportTheOpenError) {
  EXPECT_EQ(error(), std::make_pair(0, std::string("The operation completed successfully.")));
  std::vector<Variant> none;
  EXPECT_EQ(call("Connect", none).intValue(), 0);
  std::vector<Variant> ws = outs(3);
  EXPECT_EQ(retval("GetWorkspaces", ws), 1);
  EXPECT_EQ(ws[2].intValue(), 0);
  EXPECT_EQ(error(), std::make_pair(2, std::string("The system cannot find the file specified.")));
  std::vector<Variant> graphs{Variant::fromInt(com::VarType::I4, 0), {}, {}, {}};
  EXPECT_EQ(retval("GetGraphs", graphs), 1);  // the transport's own code
  // Close with nothing open fails, and a later request opens normally.
  EXPECT_EQ(call("Close", none).intValue(), 1);
  EXPECT_EQ(error().first, 6);
  startServer();
  answer(2, LeBytes().i32(0));
  EXPECT_EQ(retval("GetWorkspaces", ws), 0);  // no workspace is no failure
  EXPECT_EQ(ws[2].intValue(), 0);
  EXPECT_TRUE(texts(ws[0]).empty());
  EXPECT_EQ(call("Close", none).intValue(), 0);
}

TEST_F(LinkTest, TransportReadsPiecesReopensAfterARestartAndRefusesLongRequests) {
  startServer();
  // A log file list of exactly 1376 bytes and one of 1377.
  for (size_t total : {size_t(1376), size_t(1377)}) {
    LeBytes reply;
    reply.i32(101).i32(1);
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) names.push_back(std::to_string(20260000 + i) + ".log");  // 13 bytes each
    names.push_back(std::string(total - 8 - 100 * 13 - 1 - 4, 'z') + ".log");
    for (const std::string &n : names) reply.text(n);
    ASSERT_EQ(reply.bytes().size(), total);
    answer(12, reply);
    std::vector<Variant> files = outs(3);
    EXPECT_EQ(retval("GetLogFiles", files), 0);
    EXPECT_EQ(texts(files[0]), names);
    EXPECT_EQ(files[1].intValue(), 101);
    EXPECT_EQ(files[2].intValue(), 1);
  }
  // An empty reply ends the transport with 8.
  answer(3, {});
  std::vector<Variant> graphs{Variant::fromInt(com::VarType::I4, 0), {}, {}, {}};
  EXPECT_EQ(retval("GetGraphs", graphs), 8);

  // The service restarts: the held connection is dropped, the next request
  // reopens once and is answered.
  stopServer();
  startServer();
  answer(2, LeBytes().i32(1).i32(7).text("Core"));
  std::vector<Variant> ws = outs(3);
  EXPECT_EQ(retval("GetWorkspaces", ws), 0);
  EXPECT_EQ(texts(ws[1]), std::vector<std::string>{"Core"});
  EXPECT_EQ(texts(ws[0]), std::vector<std::string>{"7"});
  // Stopped for good: a held connection reports the failed reopen (4) where
  // the transport's code is passed on.
  EXPECT_EQ(retval("GetWorkspaces", ws), 0);
  stopServer();
  EXPECT_EQ(retval("GetGraphs", graphs), 4);
  EXPECT_EQ(error().first, 2);

  // A request longer than the pipe's limit is never sent.
  startServer();
  const size_t before = requests().size();
  std::vector<Variant> targets{Variant::fromInt(com::VarType::I4, 0), Variant::fromString(std::string(1400, 'h')),
                               Variant::fromString("10.0.0.1"), {}, {}};
  EXPECT_EQ(retval("GetAlarmTargets", targets), 1);
  EXPECT_EQ(error(), std::make_pair(87, std::string("The parameter is incorrect.")));
  EXPECT_EQ(requests().size(), before);
}

// A check script's object on an aquirer's thread: a service that takes its
// time to answer holds the request no longer than the thread's stop (or its
// script's budget); the request fails (GetWorkspaces' 1) with the last error
// 995, and the next one opens anew. A thread without a stop waits for the answer.
TEST_F(LinkTest, AStopEndsAWaitForAnAnswerAtOnce) {
  std::mutex held;
  std::condition_variable release;
  bool released = false;
  server_ = std::make_unique<ktservice::WebPipeServer>(
      [&](const uint8_t *, size_t, ktservice::WebReply &reply) {
        std::unique_lock<std::mutex> lock(held);
        release.wait(lock, [&] { return released; });
        for (int i = 0; i < 4; ++i) reply.Byte(0);  // no workspace
      },
      [](int, const std::string &) {});
  ASSERT_TRUE(server_->Start(pipe_));
  std::vector<Variant> ws = outs(3);
  int32_t result = -1;
  std::pair<int32_t, std::string> said;
  const auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration took{};
  {
    std::shared_ptr<platform::sync::StopToken> stop = platform::sync::StopToken::create();
    ASSERT_NE(stop, nullptr);
    std::thread aquirer([&] {
      platform::sync::ThreadStopScope scope(stop);
      result = retval("GetWorkspaces", ws);
      took = std::chrono::steady_clock::now() - started;
      said = error();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop->request();
    aquirer.join();
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(said, std::make_pair(995, std::string("The I/O operation has been aborted because of either a thread exit "
                                                  "or an application request.")));
  EXPECT_LT(took, std::chrono::seconds(30)) << "the stop did not end the wait of 60 s";
  // Without a stop, the answer that comes is read.
  std::thread answer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard<std::mutex> lock(held);
    released = true;
    release.notify_all();
  });
  EXPECT_EQ(retval("GetWorkspaces", ws), 0);
  answer.join();
}

// A reply that stops halfway (its length said, a tenth of it sent) leaves
// the link's read waiting in the pipe layer for the rest, up to a minute: the
// aquirer's stop ends that wait too, and so does a person's change.
TEST_F(LinkTest, AStopOrChangeEndsAWaitForTheRestOfAReply) {
  for (bool change : {false, true}) {
    SCOPED_TRACE(change ? "change" : "stop");
    namespace pipe = platform::pipe;
    pipe::ServerOptions options;
    options.instances = pipe::Instances::Unlimited;
    pipe::Error e = pipe::Error::None;
    pipe::Server server = pipe::Server::create(pipe_, options, &e);
    ASSERT_TRUE(server.valid()) << pipe::number(e);
    std::atomic<bool> done{false};
    std::thread half([&] {
      pipe::Pipe p;
      if (server.accept(&p, 20000) != pipe::Error::None) return;
      std::vector<uint8_t> request;
      if (p.read(&request, 4096, 20000) != pipe::Error::None) return;
      const std::vector<uint8_t> start = LeBytes().i32(100).i32(0).i32(0).i32(0);  // 100 bytes said, 12 sent
      (void)!::write(p.fd(), start.data(), start.size());
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    std::shared_ptr<platform::sync::StopToken> stop = platform::sync::StopToken::create();
    ASSERT_NE(stop, nullptr);
    std::vector<Variant> ws = outs(3);
    int32_t result = -1;
    std::pair<int32_t, std::string> said;
    std::chrono::steady_clock::duration took{};
    std::thread aquirer([&] {
      platform::sync::ThreadStopScope scope(stop);
      const auto started = std::chrono::steady_clock::now();
      result = retval("GetWorkspaces", ws);
      took = std::chrono::steady_clock::now() - started;
      said = error();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (change) stop->change();
    else stop->request();
    aquirer.join();
    done = true;
    half.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(said.first, 995);
    EXPECT_LT(took, std::chrono::seconds(30)) << "the stop did not end the wait of 60 s";
    std::vector<Variant> none;
    call("Close", none);
  }
}

TEST_F(LinkTest, QueryMethodsSendTheTableLayoutsAndUnpackReplies) {
  startServer();
  // Target info: marker 1, the 48-byte record, four texts.
  answer(6, LeBytes().u8(1).i32(3).u8('>').pad(35).i32(12).i32(4).text("Disk").text("C:").text("host").text("rh"));
  std::vector<Variant> info{Variant::fromInt(com::VarType::I4, 9)};
  info.resize(9);
  EXPECT_EQ(retval("GetTargetInfo", info), 0);
  EXPECT_EQ(info[1].intValue(), 3);
  EXPECT_EQ(info[2].stringValue(), ">");
  EXPECT_EQ(info[3].stringValue(), "Disk");
  EXPECT_EQ(info[4].intValue(), 12);
  EXPECT_EQ(info[5].intValue(), 4);
  EXPECT_EQ(info[8].stringValue(), "rh");
  EXPECT_EQ(requests().back(), LeBytes().u8(6).i32(9).u8(0).bytes());
  // No alarm: the operator byte 0 is the empty text; an unknown id is 2.
  answer(6, LeBytes().u8(1).i32(3).u8(0).pad(43).text("a").text("b").text("c").text("d"));
  EXPECT_EQ(retval("GetTargetInfo", info), 0);
  EXPECT_EQ(info[2].stringValue(), "");
  answer(6, LeBytes().u8(0));
  EXPECT_EQ(retval("GetTargetInfo", info), 2);
  EXPECT_TRUE(info[3].isEmpty());

  // Alarm target info: thresholds as doubles, the six texts in their places.
  LeBytes warn, crit;
  warn.f64(75.5).u8(0x40).pad(7);
  crit.i64(90).u8(0x80).pad(7);
  answer(7, LeBytes().u8(1).i32(2).u8('<').pad(3).add(warn).add(crit).i32(5).i32(6).u8(1).pad(3).i32(255).i32(2)
                .i32(100).i32(20).i32(30).text("Critical").text("5 min").text("12:00").text("i").text("N").text("D"));
  std::vector<Variant> alarm{Variant::fromInt(com::VarType::I4, 1)};
  alarm.resize(19);
  EXPECT_EQ(retval("GetAlarmTargetInfo", alarm), 0);
  EXPECT_EQ(alarm[1].stringValue(), "N");
  EXPECT_EQ(alarm[3].stringValue(), "<");
  EXPECT_DOUBLE_EQ(alarm[4].doubleValue(), 75.5);
  EXPECT_DOUBLE_EQ(alarm[5].doubleValue(), 90.0);
  EXPECT_EQ(alarm[8].intValue(), 1);
  EXPECT_EQ(alarm[9].stringValue(), "D");
  EXPECT_EQ(alarm[10].stringValue(), "Critical");
  EXPECT_EQ(alarm[11].intValue(), 255);
  EXPECT_EQ(alarm[13].intValue(), 2);
  EXPECT_EQ(alarm[18].intValue(), 30);

  // Request: the text picks the code; values outside the set send nothing.
  answer(10, LeBytes().u8(2));
  struct Case {
    const char *text;
    int32_t value;
    com::HResult hr;
    int32_t code;
  } cases[] = {{"checknow", 5, com::kSOk, 1},
               {"EnableAction", 1, com::kSOk, 2},
               {"EnableAction", 2, static_cast<com::HResult>(0x80020008), 0},
               {"Workspace", -1, com::kSOk, 3},
               {"Workspace", 3, static_cast<com::HResult>(0x80020008), 0},
               {"Reboot", 0, static_cast<com::HResult>(0x80020008), 0}};
  for (const Case &c : cases) {
    const size_t before = requests().size();
    std::vector<Variant> r{Variant::fromInt(com::VarType::I4, 4), Variant::fromString(c.text),
                           Variant::fromInt(com::VarType::I4, c.value)};
    call("Request", r, c.hr);
    if (c.code == 0) {
      EXPECT_EQ(requests().size(), before) << c.text;
    } else {
      EXPECT_EQ(requests().back(),
                LeBytes().u8(10).i32(4).i32(c.code).i32(c.code == 1 ? 0 : c.value).u8(0).bytes())
          << c.text;
    }
  }
  // A text argument that is no number is a type mismatch with nothing sent.
  std::vector<Variant> bad{Variant::fromString("seven"), {}, {}, {}};
  const size_t before = requests().size();
  call("GetGraphs", bad, com::kDispETypeMismatch);
  EXPECT_EQ(requests().size(), before);
}

TEST_F(LinkTest, LogPagingKeepsItsPositionsAndLogNamesMustBeBare) {
  startServer();
  answer(11, LeBytes().i32(2).i64(100).i64(300).u8(0).u8(1).i32(7).text("line one").text("line two"));
  auto page = [&](const char *file, bool startPos, bool back, int32_t token, int32_t levels = 15) {
    std::vector<Variant> a{Variant::fromString(file), Variant::fromBool(startPos), Variant::fromBool(back),
                           Variant::fromInt(com::VarType::I4, token), Variant::fromInt(com::VarType::I4, levels),
                           Variant::fromInt(com::VarType::I4, 7), Variant::fromInt(com::VarType::I4, -1),
                           Variant::fromInt(com::VarType::I4, -1), Variant::fromString("")};
    a.resize(14);
    EXPECT_EQ(retval("GetLogLines", a), 0);
    return a;
  };
  auto sentPosition = [&] {
    const auto all = requests();
    const auto &r = all.back();
    // type, four integers, the empty host text, the direction byte, then the position
    int64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | r.at(1 + 16 + 1 + 1 + static_cast<size_t>(i));
    return v;
  };
  auto a = page("20261212.log", false, true, 1);
  EXPECT_EQ(texts(a[9]), (std::vector<std::string>{"line one", "line two"}));
  EXPECT_EQ(a[10].intValue(), 2);
  EXPECT_EQ(a[11].intValue(), 0);
  EXPECT_EQ(a[12].intValue(), 1);
  EXPECT_EQ(a[13].intValue(), 7);
  EXPECT_EQ(sentPosition(), -1);  // a new file starts at its end
  page("20261212.log", false, true, 2);
  EXPECT_EQ(sentPosition(), 100);  // backwards from the first line
  page("20261212.log", false, true, 2);
  EXPECT_EQ(sentPosition(), 100);  // the same token: the same page
  page("20261212.log", false, false, 3);
  EXPECT_EQ(sentPosition(), 300);  // forwards from after the last line
  const size_t before = requests().size();
  a = page("20261212.log", false, true, 4, 16);  // no level bit: nothing sent
  EXPECT_EQ(requests().size(), before);
  EXPECT_EQ(a[10].intValue(), 0);
  std::vector<Variant> escape{Variant::fromString("../../etc/passwd"), Variant::fromBool(true), Variant::fromBool(true),
                              Variant::fromInt(com::VarType::I4, 9), Variant::fromInt(com::VarType::I4, 15),
                              Variant::fromInt(com::VarType::I4, 7), Variant::fromInt(com::VarType::I4, -1),
                              Variant::fromInt(com::VarType::I4, -1), Variant::fromString("")};
  escape.resize(14);
  EXPECT_EQ(retval("GetLogLines", escape), 1);
  EXPECT_EQ(requests().size(), before);
}

// A graph data reply of one target with `n` samples of the value `v`.
LeBytes graphReply(int32_t targetId, uint32_t colour, int n, double v, int32_t mode, const std::string &title) {
  LeBytes r;
  r.u8(1).pad(3).i32(targetId).u8(0).u8(0).u8(0).pad(5).f64(1.0).f64(0.0).i32(colour).i32(300).i32(n).pad(4);
  const uint32_t now = static_cast<uint32_t>(::time(nullptr));
  for (int i = 0; i < n; ++i) r.i32(now - 300u * static_cast<uint32_t>(i)).pad(4).f64(v).u8(0x40).pad(7);
  r.text("Series");
  LeBytes max, zero;
  max.i64(100).u8(0x80).pad(7);
  zero.i64(0).u8(0x80).pad(7);
  r.u8(2).pad(3).i32(300).add(max).add(max).add(zero).u8(0).u8(0).pad(2).f32(1.0f).f32(1.0f).i32(mode).u8(2).pad(3)
      .i32(0xFFFFFF).i32(0x808080).i32(0);
  if (mode != 255) r.text(title);
  return r;
}

TEST_F(LinkTest, DrawGraphWritesThePngIntoTheSessionFolderOnly) {
  startServer();
  std::vector<Variant> set{Variant::fromString("/tmp"), Variant::fromInt(com::VarType::I4, 5)};
  EXPECT_EQ(call("SetTmpImagePath", set).intValue(), 1);  // outside the image root
  set[0] = Variant::fromString(images_ + "/");
  EXPECT_EQ(call("SetTmpImagePath", set).intValue(), 0);

  answer(1, graphReply(3, 0x0000FF, 200, 50.0, 1, "Load"));
  auto draw = [&](const std::string &filename, int x = 300, int y = 200) {
    std::vector<Variant> a{Variant::fromInt(com::VarType::I4, 0), Variant::fromInt(com::VarType::I4, 1),
                           Variant::fromInt(com::VarType::I4, 2), Variant::fromInt(com::VarType::I4, x),
                           Variant::fromInt(com::VarType::I4, y), Variant::fromString("Manual"),
                           Variant::fromInt(com::VarType::I4, 100), Variant::fromString("Default"), Variant(),
                           Variant::fromInt(com::VarType::I4, 0), Variant::fromInt(com::VarType::I4, 0),
                           Variant::fromString(filename)};
    a.resize(18);
    return a;
  };
  auto a = draw("");
  EXPECT_EQ(retval("DrawGraph", a), 0);
  EXPECT_EQ(a[12].stringValue(), "Load");
  EXPECT_EQ(a[13].intValue(), 0xFFFFFF);
  EXPECT_EQ(texts(a[15]), std::vector<std::string>{"Series"});
  EXPECT_EQ(a[17].intValue(), 1);
  const std::string first = a[11].stringValue();
  ASSERT_EQ(first.rfind("wp5-", 0), 0u) << first;
  gdi::Bitmap png = gdi::Bitmap::load(images_ + "/" + first);
  ASSERT_TRUE(png.valid());
  EXPECT_EQ(png.width(), 300);
  EXPECT_EQ(png.height(), 200);
  int red = 0;
  for (int x = 0; x < 300; ++x)
    for (int y = 0; y < 200; ++y) red += png.pixel(x, y) == 0x0000FF;
  EXPECT_GT(red, 50);  // the series' line
  // A second object of the process takes the next number.
  auto other = webimage::createLink();
  std::vector<Variant> set2 = set;
  Variant ret;
  other->invokeByName("SetTmpImagePath", com::InvokeKind::Method, set2, &ret);
  auto b = draw("");
  other->invokeByName("DrawGraph", com::InvokeKind::Method, b, &ret);
  const int n1 = std::stoi(first.substr(4)), n2 = std::stoi(b[11].stringValue().substr(4));
  EXPECT_EQ(n2, n1 + 1);

  // Names from the page are bare names in the folder; paths are refused.
  a = draw("mine.png");
  EXPECT_EQ(retval("DrawGraph", a), 0);
  EXPECT_TRUE(gdi::Bitmap::load(images_ + "/mine.png").valid());
  for (const char *bad : {"../x.png", "/tmp/x.png", "sub/x.png", ".."}) {
    a = draw(bad);
    EXPECT_EQ(retval("DrawGraph", a), 4) << bad;
  }
  // Sizes outside 1..8192 are refused before anything is sent.
  a = draw("", 0, 10);
  call("DrawGraph", a, com::kEInvalidArg);
  a = draw("", 10, 9000);
  call("DrawGraph", a, com::kEInvalidArg);
  // Not found: one byte.
  answer(1, LeBytes().u8(0));
  a = draw("");
  EXPECT_EQ(retval("DrawGraph", a), 3);
  EXPECT_EQ(a[12].stringValue(), "Graph Not Found");

  // Upkeep: this session's pictures and pictures older than 20 minutes go.
  const std::string old = images_ + "/wp9-1.png", young = images_ + "/wp9-2.png";
  std::ofstream(old) << "x";
  std::ofstream(young) << "x";
  struct utimbuf t{::time(nullptr) - 21 * 60, ::time(nullptr) - 21 * 60};
  ::utime(old.c_str(), &t);
  t = {::time(nullptr) - 19 * 60, ::time(nullptr) - 19 * 60};
  ::utime(young.c_str(), &t);
  std::vector<Variant> none;
  EXPECT_EQ(call("CleanImageCache", none).intValue(), 3);  // two of session 5, one old
  struct stat st{};
  EXPECT_NE(::stat(old.c_str(), &st), 0);
  EXPECT_EQ(::stat(young.c_str(), &st), 0);
  EXPECT_EQ(::stat((images_ + "/mine.png").c_str(), &st), 0);
}

TEST_F(LinkTest, DrawWorkspaceCountsChecksAndMapsGraphsAtTheZoom) {
  startServer();
  std::vector<Variant> set{Variant::fromString(images_), Variant::fromInt(com::VarType::I4, 2)};
  call("SetTmpImagePath", set);
  // 800 x 600, one device with status (10 checks: 2 critical, 3 warning, 1
  // other) and one without; an alarm sound.
  LeBytes ws;
  ws.i32(2).u8(0).u8(1).u8(1).i32(800).i32(600).i32(0xEEEEEE).i32(0).u8(8).pad(3).i32(0).u8(10).pad(3).i32(0)
      .u8(12).pad(3).text("Sans").text("Sans").text("Sans").text("").u8(0);
  ws.u8(2).u8(0).pad(2).i32(100).i32(100).i32(150).i32(150).i32(0xFF).i32(0xFF00).text("router").u8(1).i32(5)
      .i32(10).i32(2).i32(3).i32(1).text("");
  ws.u8(2).u8(0).pad(2).i32(300).i32(100).i32(350).i32(150).i32(0xFF).i32(0xFF00).text("switch").u8(0).text("");
  ws.u8(2).text("/sounds/alarm.wav").u8(255).u8(255);
  answer(8, ws);
  answer(3, LeBytes().i32(1).i32(4).i32(400).i32(798).i32(300).i32(500).u8(1).pad(3).text("Uplink"));
  answer(1, graphReply(3, 0x00FF00, 50, 20.0, 0, "Uplink"));
  std::vector<Variant> a{Variant::fromInt(com::VarType::I4, 0), Variant::fromInt(com::VarType::I4, 400),
                         Variant::fromInt(com::VarType::I4, 0), Variant::fromInt(com::VarType::I4, 1),
                         Variant::fromInt(com::VarType::I4, 0), Variant::fromString("")};
  a.resize(21);
  a.push_back(Variant::fromInt(com::VarType::I4, -1));
  a.push_back(Variant::fromInt(com::VarType::I4, 0));
  a.push_back(Variant::fromInt(com::VarType::I4, 0));
  EXPECT_EQ(retval("DrawWorkspace", a), 0);
  EXPECT_EQ(a[10].intValue(), 1);
  EXPECT_EQ(texts(a[7]), std::vector<std::string>{"200,150,399,250"});
  EXPECT_EQ(texts(a[8]), std::vector<std::string>{"Uplink Series"});
  EXPECT_EQ(texts(a[9]), std::vector<std::string>{"4"});
  EXPECT_EQ(a[11].intValue(), 1);  // warning hosts
  EXPECT_EQ(a[12].intValue(), 1);
  EXPECT_EQ(a[13].intValue(), 10);
  EXPECT_EQ(a[14].intValue(), 4);  // OK checks
  EXPECT_EQ(a[15].intValue(), 3);
  EXPECT_EQ(a[16].intValue(), 2);
  EXPECT_EQ(a[17].intValue(), 1);
  EXPECT_EQ(a[19].stringValue(), "/sounds/alarm.wav");
  gdi::Bitmap png = gdi::Bitmap::load(images_ + "/" + a[5].stringValue());
  ASSERT_TRUE(png.valid());
  EXPECT_EQ(png.width(), 400);
  EXPECT_EQ(png.height(), 300);
  EXPECT_EQ(png.pixel(5, 5), 0xEEEEEEu);  // the workspace's background
  EXPECT_EQ(png.pixel(200, 150), 0u);     // the graph's black frame
  // Tracking element 5 with the others hidden: the tracking request goes
  // out, and the counts still include every device.
  answer(16, LeBytes().pad(72).u8(0).i32(0));
  a[21] = Variant::fromInt(com::VarType::I4, 5);
  a[22] = Variant::fromInt(com::VarType::I4, 1);
  a[23] = Variant::fromInt(com::VarType::I4, 1);
  EXPECT_EQ(retval("DrawWorkspace", a), 0);
  EXPECT_EQ(a[13].intValue(), 10);
  EXPECT_EQ(a[14].intValue(), 4);
  EXPECT_EQ(a[10].intValue(), 1);
  bool tracked = false;
  for (const auto &r : requests()) tracked |= r == LeBytes().u8(16).i32(0).i32(5).u8(1).bytes();
  EXPECT_TRUE(tracked);
  // Unknown workspace: one byte, RetVal 2 and empty maps.
  answer(8, LeBytes().u8(0));
  EXPECT_EQ(retval("DrawWorkspace", a), 2);
  EXPECT_TRUE(texts(a[7]).empty());
}

TEST_F(LinkTest, DrawWorkspaceAnswers4WhenItWritesNoPicture) {
  startServer();
  // A 100 x 50 workspace without elements, actions or rectangles.
  answer(8, LeBytes().i32(0).u8(0).u8(0).u8(0).i32(100).i32(50).i32(0xEEEEEE).i32(0).u8(8).pad(3).i32(0).u8(10)
                .pad(3).i32(0).u8(12).pad(3).text("Sans").text("Sans").text("Sans").text("").u8(0).u8(255).u8(255));
  ASSERT_EQ(::mkdir((images_ + "/taken.png").c_str(), 0700), 0);  // a folder where the file should go
  auto draw = [&](const std::string &filename) {
    std::vector<Variant> a{Variant::fromInt(com::VarType::I4, 0), Variant::fromInt(com::VarType::I4, 0),
                           Variant::fromInt(com::VarType::I4, 0), Variant::fromInt(com::VarType::I4, 0),
                           Variant::fromInt(com::VarType::I4, 0), Variant::fromString(filename)};
    a.resize(21);
    a.push_back(Variant::fromInt(com::VarType::I4, -1));
    a.push_back(Variant::fromInt(com::VarType::I4, 0));
    a.push_back(Variant::fromInt(com::VarType::I4, 0));
    return a;
  };
  struct Case {
    const char *what;
    bool folderSet;
    const char *filename;
  } cases[] = {
      {"no image folder", false, ""},
      {"a path up", true, "../up.png"},
      {"a path down", true, "sub/down.png"},
      {"an absolute path", true, "/tmp/abs.png"},
      {"a failed write", true, "taken.png"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    link_ = webimage::createLink();
    if (c.folderSet) {
      std::vector<Variant> set{Variant::fromString(images_), Variant::fromInt(com::VarType::I4, 6)};
      ASSERT_EQ(call("SetTmpImagePath", set).intValue(), 0);
    }
    auto a = draw(c.filename);
    EXPECT_EQ(retval("DrawWorkspace", a), 4);
    EXPECT_EQ(a[10].intValue(), 0);  // the (empty) image map is still returned
    EXPECT_TRUE(texts(a[7]).empty());
  }
  struct stat st{};
  EXPECT_NE(::stat((root_.path() + "/up.png").c_str(), &st), 0);
  // The same workspace into the folder under a bare name is written.
  auto a = draw("fine.png");
  EXPECT_EQ(retval("DrawWorkspace", a), 0);
  gdi::Bitmap png = gdi::Bitmap::load(images_ + "/fine.png");
  ASSERT_TRUE(png.valid());
  EXPECT_EQ(png.width(), 100);
  EXPECT_EQ(png.height(), 50);
}

TEST_F(LinkTest, SetTmpImagePathMakesTheRootAndItsFoldersAndNamesWhyItRefuses) {
  // A fresh install: the image root does not exist yet.
  const std::string imageRoot = root_.path() + "/fresh/web-images";
  reg::Key key;
  ASSERT_EQ(reg::createKey(reg::Hive::Machine, webimage::kWebInterfaceKey, key), reg::Status::Success);
  key.writeString("ImageRoot", imageRoot);
  auto setPath = [&](const std::string &folder) {
    link_ = webimage::createLink();
    std::vector<Variant> set{Variant::fromString(folder), Variant::fromInt(com::VarType::I4, 3)};
    return call("SetTmpImagePath", set).intValue();
  };
  auto isFolder = [](const std::string &path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  // A relative name is a folder of the root; both are made.
  EXPECT_EQ(setPath("pages"), 0);
  EXPECT_TRUE(isFolder(imageRoot + "/pages"));

  ::mkdir((root_.path() + "/outside").c_str(), 0700);
  ASSERT_EQ(::symlink((root_.path() + "/outside").c_str(), (imageRoot + "/link").c_str()), 0);
  std::ofstream(imageRoot + "/file") << "x";
  struct Case {
    const char *what;
    std::string folder;
    int32_t retval;
    std::string made;  // a folder that exists afterwards
  } cases[] = {
      {"an absolute path two levels deep", imageRoot + "/site/day/", 0, imageRoot + "/site/day"},
      {"the root itself", imageRoot, 0, imageRoot},
      {"outside the root", root_.path() + "/elsewhere", 1, ""},
      {"up and out", imageRoot + "/../out", 1, ""},
      {"the empty text", "", 1, ""},
      {"through a link out of the root", imageRoot + "/link/new", 2, ""},
      {"below a file", imageRoot + "/file/sub", 2, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(setPath(c.folder), c.retval);
    if (!c.made.empty()) {
      EXPECT_TRUE(isFolder(c.made));
    }
  }
  for (const char *never : {"/elsewhere", "/fresh/out", "/outside/new"})
    EXPECT_FALSE(isFolder(root_.path() + never)) << never;

  // A graph drawn after "pages" was made lands in it.
  startServer();
  answer(1, graphReply(3, 0x0000FF, 20, 50.0, 1, "Load"));
  link_ = webimage::createLink();
  std::vector<Variant> set{Variant::fromString("pages"), Variant::fromInt(com::VarType::I4, 0)};
  ASSERT_EQ(call("SetTmpImagePath", set).intValue(), 0);
  std::vector<Variant> a{Variant::fromInt(com::VarType::I4, 0), Variant::fromInt(com::VarType::I4, 1),
                         Variant::fromInt(com::VarType::I4, 2), Variant::fromInt(com::VarType::I4, 60),
                         Variant::fromInt(com::VarType::I4, 40), Variant(), Variant(), Variant(), Variant(),
                         Variant::fromInt(com::VarType::I4, 0), Variant::fromInt(com::VarType::I4, 0),
                         Variant::fromString("")};
  a.resize(18);
  EXPECT_EQ(retval("DrawGraph", a), 0);
  EXPECT_TRUE(gdi::Bitmap::load(imageRoot + "/pages/" + a[11].stringValue()).valid());
}

// The image root (in a folder every user may add to, as /tmp) taken by a
// second local user (nobody) before the web image, run as root, makes it:
// their link to a folder of theirs, a folder of theirs, or a folder in the
// root that every user may write. The path is refused (2) with why and what
// to do, and nothing is made in their folder.
TEST_F(LinkTest, AnImageFolderAnotherUserCouldChangeIsRefusedAndNothingIsMadeThere) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user (nobody)";
  if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is not installed";
  const std::string shared = root_.path() + "/shared", imageRoot = shared + "/web-images";
  const std::string theirs = root_.path() + "/theirs";
  ASSERT_EQ(::chmod(root_.path().c_str(), 0711), 0);
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::mkdir(theirs.c_str(), 0755), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  reg::Key key;
  ASSERT_EQ(reg::createKey(reg::Hive::Machine, webimage::kWebInterfaceKey, key), reg::Status::Success);
  key.writeString("ImageRoot", imageRoot);
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c ";
  struct Case {
    const char *what;
    std::string plant;  // run by sh as nobody, or by root when it starts with "root:"
    std::string said;
  } cases[] = {
      {"their link", "ln -s '" + theirs + "' '" + imageRoot + "'",
       imageRoot + " is a link: remove the link (rm " + imageRoot + ") and let the program make the folder"},
      {"their folder", "mkdir -m 0755 '" + imageRoot + "'",
       imageRoot + " belongs to user 65534, not to this program's user (0) or root: give it to this program's user "
                   "(chown 0 " + imageRoot + ")"},
      {"a folder every user may write", "root:mkdir -m 0755 '" + imageRoot + "' && mkdir -m 0777 '" + imageRoot +
                                            "/pages' && chmod 0777 '" + imageRoot + "/pages'",
       imageRoot + "/pages can be written by other users (mode 0777): take their right to write it away (chmod go-w " +
           imageRoot + "/pages)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(imageRoot);
    const bool byRoot = c.plant.rfind("root:", 0) == 0;
    const std::string command = byRoot ? c.plant.substr(5) : nobody + "\"" + c.plant + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    link_ = webimage::createLink();
    std::vector<Variant> set{Variant::fromString("pages"), Variant::fromInt(com::VarType::I4, 3)};
    testing::internal::CaptureStderr();
    const int32_t said = call("SetTmpImagePath", set).intValue();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, 2);
    EXPECT_NE(err.find("the image folder " + imageRoot + "/pages is refused: " + c.said + "."), std::string::npos)
        << err;
    EXPECT_TRUE(std::filesystem::is_empty(theirs)) << "made in the other user's folder";
  }
  std::filesystem::remove_all(imageRoot);
}

}  // namespace
