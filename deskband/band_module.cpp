// The band module Bandrow: its four exported entry points, the class
// factory, the module's object count, the registration records that make the
// host find the band, and the minimal second band (CToolBand).
//
// Registration (machine hive; the classes root is com.h's kClassesRootKey;
// written by ktregsvr through DllRegisterServer):
//   CLSID\{band}                   (default) "Keltrane Band"
//   CLSID\{band}\InprocServer32    (default) the module's path, ThreadingModel "Apartment"
//   Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved  {band} "Keltrane Band"
//   CLSID\{band}\Implemented Categories\{00021492-...}  (the desk-band category)
//   Software\Microsoft\Internet Explorer\Toolbar  {minimal band} ""
// and the category's cached member list "Component Categories\{cat}\Enum"
// removed. Unregistration removes the category mark and the values; their
// keys stay.
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include <QPainter>
#include <QWidget>

#include "deskband/band_log.h"
#include "deskband/band_module_count.h"
#include "deskband/desk_band.h"
#include "deskband/shell_band.h"
#include "deskband/tool_band.h"
#include "platform/registry.h"

namespace band {

namespace com = platform::com;
namespace reg = platform::registry;
using shell::HResult;

namespace {

std::string classKey(const com::Guid &clsid) { return std::string(com::kClassesRootKey) + "\\CLSID\\" + com::toString(clsid); }
constexpr const char *kApprovedKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
constexpr const char *kToolbarKey = "Software\\Microsoft\\Internet Explorer\\Toolbar";

std::string categoryKey(const com::Guid &clsid) {
  return classKey(clsid) + "\\Implemented Categories\\" + com::toString(shell::kCatIdDeskBand);
}
std::string categoryEnumKey() {
  return std::string(com::kClassesRootKey) + "\\Component Categories\\" + com::toString(shell::kCatIdDeskBand) + "\\Enum";
}

std::string modulePath() { return com::libraryPathOf(reinterpret_cast<const void *>(&DllRefCount)); }

bool writeString(const std::string &keyPath, const std::string &name, const std::string &value) {
  reg::Key key;
  if (reg::createKey(reg::Hive::Machine, keyPath, key) != reg::Status::Success) return false;
  return key.writeString(name, value) == reg::Status::Success;
}

bool deleteValue(const std::string &keyPath, const std::string &name) {
  reg::Key key;
  if (reg::openKey(reg::Hive::Machine, keyPath, key) != reg::Status::Success) return false;
  return key.deleteValue(name) == reg::Status::Success;
}

class CClassFactory : public com::IClassFactory {
 public:
  explicit CClassFactory(const com::Guid &clsid) : clsid_(clsid) { ModuleAddRef(); }

  HResult QueryInterface(const com::Guid &iid, void **out) override {
    if (out == nullptr) return com::kEInvalidArg;
    *out = nullptr;
    if (iid != com::kIidIUnknown && iid != com::kIidIClassFactory) return com::kENoInterface;
    *out = static_cast<com::IClassFactory *>(this);
    AddRef();
    return com::kSOk;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HResult CreateInstance(com::IUnknown *outer, const com::Guid &iid, void **out) override {
    if (out == nullptr) return com::kEInvalidArg;
    *out = nullptr;
    if (outer != nullptr) return com::kClassENoAggregation;
    com::IUnknown *object = nullptr;
    if (clsid_ == kClsidDeskBand) {
      InstallBandWindowHooks();
      auto *b = new (std::nothrow) CDeskBand;
      object = b == nullptr ? nullptr : static_cast<shell::IDeskBand *>(b);
    } else if (clsid_ == kClsidToolBand) {
      auto *b = new (std::nothrow) CToolBand;
      object = b == nullptr ? nullptr : static_cast<shell::IDeskBand *>(b);
    } else {
      return com::kEFail;
    }
    if (object == nullptr) return com::kEOutOfMemory;
    const HResult hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HResult LockServer(bool) override { return com::kENotImpl; }

 private:
  ~CClassFactory() { ModuleRelease(); }
  std::atomic<uint32_t> refs_{1};
  com::Guid clsid_;
};

}  // namespace

}  // namespace band

using band::DllRefCount;
namespace com = platform::com;
namespace reg = platform::registry;

extern "C" __attribute__((visibility("default"))) com::HResult DllCanUnloadNow() {
  const bool remain = DllRefCount().load() != 0;
  band::BandLog("Can Unload: %i", remain ? 1 : 0);
  return remain ? com::kSFalse : com::kSOk;
}

extern "C" __attribute__((visibility("default"))) com::HResult DllGetClassObject(const com::Guid &clsid,
                                                                               const com::Guid &iid, void **out) {
  if (out == nullptr) return com::kEInvalidArg;
  *out = nullptr;
  if (clsid != band::kClsidDeskBand && clsid != band::kClsidToolBand) return com::kClassEClassNotAvailable;
  auto *factory = new (std::nothrow) band::CClassFactory(clsid);
  if (factory == nullptr) return com::kEOutOfMemory;
  const com::HResult hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

extern "C" __attribute__((visibility("default"))) com::HResult DllRegisterServer() {
  const std::string band = band::classKey(band::kClsidDeskBand);
  const std::string bandId = com::toString(band::kClsidDeskBand);
  bool ok = band::writeString(band, "", "Keltrane Band") &&
            band::writeString(band + "\\InprocServer32", "", band::modulePath()) &&
            band::writeString(band + "\\InprocServer32", "ThreadingModel", "Apartment") &&
            band::writeString(band::kApprovedKey, bandId, "Keltrane Band");
  if (ok) {
    reg::Key category;
    ok = reg::createKey(reg::Hive::Machine, band::categoryKey(band::kClsidDeskBand), category) ==
         reg::Status::Success;
  }
  ok = ok && band::writeString(band::kToolbarKey, com::toString(band::kClsidToolBand), "");
  if (!ok) return com::kSelfRegEClass;
  reg::deleteKey(reg::Hive::Machine, band::categoryEnumKey());
  return com::kSOk;
}

extern "C" __attribute__((visibility("default"))) com::HResult DllUnregisterServer() {
  const std::string band = band::classKey(band::kClsidDeskBand);
  bool ok = reg::deleteKey(reg::Hive::Machine, band::categoryKey(band::kClsidDeskBand)) == reg::Status::Success;
  ok = ok && band::deleteValue(band, "") && band::deleteValue(band + "\\InprocServer32", "") &&
       band::deleteValue(band + "\\InprocServer32", "ThreadingModel") &&
       band::deleteValue(band::kApprovedKey, com::toString(band::kClsidDeskBand));
  ok = ok && band::deleteValue(band::kToolbarKey, com::toString(band::kClsidToolBand));
  if (!ok) return com::kSelfRegEClass;
  reg::deleteKey(reg::Hive::Machine, band::categoryEnumKey());
  return com::kSOk;
}
