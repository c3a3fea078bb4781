// The New Workspace wizard's shared scan data: the networks ("blocks") the
// operator entered, the hosts the scan found in them, the routes between
// them, and the check scripts every host is tried with. Qt-free.
//
// The data is owned by the wizard's sheet and changed on the GUI thread
// only. Worker threads (scan, route discovery) never read it: they get a
// copy (a snapshot) when they start and hand their results back to the GUI
// thread, so cancelling the wizard can free the data while they still run.
//
// Texts that come from outside (the inputs file, reverse names, SNMP
// answers, grid edits) are cut to their field's width when stored: use the
// Set... helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace newws {

// Field widths in characters (without the terminator).
inline constexpr size_t kAddressWidth = 20;
inline constexpr size_t kFqdnWidth = 256;
inline constexpr size_t kCommunityWidth = 255;
inline constexpr size_t kNameWidth = 150;  // a target's or graph's name

// `text` cut to `width` characters.
std::string Cut(std::string_view text, size_t width);

struct WizardHostEntry {
  std::string Address;    // dotted
  std::string Fqdn;       // may be empty
  int32_t Hops = 0;
  std::string Community;
  uint8_t SnmpAnswered = 0;
  uint8_t PerfAnswered = 0;
  std::vector<uint8_t> CheckPassed;  // one per check script
};

struct WizardBlockRecord {
  std::string Address;  // dotted, as entered
  std::string Netmask;  // dotted, as entered
  uint8_t AddressBytes[4] = {0, 0, 0, 0};
  uint32_t NetmaskValue = 0;  // first octet in the high byte
  std::vector<WizardHostEntry> Hosts;
  uint8_t Include = 1;
  int32_t LowestHops = 0;
  int32_t NextHops = 0;
  int32_t NetworkHops = 0;
  std::string ReachedThrough;
  std::string EntersFrom;
  uint8_t Visited = 0;
  int32_t ColumnStart = -1;
  int32_t ColumnWidth = 0;
  int32_t Stage = 0;  // 0 entered, 1 hosts scanned, 2 routes traced

  int32_t HostCount() const { return static_cast<int32_t>(Hosts.size()); }
  // "%s(%s)" of Address and Netmask.
  std::string NetworkText() const;
  // Address and netmask "0.0.0.0": the way out to the internet.
  bool IsInternet() const;
  // The block address as a number (first octet high).
  uint32_t AddressValue() const;
};

struct WizardScanData {
  std::vector<WizardBlockRecord> Blocks;
  std::vector<std::string> Checks;  // full paths of the check scripts
  uint8_t TestPerfMon = 0;
  uint8_t ScriptTest = 0;
  uint8_t RoutesDone = 0;

  // Drops blocks and checks (the sheet's "free scan data").
  void Clear();
};

// A dotted address ("a.b.c.d", each part 0-255, nothing else) as a number
// with the first octet high. False for any other text.
bool ParseDotted(std::string_view text, uint32_t &value);
std::string DottedText(uint32_t value);

// A block made from the entered address and netmask texts (cut to 20
// characters; an entry's trailing blank before "(" is kept as typed, and
// ignored when the texts are converted).
WizardBlockRecord MakeBlock(std::string_view address, std::string_view netmask);

// Splits a list entry "addr(mask)" or "addr (mask)": the address is the
// text before "(", the netmask the text between "(" and the last character.
// False when there is no "(".
bool SplitEntry(std::string_view entry, std::string &address, std::string &netmask);

// The blocks page's one form of an entry: "network(mask)", the two texts
// without the blanks around them ("192.0.2.0" and "255.255.255.0" give
// "192.0.2.0(255.255.255.0)").
std::string EntryText(std::string_view network, std::string_view netmask);
// A listed entry in that form: "a (m)" as an earlier run stored it becomes
// "a(m)"; a text SplitEntry does not take stays as it is.
std::string ListedEntry(std::string_view entry);

// One row of this computer's IPv4 address table (dotted texts).
struct LocalNetworkRow {
  std::string Address, Netmask, Network;
};
// The blocks the page proposes when no earlier run left any: the network of
// each row in EntryText's form, in table order, each once; rows without an
// address and the loopback address 127.0.0.1 are left out.
std::vector<std::string> LocalNetworkEntries(const std::vector<LocalNetworkRow> &rows);

// The host addresses of a block: the complement of the netmask is n; n - 1
// addresses from the block address + 1 (none for a /31), or the block
// address alone when n is 0.
uint32_t HostAddressCount(uint32_t netmaskValue);
uint32_t HostAddressAt(uint32_t blockAddress, uint32_t netmaskValue, uint32_t i);

// Whether the network (dotted address and netmask texts) holds `address`:
// network <= address <= network + ~mask. False when a text does not convert.
// A network "0.0.0.0(0.0.0.0)" holds every address.
bool NetworkHolds(std::string_view network, std::string_view netmask, std::string_view address);
// The same for a block; with `internetHoldsAll` false the internet block
// holds nothing.
bool BlockHolds(const WizardBlockRecord &block, std::string_view address, bool internetHoldsAll);

// The blocks page's checks of a new entry, in order; "" when it may be
// added. `addressValue` and `netmaskValue` are the fields' numbers.
// Why the typed Blocks or Netmask text is no dotted address (four numbers
// from 0 to 255), naming the text and the form; "" when both are addresses
// or empty (CheckNewBlock asks for both then).
std::string BlockFieldsRefusal(std::string_view addressText, std::string_view netmaskText);
std::string CheckNewBlock(uint32_t addressValue, uint32_t netmaskValue, const std::string &netmaskText,
                          const std::string &entry, const std::vector<std::string> &list);
// The icon of a CheckNewBlock message: 'e' error, 'i' information, 'w' warning.
char CheckNewBlockIcon(const std::string &message);

// The first two blocks (neither the internet block) whose address ranges
// share an address: the message "Network %s(%s) and network %s(%s) overlap!."
// or "" when none do.
std::string OverlapMessage(const std::vector<WizardBlockRecord> &blocks);

// The smallest Hops of `hosts` above `lowest`; `lowest` when there is none.
int32_t NextHopsAbove(const std::vector<WizardHostEntry> &hosts, int32_t lowest);
// Sets LowestHops (smallest Hops, 9999 when no hosts) and NextHops (smallest
// Hops above it, else LowestHops).
void ComputeHopBounds(WizardBlockRecord &block);

}  // namespace newws
