// Pipes over Unix-domain stream sockets.
//
// Wire format on a connection: first the server sends one 32-bit
// little-endian status word (0 accepted, 5 refused); after that each message
// in either direction is a 32-bit little-endian length and its bytes.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/sockios.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/byte_order.h"
#include "platform/held_folder.h"
#include "platform/paths.h"
#include "platform/peer_lines.h"
#include "platform/pipe.h"
#include "platform/sync.h"

namespace platform::pipe {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr uint32_t kStatusAccepted = 0;
constexpr uint32_t kStatusRefused = 5;
// How long a client waits for the status word at least, even with a wait of
// 0: a server that has the connection queued answers as soon as it accepts.
constexpr int kMinHandshakeMs = 1000;
constexpr int kRetryMs = 10;
constexpr size_t kRxBuffer = 8192;
// Remainders at least this long are received straight into the caller's
// buffer instead of through the read-ahead buffer.
constexpr size_t kDirectRead = 16384;

thread_local int tlsErrno = 0;
thread_local std::string tlsRefusal;

class Deadline {
 public:
  explicit Deadline(int timeoutMs)
      : infinite_(timeoutMs < 0), end_(SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0))) {}
  // Milliseconds left for poll(): -1 without limit, 0 once passed.
  int left() const {
    if (infinite_) return -1;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - SteadyClock::now()).count();
    if (ms <= 0) return 0;
    // Round up so poll() does not return a hair early and spin.
    return static_cast<int>(std::min<long long>(ms + 1, 1 << 30));
  }
  bool passed() const { return !infinite_ && SteadyClock::now() >= end_; }

 private:
  bool infinite_;
  SteadyClock::time_point end_;
};

// Waits for `events` on `fd`. 1 ready, 0 time-out, -1 error (errno set;
// ECANCELED: the calling thread's stop or change ended the wait, as every
// wait of an aquirer's thread ends at them).
int waitFd(int fd, short events, const Deadline &deadline) {
  for (;;) {
    struct pollfd p{fd, events, 0};
    int r = sync::pollOrStop(&p, 1, deadline.left());
    if (r < 0 && errno == EINTR) continue;
    return r < 0 ? -1 : (r == 0 ? 0 : 1);
  }
}

// The error of a wait that failed with `e`.
Error waitFailure(int e) { return e == ECANCELED ? Error::OperationAborted : Error::GenFailure; }

