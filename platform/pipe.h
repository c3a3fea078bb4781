// Named pipes in message mode.
//
// Stands in for the Windows message-mode named pipes the system's processes
// talk over. How it differs from Windows:
//
// - A pipe name "\\.\pipe\NAME" (or plain NAME) is a Unix-domain stream
//   socket at runtimeFolder("pipe") + "/" + NAME. The folder is private to the
//   user (0700) and sockets are made 0600. Names are compared as file names:
//   case matters. A name holding '/' or NUL, ".", "..", a remote form
//   ("\\host\pipe\x") or one whose socket path exceeds 107 bytes is refused
//   (Error::InvalidName / Error::FilenameTooLong) instead of being truncated.
// - A name that begins with '/' is a machine-wide pipe: the absolute socket
//   path itself (no "." or ".." component), for pipes that peers of other
//   users reach. Its folder is the caller's to create with the access it
//   wants; the server's lock lies beside the socket ("<path>.lock"). Both
//   ends open the folder by the folder walk (platform/held_folder.h) as one
//   of the program's own: root's or this user's, written by nobody else, no
//   link, every folder on the way root's or this user's (sticky ones passed
//   through); otherwise they refuse it (Error::AccessDenied, lastRefusal()
//   says why). The lock file and the socket are made, reached and removed
//   through the held descriptor ("/proc/self/fd/N/<name>"), so no other user
//   can swap what either end uses; a link or a foreign file in the lock's
//   place is refused. Its clients accept only a server of the uid that owns
//   the socket's folder.
// - Both ends check each other: a server refuses a peer whose uid differs from
//   its own effective uid (unless the peer is in the group the server allows),
//   and a client refuses a server of another uid (Error::AccessDenied). Windows
//   would give these pipes a null access list.
// - Each message travels as a 32-bit little-endian length and its bytes, so
//   boundaries, zero-length messages and messages of any size are kept.
// - Instances: Instances::One gives at most one instance of the name. While
//   it waits for a client the name accepts one; once connected (and until the
//   connected pipe is closed) the name is "busy" (Error::PipeBusy) for further
//   clients. While the instance exists, waiting or connected, a second
//   Server::create of the name is refused, even in the same process. Instances::Unlimited is one listening socket; each accepted
//   connection is an instance and the name stays open while the Server lives
//   (a second Server::create of the name is refused meanwhile).
//   A live server's name is marked by a lock in runtimeFolder("pipe-lock"); a
//   socket file without a live holder (its server died) is taken over.
// - Connecting exchanges one status word with the server, so a client is
//   "connected" only after the server has accepted and checked it (Windows
//   lets CreateFile succeed before ConnectNamedPipe). A client that connects
//   while the server is not in accept() waits for it, bounded by its wait.
//
// Errors are the Windows numbers, with texts from our own table (toString);
// the errno behind a failure is kept in Pipe::lastErrno, Server::lastErrno
// and lastSystemErrno.
// Nothing here logs: callers log with the operation and the pipe's name.
// Time-outs are real time (poll), not the injectable clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform::pipe {

// Windows error numbers as the callers see them (GetLastError values).
enum class Error : uint32_t {
  None = 0,
  FileNotFound = 2,          // no pipe of that name (or a dead server's leftover)
  PathNotFound = 3,          // the runtime folder cannot be created
  AccessDenied = 5,          // peer of another user; folder not reachable
  InvalidHandle = 6,         // operation on a closed or invalid pipe
  GenFailure = 31,           // any other system failure (see lastErrno)
  BrokenPipe = 109,          // read: the peer closed its end
  SemTimeout = 121,          // connect: the wait ran out while busy or absent
  InvalidName = 123,         // malformed pipe name
  FilenameTooLong = 206,     // socket path longer than 107 bytes
  PipeBusy = 231,            // all instances busy / name taken by a live server
  NoData = 232,              // write: the peer closed its end
  PipeNotConnected = 233,    // used after disconnect()
  MoreData = 234,            // read: the message is longer than the limit
  WaitTimeout = 258,         // read, write, flush or accept time-out
  OperationAborted = 995,    // accept woken by the stop descriptor
};

// The text of an error ("All pipe instances are busy." for 231), from our
// own table, never strerror; "Unknown error." for a number not in it.
const char *toString(Error e);
// The same for a bare number: "Unknown error %u." for one not in the table.
std::string errorText(uint32_t code);
// The Windows error number.
constexpr uint32_t number(Error e) { return static_cast<uint32_t>(e); }

// Time-out without limit (read, write, flush, accept).
constexpr int kInfinite = -1;
// Wait without limit for Pipe::connect (as NMPWAIT_WAIT_FOREVER).
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// Longest socket path (sockaddr_un.sun_path less its terminating NUL).
constexpr size_t kMaxSocketPath = 107;

