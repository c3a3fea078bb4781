#include "remote/agent_folders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/held_folder.h"
#include "platform/layout.h"
#include "platform/paths.h"
#include "remote/agent_output.h"

namespace remote {

namespace {

// The folders held by the last check that passed (plain descriptors: they
// stay valid to the process's end, no destructor runs at exit).
int heldAgent = -1;
int heldScripts = -1;

void dropHeld() {
  if (heldScripts >= 0) close(heldScripts);
  if (heldAgent >= 0) close(heldAgent);
  heldAgent = heldScripts = -1;
}

// The name of `path` in the "Scripts" folder.
std::string scriptsName(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string trimmed(std::string folder) {
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string AgentFolder() { return platform::paths::join(platform::paths::dataFolder(), "Remote"); }
std::string AgentScriptsFolder() { return platform::paths::join(AgentFolder(), "Scripts"); }
std::string AgentModulesFolder() { return platform::paths::join(AgentFolder(), "Modules"); }

std::string PrepareAgentFolders() {
  std::string why;
  const int fd = platform::held::openDataFolder(AgentScriptsFolder(), why);
  if (fd >= 0) close(fd);
  return fd >= 0 ? std::string() : why;
}

std::string ScriptsFolderRefusal() {
  dropHeld();
  std::string why;
  const std::string agent = AgentFolder();
  const int agentFd = platform::held::openFolder(agent, 1, why);
  if (agentFd < 0) return why;
  const int scriptsFd = platform::held::openOwnFolder(agentFd, agent, "Scripts", why);
  if (scriptsFd < 0) {
    close(agentFd);
    return why;
  }
  heldAgent = agentFd;
  heldScripts = scriptsFd;
  return "";
}

int HeldAgentFolder() { return heldAgent; }

int OpenScriptFile(const std::string &path) {
  if (heldScripts < 0) {
    errno = ENOENT;
    return -1;
  }
  std::string why;
  return platform::held::openFileMadeIn(heldScripts, AgentScriptsFolder(), scriptsName(path),
                                        O_WRONLY | O_CREAT | O_TRUNC, 0600, why);
}

bool ScriptFileExists(const std::string &path) {
  struct stat st;
  return heldScripts >= 0 && fstatat(heldScripts, scriptsName(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void RemoveScriptFile(const std::string &path) {
  if (heldScripts >= 0) unlinkat(heldScripts, scriptsName(path).c_str(), 0);
}

int OpenPluginFile(const std::string &file, std::string &refusal) {
  refusal.clear();
  // The agent's modules folder, then the programs' own folders (an installed
  // tree keeps its modules in the library folder).
  const std::string program = trimmed(platform::paths::programFolder());
  const std::string library = trimmed(platform::paths::libraryFolder());
  const std::string modules = AgentModulesFolder();
  for (const std::string &folder : {modules, program, library}) {
    const std::string path = platform::paths::join(folder, file);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    // The modules folder and the agent's folder above it are the agent's
    // own; a program folder is the last of its path.
    const int folderFd = platform::held::openFolder(folder, folder == modules ? 2 : 1, refusal);
    if (folderFd < 0) return -1;
    const int fd = platform::held::openFileIn(folderFd, folder, file, refusal);
    close(folderFd);
    return fd;
  }
  return -1;
}

std::string AgentScriptFile(size_t index, const char *suffix) {
  return AgentScriptsFolder() + "/Script" + std::to_string(index) + suffix;
}
std::string AgentRunName(size_t index, const char *suffix) {
  return "Scripts/Script" + std::to_string(index) + suffix;
}
std::string AgentActionFile(int n, const char *suffix) {
  return AgentScriptsFolder() + "/Action" + std::to_string(n) + suffix;
}
std::string AgentActionRunName(int n, const char *suffix) { return "Scripts/Action" + std::to_string(n) + suffix; }
bool WriteScriptFile(const std::string &path, const std::string &text) {
  int fd = OpenScriptFile(path);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  return close(fd) == 0 && ok;
}

bool CreateMarkerFile(const std::string &path) {
  int fd = OpenScriptFile(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool ScriptsFolderUsable() {
  const std::string why = ScriptsFolderRefusal();
  if (why.empty()) return true;
  say("Error: %s: scripts are not written or run\n", why.c_str());
  return false;
}

}  // namespace remote
