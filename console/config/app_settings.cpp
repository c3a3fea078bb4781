#include "console/config/app_settings.h"

#include "platform/registry_edits.h"

#include <cstring>

#include "console/config/config_keys.h"
#include "console/config/store_values.h"
#include "platform/text.h"

namespace config {

namespace reg = platform::registry;

namespace {

constexpr std::string_view kApp = ConfigKeyPaths::App;

std::string Cut(std::string_view s, size_t max) { return std::string(platform::text::cutUtf8(s, max)); }

// Reads an access list: the count, then the list only when it holds exactly
// count x 8 bytes. A shorter list would leave entries that were never stored,
// and those would become networks allowed to connect.
std::vector<AccessListEntry> ReadAccessList(const reg::Key &k, std::string_view countName,
                                            std::string_view listName) {
  std::vector<AccessListEntry> list;
  const int32_t count = ReadI32Value(k, countName, 0);
  if (count <= 0 || static_cast<uint64_t>(count) * 8 > UINT32_MAX) return list;
  const uint32_t want = static_cast<uint32_t>(count) * 8;
  std::vector<uint8_t> bytes;
  if (k.readBinary(listName, bytes, want) != reg::Status::Success || bytes.size() != want) return list;
  list.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < list.size(); ++i) {
    std::memcpy(&list[i].Address, bytes.data() + i * 8, 4);
    std::memcpy(&list[i].Netmask, bytes.data() + i * 8 + 4, 4);
  }
  return list;
}

void WriteAccessList(const reg::Key &k, std::string_view countName, std::string_view listName,
                     const std::vector<AccessListEntry> &list) {
  std::vector<uint8_t> bytes(list.size() * 8);
  for (size_t i = 0; i < list.size(); ++i) {
    std::memcpy(bytes.data() + i * 8, &list[i].Address, 4);
    std::memcpy(bytes.data() + i * 8 + 4, &list[i].Netmask, 4);
  }
  k.writeBinary(listName, bytes.data(), static_cast<uint32_t>(bytes.size()));
  k.writeDword(countName, static_cast<uint32_t>(list.size()));
}

// A text of any stored size (the size asked first); false when missing or
// empty.
bool ReadSizedText(const reg::Key &k, std::string_view name, std::string &text) {
  uint32_t size = 0;
  if (k.queryValue(name, nullptr, nullptr, &size) != reg::Status::Success || size == 0) return false;
  return ReadAnyText(k, name, text);
}

std::string SettingName(std::string_view name) {
  std::string full = "Setting-";
  full += platform::text::cutUtf8(name, 247);
  return full;
}

std::function<void()> &SettingsNotice() {
  static std::function<void()> notice;
  return notice;
}

}  // namespace

void ReadLayoutFileName(std::string &path) {
  path.clear();
  KeyScope scope(nullptr, ConfigKeyPaths::Current, false);
  if (scope.valid()) ReadTextValue(scope.key(), "Filename", path, kLayoutPathBytes);
}

void WriteLayoutFileName(std::string_view path) {
  KeyScope scope(nullptr, ConfigKeyPaths::Current, true);
  if (scope.valid()) scope.key().writeString("Filename", Cut(path, kLayoutPathBytes - 1));
}

int ReadBandGraphId(int32_t &graphId) {
  KeyScope scope(nullptr, ConfigKeyPaths::Current, false);
  if (!scope.valid()) return 1;
  uint32_t v = static_cast<uint32_t>(graphId);
  const reg::Status s = scope.key().readDword("BandGraphID", v);
  if (s == reg::Status::Success) graphId = static_cast<int32_t>(v);
  return static_cast<int>(reg::number(s));
}

int WriteBandGraphId(int32_t graphId) {
  KeyScope scope(nullptr, ConfigKeyPaths::Current, true);
  if (!scope.valid()) return 1;
  scope.key().writeDword("BandGraphID", static_cast<uint32_t>(graphId));
  return 0;
}

