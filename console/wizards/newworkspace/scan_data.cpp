#include "console/wizards/newworkspace/scan_data.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdio>

namespace newws {

std::string Cut(std::string_view text, size_t width) { return std::string(platform::text::cutUtf8(text, width)); }

std::string WizardBlockRecord::NetworkText() const { return Address + "(" + Netmask + ")"; }

bool WizardBlockRecord::IsInternet() const { return Address == "0.0.0.0" && Netmask == "0.0.0.0"; }

uint32_t WizardBlockRecord::AddressValue() const {
  return (uint32_t{AddressBytes[0]} << 24) | (uint32_t{AddressBytes[1]} << 16) | (uint32_t{AddressBytes[2]} << 8) |
         AddressBytes[3];
}

void WizardScanData::Clear() {
  Blocks.clear();
  Checks.clear();
}

namespace {
std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}
}  // namespace

bool ParseDotted(std::string_view text, uint32_t &value) {
  text = trimmed(text);
  uint32_t v = 0;
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    size_t digits = 0;
    uint32_t part = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      part = part * 10 + static_cast<uint32_t>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || part > 255) return false;
    v = (v << 8) | part;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  value = v;
  return true;
}

std::string DottedText(uint32_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
  return buf;
}

WizardBlockRecord MakeBlock(std::string_view address, std::string_view netmask) {
  WizardBlockRecord b;
  b.Address = Cut(address, kAddressWidth);
  b.Netmask = Cut(netmask, kAddressWidth);
  uint32_t a = 0, m = 0;
  ParseDotted(b.Address, a);
  ParseDotted(b.Netmask, m);
  b.AddressBytes[0] = static_cast<uint8_t>(a >> 24);
  b.AddressBytes[1] = static_cast<uint8_t>(a >> 16);
  b.AddressBytes[2] = static_cast<uint8_t>(a >> 8);
  b.AddressBytes[3] = static_cast<uint8_t>(a);
  b.NetmaskValue = m;
  return b;
}

bool SplitEntry(std::string_view entry, std::string &address, std::string &netmask) {
  const size_t open = entry.find('(');
  if (open == std::string_view::npos || entry.size() < open + 2) return false;
  address = std::string(entry.substr(0, open));
  netmask = std::string(entry.substr(open + 1, entry.size() - open - 2));
  return true;
}

std::string EntryText(std::string_view network, std::string_view netmask) {
  std::string entry(trimmed(network));
  entry += '(';
  entry += trimmed(netmask);
  entry += ')';
  return entry;
}

std::string ListedEntry(std::string_view entry) {
  std::string address, netmask;
  if (!SplitEntry(entry, address, netmask)) return std::string(entry);
  return EntryText(address, netmask);
}

std::vector<std::string> LocalNetworkEntries(const std::vector<LocalNetworkRow> &rows) {
  std::vector<std::string> entries;
  for (const LocalNetworkRow &row : rows) {
    if (row.Address.empty() || row.Address == "127.0.0.1") continue;
    std::string entry = EntryText(row.Network, row.Netmask);
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(std::move(entry));
  }
  return entries;
}

uint32_t HostAddressCount(uint32_t netmaskValue) {
  const uint32_t n = ~netmaskValue;
  return n == 0 ? 1 : n - 1;
}

uint32_t HostAddressAt(uint32_t blockAddress, uint32_t netmaskValue, uint32_t i) {
  return ~netmaskValue == 0 ? blockAddress : blockAddress + 1 + i;
}

bool NetworkHolds(std::string_view network, std::string_view netmask, std::string_view address) {
  uint32_t n = 0, m = 0, a = 0;
  if (!ParseDotted(network, n) || !ParseDotted(netmask, m)) return false;
  if (n == 0 && m == 0) return true;
  if (!ParseDotted(address, a)) return false;
  const uint64_t last = uint64_t{n} + ~m;
  return a >= n && a <= last;
}

bool BlockHolds(const WizardBlockRecord &block, std::string_view address, bool internetHoldsAll) {
  if (block.IsInternet()) return internetHoldsAll;
  return NetworkHolds(block.Address, block.Netmask, address);
}

namespace {
bool validNetmask(const std::string &text) {
  uint32_t m = 0;
  if (!ParseDotted(text, m)) return false;
  if (m == 0 || m == 0xFFFFFFFFu) return true;
  int changes = 0;
  for (int bit = 31; bit > 0; --bit)
    if (((m >> bit) & 1) != ((m >> (bit - 1)) & 1)) ++changes;
  return changes == 1;
}
}  // namespace

std::string BlockFieldsRefusal(std::string_view addressText, std::string_view netmaskText) {
  struct Field {
    std::string_view Text;
    const char *What, *Example;
  };
  const Field fields[] = {{addressText, "network address", "192.168.1.0"}, {netmaskText, "netmask", "255.255.255.0"}};
  for (const Field &f : fields) {
    uint32_t ignored = 0;
    const std::string_view shown = trimmed(f.Text);
    if (shown.empty() || ParseDotted(shown, ignored)) continue;
    return "\"" + std::string(shown) + "\" is not a " + f.What +
           ": enter four numbers from 0 to 255 separated by dots, such as " + f.Example + ".";
  }
  return "";
}

std::string CheckNewBlock(uint32_t addressValue, uint32_t netmaskValue, const std::string &netmaskText,
                          const std::string &entry, const std::vector<std::string> &list) {
  if (addressValue == 0 || netmaskValue == 0) return "Network Address and Mask are both required!";
  if ((addressValue & ~netmaskValue) != 0) return "Not a valid network!";
  if (~netmaskValue >= 65537u)
    return "Maximum Number of Hosts is 65535, ie Mask should not be larger then '255.255.0.0'.";
  if (!validNetmask(netmaskText)) return "The Netmask is not valid!";
  for (const std::string &e : list)
    if (e.compare(0, entry.size(), entry) == 0) return "Duplicate block detected.";
  return "";
}

char CheckNewBlockIcon(const std::string &message) {
  if (message.rfind("Maximum", 0) == 0) return 'i';
  if (message.rfind("Duplicate", 0) == 0) return 'w';
  return 'e';
}

std::string OverlapMessage(const std::vector<WizardBlockRecord> &blocks) {
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].Address == "0.0.0.0") continue;
    const uint64_t a0 = blocks[i].AddressValue(), a1 = a0 + ~blocks[i].NetmaskValue;
    for (size_t j = i + 1; j < blocks.size(); ++j) {
      if (blocks[j].Address == "0.0.0.0") continue;
      const uint64_t b0 = blocks[j].AddressValue(), b1 = b0 + ~blocks[j].NetmaskValue;
      if (a0 <= b1 && b0 <= a1)
        return "Network " + blocks[i].NetworkText() + " and network " + blocks[j].NetworkText() + " overlap!.";
    }
  }
  return "";
}

int32_t NextHopsAbove(const std::vector<WizardHostEntry> &hosts, int32_t lowest) {
  int32_t next = lowest;
  bool found = false;
  for (const WizardHostEntry &h : hosts)
    if (h.Hops > lowest && (!found || h.Hops < next)) {
      next = h.Hops;
      found = true;
    }
  return next;
}

void ComputeHopBounds(WizardBlockRecord &block) {
  int32_t lowest = 9999;
  for (const WizardHostEntry &h : block.Hosts) lowest = std::min(lowest, h.Hops);
  block.LowestHops = lowest;
  block.NextHops = NextHopsAbove(block.Hosts, lowest);
}

}  // namespace newws
