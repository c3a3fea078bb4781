// The server side of the alerter log-on: every allowed connection logs on
// with the operator's network credentials before it gets any state. The
// client sends the first token; the server answers each token with its next
// one (when not empty) until its security context is complete.
//
// How this differs from Windows:
// - "Negotiate" is GSS-API SPNEGO over Kerberos (platform/gss.h). The
//   service's key comes from the keytab named by the App value
//   "AlerterKeytab", else from KRB5_KTNAME, else the system's default keytab.
// - A completed log-on is accepted only for a principal that maps to the
//   account the service runs as, or one listed in the App value
//   "AlerterAllowedPrincipals" (names separated by blanks, commas or
//   semicolons); any other principal of the realm fails like a refused token.
// - Every log-on has its own context and buffers, so log-ons on several
//   receiver threads at once do not disturb each other.
// - A token announced longer than the package's largest token fails the
//   log-on without being read.
// - A failed package query leaves the alerter server off (the caller logs
//   it); the process does not end.
//
// The log-on's own messages go to the standard error stream.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "alerter/alerter_protocol.h"
#include "platform/gss.h"

namespace ktservice {

struct AlerterLogonSettings {
  std::string Keytab;                   // "" none
  std::vector<std::string> Principals;  // allowed besides the service's own account
  std::string Account;                  // the account the service runs as
};

// Why a log-on failed: the cause and its words for the daily log (with what
// to do) and for the client (no paths of the service's computer).
struct AlerterLogonFailure {
  alerter::AuthCause Cause = alerter::AuthCause::Refused;
  std::string LogText;
  std::string PeerText;
};

// Reads "AlerterKeytab" and "AlerterAllowedPrincipals" under the App key and
// takes the service's account name. The server reads them anew for every
// log-on, so a principal added while it runs is let in at its next log-on.
AlerterLogonSettings ReadAlerterLogonSettings();

// Checks that the package is offered. False (message written) when not.
bool InitNegotiatePackage();

// Runs one log-on on `socket`. `stopFd` (an event's descriptor, -1 none) ends
// a log-on that waits for the client. True when the log-on completed for an
// allowed principal; `principal` then names who logged on (and names the
// refused one on a refusal). On failure `why` (when given) says why. On
// success `context` (when given) receives the completed security context,
// which signs what goes to this client.
bool AuthenticateAlerterServer(int socket, const AlerterLogonSettings &settings, int stopFd, std::string &principal,
                               AlerterLogonFailure *why = nullptr,
                               std::unique_ptr<platform::gss::AcceptorContext> *context = nullptr);

}  // namespace ktservice