int32_t ReadFullSideBar() {
  KeyScope scope(nullptr, kApp, false);
  return scope.valid() ? ReadI32Value(scope.key(), "FullSideBar", 1) : 1;
}

int WriteFullSideBar(int32_t value) {
  KeyScope scope(nullptr, kApp, true);
  if (!scope.valid()) return 1;
  scope.key().writeDword("FullSideBar", static_cast<uint32_t>(value));
  return 0;
}

int ReadScriptTestDefaults(uint8_t &workspaceWizard, uint8_t &targetWizard) {
  KeyScope scope(nullptr, kApp, false);
  if (!scope.valid()) return 1;
  workspaceWizard = 1;
  targetWizard = 1;
  ReadRawValue(scope.key(), "Default-ScriptTest-WorkWiz", &workspaceWizard, 1);
  return ReadRawValue(scope.key(), "Default-ScriptTest-TargetWiz", &targetWizard, 1) ? 0 : 2;
}

int WriteScriptTestDefaults(uint8_t workspaceWizard, uint8_t targetWizard) {
  KeyScope scope(nullptr, kApp, true);
  if (!scope.valid()) return 1;
  WriteU8Value(scope.key(), "Default-ScriptTest-WorkWiz", workspaceWizard);
  WriteU8Value(scope.key(), "Default-ScriptTest-TargetWiz", targetWizard);
  return 0;
}

int ReadAlerterListenerSettings(AlerterListenerSettings &s) {
  KeyScope scope(nullptr, kApp, false);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  s.Enabled = ReadU8Value(k, "AlerterEnabled", 0);
  s.TcpPort = ReadI32Value(k, "AlerterTCPPort", 12346);
  s.AccessList = ReadAccessList(k, "AlerterAccessListCount", "AlerterAccessList");
  return 0;
}

int WriteAlerterListenerSettings(const AlerterListenerSettings &s) {
  KeyScope scope(nullptr, kApp, true);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  WriteU8Value(k, "AlerterEnabled", s.Enabled);
  k.writeDword("AlerterTCPPort", static_cast<uint32_t>(s.TcpPort));
  WriteAccessList(k, "AlerterAccessListCount", "AlerterAccessList", s.AccessList);
  return 0;
}

int ReadPassiveSettings(PassiveSettings &s) {
  KeyScope scope(nullptr, kApp, false);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  s.Enabled = ReadU8Value(k, "PassiveEnabled", 0);
  s.TcpPort = ReadI32Value(k, "PassiveTCP", 1234);
  s.SecondPort = ReadI32Value(k, "PassiveUDP", 1235);
  s.SharedSecret.clear();
  ReadTextValue(k, "PassiveSharedSecret", s.SharedSecret, 50);
  s.AccessList = ReadAccessList(k, "PassiveAccessListCount", "PassiveAccessList");
  return 0;
}

int WritePassiveSettings(const PassiveSettings &s) {
  KeyScope scope(nullptr, kApp, true);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  WriteU8Value(k, "PassiveEnabled", s.Enabled, reg::REG_DWORD);
  k.writeDword("PassiveUDP", static_cast<uint32_t>(s.SecondPort));
  k.writeDword("PassiveTCP", static_cast<uint32_t>(s.TcpPort));
  k.writeString("PassiveSharedSecret", Cut(s.SharedSecret, 49));
  WriteAccessList(k, "PassiveAccessListCount", "PassiveAccessList", s.AccessList);
  return 0;
}

int ReadLogSettings(LogSettings &s) {
  KeyScope scope(nullptr, kApp, false);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  s.DebugEnabled = ReadU32Value(k, "LogSettingsDebugEnabled", 0) != 0 ? 1 : 0;
  s.DeleteOld = ReadU32Value(k, "LogSettingsDeleteOld", 0) != 0 ? 1 : 0;
  s.DeleteOlderThan = ReadI32Value(k, "LogSettingsDeleteOlderThan", 30);
  return 0;
}

