#include "console/config/layout_file.h"

#include <dirent.h>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <sys/resource.h>

#include "console/config/byte_io.h"
#include "console/config/item_records.h"
#include "console/config/layout_test_support.h"
#include "core/summary_file.h"

namespace config::testing {
namespace {

class LayoutFileTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    home = root.path() + "/home/";
    session.HomePath = home;
    session.Ui.ShowError = [this](std::string_view t) { errors.emplace_back(t); };
    session.Ui.SetProgress = [this](int p) { progress.push_back(p); };
  }

  // Writes the full definition, loads the console's tables from it and
  // saves it to `path`.
  void SaveFull(const std::string &path) {
    WriteFullDefinition(home);
    LoadModel(model);
    session.BandGraphId = 3;
    std::vector<WorkspaceStoreRecord> records(2);
    ReadWorkspaceRecord(1, records[0], 0);
    ReadWorkspaceRecord(4, records[1], 0);
    ASSERT_EQ(SaveLayoutFile(path, records, {1, 4}, model, session), 0);
    ASSERT_TRUE(errors.empty());
  }

  std::string File(const std::string &name) { return root.path() + "/" + name; }

  std::string home;
  LayoutSession session;
  ConsoleModel model;
  std::vector<std::string> errors;
  std::vector<int> progress;
};

