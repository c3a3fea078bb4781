// The pipes between real apps (tests/ktapp): requests to the aquirer app's
// server pipe, numbered messages on the app pipes, the hand-over of the
// aquirer role when it leaves or dies, and the last app's stop.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/shared_app_table.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/child_lines.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;

class PipesXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
  }

  std::unique_ptr<Child> start(const std::string &window, int kind, bool watch = false) {
    std::vector<std::string> args{window, std::to_string(kind)};
    if (watch) args.push_back("watch");
    auto c = std::make_unique<Child>("ktapp", args);
    EXPECT_TRUE(c->waitForLine("ready")) << window << ": " << c->output();
    EXPECT_NE(c->output().find("complete=0\n"), std::string::npos) << c->output();
    return c;
  }
  // True once `line` has come from the child, also when an earlier wait
  // already read past it.
  static bool seen(Child &c, const std::string &line, int ms = 20000) { return kttest::SeenLine(c, line, ms); }
  static bool ask(Child &c, const std::string &cmd, const std::string &answer, int ms = 20000) {
    return c.writeLine(cmd) && c.waitForLine(answer, ms);
  }
  // The aquirer app's log line for a request: "Debug\tAquirer\t<time>\t<text>".
  bool logged(const std::string &text, int ms = 10000) { return log_->waitFor("\t" + text + "\n", ms); }
  static std::string pipeName(int n) { return "KTRnamedpipe" + platform::process::userName() + std::to_string(n); }
  // Leaves with the full exit order and waits for the process to end.
  static void quit(Child &c) {
    EXPECT_TRUE(ask(c, "quit", "closed=0", 40000)) << c.output();
    EXPECT_EQ(c.wait(), 0);
  }

};

TEST_F(PipesXproc, EveryRequestReachesTheAquirerAppAndMessagesArriveInOrder) {
  // The table exists before the first app: the first instance gets number 5.
  GetSharedAppTable()->ServerPipeCount = 4;
  auto a = start("100", 1);
  EXPECT_NE(a->output().find("serverpipe=" + pipeName(5) + "\n"), std::string::npos) << a->output();
  auto b = start("200", 3);
  EXPECT_NE(b->output().find("serverpipe=" + pipeName(6) + "\n"), std::string::npos) << b->output();
  auto c = start("300", 1);
  EXPECT_NE(c->output().find("serverpipe=" + pipeName(7) + "\n"), std::string::npos) << c->output();
  // A used instance name stays taken; the waiting one is the next number.
  platform::pipe::Error err = platform::pipe::Error::None;
  EXPECT_FALSE(platform::pipe::Pipe::connect(pipeName(5), 0, &err).valid());
  EXPECT_EQ(err, platform::pipe::Error::PipeBusy);
  EXPECT_EQ(GetSharedAppTable()->ServerPipeCount, 8);
  EXPECT_TRUE(logged("Pipe received: OpenClientPipe for 0x300"));

  // Three item-dirty requests come back to every app as messages 0, 1, 2.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ask(*c, "dirty 3 " + std::to_string(9 + i) + " 1", "sent=0"));
  for (Child *app : {a.get(), b.get(), c.get()})
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(seen(*app, "msg seq=" + std::to_string(i) + " type=16")) << app->output();

  struct Case {
    const char *command;
    const char *text;
  } cases[] = {
      {"request 1 7 2", "Pipe received: SignalAquirerHelper, Aquirer 7 Type: 2"},
      {"request 2 7", "Pipe received: SignalAquirerStop, Aquirer 7"},
      {"request 3 7 1", "Pipe received: SignalAquirerStart, Aquirer 7, Mode: 1"},
      {"request 4 7", "Pipe received: SignalAquirerReload, Aquirer 7"},
      {"request 5 7", "Pipe received: SignalThreadRestart, Aquirer 7"},
      {"request 6", "Pipe received: SignalAllAquirersStop"},
      {"request 7", "Pipe received: StopAllAquirers (Abandon)"},
      {"request 8 768", "Pipe received: OpenClientPipe for 0x300"},
      {"request 9", "Pipe received: AquirerStartAll"},
      {"request 10 0", "Pipe received: CloseClientPipe for 0x0"},
      {"request 11 7", "Pipe received: AquirerImmediateCheck, Aquirer 7"},
      {"request 12 7 2", "Pipe received: SignalChangeMode, Aquirer 7 Mode: 2"},
      {"request 13", "Pipe received: Restart Passives Aquirers"},
      {"request 14", "Pipe received: SignalLogSettingsChanged"},
      {"request 15", "Pipe received: Dump passive ClientIPs"},
      {"dirty 5 -1 255", "Pipe received: ItemDirty"},
      {"request 17", "Pipe received: Alerter Restart"},
      {"request 18 42", "Pipe received: HistoryClear"},
      {"request 25", "Pipe received: Unknown"},
  };
  for (const Case &k : cases) {
    EXPECT_TRUE(ask(*b, k.command, "sent=0")) << k.command;
    EXPECT_TRUE(logged(k.text)) << k.command;
  }
  // 15 lists the (no) agents to every app; 17 finds no service; the item
  // dirty goes to all. Request 8 reopened the pipe to c: it counts anew.
  for (Child *app : {a.get(), b.get()}) {
    EXPECT_TRUE(seen(*app, "msg seq=3 type=10")) << app->output();
    EXPECT_TRUE(seen(*app, "msg seq=4 type=16")) << app->output();
  }
  EXPECT_TRUE(seen(*c, "msg seq=0 type=10")) << c->output();
  EXPECT_TRUE(seen(*c, "msg seq=1 type=16")) << c->output();
  EXPECT_EQ(b->output().find("type=17"), std::string::npos);

  // Every request written was handled, every message written was read.
  EXPECT_TRUE(kttest::eventually([] {
    SharedAppTable *t = GetSharedAppTable();
    return t->PipesSent == t->PipesRec && t->PostsSent == t->PostsRec;
  }, 5000));
}

