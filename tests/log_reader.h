// An in-test reader on the log writer's pipe that collects the log lines of
// every app of the test's root.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/sync.h"

namespace kttest {

// Collects the log lines every app sends to the log writer's pipe. Unlike
// the log writer it goes on reading after a quit message, and notes the
// lines a connection sent after its quit (the log writer ends on the quit
// and would not take them).
class LogReader {
 public:
  LogReader() {
    server_ = platform::pipe::Server::create("KeltraneLogger" + platform::process::userName(), {});
    stop_ = platform::sync::Event::create(platform::sync::Event::Reset::manual);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~LogReader() {
    stop_.set();
    acceptor_.join();
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto &p : pipes_) p->disconnect();
    }
    for (std::thread &t : readers_) t.join();
  }
  bool valid() const { return server_.valid(); }

  // True once a line holding `text` has arrived (waits up to `ms`).
  bool waitFor(const std::string &text, int ms = 10000) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (const std::string &l : lines_)
        if (l.find(text) != std::string::npos) return true;
      return false;
    });
  }
  // Lines that hold `text`, in arrival order.
  std::vector<std::string> matching(const std::string &text) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    for (const std::string &l : lines_)
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }
  int count(const std::string &text) {
    std::lock_guard<std::mutex> lock(mu_);
    return countLocked(text);
  }
  // Waits up to `ms` until at least `n` lines hold `text`; returns how many
  // do then. Lines travel on their own pipe, behind whatever a test waited
  // for, so a count is taken only once they can have arrived.
  int waitForCount(const std::string &text, int n, int ms = 10000) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return countLocked(text) >= n; });
    return countLocked(text);
  }
  // Waits up to `ms` until at least `n` quit messages have arrived; returns
  // how many have then.
  int waitForQuits(int n, int ms = 10000) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return quits_ >= n; });
    return quits_;
  }
  // Lines that came on a connection after that connection's quit message.
  std::vector<std::string> linesAfterQuit() {
    std::lock_guard<std::mutex> lock(mu_);
    return afterQuit_;
  }
  // Index (arrival order) of the first line after `from` holding `text`,
  // -1 when none: for checking the order of lines.
  int position(const std::string &text, int from = -1) {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = static_cast<size_t>(from + 1); i < lines_.size(); ++i)
      if (lines_[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }

 private:
  int countLocked(const std::string &text) const {
    int n = 0;
    for (const std::string &l : lines_)
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  void acceptLoop() {
    for (;;) {
      auto pipe = std::make_shared<platform::pipe::Pipe>();
      platform::pipe::Error e = server_.accept(pipe.get(), 10000, stop_.fd());
      if (e == platform::pipe::Error::WaitTimeout) continue;
      if (e != platform::pipe::Error::None) return;
      std::lock_guard<std::mutex> lock(mu_);
      pipes_.push_back(pipe);
      readers_.emplace_back([this, pipe] {
        std::vector<uint8_t> buf;
        bool quit = false;
        while (pipe->read(&buf, 1376) == platform::pipe::Error::None) {
          if (buf.size() < 2 || (buf[0] != 1 && buf[0] != 3)) continue;
          std::lock_guard<std::mutex> l(mu_);
          if (buf[0] == 3) {
            quit = true;
            ++quits_;
          } else {
            lines_.emplace_back(buf.begin() + 1, buf.end() - 1);
            if (quit) afterQuit_.push_back(lines_.back());
          }
          cv_.notify_all();
        }
      });
    }
  }

  platform::pipe::Server server_;
  platform::sync::Event stop_;
  std::thread acceptor_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  int quits_ = 0;
  std::vector<std::string> afterQuit_;
  std::vector<std::shared_ptr<platform::pipe::Pipe>> pipes_;
  std::vector<std::thread> readers_;
};

}  // namespace kttest
