// Network log-on with the user's own credentials: the security contexts of
// the alerter's log-on, over GSS-API SPNEGO ("Negotiate") with MIT Kerberos.
//
// Stands in for the Windows Security Support Provider Interface with the
// package "Negotiate". One context is one log-on: the initiator (client)
// makes the first token, each side hands every token it receives to its
// context and sends back what the context gives, until its context reports
// done. Tokens are opaque bytes; their framing on a socket is the caller's.
//
// How this differs from Windows:
// - Accounts are Kerberos principals. The acceptor's key comes from a keytab:
//   the file named to AcceptorContext, else KRB5_KTNAME, else the system's
//   default keytab. The initiator uses the user's default credential cache
//   (KRB5CCNAME, filled by kinit), not the log-on session.
// - The initiator names a real service principal and asks for mutual
//   authentication, so a log-on also proves the server's identity; a server
//   that cannot prove it fails the log-on on the client's side.
// - After a completed log-on the acceptor tells who logged on (the
//   principal, and the local account it maps to), so the caller can refuse
//   principals it does not allow.
// - Status codes are GSS-API major statuses (shown in hex like the SSPI
//   statuses); errorText() turns a failure into the library's words.
//
// - A completed context signs messages and checks the peer's signatures
//   (sign/verify: gss_get_mic and gss_verify_mic, MakeSignature and
//   VerifySignature on Windows). The signature proves the message came
//   unchanged from the other end of this log-on; it does not number the
//   messages, so a caller that must refuse replayed or reordered ones puts
//   its own counter in what it signs.
//
// Contexts are move-only and belong to one thread at a time; different
// contexts may run on different threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gss {

// Why a context failed, in the terms a person can act on.
enum class Failure {
  none,
  noKey,          // the service has no key for the principal asked for (keytab missing, empty or without it)
  wrongKey,       // the service's key is not the KDC's current one (an old keytab)
  noTicket,       // the user has no ticket, or it has expired (kinit)
  unknownServer,  // the KDC knows no such service principal
  clockSkew,      // the clocks differ by more than Kerberos allows
  noKdc,          // no KDC of the realm answers
  other,
};

// The package's largest token (the acceptor's input and output buffers).
inline constexpr size_t kMaxTokenSize = 48000;

// True when the GSS-API library offers SPNEGO with Kerberos under it; when
// it does not, `error` says why. Stands in for the package query.
bool negotiateAvailable(std::string *error);

// A status text of the GSS-API library as a window shows it: valid UTF-8
// (a text in another encoding read as Latin-1), without the NUL some
// mechanisms count in its length, control characters as blanks.
std::string shownStatusText(std::string_view bytes);

// How the initiator's target name is written.
enum class NameForm {
  principal,     // "service/host@REALM" (realm optional)
  hostService,   // "service@host"
};

class AcceptorContext {
 public:
  // `keytab`: path of the service's keytab; empty: KRB5_KTNAME or the
  // default keytab.
  explicit AcceptorContext(std::string keytab = {});
  ~AcceptorContext();
  AcceptorContext(AcceptorContext &&other) noexcept;
  AcceptorContext &operator=(AcceptorContext &&other) noexcept;
  AcceptorContext(const AcceptorContext &) = delete;
  AcceptorContext &operator=(const AcceptorContext &) = delete;

  // Acquires the acceptor's credentials from the keytab. False (status and
  // errorText set) when there are none.
  bool acquire();
  // One accept step: `output` receives the token to send (maybe empty),
  // `done` tells whether the context is complete. False on failure.
  bool step(std::span<const uint8_t> input, std::vector<uint8_t> &output, bool &done);
  // After completion: the initiator's principal ("user@REALM") and the local
  // account it maps to ("" when it maps to none).
  std::string initiatorName() const;
  std::string localName() const;

  // After completion: `mic` receives the signature of `message`; true
  // when the peer's `mic` is the signature of `message`. False on failure
  // (status and errorText set).
  bool sign(std::span<const uint8_t> message, std::vector<uint8_t> &mic);
  bool verify(std::span<const uint8_t> message, std::span<const uint8_t> mic);

  uint32_t status() const { return major_; }
  std::string errorText() const;
  // Why the last acquire() or step() failed.
  Failure failure() const;

 private:
  void release();
  std::string keytab_;
  void *cred_ = nullptr;  // gss_cred_id_t
  void *ctx_ = nullptr;   // gss_ctx_id_t
  void *src_ = nullptr;   // gss_name_t
  uint32_t major_ = 0;
  uint32_t minor_ = 0;
};

class InitiatorContext {
 public:
  // `target`: the service's principal in the given form.
  InitiatorContext(std::string target, NameForm form);
  ~InitiatorContext();
  InitiatorContext(InitiatorContext &&other) noexcept;
  InitiatorContext &operator=(InitiatorContext &&other) noexcept;
  InitiatorContext(const InitiatorContext &) = delete;
  InitiatorContext &operator=(const InitiatorContext &) = delete;

  // Takes the user's default credentials. False (status and errorText set)
  // when there are none (no ticket: run kinit).
  bool acquire();
  // One step: the first call without input. `output` receives the token to
  // send (maybe empty); `done` tells whether the context is complete, which
  // includes the server's proof of identity. False on failure.
  bool step(std::span<const uint8_t> input, std::vector<uint8_t> &output, bool &done);

  // After completion: `mic` receives the signature of `message`; true
  // when the peer's `mic` is the signature of `message`. False on failure
  // (status and errorText set).
  bool sign(std::span<const uint8_t> message, std::vector<uint8_t> &mic);
  bool verify(std::span<const uint8_t> message, std::span<const uint8_t> mic);

  uint32_t status() const { return major_; }
  std::string errorText() const;
  // Why the last acquire() or step() failed.
  Failure failure() const;

 private:
  void release();
  std::string target_;
  NameForm form_;
  void *cred_ = nullptr;
  void *ctx_ = nullptr;
  void *name_ = nullptr;
  uint32_t major_ = 0;
  uint32_t minor_ = 0;
};

}  // namespace platform::gss
