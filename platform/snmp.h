// SNMP manager calls, in the shape of the Windows SNMP Management API
// (string-to-identifier and identifier-to-name conversion, session open,
// GET, GETNEXT and SET requests, close).
//
// Built on net-snmp's single-session API: every Session is its own
// net-snmp session, so each polling thread owns one and no lock is shared
// between sessions. net-snmp is initialised once per process (initialize(),
// called by Session::open) without reading MIB files, snmp.conf files or
// persistent state, so nothing outside the process changes its behaviour.
//
// Three outcomes of a request are kept apart:
//   - the transport result (GetResult::error): 0, or the manager's error code
//     (kErrorTimeout 40 after the time-out and the retries, kErrorSelect 41
//     when the socket failed, ...);
//   - the agent's answer status and index (errorStatus, errorIndex), as the
//     agent sent them (SNMPv1: 2 "noSuchName" for the whole request when one
//     variable is unknown);
//   - per-variable exceptions (noSuchObject, noSuchInstance, endOfMibView;
//     only SNMPv2c agents send them) as the variable's type.
//
// Object identifier texts (stringToOid) follow the Windows converter: a text
// that begins with a dot is a full identifier from the root (".1.3.6.1.2.1.1.1.0",
// ".iso.org.dod.internet.mgmt.mib-2.system.sysDescr.0"); any other text is
// relative to mib-2, 1.3.6.1.2.1 ("system.sysDescr.0", "1.1.0",
// "interfaces.ifTable.ifEntry.ifInOctets.2"). Each part is a number or the
// name of a child of the node before it. Names come from a built-in table of
// the standard groups (RFC 1213 system, interfaces, ip, icmp, tcp, udp and
// snmp; RFC 3418 sysORTable; RFC 2863 ifXTable; RFC 2790 hrSystem, hrStorage
// and hrProcessorTable). MIB files are read only when a program asks for
// them (loadMibFolder); their names then join the built-in ones.
//
// Names of identifiers (oidToName) follow the Windows converter too: below
// mib-2 the name is relative to it without a leading dot
// ("system.sysDescr.0"); anything else is the full path with a leading dot
// (".iso.org.dod.internet.private.enterprises.8072.3.2.10"). Parts without a
// known name are written as numbers.
//
// Differences from Windows:
//   - The agent text is a host name or IPv4 address, optionally followed by
//     ":port" (default 161); the request always goes over UDP (no other
//     net-snmp transport can be chosen through the text).
//   - Every wait for an answer also ends at the calling thread's stop
//     (platform::sync::pollOrStop), with kErrorCancelled.
//   - Error codes keep the Windows numbers; their texts come from this
//     layer's own table (systemErrorText), never from the C library.
//
// Threads: the free functions may be called from any thread. A Session
// belongs to the thread that uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::snmp {

using Oid = std::vector<uint32_t>;

// Error codes of the manager API (mgmtapi) and the Windows system errors
// this layer reports.
inline constexpr uint32_t kErrorNone = 0;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;  // ERROR_NOT_ENOUGH_MEMORY
inline constexpr uint32_t kErrorInvalidParameter = 87;  // ERROR_INVALID_PARAMETER
inline constexpr uint32_t kErrorTimeout = 40;  // SNMP_MGMTAPI_TIMEOUT
inline constexpr uint32_t kErrorSelect = 41;  // SNMP_MGMTAPI_SELECT_FDERRORS
inline constexpr uint32_t kErrorInvalidSession = 47;  // SNMP_MGMTAPI_INVALID_SESSION
inline constexpr uint32_t kErrorInvalidBuffer = 48;  // SNMP_MGMTAPI_INVALID_BUFFER
inline constexpr uint32_t kErrorHostNotFound = 11001;  // WSAHOST_NOT_FOUND
// The calling thread's stop (platform::sync::ThreadStopScope) ended the
// wait for the answer (ERROR_CANCELLED).
inline constexpr uint32_t kErrorCancelled = 1223;

// The Windows system message text of `code`, or nullptr when the system has
// none (the manager codes 40-48 have none).
const char *systemErrorText(uint32_t code);

// Agent error status (SNMPv1 numbers 0-5).
inline constexpr int32_t kStatusNoError = 0;
inline constexpr int32_t kStatusTooBig = 1;
inline constexpr int32_t kStatusNoSuchName = 2;
inline constexpr int32_t kStatusBadValue = 3;
inline constexpr int32_t kStatusReadOnly = 4;
inline constexpr int32_t kStatusGenErr = 5;

