// The web pipe end to end: KeltraneService as a real process with the default
// definition (and one graph over its processor and memory targets, as the
// console would add it) answers a web client's GetWorkspaces, GetGraphs and
// DrawGraph with the samples its aquirers take.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/shared_app_table.h"
#include "platform/registry.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"
#include "tests/web_pipe_client.h"
#include "tests/web_service_setup.h"

namespace {

using kttest::Child;
using kttest::WebPipeClient;
using kttest::WebRequestBytes;
namespace reg = platform::registry;

int32_t le32(const std::vector<uint8_t> &b, size_t at) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | b.at(at + static_cast<size_t>(i));
  return static_cast<int32_t>(u);
}
std::string textAt(const std::vector<uint8_t> &b, size_t &at) {
  size_t end = at;
  while (end < b.size() && b[end] != 0) ++end;
  std::string s(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(end));
  at = end + 1;
  return s;
}

class WebPipeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedAppTableForTesting();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
    log_ = std::make_unique<kttest::LogReader>();
    ASSERT_TRUE(log_->valid());
    pipe_ = root_.path() + "/web/pipe";
    ASSERT_NO_FATAL_FAILURE(kttest::PrepareWebService(pipe_));
  }

  kttest::TestRoot root_;
  std::unique_ptr<kttest::LogReader> log_;
  std::string pipe_;
};

TEST_F(WebPipeE2E, ServiceAnswersWorkspacesGraphsAndLiveSamples) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  WebPipeClient client(pipe_);
  ASSERT_TRUE(client.valid()) << platform::pipe::toString(client.error());
  std::vector<uint8_t> reply;

  ASSERT_EQ(client.call(WebRequestBytes(2).u8(0), reply), platform::pipe::Error::None);
  size_t at = 8;
  ASSERT_GE(reply.size(), 6u);
  EXPECT_EQ(le32(reply, 0), 1);
  EXPECT_EQ(le32(reply, 4), 0);
  EXPECT_EQ(textAt(reply, at), "This computer");
  EXPECT_TRUE(log_->waitFor("Web Piping Received: Get Workspaces"));

  ASSERT_EQ(client.call(WebRequestBytes(3).i32(0).u8(0), reply), platform::pipe::Error::None);
  ASSERT_GE(reply.size(), 28u);
  EXPECT_EQ(le32(reply, 0), 4);
  EXPECT_EQ(le32(reply, 4), 0);                                   // graph id
  EXPECT_EQ(std::vector<int32_t>({le32(reply, 8), le32(reply, 12), le32(reply, 16), le32(reply, 20)}),
            std::vector<int32_t>({10, 410, 10, 210}));            // left, right, top, bottom
  at = 28;
  EXPECT_EQ(textAt(reply, at), "This computer's load");

  // DrawGraph live: both targets' groups, then the trailer and the name; the
  // aquirers fill the rings every 5 seconds.
  bool sampled = false;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
       !sampled && std::chrono::steady_clock::now() < deadline;) {
    ASSERT_EQ(client.call(WebRequestBytes(1).i32(0).i32(-1).u8(0), reply), platform::pipe::Error::None);
    at = 0;
    std::vector<std::string> names;
    int32_t samples = 0;
    while (at < reply.size() && reply[at] == 1) {
      const int32_t n = le32(reply, at + 40);
      ASSERT_GE(n, 0);
      for (int32_t i = 0; i < n; ++i) {
        const size_t rec = at + 48 + 24 * static_cast<size_t>(i);
        EXPECT_NE(le32(reply, rec), 0);          // no record with stamp 0
        samples += reply.at(rec + 16) == 0x40;  // a measured value (a double)
      }
      at += 48 + 24 * static_cast<size_t>(n);
      names.push_back(textAt(reply, at));
    }
    ASSERT_EQ(names, (std::vector<std::string>{"Processor time", "Available memory"}));
    ASSERT_LT(at, reply.size());
    EXPECT_EQ(reply[at], 2);                     // the trailer
    EXPECT_EQ(le32(reply, at + 4), 5000);        // the largest refresh rate
    EXPECT_EQ(le32(reply, at + 68), 0);          // the graph's own mode
    size_t name = at + 88;
    EXPECT_EQ(textAt(reply, name), "This computer's load");
    EXPECT_EQ(name, reply.size());
    sampled = samples > 0;
    if (!sampled) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_TRUE(sampled) << "no live samples within 40 s";

  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(20000), 0);
  EXPECT_TRUE(log_->waitFor("Web Server Pipe is exiting."));
}

}  // namespace

namespace {

// A person turns on Debug to see what a web page asks: every request of an
// admitted web client is in the log, each with its own line as the service
// names it, not one request of a kind a minute.
TEST_F(WebPipeE2E, EveryRequestOfAnAdmittedClientIsLoggedAtDebug) {
  reg::Key app;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
  app.writeDword("LogSettingsDebugEnabled", 1);
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  WebPipeClient client(pipe_);
  ASSERT_TRUE(client.valid()) << platform::pipe::toString(client.error());
  const int workspacesBefore = log_->count("Web Piping Received: Get Workspaces");
  const int graphsBefore = log_->count("Web Piping Received: Get GraphIDs");
  std::vector<uint8_t> reply;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(client.call(WebRequestBytes(2).u8(0), reply), platform::pipe::Error::None) << i;
    ASSERT_EQ(client.call(WebRequestBytes(3).i32(0).u8(0), reply), platform::pipe::Error::None) << i;
  }
  EXPECT_EQ(log_->waitForCount("Web Piping Received: Get Workspaces", workspacesBefore + 8, 20000),
            workspacesBefore + 8);
  EXPECT_EQ(log_->waitForCount("Web Piping Received: Get GraphIDs", graphsBefore + 8, 20000), graphsBefore + 8);
  EXPECT_EQ(log_->count(" more from user "), 0) << "an admitted client's sixteen requests are no flood";
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(20000), 0);
}

}  // namespace
