#include "console/shell/single_instance.h"
#include "platform/text.h"

#include <cstring>
#include <vector>

namespace console {

namespace pipe = platform::pipe;
namespace sync = platform::sync;

namespace {
constexpr uint32_t kCopyDataKind = 1;  // dwData of the hand-off record
constexpr uint32_t kActivateKind = 2;  // come to the front

// Writes one message to the running console's pipe.
bool sendToConsole(const std::string &user, const std::vector<uint8_t> &message, uint32_t waitMs) {
  pipe::Pipe p = pipe::Pipe::connect(HandOffPipeName(user), waitMs);
  if (!p.valid()) return false;
  return p.write(message.data(), message.size(), 2000) == pipe::Error::None && p.flush(2000) == pipe::Error::None;
}

}  // namespace

std::string ConsoleMutexName(const std::string &user) { return "KeltraneMutexString" + user; }
std::string HandOffPipeName(const std::string &user) { return "KeltraneConsole" + user; }

ConsoleInstance::~ConsoleInstance() { Stop(); }

bool ConsoleInstance::Claim(const std::string &user) {
  lock_ = sync::NamedMutex::create(ConsoleMutexName(user), true);
  // A lock that cannot be made at all does not keep the console from running.
  return !lock_.valid() || !lock_.existed();
}

bool ConsoleInstance::Serve(const std::string &user, std::function<void(std::string)> onPath,
                            std::function<void()> onActivate) {
  server_ = pipe::Server::create(HandOffPipeName(user), {});
  if (!server_.valid()) return false;
  stop_ = sync::Event::create(sync::Event::Reset::manual);
  onPath_ = std::move(onPath);
  onActivate_ = std::move(onActivate);
  thread_ = std::thread([this] { acceptLoop(); });
  return true;
}

void ConsoleInstance::Stop() {
  if (!thread_.joinable()) return;
  stop_.set();
  // wait-ok: the console's window and tool threads, never an aquirer's
  thread_.join();
  server_.close();
}

void ConsoleInstance::acceptLoop() {
  for (;;) {
    pipe::Pipe client;
    pipe::Error e = server_.accept(&client, pipe::kInfinite, stop_.fd());
    if (e != pipe::Error::None) {
      if (e == pipe::Error::WaitTimeout) continue;
      return;  // stopped, or the server failed
    }
    std::vector<uint8_t> message;
    if (client.read(&message, 4 + kMaxHandOffPath, 2000) != pipe::Error::None || message.size() < 4) continue;
    uint32_t kind = 0;
    for (int i = 0; i < 4; ++i) kind |= static_cast<uint32_t>(message[i]) << (8 * i);
    if (kind == kActivateKind) {
      if (onActivate_) onActivate_();
      continue;
    }
    if (kind != kCopyDataKind) continue;
    std::string path(message.begin() + 4, message.end());
    if (size_t nul = path.find('\0'); nul != std::string::npos) path.resize(nul);
    if (!path.empty() && onPath_) onPath_(std::move(path));
  }
}

bool HandOffPath(const std::string &user, const std::string &path, uint32_t waitMs) {
  std::string text(platform::text::cutUtf8(path, kMaxHandOffPath));
  std::vector<uint8_t> message(4 + text.size());
  message[0] = kCopyDataKind;
  std::memcpy(message.data() + 4, text.data(), text.size());
  return sendToConsole(user, message, waitMs);
}

bool AskToActivate(const std::string &user, uint32_t waitMs) {
  return sendToConsole(user, {kActivateKind, 0, 0, 0}, waitMs);
}

}  // namespace console
