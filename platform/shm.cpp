#include "platform/shm.h"

namespace platform::shm {

const char *toString(ShmError e) {
  switch (e) {
    case ShmError::none: return "none";
    case ShmError::badName: return "bad name";
    case ShmError::badSize: return "bad size";
    case ShmError::noFolder: return "runtime folder unavailable";
    case ShmError::notFound: return "no such map";
    case ShmError::notSized: return "map never sized by its creator";
    case ShmError::openFailed: return "cannot open map file";
    case ShmError::sizeFailed: return "cannot size map";
    case ShmError::mapFailed: return "cannot map";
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
