// A stand-in for an aquirer kind's own steps in tests: each round it reads
// every target's value from the file "<KELTRANE_ROOT>/fake/<target id>"
// (an integer; a missing file reads 0) and hands it on as the real kinds do.
// A file holding "fail" fails the whole round, as an agent that does not
// answer does. Install it with ktcore::OverrideAquirerKind.
#pragma once

#include <atomic>
#include <cstring>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "core/aquirer_thread.h"
#include "platform/paths.h"

namespace kttest {

// Rounds run by fake aquirers in this process.
inline std::atomic<int> g_fakeRounds{0};

inline std::string fakeValuePath(int32_t targetId) {
  const char *root = std::getenv("KELTRANE_ROOT");
  return std::string(root == nullptr ? "/tmp" : root) + "/fake/" + std::to_string(targetId);
}

// Sets the value the next rounds read for `targetId` ("fail" fails the round).
inline void setFakeValue(int32_t targetId, const std::string &value) {
  std::string dir = fakeValuePath(targetId);
  dir.erase(dir.rfind('/'));
  std::string cmd = "mkdir -p '" + dir + "'";
  (void)std::system(cmd.c_str());
  std::string tmp = fakeValuePath(targetId) + ".tmp";
  {
    std::ofstream out(tmp);
    out << value;
  }
  std::rename(tmp.c_str(), fakeValuePath(targetId).c_str());
}

class FakeAquirer : public ktcore::AquirerKind {
 public:
  void load(ktcore::AquirerTargets &) override {}
  void open(ktcore::AquirerTargets &, char *) override {}
  void close(ktcore::AquirerTargets &) override {}
  void sample(ktcore::AquirerTargets &t, char *info, bool first) override {
    std::vector<std::string> texts(t.count());
    bool failed = false;
    for (size_t i = 0; i < t.count(); ++i) {
      std::ifstream in(fakeValuePath(t.TargetIds[i]));
      std::getline(in, texts[i]);
      if (texts[i] == "fail") failed = true;
    }
    for (size_t i = 0; i < t.count(); ++i) {
      if (failed) {
        ktcore::DeliverFailure(t, i, info, first);
        ktcore::SetTargetInfoText(t.SeqIds[i], "Error during request; fake agent failed");
        continue;
      }
      unsigned long long v = std::strtoull(texts[i].c_str(), nullptr, 10);
      SampleValueStruct s{};
      std::memcpy(s.Value, &v, 8);
      s.Kind = kSampleKindUInt64;
      char text[64];
      std::snprintf(text, sizeof text, "Result :%llu", v);
      ktcore::SetTargetInfoText(t.SeqIds[i], text);
      ktcore::DeliverSample(t, i, s, info, first);
    }
    g_fakeRounds.fetch_add(1);
  }
};

inline std::unique_ptr<ktcore::AquirerKind> makeFakeAquirer() { return std::make_unique<FakeAquirer>(); }

}  // namespace kttest
