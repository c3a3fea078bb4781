// The in-process server entry points of LumerantV2 and its registration
// records: the class "LumerantV2.Link" (CurVer "LumerantV2.Link.1"), its
// interface, type library and AppID in the machine hive.
#include <strings.h>

#include "platform/registry.h"
#include "webimage/link.h"

namespace com = platform::com;
namespace reg = platform::registry;
using com::HResult;

namespace {

com::ServerClass linkClass() {
  com::ServerClass cls;
  cls.clsid = webimage::kClsid;
  cls.progId = webimage::kProgId;
  cls.version = 1;
  cls.friendlyName = "Link Class";
  cls.threadingModel = "Apartment";
  cls.appId = webimage::kAppId;
  cls.typeLib = webimage::kLibId;
  return cls;
}

std::string classes(const std::string &sub) { return std::string(com::kClassesRootKey) + "\\" + sub; }

bool writeDefault(const std::string &path, const std::string &value, reg::Key *out = nullptr) {
  reg::Key key;
  if (reg::createKey(reg::Hive::Machine, path, key) != reg::Status::Success) return false;
  if (key.writeString("", value) != reg::Status::Success) return false;
  if (out) *out = std::move(key);
  return true;
}

bool writeServerRecords(const std::string &library) {
  reg::Key key;
  bool ok = writeDefault(classes("AppID\\") + webimage::kAppId, "LumerantV2");
  ok = ok && writeDefault(classes("AppID\\LumerantV2.DLL"), "", &key) &&
       key.writeString("AppID", webimage::kAppId) == reg::Status::Success;
  const std::string lib = classes("TypeLib\\") + webimage::kLibId + "\\1.0";
  ok = ok && writeDefault(lib, "LumerantV2 1.0 Type Library");
  ok = ok && writeDefault(lib + "\\FLAGS", "0");
  ok = ok && writeDefault(lib + "\\0\\linux", library);
  const std::string itf = classes("Interface\\") + webimage::kIid;
  ok = ok && writeDefault(itf, "ILink");
  ok = ok && writeDefault(itf + "\\TypeLib", webimage::kLibId, &key) &&
       key.writeString("Version", "1.0") == reg::Status::Success;
  return ok;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HResult DllGetClassObject(const char *clsid,
                                                                             com::ClassFactory *factory) {
  if (!clsid || !factory) return com::kEInvalidArg;
  if (strcasecmp(clsid, webimage::kClsid) != 0) return com::kClassEClassNotAvailable;
  *factory = &webimage::createLink;
  return com::kSOk;
}

extern "C" __attribute__((visibility("default"))) HResult DllCanUnloadNow() {
  return webimage::liveLinks().load() == 0 ? com::kSOk : com::kSFalse;
}

extern "C" __attribute__((visibility("default"))) HResult DllRegisterServer() {
  const std::string library = com::libraryPathOf(reinterpret_cast<const void *>(&DllRegisterServer));
  if (library.empty()) return com::kSelfRegEClass;
  reg::Transaction transaction(reg::Hive::Machine);
  if (!writeServerRecords(library)) return com::kSelfRegEClass;
  const HResult hr = com::writeClassRecords(linkClass(), library);
  if (com::failed(hr)) return hr;
  return transaction.commit() == reg::Status::Success ? com::kSOk : com::kSelfRegEClass;
}

// The class records go; the AppID and the type library stay.
extern "C" __attribute__((visibility("default"))) HResult DllUnregisterServer() {
  return com::removeClassRecords(linkClass());
}