// The bare name of a pipe: "\\.\pipe\NAME" (prefix matched without regard to
// case) or "NAME" give "NAME". Returns false for an invalid name (see above).
bool bareName(std::string_view name, std::string *out);

// errno behind the last failure of Pipe::connect or Server::create in the
// calling thread (0 when the failure had none).
int lastSystemErrno();
// Why the last Pipe::connect or Server::create in the calling thread refused
// a machine-wide pipe's folder, lock file or server ("<folder> belongs to
// user N, ...", "<path>.lock is a link", "the server of <path> is user N,
// not the owner of <folder> (user M)"); "" when it did not.
std::string lastRefusal();

// The socket path of a pipe name. Returns None, InvalidName, PathNotFound or
// FilenameTooLong; `*path` is set only on None.
Error socketPath(std::string_view name, std::string *path);

// One connected end of a pipe: a client's, or a server instance's once a
// client is connected. Move-only; valid() while it holds a connection.
//
// Threads: one thread may read while another writes. Writes from several
// threads are serialised, so whole messages never interleave. disconnect()
// may be called from any thread to wake a blocked reader; close() and
// destruction only when no other thread uses the pipe.
class Pipe {
 public:
  Pipe();
  ~Pipe();
  Pipe(Pipe &&other) noexcept;
  Pipe &operator=(Pipe &&other) noexcept;
  Pipe(const Pipe &) = delete;
  Pipe &operator=(const Pipe &) = delete;

  // Connects to the pipe `name` like CreateFile after WaitNamedPipe: while the
  // name is busy or absent it retries until `waitMs` have passed (0: one
  // attempt; kWaitForever: no limit). Returns an invalid Pipe and sets `*error` on failure:
  // FileNotFound (absent, waitMs 0), PipeBusy (busy, waitMs 0), SemTimeout (the
  // wait ran out), AccessDenied, InvalidName, FilenameTooLong, PathNotFound.
  // Blocks up to waitMs (at least about a second when a server has the
  // connection queued but is slow to accept it).
  static Pipe connect(std::string_view name, uint32_t waitMs, Error *error = nullptr);

  bool valid() const;
  const std::string &name() const;  // the bare name
  int fd() const;                   // for poll(); -1 when invalid

  // Reads the next message (or the rest of one that did not fit last time)
  // into `buf`, at most `limit` bytes; `*got` receives the count.
  // None: the message is complete. MoreData: the message is longer; `limit`
  // bytes were given, the next read goes on with the rest (or discardRest()
  // drops it). BrokenPipe: the peer closed (also when it closed mid-message).
  // WaitTimeout: nothing more arrived within `timeoutMs`; a half-received
  // message is kept and the next read goes on with it.
  // InvalidHandle, PipeNotConnected, GenFailure otherwise.
  Error read(void *buf, size_t limit, size_t *got, int timeoutMs = kInfinite);
  // The same into a vector (resized to what was read).
  Error read(std::vector<uint8_t> *out, size_t limit, int timeoutMs = kInfinite);
  // Drops what remains of a message that returned MoreData.
  Error discardRest(int timeoutMs = kInfinite);

  // Writes one whole message. None, or NoData (the peer closed its end),
  // WaitTimeout, InvalidHandle, PipeNotConnected, GenFailure. When the
  // time-out strikes after part of the message left, the connection is shut
  // down (a half message would corrupt the stream) and WaitTimeout returned.
  // `*written` (when given) receives how many of the message's bytes left:
  // `length` on None, fewer on a failure.
  Error write(const void *data, size_t length, int timeoutMs = kInfinite, size_t *written = nullptr);

  // Writes several whole messages in their order, the same bytes as one
  // write() each, but in one gather write where the socket has room for
  // them (a system call and a hold of the write lock for many messages
  // instead of one each). The peer reads them one by one. The errors are
  // write()'s, the time-out counting for all; `*whole` (when given)
  // receives how many messages left whole, and `*written` how many bytes of
  // the next one left before a failure.
  Error writeMany(std::span<const std::span<const uint8_t>> messages, int timeoutMs = kInfinite,
                  size_t *whole = nullptr, size_t *written = nullptr);

  // Waits until the peer has read everything written so far, up to
  // `timeoutMs`. Best effort: Linux reports the bytes still queued in the
  // socket (SIOCOUTQ); bytes the peer has taken into its own buffers count as
  // read. None, WaitTimeout, NoData (the peer shut its end down with data
  // unread), PipeNotConnected, InvalidHandle, GenFailure. Polls the queue
  // (up to 2 ms apart).
  Error flush(int timeoutMs = kInfinite);

