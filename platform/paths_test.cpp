#include "platform/paths.h"
#include "platform/held_folder.h"
#include "platform/layout.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string selfPath() {
  char self[4096];
  const ssize_t size = readlink("/proc/self/exe", self, sizeof self - 1);
  return size > 0 ? std::string(self, static_cast<size_t>(size)) : std::string();
}

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktpXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KELTRANE_ROOT");
    std::string cmd = "rm -rf " + root_;
    (void)std::system(cmd.c_str());
  }
  std::string root_;
};

TEST_F(PathsTest, EverythingLivesUnderTheRoot) {
  using namespace platform::paths;
  EXPECT_EQ(root(), root_);
  EXPECT_EQ(dataFolder(), root_ + "/appdata/Keltrane");
  EXPECT_EQ(userHiveFile(), root_ + "/config/user.db");
  EXPECT_EQ(machineHiveFile(), root_ + "/machine/machine.db");
  EXPECT_EQ(runtimeFolder("pipe"), runtimeFolder() + "/pipe");
}

// Sockets, maps and locks lie in a short folder on memory-backed storage,
// one per root, whatever the root's path.
TEST_F(PathsTest, RuntimeFolderIsShortOnMemoryAndOnePerRoot) {
  using namespace platform::paths;
  const std::string first = runtimeFolder();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.rfind(root_, 0), std::string::npos);
  EXPECT_LE(first.size(), 37u);
  const std::string shared = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "/dev/shm";
  EXPECT_EQ(first.rfind(shared, 0), 0u) << first;
  EXPECT_EQ(checkRuntimeFolder(), "");
  // The long root exists, as a root does: the runtime folders of roots that
  // are gone are swept by any process that makes a folder of its own.
  const std::string longRoot = root_ + "/" + std::string(120, 'r');
  ASSERT_EQ(mkdir(longRoot.c_str(), 0700), 0);
  setenv("KELTRANE_ROOT", longRoot.c_str(), 1);
  const std::string second = runtimeFolder("pipe");
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second.rfind(first, 0), 0u);
  EXPECT_LE(second.size(), 42u);
  setenv("KELTRANE_ROOT", root_.c_str(), 1);
  EXPECT_EQ(runtimeFolder(), first);
}

// A root is known by its folder, not by how it is spelled: a trailing
// slash, ".", "..", a link to it and a relative path from its parent all
// reach the one runtime folder (two would make two systems over one store).
TEST_F(PathsTest, EverySpellingOfOneRootHasOneRuntimeFolder) {
  using namespace platform::paths;
  const std::string first = runtimeFolder();
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(mkdir((root_ + "/sub").c_str(), 0700), 0);
  const std::string link = root_ + "-link";
  ASSERT_EQ(symlink(root_.c_str(), link.c_str()), 0);
  const std::string parent = root_.substr(0, root_.rfind('/'));
  const std::string name = root_.substr(root_.rfind('/') + 1);
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(parent.c_str()), 0);
  for (const std::string &spelling : {root_ + "/", root_ + "//", root_ + "/.", root_ + "/sub/..", link, link + "/",
                                      name, "./" + name + "/", std::string("../") + parent.substr(parent.rfind('/') + 1) + "/" + name}) {
    setenv("KELTRANE_ROOT", spelling.c_str(), 1);
    EXPECT_EQ(runtimeFolder(), first) << spelling;
  }
  ASSERT_EQ(chdir(before), 0);
  setenv("KELTRANE_ROOT", root_.c_str(), 1);
  // The folder names its root by its resolved path.
  char target[4096];
  const ssize_t n = readlink((first + "/root").c_str(), target, sizeof target - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(target, size_t(n)), std::filesystem::canonical(root_).string());
  unlink(link.c_str());
}

