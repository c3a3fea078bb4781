#include "console/config/element_table.h"

#include "console/config/config_test_fixture.h"

namespace config {
namespace {

using testing::Recorded;

TEST(ElementTable, AllocationReusesTheLowestFreeSlot) {
  ElementTable t;
  EXPECT_EQ(t.SlotCount(), 1);
  EXPECT_EQ(t.UsedBound(), 0);
  EXPECT_EQ(t.AllocElementSlot(), 0);
  EXPECT_EQ(t.SlotCount(), 1);  // the free slot is handed out without growing

  t.Slot(0)->Type = kElementLine;
  t.CommitElement(0, 0);
  EXPECT_EQ(t.AllocElementSlot(), 1);
  EXPECT_EQ(t.SlotCount(), 2);
  EXPECT_EQ(t.UsedBound(), 1);  // allocation leaves the bound alone
  t.Slot(1)->Type = kElementCloud;
  t.CommitElement(1, 0);
  t.Slot(t.AllocElementSlot())->Type = kElementText;
  t.CommitElement(2, 0);
  EXPECT_EQ(t.UsedBound(), 3);

  t.FreeElementSlot(1);
  EXPECT_EQ(t.AllocElementSlot(), 1);
  EXPECT_EQ(t.UsedBound(), 3);  // never falls on deletion
  t.FreeElementSlot(2);
  EXPECT_EQ(t.UsedBound(), 3);

  t.FreeElementTable();
  EXPECT_EQ(t.SlotCount(), 0);
  EXPECT_EQ(t.AllocElementSlot(), 0);
  t.ResetElementTable();
  EXPECT_EQ(t.SlotCount(), 1);
  EXPECT_TRUE(t.Slot(0)->IsFree());
}

TEST(ElementTable, FreeingADeviceClearsEverything) {
  ElementTable t;
  const int32_t i = t.AllocElementSlot();
  ElementSlot &s = *t.Slot(i);
  s.Type = kElementDevice;
  s.SubType = 8;
  s.Rect = {1, 2, 3, 4};
  s.Color = 5;
  s.FillColor = 6;
  s.Workspace = 7;
  ReplaceElementString("public", s.HeadText);
  ReplaceElementString("host", s.FQDN);
  ReplaceElementString("10.0.0.1", s.IP);
  s.Tracker = std::make_unique<TrackerBinding>();
  s.ZOrder = 3;
  t.CommitElement(i, 0);
  ASSERT_NE(s.Runtime, nullptr);
  EXPECT_EQ(s.Tracker->LastPosition.GetKind(), kSampleKindNoValue);

  t.FreeElementSlot(i);
  const ElementSlot &f = *t.Slot(i);
  EXPECT_EQ(f.Type, kElementFree);
  EXPECT_EQ(f.Runtime, nullptr);
  EXPECT_EQ(f.Tracker, nullptr);
  EXPECT_EQ(f.SubType, 0);
  EXPECT_EQ(f.Rect, ElementRect{});
  EXPECT_EQ(f.Color | f.FillColor, 0u);
  EXPECT_EQ(f.Workspace | f.ZOrder, 0);
  EXPECT_TRUE(f.HeadText.empty() && f.FQDN.empty() && f.IP.empty());
}

TEST(ElementTable, ReplaceElementStringTreatsEmptyAsNone) {
  std::string field = "old";
  ReplaceElementString("", field);
  EXPECT_TRUE(field.empty());
  ReplaceElementString("new", field);
  EXPECT_EQ(field, "new");
  ReplaceElementString(nullptr, field);
  EXPECT_TRUE(field.empty());
}

using ElementCommit = testing::StoreTest;

TEST_F(ElementCommit, StoreFlagSavesAndAnnounces) {
  ElementTable t;
  std::vector<int32_t> saved, built;
  t.SaveElementByIndex = [&](int32_t index) { saved.push_back(index); };
  t.BuildDeviceRuntime = [&](int32_t index, ElementSlot &slot) {
    built.push_back(index);
    slot.Runtime = std::make_unique<DeviceRuntime>();
    slot.Runtime->TargetIds = {4};
  };
  t.Slot(0)->Type = kElementDevice;
  t.CommitElement(0, 0);
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(fake.log.empty());
  EXPECT_EQ(built, std::vector<int32_t>{0});
  EXPECT_EQ(t.Slot(0)->Runtime->TargetIds, std::vector<int32_t>{4});

  t.CommitElement(0, 1);  // already has its runtime: not built again
  EXPECT_EQ(built.size(), 1u);
  EXPECT_EQ(saved, std::vector<int32_t>{0});
  EXPECT_EQ(fake.log, (std::vector<Recorded>{{"dirty", 0, 0}}));

  t.CommitElement(5, 1);  // outside the table: ignored
  EXPECT_EQ(t.UsedBound(), 1);
  EXPECT_EQ(saved.size(), 1u);
}

}  // namespace
}  // namespace config

namespace config {
namespace {

TEST(ElementTable, AddElementTakesTheDefaultsOfItsKind) {
  ElementDefaults d;
  d.Workspace = 3;
  d.LineColor = 0x11;
  d.HostBorderColor = 0x21;
  d.HostFillColor = 0x22;
  d.CloudColor = 0x31;
  d.CloudFillColor = 0x32;
  d.TextFont = "Tahoma";
  d.TextColor = 0x41;
  d.TextFillColor = 0x42;
  d.TextHasBorder = true;
  d.TextAlignment = 2;
  ElementTable t;
  std::vector<int32_t> added;
  t.ElementAdded = [&](int32_t i) { added.push_back(i); };
  NewElementTexts texts;
  texts.IP = "10.0.0.1";
  texts.Community = "public";
  texts.HeadText = "head";
  texts.Picture = "";

  const int32_t wide = t.AddElement(kElementLine, {0, 0, 10, 2}, texts, 0, d);
  const int32_t tall = t.AddElement(kElementLine, {0, 0, 2, 2}, texts, 0, d);
  const int32_t dev = t.AddElement(kElementDevice, {0, 0, 40, 40}, texts, 3, d);
  const int32_t cloud = t.AddElement(kElementCloud, {0, 0, 40, 40}, texts, 0, d);
  const int32_t text = t.AddElement(kElementText, {0, 0, 40, 40}, texts, 0, d);
  EXPECT_EQ(added, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(t.UsedBound(), 5);

  EXPECT_EQ(t.Slot(wide)->SubType, 1);
  EXPECT_EQ(t.Slot(tall)->SubType, 0);
  EXPECT_EQ(t.Slot(wide)->Color, 0x11u);
  EXPECT_EQ(t.Slot(wide)->HeadText, "head");
  const ElementSlot &device = *t.Slot(dev);
  EXPECT_EQ(device.SubType, 12);
  EXPECT_EQ(device.HeadText, "public");
  EXPECT_EQ(device.Color, 0x21u);
  EXPECT_EQ(device.FillColor, 0x22u);
  EXPECT_NE(device.Runtime, nullptr);
  EXPECT_EQ(device.IP, "10.0.0.1");
  EXPECT_TRUE(device.Picture.empty());
  EXPECT_EQ(t.Slot(cloud)->FillColor, 0x32u);
  const ElementSlot &txt = *t.Slot(text);
  EXPECT_EQ(txt.FontName, "Tahoma");
  EXPECT_EQ(txt.SubType, 4 | 2);
  EXPECT_EQ(txt.Color, 0x41u);
  EXPECT_EQ(txt.FillColor, 0x42u);
  EXPECT_EQ(txt.Workspace, 3);
}

}  // namespace
}  // namespace config
