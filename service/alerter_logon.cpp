#include "service/alerter_logon.h"

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "alerter/alerter_protocol.h"
#include "platform/peer_lines.h"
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

using alerter::AuthCause;

void setWhy(AlerterLogonFailure *why, AuthCause cause, std::string logText, std::string peerText) {
  if (why == nullptr) return;
  why->Cause = cause;
  why->LogText = std::move(logText);
  why->PeerText = std::move(peerText);
}

std::string keytabName(const AlerterLogonSettings &s) {
  if (!s.Keytab.empty()) return s.Keytab;
  if (const char *env = std::getenv("KRB5_KTNAME"); env != nullptr && *env != 0) return env;
  return "the system's default keytab";
}

// The words of a failed acquire or accept step.
void explain(const platform::gss::AcceptorContext &ctx, const AlerterLogonSettings &s, bool acquiring,
             AlerterLogonFailure *why) {
  namespace gss = platform::gss;
  const std::string detail = ctx.errorText();
  switch (ctx.failure()) {
    case gss::Failure::noKey:
      if (acquiring) {
        setWhy(why, AuthCause::NoKey,
               "the service has no Kerberos key: its keytab " + keytabName(s) +
                   " is missing or empty; give it the service principal's key (" + detail + ")",
               "the service has no Kerberos key (its keytab is missing or empty)");
      } else {
        setWhy(why, AuthCause::NoKey,
               "the service has no key for the principal the alerter asked for in its keytab " + keytabName(s) +
                   "; add that principal's key to it, or set the alerter's Service Principal to one it has (" +
                   detail + ")",
               "the service has no key for the principal the alerter asked for (" + detail + ")");
      }
      return;
    case gss::Failure::wrongKey:
      setWhy(why, AuthCause::WrongKey,
             "the service's key in " + keytabName(s) +
                 " is not the KDC's current key for its principal; export the current key to the keytab (" +
                 detail + ")",
             "the service's key for its principal is out of date (" + detail + ")");
      return;
    case gss::Failure::clockSkew:
      setWhy(why, AuthCause::ClockSkew,
             "the clocks of the alerter's computer and this one differ by more than Kerberos allows; set them right (" +
                 detail + ")",
             "the clocks of this computer and the service's differ by more than Kerberos allows (" + detail + ")");
      return;
    default:
      setWhy(why, AuthCause::Refused, "the log-on was refused: " + detail, "the log-on was refused: " + detail);
      return;
  }
}

// One accept step; false (message written) on failure.
bool GenServerContext(platform::gss::AcceptorContext &ctx, const std::vector<uint8_t> &input,
                      std::vector<uint8_t> &output, bool &done) {
  if (ctx.step(input, output, done)) return true;
  platform::peer_lines::printErr("AcceptSecurityContext failed: 0x%08x\n", ctx.status());
  platform::peer_lines::printErr("%s\n", ctx.errorText().c_str());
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
  platform::peer_lines::printErr("Could not query package info for %s, error 0x%08x\n", kPackage, 0x80090305u);
  platform::peer_lines::printErr("%s\n", why.c_str());
  return false;
}

bool AuthenticateAlerterServer(int socket, const AlerterLogonSettings &settings, int stopFd, std::string &principal,
                               AlerterLogonFailure *why, std::unique_ptr<platform::gss::AcceptorContext> *context) {
  platform::gss::AcceptorContext ctx(settings.Keytab);
  if (!ctx.acquire()) {
    platform::peer_lines::printErr("AcquireCreds failed: 0x%08x\n", ctx.status());
    platform::peer_lines::printErr("%s\n", ctx.errorText().c_str());
    explain(ctx, settings, true, why);
    return false;
  }
  std::vector<uint8_t> input;
  std::vector<uint8_t> output;
  bool done = false;
  while (!done) {
    if (!alerter::ReceiveToken(socket, input, platform::gss::kMaxTokenSize, stopFd)) {
      setWhy(why, AuthCause::Refused,
             "the alerter ended the connection before its log-on was complete (it may have no Kerberos ticket, "
             "or could not get one for the service's principal: its own box says which)",
             "the connection ended before the log-on was complete");
      return false;
    }
    if (!GenServerContext(ctx, input, output, done)) {
      platform::peer_lines::printErr("GenServerContext failed.\n");
      explain(ctx, settings, false, why);
      return false;
    }
    // The principal is checked before the server's last token goes out, so
    // a refused client, still waiting for it, reads "Auth Failed" next.
    if (done && !allowed(ctx, settings, principal)) {
      platform::peer_lines::printErr("Principal %s is not allowed.\n", principal.c_str());
      setWhy(why, AuthCause::NotAllowed,
             "the principal " + principal + " is not allowed: it maps to no account of the service's (" +
                 settings.Account + ") and is not in the App value \"AlerterAllowedPrincipals\"",
             "the principal " + principal + " may not log on to this service");
      return false;
    }
    if (!alerter::SendToken(socket, output)) {
      platform::peer_lines::printErr("Sending message failed.\n");
      setWhy(why, AuthCause::Refused, "the service's answer could not be sent", "the service's answer could not be sent");
      return false;
    }
  }
  if (context != nullptr) *context = std::make_unique<platform::gss::AcceptorContext>(std::move(ctx));
  return true;
}

}  // namespace ktservice
