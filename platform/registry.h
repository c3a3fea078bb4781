// The registry of the system on Linux.
//
// The system keeps its configuration in two registry hives: the per-user hive
// (Windows HKEY_CURRENT_USER, keys "SOFTWARE\Keltrane\...") and the
// per-machine hive (HKEY_LOCAL_MACHINE: "PipePath", class registrations).
// Here each hive is one SQLite file: platform::paths::userHiveFile() and
// platform::paths::machineHiveFile(). The file and its folder are created on
// first use, the file with mode 0600 (the hive holds secrets such as shared
// secrets and SNMP communities) and its folder 0700.
//
// What matches Windows:
//   - Keys form a tree; paths use backslashes ("SOFTWARE\Keltrane\App"). A key
//     exists without values. Key and value names match without regard to
//     (ASCII) case and keep the spelling they were first written with.
//   - A value is a type number and bytes. Types are stored but never checked
//     by readers: a DWORD read of a value stored as 1 byte or as text gets
//     those bytes.
//   - queryValue() works like RegQueryValueEx: a stored value longer than the
//     caller's buffer fails with Status::MoreData (234) and reports the stored
//     size; a shorter one fills the first bytes of the buffer. Callers treat
//     MoreData as "missing" and keep their default.
//   - REG_SZ values written with writeString() hold their terminating NUL (the
//     stored size counts it).
//   - Every write is visible to every other process as soon as it returns.
//
// How it differs from Windows:
//   - A Key is a path, not an open object: when another process deletes the
//     key, operations through the handle fail with NotFound (Windows answers
//     ERROR_KEY_DELETED), and a key created again under that path is reached
//     by the old handle.
//   - Subkeys enumerate in case-insensitive name order, values in the order
//     they were first written.
//   - There are no access rights, security descriptors, notifications,
//     volatile keys or symbolic links.
//   - deleteKey() removes the key with all its subkeys (RegDeleteTree); the
//     root key of a hive cannot be removed, deleting it empties the hive.
//
// Threads and processes: each thread uses its own SQLite connection per hive
// file (the file is looked up from KELTRANE_ROOT on every call, so a test may
// change the root between cases). Writers wait up to 10 s for another
// writer (another thread's or process's Transaction) before failing with
// IoFailed; readers never wait for writers. All functions may be called from
// any thread and never throw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

// Results of this facility, with the Windows error numbers (number) and a
// short text (toString). Success is one of them, as with LSTATUS.
enum class Status : uint32_t {
  Success = 0,         // ERROR_SUCCESS
  NotFound = 2,        // ERROR_FILE_NOT_FOUND: key or value missing
  InvalidHandle = 6,   // ERROR_INVALID_HANDLE: the Key is not valid()
  MoreData = 234,      // ERROR_MORE_DATA: the stored value is longer than the buffer
  IoFailed = 1016,     // ERROR_REGISTRY_IO_FAILED: the hive file could not be
                       // opened, read or written, or another writer held it
                       // longer than the wait (logged to stderr with the detail)
};

// A short English text for the status ("success", "not found", ...).
const char *toString(Status s);
// The Windows error number.
constexpr uint32_t number(Status s) { return static_cast<uint32_t>(s); }

// Value types, with the Windows numbers. Any other number may be stored too.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

enum class Hive {
  User,     // HKEY_CURRENT_USER
  Machine,  // HKEY_LOCAL_MACHINE
};

// The hive's file for the current KELTRANE_ROOT.
std::string hiveFile(Hive hive);

struct ValueInfo {
  std::string name;  // as first written
  uint32_t type = 0;
  uint32_t size = 0;  // stored bytes
};

class Key;

namespace detail {
// Splits a key path at backslashes, dropping empty parts.
std::vector<std::string_view> splitPath(std::string_view path);
// The parts joined with single backslashes.
std::string normalPath(std::string_view path);
// `parent` and `sub` joined (either may be empty).
std::string childPath(std::string_view parent, std::string_view sub);
// openKey, createKey and deleteKey in a given hive file.
Status openKeyAt(Hive hive, const std::string &file, std::string_view path, Key &out);
Status createKeyAt(Hive hive, const std::string &file, std::string_view path, Key &out, bool *existed);
Status deleteKeyAt(const std::string &file, std::string_view path);
}  // namespace detail

// An open key: the hive file and the key's path. Move-only; the default
// object is not valid() and every operation on it answers InvalidHandle.
// A Key may be used from any thread.
class Key {
 public:
  Key() = default;
  Key(Key &&other) noexcept;
  Key &operator=(Key &&other) noexcept;
  Key(const Key &) = delete;
  Key &operator=(const Key &) = delete;
  ~Key() = default;

  bool valid() const { return valid_; }
  Hive hive() const { return hive_; }
  // The key's path as the caller spelled it, without empty parts ("" is the
  // hive's root key).
  const std::string &path() const { return path_; }
  // The hive file the key lives in (fixed when the key was opened).
  const std::string &file() const { return file_; }
  void close();

  // RegQueryValueEx. `type`, `data` and `size` may each be null. With `data`
  // null, `*size` receives the stored size. With `data` set, `*size` is the
  // buffer's size on entry and the stored size on return; a stored value
  // longer than the buffer leaves the buffer untouched and answers MoreData.
  // `name` "" is the key's default value.
  Status queryValue(std::string_view name, uint32_t *type, void *data, uint32_t *size) const;

