#include "console/panes/sound/alarm_sound.h"

#include <filesystem>
#include <sys/stat.h>

#include "platform/clock.h"
#include "platform/sound.h"

namespace console::sound {

namespace {
constexpr uint32_t kGapMs = 500;
}

bool WaveCache::Same(const Stamp &a, const Stamp &b) {
  return a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size && a.Modified.tv_sec == b.Modified.tv_sec &&
         a.Modified.tv_nsec == b.Modified.tv_nsec;
}

const platform::sound::WaveData *WaveCache::Get(const std::string &path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    valid_ = false;
    path_.clear();
    return nullptr;
  }
  const Stamp now{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  if (path != path_ || !Same(now, stamp_)) {
    path_ = path;
    stamp_ = now;
    wave_ = {};
    ++reads_;
    valid_ = platform::sound::ReadWaveFile(path, wave_);
  }
  return valid_ ? &wave_ : nullptr;
}

AlarmSoundPlayer::AlarmSoundPlayer(std::string folder, Play play)
    : folder_(std::move(folder)), play_(std::move(play)) {}

AlarmSoundPlayer::~AlarmSoundPlayer() { Stop(); }

void AlarmSoundPlayer::SetFolder(std::string folder) {
  std::lock_guard<std::mutex> hold(lock_);
  folder_ = std::move(folder);
}

void AlarmSoundPlayer::SetPlay(Play play) {
  std::lock_guard<std::mutex> hold(lock_);
  play_ = std::move(play);
}

void AlarmSoundPlayer::SetMissing(Missing missing) {
  std::lock_guard<std::mutex> hold(lock_);
  missing_ = std::move(missing);
}

std::string AlarmSoundPlayer::FullPath(const std::string &name) const {
  if (!name.empty() && (name[0] == '/' || name.find(':') != std::string::npos)) return name;
  std::lock_guard<std::mutex> hold(lock_);
  // A shipped sound the home folder does not replace.
  const std::string path = folder_ + name;
  struct stat st;
  if (shipped_.empty() || stat(path.c_str(), &st) == 0 || stat((shipped_ + name).c_str(), &st) != 0) return path;
  return shipped_ + name;
}

void AlarmSoundPlayer::SetShippedFolder(std::string folder) {
  std::lock_guard<std::mutex> hold(lock_);
  shipped_ = std::move(folder);
}

void AlarmSoundPlayer::SetAlarmSound(const std::string *name) {
  const bool silence = name == nullptr || name->empty();
  std::optional<std::string> next;
  if (!silence) next = FullPath(*name);
  std::lock_guard<std::mutex> hold(lock_);
  if (next == current_) return;
  playFlag_ = false;
  current_ = std::move(next);
  playFlag_ = true;
}

std::optional<std::string> AlarmSoundPlayer::CurrentSound() const {
  std::lock_guard<std::mutex> hold(lock_);
  return current_;
}

void AlarmSoundPlayer::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { run(); });
}

void AlarmSoundPlayer::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  // wait-ok: the console's window and tool threads, never an aquirer's
  thread_.join();
}

void AlarmSoundPlayer::run() {
  while (!stop_) {
    std::optional<std::string> path;
    Play play;
    Missing missing;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (current_ && playFlag_) path = current_;
      play = play_;
      missing = missing_;
    }
    // The play runs outside the lock on its own copy of the path: the
    // sound may change meanwhile.
    if (path) {
      if (play) {
        play(*path);
      } else {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*path, ec)) {
          if (missing && *path != reported_) missing(*path);
          reported_ = *path;
        } else {
          reported_.clear();
        }
        const platform::sound::WaveData *wave = cache_.Get(*path);
        fileReads_ = cache_.Reads();
        if (wave != nullptr) platform::sound::PlayWave(*wave);
      }
    }
    ++rounds_;
    // wait-ok: the console's window and tool threads, never an aquirer's
    platform::clock::sleepMs(kGapMs);
  }
}

AlarmSoundPlayer &ProcessAlarmSound() {
  static AlarmSoundPlayer *player = new AlarmSoundPlayer();  // lives as long as the process
  return *player;
}

void StartAlarmSoundThread() { ProcessAlarmSound().Start(); }

void SetAlarmSound(const std::string *name) { ProcessAlarmSound().SetAlarmSound(name); }

}  // namespace console::sound
