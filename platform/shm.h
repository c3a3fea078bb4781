// Named shared maps: memory that every process of the user maps by name.
//
// Stands in for Windows page-file backed file mappings. A map is a regular
// file "<runtime>/shm/<name>" (mode 0600 in the user's 0700 runtime folder;
// Windows gives the objects a null access list) mapped with MAP_SHARED, so
// every process that maps the name sees the same bytes at once.
//
// How it differs from Windows:
// - A map lives until unlink() removes its name, not until its last handle
//   closes, so it outlives its processes while the machine runs (the runtime
//   folder is memory). The callers decide when a map goes: one that a later
//   run must not take for its own (another layout, a crashed run's) is
//   removed by name or swept by prefix (unlinkPrefix()). Put an id of the
//   run (the map id) in every name.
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
#include <memory>
#include <string>
#include <span>
#include <string_view>
#include <vector>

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
  PoolFull,    // a slab pool holds as many maps as its index was made for
};
const char *toString(Error e);

// Brings every page of a writable mapping in at once, where the kernel can
// (Linux 5.14 on); otherwise nothing: the pages then come in one fault each
// as they are first written. For a new map about to be written whole, or a
// part of one (from the page `data` starts in); the bytes stay as they are.
void prefaultWritable(void *data, size_t size);
// The same by up to `threads` threads together (the calling one among them),
// each a share of the range: under a hypervisor that keeps its own page
// tables a page's first touch costs microseconds, and a hundred megabytes
// come in in a fraction of one thread's time. Returns once every share is in.
void prefaultWritable(void *data, size_t size, unsigned threads);
// The same without the read of each page that follows the kernel's part (see
// prefaultWritable): for pages written only now and then, whose first write
// may pay that read's cost itself, while the bringing in stays cheap for the
// other programs of a machine under a hypervisor.
void populateWritable(void *data, size_t size);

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

// Many small maps of one kind in shared slab files.
//
// One file per map costs one mapping per map in every process that maps them
// all, and the kernel allows a process about 65 530 mappings
// (vm.max_map_count); a map smaller than a page also wastes the rest of its
// last page. A slab pool places the maps of one kind (say, the history rings
// of one run) side by side in a few large files, the slabs
// "<kind>.slab<n>", and keeps an index "<kind>.index" that finds each map by
// its name at an offset of a slab. A process maps each slab once, so it holds
// as many mappings as there are slabs (a slab is kDefaultSlabSize bytes),
// whatever the number of maps.
//
// A map in a pool behaves as a SharedMap does (see above), with these
// differences:
// - Its bytes start on a 64-byte boundary and are not page aligned.
// - The index is made for a number of maps given by its creator; once that
//   many are live (or that many places were ever made), creating one more
//   fails with poolFull.
// - Removing a name (unlink) frees its place for the next map created; a
//   process that still reads or writes the old map then sees that map's
//   bytes. Remove a name only when no process uses the map any more (as the
//   callers do: they remove a ring only once no app holds it).
// - The pool's files hold the kind in their names, so removing every name
//   that begins with the kind (SharedMap::unlinkPrefix) removes the pool.
// - A new map reads as zero, also where an earlier map lay.
//
// Processes order their changes of the index with a flock() on the index
// file (released by the kernel when a process dies), threads of one process
// with the pool's own mutex. A pool handle may be used from any thread; a
// SlabMap keeps its slab mapped until it is closed or destroyed, also after
// its pool was closed.
class SlabMap {
 public:
  SlabMap() = default;
  SlabMap(SlabMap &&) noexcept = default;
  SlabMap &operator=(SlabMap &&) noexcept = default;
  SlabMap(const SlabMap &) = delete;
  SlabMap &operator=(const SlabMap &) = delete;

  bool valid() const { return data_ != nullptr; }
  bool existed() const { return existed_; }
  void *data() const { return data_; }
  size_t size() const { return size_; }
  const std::string &name() const { return name_; }
  Error error() const { return error_; }
  int sysError() const { return errno_; }
  // Forgets the view; the slab stays mapped while other views or the pool
  // use it. Idempotent; the map itself stays.
  void close();

 private:
  friend class SlabPool;
  std::shared_ptr<SharedMap> slab_;
  void *data_ = nullptr;
  size_t size_ = 0;
  bool existed_ = false;
  std::string name_;
  Error error_ = Error::None;
  int errno_ = 0;
};

class SlabPool {
 public:
  // Bytes of one slab file. A map in a pool is at most this large.
  static constexpr size_t kDefaultSlabSize = size_t{64} << 20;
  // Longest map name a pool keeps (bytes, without a terminating NUL).
  static constexpr size_t kMaxMapName = 39;

  SlabPool() = default;
  ~SlabPool();
  SlabPool(SlabPool &&) noexcept;
  SlabPool &operator=(SlabPool &&) noexcept;
  SlabPool(const SlabPool &) = delete;
  SlabPool &operator=(const SlabPool &) = delete;

  // Opens the pool `kind`, creating its index for at least `maxMaps` maps
  // in slabs of `slabSize` bytes when it does not exist (an opener takes the
  // creator's figures). `kind` follows SharedMap's name rules and leaves
  // room for the suffixes. Blocks like SharedMap::createOrOpen, and while
  // another process changes the index. On failure the handle is invalid and
  // error() says why.
  static SlabPool open(std::string_view kind, uint32_t maxMaps, size_t slabSize = kDefaultSlabSize);

  bool valid() const;
  const std::string &kind() const;
  Error error() const;
  int sysError() const;

  // The map `name` of this pool, created with `size` bytes (all zero) when
  // the name has none; existed() tells which. A map found keeps the size it
  // was made with. Fails with badName, badSize (0, or more than a slab),
  // poolFull, or the slab's own error (mapFailed with ENOMEM when the
  // process may map no more or memory is short).
  SlabMap createOrOpen(std::string_view name, size_t size);
  // createOrOpen of every request in turn, under one hold of the pool's
  // locks; the maps in the requests' order.
  struct MapRequest {
    std::string_view name;
    size_t size;
  };
  std::vector<SlabMap> createOrOpenMany(std::span<const MapRequest> requests);
  // The existing map `name` only: notFound when the pool has no such name.
  SlabMap open(std::string_view name);
  // open of every request's name (its size is not looked at) under one hold
  // of the pool's locks; the maps in the requests' order.
  std::vector<SlabMap> openMany(std::span<const MapRequest> requests);
  // Removes the name and frees its place. True when the name had a map.
  bool unlink(std::string_view name);
  // unlink of every name under one hold of the pool's locks: how many had a
  // map.
  int unlinkMany(std::span<const std::string_view> names);
  // Maps the pool holds now, and slabs this process has mapped.
  int mapCount();
  int slabsMapped();
  // Drops this handle's mappings of the index and of the slabs that no view
  // uses any more. Idempotent.
  void close();

 private:
  struct State;
  std::vector<SlabMap> find(std::span<const MapRequest> requests, bool create);
  // Owned; a raw pointer so that the empty handle is constant-initialised.
  State *state_ = nullptr;
};

// The kernel's limit of mappings per process (vm.max_map_count), -1 when it
// cannot be read.
long mappingLimit();

}  // namespace platform::shm