bool fillAddress(const std::string &path, struct sockaddr_un *addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The folder of a machine-wide pipe (a name that is an absolute socket
// path), held open. Other users reach such a pipe, so no other user may
// move or swap anything on the way to its socket: the folder is opened by
// the walk (platform/held_folder.h) as one of the program's own (root's or
// this user's, written by nobody else, no link), and its socket and lock
// are made, found and removed from the held descriptor, never by a name
// another user could swap.
struct MachineFolder {
  int fd = -1;
  uid_t owner = 0;
  std::string folder;  // as given
  std::string name;    // the socket's name in it

  MachineFolder() = default;
  MachineFolder(const MachineFolder &) = delete;
  MachineFolder &operator=(const MachineFolder &) = delete;
  ~MachineFolder() {
    if (fd >= 0) ::close(fd);
  }

  // None, PathNotFound (the folder is missing) or AccessDenied (refused:
  // the walk's reason in tlsRefusal).
  Error open(const std::string &path) {
    const size_t cut = path.rfind('/');
    folder = cut == 0 ? "/" : path.substr(0, cut);
    name = path.substr(cut + 1);
    std::string why;
    fd = held::openFolder(folder, 1, why);
    if (fd < 0) {
      const int e = errno;
      tlsErrno = e;
      tlsRefusal = why;
      return e == ENOENT ? Error::PathNotFound : Error::AccessDenied;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
      tlsErrno = errno;
      return Error::GenFailure;
    }
    owner = st.st_uid;
    return Error::None;
  }

  // The path by which `entry` of the held folder is reached through its
  // descriptor ("/proc/self/fd/N/<entry>").
  std::string through(const std::string &entry) const { return held::descriptorPath(fd) + "/" + entry; }
};

std::string lockPath(const std::string &bare) {
  // A machine-wide pipe keeps its lock beside its socket.
  if (!bare.empty() && bare[0] == '/') return bare + ".lock";
  std::string folder = paths::runtimeFolder("pipe-lock");
  return folder.empty() ? std::string() : paths::join(folder, bare);
}

// Marks a pipe name as held by a live server. An open-file-description lock
// on a file of its own: the kernel drops it when the holder dies, so a dead
// server's name can be taken over, and two holders in one process conflict
// like two processes do.
class NameLock {
 public:
  NameLock() = default;
  ~NameLock() { release(); }
  NameLock(NameLock &&o) noexcept
      : fd_(std::exchange(o.fd_, -1)), dir_(std::exchange(o.dir_, -1)), path_(std::move(o.path_)) {}
  NameLock &operator=(NameLock &&o) noexcept {
    if (this != &o) {
      release();
      fd_ = std::exchange(o.fd_, -1);
      dir_ = std::exchange(o.dir_, -1);
      path_ = std::move(o.path_);
    }
    return *this;
  }

  // None, PipeBusy (held elsewhere) or GenFailure (errno in *err). `dir`
  // (-1: none) is the held folder the lock file `path` is made in by its
  // last name (a machine-wide pipe's); the lock keeps a copy of it.
  Error acquire(const std::string &path, int *err, int dir = -1) {
    const std::string name = dir >= 0 ? path.substr(path.rfind('/') + 1) : path;
    const int at = dir >= 0 ? dir : AT_FDCWD;
    // The file is removed on release; a lock taken on a file that was removed
    // meanwhile guards nothing, so check it is still the one at the path.
    for (int attempt = 0; attempt < 16; ++attempt) {
      // walk-ok: in the folder the walk holds (dir), else in the runtime folder the walk made its own
      int fd = ::openat(at, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
      if (fd < 0) {
        *err = errno;
        if (dir >= 0 && (errno == ELOOP || errno == ENXIO || errno == EISDIR))
          tlsRefusal = path + (errno == ELOOP ? " is a link" : " is not a file");
        return Error::GenFailure;
      }
      struct stat kind;
      if (dir >= 0 && (fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode) || kind.st_nlink != 1)) {
        // Not a lock of ours: a file linked in from elsewhere.
        ::close(fd);
        *err = EEXIST;
        tlsRefusal = path + " is not a lock file of this program's (a file linked to another)";
        return Error::GenFailure;
      }
      struct flock fl{};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        int e = errno;
        ::close(fd);
        if (e == EAGAIN || e == EACCES) return Error::PipeBusy;
        *err = e;
        return Error::GenFailure;
      }
      struct stat held, now;
      if (fstat(fd, &held) == 0 && ::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
          held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
        fd_ = fd;
        dir_ = dir >= 0 ? ::fcntl(dir, F_DUPFD_CLOEXEC, 0) : -1;
        path_ = name;
        return Error::None;
      }
      ::close(fd);
    }
    *err = EAGAIN;
    return Error::GenFailure;
  }

  void release() {
    if (fd_ < 0) return;
    ::unlinkat(dir_ >= 0 ? dir_ : AT_FDCWD, path_.c_str(), 0);
    ::close(fd_);
    if (dir_ >= 0) ::close(dir_);
    fd_ = dir_ = -1;
  }

  // Whether a live server holds the lock file `path` (its last name in the
  // held folder `dir`, when given).
  static bool held(const std::string &path, int dir = -1) {
    const std::string name = dir >= 0 ? path.substr(path.rfind('/') + 1) : path;
    // walk-ok: in the folder the walk holds (dir), else in the runtime folder the walk made its own
    int fd = ::openat(dir >= 0 ? dir : AT_FDCWD, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    bool isHeld = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return isHeld;
  }

 private:
  int fd_ = -1;
  int dir_ = -1;      // the held folder of a machine-wide pipe's lock
  std::string path_;  // the lock's path, or its name in dir_
};

bool peerCredentials(int fd, struct ucred *cred) {
  socklen_t len = sizeof *cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, cred, &len) == 0;
}

// Whether the peer of `fd` belongs to group `gid` as a supplementary member:
// the groups the kernel recorded when the peer connected (SO_PEERGROUPS), or
// on a kernel without them the groups of the peer's user in the group file.
bool peerInGroup(int fd, const struct ucred &peer, gid_t gid) {
#ifdef SO_PEERGROUPS
  std::vector<gid_t> groups(64);
  for (int tries = 0; tries < 4; ++tries) {
    socklen_t len = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &len) == 0) {
      groups.resize(len / sizeof(gid_t));
      return std::find(groups.begin(), groups.end(), gid) != groups.end();
    }
    if (errno != ERANGE) break;
    groups.resize(len / sizeof(gid_t) + 1);
  }
  if (errno != ENOPROTOOPT) return false;
#endif
  struct passwd pw{}, *found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(peer.uid, &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return false;
  int count = 64;
  std::vector<gid_t> listed(static_cast<size_t>(count));
  if (getgrouplist(pw.pw_name, peer.gid, listed.data(), &count) < 0) {
    listed.resize(static_cast<size_t>(count));
    if (getgrouplist(pw.pw_name, peer.gid, listed.data(), &count) < 0) return false;
  }
  listed.resize(static_cast<size_t>(count));
  return std::find(listed.begin(), listed.end(), gid) != listed.end();
}

