// Settings and start of the real remote agent for cross-process tests: the
// aquirer app's passive listeners (enabled, the shared secret, the port,
// an access list admitting 127.0.0.1), the agent's own settings (this
// computer's listeners, the secret, its name, "Shell" scripts run by
// /bin/sh with a footer of the test's choice), and "Remote /debug" started
// in a folder of the test's choice.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/test_root.h"

namespace kttest {

inline void WritePassiveSettings(uint16_t port, const std::string &secret) {
  namespace reg = platform::registry;
  reg::Key app;
  reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app);
  const uint8_t enabled = 1;
  app.setValue("PassiveEnabled", reg::REG_DWORD, &enabled, 1);
  app.writeString("PassiveSharedSecret", secret);
  app.writeDword("PassiveTCP", port);
  in_addr lo{}, all{};
  inet_pton(AF_INET, "127.0.0.1", &lo);
  inet_pton(AF_INET, "255.255.255.255", &all);
  const uint32_t list[2] = {lo.s_addr, all.s_addr};
  app.writeDword("PassiveAccessListCount", 1);
  app.writeBinary("PassiveAccessList", list, sizeof list);
}

// `footer` is stored as given: its two characters backslash-n become a line
// feed when the agent fills it.
inline void WriteAgentSettings(uint16_t port, const std::string &secret, const std::string &name,
                               const std::string &footer) {
  namespace reg = platform::registry;
  reg::Key key;
  reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Remote", key);
  key.writeString("KeltraneServer", "127.0.0.1");
  key.writeString("SharedSecret", secret);
  key.writeString("UseHostName", name);
  key.writeDword("TCPPort", port);
  key.writeDword("TCPComPort", port + 1);
  key.writeDword("CommandMapSize", 1);
  key.writeString("MapScript0", "Shell");
  key.writeString("MapCommand0", "/bin/sh");
  key.writeString("MapHeader0", "#!/bin/sh\n");
  key.writeString("MapFooter0", footer);
}

// The test plug-in (built into testmod/, outside the programs' folder)
// copied into the agent's own "Modules" folder, where the agent looks for it.
inline bool InstallTestPlugin() {
  const std::string modules = platform::paths::dataFolder() + "/Remote/Modules";
  if (!platform::paths::ensureFolder(modules, 0700)) return false;
  std::ifstream in(std::string(KT_BIN_DIR) + "/../testmod/libTavrenmod.so", std::ios::binary);
  std::ofstream out(modules + "/libTavrenmod.so", std::ios::binary);
  if (!in || !(out << in.rdbuf())) return false;
  out.close();
  return chmod((modules + "/libTavrenmod.so").c_str(), 0700) == 0;
}

// The agent started with `folder` as its working folder.
inline std::unique_ptr<Child> StartAgentIn(const std::string &folder) {
  char cwd[4096];
  const std::string oldDir = getcwd(cwd, sizeof cwd) ? cwd : "/";
  if (chdir(folder.c_str()) != 0) return nullptr;
  auto c = std::make_unique<Child>("Remote", std::vector<std::string>{"/debug"});
  (void)!chdir(oldDir.c_str());
  return c;
}

}  // namespace kttest