  // A 4-byte read into `value`: a shorter stored value overwrites only its
  // first bytes (the rest keep the caller's default); a longer one answers
  // MoreData and leaves `value` alone.
  Status readDword(std::string_view name, uint32_t &value) const;
  // A read into a buffer of `maxBytes` (the NUL included, as a Windows
  // caller's buffer): `text` gets the stored bytes up to the first NUL.
  // Unchanged on failure.
  Status readString(std::string_view name, std::string &text, uint32_t maxBytes = 260) const;
  // All stored bytes, when there are at most `maxBytes`. Unchanged on failure.
  Status readBinary(std::string_view name, std::vector<uint8_t> &data,
                    uint32_t maxBytes = UINT32_MAX) const;

  // RegSetValueEx: creates or replaces the value (a replaced value keeps the
  // spelling of its name).
  Status setValue(std::string_view name, uint32_t type, const void *data, uint32_t size) const;
  // REG_DWORD, 4 bytes little-endian.
  Status writeDword(std::string_view name, uint32_t value) const;
  // REG_SZ: the text and a terminating NUL.
  Status writeString(std::string_view name, std::string_view text) const;
  // REG_BINARY.
  Status writeBinary(std::string_view name, const void *data, uint32_t size) const;

  // RegDeleteValue. NotFound when there is no such value.
  Status deleteValue(std::string_view name) const;

  // Names of the direct subkeys, and the key's values.
  Status enumSubkeys(std::vector<std::string> &names) const;
  Status enumValues(std::vector<ValueInfo> &values) const;

 private:
  friend Status detail::openKeyAt(Hive, const std::string &, std::string_view, Key &);
  friend Status detail::createKeyAt(Hive, const std::string &, std::string_view, Key &, bool *);
  Key(Hive hive, std::string file, std::string path);

  Hive hive_ = Hive::User;
  bool valid_ = false;
  std::string file_;
  std::string path_;
};

// RegOpenKeyEx: `out` becomes the key at `path`, or is made invalid when the
// call fails (NotFound when the key is missing).
Status openKey(Hive hive, std::string_view path, Key &out);
Status openKey(const Key &parent, std::string_view subPath, Key &out);

// RegCreateKeyEx: opens the key, creating it and its missing parents.
// `existed` (may be null) tells whether the key was there before.
Status createKey(Hive hive, std::string_view path, Key &out, bool *existed = nullptr);
Status createKey(const Key &parent, std::string_view subPath, Key &out, bool *existed = nullptr);

// Removes the key at `path` with all its subkeys and values (RegDeleteTree
// of the parent). NotFound when it does not exist.
Status deleteKey(Hive hive, std::string_view path);
Status deleteKey(const Key &parent, std::string_view subPath);

// A bulk write: every write this thread makes to the hive's file (the one of
// the KELTRANE_ROOT at construction) while the Transaction lives goes into
// one SQLite transaction, stored all together by
// commit() or not at all (rollback(), or destruction without commit()).
//
// Only this thread's writes join it: other threads and processes keep reading
// the state before it until it commits, and their writes to the hive wait for
// it (up to 10 s, then IoFailed), so keep it short and never wait for another
// writer while holding one. A Transaction begun while this thread already
// holds one on the same hive nests inside it: its commit() keeps its writes
// for the outer one to store, its rollback() undoes only its own writes.
// Use it on the thread that created it.
//
// A write inside it that fails (a full disk, a read-only folder) fails the
// whole transaction: its later writes answer IoFailed at once (none of them
// reaches the hive outside it) and commit() rolls everything back and
// answers IoFailed. stderr gets one line for such a transaction with the
// count of its writes, not one per write.
class Transaction {
 public:
  // Now: SQLite's transaction and the hive's write lock are taken at once.
  // AtFirstWrite (outermost only): they are taken by the transaction's first
  // write, so an edit that asks the person something before it writes holds
  // no lock meanwhile; reads before it see the hive as it is.
  enum class Begin { Now, AtFirstWrite };
  explicit Transaction(Hive hive, Begin begin = Begin::Now);
  ~Transaction();
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;

  // False when the transaction could not begin (see status()); writes then
  // go straight to the hive.
  bool valid() const { return active_; }
  Status status() const { return status_; }
  // Stores the writes. On failure they are rolled back and IoFailed returned.
  // InvalidHandle when the transaction is not active.
  Status commit();
  void rollback();

 private:
  std::string file_;
  bool active_ = false;
  int depth_ = 0;  // 1 = outermost
  Status status_ = Status::Success;
};

// Many reads as one: this thread's reads of the hive between construction
// and destruction share one read transaction, so each read does not take
// and give back the store's shared locks on its own (a thousand threads
// reading their settings at once otherwise queue on them). The reads see
// the hive as it was at the first of them; keep the scope short, as a
// writer's checkpoint cannot pass it. A write on this thread inside the
// scope (or a Transaction begun in it) ends the shared read first and
// works as outside; later reads then go one by one. Inside a Transaction it
// changes nothing. Scopes nest. Use it on the thread that created it; it
// never fails (without it the reads work as before).
class ReadSnapshot {
 public:
  explicit ReadSnapshot(Hive hive);
  ~ReadSnapshot();
  ReadSnapshot(const ReadSnapshot &) = delete;
  ReadSnapshot &operator=(const ReadSnapshot &) = delete;

 private:
  std::string file_;
  bool active_ = false;
};

// The reason of this thread's last failure to open, read or write a hive
// file, in words ("Too many open files", "file is not a database"); empty
// when none failed yet.
std::string lastFailure();

// Closes this thread's connections to the hive files, except one holding
// an open Transaction. A long-lived thread that reads the store now and
// then calls it so it holds no descriptors between uses; the next call
// opens its connection again.
void releaseThreadConnections();

// Opens the hive file (creating a new one) and checks that an existing one
// is a sound store, writing nothing to it. Success, or IoFailed with the
// reason in `why` (not written to stderr: the caller says it).
Status checkHive(Hive hive, std::string &why);

}  // namespace platform::registry
