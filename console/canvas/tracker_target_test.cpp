#include "console/canvas/tracker_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/config/app_settings.h"
#include "console/config/aquirer_lists.h"
#include "console/config/config_test_fixture.h"
#include "console/config/target_table.h"
#include "console/render/workspace_fixture.h"

namespace {

using canvas::ParameterRow;
using canvas::TrackerFinish;

TEST(TrackerType, TypeTextsNameTheModuleOrAScriptAndItsFolder) {
  struct Case {
    const char *text;
    bool module;
    const char *folder, *file;
  } cases[] = {
      {"Module", true, "", ""},
      {"MODULE", true, "", ""},
      {"Script: GPSpos.sh (Shell)", false, "Shell", "GPSpos.sh"},
      {"Script: GPS (x) y.js (JScript)", false, "JScript", "GPS (x) y.js"},
      {"Script: GPSfile", false, "", "GPSfile"},
  };
  for (const Case &c : cases) {
    const canvas::TrackerSource s = canvas::ParseTrackerType(c.text);
    EXPECT_EQ(s.Module, c.module) << c.text;
    EXPECT_EQ(s.Folder, c.folder) << c.text;
    EXPECT_EQ(s.File, c.file) << c.text;
  }
  EXPECT_EQ(canvas::TrackerScriptPath("/h/", canvas::ParseTrackerType("Script: GPSa.js (JScript)")),
            "/h/ScriptsTargets/JScript/GPSa.js");
}

TEST(TrackerType, AgentKindDecidesTheOfferedTypes) {
  const std::vector<std::string> scripts = {"GPSa.js (JScript)", "GPSb.sh (Shell)"};
  const std::vector<std::string> both = {"Module", "Script: GPSa.js (JScript)", "Script: GPSb.sh (Shell)"};
  EXPECT_EQ(canvas::TrackerTypeEntries(0, scripts), both);
  EXPECT_EQ(canvas::TrackerTypeEntries(3, scripts), both);
  EXPECT_EQ(canvas::TrackerTypeEntries(2, scripts), std::vector<std::string>{"Module"});
  EXPECT_EQ(canvas::TrackerTypeEntries(1, scripts), (std::vector<std::string>{both[1], both[2]}));
  EXPECT_TRUE(canvas::TrackerTypeEntries(4, scripts).empty());
}

TEST(TrackerParameters, RowsFromParameterLines) {
  const std::vector<std::string> lines = {"Port*[80,443] 443", "<Host>", "Name[*,a,b] x", "Count 5", "Mode[a,b]"};
  const std::vector<ParameterRow> rows = canvas::BuildParameterRows(lines, nullptr);
  ASSERT_EQ(rows.size(), 4u);
  // A required list: no empty item, the default selected.
  EXPECT_EQ(rows[0].Line, 0);
  EXPECT_EQ(rows[0].Label, "Port*");
  EXPECT_TRUE(rows[0].Combo);
  EXPECT_FALSE(rows[0].Editable);
  EXPECT_EQ(rows[0].Items, (std::vector<std::string>{"80", "443"}));
  EXPECT_EQ(rows[0].Selected, 1);
  // "*" among the options: typed text allowed; an empty first item; the
  // default is no item, so nothing is selected.
  EXPECT_EQ(rows[1].Line, 2);
  EXPECT_TRUE(rows[1].Editable);
  EXPECT_EQ(rows[1].Items, (std::vector<std::string>{"", "a", "b"}));
  EXPECT_EQ(rows[1].Selected, -1);
  // No options: an edit holding the text after the character past "]"
  // (without brackets the whole line is the label).
  EXPECT_FALSE(rows[2].Combo);
  EXPECT_EQ(rows[2].Label, "Count 5");
  EXPECT_EQ(rows[2].Text, "");
  EXPECT_EQ(rows[3].Selected, 0);  // no default: the empty item

  // Editing: the stored arguments in row order ("<Host>" has no row).
  const std::vector<std::string> args = {"44", "x", "7", "b", "", ""};
  const std::vector<ParameterRow> edit = canvas::BuildParameterRows(lines, &args);
  EXPECT_EQ(edit[0].Selected, 1);   // the first item beginning with "44"
  EXPECT_EQ(edit[1].Selected, -1);  // the default is not looked at
  EXPECT_EQ(edit[2].Text, "7");
  EXPECT_EQ(edit[3].Selected, 2);
}

TEST(TrackerParameters, RowPlaces) {
  // Three rows in a page 300 high with 20-pixel inputs: rows 30 high whose
  // block starts at (300 - 1.5 x 3 x 30) / 2 = 82.5.
  const int ys[] = {82, 112, 142};
  for (int j = 0; j < 3; ++j) {
    const canvas::RowPlace p = canvas::PlaceParameterRow(j, 3, 20, 400, 300, 70, 14);
    EXPECT_EQ(p.Input, (config::ElementRect{60 + 70 + 12, ys[j], 340, ys[j] + 20})) << j;
    EXPECT_EQ(p.Label, (config::ElementRect{60, ys[j] + 3, 130, ys[j] + 20})) << j;
  }
  // Rows that do not fit 1.5 times their height share the page from the top.
  const canvas::RowPlace crowded = canvas::PlaceParameterRow(2, 10, 24, 400, 300, 70, 24);
  EXPECT_EQ(crowded.Input.Top, 60);
  EXPECT_EQ(crowded.Label.Top, 60);
}

class TrackerFinishTest : public config::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    device_ = canvas::testing::AddElement(
        model_, canvas::testing::Device(4, {100, 100, 140, 130}, 1, true, "", "10.1.1.5", {}));
    input_.Workspace = 4;
    input_.Source.Module = true;
    input_.HomePath = "/home/x/";
    input_.Timeout = 3000;
    input_.RefreshRate = 2000;
    input_.Host = "10.1.1.5";
    input_.RemoteHost = "agent-7";
    input_.Values = {"a", "b", "c", "d", "e", "f", "seventh"};
    input_.HistorySize = 360;
  }
  config::ConsoleModel model_;
  int32_t device_ = -1;
  canvas::TrackerRecordInput input_;
};

