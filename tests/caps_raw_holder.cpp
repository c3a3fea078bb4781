// Stands for the console in the capability tests: opens its ICMP socket
// (raw, through the capability its file was given, where ping sockets are
// closed), drops every capability as the console does, then asks for the
// object class named on its command line while the socket is still open.
// Prints "raw 1" or "raw 0", then "made" or "not made".
#include <cstdio>
#include <memory>

#include "platform/com.h"
#include "platform/net.h"
#include "platform/privileges.h"

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  platform::net::IcmpSocket icmp;
  if (!icmp.open()) {
    std::puts("no socket");
    return 3;
  }
  std::printf("raw %d\n", icmp.raw() ? 1 : 0);
  if (platform::privileges::elevated() && !platform::privileges::dropAll()) return 4;
  std::shared_ptr<platform::com::Dispatch> object;
  const platform::com::HResult made = platform::com::createObject(argv[1], object);
  std::puts(made == platform::com::kSOk ? "made" : "not made");
  return 0;
}
