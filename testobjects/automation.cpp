#include "testobjects/automation.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "platform/net.h"

namespace quorvix {

HResult AutomationObject::getIdOfName(std::string_view name, DispId &id) {
  for (const Member &m : members_)
    if (name.size() == std::strlen(m.name) && strncasecmp(name.data(), m.name, name.size()) == 0) {
      id = m.id;
      return com::kSOk;
    }
  return com::kDispEUnknownName;
}

HResult AutomationObject::invoke(DispId id, InvokeKind kind, std::span<Variant> args, Variant *result) {
  const Member *member = nullptr;
  for (const Member &m : members_)
    if (m.id == id) member = &m;
  if (!member) return com::kDispEMemberNotFound;
  if (member->property) {
    if (kind == InvokeKind::PropertyGet && !args.empty()) return com::kDispEBadParamCount;
    if (kind == InvokeKind::PropertyPut && args.size() != 1) return com::kDispEBadParamCount;
    if (kind == InvokeKind::Method) return com::kDispEMemberNotFound;
  } else {
    if (kind != InvokeKind::Method) return com::kDispEMemberNotFound;
    if (static_cast<int>(args.size()) != member->arguments) return com::kDispEBadParamCount;
  }
  Variant retval;
  HResult hr = call(id, kind, args, retval);
  if (result) *result = std::move(retval);
  return hr;
}

std::optional<std::string> textOf(const Variant &v) { return v.toText(); }

std::optional<int32_t> int32Of(const Variant &v) {
  auto n = v.toInt64();
  if (!n || *n < INT32_MIN || *n > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*n);
}

bool isLocalComputer(std::string_view host) {
  while (host.size() >= 1 && host.front() == '\\') host.remove_prefix(1);
  if (host.empty() || host == ".") return true;
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
  };
  if (same(host, "localhost")) return true;
  const std::string name = platform::net::hostName();
  if (!name.empty() && (same(host, name) || same(host, std::string_view(name).substr(0, name.find('.')))))
    return true;
  if (auto address = platform::net::parseDottedQuad(host)) {
    if ((ntohl(*address) >> 24) == 127) return true;
    for (const auto &local : platform::net::localAddressTable())
      if (local.Address == *address) return true;
  }
  return false;
}

namespace {

struct SocketError {
  int errnoValue;
  int32_t wsa;
};

// errno values and the Windows Sockets numbers scripts see.
constexpr SocketError kSocketErrors[] = {
    {EINTR, 10004},        {EBADF, 10009},         {EACCES, 10013},        {EFAULT, 10014},
    {EINVAL, 10022},       {EMFILE, 10024},        {EWOULDBLOCK, 10035},   {EINPROGRESS, 10036},
    {EALREADY, 10037},     {ENOTSOCK, 10038},      {EDESTADDRREQ, 10039},  {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},   {EPROTONOSUPPORT, 10043}, {EOPNOTSUPP, 10045},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},     {ECONNABORTED, 10053},  {ECONNRESET, 10054},
    {ENOBUFS, 10055},      {EISCONN, 10056},       {ENOTCONN, 10057},      {EPIPE, 10058},
    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},  {EHOSTDOWN, 10064},     {EHOSTUNREACH, 10065},
};

}  // namespace

int32_t socketErrorOf(int errnoValue) {
  for (const auto &e : kSocketErrors)
    if (e.errnoValue == errnoValue) return e.wsa;
  return errnoValue;
}

std::optional<std::string> socketErrorText(int32_t error) {
  if (error == 0) return std::nullopt;
  int errnoValue = error;
  bool found = false;
  for (const auto &e : kSocketErrors)
    if (e.wsa == error) {
      errnoValue = e.errnoValue;
      found = true;
    }
  if (!found && error >= 10000) return std::nullopt;
  char buffer[256];
  const char *message = strerror_r(errnoValue, buffer, sizeof buffer);
  if (!message || std::strncmp(message, "Unknown error", 13) == 0) return std::nullopt;
  return std::string(message);
}

}  // namespace quorvix