int WriteLogSettings(const LogSettings &s) {
  KeyScope scope(nullptr, kApp, true);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  k.writeDword("LogSettingsDebugEnabled", s.DebugEnabled);
  k.writeDword("LogSettingsDeleteOld", s.DeleteOld);
  k.writeDword("LogSettingsDeleteOlderThan", static_cast<uint32_t>(s.DeleteOlderThan));
  return 0;
}

int ReadEditLockSettings(EditLockSettings &s) {
  KeyScope scope(nullptr, kApp, false);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  s.Enabled = ReadU8Value(k, "EditLockEnabled", 0);
  int32_t count = 0;
  ReadRawValue(k, "EditLockNum", &count, 4);
  s.Users.clear();
  // Each user costs at least three stored values; a count beyond what the
  // key could hold is a damaged value, read as no users.
  if (count <= 0 || count > (1 << 20)) return 0;
  s.Users.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    EditLockUser &u = s.Users[static_cast<size_t>(i)];
    u.CanEdit = ReadU8Value(k, ValueName("EditLockCanEdit", i), 0);
    ReadSizedText(k, ValueName("EditLockUser", i), u.Name);
    ReadSizedText(k, ValueName("EditLockPass", i), u.PasswordDigest);
  }
  return 0;
}

int WriteEditLockSettings(const EditLockSettings &s) {
  KeyScope scope(nullptr, kApp, true);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  WriteU8Value(k, "EditLockEnabled", s.Enabled);
  WriteBinary4(k, "EditLockNum", static_cast<uint32_t>(s.Users.size()));
  for (size_t i = 0; i < s.Users.size(); ++i) {
    const int32_t n = static_cast<int32_t>(i);
    WriteU8Value(k, ValueName("EditLockCanEdit", n), s.Users[i].CanEdit);
    k.writeString(ValueName("EditLockUser", n), s.Users[i].Name);
    k.writeString(ValueName("EditLockPass", n), s.Users[i].PasswordDigest);
  }
  return 0;
}

int ReadPingDefaults(PingDefaults &d) {
  KeyScope scope(nullptr, kApp, false);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  d.Attempts = ReadI32Value(k, "DefaultPingAttempts", 3);
  d.Delay = ReadI32Value(k, "DefaultPingDelays", 3);
  d.DontFragment = ReadI32Value(k, "DefaultPingFragement", 0);
  d.RequestSize = ReadI32Value(k, "DefaultPingRequestSize", 32);
  d.TimeOut = ReadI32Value(k, "DefaultPingTimeOut", 10);
  d.TOS = ReadI32Value(k, "DefaultPingTOS", 1);
  d.TTL = ReadI32Value(k, "DefaultPingTTL", 128);
  return 0;
}

int WritePingDefaults(const PingDefaults &d) {
  KeyScope scope(nullptr, kApp, true);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  k.writeDword("DefaultPingAttempts", static_cast<uint32_t>(d.Attempts));
  k.writeDword("DefaultPingDelays", static_cast<uint32_t>(d.Delay));
  k.writeDword("DefaultPingFragement", static_cast<uint32_t>(d.DontFragment));
  k.writeDword("DefaultPingRequestSize", static_cast<uint32_t>(d.RequestSize));
  k.writeDword("DefaultPingTimeOut", static_cast<uint32_t>(d.TimeOut));
  k.writeDword("DefaultPingTOS", static_cast<uint32_t>(d.TOS));
  k.writeDword("DefaultPingTTL", static_cast<uint32_t>(d.TTL));
  return 0;
}

