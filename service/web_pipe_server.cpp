#include "service/web_pipe_server.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <list>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/targets.h"
#include "platform/held_folder.h"
#include "platform/paths.h"
#include "platform/peer_lines.h"
#include "platform/pipe.h"
#include "platform/registry.h"
#include "platform/sync.h"

namespace ktservice {

namespace pipe = platform::pipe;
namespace reg = platform::registry;

namespace {

constexpr const char *kServiceKey = "SOFTWARE\\Keltrane\\KeltraneService\\";
constexpr size_t kPipePathMax = 260;

// A text value of the machine hive's service key, "" when missing or longer
// than `max` bytes.
std::string readMachineText(const char *name, size_t max) {
  reg::Key key;
  if (reg::openKey(reg::Hive::Machine, kServiceKey, key) != reg::Status::Success) return "";
  std::vector<char> buf(max + 1, 0);
  uint32_t size = static_cast<uint32_t>(max);
  uint32_t type = 0;
  if (key.queryValue(name, &type, buf.data(), &size) != reg::Status::Success) return "";
  return std::string(buf.data(), strnlen(buf.data(), size));
}

// Opens `folder` by the folder walk (platform/held_folder.h), its last
// `own` names the program's own (root's or this user's, written by nobody
// else, no link), making it and the folders missing above it (`mode`) from
// their held parents first. -1 with `why` (errno set); `made` tells that
// this call made `folder`.
int openMadeFolder(const std::string &folder, unsigned own, unsigned mode, bool &made, std::string &why) {
  made = false;
  const int fd = platform::held::openFolder(folder, own, why);
  if (fd >= 0 || errno != ENOENT || folder == "/" || platform::paths::inRemovedRoot(folder)) return fd;
  const size_t cut = folder.rfind('/');
  const std::string parent = cut == 0 ? "/" : folder.substr(0, cut);
  bool parentMade = false;
  const int up = openMadeFolder(parent, own > 0 ? own - 1 : 0, mode, parentMade, why);
  if (up < 0) return -1;
  const int madeHere = ::mkdirat(up, folder.substr(cut + 1).c_str(), mode);  // walk-ok: in the parent the walk holds
  const int error = errno;
  ::close(up);
  if (madeHere != 0 && error != EEXIST) {
    why = folder + " cannot be made (errno " + std::to_string(error) + ")";
    errno = error;
    return -1;
  }
  made = madeHere == 0;
  return platform::held::openFolder(folder, own, why);
}

// What to do about a refused folder of the pipe (`error`: the walk's errno).
std::string folderAdvice(int error, uid_t user) {
  const std::string owners = "root or the service's user (" + std::to_string(user) + ")";
  if (error == ELOOP)
    return "give PipePath the folder's real path, without a link, or a socket in the machine folder's web/";
  if (error == EACCES)
    return "make that folder " + owners + "'s and closed to others (chown, chmod go-w), or give PipePath a "
           "socket in a folder that only " + owners + " owns and can write (by default the machine folder's web/)";
  return "give PipePath a socket in a folder that only " + owners +
         " owns and can write (by default the machine folder's web/)";
}

}  // namespace

std::string ReadWebPipePath() { return WebPipePathFor(readMachineText("PipePath", kPipePathMax)); }

long ReadWebGroup(bool *unknown) {
  if (unknown) *unknown = false;
  std::string name = readMachineText("WebGroup", 256);
  if (name.empty()) return -1;
  if (name.find_first_not_of("0123456789") == std::string::npos && name.size() < 10) return std::stol(name);
  std::vector<char> buf(16384);
  struct group g{}, *found = nullptr;
  if (getgrnam_r(name.c_str(), &g, buf.data(), buf.size(), &found) == 0 && found != nullptr)
    return static_cast<long>(found->gr_gid);
  if (unknown) *unknown = true;
  return -1;
}

struct WebPipeServer::Impl {
  WebDispatchFn dispatch;
  WebLogFn log;
  std::string path;
  pipe::Server server;
  platform::sync::Event stop;
  std::thread thread;
  size_t maxClients = kWebPipeMaxClients;

