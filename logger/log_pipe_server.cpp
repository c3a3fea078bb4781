#include "logger/log_pipe_server.h"

#include "logger/daily_log.h"
#include "platform/clock.h"
#include "platform/peer_lines.h"
#include "platform/pipe.h"
#include "platform/sync.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace logger {

namespace pipe = platform::pipe;

struct LogPipeServer::Reader {
  pipe::Pipe pipe;
  std::thread thread;
  std::atomic<bool> done{false};
};

// Where the refusals of peers go: the store while the server runs. The
// peer gate may say a count after the server has gone: then nowhere.
struct RefusalSink {
  std::mutex lock;
  LogStore *store = nullptr;
  void write(const std::string &text) {
    const std::string message = std::string(1, static_cast<char>(kLogLine)) +
                                ktlog::FormatDailyLogLine(ktlog::kLevelError, ktlog::kSourceClient,
                                                          platform::clock::wallTime(), text);
    std::string line;
    std::lock_guard<std::mutex> guard(lock);
    if (store != nullptr && LogStore::CollectLine(line, message.data(), message.size())) store->Write(line);
  }
};

struct LogPipeServer::State {
  std::shared_ptr<RefusalSink> refusals = std::make_shared<RefusalSink>();
  pipe::Server server;
  platform::sync::Event stop;
  std::mutex readersLock;
  std::list<Reader> readers;
  bool stopped = false;
};

std::string LoggerPipeName(const std::string &userName) { return "\\\\.\\pipe\\KeltraneLogger" + userName; }

LogPipeServer::LogPipeServer(LogStore &store) : store_(store), state_(std::make_unique<State>()) {}

LogPipeServer::~LogPipeServer() { stop(); }

bool LogPipeServer::start(const std::string &userName) {
  state_->stop = platform::sync::Event::create(platform::sync::Event::Reset::manual);
  pipe::Error error = pipe::Error::None;
  // A peer of another user is refused, and said in the log through the
  // peer gate (its burst, then a count).
  pipe::ServerOptions options;
  state_->refusals->store = &store_;
  options.onRefused = [sink = state_->refusals](uid_t uid, gid_t gid, pid_t pid) {
    const std::string text = pipe::refusedPeerText("Log Writer Pipe", uid, gid, pid);
    const platform::peer_lines::Flush later = [sink](const std::string &held) { sink->write(held); };
    if (platform::peer_lines::admitLine(true, text, later)) sink->write(text);
  };
  state_->server = pipe::Server::create(LoggerPipeName(userName), options, &error);
  if (!state_->stop.valid() || !state_->server.valid()) {
    state_->server.close();
    store_.requestQuit();
    return false;
  }
  server_ = std::thread(&LogPipeServer::PipeServerThread, this);
  return true;
}

void LogPipeServer::PipeServerThread() {
  for (;;) {
    pipe::Pipe client;
    pipe::Error e = state_->server.accept(&client, pipe::kInfinite, state_->stop.fd());
    if (e != pipe::Error::None) break;  // stopped, or no client can be served any more
    reapFinished();
    std::lock_guard<std::mutex> guard(state_->readersLock);
    if (state_->stopped) break;
    Reader &r = state_->readers.emplace_back();
    r.pipe = std::move(client);
    r.thread = std::thread(&LogPipeServer::PipeReaderThread, this, &r);
  }
  state_->server.close();
  // Without its pipe the program has nothing left to do.
  store_.requestQuit();
}

void LogPipeServer::PipeReaderThread(Reader *reader) {
  // The log lines already received go out together: a reader takes messages
  // without waiting while the client's bytes are there, and writes the batch
  // as soon as none is left (or the batch is large), before it waits again.
  constexpr size_t kBatchLimit = 64 * 1024;
  uint8_t buf[kMaxLoggerMessage];
  std::string batch;
  bool pending = false;
  auto flush = [&] {
    if (!pending) return;
    store_.Write(batch);
    batch.clear();
    pending = false;
  };
  for (;;) {
    size_t got = 0;
    pipe::Error e = reader->pipe.read(buf, sizeof buf, &got, pending ? 0 : pipe::kInfinite);
    if (e == pipe::Error::WaitTimeout && pending) {
      flush();
      continue;
    }
    if (e != pipe::Error::None) break;  // the client closed, or its message was too long
    if (got == 0) continue;
    if (LogStore::CollectLine(batch, buf, got)) {
      pending = true;
      if (batch.size() >= kBatchLimit) flush();
    } else {
      flush();  // lines before a settings or quit message are written first
      store_.Dispatch(buf, got);
    }
  }
  flush();
  reader->pipe.disconnect();
  reader->done = true;
}

void LogPipeServer::reapFinished() {
  std::lock_guard<std::mutex> guard(state_->readersLock);
  for (auto it = state_->readers.begin(); it != state_->readers.end();) {
    if (it->done.load()) {
      it->thread.join();
      it = state_->readers.erase(it);
    } else {
      ++it;
    }
  }
}

void LogPipeServer::stop() {
  if (!state_) return;
  if (state_->stop.valid()) state_->stop.set();
  if (server_.joinable()) server_.join();
  {
    std::lock_guard<std::mutex> guard(state_->refusals->lock);
    state_->refusals->store = nullptr;
  }
  std::lock_guard<std::mutex> guard(state_->readersLock);
  state_->stopped = true;
  for (Reader &r : state_->readers) r.pipe.disconnect();
  for (Reader &r : state_->readers)
    if (r.thread.joinable()) r.thread.join();
  state_->readers.clear();
}

}  // namespace logger
