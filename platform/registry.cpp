// The registry's shared logic: statuses, key paths, handles and the typed
// reads and writes over the raw ones. The SQLite calls are in
// registry_sqlite.cpp.
#include "platform/registry.h"

#include "platform/paths.h"

#include <cstring>

namespace platform::registry {

const char *toString(Status s) {
  switch (s) {
    case Status::Success: return "success";
    case Status::NotFound: return "not found";
    case Status::InvalidHandle: return "invalid handle";
    case Status::MoreData: return "more data is available";
    case Status::IoFailed: return "registry I/O failed";
  }
  return "unknown status";
}

std::string hiveFile(Hive hive) {
  return hive == Hive::Machine ? paths::machineHiveFile() : paths::userHiveFile();
}

namespace detail {

std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t cut = path.find('\\', pos);
    if (cut == std::string_view::npos) cut = path.size();
    if (cut > pos) parts.push_back(path.substr(pos, cut - pos));
    pos = cut + 1;
  }
  return parts;
}

std::string normalPath(std::string_view path) {
  std::string out;
  for (std::string_view part : splitPath(path)) {
    if (!out.empty()) out.push_back('\\');
    out.append(part);
  }
  return out;
}

std::string childPath(std::string_view parent, std::string_view sub) {
  std::string out = normalPath(parent);
  std::string tail = normalPath(sub);
  if (!out.empty() && !tail.empty()) out.push_back('\\');
  out.append(tail);
  return out;
}

}  // namespace detail

Key::Key(Hive hive, std::string file, std::string path)
    : hive_(hive), valid_(true), file_(std::move(file)), path_(std::move(path)) {}

Key::Key(Key &&other) noexcept
    : hive_(other.hive_), valid_(other.valid_), file_(std::move(other.file_)), path_(std::move(other.path_)) {
  other.close();
}

Key &Key::operator=(Key &&other) noexcept {
  if (this != &other) {
    hive_ = other.hive_;
    valid_ = other.valid_;
    file_ = std::move(other.file_);
    path_ = std::move(other.path_);
    other.close();
  }
  return *this;
}

void Key::close() {
  valid_ = false;
  file_.clear();
  path_.clear();
}

Status Key::readDword(std::string_view name, uint32_t &value) const {
  uint32_t size = sizeof value;
  // Reading straight into the caller's word is what keeps its default bytes
  // beyond a shorter stored value (little-endian, as on Windows).
  return queryValue(name, nullptr, &value, &size);
}

Status Key::readString(std::string_view name, std::string &text, uint32_t maxBytes) const {
  std::string buf(maxBytes, '\0');
  uint32_t size = maxBytes;
  Status s = queryValue(name, nullptr, buf.data(), &size);
  if (s != Status::Success) return s;
  buf.resize(size);
  size_t nul = buf.find('\0');
  if (nul != std::string::npos) buf.resize(nul);
  text = std::move(buf);
  return Status::Success;
}

Status Key::readBinary(std::string_view name, std::vector<uint8_t> &data, uint32_t maxBytes) const {
  // The value may change between asking its size and reading it (another
  // process writes): ask again when it grew.
  for (int attempt = 0; attempt < 5; ++attempt) {
    uint32_t size = 0;
    Status s = queryValue(name, nullptr, nullptr, &size);
    if (s != Status::Success) return s;
    if (size > maxBytes) return Status::MoreData;
    std::vector<uint8_t> buf(size);
    s = queryValue(name, nullptr, buf.data(), &size);
    if (s == Status::MoreData) continue;
    if (s != Status::Success) return s;
    buf.resize(size);
    data = std::move(buf);
    return Status::Success;
  }
  return Status::MoreData;
}

Status Key::writeDword(std::string_view name, uint32_t value) const {
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return setValue(name, REG_DWORD, bytes, sizeof bytes);
}

Status Key::writeString(std::string_view name, std::string_view text) const {
  std::string withNul(text);
  withNul.push_back('\0');
  return setValue(name, REG_SZ, withNul.data(), static_cast<uint32_t>(withNul.size()));
}

Status Key::writeBinary(std::string_view name, const void *data, uint32_t size) const {
  return setValue(name, REG_BINARY, data, size);
}

Status openKey(const Key &parent, std::string_view subPath, Key &out) {
  if (!parent.valid()) {
    out.close();
    return Status::InvalidHandle;
  }
  return detail::openKeyAt(parent.hive(), parent.file(), detail::childPath(parent.path(), subPath), out);
}

Status createKey(const Key &parent, std::string_view subPath, Key &out, bool *existed) {
  if (!parent.valid()) {
    out.close();
    return Status::InvalidHandle;
  }
  return detail::createKeyAt(parent.hive(), parent.file(), detail::childPath(parent.path(), subPath), out,
                             existed);
}

Status openKey(Hive hive, std::string_view path, Key &out) {
  return detail::openKeyAt(hive, hiveFile(hive), path, out);
}

Status createKey(Hive hive, std::string_view path, Key &out, bool *existed) {
  return detail::createKeyAt(hive, hiveFile(hive), path, out, existed);
}

Status deleteKey(Hive hive, std::string_view path) { return detail::deleteKeyAt(hiveFile(hive), path); }

Status deleteKey(const Key &parent, std::string_view subPath) {
  if (!parent.valid()) return Status::InvalidHandle;
  return detail::deleteKeyAt(parent.file(), detail::childPath(parent.path(), subPath));
}

}  // namespace platform::registry
