#include "platform/com_inproc.h"
#include "platform/com_shipped.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>

namespace platform::com {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at `at`; false when one is not.
bool readHex(std::string_view text, size_t at, int digits, uint64_t &out) {
  out = 0;
  for (int i = 0; i < digits; ++i) {
    int d = hexDigit(text[at + i]);
    if (d < 0) return false;
    out = out << 4 | static_cast<uint64_t>(d);
  }
  return true;
}

// The class's library, loaded; null (with the result in *hr) when it cannot be.
void *serverOf(const Guid &clsid, HResult *hr, std::string *error) {
  std::string path = serverLibraryOf(toString(clsid));
  struct stat st;
  if ((path.empty() || ::stat(path.c_str(), &st) != 0) && registerShippedServers())
    path = serverLibraryOf(toString(clsid));
  if (path.empty()) {
    if (error != nullptr) *error = "class " + toString(clsid) + " is not registered";
    *hr = kRegDbEClassNotReg;
    return nullptr;
  }
  void *handle = loadServerLibrary(path, error);
  *hr = handle != nullptr ? kSOk : kCoEDllNotFound;
  return handle;
}

}  // namespace

std::string toString(const Guid &g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

std::optional<Guid> parseGuid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    return std::nullopt;
  Guid g;
  uint64_t v;
  if (!readHex(text, 0, 8, v)) return std::nullopt;
  g.data1 = static_cast<uint32_t>(v);
  if (!readHex(text, 9, 4, v)) return std::nullopt;
  g.data2 = static_cast<uint16_t>(v);
  if (!readHex(text, 14, 4, v)) return std::nullopt;
  g.data3 = static_cast<uint16_t>(v);
  for (int i = 0; i < 2; ++i) {
    if (!readHex(text, 19 + 2 * i, 2, v)) return std::nullopt;
    g.data4[i] = static_cast<uint8_t>(v);
  }
  for (int i = 0; i < 6; ++i) {
    if (!readHex(text, 24 + 2 * i, 2, v)) return std::nullopt;
    g.data4[2 + i] = static_cast<uint8_t>(v);
  }
  return g;
}

HResult GetClassObject(const Guid &clsid, const Guid &iid, void **out, std::string *error) {
  if (out == nullptr) return kEInvalidArg;
  *out = nullptr;
  HResult hr = kSOk;
  void *handle = serverOf(clsid, &hr, error);
  if (handle == nullptr) return hr;
  auto get = reinterpret_cast<DllGetInterfaceClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  if (get == nullptr) {
    if (error != nullptr) *error = "the library has no DllGetClassObject";
    return kCoEDllNotFound;
  }
  return get(clsid, iid, out);
}

HResult CreateInstance(const Guid &clsid, const Guid &iid, void **out, std::string *error) {
  if (out == nullptr) return kEInvalidArg;
  *out = nullptr;
  void *f = nullptr;
  HResult hr = GetClassObject(clsid, kIidIClassFactory, &f, error);
  if (failed(hr)) return hr;
  auto *factory = static_cast<IClassFactory *>(f);
  hr = factory->CreateInstance(nullptr, iid, out);
  factory->Release();
  return hr;
}

HResult CanUnloadServer(const Guid &clsid) {
  HResult hr = kSOk;
  void *handle = serverOf(clsid, &hr, nullptr);
  if (handle == nullptr) return kSOk;
  auto canUnload = reinterpret_cast<DllServerFn>(dlsym(handle, "DllCanUnloadNow"));
  return canUnload != nullptr ? canUnload() : kSFalse;
}

}  // namespace platform::com
