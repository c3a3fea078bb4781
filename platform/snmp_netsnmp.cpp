// The net-snmp calls of platform/snmp: library start, sessions and the
// GET, GETNEXT and SET requests.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <type_traits>
#include <unistd.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/large_fd_set.h>

#include "platform/net.h"
#include "platform/paths.h"
#include "platform/snmp.h"
#include "platform/snmp_ber.h"
#include "platform/sync.h"

namespace platform::snmp {
namespace {

// net-snmp keeps a little global state (request ids, transport lists) that
// opening and closing sessions touch; requests on separate sessions do not
// share anything and run without this lock.
std::mutex &sessionListLock() {
  static std::mutex m;
  return m;
}

// A host name or IPv4 address with an optional ":port": nothing that could
// make net-snmp pick another transport (a "tcp:" or "unix:" prefix, a path).
bool plainAgent(const std::string &agent) {
  if (agent.empty()) return false;
  int colons = 0;
  for (char c : agent) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_' || c == ':';
    if (!ok) return false;
    if (c == ':') ++colons;
  }
  if (colons > 1 || agent.front() == ':') return false;
  if (colons == 1) {
    std::string port = agent.substr(agent.find(':') + 1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
      if (c < '0' || c > '9') return false;
    if (std::stoul(port) == 0 || std::stoul(port) > 65535) return false;
  }
  return true;
}

// A session's first request id: apart from other sessions' and from the
// ids of a session of the same agent before it, as the library's are.
uint32_t firstRequestId() {
  static std::atomic<uint32_t> sessions{0};
  const uint64_t mix = (static_cast<uint64_t>(::getpid()) << 32) ^
                       static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                       (static_cast<uint64_t>(sessions.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
  const uint32_t id = static_cast<uint32_t>((mix ^ (mix >> 31)) & 0x7FFFFFFF);
  return id == 0 ? 1 : id;
}

// The type and number of `v` into `b` (names, strings and identifiers left
// as they are).
void convertValue(const netsnmp_variable_list *v, VarBind &b) {
  b.type = static_cast<ValueType>(v->type);
  b.integer = 0;
  b.unsigned64 = 0;
  switch (v->type) {
    case ASN_INTEGER:
      b.integer = v->val.integer ? static_cast<int32_t>(*v->val.integer) : 0;
      break;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
    case ASN_UINTEGER:
      b.unsigned64 = v->val.integer ? static_cast<uint32_t>(*v->val.integer) : 0;
      break;
    case ASN_COUNTER64:
      if (v->val.counter64)
        b.unsigned64 = (static_cast<uint64_t>(v->val.counter64->high & 0xFFFFFFFFu) << 32) |
                       (v->val.counter64->low & 0xFFFFFFFFu);
      break;
    default:
      break;
  }
}

VarBind convert(const netsnmp_variable_list *v) {
  VarBind b;
  b.name.assign(v->name, v->name + v->name_length);
  convertValue(v, b);
  switch (v->type) {
    case ASN_OCTET_STR:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
    case ASN_BIT_STR:
      if (v->val.string) b.bytes.assign(v->val.string, v->val.string + v->val_len);
      break;
    case ASN_OBJECT_ID:
      if (v->val.objid) b.objectId.assign(v->val.objid, v->val.objid + v->val_len / sizeof(oid));
      break;
#ifdef NETSNMP_WITH_OPAQUE_SPECIAL_TYPES
    case ASN_OPAQUE_FLOAT:
      // net-snmp unwraps these from their Opaque; they go back in it.
      b.type = ValueType::Opaque;
      if (v->val.floatVal) b.bytes = opaqueRealBytes(*v->val.floatVal, false);
      break;
    case ASN_OPAQUE_DOUBLE:
      b.type = ValueType::Opaque;
      if (v->val.doubleVal) b.bytes = opaqueRealBytes(*v->val.doubleVal, true);
      break;
#endif
    default:
      break;
  }
  return b;
}

// Adds one variable with its value to `pdu`. False when net-snmp refuses it.
bool addValue(netsnmp_pdu *pdu, const VarBind &v) {
  std::vector<oid> name(v.name.begin(), v.name.end());
  const auto type = static_cast<u_char>(v.type);
  switch (v.type) {
    case ValueType::Integer: {
      long value = static_cast<long>(static_cast<int32_t>(v.integer));
      return snmp_pdu_add_variable(pdu, name.data(), name.size(), type, &value, sizeof value) != nullptr;
    }
    case ValueType::Counter32:
    case ValueType::Gauge32:
    case ValueType::TimeTicks:
    case ValueType::Unsigned32: {
      u_long value = static_cast<u_long>(v.unsigned64 & 0xFFFFFFFFu);
      return snmp_pdu_add_variable(pdu, name.data(), name.size(), type, &value, sizeof value) != nullptr;
    }
    case ValueType::Counter64: {
      counter64 value{};
      value.high = static_cast<u_long>(v.unsigned64 >> 32);
      value.low = static_cast<u_long>(v.unsigned64 & 0xFFFFFFFFu);
      return snmp_pdu_add_variable(pdu, name.data(), name.size(), type, &value, sizeof value) != nullptr;
    }
    case ValueType::OctetString:
    case ValueType::IpAddress:
    case ValueType::Opaque:
    case ValueType::Bits:
      return snmp_pdu_add_variable(pdu, name.data(), name.size(), type, v.bytes.empty() ? nullptr : v.bytes.data(),
                                   v.bytes.size()) != nullptr;
    case ValueType::ObjectId: {
      std::vector<oid> value(v.objectId.begin(), v.objectId.end());
      return snmp_pdu_add_variable(pdu, name.data(), name.size(), type, value.data(),
                                   value.size() * sizeof(oid)) != nullptr;
    }
    default:
      return snmp_add_null_var(pdu, name.data(), name.size()) != nullptr;
  }
}

// One request of exchangeInto in flight. The library calls syncAnswer with
// it once: with the answer, after the last retry, or never when the session
// closes first. A request given up at a stop stays in the session's list:
// its waiter is then left to the callback (which frees it) or leaks.
struct SyncWait {
  bool done = false;
  bool abandoned = false;
  int status = STAT_SUCCESS;
  netsnmp_pdu *response = nullptr;
};

int syncAnswer(int operation, netsnmp_session *, int, netsnmp_pdu *pdu, void *magic) {
  auto *w = static_cast<SyncWait *>(magic);
  if (w == nullptr) return 1;
  // Only these end the request; a resend, or a send that failed (an ICMP
  // "port unreachable" of the last try), is told along the way and the
  // request times out later, as the library's synchronous call has it.
  if (operation != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && operation != NETSNMP_CALLBACK_OP_TIMED_OUT &&
      operation != NETSNMP_CALLBACK_OP_DISCONNECT && operation != NETSNMP_CALLBACK_OP_SEC_ERROR)
    return 1;
  if (w->abandoned) {
    delete w;
    return 1;
  }
  w->done = true;
  if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr) {
    // The library frees its answer after this call.
    w->response = snmp_clone_pdu(pdu);
    w->status = w->response != nullptr ? STAT_SUCCESS : STAT_ERROR;
  } else {
    w->status = operation == NETSNMP_CALLBACK_OP_TIMED_OUT ? STAT_TIMEOUT : STAT_ERROR;
  }
  return 1;
}

// Sends `pdu` (freed here) and waits for its answer as the library's
// synchronous call does (its time-out and retries), but on the calling
// thread's stop as well (platform::sync::pollOrStop): kErrorCancelled then.
// The answer (or nullptr) goes to `response`.
int sendAndWait(void *handle, netsnmp_pdu *pdu, netsnmp_pdu *&response, uint32_t &error) {
  response = nullptr;
  auto *w = new SyncWait;
  if (snmp_sess_async_send(handle, pdu, syncAnswer, w) == 0) {
    snmp_free_pdu(pdu);
    delete w;
    return STAT_ERROR;
  }
  while (!w->done) {
    netsnmp_large_fd_set set;
    netsnmp_large_fd_set_init(&set, FD_SETSIZE);
    int count = 0;
    int block = 1;
    timeval tv{0, 0};
    snmp_sess_select_info2(handle, &count, &set, &tv, &block);
    netsnmp_large_fd_set_cleanup(&set);
    const int waitMs = block != 0 ? -1 : static_cast<int>(tv.tv_sec * 1000L + (tv.tv_usec + 999) / 1000);
    const netsnmp_transport *transport = snmp_sess_transport(handle);
    const int sock = transport != nullptr ? transport->sock : -1;
    pollfd p{sock, POLLIN, 0};
    const int ready = sync::pollOrStop(&p, 1, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      w->abandoned = true;
      if (errno == ECANCELED) error = kErrorCancelled;
      return STAT_ERROR;
    }
    if (ready > 0 && sock >= 0) {
      netsnmp_large_fd_set readable;
      netsnmp_large_fd_set_init(&readable, sock + 1);
      netsnmp_large_fd_setfd(sock, &readable);
      snmp_sess_read2(handle, &readable);
      netsnmp_large_fd_set_cleanup(&readable);
    } else {
      snmp_sess_timeout(handle);
    }
  }
  const int status = w->status;
  response = w->response;
  delete w;
  return status;
}

// Sends `pdu` (freed here) and reads the answer into `result`, whose
// bindings are added to. Each variable is read whole; with `valuesOnly`
// (a round that asked for names it keeps) just its type and number, and
// only from a clean answer.
void exchangeInto(void *handle, netsnmp_pdu *pdu, GetResult &result, bool valuesOnly) {
  netsnmp_pdu *response = nullptr;
  uint32_t error = kErrorSelect;
  const int status = sendAndWait(handle, pdu, response, error);  // frees `pdu`
  if (status == STAT_TIMEOUT) {
    result.error = kErrorTimeout;
  } else if (status != STAT_SUCCESS || response == nullptr) {
    result.error = error;
  } else {
    result.errorStatus = static_cast<int32_t>(response->errstat);
    result.errorIndex = static_cast<int32_t>(response->errindex);
    if (!valuesOnly)
      for (netsnmp_variable_list *v = response->variables; v != nullptr; v = v->next_variable)
        result.bindings.push_back(convert(v));
    else if (result.errorStatus == kStatusNoError)
      for (netsnmp_variable_list *v = response->variables; v != nullptr; v = v->next_variable)
        convertValue(v, result.bindings.emplace_back());
  }
  if (response != nullptr) snmp_free_pdu(response);
}

// Sends `pdu` (freed here) and reads the answer into a GetResult.
GetResult exchange(void *handle, netsnmp_pdu *pdu) {
  GetResult result;
  exchangeInto(handle, pdu, result, false);
  return result;
}

GetResult requestNames(void *handle, int command, const std::vector<Oid> &names) {
  GetResult result;
  if (handle == nullptr) {
    result.error = kErrorInvalidSession;
    return result;
  }
  netsnmp_pdu *pdu = snmp_pdu_create(command);
  if (pdu == nullptr) {
    result.error = kErrorNotEnoughMemory;
    return result;
  }
  std::vector<oid> name;
  for (const Oid &n : names) {
    name.assign(n.begin(), n.end());
    if (snmp_add_null_var(pdu, name.data(), name.size()) == nullptr) {
      snmp_free_pdu(pdu);
      result.error = kErrorNotEnoughMemory;
      return result;
    }
  }
  result = exchange(handle, pdu);
  // Bindings are valid only with a clean answer.
  if (result.errorStatus != kStatusNoError) result.bindings.clear();
  return result;
}

}  // namespace

void initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Nothing from the computer's or the user's net-snmp set-up: no
    // snmp.conf, no persistent state, no MIB files, no log output.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    netsnmp_set_mib_directory("");
    // The library still creates folders in its persistent folder at start
    // (certificate indexes): keep them in this user's runtime folder.
    static std::string persistent = platform::paths::runtimeFolder("snmp");
    platform::paths::ensureFolder(persistent);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, persistent.c_str());
    // The environment is left as it is: this runs while other threads read
    // it (every path under the root is found through getenv), and a variable
    // added here moves the process's environment array, freeing the one
    // they read. Without MIBS the library looks for its default modules in
    // the empty search path above, finds none and, its log handler being
    // none, says nothing.
    snmp_disable_log();
    netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_EMERG);
    init_snmp("keltrane");
  });
}

