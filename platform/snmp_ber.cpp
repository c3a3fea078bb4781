// BER of the GET request and answer the pollers send and read (see
// snmp_ber.h). The limits on what is taken (lengths of integers, the types a
// variable may have) are those of net-snmp's own parser, so an answer it
// would drop is dropped here too.
#include "platform/snmp_ber.h"

#include <cstdint>

namespace platform::snmp::ber {
namespace {

size_t lengthSize(size_t n) {
  if (n < 0x80) return 1;
  if (n <= 0xFF) return 2;
  if (n <= 0xFFFF) return 3;
  if (n <= 0xFFFFFF) return 4;
  return 5;
}

void putLength(std::vector<uint8_t> &out, size_t n) {
  const size_t size = lengthSize(n);
  if (size == 1) {
    out.push_back(static_cast<uint8_t>(n));
    return;
  }
  out.push_back(static_cast<uint8_t>(0x80 | (size - 1)));
  for (size_t i = size - 1; i-- > 0;) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

// The bytes of a base-128 sub-identifier.
size_t subIdSize(uint64_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

void putSubId(std::vector<uint8_t> &out, uint64_t v) {
  const size_t n = subIdSize(v);
  for (size_t i = n; i-- > 0;) out.push_back(static_cast<uint8_t>(((v >> (7 * i)) & 0x7F) | (i > 0 ? 0x80 : 0)));
}

// The shortest two's complement of `v`.
size_t integerSize(int32_t v) {
  size_t n = 4;
  while (n > 1) {
    const int32_t top9 = v >> (8 * n - 9);  // the top byte and the next one's sign bit
    if (top9 != 0 && top9 != -1) break;
    --n;
  }
  return n;
}

void putInteger(std::vector<uint8_t> &out, int32_t v) {
  const size_t n = integerSize(v);
  out.push_back(0x02);
  out.push_back(static_cast<uint8_t>(n));
  for (size_t i = n; i-- > 0;) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A reader over one TLV level.
struct Reader {
  const uint8_t *at;
  const uint8_t *end;

  // The next element's tag and contents; false when it does not fit.
  bool next(uint8_t &tag, std::span<const uint8_t> &contents) {
    if (end - at < 2) return false;
    tag = at[0];
    if ((tag & 0x1F) == 0x1F) return false;  // multi-byte tags: none in SNMP
    size_t length = at[1];
    const uint8_t *p = at + 2;
    if (length & 0x80) {
      const size_t count = length & 0x7F;
      if (count == 0 || count > 4 || static_cast<size_t>(end - p) < count) return false;  // indefinite or too long
      length = 0;
      for (size_t i = 0; i < count; ++i) length = (length << 8) | *p++;
    }
    if (static_cast<size_t>(end - p) < length) return false;
    contents = std::span<const uint8_t>(p, length);
    at = p + length;
    return true;
  }
  bool expect(uint8_t want, std::span<const uint8_t> &contents) {
    uint8_t tag = 0;
    return next(tag, contents) && tag == want;
  }
};

Reader readerOf(std::span<const uint8_t> s) { return Reader{s.data(), s.data() + s.size()}; }

// An INTEGER as net-snmp reads it: 1 to 8 bytes, sign-extended; a value
// beyond 32 bits is brought into them as the library does (above: its low
// 32 bits; below: the negated low 32 bits).
bool signedValue(std::span<const uint8_t> c, int64_t &value) {
  if (c.empty() || c.size() > 8) return false;
  uint64_t v = (c[0] & 0x80) ? ~uint64_t{0} : 0;
  for (uint8_t b : c) v = (v << 8) | b;
  int64_t x = static_cast<int64_t>(v);
  if (x > INT32_MAX)
    x = static_cast<int64_t>(v & 0xFFFFFFFFu);
  else if (x < INT32_MIN)
    x = -static_cast<int64_t>(v & 0xFFFFFFFFu);
  value = x;
  return true;
}

// An unsigned type as net-snmp reads it: at most 9 bytes, the ninth only
// after a leading zero, no sign; a 32-bit type keeps the low 32 bits and
// needs one byte at least.
bool unsignedValue(std::span<const uint8_t> c, bool bits32, uint64_t &value) {
  if (c.size() > 9 || (c.size() == 9 && c[0] != 0) || (bits32 && c.empty())) return false;
  uint64_t v = 0;
  for (uint8_t b : c) v = (v << 8) | b;
  value = bits32 ? (v & 0xFFFFFFFFu) : v;
  return true;
}

bool knownType(uint8_t tag) {
  switch (tag) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x06:
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
    case 0x80: case 0x81: case 0x82:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool encodeNullBindings(std::span<const unsigned long> parts, std::span<const size_t> lengths,
                        std::vector<uint8_t> &out) {
  out.clear();
  // Sizes first: every length in front of its contents.
  std::vector<size_t> oidSizes;
  oidSizes.reserve(lengths.size());
  size_t listSize = 0;
  size_t at = 0;
  for (size_t length : lengths) {
    if (length < 2 || at + length > parts.size()) return false;
    const unsigned long *n = parts.data() + at;
    if (n[0] > 2 || (n[0] < 2 && n[1] >= 40)) return false;
    size_t size = 0;
    for (size_t i = 0; i < length; ++i)
      if (n[i] > 0xFFFFFFFFul) return false;
    size += subIdSize(n[0] * 40 + n[1]);
    for (size_t i = 2; i < length; ++i) size += subIdSize(n[i]);
    oidSizes.push_back(size);
    const size_t bindSize = 1 + lengthSize(size) + size + 2;  // the name, then NULL
    listSize += 1 + lengthSize(bindSize) + bindSize;
    at += length;
  }
  out.reserve(1 + lengthSize(listSize) + listSize);
  out.push_back(0x30);
  putLength(out, listSize);
  at = 0;
  for (size_t k = 0; k < lengths.size(); ++k) {
    const unsigned long *n = parts.data() + at;
    const size_t size = oidSizes[k];
    out.push_back(0x30);
    putLength(out, 1 + lengthSize(size) + size + 2);
    out.push_back(0x06);
    putLength(out, size);
    putSubId(out, n[0] * 40 + n[1]);
    for (size_t i = 2; i < lengths[k]; ++i) putSubId(out, n[i]);
    out.push_back(0x05);
    out.push_back(0x00);
    at += lengths[k];
  }
  return true;
}

void encodeGet(int version, std::string_view community, int32_t requestId, std::span<const uint8_t> bindings,
               std::vector<uint8_t> &out) {
  out.clear();
  const size_t pduSize = 2 + integerSize(requestId) + 3 + 3 + bindings.size();
  const size_t messageSize =
      3 + 1 + lengthSize(community.size()) + community.size() + 1 + lengthSize(pduSize) + pduSize;
  out.reserve(1 + lengthSize(messageSize) + messageSize);
  out.push_back(0x30);
  putLength(out, messageSize);
  putInteger(out, version);
  out.push_back(0x04);
  putLength(out, community.size());
  out.insert(out.end(), community.begin(), community.end());
  out.push_back(0xA0);
  putLength(out, pduSize);
  putInteger(out, requestId);
  putInteger(out, 0);
  putInteger(out, 0);
  out.insert(out.end(), bindings.begin(), bindings.end());
}

Answer parseGetResponse(std::span<const uint8_t> packet, int version, int32_t requestId, GetResult &result) {
  result.bindings.clear();
  Reader top = readerOf(packet);
  std::span<const uint8_t> message, c;
  if (!top.expect(0x30, message)) return Answer::Malformed;
  Reader m = readerOf(message);
  int64_t number = 0;
  if (!m.expect(0x02, c) || !signedValue(c, number)) return Answer::Malformed;
  const bool sameVersion = number == version;
  if (!m.expect(0x04, c)) return Answer::Malformed;  // the community
  uint8_t pduTag = 0;
  std::span<const uint8_t> pdu;
  if (!m.next(pduTag, pdu)) return Answer::Malformed;
  Reader p = readerOf(pdu);
  int64_t id = 0, status = 0, index = 0;
  if (!p.expect(0x02, c) || !signedValue(c, id)) return Answer::Malformed;
  if (!p.expect(0x02, c) || !signedValue(c, status)) return Answer::Malformed;
  if (!p.expect(0x02, c) || !signedValue(c, index)) return Answer::Malformed;
  std::span<const uint8_t> list;
  if (!p.expect(0x30, list)) return Answer::Malformed;
  // Every variable must read, whatever the status, as the library takes
  // the message whole or not at all.
  const bool keep = status == kStatusNoError;
  Reader l = readerOf(list);
  while (l.at < l.end) {
    std::span<const uint8_t> bind, name, value;
    uint8_t type = 0;
    if (!l.expect(0x30, bind)) return Answer::Malformed;
    Reader b = readerOf(bind);
    if (!b.expect(0x06, name) || name.empty() || !b.next(type, value) || !knownType(type)) return Answer::Malformed;
    int64_t integer = 0;
    uint64_t unsigned64 = 0;
    switch (type) {
      case 0x02:
        if (!signedValue(value, integer)) return Answer::Malformed;
        integer = static_cast<int32_t>(integer);
        break;
      case 0x41: case 0x42: case 0x43: case 0x47:
        if (!unsignedValue(value, true, unsigned64)) return Answer::Malformed;
        break;
      case 0x46:
        if (!unsignedValue(value, false, unsigned64)) return Answer::Malformed;
        break;
      default:
        break;
    }
    if (keep) {
      VarBind &v = result.bindings.emplace_back();
      v.type = static_cast<ValueType>(type);
      v.integer = integer;
      v.unsigned64 = unsigned64;
    }
  }
  if (!sameVersion || pduTag != 0xA2 || id != requestId) {
    result.bindings.clear();
    return Answer::NotOurs;
  }
  result.error = kErrorNone;
  result.errorStatus = static_cast<int32_t>(status);
  result.errorIndex = static_cast<int32_t>(index);
  return Answer::Ours;
}

}  // namespace platform::snmp::ber
