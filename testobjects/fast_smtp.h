// The mailer's SMTP client: the dialogue of RFC 5321 (HELO, MAIL, RCPT, DATA,
// RSET, QUIT) and a plain-text message in the format of RFC 5322.
//
// The message: Date (local time with its offset, from platform::clock),
// From, Reply-To (when set), To, Cc (Bcc recipients get the mail but are
// named in no header), Subject, X-Mailer (when set), MIME-Version and a
// text/plain body (charset us-ascii, or UTF-8 when a text holds other
// characters; non-ASCII display names and subjects as RFC 2047 words).
// Line breaks inside header texts become blanks, so no text can add a
// header; the body's line ends become CR LF and lines that begin with a dot
// get another one.
//
// Every wait for the server ends after kReplyWaitMs. One caller at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testobjects/tcp_stream.h"

namespace quorvix {

class CFastSmtp {
 public:
  enum class RecipientKind { To, Cc, Bcc };
  static constexpr int64_t kReplyWaitMs = 60000;

  // False for an empty address or one holding a blank, a control character,
  // '<' or '>'.
  bool AddRecipient(const std::string &email, const std::string &name, RecipientKind kind);
  // Resolves and connects within kReplyWaitMs, reads the 220 greeting and
  // says HELO with this computer's name; true once the server accepted it.
  bool ConnectServer(const std::string &server, uint16_t port);
  // Says QUIT and closes; false when nothing was open.
  bool Disconnect();
  bool GetConnectStatus() const { return stream_.isOpen(); }
  // Sends the message to every recipient: true once the server accepted it.
  // A recipient the server refuses cancels the message (RSET): nothing is
  // sent to the others either. False without a connection or recipients.
  bool Send();

  std::string MessageBody, Subject, SenderName, SenderEmail, ReplyTo, XMailer;

  // The Windows Sockets number of the last failing network call, 0 before
  // one.
  int32_t GetLastError() const { return lastError_; }

  // The message as it goes after DATA (without the final dot line).
  std::string buildMessage() const;

 private:
  struct Recipient {
    std::string email, name;
    RecipientKind kind;
  };
  bool command(const std::string &line, int expected, int alsoOk = 0);
  // Reads one reply (all its lines); its code, or 0 when the connection
  // failed or ended.
  int readReply();
  void fail(int error);

  TcpStream stream_;
  std::string pending_;  // received bytes not yet read as reply lines
  std::vector<Recipient> recipients_;
  int32_t lastError_ = 0;
};

}  // namespace quorvix
