// Log texts of the app pipes and the server pipe on their failure paths and
// at a clean stop: real failures keep their Error lines with the real
// numbers, an ordinary end logs no Error.
#include <memory>

#include "core/aquirer_test_fixture.h"
#include "core/pipes.h"
#include "core/pipes_internal.h"

namespace {

using namespace kttest;

class PipeTexts : public AquirerFixture {
 protected:
  // A connected pipe to this process's own app pipe.
  std::shared_ptr<platform::pipe::Pipe> appPipe() {
    auto p = std::make_shared<platform::pipe::Pipe>(
        platform::pipe::Pipe::connect(ktcore::appPipeName(kWindow), 2000));
    EXPECT_TRUE(p->valid());
    return p;
  }
  int errors() {
    int n = 0;
    for (const std::string &l : log_->matching("")) n += l.rfind("Error\t", 0) == 0;
    return n;
  }
};

TEST_F(PipeTexts, ClosingClientPipesLogsWhatReallyHappened) {
  join();
  SharedAppTable *t = GetSharedAppTable();
  struct Case {
    const char *name;
    int32_t window;  // 0: the slot is free (its app has left)
    bool pipe;       // this process holds a pipe for the slot
    bool validPipe;
    int32_t closeWindow;
    int result;
    std::string line;
  };
  const Case cases[] = {
      {"no pipe held", 0x444, false, false, 0x444, 1, "CloseClientPipe: Failed 0 for App 4, Error 6, AppPipe: 0x"},
      {"the app left first", 0, true, true, 0x999, 0,
       "CloseClientPipe: Client Pipe has successfully closed for App 4, AppPipe: 0x"},
      {"unknown window", 0, false, false, 0x998, 1,
       "CloseClientPipe: Failed to locate app closing ClientPipe, No Apps 1, looking for 0x998."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    t->AppWindow[4] = c.window;
    t->AppPipe[4] = ktcore::clientPipeMarker(4);
    if (c.pipe) ktcore::setClientPipeForTesting(4, c.validPipe ? appPipe() : std::make_shared<platform::pipe::Pipe>());
    EXPECT_EQ(CTargets::CloseClientPipe(c.closeWindow), c.result);
    EXPECT_TRUE(log_->waitFor(c.line));
    ktcore::setClientPipeForTesting(4, nullptr);
  }
  t->AppWindow[4] = 0;
  t->AppPipe[4] = 0;

  // A pipe that cannot be closed ends CloseAllClientPipes with its failure.
  t->AppWindow[5] = 0x555;
  t->AppPipe[5] = ktcore::clientPipeMarker(5);
  ktcore::setClientPipeForTesting(5, std::make_shared<platform::pipe::Pipe>());
  EXPECT_EQ(CTargets::CloseAllClientPipes(), 1);
  EXPECT_TRUE(log_->waitFor("CloseAllClientPipes failed on App 5 with 6, AppPipe: 0x"));
  t->AppWindow[5] = 0;
}

TEST_F(PipeTexts, PipeMessageLogsTheBytesItWrote) {
  join();
  SharedAppTable *t = GetSharedAppTable();
  t->AppWindow[6] = 0x666;
  auto p = appPipe();
  p->disconnect();  // our end is down: nothing leaves
  ktcore::setClientPipeForTesting(6, p);
  const uint8_t m[5] = {5, 1, 2, 3, 4};
  EXPECT_EQ(CTargets::PipeMessage(6, m, sizeof m), 1);
  EXPECT_TRUE(log_->waitFor("PipeMessage: Aquirer failed to pipe message to App 6, Error: 233, AppPipe: 0x0, "
                            "NumBytesWriten: 0, MessageLen: 9, message type 5"));
  ktcore::setClientPipeForTesting(6, nullptr);
  t->AppWindow[6] = 0;
}

// The last app leaves: its server pipe stops with a client still connected
// (the instance ends as the server stops), and a disconnect request has no
// one left to read it. Nothing of that is an error.
TEST_F(PipeTexts, TheLastAppStopsWithoutErrorLines) {
  join();
  ktcore::ServerPipeClient &client = ktcore::ServerPipeClient::instance();
  ASSERT_EQ(client.open(5), 0);
  EXPECT_TRUE(client.hasReceiver());
  ASSERT_TRUE(log_->waitFor("OpenCommPipe: Creating PipeInstanceThread."));
  const int before = errors();
  CTargets::StopAllThreads(0);
  CTargets::Shutdown(kWindow);
  EXPECT_FALSE(client.hasReceiver());
  EXPECT_TRUE(log_->waitFor("PipeInstanceThread: exiting."));
  CTargets::CloseApp(kWindow, true);
  client.close();
  joined_ = false;
  // The server pipe's thread said it ended before Shutdown went on: a program
  // that leaves right after has the line in its log.
  ASSERT_TRUE(log_->waitFor("Shutdown: Shutdown complete"));
  const int exiting = log_->position("OpenCommPipe: Named Pipe Thread exiting");
  EXPECT_NE(exiting, -1);
  EXPECT_EQ(log_->position("Shutdown: Shutdown complete", exiting), log_->position("Shutdown: Shutdown complete"));
  EXPECT_EQ(log_->count("Closing Aquirer listerning pipe"), 0);
  EXPECT_EQ(errors(), before);
}

// The script aquirer's thread finds the thread map gone once it has
// announced its targets.
class MapsGoneKind : public ktcore::AquirerKind {
 public:
  void load(ktcore::AquirerTargets &) override {}
  void open(ktcore::AquirerTargets &, char *) override { CTargets::DestroyAllMaps(); }
  void sample(ktcore::AquirerTargets &, char *, bool) override {}
  void close(ktcore::AquirerTargets &) override {}
};

TEST_F(PipeTexts, AScriptAquirerWhoseThreadMapWentBailsOut) {
  ktcore::OverrideAquirerKind(2, [] { return std::unique_ptr<ktcore::AquirerKind>(new MapsGoneKind); });
  writeTarget({.id = 4, .source = 2, .title = "script"});
  reg::Key key = currentKey();
  const int32_t ids[] = {4};
  key.writeDword("Thread9NumTargets", 1);
  key.writeBinary("Thread9TargetIDs", ids, 4);
  const int32_t aquirers[] = {9};
  key.writeDword("NumberThreads", 1);
  key.writeBinary("ThreadIDs", aquirers, 4);
  join();
  CTargets::SignalThreadStart(9, 0);
  EXPECT_TRUE(log_->waitFor("AquirerProcScript bailing, Aquirer info is NULL, Aquirer 9 (AquirerSeqID "));
}

}  // namespace
