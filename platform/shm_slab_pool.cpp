// Slab pools: many small named maps side by side in a few shared files.
//
// The index file "<kind>.index" holds a header, a hash table of the map names
// (open addressing, linear probing) and a table of the places ("extents")
// cut from the slabs. Every process reads and changes them only while it
// holds the flock() of the index file, so the tables need no atomics. A
// place freed by unlink() joins a free list and is given to the next map of
// a size it fits, so rings that come and go reuse their bytes.
//
// Changes are written in an order that a process dying half-way leaves
// readable: a place is cut before a name points at it, and a name is marked
// live only after its fields are written. At worst a place is lost.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <utility>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "platform/held_folder.h"
#include "platform/paths.h"
#include "platform/shm.h"

namespace platform::shm {
namespace {

constexpr uint32_t kMagic = 0x4B534C42;  // "KSLB"
constexpr uint32_t kVersion = 1;
constexpr size_t kAlign = 64;            // a map's bytes start on a cache line
constexpr size_t kMinSlabSize = 64 * 1024;

// The index file's first bytes.
struct Header {
  uint32_t magic;        //  0: kMagic once set up
  uint32_t version;      //  4
  uint64_t slabSize;     //  8: bytes of every slab file
  uint32_t units;        // 16: the tables hold 3 x units names and 2 x units places
  uint32_t extentCount;  // 20: places cut so far
  uint32_t freeHead;     // 24: first free place + 1; 0 none
  uint32_t live;         // 28: names with a map
  uint32_t tombstones;   // 32: removed names still on probe paths
  uint32_t slabCount;    // 36: slab files made
  uint64_t slabUsed;     // 40: bytes cut from the last slab
  uint8_t unused[16];    // 48
};
static_assert(sizeof(Header) == 64);

enum : uint32_t { kEmpty = 0, kLive = 1, kRemoved = 2 };

struct NameEntry {
  char name[SlabPool::kMaxMapName + 1];  //  0: NUL-padded
  int32_t extent;                        // 40: its place
  uint32_t state;                        // 44: kEmpty, kLive or kRemoved
  uint64_t size;                         // 48: bytes the map was made with
};
static_assert(sizeof(NameEntry) == 56);

struct Extent {
  uint32_t slab;      //  0
  uint32_t nextFree;  //  4: next free place + 1 while free
  uint64_t offset;    //  8: within the slab
  uint64_t capacity;  // 16: bytes of the place
  uint32_t inUse;     // 24
  uint32_t unused;    // 28
};
static_assert(sizeof(Extent) == 32);

constexpr size_t kUnitBytes = 3 * sizeof(NameEntry) + 2 * sizeof(Extent);

size_t indexBytes(uint32_t units) { return sizeof(Header) + static_cast<size_t>(units) * kUnitBytes; }

uint32_t nameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

bool sameName(const NameEntry &e, std::string_view name) {
  return std::strncmp(e.name, name.data(), name.size()) == 0 && e.name[name.size()] == '\0';
}

// flock() of the index file for one change; EINTR is retried.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    // wait-ok: the pool's index lock, held by others for one change (moments)
    while ((ok_ = ::flock(fd_, LOCK_EX) == 0) == false && errno == EINTR) {
    }
  }
  ~FileLock() {
    if (ok_) ::flock(fd_, LOCK_UN);
  }
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = false;
};

}  // namespace

struct SlabPool::State {
  std::mutex mutex;
  std::string kind;
  int lockFd = -1;
  SharedMap index;
  std::vector<std::shared_ptr<SharedMap>> slabs;
  // Slabs this process made (their file new, all zeros): a place cut from
  // one past every earlier place has never been written.
  std::vector<bool> madeHere;
  Error error = Error::None;
  int err = 0;

  // createOrOpen and unlink of one name, under `mutex` and the file lock.
  SlabMap findLocked(std::string_view name, size_t size, bool create);
  bool unlinkLocked(std::string_view name);

  ~State() {
    if (lockFd >= 0) ::close(lockFd);
  }

  Header &header() { return *static_cast<Header *>(index.data()); }
  uint32_t nameCapacity() { return 3 * header().units; }
  uint32_t extentCapacity() { return 2 * header().units; }
  NameEntry *names() { return reinterpret_cast<NameEntry *>(static_cast<char *>(index.data()) + sizeof(Header)); }
  Extent *extents() { return reinterpret_cast<Extent *>(names() + nameCapacity()); }

  std::string slabName(uint32_t n) const { return kind + ".slab" + std::to_string(n); }