  struct Client {
    pipe::Pipe pipe;
    std::thread thread;
    bool busy = false;          // answering a request (not waiting for one)
    bool ending = false;        // ended past the cap; its thread is on its way out
    uint64_t waitingSince = 0;  // order of its last wait for a request
  };
  mutable std::mutex mu;
  std::condition_variable ended;  // a client's thread has ended
  std::list<Client> clients;
  uint64_t waits = 0;
  bool stopping = false;

  // Every line goes through the peer gate (platform/peer_lines.h): on a
  // client's thread, its user's burst an interval, then one count.
  void Log(int level, const char *, const std::string &text) const {
    if (log) {
      const platform::peer_lines::Flush later = [log = log, level](const std::string &held) { log(level, held); };
      if (platform::peer_lines::admitLine(level == LogError || level == LogWarning, text, later)) log(level, text);
    } else {
      CTargets::ClientLog(level, "%s", text.c_str());
    }
  }
  void Log(int level, const char *text) const { Log(level, text, text); }

  // Past the cap, the client that has waited longest for a request is ended
  // (its thread sees the end and frees it); when every client is busy with a
  // request, `newest` is. Caller holds mu.
  void boundClientsLocked(Client &newest) {
    size_t live = 0;
    for (const Client &c : clients) live += c.ending ? 0 : 1;
    if (live <= maxClients) return;
    Client *oldest = nullptr;
    for (Client &c : clients)
      if (&c != &newest && !c.busy && !c.ending && (oldest == nullptr || c.waitingSince < oldest->waitingSince))
        oldest = &c;
    Log(LogWarning, kWebPipeFullText, kWebPipeFullText + std::string(" (") + std::to_string(maxClients) + ")");
    Client &ended = oldest != nullptr ? *oldest : newest;
    ended.ending = true;
    ended.pipe.disconnect();
  }

  // A client's thread at its end: its entry (and connection) is freed now,
  // not at the next accept. The thread detaches itself.
  void endClient(Client &client) {
    std::lock_guard<std::mutex> lock(mu);
    client.thread.detach();
    for (auto it = clients.begin(); it != clients.end(); ++it)
      if (&*it == &client) {
        clients.erase(it);
        break;
      }
    ended.notify_all();
  }

  // WebPipeInstance: requests and replies in turn until the client goes.
  void Instance(Client &client) {
    pipe::Pipe &p = client.pipe;
    const platform::peer_lines::Scope peer(p.peerName());
    std::vector<uint8_t> request(kWebRequestMax);
    WebReply reply;
    for (;;) {
      size_t got = 0;
      {
        std::lock_guard<std::mutex> lock(mu);
        client.busy = false;
        client.waitingSince = ++waits;
      }
      pipe::Error e = p.read(request.data(), request.size(), &got);
      if (e != pipe::Error::None) {
        // A client that closes its end is done, not failed: that is said
        // for debugging only. Any other end is an error.
        Log(e == pipe::Error::BrokenPipe ? LogDebug : LogError, "Closing Web listerning pipe, Error %d",
            "Closing Web listerning pipe, Error " + std::to_string(pipe::number(e)));
        break;
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        client.busy = true;
      }
      // An empty message is not answered: the reply that follows belongs
      // to the next request.
      if (got == 0) continue;
      reply.Clear();
      dispatch(request.data(), got, reply);
      e = p.write(reply.Bytes().data(), reply.Size());
      if (e != pipe::Error::None) {
        Log(e == pipe::Error::NoData ? LogDebug : LogError, "Closing Web listerning pipe, Error %d",
            "Closing Web listerning pipe, Error " + std::to_string(pipe::number(e)));
        break;
      }
    }
    p.flush(1000);
    p.disconnect();
    Log(LogInfo, "Web Server pipe Thread Instance is exiting.");
    endClient(client);
  }