  // A write whose time-out strikes after part of a message left keeps the
  // message's rest in the pipe instead of shutting the connection down: the
  // rest goes out first at the next write (or flush), so the stream stays
  // whole, and the message counts as written (`*whole`, `*written`) while
  // the call still returns WaitTimeout. For a client that must not wait on
  // a peer that stopped reading (the log writer's clients). Off by default.
  void holdPartialWrites(bool on);
  // Bytes of ours the peer has not yet read: those in its queue (SIOCOUTQ,
  // which counts the kernel's own bookkeeping too) and a held rest; -1 on
  // an invalid pipe or a failure. For telling whether the peer reads on.
  long queuedBytes();

  // Whether the peer has read everything written so far, without waiting.
  // None: it has (also when it closed its end since, having read it all).
  // WaitTimeout: some bytes still wait in its queue. NoData: the peer closed
  // its end with bytes of ours unread; they are lost, and the answer stays
  // NoData for this connection. InvalidHandle, GenFailure otherwise.
  // On Windows a pipe's writer cannot tell this; here the kernel marks our
  // socket (ECONNRESET pending) when the peer's socket is released with
  // data in its queue, before that data is dropped.
  Error peerReadAll();

  // Ends the connection (DisconnectNamedPipe): the peer's reads give
  // BrokenPipe, its writes NoData; ours give PipeNotConnected. A server
  // instance of an Instances::One name keeps the name (busy) until close().
  // Safe from any thread; wakes a thread blocked in read().
  Error disconnect();

  // Closes the pipe and, for an Instances::One instance, frees the name.
  void close();

  // Credentials of the peer, taken when the connection was made.
  uid_t peerUid() const;
  gid_t peerGid() const;
  pid_t peerPid() const;
  // The peer as the peer-line gate names it (platform/peer_lines.h):
  // "user U", so all the processes of one user share its count.
  std::string peerName() const;

  // errno of the last failure that had one (0 otherwise).
  int lastErrno() const;

  struct Impl;

 private:
  explicit Pipe(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  friend class Server;
};

enum class Instances { One, Unlimited };

struct ServerOptions {
  ServerOptions(Instances i = Instances::Unlimited, long allowGroup = -1) : instances(i), allowGid(allowGroup) {}
  Instances instances = Instances::Unlimited;
  // Besides peers of the server's own uid, accept peers whose primary group
  // (SO_PEERCRED gid) is this one. -1: none.
  long allowGid = -1;
  // The socket file's group (it is then made 0660, else 0600). -1: the
  // server's own group.
  long socketGid = -1;
  // Told of every refused peer (on the accepting thread), so the caller can
  // log it: the call runs under a peer-line scope of that peer's user
  // (platform/peer_lines.h), so what it logs is bounded by the peer gate.
  std::function<void(uid_t uid, gid_t gid, pid_t pid)> onRefused;
};

// The line a server logs for a refused peer: "`what`: refused a client of
// user U, group G (process P)."
std::string refusedPeerText(std::string_view what, uid_t uid, gid_t gid, pid_t pid);

// The server side of a pipe name. Move-only; valid() while it can accept.
// One thread accepts; close() and destruction only when it does not.
class Server {
 public:
  Server();
  ~Server();
  Server(Server &&other) noexcept;
  Server &operator=(Server &&other) noexcept;
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;

  // Creates the name's instance (CreateNamedPipe). Returns an invalid Server
  // and sets `*error` on failure: PipeBusy when a live server (or a connected
  // Instances::One pipe) holds the name, InvalidName, FilenameTooLong,
  // PathNotFound, GenFailure. Does not block.
  static Server create(std::string_view name, const ServerOptions &options, Error *error = nullptr);

  // Removes the socket files of pipes whose names start with `prefix` and
  // whose server is gone (killed before it could remove them): their name is
  // held by no live server. The number removed.
  static int sweepDead(std::string_view prefix);

  bool valid() const;
  const std::string &name() const;

  // Waits for a client (ConnectNamedPipe), up to `timeoutMs`, or until
  // `stopFd` (any pollable descriptor, -1 for none) turns readable; the stop
  // descriptor is not read. On None `*out` holds the connected pipe. A peer
  // of another user is refused, counted in refusedPeers(), and the wait goes
  // on. With Instances::One the server hands its instance to `*out` and is
  // then no longer valid: make a new one (after that pipe is closed) for the
  // next client. Returns None, WaitTimeout, OperationAborted, InvalidHandle or
  // GenFailure.
  Error accept(Pipe *out, int timeoutMs = kInfinite, int stopFd = -1);

  // Closes the instance (an Instances::Unlimited server's accepted pipes stay
  // connected) and frees the name.
  void close();

  unsigned refusedPeers() const;
  int lastErrno() const;

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::pipe
