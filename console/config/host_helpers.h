// Host names and IPv4 addresses for the console: the devices' names and
// addresses on the workspaces, the name service, the local computer's own
// addresses, netmask checks, and the correction of a device's name or
// address after the operator edited the other one.
//
// The look-ups over devices read the console's element table and run on the
// user-interface thread. Addresses in texts are dotted IPv4 ("10.0.0.1");
// a "dotted address" is exactly four decimal parts 0-255.
//
// Device name resolution: StartDeviceNameResolve copies the element's texts
// on the console's thread and hands them to a short-lived worker thread,
// which only asks the name service. The worker never reads or writes the
// element table: it posts its answer back through the console's
// DeviceResolveConsole, and the console's thread checks that the element
// still holds the text the look-up started from, asks the operator and
// updates the element there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/config/element_table.h"

namespace config {

// One row of the local address table: address, netmask and network
// (address AND mask), dotted, each in 16 bytes; 48 bytes a row.
struct LocalIpRow {
  char Address[16];
  char Netmask[16];
  char Network[16];
};
static_assert(sizeof(LocalIpRow) == 48);

// For a dotted address the FQDN of the first device with that address; any
// other text unchanged.
std::string IpToHostName(const ElementTable &elements, const std::string &text);
// For a text that is not a dotted address the first address of the devices
// with that FQDN (the name itself when none has one); a dotted address unchanged.
std::string HostNameToIp(const ElementTable &elements, const std::string &text);
// The name of the first device (table order) whose address equals `address`
// (ignoring case) and whose name is not empty: 0 with `out` = that name;
// 1 when none (`out` = `address`).
int LookupDeviceName(const ElementTable &elements, const std::string &address, std::string &out);
// The distinct (ignoring case) non-empty addresses of the devices named
// `name` (ignoring case), in table order, followed by `name` itself. Always 1.
int LookupDeviceAddresses(const ElementTable &elements, const std::string &name,
                          std::vector<std::string> &out);

// Resolves a name to its first IPv4 address as "%d.%d.%d.%d": 0, or 1 when
// `text` is already a dotted address or does not resolve (`out` unchanged).
// Blocks for the name service.
int ResolveHostName(const std::string &text, std::string &out);
// The local host name and every address the name service gives for it.
// Always 0 (an empty name when it cannot be read).
int GetLocalHostAddresses(std::string &name, std::vector<std::string> &addresses);
// Fills up to `n` rows from this computer's IPv4 address table (loopback
// included); the number of rows written.
int GetLocalIpTable(LocalIpRow *rows, int n);

// "255.255.255.255" and "0.0.0.0" are valid; any other text must be a dotted
// address whose 32 bits, from the most significant down, change value exactly
// once (so "255.255.255.0" and also "0.0.0.255" are valid, "255.0.255.0" not).
bool IsValidNetmask(const std::string &text);
// True when the address lies in the network: network <= address <= network +
// ~mask, the broadcast address included. False when a text is not a dotted
// address.
bool IsAddressInNetwork(const std::string &address, const std::string &network,
                        const std::string &mask);
uint32_t SwapByteOrder32(uint32_t value);

// The name service as the resolver uses it (replaceable for tests).
class NameService {
 public:
  virtual ~NameService() = default;
  // First IPv4 address of a name (network byte order), or none.
  virtual std::optional<uint32_t> Resolve(const std::string &name) = 0;
  // The host name of an address (network byte order), or none.
  virtual std::optional<std::string> ReverseName(uint32_t address) = 0;
};
// The system's name service (platform::net).
NameService &SystemNameService();

// What the device-name resolver needs of the console. Every member but
// PostToConsole is called on the console's user-interface thread.
class DeviceResolveConsole {
 public:
  virtual ~DeviceResolveConsole() = default;
  // Queues `work` to run later on the console's user-interface thread. Called
  // from the worker thread; must not wait for the work.
  virtual void PostToConsole(std::function<void()> work) = 0;
  // The console's element table.
  virtual ElementTable &Elements() = 0;
  // The do-not-ask setting "Setting-<name>" (0 when missing) and its writer.
  virtual uint32_t ReadSettingDword(const std::string &name) = 0;
  virtual void WriteSettingDword(const std::string &name, uint32_t value) = 0;
  // Asks the operator: a message box with `caption`, the rich `text`, OK and
  // Cancel, the exclamation icon and a check box with `checkText`. True for
  // OK; `checked` tells whether the check box was ticked.
  virtual bool AskOkCancel(const std::string &caption, const std::string &text,
                           const std::string &checkText, bool &checked) = 0;
  // Posts MsgElementChanged (6100, wParam 0, lParam the index) to the main
  // window when it exists.
  virtual void PostElementChanged(int32_t index) = 0;
  // Stores the element's values ("Element%i").
  virtual void SaveElementByIndex(int32_t index) = 0;
};

inline constexpr uint32_t kMsgElementChanged = 6100;

// Installs the console's side of the resolver and the name service it uses
// (process-wide; both must outlive every resolve). Null console: resolves
// are not started.
void SetDeviceResolveConsole(DeviceResolveConsole *console, NameService *names = nullptr);

// Starts correcting device `index` after an edit: direction 1 (the address
// was edited) looks its name up, direction 0 (the name was edited) its
// address. Nothing starts when the direction's do-not-ask setting
// ("MsgBoxResolveFQDN" for 1, "MsgBoxResolveIP" for 0) is 1, when the
// element is not a device, or, for direction 1, when its address is not a
// dotted address other than 0.0.0.0. Always 0. Console thread only.
int StartDeviceNameResolve(int32_t index, int direction);

// Waits up to `ms` for the worker threads started so far to post their
// answers; true when none is left running.
bool WaitForDeviceResolves(int ms);

}  // namespace config
