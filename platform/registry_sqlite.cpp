// The registry's SQLite store: one database file per hive.
//
//   keys(id, parent, name, path)  one row per key; the hive's root key is
//                                 id 1 with path ''. `path` is the full path
//                                 as first written and is unique without
//                                 regard to case, so a key is found with one
//                                 indexed look-up.
//   vals(key, name, type, data)   one row per value; (key, name) unique
//                                 without regard to case; rowid order is
//                                 the order the values were first written.
//
// Every thread has its own connection per hive file, so a Transaction of one
// thread holds exactly that thread's writes.
#include "platform/registry.h"
#include "platform/registry_edits.h"
#include "platform/registry_quiet.h"
#include "platform/store_check.h"

#include "platform/held_folder.h"
#include "platform/paths.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <execinfo.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace platform::registry {
namespace {

constexpr int kBusyWaitMs = 10000;
// How many pages the write-ahead log may hold before a commit folds them
// into the file, and the size it is cut back to after (see openConn).
constexpr int kCheckpointPages = 64;
constexpr int kLogKeepBytes = 256 * 1024;
constexpr sqlite3_int64 kRootId = 1;

constexpr const char *kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " path TEXT NOT NULL COLLATE NOCASE UNIQUE);"
    "CREATE INDEX IF NOT EXISTS keys_parent ON keys(parent);"
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key, name));"
    "INSERT OR IGNORE INTO keys(id, parent, name, path) VALUES(1, 0, '', '');";

constexpr const char *kFindKey = "SELECT id, path FROM keys WHERE path = ?1";
constexpr const char *kAddKey = "INSERT INTO keys(parent, name, path) VALUES(?1, ?2, ?3)";
constexpr const char *kDeleteTreeValues =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id)"
    " DELETE FROM vals WHERE key IN (SELECT id FROM sub)";
constexpr const char *kDeleteTreeKeys =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id)"
    " DELETE FROM keys WHERE id IN (SELECT id FROM sub) AND id <> 1";
constexpr const char *kQueryValue =
    "SELECT v.type, v.data FROM vals v JOIN keys k ON v.key = k.id WHERE k.path = ?1 AND v.name = ?2";
// The WHERE clause also keeps the upsert's ON from being read as a join.
constexpr const char *kSetValue =
    "INSERT INTO vals(key, name, type, data) SELECT id, ?2, ?3, ?4 FROM keys WHERE path = ?1"
    " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data";
constexpr const char *kDeleteValue =
    "DELETE FROM vals WHERE key = (SELECT id FROM keys WHERE path = ?1) AND name = ?2";
constexpr const char *kSubkeys = "SELECT name FROM keys WHERE parent = ?1 AND id <> 1 ORDER BY name COLLATE NOCASE";
constexpr const char *kValues = "SELECT name, type, length(data) FROM vals WHERE key = ?1 ORDER BY rowid";

thread_local std::string tLastFailure;
// The SQLite result code and the system's errno of this thread's last
// failure (0 when not known): what tells a full disk from a read-only folder.
thread_local int tLastCode = 0;
thread_local int tLastErrno = 0;
thread_local bool tQuiet = false;  // checkHive says the failure itself
// Whether this thread's last outermost Transaction that committed wrote.
thread_local bool tCommitWrote = false;

// The interface thread's rule (registry_edits.h): the faults counted and
// who hears of the first.
std::mutex gOutsideLock;
std::function<void(const std::string &)> gOutsideHandler;
std::atomic<bool> gOutsideSaid{false};
std::atomic<uint64_t> gOutsideCount{0};

// Before a write of `what` (a value's or a key's name) under the key `path`:
// on the interface thread outside an edit, the fault is counted and said
// (once; under the test run's mark each time, with where it came from).
void checkEditOpen(const char *op, std::string_view path, std::string_view what, const std::string &file) {
  if (!editsOnlyThread() || editOpen()) return;
  std::string line = std::string("registry: ") + op + " \"" + std::string(path);
  if (!what.empty()) line += "\\" + std::string(what);
  line += "\" in " + file + " outside a person's edit on the interface thread";
  gOutsideCount.fetch_add(1);
  // Under the test run's mark every such write is said with where it came
  // from, and counted for the test to fail on (outsideEditWrites).
  const char *mark = std::getenv("KELTRANE_TEST_RUN");
  if (mark != nullptr && *mark != '\0') {
    std::fprintf(stderr, "%s: a fault of the program\n", line.c_str());
    void *frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, 2);
  }
  // A test names a folder for the faults of every process it starts (its
  // own included): each fault goes into this process's file there, and the
  // test fails on any file it finds at its end.
  const char *faults = std::getenv("KELTRANE_TEST_FAULTS");
  if (faults != nullptr && *faults != '\0') {
    const std::string file = std::string(faults) + "/" + std::to_string(getpid()) + ".fault";
    // walk-ok: the folder a test names for its faults, set only under test
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      const std::string text = line + "\n";
      if (::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
        void *frames[64];
        const int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
      }
      ::close(fd);
    }
  }
  if (gOutsideSaid.exchange(true)) return;
  std::fprintf(stderr, "%s (said once)\n", line.c_str());
  std::function<void(const std::string &)> handler;
  {
    std::lock_guard<std::mutex> lock(gOutsideLock);
    handler = gOutsideHandler;
  }
  if (handler) handler(line);
}

// Notes this thread's last failure without a line on stderr.
void noteFailure(const char *detail, int code, int sysErrno) {
  tLastFailure = detail;
  tLastCode = code;
  tLastErrno = sysErrno;
}

void logFailure(const char *op, std::string_view what, const std::string &file, const char *detail, int code = 0,
                int sysErrno = 0) {
  tLastFailure = detail;
  tLastCode = code;
  tLastErrno = sysErrno;
  if (tQuiet) return;
  std::fprintf(stderr, "registry: %s \"%.*s\" in %s failed: %s\n", op, static_cast<int>(what.size()), what.data(),
               file.c_str(), detail);
}

