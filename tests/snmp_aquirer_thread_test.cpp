// The SNMP aquirer's thread in this process against a real snmpd: the
// five-minute summary level filled from the agent's values (the wall clock
// stepped by a test clock), and an object identifier that cannot be
// converted, which fails every round until a reload reads a good one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/aquirer_test_fixture.h"
#include "core/summary_file.h"
#include "tests/snmpd_fixture.h"

namespace {

using kttest::eventually;
using kttest::intOf;
using kttest::writeAquirer;

class SnmpAquirerThread : public kttest::AquirerFixture {
 protected:
  void SetUp() override {
    AquirerFixture::SetUp();
    ktcore::OverrideAquirerKind(1, nullptr);  // the real SNMP kind
  }
  void TearDown() override {
    // Stops the aquirer on the real clock, so its end is waited for.
    for (int32_t id : started_) {
      CTargets::SignalThreadStop(id);
      EXPECT_TRUE(eventually([&] { return stopped(id); }));
    }
    platform::clock::install(nullptr);
    AquirerFixture::TearDown();
  }

  // Writes the SNMP fields that the common test record leaves empty.
  static void setSnmpFields(int32_t targetId, const std::string &community, const std::string &objectId,
                            int32_t timeout = 5000) {
    kttest::reg::Key key = kttest::currentKey();
    std::vector<uint8_t> r(ktcore::target_record::kSize, 0);
    uint32_t size = static_cast<uint32_t>(r.size());
    ASSERT_EQ(key.queryValue("Target" + std::to_string(targetId), nullptr, r.data(), &size), kttest::reg::Status::Success);
    std::fill(r.begin() + ktcore::target_record::kCommunity,
              r.begin() + ktcore::target_record::kCommunity + ktcore::target_record::kTextWidth, 0);
    std::fill(r.begin() + ktcore::target_record::kObjectId,
              r.begin() + ktcore::target_record::kObjectId + ktcore::target_record::kTextWidth, 0);
    kttest::putText(r, ktcore::target_record::kCommunity, community);
    kttest::putText(r, ktcore::target_record::kObjectId, objectId);
    kttest::putLe(r, ktcore::target_record::kTimeout, static_cast<uint32_t>(timeout), 4);
    key.writeBinary("Target" + std::to_string(targetId), r.data(), static_cast<uint32_t>(r.size()));
  }

  void startAquirer(int32_t id) {
    CTargets::SignalThreadStart(id, 0);
    started_.push_back(id);
    ASSERT_TRUE(eventually([&] { return running(id); }));
  }

  // The level's consolidated records, newest first (at most `n`).
  static std::vector<double> summary(int32_t targetId, uint8_t level, int n) {
    SampleValueStruct s{};
    int32_t head = 0;
    summary::SummaryFile *f = CTargets::RRDOpen(targetId, level, s, head);
    std::vector<double> out;
    for (int k = 0; k < n; ++k) {
      uint32_t time;
      if (CTargets::RRDPullValue(f, level, s, time, -1, k, head) != 0 || s.Kind == 0) break;
      double d;
      std::memcpy(&d, s.Value, 8);
      out.push_back(s.Kind & kSampleKindDouble ? d : static_cast<double>(intOf(s)));
    }
    CTargets::RRDClose(f);
    return out;
  }

