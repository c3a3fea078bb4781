// The alarm list grid's rows without a window: the four layouts, the cells
// of SNMP, linked, PerfMon and script targets, and the sort order per column
// (texts without case, numbers by value, ties by the second key, direction).
#include "console/panes/alarm_rows.h"

#include <gtest/gtest.h>

#include <cstring>

namespace console::panes {
namespace {

config::TargetRecord target(int32_t id, uint8_t source, const char *host, const char *name) {
  config::TargetRecord r;
  r.TargetId = id;
  r.MasterId = -1;
  r.Role = 1;
  r.SourceType = source;
  r.Workspace = 2;
  r.RefreshRate = 5000;
  r.Timeout = 800;
  r.AlarmOperator = '!';
  r.WarningValue.SetInt32(7);
  SampleValueStruct d{};
  d.SetKind(kSampleKindDouble);
  const double v = 2.5;
  std::memcpy(d.Value, &v, sizeof v);
  r.CriticalValue = d;
  config::SetText(r.Host, host);
  config::SetText(r.Title, name);
  config::SetText(r.ObjectId, ".1.3.6.1.2.1.1.3.0");
  config::SetText(r.CounterPath, "\\Processor(_Total)\\% Processor Time");
  config::SetText(r.ScriptFile, "check.sh");
  config::SetText(r.ScriptLanguage, "sh");
  r.ScriptOutput = 2;
  config::SetText(r.ScriptArgs[0], "a");
  config::SetText(r.RemoteHost, "agent-1");
  return r;
}

TargetStateInfo state(const char *status, int code, const char *info = "up\t3 days") {
  TargetStateInfo s;
  s.StatusText = status;
  s.StatusColor = 0x0000FF;
  s.StatusCode = code;
  s.AgeText = "5 Secs";
  s.AlarmWord = 3;
  s.AlarmTimeText = "10:00:00 12/13/2026";
  s.Info = info;
  return s;
}

WorkspaceNames workspaces() { return WorkspaceNames{{"Lab", "Branch"}, {2, 5}}; }

std::vector<std::string> texts(const AlarmRow &row) {
  std::vector<std::string> out{row.First};
  for (const AlarmCell &c : row.Cells) out.push_back(c.Text);
  return out;
}

TEST(AlarmRows, TheFourLayouts) {
  struct Case {
    bool flat, full;
    size_t columns;
    const char *first, *second, *last;
    int idColumn;
  } cases[] = {
      {false, true, 19, "Name", "Status", "Target ID", 17},
      {false, false, 8, "Name", "Status", "Target ID", 6},
      {true, true, 20, "Host", "Name", "Target ID", 18},
      {true, false, 9, "Host", "Name", "Target ID", 7},
  };
  for (const Case &c : cases) {
    const std::vector<AlarmColumn> cols = AlarmColumns(c.flat, c.full);
    ASSERT_EQ(cols.size(), c.columns);
    EXPECT_STREQ(cols[0].Title, c.first);
    EXPECT_STREQ(cols[1].Title, c.second);
    EXPECT_STREQ(cols.back().Title, c.last);
    EXPECT_EQ(AlarmTargetIdColumn(c.flat, c.full), c.idColumn);
    // The Target ID cell is the last sub-item of a row of that layout.
    const AlarmRow row = BuildAlarmRow(target(9, 1, "h", "n"), nullptr, state("OK", 1), "h", c.flat, c.full, workspaces());
    EXPECT_EQ(static_cast<int>(row.Cells.size()) - 1, c.idColumn);
    EXPECT_EQ(row.Cells.back().Text, "9");
  }
  EXPECT_EQ(AlarmColumns(false, false)[5].Width, 280);
  EXPECT_EQ(AlarmColumns(true, true)[1].Width, 50);
}

TEST(AlarmRows, CellsOfEachKindOfTarget) {
  // SNMP in the tree, full layout.
  AlarmRow row = BuildAlarmRow(target(4, config::kSourceSnmp, "10.0.0.1", "cpu"), nullptr, state("Critical", 3),
                               "router", false, true, workspaces());
  EXPECT_EQ(texts(row), (std::vector<std::string>{"cpu", "Critical", "5 Secs", "3", "10:00:00 12/13/2026",
                                                  "up;3 days", "Lab", "Disabled", "SNMP", ".1.3.6.1.2.1.1.3.0",
                                                  "n/a", "<>", "7", "2.5", "5000 ms", "800 ms", "test", "test", "4"}));
  EXPECT_EQ(row.Image, 3);
  EXPECT_EQ(row.Cells[0].Colour, 0x0000FFu);
  EXPECT_EQ(row.Cells[1].Colour, kGreyCell);
  EXPECT_EQ(row.Cells[5].Kind, kEditDropDown);
  ASSERT_NE(row.Cells[5].Choices, nullptr);
  EXPECT_EQ(*row.Cells[5].Choices, (std::vector<std::string>{"Lab", "Branch"}));
  EXPECT_EQ(row.Cells[6].Kind, kEditCheck);
  EXPECT_EQ(row.Cells[8].Kind, kEditBrowse);
  EXPECT_EQ(row.Cells[9].Colour, kGreyCell);  // Remote Host: n/a
  EXPECT_EQ(row.Cells[13].Kind, kEditSpin);
  EXPECT_EQ(row.Cells[15].Kind, kEditCheckCombo);

  // A linked target shows its master's rate and time-out in grey, without a spin.
  config::TargetRecord linked = target(6, config::kSourceSnmp, "10.0.0.1", "mem");
  linked.MasterId = 4;
  config::TargetRecord master = target(4, config::kSourceSnmp, "10.0.0.1", "cpu");
  master.RefreshRate = 60000;
  master.Timeout = 3000;
  row = BuildAlarmRow(linked, &master, state("OK", 1), "router", false, true, workspaces());
  EXPECT_EQ(row.Cells[13].Text, "60000 ms");
  EXPECT_EQ(row.Cells[13].Colour, kGreyCell);
  EXPECT_EQ(row.Cells[13].Kind, kEditNone);
  EXPECT_EQ(row.Cells[14].Text, "3000 ms");

  // PerfMon: no time-out; the flat list starts with the host.
  row = BuildAlarmRow(target(7, config::kSourcePerfMon, "srv", "proc"), nullptr, state("Pending", 5), "srv.lab",
                      true, true, workspaces());
  EXPECT_EQ(row.First, "srv.lab");
  EXPECT_EQ(row.Cells[0].Text, "proc");
  EXPECT_EQ(row.Cells[1 + 8].Text, "\\Processor(_Total)\\% Processor Time");
  EXPECT_EQ(row.Cells[1 + 14].Text, "n/a");
  EXPECT_EQ(row.Cells[1 + 14].Colour, kGreyCell);

  // Script-Remote: the script text and an editable remote host; an unknown workspace.
  config::TargetRecord script = target(8, config::kSourceScriptRemote, "srv", "job");
  script.Workspace = 77;
  row = BuildAlarmRow(script, nullptr, state("Warning", 2, nullptr), "srv", false, true, workspaces());
  EXPECT_EQ(row.Cells[8].Text, "{File}check.sh {Lang}sh {out}2{in:0}a{in:1}{in:2}{in:3}{in:4}{in:5}");
  EXPECT_EQ(row.Cells[9].Text, "agent-1");
  EXPECT_EQ(row.Cells[9].Colour, kNoCellColor);
  EXPECT_EQ(row.Cells[4].Text, "");
  EXPECT_EQ(row.Cells[5].Text, "<Unknown>");
  // The summary: the workspace in grey, then the id.
  row = BuildAlarmRow(script, nullptr, state("Warning", 2), "srv", false, false, workspaces());
  EXPECT_EQ(row.Cells.size(), 7u);
  EXPECT_EQ(row.Cells[5].Colour, kGreyCell);

  EXPECT_EQ(FormatThresholdValue(SampleValueStruct{}), "<type unknown>");
}

TEST(AlarmRows, SortOrderPerColumn) {
  // Four targets: names, hosts, states, ids and rates chosen so that each
  // column orders them differently; "b" and "B" tie on the name.
  std::vector<config::TargetRecord> records = {
      target(10, config::kSourceSnmp, "beta", "b"), target(2, config::kSourceScript, "Alpha", "B"),
      target(33, config::kSourcePerfMon, "alpha", "a"), target(4, config::kSourceSnmp, "gamma", "c")};
  records[0].RefreshRate = 900;
  records[1].RefreshRate = 10000;
  records[2].RefreshRate = 100;
  records[3].RefreshRate = 2000;
  const TargetStateInfo states[] = {state("Warning", 2), state("Critical", 3), state("OK", 1), state("critical", 3)};
  auto order = [&](int column, bool ascending) {
    std::vector<AlarmSortEntry> entries;
    for (size_t i = 0; i < records.size(); ++i) {
      AlarmSortEntry e = AlarmSortKey(column, true, records[i], states[i], std::string(config::TextOf(records[i].Host)),
                                      workspaces());
      e.Index = static_cast<int32_t>(i);
      entries.push_back(e);
    }
    SortAlarmEntries(entries, AlarmSortNumeric(column, true), ascending);
    std::vector<int32_t> ids;
    for (const AlarmSortEntry &e : entries) ids.push_back(records[static_cast<size_t>(e.Index)].TargetId);
    return ids;
  };
  struct Case {
    int column;
    bool ascending;
    std::vector<int32_t> ids;
  } cases[] = {
      {0, true, {33, 2, 10, 4}},    // host without case, ties by name: alpha/a, Alpha/B
      {0, false, {4, 10, 2, 33}},
      {1, true, {33, 2, 10, 4}},    // name, ties ("B", "b") by host: Alpha before beta
      {2, true, {2, 4, 33, 10}},    // status text: Critical = critical, then by name (B < c)
      {15, true, {33, 10, 4, 2}},   // refresh rate as numbers: 100 < 900 < 2000 < 10000
      {19, true, {2, 4, 10, 33}},   // target id as numbers: 2 before 10
      {19, false, {33, 10, 4, 2}},
      {9, true, {33, 2, 10, 4}},    // type: PerfMon, Script, SNMP (by name: b, c)
      {-1, true, {33, 10, 2, 4}},   // no sort column: by name, ties in table order
  };
  for (const Case &c : cases) EXPECT_EQ(order(c.column, c.ascending), c.ids) << c.column << " " << c.ascending;
}

}  // namespace
}  // namespace console::panes