struct Conn {
  std::string file;
  sqlite3 *db = nullptr;
  dev_t dev = 0;
  ino_t ino = 0;
  int txDepth = 0;
  // The open Transaction's writes (counted for its one log line) and
  // whether one of them failed: then none of it can be stored.
  size_t txWrites = 0;
  bool txFailed = false;
  // An outermost Transaction begun AtFirstWrite that has not written yet:
  // SQLite's transaction (and the write lock) begins with its first write.
  bool txPending = false;
  // ReadSnapshot scopes open on this connection, and whether their read
  // transaction (BEGIN ... COMMIT) is still open: a write ends it early.
  int readDepth = 0;
  bool readOpen = false;
  std::map<const char *, sqlite3_stmt *> stmts;

  ~Conn() {
    for (auto &entry : stmts) sqlite3_finalize(entry.second);
    if (db) sqlite3_close_v2(db);
  }

  // A cached statement for one of the SQL texts above (keyed by address).
  sqlite3_stmt *stmt(const char *sql) {
    auto it = stmts.find(sql);
    if (it != stmts.end()) return it->second;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) return nullptr;
    stmts.emplace(sql, s);
    return s;
  }

  bool exec(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

// A bound statement that is reset when it goes out of scope, so a cached
// statement never keeps a read snapshot open.
class Query {
 public:
  Query(Conn &c, const char *sql) : s_(c.stmt(sql)) {}
  ~Query() {
    if (s_) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  Query(const Query &) = delete;
  Query &operator=(const Query &) = delete;

  bool ok() const { return s_ != nullptr; }
  Query &text(int i, std::string_view t) {
    sqlite3_bind_text(s_, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query &integer(int i, sqlite3_int64 v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Query &blob(int i, const void *data, uint32_t size) {
    // A null pointer would bind SQL NULL; an empty value is an empty blob.
    if (size == 0 || !data)
      sqlite3_bind_zeroblob(s_, i, 0);
    else
      sqlite3_bind_blob64(s_, i, data, size, SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(s_); }
  sqlite3_stmt *get() const { return s_; }

 private:
  sqlite3_stmt *s_;
};

std::string columnText(sqlite3_stmt *s, int col) {
  const unsigned char *t = sqlite3_column_text(s, col);
  return t ? std::string(reinterpret_cast<const char *>(t), static_cast<size_t>(sqlite3_column_bytes(s, col)))
           : std::string();
}

std::string folderOf(const std::string &file) {
  auto cut = file.rfind('/');
  return cut == std::string::npos || cut == 0 ? std::string() : file.substr(0, cut);
}

// Opens the hive file's folder by the folder walk (platform/held_folder.h),
// making it (0700) when missing, and checks the file there or creates it
// (0600, never through a link) before SQLite opens it (SQLite would create
// it 0644 less the umask; its -wal and -shm files copy the mode). A folder
// or file another user could swap or write is refused with `why`. A file
// that exists is never opened here: closing any descriptor of a file drops
// every POSIX lock the process holds on it, those of the SQLite connections
// of other threads included. Another process closing its last connection
// would then take the hive for unused and check its WAL file away under
// them (their next reads fail with a short read). `created` tells whether
// the file was made here.
bool prepareFile(const std::string &file, bool &created, std::string &reached, std::string &why) {
  created = false;
  reached = file;
  const std::string folder = folderOf(file);
  const std::string name = file.substr(file.rfind('/') + 1);
  if (folder.empty() || name.empty()) {
    why = "\"" + file + "\" is not an absolute path: give the absolute path of the store's file";
    errno = EINVAL;
    return false;
  }
  const int dir = held::openFolderMaking(folder, held::ownNamesBelow(folder, paths::appDataFolder()), 0700, why);
  if (dir < 0) return false;
  // The name of the very folder the walk checked (the links on its way
  // followed as the walk followed them), for SQLite, which refuses a link
  // anywhere in the name it is given.
  char at[PATH_MAX];
  const ssize_t n = ::readlink(held::descriptorPath(dir).c_str(), at, sizeof at - 1);
  if (n > 0 && at[0] == '/') reached = std::string(at, static_cast<size_t>(n)) + "/" + name;
  bool missing = false;
  why = held::entryRefusal(dir, folder, name, missing);
  if (missing) {
    const int fd = held::openFileMadeIn(dir, folder, name, O_RDWR | O_CREAT | O_EXCL, 0600, why);
    if (fd >= 0) {
      ::close(fd);
      created = true;
    } else if (errno == EEXIST) {  // another process made it meanwhile
      why = held::entryRefusal(dir, folder, name, missing);
    }
  } else if (why.empty()) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & 077) != 0 &&
        st.st_uid == geteuid())
      ::fchmodat(dir, name.c_str(), 0600, 0);
  }
  ::close(dir);
  if (why.empty()) return true;
  if (errno == 0) errno = EACCES;
  return false;
}

bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The columns each of the store's tables has, in order.
struct TableShape {
  const char *name;
  std::vector<std::string_view> columns;
};
const TableShape kShapes[] = {{"keys", {"id", "parent", "name", "path"}}, {"vals", {"key", "name", "type", "data"}}};

// Looks at what the file holds, reading only: SQLITE_OK with `foreign` empty
// when it holds the store's tables with their columns or no table at all
// (`none`), SQLITE_OK with why it is not a store of ours in `foreign`, or
// the error code of the read.
int inspectTables(sqlite3 *db, std::string &foreign, bool &none) {
  foreign.clear();
  none = false;
  sqlite3_stmt *q = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT DISTINCT tbl_name FROM sqlite_master ORDER BY rowid", -1, &q, nullptr);
  if (rc != SQLITE_OK) return rc;
  std::vector<std::string> names;
  while ((rc = sqlite3_step(q)) == SQLITE_ROW) names.push_back(columnText(q, 0));
  sqlite3_finalize(q);
  if (rc != SQLITE_DONE) return rc;
  none = names.empty();
  if (none) return SQLITE_OK;
  std::string others;
  for (const std::string &name : names) {
    bool ours = name.rfind("sqlite_", 0) == 0;
    for (const TableShape &shape : kShapes) ours = ours || sameNoCase(name, shape.name);
    if (ours) continue;
    if (!others.empty()) others += ", ";
    others += name;
  }
  if (!others.empty()) {
    foreign = "the file holds another program's tables (" + others + ")";
    return SQLITE_OK;
  }
  for (const TableShape &shape : kShapes) {
    q = nullptr;
    rc = sqlite3_prepare_v2(db, (std::string("PRAGMA table_info(\"") + shape.name + "\")").c_str(), -1, &q, nullptr);
    if (rc != SQLITE_OK) return rc;
    std::vector<std::string> columns;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) columns.push_back(columnText(q, 1));
    sqlite3_finalize(q);
    if (rc != SQLITE_DONE) return rc;
    if (columns.empty()) {
      foreign = std::string("the file has no table ") + shape.name;
      return SQLITE_OK;
    }
    bool same = columns.size() == shape.columns.size();
    for (size_t i = 0; same && i < columns.size(); ++i) same = sameNoCase(columns[i], shape.columns[i]);
    if (!same) {
      foreign = std::string("table ") + shape.name + " has other columns";
      return SQLITE_OK;
    }
  }
  return SQLITE_OK;
}

// The code a file that is not a store of ours fails with (beyond SQLite's).
constexpr int kForeignFile = 1000;

// True when the file is in WAL mode and holds the tables and the root key.
bool hiveReady(Conn &c) {
  bool wal = false, root = false;
  sqlite3_stmt *q = nullptr;
  if (sqlite3_prepare_v2(c.db, "PRAGMA journal_mode", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW) {
    const unsigned char *mode = sqlite3_column_text(q, 0);
    wal = mode && std::strcmp(reinterpret_cast<const char *>(mode), "wal") == 0;
  }
  sqlite3_finalize(q);
  q = nullptr;
  // Fails to prepare while the tables do not exist yet.
  if (wal && sqlite3_prepare_v2(c.db, "SELECT 1 FROM keys WHERE id = 1 AND path = ''", -1, &q, nullptr) == SQLITE_OK)
    root = sqlite3_step(q) == SQLITE_ROW;
  sqlite3_finalize(q);
  return wal && root;
}

// Puts a new hive file into WAL mode and creates its tables. Processes that
// open a new hive at once race here, and switching to WAL does not wait for
// the others (it answers busy or leaves the mode as it was): try again
// until the hive is ready or the busy wait is over. A file that holds
// anything but the store's own tables is left as it is: neither its journal
// mode nor its tables are touched.
bool setUpHive(Conn &c) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyWaitMs);
  for (;;) {
    if (hiveReady(c)) return true;
    std::string foreign;
    bool none = false;
    int rc = inspectTables(c.db, foreign, none);
    if (rc == SQLITE_OK && !foreign.empty()) {
      logFailure("set up hive", "", c.file, foreign.c_str(), kForeignFile);
      return false;
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(c.db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(c.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_exec(c.db, kSchema, nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) c.exec("ROLLBACK");
    }
    int primary = rc & 0xff;
    if (rc != SQLITE_OK && primary != SQLITE_BUSY && primary != SQLITE_LOCKED) break;
    if (std::chrono::steady_clock::now() > end) break;
    // wait-ok: 5 ms while another writer holds the store, bounded by its busy time-out: a store write is whole at any stop
    if (rc != SQLITE_OK) usleep(5000);
  }
  logFailure("set up hive", "", c.file, sqlite3_errmsg(c.db), sqlite3_extended_errcode(c.db),
             sqlite3_system_errno(c.db));
  return false;
}

// Every thread has its own connection: no connection takes a block of
// page-cache memory up front, and each caches little (see openConn). The
// library's count of its memory in use is kept under one mutex of the
// process, taken on every allocation of every connection: a thousand aquirer
// threads reading their targets at start queued on it. Nothing here reads that
// count. The library takes these settings only before its first use in the
// process (later they are refused, and nothing says so), so every open of a
// file here, the read-only look at a store too, comes through this first.
void setUpLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  });
}

