// Map coordinates: the text form of a latitude or longitude, the calibration
// that ties a workspace's pixels to geographic positions through two
// reference points, and the placement of a device at a reported position.
//
// A latitude or longitude is a double holding degrees x 100 + minutes
// (5130.5 is 51 degrees 30.5 minutes), negative for south and west. A
// position is a coordinate-pair sample (kind 0x20): first value the
// longitude, second the latitude. Calculations work in minutes of arc
// (DegMinToMinutes, core/sample_value.h).
//
// Everything here is pure and thread-compatible; the console, the service's
// workspace model and the web image object share it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/config/element_table.h"
#include "core/sample_value.h"

namespace elements {

// "  51 30.500 N" for a latitude (letters "NS", two leading blanks so the
// degrees line up under three-digit longitudes), "004 15.250 W" for a
// longitude (letters "EW"). 0 has no letter ("000 00.000 ").
std::string FormatMapCoordinate(double value, std::string_view letters);

// Accepts "D M H", "D MH" and "D" after leading blanks: D whole degrees, M
// decimal minutes, H ending in N, S, E or W in either case (the value is
// negative when H is exactly "S" or "W", ignoring case). 0 with the value
// stored; 1 when the text is not a coordinate (the value is left alone):
// a missing or other hemisphere letter, an empty part, or degrees or minutes
// that are not whole numbers.
int ParseMapCoordinate(std::string_view text, double &value);

// One map reference point: a pixel point in workspace units ((-1, -1) when
// not set) and the coordinate pair it stands for.
struct MapRefPoint {
  int32_t X = -1, Y = -1;
  SampleValueStruct Coord{};
  bool IsSet() const { return !(X == -1 && Y == -1); }
};

// Pixels per minute of arc and the pixel position of 0 minutes. A position
// in workspace units is (MapOffsetX + MapScaleX x longitude minutes,
// MapOffsetY + MapScaleY x latitude minutes), truncated toward zero.
struct MapCalibration {
  int32_t MapOffsetX = 0, MapOffsetY = 0;
  double MapScaleX = 0.0, MapScaleY = 0.0;
  // False when a reference point is not set, the two references share a
  // longitude or a latitude (or a pixel column or row), or a result is not
  // finite or does not fit: the map then has no positions and the four
  // numbers are 0.
  bool Valid = false;
};

// The calibration from two reference points.
MapCalibration ComputeMapCalibration(const MapRefPoint &p1, const MapRefPoint &p2);

// The rectangle moved so that its top-left corner stands at `position`
// (negative left or top become 0), keeping its size. False, with the
// rectangle unchanged, when the calibration is not valid, the sample is not
// a coordinate pair, or the new corner does not fit in the workspace's
// integer range.
bool PlaceOnMap(const MapCalibration &calibration, const SampleValueStruct &position, config::ElementRect &rect);

}  // namespace elements
