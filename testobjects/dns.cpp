// "Quorvix.DNS": one question to one DNS server, the answer as a line of
// text. The query goes straight to the server over UDP (TCP when the answer
// is truncated), never through this computer's resolver or its cache
// (platform/dns.h, which the console's DNS tool uses as well).
#include <cstdio>
#include <mutex>
#include <strings.h>

#include "platform/dns.h"
#include "platform/net.h"
#include "testobjects/automation.h"
#include "testobjects/dns_answer.h"
#include "testobjects/objects.h"

namespace quorvix {

namespace {

struct TransportSeam {
  std::mutex lock;
  DnsTransport transport;
};

TransportSeam &transportSeam() {
  static TransportSeam seam;
  return seam;
}

// "%s: %s (%s); " (type name, data text, owner) for every answer record.
std::string answerLine(const platform::dns::Result &answer) {
  std::string text;
  for (const platform::dns::Record &r : answer.records)
    if (r.section == 1) text += std::string(platform::dns::recordTypeName(r.type)) + ": " + r.data + " (" + r.owner + "); ";
  return text;
}

}  // namespace

uint32_t formatDnsAnswer(const uint8_t *message, size_t size, std::string &details) {
  details.clear();
  platform::dns::Result answer = platform::dns::readAnswer(message, size);
  if (answer.status != platform::dns::kOk) return answer.status;
  details = answerLine(answer);
  return 0;
}

namespace {

constexpr Member kDnsMembers[] = {{"DoResolve", 1, 5}};

class Dns : public AutomationObject {
 public:
  Dns() : AutomationObject(kDnsMembers) {}

 protected:
  // DoResolve(PreInDomain, PreInType, PreInServer, [out] outQueryDetails, [out] outError).
  HResult call(DispId, InvokeKind, std::span<Variant> args, Variant &retval) override {
    auto domain = textOf(args[0]);
    auto type = textOf(args[1]);
    auto serverName = textOf(args[2]);
    if (!domain || !type || !serverName) return com::kDispETypeMismatch;
    if (domain->size() > kMaxNameLength || type->size() > 32 || serverName->size() > kMaxNameLength)
      return com::kSFalse;
    args[3] = text("");
    args[4] = text("");
    auto server = platform::net::resolveIPv4(serverName->empty() ? platform::net::hostName() : *serverName);
    if (!server) {
      retval = i4(1);
      return com::kSOk;
    }
    int number = 0;
    for (int t = 1; t <= 16; ++t)
      if (strcasecmp(platform::dns::recordTypeName(t), type->c_str()) == 0) number = t;
    if (number == 0) {
      retval = i4(2);
      return com::kSOk;
    }
    std::string details;
    const uint32_t error = resolve(*domain, number, *server, details);
    if (error == 0) {
      args[3] = text(details);
    } else if (const char *message = platform::dns::statusText(error)) {
      args[4] = text(std::string("Error: ") + message);
    } else if (auto socketText = socketErrorText(static_cast<int32_t>(error))) {
      args[4] = text("Error: " + *socketText);
    } else {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "Error: 0x%x", error);
      args[4] = text(buffer);
    }
    retval = i4(0);
    return com::kSOk;
  }

 private:
  static uint32_t resolve(const std::string &domain, int type, uint32_t server, std::string &details) {
    DnsTransport seam;
    {
      std::lock_guard<std::mutex> guard(transportSeam().lock);
      seam = transportSeam().transport;
    }
    platform::dns::Transport transport{seam.port, seam.timeoutSeconds * 1000, seam.attempts};
    platform::dns::Result answer = platform::dns::query(domain, static_cast<uint16_t>(type), server, transport);
    if (answer.status == platform::dns::kSocketFailure) return static_cast<uint32_t>(socketErrorOf(answer.systemError));
    if (answer.status != platform::dns::kOk) return answer.status;
    details = answerLine(answer);
    return 0;
  }

  LiveObject live_;
};

}  // namespace

void setDnsTransport(const DnsTransport &transport) {
  std::lock_guard<std::mutex> guard(transportSeam().lock);
  transportSeam().transport = transport;
}

std::shared_ptr<com::Dispatch> createDns() { return std::make_shared<Dns>(); }

}  // namespace quorvix
