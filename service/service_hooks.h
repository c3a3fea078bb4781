// The service's calls into its alerter server, its web model and its web
// pipe server. The host (service_host.h) and the app pipes
// (service_pipe_helper.h) call these interfaces only; the parts that own
// them install their objects with setServiceHooks() before the execution
// thread starts. A hook left null is replaced by a default:
//   - ServiceAlerter: the alerter server (alerter_server.h), seeded from the
//     alarm targets of the model;
//   - WebPipeService: does nothing (no web pipe is served);
//   - ServiceModel: WebModel (web_model.h), the service's copy of the
//     monitoring definition.
//
// Threads: the execution thread, the app-pipe instance threads and the
// thread that runs KillService call these. Every ServiceModel call is made
// with ModelLock (service_state.h) held: shared for Plans(), exclusive for
// the others.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ktservice {

class ItemDirtyQueue;

// What the aquirer start plans read of the model.
struct PlanWorkspace {
  int32_t Number = -1;
  int32_t SettingModeOffViewers = 2;
};
struct PlanTarget {
  int32_t Workspace = -1;   // -1 none
  int32_t AquirerId = -1;
  int32_t GraphId = -1;     // owning graph, -1 none
  std::string RemoteHost;   // "" none
};
struct PlanInput {
  std::vector<PlanWorkspace> Workspaces;  // workspace table order
  std::vector<PlanTarget> Targets;        // target table order
};

// The service's copy of the monitoring definition (the web model).
class ServiceModel {
 public:
  virtual ~ServiceModel() = default;
  // Start-up load, in this order: ResetServiceElements, LoadTargetTable,
  // LoadWorkspaces, LoadNotificationList, LoadNotificGraphicList.
  virtual void Load() = 0;
  // LoadServiceGraphsAndElements (start-up step after StartupComplete).
  virtual void LoadServiceGraphsAndElements() = 0;
  // AttachDeviceRuntime for every device element.
  virtual void AttachDevices() = 0;
  // RefreshAlarmConditions in three steps, for a caller that must not hold
  // ModelLock while every alarm target's ring is read (at a start beside a
  // hundred thousand starting targets that read takes seconds, and the app
  // pipe's reader, which takes ModelLock for each alarm notification, and
  // with it every aquirer announcing its start, would wait for it):
  // StartConditionRefresh (ModelLock held) gives the alarm targets' ids and
  // notes from then on which targets a notification gives a condition;
  // elements::rules::NewestConditions reads them without the lock;
  // FinishConditionRefresh (ModelLock held) stores them, except for the
  // targets a notification set meanwhile: theirs is as new or newer.
  virtual std::vector<int32_t> StartConditionRefresh() = 0;
  virtual void FinishConditionRefresh(std::span<const int32_t> targetIds, std::span<const int32_t> conditions) = 0;
  // FindTargetIndex: when the target is held, stores `condition` as its last
  // condition and returns true.
  virtual bool SetLastCondition(int32_t targetId, int32_t condition) = 0;
  // The 1320-byte alarm notification.
  virtual void ApplyAlarmNotification(const uint8_t *notification) = 0;
  // Applies and empties the queue of item kind 0-4.
  virtual void ApplyItemDirtyQueue(int kind, ItemDirtyQueue &queue) = 0;
  // Reads the whole model again (item kind 5). The caller frees the queues.
  virtual void ReloadWebModel() = 0;
  // The tables the aquirer start plans read.
  virtual PlanInput Plans() = 0;
};

// The alerter TCP server and its state tracker.
class ServiceAlerter {
 public:
  virtual ~ServiceAlerter() = default;
  // Feeds one alarm notification (1320 bytes) to the overall state.
  virtual void StateTracker(const uint8_t *notification) = 0;
  virtual void SeedStateTracker() = 0;
  // Starts the server from the settings (restart: drop the running one).
  virtual void StartupAlerter(bool restart) = 0;
  // KillService: no server may start after this.
  virtual void DisableAlerter() = 0;
  // KillService: closes the listening socket; the server thread ends.
  virtual void CloseListener() = 0;
};

// The web back-end's pipe server.
class WebPipeService {
 public:
  virtual ~WebPipeService() = default;
  // Starts the server thread (window handle -1).
  virtual void StartWebPipeServer(int32_t window) = 0;
  // KillService: stops the server and its clients' threads before the
  // service leaves the core library.
  virtual void StopWebPipeServer() {}
};

struct ServiceHooks {
  ServiceModel *Model = nullptr;
  ServiceAlerter *Alerter = nullptr;
  WebPipeService *Web = nullptr;
};

// Installs the hooks (process-wide; the objects must outlive the service).
// Nulls are replaced by the defaults above.
void setServiceHooks(const ServiceHooks &hooks);
// The installed hooks, never null.
const ServiceHooks &serviceHooks();

}  // namespace ktservice
