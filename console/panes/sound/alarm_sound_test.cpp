// The alarm sound player against a recording sink on a stepped clock: the
// sound repeats with 500 ms between plays, a change waits for the play under
// way, the same name changes nothing, none or an empty name is silence, and
// a missing file is told once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "console/panes/sound/alarm_sound.h"
#include "platform/clock.h"
#include "tests/test_root.h"

namespace console::sound {
namespace {

class AlarmSoundTest : public ::testing::Test {
 protected:
  struct Play {
    std::string Path;
    uint64_t Start, End;
  };
  AlarmSoundTest() {
    platform::clock::install(&clock_);
    player_.SetPlay([this](const std::string &path) {
      const uint64_t start = clock_.tickMs64();
      if (during_) during_(path);
      clock_.advanceMs(300);  // each sound plays 300 ms
      std::lock_guard<std::mutex> hold(mu_);
      plays_.push_back({path, start, clock_.tickMs64()});
      return true;
    });
  }
  ~AlarmSoundTest() override {
    player_.Stop();
    platform::clock::install(nullptr);
  }
  std::vector<Play> plays() {
    std::lock_guard<std::mutex> hold(mu_);
    return plays_;
  }
  // Waits (10 s at most) until `pred` holds.
  template <typename P>
  bool waitUntil(P pred) {
    for (int i = 0; i < 10000; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  }

  platform::clock::TestClock clock_;
  std::mutex mu_;
  std::vector<Play> plays_;
  std::function<void(const std::string &)> during_;
  AlarmSoundPlayer player_{"/home/op/Web/AlarmSounds/"};
};

TEST_F(AlarmSoundTest, RepeatsWithHalfASecondBetweenPlays) {
  const std::string name = "siren.wav";
  player_.SetAlarmSound(&name);
  player_.Start();
  ASSERT_TRUE(waitUntil([&] { return plays().size() >= 4; }));
  player_.Stop();
  const std::vector<Play> p = plays();
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i].Path, "/home/op/Web/AlarmSounds/siren.wav");
    if (i > 0) {
      EXPECT_EQ(p[i].Start - p[i - 1].End, 500u) << i;
    }
  }
}

TEST_F(AlarmSoundTest, AChangeWaitsForThePlayUnderWayAndTheSameNameChangesNothing) {
  const std::string first = "one.wav", second = "two.wav";
  player_.SetAlarmSound(&first);
  bool changed = false;
  during_ = [&](const std::string &) {
    if (!changed) {
      changed = true;
      player_.SetAlarmSound(&second);  // while "one" plays
    }
  };
  player_.Start();
  ASSERT_TRUE(waitUntil([&] { return plays().size() >= 3; }));
  player_.Stop();
  std::vector<Play> p = plays();
  EXPECT_EQ(p[0].Path, "/home/op/Web/AlarmSounds/one.wav");
  EXPECT_EQ(p[0].End - p[0].Start, 300u);  // played whole
  EXPECT_EQ(p[1].Path, "/home/op/Web/AlarmSounds/two.wav");
  EXPECT_EQ(p[1].Start - p[0].End, 500u);
  player_.SetAlarmSound(&second);
  EXPECT_EQ(player_.CurrentSound(), "/home/op/Web/AlarmSounds/two.wav");
}

TEST_F(AlarmSoundTest, NoneAndAnEmptyNameAreSilence) {
  const std::string name = "siren.wav", empty;
  for (const std::string *silence : {static_cast<const std::string *>(nullptr), &empty}) {
    player_.SetAlarmSound(&name);
    player_.Start();
    ASSERT_TRUE(waitUntil([&] { return !plays().empty(); }));
    player_.SetAlarmSound(silence);
    EXPECT_FALSE(player_.CurrentSound().has_value());
    // The play under way ends; then nothing more for many rounds.
    const size_t after = plays().size() + 1;
    const uint64_t rounds = player_.Rounds();
    ASSERT_TRUE(waitUntil([&] { return player_.Rounds() >= rounds + 20; }));
    EXPECT_LE(plays().size(), after);
    player_.Stop();
    std::lock_guard<std::mutex> hold(mu_);
    plays_.clear();
  }
}

TEST_F(AlarmSoundTest, FullPathsAreUsedAsTheyStand) {
  EXPECT_EQ(player_.FullPath("/usr/share/sounds/alarm.wav"), "/usr/share/sounds/alarm.wav");
  EXPECT_EQ(player_.FullPath("C:\\Sounds\\alarm.wav"), "C:\\Sounds\\alarm.wav");
  EXPECT_EQ(player_.FullPath("sub/alarm.wav"), "/home/op/Web/AlarmSounds/sub/alarm.wav");
}

