#include "console/config/console_model.h"

#include <algorithm>

#include "console/config/config_keys.h"
#include "console/config/id_list.h"

namespace config {

namespace reg = platform::registry;

namespace {

bool ReadListUnder(std::string_view path, std::string_view countName, std::string_view arrayName,
                   std::vector<int32_t> &ids) {
  reg::Key key;
  if (reg::createKey(reg::Hive::User, path, key) != reg::Status::Success) return false;
  return ReadIdList(key, countName, arrayName, ids) == IdListResult::Read;
}

bool Listed(const std::vector<int32_t> &ids, int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

ConsoleModel &Model() {
  static ConsoleModel model;
  return model;
}

void GraphTable::Grow(int32_t n) {
  if (n > 0) Slots.resize(Slots.size() + static_cast<size_t>(n));
}

int32_t FindNotificGraphicIndex(const NotificGraphicTable &table, int32_t actionId) {
  for (size_t i = 0; i < table.Entries.size(); ++i) {
    if (table.Entries[i].Id == actionId) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t AllocateNotificGraphicId(const NotificGraphicTable &table) {
  for (int32_t id = 0;; ++id) {
    if (FindNotificGraphicIndex(table, id) < 0) return id;
  }
}

int32_t AllocateNotificationId() {
  std::vector<int32_t> ids;
  if (!ReadListUnder(ConfigKeyPaths::Notifications, "NumberNotifications", "NotificationIDs", ids)) return -1;
  for (int32_t id = 0;; ++id) {
    if (!Listed(ids, id)) return id;
  }
}

int32_t AllocateGraphSlots(GraphTable &table, int32_t n, std::vector<int32_t> &out) {
  std::vector<int32_t> ids;
  if (!ReadListUnder(ConfigKeyPaths::Current, "NumberGraphs", "GraphIDs", ids)) return -1;
  int32_t found = 0;
  for (int32_t slot = 0; slot < table.SlotCount() && found < n; ++slot) {
    if (!Listed(ids, slot)) {
      out.push_back(slot);
      ++found;
    }
  }
  if (found < n) {
    const int32_t missing = n - found;
    const int32_t first = table.SlotCount();
    table.Grow(missing + 100);
    for (int32_t i = 0; i < missing; ++i) out.push_back(first + i);
  }
  return n < 0 ? 0 : n;
}

bool GraphListed(int32_t slot) {
  std::vector<int32_t> ids;
  return !ReadListUnder(ConfigKeyPaths::Current, "NumberGraphs", "GraphIDs", ids) || Listed(ids, slot);
}

int32_t AllocateGraphSlot(GraphTable &table) {
  std::vector<int32_t> ids;
  if (!ReadListUnder(ConfigKeyPaths::Current, "NumberGraphs", "GraphIDs", ids)) return -1;
  for (int32_t slot = 0; slot < table.SlotCount(); ++slot) {
    if (!Listed(ids, slot)) return slot;
  }
  const int32_t first = table.SlotCount();
  table.Grow(100);
  return first;
}

}  // namespace config