  kttest::SnmpAgent snmpd_;
  std::vector<int32_t> started_;
  platform::clock::TestClock clock_{5000, 1796860800};
};

TEST_F(SnmpAquirerThread, TheFiveMinuteLevelConsolidatesTheAgentsValues) {
  // Two objects of one agent, asked in one request. The targets' time-out
  // (5 s) leaves room for a loaded machine: a round that runs out stores
  // nothing, and the steps below would then find no value to consolidate.
  snmpd_.setValues({{"1.0", "gauge", "100"}, {"2.0", "gauge", "7"}});
  ASSERT_TRUE(snmpd_.start("public")) << snmpd_.log();
  writeAquirer(21, {{.id = 211, .refresh = 200, .host = snmpd_.address()},
                    {.id = 212, .refresh = 200, .host = snmpd_.address()}});
  setSnmpFields(211, "public", kttest::SnmpAgent::oid("1.0"));
  setSnmpFields(212, "public", kttest::SnmpAgent::oid("2.0"));
  join();
  platform::clock::install(&clock_);
  startAquirer(21);
  // The first round's sample is not stored. Each round asks the agent on
  // the real clock: on a loaded machine some run out of their time-out, so
  // the waits for a value read give a minute.
  ASSERT_TRUE(eventually(
      [&] {
        clock_.advanceMs(200);
        return newest(211) == 100;
      },
      60000));

  // Each step of the test clock ends the wait between rounds; a round
  // follows every step.
  auto stepMinutes = [&](int minutes) {
    for (int m = 0; m < minutes; ++m) {
      int64_t before = globalSlot(CTargets::TargetIDtoSeq(211)).LastRoundTime;
      clock_.advanceMs(60000);
      ASSERT_TRUE(
          eventually([&] { return globalSlot(CTargets::TargetIDtoSeq(211)).LastRoundTime > before; }, 60000));
    }
  };
  stepMinutes(6);
  ASSERT_TRUE(eventually([&] { return !summary(211, 1, 1).empty(); }));
  EXPECT_EQ(summary(211, 1, 1), std::vector<double>{100});

  snmpd_.setValues({{"1.0", "gauge", "400"}, {"2.0", "gauge", "7"}});
  // The wait between rounds runs on the test clock: step it until a round
  // has read the new value.
  ASSERT_TRUE(eventually(
      [&] {
        clock_.advanceMs(200);
        return newest(211) == 400;
      },
      60000));
  stepMinutes(6);
  ASSERT_TRUE(eventually([&] { return summary(211, 1, 2).size() == 2; }));
  std::vector<double> got = summary(211, 1, 2);
  // The second interval began with a few readings of 100 before the change.
  EXPECT_GT(got[0], 100);
  EXPECT_LE(got[0], 400);
  EXPECT_EQ(got[1], 100);
}

TEST_F(SnmpAquirerThread, AnInvalidObjectIdFailsEveryRoundUntilAReloadReadsAGoodOne) {
  snmpd_.setValues({{"2.0", "integer", "5"}});
  ASSERT_TRUE(snmpd_.start("public")) << snmpd_.log();
  writeAquirer(22, {{.id = 221, .role = 1, .refresh = 200, .host = snmpd_.address(), .title = "temp",
                     .warning = 80, .critical = 90}});
  const std::string bad = "1.3.6.1.4.1.8072.9999.9999.two.0";
  setSnmpFields(221, "public", bad);
  join();
  startAquirer(22);
  const std::string on = "Target 'temp' on host '" + snmpd_.address() + "' status changed from ";
  const std::string openText = "Error: Invalid OID; OID:" + bad;
  // The open's error text is the thread's info text from the announcement on.
  EXPECT_TRUE(log_->waitFor(on + "'Stopped' to 'Starting', info '" + openText + "', TargetID {221}"));
  // Every round fails with it: the screen and the log keep saying why.
  EXPECT_TRUE(log_->waitFor(on + "'Starting' to 'Failure', info '" + openText + "', TargetID {221}"));
  EXPECT_EQ(std::string(globalSlot(CTargets::TargetIDtoSeq(221)).InfoText), openText);
  EXPECT_EQ(newest(221), 5);

  setSnmpFields(221, "public", kttest::SnmpAgent::oid("2.0"));
  CTargets::SignalThreadReload(22);
  EXPECT_TRUE(log_->waitFor("AquirerProcSNMP, Reloading SNMP for Aquirer 22"));
  EXPECT_TRUE(log_->waitFor(on + "'Failure' to 'OK', info 'Result :5'"));
  EXPECT_TRUE(eventually(
      [&] { return std::string(globalSlot(CTargets::TargetIDtoSeq(221)).InfoText) == "Result :5"; }));
  EXPECT_EQ(newest(221), 0);
}

}  // namespace