// A polling session sends its built GET itself, on the socket of the
// library's session: the request's bytes are kept and only the request id
// changes, and the answer is read into a buffer of the session's own. The
// library would build the request anew, wait in select() over a descriptor
// set as large as the highest descriptor, and take a 64 KiB block from the
// allocator for every answer it reads; with a thousand polling threads
// those blocks went through the process's shared allocator arenas.
struct Session::Direct {
  sockaddr_in peer{};
  int version = 0;  // 0 SNMPv1, 1 SNMPv2c
  std::string community;
  int timeoutMs = 0;
  int retries = 0;
  uint32_t nextId = 0;
  std::vector<uint8_t> request;
  std::vector<uint8_t> answer;
};

Session::Session() = default;

Session::~Session() { close(); }

Session::Session(Session &&other) noexcept : handle_(other.handle_), direct_(std::move(other.direct_)) {
  other.handle_ = nullptr;
}

Session &Session::operator=(Session &&other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
    direct_ = std::move(other.direct_);
  }
  return *this;
}

namespace {

// Opens a net-snmp single session; null with `error` set on failure.
void *openHandle(const std::string &agent, const std::string &community, int timeoutMs, int retries,
                 Version version, uint32_t &error, int *systemError, netsnmp_callback callback, void *magic) {
  initialize();
  if (systemError != nullptr) *systemError = 0;
  if (!plainAgent(agent)) {
    error = kErrorInvalidParameter;
    return nullptr;
  }
  // A name is looked up here, not by the library: its look-up takes no stop,
  // and it would wait out the resolver's time-outs under the session lock.
  // This one ends at the calling thread's stop (platform/net.h).
  std::string address = agent;
  const size_t colon = agent.find(':');
  const std::string host = agent.substr(0, colon);
  if (!net::parseDottedQuad(host)) {
    const std::optional<uint32_t> resolved = net::resolveIPv4(host);
    if (!resolved) {
      error = sync::stopped() ? kErrorCancelled : kErrorHostNotFound;
      return nullptr;
    }
    address = net::dottedQuad(*resolved) + (colon == std::string::npos ? std::string() : agent.substr(colon));
  }
  std::string peer = "udp:" + address;
  std::string comm = community;
  netsnmp_session s;
  snmp_sess_init(&s);
  s.version = version == Version::V2c ? SNMP_VERSION_2c : SNMP_VERSION_1;
  s.peername = peer.data();
  s.community = reinterpret_cast<u_char *>(comm.data());
  s.community_len = comm.size();
  s.timeout = timeoutMs > 0 ? static_cast<long>(timeoutMs) * 1000L : 0;
  s.retries = retries < 0 ? 0 : retries;
  s.callback = callback;
  s.callback_magic = magic;
  void *handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(sessionListLock());
    handle = snmp_sess_open(&s);
  }
  if (handle == nullptr) {
    // snmp_sess_open copies the session; the failure reason stays in `s`.
    error = s.s_snmp_errno == SNMPERR_MALLOC ? kErrorNotEnoughMemory : kErrorHostNotFound;
    if (systemError != nullptr && (s.s_errno == EMFILE || s.s_errno == ENFILE)) *systemError = s.s_errno;
    return nullptr;
  }
  error = kErrorNone;
  return handle;
}