  // Under the file lock: sets up an index nobody has set up yet. The figures
  // come from the file's size, so every process that gets here first writes
  // the same ones.
  bool ready(size_t slabSize) {
    Header &h = header();
    if (h.magic == kMagic) return h.version == kVersion && h.units > 0 && indexBytes(h.units) <= index.size();
    if (h.magic != 0) return false;
    const uint32_t units = static_cast<uint32_t>((index.size() - sizeof(Header)) / kUnitBytes);
    if (units == 0) return false;
    std::memset(index.data(), 0, index.size());
    h.version = kVersion;
    h.slabSize = slabSize;
    h.units = units;
    for (uint32_t i = 0; i < 2 * units; ++i) extents()[i].nextFree = 0;
    h.magic = kMagic;
    return true;
  }

  // Slab `n` mapped in this process (made when `create`); null with
  // error/err set when it cannot be.
  std::shared_ptr<SharedMap> slab(uint32_t n, bool create, Error &e, int &code) {
    if (n < slabs.size() && slabs[n]) return slabs[n];
    const size_t size = header().slabSize;
    SharedMap m = create ? SharedMap::createOrOpen(slabName(n), size) : SharedMap::open(slabName(n));
    if (!m.valid()) {
      e = m.error();
      code = m.sysError();
      return nullptr;
    }
    if (m.size() < size) {
      e = Error::NotSized;
      code = 0;
      return nullptr;
    }
    if (slabs.size() <= n) slabs.resize(n + 1);
    if (madeHere.size() <= n) madeHere.resize(n + 1, false);
    madeHere[n] = create && !m.existed();
    slabs[n] = std::make_shared<SharedMap>(std::move(m));
    return slabs[n];
  }

  // The entry of `name`: found = a live map; else the place to insert it
  // (-1 when the table has none).
  int64_t probe(std::string_view name, bool &found) {
    found = false;
    const uint32_t cap = nameCapacity();
    const uint32_t start = nameHash(name) % cap;
    int64_t firstFree = -1;
    for (uint32_t i = 0; i < cap; ++i) {
      const uint32_t at = (start + i) % cap;
      NameEntry &e = names()[at];
      if (e.state == kEmpty) return firstFree >= 0 ? firstFree : at;
      if (e.state == kRemoved) {
        if (firstFree < 0) firstFree = at;
        continue;
      }
      if (sameName(e, name)) {
        found = true;
        return at;
      }
    }
    return firstFree;
  }

  // Writes the live names again without the removed ones, so probes stay
  // short after much coming and going.
  void rehash() {
    std::vector<NameEntry> keep;
    const uint32_t cap = nameCapacity();
    for (uint32_t i = 0; i < cap; ++i)
      if (names()[i].state == kLive) keep.push_back(names()[i]);
    std::memset(names(), 0, cap * sizeof(NameEntry));
    for (const NameEntry &e : keep) {
      uint32_t at = nameHash(std::string_view(e.name, strnlen(e.name, sizeof e.name))) % cap;
      while (names()[at].state != kEmpty) at = (at + 1) % cap;
      names()[at] = e;
    }
    header().tombstones = 0;
  }

  // Cuts a place of `capacity` bytes: the smallest free one it fits, else a
  // new one at the end of the last slab (a new slab when it is full). -1 with
  // e/code set when none can be had.
  // `zeroed` tells whether the place was never written (see madeHere).
  int64_t cut(uint64_t capacity, Error &e, int &code, bool &zeroed) {
    zeroed = false;
    Header &h = header();
    const uint32_t limit = std::min(h.extentCount, extentCapacity());
    int64_t best = -1, bestPrev = -1;
    int64_t prev = -1;
    uint32_t steps = 0;
    for (uint32_t it = h.freeHead; it != 0 && it <= limit && steps <= limit; ++steps) {
      const Extent &x = extents()[it - 1];
      if (x.capacity >= capacity && (best < 0 || x.capacity < extents()[best].capacity)) {
        best = it - 1;
        bestPrev = prev;
        if (x.capacity == capacity) break;
      }
      prev = it - 1;
      it = x.nextFree;
    }
    if (best >= 0) {
      Extent &x = extents()[best];
      if (!slab(x.slab, false, e, code)) return -1;
      if (bestPrev < 0)
        h.freeHead = x.nextFree;
      else
        extents()[bestPrev].nextFree = x.nextFree;
      x.nextFree = 0;
      x.inUse = 1;
      return best;
    }
    if (h.extentCount >= extentCapacity()) {
      e = Error::PoolFull;
      code = 0;
      return -1;
    }
    uint32_t n = h.slabCount == 0 ? 0 : h.slabCount - 1;
    uint64_t at = h.slabUsed;
    if (h.slabCount == 0 || at + capacity > h.slabSize) {
      n = h.slabCount;
      at = 0;
    }
    if (!slab(n, true, e, code)) return -1;
    const uint32_t id = h.extentCount;
    extents()[id] = Extent{n, 0, at, capacity, 1, 0};
    h.extentCount = id + 1;
    if (n == h.slabCount) h.slabCount = n + 1;
    h.slabUsed = at + capacity;
    zeroed = n < madeHere.size() && madeHere[n];
    return id;
  }
};

