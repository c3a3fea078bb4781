// The alerter protocol, shared by the service's alerter server and the tray
// alerter: the framing of log-on tokens, the lines exchanged after the
// log-on and the gathering of received bytes into lines. Qt-free.
//
// Tokens: a 32-bit unsigned length, little-endian, then exactly that many
// bytes; an empty token is not sent at all. Lines: ASCII text ending in a
// line feed immediately followed by a NUL byte, both sent.
//
// A refused log-on: the server sends "Auth Failed" (the bytes every client
// knows, unchanged), then one more line "Auth Cause <word> <text>" that
// names why, and closes. A client that knows only "Auth Failed" stops at
// that line and never reads the cause; one that knows the cause reads it up
// to the close (an older server sends none).
//
// Signed state lines: a client that sends "GetState Signed" (which every
// server answers as "GetState") asks that every state line to it from then
// on carry the signature of the log-on's security context:
// "State <n> <signature in hexadecimal>". What is signed is "State <n> <k>",
// k counting the signed lines sent on this connection from 0, so a line
// replayed, dropped or moved on the path fails too. A client that reads
// only the number after the first blank still reads <n>; a server that does
// not sign answers plain lines, which a client that asked takes for no
// state at all.
//
// Socket calls take a connected stream socket (blocking). Failures of
// sending and receiving print "send failed: %u\n" / "recv failed: %u\n" with
// the system error on the standard error stream, as the log-on's messages
// do. Every function may be called from any thread; a LineGatherer belongs
// to one connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace alerter {

inline constexpr uint16_t kDefaultPort = 12346;
// Receive buffers of both ends.
inline constexpr size_t kLineBufferSize = 1024;
// An unfinished line may hold at most this many bytes less one.
inline constexpr size_t kMaxPending = 1023;
// The tray alerter's token buffers.
inline constexpr size_t kClientTokenSize = 12000;

inline constexpr std::string_view kGetState = "GetState";
inline constexpr std::string_view kStatePrefix = "State";
inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kAuthFailed = "Auth Failed";
inline constexpr std::string_view kAuthCause = "Auth Cause";
inline constexpr std::string_view kSignedWord = "Signed";

// Why the service refused a log-on; each has its word on the wire.
enum class AuthCause {
  NoKey,        // "NoKey": the service has no key for the principal asked for
  WrongKey,     // "WrongKey": the service's key is not the KDC's current one
  NotAllowed,   // "NotAllowed": the principal may not log on
  ClockSkew,    // "ClockSkew": the clocks differ too much
  NoTicket,     // "NoTicket": the client's ticket is missing or expired
  Refused,      // "Refused": any other failure of the log-on
};
std::string_view AuthCauseWord(AuthCause cause);
// The cause line's bytes; `text` loses control characters and is cut to
// keep the line well inside the peer's 1024-byte buffer.
std::string authCauseLine(AuthCause cause, std::string_view text);
// A cause line ("Auth Cause <word> <text>", the words compared without
// regard to case): false when `line` is none. An unknown word is Refused.
bool parseAuthCauseLine(std::string_view line, AuthCause &cause, std::string &text);

// `text` followed by a line feed and a NUL: the bytes that go out.
std::string lineBytes(std::string_view text);
// "State %i" as a line's bytes.
std::string stateLine(int state);
// What a signed state line's signature covers: "State <state> <sequence>".
std::string signedStateText(int state, uint32_t sequence);
// "State <state> <hex of signature>" as a line's bytes.
std::string signedStateLine(int state, std::span<const uint8_t> signature);
// A signed state line's state and signature: false when `line` is no state
// line or carries no signature.
bool parseSignedStateLine(std::string_view line, int &state, std::vector<uint8_t> &signature);
// True when a "GetState" line asks for signed state lines.
bool asksForSignedState(std::string_view line);
// True when `line` begins with `word`, compared without regard to case.
bool startsWithNoCase(std::string_view line, std::string_view word);
// The state of a "State n" line: the number after its first blank; false
// when the line has no blank.
bool parseStateLine(std::string_view line, int &state);

// Splits received bytes into lines at every line feed followed by a NUL.
// The text of an unfinished line is kept and put in front of what the next
// receive brings.
class LineGatherer {
 public:
  // A line (its text, without the line feed and NUL) and the position in
  // this receive just past its terminator.
  using OnLine = std::function<void(std::string_view line, size_t position)>;

  // Hands every complete line of `bytes` to `onLine`, in order. False when
  // the kept text and the unfinished rest would reach kMaxPending bytes
  // together: the line is too long and the connection should end (the
  // complete lines before it were still handed on).
  bool feed(std::span<const uint8_t> bytes, const OnLine &onLine);
  const std::string &pending() const { return pending_; }

 private:
  std::string pending_;
};

// Sends all `length` bytes, looping over partial sends. True when all went.
bool SendBytes(int socket, const void *bytes, size_t length);
// Receives until `length` bytes arrived or the peer closed; `count` tells how
// many arrived. False only on a socket error, or when `stopFd` (an event's
// descriptor, -1 none) became readable first.
bool ReceiveBytes(int socket, void *buffer, size_t length, size_t &count, int stopFd = -1);

// One framed token; an empty token sends nothing. True on success.
bool SendToken(int socket, std::span<const uint8_t> token);
// One framed token into `token`. False when the length or the bytes do not
// all arrive, on a socket error or a stop, and when the announced length
// exceeds `capacity` (nothing more is read).
bool ReceiveToken(int socket, std::vector<uint8_t> &token, size_t capacity, int stopFd = -1);

}  // namespace alerter