void closeHandle(void *handle) {
  std::lock_guard<std::mutex> lock(sessionListLock());
  snmp_sess_close(handle);
}

}  // namespace

// A name's parts go to the library as its identifier parts.
static_assert(std::is_same_v<oid, unsigned long>);

bool GetRequest::build(const std::vector<Oid> &names) {
  clear();
  // Kept for the request's life: sized once, with no room to grow.
  size_t total = 0;
  for (const Oid &n : names) total += n.size();
  parts_.reserve(total);
  lengths_.reserve(names.size());
  for (const Oid &n : names) {
    if (n.size() > MAX_OID_LEN) {
      clear();
      return false;
    }
    parts_.insert(parts_.end(), n.begin(), n.end());
    lengths_.push_back(n.size());
  }
  // A name without a BER form (net-snmp has its own rules for those) leaves
  // the request to the library.
  const std::vector<unsigned long> wide(parts_.begin(), parts_.end());
  if (!ber::encodeNullBindings(wide, lengths_, encoded_)) encoded_.clear();
  built_ = true;
  return true;
}

Oid GetRequest::name(size_t index) const {
  size_t first = 0;
  for (size_t i = 0; i < index; ++i) first += lengths_[i];
  return Oid(parts_.begin() + static_cast<std::ptrdiff_t>(first),
             parts_.begin() + static_cast<std::ptrdiff_t>(first + lengths_[index]));
}

