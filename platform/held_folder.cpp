#include "platform/held_folder.h"

#include "platform/paths.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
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

// The refusals, each with what to do about it.
std::string linkRefusal(const std::string &shown, const char *what) {
  return shown + " is a link: remove the link (rm " + shown + ") and let the program make the " + what;
}

std::string notAbsolute(const std::string &path, const char *what) {
  return "\"" + path + "\" is not an absolute path: give the absolute path of the " + what;
}

std::string notA(const std::string &shown, const char *what) {
  return shown + " is not a " + std::string(what) + ": move it away and let the program make the " + what;
}

// The owner and write bits of an opened entry; `sticky` lets a folder that
// others may write pass when its sticky bit is set.
std::string ownerRefusal(const std::string &shown, const struct stat &st, bool sticky) {
  const uid_t me = geteuid();
  if (st.st_uid != me && st.st_uid != 0)
    return shown + " belongs to user " + std::to_string(st.st_uid) + ", not to this program's user (" +
           std::to_string(me) + ") or root: give it to this program's user (chown " + std::to_string(me) + " " +
           shown + ")";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(sticky && (st.st_mode & S_ISVTX)))
    return shown + " can be written by other users (mode " + octal(st.st_mode) +
           "): take their right to write it away (chmod go-w " + shown + ")";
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

// The folders this process opened by the walk as its own, reached without a
// link: nobody but the user or root can change anything on their paths, so
// a file in them (or in folders below them) is its own by its path. Never
// destroyed: exit handlers still open files.
struct Checked {
  std::mutex lock;
  std::set<std::string> folders;
};
Checked &checked() {
  static Checked &c = *new Checked;
  return c;
}

// `path` as "/a/b" (no empty names), or "" when it has a "." or ".." name.
std::string plain(const std::string &path) {
  std::string out;
  for (const std::string &name : names(path)) {
    if (name == "." || name == "..") return "";
    out += "/" + name;
  }
  return out.empty() ? "/" : out;
}

bool inCheckedFolder(const std::string &folder) {
  const std::string p = plain(folder);
  if (p.empty()) return false;
  Checked &c = checked();
  std::lock_guard<std::mutex> guard(c.lock);
  for (std::string at = p;;) {
    if (c.folders.count(at) != 0) return true;
    const size_t cut = at.rfind('/');
    if (cut == 0 || cut == std::string::npos) return false;
    at.resize(cut);
  }
}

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
    why = notAbsolute(path, "folder");
    errno = EINVAL;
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
      if (step.own || (st.st_uid != geteuid() && st.st_uid != 0)) {
        why = step.own ? linkRefusal(shown, "folder")
                       : shown + " is a link of user " + std::to_string(st.st_uid) + ", not of this program's user (" +
                             std::to_string(geteuid()) + ") or root: remove the link (rm " + shown +
                             ") and give the path of the folder itself";
        closeAll(stack, 0);
        errno = step.own ? ELOOP : EACCES;
        return -1;
      }
      char target[PATH_MAX];
      const ssize_t n = step.own ? -1 : readlinkat(stack.back().fd, step.name.c_str(), target, sizeof target - 1);
      if (step.own || n <= 0 || ++links > kMostLinks) {
        const int error = step.own ? ELOOP : n <= 0 ? errno : ELOOP;
        why = step.own   ? linkRefusal(shown, "folder")
              : n <= 0   ? cannotRead(shown, errno)
                         : shown + " has too many links";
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
    if (!S_ISDIR(st.st_mode)) why = notA(shown, "folder");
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
  if (own > 0 && links == 0) {
    if (const std::string p = plain(path); !p.empty()) {
      Checked &c = checked();
      std::lock_guard<std::mutex> guard(c.lock);
      c.folders.insert(p);
    }
  }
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
    why = linkRefusal(shown, "folder");
  else if (!S_ISDIR(st.st_mode))
    why = notA(shown, "folder");
  else
    why = ownerRefusal(shown, st, false);
  if (why.empty()) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

int openOwnFolderMaking(const std::string &path, unsigned mode, bool &made, bool &parentRefused, std::string &why) {
  made = false;
  parentRefused = true;
  why.clear();
  const size_t cut = path.rfind('/');
  if (path.empty() || path.front() != '/' || cut + 1 >= path.size()) {
    why = notAbsolute(path, "folder");
    errno = EINVAL;
    return -1;
  }
  const std::string parent = cut == 0 ? "/" : path.substr(0, cut), name = path.substr(cut + 1);
  const int up = openFolder(parent, 0, why);
  if (up < 0) return -1;
  made = ::mkdirat(up, name.c_str(), mode_t(mode)) == 0;
  const int error = errno;
  if (!made && error != EEXIST) {
    why = cannotRead(path, error);
    close(up);
    errno = error;
    return -1;
  }
  parentRefused = false;
  const int fd = openOwnFolder(up, parent, name, why);
  close(up);
  if (fd < 0) return -1;
  close(fd);
  // Opened again by the whole walk, which notes it as a folder of the
  // program's own for openKeptFile.
  return openFolder(path, 1, why);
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
    why = errno == EXDEV || errno == ELOOP
              ? file + " is a link that leaves " + shown + ": put the file itself in " + shown + " instead of the link"
              : cannotRead(file, errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0)
    why = cannotRead(file, errno);
  else if (!S_ISREG(st.st_mode))
    why = notA(file, "file");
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

// The checks of a file opened (or made) from a held folder: a regular file
// of the user or root that nobody else may write. -1 (the descriptor closed,
// errno EACCES) with `why` when refused.
int checkedFile(int fd, const std::string &shown, std::string &why) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    why = cannotRead(shown, errno);
  else if (!S_ISREG(st.st_mode))
    why = notA(shown, "file");
  else
    why = ownerRefusal(shown, st, false);
  if (why.empty()) return fd;
  close(fd);
  errno = EACCES;
  return -1;
}

}  // namespace

