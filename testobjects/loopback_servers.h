// Small servers on 127.0.0.1 that the test objects' tests talk to: a TCP
// server that runs one handler per connection, an SMTP server that records
// the conversation, and a DNS responder with canned records. Each runs on
// its own thread until destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kttest {

// Listens on 127.0.0.1 (a free port, or `port`) and hands each accepted
// connection to `handler` on the server's thread, one at a time.
class LoopbackTcpServer {
 public:
  using Handler = std::function<void(int fd)>;
  explicit LoopbackTcpServer(Handler handler, int backlog = 8) : handler_(std::move(handler)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    listen(fd_, backlog);
    socklen_t size = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &size);
    port_ = ntohs(a.sin_port);
    if (pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    if (handler_) thread_ = std::thread([this] { run(); });
  }
  ~LoopbackTcpServer() {
    stopping_ = true;
    if (stop_[1] >= 0) (void)!write(stop_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    close(fd_);
    close(stop_[0]);
    close(stop_[1]);
  }
  uint16_t port() const { return port_; }
  // Waits for `fd` to be readable or the server to stop: true when readable.
  bool waitReadable(int fd, int ms = 20000) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    return poll(p, 2, ms) > 0 && (p[0].revents != 0) && p[1].revents == 0;
  }
  // Reads a line (with its line end) from `fd`; "" at its end or on stop.
  std::string readLine(int fd) {
    std::string line;
    char c;
    while (waitReadable(fd) && read(fd, &c, 1) == 1) {
      line += c;
      if (c == '\n') break;
    }
    return line;
  }
  static void sendAll(int fd, const std::string &s) { (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

 private:
  void run() {
    for (;;) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0 || p[1].revents) return;
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      handler_(c);
      close(c);
      if (stopping_) return;
    }
  }
  Handler handler_;
  int fd_ = -1;
  int stop_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// An SMTP server that answers every command and records what the client
// sent. A RCPT for "refused@example.test" gets 550; with `closeAfterRcpt`
// the server closes the connection instead of answering the first RCPT.
class SmtpRecorder {
 public:
  explicit SmtpRecorder(bool closeAfterRcpt = false)
      : closeAfterRcpt_(closeAfterRcpt), server_([this](int fd) { serve(fd); }) {}
  uint16_t port() const { return server_.port(); }
  std::string transcript() {
    std::lock_guard<std::mutex> lock(mu_);
    return transcript_;
  }

 private:
  void record(const std::string &s) {
    std::lock_guard<std::mutex> lock(mu_);
    transcript_ += s;
  }
  void serve(int fd) {
    LoopbackTcpServer::sendAll(fd, "220 mail.example.test ready\r\n");
    for (;;) {
      std::string line = server_.readLine(fd);
      if (line.empty()) return;
      record(line);
      if (line.rfind("HELO", 0) == 0) {
        LoopbackTcpServer::sendAll(fd, "250-mail.example.test\r\n250 hello\r\n");
      } else if (line.rfind("RCPT", 0) == 0) {
        if (closeAfterRcpt_) return;
        LoopbackTcpServer::sendAll(
            fd, line.find("refused@") != std::string::npos ? "550 no such user\r\n" : "250 ok\r\n");
      } else if (line.rfind("DATA", 0) == 0) {
        LoopbackTcpServer::sendAll(fd, "354 go ahead\r\n");
        for (;;) {
          std::string data = server_.readLine(fd);
          if (data.empty()) return;
          record(data);
          if (data == ".\r\n") break;
        }
        LoopbackTcpServer::sendAll(fd, "250 queued\r\n");
      } else if (line.rfind("QUIT", 0) == 0) {
        LoopbackTcpServer::sendAll(fd, "221 bye\r\n");
        return;
      } else {
        LoopbackTcpServer::sendAll(fd, "250 ok\r\n");
      }
    }
  }
  bool closeAfterRcpt_;
  std::mutex mu_;
  std::string transcript_;
  LoopbackTcpServer server_;
};

// A DNS responder on UDP 127.0.0.1 (a free port, or a given address and
// port). Records are (owner, type, rdata); a name with no record at all
// answers NXDOMAIN, a known name without records of the asked type an empty
// answer. A record of section 2 (authority) or 3 (additional) goes into that
// section of every answer about `question` (its owner when empty), beside
// the answer records. When `silent`, it reads queries and never answers. With
// `withTcp` it also answers over TCP on the same port, and its UDP answers
// for names beginning with "big" are cut (the truncation bit, no records).
class DnsResponder {
 public:
  struct Record {
    std::string owner;
    uint16_t type;
    std::vector<uint8_t> rdata;
    int section = 1;
    std::string question = {};
  };