// The runtime folder of a root that cannot be seen from here is left alone
// unless the root is known to be gone: a root in another mount namespace
// (its programs all stopped) keeps its folder, its rings and its run's
// marks when a system of another root starts here; the folder of a root
// removed here, with nothing holding it, is swept. The other namespace is a
// child of unshare(1) with a memory file system over a folder of the test's
// root, in which this test program makes the hidden root's runtime folder.
TEST_F(PathsTest, ARootHiddenInAnotherMountNamespaceKeepsItsRuntimeFolder) {
  using namespace platform::paths;
  if (const char *child = std::getenv("KT_PATHS_MAKE_FOLDER"); child != nullptr) GTEST_SKIP();
  if (std::system("unshare -m --propagation private true 2>/dev/null") != 0)
    GTEST_SKIP() << "no mount namespace can be made here";
  char self[4096];
  const ssize_t selfSize = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(selfSize, 0);
  self[selfSize] = 0;
  // The hidden root: made inside the child's own file system, so this
  // namespace never sees it.
  const std::string place = root_ + "/hidden";
  ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
  const std::string hidden = place + "/krA";
  const std::string made = root_ + "/made";
  const std::string script = "mount -t tmpfs none '" + place + "' && mkdir '" + hidden +
                             "' && KELTRANE_ROOT='" + hidden + "' KT_PATHS_MAKE_FOLDER='" + made + "' '" +
                             std::string(self) +
                             "' --gtest_filter=PathsHelper.MakesTheRuntimeFolder >/dev/null";
  ASSERT_EQ(std::system(("unshare -m --propagation private sh -c \"" + script + "\"").c_str()), 0);
  std::ifstream note(made);
  std::string hiddenFolder;
  std::getline(note, hiddenFolder);
  ASSERT_FALSE(hiddenFolder.empty());
  struct stat st;
  ASSERT_EQ(stat(hiddenFolder.c_str(), &st), 0) << hiddenFolder;
  ASSERT_NE(stat(hidden.c_str(), &st), 0) << "the hidden root is seen from here";
  // A root gone here: its folder made, then the root removed.
  const std::string goneRoot = root_ + "/gone";
  ASSERT_EQ(mkdir(goneRoot.c_str(), 0700), 0);
  setenv("KELTRANE_ROOT", goneRoot.c_str(), 1);
  const std::string goneFolder = runtimeFolder();
  ASSERT_FALSE(goneFolder.empty());
  ASSERT_EQ(rmdir(goneRoot.c_str()), 0);
  setenv("KELTRANE_ROOT", root_.c_str(), 1);
  ASSERT_FALSE(runtimeFolder().empty());  // lets go of the gone root's folder
  // A system of another root starts: its new folder sweeps.
  const std::string other = root_ + "/other";
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  setenv("KELTRANE_ROOT", other.c_str(), 1);
  const std::string otherFolder = runtimeFolder();
  ASSERT_FALSE(otherFolder.empty());
  setenv("KELTRANE_ROOT", root_.c_str(), 1);
  (void)runtimeFolder();  // lets go of the other root's folder
  EXPECT_EQ(stat(hiddenFolder.c_str(), &st), 0) << "the hidden root's runtime folder was removed";
  EXPECT_NE(stat(goneFolder.c_str(), &st), 0) << "the gone root's runtime folder was kept";
  std::system(("rm -rf '" + hiddenFolder + "' '" + otherFolder + "' '" + goneFolder + "'").c_str());
}

