#include "core/sample_value.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes16 = std::array<std::uint8_t, 16>;
using Bytes6 = std::array<std::uint8_t, 6>;

constexpr std::uint64_t kAllOnes = 0xffffffffffffffffULL;
constexpr double kTwo64 = 18446744073709551616.0;

// A sample built byte by byte: `bits` little-endian in bytes 0-7, `kind` in 8.
SampleValueStruct makeSample(std::uint8_t kind, std::uint64_t bits) {
  SampleValueStruct s{};
  for (int i = 0; i < 8; ++i) s.Bytes()[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  s.Bytes()[8] = kind;
  return s;
}

SampleValueStruct makeDouble(double d, std::uint8_t kind = 0x40) {
  return makeSample(kind, std::bit_cast<std::uint64_t>(d));
}

Bytes16 bytesOf(const SampleValueStruct& s) {
  Bytes16 b;
  std::memcpy(b.data(), &s, 16);
  return b;
}

std::string hex(std::span<const std::uint8_t> b) {
  std::string out;
  char buf[4];
  for (auto v : b) {
    std::snprintf(buf, sizeof buf, "%02X ", v);
    out += buf;
  }
  return out;
}

// ---- layout and the members that write ----

TEST(SampleValueLayout, SetInt32WritesLowWordKindAndZeroes) {
  SampleValueStruct s;
  std::memset(&s, 0xEE, sizeof s);
  ASSERT_TRUE(s.SetInt32(0x01020304));
  EXPECT_EQ(bytesOf(s), (Bytes16{0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(s.GetKind(), 0x80);

  // No sign extension: -1 is 4294967295 as a 64-bit value.
  ASSERT_TRUE(s.SetInt32(-1));
  EXPECT_EQ(bytesOf(s), (Bytes16{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(s.AsInt64(), 4294967295LL);
  EXPECT_EQ(s.AsInt32(), -1);
  EXPECT_EQ(s.AsDouble(), 4294967295.0);
}

TEST(SampleValueLayout, SetKindClearsOnlyForNoValue) {
  // An integer sample with something in the unused bytes too.
  SampleValueStruct base;
  std::memset(&base, 0xEE, sizeof base);
  base.SetInt32(0x01020304);
  std::memset(&base.Second, 0xEE, 7);
  const Bytes16 before = bytesOf(base);

  struct Case {
    std::uint8_t kind;
    bool clears;
  } cases[] = {{0x02, true}, {0x40, false}, {0x20, false}, {0x00, false}, {0x42, false}, {0x82, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind 0x" << std::hex << int(c.kind));
    SampleValueStruct s = base;
    ASSERT_TRUE(s.SetKind(c.kind));
    Bytes16 want{};
    if (!c.clears) want = before;
    want[8] = c.kind;
    EXPECT_EQ(hex(bytesOf(s)), hex(want));
    EXPECT_EQ(s.GetKind(), c.kind);
  }
}

TEST(SampleValueLayout, ValueIsLittleEndianInBytesZeroToSeven) {
  // What another process or a summary file sees: bytes written from the
  // table, read through the members.
  SampleValueStruct s{};
  const std::uint8_t raw[16] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                                0x80, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  std::memcpy(&s, raw, 16);
  EXPECT_EQ(s.AsInt64(), 0x0102030405060708LL);
  EXPECT_EQ(s.AsInt32(), 0x05060708);

  // 1.0 as an IEEE double, least significant byte first.
  const std::uint8_t one[16] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x40};
  std::memcpy(&s, one, 16);
  EXPECT_EQ(s.AsDouble(), 1.0);
}

// ---- reading a sample as a number ----

TEST(SampleValueRead, AsDoubleAsInt64AsInt32ByKindBits) {
  const auto kMin64 = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* name;
    SampleValueStruct s;
    double asDouble;  // NaN: expect NaN
    std::int64_t asInt64;
    std::int32_t asInt32;
  } cases[] = {
      {"double 7.9", makeDouble(7.9), 7.9, 7, 7},
      {"double -7.9", makeDouble(-7.9), -7.9, -7, -7},
      {"double 2^33+5", makeDouble(8589934597.0), 8589934597.0, 8589934597LL, 5},
      {"double -2^33-5", makeDouble(-8589934597.0), -8589934597.0, -8589934597LL, -5},
      {"u64 5", makeSample(0x80, 5), 5.0, 5, 5},
      {"u64 all ones", makeSample(0x80, kAllOnes), kTwo64, -1, -1},
      {"u64 2^32+7", makeSample(0x80, 0x100000007ULL), 4294967303.0, 4294967303LL, 7},
      // Low 63 bits to double, then 2^63 added, each step rounded:
      // 2^63 + 2^62 + 1025 comes out as 2^63 + 2^62 (one conversion would
      // round it up to 2^63 + 2^62 + 2048).
      {"u64 2^63+2^62+1025", makeSample(0x80, 0xC000000000000401ULL), 13835058055282163712.0,
       static_cast<std::int64_t>(0xC000000000000401ULL), 1025},
      // Bit 0x40 is tested before bit 0x80.
      {"kind 0xC0 double bits", makeDouble(2.5, 0xC0), 2.5, 2, 2},
      {"kind 0x42", makeDouble(-3.5, 0x42), -3.5, -3, -3},
      {"kind 0x82", makeSample(0x82, 9), 9.0, 9, 9},
      {"coordinate", makeSample(0x20, 0x0000000000000081ULL), 0.0, 0, 0},
      {"no value", makeSample(0x02, 0), 0.0, 0, 0},
      {"empty with bytes", makeSample(0x00, 0x3FF0000000000000ULL), 0.0, 0, 0},
      {"kind 0x01", makeSample(0x01, 77), 0.0, 0, 0},
      // Doubles no 64-bit integer holds read as the x86 truncation does.
      {"double NaN", makeDouble(std::nan("")), std::nan(""), kMin64, 0},
      {"double 1e30", makeDouble(1e30), 1e30, kMin64, 0},
      {"double -1e30", makeDouble(-1e30), -1e30, kMin64, 0},
      {"double 2^63", makeDouble(9223372036854775808.0), 9223372036854775808.0, kMin64, 0},
      {"double -2^63", makeDouble(-9223372036854775808.0), -9223372036854775808.0, kMin64, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::isnan(c.asDouble))
      EXPECT_TRUE(std::isnan(c.s.AsDouble()));
    else
      EXPECT_EQ(c.s.AsDouble(), c.asDouble);
    EXPECT_EQ(c.s.AsInt64(), c.asInt64);
    EXPECT_EQ(c.s.AsInt32(), c.asInt32);
  }
  EXPECT_NEAR(makeSample(0x80, kAllOnes).AsDouble(), 1.8447e19, 1e15);
}

// ---- comparisons ----

TEST(SampleValueCompare, RulesForSameAndMixedKinds) {
  const double nan = std::nan("");
  const SampleValueStruct coordA = [] {
    SampleValueStruct s{};
    PackCoordinate(5130.25, 12.5, s);
    return s;
  }();
  struct Case {
    const char* name;
    SampleValueStruct a, b;
    bool equal, greater, less;
  } cases[] = {
      // Same kind 0x80: unsigned 64-bit, exact even where doubles would tie.
      {"u64 1 < 2^64-1", makeSample(0x80, 1), makeSample(0x80, kAllOnes), false, false, true},
      {"u64 2^64-1 > 1", makeSample(0x80, kAllOnes), makeSample(0x80, 1), false, true, false},
      {"u64 2^64-1 > 2^64-2", makeSample(0x80, kAllOnes), makeSample(0x80, kAllOnes - 1), false, true, false},
      {"u64 7 == 7", makeSample(0x80, 7), makeSample(0x80, 7), true, false, false},
      // Same kind 0x40: doubles; NaN unordered.
      {"double 1 < 2", makeDouble(1.0), makeDouble(2.0), false, false, true},
      {"double -0 == +0", makeDouble(-0.0), makeDouble(0.0), true, false, false},
      {"double NaN vs NaN", makeDouble(nan), makeDouble(nan), false, false, false},
      {"double NaN vs 1", makeDouble(nan), makeDouble(1.0), false, false, false},
      {"double 1 vs NaN", makeDouble(1.0), makeDouble(nan), false, false, false},
      // Same kind without a number: never equal, never ordered.
      {"no value twice", makeSample(0x02, 0), makeSample(0x02, 0), false, false, false},
      {"empty twice", makeSample(0x00, 0), makeSample(0x00, 0), false, false, false},
      {"same coordinate", coordA, coordA, false, false, false},
      // Same multi-bit kinds: 0x80 is tested before 0x40. -1.0 has the larger
      // bit pattern, so as unsigned it is the greater.
      {"kind 0xC0 -1.0 vs 1.0", makeDouble(-1.0, 0xC0), makeDouble(1.0, 0xC0), false, true, false},
      {"kind 0x60 -1.0 vs 1.0", makeDouble(-1.0, 0x60), makeDouble(1.0, 0x60), false, false, true},
      {"kind 0x82 3 vs 4", makeSample(0x82, 3), makeSample(0x82, 4), false, false, true},
      // Mixed kinds compare as doubles.
      {"u64 5 vs double 5.0", makeSample(0x80, 5), makeDouble(5.0), true, false, false},
      {"double 5.0 vs u64 5", makeDouble(5.0), makeSample(0x80, 5), true, false, false},
      {"u64 2^64-1 vs double -1", makeSample(0x80, kAllOnes), makeDouble(-1.0), false, true, false},
      {"u64 2^64-1 vs double 2^64", makeSample(0x80, kAllOnes), makeDouble(kTwo64), true, false, false},
      {"u64 5 vs kind 0x82 5", makeSample(0x80, 5), makeSample(0x82, 5), true, false, false},
      {"double NaN vs u64 0", makeDouble(nan), makeSample(0x80, 0), false, false, false},
      // No value: its zero bytes read as 0.0 in Equal; it counts 0.0 in order.
      {"no value vs double 0", makeSample(0x02, 0), makeDouble(0.0), true, false, false},
      {"no value vs u64 0", makeSample(0x02, 0), makeSample(0x80, 0), true, false, false},
      {"double -3 vs no value", makeDouble(-3.0), makeSample(0x02, 0), false, false, true},
      {"u64 1 vs no value", makeSample(0x80, 1), makeSample(0x02, 0), false, true, false},
      // Equal reads a side without 0x80 as a double; order tests 0x40 first.
      // Kind 0xC0 holding 2.5: Equal takes it as the integer 0x4004000000000000.
      {"kind 0xC0 2.5 vs double 2.5", makeDouble(2.5, 0xC0), makeDouble(2.5), false, false, false},
      {"kind 0xC0 2.5 vs double 1.0", makeDouble(2.5, 0xC0), makeDouble(1.0), false, true, false},
      // An empty sample holding double bytes: Equal reads them, order sees 0.0.
      {"empty 4.0 vs double 4.0", makeDouble(4.0, 0x00), makeDouble(4.0), true, false, true},
      // A coordinate counts 0.0 in order.
      {"coordinate vs double -1", coordA, makeDouble(-1.0), false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SampleValueEqual(c.a, c.b), c.equal);
    EXPECT_EQ(SampleValueNotEqual(c.a, c.b), !c.equal);
    EXPECT_EQ(SampleValueGreater(c.a, c.b), c.greater);
    EXPECT_EQ(SampleValueLess(c.a, c.b), c.less);
  }
}

// ---- 6-byte reals and coordinate pairs ----

TEST(SampleValueReal48, EncodeAndDecodeAgainstTableBytes) {
  struct Case {
    double value;
    Bytes6 bytes;
    double decoded;
  } cases[] = {
      {1.0, {0x81, 0, 0, 0, 0, 0x00}, 1.0},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}, -1.0},
      {2.0, {0x82, 0, 0, 0, 0, 0x00}, 2.0},
      {0.5, {0x80, 0, 0, 0, 0, 0x00}, 0.5},
      {1.5, {0x81, 0, 0, 0, 0, 0x40}, 1.5},
      {-3.0, {0x82, 0, 0, 0, 0, 0xC0}, -3.0},
      {3090.25, {0x8C, 0, 0, 0, 0x24, 0x41}, 3090.25},
      {-5130.25, {0x8D, 0, 0, 0, 0x52, 0xA0}, -5130.25},
      // The fraction is cut, not rounded: 0.1 comes back with its low 13
      // fraction bits zero.
      {0.1, {0x7D, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C}, std::bit_cast<double>(0x3FB9999999998000ULL)},
      // The ends of the exponent byte.
      {std::ldexp(1.0, 126), {0xFF, 0, 0, 0, 0, 0}, std::ldexp(1.0, 126)},
      {std::ldexp(1.0, -128), {0x01, 0, 0, 0, 0, 0}, std::ldexp(1.0, -128)},
      // No range check: 2^127 wraps to exponent byte 0 and reads back as zero.
      {std::ldexp(1.0, 127), {0x00, 0, 0, 0, 0, 0}, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value);
    Bytes6 out{};
    EncodeReal48(out, c.value);
    EXPECT_EQ(hex(out), hex(c.bytes));
    EXPECT_EQ(DecodeReal48(c.bytes), c.decoded);
  }
  EXPECT_LT(DecodeReal48(Bytes6{0x7D, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C}), 0.1);
}

TEST(SampleValueReal48, ZeroLeavesByteFiveAndAnyZeroHeadDecodesToZero) {
  for (double zero : {0.0, -0.0}) {
    Bytes6 out{0x11, 0x22, 0x33, 0x44, 0x55, 0xAB};
    EncodeReal48(out, zero);
    EXPECT_EQ(hex(out), hex(Bytes6{0, 0, 0, 0, 0, 0xAB}));
  }
  for (std::uint8_t b5 : {0x00, 0x80, 0x7F, 0xFF}) {
    const double d = DecodeReal48(Bytes6{0, 0, 0, 0, 0, b5});
    EXPECT_EQ(d, 0.0);
    EXPECT_FALSE(std::signbit(d));
  }
  // A zero exponent byte with fraction bits set is a number, not zero.
  EXPECT_EQ(DecodeReal48(Bytes6{0x00, 0x00, 0x00, 0x00, 0x01, 0x00}), std::ldexp(1.0 + std::ldexp(1.0, 24 - 39), -129));
}

TEST(SampleValueCoordinate, PackWritesBothRealsAndKindOnly) {
  SampleValueStruct s;
  std::memset(&s, 0xEE, sizeof s);
  ASSERT_TRUE(PackCoordinate(1.0, -1.0, s));
  EXPECT_EQ(hex(bytesOf(s)), hex(Bytes16{0x81, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0x20, 0x81, 0, 0, 0, 0, 0x80, 0xEE}));

  double first = 7, second = 7;
  const Bytes16 before = bytesOf(s);
  ASSERT_TRUE(UnpackCoordinate(s, first, second));
  EXPECT_EQ(first, 1.0);
  EXPECT_EQ(second, -1.0);
  EXPECT_EQ(bytesOf(s), before);

  // Zeros keep the old sign bytes, and still unpack as zero.
  ASSERT_TRUE(PackCoordinate(0.0, 0.0, s));
  EXPECT_EQ(hex(bytesOf(s)), hex(Bytes16{0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0x20, 0, 0, 0, 0, 0, 0x80, 0xEE}));
  ASSERT_TRUE(UnpackCoordinate(s, first, second));
  EXPECT_EQ(first, 0.0);
  EXPECT_EQ(second, 0.0);

  // A real position through the pair and back.
  ASSERT_TRUE(PackCoordinate(5130.25, -3330.0, s));
  ASSERT_TRUE(UnpackCoordinate(s, first, second));
  EXPECT_EQ(first, 5130.25);
  EXPECT_EQ(second, -3330.0);
}

// ---- degrees and minutes ----

TEST(SampleValueDegMin, ConversionsAndNegativeRoundTrip) {
  struct Case {
    double degMin, minutes;
  } cases[] = {
      {5130.25, 3090.25}, {0.0, 0.0},         {100.0, 60.0},        {9000.0, 5400.0}, {18000.0, 10800.0},
      {45.5, 45.5},       {-3330.0, -2010.0}, {-5130.25, -3090.25}, {-0.5, -0.5},     {-17959.5, -10799.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degMin << " <-> " << c.minutes);
    EXPECT_EQ(DegMinToMinutes(c.degMin), c.minutes);
    EXPECT_EQ(MinutesToDegMin(c.minutes), c.degMin);
  }

  // The remainder below whole degrees goes through single precision.
  EXPECT_EQ(DegMinToMinutes(59.999), static_cast<double>(59.999f));
  EXPECT_EQ(DegMinToMinutes(1259.999), 720.0 + static_cast<double>(59.999f));
  EXPECT_EQ(MinutesToDegMin(59.999), static_cast<double>(59.999f));

  // A constant negative position averaged in minutes comes back unchanged.
  for (double pos : {-3330.0, -5130.25, -12.75, -1.0}) {
    SCOPED_TRACE(pos);
    const double m = DegMinToMinutes(pos);
    const double avg = (3 * m + m) / 4;
    EXPECT_EQ(MinutesToDegMin(avg), pos);
  }
}

// ---- counters ----

// Each case: the reading before, the reading now, and the rise (or none: a
// reset, or a side without a number). Widths and halves by hand: 2^32 =
// 4294967296, 2^31 = 2147483648, 2^64 - 1 = 18446744073709551615.
TEST(SampleValueCounter, RiseAcrossWrapsAndNoneAcrossResets) {
  struct Case {
    const char* name;
    SampleValueStruct before, now;
    bool known;
    std::uint8_t kind;
    std::uint64_t bits;  // the rise's bytes 0-7 (an integer, or a double's bits)
  } cases[] = {
      {"rise", makeSample(0x80, 1000), makeSample(0x80, 1600), true, 0x80, 600},
      {"same", makeSample(0x80, 1000), makeSample(0x80, 1000), true, 0x80, 0},
      // ifInOctets (32 bits) across its top: 4294967000 -> 704 rose by 1000.
      {"32-bit wrap", makeSample(0x80, 4294967000ULL), makeSample(0x80, 704), true, 0x80, 1000},
      // The largest rise a wrap can show is just below half the width.
      {"32-bit wrap just below half", makeSample(0x80, 2147483648ULL + 100), makeSample(0x80, 99), true, 0x80,
       2147483647ULL},
      {"32-bit fall of half the width is a reset", makeSample(0x80, 2147483648ULL + 100), makeSample(0x80, 100),
       false, 0, 0},
      // snmpd restarted: its counter starts again near 0.
      {"32-bit reset", makeSample(0x80, 3000000), makeSample(0x80, 120), false, 0, 0},
      // A Counter64 across its top.
      {"64-bit wrap", makeSample(0x80, kAllOnes - 9), makeSample(0x80, 20), true, 0x80, 30},
      {"64-bit reset", makeSample(0x80, 0x200000050ULL), makeSample(0x80, 0x100000000ULL), false, 0, 0},
      {"64-bit reset to a 32-bit reading", makeSample(0x80, 0x100000000ULL), makeSample(0x80, 5), false, 0, 0},
      {"doubles rise", makeDouble(10.0), makeDouble(12.5), true, 0x40, std::bit_cast<std::uint64_t>(2.5)},
      {"double falls: reset", makeDouble(12.0), makeDouble(11.0), false, 0, 0},
      {"integer then double", makeSample(0x80, 10), makeDouble(12.0), true, 0x40, std::bit_cast<std::uint64_t>(2.0)},
      {"no value now", makeSample(0x80, 10), makeSample(0x02, 0), false, 0, 0},
      {"empty before", makeSample(0x00, 0), makeSample(0x80, 10), false, 0, 0},
      {"coordinate", makeSample(0x80, 0), makeSample(0x20, 0), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleValueStruct change = makeSample(0x11, 0x1234);
    ASSERT_EQ(CounterChange(c.now, c.before, change), c.known);
    if (!c.known) continue;
    EXPECT_EQ(change.Kind, c.kind);
    EXPECT_EQ(hex(bytesOf(change)), hex(bytesOf(makeSample(c.kind, c.bits))));
  }
}

}  // namespace
