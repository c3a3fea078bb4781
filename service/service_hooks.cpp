#include "service/service_hooks.h"

#include <shared_mutex>

#include "service/alerter_server.h"
#include "service/service_state.h"
#include "service/web_model.h"

namespace ktservice {

namespace {

// The alarm targets of the web model (role 1) and their newest conditions
// in the core. A model of another kind (a test's) seeds nothing.
std::vector<std::pair<int32_t, double>> seedFromModel() {
  std::vector<int32_t> ids;
  {
    std::shared_lock<std::shared_mutex> lock(globals().ModelLock);
    if (const auto *m = dynamic_cast<const WebModel *>(serviceHooks().Model))
      for (const WebTarget &r : m->targets().Records)
        if (r.Role == kRoleAlarm) ids.push_back(r.TargetId);
  }
  return ReadAlarmTargetConditions(ids);
}

class NoWebPipe : public WebPipeService {
 public:
  void StartWebPipeServer(int32_t) override {}
};

ServiceHooks withDefaults(ServiceHooks h) {
  // Never freed: the hooks are called from service threads until the process ends.
  static auto *model = new WebModel;
  static auto *alerter = [] {
    auto *a = new AlerterServer;
    a->setSeedSource(seedFromModel);
    return a;
  }();
  static auto *web = new NoWebPipe;
  if (h.Model == nullptr) h.Model = model;
  if (h.Alerter == nullptr) h.Alerter = alerter;
  if (h.Web == nullptr) h.Web = web;
  return h;
}

ServiceHooks &installed() {
  static ServiceHooks hooks = withDefaults({});
  return hooks;
}

}  // namespace

void setServiceHooks(const ServiceHooks &hooks) { installed() = withDefaults(hooks); }

const ServiceHooks &serviceHooks() { return installed(); }

}  // namespace ktservice