TEST_F(LayoutFileTest, FullDefinitionSurvivesSaveClearLoad) {
  const std::string path = File("full.ktd");
  SaveFull(path);
  const HiveDump before = DumpHive();
  fake.cleared.clear();

  ClearWholeStore();
  session.BandGraphId = -1;
  ASSERT_EQ(LoadLayoutFile(path, session), 0);
  EXPECT_TRUE(errors.empty());

  const HiveDump after = DumpHive();
  for (const auto &[name, value] : before) {
    auto it = after.find(name);
    ASSERT_NE(it, after.end()) << "missing after load: " << name;
    EXPECT_EQ(it->second, value) << name;
  }
  // Each loaded target gets its identity stamp; nothing else is new.
  for (const auto &[name, value] : after) {
    if (name.ends_with("stamp")) continue;
    EXPECT_TRUE(before.count(name)) << "new after load: " << name;
  }
  for (int32_t id = 0; id < 7; ++id) EXPECT_NE(ReadTargetStamp(id), 0u) << id;

  // The script path went through the file as "{HomePath}..." and came back.
  std::vector<uint8_t> file;
  ASSERT_TRUE(ReadWholeFile(path, file));
  const std::string text(file.begin(), file.end());
  EXPECT_NE(text.find("{HomePath}scripts/check.js"), std::string::npos);
  EXPECT_NE(text.find("{HomePath}maps/net.png"), std::string::npos);
  EXPECT_EQ(session.BandGraphId, 3);
  EXPECT_EQ(fake.cleared, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(progress, (std::vector<int>{2, 3, 4, 5}));
}

// A target that is the same target as one stored keeps its stamp (and its
// history: its summary files are not cleared), under its id or another; a
// target the store does not hold gets a new stamp and the summary files
// under its id are cleared.
TEST_F(LayoutFileTest, ALoadKeepsTheStampOfTheSameTargetAndGivesAnotherANewOne) {
  const std::string path = File("same.ktd");
  SaveFull(path);
  // Targets stored before stamps keep having none when the same target
  // takes their id; into an empty store every target gets a new one.
  ASSERT_EQ(LoadLayoutFile(path, session), 0);
  EXPECT_EQ(ReadTargetStamp(0), 0u);
  ClearWholeStore();
  ASSERT_EQ(LoadLayoutFile(path, session), 0);
  std::vector<uint64_t> stamps;
  for (int32_t id = 0; id < 7; ++id) stamps.push_back(ReadTargetStamp(id));
  for (size_t i = 0; i < stamps.size(); ++i) {
    EXPECT_NE(stamps[i], 0u);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(stamps[i], stamps[j]);
  }

  fake.cleared.clear();
  ASSERT_EQ(LoadLayoutFile(path, session), 0);
  for (int32_t id = 0; id < 7; ++id) EXPECT_EQ(ReadTargetStamp(id), stamps[size_t(id)]) << id;
  EXPECT_TRUE(fake.cleared.empty());

  // The same targets in the other order, each still naming the id it had:
  // each takes another id and keeps its stamp there; no summary file of a
  // target that moved is cleared (its new id takes it up by its stamp).
  std::vector<uint8_t> image;
  ASSERT_TRUE(ReadWholeFile(path, image));
  LayoutContents c;
  std::string failure;
  ASSERT_EQ(ParseLayoutImage(image.data(), image.size(), home, c, failure), ParseResult::Ok);
  std::reverse(c.Targets.begin(), c.Targets.end());
  for (TargetRecord &t : c.Targets) t.MasterId = -1;
  auto write = [&](const std::string &name) {
    std::vector<LayoutSection> sections;
    const std::string file = File(name);
    EXPECT_EQ(WriteFileSafely(file, BuildLayoutImage(c, home, sections), sections, "create"), "");
    return file;
  };
  const std::string reversed = write("reversed.ktd");
  fake.cleared.clear();
  ASSERT_EQ(LoadLayoutFile(reversed, session), 0);
  for (int32_t id = 0; id < 7; ++id) EXPECT_EQ(ReadTargetStamp(id), stamps[size_t(6 - id)]) << id;
  EXPECT_TRUE(fake.cleared.empty());

  // The first file again: its ids name other targets now, and each target
  // is found by its record, the one stored target alike.
  fake.cleared.clear();
  ASSERT_EQ(LoadLayoutFile(path, session), 0);
  for (int32_t id = 0; id < 7; ++id) EXPECT_EQ(ReadTargetStamp(id), stamps[size_t(id)]) << id;
  EXPECT_TRUE(fake.cleared.empty());

  // Targets the store does not hold (another scale): each gets a new
  // stamp and the history under its id is cleared.
  for (TargetRecord &t : c.Targets) t.Multiplier += 1.5;
  const std::string other = write("other.ktd");
  fake.cleared.clear();
  ASSERT_EQ(LoadLayoutFile(other, session), 0);
  for (int32_t id = 0; id < 7; ++id) {
    EXPECT_NE(ReadTargetStamp(id), 0u) << id;
    for (uint64_t before : stamps) EXPECT_NE(ReadTargetStamp(id), before) << id;
  }
  EXPECT_EQ(fake.cleared, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(LayoutFileTest, FileStartsWithHeaderAndCountsFromTheTables) {
  const std::string path = File("counts.ktd");
  SaveFull(path);
  std::vector<uint8_t> f;
  ASSERT_TRUE(ReadWholeFile(path, f));
  // FF 00 AA 03 00, then W=2 T=7 G=2 E=4 A=5 B=2 F=4.
  Bytes want;
  want.u8(0xFF).u8(0x00).u8(0xAA).u8(3).u8(0).i32(2).i32(7).i32(2).i32(4).i32(5).i32(2).i32(4);
  ASSERT_GE(f.size(), want.b.size());
  EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + static_cast<long>(want.b.size())), want.b);
  // The first workspace record follows with its title at byte 0 and SizeX at 44.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f[33])), "Net");
  EXPECT_EQ(f[33 + 44] | f[33 + 45] << 8, 1600);
}

TEST_F(LayoutFileTest, LoadRenumbersTargetsAndRewritesMasterIds) {
  // Targets 5 (master), 9 (its second) and 12 (another aquirer's master).
  TargetRecord a = MakeTarget(-1, 2, kSourceSnmp, "a", 1);
  TargetRecord b = MakeTarget(5, 2, kSourceSnmp, "a", 1);
  TargetRecord c = MakeTarget(-1, 6, kSourceSnmp, "c", 1);
  WriteTargetRecord(5, a);
  AddTargetToThread(2, 5);
  WriteTargetRecord(9, b);
  AddTargetToThread(2, 9);
  WriteTargetRecord(12, c);
  AddTargetToThread(6, 12);
  LoadModel(model);
  const std::string path = File("renumber.ktd");
  ASSERT_EQ(SaveLayoutFile(path, {}, {}, model, session), 0);
  ClearWholeStore();
  ASSERT_EQ(LoadLayoutFile(path, session), 0);

  TargetTable t;
  LoadTargetTable(t);
  ASSERT_EQ(t.Count(), 3);
  EXPECT_EQ(t.Records[0].TargetId, 0);
  EXPECT_EQ(t.Records[0].MasterId, -1);
  EXPECT_EQ(t.Records[1].TargetId, 1);
  EXPECT_EQ(t.Records[1].MasterId, 0);  // was 5, now the master's new id
  EXPECT_EQ(t.Records[2].MasterId, -1);
  EXPECT_EQ(Raw("Thread2TargetIDs"), Ids({0, 1}));
  EXPECT_EQ(Raw("Thread6TargetIDs"), Ids({2}));
  EXPECT_FALSE(Exists("Target5"));
}

TEST_F(LayoutFileTest, CutFileFailsAtEverySectionBoundaryAndChangesNothing) {
  const std::string path = File("full.ktd");
  SaveFull(path);
  std::vector<uint8_t> image;
  ASSERT_TRUE(ReadWholeFile(path, image));
  LayoutContents contents;
  std::string failure;
  ASSERT_EQ(ParseLayoutImage(image.data(), image.size(), home, contents, failure), ParseResult::Ok);
  std::vector<LayoutSection> sections;
  BuildLayoutImage(contents, home, sections);
  ASSERT_EQ(sections.back().End, image.size());

  const HiveDump before = DumpHive();
  const std::string cut = File("cut.ktd");
  size_t logEnd = 0;
  for (const LayoutSection &s : sections) {
    if (std::string(s.Failure) == "Save Failure, Could not complete Log Save") logEnd = s.End;
  }
  ASSERT_GT(logEnd, 0u);
  std::vector<size_t> cuts = {0, 3, 4, 5, 17};  // 3 and 4: inside the header
  for (const LayoutSection &s : sections) {
    if (s.End < logEnd) cuts.push_back(s.End);
    if (s.End < logEnd && s.End > 40) cuts.push_back(s.End - 3);  // inside the section's last item
  }
  for (size_t at : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(at));
    WriteFile(cut, std::vector<uint8_t>(image.begin(), image.begin() + static_cast<long>(at)));
    errors.clear();
    EXPECT_EQ(LoadLayoutFile(cut, session), 1);
    ASSERT_EQ(errors.size(), 1u);
    // An empty file is no layout file at all.
    EXPECT_EQ(errors[0].rfind(at == 0 ? kNotALayoutFailure : "Load Failure, Could not complete", 0), 0u)
        << errors[0];
    EXPECT_EQ(DumpHive(), before);
  }
  // After the front-end actions the next thing missing is the edit lock.
  size_t actionsEnd = 0;
  for (const LayoutSection &s : sections) {
    if (std::string(s.Failure) == "Save Failure, Could not complete Action Save") actionsEnd = s.End;
  }
  WriteFile(cut, std::vector<uint8_t>(image.begin(), image.begin() + static_cast<long>(actionsEnd)));
  errors.clear();
  EXPECT_EQ(LoadLayoutFile(cut, session), 1);
  EXPECT_EQ(errors, (std::vector<std::string>{"Load Failure, Could not complete Lockout Load"}));

  // A file that ends just before BandGraphID loads, with BandGraphID -1.
  WriteFile(cut, std::vector<uint8_t>(image.begin(), image.end() - 4));
  errors.clear();
  EXPECT_EQ(LoadLayoutFile(cut, session), 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(session.BandGraphId, -1);
  EXPECT_EQ(RawDword("BandGraphID"), 0xFFFFFFFFu);
}

TEST_F(LayoutFileTest, HugeCountsAndLengthsAreRefused) {
  const std::string path = File("full.ktd");
  SaveFull(path);
  std::vector<uint8_t> image;
  ASSERT_TRUE(ReadWholeFile(path, image));
  const HiveDump before = DumpHive();
  // First target record: 5 + 28 + two workspaces.
  std::string picture1 = "{HomePath}maps/net.png";
  const size_t ws0 = 33, ws1 = ws0 + 1000 + 4 + picture1.size() + 4;
  const size_t target0 = ws1 + 1000 + 4 + 4;
  struct Case {
    const char *name;
    size_t offset;
    int32_t value;
    const char *failure;
  };
  const Case cases[] = {
      {"target count", 9, 0x7FFFFFFF, nullptr},
      {"element count", 17, 0x7FFFFFFF, nullptr},
      {"workspace count", 5, 0x40000000, nullptr},
      {"target action count", target0 + 3372, 0x7FFFFFFF, "Load Failure, Could not complete Target Actions Load"},
      {"negative action count", target0 + 3372, -5, "Load Failure, Could not complete Target Actions Load"},
      {"picture length", ws0 + 1000, 0x7FFFFFF0, nullptr},
  };
  const std::string bad = File("bad.ktd");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> f = image;
    RecordBytes(f.data()).i32(c.offset, c.value);
    WriteFile(bad, f);
    errors.clear();
    EXPECT_EQ(LoadLayoutFile(bad, session), 1);
    ASSERT_EQ(errors.size(), 1u);
    if (c.failure != nullptr) {
      EXPECT_EQ(errors[0], c.failure);
    }
    EXPECT_EQ(errors[0].rfind("Load Failure, Could not complete", 0), 0u);
    EXPECT_EQ(DumpHive(), before);
  }
}

