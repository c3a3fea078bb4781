// Seeds of the passive protocol fuzzer. With --write <folder> writes them as
// a corpus; with --smoke runs the fuzz entry over them and a few thousand
// deterministic mutations (a quick check for builds without clang).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"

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
      // The agent's nonce for the service's proof, of the usual length, empty and too long.
      lines(0, {"SendSalt 0123456789ABCDEF0123456789ABCDEF", "SendSalt ", std::string("SendSalt ") + std::string(80, 'n'),
                "Authenticate 0123456789abcdef0123456789abcdef"}),
      lines(1, {"Capability 3", "ListModules mod1{Param1[1,2,3]^,Param2[]:test}", "Ready", "SendID 0", "SendLang 0",
                "SendArgs 0", "SendModuleName 0", "SendScript 0", "SendMD5", "SendRefreshRate 0", "SendTimeout 0"}),
      lines(3, {"Feed 0 12.5\tabc\t7", "Feed 12345678901 1", "Failure 0 broken", "Feed 7", "Stopped 0",
                "ChangeMode 0 1", "ChangeMode 0", "LogInsert hello", "noop", "close"}),
      lines(5, {"SendActionLang 9", "SendActionScript 9", "SendMD5", "SendID 123456789012"}),
      lines(1, {std::string(1023, 'x'), std::string(1030, 'y'), "noop"}),
      // Stores 0 and 1 are the agent's after the log-on.
      lines(1, {"HostIdent agent-1", "Capability 1", "SendID 0", "SendID 1", "SendScript 0", "SendMD5", "SendLang 0",
                "SendArgs 0", "SendModuleName 1", "SendRefreshRate 1", "SendTimeout 0", "SendActionScript 9",
                "SendActionLang 9"}),
      lines(7, {"Feed 0 5\t15", "Feed 0 25\t30", "Feed 1 3", "Failure 0 broken", "Feed 0 1\t2", "ChangeMode 0 2",
                "ChangeMode 1 7", "Stopped 1", "Feed 1 4", "Stopped 0", "Failure 0 after the stop"}),
      lines(9, {"Failure 1 first", "Feed 1 12345678901234567890", "Feed 0 -1\tabc\t\t1e308", "LogInsert done"}),
  };
}

}  // namespace

int main(int argc, char **argv) { return ktfuzz::SeedMain(argc, argv, Seeds(), 4321, 1000); }
