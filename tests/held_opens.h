// A folder on a disk that stops answering, as a program sees one, for the
// tests that end a program or a thread while it waits for such a disk.
// fanotify's permission events: the test process must be root.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kttest {

// A folder on a disk that stops answering, as a program sees one: every open
// of a file in it goes through at once except those `held` picks (by the
// opening thread's id, the file's path and its size), which wait in open(2)
// until release() (or the end of this object), as on a disk that does not
// answer. fanotify's permission events: root only.
class HeldOpens {
 public:
  using Pick = std::function<bool(pid_t thread, const std::string &name, off_t size)>;
  HeldOpens(const std::string &folder, Pick held) : held_(std::move(held)) {
    fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_TID, O_RDONLY | O_LARGEFILE);
    if (fd_ < 0) {
      why_ = std::string("fanotify_init: ") + std::strerror(errno);
      return;
    }
    if (::fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0) {
      why_ = std::string("fanotify_mark: ") + std::strerror(errno);
      return;
    }
    thread_ = std::thread([this] { run(); });
  }
  ~HeldOpens() {
    release();
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool valid() const { return thread_.joinable(); }
  const std::string &why() const { return why_; }
  // Opens held so far.
  int held() const { return heldCount_; }
  // Lets every held open through, and every one to come.
  void release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    for (int f : waiting_) answer(f);
    waiting_.clear();
  }

 private:
  void answer(int f) {
    fanotify_response r{};
    r.fd = f;
    r.response = FAN_ALLOW;
    (void)!::write(fd_, &r, sizeof r);
    ::close(f);
  }
  void run() {
    alignas(fanotify_event_metadata) char buffer[4096];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      auto *e = reinterpret_cast<fanotify_event_metadata *>(buffer);
      for (ssize_t left = n; FAN_EVENT_OK(e, left); e = FAN_EVENT_NEXT(e, left)) {
        if (e->fd < 0) continue;
        char link[64], name[4096] = {};
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", e->fd);
        const ssize_t length = ::readlink(link, name, sizeof name - 1);
        struct stat st {};
        ::fstat(e->fd, &st);
        std::lock_guard<std::mutex> lock(mu_);
        if (!released_ && length > 0 && held_(e->pid, name, st.st_size)) {
          waiting_.push_back(e->fd);
          ++heldCount_;
        } else {
          answer(e->fd);
        }
      }
    }
  }
  Pick held_;
  int fd_ = -1;
  std::string why_;
  std::mutex mu_;
  bool released_ = false;
  std::vector<int> waiting_;
  std::atomic<int> heldCount_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kttest