void GetRequest::clear() {
  parts_.clear();
  lengths_.clear();
  encoded_.clear();
  built_ = false;
}

void Session::getValues(const GetRequest &request, GetResult &result) {
  result.error = kErrorNone;
  result.errorStatus = kStatusNoError;
  result.errorIndex = 0;
  result.bindings.clear();
  if (handle_ == nullptr) {
    result.error = kErrorInvalidSession;
    return;
  }
  if (request.built_ && direct_ && !request.encoded_.empty()) {
    getDirect(request, result);
    return;
  }
  // The library takes (and frees) the request it sends: it is put together
  // from the kept names for every send.
  netsnmp_pdu *pdu = request.built_ ? snmp_pdu_create(SNMP_MSG_GET) : nullptr;
  if (pdu == nullptr) {
    result.error = kErrorNotEnoughMemory;
    return;
  }
  const uint32_t *parts = request.parts_.data();
  oid name[MAX_OID_LEN];
  for (size_t length : request.lengths_) {
    std::copy(parts, parts + length, name);  // build() kept no longer name
    if (snmp_add_null_var(pdu, name, length) == nullptr) {
      snmp_free_pdu(pdu);
      result.error = kErrorNotEnoughMemory;
      return;
    }
    parts += length;
  }
  exchangeInto(handle_, pdu, result, true);
}