namespace {
int ReadRoute(std::string_view tool, RouteDefaults &d) {
  KeyScope scope(nullptr, kApp, false);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  const std::string p = "Default" + std::string(tool);
  d.TTL = ReadI32Value(k, p + "TTL", 32);
  d.TimeOut = ReadI32Value(k, p + "TimeOut", 10);
  d.Attempts = ReadI32Value(k, p + "Attempts", 3);
  d.Delay = ReadI32Value(k, p + "Delays", 3);
  return 0;
}
// The tool window keeps its fields on its close: in an edit of their own
// (platform::registry::KeepSetting), named as the person knows the window.
int WriteRoute(std::string_view tool, std::string_view window, const RouteDefaults &d) {
  int result = 1;
  reg::KeepSetting(std::string(window) + "'s settings", [&] {
    KeyScope scope(nullptr, kApp, true);
    if (!scope.valid()) return;
    const reg::Key &k = scope.key();
    const std::string p = "Default" + std::string(tool);
    k.writeDword(p + "TTL", static_cast<uint32_t>(d.TTL));
    k.writeDword(p + "TimeOut", static_cast<uint32_t>(d.TimeOut));
    k.writeDword(p + "Attempts", static_cast<uint32_t>(d.Attempts));
    k.writeDword(p + "Delays", static_cast<uint32_t>(d.Delay));
    result = 0;
  });
  return result;
}
}  // namespace

int ReadTraceDefaults(RouteDefaults &d) { return ReadRoute("Trace", d); }
int WriteTraceDefaults(const RouteDefaults &d) { return WriteRoute("Trace", "The Trace Route tool", d); }
int ReadScanDefaults(RouteDefaults &d) { return ReadRoute("Scan", d); }
int WriteScanDefaults(const RouteDefaults &d) { return WriteRoute("Scan", "The Network Scanner", d); }

int ReadDnsToolList(std::vector<std::string> &servers) {
  KeyScope scope(nullptr, kApp, false);
  if (!scope.valid()) return 1;
  servers.clear();
  const int32_t count = ReadI32Value(scope.key(), "ToolDNSListSize", 0);
  for (int32_t i = 0; i < count && i < (1 << 20); ++i) {
    std::string s;
    ReadTextValue(scope.key(), ValueName("ToolDNSList", i), s, 260);
    servers.push_back(std::move(s));
  }
  return 0;
}

// Kept on the DNS tool's close, in an edit of its own (platform::registry::KeepSetting).
int WriteDnsToolList(const std::vector<std::string> &servers) {
  int result = 1;
  reg::KeepSetting("The DNS tool's servers", [&] {
    KeyScope scope(nullptr, kApp, true);
    if (!scope.valid()) return;
    scope.key().writeDword("ToolDNSListSize", static_cast<uint32_t>(servers.size()));
    for (size_t i = 0; i < servers.size(); ++i) {
      scope.key().writeString(ValueName("ToolDNSList", static_cast<int32_t>(i)), Cut(servers[i], 259));
    }
    result = 0;
  });
  return result;
}

int ReadShortcuts(std::vector<ShortcutEntry> &shortcuts) {
  KeyScope scope(nullptr, kApp, false);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  shortcuts.clear();
  const int32_t count = ReadI32Value(k, "ShortCutSize", 0);
  for (int32_t i = 0; i < count && i < (1 << 20); ++i) {
    ShortcutEntry e;
    ReadTextValue(k, ValueName("ShortCut", i, "Name"), e.Name, 260);
    ReadTextValue(k, ValueName("ShortCut", i, "FilePath"), e.FilePath, 260);
    ReadTextValue(k, ValueName("ShortCut", i, "Arguments"), e.Arguments, 260);
    shortcuts.push_back(std::move(e));
  }
  return 0;
}

int WriteShortcuts(const std::vector<ShortcutEntry> &shortcuts) {
  KeyScope scope(nullptr, kApp, true);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  k.writeDword("ShortCutSize", static_cast<uint32_t>(shortcuts.size()));
  for (size_t i = 0; i < shortcuts.size(); ++i) {
    const int32_t n = static_cast<int32_t>(i);
    k.writeString(ValueName("ShortCut", n, "Name"), Cut(shortcuts[i].Name, 259));
    k.writeString(ValueName("ShortCut", n, "FilePath"), Cut(shortcuts[i].FilePath, 259));
    k.writeString(ValueName("ShortCut", n, "Arguments"), Cut(shortcuts[i].Arguments, 259));
  }
  return 0;
}

