// A store's folder on a full disk, as the cross-process tests make one: a
// mount namespace of the test process's own (made before main, while the
// process has one thread), a small tmpfs over the folder, filled to the last
// byte, and the write-ahead log's room used up as a day's writes use it. The
// test's child processes share the namespace; nothing of it is seen
// outside. Where the process may not make one (not root), each test is
// skipped with the reason. Include it in one file of a test program.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/registry.h"

namespace kttest {

// Why this process has no mount namespace of its own; empty when it has.
inline std::string makeOwnMounts() {
  if (geteuid() != 0) return "not root: this process may not make a mount namespace of its own";
  if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS) failed: ") + std::strerror(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("making the mounts private failed: ") + std::strerror(errno);
  return "";
}

// Made before main, while the process has a single thread (unshare refuses
// a process whose threads share its file-system state).
inline const std::string kNoOwnMounts = makeOwnMounts();

#define SKIP_WITHOUT_OWN_MOUNTS() \
  if (!kttest::kNoOwnMounts.empty()) GTEST_SKIP() << kttest::kNoOwnMounts

inline bool mountTmpfs(const std::string &folder, int kib) {
  if (!platform::paths::ensureFolder(folder, 0700)) return false;
  const std::string options = "size=" + std::to_string(kib) + "k,mode=700";
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

inline bool bindReadOnly(const std::string &folder) {
  return mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

inline void unmountAll(const std::string &folder) {
  while (umount2(folder.c_str(), MNT_DETACH) == 0) {
  }
}

// Fills the file system of `folder` with one file until not a byte more
// fits; the file's path.
inline std::string fillDisk(const std::string &folder) {
  const std::string path = folder + "/filler";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0) << std::strerror(errno);
  std::vector<char> block(65536, 'f');
  for (size_t size : {size_t{65536}, size_t{4096}, size_t{1}}) {
    while (::write(fd, block.data(), size) > 0) {
    }
  }
  EXPECT_EQ(errno, ENOSPC);
  ::close(fd);
  return path;
}

// The write-ahead log's room used up as a person's day does it: other
// writes (a thread of this process, as the service's would be) fill what
// room the log has left on the full disk, each in a transaction of its own,
// until the store refuses one. The log stays as it is (not emptied), and
// the next edit needs room the disk no longer has.
inline void useUpTheLog() {
  namespace reg = platform::registry;
  std::thread other([] {
    reg::Key scratch;
    if (reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\TestFill", scratch) != reg::Status::Success) return;
    const std::string value(3000, 'f');
    for (int i = 0; i < 100000; ++i) {
      reg::Transaction tx(reg::Hive::User);
      if (scratch.writeString("Fill" + std::to_string(i), value) != reg::Status::Success) break;
      if (tx.commit() != reg::Status::Success) break;
    }
    reg::releaseThreadConnections();
  });
  other.join();
}

}  // namespace kttest
