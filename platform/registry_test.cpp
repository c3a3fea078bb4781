#include "platform/registry.h"
#include "platform/registry_edits.h"
#include "platform/store_check.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform::registry;

std::string makeRoot() {
  char tmpl[] = "/tmp/ktrXXXXXX";
  return mkdtemp(tmpl);
}

void removeRoot(const std::string &root) {
  std::string cmd = "rm -rf '" + root + "'";
  (void)std::system(cmd.c_str());
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = makeRoot();
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KELTRANE_ROOT");
    removeRoot(root_);
  }

  Key create(std::string_view path, Hive hive = Hive::User) {
    Key k;
    EXPECT_EQ(createKey(hive, path, k), Status::Success) << path;
    return k;
  }

  std::string root_;
};

std::vector<uint8_t> bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// What a Windows reader gets back: stored (type, bytes) against the size of
// the caller's buffer. Types are never checked; a value longer than the
// buffer is 234 and leaves the buffer as it was.
TEST_F(RegistryTest, RawReadsFollowTheStoredBytesNotTheType) {
  Key app = create("SOFTWARE\\Keltrane\\App");
  struct Case {
    const char *name;
    uint32_t type;
    std::vector<uint8_t> stored;
    uint32_t buffer;
    Status status;
  } cases[] = {
      {"Dword", REG_DWORD, {0x44, 0x33, 0x22, 0x11}, 4, Status::Success},
      {"OneByteDword", REG_DWORD, {0x01}, 4, Status::Success},
      {"OneByteInOne", REG_DWORD, {0x01}, 1, Status::Success},
      {"TextAsDword", REG_DWORD, bytes(std::string_view("C:\\map.bmp\0", 11)), 260, Status::Success},
      {"TextAsDwordIntoFour", REG_DWORD, bytes(std::string_view("C:\\map.bmp\0", 11)), 4, Status::MoreData},
      {"Binary16Into8", REG_BINARY, std::vector<uint8_t>(16, 0x5A), 8, Status::MoreData},
      {"Binary16Into16", REG_BINARY, std::vector<uint8_t>(16, 0x5A), 16, Status::Success},
      {"Qword", REG_QWORD, std::vector<uint8_t>(8, 0x01), 4, Status::MoreData},
      {"SzFits", REG_SZ, bytes(std::string_view("abc\0", 4)), 4, Status::Success},
      {"SzOneShort", REG_SZ, bytes(std::string_view("abc\0", 4)), 3, Status::MoreData},
      {"Empty", REG_BINARY, {}, 4, Status::Success},
      {"MultiSz", REG_MULTI_SZ, bytes(std::string_view("a\0b\0\0", 5)), 8, Status::Success},
      {"OddType", 0x1234, {0x09}, 1, Status::Success},
  };
  for (const Case &c : cases)
    ASSERT_EQ(app.setValue(c.name, c.type, c.stored.data(), static_cast<uint32_t>(c.stored.size())),
              Status::Success);

  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buf(c.buffer, 0xEE);
    uint32_t type = 0xFFFF;
    uint32_t size = c.buffer;
    EXPECT_EQ(app.queryValue(c.name, &type, buf.data(), &size), c.status);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.stored.size());  // the stored size, whether it fitted or not
    std::vector<uint8_t> expect(c.buffer, 0xEE);
    if (c.status == Status::Success) std::copy(c.stored.begin(), c.stored.end(), expect.begin());
    EXPECT_EQ(buf, expect);

    // Asking the size alone.
    uint32_t only = 0;
    EXPECT_EQ(app.queryValue(c.name, nullptr, nullptr, &only), Status::Success);
    EXPECT_EQ(only, c.stored.size());
  }

  uint32_t size = 4;
  uint32_t word = 0;
  EXPECT_EQ(app.queryValue("Missing", nullptr, &word, &size), Status::NotFound);
}

