// libFuzzer target of the DNS object's answer reading: every input is the
// message a DNS server sent back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "testobjects/dns_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string details;
  quorvix::formatDnsAnswer(data, size, details);
  return 0;
}