TEST_F(TrackerFinishTest, AddingBindsTheDeviceAndEditingKeepsTheTarget) {
  std::vector<int32_t> changed, refilled;
  canvas::TrackerFinishHooks hooks{[&](int32_t id) { changed.push_back(id); },
                                   [&](int32_t ws) { refilled.push_back(ws); }};
  ASSERT_EQ(canvas::FinishTrackerWizard(model_, device_, input_, hooks), TrackerFinish::Added);
  const config::TrackerBinding *binding = model_.Elements.Slot(device_)->Tracker.get();
  ASSERT_NE(binding, nullptr);
  const int32_t id = binding->TrackerTargetId;
  EXPECT_EQ(binding->SequenceId, -1);
  EXPECT_EQ(binding->LastPosition.Kind, kSampleKindNoValue);
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(model_.Targets, id, index));
  const config::TargetRecord first = model_.Targets.Records[static_cast<size_t>(index)];
  EXPECT_EQ(config::TextOf(first.ScriptArgs[5]), "f");  // a seventh value is dropped
  int32_t remembered = 0;
  config::ReadSettingDword("WizCoordTimeOut", remembered);
  EXPECT_EQ(remembered, 3000);
  EXPECT_EQ(changed, std::vector<int32_t>{id});
  EXPECT_EQ(refilled, std::vector<int32_t>{4});

  // The second run edits the same target on the same aquirer.
  input_.Values = {"z"};
  input_.RefreshRate = 9000;
  ASSERT_EQ(canvas::FinishTrackerWizard(model_, device_, input_, hooks), TrackerFinish::Edited);
  EXPECT_EQ(model_.Elements.Slot(device_)->Tracker->TrackerTargetId, id);
  config::TargetRecord stored;
  config::ReadTargetRecord(id, stored);
  EXPECT_EQ(stored.AquirerId, first.AquirerId);
  EXPECT_EQ(stored.RefreshRate, 9000);
  EXPECT_EQ(config::TextOf(stored.ScriptArgs[0]), "z");
  EXPECT_EQ(config::TextOf(stored.ScriptArgs[1]), "");
  EXPECT_EQ(model_.Targets.Records[static_cast<size_t>(index)].RefreshRate, 9000);
  std::vector<int32_t> listed;
  ASSERT_EQ(config::ReadThreadTargetIds(first.AquirerId, listed, 1), 0);
  EXPECT_EQ(listed, std::vector<int32_t>{id});
}

TEST_F(TrackerFinishTest, NothingIsWrittenWhenTheFinishCannotStore) {
  // Texts beyond their stored fields are refused, not cut.
  canvas::TrackerRecordInput longValue = input_;
  longValue.Values[2] = std::string(255, 'v');
  EXPECT_EQ(canvas::FinishTrackerWizard(model_, device_, longValue, {}), TrackerFinish::TooLong);
  canvas::TrackerRecordInput longPath = input_;
  longPath.Source = canvas::ParseTrackerType("Script: GPS" + std::string(240, 'p') + ".sh (Shell)");
  EXPECT_EQ(canvas::FinishTrackerWizard(model_, device_, longPath, {}), TrackerFinish::TooLong);
  // No aquirer id left.
  fake.maxThreads = 0;
  EXPECT_EQ(canvas::FinishTrackerWizard(model_, device_, input_, {}), TrackerFinish::NoAquirerId);
  EXPECT_FALSE(Exists("Target0"));
  EXPECT_EQ(model_.Elements.Slot(device_)->Tracker, nullptr);
  // An edited tracker whose target has gone.
  fake.maxThreads = 1003;
  model_.Elements.Slot(device_)->Tracker = std::make_unique<config::TrackerBinding>();
  model_.Elements.Slot(device_)->Tracker->TrackerTargetId = 12;
  EXPECT_EQ(canvas::FinishTrackerWizard(model_, device_, input_, {}), TrackerFinish::TargetGone);
  EXPECT_FALSE(Exists("Target12"));
  EXPECT_EQ(canvas::FinishTrackerWizard(model_, 99, input_, {}), TrackerFinish::NoDevice);
}

}  // namespace