int openFolderMaking(const std::string &path, unsigned own, unsigned mode, std::string &why) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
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
  const int parent = openFolderMaking(folderOf(folder), own > 0 ? own - 1 : 0, mode, why);
  if (parent < 0) return -1;
  const std::string name = folder.substr(folder.rfind('/') + 1);
  const int made = ::mkdirat(parent, name.c_str(), mode_t(mode));
  const int error = errno;
  close(parent);
  if (made != 0 && error != EEXIST) {
    why = cannotRead(folder, error);
    errno = error;
    return -1;
  }
  return openFolder(folder, own, why);
}

int openFileMadeIn(int folder, const std::string &shown, const std::string &name, int flags, unsigned mode,
                   std::string &why) {
  why.clear();
  const std::string file = joined(shown, name);
  const int fd = openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode_t(mode));
  if (fd < 0) {
    const int error = errno;
    why = error == ELOOP ? linkRefusal(file, "file") : error == EISDIR ? notA(file, "file") : cannotRead(file, error);
    errno = error == ELOOP ? EACCES : error;
    return -1;
  }
  if (checkedFile(fd, file, why) < 0) return -1;
  // Blocking again: a write waits as it would on any file.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string entryRefusal(int folder, const std::string &shown, const std::string &name, bool &missing) {
  const std::string file = joined(shown, name);
  struct stat st;
  missing = false;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    missing = errno == ENOENT;
    return cannotRead(file, errno);
  }
  if (S_ISLNK(st.st_mode)) return linkRefusal(file, "file");
  if (!S_ISREG(st.st_mode)) return notA(file, "file");
  return ownerRefusal(file, st, false);
}

int openFileForWriting(const std::string &path, unsigned own, int flags, unsigned mode, std::string &why) {
  why.clear();
  const size_t cut = path.rfind('/');
  if (path.empty() || path.front() != '/' || cut + 1 >= path.size()) {
    why = notAbsolute(path, "file");
    errno = EINVAL;
    return -1;
  }
  const std::string folder = folderOf(path), name = path.substr(cut + 1);
  const int dir = openFolderMaking(folder, own, 0700, why);
  if (dir < 0) {
    if (errno == 0) errno = EACCES;
    return -1;
  }
  const int fd = openFileMadeIn(dir, folder, name, flags | O_WRONLY, mode, why);
  const int error = errno;
  close(dir);
  errno = error;
  return fd;
}

