// What the configuration store needs of the rest of the console and of the
// core library, as small interfaces the console installs at start-up.
//
// The store writes the monitoring definition and then announces it. The
// announcements go to the aquirer app through the console's pipe client, the
// questions about live aquirers and targets go to the core library, and the
// view is told about targets whose stored record changed. None of these live
// in this library: the console (or a test) implements them and installs them
// with setStoreServices(). A service left null is skipped: nothing is
// announced and no id counts as dirty; summary files are then cleared by the
// core library directly (ClearSummaryFiles), so a store loaded without a
// console (the default definition's loader) drops them as well.
//
// All of it is called on the console's user-interface thread, like every
// routine of the store.
#pragma once

#include <cstdint>

namespace config {

// One change for the aquirer app's item-dirty request: five ids, each -1 when
// unused (a graph id, an element index, a target id, a workspace number, an
// action id), a change byte and a flag byte. The pipe client turns it into
// the 7-byte request.
struct ItemDirtyChange {
  int32_t GraphId = -1;
  int32_t ElementIndex = -1;
  int32_t TargetId = -1;
  int32_t WorkspaceNumber = -1;
  int32_t ActionId = -1;
  uint8_t Change = 0;
  uint8_t Flag = 0;
};

// Requests to the aquirer app (the console's pipe client implements them).
class AquirerSignals {
 public:
  virtual ~AquirerSignals() = default;
  virtual void SignalItemDirty(const ItemDirtyChange &change) = 0;
  virtual void SignalThreadRestart(int32_t aquirerId) = 0;
  virtual void SignalThreadStop(int32_t aquirerId) = 0;
  // Re-reading an aquirer's targets, and checking its alarms at once (a
  // service that does not carry them skips them).
  virtual void SignalThreadReload(int32_t) {}
  virtual void SignalImmediateCheck(int32_t) {}
};

// Questions to the core library about what its aquirer app holds.
class CoreQueries {
 public:
  virtual ~CoreQueries() = default;
  // Number of aquirer slots of the thread map.
  virtual int32_t GetMaxAvailThreads() = 0;
  // True when the aquirer (or the target's aquirer) still runs with old
  // settings, so its id must not be handed out again yet.
  virtual bool DirtyThreadTest(int32_t aquirerId) = 0;
  virtual bool DirtyTargetTest(int32_t targetId) = 0;
  // Deletes the target's summary files.
  virtual void RRDClearTarget(int32_t targetId) = 0;
};

// The console's view (window message MsgTargetsDeleted, 6088, posted with
// wParam 0 and the target id; the view only gets it while its window exists,
// which the implementation checks).
class ViewNotifier {
 public:
  virtual ~ViewNotifier() = default;
  virtual void PostTargetsDeleted(int32_t targetId) = 0;
};

// Without a core library the thread map is taken to have this many slots
// (the core sizes it as the configured aquirers + 1000).
inline constexpr int32_t kDefaultMaxAvailThreads = 1000;

struct StoreServices {
  AquirerSignals *Signals = nullptr;
  CoreQueries *Core = nullptr;
  ViewNotifier *View = nullptr;
};

// Deletes the summary files of a target id: through the installed core
// service when there is one, else through the core library's own call.
void ClearSummaryFiles(int32_t targetId);

// The core library's answers for this process: the aquirer app's shared
// tables as this process sees them (kDefaultMaxAvailThreads slots while it
// has joined none).
CoreQueries &CoreLibraryQueries();

// Installs the services (process-wide; the objects must outlive their use).
void setStoreServices(const StoreServices &services);
const StoreServices &storeServices();

}  // namespace config