Session Session::open(const std::string &agent, const std::string &community, int timeoutMs, int retries,
                      uint32_t &error, int *systemError, Version version) {
  Session out;
  out.handle_ = openHandle(agent, community, timeoutMs, retries, version, error, systemError, nullptr, nullptr);
  if (out.handle_ != nullptr && timeoutMs > 0) {
    // The agent's address as the library resolved it, when it is a plain
    // IPv4 UDP one; otherwise every request stays with the library.
    const netsnmp_transport *t = snmp_sess_transport(out.handle_);
    if (t != nullptr && t->sock >= 0 && t->data != nullptr &&
        t->data_length == static_cast<int>(sizeof(netsnmp_indexed_addr_pair)) &&
        (t->flags & NETSNMP_TRANSPORT_FLAG_STREAM) == 0) {
      const auto *pair = static_cast<const netsnmp_indexed_addr_pair *>(t->data);
      if (pair->remote_addr.sa.sa_family == AF_INET && pair->remote_addr.sin.sin_port != 0) {
        auto d = std::make_unique<Direct>();
        d->peer = pair->remote_addr.sin;
        d->version = version == Version::V2c ? 1 : 0;
        d->community = community;
        d->timeoutMs = timeoutMs;
        d->retries = retries < 0 ? 0 : retries;
        d->nextId = firstRequestId();
        out.direct_ = std::move(d);
      }
    }
  }
  return out;
}