// Sends a whole small buffer on a fresh non-blocking socket.
bool sendAll(int fd, const uint8_t *data, size_t len) {
  while (len > 0) {
    ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// Removes the socket file `path` (by its last name in the held folder `dir`
// when given, and closes `dir`).
void removeSocket(int &dir, const std::string &path) {
  if (!path.empty()) {
    if (dir >= 0)
      ::unlinkat(dir, path.substr(path.rfind('/') + 1).c_str(), 0);
    else
      ::unlink(path.c_str());
  }
  if (dir >= 0) ::close(dir);
  dir = -1;
}

}  // namespace

int lastSystemErrno() { return tlsErrno; }

std::string lastRefusal() { return tlsRefusal; }

// ---------------------------------------------------------------------------
// Pipe

struct Pipe::Impl {
  int fd = -1;
  std::string name;
  struct ucred peer{};
  std::atomic<bool> disconnected{false};
  std::atomic<int> lastErrno{0};
  // The peer closed its end with bytes of ours unread (see peerReadAll).
  std::atomic<bool> lostUnread{false};

  // An Instances::One server instance owns its name until closed (a
  // machine-wide pipe's socket by its name in its held folder).
  std::string ownedSocket;
  int ownedSocketDir = -1;
  NameLock nameLock;

  std::mutex readMutex;
  // Received bytes not yet given to the caller: read-ahead, the rest of a
  // header, or a half message kept over a time-out.
  std::vector<uint8_t> rx;
  size_t rxPos = 0;
  size_t rxEnd = 0;
  bool inMessage = false;
  // Body bytes of the current message not yet given to the caller (those in
  // `rx` included).
  uint64_t messageLeft = 0;

  std::mutex writeMutex;
  // holdPartialWrites: a message cut by a write's time-out keeps its rest
  // here (header bytes included) to go out before anything else.
  bool holdPartial = false;
  std::vector<uint8_t> heldRest;  // under writeMutex
  std::atomic<size_t> heldLeft{0};

  ~Impl() { closeAll(); }

  void closeAll() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    // Socket file first: once the lock goes, a new instance may bind it.
    removeSocket(ownedSocketDir, ownedSocket);
    ownedSocket.clear();
    nameLock.release();
  }

  // Receives up to `len` bytes. >0 count, 0 the peer closed, -1 time-out,
  // -2 error (lastErrno set).
  ssize_t receive(uint8_t *p, size_t len, const Deadline &deadline) {
    for (;;) {
      ssize_t n = ::recv(fd, p, len, 0);  // wait-ok: the socket does not block; waitFd waits
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno == ECONNRESET) return 0;
      if (errno != EAGAIN) {
        lastErrno = errno;
        return -2;
      }
      int w = waitFd(fd, POLLIN, deadline);
      if (w == 0) return -1;
      if (w < 0) {
        lastErrno = errno;
        return -2;
      }
    }
  }

  // Makes at least `need` bytes available in rx. None, BrokenPipe,
  // WaitTimeout or GenFailure.
  Error fillRx(size_t need, const Deadline &deadline) {
    if (rx.size() < kRxBuffer) rx.resize(kRxBuffer);
    if (rxPos == rxEnd) rxPos = rxEnd = 0;
    if (rxEnd - rxPos < need && rxPos > 0) {
      std::memmove(rx.data(), rx.data() + rxPos, rxEnd - rxPos);
      rxEnd -= rxPos;
      rxPos = 0;
    }
    while (rxEnd - rxPos < need) {
      ssize_t n = receive(rx.data() + rxEnd, rx.size() - rxEnd, deadline);
      if (n == 0) return Error::BrokenPipe;
      if (n == -1) return Error::WaitTimeout;
      if (n < 0) return waitFailure(lastErrno);
      rxEnd += static_cast<size_t>(n);
    }
    return Error::None;
  }

  // Puts bytes taken for the caller back in front of rx (which is empty
  // whenever this is called), so a later read gives them again.
  void unread(const uint8_t *p, size_t n) {
    if (n == 0) return;
    std::vector<uint8_t> keep(p, p + n);
    keep.insert(keep.end(), rx.begin() + static_cast<long>(rxPos), rx.begin() + static_cast<long>(rxEnd));
    rx.swap(keep);
    rxPos = 0;
    rxEnd = rx.size();
    if (rx.size() < kRxBuffer) rx.resize(kRxBuffer);
  }

  Error read(uint8_t *buf, size_t limit, size_t *got, int timeoutMs) {
    *got = 0;
    if (fd < 0) return Error::InvalidHandle;
    if (disconnected) return Error::PipeNotConnected;
    Deadline deadline(timeoutMs);
    if (!inMessage) {
      Error e = fillRx(4, deadline);
      if (e != Error::None) return e;
      messageLeft = getLeU32(rx.data() + rxPos);
      rxPos += 4;
      inMessage = true;
    }
    size_t want = static_cast<size_t>(std::min<uint64_t>(limit, messageLeft));
    size_t filled = std::min(want, rxEnd - rxPos);
    if (filled > 0) std::memcpy(buf, rx.data() + rxPos, filled);
    rxPos += filled;
    while (filled < want) {
      size_t rest = want - filled;
      Error e = Error::None;
      if (rest >= kDirectRead) {
        ssize_t n = receive(buf + filled, rest, deadline);
        if (n > 0) {
          filled += static_cast<size_t>(n);
          continue;
        }
        e = n == 0 ? Error::BrokenPipe : (n == -1 ? Error::WaitTimeout : waitFailure(lastErrno));
      } else {
        e = fillRx(1, deadline);
        if (e == Error::None) {
          size_t n = std::min(rest, rxEnd - rxPos);
          std::memcpy(buf + filled, rx.data() + rxPos, n);
          rxPos += n;
          filled += n;
          continue;
        }
      }
      unread(buf, filled);
      return e;
    }
    *got = want;
    messageLeft -= want;
    if (messageLeft > 0) return Error::MoreData;
    inMessage = false;
    return Error::None;
  }

  // Writes messages (one, for Pipe::write, or several): their headers and
  // bodies go out in gather writes of up to kMaxIov pieces. `*whole` messages
  // left whole, `*part` bytes (header included) of the next one.
  Error writeMany(std::span<const std::span<const uint8_t>> messages, int timeoutMs, size_t *whole, size_t *part) {
    *whole = 0;
    *part = 0;
    if (fd < 0) return Error::InvalidHandle;
    if (disconnected) return Error::PipeNotConnected;
    for (const std::span<const uint8_t> &m : messages)
      if (m.size() > UINT32_MAX) {
        lastErrno = EMSGSIZE;
        return Error::GenFailure;
      }
    // The length words: on the stack for a few messages (a single write is the
    // common case), on the heap for a long batch.
    constexpr size_t kLocalHeaders = 16;
    uint8_t localHeaders[4 * kLocalHeaders];
    std::vector<uint8_t> heapHeaders;
    uint8_t *headers = localHeaders;
    if (messages.size() > kLocalHeaders) {
      heapHeaders.resize(messages.size() * 4);
      headers = heapHeaders.data();
    }
    for (size_t i = 0; i < messages.size(); ++i) putLe32(headers + 4 * i, static_cast<uint32_t>(messages[i].size()));
    constexpr int kMaxIov = 1024;
    struct iovec iov[kMaxIov];
    Deadline deadline(timeoutMs);
    if (Error e = sendHeldRest(deadline); e != Error::None) return e;
    size_t &at = *whole;  // the message being sent
    size_t &off = *part;  // its bytes sent, header included
    while (at < messages.size()) {
      int count = 0;
      for (size_t m = at, o = off; m < messages.size() && count + 2 <= kMaxIov; ++m, o = 0) {
        if (o < 4) iov[count++] = {headers + 4 * m + o, 4 - o};
        const size_t bodySent = o > 4 ? o - 4 : 0;
        if (messages[m].size() > bodySent)
          iov[count++] = {const_cast<uint8_t *>(messages[m].data()) + bodySent, messages[m].size() - bodySent};
      }
      struct msghdr msg{};
      msg.msg_iov = iov;
      msg.msg_iovlen = static_cast<size_t>(count);
      ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
      if (n > 0) {
        size_t left = static_cast<size_t>(n);
        while (left > 0) {
          const size_t rest = 4 + messages[at].size() - off;
          if (left < rest) {
            off += left;
            break;
          }
          left -= rest;
          ++at;
          off = 0;
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return Error::NoData;
      if (n < 0 && errno != EAGAIN) {
        lastErrno = errno;
        return Error::GenFailure;
      }
      int w = waitFd(fd, POLLOUT, deadline);
      if (w < 0) lastErrno = errno;
      if (w < 0 && lastErrno != ECANCELED) return Error::GenFailure;
      // A time-out, or the thread's stop: the message cut so far is held or
      // ends the stream as a time-out does.
      if (w <= 0) {
        if (off > 0 && holdPartial) {
          // The rest of the cut message waits here; the stream stays whole.
          const std::span<const uint8_t> m = messages[at];
          if (off < 4) heldRest.assign(headers + 4 * at + off, headers + 4 * at + 4);
          else heldRest.clear();
          const size_t bodySent = off > 4 ? off - 4 : 0;
          heldRest.insert(heldRest.end(), m.begin() + static_cast<std::ptrdiff_t>(bodySent), m.end());
          heldLeft.store(heldRest.size());
          ++at;
          off = 0;
        } else if (off > 0) {
          ::shutdown(fd, SHUT_RDWR);
          disconnected = true;
        }
        return w < 0 ? Error::OperationAborted : Error::WaitTimeout;
      }
    }
    return Error::None;
  }

  // Sends the held rest of a cut message (holdPartialWrites) within
  // `deadline`. None once none is left. Caller holds writeMutex.
  Error sendHeldRest(const Deadline &deadline) {
    size_t sent = 0;
    Error e = Error::None;
    while (sent < heldRest.size()) {
      ssize_t n = ::send(fd, heldRest.data() + sent, heldRest.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
        e = Error::NoData;
        break;
      }
      if (n < 0 && errno != EAGAIN) {
        lastErrno = errno;
        e = Error::GenFailure;
        break;
      }
      const int w = waitFd(fd, POLLOUT, deadline);
      if (w < 0) {
        lastErrno = errno;
        e = waitFailure(lastErrno);
        break;
      }
      if (w == 0) {
        e = Error::WaitTimeout;
        break;
      }
    }
    heldRest.erase(heldRest.begin(), heldRest.begin() + static_cast<std::ptrdiff_t>(sent));
    heldLeft.store(heldRest.size());
    return e;
  }
};

Pipe::Pipe() = default;
Pipe::Pipe(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Pipe::~Pipe() = default;
Pipe::Pipe(Pipe &&other) noexcept = default;
Pipe &Pipe::operator=(Pipe &&other) noexcept = default;

bool Pipe::valid() const { return impl_ && impl_->fd >= 0; }

const std::string &Pipe::name() const {
  static const std::string kNone;
  return impl_ ? impl_->name : kNone;
}

int Pipe::fd() const { return impl_ ? impl_->fd : -1; }

Error Pipe::read(void *buf, size_t limit, size_t *got, int timeoutMs) {
  size_t dummy;
  if (!got) got = &dummy;
  *got = 0;
  if (!valid()) return Error::InvalidHandle;
  std::lock_guard<std::mutex> lock(impl_->readMutex);
  return impl_->read(static_cast<uint8_t *>(buf), limit, got, timeoutMs);
}

Error Pipe::read(std::vector<uint8_t> *out, size_t limit, int timeoutMs) {
  out->resize(limit);
  size_t got = 0;
  Error e = read(out->data(), limit, &got, timeoutMs);
  out->resize(got);
  return e;
}

Error Pipe::discardRest(int timeoutMs) {
  if (!valid()) return Error::InvalidHandle;
  std::lock_guard<std::mutex> lock(impl_->readMutex);
  Deadline deadline(timeoutMs);
  std::vector<uint8_t> scratch(kRxBuffer * 8);
  while (impl_->inMessage) {
    size_t got = 0;
    Error e = impl_->read(scratch.data(), scratch.size(), &got, deadline.left());
    if (e != Error::None && e != Error::MoreData) return e;
  }
  return Error::None;
}

Error Pipe::write(const void *data, size_t length, int timeoutMs, size_t *written) {
  if (written != nullptr) *written = 0;
  if (!valid()) return Error::InvalidHandle;
  // One message is a batch of one: its whole count is 1 once all of it is out.
  const std::span<const uint8_t> message(static_cast<const uint8_t *>(data), length);
  size_t whole = 0, part = 0;
  Error e = Error::None;
  {
    std::lock_guard<std::mutex> lock(impl_->writeMutex);
    e = impl_->writeMany(std::span(&message, 1), timeoutMs, &whole, &part);
  }
  // The first four bytes on the socket are the length word, not the message.
  if (written != nullptr) *written = whole == 1 ? length : (part > 4 ? part - 4 : 0);
  return e;
}

Error Pipe::writeMany(std::span<const std::span<const uint8_t>> messages, int timeoutMs, size_t *whole,
                      size_t *written) {
  size_t sentWhole = 0, part = 0;
  Error e = Error::InvalidHandle;
  if (valid()) {
    std::lock_guard<std::mutex> lock(impl_->writeMutex);
    e = impl_->writeMany(messages, timeoutMs, &sentWhole, &part);
  }
  if (whole != nullptr) *whole = sentWhole;
  // The first four bytes of a message on the socket are its length word.
  if (written != nullptr) *written = part > 4 ? part - 4 : 0;
  return e;
}

void Pipe::holdPartialWrites(bool on) {
  if (!impl_) return;
  std::lock_guard<std::mutex> lock(impl_->writeMutex);
  impl_->holdPartial = on;
}

long Pipe::queuedBytes() {
  if (!valid()) return -1;
  int queued = 0;
  if (ioctl(impl_->fd, SIOCOUTQ, &queued) != 0) {
    impl_->lastErrno = errno;
    return -1;
  }
  return static_cast<long>(queued) + static_cast<long>(impl_->heldLeft.load());
}

Error Pipe::flush(int timeoutMs) {
  if (!valid()) return Error::InvalidHandle;
  if (impl_->disconnected) return Error::PipeNotConnected;
  Deadline deadline(timeoutMs);
  if (impl_->heldLeft.load() != 0) {
    std::lock_guard<std::mutex> lock(impl_->writeMutex);
    if (Error e = impl_->sendHeldRest(deadline); e != Error::None) return e;
  }
  int pauseUs = 50;
  for (;;) {
    int queued = 0;
    if (ioctl(impl_->fd, SIOCOUTQ, &queued) != 0) {
      impl_->lastErrno = errno;
      return Error::GenFailure;
    }
    if (queued == 0) return Error::None;
    // A peer that shut its end down will never read the rest; one that read
    // it all and closed between the look at the queue and this one did: its
    // close leaves a reset mark only when bytes went unread.
    struct pollfd p{impl_->fd, 0, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)))  // wait-ok: a look, no wait (0 ms)
      return peerReadAll() == Error::None ? Error::None : Error::NoData;
    if (deadline.passed()) return Error::WaitTimeout;
    if (sync::stopped()) return Error::OperationAborted;
    struct timespec ts{0, pauseUs * 1000L};
    nanosleep(&ts, nullptr);  // wait-ok: at most 2 ms, the stop looked at between them
    pauseUs = std::min(pauseUs * 2, 2000);
  }
}

