// WAV files read from bytes laid out by the RIFF/WAVE format, and playback
// that stays silent where it cannot play.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/sound.h"

namespace platform::sound {
namespace {

std::string writeFile(const std::string &name, const std::vector<uint8_t> &bytes) {
  const std::string path = "/tmp/kt-sound-" + std::to_string(getpid()) + "-" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  return path;
}

void put32(std::vector<uint8_t> &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t> &b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// RIFF header, a "LIST" chunk of odd size (padded), "fmt " (16 bytes), "data".
std::vector<uint8_t> wave(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, size_t dataBytes) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  put32(b, 0);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T'});
  put32(b, 3);
  b.insert(b.end(), {'a', 'b', 'c', 0});
  b.insert(b.end(), {'f', 'm', 't', ' '});
  put32(b, 16);
  put16(b, format);
  put16(b, channels);
  put32(b, rate);
  put32(b, rate * channels * bits / 8);
  put16(b, static_cast<uint16_t>(channels * bits / 8));
  put16(b, bits);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, static_cast<uint32_t>(dataBytes));
  for (size_t i = 0; i < dataBytes; ++i) b.push_back(static_cast<uint8_t>(i));
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return b;
}

TEST(Sound, ReadsPcmWaveFilesAndRefusesOthers) {
  WaveData w;
  const std::string pcm = writeFile("pcm.wav", wave(1, 2, 8000, 16, 64));
  ASSERT_TRUE(ReadWaveFile(pcm, w));
  EXPECT_EQ(w.Channels, 2);
  EXPECT_EQ(w.Rate, 8000u);
  EXPECT_EQ(w.BitsPerSample, 16);
  ASSERT_EQ(w.Samples.size(), 64u);
  EXPECT_EQ(w.Samples[63], 63);
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
  };
  const Case refused[] = {
      {"compressed.wav", wave(2, 1, 8000, 4, 16)},  // ADPCM
      {"bits12.wav", wave(1, 1, 8000, 12, 16)},
      {"nochannels.wav", wave(1, 0, 8000, 16, 16)},
      {"text.wav", {'h', 'e', 'l', 'l', 'o'}},
      {"empty.wav", {}},
  };
  for (const Case &c : refused) {
    const std::string path = writeFile(c.name, c.bytes);
    EXPECT_FALSE(ReadWaveFile(path, w)) << c.name;
    EXPECT_FALSE(PlayWaveFile(path)) << c.name;
    ::unlink(path.c_str());
  }
  EXPECT_FALSE(PlayWaveFile("/nonexistent/alarm.wav"));
  // A playable file: played where there is a sound device, silent where
  // there is none; either way the call returns.
  PlayWaveFile(pcm);
  ::unlink(pcm.c_str());
}

}  // namespace
}  // namespace platform::sound