void Session::getDirect(const GetRequest &request, GetResult &result) {
  Direct &d = *direct_;
  const int sock = snmp_sess_transport(handle_)->sock;
  const int32_t id = static_cast<int32_t>(d.nextId & 0x7FFFFFFF);
  d.nextId = (d.nextId + 1) & 0x7FFFFFFF;
  if (d.nextId == 0) d.nextId = 1;
  ber::encodeGet(d.version, d.community, id, request.encoded_, d.request);
  using Clock = std::chrono::steady_clock;
  // Sent once and again after each time-out, up to the retries, as the
  // library sends it; answers to earlier requests (another id) and packets
  // from any other sender are read and dropped.
  for (int attempt = 0; attempt <= d.retries; ++attempt) {
    if (::sendto(sock, d.request.data(), d.request.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&d.peer),
                 sizeof d.peer) < 0) {
      result.error = kErrorSelect;
      return;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(d.timeoutMs);
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{sock, POLLIN, 0};
      // The thread's stop ends the wait at once (a time-out of minutes
      // would otherwise hold a stopping aquirer that long).
      const int ready = sync::pollOrStop(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) {
        result.bindings.clear();
        result.error = errno == ECANCELED ? kErrorCancelled : kErrorSelect;
        return;
      }
      if (ready == 0) break;
      for (;;) {
        // The datagram's whole length first, so that none is cut short.
        uint8_t none = 0;
        const ssize_t size = ::recv(sock, &none, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (size < 0) break;  // nothing more queued (or an error the next wait sees)
        if (d.answer.size() < static_cast<size_t>(size)) d.answer.resize(static_cast<size_t>(size));
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(sock, d.answer.data(), d.answer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 0) break;
        if (fromLength != sizeof from || from.sin_family != AF_INET || from.sin_port != d.peer.sin_port ||
            from.sin_addr.s_addr != d.peer.sin_addr.s_addr)
          continue;
        if (ber::parseGetResponse(std::span<const uint8_t>(d.answer.data(), static_cast<size_t>(n)), d.version, id,
                                  result) == ber::Answer::Ours)
          return;
      }
    }
  }
  result.bindings.clear();
  result.error = kErrorTimeout;
}

GetResult Session::get(const std::vector<Oid> &names) { return requestNames(handle_, SNMP_MSG_GET, names); }

GetResult Session::getNext(const std::vector<Oid> &names) {
  return requestNames(handle_, SNMP_MSG_GETNEXT, names);
}

GetResult Session::set(const std::vector<VarBind> &variables) {
  GetResult result;
  if (handle_ == nullptr) {
    result.error = kErrorInvalidSession;
    return result;
  }
  netsnmp_pdu *pdu = snmp_pdu_create(SNMP_MSG_SET);
  if (pdu == nullptr) {
    result.error = kErrorNotEnoughMemory;
    return result;
  }
  for (const VarBind &v : variables) {
    if (!addValue(pdu, v)) {
      snmp_free_pdu(pdu);
      result.error = kErrorNotEnoughMemory;
      return result;
    }
  }
  return exchange(handle_, pdu);
}

void Session::close() {
  direct_.reset();
  if (handle_ == nullptr) return;
  closeHandle(handle_);
  handle_ = nullptr;
}

// --- many GETs in flight ------------------------------------------------------

struct AsyncGets::Pending {
  void *handle = nullptr;
  std::string agent;
  bool done = false;
  bool timedOut = false;
  GetResult result;
};

namespace {

// net-snmp calls this from snmp_sess_read2 (an answer) or snmp_sess_timeout
// (the last retry ran out) on the thread that waits.
int asyncAnswer(int operation, netsnmp_session *, int, netsnmp_pdu *pdu, void *magic) {
  auto *p = static_cast<AsyncGets::Pending *>(magic);
  if (p == nullptr || p->done) return 1;
  p->done = true;
  if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr) {
    p->result.errorStatus = static_cast<int32_t>(pdu->errstat);
    p->result.errorIndex = static_cast<int32_t>(pdu->errindex);
    for (netsnmp_variable_list *v = pdu->variables; v != nullptr; v = v->next_variable)
      p->result.bindings.push_back(convert(v));
  } else {
    p->timedOut = true;
    p->result.error = kErrorTimeout;
  }
  return 1;
}

}  // namespace

