// The remote agent's settings and script command map.
//
// Both live in the per-user registry under "SOFTWARE\Keltrane\Remote" of the
// account the agent runs as (platform/registry: a hive file of mode 0600 in a
// 0700 folder, since it holds the shared secret). The agent reads them once
// when its worker starts; the settings editor writes them.
//
// Threads: the structures are filled before the agent's main loop starts and
// only read afterwards. Nothing here throws; registry failures read as
// missing values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace remote {

inline constexpr const char *kRemoteKey = "SOFTWARE\\Keltrane\\Remote";

// An unset text is std::nullopt; it is written as the empty string.
struct AgentSettings {
  std::optional<std::string> server;        // KeltraneServer
  std::optional<std::string> sharedSecret;  // SharedSecret
  uint32_t dataPort = 0;                    // TCPPort
  uint32_t commandPort = 0;                 // TCPComPort
  uint32_t bindAddress = 0;                 // BindAddress (read, not used)
  std::optional<std::string> identifier;    // UseHostName
  uint32_t actionTimeout = 0;               // ActionTimeout, seconds
};

// One language the agent can run: matched by script name, case-insensitive.
struct CommandMapEntry {
  std::optional<std::string> scriptName;    // MapScript%i
  std::optional<std::string> command;       // MapCommand%i: the interpreter command line
  std::optional<std::string> header;        // MapHeader%i
  std::optional<std::string> targetFooter;  // MapFooter%i ($a..$f)
  std::optional<std::string> actionFooter;  // MapActionFooter%i (-Title-..-HostStateChanged-)
};

using CommandMap = std::vector<CommandMapEntry>;

// Data port 1234, command port 1234, bind address 0, action time-out 16;
// texts unset.
void SetAgentDefaults(AgentSettings &settings);
// Reads the values that exist over `settings`: 0, or 1 when the key is
// missing (nothing changed).
int ReadAgentSettings(AgentSettings &settings);
// Reads CommandMapSize and, when it is not 0, replaces `map` by that many
// entries read from the registry. A missing key or size 0 changes nothing.
void ReadCommandMap(CommandMap &map);
// Creates the key and writes KeltraneServer, SharedSecret, UseHostName,
// TCPPort, TCPComPort and ActionTimeout (BindAddress is not written).
// False when the registry could not be written.
bool WriteAgentSettings(const AgentSettings &settings);
// Writes CommandMapSize and the five texts of every entry. Values of entries
// beyond the new size are left in the registry.
bool WriteCommandMap(const CommandMap &map);
void FreeAgentSettings(AgentSettings &settings, CommandMap &map);

// The entry whose script name equals `language` ignoring ASCII case, or null.
const CommandMapEntry *FindCommandMapEntry(const CommandMap &map, const std::string &language);

// ASCII case-insensitive equality.
bool sameText(const std::string &a, const std::string &b);

}  // namespace remote
