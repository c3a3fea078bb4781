#include "platform/com_inproc.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/registry.h"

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

struct Library {
  void *handle = nullptr;
  DllCanUnloadNowFn canUnload = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
};

struct Libraries {
  std::mutex mu;
  std::map<std::string, Library> loaded;  // by path
};

Libraries &libraries() {
  static auto *l = new Libraries;
  return *l;
}

std::string dlText() {
  const char *e = dlerror();
  return e != nullptr ? e : "unknown error";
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

std::string RegisteredServerPath(const Guid &clsid) {
  registry::Key key;
  std::string path = std::string(kClassesRoot) + "\\CLSID\\" + toString(clsid) + "\\InprocServer32";
  if (registry::openKey(registry::Hive::Machine, path, key) != registry::Status::Success) return "";
  std::string text;
  if (key.readString("", text, 4096) != registry::Status::Success) return "";
  return text;
}

HResult GetClassObject(const Guid &clsid, const Guid &iid, void **out, std::string *error) {
  if (out == nullptr) return kEInvalidArg;
  *out = nullptr;
  std::string path = RegisteredServerPath(clsid);
  if (path.empty()) {
    if (error != nullptr) *error = "class " + toString(clsid) + " is not registered";
    return kRegDbEClassNotReg;
  }
  DllGetClassObjectFn get = nullptr;
  {
    Libraries &libs = libraries();
    std::lock_guard<std::mutex> lock(libs.mu);
    auto it = libs.loaded.find(path);
    if (it == libs.loaded.end()) {
      Library lib;
      lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (lib.handle == nullptr) {
        if (error != nullptr) *error = dlText();
        return kCoEDllNotFound;
      }
      lib.getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(lib.handle, "DllGetClassObject"));
      lib.canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(lib.handle, "DllCanUnloadNow"));
      if (lib.getClassObject == nullptr) {
        if (error != nullptr) *error = path + " has no DllGetClassObject";
        dlclose(lib.handle);
        return kCoEDllNotFound;
      }
      it = libs.loaded.emplace(path, lib).first;
    }
    get = it->second.getClassObject;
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

int FreeUnusedLibraries() {
  Libraries &libs = libraries();
  std::lock_guard<std::mutex> lock(libs.mu);
  int n = 0;
  for (auto it = libs.loaded.begin(); it != libs.loaded.end();) {
    if (it->second.canUnload != nullptr && it->second.canUnload() == kSOk) {
      dlclose(it->second.handle);
      it = libs.loaded.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}

bool IsLibraryLoaded(const std::string &path) {
  Libraries &libs = libraries();
  std::lock_guard<std::mutex> lock(libs.mu);
  return libs.loaded.count(path) != 0;
}

HResult RegisterServer(const std::string &path, bool unregister, std::string *error) {
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error != nullptr) *error = dlText();
    return kCoEDllNotFound;
  }
  const char *name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto fn = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, name));
  if (fn == nullptr) {
    if (error != nullptr) *error = path + " has no " + name;
    dlclose(handle);
    return kCoEDllNotFound;
  }
  HResult hr = fn();
  dlclose(handle);
  return hr;
}

}  // namespace platform::com