std::unique_ptr<Conn> openConn(const std::string &file) {
  setUpLibrary();
  bool created = false;
  std::string why;
  std::string opened;
  if (!prepareFile(file, created, opened, why)) {
    // A folder or file the walk refused is said in its own words (with what
    // to do), not as the system's word for a failing call.
    const bool refused = why.find(" (errno ") == std::string::npos;
    const int err = refused ? 0 : errno;
    logFailure("open", "", file, why.c_str(), SQLITE_CANTOPEN, err);
    return nullptr;
  }
  // A file made here that could not be set up (a full disk) is taken away
  // again: left empty, it would read as a damaged store next time.
  struct Unmake {
    const std::string &file;
    bool armed;
    ~Unmake() {
      struct stat st;
      if (!armed || ::stat(file.c_str(), &st) != 0 || st.st_size != 0) return;
      ::unlink(file.c_str());
      ::unlink((file + "-wal").c_str());
      ::unlink((file + "-shm").c_str());
    }
  } unmake{file, created};
  auto c = std::make_unique<Conn>();
  c->file = file;
  // SQLite refuses a link anywhere in the name it is given, but the walk
  // follows the user's own links on the way to the folder it found safe (a
  // root given through a link to it): SQLite gets the name of the folder the
  // walk reached, and still refuses a link in the file's own place.
  // walk-ok: the folder and the file were checked by the walk just above; SQLite keeps its -wal and -shm beside it
  int rc = sqlite3_open_v2(opened.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                           nullptr);
  if (rc != SQLITE_OK) {
    logFailure("open", "", file, c->db ? sqlite3_errmsg(c->db) : sqlite3_errstr(rc), rc,
               c->db ? sqlite3_system_errno(c->db) : 0);
    return nullptr;
  }
  sqlite3_busy_timeout(c->db, kBusyWaitMs);
  sqlite3_extended_result_codes(c->db, 1);
  // WAL lets readers go on while a writer holds a transaction; NORMAL
  // syncing keeps the file sound and loses at most the last writes on a
  // power cut, like the Windows registry's lazy flush. A page cache of
  // 32 KiB: the hives are small, the system's file cache holds them, and a
  // process may have a hundred threads with a connection each (a Transaction
  // takes more while it lasts, see there). A hive that is set up already is
  // only read here: a writer's open Transaction must not hold up another
  // thread or process opening the hive to read. A write inside a transaction
  // keeps its statement journal in memory, in 1 KiB pieces: kept in a file it
  // is buffered in 64 KiB blocks, which the service's allocator maps and
  // unmaps on their own, one pair for every value written (with a thousand
  // threads in the process each unmapping costs every core a flush).
  //
  // The log is folded into the file as the store runs: a commit that leaves
  // more than kCheckpointPages pages in it checkpoints them (SQLite's own
  // mark, 1000 pages, was never reached by a console's edits and a
  // service's rounds, so the file stayed as it was for hours while every
  // change lived in the log alone), and a log that grew past
  // kLogKeepBytes for a large transaction is cut back once it is reset.
  const std::string pragmas = "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-32; PRAGMA temp_store=MEMORY;"
                              " PRAGMA wal_autocheckpoint=" + std::to_string(kCheckpointPages) +
                              "; PRAGMA journal_size_limit=" + std::to_string(kLogKeepBytes);
  if (!c->exec(pragmas.c_str())) {
    logFailure("open", "", file, sqlite3_errmsg(c->db), sqlite3_extended_errcode(c->db), sqlite3_system_errno(c->db));
    return nullptr;
  }
  if (!setUpHive(*c)) {
    c.reset();  // closed before the file it made goes
    return nullptr;
  }
  unmake.armed = false;
  struct stat st;
  if (stat(file.c_str(), &st) == 0) {
    c->dev = st.st_dev;
    c->ino = st.st_ino;
  }
  return c;
}