// A bind mount of the root is the root: a program given the root's path
// through a bind mount (in a mount namespace of unshare(1)'s, so the mount
// ends with it) finds the root's one runtime folder, not one of its own.
TEST_F(PathsTest, ABindMountOfTheRootHasTheRootsRuntimeFolder) {
  using namespace platform::paths;
  if (std::getenv("KT_PATHS_MAKE_FOLDER") != nullptr) GTEST_SKIP();
  if (geteuid() != 0 || std::system("unshare -m --propagation private true 2>/dev/null") != 0)
    GTEST_SKIP() << "no mount namespace can be made here";
  const std::string first = runtimeFolder();
  ASSERT_FALSE(first.empty());
  const std::string bound = root_ + "-bound";
  ASSERT_EQ(mkdir(bound.c_str(), 0700), 0);
  const std::string made = root_ + "/made";
  const std::string script = "mount --bind '" + root_ + "' '" + bound + "' && KELTRANE_ROOT='" + bound +
                             "' KT_PATHS_MAKE_FOLDER='" + made + "' '" + selfPath() +
                             "' --gtest_filter=PathsHelper.MakesTheRuntimeFolder >/dev/null";
  EXPECT_EQ(std::system(("unshare -m --propagation private sh -c \"" + script + "\"").c_str()), 0);
  std::ifstream note(made);
  std::string seen;
  std::getline(note, seen);
  EXPECT_EQ(seen, first);
  EXPECT_EQ(rmdir(bound.c_str()), 0) << "the bind mount outlived its namespace";
}

