#include "remote/agent_folders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/layout.h"
#include "platform/paths.h"
#include "remote/agent_output.h"

namespace remote {

namespace {

std::string octal(mode_t mode) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04o", unsigned(mode & 07777));
  return buf;
}

// Owner and write bits of an entry that must be this user's or root's alone.
std::string ownerRefusal(const std::string &path, const struct stat &st) {
  const uid_t me = geteuid();
  if (st.st_uid != me && st.st_uid != 0)
    return path + " belongs to user " + std::to_string(st.st_uid) + ", not to this program's user (" +
           std::to_string(me) + ") or root";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return path + " can be written by other users (mode " + octal(st.st_mode) + ")";
  return "";
}

std::string resolved(const std::string &path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

std::string AgentFolder() { return platform::paths::join(platform::paths::dataFolder(), "Remote"); }
std::string AgentScriptsFolder() { return platform::paths::join(AgentFolder(), "Scripts"); }
std::string AgentModulesFolder() { return platform::paths::join(AgentFolder(), "Modules"); }

bool PrepareAgentFolders() { return platform::paths::ensureFolder(AgentScriptsFolder(), 0700); }

std::string FolderRefusal(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return path + " cannot be read (errno " + std::to_string(errno) + ")";
  if (S_ISLNK(st.st_mode)) return path + " is a link";
  if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  return ownerRefusal(path, st);
}

std::string FileRefusal(const std::string &folder, const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return path + " cannot be read (errno " + std::to_string(errno) + ")";
  if (S_ISLNK(st.st_mode)) {
    const std::string inside = resolved(folder), target = resolved(path);
    if (inside.empty() || target.empty() || target.compare(0, inside.size() + 1, inside + "/") != 0)
      return path + " is a link that leaves " + folder;
    if (stat(path.c_str(), &st) != 0) return path + " cannot be read (errno " + std::to_string(errno) + ")";
  }
  if (!S_ISREG(st.st_mode)) return path + " is not a file";
  return ownerRefusal(path, st);
}

std::string ScriptsFolderRefusal() {
  // The data folder above may be a link the user made; it must still be
  // theirs alone.
  struct stat st;
  const std::string data = platform::paths::dataFolder();
  if (stat(data.c_str(), &st) != 0) return data + " cannot be read (errno " + std::to_string(errno) + ")";
  if (std::string why = ownerRefusal(data, st); !why.empty()) return why;
  for (const std::string &folder : {AgentFolder(), AgentScriptsFolder()})
    if (std::string why = FolderRefusal(folder); !why.empty()) return why;
  return "";
}

int OpenScriptFile(const std::string &path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

std::string FindPluginFile(const std::string &file, std::string &refusal) {
  refusal.clear();
  // The agent's modules folder, then the programs' own folders (an installed
  // tree keeps its modules in the library folder).
  std::string program = platform::paths::programFolder();
  if (!program.empty() && program.back() == '/') program.pop_back();
  std::string library = platform::paths::libraryFolder();
  if (!library.empty() && library.back() == '/') library.pop_back();
  for (const std::string &folder : {AgentModulesFolder(), program, library}) {
    const std::string path = platform::paths::join(folder, file);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    refusal = FolderRefusal(folder);
    if (refusal.empty()) refusal = FileRefusal(folder, path);
    return refusal.empty() ? path : std::string();
  }
  return "";
}

std::string AgentScriptFile(size_t index, const char *suffix) {
  return AgentScriptsFolder() + "/Script" + std::to_string(index) + suffix;
}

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