  void Run() {
    for (;;) {
      {
        // Clients ended past the cap leave before more are taken, so the
        // threads stay below twice the cap.
        std::unique_lock<std::mutex> lock(mu);
        // wait-ok: the web pipe's server threads, never an aquirer's
        ended.wait(lock, [this] {
          size_t ending = 0;
          for (const Client &c : clients) ending += c.ending ? 1 : 0;
          return stopping || ending < maxClients;
        });
      }
      pipe::Pipe connected;
      pipe::Error e = server.accept(&connected, pipe::kInfinite, stop.fd());
      if (e == pipe::Error::OperationAborted) {
        Log(LogDebug, "Web Server Pipe: Received close signal.");
        break;
      }
      if (e != pipe::Error::None) {
        char text[96];
        std::snprintf(text, sizeof text, "Web Server Pipe failed to Open, INVALID_HANDLE_VALUE, LastError 0x%x.",
                      pipe::number(e));
        Log(LogError, "Web Server Pipe failed to Open, INVALID_HANDLE_VALUE, LastError 0x%x.", text);
        break;
      }
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) {
        // Stopped while this client was being accepted: it is dropped.
        Log(LogDebug, "Web Server Pipe: Received close signal.");
        break;
      }
      clients.emplace_back();
      Client &c = clients.back();
      c.pipe = std::move(connected);
      c.busy = true;
      // What is said of this client on the accepting thread is its user's
      // doing too.
      const platform::peer_lines::Scope peer(c.pipe.peerName());
      try {
        c.thread = std::thread([this, &c] { Instance(c); });
      } catch (const std::system_error &err) {
        Log(LogError, "Web Server Pipe: thread failed to create thread, Error: %d",
            "Web Server Pipe: thread failed to create thread, Error: " + std::to_string(err.code().value()));
        clients.pop_back();
        continue;
      }
      boundClientsLocked(c);
    }
    server.close();
    Log(LogInfo, "Web Server Pipe is exiting.");
  }
};

WebPipeServer::WebPipeServer(WebDispatchFn dispatch, WebLogFn log) : impl_(std::make_unique<Impl>()) {
  impl_->dispatch = std::move(dispatch);
  impl_->log = std::move(log);
}

WebPipeServer::~WebPipeServer() { StopWebPipeServer(); }

void WebPipeServer::StartWebPipeServer(int32_t) { Start(ReadWebPipePath()); }

