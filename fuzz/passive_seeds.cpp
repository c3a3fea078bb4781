// Seeds of the passive protocol fuzzer. With --write <folder> writes them as
// a corpus; with --smoke runs the fuzz entry over them and a few thousand
// deterministic mutations (a quick check for builds without clang).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  const std::string end("\r\n\0", 3);
  auto lines = [&](uint8_t mode, const std::vector<std::string> &texts) {
    std::vector<uint8_t> s{mode};
    for (const std::string &t : texts) {
      const std::string l = t + end;
      s.insert(s.end(), l.begin(), l.end());
    }
    return s;
  };
  return {
      lines(0, {"HostIdent agent-1", "SendSalt", "SendID 0", "Authenticate 0123456789abcdef0123456789abcdef"}),
      lines(0, {"Authenticate short"}),
      lines(1, {"Capability 3", "ListModules mod1{Param1[1,2,3]^,Param2[]:test}", "Ready", "SendID 0", "SendLang 0",
                "SendArgs 0", "SendModuleName 0", "SendScript 0", "SendMD5", "SendRefreshRate 0", "SendTimeout 0"}),
      lines(3, {"Feed 0 12.5\tabc\t7", "Feed 12345678901 1", "Failure 0 broken", "Feed 7", "Stopped 0",
                "ChangeMode 0 1", "ChangeMode 0", "LogInsert hello", "noop", "close"}),
      lines(5, {"SendActionLang 9", "SendActionScript 9", "SendMD5", "SendID 123456789012"}),
      lines(1, {std::string(1023, 'x'), std::string(1030, 'y'), "noop"}),
  };
}

}  // namespace

int main(int argc, char **argv) {
  const auto seeds = Seeds();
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
    std::mt19937 rng(4321);
    for (const auto &seed : seeds) {
      LLVMFuzzerTestOneInput(seed.data(), seed.size());
      for (int round = 0; round < 1000; ++round) {
        std::vector<uint8_t> s = seed;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < edits && !s.empty(); ++i) {
          const size_t at = rng() % s.size();
          switch (rng() % 4) {
            case 0: s[at] = static_cast<uint8_t>(rng()); break;
            case 1: s[at] = 0; break;
            case 2: s.resize(at); break;
            default: s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(at)); break;
          }
        }
        if (!s.empty()) LLVMFuzzerTestOneInput(s.data(), s.size());
      }
    }
    std::puts("smoke ok");
    return 0;
  }
  std::fprintf(stderr, "usage: %s --write <folder> | --smoke\n", argv[0]);
  return 2;
}