struct ThreadConns {
  std::map<std::string, std::unique_ptr<Conn>> byFile;
};

thread_local ThreadConns tConns;

bool sameFile(const Conn &c, const struct stat &st) { return c.dev == st.st_dev && c.ino == st.st_ino; }

// This thread's connection to `file`, opened on first use and opened again
// when the file was removed or replaced (a test's root went away, a hive was
// reset) unless a transaction is open on it. Null on failure (logged).
// Hive files that checkHive refused (damaged, not a store of ours, or not
// writable), with the reason: this process neither opens nor writes them
// again (each use fails quietly).
std::mutex gDamagedLock;
std::map<std::string, std::string> gDamaged;
// Set once a file is refused: until then a read does not take the lock
// (a thousand aquirer threads reading their settings at once queued on it).
std::atomic<bool> gAnyDamaged{false};

bool knownDamaged(const std::string &file) {
  if (!gAnyDamaged.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(gDamagedLock);
  auto it = gDamaged.find(file);
  if (it == gDamaged.end()) return false;
  tLastFailure = it->second;
  return true;
}

Conn *conn(const std::string &file) {
  if (knownDamaged(file)) return nullptr;
  auto &map = tConns.byFile;
  // Inside a transaction or a read snapshot the connection stays as it is.
  if (auto open = map.find(file); open != map.end() && (open->second->txDepth > 0 || open->second->readDepth > 0))
    return open->second.get();
  struct stat st;
  bool exists = stat(file.c_str(), &st) == 0;
  auto it = map.find(file);
  if (it != map.end()) {
    if (it->second->txDepth > 0 || (exists && sameFile(*it->second, st))) return it->second.get();
    map.erase(it);
  }
  // Opening is rare: drop connections whose files are gone meanwhile, so a
  // long-lived thread does not keep every old root's files open.
  for (auto i = map.begin(); i != map.end();) {
    struct stat other;
    if (i->second->txDepth == 0 && i->second->readDepth == 0 &&
        (stat(i->first.c_str(), &other) != 0 || !sameFile(*i->second, other)))
      i = map.erase(i);
    else
      ++i;
  }
  std::unique_ptr<Conn> c = openConn(file);
  if (!c) return nullptr;
  Conn *raw = c.get();
  map.emplace(file, std::move(c));
  return raw;
}

Conn *existingConn(const std::string &file) {
  auto it = tConns.byFile.find(file);
  return it == tConns.byFile.end() ? nullptr : it->second.get();
}

// A write on a connection with a read snapshot open ends the snapshot's
// read transaction first (a write cannot begin inside it); the reads after
// it go on without one.
void endReadSnapshot(Conn &c) {
  if (!c.readOpen) return;
  c.exec("COMMIT");
  c.readOpen = false;
}

Status failed(Conn &c, const char *op, std::string_view what) {
  logFailure(op, what, c.file, sqlite3_errmsg(c.db), sqlite3_extended_errcode(c.db), sqlite3_system_errno(c.db));
  return Status::IoFailed;
}

// Makes a write of several statements all-or-nothing: its own transaction
// (taking the write lock at once, so the busy wait applies), or a savepoint
// inside this thread's open Transaction.
class WriteScope {
 public:
  explicit WriteScope(Conn &c) : c_(c), nested_(c.txDepth > 0) {
    endReadSnapshot(c_);
    ok_ = c_.exec(nested_ ? "SAVEPOINT kt_write" : "BEGIN IMMEDIATE");
    done_ = !ok_;
  }
  ~WriteScope() {
    if (done_) return;
    if (nested_)
      c_.exec("ROLLBACK TO kt_write; RELEASE kt_write");
    else
      c_.exec("ROLLBACK");
  }
  WriteScope(const WriteScope &) = delete;
  WriteScope &operator=(const WriteScope &) = delete;

  bool ok() const { return ok_; }
  bool commit() {
    if (done_) return false;
    if (!c_.exec(nested_ ? "RELEASE kt_write" : "COMMIT")) return false;  // the destructor rolls back
    done_ = true;
    return true;
  }

 private:
  Conn &c_;
  bool nested_;
  bool ok_ = false;
  bool done_ = false;
};

// Finds a key: SQLITE_ROW with its id and stored path, SQLITE_DONE when
// missing, or an error code.
int findKey(Conn &c, std::string_view path, sqlite3_int64 &id, std::string *storedPath = nullptr) {
  Query q(c, kFindKey);
  if (!q.ok()) return SQLITE_ERROR;
  q.text(1, path);
  int rc = q.step();
  if (rc == SQLITE_ROW) {
    id = sqlite3_column_int64(q.get(), 0);
    if (storedPath) *storedPath = columnText(q.get(), 1);
  }
  return rc;
}

std::mutex gHandlerLock;
std::function<void(const WriteFailure &)> gWriteFailureHandler;

// Says a failed write to the handler. A write inside a Transaction is not
// said: the transaction's owner hears of it from its commit().
void tellWriteFailure(const std::string &file, const Conn *c) {
  if (c != nullptr && c->txDepth > 0) return;
  std::function<void(const WriteFailure &)> handler;
  {
    std::lock_guard<std::mutex> lock(gHandlerLock);
    handler = gWriteFailureHandler;
  }
  if (!handler) return;
  WriteFailure f{file, tLastFailure, causeOf(tLastCode, tLastErrno)};
  handler(f);
}

// A write inside this thread's Transaction that failed: the transaction
// can no longer be stored whole (SQLite may even have rolled it back on its
// own), so it is marked failed and its later writes are refused at once,
// never written outside it.
Status writeFailed(const std::string &file, Conn *c) {
  if (c != nullptr && c->txDepth > 0) c->txFailed = true;
  tellWriteFailure(file, c);
  return Status::IoFailed;
}

// Before a write: counts it in this thread's open Transaction on `c`, and
// begins SQLite's transaction when it waits for its first write. True when
// the transaction refuses the write: it failed already (the write is
// counted, not logged again) or could not begin.
bool txRefuses(Conn &c) {
  if (c.txDepth == 0) return false;
  ++c.txWrites;
  if (c.txFailed) return true;
  if (c.txPending) {
    c.txPending = false;
    if (!c.exec("BEGIN IMMEDIATE")) {
      noteFailure(sqlite3_errmsg(c.db), sqlite3_extended_errcode(c.db), sqlite3_system_errno(c.db));
      c.txFailed = true;
      return true;
    }
  }
  return false;
}

}  // namespace

