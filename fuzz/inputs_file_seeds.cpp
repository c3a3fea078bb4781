// Seeds of the inputs file fuzzer: files after each phase, with checks,
// hosts, routes and the internet block.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"

namespace {

std::vector<uint8_t> bytes(const std::string &s) { return {s.begin(), s.end()}; }

std::vector<std::vector<uint8_t>> Seeds() {
  const std::string blocks = "[Blocks]\r\n0\t10.1.0.0\t255.255.255.0\r\n1\t10.2.0.0\t255.255.255.248\r\n"
                             "2\t0.0.0.0\t0.0.0.0\r\n";
  const std::string checks = "[Checks]\r\n0\t\"{HomePath}ScriptsTargets/JScript/a b.js\"\r\n1\t\"/etc/x.js\"\r\n"
                             "[Options]\r\n\"Test PerfMon\"\t1\r\n";
  const std::string hosts = "[Hosts]\r\n0\t0\t10.1.0.5\t\"pc.test\"\t1\t\"public\"\t1\t0\t\t1\t0\r\n"
                            "1\t0\t10.2.0.2\t\"\"\t2\t\"x y\"\t0\t0\t\t0\t1\r\n2\t0\t10.1.0.1\t\"\"\t0\t\"\"\t0\t0\t\t0\t0\r\n";
  const std::string routes = "[Routes]\r\n0\t\"\"\t\"\"\t1\r\n1\t\"10.1.0.1\"\t\"10.2.0.2\"\t2\r\n"
                             "2\t\"10.1.0.1\"\t\"\"\t3\r\n";
  return {bytes(blocks), bytes(blocks + checks), bytes(blocks + checks + hosts),
          bytes(blocks + checks + hosts + routes), bytes("[hosts]\r\n1023\t5\t1.2.3.4\r\n[BLOCKS]\r\n0\t1.2.3.0")};
}

}  // namespace

int main(int argc, char **argv) { return ktfuzz::SeedMain(argc, argv, Seeds(), 6060, 3000); }
