#include "console/config/host_helpers.h"

#include <arpa/inet.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "console/config/store_services.h"
#include "platform/html_text.h"
#include "platform/net.h"
#include "platform/text.h"

namespace config {
namespace {

bool sameNoCase(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool isDotted(const std::string &text) { return platform::net::parseDottedQuad(text).has_value(); }

void copyField(char (&field)[16], const std::string &text) {
  platform::text::copyCutUtf8(field, sizeof field, text);
}

// DNS answers go into a rich-text question: they are shown as text.
using platform::htmlEscape;

class SystemNames : public NameService {
 public:
  std::optional<uint32_t> Resolve(const std::string &name) override {
    return platform::net::resolveIPv4(name);
  }
  std::optional<std::string> ReverseName(uint32_t address) override {
    return platform::net::reverseLookup(address);
  }
};

struct ResolverState {
  std::mutex lock;
  std::condition_variable idle;
  int running = 0;
  DeviceResolveConsole *console = nullptr;
  NameService *names = nullptr;
};

ResolverState &resolver() {
  static ResolverState s;
  return s;
}

const char *settingOf(int direction) { return direction == 1 ? "MsgBoxResolveFQDN" : "MsgBoxResolveIP"; }

// On the console's thread: the worker's answer for element `index`. `from`
// is the text the look-up started from, `found` what the name service gave.
void ApplyResolved(DeviceResolveConsole &console, int32_t index, int direction, const std::string &from,
                   const std::string &found) {
  ElementSlot *slot = console.Elements().Slot(index);
  if (slot == nullptr || slot->Type != kElementDevice) return;
  std::string &source = direction == 1 ? slot->IP : slot->FQDN;
  std::string &target = direction == 1 ? slot->FQDN : slot->IP;
  if (source != from || sameNoCase(found, target)) return;

  const char *setting = settingOf(direction);
  uint32_t answer = console.ReadSettingDword(setting);
  bool update;
  if (answer & 1) {
    update = (answer & 2) != 0;
  } else {
    const char *what = direction == 1 ? "IP Address" : "FQDN";
    std::string text = std::string("The ") + what + " <font color=#ff0000>" + htmlEscape(from) +
                       "</font> resolved to <font color=#ff0000>" + htmlEscape(found) +
                       "</font>.<br>Your current entry for this is <font color=#ff0000>" + htmlEscape(target) +
                       "</font>,<br>should the entry for the Device be updated?";
    bool checked = false;
    update = console.AskOkCancel("Info", text, "Do not ask this again, repeat the selected operation.", checked);
    if (checked) console.WriteSettingDword(setting, update ? 3 : 1);
    // The element may have changed while the question was open.
    slot = console.Elements().Slot(index);
    if (slot == nullptr || slot->Type != kElementDevice || (direction == 1 ? slot->IP : slot->FQDN) != from)
      return;
  }
  if (!update) return;
  (direction == 1 ? slot->FQDN : slot->IP) = found;
  console.PostElementChanged(index);
  console.SaveElementByIndex(index);
  if (AquirerSignals *signals = storeServices().Signals) {
    ItemDirtyChange change;
    change.ElementIndex = index;
    signals->SignalItemDirty(change);
  }
}

// The worker: asks the name service only, then posts the answer.
void DeviceNameResolveThread(DeviceResolveConsole *console, NameService *names, int32_t index, int direction,
                             std::string address, std::string name) {
  std::optional<std::string> found;
  std::string from;
  if (direction == 1) {
    if (auto a = platform::net::parseDottedQuad(address)) {
      found = names->ReverseName(*a);
      from = address;
    }
  } else if (!name.empty() && !isDotted(name)) {
    if (auto a = names->Resolve(name)) found = platform::net::dottedQuad(*a);
    from = name;
  }
  if (found && !found->empty()) {
    console->PostToConsole([console, index, direction, from, f = *found] {
      ApplyResolved(*console, index, direction, from, f);
    });
  }
  ResolverState &s = resolver();
  std::lock_guard<std::mutex> g(s.lock);
  --s.running;
  s.idle.notify_all();
}

}  // namespace

int LookupDeviceName(const ElementTable &elements, const std::string &address, std::string &out) {
  for (int32_t i = 0; i < elements.SlotCount(); ++i) {
    const ElementSlot *slot = elements.Slot(i);
    if (slot->Type == kElementDevice && sameNoCase(slot->IP, address) && !slot->FQDN.empty()) {
      out = slot->FQDN;
      return 0;
    }
  }
  out = address;
  return 1;
}

int LookupDeviceAddresses(const ElementTable &elements, const std::string &name, std::vector<std::string> &out) {
  out.clear();
  for (int32_t i = 0; i < elements.SlotCount(); ++i) {
    const ElementSlot *slot = elements.Slot(i);
    if (slot->Type != kElementDevice || !sameNoCase(slot->FQDN, name) || slot->IP.empty()) continue;
    bool seen = false;
    for (const std::string &a : out) seen = seen || sameNoCase(a, slot->IP);
    if (!seen) out.push_back(slot->IP);
  }
  out.push_back(name);
  return 1;
}

std::string IpToHostName(const ElementTable &elements, const std::string &text) {
  if (!isDotted(text)) return text;
  std::string name;
  LookupDeviceName(elements, text, name);
  return name;
}

std::string HostNameToIp(const ElementTable &elements, const std::string &text) {
  if (isDotted(text)) return text;
  std::vector<std::string> list;
  LookupDeviceAddresses(elements, text, list);
  return list.front();
}

int ResolveHostName(const std::string &text, std::string &out) {
  if (isDotted(text)) return 1;
  std::optional<uint32_t> a = platform::net::resolveIPv4(text);
  if (!a) return 1;
  out = platform::net::dottedQuad(*a);
  return 0;
}

int GetLocalHostAddresses(std::string &name, std::vector<std::string> &addresses) {
  name.clear();
  addresses.clear();
  name = platform::net::hostName();
  if (name.empty()) return 0;
  for (uint32_t a : platform::net::resolveIPv4All(name)) addresses.push_back(platform::net::dottedQuad(a));
  return 0;
}

int GetLocalIpTable(LocalIpRow *rows, int n) {
  if (rows == nullptr || n <= 0) return 0;
  std::vector<platform::net::LocalAddress> table = platform::net::localAddressTable();
  int written = 0;
  for (const auto &entry : table) {
    if (written >= n) break;
    LocalIpRow &row = rows[written++];
    copyField(row.Address, platform::net::dottedQuad(entry.Address));
    copyField(row.Netmask, platform::net::dottedQuad(entry.Mask));
    copyField(row.Network, platform::net::dottedQuad(entry.Address & entry.Mask));
  }
  return written;
}

bool IsValidNetmask(const std::string &text) {
  if (sameNoCase(text, "255.255.255.255") || sameNoCase(text, "0.0.0.0")) return true;
  std::optional<uint32_t> a = platform::net::parseDottedQuad(text);
  if (!a) return false;
  uint32_t bits = ntohl(*a);
  int changes = 0;
  for (int i = 30; i >= 0; --i)
    if (((bits >> i) & 1) != ((bits >> (i + 1)) & 1)) ++changes;
  return changes == 1;
}

bool IsAddressInNetwork(const std::string &address, const std::string &network, const std::string &mask) {
  auto a = platform::net::parseDottedQuad(address);
  auto n = platform::net::parseDottedQuad(network);
  auto m = platform::net::parseDottedQuad(mask);
  if (!a || !n || !m) return false;
  uint64_t addr = ntohl(*a), net = ntohl(*n), last = net + static_cast<uint64_t>(~ntohl(*m));
  return addr >= net && addr <= last;
}

uint32_t SwapByteOrder32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

NameService &SystemNameService() {
  static SystemNames names;
  return names;
}

void SetDeviceResolveConsole(DeviceResolveConsole *console, NameService *names) {
  ResolverState &s = resolver();
  std::lock_guard<std::mutex> g(s.lock);
  s.console = console;
  s.names = names != nullptr ? names : &SystemNameService();
}

int StartDeviceNameResolve(int32_t index, int direction) {
  ResolverState &s = resolver();
  DeviceResolveConsole *console;
  NameService *names;
  {
    std::lock_guard<std::mutex> g(s.lock);
    console = s.console;
    names = s.names;
  }
  if (console == nullptr) return 0;
  if (console->ReadSettingDword(settingOf(direction)) == 1) return 0;
  const ElementSlot *slot = console->Elements().Slot(index);
  if (slot == nullptr || slot->Type != kElementDevice) return 0;
  if (direction == 1) {
    std::optional<uint32_t> a = platform::net::parseDottedQuad(slot->IP);
    if (!a || *a == 0) return 0;
  }
  {
    std::lock_guard<std::mutex> g(s.lock);
    ++s.running;
  }
  try {
    std::thread(DeviceNameResolveThread, console, names, index, direction == 1 ? 1 : 0, slot->IP, slot->FQDN)
        .detach();
  } catch (const std::system_error &) {
    std::lock_guard<std::mutex> g(s.lock);
    --s.running;  // a thread that cannot be started is dropped
  }
  return 0;
}

bool WaitForDeviceResolves(int ms) {
  ResolverState &s = resolver();
  std::unique_lock<std::mutex> g(s.lock);
  // wait-ok: the console's window and tool threads, never an aquirer's
  return s.idle.wait_for(g, std::chrono::milliseconds(ms), [&] { return s.running == 0; });
}

}  // namespace config
