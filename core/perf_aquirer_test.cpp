// The performance-counter aquirer on this computer's real counters: the
// query's open results and texts, one collection's results, and the thread
// in one process as the aquirer app (start, rounds, an unreachable computer,
// a counter that does not exist at the start and at a reload).
#include "core/perf_aquirer.h"

#include <cmath>
#include <unistd.h>

#include "core/aquirer_test_fixture.h"
#include "platform/clock.h"
#include "platform/net.h"

namespace {

using namespace kttest;
namespace perf = platform::perf;

const std::string kCpu = "\\Processor(_Total)\\% Processor Time";
const std::string kMemory = "\\Memory()\\Available Bytes";  // as the console stores it

// Texts written from the status table.
const std::string kNoMachineText = " 0x800007d0, Unable to connect to specified machine or machine is off line.";
const std::string kNoCounterText = " 0xc0000bb9, The specified counter could not be found.";
const std::string kInvalidDataText = " 0xc0000bc6, The data is not valid.";
const std::string kUnreachable =
    "Unable to connect to host, host may be down, network may be down or permissions may be wrong.";

// Writes a performance-counter target (source type 0) with its counter path.
void writePerfTarget(TargetSpec spec, const std::string &path) {
  spec.source = 0;
  writeTarget(spec);
  reg::Key key = currentKey();
  std::vector<uint8_t> r(3384);
  uint32_t size = 3384;
  ASSERT_EQ(key.queryValue("Target" + std::to_string(spec.id), nullptr, r.data(), &size), reg::Status::Success);
  std::fill(r.begin() + 2904, r.begin() + 2904 + 256, 0);
  putText(r, 2904, path);
  key.writeBinary("Target" + std::to_string(spec.id), r.data(), 3384);
}

void listAquirer(int32_t aquirerId, std::vector<int32_t> ids) {
  reg::Key key = currentKey();
  std::string p = "Thread" + std::to_string(aquirerId);
  key.writeDword(p + "NumTargets", static_cast<uint32_t>(ids.size()));
  key.writeBinary(p + "TargetIDs", ids.data(), static_cast<uint32_t>(ids.size() * 4));
  key.writeDword("NumberThreads", 1);
  key.writeBinary("ThreadIDs", &aquirerId, 4);
}

class PerfAquirer : public AquirerFixture {
 protected:
  void SetUp() override {
    AquirerFixture::SetUp();
    ktcore::OverrideAquirerKind(0, nullptr);  // the real performance-counter kind
  }
  std::string infoText(int32_t targetId) { return globalSlot(CTargets::TargetIDtoSeq(targetId)).InfoText; }
  // The newest double sample of a target's ring; NaN when none.
  double newestDouble(int32_t targetId) {
    int seq = CTargets::TargetIDtoSeq(targetId);
    SampleValueStruct s;
    uint32_t tick;
    if (seq == -1 || CTargets::PullValueV2(s, tick, seq, 0) != 0 || s.Kind != kSampleKindDouble) return NAN;
    double d;
    std::memcpy(&d, s.Value, 8);
    return d;
  }
};

TEST_F(PerfAquirer, OpenResultsAndTheirTexts) {
  join();
  char text[kPerfTextSize] = "";
  perf::Query q;
  std::vector<perf::CounterHandle> handles;
  std::string self = platform::net::hostName();
  for (std::string host : {std::string(), std::string("localhost"), std::string("127.0.0.1"), self}) {
    for (char &c : host) c = static_cast<char>(toupper(c));  // any letter case
    EXPECT_EQ(PerfOpen(host, text, 3, q, 2, {kCpu, kMemory}, handles, true), 0) << host;
    ASSERT_EQ(handles.size(), 2u);
    perf::CounterInfo info;
    ASSERT_EQ(q.counterInfo(handles[1], info), perf::kSuccess);
    EXPECT_EQ(info.FullPath, "\\\\" + self + "\\Memory\\Available Bytes");
  }
  EXPECT_EQ(PerfFullCounterPath(std::nullopt, kCpu), kCpu);
  EXPECT_EQ(PerfFullCounterPath(std::string("far"), kCpu), "\\\\far" + kCpu);

  // Another computer: result 1, logged only when asked.
  EXPECT_EQ(PerfOpen("far.invalid", text, 3, q, 1, {kCpu}, handles, false), 1);
  EXPECT_EQ(text, kNoMachineText);
  EXPECT_EQ(PerfOpen("far.invalid", text, 3, q, 1, {kCpu}, handles, true), 1);
  EXPECT_TRUE(log_->waitFor("PerfMon Aquirer, PerfOpenV2 3, failed to connect to server, will retry, Error: " +
                            kNoMachineText + "\n"));
  EXPECT_EQ(log_->count("PerfMon Aquirer, PerfOpenV2 3, failed to connect"), 1);

  // A counter that does not exist: result 2 at the first bad path.
  EXPECT_EQ(PerfOpen("localhost", text, 3, q, 2, {"\\Processor(_Total)\\No Such", kCpu}, handles, true), 2);
  EXPECT_EQ(text, kNoCounterText);
  EXPECT_TRUE(log_->waitFor("PerfMon Aquirer 3, PerfAddCounterV2, " + kNoCounterText + "\n"));
  EXPECT_EQ(PerfClose(q), 0);
  EXPECT_EQ(PerfClose(q), 1);
}

TEST_F(PerfAquirer, CollectFormatsEveryCounterOrFailsTheRound) {
  char text[kPerfTextSize] = "";
  perf::Query q;
  std::vector<perf::CounterHandle> handles;
  std::vector<AllSampleValueStruct> results;
  // A closed query cannot be collected.
  EXPECT_EQ(PerfCollect(q, 0, handles, results, text), 1);
  EXPECT_EQ(text, std::string(" 0xc0000bbc, The handle is not a valid PDH object."));

  ASSERT_EQ(PerfOpen("", text, 1, q, 2, {kMemory, kCpu}, handles, false), 0);
  // A rate needs two collections: the first fails at the processor counter.
  EXPECT_EQ(PerfCollect(q, 2, handles, results, text), 2);
  EXPECT_EQ(text, kInvalidDataText);
  usleep(100000);
  ASSERT_EQ(PerfCollect(q, 2, handles, results, text), 0);
  ASSERT_EQ(results.size(), 2u);
  for (const AllSampleValueStruct &r : results) {
    EXPECT_EQ(r.Kind, 0xC0);
    EXPECT_EQ(r.Int64Value, static_cast<int64_t>(r.DoubleValue));
  }
  EXPECT_GT(results[0].DoubleValue, 0);
  EXPECT_GE(results[1].DoubleValue, 0);
  EXPECT_LE(results[1].DoubleValue, 100);

  struct {
    double value;
    int64_t integer;
  } cases[] = {{12.7, 12}, {-3.7, -3}, {0.0, 0}, {4294967296.5, 4294967296}, {1e30, 0}};
  for (auto c : cases) {
    AllSampleValueStruct r = PerfValueToResult(c.value);
    EXPECT_EQ(r.Kind, 0xC0);
    EXPECT_EQ(r.DoubleValue, c.value);
    EXPECT_EQ(r.Int64Value, c.integer) << c.value;
  }
}

TEST_F(PerfAquirer, RoundsStoreRealValues) {
  writePerfTarget({.id = 21, .valueKind = 0x40, .title = "cpu"}, kCpu);
  writePerfTarget({.id = 22, .role = 1, .valueKind = 0x80, .host = "localhost", .title = "mem", .critical = 1,
                   .op = '<'},
                  kMemory);
  listAquirer(2, {21, 22});
  join();
  CTargets::SignalThreadStart(2, 0);
  EXPECT_TRUE(log_->waitFor("Starting PerfMon for Aquirer 2"));
  // The query collects once as it opens: the first round reported has a
  // value for the processor (a rate) too, and no round fails.
  ASSERT_TRUE(eventually([&] { return newest(22) == kConditionOk; }));
  double cpu = NAN;
  ASSERT_TRUE(eventually([&] { return !std::isnan(cpu = newestDouble(21)); }));
  EXPECT_GE(cpu, 0);
  EXPECT_LE(cpu, 100);
  std::string mem = infoText(22);
  ASSERT_EQ(mem.rfind("Result :", 0), 0u) << mem;
  EXPECT_GT(std::stoll(mem.substr(8)), 0);
  EXPECT_TRUE(log_->waitFor("Target 'mem' on host '127.0.0.1' status changed from 'Starting' to 'OK', info 'Result :"))
      << ::testing::PrintToString(log_->matching("status changed"));
  EXPECT_EQ(log_->count("to 'Failure'"), 0);
  EXPECT_EQ(log_->count(kInvalidDataText), 0);

  CTargets::SignalThreadStop(2);
  ASSERT_TRUE(eventually([&] { return stopped(2); }));
  EXPECT_TRUE(log_->waitFor("AquirerProcPref, PerfMon Aquirer stopping, received stop request, Aquirer 2"));
  EXPECT_TRUE(log_->waitFor("AquirerProcPref, Exiting PerfMon for Aquirer 2"));
}

// The processor counter is a rate: one collection gives no change yet, so
// the query collects once as it opens and reports from the next collection,
// which must span a real interval, not the moment between the opening and
// the first round straight after it. Nothing fails on the way: the alarm
// goes from "Starting" to its first evaluated condition, and each target's
// OK line carries its own result.
TEST_F(PerfAquirer, TheFirstRateValueSpansTheRefreshIntervalAndCarriesItsResult) {
  struct Case {
    int32_t id;
    const std::string &path;
    const char *title;
  };
  const Case cases[] = {{41, kCpu, "cpu alarm"}, {42, kMemory, "mem alarm"}};
  for (const Case &c : cases) {
    writePerfTarget({.id = c.id, .role = 1, .valueKind = 0x80, .refresh = 2000, .host = "localhost",
                     .title = c.title, .critical = 0, .op = '<'},
                    c.path);
  }
  listAquirer(4, {41, 42});
  join();
  const uint32_t started = platform::clock::tickCount();
  CTargets::SignalThreadStart(4, 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE(eventually([&] { return newest(c.id) == kConditionOk; }, 10000));
    // The newest condition is the first evaluated one, a refresh interval
    // (at least half of it) after the start.
    const int seq = CTargets::TargetIDtoSeq(c.id);
    SampleValueStruct s;
    uint32_t ok = 0, before = 0;
    ASSERT_EQ(CTargets::PullValueV2(s, ok, seq, 0), 0);
    // Before it only the start's own "Starting": no failed round.
    ASSERT_EQ(CTargets::PullValueV2(s, before, seq, 1), 0);
    EXPECT_EQ(static_cast<int64_t>(intOf(s)), kConditionStarting);
    EXPECT_GE(ok - started, 1000u);
  }
  for (const Case &c : cases) {
    EXPECT_TRUE(log_->waitFor(std::string("Target '") + c.title +
                              "' on host 'localhost' status changed from 'Starting' to 'OK', info 'Result :"));
  }
  EXPECT_EQ(log_->count("to 'Failure'"), 0);
  EXPECT_EQ(log_->count("to 'OK', info ' 0x"), 0);
  CTargets::SignalThreadStop(4);
  ASSERT_TRUE(eventually([&] { return stopped(4); }));
}

TEST_F(PerfAquirer, AnotherComputerCannotBeReached) {
  writePerfTarget({.id = 31, .host = "far.invalid", .title = "cpu"}, kCpu);
  writePerfTarget({.id = 32, .role = 1, .host = "far.invalid", .title = "mem"}, kMemory);
  listAquirer(3, {31, 32});
  join();
  CTargets::SignalThreadStart(3, 0);
  EXPECT_TRUE(log_->waitFor("PerfMon Aquirer, PerfOpenV2 3, failed to connect to server, will retry, Error: " +
                            kNoMachineText + "\n"));
  ASSERT_TRUE(eventually([&] { return newest(32) == kConditionUnknown; }));
  EXPECT_TRUE(eventually([&] { return infoText(32) == kUnreachable; })) << infoText(32);
  EXPECT_EQ(infoText(31), kNoMachineText + " Will try...");  // graph targets get nothing per round
  EXPECT_TRUE(log_->waitFor("Target 'mem' on host 'far.invalid' status changed from 'Starting' to 'Failure', info '" +
                            kUnreachable + "'"));
  // The retries before every round are silent.
  usleep(700000);
  EXPECT_TRUE(running(3));
  EXPECT_EQ(log_->count("PerfOpenV2 3, failed to connect"), 1);
}

TEST_F(PerfAquirer, ACounterThatDoesNotExistEndsTheThread) {
  writePerfTarget({.id = 41, .title = "x"}, "\\Processor(_Total)\\No Such Counter");
  listAquirer(4, {41});
  join();
  CTargets::SignalThreadStart(4, 0);
  EXPECT_TRUE(log_->waitFor("PerfMon Aquirer 4, PerfAddCounterV2, " + kNoCounterText + "\n"));
  ASSERT_TRUE(eventually([&] { return stopped(4); }));
  EXPECT_TRUE(log_->waitFor("AquirerProcPref, Exiting PerfMon for Aquirer 4"));

  // At a reload too.
  writePerfTarget({.id = 42, .title = "y"}, kMemory);
  listAquirer(5, {42});
  CTargets::SignalThreadStart(5, 0);
  ASSERT_TRUE(eventually([&] { return infoText(42).rfind("Result :", 0) == 0; }));
  writePerfTarget({.id = 42, .title = "y"}, "\\Memory()\\No Such Counter");
  CTargets::SignalThreadReload(5);
  EXPECT_TRUE(log_->waitFor("AquirerProcPref, Reloading PerfMon for Aquirer 5"));
  EXPECT_TRUE(log_->waitFor("PerfMon Aquirer 5, PerfAddCounterV2, " + kNoCounterText + "\n"));
  ASSERT_TRUE(eventually([&] { return stopped(5); }));
}

}  // namespace