// A PCM WAV file (8 bits, mono, 8000 Hz) of 80 samples all `sample`.
void writeWave(const std::string &path, uint8_t sample) {
  std::string b = "RIFF";
  auto put = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  put(36 + 80, 4);
  b += "WAVEfmt ";
  put(16, 4);
  put(1, 2);     // PCM
  put(1, 2);     // mono
  put(8000, 4);  // rate
  put(8000, 4);  // bytes per second
  put(1, 2);     // block
  put(8, 2);     // bits
  b += "data";
  put(80, 4);
  b.append(80, static_cast<char>(sample));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
}

// The repeating sound's samples are read once, not before every play: a file
// rewritten with the same size and modification time still plays what was
// read; a changed file (a new modification time) is read again; a file gone
// is silence.
// A name the home folder's sounds lack is the shipped sound of that name
// when there is one; the home folder's own sound of a shipped name wins.
TEST(AlarmSoundFolders, AShippedSoundStandsInForOneTheHomeFolderLacks) {
  char tmpl[] = "/tmp/ktsoundXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string home = std::string(tmpl) + "/home/", shipped = std::string(tmpl) + "/shipped/";
  const std::string folders = "'" + home + "Critical' '" + shipped + "Critical' '" + shipped + "Warning'";
  ASSERT_EQ(std::system(("mkdir -p " + folders).c_str()), 0);
  std::ofstream(home + "Critical/Siren.wav") << "RIFF";
  std::ofstream(shipped + "Critical/Siren.wav") << "RIFF";
  std::ofstream(shipped + "Warning/Beep3.wav") << "RIFF";
  AlarmSoundPlayer player(home);
  EXPECT_EQ(player.FullPath("Warning/Beep3.wav"), home + "Warning/Beep3.wav");
  player.SetShippedFolder(shipped);
  EXPECT_EQ(player.FullPath("Warning/Beep3.wav"), shipped + "Warning/Beep3.wav");
  EXPECT_EQ(player.FullPath("Critical/Siren.wav"), home + "Critical/Siren.wav");
  EXPECT_EQ(player.FullPath("Ok/none.wav"), home + "Ok/none.wav");
  (void)!std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
}

TEST(WaveCache, ReadsASoundOnceAndAgainOnlyWhenItsFileChanges) {
  kttest::TestRoot root;
  const std::string path = root.path() + "/siren.wav";
  writeWave(path, 0x11);
  WaveCache cache;
  for (int i = 0; i < 5; ++i) {
    const platform::sound::WaveData *wave = cache.Get(path);
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->Samples.size(), 80u);
    EXPECT_EQ(wave->Samples[0], 0x11);
  }
  EXPECT_EQ(cache.Reads(), 1u);
  struct stat before{};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  writeWave(path, 0x22);
  const timespec same[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), same, 0), 0);
  EXPECT_EQ(cache.Get(path)->Samples[0], 0x11);
  EXPECT_EQ(cache.Reads(), 1u);
  timespec later[2] = {before.st_atim, before.st_mtim};
  later[1].tv_sec += 1;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  ASSERT_NE(cache.Get(path), nullptr);
  EXPECT_EQ(cache.Get(path)->Samples[0], 0x22);
  EXPECT_EQ(cache.Reads(), 2u);
  ::unlink(path.c_str());
  EXPECT_EQ(cache.Get(path), nullptr);
}

// The player's own playback (no play hook) reads the repeating file once
// over many rounds (with no sound device each play fails at once).
TEST_F(AlarmSoundTest, ThePlayerReadsTheRepeatingFileOnce) {
  kttest::TestRoot root;
  const std::string path = root.path() + "/siren.wav";
  writeWave(path, 0x11);
  AlarmSoundPlayer player(root.path() + "/");
  const std::string name = "siren.wav";
  player.SetAlarmSound(&name);
  player.Start();
  ASSERT_TRUE(waitUntil([&] { return player.Rounds() >= 20; }));
  player.Stop();
  EXPECT_EQ(player.SoundFileReads(), 1u);
}

// With the platform's playback, a sound file that is not there is told
// once, not at every repeat; another missing file is told again.
TEST_F(AlarmSoundTest, AMissingSoundFileIsToldOnceWhileItRepeats) {
  AlarmSoundPlayer player("/nonexistent-kt/Web/AlarmSounds/");
  std::mutex mu;
  std::vector<std::string> told;
  player.SetMissing([&](const std::string &path) {
    std::lock_guard<std::mutex> hold(mu);
    told.push_back(path);
  });
  const std::string gone = "gone.wav", other = "other.wav";
  player.SetAlarmSound(&gone);
  player.Start();
  ASSERT_TRUE(waitUntil([&] { return player.Rounds() >= 4; }));
  player.SetAlarmSound(&other);
  const uint64_t rounds = player.Rounds();
  ASSERT_TRUE(waitUntil([&] { return player.Rounds() >= rounds + 4; }));
  player.Stop();
  std::lock_guard<std::mutex> hold(mu);
  EXPECT_EQ(told, (std::vector<std::string>{"/nonexistent-kt/Web/AlarmSounds/gone.wav",
                                            "/nonexistent-kt/Web/AlarmSounds/other.wav"}));
}

}  // namespace
}  // namespace console::sound