int32_t ReadDefaultNotification() {
  KeyScope scope(nullptr, ConfigKeyPaths::Notifications, false);
  return scope.valid() ? ReadI32Value(scope.key(), "DefaultNotification", -1) : -1;
}

int WriteDefaultNotification(int32_t actionId) {
  KeyScope scope(nullptr, ConfigKeyPaths::Notifications, true);
  if (scope.valid()) scope.key().writeDword("DefaultNotification", static_cast<uint32_t>(actionId));
  return 0;
}

int ReadNotificationTestData(NotificationTestData &d) {
  KeyScope scope(nullptr, ConfigKeyPaths::Notifications, false);
  if (!scope.valid()) return 1;
  const reg::Key &k = scope.key();
  const NotificationTestData def;
  d.Title = def.Title;
  ReadTextValue(k, "TestDataTitle", d.Title, 256);
  d.TargetId = ReadI32Value(k, "TestDataTargetID", def.TargetId);
  d.Host = def.Host;
  ReadTextValue(k, "TestDataHost", d.Host, 256);
  d.Info = def.Info;
  ReadTextValue(k, "TestDataInfo", d.Info, 256);
  d.FailureCount = ReadI32Value(k, "TestDataFailureCount", def.FailureCount);
  d.AlarmCondition = ReadI32Value(k, "TestDataAlarmCondition", def.AlarmCondition);
  d.PrevAlarmCondition = ReadI32Value(k, "TestDataPrevAlarmCondition", def.PrevAlarmCondition);
  d.IsHostTest = ReadU8Value(k, "TestDataIsHostTest", def.IsHostTest);
  d.HostTestResult = ReadI32Value(k, "TestDataHostTestResult", def.HostTestResult);
  d.HostChangedState = ReadU8Value(k, "TestDataHostChangedState", def.HostChangedState);
  return 0;
}

// Kept on the Failure Action Manager's close, in an edit of its own
// (platform::registry::KeepSetting).
int WriteNotificationTestData(const NotificationTestData &d) {
  int result = 1;
  reg::KeepSetting("The Failure Action Manager's test values", [&] {
    KeyScope scope(nullptr, ConfigKeyPaths::Notifications, true);
    if (!scope.valid()) return;
    const reg::Key &k = scope.key();
    k.writeString("TestDataTitle", Cut(d.Title, 255));  // read back into 256 bytes
    k.writeDword("TestDataTargetID", static_cast<uint32_t>(d.TargetId));
    k.writeString("TestDataHost", Cut(d.Host, 255));
    k.writeString("TestDataInfo", Cut(d.Info, 255));
    k.writeDword("TestDataFailureCount", static_cast<uint32_t>(d.FailureCount));
    k.writeDword("TestDataAlarmCondition", static_cast<uint32_t>(d.AlarmCondition));
    k.writeDword("TestDataPrevAlarmCondition", static_cast<uint32_t>(d.PrevAlarmCondition));
    WriteU8Value(k, "TestDataIsHostTest", d.IsHostTest);
    k.writeDword("TestDataHostTestResult", static_cast<uint32_t>(d.HostTestResult));
    WriteU8Value(k, "TestDataHostChangedState", d.HostChangedState);
    result = 0;
  });
  return result;
}

int32_t ReadProfileCount() {
  KeyScope scope(nullptr, ConfigKeyPaths::Profiles, false);
  return scope.valid() ? ReadI32Value(scope.key(), "NumberProfiles", 0) : 0;
}

int WriteProfileCount(int32_t count) {
  KeyScope scope(nullptr, ConfigKeyPaths::Profiles, true);
  if (!scope.valid()) return 1;
  return scope.key().writeDword("NumberProfiles", static_cast<uint32_t>(count)) == reg::Status::Success ? 0 : 1;
}

int32_t ReadDefaultProfile() {
  KeyScope scope(nullptr, ConfigKeyPaths::Profiles, false);
  return scope.valid() ? ReadI32Value(scope.key(), "DefaultProfiles", 0) : 0;
}