int openKeptFile(const std::string &path, int flags, unsigned mode, std::string &why) {
  why.clear();
  const size_t cut = path.rfind('/');
  if (path.empty() || path.front() != '/' || cut + 1 >= path.size()) {
    why = notAbsolute(path, "file");
    errno = EINVAL;
    return -1;
  }
  const std::string folder = folderOf(path);
  if (!inCheckedFolder(folder)) {
    const int dir = openFolder(folder, 1, why);
    if (dir < 0) {
      if (errno == 0) errno = EACCES;
      return -1;
    }
    const int fd = openFileMadeIn(dir, folder, path.substr(cut + 1), flags, mode, why);
    const int error = errno;
    close(dir);
    errno = error;
    return fd;
  }
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
  if (fd < 0) {
    const int error = errno;
    why = error == ELOOP ? linkRefusal(path, "file") : error == EISDIR ? notA(path, "file") : cannotRead(path, error);
    errno = error == ELOOP ? EACCES : error;
    return -1;
  }
  return checkedFile(fd, path, why);
}

bool bindSocket(int fd, const std::string &path, std::string &why) {
  why.clear();
  const size_t cut = path.rfind('/');
  if (path.empty() || path.front() != '/' || cut + 1 >= path.size()) {
    why = notAbsolute(path, "socket");
    errno = EINVAL;
    return false;
  }
  const std::string folder = folderOf(path);
  const int dir = openFolder(folder, 1, why);
  if (dir < 0) {
    if (errno == 0) errno = EACCES;
    return false;
  }
  const std::string at = descriptorPath(dir) + "/" + path.substr(cut + 1);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  bool bound = false;
  int error = ENAMETOOLONG;
  if (at.size() < sizeof addr.sun_path) {
    std::memcpy(addr.sun_path, at.c_str(), at.size() + 1);
    bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    error = errno;
  }
  close(dir);
  if (!bound) {
    why = path + " cannot be made (errno " + std::to_string(error) + ")";
    errno = error;
  }
  return bound;
}

int openDataFolder(const std::string &path, std::string &why) {
  return openFolderMaking(path, ownNamesBelow(path, paths::appDataFolder()), 0700, why);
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

int openFileForReading(const std::string &path, std::string &why) {
  why.clear();
  const size_t cut = path.rfind('/');
  if (path.empty() || path.front() != '/' || cut + 1 >= path.size()) {
    why = notAbsolute(path, "file");
    errno = EINVAL;
    return -1;
  }
  const std::string folder = folderOf(path);
  const int dir = openFolder(folder, 0, why);
  if (dir < 0) return -1;
  const int fd = openFileIn(dir, folder, path.substr(cut + 1), why);
  close(dir);
  if (fd < 0) return -1;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool readFile(const std::string &path, std::string &bytes, std::string &why, size_t maxBytes) {
  bytes.clear();
  const int fd = openFileForReading(path, why);
  if (fd < 0) return false;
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

size_t appendWholeLines(int fd, std::string_view bytes) {
  struct stat before {};
  const bool sized = fstat(fd, &before) == 0;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (done == bytes.size()) return done;
  const int err = errno;
  const size_t lf = done == 0 ? std::string_view::npos : bytes.substr(0, done).rfind('\n');
  const size_t whole = lf == std::string_view::npos ? 0 : lf + 1;
  struct stat now {};
  if (whole < done && sized && fstat(fd, &now) == 0 && now.st_size == before.st_size + static_cast<off_t>(done))
    (void)ftruncate(fd, before.st_size + static_cast<off_t>(whole));
  errno = err;
  return whole;
}

}  // namespace platform::held
