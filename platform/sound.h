// Sound: WAV files played on the default ALSA device, in place of the Windows
// multimedia call that plays a sound file synchronously.
//
// A file is played whole and the call returns when it has ended. PCM files
// of 8, 16, 24 or 32 bits per sample (any rate and channel count the device
// takes) play; anything else, a file that cannot be read, or a machine
// without a sound device is silent: the call returns false at once and
// nothing is shown. Windows plays the system's default sound instead; there
// is no such sound here.
//
// Threads: any; each call opens and closes the device itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::sound {

struct WaveData {
  uint16_t Channels = 0;
  uint32_t Rate = 0;
  uint16_t BitsPerSample = 0;
  std::vector<uint8_t> Samples;  // interleaved, little-endian
};

// Reads a RIFF/WAVE file of PCM samples; false for any other file.
bool ReadWaveFile(const std::string &path, WaveData &out);

// Plays samples read before, synchronously; false when nothing was played.
bool PlayWave(const WaveData &wave);

// Reads and plays the file synchronously; false when nothing was played.
bool PlayWaveFile(const std::string &path);

}  // namespace platform::sound