// A damaged file names the part that could not be read and what is wrong
// with it, with the byte offsets of this very file.
TEST_F(LayoutFileTest, AFailedLoadNamesThePartAndTheCause) {
  const std::string path = File("full.ktd");
  SaveFull(path);
  std::vector<uint8_t> image;
  ASSERT_TRUE(ReadWholeFile(path, image));
  const std::string picture1 = "{HomePath}maps/net.png";
  const size_t ws0 = 33, ws1 = ws0 + 1000 + 4 + picture1.size() + 4;
  const size_t target0 = ws1 + 1000 + 4 + 4;
  const int32_t targets = RecordView(image.data() + 9).i32(0);
  const int32_t actions0 = RecordView(image.data() + target0 + 3372).i32(0);
  const size_t target1 = target0 + 3384 + 8 * static_cast<size_t>(actions0);
  const std::string size = std::to_string(image.size());
  struct Case {
    const char *name;
    size_t offset;  // where an int32 is replaced, or the cut when value is absent
    std::optional<int32_t> value;
    const char *failure;
    std::string part;
    std::string cause;
  };
  const Case cases[] = {
      {"negative target count", 9, -3, "Load Failure, Could not complete Workspace load", "the record counts",
       "the target count at byte 9 is -3: the file is damaged"},
      {"cut inside the counts", 20, std::nullopt, "Load Failure, Could not complete Workspace load",
       "the record counts", "it starts at byte 5 and takes 28 bytes, but the file ends at byte 20: the file is cut "
                            "short or damaged"},
      {"cut inside the second workspace", ws1 + 10, std::nullopt, "Load Failure, Could not complete Workspace load",
       "workspace 2 of 2",
       "it starts at byte " + std::to_string(ws1) + " and takes 1000 bytes, but the file ends at byte " +
           std::to_string(ws1 + 10) + ": the file is cut short or damaged"},
      {"cut inside the second target", target1 + 100, std::nullopt, "Load Failure, Could not complete target load",
       "target 2 of " + std::to_string(targets),
       "it starts at byte " + std::to_string(target1) + " and takes 3384 bytes, but the file ends at byte " +
           std::to_string(target1 + 100) + ": the file is cut short or damaged"},
      {"action count past the end", target0 + 3372, 0x10000000, "Load Failure, Could not complete Target Actions Load",
       "target 1 of " + std::to_string(targets) + ", its action list",
       "its action count 268435456 needs 2147483648 bytes from byte " + std::to_string(target0 + 3384) +
           ", but the file ends at byte " + size + ": the file is cut short or damaged"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> f = image;
    if (c.value) RecordBytes(f.data()).i32(c.offset, *c.value);
    else f.resize(c.offset);
    LayoutContents contents;
    std::string failure;
    LayoutProblem problem;
    EXPECT_EQ(ParseLayoutImage(f.data(), f.size(), home, contents, failure, &problem), ParseResult::Failed);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(problem.Part, c.part);
    EXPECT_EQ(problem.Cause, c.cause);
    EXPECT_FALSE(problem.NotALayout);
  }
  LayoutProblem problem{"target 2 of 3", "it is cut", false};
  EXPECT_EQ(DescribeLayoutFailure("/srv/a.ktd", "Load Failure, Could not complete target load", problem),
            "Load Failure, Could not complete target load\nFile: /srv/a.ktd\nPart: target 2 of 3\nCause: it is cut.");
}

// A file without the layout header is a layout of the first version only
// when its counts fit the file; anything else is refused before any part is
// read, and never loads as an empty definition.
TEST_F(LayoutFileTest, AFileThatIsNoLayoutIsRefusedBeforeAnyPartIsRead) {
  auto parse = [this](const std::vector<uint8_t> &f, LayoutProblem &problem) {
    LayoutContents contents;
    std::string failure;
    const ParseResult r = ParseLayoutImage(f.data(), f.size(), home, contents, failure, &problem);
    return std::make_pair(r, failure);
  };
  const std::string text = "<html><body>not a layout</body></html>\n";
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    std::string cause;
  };
  const Case cases[] = {
      {"empty", {}, "it has no layout header (the bytes FF 00 AA), and at 0 bytes it is too short even for the counts "
                    "of a layout of the first version"},
      {"a text", std::vector<uint8_t>(text.begin(), text.end()),
       "it has no layout header (the bytes FF 00 AA), and read as a layout of the first version its counts (" +
           std::to_string(RecordView(reinterpret_cast<const uint8_t *>(text.data())).i32(0)) + " workspaces, "},
      {"negative counts", Bytes().i32(0).i32(0).i32(-1).i32(0).i32(0).i32(0).b,
       "it has no layout header (the bytes FF 00 AA), and read as a layout of the first version its counts (0 "
       "workspaces, 0 targets, -1 graphs, 0 elements, 0 back-end actions) include a negative one"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LayoutProblem problem;
    const auto [r, failure] = parse(c.bytes, problem);
    EXPECT_EQ(r, ParseResult::Failed);
    EXPECT_EQ(failure, kNotALayoutFailure);
    EXPECT_TRUE(problem.NotALayout);
    EXPECT_EQ(problem.Part, "");
    EXPECT_EQ(problem.Cause.rfind(c.cause, 0), 0u) << problem.Cause;
  }
  // Random bytes, many times over: never a layout.
  uint32_t seed = 7;
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> noise(static_cast<size_t>(round * 37 % 20000));
    for (uint8_t &b : noise) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    if (noise.size() >= 3 && noise[0] == 0xFF && noise[1] == 0 && noise[2] == 0xAA) continue;
    LayoutProblem problem;
    const auto [r, failure] = parse(noise, problem);
    ASSERT_EQ(r, ParseResult::Failed) << round;
    ASSERT_TRUE(problem.NotALayout) << round << ": " << failure;
  }
  // A headerless layout of the first version whose counts fit still loads:
  // an empty definition of six zero counts.
  LayoutProblem problem;
  EXPECT_EQ(parse(Bytes().i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).b, problem).first, ParseResult::Ok);
  // Through the store's loader: the refusal, and nothing stored.
  const HiveDump before = DumpHive();
  const std::string noise = File("noise.ktd");
  WriteFile(noise, std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(LoadLayoutFile(noise, session), 1);
  EXPECT_EQ(errors, (std::vector<std::string>{std::string(kNotALayoutFailure)}));
  EXPECT_EQ(DumpHive(), before);
}