// ASN.1 / SNMP value types, with their tag numbers.
enum class ValueType : uint8_t {
  Integer = 0x02,
  OctetString = 0x04,
  Null = 0x05,
  ObjectId = 0x06,
  IpAddress = 0x40,
  Counter32 = 0x41,
  Gauge32 = 0x42,
  TimeTicks = 0x43,
  Opaque = 0x44,
  Counter64 = 0x46,
  Unsigned32 = 0x47,
  Bits = 0x03,
  Sequence = 0x30,
  NoSuchObject = 0x80,    // exception (SNMPv2c)
  NoSuchInstance = 0x81,  // exception (SNMPv2c)
  EndOfMibView = 0x82,    // exception (SNMPv2c)
};

// One returned variable.
struct VarBind {
  Oid name;
  ValueType type = ValueType::Null;
  int64_t integer = 0;    // Integer: the signed value
  uint64_t unsigned64 = 0;  // Counter32, Gauge32, TimeTicks, Unsigned32 (32 bits), Counter64 (64 bits)
  std::vector<uint8_t> bytes;  // OctetString, IpAddress, Opaque, Bits (see opaqueReal)
  Oid objectId;           // ObjectId
  bool isException() const {
    return type == ValueType::NoSuchObject || type == ValueType::NoSuchInstance || type == ValueType::EndOfMibView;
  }
};

struct GetResult {
  uint32_t error = kErrorNone;  // transport result; the rest is valid only when 0
  int32_t errorStatus = kStatusNoError;
  int32_t errorIndex = 0;  // 1-based, 0 when none
  std::vector<VarBind> bindings;  // in request order when errorStatus is 0
};

// Initialises net-snmp for this process (once; later calls do nothing).
void initialize();

// A float or a double that an agent wraps in an Opaque (the opaque special
// types of net-snmp, such as the load averages' laLoadFloat) comes back as
// an Opaque whose octets are the wrapped value as sent: tag 9F 78 (float,
// length 4) or 9F 79 (double, length 8), then the IEEE value big-endian.
// opaqueReal reads such octets; none for any other.
std::optional<double> opaqueReal(const std::vector<uint8_t> &bytes);
std::vector<uint8_t> opaqueRealBytes(double value, bool isDouble);

// Converts an identifier text as described above. False (and `out` emptied)
// for an empty text, an unknown name, a part that is neither a number nor a
// name, an empty part (".." or a trailing dot) or a number above 2^32-1.
bool stringToOid(std::string_view text, Oid &out);
// Dotted numbers without a leading dot ("1.3.6.1.2.1.1.1.0").
std::string oidToString(const Oid &oid);
// The name of `oid` as described above. False (and `name` emptied) for an
// empty identifier.
bool oidToName(const Oid &oid, std::string &name);

// Reads the MIB modules in `folder` (every regular file) and adds the names
// they define (OBJECT IDENTIFIER values and the OBJECT-TYPE, MODULE-IDENTITY,
// OBJECT-IDENTITY, NOTIFICATION-TYPE and group macros whose value is
// "{ parent number ... }") to the names both conversions use. A folder read
// once is not read again. Returns the number of names added; a missing
// folder adds none. Definitions whose parent is unknown are left out.
int loadMibFolder(const std::string &folder);
// Reads MIB module text (as loadMibFolder does for one file): the number of
// names added.
int loadMibText(std::string_view text);

// Protocol version of a session.
enum class Version { V1, V2c };

// A GET of a fixed list of names, kept in the manager library's own form
// (converted once, not on every send) and sent as often as wanted
// (Session::getValues).
class GetRequest {
 public:
  // Keeps the names of the request (none is a request without bindings).
  // False, and nothing kept, when one is longer than the library allows.
  bool build(const std::vector<Oid> &names);
  bool built() const { return built_; }
  // How many names it asks for, and the one at `index` (< size()).
  size_t size() const { return lengths_.size(); }
  Oid name(size_t index) const;
  // Forgets the request.
  void clear();

 private:
  friend class Session;
  // Every name's parts, one after another, as the names hold them (half the
  // size of the library's form, into which a send without the BER list
  // copies each name).
  std::vector<uint32_t> parts_;
  std::vector<size_t> lengths_;       // the number of parts of each name
  std::vector<uint8_t> encoded_;      // the variable list in BER; empty when a name has no BER form
  bool built_ = false;
};