// The table's mark of the aquirer app's stop event is shared: an earlier
// aquirer app's pipe thread ending late can clear it after this app set it.
// The leaving app still wakes its own server pipe and hands over at once.
TEST_F(PipesXproc, AHandOverStopsTheServerPipeWhoeverClearedTheTablesMarkOfItsStopEvent) {
  auto a = start("100", 1);
  auto b = start("200", 1);
  ASSERT_NE(GetSharedAppTable()->ServerPipeStopEvent, 0);
  GetSharedAppTable()->ServerPipeStopEvent = 0;
  quit(*a);
  EXPECT_TRUE(logged(" *** PromoteAquirer (StartupPipeOpen): 8 - Setting Aquirer app to promoted App"));
  EXPECT_EQ(log_->count("Giving up"), 0);
  EXPECT_TRUE(ask(*b, "state", "slot=1 aquirer=1 count=1"));
}

// The aquirer app (slot 0) leaves; `want` is the slot that must take over.
struct PromotionCase {
  int kindB, kindC;
  int want;
};

class Promotion : public PipesXproc, public ::testing::WithParamInterface<PromotionCase> {};

TEST_P(Promotion, LeavingAquirerHandsOverAndTheOthersReconnect) {
  const PromotionCase p = GetParam();
  auto a = start("100", 1);
  auto b = start(p.kindB == 2 ? "ffffffff" : "200", p.kindB);
  auto c = start(p.kindC == 2 ? "ffffffff" : "300", p.kindC);
  Child *promoted = p.want == 1 ? b.get() : c.get();
  Child *other = p.want == 1 ? c.get() : b.get();
  std::string before = other->output();
  quit(*a);

  EXPECT_TRUE(logged("Shutdown: Process running Aquirer is Exiting 0, Promoting App " + std::to_string(p.want) + "."));
  for (const char *step : {" *** PromoteAquirer (shutdown): 1 - Stop Threads Started",
                           " *** PromoteAquirer (shutdown): 4 - Waiting for Server Pipe to stop",
                           " *** PromoteAquirer (StartupPipeOpen): 5 - Request new aquirer open server pipe",
                           " *** PromoteAquirer (StartupPipeOpen): 8 - Setting Aquirer app to promoted App",
                           " *** PromoteAquirer (StartupPipeOpen): 9 - Request new Aquirer reconnect all to all client servers"})
    EXPECT_TRUE(logged(step)) << step;
  EXPECT_EQ(log_->count("Giving up"), 0);
  EXPECT_TRUE(ask(*promoted, "state", "slot=" + std::to_string(p.want) + " aquirer=1 count=2"));
  EXPECT_TRUE(ask(*other, "state", "slot=" + std::to_string(3 - p.want) + " aquirer=0 count=2"));

  // The old aquirer app told both to close (0) and reconnect (1) their client
  // pipes; the promoted app reopened its pipes to both, numbering from 0.
  EXPECT_TRUE(seen(*other, "msg seq=0 type=5")) << other->output();
  EXPECT_TRUE(seen(*other, "msg seq=1 type=6")) << other->output();
  // The promoted app waits up to 25 s for each pipe of the leaving app to
  // close before it reopens them all. The leaving app leaves the table only
  // after its hand-over (its CloseApp follows Shutdown), so the reopen counts
  // it when it runs first: 2 or 3 apps, both right.
  EXPECT_TRUE(log_->waitFor("ReOpenAllClientPipes: Message Complete for ", 30000))
      << ::testing::PrintToString(log_->matching("ReOpenAllClientPipes"))
      << ::testing::PrintToString(log_->matching("ReopenAllClientPipes"));
  EXPECT_GE(log_->count("ReOpenAllClientPipes: Message Complete for 2 Apps") +
                log_->count("ReOpenAllClientPipes: Message Complete for 3 Apps"),
            1)
      << ::testing::PrintToString(log_->matching("ReOpenAllClientPipes"));
  int n = log_->count("Pipe received: AquirerImmediateCheck, Aquirer 31");
  EXPECT_TRUE(ask(*other, "request 11 31", "sent=0"));
  EXPECT_TRUE(ask(*promoted, "request 11 31", "sent=0"));
  EXPECT_EQ(log_->waitForCount("Pipe received: AquirerImmediateCheck, Aquirer 31", n + 2), n + 2);
  EXPECT_TRUE(ask(*other, "dirty 0 4 1", "sent=0"));
  EXPECT_TRUE(seen(*other, "msg seq=0 type=16")) << other->output();
  quit(*other);
  quit(*promoted);
}

