// Seeds of the module-description fuzzer (fuzz/seed_main.h has the modes).
#include <string>
#include <vector>

#include "fuzz/seed_main.h"

int main(int argc, char **argv) {
  auto bytes = [](const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  const std::vector<std::vector<uint8_t>> seeds = {
      bytes("gps{Com Port[COM1:,COM2:,COM3:]:COM3:^,Speed[4800,9600]:9600^,Number Bits [6,7,8]:8},"
            "mod1{Param1[1,2,3]^,Param2[]:test},mod2{Test[]:}"),
      bytes("mod1{x}, GPS{Name*[*,a,,b] x^,^,<Host>^,Open[a,b^,Plain text}"),
      bytes("gps{[]]][[^,^,^,}{}"),
  };
  return ktfuzz::SeedMain(argc, argv, seeds, 1451, 1000);
}
