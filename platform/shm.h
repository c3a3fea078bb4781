// Named shared maps: memory that every process of the user maps by name.
//
// Stands in for Windows page-file backed file mappings. A map is a regular
// file "<runtime>/shm/<name>" (mode 0600 in the user's 0700 runtime folder;
// Windows gives the objects a null access list) mapped with MAP_SHARED, so
// every process that maps the name sees the same bytes at once.
//
// How it differs from Windows:
// - A map lives until unlink() removes its name, not until its last handle
//   closes. The callers unlink a map when its last user leaves and sweep the
//   folder (unlinkAll()) when no live app remains, so a map of a crashed run
//   is never taken for a live one. Put an id of the run (the map id) in every
//   name.
// - Only the creator sizes a map. An opener maps the size the creator gave,
//   whatever size it asks for: read size() and keep within it. A map is never
//   resized once it exists, since a smaller file would make the other
//   processes fault on the bytes beyond its end.
// - A new map reads as zero, as on Windows.
// - The address differs between processes: store offsets, never pointers.
// - Unlinking a map does not take it away from processes that have it
//   mapped; the next createOrOpen() of the name creates a new map.
//
// Handles are move-only; a handle may be read and written from any thread
// (the bytes are the caller's to guard; use atomics for shared counters).
// The calls never block beyond the short wait described at createOrOpen().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::shm {

// Errors of this facility, with a short text (toString); the errno of the
// failing call is kept beside it. No caller shows a Windows number for
// them, so there is no number().
enum class Error : uint32_t {
  None,
  BadName,     // empty, "." or "..", longer than 200 bytes, or holds '/' or NUL
  BadSize,     // a size of 0 asked for a new map
  NoFolder,    // the runtime shm folder cannot be created
  NotFound,    // open() of a name that has no map
  NotSized,    // the map exists but its creator never gave it a size
  OpenFailed,  // the file cannot be created or opened
  SizeFailed,  // the creator could not size the new map
  MapFailed,   // mmap() failed
};
const char *toString(Error e);

class SharedMap {
 public:
  SharedMap() = default;
  ~SharedMap();
  SharedMap(SharedMap &&other) noexcept;
  SharedMap &operator=(SharedMap &&other) noexcept;
  SharedMap(const SharedMap &) = delete;
  SharedMap &operator=(const SharedMap &) = delete;

  // Opens the map `name`, creating it with `size` bytes (all zero) when it
  // does not exist; existed() tells which happened. When another process has
  // just created the map but not yet sized it, waits for that up to about a
  // second, then fails with notSized. On failure the handle is invalid and
  // error() says why.
  static SharedMap createOrOpen(std::string_view name, size_t size);
  // Opens an existing map only (Windows' OpenFileMapping): notFound when the
  // name has no map. Waits for the creator's size like createOrOpen().
  static SharedMap open(std::string_view name);
  // Removes the name. True when a map of that name was removed.
  static bool unlink(std::string_view name);
  // Removes every map name of this user; returns how many were removed.
  static int unlinkAll();
  // Removes every map name that begins with `prefix`; returns how many.
  static int unlinkPrefix(std::string_view prefix);

  bool valid() const { return data_ != nullptr; }
  // True when createOrOpen() found the map already there (always true after
  // open()).
  bool existed() const { return existed_; }
  void *data() const { return data_; }
  size_t size() const { return size_; }
  const std::string &name() const { return name_; }
  Error error() const { return error_; }
  int sysError() const { return errno_; }

  // Unmaps this process's view. Idempotent; the map itself stays.
  void close();

 private:
  static bool validName(std::string_view name);
  static SharedMap openOrCreate(std::string_view name, size_t size, bool create);

  void *data_ = nullptr;
  size_t size_ = 0;
  bool existed_ = false;
  std::string name_;
  Error error_ = Error::None;
  int errno_ = 0;
};

}  // namespace platform::shm
