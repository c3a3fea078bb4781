// The aquirer app's passive listeners as a scripted loopback server for
// tests of the remote agent: it speaks the server's side of the agent
// protocol byte for byte (with the proof of the secret on the agent's nonce)
// and keeps every line the agent sends, and the command connection's log-on
// line apart.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/md5.h"
#include "tests/test_root.h"

namespace kttest {

using namespace std::string_literals;

inline std::string md5(const std::string &s) { return cMD5::Hex(s); }

inline void sendAll(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

// The aquirer app's passive listeners, scripted: one agent at a time, every
// line it receives kept in order.
class FakePassiveServer {
 public:
  struct Store {
    int aquirerId = 0;
    std::string language, args, moduleName, script;
    int refresh = 2, timeout = 10;
  };
  struct Action {
    std::string language, script;
  };

  explicit FakePassiveServer(std::string secret) : secret_(std::move(secret)) {
    proofSecret = secret_;
    data_ = ListenLoopback(dataPort_);
    command_ = ListenLoopback(commandPort_);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakePassiveServer() {
    quit_ = true;
    thread_.join();
    closeClient();
    close(data_);
    close(command_);
  }
  uint16_t dataPort() const { return dataPort_; }
  uint16_t commandPort() const { return commandPort_; }

  std::vector<Store> stores;
  std::map<int, Action> actions;
  std::vector<std::pair<int, int>> startOnReady;  // store, mode
  std::atomic<bool> mute{false};  // close every new data connection unanswered
  // The proof on the agent's nonce: made with this secret (a program that
  // holds the port without the secret cannot), or none at all (`proves`
  // false: the salt alone, as a listener that only challenges answers).
  std::string proofSecret;
  bool proves = true;

  // Waits for a line (after `from`) that `match` accepts; its index, or -1.
  int waitLine(const std::function<bool(const std::string &)> &match, int ms = 15000, size_t from = 0) {
    std::unique_lock<std::mutex> lock(lock_);
    int found = -1;
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (size_t i = from; i < lines_.size(); ++i)
        if (match(lines_[i])) return (found = int(i)) >= 0;
      return false;
    });
    return found;
  }
  int waitExact(const std::string &line, int ms = 15000, size_t from = 0) {
    return waitLine([&](const std::string &l) { return l == line; }, ms, from);
  }
  int waitPrefix(const std::string &prefix, int ms = 15000, size_t from = 0) {
    return waitLine([&](const std::string &l) { return l.rfind(prefix, 0) == 0; }, ms, from);
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(lock_);
    return lines_;
  }
  std::chrono::steady_clock::time_point timeOf(int index) {
    std::lock_guard<std::mutex> lock(lock_);
    return times_[size_t(index)];
  }
  std::string salt() {
    std::lock_guard<std::mutex> lock(lock_);
    return salt_;
  }
  int dataAccepts() const { return accepts_; }
  // The lines received on command connections, in order.
  std::vector<std::string> commandLines() {
    std::lock_guard<std::mutex> lock(lock_);
    return commandLines_;
  }

  void sendCommand(const std::string &text) {
    std::lock_guard<std::mutex> lock(sendLock_);
    if (commandConn_ >= 0) sendAll(commandConn_, text + "\r\n" + "\0"s);
  }
  // The server ends the agent's connections.
  void dropClient() { dropRequested_ = true; }

 private:
  void closeClient() {
    std::lock_guard<std::mutex> lock(sendLock_);
    if (dataConn_ >= 0) close(dataConn_);
    if (commandConn_ >= 0) close(commandConn_);
    dataConn_ = commandConn_ = -1;
    carry_.clear();
    authenticated_ = false;
    fileDigest_.clear();
  }

  void serve() {
    while (!quit_) {
      if (dropRequested_.exchange(false)) closeClient();
      pollfd p[4] = {{data_, POLLIN, 0}, {command_, POLLIN, 0}, {dataConn_, POLLIN, 0}, {commandConn_, POLLIN, 0}};
      if (poll(p, 4, 50) <= 0) continue;
      if (p[0].revents & POLLIN) {
        int fd = accept4(data_, nullptr, nullptr, SOCK_CLOEXEC);
        ++accepts_;
        if (mute) {
          close(fd);
        } else {
          closeClient();
          dataConn_ = fd;
          char s[65];
          for (int i = 0; i < 64; ++i) s[i] = char(32 + std::rand() % 64);
          s[64] = 0;
          std::lock_guard<std::mutex> lock(lock_);
          salt_ = md5(s);
        }
      }
      if (p[1].revents & POLLIN) {
        int fd = accept4(command_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard<std::mutex> lock(sendLock_);
        if (dataConn_ < 0) {
          close(fd);
        } else {
          if (commandConn_ >= 0) close(commandConn_);
          commandConn_ = fd;
          commandCarry_.clear();
          p[3].revents = 0;
        }
      }
      if (commandConn_ >= 0 && (p[3].revents & POLLIN)) {
        char buf[512];
        ssize_t n = recv(commandConn_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) commandCarry_.append(buf, size_t(n));
        for (size_t end; (end = commandCarry_.find("\r\n\0"s)) != std::string::npos;) {
          std::lock_guard<std::mutex> lock(lock_);
          commandLines_.push_back(commandCarry_.substr(0, end));
          commandCarry_.erase(0, end + 3);
        }
      }
      if (dataConn_ >= 0 && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[4096];
        ssize_t n = recv(dataConn_, buf, sizeof buf, 0);
        if (n <= 0) {
          closeClient();
          continue;
        }
        carry_.append(buf, size_t(n));
        for (size_t end; (end = carry_.find("\n\0"s)) != std::string::npos;) {
          std::string line = carry_.substr(0, end + 1);
          carry_.erase(0, end + 2);
          handle(line.size() >= 2 ? line.substr(0, line.size() - 2) : line);
        }
      }
    }
  }

  void reply(const std::string &bytes) { sendAll(dataConn_, bytes); }
  void replyValue(const std::string &text) { reply(text + "\0"s + "\r\n\0"s); }
  void replyError() { reply("<<Error>>\r\n\0"s); }

  const Store *store(const std::string &arg) {
    int id = std::atoi(arg.c_str());
    return id >= 0 && size_t(id) < stores.size() ? &stores[size_t(id)] : nullptr;
  }

  void handle(const std::string &line) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      lines_.push_back(line);
      times_.push_back(std::chrono::steady_clock::now());
    }
    cv_.notify_all();
    auto word = [&](const char *w) { return line.rfind(w, 0) == 0; };
    size_t blank = line.find(' ');
    std::string arg = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (word("SendSalt")) {
      if (proves && !arg.empty())
        reply(salt() + " " + md5("ServiceProof " + arg + " " + salt() + " " + proofSecret) + "\r\n\0"s);
      else
        reply(salt() + "\r\n\0"s);
    } else if (word("Authenticate")) {
      if (arg.size() == 32 && strcasecmp(arg.c_str(), md5(salt() + secret_).c_str()) == 0) {
        authenticated_ = true;
        reply("OK\r\n\0"s);
      } else {
        replyError();
        closeClient();
      }
    } else if (!authenticated_) {
      return;
    } else if (word("Ready")) {
      for (auto [s, mode] : startOnReady) sendCommand("Start " + std::to_string(s) + " " + std::to_string(mode));
    } else if (word("SendLang")) {
      const Store *s = store(arg);
      s ? replyValue(s->language) : replyError();
    } else if (word("SendID")) {
      const Store *s = store(arg);
      s ? reply(std::to_string(s->aquirerId) + "\r\n\0"s) : replyError();
    } else if (word("SendArgs")) {
      const Store *s = store(arg);
      s ? replyValue(s->args) : replyError();
    } else if (word("SendModuleName")) {
      const Store *s = store(arg);
      s ? replyValue(s->moduleName) : replyError();
    } else if (word("SendScript")) {
      const Store *s = store(arg);
      if (!s) return replyError();
      fileDigest_ = md5(s->script);
      reply(s->script + "\x01\r\n\0"s);
    } else if (word("SendMD5")) {
      if (fileDigest_.empty()) return replyError();
      replyValue(md5(fileDigest_ + " " + salt() + " " + secret_));
    } else if (word("SendRefreshRate")) {
      const Store *s = store(arg);
      s ? replyValue(std::to_string(s->refresh)) : replyError();
    } else if (word("SendTimeout")) {
      const Store *s = store(arg);
      s ? replyValue(std::to_string(s->timeout)) : replyError();
    } else if (word("SendActionLang")) {
      auto it = actions.find(std::atoi(arg.c_str()));
      it != actions.end() ? replyValue(it->second.language) : replyError();
    } else if (word("SendActionScript")) {
      auto it = actions.find(std::atoi(arg.c_str()));
      if (it == actions.end()) return replyError();
      fileDigest_ = md5(it->second.script);
      reply(it->second.script + "\x01\r\n\0"s);
    }
  }

  std::string secret_;
  int data_ = -1, command_ = -1;
  uint16_t dataPort_ = 0, commandPort_ = 0;
  int dataConn_ = -1, commandConn_ = -1;
  std::string carry_;
  std::string commandCarry_;
  std::vector<std::string> commandLines_;
  bool authenticated_ = false;
  std::string fileDigest_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> dropRequested_{false};
  std::atomic<int> accepts_{0};
  std::thread thread_;
  std::mutex lock_;
  std::mutex sendLock_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::vector<std::chrono::steady_clock::time_point> times_;
  std::string salt_;
};

}  // namespace kttest
