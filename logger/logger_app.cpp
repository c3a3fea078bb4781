#include "logger/logger_app.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "logger/daily_log.h"
#include "logger/log_pipe_server.h"
#include "logger/log_store.h"
#include "logger/writer_line.h"
#include "platform/clock.h"
#include "platform/layout.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/store_check.h"
#include "platform/sync.h"

namespace logger {

std::string LoggerMutexName(const std::string &userName) { return ktlog::LogWriterLockName(userName); }

void SayLinesLostBefore(LogStore &store) {
  // Only one log writer runs at a time, and this one holds the lock: a note
  // of another pid is a dead log writer's, whatever that pid is now (not
  // yet reaped, or another process's).
  bool running = true;
  const std::optional<ktlog::WriterOutage> left = ktlog::ReadWriterOutageNote(running);
  if (!left || left->Pid == static_cast<int32_t>(platform::process::currentId())) return;
  if (left->KeptLines > 0 || left->DroppedLines > 0)
    store.WriteLine(ktlog::kLevelWarning, ktlog::kSourceClient, ktlog::LostLinesText(*left));
  ktlog::PublishWriterOutage(std::nullopt);
}

std::string LoadLoggerUserName() {
  std::string name = platform::process::userName();
  if (name.size() > 256) name.resize(256);
  return name;
}

int InitHomePath() {
  platform::paths::ensureFolder(platform::paths::dataFolder(), 0700);
  platform::registry::Key app;
  if (platform::registry::createKey(platform::registry::Hive::User, kAppKey, app) !=
      platform::registry::Status::Success)
    return 1;
  std::string home;
  if (app.readString("HomePath", home, 260) != platform::registry::Status::Success)
    app.writeString("HomePath", platform::paths::defaultHomeFolder());
  return 0;
}

bool LoggerStoreReadable() {
  namespace reg = platform::registry;
  const std::optional<reg::UnreadableStore> unreadable = reg::checkUserStore();
  if (!unreadable) return true;
  const std::string text = reg::unreadableStoreLine("KeltraneLogger", "the log writer stops", *unreadable);
  std::fprintf(stderr, "%s\n", text.c_str());
  // Started by another program, the log writer's stderr is its starter's,
  // which may be read by nobody: today's file is where the line is read.
  // Clients start a missing log writer again every few seconds; the line
  // goes in once.
  if (ktlog::TodaysLogEndsWith(text)) return false;
  const int64_t now = platform::clock::wallTime();
  LogStore store;
  store.Init();
  // A log writer before this one that was killed while it kept lines it
  // could not write lost them: how many is said here, once.
  SayLinesLostBefore(store);
  std::string batch;
  const std::string line = std::string(1, static_cast<char>(kLogLine)) +
                           ktlog::FormatDailyLogLine(ktlog::kLevelError, ktlog::kSourceClient, now, text);
  LogStore::CollectLine(batch, line.c_str(), line.size() + 1);
  store.Write(batch);
  return false;
}

namespace {

constexpr int kFlushHeldMs = 2000;

}  // namespace

bool CLoggerApp::InitInstance() {
  std::string user = LoadLoggerUserName();

  platform::sync::NamedMutex mutex = platform::sync::NamedMutex::create(LoggerMutexName(user), true);
  // Another log writer of this user runs (or the mutex cannot be made, and so
  // the single instance cannot be kept): end at once, silently.
  if (!mutex.valid() || mutex.existed() || !mutex.owned()) return false;

  // Nothing is written over a store that cannot be read.
  if (!LoggerStoreReadable()) {
    exitCode_ = 1;
    return false;
  }
  InitHomePath();

  LogStore store;
  store.Init();
  // A log writer before this one that was killed while it kept lines it
  // could not write lost them: how many is said here, once.
  SayLinesLostBefore(store);

  // While the file cannot be written the programs that log are told, by
  // the note beside their pipes (this program's stderr may be read by
  // nobody): since when, why and how many lines wait here.
  store.publishOutages();
  LogPipeServer server(store);
  server.start(user);

  // Lines kept while the log file could not be written go to it as soon as
  // it can be written again, also when no new line comes. A writer of a
  // relocated root (KELTRANE_ROOT) ends once that folder is gone: no line can
  // reach a file there any more, and its programs start a new writer should
  // the folder come back.
  // (The store's open at start has found the root, so that its removal
  // is known as such; nothing of a removed root is made again.)
  const std::string root = platform::paths::root();
  bool gone = false;
  while (!store.waitForQuit(kFlushHeldMs)) {
    gone = platform::paths::rootRemoved();
    if (gone) {
      std::fprintf(stderr, "KeltraneLogger: the folder %s is gone; the log writer ends.\n", root.c_str());
      break;
    }
    store.FlushHeld();
  }
  // Lines still kept stay in the note, so the next log writer counts them
  // as lost; with nothing kept the note goes.
  if (gone ? store.heldBytes() != 0 : !store.FlushHeld())
    std::fprintf(stderr, "KeltraneLogger: %zu bytes of log lines could not be written before the log writer ended.\n",
                 store.heldBytes());
  else
    ktlog::PublishWriterOutage(std::nullopt);

  server.stop();
  mutex.close();
  return false;
}

}  // namespace logger
