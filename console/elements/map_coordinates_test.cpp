#include "console/elements/map_coordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tests/fake_target_states.h"
#include "console/elements/tracked_devices.h"

namespace {

using config::ElementRect;
using elements::MapCalibration;
using elements::MapRefPoint;

TEST(MapCoordinateText, FormatsLatitudesAndLongitudes) {
  struct Case {
    double value;
    const char *letters;
    const char *text;
  } cases[] = {
      {5130.5, "NS", "  51 30.500 N"},
      {-5130.5, "NS", "  51 30.500 S"},
      {-12.25, "EW", "000 12.250 W"},
      {0, "EW", "000 00.000 "},
      {0, "NS", "  00 00.000 "},
      {-415.25, "EW", "004 15.250 W"},
      {17959.75, "EW", "179 59.750 E"},
      {905.0, "NS", "  09 05.000 N"},
  };
  for (const Case &c : cases) EXPECT_EQ(elements::FormatMapCoordinate(c.value, c.letters), c.text) << c.value;
}

TEST(MapCoordinateText, ParsesTheAcceptedFormsAndRefusesOthers) {
  struct Case {
    const char *text;
    int result;
    double value;  // when result is 0
  } cases[] = {
      {"51 30.5 N", 0, 5130.5},
      {" 51 30.5n", 0, 5130.5},  // leading blank, lower case, letter against the minutes
      {"4 15.25 W", 0, -415.25},
      {"4 15.25 w", 0, -415.25},
      {"0 30 S", 0, -30},
      {"12 0 E", 0, 1200},
      {"51", 0, 5100},
      {"51 30.5 xs", 0, 5130.5},  // last letter valid, but the hemisphere text is not "S"
      {"51 30.5", 1, 0},          // no hemisphere letter
      {"51 30.5 X", 1, 0},
      {"51 ", 1, 0},
      {"51 N", 1, 0},  // no minutes
      {"", 1, 0},
      {"   ", 1, 0},
      {"abc", 1, 0},
      {"51.5", 1, 0},  // degrees must be whole
      {"51 3x N", 1, 0},
      {"51 -5 N", 1, 0},
      {"N 30 N", 1, 0},
  };
  for (const Case &c : cases) {
    double value = 777;
    EXPECT_EQ(elements::ParseMapCoordinate(c.text, value), c.result) << "'" << c.text << "'";
    EXPECT_DOUBLE_EQ(value, c.result == 0 ? c.value : 777) << "'" << c.text << "'";
  }
}

TEST(MapCoordinateText, FormattedTextParsesBack) {
  for (double v : {5130.5, -5130.5, -415.25, 1200.0, 17959.75}) {
    const char *letters = std::fabs(v) < 9000 ? "NS" : "EW";
    double back = 0;
    ASSERT_EQ(elements::ParseMapCoordinate(elements::FormatMapCoordinate(v, letters), back), 0) << v;
    EXPECT_DOUBLE_EQ(back, v);
  }
}

MapRefPoint ref(int32_t x, int32_t y, double lon, double lat) {
  MapRefPoint p;
  p.X = x;
  p.Y = y;
  PackCoordinate(lon, lat, p.Coord);
  return p;
}

TEST(MapCalibrationTest, TwoReferencePointsGiveScaleAndOffset) {
  struct Case {
    MapRefPoint a, b;
    double scaleX, scaleY;
    int32_t offsetX, offsetY;
  } cases[] = {
      // 0, 5000 and 200, 4800 are 0, 3000 and 120, 2880 minutes.
      {ref(100, 100, 0, 5000), ref(300, 500, 200, 4800), 200.0 / 120, -400.0 / 120, 100, 10100},
      // Coordinates 10 minutes larger at the second point: scale 20 both ways.
      {ref(100, 100, 100, 200), ref(300, 300, 110, 210), 20, 20, 100 - 60 * 20, 100 - 120 * 20},
      // West and south (negative) positions.
      {ref(0, 0, -100, -100), ref(600, 600, 0, 0), 10, 10, 600, 600},
  };
  for (const Case &c : cases) {
    const MapCalibration cal = elements::ComputeMapCalibration(c.a, c.b);
    ASSERT_TRUE(cal.Valid);
    EXPECT_NEAR(cal.MapScaleX, c.scaleX, 1e-9);
    EXPECT_NEAR(cal.MapScaleY, c.scaleY, 1e-9);
    EXPECT_EQ(cal.MapOffsetX, c.offsetX);
    EXPECT_EQ(cal.MapOffsetY, c.offsetY);
  }
}

TEST(MapCalibrationTest, DegenerateReferencesLeaveTheMapUncalibrated) {
  struct Case {
    const char *what;
    MapRefPoint a, b;
  } cases[] = {
      {"equal coordinates", ref(100, 100, 500, 5000), ref(300, 300, 500, 5000)},
      {"equal longitude", ref(100, 100, 500, 5000), ref(300, 300, 500, 5100)},
      {"equal latitude", ref(100, 100, 500, 5000), ref(300, 300, 600, 5000)},
      {"equal pixel column", ref(100, 100, 500, 5000), ref(100, 300, 600, 5100)},
      {"first point not set", ref(-1, -1, 500, 5000), ref(300, 300, 600, 5100)},
      {"second point not set", ref(100, 100, 500, 5000), ref(-1, -1, 600, 5100)},
      // A scale so large that the offset does not fit an int32.
      {"offset out of range", ref(0, 0, 6000, 6000), ref(2000000000, 2000000000, 6000.0001, 6000.0001)},
  };
  for (const Case &c : cases) {
    const MapCalibration cal = elements::ComputeMapCalibration(c.a, c.b);
    EXPECT_FALSE(cal.Valid) << c.what;
    EXPECT_EQ(cal.MapScaleX, 0) << c.what;
    EXPECT_EQ(cal.MapScaleY, 0) << c.what;
    EXPECT_EQ(cal.MapOffsetX, 0) << c.what;
    EXPECT_EQ(cal.MapOffsetY, 0) << c.what;
    SampleValueStruct pos{};
    PackCoordinate(550, 5050, pos);
    ElementRect r{10, 20, 50, 60};
    EXPECT_FALSE(elements::PlaceOnMap(cal, pos, r)) << c.what;
    EXPECT_EQ(r, (ElementRect{10, 20, 50, 60})) << c.what;
  }
}

TEST(MapPlacement, MovesTheCornerKeepsTheSizeAndClampsAtZero) {
  const MapCalibration cal = elements::ComputeMapCalibration(ref(100, 100, 100, 200), ref(300, 300, 110, 210));
  struct Case {
    double lon, lat;
    ElementRect want;
  } cases[] = {
      {105, 205, {200, 200, 240, 230}},  // 65 and 125 minutes: 100 + 5 x 20
      {100, 200, {100, 100, 140, 130}},
      {0, 0, {0, 0, 40, 30}},            // past the top-left corner
      {-130, 300, {0, 1300, 40, 1330}},
  };
  for (const Case &c : cases) {
    SampleValueStruct pos{};
    PackCoordinate(c.lon, c.lat, pos);
    ElementRect r{7, 9, 47, 39};
    ASSERT_TRUE(elements::PlaceOnMap(cal, pos, r));
    EXPECT_EQ(r, c.want) << c.lon << " " << c.lat;
  }
  SampleValueStruct notCoord{};
  notCoord.SetInt32(5);
  ElementRect r{7, 9, 47, 39};
  EXPECT_FALSE(elements::PlaceOnMap(cal, notCoord, r));
  EXPECT_EQ(r, (ElementRect{7, 9, 47, 39}));
  // A reported position far outside the map is refused, not wrapped.
  SampleValueStruct far{};
  PackCoordinate(1e30, 200, far);
  EXPECT_FALSE(elements::PlaceOnMap(cal, far, r));
  EXPECT_EQ(r, (ElementRect{7, 9, 47, 39}));
}

class TrackerStep : public ::testing::Test {
 protected:
  void SetUp() override {
    cal_ = elements::ComputeMapCalibration(ref(100, 100, 100, 200), ref(300, 300, 110, 210));
    device_ = addDevice(3, 70);
  }
  int32_t addDevice(int32_t workspace, int32_t trackerId) {
    const int32_t i = table_.AllocElementSlot();
    config::ElementSlot &s = *table_.Slot(i);
    s.Type = config::kElementDevice;
    s.Workspace = workspace;
    s.Rect = {7, 9, 47, 39};
    s.Runtime = std::make_unique<config::DeviceRuntime>();
    s.Tracker = std::make_unique<config::TrackerBinding>();
    s.Tracker->TrackerTargetId = trackerId;
    table_.CommitElement(i, 0);
    return i;
  }
  ElementRect rect(int32_t i) { return table_.Slot(i)->Rect; }
  config::ElementTable table_;
  kttest::FakeTargetStates states_;
  MapCalibration cal_;
  int32_t device_ = -1;
};

TEST_F(TrackerStep, FollowsCoordinateSamplesOnly) {
  states_.setSeq(70, 4);
  std::vector<int32_t> heard;
  auto changed = [&](int32_t i) { heard.push_back(i); };

  // Newest first: the step reads the sample one before the newest.
  states_.setHistory(4, {states_.coordinate(1, 1), states_.coordinate(105, 205)});
  EXPECT_EQ(elements::UpdateTrackerElements(table_, 3, cal_, states_, changed), 1);
  EXPECT_EQ(rect(device_), (ElementRect{200, 200, 240, 230}));
  EXPECT_EQ(heard, (std::vector<int32_t>{device_, device_}));
  EXPECT_EQ(table_.Slot(device_)->Tracker->SequenceId, 4);

  // An alarm-code sample (kind 0x80) leaves the device where it is.
  SampleValueStruct code{};
  code.SetInt32(1);
  states_.setHistory(4, {states_.coordinate(1, 1), code});
  heard.clear();
  EXPECT_EQ(elements::UpdateTrackerElements(table_, 3, cal_, states_, changed), 0);
  EXPECT_EQ(rect(device_), (ElementRect{200, 200, 240, 230}));
  EXPECT_TRUE(heard.empty());

  // A position whose first four bytes are zero is the no-value position.
  states_.setHistory(4, {code, states_.coordinate(0, 205)});
  EXPECT_EQ(elements::UpdateTrackerElements(table_, 3, cal_, states_, changed), 0);

  // Another workspace, an uncalibrated map, and a target that no longer runs.
  states_.setHistory(4, {code, states_.coordinate(101, 201)});
  EXPECT_EQ(elements::UpdateTrackerElements(table_, 4, cal_, states_), 0);
  EXPECT_EQ(elements::UpdateTrackerElements(table_, 3, MapCalibration{}, states_), 0);
  EXPECT_EQ(rect(device_), (ElementRect{200, 200, 240, 230}));
  states_.setSeq(70, -1);
  states_.invalidSeqs.insert(4);
  EXPECT_EQ(elements::UpdateTrackerElements(table_, 3, cal_, states_), 0);
  EXPECT_EQ(table_.Slot(device_)->Tracker->SequenceId, -1);
}

TEST_F(TrackerStep, ACachedSlotThatNoLongerHoldsTheTargetIsLookedUpAgain) {
  states_.setSeq(70, 4);
  states_.setHistory(4, {states_.coordinate(0, 0), states_.coordinate(105, 205)});
  ASSERT_EQ(elements::UpdateTrackerElements(table_, 3, cal_, states_), 1);
  states_.setSeq(70, 9);
  states_.invalidSeqs.insert(4);
  states_.setHistory(9, {states_.coordinate(0, 0), states_.coordinate(100, 200)});
  ASSERT_EQ(elements::UpdateTrackerElements(table_, 3, cal_, states_), 1);
  EXPECT_EQ(table_.Slot(device_)->Tracker->SequenceId, 9);
  EXPECT_EQ(rect(device_), (ElementRect{100, 100, 140, 130}));
}

}  // namespace
