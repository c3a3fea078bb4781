// The console's application settings in the per-user store: listener
// settings of the passive-agent and alerter ports, log settings, the
// edit-lock users, tool defaults, the DNS tool's list, shortcuts, the
// notification test inputs, profile counters, a few pieces of view state and
// the generic "Setting-%s" values (do-not-ask answers, remembered choices).
//
// Plain functions without state: each opens its key, reads or writes and
// closes it again. Readers return 0, or 1 when their key cannot be opened
// (or created), unless said otherwise; writers return 0, or non-zero when
// their key cannot be created. Nothing here logs or shows anything - the
// passive shared secret and the edit-lock digests stay in the store (a 0600
// file) and are never written anywhere else by these routines.
//
// Other processes read some of these with the same readers (the core: the
// passive and log settings; the service: the alerter settings and
// "BandGraphID").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace config {

// An allowed network: address and netmask, each IPv4 in network byte order
// (stored 8 bytes an entry, bytes 0-3 the address).
struct AccessListEntry {
  uint32_t Address = 0;
  uint32_t Netmask = 0;
  bool operator==(const AccessListEntry &) const = default;
};

struct AlerterListenerSettings {
  uint8_t Enabled = 0;
  int32_t TcpPort = 12346;
  std::vector<AccessListEntry> AccessList;  // its size is the entry count
  bool operator==(const AlerterListenerSettings &) const = default;
};

struct PassiveSettings {
  uint8_t Enabled = 0;
  int32_t TcpPort = 1234;
  int32_t SecondPort = 1235;  // "PassiveUDP"
  std::string SharedSecret;   // at most 49 characters
  std::vector<AccessListEntry> AccessList;
  bool operator==(const PassiveSettings &) const = default;
};

struct LogSettings {
  uint8_t DebugEnabled = 0;
  uint8_t DeleteOld = 0;
  int32_t DeleteOlderThan = 30;  // days
  bool operator==(const LogSettings &) const = default;
};

struct EditLockUser {
  std::string Name;          // empty: none
  std::string PasswordDigest;  // digest text (never the password)
  uint8_t CanEdit = 0;
  bool operator==(const EditLockUser &) const = default;
};
struct EditLockSettings {
  uint8_t Enabled = 0;
  std::vector<EditLockUser> Users;  // its size is the user count
  bool operator==(const EditLockSettings &) const = default;
};

struct NotificationTestData {
  std::string Title = "Test";
  int32_t TargetId = 1;
  std::string Host = "testhost.test";
  std::string Info = "some additional test text";
  int32_t FailureCount = 1;
  int32_t AlarmCondition = 1;
  int32_t PrevAlarmCondition = 0;
  uint8_t IsHostTest = 1;
  int32_t HostTestResult = 1;
  uint8_t HostChangedState = 0;
  bool operator==(const NotificationTestData &) const = default;
};

struct PingDefaults {
  int32_t Attempts = 3, Delay = 3, DontFragment = 0, RequestSize = 32, TimeOut = 10, TOS = 1, TTL = 128;
};
struct RouteDefaults {  // the trace-route tool and the network scanner
  int32_t TTL = 32, TimeOut = 10, Attempts = 3, Delay = 3;
};

// One user shortcut's texts (the side bar's entry adds its icon).
struct ShortcutEntry {
  std::string Name, FilePath, Arguments;
  bool operator==(const ShortcutEntry &) const = default;
};

// --- view state ----------------------------------------------------------
void ReadLayoutFileName(std::string &path);  // "" when missing
// The layout file's path under Current "Filename": any path the system can
// use (at most kLayoutPathBytes with its terminator).
inline constexpr uint32_t kLayoutPathBytes = 4096;
void WriteLayoutFileName(std::string_view path);
int ReadBandGraphId(int32_t &graphId);  // untouched when missing
int WriteBandGraphId(int32_t graphId);
int32_t ReadFullSideBar();  // 1 when missing
int WriteFullSideBar(int32_t value);
int ReadScriptTestDefaults(uint8_t &workspaceWizard, uint8_t &targetWizard);
int WriteScriptTestDefaults(uint8_t workspaceWizard, uint8_t targetWizard);

// --- listeners -------------------------------------------------------------
// An access list is taken only when its stored size is exactly count x 8
// bytes; otherwise it reads as empty (count 0).
int ReadAlerterListenerSettings(AlerterListenerSettings &settings);
int WriteAlerterListenerSettings(const AlerterListenerSettings &settings);
int ReadPassiveSettings(PassiveSettings &settings);
int WritePassiveSettings(const PassiveSettings &settings);

// --- log and edit lock -------------------------------------------------------
int ReadLogSettings(LogSettings &settings);
int WriteLogSettings(const LogSettings &settings);
int ReadEditLockSettings(EditLockSettings &settings);
// Values of users beyond the count are left as they are.
int WriteEditLockSettings(const EditLockSettings &settings);

// --- tools -------------------------------------------------------------------
int ReadPingDefaults(PingDefaults &d);
int WritePingDefaults(const PingDefaults &d);
int ReadTraceDefaults(RouteDefaults &d);
int WriteTraceDefaults(const RouteDefaults &d);
int ReadScanDefaults(RouteDefaults &d);
int WriteScanDefaults(const RouteDefaults &d);
int ReadDnsToolList(std::vector<std::string> &servers);
int WriteDnsToolList(const std::vector<std::string> &servers);
int ReadShortcuts(std::vector<ShortcutEntry> &shortcuts);
int WriteShortcuts(const std::vector<ShortcutEntry> &shortcuts);

// --- notifications and profiles ----------------------------------------------
int32_t ReadDefaultNotification();  // -1 when missing
int WriteDefaultNotification(int32_t actionId);  // always 0
int ReadNotificationTestData(NotificationTestData &data);
int WriteNotificationTestData(const NotificationTestData &data);
int32_t ReadProfileCount();
int WriteProfileCount(int32_t count);
int32_t ReadDefaultProfile();
int WriteDefaultProfile(int32_t number);

// Deletes "Target%iUpTime0".."2" under `key`, or under Current. Always 0.
int DeleteTargetUptimeValues(int32_t targetId, const platform::registry::Key *key = nullptr);

// --- generic settings "Setting-%s" under App -----------------------------------
// The view's notice that a do-not-ask answer changed (window message
// MsgSettingsChanged, 8901). The console installs it while its view window
// exists; unset, nothing is posted.
void SetSettingsChangedNotice(std::function<void()> notice);

int WriteSettingString(std::string_view name, std::string_view text);
// Writes the value, then - for a name beginning with "MsgBox" (exact case) -
// posts the notice, so the view re-reads a value that is already stored.
int WriteSettingDword(std::string_view name, int32_t value);
int WriteSettingBinary(std::string_view name, const uint8_t (&bytes)[4]);
// 0 when App opens, whether or not the value exists (missing: untouched).
int ReadSettingString(std::string_view name, std::string &text);
// 1 when App cannot be opened, else the read's status number (0 read);
// a missing value leaves the output untouched.
int ReadSettingDword(std::string_view name, int32_t &value);
int ReadSettingBinary(std::string_view name, uint8_t (&bytes)[4]);

}  // namespace config