Error Pipe::peerReadAll() {
  if (!valid()) return Error::InvalidHandle;
  if (impl_->lostUnread) return Error::NoData;
  // The queue first: once a closing peer drops our unread bytes the queue
  // reads empty, but the error mark was set before they were dropped.
  int queued = 0;
  if (ioctl(impl_->fd, SIOCOUTQ, &queued) != 0) {
    impl_->lastErrno = errno;
    return Error::GenFailure;
  }
  int pending = 0;
  socklen_t length = sizeof pending;
  if (getsockopt(impl_->fd, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending == ECONNRESET) {
    impl_->lastErrno = ECONNRESET;
    impl_->lostUnread = true;
    return Error::NoData;
  }
  return queued == 0 && impl_->heldLeft.load() == 0 ? Error::None : Error::WaitTimeout;
}

Error Pipe::disconnect() {
  if (!valid()) return Error::InvalidHandle;
  impl_->disconnected = true;
  ::shutdown(impl_->fd, SHUT_RDWR);
  return Error::None;
}

void Pipe::close() { impl_.reset(); }

uid_t Pipe::peerUid() const { return impl_ ? impl_->peer.uid : static_cast<uid_t>(-1); }
gid_t Pipe::peerGid() const { return impl_ ? impl_->peer.gid : static_cast<gid_t>(-1); }
pid_t Pipe::peerPid() const { return impl_ ? impl_->peer.pid : 0; }
int Pipe::lastErrno() const { return impl_ ? impl_->lastErrno.load() : 0; }

namespace {

// One connection attempt. None with `*out` set, or FileNotFound / PipeBusy
// (worth a retry), AccessDenied, GenFailure. The server must be of our own
// uid; for a machine-wide pipe, of the uid that owns the socket's folder,
// which must be root's or ours and closed to others (held: the socket is
// reached through its descriptor, so what was checked is what is reached).
Error tryConnect(const std::string &path, const std::string &bare, const Deadline &deadline, int *err,
                 std::unique_ptr<Pipe::Impl> *out) {
  MachineFolder machine;
  uid_t serverUid = geteuid();
  if (!bare.empty() && bare[0] == '/') {
    const Error opened = machine.open(path);
    if (opened == Error::PathNotFound) return Error::FileNotFound;
    if (opened != Error::None) return opened;
    serverUid = machine.owner;
  }
  const std::string reached = machine.fd >= 0 ? machine.through(machine.name) : path;
  struct sockaddr_un addr;
  if (!fillAddress(reached, &addr)) return Error::InvalidName;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *err = errno;
    return Error::GenFailure;
  }
  int r;
  do {
    // wait-ok: a socket that does not block; a full backlog says EAGAIN
    r = ::connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    int e = errno;
    ::close(fd);
    switch (e) {
      case ENOENT:
        return Error::FileNotFound;
      case ECONNREFUSED: {
        // The socket file is there but nobody listens: either its
        // single instance is connected (busy) or its server died.
        std::string lock = lockPath(bare);
        return !lock.empty() && NameLock::held(lock, machine.fd) ? Error::PipeBusy : Error::FileNotFound;
      }
      case EAGAIN:  // backlog full
        return Error::PipeBusy;
      case EACCES:
      case EPERM:
        return Error::AccessDenied;
      default:
        *err = e;
        return Error::GenFailure;
    }
  }
  auto impl = std::make_unique<Pipe::Impl>();
  impl->fd = fd;
  impl->name = bare;
  if (!peerCredentials(fd, &impl->peer)) {
    *err = errno;
    return Error::GenFailure;
  }
  if (impl->peer.uid != serverUid) {
    tlsRefusal = "the server of " + path + " is user " + std::to_string(impl->peer.uid) + ", not " +
                 (machine.fd >= 0 ? "the owner of " + machine.folder + " (user " : "this program's user (") +
                 std::to_string(serverUid) + ")";
    return Error::AccessDenied;
  }

  // The status word tells whether the server took us. A server whose
  // single instance got connected first drops the queued connection: busy.
  int handshakeMs = deadline.left();
  if (handshakeMs >= 0) handshakeMs = std::max(handshakeMs, kMinHandshakeMs);
  Deadline handshake(handshakeMs);
  uint8_t status[4];
  size_t got = 0;
  while (got < sizeof status) {
    ssize_t n = impl->receive(status + got, sizeof status - got, handshake);
    if (n == -2) {
      *err = impl->lastErrno;
      return Error::GenFailure;
    }
    if (n <= 0) return Error::PipeBusy;
    got += static_cast<size_t>(n);
  }
  uint32_t word = getLeU32(status);
  if (word == kStatusRefused) return Error::AccessDenied;
  if (word != kStatusAccepted) {
    *err = EPROTO;
    return Error::GenFailure;
  }
  *out = std::move(impl);
  return Error::None;
}

}  // namespace

