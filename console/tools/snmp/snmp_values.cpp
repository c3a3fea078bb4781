#include "console/tools/snmp/snmp_values.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

#include "console/config/duration_text.h"

namespace tools {
namespace snmp = platform::snmp;
namespace {

struct TypeEntry {
  uint8_t code;
  const char *name;
};

constexpr TypeEntry kTypes[] = {
    {0x02, "INTEGER"},   {0x03, "BITS"},     {0x04, "OCTETSTRING"}, {0x06, "OBJECTIDENTIFIER"},
    {0x30, "SEQUENCE"},  {0x40, "IPADDRESS"}, {0x41, "COUNTER32"},  {0x42, "GAUGE32"},
    {0x43, "TIMETICKS"}, {0x44, "OPAQUE"},    {0x46, "COUNTER64"},  {0x47, "UNSIGNED32"},
    {0x80, "EXCEPTION_NOSUCHOBJECT"}, {0x81, "EXCEPTION_NOSUCHINSTANCE"}, {0x82, "EXCEPTION_ENDOFMIBVIEW"},
};

std::string_view trim(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return t;
}

// A whole decimal number (white space around it allowed) within [lo, hi].
template <typename T>
bool readNumber(std::string_view text, T lo, T hi, T &out) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  if constexpr (std::is_unsigned_v<T>) {
    if (text.front() == '-') return false;
  }
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// " %02X" per octet (at least one): the octets.
bool readHex(std::string_view text, std::vector<uint8_t> &out) {
  if (text.empty() || text.size() % 3 != 0) return false;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); i += 3) {
    int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
    if (text[i] != ' ' || hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  if (bytes.size() > kSnmpMaxOctets) return false;
  out = std::move(bytes);
  return true;
}

// "%i Days %i Hours %i Mins %i Secs" and its shorter forms: the seconds.
bool readDuration(std::string_view text, uint64_t &seconds) {
  static constexpr std::pair<const char *, uint64_t> kUnits[] = {
      {"Days", 86400}, {"Hours", 3600}, {"Mins", 60}, {"Secs", 1}};
  text = trim(text);
  uint64_t total = 0;
  size_t unit = 0;
  bool any = false;
  while (!text.empty()) {
    size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return false;
    uint64_t n = 0;
    if (!readNumber<uint64_t>(text.substr(0, blank), 0, std::numeric_limits<uint32_t>::max(), n)) return false;
    text = trim(text.substr(blank));
    size_t end = text.find(' ');
    std::string_view word = text.substr(0, end);
    while (unit < std::size(kUnits) && word != kUnits[unit].first) ++unit;
    if (unit == std::size(kUnits)) return false;
    total += n * kUnits[unit].second;
    ++unit;
    any = true;
    text = end == std::string_view::npos ? std::string_view() : trim(text.substr(end));
  }
  if (!any) return false;
  seconds = total;
  return true;
}

}  // namespace

const char *SnmpTypeName(uint8_t code) {
  for (const TypeEntry &t : kTypes)
    if (t.code == code) return t.name;
  return "Unknown";
}

bool SnmpTypeFromName(std::string_view name, snmp::ValueType &type) {
  for (const TypeEntry &t : kTypes) {
    const std::string_view known = t.name;
    if (name.size() == known.size() &&
        std::equal(name.begin(), name.end(), known.begin(),
                   [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; })) {
      type = static_cast<snmp::ValueType>(t.code);
      return true;
    }
  }
  return false;
}

std::string SnmpSettableTypeNames() {
  std::string names;
  for (const TypeEntry &t : kTypes) {
    // A SEQUENCE and the exceptions take no value.
    if (t.code == static_cast<uint8_t>(snmp::ValueType::Sequence) ||
        t.code >= static_cast<uint8_t>(snmp::ValueType::NoSuchObject))
      continue;
    if (!names.empty()) names += ", ";
    names += t.name;
  }
  return names;
}

std::string SnmpOidText(const snmp::Oid &oid) {
  std::string s;
  for (uint32_t part : oid) {
    s += '.';
    s += std::to_string(part);
  }
  return s;
}

std::string SnmpValueText(const snmp::VarBind &v) {
  char buffer[64];
  switch (v.type) {
    case snmp::ValueType::Integer:
      std::snprintf(buffer, sizeof buffer, "%i", static_cast<int32_t>(v.integer));
      return buffer;
    case snmp::ValueType::OctetString: {
      // Printable is ASCII: a byte 0x80 is no character of a text, and as
      // text it would come back from the screen (and in a SET) as another.
      // A NUL is no character either: the octets after it are shown too.
      bool printable = true;
      for (uint8_t c : v.bytes)
        if (!((c >= 0x20 && c < 0x80) || c == 13 || c == 10)) printable = false;
      std::string text(v.bytes.begin(), v.bytes.end());
      // A text that reads as octets (" 41") is shown as its octets, so that
      // what is shown is set back as the same octets.
      std::vector<uint8_t> octets;
      if (printable && !readHex(text, octets)) return text;
      text.clear();
      for (uint8_t c : v.bytes) {
        std::snprintf(buffer, sizeof buffer, " %02X", c);
        text += buffer;
      }
      return text;
    }
    case snmp::ValueType::ObjectId:
      return SnmpOidText(v.objectId);
    case snmp::ValueType::IpAddress:
      if (v.bytes.size() < 4) return "";
      std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", v.bytes[0], v.bytes[1], v.bytes[2], v.bytes[3]);
      return buffer;
    case snmp::ValueType::Counter32:
    case snmp::ValueType::Gauge32:
    case snmp::ValueType::Unsigned32:
      std::snprintf(buffer, sizeof buffer, "%u", static_cast<uint32_t>(v.unsigned64));
      return buffer;
    case snmp::ValueType::Counter64:
      std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(v.unsigned64));
      return buffer;
    case snmp::ValueType::TimeTicks: {
      std::string text;
      console::FormatDuration(static_cast<int64_t>(static_cast<uint32_t>(v.unsigned64) / 100), text);
      return text;
    }
    case snmp::ValueType::Opaque:
      if (const auto real = snmp::opaqueReal(v.bytes)) {
        std::snprintf(buffer, sizeof buffer, "%f", *real);
        return buffer;
      }
      return "";
    default:
      return "";
  }
}