TEST_F(LayoutFileTest, GraphIdsNoSlotCanHoldFailTheLoad) {
  // One graph after seven empty counts but G = 1; its GraphID at bytes 8-11.
  struct Case {
    int32_t id;
    int result;
  };
  const Case cases[] = {{0x7FFFFFFF, 1}, {kMaxGraphId + 1, 1}, {-1, 1}, {-5, 1}, {kMaxGraphId, 0}, {7, 0}};
  WriteFullDefinition(home);
  const HiveDump before = DumpHive();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    Bytes f;
    f.u8(0xFF).u8(0).u8(0xAA).u8(3).u8(0).i32(0).i32(0).i32(1).i32(0).i32(0).i32(0).i32(0);
    f.zeros(8).i32(c.id).zeros(kGraphRecordSize - 12);
    f.u8(0).zeros(3).i32(0).zeros(64).i32(0).u8(0).zeros(3).i32(0).i32(0).zeros(8).i32(0).i32(-1);
    const std::string path = File("graph.ktd");
    WriteFile(path, f.b);
    errors.clear();
    EXPECT_EQ(LoadLayoutFile(path, session), c.result);
    if (c.result == 1) {
      EXPECT_EQ(errors, (std::vector<std::string>{"Load Failure, Could not complete graph load"}));
      EXPECT_EQ(DumpHive(), before);
    } else {
      EXPECT_TRUE(errors.empty());
      ConsoleModel m;
      LoadGraphsAndElements(m);
      EXPECT_EQ(m.Graphs.InUse, 1);
      EXPECT_EQ(m.Graphs.Slots[static_cast<size_t>(c.id)].GraphID, c.id);
    }
  }
}

