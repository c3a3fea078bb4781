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
