#include "platform/held_folder.h"

#include "platform/paths.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <utility>
#include <vector>

namespace platform::held {

namespace {

constexpr int kMostLinks = 40;  // as the kernel's own walk

std::string octal(mode_t mode) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04o", unsigned(mode & 07777));
  return buf;
}

std::string cannotRead(const std::string &shown, int error) {
  return shown + " cannot be read (errno " + std::to_string(error) + ")";
}

// The owner and write bits of an opened entry; `sticky` lets a folder that
// others may write pass when its sticky bit is set.
std::string ownerRefusal(const std::string &shown, const struct stat &st, bool sticky) {
  const uid_t me = geteuid();
  if (st.st_uid != me && st.st_uid != 0)
    return shown + " belongs to user " + std::to_string(st.st_uid) + ", not to this program's user (" +
           std::to_string(me) + ") or root";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(sticky && (st.st_mode & S_ISVTX)))
    return shown + " can be written by other users (mode " + octal(st.st_mode) + ")";
  return "";
}

std::string joined(const std::string &folder, const std::string &name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The names of `path` in order, without empty ones.
std::vector<std::string> names(const std::string &path) {
  std::vector<std::string> out;
  for (size_t at = 0; at <= path.size();) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) out.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return out;
}

struct Step {
  std::string name;
  bool own;
};

struct Level {
  int fd;
  std::string shown;
};

void closeAll(std::vector<Level> &stack, size_t keep) {
  while (stack.size() > keep) {
    close(stack.back().fd);
    stack.pop_back();
  }
}

}  // namespace

int openFolder(const std::string &path, unsigned own, std::string &why) {
  why.clear();
  if (path.empty() || path.front() != '/') {
    why = "\"" + path + "\" is not an absolute path";
    return -1;
  }
  std::deque<Step> todo;
  const std::vector<std::string> given = names(path);
  for (size_t i = 0; i < given.size(); ++i) todo.push_back({given[i], i + own >= given.size()});

  std::vector<Level> stack;
  const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    why = cannotRead("/", errno);
    return -1;
  }
  stack.push_back({root, "/"});
  struct stat st;
  if (fstat(root, &st) != 0 || !(why = ownerRefusal("/", st, true)).empty()) {
    if (why.empty()) why = cannotRead("/", errno);
    closeAll(stack, 0);
    return -1;
  }
  int links = 0;
  while (!todo.empty()) {
    const Step step = todo.front();
    todo.pop_front();
    if (step.name == ".") continue;
    if (step.name == "..") {
      if (stack.size() > 1) closeAll(stack, stack.size() - 1);
      continue;
    }
    const std::string shown = joined(stack.back().shown, step.name);
    const int fd = openat(stack.back().fd, step.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
      const int error = errno;
      why = cannotRead(shown, error);
      if (fd >= 0) close(fd);
      closeAll(stack, 0);
      errno = error;
      return -1;
    }
    if (S_ISLNK(st.st_mode)) {
      // A link on the way is as safe as the folder that holds it, checked
      // already, when it is the user's or root's: another user's can only
      // lie in a sticky folder such as /tmp, where the kernel itself would
      // not follow it (fs.protected_symlinks). What it names is walked and
      // checked in turn.
      close(fd);
      if (st.st_uid != geteuid() && st.st_uid != 0) {
        why = shown + " is a link of user " + std::to_string(st.st_uid) + ", not of this program's user (" +
              std::to_string(geteuid()) + ") or root";
        closeAll(stack, 0);
        errno = EACCES;
        return -1;
      }
      char target[PATH_MAX];
      const ssize_t n = step.own ? -1 : readlinkat(stack.back().fd, step.name.c_str(), target, sizeof target - 1);
      if (step.own || n <= 0 || ++links > kMostLinks) {
        const int error = step.own ? ELOOP : n <= 0 ? errno : ELOOP;
        why = step.own ? shown + " is a link" : n <= 0 ? cannotRead(shown, errno) : shown + " has too many links";
        closeAll(stack, 0);
        errno = error;
        return -1;
      }
      target[n] = '\0';
      const std::vector<std::string> more = names(target);
      for (auto it = more.rbegin(); it != more.rend(); ++it) todo.push_front({*it, false});
      if (target[0] == '/') closeAll(stack, 1);
      continue;
    }
    int error = ENOTDIR;
    if (!S_ISDIR(st.st_mode)) why = shown + " is not a folder";
    if (why.empty()) {
      why = ownerRefusal(shown, st, !step.own);
      error = EACCES;
    }
    if (!why.empty()) {
      close(fd);
      closeAll(stack, 0);
      errno = error;
      return -1;
    }
    stack.push_back({fd, shown});
  }
  const int result = stack.back().fd;
  stack.pop_back();
  closeAll(stack, 0);
  return result;
}

int openOwnFolder(int parent, const std::string &parentShown, const std::string &name, std::string &why) {
  why.clear();
  const std::string shown = joined(parentShown, name);
  const int fd = openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0)
    why = cannotRead(shown, errno);
  else if (S_ISLNK(st.st_mode))
    why = shown + " is a link";
  else if (!S_ISDIR(st.st_mode))
    why = shown + " is not a folder";
  else
    why = ownerRefusal(shown, st, false);
  if (why.empty()) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

