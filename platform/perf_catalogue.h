// The counter catalogue behind platform/perf: what each object counts and
// how its raw values are read. Private to the perf layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::perf::detail {

// How two raw readings (A, B) become a value.
enum class Kind {
  Raw,       // A of the last collection, times Scale
  Fraction,  // 100 * A / B of the last collection
  Rate,      // Scale * dA / seconds between the collections
  Ratio,     // 100 * dA / dB between the collections
};

struct CounterDef {
  const char *Name;
  Kind kind;
  uint32_t Type;  // PDH counter type number
  double Scale;
  const char *Explain;
};

struct ObjectDef {
  const char *Name;
  bool HasInstances;
  std::vector<CounterDef> Counters;
};

struct RawValue {
  double A = 0;
  double B = 0;
};

// One instance's raw values, one per counter of its object. Objects without
// instances have one entry named "".
struct InstanceValues {
  std::string Name;
  std::vector<RawValue> Values;
};

const std::vector<ObjectDef> &catalogue();

// Reads an object's raw values now (from /proc and /sys). Instances in the
// order the object lists them.
std::vector<InstanceValues> readObject(size_t objectIndex);

}  // namespace platform::perf::detail