TEST_F(RegistryTest, TypedReadsKeepTheCallersDefaults) {
  Key app = create("SOFTWARE\\Keltrane\\App");
  const uint8_t one = 0x07;
  ASSERT_EQ(app.setValue("PassiveEnabled", REG_DWORD, &one, 1), Status::Success);
  const char picture[] = "C:\\pics\\map.bmp";  // stored with its NUL under REG_DWORD
  ASSERT_EQ(app.setValue("BackgroundPicture", REG_DWORD, picture, sizeof picture), Status::Success);
  const uint8_t wide[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(app.writeBinary("Scale", wide, sizeof wide), Status::Success);

  uint32_t v = 0xAABBCCDD;
  EXPECT_EQ(app.readDword("PassiveEnabled", v), Status::Success);
  EXPECT_EQ(v, 0xAABBCC07u);

  v = 10000;
  EXPECT_EQ(app.readDword("Scale", v), Status::MoreData);  // too long: the default stays
  EXPECT_EQ(v, 10000u);
  EXPECT_EQ(app.readDword("BackgroundPicture", v), Status::MoreData);
  EXPECT_EQ(app.readDword("Nothing", v), Status::NotFound);
  EXPECT_EQ(v, 10000u);

  std::string text = "default";
  EXPECT_EQ(app.readString("BackgroundPicture", text), Status::Success);
  EXPECT_EQ(text, "C:\\pics\\map.bmp");
  text = "default";
  EXPECT_EQ(app.readString("BackgroundPicture", text, 8), Status::MoreData);
  EXPECT_EQ(text, "default");

  std::vector<uint8_t> data{9};
  EXPECT_EQ(app.readBinary("Scale", data), Status::Success);
  EXPECT_EQ(data, std::vector<uint8_t>(wide, wide + 8));
  EXPECT_EQ(app.readBinary("Scale", data, 7), Status::MoreData);
  EXPECT_EQ(data.size(), 8u);
  EXPECT_EQ(app.readBinary("Nothing", data), Status::NotFound);
}

TEST_F(RegistryTest, WrittenValuesHaveTheWindowsBytes) {
  Key app = create("SOFTWARE\\Keltrane\\App");
  ASSERT_EQ(app.writeString("PipePath", "abc"), Status::Success);
  ASSERT_EQ(app.writeDword("AlerterTCPPort", 12346), Status::Success);
  ASSERT_EQ(app.writeString("Empty", ""), Status::Success);

  uint8_t buf[16];
  uint32_t type = 0, size = sizeof buf;
  ASSERT_EQ(app.queryValue("PipePath", &type, buf, &size), Status::Success);
  EXPECT_EQ(type, 1u);
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(std::memcmp(buf, "abc\0", 4), 0);

  size = sizeof buf;
  ASSERT_EQ(app.queryValue("AlerterTCPPort", &type, buf, &size), Status::Success);
  EXPECT_EQ(type, 4u);
  ASSERT_EQ(size, 4u);
  const uint8_t port[4] = {0x3A, 0x30, 0x00, 0x00};  // 12346 little-endian
  EXPECT_EQ(std::memcmp(buf, port, 4), 0);

  size = sizeof buf;
  ASSERT_EQ(app.queryValue("Empty", &type, buf, &size), Status::Success);
  EXPECT_EQ(size, 1u);

  // A 260-byte buffer holds 259 characters and the NUL.
  std::string fits(259, 'x'), tooLong(260, 'y'), got;
  ASSERT_EQ(app.writeString("Fits", fits), Status::Success);
  ASSERT_EQ(app.writeString("TooLong", tooLong), Status::Success);
  EXPECT_EQ(app.readString("Fits", got), Status::Success);
  EXPECT_EQ(got, fits);
  EXPECT_EQ(app.readString("TooLong", got), Status::MoreData);
  EXPECT_EQ(got, fits);
}

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
  bool existed = true;
  Key app;
  ASSERT_EQ(createKey(Hive::User, "SOFTWARE\\Keltrane\\App", app, &existed), Status::Success);
  EXPECT_FALSE(existed);
  Key again;
  ASSERT_EQ(createKey(Hive::User, "software\\KELTRANE\\app\\Sub", again, &existed), Status::Success);
  EXPECT_FALSE(existed);
  ASSERT_EQ(createKey(Hive::User, "Software\\keltrane\\APP", again, &existed), Status::Success);
  EXPECT_TRUE(existed);

  ASSERT_EQ(app.writeDword("EditLockNum", 1), Status::Success);
  ASSERT_EQ(again.writeDword("EDITLOCKNUM", 2), Status::Success);  // same value, other spelling
  uint32_t v = 0;
  EXPECT_EQ(app.readDword("editlocknum", v), Status::Success);
  EXPECT_EQ(v, 2u);

  std::vector<ValueInfo> values;
  ASSERT_EQ(app.enumValues(values), Status::Success);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "EditLockNum");

  Key keltrane;
  ASSERT_EQ(openKey(Hive::User, "SOFTWARE\\KELTRANE", keltrane), Status::Success);
  std::vector<std::string> subkeys;
  ASSERT_EQ(keltrane.enumSubkeys(subkeys), Status::Success);
  EXPECT_EQ(subkeys, std::vector<std::string>{"App"});
  Key root;
  ASSERT_EQ(openKey(Hive::User, "", root), Status::Success);
  ASSERT_EQ(root.enumSubkeys(subkeys), Status::Success);
  EXPECT_EQ(subkeys, std::vector<std::string>{"SOFTWARE"});

  EXPECT_EQ(app.deleteValue("EDITLOCKnum"), Status::Success);
  EXPECT_EQ(app.deleteValue("EditLockNum"), Status::NotFound);
}

TEST_F(RegistryTest, AnEmptyKeyExistsAndEnumerates) {
  Key missing = create("SOFTWARE");
  EXPECT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane\\Current", missing), Status::NotFound);
  EXPECT_FALSE(missing.valid());

  bool existed = true;
  Key current;
  ASSERT_EQ(createKey(Hive::User, "SOFTWARE\\Keltrane\\Current", current, &existed), Status::Success);
  EXPECT_FALSE(existed);
  ASSERT_TRUE(current.valid());
  EXPECT_EQ(current.path(), "SOFTWARE\\Keltrane\\Current");

  Key opened;
  ASSERT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane\\Current", opened), Status::Success);
  std::vector<ValueInfo> values{{"stale", 1, 1}};
  EXPECT_EQ(opened.enumValues(values), Status::Success);
  EXPECT_TRUE(values.empty());
  std::vector<std::string> subkeys{"stale"};
  EXPECT_EQ(opened.enumSubkeys(subkeys), Status::Success);
  EXPECT_TRUE(subkeys.empty());

  Key keltrane;
  ASSERT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane", keltrane), Status::Success);
  ASSERT_EQ(keltrane.enumSubkeys(subkeys), Status::Success);
  EXPECT_EQ(subkeys, std::vector<std::string>{"Current"});

  // Relative paths and stray backslashes.
  Key viaParent;
  ASSERT_EQ(openKey(keltrane, "\\Current\\", viaParent), Status::Success);
  EXPECT_EQ(viaParent.path(), "SOFTWARE\\Keltrane\\Current");
}

TEST_F(RegistryTest, EnumerationGivesNamesTypesAndSizes) {
  Key k = create("SOFTWARE\\Keltrane\\Profiles");
  ASSERT_EQ(k.writeDword("NumberProfiles", 2), Status::Success);
  ASSERT_EQ(k.writeString("Name", "abc"), Status::Success);
  const uint8_t flag = 1;
  ASSERT_EQ(k.setValue("", REG_BINARY, &flag, 1), Status::Success);  // the default value
  ASSERT_EQ(k.writeDword("numberprofiles", 3), Status::Success);     // replacing keeps its place
  create("SOFTWARE\\Keltrane\\Profiles\\beta");
  create("SOFTWARE\\Keltrane\\Profiles\\Alpha");

  std::vector<ValueInfo> values;
  ASSERT_EQ(k.enumValues(values), Status::Success);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].name, "NumberProfiles");
  EXPECT_EQ(values[0].type, REG_DWORD);
  EXPECT_EQ(values[0].size, 4u);
  EXPECT_EQ(values[1].name, "Name");
  EXPECT_EQ(values[1].type, REG_SZ);
  EXPECT_EQ(values[1].size, 4u);
  EXPECT_EQ(values[2].name, "");
  EXPECT_EQ(values[2].type, REG_BINARY);
  EXPECT_EQ(values[2].size, 1u);

  std::vector<std::string> subkeys;
  ASSERT_EQ(k.enumSubkeys(subkeys), Status::Success);
  EXPECT_EQ(subkeys, (std::vector<std::string>{"Alpha", "beta"}));
}

