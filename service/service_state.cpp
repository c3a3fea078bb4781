#include "service/service_state.h"

#include "platform/layout.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace ktservice {

namespace reg = platform::registry;

ServiceGlobals &globals() {
  // Never freed: the service's pipe and aquirer threads read it until the process ends.
  static auto *g = new ServiceGlobals;
  return *g;
}

int InitHomePath() {
  ServiceGlobals &g = globals();
  platform::paths::ensureFolder(platform::paths::dataFolder());
  reg::Key key;
  if (reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", key) != reg::Status::Success) return 1;
  std::string home;
  if (key.readString("HomePath", home, 260) == reg::Status::Success) {
    g.HomeFolder = platform::paths::fromStored(home);
  } else {
    g.HomeFolder = platform::paths::defaultHomeFolder();
    key.writeString("HomePath", g.HomeFolder);
  }
  if (!g.HomeFolder.empty() && g.HomeFolder.back() != '/') g.HomeFolder += '/';
  return 0;
}

int LoadPipeUserName() {
  std::string name = platform::process::userName();
  name.resize(platform::text::cutUtf8(name, 256).size());
  globals().UserName = name;
  return 0;
}

bool ReadDisableActions() {
  reg::Key key;
  if (reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\KeltraneService", key) != reg::Status::Success) return true;
  uint8_t value = 0;
  uint32_t size = 1;
  if (key.queryValue("DisableActions", nullptr, &value, &size) != reg::Status::Success || size != 1) return true;
  return value == 0;
}

int InitOpenSecurityAttributes() { return 0; }

}  // namespace ktservice
