#include "console/config/id_list.h"

#include <algorithm>
#include <cstring>

#include "console/config/record_writes.h"

namespace config {

namespace reg = platform::registry;

IdListResult ReadIdList(const reg::Key &key, std::string_view countName, std::string_view arrayName,
                        std::vector<int32_t> &ids) {
  ids.clear();
  uint32_t count = 0;
  if (key.readDword(countName, count) != reg::Status::Success) count = 0;
  if (count == 0) return IdListResult::Read;
  uint32_t stored = 0;
  if (key.queryValue(arrayName, nullptr, nullptr, &stored) != reg::Status::Success) {
    return IdListResult::ReadFailed;
  }
  // A count so large that count x 4 wraps can never match a stored size.
  if (count > UINT32_MAX / 4 || stored != count * 4) return IdListResult::Unreadable;
  std::vector<uint8_t> bytes;
  if (key.readBinary(arrayName, bytes, stored) != reg::Status::Success || bytes.size() != stored) {
    return IdListResult::ReadFailed;
  }
  ids.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *p = bytes.data() + i * 4;
    ids[i] = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                  uint32_t(p[3]) << 24);
  }
  return IdListResult::Read;
}

reg::Status WriteIdList(const reg::Key &key, std::string_view countName, std::string_view arrayName,
                        const std::vector<int32_t> &ids) {
  std::vector<uint8_t> bytes(ids.size() * 4);
  for (size_t i = 0; i < ids.size(); ++i) {
    const uint32_t v = static_cast<uint32_t>(ids[i]);
    bytes[i * 4] = uint8_t(v);
    bytes[i * 4 + 1] = uint8_t(v >> 8);
    bytes[i * 4 + 2] = uint8_t(v >> 16);
    bytes[i * 4 + 3] = uint8_t(v >> 24);
  }
  FirstFailure f;
  f << key.writeBinary(arrayName, bytes.data(), static_cast<uint32_t>(bytes.size()));
  f << key.writeDword(countName, static_cast<uint32_t>(ids.size()));
  return f.status;
}

IdListEdit AddIdToList(const reg::Key &key, std::string_view countName, std::string_view arrayName,
                       int32_t id) {
  std::vector<int32_t> ids;
  if (ReadIdList(key, countName, arrayName, ids) != IdListResult::Read) return IdListEdit::Refused;
  if (std::find(ids.begin(), ids.end(), id) != ids.end()) return IdListEdit::Unchanged;
  ids.push_back(id);
  return WriteIdList(key, countName, arrayName, ids) == reg::Status::Success ? IdListEdit::Changed
                                                                              : IdListEdit::WriteFailed;
}

IdListEdit RemoveIdFromList(const reg::Key &key, std::string_view countName, std::string_view arrayName,
                            int32_t id) {
  std::vector<int32_t> ids;
  if (ReadIdList(key, countName, arrayName, ids) != IdListResult::Read) return IdListEdit::Refused;
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return IdListEdit::Unchanged;
  ids.erase(it);
  return WriteIdList(key, countName, arrayName, ids) == reg::Status::Success ? IdListEdit::Changed
                                                                              : IdListEdit::WriteFailed;
}

}  // namespace config