Pipe Pipe::connect(std::string_view name, uint32_t waitMs, Error *error) {
  Error dummy;
  if (!error) error = &dummy;
  tlsErrno = 0;
  tlsRefusal.clear();
  std::string bare;
  std::string path;
  *error = socketPath(name, &path);
  if (*error != Error::None) return Pipe();
  bareName(name, &bare);
  Deadline deadline(waitMs == kWaitForever ? kInfinite : static_cast<int>(std::min<uint32_t>(waitMs, 1u << 30)));
  for (;;) {
    int err = 0;
    std::unique_ptr<Impl> impl;
    Error e = tryConnect(path, bare, deadline, &err, &impl);
    tlsErrno = err;
    if (e == Error::None) {
      *error = e;
      return Pipe(std::move(impl));
    }
    if (e != Error::FileNotFound && e != Error::PipeBusy) {
      *error = e;
      return Pipe();
    }
    int left = deadline.left();
    if (left == 0) {
      *error = waitMs == 0 ? e : Error::SemTimeout;
      return Pipe();
    }
    if (sync::sleepOrStop(static_cast<uint32_t>(left < 0 ? kRetryMs : std::min(left, kRetryMs)))) {
      *error = Error::OperationAborted;
      return Pipe();
    }
  }
}

// ---------------------------------------------------------------------------
// Server

