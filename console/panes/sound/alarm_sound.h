// The alarm sound player: one process-wide current sound that a thread plays
// over and over, waiting 500 ms after each play. The canvas chooses the
// sound whenever it draws the shown workspace's Sound actions and hands it
// to SetAlarmSound (none: silence). Qt-free.
//
// A name is a file of the sound folder ("<home>Web/AlarmSounds/"), unless it
// is a full path: one that starts with "/" or holds a ":" (a Windows drive)
// is used as it stands. An empty name is silence, like none. Setting the
// sound that plays already changes nothing; a new sound starts after the
// play under way and its gap, never cutting it.
//
// Threads: SetAlarmSound from any thread (the canvas's, the user-interface
// thread); one player thread; a lock guards the current sound. The waits go
// through platform::clock, so a test steps them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "platform/sound.h"

namespace console::sound {

// The samples of the sound that repeats, read once: read again only when
// another file is asked for or the file changed on disk (its identity, size
// or modification time). One thread.
class WaveCache {
 public:
  // The file's samples; null when it cannot be read as a PCM WAV file.
  const platform::sound::WaveData *Get(const std::string &path);
  // The reads of files so far.
  uint64_t Reads() const { return reads_; }

 private:
  struct Stamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    timespec Modified{};
  };
  static bool Same(const Stamp &a, const Stamp &b);
  std::string path_;
  Stamp stamp_;
  bool valid_ = false;
  platform::sound::WaveData wave_;
  uint64_t reads_ = 0;
};

class AlarmSoundPlayer {
 public:
  // Plays a file synchronously; false when it could not.
  using Play = std::function<bool(const std::string &path)>;
  // `folder`: the sound folder, with its trailing '/'. Without `play`, the
  // platform's WAV playback of the samples, read once per sound (WaveCache).
  explicit AlarmSoundPlayer(std::string folder = {}, Play play = {});
  ~AlarmSoundPlayer();
  AlarmSoundPlayer(const AlarmSoundPlayer &) = delete;
  AlarmSoundPlayer &operator=(const AlarmSoundPlayer &) = delete;

  void SetFolder(std::string folder);
  // The folder of the shipped sounds (trailing '/'): a name that is not in
  // `folder` is played from there when it is there.
  void SetShippedFolder(std::string folder);
  void SetPlay(Play play);
  // Told of a sound file that is not there, once until another sound
  // plays. Only the platform's WAV playback (no `play` given) asks.
  using Missing = std::function<void(const std::string &path)>;
  void SetMissing(Missing missing);

  // null or empty: silence.
  void SetAlarmSound(const std::string *name);
  // The full path that repeats; none while silent.
  std::optional<std::string> CurrentSound() const;
  // The full path of a name.
  std::string FullPath(const std::string &name) const;

  // Starts the player thread (once; a second call does nothing).
  void Start();
  // Ends the thread after its play and gap under way.
  void Stop();
  bool Running() const { return thread_.joinable(); }
  // The player's rounds so far (one play or one silent wait each).
  uint64_t Rounds() const { return rounds_.load(); }
  // The sound files read so far by the platform's playback (no `play`).
  uint64_t SoundFileReads() const { return fileReads_.load(); }

 private:
  void run();

  mutable std::mutex lock_;
  std::string folder_;
  std::string shipped_;
  Play play_;
  Missing missing_;
  std::string reported_;  // the player thread's: the missing file told last
  std::optional<std::string> current_;
  bool playFlag_ = true;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> rounds_{0};
  WaveCache cache_;  // the player thread's
  std::atomic<uint64_t> fileReads_{0};
  std::thread thread_;
};

// The console's one player, and the calls the view and the canvas make.
AlarmSoundPlayer &ProcessAlarmSound();
void StartAlarmSoundThread();
void SetAlarmSound(const std::string *name);

}  // namespace console::sound
