// The plug-in library of a "Module" target.
#pragma once

#include <string>

#include "remote/tavrenmod.h"

namespace remote {

// The plug-in's file name on this system.
inline constexpr const char *kPluginFile = "libTavrenmod.so";

// Where the plug-in is loaded from: remote/agent_folders.h (FindPluginFile).

// Owns one dlopen() handle; releasing the object drops it. Libraries are
// opened with RTLD_NODELETE, so code a running thread still executes stays
// mapped.
class CDLLModule {
 public:
  CDLLModule() = default;
  virtual ~CDLLModule();
  CDLLModule(const CDLLModule &) = delete;
  CDLLModule &operator=(const CDLLModule &) = delete;
  virtual bool Load(const std::string &file) = 0;

 protected:
  void *handle_ = nullptr;
};

class CModules : public CDLLModule {
 public:
  // Frees a library already held, loads `file` and looks up the three entry
  // points; true only when all three were found.
  bool Load(const std::string &file) override;

  GetModuleProc GetModule = nullptr;
  StartModuleProc StartModule = nullptr;
  ReloadModuleProc ReloadModule = nullptr;
};

// True when `file` can be loaded (the handle is dropped again).
bool TrialLoad(const std::string &file);

}  // namespace remote