int WriteDefaultProfile(int32_t number) {
  KeyScope scope(nullptr, ConfigKeyPaths::Profiles, true);
  if (!scope.valid()) return 1;
  return scope.key().writeDword("DefaultProfiles", static_cast<uint32_t>(number)) == reg::Status::Success ? 0 : 1;
}

int DeleteTargetUptimeValues(int32_t targetId, const reg::Key *key) {
  KeyScope scope(key, ConfigKeyPaths::Current, false);
  if (!scope.valid()) return 0;
  for (int32_t i = 0; i < 3; ++i) scope.key().deleteValue(ValueName2("Target", targetId, "UpTime", i));
  return 0;
}

void SetSettingsChangedNotice(std::function<void()> notice) { SettingsNotice() = std::move(notice); }

namespace {

// A remembered setting as a person knows it, for the word said when it
// cannot be kept.
std::string SettingWhat(std::string_view name) {
  if (name.substr(0, 6) == "MsgBox") return "The answer remembered for a question";
  if (name.substr(0, 3) == "Wiz" || name.substr(0, 8) == "Default-") return "A wizard's remembered inputs";
  if (name == "PropColwidth") return "The width of the Properties tab's first column";
  if (name == "PropNoIndent" || name == "AllIsNetList" || name == "AllIsMaskDot") return "The side bar's view";
  if (name == "GraphService") return "The graph pane's view";
  return "The console's setting " + std::string(name);
}

}  // namespace

// Each setting is kept in an edit of its own on the console's interface
// thread (inside an open edit it joins that one): one that cannot be kept
// is said by name (platform::registry::KeepSetting).
int WriteSettingString(std::string_view name, std::string_view text) {
  int result = 1;
  reg::KeepSetting(SettingWhat(name), [&] {
    KeyScope scope(nullptr, kApp, true);
    if (!scope.valid()) return;
    scope.key().writeString(SettingName(name), text);
    result = 0;
  });
  return result;
}

int WriteSettingDword(std::string_view name, int32_t value) {
  int result = 1;
  reg::KeepSetting(SettingWhat(name), [&] {
    KeyScope scope(nullptr, kApp, true);
    if (!scope.valid()) return;
    scope.key().writeDword(SettingName(name), static_cast<uint32_t>(value));
    result = 0;
  });
  if (result != 0) return result;
  // After the write: the view re-reads its answers on the notice and must
  // find the new value.
  if (name.substr(0, 6) == "MsgBox" && SettingsNotice()) SettingsNotice()();
  return 0;
}

int WriteSettingBinary(std::string_view name, const uint8_t (&bytes)[4]) {
  int result = 1;
  reg::KeepSetting(SettingWhat(name), [&] {
    KeyScope scope(nullptr, kApp, true);
    if (!scope.valid()) return;
    scope.key().writeBinary(SettingName(name), bytes, 4);
    result = 0;
  });
  return result;
}

int ReadSettingString(std::string_view name, std::string &text) {
  KeyScope scope(nullptr, kApp, false);
  if (!scope.valid()) return 1;
  ReadAnyText(scope.key(), SettingName(name), text);
  return 0;
}

int ReadSettingDword(std::string_view name, int32_t &value) {
  KeyScope scope(nullptr, kApp, false);
  if (!scope.valid()) return 1;
  uint32_t v = static_cast<uint32_t>(value);
  const reg::Status s = scope.key().readDword(SettingName(name), v);
  if (s == reg::Status::Success) value = static_cast<int32_t>(v);
  return static_cast<int>(reg::number(s));
}

int ReadSettingBinary(std::string_view name, uint8_t (&bytes)[4]) {
  KeyScope scope(nullptr, kApp, false);
  if (!scope.valid()) return 1;
  uint8_t buf[4];
  std::memcpy(buf, bytes, 4);
  uint32_t size = 4;
  const reg::Status s = scope.key().queryValue(SettingName(name), nullptr, buf, &size);
  if (s == reg::Status::Success) std::memcpy(bytes, buf, 4);
  return static_cast<int>(reg::number(s));
}

}  // namespace config
