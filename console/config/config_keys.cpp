#include "console/config/config_keys.h"

namespace config {

namespace reg = platform::registry;

std::string ValueName(std::string_view group, int32_t id, std::string_view field) {
  std::string name(group);
  name += std::to_string(id);
  name += field;
  return name;
}

std::string ValueName2(std::string_view group, int32_t id, std::string_view middle, int32_t second,
                       std::string_view field) {
  std::string name = ValueName(group, id, middle);
  name += std::to_string(second);
  name += field;
  return name;
}

reg::Status OpenCurrentKeyForWrite(reg::Key &key) {
  return reg::createKey(reg::Hive::User, ConfigKeyPaths::Current, key);
}

reg::Status CloseCurrentKey(reg::Key &key) {
  key.close();
  return reg::Status::Success;
}

reg::Status DeleteCurrentKey() {
  return reg::deleteKey(reg::Hive::User, ConfigKeyPaths::Current);
}

KeyScope::KeyScope(const reg::Key *given, std::string_view path, bool create) {
  if (given != nullptr) {
    key_ = given;
    status_ = given->valid() ? reg::Status::Success : reg::Status::InvalidHandle;
    return;
  }
  status_ = create ? reg::createKey(reg::Hive::User, path, own_)
                   : reg::openKey(reg::Hive::User, path, own_);
  if (status_ == reg::Status::Success) key_ = &own_;
}

}  // namespace config
