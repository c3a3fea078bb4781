#include "console/elements/map_coordinates.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace elements {

namespace {

bool isBlank(char c) { return c == ' '; }

bool isHemisphere(char c) {
  switch (c) {
    case 'N': case 'S': case 'E': case 'W':
    case 'n': case 's': case 'e': case 'w':
      return true;
    default:
      return false;
  }
}

bool equalsLetter(std::string_view text, char upper) {
  return text.size() == 1 && (text[0] == upper || text[0] == upper - 'A' + 'a');
}

// The whole text as an integer with an optional sign.
bool parseDegrees(std::string_view text, int32_t &out) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const char *end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// The whole text as a finite decimal number, not negative.
bool parseMinutes(std::string_view text, double &out) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const char *end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out, std::chars_format::fixed);
  return ec == std::errc() && ptr == end && std::isfinite(out) && out >= 0;
}

// Truncates toward zero; false when the value does not fit an int32.
bool truncToInt32(double v, int32_t &out) {
  if (!std::isfinite(v)) return false;
  const double t = std::trunc(v);
  if (t < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      t > static_cast<double>(std::numeric_limits<int32_t>::max()))
    return false;
  out = static_cast<int32_t>(t);
  return true;
}

}  // namespace

std::string FormatMapCoordinate(double value, std::string_view letters) {
  std::string letter;
  if (value > 0 && !letters.empty()) {
    letter = letters.substr(0, 1);
  } else if (value < 0) {
    if (letters.size() > 1) letter = letters.substr(1, 1);
    value = -value;
  }
  const double degrees = std::floor(value / 100);
  const float minutes = static_cast<float>(value - degrees * 100);
  const bool latitude = !letters.empty() && letters[0] == 'N';
  char buf[64];
  std::snprintf(buf, sizeof buf, latitude ? "  %02.0f %06.3lf %s" : "%03.0f %06.3lf %s", degrees,
                static_cast<double>(minutes), letter.c_str());
  return buf;
}

int ParseMapCoordinate(std::string_view text, double &value) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  std::string_view degreesText, minutesText = "0", hemisphere;
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    degreesText = text;
  } else {
    degreesText = text.substr(0, blank);
    const std::string_view rest = text.substr(blank + 1);
    const size_t second = rest.find(' ');
    if (second == std::string_view::npos) {
      if (rest.empty() || !isHemisphere(rest.back())) return 1;
      minutesText = rest.substr(0, rest.size() - 1);
      hemisphere = rest.substr(rest.size() - 1);
    } else {
      minutesText = rest.substr(0, second);
      hemisphere = rest.substr(second + 1);
      if (hemisphere.empty() || !isHemisphere(hemisphere.back())) return 1;
    }
  }
  if (degreesText.empty() || minutesText.empty()) return 1;
  int32_t degrees = 0;
  double minutes = 0;
  if (!parseDegrees(degreesText, degrees) || !parseMinutes(minutesText, minutes)) return 1;
  double result = static_cast<double>(degrees) * 100 + minutes;
  if (equalsLetter(hemisphere, 'S') || equalsLetter(hemisphere, 'W')) result = -result;
  value = result;
  return 0;
}

MapCalibration ComputeMapCalibration(const MapRefPoint &p1, const MapRefPoint &p2) {
  MapCalibration c;
  if (!p1.IsSet() || !p2.IsSet()) return c;
  double lon1, lat1, lon2, lat2;
  UnpackCoordinate(p1.Coord, lon1, lat1);
  UnpackCoordinate(p2.Coord, lon2, lat2);
  lon1 = DegMinToMinutes(lon1);
  lat1 = DegMinToMinutes(lat1);
  lon2 = DegMinToMinutes(lon2);
  lat2 = DegMinToMinutes(lat2);
  const double scaleY = static_cast<double>(p1.Y - p2.Y) / (lat1 - lat2);
  const double scaleX = static_cast<double>(p1.X - p2.X) / (lon1 - lon2);
  // Equal coordinates divide by zero; equal pixel rows or columns give a
  // scale of 0 that no pixel could be converted back through.
  if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX == 0 || scaleY == 0) return c;
  int32_t offX, offY;
  if (!truncToInt32(p1.X - lon1 * scaleX, offX) || !truncToInt32(p1.Y - lat1 * scaleY, offY)) return c;
  c.MapScaleX = scaleX;
  c.MapScaleY = scaleY;
  c.MapOffsetX = offX;
  c.MapOffsetY = offY;
  c.Valid = true;
  return c;
}

bool PlaceOnMap(const MapCalibration &calibration, const SampleValueStruct &position, config::ElementRect &rect) {
  if (!calibration.Valid || position.Kind != kSampleKindCoordinate) return false;
  double lon, lat;
  UnpackCoordinate(position, lon, lat);
  int32_t left, top;
  if (!truncToInt32(calibration.MapOffsetX + calibration.MapScaleX * DegMinToMinutes(lon), left) ||
      !truncToInt32(calibration.MapOffsetY + calibration.MapScaleY * DegMinToMinutes(lat), top))
    return false;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  const int64_t right = static_cast<int64_t>(rect.Right) + left - rect.Left;
  const int64_t bottom = static_cast<int64_t>(rect.Bottom) + top - rect.Top;
  if (right > std::numeric_limits<int32_t>::max() || bottom > std::numeric_limits<int32_t>::max() ||
      right < std::numeric_limits<int32_t>::min() || bottom < std::numeric_limits<int32_t>::min())
    return false;
  rect = config::ElementRect{left, top, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
  return true;
}

}  // namespace elements