// Without a console the store clears the summary files itself: the loader
// that "make run" uses has no core service installed.
TEST_F(LayoutFileTest, LoadWithoutAConsoleDeletesTheSummaryFilesOfLoadedIds) {
  const std::string path = File("full.ktd");
  SaveFull(path);
  setStoreServices({});
  auto put = [](int32_t id, uint8_t level) {
    const std::string file = summary::filePath(id, level);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WriteFile(file, {1, 2, 3});
  };
  // Ids 0-6 are loaded; 7 is not, and no target has it after the load: its
  // folder goes too (no folder outlives its target).
  for (int32_t id = 0; id <= 7; ++id) {
    for (uint8_t level : {1, 2, 3, 4, 255}) put(id, level);
  }
  ClearWholeStore();
  ASSERT_EQ(LoadLayoutFile(path, session), 0);
  for (int32_t id = 0; id <= 7; ++id) {
    for (uint8_t level : {1, 2, 3, 4, 255}) {
      EXPECT_FALSE(std::filesystem::exists(summary::filePath(id, level))) << id << " " << int(level);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(summary::targetFolder(7)));
}

TEST_F(LayoutFileTest, SaveFailuresLeaveTheOldFileAndNoTemporaryFile) {
  // A folder that is a file: the file cannot be created.
  const std::string notAFolder = File("plain");
  WriteFile(notAFolder, {1, 2, 3});
  LoadModel(model);
  EXPECT_EQ(SaveLayoutFile(notAFolder + "/x.ktd", {}, {}, model, session), 1);
  EXPECT_EQ(errors, (std::vector<std::string>{"Save Failure, Could not create file\nFile: " + notAFolder +
                                               "/x.ktd\nCause: the folder " + notAFolder +
                                               " is gone: a file of that name stands in its place.\nWhat to do: "
                                               "Make the folder again or choose another folder, then try again.\n"
                                               "Nothing was written: an earlier file of that name is as it was."}));

  // A write that fails part way (the file size limit stands in for a full
  // disk): the message of the section, the old file untouched.
  mkdir(File("out").c_str(), 0700);
  const std::string path = File("out/keep.ktd");
  errors.clear();
  SaveFull(path);
  std::vector<uint8_t> old;
  ASSERT_TRUE(ReadWholeFile(path, old));
  errors.clear();
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 2000;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  const int result = SaveLayoutFile(path, {MakeWorkspace("x", ""), MakeWorkspace("y", "")}, {1, 2}, model, session);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Save Failure, Could not complete Workspace Save\nFile: " + path +
                                "\nCause: the file is larger than",
                            0),
            0u)
      << errors[0];
  std::vector<uint8_t> now;
  ASSERT_TRUE(ReadWholeFile(path, now));
  EXPECT_EQ(now, old);
  int entries = 0;
  DIR *d = opendir(File("out").c_str());
  while (dirent *e = readdir(d)) entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(entries, 1);
}

