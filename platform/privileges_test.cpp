#include "platform/privileges.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

namespace priv = platform::privileges;

TEST(Privileges, ALibraryIsTrustedOnlyWhereRootAloneCanWrite) {
  // The C library: root's, in root's folders.
  std::string libc;
  for (const char *p : {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6",
                        "/lib/aarch64-linux-gnu/libc.so.6", "/usr/lib/libc.so.6"})
    if (access(p, R_OK) == 0) {
      libc = p;
      break;
    }
  if (!libc.empty()) {
    EXPECT_EQ(priv::libraryRefusal(libc), "") << libc;
  }

  char tmpl[] = "/tmp/ktprivXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/lib.so") << "x";
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir + "/lib.so").c_str(), 0644), 0);
  // /tmp can be written by everybody: nothing below it is trusted.
  EXPECT_NE(priv::libraryRefusal(dir + "/lib.so").find("/tmp can be written by users other than root"),
            std::string::npos)
      << priv::libraryRefusal(dir + "/lib.so");
  EXPECT_NE(priv::libraryRefusal("lib.so").find("is not an absolute path"), std::string::npos);
  if (geteuid() == 0) {
    ASSERT_EQ(chown((dir + "/lib.so").c_str(), 65534, 65534), 0);
    EXPECT_NE(priv::libraryRefusal(dir + "/lib.so").find("/tmp can be written"), std::string::npos);
  }
  (void)!std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(Privileges, CapabilitiesOfThisProcessCanBeRead) {
  std::string effective, permitted;
  ASSERT_TRUE(priv::readCapabilities("self", effective, permitted));
  EXPECT_EQ(effective.size(), 16u);
  EXPECT_FALSE(priv::elevated());  // root, or a user without capabilities
}

}  // namespace
