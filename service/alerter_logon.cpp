#include "service/alerter_logon.h"

#include <cstdio>
#include <pwd.h>
#include <unistd.h>

#include "alerter/alerter_protocol.h"
#include "platform/gss.h"
#include "platform/registry.h"

namespace ktservice {

namespace {

constexpr const char *kPackage = "Negotiate";

std::vector<std::string> splitNames(const std::string &text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ' ' || c == ',' || c == ';' || c == '\t' || c == '\n' || c == '\r') {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

bool allowed(const platform::gss::AcceptorContext &ctx, const AlerterLogonSettings &s, std::string &principal) {
  principal = ctx.initiatorName();
  const std::string local = ctx.localName();
  if (!local.empty() && local == s.Account) return true;
  for (const std::string &p : s.Principals)
    if (p == principal) return true;
  return false;
}

// One accept step; false (message written) on failure.
bool GenServerContext(platform::gss::AcceptorContext &ctx, const std::vector<uint8_t> &input,
                      std::vector<uint8_t> &output, bool &done) {
  if (ctx.step(input, output, done)) return true;
  std::fprintf(stderr, "AcceptSecurityContext failed: 0x%08x\n", ctx.status());
  std::fprintf(stderr, "%s\n", ctx.errorText().c_str());
  return false;
}

}  // namespace

AlerterLogonSettings ReadAlerterLogonSettings() {
  namespace reg = platform::registry;
  AlerterLogonSettings s;
  reg::Key key;
  if (reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", key) == reg::Status::Success) {
    key.readString("AlerterKeytab", s.Keytab, 4096);
    std::string names;
    if (key.readString("AlerterAllowedPrincipals", names, 65536) == reg::Status::Success)
      s.Principals = splitNames(names);
  }
  if (const passwd *pw = getpwuid(geteuid())) s.Account = pw->pw_name;
  return s;
}

bool InitNegotiatePackage() {
  std::string why;
  if (platform::gss::negotiateAvailable(&why)) return true;
  std::fprintf(stderr, "Could not query package info for %s, error 0x%08x\n", kPackage, 0x80090305u);
  std::fprintf(stderr, "%s\n", why.c_str());
  return false;
}

bool AuthenticateAlerterServer(int socket, const AlerterLogonSettings &settings, int stopFd, std::string &principal) {
  platform::gss::AcceptorContext ctx(settings.Keytab);
  if (!ctx.acquire()) {
    std::fprintf(stderr, "AcquireCreds failed: 0x%08x\n", ctx.status());
    std::fprintf(stderr, "%s\n", ctx.errorText().c_str());
    return false;
  }
  std::vector<uint8_t> input;
  std::vector<uint8_t> output;
  bool done = false;
  while (!done) {
    if (!alerter::ReceiveToken(socket, input, platform::gss::kMaxTokenSize, stopFd)) return false;
    if (!GenServerContext(ctx, input, output, done)) {
      std::fprintf(stderr, "GenServerContext failed.\n");
      return false;
    }
    // The principal is checked before the server's last token goes out, so
    // a refused client, still waiting for it, reads "Auth Failed" next.
    if (done && !allowed(ctx, settings, principal)) {
      std::fprintf(stderr, "Principal %s is not allowed.\n", principal.c_str());
      return false;
    }
    if (!alerter::SendToken(socket, output)) {
      std::fprintf(stderr, "Sending message failed.\n");
      return false;
    }
  }
  return true;
}

}  // namespace ktservice
