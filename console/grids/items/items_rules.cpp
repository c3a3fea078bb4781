#include "console/grids/items/items_rules.h"

#include <charconv>
#include <vector>

namespace console::items {

int32_t LeadingDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

std::string ElementTag(int32_t element) { return "E " + std::to_string(element); }
std::string GraphTag(int32_t graph) { return "G " + std::to_string(graph); }
std::string GraphTargetTag(int32_t graph, int32_t target) {
  // "G <graph> T <target>", written without a format parse: a build of the
  // tree writes one per graph target.
  char g[16], t[16];
  const char *gEnd = std::to_chars(g, g + sizeof g, graph).ptr;
  const char *tEnd = std::to_chars(t, t + sizeof t, target).ptr;
  std::string text;
  text.reserve(static_cast<size_t>(gEnd - g) + static_cast<size_t>(tEnd - t) + 5);
  text.append("G ").append(g, static_cast<size_t>(gEnd - g)).append(" T ").append(t, static_cast<size_t>(tEnd - t));
  return text;
}

ItemTag ParseTag(std::string_view tag) {
  ItemTag t;
  if (tag.empty() || (tag[0] != 'E' && tag[0] != 'G')) return t;
  t.Kind = tag[0];
  t.Number = LeadingDecimal(tag.substr(1));
  if (t.Kind == 'G') {
    const size_t at = tag.find('T');
    if (at != std::string_view::npos) t.Target = LeadingDecimal(tag.substr(at + 1));
  }
  return t;
}

bool TagMatchesItem(std::string_view tag, int32_t graph, int32_t element) {
  const ItemTag t = ParseTag(tag);
  if (t.Kind == 'G') return graph != -1 && t.Number == graph;
  if (t.Kind == 'E') return element != -1 && t.Number == element;
  return false;
}

namespace {

// One part: decimal, octal (leading 0) or hex (leading 0x); the whole text.
bool parsePart(std::string_view part, uint64_t &value) {
  if (part.empty()) return false;
  int base = 10;
  size_t i = 0;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    i = 2;
    if (i == part.size()) return false;
  } else if (part[0] == '0') {
    base = 8;
  }
  value = 0;
  for (; i < part.size(); ++i) {
    const char c = part[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    if (digit >= base) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return false;
  }
  return true;
}

}  // namespace

bool ParseDottedAddress(std::string_view text, uint32_t &value) {
  std::vector<uint64_t> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    uint64_t v = 0;
    if (!parsePart(part, v)) return false;
    parts.push_back(v);
    if (parts.size() > 4) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Every part but the last is one byte; the last fills the rest.
  const size_t n = parts.size();
  for (size_t i = 0; i + 1 < n; ++i)
    if (parts[i] > 0xFF) return false;
  const uint64_t lastMax = n == 1 ? 0xFFFFFFFFull : n == 2 ? 0xFFFFFFull : n == 3 ? 0xFFFFull : 0xFFull;
  if (parts[n - 1] > lastMax) return false;
  uint64_t result = parts[n - 1];
  for (size_t i = 0; i + 1 < n; ++i) result |= parts[i] << (24 - 8 * i);
  if (result == 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(result);
  return true;
}

int PrefixLength(std::string_view mask) {
  int bits = 0;
  size_t start = 0;
  for (int i = 0; i < 4 && start <= mask.size(); ++i) {
    const size_t dot = mask.find('.', start);
    const int32_t number = LeadingDecimal(mask.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    for (int b = 0; b < 8; ++b) bits += (number >> b) & 1;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return bits;
}

std::string FormatNetworkSuffix(std::string_view mask, bool slashNotation, bool forceSlash) {
  if (slashNotation || forceSlash) return "/" + std::to_string(PrefixLength(mask));
  return "(" + std::string(mask) + ")";
}

bool ParseNetworkText(std::string_view text, bool slashNotation, uint32_t &network, uint32_t &mask) {
  std::string net, m;
  if (!slashNotation) {
    const size_t open = text.find('(');
    if (open == std::string_view::npos) return false;
    net = std::string(text.substr(0, open));
    std::string_view rest = text.substr(open + 1);
    if (!rest.empty()) rest.remove_suffix(1);
    m = std::string(rest);
  } else {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    net = std::string(text.substr(0, slash));
    const int32_t n = LeadingDecimal(text.substr(slash + 1));
    const std::string_view after = text.substr(slash + 1);
    if (!after.empty() && after[0] == '-') return false;
    if (n < 0 || n > 32) return false;
    uint32_t bits = n == 0 ? 0 : 0xFFFFFFFFu << (32 - n);
    m = std::to_string(bits >> 24) + "." + std::to_string((bits >> 16) & 0xFF) + "." +
        std::to_string((bits >> 8) & 0xFF) + "." + std::to_string(bits & 0xFF);
  }
  return ParseDottedAddress(net, network) && ParseDottedAddress(m, mask);
}

bool NetworkTextContains(std::string_view text, std::string_view address, bool slashNotation) {
  uint32_t net = 0, addr = 0, m = 0;
  if (!ParseNetworkText(text, slashNotation, net, m) || !ParseDottedAddress(address, addr)) return false;
  const uint32_t last = net + ~m;  // wraps at 32 bits
  return net <= addr && addr <= last;
}

bool IsNetworkAddress(std::string_view address, std::string_view mask) {
  if (address.empty() || mask.empty()) return false;
  uint32_t a = 0xFFFFFFFFu, m = 0xFFFFFFFFu;
  if (!ParseDottedAddress(address, a)) a = 0xFFFFFFFFu;
  if (!ParseDottedAddress(mask, m)) m = 0xFFFFFFFFu;
  return (a & ~m) == 0;
}

}  // namespace console::items
