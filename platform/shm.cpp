#include "platform/shm.h"

namespace platform::shm {

const char *toString(Error e) {
  switch (e) {
    case Error::None: return "none";
    case Error::BadName: return "bad name";
    case Error::BadSize: return "bad size";
    case Error::NoFolder: return "runtime folder unavailable";
    case Error::NotFound: return "no such map";
    case Error::NotSized: return "map never sized by its creator";
    case Error::OpenFailed: return "cannot open map file";
    case Error::SizeFailed: return "cannot size map";
    case Error::MapFailed: return "cannot map";
    case Error::PoolFull: return "slab pool full";
  }
  return "unknown";
}

bool SharedMap::validName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

SharedMap SharedMap::createOrOpen(std::string_view name, size_t size) { return openOrCreate(name, size, true); }

SharedMap SharedMap::open(std::string_view name) { return openOrCreate(name, 0, false); }

}  // namespace platform::shm
