// Back-end actions (notifications: scripts the core library runs) and
// front-end actions (notification graphics: what a workspace shows for a
// target's condition) in the store, under "SOFTWARE\Keltrane\Notifications\":
// their values, id lists, loading into the console's tables and writing.
//
// Everything runs on the console's user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/config/console_model.h"
#include "platform/registry.h"

namespace config {

// A back-end action ("Notification%i" values). Every text is read back
// through a buffer of its size (the closing NUL included), so it is stored cut
// to one byte less, at a whole character (FitNotificationRecord).
inline constexpr uint32_t kActionNameBytes = 128, kActionFileBytes = 260, kActionLanguageBytes = 128,
                          kActionExtrasBytes = 512, kActionOnHostBytes = 512;
struct NotificationRecord {
  std::string Name;      // "Name", read into 128 bytes
  std::string File;      // "File", 260: the action script
  std::string Language;  // "Language", 128: the script engine
  int32_t OnAttempt = 3;
  int32_t ReNotifyAfterMins = 180;
  std::string Extras;  // "Extras", 512
  std::string OnHost;  // "OnHost", 512: "" or "<Local>" this computer, else a remote agent
  uint8_t WaitForHost = 0;
  bool operator==(const NotificationRecord &) const = default;
};

// The state words of a text action's four blocks, in the order of
// TextAction::States (Warning, Critical, Unknown, Ok).
inline constexpr std::array<const char *, 4> kTextStateWords = {"Warning", "Critical", "Unknown", "Ok"};
inline constexpr int kStateWarning = 0, kStateCritical = 1, kStateUnknown = 2, kStateOk = 3;

// --- back-end actions --------------------------------------------------
// "NumberNotifications" (the key is created when missing); 0 when missing.
int32_t ReadNotificationCount();
// "NotificationIDs" when it holds exactly count x 4 bytes: 0 read, 1 not.
int ReadNotificationIds(int32_t count, std::vector<int32_t> &ids);
// The eight values of action `id` (missing texts stay as passed, a missing
// "WaitForHost" reads 0): 0 when the last read succeeded, 1 when the key
// cannot be opened or a value was missing.
int ReadNotification(int32_t id, NotificationRecord &record);
// The record's texts cut, each at a whole character, to what its value is
// read back with: what WriteNotification stores.
void FitNotificationRecord(NotificationRecord &record);
// Writes the eight values (Name, File, Language, OnHost, OnAttempt,
// ReNotifyAfterMins, Extras, WaitForHost), the texts fitted as
// FitNotificationRecord fits them: 0, or 1 on failure.
int WriteNotification(int32_t id, const NotificationRecord &record,
                      const platform::registry::Key *key = nullptr);
bool AddNotificationId(int32_t id);
bool RemoveNotificationId(int32_t id);
// Reads the list and each action's name into `list` (replaced).
void LoadNotificationList(NotificationList &list);
void FreeNotificationList(NotificationList &list);
// "<None>" (any case) is -1; else the first entry of that exact name, -1 when none.
int32_t NotificationIdFromName(const NotificationList &list, std::string_view name);
// "<None>" for -1, the name of a listed id, "" otherwise.
std::string NotificationNameFromId(const NotificationList &list, int32_t id);

// --- front-end actions -------------------------------------------------
int32_t ReadNotificGraphicCount();
int ReadNotificGraphicIds(int32_t count, std::vector<int32_t> &ids);
// Reads action `id` into `entry` (id, name, type, workspace and the typed
// part; an unknown type has none). 0 when the last read succeeded; 1 when
// the key cannot be opened (entry untouched) or a value was missing.
int ReadNotificGraphic(int32_t id, NotificGraphicEntry &entry);
// Writes the action under `id`: 0, or 1 when the key cannot be opened or the
// last write failed.
int WriteNotificGraphic(int32_t id, const NotificGraphicEntry &entry,
                        const platform::registry::Key *key = nullptr);
void ReadTextStateValues(TextState &block, std::string_view word, int32_t id,
                         const platform::registry::Key &key);
void WriteTextStateValues(const TextState &block, std::string_view word, int32_t id,
                          const platform::registry::Key &key);
bool AddNotificGraphicId(int32_t id);
bool RemoveNotificGraphicId(int32_t id);
// Deletes "NumberNotificGraphic" and "NotificGraphicIDs".
void ClearNotificGraphicIds();
// Replaces the table with the stored actions in list order (empty when the
// list cannot be read).
void LoadNotificGraphicList(NotificGraphicTable &table);
void FreeNotificGraphicList(NotificGraphicTable &table);

}  // namespace config