bool ParseSnmpValue(std::string_view typeName, std::string_view text, snmp::VarBind &out) {
  snmp::ValueType type;
  if (!SnmpTypeFromName(typeName, type)) return false;
  snmp::VarBind v;
  v.name = out.name;
  v.type = type;
  switch (type) {
    case snmp::ValueType::Integer: {
      int32_t n = 0;
      if (!readNumber<int32_t>(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), n))
        return false;
      v.integer = n;
      break;
    }
    case snmp::ValueType::Counter32:
    case snmp::ValueType::Gauge32:
    case snmp::ValueType::Unsigned32: {
      uint32_t n = 0;
      if (!readNumber<uint32_t>(text, 0, std::numeric_limits<uint32_t>::max(), n)) return false;
      v.unsigned64 = n;
      break;
    }
    case snmp::ValueType::Counter64:
      if (!readNumber<uint64_t>(text, 0, std::numeric_limits<uint64_t>::max(), v.unsigned64)) return false;
      break;
    case snmp::ValueType::TimeTicks: {
      uint32_t ticks = 0;
      uint64_t seconds = 0;
      if (readNumber<uint32_t>(text, 0, std::numeric_limits<uint32_t>::max(), ticks)) {
        v.unsigned64 = ticks;
      } else if (readDuration(text, seconds) && seconds <= std::numeric_limits<uint32_t>::max() / 100) {
        v.unsigned64 = seconds * 100;
      } else {
        return false;
      }
      break;
    }
    case snmp::ValueType::OctetString:
      if (!readHex(text, v.bytes)) {
        if (text.size() > kSnmpMaxOctets) return false;
        v.bytes.assign(text.begin(), text.end());
      }
      break;
    case snmp::ValueType::Bits:
    case snmp::ValueType::Opaque:
      if (!readHex(text, v.bytes)) return false;
      break;
    case snmp::ValueType::IpAddress: {
      std::string t(trim(text));
      in_addr a{};
      if (inet_pton(AF_INET, t.c_str(), &a) != 1) return false;
      const auto *p = reinterpret_cast<const uint8_t *>(&a.s_addr);
      v.bytes.assign(p, p + 4);
      break;
    }
    case snmp::ValueType::ObjectId:
      if (!snmp::stringToOid(trim(text), v.objectId)) return false;
      break;
    default:
      return false;
  }
  out = std::move(v);
  return true;
}

std::string SnmpSentValueText(std::string_view typeName, std::string_view text) {
  snmp::VarBind v;
  if (!ParseSnmpValue(typeName, text, v)) return std::string(text);
  switch (v.type) {
    case snmp::ValueType::Integer:
      return std::to_string(v.integer);
    case snmp::ValueType::Counter32:
    case snmp::ValueType::Gauge32:
    case snmp::ValueType::Unsigned32:
    case snmp::ValueType::Counter64:
    case snmp::ValueType::TimeTicks:
      return std::to_string(v.unsigned64);
    case snmp::ValueType::Bits:
    case snmp::ValueType::Opaque: {
      std::string hex;
      char part[4];
      for (uint8_t b : v.bytes) {
        std::snprintf(part, sizeof part, " %02X", b);
        hex += part;
      }
      return hex;
    }
    case snmp::ValueType::IpAddress: {
      std::string dotted;
      for (size_t i = 0; i < v.bytes.size(); ++i) dotted += (i ? "." : "") + std::to_string(v.bytes[i]);
      return dotted;
    }
    case snmp::ValueType::ObjectId:
      return SnmpOidText(v.objectId);
    default:
      return SnmpValueText(v);
  }
}

const char *SnmpSetStatusText(int32_t status) {
  static const char *const kTexts[] = {"TOO BIG",
                                       "NO SUCH NAME",
                                       "BAD VALUE",
                                       "READ ONLY",
                                       "GENERAL ERROR",
                                       "NO ACCESS",
                                       "WRONG TYPE",
                                       "WRONG LENGTH",
                                       "WRONG ENCODING",
                                       "WRONG VALUE",
                                       "NO CREATION",
                                       "INCONSISTENT VALUE",
                                       "RESOURCE UNAVAILABLE",
                                       "COMMIT FAILED",
                                       "UNDO FAILED",
                                       "AUTHORIZATION ERROR",
                                       "NOT WRITABLE",
                                       "INCONSISTENT NAME"};
  if (status < 1 || status > 18) return "";
  return kTexts[status - 1];
}

}  // namespace tools