INSTANTIATE_TEST_SUITE_P(Order, Promotion,
                         ::testing::Values(PromotionCase{3, 2, 2},    // the service above a lower slot
                                           PromotionCase{3, 1, 1}));  // else the lowest live slot

TEST_F(PipesXproc, KilledAquirerAppIsReplacedByARemainingApp) {
  auto a = start("100", 1);
  auto s = start("ffffffff", 2, true);
  auto b = start("200", 3, true);
  a->kill(SIGKILL);
  a->wait();
  // The remaining apps run the watch the console runs (every 2 s).
  bool tookS = false, tookB = false;
  for (int i = 0; i < 100 && !tookS && !tookB; ++i) {
    tookS = seen(*s, "tookover", 100);
    tookB = seen(*b, "tookover", 100);
  }
  ASSERT_TRUE(tookS || tookB) << s->output() << b->output();
  EXPECT_FALSE(tookS && tookB);
  EXPECT_TRUE(logged("CleanAppList: Aquirer App is dead !!!"));
  Child *taker = tookS ? s.get() : b.get();
  Child *other = tookS ? b.get() : s.get();
  // The taker heard that the console (kind 1) ended, then that it polls.
  EXPECT_TRUE(seen(*taker, "lost kind=1")) << taker->output();
  EXPECT_TRUE(seen(*taker, std::string("resumed kind=") + (tookS ? "2" : "3") + " self=1 outage=1"))
      << taker->output();
  // The other app was asked to reconnect; its requests work again.
  EXPECT_TRUE(seen(*other, "msg seq=0 type=6")) << other->output();
  int n = log_->count("Pipe received: AquirerImmediateCheck, Aquirer 32");
  // Sent again until the new aquirer app's server pipe takes it.
  for (int i = 0; i < 50 && log_->count("Pipe received: AquirerImmediateCheck, Aquirer 32") == n; ++i) {
    ASSERT_TRUE(other->writeLine("request 11 32"));
    log_->waitForCount("Pipe received: AquirerImmediateCheck, Aquirer 32", n + 1, 200);
  }
  EXPECT_GT(log_->count("Pipe received: AquirerImmediateCheck, Aquirer 32"), n);
}

