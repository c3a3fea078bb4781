// What the test objects' tests share: a fresh KELTRANE_ROOT with the server
// registered in its machine hive, objects created by program identifier, and
// calls by member name.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/com.h"
#include "testobjects/objects.h"

#include "tests/test_root.h"

namespace kttest {

namespace com = platform::com;
using com::Variant;
using com::VarType;

class TestObjectsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testRoot_.path();
    library_ = com::libraryPathOf(reinterpret_cast<const void *>(&quorvix::createDisk));
    ASSERT_FALSE(library_.empty());
    ASSERT_EQ(com::registerServer(library_), com::kSOk);
  }
  void TearDown() override {
    quorvix::setLocalReboot(nullptr);
    quorvix::setDnsTransport({});
  }

  std::shared_ptr<com::Dispatch> create(const std::string &progId) {
    std::shared_ptr<com::Dispatch> object;
    EXPECT_EQ(com::createObject(progId, object), com::kSOk) << progId;
    return object;
  }

  // Calls method `name` with `args` (written back: out parameters).
  static com::HResult call(com::Dispatch &object, const std::string &name, std::vector<Variant> &args,
                           Variant *result = nullptr) {
    Variant ignored;
    return object.invokeByName(name, com::InvokeKind::Method, args, result ? result : &ignored);
  }

  static Variant s(const std::string &text) { return Variant::fromString(text); }
  static Variant n(int64_t value) { return Variant::fromInt(VarType::I4, value); }
  static std::string textOf(const Variant &v) { return v.toText().value_or("<none>"); }
  static int64_t intOf(const Variant &v) { return v.toInt64().value_or(-999999); }

  TestRoot testRoot_;
  std::string root_;
  std::string library_;
};

// `count` copies of /bin/sleep running under the program name `name` (a
// copy in `folder`), killed when the object goes.
class ProgramCopies {
 public:
  ProgramCopies(const std::string &folder, const std::string &name, int count) {
    const std::string program = folder + "/" + name;
    if (std::system(("cp /bin/sleep '" + program + "'").c_str()) != 0) return;
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        execl(program.c_str(), name.c_str(), "30", nullptr);
        _exit(127);
      }
      if (pid > 0) children_.push_back(pid);
    }
  }
  ~ProgramCopies() {
    for (pid_t pid : children_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  ProgramCopies(const ProgramCopies &) = delete;
  ProgramCopies &operator=(const ProgramCopies &) = delete;
  int started() const { return static_cast<int>(children_.size()); }

 private:
  std::vector<pid_t> children_;
};

}  // namespace kttest
