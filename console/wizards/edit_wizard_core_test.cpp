// The type change wizard's finish over the real store: the rewritten target
// under a new id with its new source type, the action list carried, the old
// aquirer emptied (and stopped) or handed on, the requests in order; the
// finish that writes nothing when the target is gone or no aquirer is free;
// the counter path split and the bounded texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/config/aquirer_lists.h"
#include "console/config/front_end_actions.h"
#include "console/config/target_record.h"
#include "console/wizards/edit_wizard_core.h"
#include "console/wizards/edit_wizard_test_fixture.h"

namespace console {
namespace {

using config::testing::Recorded;
using wizards::testing::le32;
using wizards::testing::textAt;

struct Sink : EditWizardSink {
  void ThreadStart(int32_t a) override { log.push_back("start " + std::to_string(a)); }
  void ThreadRestart(int32_t a) override { log.push_back("restart " + std::to_string(a)); }
  void ItemDirty(int32_t t) override { log.push_back("dirty " + std::to_string(t)); }
  void TargetTypeChanged(int32_t o, int32_t n) override {
    log.push_back("changed " + std::to_string(o) + " -> " + std::to_string(n));
  }
  void Error(const std::string &text) override { log.push_back("error " + text); }
  std::vector<std::string> log;
};

class EditWizardFinishTest : public wizards::testing::EditWizardStoreTest {
 protected:
  // Target `id` of `aquirer` (master `master`, -1 for the master) with one
  // back-end and one front-end action.
  void put(int32_t id, int32_t aquirer, int32_t master, uint8_t source, const char *host) {
    config::TargetRecord r;
    r.MasterId = master;
    r.AquirerId = aquirer;
    r.SourceType = source;
    r.GraphId = -1;
    r.RefreshRate = 60000;
    config::SetText(r.Host, host);
    config::SetText(r.Community, "public");
    config::SetText(r.Title, "Load " + std::to_string(id));
    r.Actions = {{4, config::kActionBackEnd, 1}, {2, config::kActionFrontEnd, 0}};
    ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
  }
  void load() { EditWizardStoreTest::load(table); }
  config::TargetTable table;
  Sink sink;
};

TEST_F(EditWizardFinishTest, RewritesTheTargetUnderANewIdForEachSourceType) {
  struct Case {
    const char *name;
    uint8_t from;
    int32_t index;     // the wizard's source index
    uint8_t written;   // the record's source type after the change
  };
  const Case cases[] = {{"SNMP to PerfMon", config::kSourceSnmp, kEditPerfMon, config::kSourcePerfMon},
                        {"PerfMon to SNMP", config::kSourcePerfMon, kEditSnmp, config::kSourceSnmp},
                        {"SNMP to Script", config::kSourceSnmp, kEditScript, config::kSourceScript},
                        {"Script to Script-Remote", config::kSourceScript, kEditScriptRemote,
                         config::kSourceScriptRemote},
                        {"Script-Remote to SNMP", config::kSourceScriptRemote, kEditSnmp, config::kSourceSnmp},
                        {"Module-Remote keeps its type", config::kSourceModuleRemote, kEditModuleRemote,
                         config::kSourceModuleRemote}};
  int32_t id = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The only target of aquirer 7: the aquirer goes when it leaves.
    put(id, 7, -1, c.from, "10.0.0.1");
    load();
    EditWizardState s;
    PrefillEditWizardState(table, id, s);
    EXPECT_EQ(s.TargetId, id);
    s.NewSourceIndex = c.index;
    s.ChosenAquirer = -1;
    s.SetHost("10.0.0.9");
    s.SetCommunity("lab");
    s.SetObjectId(".1.3.6.1.2.1.1.3.0");
    s.PerfObject = "Processor";
    s.PerfInstance = "_Total";
    s.PerfCounter = "% Processor Time";
    s.SetScriptFile("{HomePath}ScriptsTargets/JScript/load.js");
    s.SetScriptLanguage("JScript");
    s.SetInArgument(0, "<host>");
    s.ReturnedArgument = 2;
    sink.log.clear();
    const int32_t newId = EditWizardFinish(table, s, sink);
    ASSERT_GE(newId, 0);
    EXPECT_NE(newId, id);
    // The new record, byte by byte at its offsets.
    const std::vector<uint8_t> b = Raw("Target" + std::to_string(newId));
    ASSERT_EQ(b.size(), 3384u);
    EXPECT_EQ(le32(b, 0), -1);                                // master: a new aquirer's master
    EXPECT_EQ(le32(b, 4), newId);
    EXPECT_EQ(b[14], c.written);                              // source type
    EXPECT_EQ(textAt(b, 52, 255), "10.0.0.9");                // host
    // Only the fields of the kind it now is (a module keeps all it had):
    // nothing the wizard held for another kind is carried into the record.
    const bool all = c.written > config::kSourceScriptRemote;
    const bool snmp = all || c.written == config::kSourceSnmp;
    const bool script = all || c.written == config::kSourceScript || c.written == config::kSourceScriptRemote;
    const bool perf = all || c.written == config::kSourcePerfMon;
    EXPECT_EQ(textAt(b, 562, 255), snmp ? "lab" : "");                 // community
    EXPECT_EQ(textAt(b, 817, 255), snmp ? ".1.3.6.1.2.1.1.3.0" : "");  // OID
    EXPECT_EQ(textAt(b, 1088, 260), script ? "{HomePath}ScriptsTargets/JScript/load.js" : "");
    EXPECT_EQ(textAt(b, 1348, 20), script ? "JScript" : "");
    EXPECT_EQ(textAt(b, 1368, 255), script ? "<host>" : "");
    EXPECT_EQ(le32(b, 2900), script ? 2 : 0);                            // returned argument
    EXPECT_EQ(textAt(b, 2904, 256), perf ? "\\Processor(_Total)\\% Processor Time" : "\\()\\");
    EXPECT_EQ(le32(b, 3208), -1);                             // graph id kept
    EXPECT_EQ(textAt(b, 3217, 151), "Load " + std::to_string(id));  // title kept
    EXPECT_EQ(le32(b, 3372), 2);                              // action count
    // The actions carried under the new id, as stored bytes.
    EXPECT_EQ(Raw("Target" + std::to_string(newId) + "Notifications"),
              (std::vector<uint8_t>{4, 0, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    // A new aquirer of its own; aquirer 7 emptied and gone, stopped.
    const int32_t aquirer = le32(b, 3204);
    EXPECT_NE(aquirer, 7);
    EXPECT_EQ(threads(), std::vector<int32_t>{aquirer});
    EXPECT_EQ(Raw("Thread" + std::to_string(aquirer) + "TargetIDs"), Ids({newId}));
    int32_t index = -1;
    EXPECT_FALSE(config::TargetIdToIndex(table, id, index));
    ASSERT_TRUE(config::TargetIdToIndex(table, newId, index));
    EXPECT_EQ(table.Records[size_t(index)].Actions.size(), 2u);
    // Requests: the old aquirer stopped, the old target deleted, then the
    // new aquirer started, the view told, the new target announced.
    EXPECT_EQ(fake.log, (std::vector<Recorded>{{"stop", 7, 0}, {"dirty", id, 1}, {"dirty", newId, 0}}));
    EXPECT_EQ(sink.log, (std::vector<std::string>{"start " + std::to_string(aquirer),
                                                  "changed " + std::to_string(id) + " -> " + std::to_string(newId),
                                                  "dirty " + std::to_string(newId)}));
    // Next case on a clean aquirer list.
    config::RemoveTargetFromThread(table, newId, true);
    id += 10;
  }
}

TEST_F(EditWizardFinishTest, AMasterLeavingHandsItsAquirerOnAndASecondaryJoinsAnExistingAquirer) {
  put(1, 3, -1, config::kSourceSnmp, "10.0.0.1");
  put(2, 3, 1, config::kSourceSnmp, "10.0.0.1");
  put(5, 8, -1, config::kSourcePerfMon, "10.0.0.2");
  load();
  // The master of aquirer 3 joins aquirer 8 (re-use): 2 becomes 3's master.
  EditWizardState s;
  PrefillEditWizardState(table, 1, s);
  s.NewSourceIndex = kEditPerfMon;
  s.ChosenAquirer = 8;
  const int32_t newId = EditWizardFinish(table, s, sink);
  ASSERT_GE(newId, 0);
  const std::vector<uint8_t> b = Raw("Target" + std::to_string(newId));
  EXPECT_EQ(le32(b, 0), 5);      // master: aquirer 8's master
  EXPECT_EQ(le32(b, 3204), 8);
  EXPECT_EQ(Raw("Thread8TargetIDs"), Ids({5, newId}));
  EXPECT_EQ(Raw("Thread3TargetIDs"), Ids({2}));
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(table, 2, index));
  EXPECT_EQ(table.Records[size_t(index)].MasterId, -1);
  EXPECT_EQ(sink.log.front(), "restart 8");
  // The old aquirer keeps running with its new master: restarted, not stopped.
  EXPECT_NE(std::find(fake.log.begin(), fake.log.end(), Recorded{"restart", 3, 0}), fake.log.end());
  EXPECT_EQ(std::find(fake.log.begin(), fake.log.end(), Recorded{"stop", 3, 0}), fake.log.end());
  // A secondary's prefill takes its master's aquirer and community.
  EditWizardState t;
  put(6, 8, 5, config::kSourcePerfMon, "10.0.0.2");
  load();
  PrefillEditWizardState(table, 6, t);
  EXPECT_EQ(t.ChosenAquirer, 8);
  EXPECT_EQ(t.Community, "public");
}

TEST_F(EditWizardFinishTest, NothingIsWrittenForAGoneTargetOrWithoutAFreeAquirer) {
  put(1, 3, -1, config::kSourceSnmp, "10.0.0.1");
  load();
  const std::vector<uint8_t> before = Raw("ThreadIDs");
  EditWizardState s;
  PrefillEditWizardState(table, 99, s);
  EXPECT_EQ(s.TargetId, -1);
  EXPECT_EQ(EditWizardFinish(table, s, sink), -1);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"error Could not update data, AquirerID==-1"}));
  // No aquirer id is free: an error, nothing written or signalled.
  fake.maxThreads = 0;
  sink.log.clear();
  PrefillEditWizardState(table, 1, s);
  s.NewSourceIndex = kEditScript;
  s.ChosenAquirer = -1;
  EXPECT_EQ(EditWizardFinish(table, s, sink), -1);
  ASSERT_EQ(sink.log.size(), 1u);
  EXPECT_EQ(sink.log[0].substr(0, 6), "error ");
  EXPECT_EQ(Raw("ThreadIDs"), before);
  EXPECT_EQ(Raw("Thread3TargetIDs"), Ids({1}));
  EXPECT_FALSE(Exists("Target2"));
  EXPECT_TRUE(fake.log.empty());
}

