// The files the programs expect in their folder, after a build: every entry
// of examples/shipped_files.txt and every check and action script is there;
// the pictures load into the console's picture library; the sounds are PCM
// WAV files; and the fence builder's Sound action plays the shipped siren
// through the alarm sound player (on ALSA's null device, so the test is
// silent and needs no sound card).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/config/config_test_fixture.h"
#include "console/config/console_model.h"
#include "console/config/front_end_actions.h"
#include "console/config/target_table.h"
#include "console/fence/fence_builder.h"
#include "console/fence/fence_model.h"
#include "console/helpers/bitmap_utils.h"
#include "console/panes/sound/alarm_sound.h"
#include "platform/sound.h"
#include "tests/qt_app.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = std::string(KT_BIN_DIR) + "/";

std::vector<std::string> listedFiles() {
  std::ifstream list(std::string(KT_SOURCE_DIR) + "/examples/shipped_files.txt");
  std::vector<std::string> files;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    files.push_back(line.substr(0, line.find('\t')));
  }
  return files;
}

std::string bytesOf(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShippedFiles, EveryListedFileAndEveryScriptIsInTheProgramsFolder) {
  const std::vector<std::string> listed = listedFiles();
  ASSERT_GE(listed.size(), 9u);
  for (const std::string &file : listed) EXPECT_TRUE(fs::is_regular_file(kBin + file)) << file;
  // The scripts as their source folders hold them, byte for byte.
  int scripts = 0;
  for (const char *folder : {"ScriptsTargets", "ScriptsActions"}) {
    const fs::path source = fs::path(KT_SOURCE_DIR) / "examples" / folder;
    if (!fs::exists(source)) continue;
    for (const auto &e : fs::recursive_directory_iterator(source)) {
      if (!e.is_regular_file()) continue;
      const fs::path shipped = fs::path(kBin) / folder / fs::relative(e.path(), source);
      EXPECT_EQ(bytesOf(shipped), bytesOf(e.path())) << shipped;
      ++scripts;
    }
  }
  EXPECT_GE(scripts, 2);
  EXPECT_EQ(bytesOf(kBin + "Demo/Demo.ktd"), bytesOf(std::string(KT_SOURCE_DIR) + "/examples/default.ktd"));
}

TEST(ShippedFiles, ThePicturesLoadIntoThePictureLibraryAsDrawn) {
  kttest::qtApp();
  console::BitmapLibrary library;
  library.LoadBitmapLibrary(kBin);
  for (const char *name : {"Workstation", "LogoKeltrane", "LogoHarvik"}) {
    SCOPED_TRACE(name);
    const QImage *picture = library.Find(name);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), QSize(64, 64));
    // The drawing's own colours, not a blank page.
    std::set<QRgb> colours;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) colours.insert(picture->pixel(x, y));
    EXPECT_GT(colours.size(), 4u);
  }
  // Corners white; the Harvik ring green, its bolt yellow.
  const QImage &harvik = *library.Find("LogoHarvik");
  EXPECT_EQ(QColor(harvik.pixel(0, 0)), QColor(Qt::white));
  EXPECT_EQ(QColor(harvik.pixel(32, 3)), QColor(0x2d, 0x6e, 0x32));
  EXPECT_EQ(QColor(harvik.pixel(33, 20)), QColor(0xff, 0xc8, 0x00));
}

// A RIFF header of a mono, 16-bit PCM file at 22050 samples a second with
// `data` bytes of samples.
std::string pcmHeader(uint32_t data) {
  auto le = [](uint32_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    return b;
  };
  return "RIFF" + le(36 + data, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(22050, 4) +
         le(44100, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4);
}

TEST(ShippedFiles, TheAlarmSoundsArePcmWaveFilesOfTheirLength) {
  struct Case {
    const char *file;
    double seconds;
  } cases[] = {{"Web/AlarmSounds/Warning/Beep3.wav", 0.65}, {"Web/AlarmSounds/Critical/Siren.wav", 2.4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = bytesOf(kBin + c.file);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 44), pcmHeader(static_cast<uint32_t>(bytes.size() - 44)));
    platform::sound::WaveData wave;
    ASSERT_TRUE(platform::sound::ReadWaveFile(kBin + c.file, wave));
    EXPECT_NEAR(wave.Samples.size() / 2 / 22050.0, c.seconds, 0.01);
    // Loud enough to hear: some sample beyond half the full range.
    int16_t peak = 0;
    for (size_t i = 0; i + 1 < wave.Samples.size(); i += 2)
      peak = std::max<int16_t>(peak, static_cast<int16_t>(wave.Samples[i] | wave.Samples[i + 1] << 8));
    EXPECT_GT(peak, 16000);
  }
}

class FenceHooks : public fence::FenceBuildHooks {
 public:
  bool ViewExists() override { return true; }
  void SendToView(uint32_t, uintptr_t, intptr_t) override {}
  void PostToView(uint32_t, uintptr_t, intptr_t) override {}
  void PostToSideBar(uint32_t, uintptr_t, intptr_t) override {}
  void StartThreadWithViewMode(int32_t) override {}
  int32_t AddControllerDevice(const config::ElementRect &, const std::string &, const std::string &) override { return 0; }
  void SelectElement(int32_t) override {}
  std::string HomePath() override { return kBin; }
};

class FenceSoundTest : public config::testing::StoreTest {};

TEST_F(FenceSoundTest, TheFenceSoundActionsSirenPlaysThroughTheAlarmSoundPlayer) {
  // ALSA's default device is its null device here: nothing is heard, and
  // the file is still read, opened and written as on a sound card.
  const std::string alsa = std::string(std::getenv("KELTRANE_ROOT")) + "/alsa-null.conf";
  std::ofstream(alsa) << "pcm.!default { type null }\n";
  setenv("ALSA_CONFIG_PATH", alsa.c_str(), 1);

  config::ConsoleModel m;
  config::LoadTargetTable(m.Targets);
  fence::FenceControllerTable table;
  fence::AddFenceController(table, "127.0.0.1", "Tolmar Management System 4");
  fence::AddEnergizerSlot(table, 0, 1);
  table.Entries[0].Energizers[0].Zones[0].Name = "North fence";
  table.Entries[0].Energizers[0].Zones[0].Points = {{10, 10}, {40, 10}};
  FenceHooks hooks;
  ASSERT_EQ(fence::BuildControllerMonitoring(m, hooks, table, "public", 0, config::ElementRect{20, 20, 100, 100}), 1);
  const config::SoundAction *sound = nullptr;
  for (const auto &e : m.NotificGraphics.Entries)
    if (e.Name == "Sound Alarm") sound = std::get_if<config::SoundAction>(&e.Data);
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(sound->CriticalSnd, kBin + "Web/AlarmSounds/Critical/Siren.wav");

  // The player plays it with the platform's WAV playback.
  std::mutex lock;
  std::vector<std::pair<std::string, bool>> plays;
  console::sound::AlarmSoundPlayer player(kBin + "Web/AlarmSounds/", [&](const std::string &path) {
    const bool played = platform::sound::PlayWaveFile(path);
    std::lock_guard<std::mutex> hold(lock);
    plays.emplace_back(path, played);
    return played;
  });
  player.SetAlarmSound(&sound->CriticalSnd);
  player.Start();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (!plays.empty() || std::chrono::steady_clock::now() > until) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  player.Stop();
  unsetenv("ALSA_CONFIG_PATH");
  ASSERT_FALSE(plays.empty());
  EXPECT_EQ(plays[0].first, sound->CriticalSnd);
  EXPECT_TRUE(plays[0].second) << "the siren did not play";
}

}  // namespace
