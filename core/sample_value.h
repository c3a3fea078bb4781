// Sample values: the one 16-byte value type every sample of the system
// travels in. Aquirers write it, history rings and summary files store it
// whole, alarm evaluation compares it, and every reader draws it back.
//
// The layout is binding byte for byte (shared memory and files, little-endian
// on every host):
//
//   bytes 0-7   the value: unsigned 64-bit integer (kind 0x80), IEEE 754
//               double (kind 0x40), or for kind 0x20 the first 6-byte real
//               in bytes 0-5 (bytes 6-7 unused)
//   byte  8     kind byte, read as flags
//   bytes 9-14  kind 0x20: the second 6-byte real
//   byte  15    never used
//
// The kind byte is a set of flags: every operation tests the bits in a fixed
// order, so a byte with several bits set has exactly one reading in each.
//
// The struct is a plain aggregate (trivially copyable, no padding): copy it
// with memcpy, place it in a mapped file, zero it with `SampleValueStruct s{}`.
// All operations are pure and thread-compatible; none blocks or fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

// Kind byte values.
inline constexpr std::uint8_t kSampleKindUInt64 = 0x80;      // unsigned 64-bit integer in bytes 0-7
inline constexpr std::uint8_t kSampleKindDouble = 0x40;      // double in bytes 0-7
inline constexpr std::uint8_t kSampleKindCoordinate = 0x20;  // two 6-byte reals, bytes 0-5 and 9-14
inline constexpr std::uint8_t kSampleKindNoValue = 0x02;     // all bytes zero but the kind byte
inline constexpr std::uint8_t kSampleKindEmpty = 0x00;       // freshly cleared, never filled

struct SampleValueStruct {
  std::uint8_t Value[8];   // bytes 0-7 (first 6-byte real in 0-5 for kind 0x20)
  std::uint8_t Kind;       // byte 8
  std::uint8_t Second[6];  // bytes 9-14: second 6-byte real for kind 0x20
  std::uint8_t Spare;      // byte 15

  // For kind 0x02 first clears all 16 bytes; then stores the kind byte. Any
  // other kind changes byte 8 only. Returns true.
  bool SetKind(std::uint8_t kind);
  // Byte 8.
  std::uint8_t GetKind() const;
  // Clears all 16 bytes, sets kind 0x80 and stores `value` in bytes 0-3.
  // Bytes 4-7 stay zero: a negative value is not sign-extended (-1 reads back
  // from AsInt64 as 4294967295). Returns true.
  bool SetInt32(std::int32_t value);

  // Bit 0x40: the double. Else bit 0x80: the unsigned integer as a double
  // (values of 2^63 and above stay positive). Else 0.0.
  double AsDouble() const;
  // Bit 0x40: the double truncated toward zero. Else bit 0x80: bytes 0-7
  // unchanged. Else 0. A NaN or a double outside the int64 range gives
  // INT64_MIN, as the x86 truncating conversion does.
  std::int64_t AsInt64() const;
  // Bit 0x40: the low 32 bits of the double truncated toward zero to 64 bits
  // (2^33 + 5 gives 5). Else bit 0x80: bytes 0-3. Else 0.
  std::int32_t AsInt32() const;

  // The 16 bytes as stored.
  std::span<std::uint8_t, 16> Bytes() { return std::span<std::uint8_t, 16>(reinterpret_cast<std::uint8_t*>(this), 16); }
  std::span<const std::uint8_t, 16> Bytes() const {
    return std::span<const std::uint8_t, 16>(reinterpret_cast<const std::uint8_t*>(this), 16);
  }
};

static_assert(sizeof(SampleValueStruct) == 16);
static_assert(alignof(SampleValueStruct) == 1);
static_assert(offsetof(SampleValueStruct, Value) == 0);
static_assert(offsetof(SampleValueStruct, Kind) == 8);
static_assert(offsetof(SampleValueStruct, Second) == 9);
static_assert(offsetof(SampleValueStruct, Spare) == 15);
static_assert(std::is_trivially_copyable_v<SampleValueStruct>);
static_assert(std::is_trivial_v<SampleValueStruct>);
static_assert(std::is_standard_layout_v<SampleValueStruct>);

