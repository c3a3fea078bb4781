// In-process servers: classes identified by a class id (GUID) that live in a
// shared library, registered in the machine hive and loaded on demand.
//
// The objects are interfaces in the component model's sense: an abstract
// class per interface, reached from any other of the object's interfaces by
// queryInterface with the interface id, counted by addRef/release. A library
// serves its classes through the four entry points every in-process server
// exports (extern "C"): DllGetClassObject, DllCanUnloadNow, DllRegisterServer
// and DllUnregisterServer.
//
// How it differs from Windows:
// - The class records are those of com.h (kClassesRootKey in the machine
//   hive); a class's library is the default value of
//   "CLSID\{...}\InprocServer32", a path of this system. Libraries are
//   registered with com.h's registerServer (the ktregsvr tool) and stay
//   loaded once loaded.
// - There are no apartments, no marshalling and no CoInitialize: an object is
//   called on the threads its own header names.
// - Interface pointers are C++ pointers to the abstract classes below; the
//   vtable order of the Windows interfaces is not kept (nothing binary
//   crosses a process).
//
// Threads: the loaded-library table may be used from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com.h"

namespace platform::com {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
  bool operator==(const Guid &) const = default;
};

// "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0A}": braces, upper-case hexadecimal,
// as the registry spells class ids.
std::string toString(const Guid &guid);
// Reads that form (braces optional, any case); nullopt when it is not one.
std::optional<Guid> parseGuid(std::string_view text);

// Results of the class machinery beside those of com.h, with their Windows
// numbers.
inline constexpr HResult kENoInterface = static_cast<HResult>(0x80004002);
inline constexpr HResult kClassENoAggregation = static_cast<HResult>(0x80040110);

// Interface ids of the two base interfaces.
inline constexpr Guid kIidIUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidIClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
 public:
  // Sets *out to the interface `iid` of this object, add-referenced, or to
  // null with kENoInterface.
  virtual HResult QueryInterface(const Guid &iid, void **out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HResult CreateInstance(IUnknown *outer, const Guid &iid, void **out) = 0;
  virtual HResult LockServer(bool lock) = 0;
};

// The entry points of a library that serves interface objects by class id.
// DllCanUnloadNow and the registration entry points are those of com.h; the
// class object entry point of such a library takes class ids and an
// interface id (the automation servers of com.h take a class id text and
// hand back a Dispatch factory).
using DllGetInterfaceClassObjectFn = HResult (*)(const Guid &clsid, const Guid &iid, void **out);

// CoGetClassObject for in-process servers: finds the class's library through
// its class records (serverLibraryOf), loads it through the same loader as
// com.h's servers (once per process; it stays loaded) and asks its
// DllGetClassObject. kRegDbEClassNotReg when the class is not registered,
// kCoEDllNotFound when the library cannot be loaded or has no
// DllGetClassObject (the reason in *error when given).
HResult GetClassObject(const Guid &clsid, const Guid &iid, void **out, std::string *error = nullptr);
// CoCreateInstance: GetClassObject for IClassFactory, CreateInstance, and
// the factory released.
HResult CreateInstance(const Guid &clsid, const Guid &iid, void **out, std::string *error = nullptr);
// The answer of DllCanUnloadNow of the class's loaded library: kSOk when
// none of its objects, factories or threads is alive (or the library is not
// loaded), else kSFalse. A host waits for kSOk before it ends, so that the
// server has finished its own work.
HResult CanUnloadServer(const Guid &clsid);

}  // namespace platform::com
