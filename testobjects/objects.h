// QuorvixObject: the script test objects, an in-process server of
// platform/com. Scripts create its eight classes by program identifier
// ("Quorvix." and the class name, e.g. "Quorvix.Disk", or with ".1") once
// DllRegisterServer (ktregsvr) has written its class records into the machine
// hive. Every method takes and gives Variants and reports its outcome as an
// integer result, 0 for success (testobjects/automation.h has the calling
// conventions).
//
// How it differs from Windows:
// - There is no type library file: its identity, version and the classes'
//   interfaces are registered, but member names, dispatch ids and parameter
//   counts live in each object's member table, and there are no help strings.
// - Only this computer's processes, services and reboot are reachable (its
//   name, "." or "", "localhost" or one of its addresses); another computer
//   answers each method's failure code. Disks are the mount points of the
//   mount table. Socket errors are reported with their Windows Sockets
//   numbers and this system's texts.
//
// The eight classes, their identities and their factories.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/com.h"

namespace quorvix {

struct ClassInfo {
  const char *name;   // "Disk": program identifier "Quorvix.Disk", class "CDisk"
  const char *clsid;  // "{...}"
  const char *iid;    // of its default interface "I<name>"
  std::shared_ptr<platform::com::Dispatch> (*create)();
};

// The type library and the server's AppID.
inline constexpr const char *kTypeLibId = "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0B}";
inline constexpr const char *kTypeLibName = "Quorvix 1.0 Type Library";
inline constexpr const char *kAppId = "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0B}";
inline constexpr const char *kAppName = "KtrObject";

std::shared_ptr<platform::com::Dispatch> createDisk();
std::shared_ptr<platform::com::Dispatch> createDns();
std::shared_ptr<platform::com::Dispatch> createMailer();
std::shared_ptr<platform::com::Dispatch> createPing();
std::shared_ptr<platform::com::Dispatch> createProcessInfo();
std::shared_ptr<platform::com::Dispatch> createServiceManager();
std::shared_ptr<platform::com::Dispatch> createTcpSockets();
std::shared_ptr<platform::com::Dispatch> createWmi();

// Live objects of the server (DllCanUnloadNow).
std::atomic<int> &liveObjects();

// Counts an object alive from its construction to its destruction.
struct LiveObject {
  LiveObject() { ++liveObjects(); }
  ~LiveObject() { --liveObjects(); }
  LiveObject(const LiveObject &) = delete;
  LiveObject &operator=(const LiveObject &) = delete;
};

// --- Seams the tests replace -------------------------------------------

// Where DNS queries go: the port on the server and the wait for each try.
struct DnsTransport {
  uint16_t port = 53;
  int timeoutSeconds = 2;
  int attempts = 2;
};
void setDnsTransport(const DnsTransport &transport);

// The reboot of this computer. Returns 0 when the reboot was asked for,
// otherwise a WMI error code (WBEM_E_ACCESS_DENIED, ...). The default asks
// systemd ("systemctl reboot"). An empty function restores the default.
void setLocalReboot(std::function<uint32_t()> reboot);

}  // namespace quorvix