void SlabMap::close() {
  slab_.reset();
  data_ = nullptr;
  size_ = 0;
}

SlabPool::~SlabPool() { delete state_; }
SlabPool::SlabPool(SlabPool &&other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
SlabPool &SlabPool::operator=(SlabPool &&other) noexcept {
  if (this != &other) {
    delete state_;
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

SlabPool SlabPool::open(std::string_view kind, uint32_t maxMaps, size_t slabSize) {
  SlabPool pool;
  pool.state_ = new State;
  State &s = *pool.state_;
  s.kind = std::string(kind);
  auto fail = [&](Error e, int code) {
    s.index.close();
    s.error = e;
    s.err = code;
    return std::move(pool);
  };
  // Room for ".index" and ".slab4294967295" within SharedMap's 200 bytes.
  if (kind.empty() || kind.size() > 180 || kind.find('/') != std::string_view::npos ||
      kind.find('\0') != std::string_view::npos)
    return fail(Error::BadName, 0);
  slabSize = std::max(slabSize, kMinSlabSize);
  slabSize = (slabSize + 4095) / 4096 * 4096;
  const uint32_t units = std::clamp<uint32_t>(maxMaps, 16, 0x3FFFFFFF / 3);
  const std::string indexName = s.kind + ".index";
  s.index = SharedMap::createOrOpen(indexName, indexBytes(units));
  if (!s.index.valid()) return fail(s.index.error(), s.index.sysError());
  if (s.index.size() < indexBytes(1)) return fail(Error::NotSized, 0);
  const std::string path = paths::join(paths::runtimeFolder("shm"), indexName);
  std::string why;
  s.lockFd = held::openKeptFile(path, O_RDWR | O_NOCTTY, 0, why);
  if (s.lockFd < 0) return fail(Error::OpenFailed, errno);
  FileLock lock(s.lockFd);
  if (!lock.ok()) return fail(Error::OpenFailed, errno);
  if (!s.ready(slabSize)) return fail(Error::OpenFailed, EPROTO);
  return pool;
}

bool SlabPool::valid() const { return state_ && state_->index.valid(); }

const std::string &SlabPool::kind() const {
  static const std::string none;
  return state_ ? state_->kind : none;
}

Error SlabPool::error() const { return state_ ? state_->error : Error::None; }
int SlabPool::sysError() const { return state_ ? state_->err : 0; }

namespace {

bool slabMapName(std::string_view name) {
  return !name.empty() && name.size() <= SlabPool::kMaxMapName && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

SlabMap SlabPool::createOrOpen(std::string_view name, size_t size) {
  const MapRequest one{name, size};
  return std::move(createOrOpenMany(std::span(&one, 1))[0]);
}

SlabMap SlabPool::open(std::string_view name) {
  const MapRequest one{name, 0};
  return std::move(find(std::span(&one, 1), false)[0]);
}

std::vector<SlabMap> SlabPool::createOrOpenMany(std::span<const MapRequest> requests) { return find(requests, true); }

std::vector<SlabMap> SlabPool::openMany(std::span<const MapRequest> requests) { return find(requests, false); }

std::vector<SlabMap> SlabPool::find(std::span<const MapRequest> requests, bool create) {
  std::vector<SlabMap> maps(requests.size());
  auto failAll = [&](Error e, int code) {
    for (size_t i = 0; i < requests.size(); ++i) {
      maps[i].name_ = std::string(requests[i].name);
      maps[i].error_ = e;
      maps[i].errno_ = code;
    }
    return std::move(maps);
  };
  if (!valid()) return failAll(Error::NotFound, 0);
  State &s = *state_;
  // One hold of the process's and the other processes' locks for the whole
  // list: a thousand aquirers opening a hundred rings each take them a
  // thousand times, not a hundred thousand.
  std::lock_guard guard(s.mutex);
  if (!s.index.valid()) return failAll(Error::NotFound, 0);
  FileLock lock(s.lockFd);
  if (!lock.ok()) return failAll(Error::OpenFailed, errno);
  for (size_t i = 0; i < requests.size(); ++i) maps[i] = s.findLocked(requests[i].name, requests[i].size, create);
  return maps;
}

SlabMap SlabPool::State::findLocked(std::string_view name, size_t size, bool create) {
  SlabMap m;
  m.name_ = std::string(name);
  auto fail = [&m](Error e, int code) {
    m.error_ = e;
    m.errno_ = code;
    return std::move(m);
  };
  if (!slabMapName(name)) return fail(Error::BadName, 0);
  State &s = *this;
  Header &h = s.header();
  const uint64_t capacity = (static_cast<uint64_t>(size) + kAlign - 1) / kAlign * kAlign;
  if (create && (size == 0 || capacity > h.slabSize)) return fail(Error::BadSize, 0);

  bool found = false;
  const int64_t at = s.probe(name, found);
  Error e = Error::None;
  int code = 0;
  if (found) {
    const NameEntry &n = s.names()[at];
    if (n.extent < 0 || static_cast<uint32_t>(n.extent) >= std::min(h.extentCount, s.extentCapacity()))
      return fail(Error::OpenFailed, EPROTO);
    const Extent &x = s.extents()[n.extent];
    std::shared_ptr<SharedMap> slab = s.slab(x.slab, false, e, code);
    if (!slab) return fail(e, code);
    if (x.offset + n.size > slab->size()) return fail(Error::OpenFailed, EPROTO);
    m.slab_ = std::move(slab);
    m.data_ = static_cast<char *>(m.slab_->data()) + x.offset;
    m.size_ = n.size;
    m.existed_ = true;
    return m;
  }
  if (!create) return fail(Error::NotFound, ENOENT);
  if (at < 0 || h.live >= s.extentCapacity()) return fail(Error::PoolFull, 0);
  bool zeroed = false;
  const int64_t ext = s.cut(capacity, e, code, zeroed);
  if (ext < 0) return fail(e, code);
  const Extent &x = s.extents()[ext];
  m.slab_ = s.slabs[x.slab];
  m.data_ = static_cast<char *>(m.slab_->data()) + x.offset;
  m.size_ = size;
  m.existed_ = false;
  // A place freed by another map still holds its bytes; one never written
  // is zeros already, and is left untouched (its pages are not faulted in
  // here, under the callers' locks, but where the map is first written).
  if (!zeroed) std::memset(m.data_, 0, x.capacity);

  NameEntry &n = s.names()[at];
  const bool wasRemoved = n.state == kRemoved;
  std::memset(n.name, 0, sizeof n.name);
  std::memcpy(n.name, name.data(), name.size());
  n.extent = static_cast<int32_t>(ext);
  n.size = size;
  n.state = kLive;
  if (wasRemoved) --h.tombstones;
  ++h.live;
  return m;
}

bool SlabPool::unlink(std::string_view name) {
  const std::string_view one[] = {name};
  return unlinkMany(one) == 1;
}

int SlabPool::unlinkMany(std::span<const std::string_view> names) {
  if (!valid()) return 0;
  State &s = *state_;
  std::lock_guard guard(s.mutex);
  if (!s.index.valid()) return 0;
  FileLock lock(s.lockFd);
  if (!lock.ok()) return 0;
  int removed = 0;
  for (std::string_view name : names)
    if (slabMapName(name) && s.unlinkLocked(name)) ++removed;
  return removed;
}

bool SlabPool::State::unlinkLocked(std::string_view name) {
  State &s = *this;
  bool found = false;
  const int64_t at = s.probe(name, found);
  if (!found) return false;
  Header &h = s.header();
  NameEntry &n = s.names()[at];
  n.state = kRemoved;
  ++h.tombstones;
  if (h.live > 0) --h.live;
  if (n.extent >= 0 && static_cast<uint32_t>(n.extent) < std::min(h.extentCount, s.extentCapacity())) {
    Extent &x = s.extents()[n.extent];
    if (x.inUse) {
      x.inUse = 0;
      x.nextFree = h.freeHead;
      h.freeHead = static_cast<uint32_t>(n.extent) + 1;
    }
  }
  if (h.tombstones > s.nameCapacity() / 3) s.rehash();
  return true;
}

int SlabPool::mapCount() {
  if (!valid()) return 0;
  std::lock_guard guard(state_->mutex);
  if (!state_->index.valid()) return 0;
  FileLock lock(state_->lockFd);
  return static_cast<int>(state_->header().live);
}

int SlabPool::slabsMapped() {
  if (!state_) return 0;
  std::lock_guard guard(state_->mutex);
  return static_cast<int>(std::count_if(state_->slabs.begin(), state_->slabs.end(), [](const auto &p) { return p != nullptr; }));
}

void SlabPool::close() {
  if (!state_) return;
  std::lock_guard guard(state_->mutex);
  state_->slabs.clear();
  state_->index.close();
  if (state_->lockFd >= 0) ::close(state_->lockFd);
  state_->lockFd = -1;
}

long mappingLimit() {
  std::ifstream in("/proc/sys/vm/max_map_count");
  long n = -1;
  if (!(in >> n)) return -1;
  return n;
}

}  // namespace platform::shm
