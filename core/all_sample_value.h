// AllSampleValueStruct: one result value of a script or agent run. A run
// yields ten of them (value slots 0 to 9); the script host, the script
// aquirer and the remote-agent code copy them whole, so the layout binds
// (little-endian):
//
//   offset 0   8 bytes  the value as a signed 64-bit integer
//   offset 8   8 bytes  the value as a double
//   offset 16  16 bytes not used
//   offset 32  1 byte   kind: 0x80 integer form valid, 0x40 double form
//                       valid, 0xC0 both, 0x02 no value, 0 not filled
//   offset 33  7 bytes  not used
//
// A plain aggregate: `AllSampleValueStruct v{}` is a cleared slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

inline constexpr int kScriptValueSlots = 10;

struct AllSampleValueStruct {
  std::int64_t Int64Value;
  double DoubleValue;
  std::uint8_t Unused[16];
  std::uint8_t Kind;
  std::uint8_t Spare[7];
};

static_assert(sizeof(AllSampleValueStruct) == 40);
static_assert(offsetof(AllSampleValueStruct, Int64Value) == 0);
static_assert(offsetof(AllSampleValueStruct, DoubleValue) == 8);
static_assert(offsetof(AllSampleValueStruct, Unused) == 16);
static_assert(offsetof(AllSampleValueStruct, Kind) == 32);
static_assert(offsetof(AllSampleValueStruct, Spare) == 33);
static_assert(std::is_trivially_copyable_v<AllSampleValueStruct>);
static_assert(std::is_standard_layout_v<AllSampleValueStruct>);
