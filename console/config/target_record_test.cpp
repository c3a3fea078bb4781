#include "console/config/target_record.h"

#include <cstring>
#include <functional>

#include "console/config/config_test_fixture.h"

namespace config {
namespace {

using testing::Recorded;
using Bytes = std::vector<uint8_t>;

// Hand-made stored bytes: little-endian at the offsets of the record table.
void Put32(Bytes &b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
}
void PutText(Bytes &b, size_t off, const char *text) { std::memcpy(&b[off], text, std::strlen(text)); }
void PutSample(Bytes &b, size_t off, uint8_t kind, uint8_t first) {
  b[off] = first;
  b[off + 8] = kind;
}

SampleValueStruct Sample(uint8_t kind, uint8_t first) {
  SampleValueStruct s{};
  s.Value[0] = first;
  s.Kind = kind;
  return s;
}

// A record with a distinct value in every field.
TargetRecord DistinctRecord() {
  TargetRecord r;
  r.MasterId = -1;
  r.TargetId = 0x01020304;
  r.Workspace = 5;
  r.ValueKind = 0x40;
  r.Consolidation = 2;
  r.SourceType = kSourceScriptRemote;
  r.Role = 1;
  r.GraphType = 1;
  r.Timeout = 3000;
  r.RefreshRate = 60000;
  r.Multiplier = 1.0;
  r.Offset = -2.5;
  r.ValueMask = 0xFF00;
  SetText(r.Host, "host.example");
  SetText(r.RemoteHost, "agent");
  SetText(r.Community, "public");
  SetText(r.ObjectId, "1.3.6.1.2.1.1.3.0");
  r.MaxValue = Sample(0x80, 0x11);
  SetText(r.ScriptFile, "check.js");
  SetText(r.ScriptLanguage, "JScript");
  for (int i = 0; i < 6; ++i) SetText(r.ScriptArgs[i], std::string("arg") + char('0' + i));
  r.ScriptOutput = 9;
  SetText(r.CounterPath, "\\Processor(_Total)\\% Processor Time");
  r.HistorySize = 360;
  r.WarningValue = Sample(0x80, 0x22);
  r.CriticalValue = Sample(0x40, 0x33);
  r.AlarmOperator = '>';
  r.HostTest = 1;
  r.AquirerId = 12;
  r.GraphId = -1;
  r.LineColor = 0x00112233;
  r.MarkType = 1;
  SetText(r.Title, "CPU load");
  r.Actions = {{3, 1, 1}, {8, 0, 0}};
  return r;
}

// The same record written byte by byte from the table.
Bytes DistinctBytes() {
  Bytes b(3384, 0);
  Put32(b, 0, 0xFFFFFFFF);
  Put32(b, 4, 0x01020304);
  Put32(b, 8, 5);
  b[12] = 0x40;
  b[13] = 2;
  b[14] = 3;
  b[15] = 1;
  b[16] = 1;
  Put32(b, 20, 3000);
  Put32(b, 24, 60000);
  const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};        // 1.0
  const uint8_t minus[8] = {0, 0, 0, 0, 0, 0, 0x04, 0xC0};      // -2.5
  std::memcpy(&b[32], one, 8);
  std::memcpy(&b[40], minus, 8);
  Put32(b, 48, 0xFF00);
  PutText(b, 52, "host.example");
  PutText(b, 307, "agent");
  PutText(b, 562, "public");
  PutText(b, 817, "1.3.6.1.2.1.1.3.0");
  PutSample(b, 1072, 0x80, 0x11);
  PutText(b, 1088, "check.js");
  PutText(b, 1348, "JScript");
  for (int i = 0; i < 6; ++i) PutText(b, 1368 + 255 * i, (std::string("arg") + char('0' + i)).c_str());
  Put32(b, 2900, 9);
  PutText(b, 2904, "\\Processor(_Total)\\% Processor Time");
  Put32(b, 3160, 360);
  PutSample(b, 3168, 0x80, 0x22);
  PutSample(b, 3184, 0x40, 0x33);
  b[3200] = '>';
  b[3201] = 1;
  Put32(b, 3204, 12);
  Put32(b, 3208, 0xFFFFFFFF);
  Put32(b, 3212, 0x00112233);
  b[3216] = 1;
  PutText(b, 3217, "CPU load");
  Put32(b, 3372, 2);  // action count; 3368 (list reference) stays 0
  return b;
}

TEST(TargetRecordLayout, EveryOffsetMatchesTheTable) {
  const auto bytes = SerializeTargetRecord(DistinctRecord());
  const Bytes expected = DistinctBytes();
  ASSERT_EQ(bytes.size(), 3384u);
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(bytes[i], expected[i]) << "byte " << i;
  }
  TargetRecord back;
  int32_t count = -1;
  DeserializeTargetRecord(expected.data(), back, count);
  EXPECT_EQ(count, 2);
  back.Actions = DistinctRecord().Actions;
  EXPECT_EQ(back, DistinctRecord());
}

