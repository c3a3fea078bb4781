// Stands in for the aquirer app's server pipe "KTRnamedpipe<user><n>" in
// tests: collects every request written to it, over any number of
// connections.
#pragma once

#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pipe.h"
#include "platform/sync.h"

namespace kttest {

class RequestSink {
 public:
  using Bytes = std::vector<uint8_t>;
  explicit RequestSink(const std::string &name) {
    server_ = platform::pipe::Server::create(name, {platform::pipe::Instances::Unlimited, -1});
    stop_ = platform::sync::Event::create(platform::sync::Event::Reset::manual);
    acceptor_ = std::thread([this] {
      for (;;) {
        auto pipe = std::make_shared<platform::pipe::Pipe>();
        if (server_.accept(pipe.get(), platform::pipe::kInfinite, stop_.fd()) != platform::pipe::Error::None) return;
        std::lock_guard<std::mutex> lock(mu_);
        pipes_.push_back(pipe);
        readers_.emplace_back([this, pipe] {
          Bytes buf;
          while (pipe->read(&buf, 2048) == platform::pipe::Error::None) {
            std::lock_guard<std::mutex> l(mu_);
            got_.push_back(buf);
          }
        });
      }
    });
  }
  ~RequestSink() {
    stop_.set();
    acceptor_.join();
    dropClients();
    for (std::thread &t : readers_) t.join();
  }
  bool valid() const { return server_.valid(); }
  void dropClients() {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto &p : pipes_) p->disconnect();
  }
  // Waits (bounded) until at least `n` requests arrived; returns them all.
  std::vector<Bytes> waitFor(size_t n, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (got_.size() >= n) return got_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(mu_);
    return got_;
  }
  std::vector<Bytes> take() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::move(got_);
  }

 private:
  platform::pipe::Server server_;
  platform::sync::Event stop_;
  std::thread acceptor_;
  std::mutex mu_;
  std::list<std::shared_ptr<platform::pipe::Pipe>> pipes_;
  std::vector<std::thread> readers_;
  std::vector<Bytes> got_;
};

}  // namespace kttest