AsyncGets::AsyncGets(Handler handler) : handler_(std::move(handler)) {}

AsyncGets::~AsyncGets() {
  for (Pending *p : pending_) {
    closeHandle(p->handle);
    delete p;
  }
}

uint32_t AsyncGets::send(const std::string &agent, const std::string &community, Version version, int timeoutMs,
                         int retries, const std::vector<Oid> &names, int *systemError) {
  auto *p = new Pending;
  p->agent = agent;
  uint32_t error = kErrorNone;
  p->handle = openHandle(agent, community, timeoutMs, retries, version, error, systemError, asyncAnswer, p);
  if (p->handle == nullptr) {
    delete p;
    return error;
  }
  netsnmp_pdu *pdu = snmp_pdu_create(SNMP_MSG_GET);
  bool built = pdu != nullptr;
  std::vector<oid> name;
  for (const Oid &n : names) {
    if (!built) break;
    name.assign(n.begin(), n.end());
    built = snmp_add_null_var(pdu, name.data(), name.size()) != nullptr;
  }
  if (!built) {
    if (pdu != nullptr) snmp_free_pdu(pdu);
    closeHandle(p->handle);
    delete p;
    return kErrorNotEnoughMemory;
  }
  if (snmp_sess_async_send(p->handle, pdu, asyncAnswer, p) == 0) {
    snmp_free_pdu(pdu);
    closeHandle(p->handle);
    delete p;
    return kErrorSelect;
  }
  pending_.push_back(p);
  return kErrorNone;
}

int AsyncGets::wait(int maxWaitMs) {
  if (pending_.empty()) return 0;
  // The earliest time-out or retry the library has due, over all sessions.
  long waitMs = maxWaitMs;
  std::vector<pollfd> fds;
  fds.reserve(pending_.size());
  for (Pending *p : pending_) {
    netsnmp_large_fd_set set;
    netsnmp_large_fd_set_init(&set, FD_SETSIZE);
    int count = 0;
    int block = 1;
    timeval tv{0, 0};
    snmp_sess_select_info2(p->handle, &count, &set, &tv, &block);
    netsnmp_large_fd_set_cleanup(&set);
    if (block == 0) {
      const long ms = tv.tv_sec * 1000L + (tv.tv_usec + 999) / 1000;
      if (waitMs < 0 || ms < waitMs) waitMs = ms;
    }
    netsnmp_transport *transport = snmp_sess_transport(p->handle);
    fds.push_back(pollfd{transport != nullptr ? transport->sock : -1, POLLIN, 0});
  }
  const int ready = sync::pollOrStop(fds.data(), fds.size(), waitMs < 0 ? -1 : static_cast<int>(waitMs));
  if (ready < 0 && errno != EINTR) return -1;
  for (size_t i = 0; i < pending_.size(); ++i) {
    Pending *p = pending_[i];
    if (ready > 0 && fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLERR)) != 0) {
      netsnmp_large_fd_set set;
      netsnmp_large_fd_set_init(&set, fds[i].fd + 1);
      netsnmp_large_fd_setfd(fds[i].fd, &set);
      snmp_sess_read2(p->handle, &set);
      netsnmp_large_fd_set_cleanup(&set);
    }
    if (!p->done) snmp_sess_timeout(p->handle);
  }
  int finished = 0;
  std::vector<Pending *> still;
  std::vector<Pending *> ended;
  for (Pending *p : pending_) (p->done ? ended : still).push_back(p);
  pending_ = std::move(still);
  for (Pending *p : ended) {
    closeHandle(p->handle);
    if (p->result.errorStatus != kStatusNoError) p->result.bindings.clear();
    if (handler_) handler_(p->agent, p->timedOut, p->result);
    delete p;
    ++finished;
  }
  return finished;
}

}  // namespace platform::snmp
