#include "core/sample_value.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Samples cross processes and files, so the value bytes are little-endian
// whatever the host; these compile to plain loads and stores on x86-64.
std::uint64_t loadU64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void storeU64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t valueBits(const SampleValueStruct& s) { return loadU64(s.Value); }

double valueDouble(const SampleValueStruct& s) { return std::bit_cast<double>(valueBits(s)); }

// The conversion every reader of an unsigned sample uses: low 63 bits as a
// signed value, then 2^63 added when the top bit is set.
double unsignedToDouble(std::uint64_t v) {
  double d = static_cast<double>(static_cast<std::int64_t>(v & 0x7fffffffffffffffULL));
  if (v >> 63) d += 9223372036854775808.0;
  return d;
}

// Truncation toward zero. Out of range (or NaN) gives the x86 "integer
// indefinite" value, which is what stored and shown values have always held.
std::int64_t truncateToInt64(double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// A side of a mixed-kind Equal.
double equalSide(const SampleValueStruct& s) {
  if (s.Kind & kSampleKindUInt64) return unsignedToDouble(valueBits(s));
  return valueDouble(s);
}

// A side of a mixed-kind Greater or Less.
double orderSide(const SampleValueStruct& s) {
  if (s.Kind & kSampleKindDouble) return valueDouble(s);
  if (s.Kind & kSampleKindUInt64) return unsignedToDouble(valueBits(s));
  return 0.0;
}

// Three-way result of two samples of the same kind; `unordered` when neither
// Equal, Greater nor Less holds (NaN, coordinates, no value, empty).
enum class Order { less, equal, greater, unordered };

Order sameKindOrder(const SampleValueStruct& a, const SampleValueStruct& b) {
  if (a.Kind & kSampleKindUInt64) {
    const std::uint64_t x = valueBits(a), y = valueBits(b);
    return x < y ? Order::less : x > y ? Order::greater : Order::equal;
  }
  if (a.Kind & kSampleKindDouble) {
    const double x = valueDouble(a), y = valueDouble(b);
    if (x < y) return Order::less;
    if (x > y) return Order::greater;
    if (x == y) return Order::equal;
  }
  return Order::unordered;
}

// Whole units and the single-precision remainder: the arithmetic the stored
// summaries were written with, for a non-negative value.
double splitAndScale(double x, double unitIn, double unitOut) {
  // Kept as a double: identical to an integer for every value an int holds,
  // and defined for the rest.
  const double whole = std::floor(x / unitIn);
  const float remainder = static_cast<float>(x - unitIn * whole);
  return static_cast<double>(remainder) + whole * unitOut;
}

}  // namespace

bool SampleValueStruct::SetKind(std::uint8_t kind) {
  if (kind == kSampleKindNoValue) std::memset(this, 0, sizeof(*this));
  Kind = kind;
  return true;
}

std::uint8_t SampleValueStruct::GetKind() const { return Kind; }

bool SampleValueStruct::SetInt32(std::int32_t value) {
  std::memset(this, 0, sizeof(*this));
  storeU64(Value, static_cast<std::uint32_t>(value));
  Kind = kSampleKindUInt64;
  return true;
}

double SampleValueStruct::AsDouble() const {
  if (Kind & kSampleKindDouble) return valueDouble(*this);
  if (Kind & kSampleKindUInt64) return unsignedToDouble(valueBits(*this));
  return 0.0;
}

std::int64_t SampleValueStruct::AsInt64() const {
  if (Kind & kSampleKindDouble) return truncateToInt64(valueDouble(*this));
  if (Kind & kSampleKindUInt64) return static_cast<std::int64_t>(valueBits(*this));
  return 0;
}

std::int32_t SampleValueStruct::AsInt32() const {
  if (Kind & kSampleKindDouble)
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(truncateToInt64(valueDouble(*this))));
  if (Kind & kSampleKindUInt64) return static_cast<std::int32_t>(static_cast<std::uint32_t>(valueBits(*this)));
  return 0;
}

bool SampleValueEqual(SampleValueStruct a, SampleValueStruct b) {
  if (a.Kind == b.Kind) return sameKindOrder(a, b) == Order::equal;
  return equalSide(a) == equalSide(b);
}