TEST(EditWizardStateTest, CounterPathSplitAndBoundedTexts) {
  struct Case {
    const char *path;
    const char *object, *instance, *counter;
  };
  // Parts not found keep the previous run's values ("old").
  const Case cases[] = {{"\\Processor(_Total)\\% Processor Time", "Processor", "_Total", "% Processor Time"},
                        {"\\Memory()\\Available Bytes", "Memory", "", "Available Bytes"},
                        {"\\Memory\\Available Bytes", "old", "old", "Available Bytes"},
                        {"", "old", "old", "old"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EditWizardState s;
    s.PerfObject = s.PerfInstance = s.PerfCounter = "old";
    SplitCounterPath(c.path, s);
    EXPECT_EQ(s.PerfObject, c.object);
    EXPECT_EQ(s.PerfInstance, c.instance);
    EXPECT_EQ(s.PerfCounter, c.counter);
  }
  EditWizardState s;
  s.PerfObject = "Memory";
  s.PerfCounter = "Available Bytes";
  EXPECT_EQ(JoinCounterPath(s), "\\Memory()\\Available Bytes");
  // Texts at the field width, one over and far over; no UTF-8 character cut.
  s.SetHost(std::string(254, 'h'));
  EXPECT_EQ(s.Host.size(), 254u);
  s.SetHost(std::string(255, 'h'));
  EXPECT_EQ(s.Host.size(), 254u);
  s.SetScriptFile(std::string(400, 'f'));
  EXPECT_EQ(s.ScriptFile.size(), 259u);
  s.SetScriptLanguage(std::string(18, 'l') + "\xC3\xA9");  // 20 bytes: the 2-byte character does not fit
  EXPECT_EQ(s.ScriptLanguage, std::string(18, 'l'));
  EXPECT_EQ(EditWizardSourceType(kEditSnmp), 1);
  EXPECT_EQ(EditWizardSourceType(kEditPerfMon), 0);
  EXPECT_EQ(EditWizardSourceType(kEditModuleRemote), -1);
  EXPECT_EQ(EditWizardIndexOfText("Script-Remote"), 3);
  EXPECT_EQ(EditWizardIndexOfText("snmp"), -1);
}

TEST(EditWizardStateTest, TheScriptRecordTakesTheStateInBoundedFields) {
  EditWizardState st;
  st.ScriptFile = std::string(300, 'f');                 // longer than the record's 259
  st.ScriptLanguage = "PerlScript.Encoded.Extended.Name"; // 32 > 19
  st.ReturnedArgument = 3;
  st.InArguments = {"a", std::string(254, 'b'), std::string(300, 'c'), "", "", "\xC3\xA9"};
  st.InArguments[4] = std::string(253, 'd') + "\xC3\xA9";  // a two-byte character across the end
  st.ChosenAquirer = 12;
  st.Host = "10.0.0.1";
  st.RemoteHost = std::string(400, 'r');
  const ScriptSelection s = MakeScriptSelection(st);
  EXPECT_EQ(FieldText(s.ScriptFile), std::string(259, 'f'));
  EXPECT_EQ(FieldText(s.ScriptLanguage), "PerlScript.Encoded.");
  EXPECT_EQ(s.ReturnedArgument, 3);
  EXPECT_EQ(FieldText(s.InArguments[0]), "a");
  EXPECT_EQ(FieldText(s.InArguments[1]), std::string(254, 'b'));
  EXPECT_EQ(FieldText(s.InArguments[2]), std::string(254, 'c'));
  EXPECT_EQ(FieldText(s.InArguments[4]), std::string(253, 'd'));  // not half a character
  EXPECT_EQ(FieldText(s.InArguments[5]), "\xC3\xA9");
  EXPECT_EQ(s.Aquirer, 12);
  EXPECT_EQ(FieldText(s.Host), "10.0.0.1");
  EXPECT_EQ(FieldText(s.RemoteHost), std::string(254, 'r'));
  // Each text ends inside its field; the rest of the field is zero.
  EXPECT_EQ(s.ScriptFile[259], 0);
  EXPECT_EQ(s.InArguments[4][253], 0);
  EXPECT_EQ(s.InArguments[4][254], 0);
  // The descriptor of the record.
  EXPECT_EQ(ScriptDescriptorOf(MakeScriptSelection([] {
              EditWizardState t;
              t.ScriptFile = "f";
              t.ScriptLanguage = "VBScript";
              t.ReturnedArgument = 2;
              t.InArguments = {"a", "b", "", "", "", ""};
              return t;
            }())),
            "{File}f {Lang}VBScript {out}2 {in:0}a {in:1}b {in:2} {in:3} {in:4} {in:5}");
}

}  // namespace
}  // namespace console
