// The alarm sound player against a recording sink on a stepped clock: the
// sound repeats with 500 ms between plays, a change waits for the play under
// way, the same name changes nothing, none or an empty name is silence, and
// a missing file is told once.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/panes/sound/alarm_sound.h"
#include "platform/clock.h"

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