void setWriteFailureHandler(std::function<void(const WriteFailure &)> handler) {
  std::lock_guard<std::mutex> lock(gHandlerLock);
  gWriteFailureHandler = std::move(handler);
}

namespace {

// A failed write, logged and said. Inside a Transaction it is only
// noted: the transaction logs one line with its count when it ends unstored.
Status keyFailed(Conn &c, const char *op, std::string_view what) {
  if (c.txDepth > 0)
    noteFailure(sqlite3_errmsg(c.db), sqlite3_extended_errcode(c.db), sqlite3_system_errno(c.db));
  else
    failed(c, op, what);
  return writeFailed(c.file, &c);
}

}  // namespace

namespace detail {

Status openKeyAt(Hive hive, const std::string &file, std::string_view path, Key &out) {
  out.close();
  Conn *c = conn(file);
  if (!c) return Status::IoFailed;
  std::string norm = normalPath(path);
  sqlite3_int64 id = 0;
  int rc = findKey(*c, norm, id);
  if (rc == SQLITE_DONE) return Status::NotFound;
  if (rc != SQLITE_ROW) return failed(*c, "open key", norm);
  out = Key(hive, file, std::move(norm));
  return Status::Success;
}

Status createKeyAt(Hive hive, const std::string &file, std::string_view path, Key &out, bool *existed) {
  out.close();
  Conn *c = conn(file);
  if (!c) return Status::IoFailed;
  std::string norm = normalPath(path);
  sqlite3_int64 id = 0;
  // Most calls find the key: answer those without taking the write lock.
  int rc = findKey(*c, norm, id);
  bool found = rc == SQLITE_ROW;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed(*c, "create key", norm);
  if (!found) {
    checkEditOpen("create key", norm, "", file);
    if (txRefuses(*c)) return Status::IoFailed;
    WriteScope w(*c);
    if (!w.ok()) return keyFailed(*c, "create key", norm);
    sqlite3_int64 parent = kRootId;
    std::string parentPath;
    bool added = false;
    for (std::string_view part : splitPath(norm)) {
      std::string path = parentPath.empty() ? std::string(part) : parentPath + '\\' + std::string(part);
      std::string stored;
      rc = findKey(*c, path, id, &stored);
      if (rc == SQLITE_ROW) {
        parentPath = std::move(stored);
      } else if (rc == SQLITE_DONE) {
        Query add(*c, kAddKey);
        if (!add.ok() || add.integer(1, parent).text(2, part).text(3, path).step() != SQLITE_DONE)
          return keyFailed(*c, "create key", norm);
        id = sqlite3_last_insert_rowid(c->db);
        parentPath = std::move(path);
        added = true;
      } else {
        return failed(*c, "create key", norm);
      }
      parent = id;
    }
    if (!w.commit()) return keyFailed(*c, "create key", norm);
    // Another writer may have created it between the look-up and the lock.
    found = !added;
  }
  if (existed) *existed = found;
  out = Key(hive, file, std::move(norm));
  return Status::Success;
}

Status deleteKeyAt(const std::string &file, std::string_view path) {
  std::string norm = normalPath(path);
  checkEditOpen("delete key", norm, "", file);
  Conn *c = conn(file);
  if (!c) return writeFailed(file, nullptr);
  if (txRefuses(*c)) return Status::IoFailed;
  WriteScope w(*c);
  if (!w.ok()) return keyFailed(*c, "delete key", norm);
  sqlite3_int64 id = 0;
  int rc = findKey(*c, norm, id);
  if (rc == SQLITE_DONE) return Status::NotFound;
  if (rc != SQLITE_ROW) return failed(*c, "delete key", norm);
  for (const char *sql : {kDeleteTreeValues, kDeleteTreeKeys}) {
    Query q(*c, sql);
    if (!q.ok() || q.integer(1, id).step() != SQLITE_DONE) return keyFailed(*c, "delete key", norm);
  }
  if (!w.commit()) return keyFailed(*c, "delete key", norm);
  return Status::Success;
}

}  // namespace detail

Status Key::queryValue(std::string_view name, uint32_t *type, void *data, uint32_t *size) const {
  if (!valid_) return Status::InvalidHandle;
  Conn *c = conn(file_);
  if (!c) return Status::IoFailed;
  Query q(*c, kQueryValue);
  if (!q.ok()) return failed(*c, "read value", name);
  q.text(1, path_).text(2, name);
  int rc = q.step();
  if (rc == SQLITE_DONE) return Status::NotFound;
  if (rc != SQLITE_ROW) return failed(*c, "read value", name);
  uint32_t storedType = static_cast<uint32_t>(sqlite3_column_int64(q.get(), 0));
  uint32_t storedSize = static_cast<uint32_t>(sqlite3_column_bytes(q.get(), 1));
  if (type) *type = storedType;
  if (!data) {
    if (size) *size = storedSize;
    return Status::Success;
  }
  uint32_t room = size ? *size : 0;
  if (size) *size = storedSize;
  if (storedSize > room) return Status::MoreData;
  if (storedSize > 0) std::memcpy(data, sqlite3_column_blob(q.get(), 1), storedSize);
  return Status::Success;
}