// Comparisons. Both samples are taken by value.
//
// Equal kind bytes: bit 0x80 set compares bytes 0-7 as unsigned integers;
// else bit 0x40 set compares doubles (a NaN makes Equal, Greater and Less all
// false); else (coordinates, no value, empty) Equal, Greater and Less are all
// false, so NotEqual is true even for two identical samples without a value.
//
// Different kind bytes: each side becomes a double and the doubles compare.
// In Equal a side with bit 0x80 is its unsigned integer, any other side is
// bytes 0-7 read as a double. In Greater and Less a side with bit 0x40 is its
// double, else a side with bit 0x80 its unsigned integer, else 0.0.
bool SampleValueEqual(SampleValueStruct a, SampleValueStruct b);
// Always !SampleValueEqual(a, b).
bool SampleValueNotEqual(SampleValueStruct a, SampleValueStruct b);
// a > b.
bool SampleValueGreater(SampleValueStruct a, SampleValueStruct b);
// a < b.
bool SampleValueLess(SampleValueStruct a, SampleValueStruct b);

// 6-byte real: byte 0 the exponent e, value (1 + fraction / 2^39) * 2^(e - 129);
// bytes 1-5 the 39-bit fraction least significant byte first; bit 7 of byte 5
// the sign. Bytes 0-4 all zero mean 0.0 whatever byte 5 holds.
//
// Encoding zero (+0.0 or -0.0) zeroes bytes 0-4 and leaves byte 5 alone.
// Otherwise the fraction is the double's top 39 fraction bits (no rounding)
// and there is no range check: magnitudes outside about 2^-128 .. 2^126 wrap
// in the exponent byte.
void EncodeReal48(std::span<std::uint8_t, 6> destination, double value);
double DecodeReal48(std::span<const std::uint8_t, 6> source);

// Encodes `first` into bytes 0-5 and `second` into bytes 9-14, then sets the
// kind byte to 0x20. Bytes 6, 7 and 15 keep what they held. Returns true.
bool PackCoordinate(double first, double second, SampleValueStruct& sample);
// Decodes bytes 0-5 into `first` and bytes 9-14 into `second`; the sample is
// not changed. Returns true.
bool UnpackCoordinate(const SampleValueStruct& sample, double& first, double& second);

// Coordinates are written DDMM.mmm (degrees * 100 + minutes; 5130.25 is 51
// degrees 30.25 minutes). The remainder below whole degrees goes through
// single precision, so for non-negative input the two are inverse up to that
// rounding: DegMinToMinutes(5130.25) == 3090.25 and back.
//
// Negative positions (south, west) convert their magnitude and keep the sign,
// so a negative value comes back unchanged through DegMinToMinutes and then
// MinutesToDegMin (-3330.0 -> -2010.0 minutes -> -3330.0), as the summary
// files need when they average a constant position.
double DegMinToMinutes(double degMin);
double MinutesToDegMin(double minutes);

// Counters: how far a counter rose from its reading `previous` to its reading
// `current`. The rate of a counter graph and the rate the summaries keep both
// divide this by the time between the readings, so a wrap or a reset reads
// the same everywhere.
//
// Two integer readings (kind 0x80) count modulo the counter's width: 32 bits
// while the reading before fits 32 bits, else 64. A reading below the one
// before has wrapped when the rise across the wrap is less than half the
// width (the counter moved less than half its range in one step; a larger
// fall cannot be a wrap one would see); any larger fall is a reset (the agent
// restarted, the counter was cleared). A reading of a double on either side
// (kind 0x40) that falls was reset. A reset, and a side without a number
// (no value, a coordinate, an empty sample), give no change: false, and the
// caller leaves a gap. The change is an unsigned integer for two integers,
// else a double.
bool CounterChange(const SampleValueStruct& current, const SampleValueStruct& previous, SampleValueStruct& change);