// True once every thread of `pid` is stopped (state T), at most 10 s.
bool allThreadsStopped(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (int waited = 0; waited < 10000; waited += 5) {
    bool all = true;
    std::error_code ec;
    for (const auto &task : std::filesystem::directory_iterator(tasks, ec)) {
      std::ifstream in(task.path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(in)), {});
      // "pid (name) S ...": the state follows the name's closing parenthesis.
      const size_t close = stat.rfind(')');
      if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'T') all = false;
    }
    if (all && !ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(PipesXproc, PromotionThatGivesUpLeavesTheRoleToTheNextAppThatChecks) {
  auto a = start("100", 1);
  auto s = start("ffffffff", 2, true);
  auto b = start("200", 3, true);
  // The service cannot answer: it is stopped while the aquirer app leaves.
  // A stop takes effect only once a thread of the service takes the signal,
  // which a thread waiting on the disk delays: the hand-over starts after
  // every thread has stopped.
  s->kill(SIGSTOP);
  ASSERT_TRUE(allThreadsStopped(s->pid())) << s->output();
  // b's periodic check waits for the table while a hands over, then finds
  // the role free and a (whose liveness ended with its shutdown) leaving: it
  // may clear a's slot before a's own CloseApp does (closed=1). Either way a
  // is out of the table.
  ASSERT_TRUE(a->writeLine("quit"));
  EXPECT_EQ(a->wait(40000), 0);
  EXPECT_TRUE(a->output().find("\nclosed=0\n") != std::string::npos ||
              a->output().find("\nclosed=1\n") != std::string::npos)
      << a->output();
  EXPECT_TRUE(logged("StartupPipeOpen: Giving up waiting for Server to OpenPipe."));
  s->kill(SIGCONT);
  bool took = false;
  for (int i = 0; i < 100 && !took; ++i) took = seen(*b, "tookover", 100) || seen(*s, "tookover", 100);
  ASSERT_TRUE(took) << s->output() << b->output();
  // The late OpenServer did not start a second server pipe.
  EXPECT_TRUE(log_->waitFor("OpenServer ignored, no aquirer app is handing over"));
  int n = log_->count("Pipe received: AquirerImmediateCheck, Aquirer 33");
  // Sent again until the new aquirer app's server pipe takes it.
  for (int i = 0; i < 50 && log_->count("Pipe received: AquirerImmediateCheck, Aquirer 33") == n; ++i) {
    ASSERT_TRUE(b->writeLine("request 11 33"));
    log_->waitForCount("Pipe received: AquirerImmediateCheck, Aquirer 33", n + 1, 200);
  }
  EXPECT_GT(log_->count("Pipe received: AquirerImmediateCheck, Aquirer 33"), n);
}

TEST_F(PipesXproc, LastAppStopsEverythingAfterTheCountersBalanceAndTheNextTakesUpItsMaps) {
  auto a = start("100", 1);
  auto b = start("200", 3);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ask(*b, "dirty 2 " + std::to_string(i) + " 1", "sent=0"));
  int32_t firstMap = GetSharedAppTable()->MapId;
  quit(*b);
  EXPECT_TRUE(logged("Shutdown: modes need to change, AquirerApp:0"));
  EXPECT_TRUE(logged("Pipe received: AquirerStartAll"));
  quit(*a);
  EXPECT_TRUE(logged("Shutdown: Aquirer is closing."));
  EXPECT_TRUE(log_->waitFor("OpenCommPipe: Named Pipe Thread exiting"));
  EXPECT_EQ(log_->count("Messages out of sync"), 0);
  EXPECT_EQ(log_->count("Giving up"), 0);
  SharedAppTable *t = GetSharedAppTable();
  EXPECT_EQ(t->PostsSent, t->PostsRec);
  EXPECT_EQ(t->PipesSent, t->PipesRec);
  EXPECT_EQ(t->DllCount, 0);
  EXPECT_EQ(t->ServerPipe, 0);
  EXPECT_EQ(t->MapsNew, 0);

  // The maps of the run that ended still fit: the next start takes them up
  // with their id (a new id would be the millisecond tick, so let it move on).
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto c = start("300", 1);
  EXPECT_EQ(GetSharedAppTable()->MapId, firstMap);
  EXPECT_TRUE(ask(*c, "state", "slot=0 aquirer=1 count=1"));
  EXPECT_TRUE(logged("Pipe received: OpenClientPipe for 0x300"));
}

}  // namespace