Status Key::setValue(std::string_view name, uint32_t type, const void *data, uint32_t size) const {
  if (!valid_) return Status::InvalidHandle;
  checkEditOpen("write value", path_, name, file_);
  Conn *c = conn(file_);
  if (!c) return writeFailed(file_, nullptr);
  if (txRefuses(*c)) return Status::IoFailed;
  Query q(*c, kSetValue);
  bool written = q.ok();
  if (written) {
    q.text(1, path_).text(2, name).integer(3, type).blob(4, data, size);
    written = q.step() == SQLITE_DONE;
  }
  if (!written) return keyFailed(*c, "write value", name);
  if (sqlite3_changes(c->db) == 0) return Status::NotFound;
  return Status::Success;
}

Status Key::deleteValue(std::string_view name) const {
  if (!valid_) return Status::InvalidHandle;
  checkEditOpen("delete value", path_, name, file_);
  Conn *c = conn(file_);
  if (!c) return writeFailed(file_, nullptr);
  if (txRefuses(*c)) return Status::IoFailed;
  Query q(*c, kDeleteValue);
  if (!q.ok() || q.text(1, path_).text(2, name).step() != SQLITE_DONE) return keyFailed(*c, "delete value", name);
  return sqlite3_changes(c->db) > 0 ? Status::Success : Status::NotFound;
}

Status Key::enumSubkeys(std::vector<std::string> &names) const {
  if (!valid_) return Status::InvalidHandle;
  Conn *c = conn(file_);
  if (!c) return Status::IoFailed;
  sqlite3_int64 id = 0;
  int rc = findKey(*c, path_, id);
  if (rc == SQLITE_DONE) return Status::NotFound;
  if (rc != SQLITE_ROW) return failed(*c, "list subkeys", path_);
  Query q(*c, kSubkeys);
  if (!q.ok()) return failed(*c, "list subkeys", path_);
  q.integer(1, id);
  std::vector<std::string> found;
  while ((rc = q.step()) == SQLITE_ROW) found.push_back(columnText(q.get(), 0));
  if (rc != SQLITE_DONE) return failed(*c, "list subkeys", path_);
  names = std::move(found);
  return Status::Success;
}

Status Key::enumValues(std::vector<ValueInfo> &values) const {
  if (!valid_) return Status::InvalidHandle;
  Conn *c = conn(file_);
  if (!c) return Status::IoFailed;
  sqlite3_int64 id = 0;
  int rc = findKey(*c, path_, id);
  if (rc == SQLITE_DONE) return Status::NotFound;
  if (rc != SQLITE_ROW) return failed(*c, "list values", path_);
  Query q(*c, kValues);
  if (!q.ok()) return failed(*c, "list values", path_);
  q.integer(1, id);
  std::vector<ValueInfo> found;
  while ((rc = q.step()) == SQLITE_ROW) {
    ValueInfo v;
    v.name = columnText(q.get(), 0);
    v.type = static_cast<uint32_t>(sqlite3_column_int64(q.get(), 1));
    v.size = static_cast<uint32_t>(sqlite3_column_int64(q.get(), 2));
    found.push_back(std::move(v));
  }
  if (rc != SQLITE_DONE) return failed(*c, "list values", path_);
  values = std::move(found);
  return Status::Success;
}

namespace {

std::string savepointName(int depth) { return "kt_tx" + std::to_string(depth); }

constexpr int kIdleCacheKiB = 32, kWriteCacheKiB = 8192;

// Sets the connection's page cache; a smaller one frees the pages beyond it.
void setCacheKiB(Conn &c, int kib) { c.exec(("PRAGMA cache_size=-" + std::to_string(kib)).c_str()); }

}  // namespace

Transaction::Transaction(Hive hive, Begin begin) : file_(hiveFile(hive)) {
  Conn *c = conn(file_);
  if (!c) {
    status_ = Status::IoFailed;
    return;
  }
  endReadSnapshot(*c);
  depth_ = c->txDepth + 1;
  if (depth_ == 1 && begin == Begin::AtFirstWrite) {
    c->txWrites = 0;
    c->txFailed = false;
    c->txPending = true;
    c->txDepth = 1;
    active_ = true;
    return;
  }
  // A savepoint inside an outer transaction that waits for its first write
  // begins that one first.
  if (depth_ > 1 && c->txPending) {
    const bool refused = txRefuses(*c);
    --c->txWrites;  // not a write of its own
    if (refused) {
      status_ = Status::IoFailed;
      return;
    }
  }
  // A transaction may write thousands of values across the hive: with the
  // idle cache of a few pages it wrote changed pages out to the log and read
  // them back again and again (300 000 values of a stop's uptimes took 5.3 s,
  // 0.7 s with this cache). The pages are given back when it ends.
  if (depth_ == 1) setCacheKiB(*c, kWriteCacheKiB);
  bool ok = depth_ == 1 ? c->exec("BEGIN IMMEDIATE") : c->exec(("SAVEPOINT " + savepointName(depth_)).c_str());
  if (!ok) {
    if (depth_ == 1) setCacheKiB(*c, kIdleCacheKiB);
    status_ = failed(*c, "begin transaction", "");
    return;
  }
  if (depth_ == 1) {
    c->txWrites = 0;
    c->txFailed = false;
  }
  c->txDepth = depth_;
  active_ = true;
}

Transaction::~Transaction() {
  if (active_) rollback();
}

Status Transaction::commit() {
  if (!active_) return Status::InvalidHandle;
  Conn *c = existingConn(file_);
  if (!c || c->txDepth != depth_) {
    // Not this thread's, or an inner Transaction is still open.
    logFailure("commit transaction", "", file_, "not the innermost transaction of this thread");
    return Status::InvalidHandle;
  }
  if (depth_ == 1 && c->txPending && !c->txFailed) {
    // Nothing was written.
    tCommitWrote = false;
    c->txPending = false;
    setCacheKiB(*c, kIdleCacheKiB);
    c->txDepth = 0;
    active_ = false;
    return Status::Success;
  }
  // A transaction one of whose writes failed is not stored at all.
  bool ok = !c->txFailed &&
            (depth_ == 1 ? c->exec("COMMIT") : c->exec(("RELEASE " + savepointName(depth_)).c_str()));
  if (ok && depth_ == 1) setCacheKiB(*c, kIdleCacheKiB);
  if (!ok) {
    if (!c->txFailed)
      noteFailure(sqlite3_errmsg(c->db), sqlite3_extended_errcode(c->db), sqlite3_system_errno(c->db));
    c->txFailed = true;
    status_ = Status::IoFailed;
    rollback();
    return status_;
  }
  c->txDepth = depth_ - 1;
  active_ = false;
  if (depth_ == 1) tCommitWrote = true;
  return Status::Success;
}

