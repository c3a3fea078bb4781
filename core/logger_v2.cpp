#include "core/logger_v2.h"
#include "core/logger_leave.h"
#include "core/logger_testing.h"

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

#include <poll.h>

#include "core/app_state.h"
#include "core/map_state.h"
#include "core/shared_app_table.h"
#include "core/summary_file.h"
#include "core/targets.h"
#include "logger/daily_log.h"
#include "logger/writer_outage.h"
#include "logger/log_rules.h"
#include "platform/clock.h"
#include "platform/peer_lines.h"
#include "platform/layout.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sync.h"

LoggerV2 CTargets::m_Log;

namespace {

constexpr int kTextMax = 1023;  // characters of the formatted text
constexpr int kLineMax = 1022;  // characters of the line in a message
constexpr uint32_t kStartLimitMs = 10000;
constexpr uint32_t kFirstReconnectPauseMs = 500;
constexpr size_t kKeptLinesMax = 2000;
// The longest a logging thread waits for room in the log writer's pipe. A
// log writer that takes nothing within it (stopped, hung on its disk) gets
// no more waits until it takes again: the lines are kept meanwhile.
constexpr int kWriteWaitMs = 200;
// A log writer that read none of our bytes for this long is stalled.
constexpr uint32_t kStalledMs = 4000;

// The connection to the log writer, once per process. Never freed: threads
// that end on their own (pipe instances, notifications) may still log while
// the process runs its static destructors at exit.
struct Connection {
  std::mutex lock;
  platform::pipe::Pipe pipe;
  // Log-line messages the log writer could not take (it was not running or
  // not yet listening), oldest first; sent before the next line once it
  // can be reached. At most kKeptLinesMax; older ones beyond are counted in
  // `dropped` and said in one line when the rest goes out.
  std::deque<std::string> kept;
  uint32_t dropped = 0;
  // Log-line messages written on this connection that the log writer has
  // not yet been seen to read, oldest first. A log writer that dies drops
  // what waits in its pipe: these then go out again (kept). Cleared once
  // the pipe reads empty; at most kKeptLinesMax (the oldest beyond have
  // long been read).
  std::deque<std::string> unread;
  // The last write found no room within kWriteWaitMs: writes wait no more
  // until one goes out.
  bool full = false;
  // Reading on: the bytes of ours queued in the log writer's pipe at the
  // last look, and since when (tick) none of them was seen read (0: all
  // read, or some read at the last look).
  long lastQueued = 0;
  uint32_t unreadSince = 0;
  // Something went out since the last Check (it then needs no probe).
  bool wroteSinceCheck = false;
  // The connection to a log writer broke (it ended) since the last Check.
  bool broke = false;
};
Connection &connection() {
  static Connection *c = new Connection;
  return *c;
}

std::string userName() {
  if (ktcore::state().userName.empty()) ktcore::LoadUserName();
  return ktcore::state().userName;
}

// How long a write may wait for room in the pipe now.
int writeWaitLocked(const Connection &c) { return c.full ? 0 : kWriteWaitMs; }

// Looks whether the log writer reads on: bytes of ours fewer than at the
// last look (or none) are progress. Call before a write, and with
// `baseline` after it (the queue grew by what was written). Caller holds
// the logger lock.
void lookLocked(Connection &c, bool baseline = false) {
  const long queued = c.pipe.valid() ? c.pipe.queuedBytes() : -1;
  const uint32_t now = platform::clock::tickCount();
  if (queued <= 0) {
    c.unreadSince = 0;
  } else if (!baseline && queued < c.lastQueued) {
    c.unreadSince = now;  // it read some; what is left waits from now
  } else if (c.unreadSince == 0) {
    c.unreadSince = now;
  }
  c.lastQueued = queued < 0 ? 0 : queued;
}

// Whether the log writer has read none of our bytes for kStalledMs.
bool stalledLocked(const Connection &c) {
  return c.unreadSince != 0 && platform::clock::tickCount() - c.unreadSince >= kStalledMs;
}

// Keeps a log-line message for later. Caller holds the logger lock.
void keepLocked(Connection &c, const void *message, int length) {
  if (length < 2 || static_cast<const uint8_t *>(message)[0] != LoggerLine) return;
  if (c.kept.size() >= kKeptLinesMax) {
    c.kept.pop_front();
    ++c.dropped;
  }
  c.kept.emplace_back(static_cast<const char *>(message), static_cast<size_t>(length));
}

// Forgets the lines written so far once the log writer has read them all.
// Caller holds the logger lock.
void forgetReadLocked(Connection &c) {
  if (!c.unread.empty() && c.pipe.valid() && c.pipe.peerReadAll() == platform::pipe::Error::None) c.unread.clear();
}

// Notes a message that went out on the pipe. Caller holds the logger lock.
void noteWrittenLocked(Connection &c, const void *message, size_t length) {
  if (length < 2 || static_cast<const uint8_t *>(message)[0] != LoggerLine) return;
  if (c.unread.size() >= kKeptLinesMax) c.unread.pop_front();
  c.unread.emplace_back(static_cast<const char *>(message), length);
}

// The connection broke. Lines the log writer dropped unread (it died with
// them in its pipe) are kept again ahead of the lines kept since, so they
// go out first, in their order; lines it had read are not sent twice.
// Caller holds the logger lock.
void takeBackUnreadLocked(Connection &c) {
  if (c.pipe.valid() && !c.unread.empty() && c.pipe.peerReadAll() == platform::pipe::Error::NoData) {
    while (!c.unread.empty()) {
      c.kept.push_front(std::move(c.unread.back()));
      c.unread.pop_back();
    }
    while (c.kept.size() > kKeptLinesMax) {
      c.kept.pop_front();
      ++c.dropped;
    }
  }
  c.unread.clear();
}

// Writes one message with the bounded wait. None when it went out (or its
// rest waits in the pipe, to go first at the next write); WaitTimeout when
// it found no room and nothing of it left. Caller holds the logger lock.
platform::pipe::Error writeLocked(Connection &c, const void *message, size_t length) {
  using platform::pipe::Error;
  lookLocked(c);
  size_t written = 0;
  Error e = c.pipe.write(message, length, writeWaitLocked(c), &written);
  if (e == Error::WaitTimeout) {
    c.full = true;
    if (written == length) e = Error::None;
  } else if (e == Error::None) {
    c.full = false;
  }
  if (e == Error::None) {
    noteWrittenLocked(c, message, length);
    lookLocked(c, true);
    c.wroteSinceCheck = true;
  }
  return e;
}

// Writes several messages in one gather write with the bounded wait. `*whole`
// receives how many went out (a cut one's rest waiting in the pipe counts).
// Caller holds the logger lock.
platform::pipe::Error writeManyLocked(Connection &c, std::span<const std::span<const uint8_t>> views, size_t *whole) {
  using platform::pipe::Error;
  lookLocked(c);
  *whole = 0;
  Error e = c.pipe.writeMany(views, writeWaitLocked(c), whole);
  if (e == Error::WaitTimeout) c.full = true;
  else if (e == Error::None) c.full = false;
  if (*whole > 0) {
    lookLocked(c, true);
    c.wroteSinceCheck = true;
  }
  return e;
}

// Sends the kept lines in order, a line about those dropped first. What
// does not go out stays kept. Caller holds the logger lock.
platform::pipe::Error sendKeptLocked(Connection &c) {
  using platform::pipe::Error;
  if (c.dropped != 0) {
    const std::string text = "Logger: " + std::to_string(c.dropped) +
                             " log lines were dropped while the log writer could not be reached";
    const std::string note = std::string(1, static_cast<char>(LoggerLine)) +
                             ktlog::FormatDailyLogLine(LogWarning, LogSourceClient, platform::clock::wallTime(),
                                                       text.c_str()) +
                             std::string(1, '\0');
    const Error e = writeLocked(c, note.data(), note.size());
    if (e != Error::None) return e;
    c.dropped = 0;
  }
  if (c.kept.empty()) return Error::None;
  if (c.full) {
    // Stalled: no room, no list of the kept lines made for nothing.
    pollfd p{c.pipe.fd(), POLLOUT, 0};
    if (poll(&p, 1, 0) == 0) return Error::WaitTimeout;
  }
  std::vector<std::span<const uint8_t>> views;
  views.reserve(c.kept.size());
  for (const std::string &m : c.kept) views.emplace_back(reinterpret_cast<const uint8_t *>(m.data()), m.size());
  size_t whole = 0;
  const Error e = writeManyLocked(c, views, &whole);
  for (size_t i = 0; i < whole; ++i) {
    if (c.unread.size() >= kKeptLinesMax) c.unread.pop_front();
    c.unread.push_back(std::move(c.kept.front()));
    c.kept.pop_front();
  }
  return c.kept.empty() ? Error::None : (e == Error::None ? Error::GenFailure : e);
}

// True when the log writer has closed its end: it never writes to its
// clients, so anything readable on the connection is its end of file.
bool peerGoneLocked(Connection &c) {
  if (!c.pipe.valid()) return true;
  pollfd p{c.pipe.fd(), POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void readDebugFlag() {
  bool debug = false, deleteOld = false;
  int olderThan = 30;
  SharedAppTable *t = GetSharedAppTable();
  if (ReadLoggerSettings(debug, deleteOld, olderThan) == 0 && t != nullptr) t->DebugLogging = debug ? 1 : 0;
}

// No log writer beside the core library: nothing this program logs is kept, and
// the log shows nothing for it. Said once per process, on stderr, straight
// into today's log file, and in a box where the program has a screen (the
// library's message-box handler: the caller must not log from it).
void tellNoLogWriter(const std::string &folder) {
  static std::atomic<bool> told{false};
  if (told.exchange(true)) return;
  const std::string text = "Cannot start the log writer: there is no program KeltraneLogger in " + folder +
                           ", the folder of the installed libraries. Nothing is logged until it is installed there.";
  const char *program = program_invocation_short_name;
  std::fprintf(stderr, "%s: %s\n", program, text.c_str());
  ktlog::AppendLineOnce(LogError, LogSourceClient, std::string(program) + ": " + text);
  if (ktcore::MessageBoxFunction h = ktcore::MessageBoxHandlerOrNull()) h(text.c_str(), "Keltrane");
}

// The tick at which this process last recorded a start of the log writer
// (LoggerStartTime); 0 when it never did.
std::atomic<uint32_t> &ownStartTick() {
  static std::atomic<uint32_t> tick{0};
  return tick;
}

// A folder tests name for the log writer; empty in the programs.
std::string &programFolderOverride() {
  static std::string folder;
  return folder;
}

}  // namespace

const char *LoggerLevelWord(int level) { return ktlog::LogLevelWord(level); }

const char *LoggerSourceWord(int source) { return ktlog::LogSourceWord(source); }

int ReadLoggerSettings(bool &debugEnabled, bool &deleteOld, int &deleteOlderThan) {
  using platform::registry::Status;
  platform::registry::Key key;
  if (platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App\\", key) !=
      Status::Success)
    return 1;
  uint32_t v = 0;
  debugEnabled = key.readDword("LogSettingsDebugEnabled", v) == Status::Success && v != 0;
  v = 0;
  deleteOld = key.readDword("LogSettingsDeleteOld", v) == Status::Success && v != 0;
  v = 0;
  deleteOlderThan = key.readDword("LogSettingsDeleteOlderThan", v) == Status::Success ? static_cast<int>(v) : 30;
  return 0;
}

int LoggerV2::Init() {
  readDebugFlag();
  summary::setLogSink([](int level, const std::string &text) {
    CTargets::m_Log.Log(level, LogSourceAquirer, "%s", text.c_str());
  });
  std::lock_guard<std::mutex> guard(connection().lock);
  Connect();
  return 0;
}

namespace {

// Whether a line of `level` is sent at all.
bool logged(int level) {
  SharedAppTable *t = GetSharedAppTable();
  return level != LogDebug || (t != nullptr && t->DebugLogging != 0);
}

// The message of one log line: its kind, the line, a terminating zero.
// Empty when the peer gate holds the line back (platform/peer_lines.h: a
// line of a thread that serves a peer that flooded this interval).
std::string messageOf(int level, int source, const std::string &text);
void postLines(std::span<std::string> messages);

std::string lineMessage(int level, int source, const char *format, va_list args) {
  char buf[kTextMax + 1];
  std::vsnprintf(buf, sizeof buf, format, args);
  std::string text(buf);
  // The count of a flood is said once its interval is over, with the level
  // and source of its last line.
  const platform::peer_lines::Flush later = [level, source](const std::string &held) {
    std::string message = messageOf(level, source, held);
    postLines(std::span<std::string>(&message, 1));
  };
  if (!platform::peer_lines::admitLine(level == LogError || level == LogWarning, text, later))
    return std::string();
  return messageOf(level, source, text);
}

// The message of one log line of `text`, as it goes to the log writer.
std::string messageOf(int level, int source, const std::string &text) {
  std::string line = ktlog::FormatDailyLogLine(level, source, platform::clock::wallTime(), text.c_str());
  if (line.size() > static_cast<size_t>(kLineMax)) {
    // A cut line keeps its line feed, so the next record starts a line of
    // its own in the daily file; the cut never splits a UTF-8 character.
    line.resize(ktlog::CutUtf8(line, kLineMax - 1).size());
    line.push_back('\n');
  }
  std::string message;
  message.reserve(line.size() + 2);
  message.push_back(static_cast<char>(LoggerLine));
  message += line;
  message.push_back('\0');
  return message;
}

// Lines of many threads at once go out together. A thread puts its lines in
// the queue and, when no thread is writing, writes everything queued, its
// own lines with the others', in one hold of the connection's lock
// (WriteMessages); otherwise it waits until a writer has taken its lines
// out. Every caller returns once its lines went out, as with one write each,
// but a thousand aquirers logging their starts at once no longer hand the
// connection's lock on line by line (each hand-on waits for the next thread
// to get a processor). A writer writes one batch and hands on: a thread whose
// lines are still queued then writes the next.
struct LineQueue {
  std::mutex lock;
  std::condition_variable written;
  std::vector<std::string> lines;
  uint64_t queued = 0;   // lines ever queued
  uint64_t sent = 0;     // of them, written (or kept for the log writer)
  bool writing = false;
};

LineQueue &lineQueue() {
  static LineQueue *q = new LineQueue;  // never freed, as the connection
  return *q;
}

void postLines(std::span<std::string> messages) {
  if (messages.empty()) return;
  LineQueue &q = lineQueue();
  std::unique_lock<std::mutex> lock(q.lock);
  for (std::string &m : messages) q.lines.push_back(std::move(m));
  q.queued += messages.size();
  const uint64_t mine = q.queued;
  for (;;) {
    // One writer at a time, in the queue's order: once none is at work,
    // every line taken out before is sent.
    q.written.wait(lock, [&] { return q.sent >= mine || !q.writing; });
    if (q.sent >= mine) return;
    q.writing = true;
    std::vector<std::string> batch;
    batch.swap(q.lines);
    lock.unlock();
    CTargets::m_Log.WriteMessages(batch);
    lock.lock();
    q.sent += batch.size();
    q.writing = false;
    q.written.notify_all();
  }
}

}  // namespace

void LoggerV2::Log(int level, int source, const char *format, ...) {
  if (!logged(level)) return;
  va_list args;
  va_start(args, format);
  std::string message = lineMessage(level, source, format, args);
  va_end(args);
  if (!message.empty()) postLines(std::span<std::string>(&message, 1));
}

void LogBatch::add(int level, int source, const char *format, ...) {
  if (!logged(level)) return;
  va_list args;
  va_start(args, format);
  std::string message = lineMessage(level, source, format, args);
  va_end(args);
  if (!message.empty()) messages_.push_back(std::move(message));
}

void LogBatch::write() {
  if (messages_.empty()) return;
  postLines(messages_);
  messages_.clear();
}

int LoggerV2::SettingsChanged() {
  readDebugFlag();
  const uint8_t message[2] = {LoggerSettingsChanged, 0};
  return WriteMessage(message, 2);
}

int LoggerV2::Close() {
  const uint8_t message[2] = {LoggerQuit, 0};
  return WriteMessage(message, 2);
}

namespace {

std::atomic<bool> &quitDue() {
  static std::atomic<bool> due{false};
  return due;
}

}  // namespace

void LoggerQuitAtLeave() { quitDue().store(true); }

int LoggerLeave() {
  if (!quitDue().exchange(false)) return 1;
  SharedAppTable *t = GetSharedAppTable();
  if (t != nullptr && std::atomic_ref<int32_t>(t->DllCount).load() > 0) return 1;
  std::lock_guard<std::mutex> guard(connection().lock);
  Connection &c = connection();
  if (!c.pipe.valid() || peerGoneLocked(c)) return 1;
  const uint8_t message[2] = {LoggerQuit, 0};
  if (sendKeptLocked(c) != platform::pipe::Error::None) return 1;
  return c.pipe.write(message, sizeof message, writeWaitLocked(c)) == platform::pipe::Error::None ? 0 : 1;
}

int LoggerV2::WriteMessage(const void *message, int length) {
  using platform::pipe::Error;
  std::lock_guard<std::mutex> guard(connection().lock);
  Connection &c = connection();
  platform::pipe::Pipe &pipe = c.pipe;
  Error e = Error::InvalidHandle;
  if (pipe.valid()) {
    forgetReadLocked(c);
    e = sendKeptLocked(c);
    if (e == Error::None) e = writeLocked(c, message, static_cast<size_t>(length));
  }
  if (e == Error::None) return 0;
  // A log writer that takes nothing within the bounded wait (stopped, hung)
  // keeps its connection: the line waits here with the others, as for one
  // that ended, and goes out once it reads again.
  if (e != Error::InvalidHandle && e != Error::NoData) {
    keepLocked(c, message, length);
    return 1;
  }

  if (e == Error::NoData) c.broke = true;
  StartLoggerProcess();
  if (Connect() != 0) {
    // The log writer is away (killed, or still starting): the line waits
    // for it rather than being lost.
    keepLocked(c, message, length);
    return 1;
  }
  SharedAppTable *t = GetSharedAppTable();
  if (t != nullptr && t->LoggerReconnected == 0) {
    t->LoggerReconnected = 1;
    // The log writer may still be setting up its pipe: give it a moment.
    platform::clock::sleepMs(kFirstReconnectPauseMs);
  }
  // Written again in every case: the line that found the pipe broken is not
  // lost, also after the first reconnect of the system; lines kept while
  // the log writer was away go first, so the file keeps their order.
  e = sendKeptLocked(c);
  if (e == Error::None) e = writeLocked(c, message, static_cast<size_t>(length));
  if (e == Error::None) return 0;
  keepLocked(c, message, length);
  return 1;
}

int LoggerV2::WriteMessages(std::span<const std::string> messages) {
  if (messages.empty()) return 0;
  size_t whole = 0;
  {
    std::lock_guard<std::mutex> guard(connection().lock);
    Connection &c = connection();
    if (c.pipe.valid()) {
      forgetReadLocked(c);
      platform::pipe::Error e = sendKeptLocked(c);
      if (e == platform::pipe::Error::None) {
        std::vector<std::span<const uint8_t>> views;
        views.reserve(messages.size());
        for (const std::string &m : messages)
          views.emplace_back(reinterpret_cast<const uint8_t *>(m.data()), m.size());
        e = writeManyLocked(c, views, &whole);
        for (size_t i = 0; i < whole; ++i) noteWrittenLocked(c, messages[i].data(), messages[i].size());
      }
      if (e == platform::pipe::Error::WaitTimeout) {
        // No room within the bounded wait: the rest is kept at once, one
        // wait for the whole batch.
        for (size_t i = whole; i < messages.size(); ++i)
          keepLocked(c, messages[i].data(), static_cast<int>(messages[i].size()));
        return whole == messages.size() ? 0 : 1;
      }
    }
  }
  // What did not go out (no connection, a broken pipe) takes WriteMessage's
  // way: reconnected, or kept for the log writer.
  int rc = 0;
  for (size_t i = whole; i < messages.size(); ++i)
    rc |= WriteMessage(messages[i].data(), static_cast<int>(messages[i].size()));
  return rc;
}

int LoggerV2::Check(size_t *keptLines, LoggerCheck *state) {
  using platform::pipe::Error;
  std::lock_guard<std::mutex> guard(connection().lock);
  Connection &c = connection();
  const bool gone = peerGoneLocked(c);
  if (gone && c.pipe.valid()) c.broke = true;
  bool up = !gone;
  if (gone) {
    StartLoggerProcess();
    up = Connect() == 0;
  } else {
    forgetReadLocked(c);
  }
  if (up) {
    const Error e = sendKeptLocked(c);
    if (e == Error::WaitTimeout) {
      up = false;  // connected, but it takes nothing: the lines wait
    } else if (e != Error::None) {
      takeBackUnreadLocked(c);
      c.pipe.close();
      up = false;
    }
  }
  if (c.pipe.valid()) {
    lookLocked(c);
    // Nothing went out since the last check and nothing waits: an empty
    // message (the log writer passes over it) shows whether it reads on.
    if (!c.wroteSinceCheck && c.unreadSince == 0 && c.kept.empty()) {
      if (c.pipe.write("", 0, 0) == Error::None) lookLocked(c, true);
    }
  }
  const bool stalled = c.pipe.valid() && stalledLocked(c);
  if (stalled) up = false;
  c.wroteSinceCheck = false;
  if (keptLines != nullptr) *keptLines = c.kept.size() + c.dropped;
  if (state != nullptr) {
    state->stalled = stalled;
    state->since = 0;
    if (stalled) {
      const uint32_t ageMs = platform::clock::tickCount() - c.unreadSince;
      state->since = platform::clock::wallTime() - static_cast<int64_t>(ageMs / 1000);
    }
    state->ended = c.broke;
    state->pid = c.pipe.valid() ? static_cast<int32_t>(c.pipe.peerPid()) : 0;
    state->connected = c.pipe.valid();
    // The log writer's own note that it cannot write its file.
    const std::optional<ktlog::WriterOutage> outage = ktlog::ReadWriterOutage();
    state->cannotWrite = outage.has_value();
    state->cannotWriteSince = outage ? outage->Since : 0;
    state->writeError = outage ? outage->Error : 0;
  }
  c.broke = false;
  return up ? 0 : 1;
}

// Runs under the logger lock (WriteMessage, Init).
int LoggerV2::Connect() {
  takeBackUnreadLocked(connection());
  connection().pipe.close();
  platform::pipe::Error e = platform::pipe::Error::None;
  Connection &c = connection();
  c.pipe = platform::pipe::Pipe::connect("KeltraneLogger" + userName(), 0, &e);
  c.full = false;
  c.lastQueued = 0;
  c.unreadSince = 0;
  // A write that finds no room keeps a cut message's rest for the next one
  // instead of ending the connection.
  c.pipe.holdPartialWrites(true);
  return c.pipe.valid() ? 0 : 1;
}

int LoggerV2::StartLoggerProcess() {
  // A root removed under its running programs has no log file any more: a
  // writer started for it would only make the root again.
  if (platform::paths::rootRemoved()) return 0;
  SharedAppTable *t = GetSharedAppTable();
  if (t == nullptr) return 0;
  // The log writer lies beside the core library (the build's programs'
  // folder, an installed tree's library folder), wherever HomePath points.
  const std::string folder =
      programFolderOverride().empty() ? platform::paths::libraryFolder() : programFolderOverride();
  const std::string program = folder + "KeltraneLogger";
  // Another program's start of it would fail the same way: each program
  // says so itself, whichever of them the system's pace lets start it.
  if (access(program.c_str(), X_OK) != 0) {
    tellNoLogWriter(folder);
    return 0;
  }
  uint32_t now = platform::clock::tickCount();
  std::atomic_ref<uint32_t> started(t->LoggerStartTime);
  uint32_t last = started.load();
  if (last != 0 && now - last <= kStartLimitMs) return 0;
  started.store(now);
  ownStartTick().store(now);

  platform::sync::NamedMutex probe =
      platform::sync::NamedMutex::create("KeltraneLoggerMutexString" + userName(), true);
  bool running = probe.valid() && probe.existed();
  probe.close();
  if (running) return 0;

  platform::process::startDetached(program);
  return 0;
}

void LoggerForgetEarlierStart() {
  SharedAppTable *t = GetSharedAppTable();
  if (t == nullptr) return;
  std::atomic_ref<uint32_t> started(t->LoggerStartTime);
  uint32_t last = started.load();
  if (last != 0 && last != ownStartTick().load()) started.compare_exchange_strong(last, 0);
}

void LoggerSetProgramFolderForTesting(const std::string &folder) { programFolderOverride() = folder; }

void LoggerResetForTesting() {
  std::lock_guard<std::mutex> guard(connection().lock);
  connection().pipe.close();
  connection().kept.clear();
  connection().unread.clear();
  connection().dropped = 0;
  connection().full = false;
  connection().unreadSince = 0;
  connection().lastQueued = 0;
  connection().wroteSinceCheck = false;
  connection().broke = false;
  quitDue().store(false);
}

void CTargets::ClientLog(int level, const char *format, ...) {
  char text[kTextMax + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_Log.Log(level, LogSourceClient, "%i %s", ktcore::state().AppIndex, text);
}
