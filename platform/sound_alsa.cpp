#include "platform/sound.h"

#include <alsa/asoundlib.h>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform::sound {

namespace {

uint32_t le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// ALSA reports its errors on stderr by default; a missing device is normal
// here and stays quiet.
void quiet(const char *, int, const char *, int, const char *, ...) {}

}  // namespace

bool ReadWaveFile(const std::string &path, WaveData &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
    return false;
  bool haveFormat = false, haveData = false;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const uint8_t *chunk = file.data() + at;
    const uint32_t size = le32(chunk + 4);
    const size_t body = at + 8;
    const size_t avail = file.size() - body;
    const size_t len = size < avail ? size : avail;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && len >= 16) {
      const uint16_t format = le16(chunk + 8);
      out.Channels = le16(chunk + 10);
      out.Rate = le32(chunk + 12);
      out.BitsPerSample = le16(chunk + 22);
      // 1 PCM; 0xFFFE extensible (PCM sub-format assumed).
      if (format != 1 && format != 0xFFFE) return false;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      out.Samples.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                         file.begin() + static_cast<std::ptrdiff_t>(body + len));
      haveData = true;
    }
    at = body + len + (len & 1);
  }
  const uint16_t b = out.BitsPerSample;
  return haveFormat && haveData && out.Channels > 0 && out.Rate > 0 && (b == 8 || b == 16 || b == 24 || b == 32);
}

bool PlayWaveFile(const std::string &path) {
  WaveData wave;
  return ReadWaveFile(path, wave) && PlayWave(wave);
}

bool PlayWave(const WaveData &wave) {
  if (wave.Channels == 0 || wave.BitsPerSample < 8) return false;
  snd_lib_error_set_handler(quiet);
  snd_pcm_t *pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
  const snd_pcm_format_t format = wave.BitsPerSample == 8    ? SND_PCM_FORMAT_U8
                                  : wave.BitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE
                                  : wave.BitsPerSample == 24 ? SND_PCM_FORMAT_S24_3LE
                                                             : SND_PCM_FORMAT_S32_LE;
  bool played = false;
  if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, wave.Channels, wave.Rate, 1, 200000) == 0) {
    const size_t frameBytes = static_cast<size_t>(wave.Channels) * (wave.BitsPerSample / 8);
    const snd_pcm_uframes_t frames = wave.Samples.size() / frameBytes;
    snd_pcm_uframes_t done = 0;
    played = true;
    while (done < frames) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm, wave.Samples.data() + done * frameBytes, frames - done);
      if (n < 0) n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
      if (n < 0) {
        played = false;
        break;
      }
      done += static_cast<snd_pcm_uframes_t>(n);
    }
    if (played) snd_pcm_drain(pcm);
  }
  snd_pcm_close(pcm);
  return played;
}

}  // namespace platform::sound