int openFileIn(int folder, const std::string &shown, const std::string &name, std::string &why) {
  why.clear();
  const std::string file = joined(shown, name);
  // Non-blocking, so that a pipe put in the file's place is refused, not
  // waited on.
  open_how how{};
  how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int fd = int(syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how));
  if (fd < 0 && (errno == ENOSYS || errno == EPERM))
    fd = openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = errno == EXDEV || errno == ELOOP ? file + " is a link that leaves " + shown : cannotRead(file, errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0)
    why = cannotRead(file, errno);
  else if (!S_ISREG(st.st_mode))
    why = file + " is not a file";
  else
    why = ownerRefusal(file, st, false);
  if (why.empty()) return fd;
  close(fd);
  return -1;
}

unsigned ownNamesBelow(const std::string &path, const std::string &base) {
  const std::vector<std::string> all = names(path), above = names(base);
  if (base.empty() || all.size() <= above.size()) return 1;
  for (size_t i = 0; i < above.size(); ++i)
    if (all[i] != above[i]) return 1;
  return unsigned(all.size() - above.size());
}

namespace {

// The folder that holds `path`; "" when `path` names none (a relative name
// without "/").
std::string folderOf(const std::string &path) {
  const size_t cut = path.rfind('/');
  if (cut == std::string::npos) return "";
  return cut == 0 ? "/" : path.substr(0, cut);
}

// openFolder, making the folder (0700, each missing one on the way) first
// when it is missing. What mkdir met on the way is checked by the walk.
int openMadeFolder(const std::string &folder, unsigned own, std::string &why) {
  int fd = openFolder(folder, own, why);
  // A relative path is refused by the walk, never made piece by piece.
  if (fd >= 0 || errno != ENOENT || folder == "/" || folder.empty() || folder.front() != '/') return fd;
  // Nothing of a root removed under its programs is made again.
  if (paths::inRemovedRoot(folder)) {
    why = cannotRead(folder, ENOENT);
    errno = ENOENT;
    return -1;
  }
  // Made from its held parent (made the same way): mkdirat never follows a
  // link in the new name's place, and the walk after it checks what is there.
  const int parent = openMadeFolder(folderOf(folder), own > 0 ? own - 1 : 0, why);
  if (parent < 0) return -1;
  const std::string name = folder.substr(folder.rfind('/') + 1);
  const int made = ::mkdirat(parent, name.c_str(), 0700);
  const int error = errno;
  close(parent);
  if (made != 0 && error != EEXIST) {
    why = cannotRead(folder, error);
    errno = error;
    return -1;
  }
  return openFolder(folder, own, why);
}

}  // namespace

int openFileForWriting(const std::string &path, unsigned own, int flags, unsigned mode, std::string &why) {
  why.clear();
  const size_t cut = path.rfind('/');
  if (path.empty() || path.front() != '/' || cut + 1 >= path.size()) {
    why = "\"" + path + "\" is not the absolute path of a file";
    errno = EINVAL;
    return -1;
  }
  const std::string folder = folderOf(path), name = path.substr(cut + 1);
  const int dir = openMadeFolder(folder, own, why);
  if (dir < 0) {
    if (errno == 0) errno = EACCES;
    return -1;
  }
  const int fd = openat(dir, name.c_str(), flags | O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode_t(mode));
  const int openError = errno;
  close(dir);
  if (fd < 0) {
    why = openError == ELOOP ? path + " is a link" : cannotRead(path, openError);
    errno = openError == ELOOP ? EACCES : openError;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0)
    why = cannotRead(path, errno);
  else if (!S_ISREG(st.st_mode))
    why = path + " is not a file";
  else
    why = ownerRefusal(path, st, false);
  if (why.empty()) {
    // Blocking again: a write waits as it would on any file.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  close(fd);
  errno = EACCES;
  return -1;
}

int openDataFolder(const std::string &path, std::string &why) {
  return openMadeFolder(path, ownNamesBelow(path, paths::appDataFolder()), why);
}

std::string dataFolderRefusal() {
  std::string why;
  const int fd = openDataFolder(paths::dataFolder(), why);
  if (fd >= 0) close(fd);
  return fd >= 0 ? "" : why;
}

int openDataFileForWriting(const std::string &path, int flags, unsigned mode, std::string &why) {
  return openFileForWriting(path, ownNamesBelow(folderOf(path), paths::appDataFolder()), flags, mode, why);
}

bool readFile(const std::string &path, std::string &bytes, std::string &why, size_t maxBytes) {
  why.clear();
  bytes.clear();
  const size_t cut = path.rfind('/');
  if (path.empty() || path.front() != '/' || cut + 1 >= path.size()) {
    why = "\"" + path + "\" is not the absolute path of a file";
    return false;
  }
  const std::string folder = folderOf(path);
  const int dir = openFolder(folder, 0, why);
  if (dir < 0) return false;
  const int fd = openFileIn(dir, folder, path.substr(cut + 1), why);
  close(dir);
  if (fd < 0) return false;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = cannotRead(path, errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, size_t(n));
    if (bytes.size() > maxBytes) {
      why = path + " is larger than " + std::to_string(maxBytes) + " bytes";
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace platform::held
