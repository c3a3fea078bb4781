#include "alerter/alerter_protocol.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include "platform/text.h"

namespace alerter {

std::string lineBytes(std::string_view text) {
  std::string out(text);
  out += '\n';
  out += '\0';
  return out;
}

std::string stateLine(int state) { return lineBytes("State " + std::to_string(state)); }

std::string signedStateText(int state, uint32_t sequence) {
  return "State " + std::to_string(state) + " " + std::to_string(sequence);
}

std::string signedStateLine(int state, std::span<const uint8_t> signature) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "State " + std::to_string(state) + " ";
  for (uint8_t b : signature) {
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return lineBytes(text);
}

bool parseSignedStateLine(std::string_view line, int &state, std::vector<uint8_t> &signature) {
  signature.clear();
  if (!startsWithNoCase(line, kStatePrefix) || line.size() <= kStatePrefix.size() || line[kStatePrefix.size()] != ' ')
    return false;
  std::string_view rest = line.substr(kStatePrefix.size() + 1);
  const size_t blank = rest.find(' ');
  if (blank == std::string_view::npos || blank == 0) return false;
  const std::string number(rest.substr(0, blank));
  char *end = nullptr;
  const long value = std::strtol(number.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || value < -1000 || value > 1000) return false;
  std::string_view hex = rest.substr(blank + 1);
  if (hex.empty() || hex.size() % 2 != 0) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]);
    const int lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) {
      signature.clear();
      return false;
    }
    signature.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  state = static_cast<int>(value);
  return true;
}

bool asksForSignedState(std::string_view line) {
  if (!startsWithNoCase(line, kGetState)) return false;
  std::string_view rest = line.substr(kGetState.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.remove_suffix(1);
  return rest.size() == kSignedWord.size() && startsWithNoCase(rest, kSignedWord);
}

bool startsWithNoCase(std::string_view line, std::string_view word) {
  return line.size() >= word.size() && strncasecmp(line.data(), word.data(), word.size()) == 0;
}

bool parseStateLine(std::string_view line, int &state) {
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  std::string number(line.substr(blank + 1));
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  state = static_cast<int>(std::strtol(number.c_str(), nullptr, 10));
  return true;
}

namespace {

struct CauseWord {
  AuthCause Cause;
  std::string_view Word;
};
constexpr CauseWord kCauseWords[] = {
    {AuthCause::NoKey, "NoKey"},         {AuthCause::WrongKey, "WrongKey"},   {AuthCause::NotAllowed, "NotAllowed"},
    {AuthCause::ClockSkew, "ClockSkew"}, {AuthCause::NoTicket, "NoTicket"}, {AuthCause::Refused, "Refused"},
};
// Text of a cause line at most: the line with its prefix, word and ends
// stays far below the 1023 bytes an unfinished line may hold.
constexpr size_t kCauseTextMax = 700;

std::string cleanText(std::string_view text) {
  std::string out;
  for (char c : platform::text::cutUtf8(text, kCauseTextMax))
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  // A peer's text in another encoding is read as Latin-1: what the window
  // shows is whole characters.
  return std::string(platform::text::cutUtf8(platform::text::utf8OrLatin1(std::move(out)), kCauseTextMax));
}

}  // namespace

std::string_view AuthCauseWord(AuthCause cause) {
  for (const CauseWord &w : kCauseWords)
    if (w.Cause == cause) return w.Word;
  return "Refused";
}

std::string authCauseLine(AuthCause cause, std::string_view text) {
  std::string line(kAuthCause);
  line += ' ';
  line += AuthCauseWord(cause);
  line += ' ';
  line += cleanText(text);
  return lineBytes(line);
}

bool parseAuthCauseLine(std::string_view line, AuthCause &cause, std::string &text) {
  if (!startsWithNoCase(line, kAuthCause) || line.size() <= kAuthCause.size() || line[kAuthCause.size()] != ' ')
    return false;
  std::string_view rest = line.substr(kAuthCause.size() + 1);
  const size_t blank = rest.find(' ');
  const std::string_view word = rest.substr(0, blank);
  cause = AuthCause::Refused;
  for (const CauseWord &w : kCauseWords)
    if (word.size() == w.Word.size() && startsWithNoCase(word, w.Word)) cause = w.Cause;
  text = cleanText(blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1));
  return true;
}

bool LineGatherer::feed(std::span<const uint8_t> bytes, const OnLine &onLine) {
  // The terminator may itself be split over two receives, so the search runs
  // over the kept text and the new bytes together.
  const size_t kept = pending_.size();
  std::string all = std::move(pending_);
  all.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  pending_.clear();
  size_t start = 0;
  for (;;) {
    size_t lf = all.find(std::string_view("\n\0", 2), start);
    if (lf == std::string::npos) break;
    onLine(std::string_view(all).substr(start, lf - start), lf + 2 - kept);
    start = lf + 2;
  }
  if (all.size() - start >= kMaxPending) return false;
  pending_ = all.substr(start);
  return true;
}

bool SendBytes(int socket, const void *bytes, size_t length) {
  const auto *p = static_cast<const uint8_t *>(bytes);
  while (length > 0) {
    ssize_t n = send(socket, p, length, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "send failed: %u\n", static_cast<unsigned>(errno));
      return false;
    }
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveBytes(int socket, void *buffer, size_t length, size_t &count, int stopFd) {
  auto *p = static_cast<uint8_t *>(buffer);
  count = 0;
  while (count < length) {
    if (stopFd >= 0) {
      pollfd fds[2] = {{socket, POLLIN, 0}, {stopFd, POLLIN, 0}};
      // wait-ok: the alerter's own program, no aquirer runs in it
      int r = poll(fds, 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "recv failed: %u\n", static_cast<unsigned>(errno));
        return false;
      }
      if ((fds[1].revents & POLLIN) != 0) return false;
    }
    // wait-ok: the alerter's own program, no aquirer runs in it
    ssize_t n = recv(socket, p + count, length - count, 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "recv failed: %u\n", static_cast<unsigned>(errno));
      return false;
    }
    count += static_cast<size_t>(n);
  }
  return true;
}

bool SendToken(int socket, std::span<const uint8_t> token) {
  if (token.empty()) return true;
  const auto n = static_cast<uint32_t>(token.size());
  const uint8_t length[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 24)};
  return SendBytes(socket, length, 4) && SendBytes(socket, token.data(), token.size());
}

bool ReceiveToken(int socket, std::vector<uint8_t> &token, size_t capacity, int stopFd) {
  uint8_t length[4];
  size_t count = 0;
  if (!ReceiveBytes(socket, length, 4, count, stopFd) || count != 4) return false;
  const uint32_t n = static_cast<uint32_t>(length[0]) | static_cast<uint32_t>(length[1]) << 8 |
                     static_cast<uint32_t>(length[2]) << 16 | static_cast<uint32_t>(length[3]) << 24;
  if (n > capacity) return false;
  token.resize(n);
  if (!ReceiveBytes(socket, token.data(), n, count, stopFd) || count != n) return false;
  return true;
}

}  // namespace alerter
