// The main of a fuzz target's seed program: with --write <folder> writes the
// seeds as a corpus; with --smoke runs the fuzz entry over them and
// `rounds` deterministic mutations of each (a quick check for builds
// without clang). `mutate` makes one edit to a non-empty input; the default
// overwrites, zeroes, cuts or repeats bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace ktfuzz {

using Mutation = std::function<void(std::vector<uint8_t> &, std::mt19937 &)>;

inline void DefaultMutation(std::vector<uint8_t> &s, std::mt19937 &rng) {
  const size_t at = rng() % s.size();
  switch (rng() % 4) {
    case 0: s[at] = static_cast<uint8_t>(rng()); break;
    case 1: s[at] = 0; break;
    case 2: s.resize(at); break;
    default: s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(at)); break;
  }
}

inline int SeedMain(int argc, char **argv, const std::vector<std::vector<uint8_t>> &seeds, uint32_t rngSeed,
                    int rounds, const Mutation &mutate = DefaultMutation) {
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    for (size_t i = 0; i < seeds.size(); ++i) {
      const std::string path = std::string(argv[2]) + "/seed" + std::to_string(i);
      FILE *f = std::fopen(path.c_str(), "wb");
      if (f == nullptr) return 1;
      std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
      std::fclose(f);
    }
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--smoke") == 0) {
    std::mt19937 rng(rngSeed);
    for (const auto &seed : seeds) {
      LLVMFuzzerTestOneInput(seed.data(), seed.size());
      for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> s = seed;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < edits && !s.empty(); ++i) mutate(s, rng);
        if (!s.empty()) LLVMFuzzerTestOneInput(s.data(), s.size());
      }
    }
    std::puts("smoke ok");
    return 0;
  }
  std::fprintf(stderr, "usage: %s --write <folder> | --smoke\n", argv[0]);
  return 2;
}

}  // namespace ktfuzz