void Transaction::rollback() {
  if (!active_) return;
  Conn *c = existingConn(file_);
  if (!c || c->txDepth != depth_) {
    logFailure("roll back transaction", "", file_, "not the innermost transaction of this thread");
    return;
  }
  if (depth_ == 1) {
    // SQLite may have rolled back on its own after a failed write (a full
    // disk): then there is nothing left to roll back.
    if (!c->txPending && !sqlite3_get_autocommit(c->db)) c->exec("ROLLBACK");
    c->txPending = false;
    setCacheKiB(*c, kIdleCacheKiB);
    // One line for the whole transaction that could not be stored, however
    // many values it wrote.
    if (c->txFailed && !tQuiet)
      std::fprintf(stderr, "registry: a transaction of %zu write%s in %s was not stored: %s\n", c->txWrites,
                   c->txWrites == 1 ? "" : "s", file_.c_str(), tLastFailure.c_str());
    c->txFailed = false;
    c->txWrites = 0;
  } else {
    std::string name = savepointName(depth_);
    c->exec(("ROLLBACK TO " + name + "; RELEASE " + name).c_str());
  }
  c->txDepth = depth_ - 1;
  active_ = false;
}

std::string lastFailure() { return tLastFailure; }

uint64_t outsideEditWrites() { return gOutsideCount.load(); }

void setOutsideEditHandler(std::function<void(const std::string &line)> handler) {
  std::lock_guard<std::mutex> lock(gOutsideLock);
  gOutsideHandler = std::move(handler);
}

QuietFailures::QuietFailures() : outer_(tQuiet) { tQuiet = true; }
QuietFailures::~QuietFailures() { tQuiet = outer_; }

StoreCause lastFailureCause() { return causeOf(tLastCode, tLastErrno); }

bool lastCommitWrote() { return tCommitWrote; }

ReadSnapshot::ReadSnapshot(Hive hive) : file_(hiveFile(hive)) {
  Conn *c = conn(file_);
  if (!c || c->txDepth > 0) return;
  if (c->readDepth++ == 0) c->readOpen = c->exec("BEGIN");
  active_ = true;
}

ReadSnapshot::~ReadSnapshot() {
  if (!active_) return;
  Conn *c = existingConn(file_);
  if (!c || c->readDepth == 0) return;
  if (--c->readDepth == 0) endReadSnapshot(*c);
}

void releaseThreadConnections() {
  auto &map = tConns.byFile;
  for (auto i = map.begin(); i != map.end();) {
    if (i->second->txDepth == 0 && i->second->readDepth == 0)
      i = map.erase(i);
    else
      ++i;
  }
}

StoreCause causeOf(int sqliteCode, int sysErrno) {
  const int primary = sqliteCode & 0xff;
  if (sqliteCode == kForeignFile) return StoreCause::Foreign;
  if (sysErrno == ENOSPC || sysErrno == EDQUOT || primary == SQLITE_FULL) return StoreCause::Full;
  if (sysErrno == EROFS || sysErrno == EACCES || sysErrno == EPERM || primary == SQLITE_READONLY)
    return StoreCause::ReadOnly;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return StoreCause::Locked;
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return StoreCause::Damaged;
  return StoreCause::Other;
}

namespace {

// A URI naming the file, with the characters a URI gives a meaning escaped.
std::string fileUri(const std::string &file) {
  std::string uri = "file:";
  for (unsigned char ch : file) {
    if (ch == '%' || ch == '?' || ch == '#' || ch < 0x20 || ch >= 0x7f) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", ch);
      uri += hex;
    } else {
      uri += static_cast<char>(ch);
    }
  }
  return uri;
}

bool exists(const std::string &file) {
  struct stat st;
  return ::stat(file.c_str(), &st) == 0;
}

// Looks at an existing hive file through a read-only connection that leaves
// it as it is: no journal is rolled back, and where no process uses the file
// (no -wal and -shm beside it) it is read as unchanging, so that SQLite makes
// no -shm file of its own. Success, or the cause with `why`.
StoreCause lookAtFile(const std::string &file, std::string &why) {
  const bool inUse = exists(file + "-wal") && exists(file + "-shm");
  const std::string uri = fileUri(file) + (inUse ? "" : "?immutable=1");
  setUpLibrary();
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  StoreCause cause = StoreCause::None;
  auto fail = [&](int code) {
    why = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    const int err = db ? sqlite3_system_errno(db) : 0;
    cause = causeOf(db ? sqlite3_extended_errcode(db) : code, err);
    if ((cause == StoreCause::Full || cause == StoreCause::ReadOnly) && err != 0) why = std::strerror(err);
  };
  if (rc != SQLITE_OK) {
    fail(rc);
  } else {
    sqlite3_busy_timeout(db, kBusyWaitMs);
    sqlite3_extended_result_codes(db, 1);
    std::string foreign;
    bool none = false;
    rc = inspectTables(db, foreign, none);
    if (rc != SQLITE_OK) {
      fail(rc);
    } else if (!foreign.empty()) {
      why = foreign;
      cause = StoreCause::Foreign;
    } else {
      // Reads every page: a cut file or garbled pages show here, before
      // anything is written on them. The pages are read through a mapping
      // of the file, not copied out of the file cache one by one: a store
      // of 100 000 targets (430 MB) was checked in 0.30 s instead of 0.55 s,
      // and every program waits for this check before it starts. Where the
      // mapping cannot be had the pages are read as before.
      (void)sqlite3_exec(db, "PRAGMA mmap_size=2147418112", nullptr, nullptr, nullptr);
      sqlite3_stmt *q = nullptr;
      rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &q, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_step(q);
      if (rc == SQLITE_ROW) {
        const std::string result = columnText(q, 0);
        if (result != "ok") {
          why = result;
          cause = StoreCause::Damaged;
        }
      } else {
        fail(rc);
      }
      sqlite3_finalize(q);
    }
  }
  sqlite3_close_v2(db);
  return cause;
}

}  // namespace

