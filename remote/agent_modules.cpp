#include "remote/agent_modules.h"

#include <dlfcn.h>

namespace remote {

namespace {

// `file` is the descriptorPath name of a library the folder walk opened
// (RemoteAgent::AddModule).
void *openLibrary(const std::string &file) {
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);  // walk-ok: a /proc/self/fd name the walk opened
}

}  // namespace

CDLLModule::~CDLLModule() {
  if (handle_) dlclose(handle_);
}

bool CModules::Load(const std::string &file) {
  if (handle_) dlclose(handle_);
  GetModule = nullptr;
  StartModule = nullptr;
  ReloadModule = nullptr;
  handle_ = openLibrary(file);
  if (!handle_) return false;
  GetModule = reinterpret_cast<GetModuleProc>(dlsym(handle_, "GetModule"));
  StartModule = reinterpret_cast<StartModuleProc>(dlsym(handle_, "StartModule"));
  ReloadModule = reinterpret_cast<ReloadModuleProc>(dlsym(handle_, "ReloadModule"));
  return GetModule && StartModule && ReloadModule;
}

bool TrialLoad(const std::string &file) {
  void *h = openLibrary(file);
  if (!h) return false;
  dlclose(h);
  return true;
}

}  // namespace remote