TEST(TargetRecordLayout, ActionEntriesAreEightBytes) {
  const Bytes bytes = SerializeActionList({{0x0A0B0C0D, 1, 1}, {-1, 0, 0}});
  const Bytes expected = {0x0D, 0x0C, 0x0B, 0x0A, 1, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
  const Bytes dirty = {7, 0, 0, 0, 1, 0, 0xEE, 0xEE};  // reserved bytes are ignored
  EXPECT_EQ(DeserializeActionList(dirty.data(), dirty.size()), (std::vector<TargetNotificationEntry>{{7, 1, 0}}));
}

using TargetRecordStore = testing::StoreTest;

TEST_F(TargetRecordStore, WriteAndReadBackAreIdentical) {
  TargetRecord written = DistinctRecord();
  ASSERT_EQ(WriteTargetRecord(7, written), platform::registry::Status::Success);
  EXPECT_EQ(written.TargetId, 7);

  // Stored whole: 3384 bytes with the id of the value name in bytes 4-7.
  Bytes expected = DistinctBytes();
  Put32(expected, 4, 7);
  EXPECT_EQ(Raw("Target7"), expected);
  EXPECT_EQ(Raw("Target7Notifications"), (Bytes{3, 0, 0, 0, 1, 1, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(fake.log, (std::vector<Recorded>{{"dirty", 7, 0}}));

  TargetRecord read;
  EXPECT_EQ(ReadTargetRecord(7, read), 0);
  EXPECT_EQ(read, written);
}

// A name longer than its field is cut at a character boundary: the title
// "a" + 60 "€" (181 bytes) keeps "a" and 49 "€" (148 bytes) in its 151-byte
// field, stored and read back as valid UTF-8, never ending in half a "€".
TEST_F(TargetRecordStore, ANameTooLongIsCutAtACharacterBoundary) {
  std::string euros;
  for (int i = 0; i < 60; ++i) euros += "\xE2\x82\xAC";
  struct Case {
    std::string typed, kept;
  } cases[] = {
      {"a" + euros, "a" + euros.substr(0, 49 * 3)},
      {"ab" + euros, "ab" + euros.substr(0, 49 * 3)},      // 149 bytes: the next "€" would end at 152
      {"abc" + euros, "abc" + euros.substr(0, 49 * 3)},    // 150 bytes: fills the field
      {std::string(149, 'x') + "\xC3\xA9", std::string(149, 'x')},  // a two-byte "é" across the end
      {std::string(150, 'x') + "y", std::string(150, 'x')},
  };
  for (const Case &c : cases) {
    TargetRecord written = DistinctRecord();
    SetText(written.Title, c.typed);
    ASSERT_EQ(WriteTargetRecord(3, written), platform::registry::Status::Success);
    const Bytes stored = Raw("Target3");
    TargetRecord read;
    ASSERT_EQ(ReadTargetRecord(3, read), 0);
    EXPECT_EQ(std::string(TextOf(read.Title)), c.kept) << c.typed.size();
    EXPECT_TRUE(platform::text::validUtf8(TextOf(read.Title))) << c.typed.size();
    EXPECT_FALSE(stored.empty());
  }
}

TEST_F(TargetRecordStore, EmptyActionListIsAnEmptyValue) {
  TargetRecord r = DistinctRecord();
  r.Actions.clear();
  WriteTargetRecord(3, r);
  bool exists = false;
  EXPECT_TRUE(Raw("Target3Notifications", &exists).empty());
  EXPECT_TRUE(exists);
  TargetRecord read;
  read.Actions = {{1, 1, 1}};
  ReadTargetRecord(3, read);
  EXPECT_TRUE(read.Actions.empty());
}

TEST_F(TargetRecordStore, ReadClearsTheAlarmConditionAndEndsEveryText) {
  Bytes b = DistinctBytes();
  Put32(b, 3376, 2);                   // a stored alarm condition
  std::memset(&b[52], 'A', 255);       // host without NUL
  std::memset(&b[3217], 'T', 151);     // title without NUL, up to the list reference
  std::memset(&b[1348], 'L', 20);      // language without NUL
  Put32(b, 3372, 0);
  Current().writeBinary("Target1", b.data(), static_cast<uint32_t>(b.size()));

  TargetRecord r;
  ReadTargetRecord(1, r);
  EXPECT_EQ(r.AlarmCondition, 0);
  EXPECT_EQ(TextOf(r.Host), std::string(254, 'A'));
  EXPECT_EQ(TextOf(r.Title), std::string(150, 'T'));
  EXPECT_EQ(TextOf(r.ScriptLanguage), std::string(19, 'L'));
  EXPECT_EQ(TextOf(r.Community), "public");
}

TEST_F(TargetRecordStore, ActionListOfTheWrongSizeIsDropped) {
  struct Case {
    const char *name;
    size_t storedBytes;  // count in the record is 2 (16 bytes)
    bool missing;
  };
  const Case cases[] = {{"longer", 24, false}, {"shorter", 8, false}, {"missing", 0, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = DistinctBytes();
    auto key = Current();
    key.writeBinary("Target2", b.data(), static_cast<uint32_t>(b.size()));
    key.deleteValue("Target2Notifications");
    if (!c.missing) {
      Bytes list(c.storedBytes, 1);
      key.writeBinary("Target2Notifications", list.data(), static_cast<uint32_t>(list.size()));
    }
    TargetRecord r;
    ReadTargetRecord(2, r);
    EXPECT_TRUE(r.Actions.empty());
    EXPECT_EQ(TextOf(r.Host), "host.example");  // the record itself is kept
  }
}

TEST_F(TargetRecordStore, MissingOrOversizedRecordLeavesTheDestination) {
  TargetRecord before = DistinctRecord();
  TargetRecord r = before;
  ReadTargetRecord(40, r);  // no such value
  before.AlarmCondition = 0;
  EXPECT_EQ(r, before);

  Bytes tooLong(3385, 0x55);
  Current().writeBinary("Target41", tooLong.data(), static_cast<uint32_t>(tooLong.size()));
  r = DistinctRecord();
  ReadTargetRecord(41, r);
  EXPECT_EQ(r, before);

  // A shorter stored value overwrites only the first bytes.
  Bytes shortValue = {9, 0, 0, 0};
  Current().writeBinary("Target42", shortValue.data(), 4);
  r = DistinctRecord();
  ReadTargetRecord(42, r);
  EXPECT_EQ(r.MasterId, 9);
  EXPECT_EQ(TextOf(r.Host), "host.example");
  // The kept count asks for a list, and there is no stored one.
  EXPECT_TRUE(r.Actions.empty());
}

TEST_F(TargetRecordStore, WithoutACurrentKeyReadLeavesTheRecord) {
  platform::registry::deleteKey(platform::registry::Hive::User, ConfigKeyPaths::Current);
  TargetRecord r = DistinctRecord();
  r.AlarmCondition = 3;
  EXPECT_EQ(ReadTargetRecord(1, r), 0);
  EXPECT_EQ(r.AlarmCondition, 3);
}

// The fields of other kinds of target (script, counter, remote agent) cost
// an SNMP target's record no bytes of their own: a table of a hundred
// thousand targets held 3.4 KB a record before. They still read and store
// their stored bytes exactly, garbage after a NUL included, and a copy is
// a copy.
TEST(TargetRecordMemory, TheOtherKindsTextsCostAnSnmpRecordNothing) {
  EXPECT_LE(sizeof(TargetRecord), 700u);
  Bytes b = DistinctBytes();
  Put32(b, 3372, 0);  // no actions
  for (size_t off : {size_t{307}, size_t{1088}, size_t{1348}, size_t{2904}}) std::memset(&b[off], 0, off == 1348 ? 20 : 255);
  std::memset(&b[1368], 0, 6 * 255);
  std::memcpy(&b[1368 + 255], "x\0yz", 4);  // the second argument: a text with bytes after its NUL
  TargetRecord r;
  int32_t count = 0;
  DeserializeTargetRecord(b.data(), r, count);
  EXPECT_FALSE(r.RemoteHost.holdsBytes());
  EXPECT_FALSE(r.ScriptFile.holdsBytes());
  EXPECT_FALSE(r.ScriptLanguage.holdsBytes());
  EXPECT_FALSE(r.CounterPath.holdsBytes());
  EXPECT_FALSE(r.ScriptArgs[0].holdsBytes());
  EXPECT_TRUE(r.ScriptArgs[1].holdsBytes());
  EXPECT_EQ(TextOf(r.ScriptArgs[1]), "x");
  EXPECT_EQ(TextOf(r.ScriptFile), "");
  EXPECT_EQ(r.ScriptFile[259], 0);
  const auto stored = SerializeTargetRecord(r);
  EXPECT_EQ(Bytes(stored.begin(), stored.end()), b);

  TargetRecord copy = r;
  EXPECT_TRUE(copy.ScriptArgs[1].sharesWith(r.ScriptArgs[1]));
  SetText(copy.ScriptFile, "other.js");
  SetText(copy.ScriptArgs[1], "y");
  EXPECT_EQ(TextOf(r.ScriptFile), "");
  EXPECT_EQ(TextOf(r.ScriptArgs[1]), "x");
  EXPECT_FALSE(copy == r);
  SetText(copy.ScriptFile, "");
  EXPECT_FALSE(copy.ScriptFile.holdsBytes());
}

// A copied host or community shares the bytes it was copied from until
// either is written, through any writing accessor: the other keeps its
// text, and a record read from the store holds its own.
TEST(TargetRecordMemory, ACopiedHostIsSharedUntilEitherIsWritten) {
  TargetRecord r;
  SetText(r.Host, "10.1.2.3");
  SetText(r.Community, "public");
  struct Case {
    const char *what;
    std::function<void(TargetRecord &)> write;
    const char *host;
  };
  const Case cases[] = {
      {"SetText", [](TargetRecord &c) { SetText(c.Host, "10.9.9.9"); }, "10.9.9.9"},
      {"data()", [](TargetRecord &c) { std::memcpy(c.Host.data(), "x", 2); }, "x"},
      {"[]", [](TargetRecord &c) { c.Host[0] = 'y'; }, "y0.1.2.3"},
      {"fill", [](TargetRecord &c) { c.Host.fill(0); }, ""},
      {"assignStored", [](TargetRecord &c) { c.Host.assignStored(std::string(255, 'z').c_str()); }, nullptr},
  };
  for (const Case &k : cases) {
    TargetRecord copy = r;
    TargetRecord assigned;
    assigned = r;
    EXPECT_TRUE(copy.Host.sharesWith(r.Host)) << k.what;
    EXPECT_TRUE(assigned.Community.sharesWith(r.Community)) << k.what;
    k.write(copy);
    k.write(assigned);
    EXPECT_EQ(TextOf(r.Host), "10.1.2.3") << k.what;
    if (k.host != nullptr) {
      EXPECT_EQ(TextOf(copy.Host), k.host) << k.what;
    }
    EXPECT_EQ(TextOf(copy.Host), TextOf(assigned.Host)) << k.what;
    EXPECT_FALSE(copy.Host.sharesWith(r.Host)) << k.what;
    EXPECT_TRUE(copy.Community.sharesWith(r.Community)) << k.what;
  }
  // Moved from: the bytes go along, the source is empty.
  TargetRecord moved = std::move(r);
  EXPECT_EQ(TextOf(moved.Host), "10.1.2.3");
  const auto bytes = SerializeTargetRecord(moved);
  TargetRecord read;
  int32_t count = 0;
  DeserializeTargetRecord(bytes.data(), read, count);
  EXPECT_EQ(TextOf(read.Host), "10.1.2.3");
  EXPECT_FALSE(read.Host.sharesWith(moved.Host));
}

TEST(TargetActions, EditingTheList) {
  TargetRecord r;
  AppendTargetAction(r, 4, 1, 1);
  AppendTargetAction(r, 4, 0, 1);
  AppendTargetAction(r, 6, 1, 0);
  EXPECT_EQ(FindTargetAction(r, 0, 4), 1);
  EXPECT_EQ(FindTargetAction(r, 1, 6), 2);
  EXPECT_EQ(FindTargetAction(r, 0, 6), -1);
  EXPECT_TRUE(RemoveTargetActionAt(r, 0));
  EXPECT_FALSE(RemoveTargetActionAt(r, 2));
  EXPECT_EQ(r.Actions, (std::vector<TargetNotificationEntry>{{4, 0, 1}, {6, 1, 0}}));
  ClearTargetActions(r);
  EXPECT_TRUE(r.Actions.empty());
}

}  // namespace
}  // namespace config
