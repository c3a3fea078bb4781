#include "console/config/store_services.h"

namespace config {

namespace {
StoreServices &Installed() {
  static StoreServices services;
  return services;
}
}  // namespace

void setStoreServices(const StoreServices &services) { Installed() = services; }

const StoreServices &storeServices() { return Installed(); }

}  // namespace config