TEST_F(LayoutFileTest, HugeTextCountsEndWithTheFile) {
  // Shortcut and 2.x edit-lock counts far beyond the file, which ends inside
  // a length word: the texts past the end are missing and the load ends.
  Bytes f;
  f.u8(0xFF).u8(0).u8(0xAA).u8(3).u8(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
  f.u8(0).zeros(3).i32(0);                     // edit lock
  f.zeros(64).i32(0);                          // passive
  f.u8(0).zeros(3).i32(12346).i32(0);          // alerter
  f.zeros(8);                                  // log
  f.i32(0x7FFFFFFF).str("only").u8(1).u8(2);   // shortcuts, cut in a length word
  const std::string path = File("texts.ktd");
  WriteFile(path, f.b);
  EXPECT_EQ(LoadLayoutFile(path, session), 0);
  std::vector<ShortcutEntry> shortcuts;
  ReadShortcuts(shortcuts);
  EXPECT_EQ(shortcuts, (std::vector<ShortcutEntry>{{"only", "", ""}}));
}

TEST_F(LayoutFileTest, UnknownVersionLoadsNothing) {
  WriteFullDefinition(home);
  const HiveDump before = DumpHive();
  const std::string path = File("v31.ktd");
  Bytes f;
  f.u8(0xFF).u8(0).u8(0xAA).u8(3).u8(1).i32(0);
  WriteFile(path, f.b);
  EXPECT_EQ(LoadLayoutFile(path, session), 0);
  EXPECT_EQ(DumpHive(), before);
  uint8_t major = 0, minor = 0;
  EXPECT_EQ(ReadLayoutVersion(path, major, minor), 0);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 1);
  EXPECT_EQ(ReadLayoutVersion(File("none.ktd"), major, minor), 1);
  EXPECT_EQ(LoadLayoutFile(File("none.ktd"), session), 1);
  EXPECT_TRUE(errors.empty());
}