TEST_F(RegistryTest, DeleteKeyRemovesItsWholeSubtree) {
  Key current = create("SOFTWARE\\Keltrane\\Current");
  ASSERT_EQ(current.writeDword("WorkspaceCount", 1), Status::Success);
  Key deep = create("SOFTWARE\\Keltrane\\Current\\A\\B\\C");
  ASSERT_EQ(deep.writeString("Deep", "x"), Status::Success);
  create("SOFTWARE\\Keltrane\\Current\\A2");
  // Siblings whose names start like the deleted key stay.
  Key sibling = create("SOFTWARE\\Keltrane\\CurrentOld");
  ASSERT_EQ(sibling.writeDword("Kept", 1), Status::Success);
  Key app = create("SOFTWARE\\Keltrane\\App");
  ASSERT_EQ(app.writeDword("Kept", 2), Status::Success);

  EXPECT_EQ(deleteKey(Hive::User, "software\\keltrane\\CURRENT"), Status::Success);
  Key k;
  for (const char *gone : {"SOFTWARE\\Keltrane\\Current", "SOFTWARE\\Keltrane\\Current\\A",
                           "SOFTWARE\\Keltrane\\Current\\A\\B\\C", "SOFTWARE\\Keltrane\\Current\\A2"})
    EXPECT_EQ(openKey(Hive::User, gone, k), Status::NotFound) << gone;
  uint32_t v = 0;
  EXPECT_EQ(current.readDword("WorkspaceCount", v), Status::NotFound);  // the old handle
  EXPECT_EQ(current.writeDword("WorkspaceCount", 1), Status::NotFound);
  EXPECT_EQ(sibling.readDword("Kept", v), Status::Success);
  EXPECT_EQ(app.readDword("Kept", v), Status::Success);
  EXPECT_EQ(deleteKey(Hive::User, "SOFTWARE\\Keltrane\\Current"), Status::NotFound);

  // Created again, the key starts empty.
  Key fresh = create("SOFTWARE\\Keltrane\\Current");
  std::vector<ValueInfo> values;
  std::vector<std::string> subkeys;
  ASSERT_EQ(fresh.enumValues(values), Status::Success);
  ASSERT_EQ(fresh.enumSubkeys(subkeys), Status::Success);
  EXPECT_TRUE(values.empty());
  EXPECT_TRUE(subkeys.empty());
  EXPECT_EQ(current.readDword("WorkspaceCount", v), Status::NotFound);

  // Through a parent handle.
  Key keltrane;
  ASSERT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane", keltrane), Status::Success);
  EXPECT_EQ(deleteKey(keltrane, "App"), Status::Success);
  EXPECT_EQ(openKey(keltrane, "App", k), Status::NotFound);

  // The root cannot go: deleting it empties the hive.
  Key root;
  ASSERT_EQ(openKey(Hive::User, "", root), Status::Success);
  ASSERT_EQ(root.writeDword("RootValue", 1), Status::Success);
  EXPECT_EQ(deleteKey(Hive::User, ""), Status::Success);
  ASSERT_EQ(openKey(Hive::User, "", root), Status::Success);
  ASSERT_EQ(root.enumSubkeys(subkeys), Status::Success);
  ASSERT_EQ(root.enumValues(values), Status::Success);
  EXPECT_TRUE(subkeys.empty());
  EXPECT_TRUE(values.empty());
}

TEST_F(RegistryTest, InvalidHandlesAnswerInvalidHandle) {
  Key k = create("SOFTWARE\\Keltrane");
  Key moved(std::move(k));
  EXPECT_FALSE(k.valid());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_TRUE(moved.valid());
  uint32_t v = 0;
  std::vector<std::string> names;
  EXPECT_EQ(k.readDword("x", v), Status::InvalidHandle);
  EXPECT_EQ(k.writeDword("x", 1), Status::InvalidHandle);
  EXPECT_EQ(k.enumSubkeys(names), Status::InvalidHandle);
  Key child;
  EXPECT_EQ(openKey(k, "x", child), Status::InvalidHandle);
  EXPECT_EQ(createKey(k, "x", child), Status::InvalidHandle);
  EXPECT_FALSE(child.valid());

  EXPECT_EQ(number(Status::MoreData), 234u);
  EXPECT_EQ(number(Status::NotFound), 2u);
  EXPECT_STREQ(toString(Status::MoreData), "more data is available");
}

TEST_F(RegistryTest, HivesAreSeparatePrivateWalFiles) {
  Key user = create("SOFTWARE\\Keltrane");
  Key machine = create("SOFTWARE\\Keltrane", Hive::Machine);
  ASSERT_EQ(machine.writeString("PipePath", "/run/keltrane/web"), Status::Success);
  std::string s;
  EXPECT_EQ(user.readString("PipePath", s), Status::NotFound);
  EXPECT_EQ(machine.readString("PipePath", s), Status::Success);

  EXPECT_EQ(hiveFile(Hive::User), root_ + "/config/user.db");
  EXPECT_EQ(hiveFile(Hive::Machine), root_ + "/machine/machine.db");
  for (const std::string &file : {hiveFile(Hive::User), hiveFile(Hive::Machine)}) {
    SCOPED_TRACE(file);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((file + "-wal").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.substr(0, file.rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)), "wal");
    sqlite3_finalize(q);
    sqlite3_close(db);
  }
}

TEST_F(RegistryTest, ChangingTheRootChangesTheHive) {
  Key first = create("SOFTWARE\\Keltrane\\App");
  ASSERT_EQ(first.writeDword("Where", 1), Status::Success);

  std::string other = makeRoot();
  setenv("KELTRANE_ROOT", other.c_str(), 1);
  Key k;
  EXPECT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane\\App", k), Status::NotFound);
  uint32_t v = 0;
  EXPECT_EQ(first.readDword("Where", v), Status::Success);  // an open key stays on its file
  Key second = create("SOFTWARE\\Keltrane\\App");
  ASSERT_EQ(second.writeDword("Where", 2), Status::Success);

  // A hive file removed under an open connection starts again empty.
  const std::string hive = other + "/config/user.db";
  for (const char *end : {"", "-wal", "-shm"}) ::unlink((hive + end).c_str());
  EXPECT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane\\App", k), Status::NotFound);
  EXPECT_TRUE(std::filesystem::exists(hive));
  // A root removed whole is not made again by the process that used it.
  removeRoot(other);
  EXPECT_NE(openKey(Hive::User, "SOFTWARE\\Keltrane\\App", k), Status::Success);
  EXPECT_FALSE(std::filesystem::exists(other));

  setenv("KELTRANE_ROOT", root_.c_str(), 1);
  ASSERT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane\\App", k), Status::Success);
  EXPECT_EQ(k.readDword("Where", v), Status::Success);
  EXPECT_EQ(v, 1u);
}

