#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "platform/held_folder.h"
#include "platform/paths.h"
#include "platform/shm.h"
#include "platform/sync.h"

namespace platform::shm {
namespace {

// How long an opener waits for the creator to size a map it has just made.
// The creator sizes it right after creating it, so this only covers a
// creator that was descheduled in between.
constexpr auto kSizeWait = std::chrono::milliseconds(1000);

// Creation races with unlink() (the name can vanish between the exclusive
// create failing and the open): retry a few times.
constexpr int kOpenAttempts = 8;

// The file's size once its creator has set it; 0 when it stays unsized for
// kSizeWait, -1 when fstat() fails.
off_t sizeOnceSet(int fd) {
  const auto end = std::chrono::steady_clock::now() + kSizeWait;
  for (;;) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    if (st.st_size > 0 || std::chrono::steady_clock::now() >= end) return st.st_size;
    // wait-ok: 1 ms looks while a map's creator sizes it, bounded by kSizeWait
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

SharedMap SharedMap::openOrCreate(std::string_view name, size_t size, bool create) {
  SharedMap m;
  m.name_ = std::string(name);
  auto fail = [&m](Error e, int err) {
    m.error_ = e;
    m.errno_ = err;
    return std::move(m);
  };
  if (!validName(name)) return fail(Error::BadName, 0);
  if (create && (size == 0 || size > static_cast<size_t>(std::numeric_limits<off_t>::max())))
    return fail(Error::BadSize, 0);
  std::string folder = paths::runtimeFolder("shm");
  if (folder.empty()) return fail(Error::NoFolder, errno);
  std::string path = paths::join(folder, name);

  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (create) {
      std::string why;
      int fd = held::openKeptFile(path, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0600, why);
      if (fd >= 0) {
        // The exclusive create makes this process the only one that sizes
        // the map; the new bytes read as zero.
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
          int err = errno;
          ::unlink(path.c_str());
          ::close(fd);
          return fail(Error::SizeFailed, err);
        }
        void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        int err = errno;
        ::close(fd);
        if (p == MAP_FAILED) {
          ::unlink(path.c_str());
          return fail(Error::MapFailed, err);
        }
        m.data_ = p;
        m.size_ = size;
        m.existed_ = false;
        return m;
      }
      if (errno != EEXIST) return fail(Error::OpenFailed, errno);
    }
    std::string why;
    int fd = held::openKeptFile(path, O_RDWR | O_NOCTTY, 0, why);
    if (fd < 0) {
      if (errno == ENOENT) {
        if (!create) return fail(Error::NotFound, ENOENT);
        continue;  // unlinked since the create saw it: create it anew
      }
      return fail(Error::OpenFailed, errno);
    }
    // Never ftruncate here: the map belongs to its creator's size.
    off_t have = sizeOnceSet(fd);
    if (have <= 0) {
      int err = have < 0 ? errno : 0;
      ::close(fd);
      return fail(have < 0 ? Error::OpenFailed : Error::NotSized, err);
    }
    void *p = mmap(nullptr, static_cast<size_t>(have), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int err = errno;
    ::close(fd);
    if (p == MAP_FAILED) return fail(Error::MapFailed, err);
    m.data_ = p;
    m.size_ = static_cast<size_t>(have);
    m.existed_ = true;
    return m;
  }
  return fail(Error::OpenFailed, ENOENT);
}

bool SharedMap::unlink(std::string_view name) {
  if (!validName(name)) return false;
  std::string folder = paths::runtimeFolder("shm");
  if (folder.empty()) return false;
  return ::unlink(paths::join(folder, name).c_str()) == 0;
}

int SharedMap::unlinkAll() { return unlinkPrefix(""); }

int SharedMap::unlinkPrefix(std::string_view prefix) {
  std::string folder = paths::runtimeFolder("shm");
  if (folder.empty()) return 0;
  DIR *dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (struct dirent *e = readdir(dir)) {
    std::string_view n(e->d_name);
    if (n == "." || n == ".." || n.substr(0, prefix.size()) != prefix) continue;
    if (unlinkat(dirfd(dir), e->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

SharedMap::~SharedMap() { close(); }

SharedMap::SharedMap(SharedMap &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      existed_(other.existed_),
      name_(std::move(other.name_)),
      error_(other.error_),
      errno_(other.errno_) {}

SharedMap &SharedMap::operator=(SharedMap &&other) noexcept {
  if (this != &other) {
    close();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    existed_ = other.existed_;
    name_ = std::move(other.name_);
    error_ = other.error_;
    errno_ = other.errno_;
  }
  return *this;
}

void SharedMap::close() {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

namespace {

// The whole pages from the page `data` starts in to its end.
struct PageRange {
  uintptr_t start, end, page;
  PageRange(void *data, size_t size) {
    // Read once: an aquirer brings in a hundred rings at a time.
    static const uintptr_t pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    page = pageSize;
    start = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    end = reinterpret_cast<uintptr_t>(data) + size;
  }
};

}  // namespace

void populateWritable(void *data, size_t size) {
#ifdef MADV_POPULATE_WRITE
  if (data == nullptr || size == 0) return;
  const PageRange r(data, size);
  (void)::madvise(reinterpret_cast<void *>(r.start), r.end - r.start, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

void prefaultWritable(void *data, size_t size) {
#ifdef MADV_POPULATE_WRITE
  if (data == nullptr || size == 0) return;
  populateWritable(data, size);
  // Under a hypervisor that keeps its own page tables, the first touch of a
  // page brought in still costs microseconds (measured: 6 us a page here,
  // as much as the fault itself): a read of each page now takes that too.
  const PageRange r(data, size);
  for (uintptr_t at = r.start; at < r.end; at += r.page) (void)*reinterpret_cast<volatile const char *>(at);
#else
  (void)data;
  (void)size;
#endif
}

void prefaultWritable(void *data, size_t size, unsigned threads) {
  if (data == nullptr) return;
  char *const start = static_cast<char *>(data);
  sync::shareOut(size, threads, [start](size_t from, size_t to) { prefaultWritable(start + from, to - from); });
}

}  // namespace platform::shm