// One SNMPv1 manager session with one agent. Move-only; `valid()` tells
// whether open succeeded.
class Session {
 public:
  Session();
  ~Session();
  Session(Session &&other) noexcept;
  Session &operator=(Session &&other) noexcept;
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // Opens a session to `agent` with `community`; each request waits
  // `timeoutMs` for an answer and is sent again up to `retries` times. An
  // invalid Session on failure, with `error` kErrorHostNotFound (the name
  // does not resolve), kErrorInvalidParameter (empty agent, bad port) or
  // kErrorNotEnoughMemory; 0 on success. Resolves the name (may block).
  // `systemError` (may be null) receives the system's error number when the
  // socket could not be made for want of descriptors (EMFILE, ENFILE),
  // else 0.
  static Session open(const std::string &agent, const std::string &community, int timeoutMs, int retries,
                      uint32_t &error,
                      int *systemError = nullptr, Version version = Version::V1);

  bool valid() const { return handle_ != nullptr; }
  // One GET request of `names`. Blocks up to timeoutMs × (retries + 1).
  // An invalid session answers kErrorInvalidSession.
  GetResult get(const std::vector<Oid> &names);
  // One GET of a built request, its answer read into `result` as get()
  // reads it, but of each binding only its type and number (integer,
  // unsigned64): names, strings and identifiers stay empty. `result`'s
  // storage is reused. A request not built answers kErrorNotEnoughMemory.
  void getValues(const GetRequest &request, GetResult &result);
  // One GETNEXT request: each binding is the variable that follows the name
  // (an SNMPv2c agent answers endOfMibView past its last one).
  GetResult getNext(const std::vector<Oid> &names);
  // One SET request of the variables' names, types and values. The answer's
  // bindings are returned as the agent sent them.
  GetResult set(const std::vector<VarBind> &variables);
  // Closes the session (also done by the destructor). Safe to call twice.
  void close();

 private:
  void getDirect(const GetRequest &request, GetResult &result);

  void *handle_ = nullptr;  // net-snmp's single-session handle
  // What getValues needs to send a built request itself on the session's
  // socket; null when the agent's address or the time-out leave it to the
  // library.
  struct Direct;
  std::unique_ptr<Direct> direct_;
};

// Many GET requests in flight at once, each on a session of its own, all
// sent and read on the calling thread: the stand-in for net-snmp's
// asynchronous send with a response callback and its select loop. The
// sockets are waited on with poll(), so descriptors above 1024 are fine; the
// caller bounds how many requests it keeps in flight (each holds a socket).
// Move-less; one object per thread.
class AsyncGets {
 public:
  // Called from send() or wait(), once per request: the answer, or
  // `timedOut` after the time-out and every retry (then `result.error` is
  // kErrorTimeout).
  using Handler = std::function<void(const std::string &agent, bool timedOut, const GetResult &result)>;
  explicit AsyncGets(Handler handler);
  // Closes the sessions still waiting without calling the handler.
  ~AsyncGets();
  AsyncGets(const AsyncGets &) = delete;
  AsyncGets &operator=(const AsyncGets &) = delete;

  // Opens a session to `agent` (as Session::open) and sends one GET of
  // `names`. 0 when the request is in flight; otherwise the error of the
  // open (see Session::open, `systemError` too) or kErrorNotEnoughMemory /
  // kErrorSelect for a request that could not be built or sent, and nothing
  // is in flight.
  uint32_t send(const std::string &agent, const std::string &community, Version version, int timeoutMs,
                int retries, const std::vector<Oid> &names, int *systemError = nullptr);
  // Requests sent and not yet answered or timed out.
  int outstanding() const { return static_cast<int>(pending_.size()); }
  // Waits until an answer arrives, the library's next time-out (or retry)
  // is due, or `maxWaitMs` passed (-1: no bound of its own); reads what
  // arrived and lets the library resend or time out what is due. The
  // number of requests finished (their handler called), or -1 when poll()
  // failed or the calling thread's stop came (platform::sync::pollOrStop). Returns at once with 0 when nothing is outstanding.
  int wait(int maxWaitMs);

  struct Pending;

 private:
  Handler handler_;
  std::vector<Pending *> pending_;
};

}  // namespace platform::snmp