// A root whose parent a mount covers for a while, with its programs stopped,
// is not gone: a system of another root started meanwhile in the same mount
// namespace leaves its runtime folder (its rings and its run's marks, for
// the root's next start). Once the root is removed for good, the next
// program that makes a runtime folder sweeps it.
TEST_F(PathsTest, ARootCoveredByAMountOverItsParentKeepsItsRuntimeFolder) {
  using namespace platform::paths;
  if (std::getenv("KT_PATHS_MAKE_FOLDER") != nullptr) GTEST_SKIP();
  if (geteuid() != 0 || std::system("unshare -m --propagation private true 2>/dev/null") != 0)
    GTEST_SKIP() << "no mount namespace can be made here";
  const std::string parent = root_ + "/covered";
  const std::string covered = parent + "/krB";
  const std::string other = root_ + "/other";
  ASSERT_EQ(mkdir(parent.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(covered.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  const std::string made = root_ + "/made", madeOther = root_ + "/made-other";
  auto helper = [](const std::string &root, const std::string &note) {
    return "KELTRANE_ROOT='" + root + "' KT_PATHS_MAKE_FOLDER='" + note + "' '" + selfPath() +
           "' --gtest_filter=PathsHelper.MakesTheRuntimeFolder >/dev/null";
  };
  const std::string script = helper(covered, made) + " && mount -t tmpfs none '" + parent + "' && [ ! -e '" +
                             covered + "' ] && " + helper(other, madeOther);
  ASSERT_EQ(std::system(("unshare -m --propagation private sh -c \"" + script + "\"").c_str()), 0);
  std::string coveredFolder, otherFolder;
  std::getline(std::ifstream(made) >> std::ws, coveredFolder);
  std::getline(std::ifstream(madeOther) >> std::ws, otherFolder);
  ASSERT_FALSE(coveredFolder.empty());
  ASSERT_FALSE(otherFolder.empty());
  ASSERT_NE(coveredFolder, otherFolder);
  struct stat st;
  EXPECT_EQ(stat(coveredFolder.c_str(), &st), 0) << "the covered root's runtime folder was removed";

  std::filesystem::remove_all(covered);
  const std::string later = root_ + "/later";
  ASSERT_EQ(mkdir(later.c_str(), 0700), 0);
  setenv("KELTRANE_ROOT", later.c_str(), 1);
  const std::string laterFolder = runtimeFolder();
  ASSERT_FALSE(laterFolder.empty());
  setenv("KELTRANE_ROOT", root_.c_str(), 1);
  (void)runtimeFolder();  // lets go of the later root's folder
  EXPECT_NE(stat(coveredFolder.c_str(), &st), 0) << "the removed root's runtime folder was kept";
  std::system(("rm -rf '" + coveredFolder + "' '" + otherFolder + "' '" + laterFolder + "'").c_str());
}

// A relative root names a folder of the working folder: every folder of
// the system is an absolute path below it, and a walk given a relative path
// refuses it (it never makes folders from it, nor loops on it).
TEST_F(PathsTest, ARelativeRootIsTheFolderOfTheWorkingFolder) {
  using namespace platform::paths;
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(root_.c_str()), 0);
  setenv("KELTRANE_ROOT", "rel/./x/..", 1);
  EXPECT_EQ(root(), root_ + "/rel");
  EXPECT_EQ(dataFolder(), root_ + "/rel/appdata/Keltrane");
  std::string why;
  int fd = platform::held::openDataFolder("rel/appdata", why);
  EXPECT_EQ(fd, -1);
  EXPECT_NE(why, "");
  fd = platform::held::openFileForWriting("rel/x/file", 1, O_CREAT, 0600, why);
  EXPECT_EQ(fd, -1);
  fd = platform::held::openDataFolder(dataFolder(), why);
  EXPECT_GE(fd, 0) << why;
  if (fd >= 0) close(fd);
  ASSERT_EQ(chdir(before), 0);
  setenv("KELTRANE_ROOT", root_.c_str(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/rel/appdata/Keltrane"));
}

// A root is made by the first program that needs it; once a program found
// it and it is removed, that program makes none of its folders again (a late
// line or settings read would bring back an empty system nobody runs), and a
// root put back by a person is used again.
TEST_F(PathsTest, ARemovedRootIsNotMadeAgainByAProgramThatFoundIt) {
  using namespace platform::paths;
  const std::string fresh = root_ + "/fresh-root";
  setenv("KELTRANE_ROOT", fresh.c_str(), 1);
  EXPECT_FALSE(rootRemoved());
  ASSERT_TRUE(ensureFolder(userConfigFolder()));  // first use: made with its root
  EXPECT_TRUE(std::filesystem::is_directory(fresh + "/config"));
  EXPECT_FALSE(rootRemoved());

  std::filesystem::remove_all(fresh);
  EXPECT_TRUE(rootRemoved());
  for (const std::string &folder : {userConfigFolder(), dataFolder() + "/Logs", fresh}) {
    errno = 0;
    EXPECT_FALSE(ensureFolder(folder)) << folder;
    EXPECT_EQ(errno, ENOENT) << folder;
  }
  EXPECT_FALSE(std::filesystem::exists(fresh));
  // Folders outside the root are made as ever.
  EXPECT_TRUE(ensureFolder(root_ + "/fresh-root-other/x"));
  // The same root spelled with a trailing slash is the same removed root.
  setenv("KELTRANE_ROOT", (fresh + "/").c_str(), 1);
  EXPECT_FALSE(ensureFolder(userConfigFolder()));
  EXPECT_FALSE(std::filesystem::exists(fresh));

  ASSERT_TRUE(std::filesystem::create_directory(fresh));  // a person puts it back
  EXPECT_FALSE(rootRemoved());
  EXPECT_TRUE(ensureFolder(userConfigFolder()));
  setenv("KELTRANE_ROOT", root_.c_str(), 1);
}

// Run by ARootHiddenInAnotherMountNamespaceKeepsItsRuntimeFolder inside the
// other mount namespace.
TEST(PathsHelper, MakesTheRuntimeFolder) {
  const char *note = std::getenv("KT_PATHS_MAKE_FOLDER");
  if (note == nullptr) GTEST_SKIP() << "run by ARootHiddenInAnotherMountNamespaceKeepsItsRuntimeFolder";
  const std::string folder = platform::paths::runtimeFolder("shm");
  ASSERT_FALSE(folder.empty());
  std::ofstream(note) << platform::paths::runtimeFolder() << "\n";
}

// A folder of the known name that others may write to is never used: it is
// passed over for a private folder of an unguessed name, of the same length
// and place, noted in the user's config folder so that every program of the
// user finds the same one, and the program is told what was passed over.
TEST_F(PathsTest, ARuntimeFolderOpenToOthersIsPassedOverForAPrivateOne) {
  using namespace platform::paths;
  std::string known;
  ASSERT_EQ(checkRuntimeFolder(&known), "");
  EXPECT_EQ(passedOverRuntimeFolder(), "");
  ASSERT_EQ(chmod(known.c_str(), 0777), 0);
  std::string used;
  EXPECT_EQ(checkRuntimeFolder(&used), "");
  ASSERT_NE(used, known);
  EXPECT_EQ(used.size(), known.size());
  EXPECT_EQ(used.substr(0, used.size() - 16), known.substr(0, known.size() - 16));
  EXPECT_EQ(runtimeFolder("pipe"), used + "/pipe");
  struct stat st;
  ASSERT_EQ(lstat(used.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  // The note, in the user's own config folder.
  std::ifstream note(root_ + "/config/runtime-folder");
  std::string noted;
  std::getline(note, noted);
  EXPECT_EQ(noted, used);
  const std::string user = getpwuid(geteuid())->pw_name;
  EXPECT_EQ(passedOverRuntimeFolder(), "The runtime folder " + known + " is not a private folder of this user (owner user " +
                                           user + " (uid " + std::to_string(geteuid()) +
                                           "), mode 0777): it is passed over for " + used + ".");
  // Once noted, the folder stays the user's meeting place, also when the
  // known one is private again.
  ASSERT_EQ(chmod(known.c_str(), 0700), 0);
  EXPECT_EQ(runtimeFolder(), used);
  EXPECT_EQ(passedOverRuntimeFolder(), "");
  // Gone (memory-backed storage is emptied at a restart): made again under
  // the noted name.
  ASSERT_EQ(std::system(("rm -rf '" + used + "'").c_str()), 0);
  EXPECT_EQ(runtimeFolder(), used);
  // A note that names any other folder is not followed.
  std::ofstream(root_ + "/config/runtime-folder", std::ios::trunc) << root_ << "\n";
  ASSERT_EQ(std::system(("rm -rf '" + used + "'").c_str()), 0);
  EXPECT_EQ(runtimeFolder(), known);
}

// The folder of the known name made first by another user (mode 0777):
// passed over, and its owner named.
TEST_F(PathsTest, ARuntimeFolderOfAnotherUserIsPassedOver) {
  using namespace platform::paths;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder owned by another user";
  std::string known;
  ASSERT_EQ(checkRuntimeFolder(&known), "");
  ASSERT_EQ(rmdir((known + "/pipe").c_str()), 0);
  for (const char *sub : {"shm", "lock", "pipe-lock"}) rmdir((known + "/" + sub).c_str());
  unlink((known + "/root").c_str());
  unlink((known + "/root-id").c_str());
  unlink((known + "/in-use").c_str());
  ASSERT_EQ(rmdir(known.c_str()), 0) << known;
  ASSERT_EQ(mkdir(known.c_str(), 0777), 0);
  ASSERT_EQ(chmod(known.c_str(), 0777), 0);
  ASSERT_EQ(chown(known.c_str(), 65534, 65534), 0);
  std::string used;
  EXPECT_EQ(checkRuntimeFolder(&used), "");
  EXPECT_NE(used, known);
  std::string owner = "uid 65534";
  if (struct passwd *pw = getpwuid(65534)) owner = "user " + std::string(pw->pw_name) + " (uid 65534)";
  EXPECT_EQ(passedOverRuntimeFolder(), "The runtime folder " + known + " is not a private folder of this user (owner " +
                                           owner + ", mode 0777): it is passed over for " + used + ".");
  ASSERT_EQ(rmdir(known.c_str()), 0);
}

// A user runtime folder whose path leaves too little room for socket names
// (23 bytes: 43 with the folder's name) is passed over for the short
// private folder on /dev/shm.
TEST_F(PathsTest, ATooLongUserRuntimeFolderFallsBackToAShortPrivateOne) {
  using namespace platform::paths;
  char tmpl[] = "/tmp/ktxdg-len23-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string xdg = tmpl;
  ASSERT_EQ(xdg.size(), 23u);
  const char *before = std::getenv("XDG_RUNTIME_DIR");
  const std::string previous = before ? before : "";
  setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
  std::string used;
  EXPECT_EQ(checkRuntimeFolder(&used), "");
  EXPECT_EQ(used.rfind("/dev/shm/kt-" + std::to_string(geteuid()) + "-", 0), 0u) << used;
  EXPECT_LE(used.size(), 37u);
  struct stat st;
  ASSERT_EQ(lstat(used.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  if (before) setenv("XDG_RUNTIME_DIR", previous.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  rmdir(xdg.c_str());
}

TEST_F(PathsTest, RuntimeFolderIsPrivate) {
  std::string run = platform::paths::runtimeFolder("lock");
  struct stat st;
  ASSERT_EQ(stat(run.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(platform::paths::runtimeFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A build keeps programs, libraries and shipped files in one folder, which
// is also the default home folder there.
TEST_F(PathsTest, ABuildIsOneFolder) {
  using namespace platform::paths;
  EXPECT_FALSE(installedLayout());
  EXPECT_EQ(libraryFolder(), programFolder());
  EXPECT_EQ(programsFolder(), programFolder());
  EXPECT_EQ(shippedFolder(), programFolder());
  EXPECT_EQ(defaultHomeFolder(), programFolder());
}

// A file of the home folder that the home folder lacks is the shipped one of
// the same place, when that is there; anything else stays as it is.
TEST_F(PathsTest, AShippedFileStandsInForAMissingOneOfTheHomeFolder) {
  using namespace platform::paths;
  const std::string home = root_ + "/home/";
  ASSERT_TRUE(ensureFolder(home));
  std::ofstream(home + "mine.txt") << "mine";
  std::ofstream(home + "ktregsvr") << "the operator's own";
  const struct {
    std::string path, expected;
  } cases[] = {
      {home + "mine.txt", home + "mine.txt"},
      {home + "ktregsvr", home + "ktregsvr"},
      {home + "KeltraneService", shippedFolder() + "KeltraneService"},
      {home + "none.txt", home + "none.txt"},
      {"/elsewhere/KeltraneService", "/elsewhere/KeltraneService"},
  };
  for (const auto &c : cases) EXPECT_EQ(shippedFallback(c.path, home), c.expected) << c.path;
}

// HomePath moved: a path stored under the earlier home folder is found again
// by its tail under the new home folder, then among the shipped files; a
// bare file name is never looked for elsewhere, and a path that is still
// there stays.
TEST_F(PathsTest, AFileOfAnEarlierHomeFolderIsFoundByItsTail) {
  using namespace platform::paths;
  const std::string old = root_ + "/old/Keltrane/";
  const std::string home = root_ + "/new/";
  ASSERT_TRUE(ensureFolder(old + "Kept"));
  ASSERT_TRUE(ensureFolder(home + "ScriptsTargets/Mine"));
  std::ofstream(old + "Kept/left.js") << "still there";
  std::ofstream(home + "ScriptsTargets/Mine/moved.js") << "moved";
  std::ofstream(home + "loose.js") << "a bare name";
  const struct {
    std::string path, expected;
  } cases[] = {
      {old + "ScriptsTargets/Mine/moved.js", home + "ScriptsTargets/Mine/moved.js"},
      {old + "ScriptsTargets/JScript/clock_check.js", shippedFolder() + "ScriptsTargets/JScript/clock_check.js"},
      {"/elsewhere/deep/ScriptsTargets/JScript/clock_check.js",
       shippedFolder() + "ScriptsTargets/JScript/clock_check.js"},
      {old + "Kept/left.js", old + "Kept/left.js"},
      {old + "loose.js", old + "loose.js"},
      {old + "ScriptsTargets/Mine/none.js", old + "ScriptsTargets/Mine/none.js"},
      {old + "ScriptsTargets/Mine", old + "ScriptsTargets/Mine"},
  };
  for (const auto &c : cases) EXPECT_EQ(shippedFallback(c.path, home), c.expected) << c.path;
  // The home folder named without its closing slash.
  EXPECT_EQ(shippedFallback(old + "ScriptsTargets/Mine/moved.js", root_ + "/new"),
            home + "ScriptsTargets/Mine/moved.js");
}

// What a picker offers: the names of a folder of the home folder and of the
// same folder of the shipped files, each name once, files or folders.
TEST_F(PathsTest, ThePickersNamesJoinTheHomeFoldersAndTheShippedOnes) {
  using namespace platform::paths;
  const std::string home = root_ + "/home/";
  ASSERT_TRUE(ensureFolder(home + "Web/AlarmSounds/Critical"));
  ASSERT_TRUE(ensureFolder(home + "ScriptsTargets/Mine"));
  std::ofstream(home + "Web/AlarmSounds/Critical/Siren.wav") << "mine";
  std::ofstream(home + "Web/AlarmSounds/Critical/horn.wav") << "mine";
  std::ofstream(home + "ScriptsTargets/loose.js") << "mine";
  EXPECT_EQ(homeAndShippedNames(home, "Web/AlarmSounds/Critical", false),
            (std::vector<std::string>{"Siren.wav", "horn.wav"}));
  EXPECT_EQ(homeAndShippedNames(home, "ScriptsTargets", true), (std::vector<std::string>{"JScript", "Mine"}));
  EXPECT_EQ(homeAndShippedNames(home, "ScriptsTargets", false), (std::vector<std::string>{"loose.js"}));
  EXPECT_EQ(homeAndShippedNames(home, "ScriptsTargets/JScript", false),
            (std::vector<std::string>{"PING.js", "clock_check.js"}));
  EXPECT_TRUE(homeAndShippedNames(home, "none", false).empty());
}

TEST(PathsPure, JoinAndStoredPaths) {
  using platform::paths::fromStored;
  using platform::paths::join;
  EXPECT_EQ(join("/a/", "/b"), "/a/b");
  EXPECT_EQ(join("/a", "b"), "/a/b");
  EXPECT_EQ(join("", "b"), "b");
  EXPECT_EQ(fromStored("C:\\Program Files\\Keltrane\\"), "/Program Files/Keltrane/");
  EXPECT_EQ(fromStored("Scripts\\a.js"), "Scripts/a.js");
}

TEST(PathsPure, ProgramFolderEndsInSlashAndHoldsTheProgram) {
  std::string folder = platform::paths::programFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(platform::paths::programPath().rfind(folder, 0), 0u);
}

}  // namespace

namespace {

// A case that lets go of a root of its own goes back to the root its
// program started with (the build's stray root under ctest), never to no
// root at all: a late line of the case's threads would otherwise start a
// log writer of the user's own system that nothing ends. An empty value is
// how a case asks for no root.
TEST(TestPrograms, LettingGoOfARootGoesBackToTheStartingRoot) {
  const char *start = std::getenv("KELTRANE_ROOT");
  ASSERT_NE(start, nullptr);
  const std::string startRoot = start;
  ASSERT_FALSE(startRoot.empty());
  setenv("KELTRANE_ROOT", "/tmp/kt-some-case-root", 1);
  unsetenv("KELTRANE_ROOT");
  ASSERT_NE(std::getenv("KELTRANE_ROOT"), nullptr);
  EXPECT_EQ(std::string(std::getenv("KELTRANE_ROOT")), startRoot);
  EXPECT_EQ(platform::paths::root(), startRoot);
  // Other variables go as ever.
  setenv("KT_TEST_SOME_VARIABLE", "1", 1);
  unsetenv("KT_TEST_SOME_VARIABLE");
  EXPECT_EQ(std::getenv("KT_TEST_SOME_VARIABLE"), nullptr);
}

}  // namespace