bool WebPipeServer::Start(const std::string &path) {
  Impl &s = *impl_;
  if (s.thread.joinable()) return false;
  s.path = path;
  bool unknownGroup = false;
  long gid = ReadWebGroup(&unknownGroup);
  if (unknownGroup) s.Log(LogError, "Web Server Pipe: the web group is not a group of this computer, only this user may connect.");

  // The socket's folder: created when missing, and opened by the folder
  // walk as the service's own: root's or this user's, written by nobody
  // else, no link, every folder on the way closed to others (or sticky), so
  // that no other user can move the socket or put one in its place. Only a
  // folder made here, or the default one, is given the web group: a folder
  // that an administrator named is left as it is (it may be a shared one
  // such as /run).
  std::string folder = path.substr(0, path.rfind('/'));
  if (folder.empty()) folder = "/";
  bool made = false;
  std::string why;
  const int dir = openMadeFolder(folder, 1, gid >= 0 ? 0750 : 0700, made, why);
  if (dir < 0) {
    const int error = errno;
    s.Log(LogError, "Web Server Pipe failed to Open, INVALID_HANDLE_VALUE, LastError 0x%x.",
          "Web Server Pipe failed to Open, INVALID_HANDLE_VALUE, LastError 0x" +
              std::string(error == ENOENT ? "3" : "5") + ". The pipe's folder is refused: " + why + "; " +
              folderAdvice(error, geteuid()) + ".");
    return false;
  }
  const bool ours = made || folder == platform::paths::join(platform::paths::machineConfigFolder(), "web");
  struct stat st{};
  if (gid >= 0 && ours && fstat(dir, &st) == 0 && st.st_uid == geteuid() &&
      (st.st_gid != static_cast<gid_t>(gid) || (st.st_mode & 07777) != 0750)) {
    // Set on the folder held, not on whatever its name gives now.
    if (::fchownat(dir, "", static_cast<uid_t>(-1), static_cast<gid_t>(gid), AT_EMPTY_PATH) != 0 ||
        ::chmod(platform::held::descriptorPath(dir).c_str(), 0750) != 0)
      s.Log(LogError, "Web Server Pipe: the pipe's folder could not be given the web group",
            "Web Server Pipe: the pipe's folder could not be given the web group, errno " + std::to_string(errno) + ".");
  }
  ::close(dir);

  pipe::ServerOptions options;
  options.instances = pipe::Instances::Unlimited;
  options.allowGid = gid;
  options.socketGid = gid;
  options.onRefused = [impl = impl_.get()](uid_t uid, gid_t g, pid_t pid) {
    // Said on the listener's thread of a peer it refused: that user's lines.
    const platform::peer_lines::Scope peer("user " + std::to_string(uid));
    impl->Log(LogError, "Web Server Pipe: refused a client", pipe::refusedPeerText("Web Server Pipe", uid, g, pid));
  };
  pipe::Error e = pipe::Error::None;
  s.server = pipe::Server::create(path, options, &e);
  if (!s.server.valid() && e == pipe::Error::FilenameTooLong) {
    s.Log(LogError, "Web Server Pipe failed to Open: the pipe path", "Web Server Pipe failed to Open: the pipe path " + path + " is " + std::to_string(path.size()) +
                        " bytes, too long for a socket path (at most " + std::to_string(pipe::kMaxSocketPath) +
                        "); set PipePath to a shorter path.");
    return false;
  }
  if (!s.server.valid()) {
    char text[96];
    std::snprintf(text, sizeof text, "Web Server Pipe failed to Open, INVALID_HANDLE_VALUE, LastError 0x%x.",
                  pipe::number(e));
    // The reason and what to do follow the error number.
    std::string said = text;
    const std::string refusal = pipe::lastRefusal();
    if (refusal.rfind(path + ".lock", 0) == 0)
      said += " The pipe's lock file is refused: " + refusal + "; only the service makes it there: remove it (rm " +
              path + ".lock) and start the service again.";
    else if (!refusal.empty())
      said += " The pipe's folder is refused: " + refusal + "; " + folderAdvice(pipe::lastSystemErrno(), geteuid()) + ".";
    else if (pipe::lastSystemErrno() != 0)
      said += " Making " + path + " failed (errno " + std::to_string(pipe::lastSystemErrno()) +
              "): check that nothing else is at that path, or give PipePath another socket path.";
    s.Log(LogError, "Web Server Pipe failed to Open, INVALID_HANDLE_VALUE, LastError 0x%x.", said);
    return false;
  }
  s.stop = platform::sync::Event::create(platform::sync::Event::Reset::manual);
  s.stopping = false;
  s.thread = std::thread([&s] { s.Run(); });
  return true;
}

void WebPipeServer::StopWebPipeServer() {
  Impl &s = *impl_;
  if (!s.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.stopping = true;
    for (Impl::Client &c : s.clients) c.pipe.disconnect();
  }
  s.ended.notify_all();
  s.stop.set();
  // wait-ok: the web pipe's server threads, never an aquirer's
  s.thread.join();
  // Every client's thread frees its entry as it ends.
  std::unique_lock<std::mutex> lock(s.mu);
  for (Impl::Client &c : s.clients) c.pipe.disconnect();
  // wait-ok: the web pipe's server threads, never an aquirer's
  s.ended.wait(lock, [&s] { return s.clients.empty(); });
}

void WebPipeServer::SetMaxClientsForTesting(size_t max) { impl_->maxClients = max; }

const std::string &WebPipeServer::Path() const { return impl_->path; }

int WebPipeServer::Clients() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  int n = 0;
  for (const Impl::Client &c : impl_->clients) n += c.ending ? 0 : 1;
  return n;
}

}  // namespace ktservice
