// The fixture definition of the property page tests, written to the real
// store and read back: aquirer 1 runs a primary SNMP graph target (10), its
// secondary (11) and two alarm targets of the device (20 SNMP with two
// actions, 21 script); graph 0 "Traffic" draws 10 and 11.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "console/config/aquirer_lists.h"
#include "console/config/config_test_fixture.h"
#include "console/config/target_table.h"
#include "console/grids/properties/property_pages.h"

namespace console::properties::testing {

using config::TargetRecord;

template <size_t N>
void Put(std::array<char, N> &field, const std::string &text) {
  std::memset(field.data(), 0, N);
  std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}
template <size_t N>
void Put(config::SparseText<N> &field, const std::string &text) {
  config::SetText(field, text);
}

class PropertyPagesTest : public config::testing::StoreTest {
 protected:
  void Store(const TargetRecord &r) {
    const auto bytes = config::SerializeTargetRecord(r);
    Current().writeBinary(config::ValueName("Target", r.TargetId), bytes.data(),
                          static_cast<uint32_t>(bytes.size()));
  }
  void SetUp() override {
    StoreTest::SetUp();
    TargetRecord p;
    p.TargetId = 10;
    p.MasterId = -1;
    p.SourceType = config::kSourceSnmp;
    p.ValueKind = kSampleKindUInt64;
    p.Consolidation = 1;
    p.RefreshRate = 5000;
    p.Timeout = 2000;
    p.HistorySize = 300;
    p.Multiplier = 1.5;
    p.LineColor = 0x0000FF;
    p.MarkType = 1;
    p.GraphId = 0;
    Put(p.Title, "ifInOctets");
    Put(p.Host, "127.0.0.1");
    Put(p.Community, "s3cret");
    Put(p.ObjectId, "1.3.6.1.2.1.2.2.1.10.1");
    TargetRecord s = p;
    s.TargetId = 11;
    s.MasterId = 10;
    s.RefreshRate = 9;
    s.Timeout = 9;
    Put(s.Title, "ifOutOctets");
    Put(s.Community, "other");
    TargetRecord a = p;
    a.TargetId = 20;
    a.Role = 1;
    a.GraphId = -1;
    a.AlarmOperator = '!';
    a.WarningValue.SetKind(kSampleKindDouble);
    const double warn = 2.5;
    std::memcpy(a.WarningValue.Value, &warn, 8);
    a.CriticalValue.SetInt32(7);
    Put(a.Title, "ping");
    TargetRecord b;
    b.TargetId = 21;
    b.MasterId = -1;
    b.Role = 1;
    b.GraphId = -1;
    b.SourceType = config::kSourceScript;
    b.ValueKind = kSampleKindDouble;
    b.RefreshRate = 60000;
    b.Timeout = 10000;
    b.HostTest = 1;
    b.AlarmOperator = '>';
    b.ValueMask = 3;
    Put(b.Title, "disk");
    Put(b.Host, "127.0.0.1");
    Put(b.ScriptFile, "a.vbs");
    Put(b.ScriptLanguage, "VBScript");
    b.ScriptOutput = 2;
    Put(b.ScriptArgs[0], "x");
    Put(b.ScriptArgs[1], "y");
    // Target 30 tracks the device's position.
    TargetRecord t = p;
    t.TargetId = 30;
    t.Role = 2;
    t.GraphId = -1;
    t.RefreshRate = 30000;
    Put(t.Title, "where");
    PutList("NumberThreads", "ThreadIDs", {1});
    PutList(config::ValueName("Thread", 1, "NumTargets"), config::ValueName("Thread", 1, "TargetIDs"),
            {10, 11, 20, 21, 30});
    for (const TargetRecord &r : {p, s, a, b, t}) Store(r);
    config::LoadTargetTable(model.Targets);
    // Action lists of target 20: a back-end action enabled, a front-end one disabled.
    int32_t index = -1;
    ASSERT_TRUE(config::TargetIdToIndex(model.Targets, 20, index));
    model.Targets.Records[static_cast<size_t>(index)].Actions = {{4, 1, 1}, {7, 0, 0}};
    model.Notifications.Ids = {4};
    model.Notifications.Names = {"Mail ops"};
    config::NotificGraphicEntry lines;
    lines.Id = 7;
    lines.Type = 0;
    lines.Name = "Red lines";
    model.NotificGraphics.Entries.push_back(lines);

    const int32_t dev = model.Elements.AllocElementSlot();
    config::ElementSlot &d = *model.Elements.Slot(dev);
    d.Type = config::kElementDevice;
    d.SubType = 1 | (3 << 2);
    d.FQDN = "router.example";
    d.IP = "127.0.0.1";
    d.Mask = "255.0.0.0";
    d.HeadText = "public";
    d.Color = 0x00112233;
    d.FillColor = 0x00445566;
    d.Runtime = std::make_unique<config::DeviceRuntime>();
    d.Runtime->TargetIds = {20, 21};
    d.Tracker = std::make_unique<config::TrackerBinding>();
    d.Tracker->TrackerTargetId = 30;
    model.Elements.CommitElement(dev, 0);
    device = dev;

    model.Graphs.Grow(1);
    config::GraphRecord &g = model.Graphs.Slots[0];
    g.GraphID = 0;
    Put(g.Name, "Traffic");
    g.XScale = 1.0f;
    g.YScale = 2.0f;
    g.YMaxAuto = 1;
    const double ymin = 12.5;
    g.YMin.SetKind(kSampleKindDouble);
    std::memcpy(g.YMin.Value, &ymin, 8);
    g.ShowTitle = 1;
    g.Scales = 7;
    g.Mode = 9;
    g.WinBackColor = 0x00FFFFFF;
    g.BackColor = 0;
  }

  static TargetLive Live(const TargetRecord &r) {
    TargetLive l;
    l.StatusText = r.TargetId == 20 ? "Critical" : "OK";
    l.StatusColor = r.TargetId == 20 ? 0x000000FF : 0x0000FF00;
    l.DurationText = "00:01:00";
    l.Attempts = 3;
    l.LastTriedText = "12:00:00";
    l.InfoText = "up\tfast";
    l.HasSequence = true;
    l.AquirerText = "Running";
    l.AquirerColor = 0x0000FF00;
    // The tracker's sample: 51 degrees 30 minutes north, 0 degrees 7.5 minutes west.
    if (r.TargetId == 30) PackCoordinate(-7.5, 5130.0, l.Sample);
    return l;
  }

  config::ConsoleModel model;
  int32_t device = -1;
};

}  // namespace console::properties::testing