Status checkHive(Hive hive, std::string &why) {
  StoreCause cause = StoreCause::None;
  return checkHive(hive, why, cause);
}

Status checkHive(Hive hive, std::string &why, StoreCause &cause) {
  const std::string file = hiveFile(hive);
  why.clear();
  StoreCause found = StoreCause::None;
  // A file refused here is neither opened nor written again by this process
  // (each use fails quietly): every program stops on a refused store.
  auto refused = [&] {
    tLastFailure = why;
    tConns.byFile.erase(file);
    std::lock_guard<std::mutex> lock(gDamagedLock);
    gDamaged[file] = why;
    gAnyDamaged.store(true, std::memory_order_release);
  };
  auto result = [&](StoreCause c) {
    cause = c;
    if (c != StoreCause::None) refused();
    return c == StoreCause::None ? Status::Success : Status::IoFailed;
  };
  struct stat st;
  if (::stat(file.c_str(), &st) == 0) {
    // An empty file where a store was is not taken for a new store.
    if (st.st_size == 0) {
      why = "the file is empty";
      return result(StoreCause::Damaged);
    }
    found = lookAtFile(file, why);
    if (found != StoreCause::None) return result(found);
  } else if (errno != ENOENT) {
    const int err = errno;
    why = std::strerror(err);
    return result(causeOf(0, err));
  }
  tQuiet = true;
  Conn *c = conn(file);
  tQuiet = false;
  if (!c) {
    why = tLastFailure.empty() ? "cannot be opened" : tLastFailure;
    StoreCause openCause = causeOf(tLastCode, tLastErrno);
    int err = tLastErrno;
    // SQLite often names neither (its side files could not be made):
    // the folder itself tells a read-only mount or a full disk.
    if (openCause == StoreCause::Other) {
      const std::string folder = folderOf(file);
      struct statvfs fs;
      if (::access(folder.c_str(), W_OK) != 0) {
        err = errno;
        openCause = StoreCause::ReadOnly;
      } else if (::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0) {
        err = ENOSPC;
        openCause = StoreCause::Full;
      }
    }
    // The system's words say more than SQLite's "disk I/O error".
    if ((openCause == StoreCause::Full || openCause == StoreCause::ReadOnly) && err != 0) why = std::strerror(err);
    return result(openCause);
  }
  // SQLite opens a file it may not write read-only without a word.
  if (sqlite3_db_readonly(c->db, "main") == 1) {
    why = ::access(file.c_str(), W_OK) != 0 ? std::strerror(errno) : "the file cannot be written";
    return result(StoreCause::ReadOnly);
  }
  return result(StoreCause::None);
}

std::string storeAdvice(StoreCause cause, std::string_view folder) {
  const std::string where(folder);
  switch (cause) {
    case StoreCause::None:
    case StoreCause::Damaged: return kUnreadableStoreAdvice;
    case StoreCause::Foreign:
      return "The file is another program's, not a Keltrane store: move it aside to start afresh with an empty "
             "store.";
    case StoreCause::ReadOnly:
      return "The file is sound: give this user the right to write the folder " + where +
             " (or mount it read-write), then start again.";
    case StoreCause::Full:
      return "The file is sound: free some space on the disk that holds " + where + ", then start again.";
    case StoreCause::Locked:
      return "Another program holds the file locked: end it, or wait until it is done, then start again.";
    case StoreCause::Other: break;
  }
  return "Check the folder " + where + " and its disk, then start again.";
}

const char *storeVerb(StoreCause cause) {
  switch (cause) {
    case StoreCause::None:
    case StoreCause::Damaged: return "read";
    case StoreCause::ReadOnly:
    case StoreCause::Full: return "write";
    default: return "use";
  }
}

std::optional<UnreadableStore> checkUserStore() {
  UnreadableStore store;
  if (checkHive(Hive::User, store.reason, store.cause) == Status::Success) return std::nullopt;
  store.file = hiveFile(Hive::User);
  return store;
}

std::optional<UnreadableStore> unwritableUserStore() {
  UnreadableStore store;
  store.file = hiveFile(Hive::User);
  const std::string folder = folderOf(store.file);
  struct statvfs fs {};
  if (::access(folder.c_str(), W_OK) != 0) {
    store.reason = std::strerror(errno);
    store.cause = StoreCause::ReadOnly;
  } else if (::statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) {
    store.reason = std::strerror(EROFS);
    store.cause = StoreCause::ReadOnly;
  } else if (::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0) {
    store.reason = std::strerror(ENOSPC);
    store.cause = StoreCause::Full;
  } else {
    return std::nullopt;
  }
  return store;
}

std::string unwritableStoreText(const UnreadableStore &store, std::string_view follows) {
  const std::string folder = folderOf(store.file);
  std::string advice = store.cause == StoreCause::Full
                           ? "Free some space on the disk that holds " + folder
                           : "Give this user the right to write the folder " + folder + " (or mount it read-write)";
  return "The store " + store.file + " cannot be written (" + store.reason + "): " + std::string(follows) + ". " +
         advice + ", and changes are saved again.";
}

std::string unreadableStoreLine(std::string_view program, std::string_view outcome, const UnreadableStore &store) {
  std::string line(program);
  line += std::string(": cannot ") + storeVerb(store.cause) + " the store " + store.file + " (" + store.reason + "), ";
  line += outcome;
  line += ". ";
  line += storeAdvice(store.cause, folderOf(store.file));
  return line;
}

std::string unreadableStoreBoxText(std::string_view who, std::string_view outcome, const UnreadableStore &store) {
  std::string said(outcome);
  if (!said.empty() && said[0] >= 'a' && said[0] <= 'z') said[0] = static_cast<char>(said[0] - 'a' + 'A');
  std::string text(who);
  text += std::string(" cannot ") + storeVerb(store.cause) + " its store\n" + store.file + "\n(" + store.reason +
          ").\n\n";
  text += said + " and leaves the file as it is. ";
  text += storeAdvice(store.cause, folderOf(store.file));
  return text;
}

std::string unreadableUserStore(std::string_view program, std::string_view outcome) {
  const std::optional<UnreadableStore> store = checkUserStore();
  return store ? unreadableStoreLine(program, outcome, *store) : std::string();
}

}  // namespace platform::registry