std::string refusedPeerText(std::string_view what, uid_t uid, gid_t gid, pid_t pid) {
  return std::string(what) + ": refused a client of user " + std::to_string(uid) + ", group " + std::to_string(gid) +
         " (process " + std::to_string(pid) + ").";
}

struct Server::Impl {
  int listenFd = -1;
  std::string name;
  std::string socket;
  int socketDir = -1;  // a machine-wide pipe's held folder
  NameLock nameLock;
  ServerOptions options;
  unsigned refused = 0;
  int lastErrno = 0;

  ~Impl() { closeAll(); }

  void closeAll() {
    if (listenFd >= 0) ::close(listenFd);
    listenFd = -1;
    removeSocket(socketDir, socket);
    socket.clear();
    nameLock.release();
  }

  // The server's own user, and members of the allowed group (primary or
  // supplementary).
  bool allowed(int fd, const struct ucred &peer) const {
    if (peer.uid == geteuid()) return true;
    if (options.allowGid < 0) return false;
    if (static_cast<long>(peer.gid) == options.allowGid) return true;
    return peerInGroup(fd, peer, static_cast<gid_t>(options.allowGid));
  }
};

Server::Server() = default;
Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() = default;
Server::Server(Server &&other) noexcept = default;
Server &Server::operator=(Server &&other) noexcept = default;

