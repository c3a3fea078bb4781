#include "platform/held_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace held = platform::held;

class HeldFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kt-held-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string root_;
};

// A file the program keeps, in a folder the walk opened as its own: the
// common open is by its path, yet a link, another user's file or a file
// others may write in its place is refused, with what to do; a path that
// is not absolute too. What a refused link names is left as it was.
TEST_F(HeldFolderTest, AKeptFileInPlaceOfWhichSomethingElseLiesIsRefusedWithWhatToDo) {
  const std::string folder = root_ + "/Keltrane/Logs", file = folder + "/log.txt", elsewhere = root_ + "/precious";
  std::string why;
  const int fd = held::openFolderMaking(folder + "/", 2, 0700, why);  // a closing slash is the same folder
  ASSERT_GE(fd, 0) << why;
  close(fd);
  std::ofstream(elsewhere) << "precious";
  struct Case {
    const char *what;
    std::function<void()> plant;
    std::string said;
    bool asRoot;  // the plant needs root (another user's file)
  } cases[] = {
      {"a link", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), file.c_str()), 0); },
       file + " is a link: remove the link (rm " + file + ") and let the program make the file", false},
      {"others may write it",
       [&] {
         std::ofstream(file) << "x";
         ASSERT_EQ(chmod(file.c_str(), 0666), 0);
       },
       file + " can be written by other users (mode 0666): take their right to write it away (chmod go-w " + file +
           ")",
       false},
      {"another user's",
       [&] {
         std::ofstream(file) << "x";
         ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
       },
       file + " belongs to user 65534, not to this program's user (0) or root: give it to this program's user "
              "(chown 0 " + file + ")",
       true},
      {"a folder in its place",
       [&] { ASSERT_EQ(mkdir(file.c_str(), 0700), 0); },
       file + " is not a file: move it away and let the program make the file", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asRoot && geteuid() != 0) continue;
    std::filesystem::remove_all(file);
    c.plant();
    EXPECT_EQ(held::openKeptFile(file, O_WRONLY | O_CREAT | O_APPEND, 0600, why), -1);
    EXPECT_EQ(why, c.said);
  }
  std::filesystem::remove_all(file);
  const int made = held::openKeptFile(file, O_WRONLY | O_CREAT | O_APPEND, 0600, why);
  EXPECT_GE(made, 0) << why;
  if (made >= 0) close(made);
  EXPECT_EQ(held::openKeptFile("Keltrane/Logs/log.txt", O_WRONLY | O_CREAT, 0600, why), -1);
  EXPECT_EQ(why, "\"Keltrane/Logs/log.txt\" is not an absolute path: give the absolute path of the file");
  std::ifstream in(elsewhere);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
}

// A kept file whose folder the walk has not opened yet is opened through
// the walk: a folder others may write on its way refuses it.
TEST_F(HeldFolderTest, AKeptFileOfAFolderNotYetWalkedIsOpenedThroughTheWalk) {
  const std::string open = root_ + "/open", file = open + "/mine/state";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((open + "/mine").c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  std::string why;
  EXPECT_EQ(held::openKeptFile(file, O_WRONLY | O_CREAT, 0600, why), -1);
  EXPECT_EQ(why, open + " can be written by other users (mode 0777): take their right to write it away (chmod go-w " +
                     open + ")");
  struct stat st;
  EXPECT_NE(stat(file.c_str(), &st), 0);
}

}  // namespace