bool SampleValueNotEqual(SampleValueStruct a, SampleValueStruct b) { return !SampleValueEqual(a, b); }

bool SampleValueGreater(SampleValueStruct a, SampleValueStruct b) {
  if (a.Kind == b.Kind) return sameKindOrder(a, b) == Order::greater;
  return orderSide(a) > orderSide(b);
}

bool SampleValueLess(SampleValueStruct a, SampleValueStruct b) {
  if (a.Kind == b.Kind) return sameKindOrder(a, b) == Order::less;
  return orderSide(a) < orderSide(b);
}

void EncodeReal48(std::span<std::uint8_t, 6> destination, double value) {
  if (value == 0.0) {
    std::memset(destination.data(), 0, 5);
    return;
  }
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const unsigned exponent = static_cast<unsigned>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = (bits & 0x000fffffffffffffULL) >> 13;  // top 39 of 52 bits
  destination[0] = static_cast<std::uint8_t>(exponent - 894u);
  for (int i = 0; i < 4; ++i) destination[1 + i] = static_cast<std::uint8_t>(fraction >> (8 * i));
  destination[5] = static_cast<std::uint8_t>(((fraction >> 32) & 0x7f) | ((bits >> 63) << 7));
}

double DecodeReal48(std::span<const std::uint8_t, 6> source) {
  if ((source[0] | source[1] | source[2] | source[3] | source[4]) == 0) return 0.0;
  std::uint64_t fraction = static_cast<std::uint64_t>(source[5] & 0x7f) << 32;
  for (int i = 0; i < 4; ++i) fraction |= static_cast<std::uint64_t>(source[1 + i]) << (8 * i);
  const std::uint64_t exponent = static_cast<std::uint64_t>(source[0]) + 894;
  const std::uint64_t sign = static_cast<std::uint64_t>(source[5] >> 7);
  return std::bit_cast<double>((sign << 63) | (exponent << 52) | (fraction << 13));
}

bool PackCoordinate(double first, double second, SampleValueStruct& sample) {
  EncodeReal48(std::span<std::uint8_t, 6>(sample.Value, 6), first);
  EncodeReal48(sample.Second, second);
  sample.Kind = kSampleKindCoordinate;
  return true;
}

bool UnpackCoordinate(const SampleValueStruct& sample, double& first, double& second) {
  first = DecodeReal48(std::span<const std::uint8_t, 6>(sample.Value, 6));
  second = DecodeReal48(sample.Second);
  return true;
}

double DegMinToMinutes(double degMin) {
  if (degMin < 0) return -splitAndScale(-degMin, 100.0, 60.0);
  return splitAndScale(degMin, 100.0, 60.0);
}

double MinutesToDegMin(double minutes) {
  if (minutes < 0) return -splitAndScale(-minutes, 60.0, 100.0);
  return splitAndScale(minutes, 60.0, 100.0);
}

namespace {

bool hasNumber(const SampleValueStruct& s) {
  return (s.Kind & kSampleKindNoValue) == 0 && (s.Kind & (kSampleKindUInt64 | kSampleKindDouble)) != 0;
}

bool isInteger(const SampleValueStruct& s) { return (s.Kind & kSampleKindDouble) == 0; }

}  // namespace

bool CounterChange(const SampleValueStruct& current, const SampleValueStruct& previous, SampleValueStruct& change) {
  if (!hasNumber(current) || !hasNumber(previous)) return false;
  change = SampleValueStruct{};
  if (isInteger(current) && isInteger(previous)) {
    const std::uint64_t now = valueBits(current), before = valueBits(previous);
    std::uint64_t rise = now - before;  // modulo 2^64: the 64-bit wrap
    if (now < before) {
      const bool narrow = before <= 0xFFFFFFFFULL;
      if (narrow) rise = (now + 0x100000000ULL) - before;
      if (rise >= (narrow ? 0x80000000ULL : 0x8000000000000000ULL)) return false;
    }
    storeU64(change.Value, rise);
    change.Kind = kSampleKindUInt64;
    return true;
  }
  const double now = current.AsDouble(), before = previous.AsDouble();
  if (!(now >= before)) return false;  // a fall (or a NaN): reset
  storeU64(change.Value, std::bit_cast<std::uint64_t>(now - before));
  change.Kind = kSampleKindDouble;
  return true;
}

