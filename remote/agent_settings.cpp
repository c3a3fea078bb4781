#include "remote/agent_settings.h"

#include <cctype>
#include <string>

#include "platform/registry.h"

namespace remote {

namespace reg = platform::registry;

namespace {

// Strings are sized first and read whole, however long.
void readText(const reg::Key &key, const std::string &name, std::optional<std::string> &out) {
  uint32_t size = 0;
  if (key.queryValue(name, nullptr, nullptr, &size) != reg::Status::Success) return;
  std::string text;
  if (key.readString(name, text, size + 1) == reg::Status::Success) out = text;
}

bool writeText(const reg::Key &key, const std::string &name, const std::optional<std::string> &text) {
  return key.writeString(name, text.value_or("")) == reg::Status::Success;
}

}  // namespace

bool sameText(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

void SetAgentDefaults(AgentSettings &settings) {
  settings.dataPort = 1234;
  settings.commandPort = 1234;
  settings.bindAddress = 0;
  settings.actionTimeout = 16;
}

int ReadAgentSettings(AgentSettings &settings) {
  reg::Key key;
  if (reg::openKey(reg::Hive::User, kRemoteKey, key) != reg::Status::Success) return 1;
  readText(key, "KeltraneServer", settings.server);
  readText(key, "SharedSecret", settings.sharedSecret);
  readText(key, "UseHostName", settings.identifier);
  key.readDword("TCPPort", settings.dataPort);
  key.readDword("TCPComPort", settings.commandPort);
  key.readDword("BindAddress", settings.bindAddress);
  key.readDword("ActionTimeout", settings.actionTimeout);
  return 0;
}

void ReadCommandMap(CommandMap &map) {
  reg::Key key;
  if (reg::openKey(reg::Hive::User, kRemoteKey, key) != reg::Status::Success) return;
  uint32_t size = 0;
  if (key.readDword("CommandMapSize", size) != reg::Status::Success || size == 0) return;
  CommandMap fresh(size);
  for (uint32_t i = 0; i < size; ++i) {
    std::string n = std::to_string(i);
    readText(key, "MapScript" + n, fresh[i].scriptName);
    readText(key, "MapCommand" + n, fresh[i].command);
    readText(key, "MapHeader" + n, fresh[i].header);
    readText(key, "MapFooter" + n, fresh[i].targetFooter);
    readText(key, "MapActionFooter" + n, fresh[i].actionFooter);
  }
  map = std::move(fresh);
}

bool WriteAgentSettings(const AgentSettings &settings) {
  reg::Key key;
  if (reg::createKey(reg::Hive::User, kRemoteKey, key) != reg::Status::Success) return false;
  bool ok = writeText(key, "KeltraneServer", settings.server);
  ok = writeText(key, "SharedSecret", settings.sharedSecret) && ok;
  ok = writeText(key, "UseHostName", settings.identifier) && ok;
  ok = key.writeDword("TCPPort", settings.dataPort) == reg::Status::Success && ok;
  ok = key.writeDword("TCPComPort", settings.commandPort) == reg::Status::Success && ok;
  ok = key.writeDword("ActionTimeout", settings.actionTimeout) == reg::Status::Success && ok;
  return ok;
}

bool WriteCommandMap(const CommandMap &map) {
  reg::Key key;
  if (reg::createKey(reg::Hive::User, kRemoteKey, key) != reg::Status::Success) return false;
  // Inside the setup's edit this joins it; elsewhere (a test, a tool) the
  // map is still written whole.
  reg::Transaction tx(reg::Hive::User);
  bool ok = key.writeDword("CommandMapSize", static_cast<uint32_t>(map.size())) == reg::Status::Success;
  for (size_t i = 0; i < map.size(); ++i) {
    std::string n = std::to_string(i);
    ok = writeText(key, "MapScript" + n, map[i].scriptName) && ok;
    ok = writeText(key, "MapCommand" + n, map[i].command) && ok;
    ok = writeText(key, "MapHeader" + n, map[i].header) && ok;
    ok = writeText(key, "MapFooter" + n, map[i].targetFooter) && ok;
    ok = writeText(key, "MapActionFooter" + n, map[i].actionFooter) && ok;
  }
  if (!ok) return false;
  return !tx.valid() || tx.commit() == reg::Status::Success;
}

void FreeAgentSettings(AgentSettings &settings, CommandMap &map) {
  settings = AgentSettings{};
  map.clear();
}

const CommandMapEntry *FindCommandMapEntry(const CommandMap &map, const std::string &language) {
  for (const CommandMapEntry &e : map)
    if (e.scriptName && sameText(*e.scriptName, language)) return &e;
  return nullptr;
}

}  // namespace remote
