#include "service/web_pipe_server.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <list>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/targets.h"
#include "platform/paths.h"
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

  struct Client {
    pipe::Pipe pipe;
    std::thread thread;
    bool done = false;
  };
  mutable std::mutex mu;
  std::list<Client> clients;
  bool stopping = false;

  void Log(int level, const std::string &text) const {
    if (log)
      log(level, text);
    else
      CTargets::ClientLog(level, "%s", text.c_str());
  }

  // Joins the threads of clients that have gone.
  void Reap() {
    std::list<Client> gone;
    {
      std::lock_guard<std::mutex> lock(mu);
      for (auto it = clients.begin(); it != clients.end();) {
        auto next = std::next(it);
        if (it->done) gone.splice(gone.end(), clients, it);
        it = next;
      }
    }
    for (Client &c : gone)
      if (c.thread.joinable()) c.thread.join();
  }

  // WebPipeInstance: requests and replies in turn until the client goes.
  void Instance(Client &client) {
    pipe::Pipe &p = client.pipe;
    std::vector<uint8_t> request(kWebRequestMax);
    WebReply reply;
    for (;;) {
      size_t got = 0;
      pipe::Error e = p.read(request.data(), request.size(), &got);
      if (e != pipe::Error::None) {
        Log(LogError, "Closing Web listerning pipe, Error " + std::to_string(pipe::number(e)));
        break;
      }
      // An empty message is not answered: the reply that follows belongs
      // to the next request.
      if (got == 0) continue;
      reply.Clear();
      dispatch(request.data(), got, reply);
      e = p.write(reply.Bytes().data(), reply.Size());
      if (e != pipe::Error::None) {
        Log(LogError, "Closing Web listerning pipe, Error " + std::to_string(pipe::number(e)));
        break;
      }
    }
    p.flush(1000);
    p.disconnect();
    Log(LogInfo, "Web Server pipe Thread Instance is exiting.");
    std::lock_guard<std::mutex> lock(mu);
    client.done = true;
  }

  void Run() {
    for (;;) {
      Reap();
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
        Log(LogError, text);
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
      try {
        c.thread = std::thread([this, &c] { Instance(c); });
      } catch (const std::system_error &err) {
        Log(LogError, "Web Server Pipe: thread failed to create thread, Error: " + std::to_string(err.code().value()));
        clients.pop_back();
      }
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

  // The socket's folder: created when missing. Only a folder made here, or
  // the default one, is given the web group: a folder that an administrator
  // named is left as it is (it may be a shared one such as /run).
  std::string folder = path.substr(0, path.rfind('/'));
  if (folder.empty()) folder = "/";
  struct stat st{};
  const bool existed = ::stat(folder.c_str(), &st) == 0;
  platform::paths::ensureFolder(folder, gid >= 0 ? 0750 : 0700);
  const bool ours = !existed || folder == platform::paths::join(platform::paths::machineConfigFolder(), "web");
  if (gid >= 0 && ours && ::stat(folder.c_str(), &st) == 0 && st.st_uid == geteuid()) {
    if (::chown(folder.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(gid)) != 0 ||
        ::chmod(folder.c_str(), 0750) != 0)
      s.Log(LogError, "Web Server Pipe: the pipe's folder could not be given the web group, errno " +
                          std::to_string(errno) + ".");
  }

  pipe::ServerOptions options;
  options.instances = pipe::Instances::Unlimited;
  options.allowGid = gid;
  options.socketGid = gid;
  options.onRefused = [impl = impl_.get()](uid_t uid, gid_t g, pid_t pid) {
    impl->Log(LogError, pipe::refusedPeerText("Web Server Pipe", uid, g, pid));
  };
  pipe::Error e = pipe::Error::None;
  s.server = pipe::Server::create(path, options, &e);
  if (!s.server.valid() && e == pipe::Error::FilenameTooLong) {
    s.Log(LogError, "Web Server Pipe failed to Open: the pipe path " + path + " is " + std::to_string(path.size()) +
                        " bytes, too long for a socket path (at most " + std::to_string(pipe::kMaxSocketPath) +
                        "); set PipePath to a shorter path.");
    return false;
  }
  if (!s.server.valid()) {
    char text[96];
    std::snprintf(text, sizeof text, "Web Server Pipe failed to Open, INVALID_HANDLE_VALUE, LastError 0x%x.",
                  pipe::number(e));
    s.Log(LogError, text);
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
  s.stop.set();
  s.thread.join();
  std::list<Impl::Client> all;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    all.swap(s.clients);
  }
  for (Impl::Client &c : all) {
    c.pipe.disconnect();
    if (c.thread.joinable()) c.thread.join();
  }
}

const std::string &WebPipeServer::Path() const { return impl_->path; }

int WebPipeServer::Clients() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  int n = 0;
  for (const Impl::Client &c : impl_->clients) n += c.done ? 0 : 1;
  return n;
}

}  // namespace ktservice