bool Server::valid() const { return impl_ && impl_->listenFd >= 0; }

const std::string &Server::name() const {
  static const std::string kNone;
  return impl_ ? impl_->name : kNone;
}

unsigned Server::refusedPeers() const { return impl_ ? impl_->refused : 0; }
int Server::lastErrno() const { return impl_ ? impl_->lastErrno : 0; }

void Server::close() { impl_.reset(); }

Server Server::create(std::string_view name, const ServerOptions &options, Error *error) {
  Error dummy;
  if (!error) error = &dummy;
  tlsErrno = 0;
  tlsRefusal.clear();
  std::string path;
  *error = socketPath(name, &path);
  if (*error != Error::None) return Server();
  auto impl = std::make_unique<Impl>();
  bareName(name, &impl->name);
  impl->options = options;
  // A machine-wide pipe's folder is held: the lock, the socket and its
  // access are made from the descriptor.
  MachineFolder machine;
  const bool machineWide = impl->name[0] == '/';
  if (machineWide) {
    *error = machine.open(path);
    if (*error != Error::None) return Server();
  }
  std::string lock = lockPath(impl->name);
  if (lock.empty()) {
    *error = Error::PathNotFound;
    return Server();
  }
  *error = impl->nameLock.acquire(lock, &tlsErrno, machine.fd);
  if (*error == Error::GenFailure && !tlsRefusal.empty()) *error = Error::AccessDenied;
  if (*error != Error::None) return Server();

  // Holding the name: whatever socket file is there belongs to a dead server.
  const std::string bound = machineWide ? machine.through(machine.name) : path;
  if (machineWide)
    ::unlinkat(machine.fd, machine.name.c_str(), 0);
  else
    ::unlink(path.c_str());
  struct sockaddr_un addr;
  if (!fillAddress(bound, &addr)) {
    *error = Error::FilenameTooLong;
    return Server();
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    tlsErrno = errno;
    *error = Error::GenFailure;
    return Server();
  }
  impl->listenFd = fd;
  // walk-ok: through the held folder's descriptor name, or in the runtime folder the walk made its own
  if (::bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) != 0) {
    tlsErrno = errno;
    *error = errno == EACCES ? Error::AccessDenied : Error::GenFailure;
    return Server();
  }
  impl->socket = path;
  if (machineWide) impl->socketDir = ::fcntl(machine.fd, F_DUPFD_CLOEXEC, 0);
  // The socket file's group and mode, set on the file just bound (opened
  // without following a link), not on whatever the name gives.
  bool accessSet = true;
  if (machineWide) {
    const int node = ::openat(machine.fd, machine.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    accessSet = node >= 0 && fstat(node, &st) == 0 && S_ISSOCK(st.st_mode) &&
                (options.socketGid < 0 ||
                 ::fchownat(node, "", static_cast<uid_t>(-1), static_cast<gid_t>(options.socketGid), AT_EMPTY_PATH) == 0) &&
                ::chmod(held::descriptorPath(node).c_str(), options.socketGid >= 0 ? 0660 : 0600) == 0;
    if (node >= 0) ::close(node);
  } else {
    accessSet = (options.socketGid < 0 ||
                 ::chown(path.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(options.socketGid)) == 0) &&
                ::chmod(path.c_str(), options.socketGid >= 0 ? 0660 : 0600) == 0;
  }
  int backlog = options.instances == Instances::One ? 4 : SOMAXCONN;
  if (!accessSet || ::listen(fd, backlog) != 0) {
    tlsErrno = errno;
    *error = Error::GenFailure;
    return Server();
  }
  *error = Error::None;
  return Server(std::move(impl));
}

