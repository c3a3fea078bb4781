// The in-process server: its class table, its registration records and the
// entry points platform/com calls.
#include <cstring>
#include <strings.h>

#include "platform/registry.h"
#include "testobjects/objects.h"

namespace quorvix {

namespace com = platform::com;
namespace reg = platform::registry;

namespace {

constexpr ClassInfo kClasses[] = {
    {"Disk", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C07}", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C06}", &createDisk},
    {"DNS", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C10}", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C14}", &createDns},
    {"Mailer", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C08}", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C15}", &createMailer},
    {"ping", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C01}", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0C}", &createPing},
    {"ProcessInfo", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0D}", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C17}",
     &createProcessInfo},
    {"ServiceManager", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C05}", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C16}",
     &createServiceManager},
    {"TCPSockets", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0F}", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C03}",
     &createTcpSockets},
    {"WMI", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C02}", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C11}", &createWmi},
};

com::ServerClass serverClass(const ClassInfo &info) {
  com::ServerClass cls;
  cls.clsid = info.clsid;
  cls.progId = std::string("Quorvix.") + info.name;
  cls.version = 1;
  cls.friendlyName = std::string("C") + info.name + " Object";
  cls.threadingModel = "free";
  cls.appId = kAppId;
  cls.typeLib = kTypeLibId;
  return cls;
}

bool writeDefault(const std::string &path, const std::string &value, reg::Key *out = nullptr) {
  reg::Key key;
  if (reg::createKey(reg::Hive::Machine, path, key) != reg::Status::Success) return false;
  if (key.writeString("", value) != reg::Status::Success) return false;
  if (out) *out = std::move(key);
  return true;
}

std::string classes(const std::string &sub) { return std::string(com::kClassesRootKey) + "\\" + sub; }

// The AppID, the type library and its interfaces.
bool writeServerRecords(const std::string &library) {
  reg::Key key;
  bool ok = writeDefault(classes("AppID\\") + kAppId, kAppName);
  ok = ok && writeDefault(classes("AppID\\KtrObject.DLL"), "", &key) &&
       key.writeString("AppID", kAppId) == reg::Status::Success;
  const std::string lib = classes("TypeLib\\") + kTypeLibId + "\\1.0";
  ok = ok && writeDefault(lib, kTypeLibName);
  ok = ok && writeDefault(lib + "\\FLAGS", "0");
  ok = ok && writeDefault(lib + "\\0\\linux", library);
  ok = ok && writeDefault(lib + "\\HELPDIR", library.substr(0, library.rfind('/')));
  for (const ClassInfo &info : kClasses) {
    const std::string itf = classes("Interface\\") + info.iid;
    ok = ok && writeDefault(itf, std::string("I") + info.name);
    ok = ok && writeDefault(itf + "\\TypeLib", kTypeLibId, &key) &&
         key.writeString("Version", "1.0") == reg::Status::Success;
  }
  return ok;
}

void removeServerRecords() {
  reg::deleteKey(reg::Hive::Machine, classes("AppID\\") + kAppId);
  reg::deleteKey(reg::Hive::Machine, classes("AppID\\KtrObject.DLL"));
  reg::deleteKey(reg::Hive::Machine, classes("TypeLib\\") + kTypeLibId);
  for (const ClassInfo &info : kClasses) reg::deleteKey(reg::Hive::Machine, classes("Interface\\") + info.iid);
}

}  // namespace

std::atomic<int> &liveObjects() {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace quorvix

using platform::com::HResult;

extern "C" __attribute__((visibility("default"))) HResult DllGetClassObject(const char *clsid,
                                                                             platform::com::ClassFactory *factory) {
  if (!clsid || !factory) return platform::com::kEInvalidArg;
  for (const quorvix::ClassInfo &info : quorvix::kClasses)
    if (strcasecmp(clsid, info.clsid) == 0) {
      *factory = info.create;
      return platform::com::kSOk;
    }
  return platform::com::kClassEClassNotAvailable;
}

extern "C" __attribute__((visibility("default"))) HResult DllCanUnloadNow() {
  return quorvix::liveObjects().load() == 0 ? platform::com::kSOk : platform::com::kSFalse;
}

extern "C" __attribute__((visibility("default"))) HResult DllRegisterServer() {
  const std::string library = platform::com::libraryPathOf(reinterpret_cast<const void *>(&DllRegisterServer));
  if (library.empty()) return platform::com::kSelfRegEClass;
  platform::registry::Transaction transaction(platform::registry::Hive::Machine);
  if (!quorvix::writeServerRecords(library)) return platform::com::kSelfRegEClass;
  for (const quorvix::ClassInfo &info : quorvix::kClasses) {
    HResult hr = platform::com::writeClassRecords(quorvix::serverClass(info), library);
    if (platform::com::failed(hr)) return hr;
  }
  return transaction.commit() == platform::registry::Status::Success ? platform::com::kSOk
                                                                     : platform::com::kSelfRegEClass;
}

extern "C" __attribute__((visibility("default"))) HResult DllUnregisterServer() {
  platform::registry::Transaction transaction(platform::registry::Hive::Machine);
  for (const quorvix::ClassInfo &info : quorvix::kClasses)
    platform::com::removeClassRecords(quorvix::serverClass(info));
  quorvix::removeServerRecords();
  return transaction.commit() == platform::registry::Status::Success ? platform::com::kSOk
                                                                     : platform::com::kSelfRegEClass;
}