// A root given through a link to it is that root: its store opens through
// the link and holds what was written under the root's own name, and what
// is written through the link is there under the name. A link in the place
// of the store's file itself is still refused.
TEST_F(RegistryTest, ARootGivenThroughALinkOpensTheRootsOwnStore) {
  ASSERT_EQ(create("SOFTWARE\\Keltrane\\App").writeDword("Where", 1), Status::Success);
  const std::string link = root_ + "-link";
  ASSERT_EQ(::symlink(root_.c_str(), link.c_str()), 0);
  setenv("KELTRANE_ROOT", link.c_str(), 1);
  Key k;
  ASSERT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane\\App", k), Status::Success);
  uint32_t v = 0;
  EXPECT_EQ(k.readDword("Where", v), Status::Success);
  EXPECT_EQ(v, 1u);
  ASSERT_EQ(k.writeDword("Through", 2), Status::Success);

  // The store's file itself a link: refused, and the file it names unchanged.
  const std::string other = makeRoot();
  ASSERT_EQ(::mkdir((other + "/config").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((root_ + "/config/user.db").c_str(), (other + "/config/user.db").c_str()), 0);
  setenv("KELTRANE_ROOT", other.c_str(), 1);
  Key refused;
  EXPECT_NE(createKey(Hive::User, "SOFTWARE\\Keltrane\\Elsewhere", refused), Status::Success);

  setenv("KELTRANE_ROOT", root_.c_str(), 1);
  ASSERT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane\\App", k), Status::Success);
  EXPECT_EQ(k.readDword("Through", v), Status::Success);
  EXPECT_EQ(v, 2u);
  EXPECT_NE(openKey(Hive::User, "SOFTWARE\\Keltrane\\Elsewhere", k), Status::Success);
  ::unlink(link.c_str());
  removeRoot(other);
}

TEST_F(RegistryTest, TransactionsAreAllOrNothing) {
  Key app = create("SOFTWARE\\Keltrane\\App");
  ASSERT_EQ(app.writeDword("Kept", 1), Status::Success);
  {
    Transaction tx(Hive::User);
    ASSERT_TRUE(tx.valid());
    Key current = create("SOFTWARE\\Keltrane\\Current\\Deep");
    for (uint32_t i = 0; i < 50; ++i) ASSERT_EQ(current.writeDword("Target" + std::to_string(i), i), Status::Success);
    ASSERT_EQ(app.deleteValue("Kept"), Status::Success);
    ASSERT_EQ(app.writeDword("Added", 1), Status::Success);
    EXPECT_EQ(deleteKey(Hive::User, "SOFTWARE\\Keltrane\\App"), Status::Success);
    uint32_t v = 0;
    EXPECT_EQ(current.readDword("Target7", v), Status::Success);  // the thread sees its own writes
    // Dropped without commit().
  }
  Key k;
  EXPECT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane\\Current", k), Status::NotFound);
  uint32_t v = 0;
  EXPECT_EQ(app.readDword("Kept", v), Status::Success);
  EXPECT_EQ(app.readDword("Added", v), Status::NotFound);

  // Committed, with an inner transaction that rolls back only its own part.
  {
    Transaction tx(Hive::User);
    ASSERT_EQ(app.writeDword("Outer", 1), Status::Success);
    {
      Transaction inner(Hive::User);
      ASSERT_TRUE(inner.valid());
      ASSERT_EQ(app.writeDword("InnerDropped", 1), Status::Success);
      inner.rollback();
      EXPECT_FALSE(inner.valid());
    }
    {
      Transaction inner(Hive::User);
      ASSERT_EQ(app.writeDword("InnerKept", 1), Status::Success);
      EXPECT_EQ(inner.commit(), Status::Success);
    }
    EXPECT_EQ(tx.commit(), Status::Success);
    EXPECT_EQ(tx.commit(), Status::InvalidHandle);
  }
  EXPECT_EQ(app.readDword("Outer", v), Status::Success);
  EXPECT_EQ(app.readDword("InnerKept", v), Status::Success);
  EXPECT_EQ(app.readDword("InnerDropped", v), Status::NotFound);
}

// Another thread reads the state before the transaction while it is open, and
// its writes wait for the transaction and are kept when it rolls back.
TEST_F(RegistryTest, ATransactionHoldsOnlyItsOwnThreadsWrites) {
  Key app = create("SOFTWARE\\Keltrane\\App");
  ASSERT_EQ(app.writeDword("Value", 1), Status::Success);

  Transaction tx(Hive::User);
  ASSERT_TRUE(tx.valid());
  ASSERT_EQ(app.writeDword("Value", 2), Status::Success);
  ASSERT_EQ(app.writeDword("FromTransaction", 1), Status::Success);

  uint32_t seen = 0;
  Status seenStatus = Status::IoFailed;
  std::thread reader([&] {
    Key k;
    if (openKey(Hive::User, "SOFTWARE\\Keltrane\\App", k) == Status::Success) seenStatus = k.readDword("Value", seen);
  });
  reader.join();
  EXPECT_EQ(seenStatus, Status::Success);
  EXPECT_EQ(seen, 1u);

  std::atomic<bool> written{false};
  Status writeStatus = Status::IoFailed;
  std::thread writer([&] {
    writeStatus = app.writeDword("FromOtherThread", 7);
    written = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(written.load());  // waiting for the transaction
  tx.rollback();
  writer.join();
  EXPECT_EQ(writeStatus, Status::Success);

  uint32_t v = 0;
  EXPECT_EQ(app.readDword("FromOtherThread", v), Status::Success);
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(app.readDword("FromTransaction", v), Status::NotFound);
  EXPECT_EQ(app.readDword("Value", v), Status::Success);
  EXPECT_EQ(v, 1u);
}

TEST_F(RegistryTest, ThreadsWritingOneKeyLoseNothing) {
  constexpr int kThreads = 4, kWrites = 100;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      Key k;
      if (createKey(Hive::User, "SOFTWARE\\Keltrane\\Shared", k) != Status::Success) ++failures;
      for (int i = 0; i < kWrites; ++i) {
        if (k.writeDword("T" + std::to_string(t) + "-" + std::to_string(i), static_cast<uint32_t>(i)) !=
            Status::Success)
          ++failures;
        Transaction tx(Hive::User);
        uint32_t n = 0;
        (void)k.readDword("Counter", n);
        if (k.writeDword("Counter", n + 1) != Status::Success || tx.commit() != Status::Success) ++failures;
      }
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  Key k;
  ASSERT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane\\Shared", k), Status::Success);
  std::vector<ValueInfo> values;
  ASSERT_EQ(k.enumValues(values), Status::Success);
  EXPECT_EQ(values.size(), static_cast<size_t>(kThreads * kWrites + 1));
  uint32_t n = 0;
  EXPECT_EQ(k.readDword("Counter", n), Status::Success);
  EXPECT_EQ(n, static_cast<uint32_t>(kThreads * kWrites));
}

// A thread gives its connections back between uses and opens them again on
// the next read; one inside a Transaction keeps its own.
TEST_F(RegistryTest, ReleasedConnectionsHoldNoDescriptorsAndReopenOnUse) {
  auto openFiles = [] {
    int n = 0;
    for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
    return n;
  };
  Key key;
  ASSERT_EQ(createKey(Hive::User, "SOFTWARE\\Keltrane\\App", key), Status::Success);
  key.writeDword("A", 7);
  releaseThreadConnections();
  const int released = openFiles();
  uint32_t v = 0;
  ASSERT_EQ(key.readDword("A", v), Status::Success);
  EXPECT_GT(openFiles(), released);
  releaseThreadConnections();
  EXPECT_EQ(openFiles(), released);
  {
    Transaction tx(Hive::User);
    key.writeDword("A", 8);
    releaseThreadConnections();  // the open transaction keeps its connection
    EXPECT_EQ(tx.commit(), Status::Success);
  }
  ASSERT_EQ(key.readDword("A", v), Status::Success);
  EXPECT_EQ(v, 8u);
}

// Reads in a ReadSnapshot share one read of the store: another thread's
// write made meanwhile shows only once the scope ends. A write or a
// Transaction of this thread inside the scope ends the shared read and is
// stored as outside; nested scopes and a release of the connections inside
// one change nothing.
TEST_F(RegistryTest, ASnapshotsReadsSeeOneStateAndItsOwnWritesStillLand) {
  Key app = create("SOFTWARE\\Keltrane\\App");
  ASSERT_EQ(app.writeDword("Value", 1), Status::Success);
  auto writeFromAnotherThread = [&](uint32_t value) {
    Status st = Status::IoFailed;
    std::thread([&] { st = app.writeDword("Value", value); }).join();
    return st;
  };
  uint32_t v = 0;
  {
    ReadSnapshot outer(Hive::User);
    ASSERT_EQ(app.readDword("Value", v), Status::Success);
    EXPECT_EQ(v, 1u);
    ASSERT_EQ(writeFromAnotherThread(2), Status::Success);
    {
      ReadSnapshot inner(Hive::User);
      releaseThreadConnections();
      ASSERT_EQ(app.readDword("Value", v), Status::Success);
      EXPECT_EQ(v, 1u) << "a read inside the scope saw a later write";
    }
    ASSERT_EQ(app.readDword("Value", v), Status::Success);
    EXPECT_EQ(v, 1u) << "the inner scope's end ended the outer one";
  }
  ASSERT_EQ(app.readDword("Value", v), Status::Success);
  EXPECT_EQ(v, 2u);

  {
    ReadSnapshot read(Hive::User);
    ASSERT_EQ(app.readDword("Value", v), Status::Success);
    ASSERT_EQ(app.writeDword("Own", 5), Status::Success);
    {
      Transaction tx(Hive::User);
      ASSERT_TRUE(tx.valid());
      ASSERT_EQ(app.writeDword("InTransaction", 6), Status::Success);
      EXPECT_EQ(tx.commit(), Status::Success);
    }
    ASSERT_EQ(writeFromAnotherThread(3), Status::Success);
    ASSERT_EQ(app.readDword("Value", v), Status::Success);
    EXPECT_EQ(v, 3u) << "after a write the reads go one by one";
  }
  Key again;
  std::thread([&] {
    uint32_t own = 0, inTx = 0;
    ASSERT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane\\App", again), Status::Success);
    EXPECT_EQ(again.readDword("Own", own), Status::Success);
    EXPECT_EQ(again.readDword("InTransaction", inTx), Status::Success);
    EXPECT_EQ(own, 5u);
    EXPECT_EQ(inTx, 6u);
  }).join();
}

// The POSIX locks this process's connections hold on the hive file stay
// when another thread opens its connection: a descriptor of the file closed
// anywhere in the process would drop them all, and another process closing
// its last connection would then check the WAL file away under them.
TEST_F(RegistryTest, AnotherThreadsConnectionKeepsTheProcesssLocks) {
  Key key;
  ASSERT_EQ(createKey(Hive::User, "SOFTWARE\\Keltrane\\App", key), Status::Success);
  key.writeDword("A", 7);
  uint32_t v = 0;
  ASSERT_EQ(key.readDword("A", v), Status::Success);
  struct stat st {};
  ASSERT_EQ(::stat(hiveFile(Hive::User).c_str(), &st), 0);
  // This process's locks on the file, from /proc/locks ("... pid maj:min:inode start end").
  auto readLocks = [&] {
    std::vector<std::string> held;
    std::ifstream in("/proc/locks");
    const std::string pid = " " + std::to_string(::getpid()) + " ";
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    for (std::string line; std::getline(in, line);)
      if (line.find(pid) != std::string::npos && line.find(inode) != std::string::npos)
        held.push_back(line.substr(line.find(':') + 1));
    std::sort(held.begin(), held.end());
    return held;
  };
  // The kernel hands /proc/locks out in pieces, by position in its list, while
  // other processes take and drop their locks: one read can miss or repeat a
  // line of ours. Ours do not change meanwhile, so three reads in a row that
  // agree give them.
  auto locks = [&] {
    std::vector<std::string> seen = readLocks();
    for (int agreed = 1, reads = 0; agreed < 3 && reads < 1000; ++reads) {
      std::vector<std::string> next = readLocks();
      agreed = next == seen ? agreed + 1 : 1;
      seen = std::move(next);
    }
    return seen;
  };
  const std::vector<std::string> before = locks();
  ASSERT_FALSE(before.empty());
  std::thread other([] {
    Key k;
    uint32_t w = 0;
    EXPECT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane\\App", k), Status::Success);
    EXPECT_EQ(k.readDword("A", w), Status::Success);
    releaseThreadConnections();
  });
  other.join();
  EXPECT_EQ(locks(), before);
  ASSERT_EQ(key.readDword("A", v), Status::Success);
  EXPECT_EQ(v, 7u);
}

TEST(RegistryPaths, PathsSplitAtBackslashes) {
  using namespace platform::registry::detail;
  EXPECT_EQ(normalPath("\\SOFTWARE\\\\Keltrane\\"), "SOFTWARE\\Keltrane");
  EXPECT_EQ(normalPath(""), "");
  EXPECT_EQ(childPath("SOFTWARE", "Keltrane\\App"), "SOFTWARE\\Keltrane\\App");
  EXPECT_EQ(childPath("", "App"), "App");
  EXPECT_EQ(childPath("App", ""), "App");
  EXPECT_EQ(splitPath("a/b\\c").size(), 2u);  // a slash is part of a name
}

std::string fileBytes(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool exists(const std::string &file) { return access(file.c_str(), F_OK) == 0; }

// A SQLite file made at `file` by `sql`, in WAL mode or with the rollback
// journal, closed (no side file left).
void makeSqliteFile(const std::string &file, const char *sql, bool wal) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  if (wal) {
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// The check reads a file before anything writes it: a sound SQLite file of
// another program (another table, in either journal mode; our table names
// with other columns; one of our tables missing) is refused with what it
// holds and left byte for byte, with no side file; a file without any
// table is a new store and gets the store's tables.
TEST_F(RegistryTest, TheCheckRefusesAFileThatIsNotAStoreAndLeavesItByteForByte) {
  struct Case {
    const char *name;
    const char *sql;
    bool wal;
    const char *reason;  // nullptr: taken as a new store
  } cases[] = {
      {"notes", "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes VALUES(1, 'x');", false,
       "the file holds another program's tables (notes)"},
      {"notes in WAL mode", "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('x');", true,
       "the file holds another program's tables (notes)"},
      {"ours and another", "CREATE TABLE keys(id, parent, name, path); CREATE TABLE vals(key, name, type, data);"
       " CREATE TABLE tags(t); CREATE TABLE marks(m);", false, "the file holds another program's tables (tags, marks)"},
      {"keys with other columns", "CREATE TABLE keys(k TEXT, v TEXT);", false, "table keys has other columns"},
      {"vals with other columns", "CREATE TABLE keys(id, parent, name, path); CREATE TABLE vals(key, name, data);",
       false, "table vals has other columns"},
      {"vals missing", "CREATE TABLE keys(id, parent, name, path);", false, "the file has no table vals"},
      {"no table", "PRAGMA user_version = 7;", false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = makeRoot();
    setenv("KELTRANE_ROOT", root.c_str(), 1);
    const std::string file = hiveFile(Hive::User);
    makeSqliteFile(file, c.sql, c.wal);
    const std::string before = fileBytes(file);
    std::string why;
    StoreCause cause = StoreCause::None;
    if (c.reason == nullptr) {
      EXPECT_EQ(checkHive(Hive::User, why, cause), Status::Success) << why;
      Key k;
      EXPECT_EQ(createKey(Hive::User, "SOFTWARE\\Keltrane", k), Status::Success);
      EXPECT_EQ(k.writeDword("Made", 1), Status::Success);
    } else {
      EXPECT_EQ(checkHive(Hive::User, why, cause), Status::IoFailed);
      EXPECT_EQ(why, c.reason);
      EXPECT_EQ(cause, StoreCause::Foreign);
      // Nothing of this process writes it afterwards either.
      Key k;
      EXPECT_EQ(createKey(Hive::User, "SOFTWARE\\Keltrane", k), Status::IoFailed);
      EXPECT_TRUE(fileBytes(file) == before) << "the file was changed";
      for (const char *side : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(exists(file + side)) << side;
    }
    releaseThreadConnections();
    removeRoot(root);
  }
  setenv("KELTRANE_ROOT", root_.c_str(), 1);
}

TEST(StoreCauses, EachFailureHasTheCauseAPersonCanActOn) {
  struct Case {
    int code, err;
    StoreCause cause;
  } cases[] = {
      {SQLITE_FULL, 0, StoreCause::Full},          {SQLITE_IOERR_WRITE, ENOSPC, StoreCause::Full},
      {SQLITE_IOERR_SHMSIZE, EDQUOT, StoreCause::Full}, {SQLITE_CANTOPEN, EROFS, StoreCause::ReadOnly},
      {SQLITE_CANTOPEN, EACCES, StoreCause::ReadOnly}, {SQLITE_READONLY, 0, StoreCause::ReadOnly},
      {SQLITE_BUSY, 0, StoreCause::Locked},        {SQLITE_LOCKED, 0, StoreCause::Locked},
      {SQLITE_NOTADB, 0, StoreCause::Damaged},     {SQLITE_CORRUPT, 0, StoreCause::Damaged},
      {SQLITE_IOERR, EIO, StoreCause::Other},      {0, EMFILE, StoreCause::Other},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.err));
    EXPECT_EQ(causeOf(c.code, c.err), c.cause);
  }
  // Only a damaged file is advised to be restored from a copy.
  for (StoreCause cause : {StoreCause::Foreign, StoreCause::ReadOnly, StoreCause::Full, StoreCause::Locked,
                           StoreCause::Other})
    EXPECT_EQ(storeAdvice(cause, "/f").find("Restore a copy"), std::string::npos);
  EXPECT_EQ(storeAdvice(StoreCause::Damaged, "/f"), kUnreadableStoreAdvice);
}

// A write that fails for the state of the store (here: another program holds
// its write lock past the busy wait) is said to the handler and not kept:
// the store holds the old value. Inside a Transaction the first failed
// write fails the whole: the handler hears nothing (commit() tells its
// owner), the later writes are refused at once and never stored outside
// it, and nothing of it is stored, though its other writes succeeded.
TEST_F(RegistryTest, AFailedWriteIsSaidAndNotStoredAndFailsItsWholeTransaction) {
  Key k = create("SOFTWARE\\Keltrane\\Current");
  ASSERT_EQ(k.writeString("Graph0Name", "old"), Status::Success);
  ASSERT_EQ(k.writeString("Graph1Name", "old"), Status::Success);
  std::mutex lock;
  std::vector<WriteFailure> said;
  setWriteFailureHandler([&](const WriteFailure &f) {
    std::lock_guard<std::mutex> guard(lock);
    said.push_back(f);
  });
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open(hiveFile(Hive::User).c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  Status first = Status::Success;
  std::thread a([&] { first = k.writeString("Graph0Name", "refused"); });
  a.join();
  EXPECT_EQ(first, Status::IoFailed);
  {
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].file, hiveFile(Hive::User));
    EXPECT_EQ(said[0].reason, "database is locked");
    EXPECT_EQ(said[0].cause, StoreCause::Locked);
    said.clear();
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  std::string text;
  EXPECT_EQ(k.readString("Graph0Name", text), Status::Success);
  EXPECT_EQ(text, "old");

  // A transaction whose second write fails: a trigger refuses the value
  // "Poison", as a full disk refuses a page.
  ASSERT_EQ(sqlite3_exec(other,
                         "CREATE TRIGGER poison BEFORE INSERT ON vals WHEN NEW.name = 'Poison'"
                         " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  testing::internal::CaptureStderr();
  {
    Transaction tx(Hive::User);
    ASSERT_TRUE(tx.valid());
    EXPECT_EQ(k.writeString("Graph1Name", "in a failed transaction"), Status::Success);
    EXPECT_EQ(k.writeString("Poison", "x"), Status::IoFailed);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(k.writeString("Graph2Name", "after the failure"), Status::IoFailed);
    Key sub;
    EXPECT_EQ(createKey(k, "New", sub), Status::IoFailed);
    EXPECT_EQ(tx.commit(), Status::IoFailed);
    EXPECT_EQ(lastFailureCause(), StoreCause::Other);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "registry: a transaction of 8 writes in " + hiveFile(Hive::User) +
                     " was not stored: refused by the test\n");
  EXPECT_EQ(k.readString("Graph1Name", text), Status::Success);
  EXPECT_EQ(text, "old");
  EXPECT_EQ(k.readString("Graph2Name", text), Status::NotFound);
  Key gone;
  EXPECT_EQ(openKey(k, "New", gone), Status::NotFound);
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_TRUE(said.empty()) << said.size();
  }
  // Writes after it are stored as ever.
  EXPECT_EQ(k.writeString("Graph1Name", "new"), Status::Success);
  EXPECT_EQ(k.readString("Graph1Name", text), Status::Success);
  EXPECT_EQ(text, "new");
  setWriteFailureHandler(nullptr);
}

}  // namespace

// The library keeps no count of its memory, whichever file the process opens
// first: the count is kept under one mutex of the process, which every
// allocation of every connection takes (a thousand threads reading their
// targets at once queued on it). A program's start looks at its store
// read-only before it opens it, and the library takes that setting only
// before its first use: the look must not come first. Run in a process of
// its own (the library is set up once a process).
TEST(RegistryLibrary, KeepsNoMemoryCountWhenTheStoreIsLookedAtFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (std::getenv("KT_TEST_LOOKED_AT_ROOT") == nullptr) {
    // A store made beforehand (the child process below starts afresh and
    // finds it).
    const std::string root = makeRoot();
    setenv("KELTRANE_ROOT", root.c_str(), 1);
    Key k;
    ASSERT_EQ(createKey(Hive::User, "SOFTWARE\\Keltrane", k), Status::Success);
    ASSERT_EQ(k.writeDword("Made", 7), Status::Success);
    releaseThreadConnections();
    setenv("KT_TEST_LOOKED_AT_ROOT", root.c_str(), 1);
  }
  // The check looks at the file first, then a value is read through a
  // connection: 0, or where it went wrong.
  auto lookThenRead = [] {
    std::string why;
    if (checkHive(Hive::User, why) != Status::Success) std::_Exit(2);
    Key k;
    uint32_t made = 0;
    if (openKey(Hive::User, "SOFTWARE\\Keltrane", k) != Status::Success || k.readDword("Made", made) != Status::Success ||
        made != 7)
      std::_Exit(3);
    sqlite3_int64 used = -1, highest = -1;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &highest, 0);
    std::_Exit(used == 0 ? 0 : 4);
  };
  EXPECT_EXIT(lookThenRead(), ::testing::ExitedWithCode(0), "");
  removeRoot(std::getenv("KT_TEST_LOOKED_AT_ROOT"));
  unsetenv("KT_TEST_LOOKED_AT_ROOT");
  unsetenv("KELTRANE_ROOT");
}

namespace {

// A Transaction begun AtFirstWrite holds no write lock until it writes:
// another writer is not kept waiting meanwhile; once it writes, its writes
// are stored together by commit().
TEST_F(RegistryTest, ATransactionBegunAtItsFirstWriteTakesTheWriteLockThen) {
  Key k = create("SOFTWARE\\Keltrane\\Current");
  Transaction tx(Hive::User, Transaction::Begin::AtFirstWrite);
  ASSERT_TRUE(tx.valid());
  Status other = Status::IoFailed;
  std::thread t([&] { other = k.writeString("Other", "not kept waiting"); });
  t.join();
  EXPECT_EQ(other, Status::Success);
  EXPECT_EQ(k.writeString("Mine", "1"), Status::Success);
  {
    Transaction inner(Hive::User);
    EXPECT_TRUE(inner.valid());
    EXPECT_EQ(k.writeString("Inner", "2"), Status::Success);
    EXPECT_EQ(inner.commit(), Status::Success);
  }
  std::string seen = "unread";
  std::thread r([&] {
    Key mine;
    ASSERT_EQ(openKey(Hive::User, "SOFTWARE\\Keltrane\\Current", mine), Status::Success);
    EXPECT_EQ(mine.readString("Mine", seen), Status::NotFound);
  });
  r.join();
  EXPECT_EQ(tx.commit(), Status::Success);
  std::string text;
  EXPECT_EQ(k.readString("Mine", text), Status::Success);
  EXPECT_EQ(k.readString("Inner", text), Status::Success);
  EXPECT_EQ(text, "2");
}

}  // namespace

namespace {

// The interface thread's rule: each of its writes comes inside an edit.
// Outside one (a value written or removed, a key made or removed) the write
// goes through and is counted, for the console's tests to fail on; under
// the test run's mark each is said on stderr with where it came from, and
// the handler (the console's daily log) hears of the first once. Inside an
// edit, on other threads and for reads: nothing.
TEST_F(RegistryTest, AWriteOfTheInterfaceThreadOutsideAnEditIsAFault) {
  Key key = create("SOFTWARE\\Keltrane\\Current");
  ASSERT_EQ(key.writeDword("Before", 1), Status::Success);
  std::vector<std::string> said;
  setOutsideEditHandler([&](const std::string &line) { said.push_back(line); });
  struct Case {
    const char *name;
    std::function<void()> write;
    const char *line;
  };
  const std::vector<Case> cases = {
      {"a value written", [&] { (void)key.writeDword("LogDebug", 1); },
       "registry: write value \"SOFTWARE\\Keltrane\\Current\\LogDebug\" in "},
      {"a value removed", [&] { (void)key.deleteValue("Before"); },
       "registry: delete value \"SOFTWARE\\Keltrane\\Current\\Before\" in "},
      {"a key made", [] {
         Key made;
         (void)createKey(Hive::User, "SOFTWARE\\Keltrane\\Current\\Workspace9", made);
       }, "registry: create key \"SOFTWARE\\Keltrane\\Current\\Workspace9\" in "},
      {"a key removed", [] { (void)deleteKey(Hive::User, "SOFTWARE\\Keltrane\\Current\\Workspace9"); },
       "registry: delete key \"SOFTWARE\\Keltrane\\Current\\Workspace9\" in "},
  };
  setenv("KELTRANE_TEST_RUN", "registry-test", 1);
  // Each fault also goes into this process's file in the folder the test
  // names (the test program fails on it): a folder of this test's own here,
  // so that the faults made on purpose fail nothing.
  const char *named = std::getenv("KELTRANE_TEST_FAULTS");
  const std::string testFaults = named != nullptr ? named : "";
  const std::string faults = root_ + "/faults";
  ASSERT_EQ(::mkdir(faults.c_str(), 0700), 0);
  setenv("KELTRANE_TEST_FAULTS", faults.c_str(), 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = outsideEditWrites();
    testing::internal::CaptureStderr();
    {
      EditsOnlyThread gui;
      c.write();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outsideEditWrites(), before + 1);
    EXPECT_NE(err.find(std::string(c.line) + hiveFile(Hive::User) +
                       " outside a person's edit on the interface thread: a fault of the program\n"),
              std::string::npos)
        << err;
  }
  unsetenv("KELTRANE_TEST_RUN");
  if (testFaults.empty()) unsetenv("KELTRANE_TEST_FAULTS");
  else setenv("KELTRANE_TEST_FAULTS", testFaults.c_str(), 1);
  {
    std::ifstream in(faults + "/" + std::to_string(getpid()) + ".fault");
    std::stringstream text;
    text << in.rdbuf();
    for (const Case &c : cases)
      EXPECT_NE(text.str().find(std::string(c.line) + hiveFile(Hive::User) +
                                " outside a person's edit on the interface thread\n"),
                std::string::npos)
          << c.name << "\n" << text.str();
  }
  // The write went through; the handler heard of the first fault once.
  uint32_t v = 0;
  EXPECT_EQ(key.readDword("LogDebug", v), Status::Success);
  EXPECT_EQ(v, 1u);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("\"SOFTWARE\\Keltrane\\Current\\LogDebug\""), std::string::npos) << said[0];
  setOutsideEditHandler(nullptr);

  // Inside an edit, on other threads and for reads: no fault.
  const uint64_t before = outsideEditWrites();
  {
    EditsOnlyThread gui;
    EXPECT_EQ(key.readDword("LogDebug", v), Status::Success);
    {
      EditScope edit("The log settings");
      EXPECT_TRUE(editOpen());
      EXPECT_EQ(openEditName(), "The log settings");
      EXPECT_EQ(key.writeDword("LogDebug", 0), Status::Success);
      {
        // An inner edit joins the outer one: the name is the outer's.
        EditScope inner("The debug flag");
        EXPECT_EQ(openEditName(), "The log settings");
        Key made;
        EXPECT_EQ(createKey(Hive::User, "SOFTWARE\\Keltrane\\Current\\Workspace9", made), Status::Success);
        EXPECT_TRUE(inner.Finish());
      }
      EXPECT_TRUE(edit.Finish());
    }
    EXPECT_FALSE(editOpen());
    std::thread other([&] { EXPECT_EQ(key.writeDword("Other", 2), Status::Success); });
    other.join();
  }
  EXPECT_EQ(key.writeDword("NotMarked", 3), Status::Success);
  EXPECT_EQ(outsideEditWrites(), before);
}

}  // namespace

namespace {

// The store is checkpointed as it runs: after many small edits (as a day
// of a console's and a service's writes) the write-ahead log stays small
// and the file itself holds the changes, while another thread keeps
// reading.
TEST_F(RegistryTest, TheLogIsFoldedIntoTheFileAsTheStoreRuns) {
  Key key = create("SOFTWARE\\Keltrane\\Current");
  const std::string file = hiveFile(Hive::User);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    Key k;
    while (!done.load()) {
      if (openKey(Hive::User, "SOFTWARE\\Keltrane\\Current", k) == Status::Success) {
        std::vector<ValueInfo> values;
        (void)k.enumValues(values);
      }
      // A reader as the programs' are: a short read now and then.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    releaseThreadConnections();
  });
  const std::string value(4000, 'v');
  for (int i = 0; i < 400; ++i) {
    Transaction tx(Hive::User);
    ASSERT_EQ(key.writeString("Value" + std::to_string(i), value), Status::Success);
    ASSERT_EQ(tx.commit(), Status::Success);
  }
  done = true;
  reader.join();
  struct stat db {}, wal {};
  ASSERT_EQ(::stat(file.c_str(), &db), 0);
  ASSERT_EQ(::stat((file + "-wal").c_str(), &wal), 0) << "the store is open: its log is there";
  // Without checkpoints as it runs the log grows past 4 MB here.
  EXPECT_LT(wal.st_size, 2 * 1024 * 1024) << "the log grew without being folded into the file";
  EXPECT_GT(db.st_size, 1024 * 1024) << "the file does not hold the changes";
}

}  // namespace
