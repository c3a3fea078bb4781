#include "testobjects/fast_smtp.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"
#include "platform/net.h"
#include "testobjects/automation.h"

namespace quorvix {

namespace {

bool isAscii(const std::string &s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Line breaks and other control characters become blanks.
std::string oneLine(const std::string &s) {
  std::string out = s;
  for (char &c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

std::string base64(const std::string &in) {
  static const char *table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = static_cast<uint8_t>(in[i]) << 16 | static_cast<uint8_t>(in[i + 1]) << 8 | static_cast<uint8_t>(in[i + 2]);
    out += {table[v >> 18], table[v >> 12 & 63], table[v >> 6 & 63], table[v & 63]};
  }
  if (i + 1 == in.size()) {
    const uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    out += {table[v >> 18], table[v >> 12 & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const uint32_t v = static_cast<uint8_t>(in[i]) << 16 | static_cast<uint8_t>(in[i + 1]) << 8;
    out += {table[v >> 18], table[v >> 12 & 63], table[v >> 6 & 63], '='};
  }
  return out;
}

// A header text: as it is when ASCII, else one RFC 2047 word.
std::string headerText(const std::string &s) {
  const std::string line = oneLine(s);
  return isAscii(line) ? line : "=?UTF-8?B?" + base64(line) + "?=";
}

// "name" <address>, or <address> without a name.
std::string mailbox(const std::string &name, const std::string &email) {
  if (name.empty()) return "<" + email + ">";
  const std::string line = oneLine(name);
  if (!isAscii(line)) return headerText(line) + " <" + email + ">";
  std::string quoted = "\"";
  for (char c : line) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\" <" + email + ">";
}

bool validAddress(const std::string &email) {
  for (unsigned char c : email)
    if (c <= 0x20 || c == 0x7F || c == '<' || c == '>') return false;
  return true;
}

std::string dateText(int64_t wallSeconds) {
  static const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t t = static_cast<time_t>(wallSeconds);
  tm local{};
  localtime_r(&t, &local);
  const long offset = local.tm_gmtoff / 60;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday], local.tm_mday,
                months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
  return buffer;
}

}  // namespace

bool CFastSmtp::AddRecipient(const std::string &email, const std::string &name, RecipientKind kind) {
  if (email.empty() || !validAddress(email)) return false;
  recipients_.push_back({email, name, kind});
  return true;
}

void CFastSmtp::fail(int error) {
  lastError_ = socketErrorOf(error);
  stream_.close();
  pending_.clear();
}

int CFastSmtp::readReply() {
  for (;;) {
    size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // "250-..." continues the reply; "250 ..." (or "250") ends it.
      if (line.size() >= 3 && (line.size() == 3 || line[3] != '-')) {
        int code = 0;
        for (int i = 0; i < 3; ++i) {
          if (line[i] < '0' || line[i] > '9') return 0;
          code = code * 10 + (line[i] - '0');
        }
        return code;
      }
    }
    if (pending_.size() > 65536) return 0;
    char buffer[4096];
    int error = 0;
    const long n = stream_.receiveSome(buffer, sizeof buffer, kReplyWaitMs, error);
    if (n <= 0) {
      fail(error ? error : ECONNRESET);
      return 0;
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

bool CFastSmtp::command(const std::string &line, int expected, int alsoOk) {
  int error = 0;
  const std::string data = line + "\r\n";
  if (stream_.send(data, kReplyWaitMs, error) != data.size()) {
    fail(error);
    return false;
  }
  const int code = readReply();
  return code == expected || (alsoOk != 0 && code == alsoOk);
}

bool CFastSmtp::ConnectServer(const std::string &server, uint16_t port) {
  if (stream_.isOpen()) return true;
  auto address = platform::net::resolveIPv4(server);
  if (!address) {
    lastError_ = 11001;  // WSAHOST_NOT_FOUND
    return false;
  }
  int error = 0;
  if (stream_.connect(*address, port, static_cast<int>(kReplyWaitMs), error) != TcpStream::Connect::Connected) {
    fail(error);
    return false;
  }
  pending_.clear();
  std::string me = platform::net::hostName();
  if (me.empty()) me = "localhost";
  if (readReply() != 220 || !command("HELO " + me, 250)) {
    stream_.close();
    return false;
  }
  return true;
}

bool CFastSmtp::Disconnect() {
  if (!stream_.isOpen()) return false;
  command("QUIT", 221);
  stream_.close();
  pending_.clear();
  return true;
}

std::string CFastSmtp::buildMessage() const {
  std::string to, cc;
  for (const Recipient &r : recipients_) {
    std::string &list = r.kind == RecipientKind::To ? to : cc;
    if (r.kind == RecipientKind::Bcc) continue;
    list += (list.empty() ? "" : ", ") + mailbox(r.name, r.email);
  }
  const bool ascii = isAscii(MessageBody);
  std::string m;
  m += "Date: " + dateText(platform::clock::wallTime()) + "\r\n";
  m += "From: " + mailbox(SenderName, SenderEmail) + "\r\n";
  if (!ReplyTo.empty()) m += "Reply-To: <" + ReplyTo + ">\r\n";
  if (!to.empty()) m += "To: " + to + "\r\n";
  if (!cc.empty()) m += "Cc: " + cc + "\r\n";
  m += "Subject: " + headerText(Subject) + "\r\n";
  if (!XMailer.empty()) m += "X-Mailer: " + headerText(XMailer) + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += std::string("Content-Type: text/plain; charset=") + (ascii ? "us-ascii" : "UTF-8") + "\r\n";
  m += std::string("Content-Transfer-Encoding: ") + (ascii ? "7bit" : "8bit") + "\r\n\r\n";
  // The body with CR LF line ends and dot-stuffed lines.
  bool lineStart = true;
  for (size_t i = 0; i < MessageBody.size(); ++i) {
    const char c = MessageBody[i];
    if (c == '\r') {
      if (i + 1 < MessageBody.size() && MessageBody[i + 1] == '\n') continue;
      m += "\r\n";
      lineStart = true;
      continue;
    }
    if (c == '\n') {
      m += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') m += '.';
    m += c;
    lineStart = false;
  }
  if (!lineStart) m += "\r\n";
  return m;
}

bool CFastSmtp::Send() {
  if (!stream_.isOpen() || recipients_.empty()) return false;
  if (!validAddress(SenderEmail) || !validAddress(ReplyTo)) return false;
  if (!command("MAIL FROM:<" + SenderEmail + ">", 250)) {
    if (stream_.isOpen()) command("RSET", 250);
    return false;
  }
  for (const Recipient &r : recipients_)
    if (!command("RCPT TO:<" + r.email + ">", 250, 251)) {
      if (stream_.isOpen()) command("RSET", 250);
      return false;
    }
  if (!command("DATA", 354)) {
    if (stream_.isOpen()) command("RSET", 250);
    return false;
  }
  int error = 0;
  const std::string message = buildMessage() + ".\r\n";
  if (stream_.send(message, kReplyWaitMs, error) != message.size()) {
    fail(error);
    return false;
  }
  return readReply() == 250;
}

}  // namespace quorvix