int Server::sweepDead(std::string_view prefix) {
  std::string bare;
  if (!bareName(prefix, &bare)) return 0;
  const std::string folder = paths::runtimeFolder("pipe");
  if (folder.empty()) return 0;
  DIR *dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (struct dirent *e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, bare.size(), bare) != 0) continue;
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(st.st_mode)) continue;
    const std::string lock = lockPath(name);
    if (lock.empty() || NameLock::held(lock)) continue;
    if (unlinkat(dirfd(dir), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

Error Server::accept(Pipe *out, int timeoutMs, int stopFd) {
  if (!valid()) return Error::InvalidHandle;
  Impl &s = *impl_;
  Deadline deadline(timeoutMs);
  for (;;) {
    struct pollfd p[2] = {{s.listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int r = sync::pollOrStop(p, stopFd >= 0 ? 2 : 1, deadline.left());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      s.lastErrno = errno;
      return waitFailure(s.lastErrno);
    }
    if (stopFd >= 0 && p[1].revents != 0) return Error::OperationAborted;
    if (r == 0) return Error::WaitTimeout;

    // wait-ok: the listening socket does not block (EAGAIN when another took the client)
    int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
      s.lastErrno = errno;
      return Error::GenFailure;
    }
    auto impl = std::make_unique<Pipe::Impl>();
    impl->fd = fd;
    impl->name = s.name;
    uint8_t status[4];
    if (!peerCredentials(fd, &impl->peer) || !s.allowed(fd, impl->peer)) {
      ++s.refused;
      if (s.options.onRefused) {
        // What the server says of it is that user's line: the peer gate
        // bounds it.
        const peer_lines::Scope peer("user " + std::to_string(impl->peer.uid));
        s.options.onRefused(impl->peer.uid, impl->peer.gid, impl->peer.pid);
      }
      putLe32(status, kStatusRefused);
      sendAll(fd, status, sizeof status);
      continue;  // impl closes the connection
    }
    putLe32(status, kStatusAccepted);
    if (!sendAll(fd, status, sizeof status)) continue;  // the client gave up waiting

    if (s.options.instances == Instances::One) {
      // The instance becomes the connected pipe; closing the listening socket
      // turns away clients still queued on it (they see the name busy).
      ::close(s.listenFd);
      s.listenFd = -1;
      impl->ownedSocket = std::move(s.socket);
      impl->ownedSocketDir = std::exchange(s.socketDir, -1);
      s.socket.clear();
      impl->nameLock = std::move(s.nameLock);
    }
    *out = Pipe(std::move(impl));
    return Error::None;
  }
}

}  // namespace platform::pipe
