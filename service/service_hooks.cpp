#include "service/service_hooks.h"

#include "service/web_model.h"

namespace ktservice {

namespace {

class NoAlerter : public ServiceAlerter {
 public:
  void StateTracker(const uint8_t *) override {}
  void SeedStateTracker() override {}
  void StartupAlerter(bool) override {}
  void DisableAlerter() override {}
  void CloseListener() override {}
};

class NoWebPipe : public WebPipeService {
 public:
  void StartWebPipeServer(int32_t) override {}
};

ServiceHooks withDefaults(ServiceHooks h) {
  // Never freed: the hooks are called from service threads until the process ends.
  static auto *model = new WebModel;
  static auto *alerter = new NoAlerter;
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