TEST(HomePathPlaceholder, OnlyALeadingHomeFolderIsReplaced) {
  struct Case {
    const char *in, *saved;
    int result;
  };
  const Case cases[] = {
      {"/opt/Home/maps/net.bmp", "{HomePath}maps/net.bmp", 0},
      {"/opt/home/maps/net.bmp", "{HomePath}maps/net.bmp", 0},
      {"/mnt/x/opt/home/net.bmp", "/mnt/x/opt/home/net.bmp", 0},
      {"/opt/home/what?.bmp", "/opt/home/what?.bmp", 1},
      {"", "", 0},
  };
  for (const Case &c : cases) {
    std::string s = c.in;
    EXPECT_EQ(ReplaceHomePathPrefix(s, "/opt/home/"), c.result) << c.in;
    EXPECT_EQ(s, c.saved) << c.in;
  }
  std::string s = "{HomePath}maps/a.bmp";
  EXPECT_TRUE(InsertHomePath(s, "/srv/k/", 259));
  EXPECT_EQ(s, "/srv/k/maps/a.bmp");
  s = "/x/{HomePath}a";
  EXPECT_TRUE(InsertHomePath(s, "/srv/k/", 259));
  EXPECT_EQ(s, "/x/{HomePath}a");
  s = "{HomePath}" + std::string(250, 'a');
  EXPECT_FALSE(InsertHomePath(s, "/srv/keltrane/home/", 259));
  EXPECT_EQ(s, "{HomePath}" + std::string(250, 'a'));
}

TEST_F(LayoutFileTest, HomePathThatNoLongerFitsTheScriptFieldFailsTheLoad) {
  TargetRecord t = MakeTarget(-1, 0, kSourceScript, "h", 1);
  SetText(t.ScriptFile, "{HomePath}" + std::string(240, 's'));
  WriteTargetRecord(0, t);
  AddTargetToThread(0, 0);
  LoadModel(model);
  const std::string path = File("long.ktd");
  ASSERT_EQ(SaveLayoutFile(path, {}, {}, model, session), 0);
  const HiveDump before = DumpHive();
  session.HomePath = "/" + std::string(40, 'h') + "/";
  EXPECT_EQ(LoadLayoutFile(path, session), 1);
  EXPECT_EQ(errors, (std::vector<std::string>{"Load Failure, Could not complete target load"}));
  EXPECT_EQ(DumpHive(), before);
}

}  // namespace
}  // namespace config::testing