  explicit DnsResponder(std::vector<Record> records, bool silent = false, const char *address = "127.0.0.1",
                        uint16_t port = 0, bool withTcp = false)
      : records_(std::move(records)), silent_(silent) {
    // With TCP: a port free for both (a few tries).
    for (int attempt = 0; attempt < 20 && !bound_; ++attempt) {
      closeSockets();
      uint16_t want = port;
      if (withTcp) {
        tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        want = bindTo(tcp_, address, port);
        if (want == 0 || listen(tcp_, 4) != 0) continue;
      }
      fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      port_ = bindTo(fd_, address, want);
      bound_ = port_ != 0;
    }
    if (pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    if (bound_) thread_ = std::thread([this] { run(); });
  }
  ~DnsResponder() {
    if (stop_[1] >= 0) (void)!write(stop_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    closeSockets();
    close(stop_[0]);
    close(stop_[1]);
  }
  bool bound() const { return bound_; }
  uint16_t port() const { return port_; }
  int queries() const { return queries_; }
  int tcpQueries() const { return tcpQueries_; }

  // A name in wire form (no compression).
  static std::vector<uint8_t> name(const std::string &dotted) {
    std::vector<uint8_t> out;
    size_t start = 0;
    while (start < dotted.size()) {
      size_t dot = dotted.find('.', start);
      if (dot == std::string::npos) dot = dotted.size();
      out.push_back(static_cast<uint8_t>(dot - start));
      out.insert(out.end(), dotted.begin() + static_cast<long>(start), dotted.begin() + static_cast<long>(dot));
      start = dot + 1;
    }
    out.push_back(0);
    return out;
  }
  static void u16(std::vector<uint8_t> &b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  }
  static void u32(std::vector<uint8_t> &b, uint32_t v) {
    u16(b, v >> 16);
    u16(b, v & 0xFFFF);
  }

 private:
  static uint16_t bindTo(int fd, const char *address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    a.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return 0;
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size);
    return ntohs(a.sin_port);
  }
  void closeSockets() {
    if (fd_ >= 0) close(fd_);
    if (tcp_ >= 0) close(tcp_);
    fd_ = tcp_ = -1;
  }
  static std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
  }
  // The reply to query `q`, or nothing for a query that cannot be read.
  std::vector<uint8_t> answer(const std::vector<uint8_t> &q, bool cut) const {
    // The question: labels from offset 12, then type and class.
    size_t at = 12;
    std::string qname;
    while (at < q.size() && q[at] != 0) {
      if (!qname.empty()) qname += '.';
      if (at + 1 + q[at] > q.size()) return {};
      qname.append(reinterpret_cast<const char *>(&q[at + 1]), q[at]);
      at += q[at] + 1u;
    }
    const size_t questionEnd = at + 5;
    if (questionEnd > q.size()) return {};
    const uint16_t qtype = static_cast<uint16_t>(q[at + 1] << 8 | q[at + 2]);
    std::vector<const Record *> answers, authority, additional;
    bool known = false;
    for (const Record &r : records_) {
      if (r.section != 1) {
        if (lower(r.question.empty() ? r.owner : r.question) == lower(qname))
          (r.section == 2 ? authority : additional).push_back(&r);
        continue;
      }
      if (lower(r.owner) == lower(qname)) {
        known = true;
        // Answers for an A question may carry records of another type.
        if (r.type == qtype || (qtype == 1 && r.owner.rfind("mixed", 0) == 0)) answers.push_back(&r);
      }
    }
    cut = cut && qname.rfind("big", 0) == 0;
    if (cut) answers.clear();
    if (answers.empty()) {
      authority.clear();
      additional.clear();
    }
    std::vector<uint8_t> reply(q.begin(), q.begin() + static_cast<long>(questionEnd));
    reply[2] = cut ? 0x83 : 0x81;     // response, truncated or not, recursion desired
    reply[3] = known ? 0x80 : 0x83;  // recursion available; NXDOMAIN when unknown
    reply[6] = 0;
    reply[7] = static_cast<uint8_t>(answers.size());
    reply[8] = 0;
    reply[9] = static_cast<uint8_t>(authority.size());
    reply[10] = 0;
    reply[11] = static_cast<uint8_t>(additional.size());
    for (const Record *r : answers) {
      reply.push_back(0xC0);  // the owner: a pointer to the question's name
      reply.push_back(12);
      u16(reply, r->type);
      u16(reply, 1);
      u32(reply, 3600);
      u16(reply, static_cast<uint32_t>(r->rdata.size()));
      reply.insert(reply.end(), r->rdata.begin(), r->rdata.end());
    }
    for (const auto *list : {&authority, &additional})
      for (const Record *r : *list) {
        std::vector<uint8_t> owner = name(r->owner);
        reply.insert(reply.end(), owner.begin(), owner.end());
        u16(reply, r->type);
        u16(reply, 1);
        u32(reply, 3600);
        u16(reply, static_cast<uint32_t>(r->rdata.size()));
        reply.insert(reply.end(), r->rdata.begin(), r->rdata.end());
      }
    return reply;
  }
  void serveTcp(int c) {
    std::vector<uint8_t> q;
    uint8_t buffer[4096];
    for (;;) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return;
      const ssize_t n = read(c, buffer, sizeof buffer);
      if (n <= 0) return;
      q.insert(q.end(), buffer, buffer + n);
      if (q.size() >= 2 && q.size() >= 2u + (q[0] << 8 | q[1])) break;
    }
    ++tcpQueries_;
    std::vector<uint8_t> reply = answer(std::vector<uint8_t>(q.begin() + 2, q.end()), false);
    std::vector<uint8_t> framed;
    u16(framed, static_cast<uint32_t>(reply.size()));
    framed.insert(framed.end(), reply.begin(), reply.end());
    (void)!::send(c, framed.data(), framed.size(), MSG_NOSIGNAL);
  }
  void run() {
    std::vector<uint8_t> q(1500);
    for (;;) {
      pollfd p[3] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}, {tcp_, POLLIN, 0}};
      if (poll(p, tcp_ >= 0 ? 3 : 2, -1) < 0 || p[1].revents) return;
      if (tcp_ >= 0 && p[2].revents) {
        const int c = accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          serveTcp(c);
          close(c);
        }
      }
      if (!p[0].revents) continue;
      sockaddr_in from{};
      socklen_t size = sizeof from;
      const ssize_t n = recvfrom(fd_, q.data(), q.size(), 0, reinterpret_cast<sockaddr *>(&from), &size);
      if (n < 17) continue;
      ++queries_;
      if (silent_) continue;
      std::vector<uint8_t> reply = answer(std::vector<uint8_t>(q.begin(), q.begin() + n), tcp_ >= 0);
      if (!reply.empty()) sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), size);
    }
  }
  std::vector<Record> records_;
  bool silent_;
  bool bound_ = false;
  int fd_ = -1;
  int tcp_ = -1;
  int stop_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<int> queries_{0};
  std::atomic<int> tcpQueries_{0};
  std::thread thread_;
};

// Builders of a DnsResponder record's data, for tables of canned records:
// a name in wire form, big-endian 16- and 32-bit fields, a character string
// (its length byte, then its bytes), and parts joined in order.
namespace dnsdata {

using Bytes = std::vector<uint8_t>;

inline Bytes nm(const std::string &dotted) { return DnsResponder::name(dotted); }
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes u16(uint32_t v) {
  Bytes b;
  DnsResponder::u16(b, v);
  return b;
}
inline Bytes u32(uint32_t v) {
  Bytes b;
  DnsResponder::u32(b, v);
  return b;
}
inline Bytes str(const std::string &s) {
  Bytes b{static_cast<uint8_t>(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

}  // namespace dnsdata

}  // namespace kttest
