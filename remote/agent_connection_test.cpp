#include "remote/agent_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"

namespace {

using namespace std::string_literals;

// An agent connection over two socket pairs; the test plays the server.
struct Wire {
  remote::AgentConnection conn;
  int serverData = -1;
  int serverCommand = -1;
  Wire() {
    int d[2], c[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, d);
    socketpair(AF_UNIX, SOCK_STREAM, 0, c);
    conn.adopt(d[0], c[0]);
    serverData = d[1];
    serverCommand = c[1];
  }
  ~Wire() {
    close(serverData);
    close(serverCommand);
  }
  // Writes the pieces with a pause between them, so each arrives as its own read.
  std::thread writePieces(int fd, std::vector<std::string> pieces) {
    return std::thread([fd, pieces] {
      for (const std::string &p : pieces) {
        (void)!write(fd, p.data(), p.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  std::string readAll(size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
      ssize_t r = read(serverData, out.data() + got, n - got);
      if (r <= 0) break;
      got += size_t(r);
    }
    out.resize(got);
    return out;
  }
};

TEST(AgentConnection, RepliesWhateverWayTheyAreSplit) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> replies;
  } cases[] = {
      {{"abc\r\n\0"s}, {"abc"}},
      {{"abc\0"s, "\r\n\0"s}, {"abc"}},
      {{"abc\0\r\n\0"s}, {"abc"}},
      {{"ab"s, "c\r"s, "\n"s, "\0"s}, {"abc"}},
      {{"OK\r\n\0"s "5\0\r\n\0"s}, {"OK", "5"}},
      {{"<<Error>>\r\n\0"s}, {"<<Error>>"}},
      // A CR LF inside a value does not end it; only LF NUL does.
      {{"two\r\nlines\r\n\0"s}, {"two\r\nlines"}},
  };
  for (const Case &c : cases) {
    Wire w;
    std::thread t = w.writePieces(w.serverData, c.pieces);
    for (const std::string &expected : c.replies) {
      std::string text;
      EXPECT_EQ(w.conn.receiveLine(text), 0);
      EXPECT_EQ(text, expected);
    }
    t.join();
  }
}

// A reply that never ends a line is not buffered without end: past the
// line limit the connection is given up, and a long script argument line
// still arrives whole.
TEST(AgentConnection, AReplyThatNeverEndsALineEndsTheConnection) {
  Wire w;
  const std::string args(6 * 255 + 5, 'a');
  std::thread t = w.writePieces(w.serverData, {args + "\r\n\0"s, std::string(64 * 1024, 'x')});
  std::string text;
  EXPECT_EQ(w.conn.receiveLine(text), 0);
  EXPECT_EQ(text, args);
  EXPECT_EQ(w.conn.receiveLine(text), 1);
  t.join();
}

TEST(AgentConnection, EndOfStreamGivesWhatCameAndIsNoticed) {
  Wire w;
  std::string text = "x";
  shutdown(w.serverData, SHUT_WR);
  EXPECT_EQ(w.conn.receiveLine(text), 0);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(w.conn.peerClosed());
}

TEST(AgentConnection, DownloadKeepsRawBytesUpToTheEndMark) {
  // Pieces that end in CR LF and lines without NUL must reach the file as sent.
  const std::string script = "line one\r\n\r\nline two\nlast";
  Wire w;
  std::thread t = w.writePieces(w.serverData, {"line one\r\n", "\r\n", "line two\nla", "st\x01\r\n\0"s});
  std::string bytes;
  bool marked = false;
  EXPECT_EQ(w.conn.receiveDownload(bytes, marked), 0);
  t.join();
  EXPECT_TRUE(marked);
  EXPECT_EQ(bytes, script);
}

TEST(AgentConnection, DownloadAnsweredWithTheErrorLine) {
  Wire w;
  std::thread t = w.writePieces(w.serverData, {"<<Error>>\r\n\0"s, "OK\r\n\0"s});
  std::string bytes;
  bool marked = true;
  EXPECT_EQ(w.conn.receiveDownload(bytes, marked), 0);
  EXPECT_FALSE(marked);
  EXPECT_EQ(bytes, "<<Error>>");
  std::string next;
  EXPECT_EQ(w.conn.receiveLine(next), 0);
  EXPECT_EQ(next, "OK");
  t.join();
}

TEST(AgentConnection, CommandsSplitOrJoinedRunWhole) {
  Wire w;
  std::vector<std::string> got;
  const std::string two = "Stop 1\r\n\0Start 2 0\r\n\0"s;
  ASSERT_EQ(write(w.serverCommand, two.data(), two.size()), ssize_t(two.size()));
  ASSERT_EQ(write(w.serverCommand, "Sta", 3), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(w.conn.readCommands(got), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"Stop 1\r\n", "Start 2 0\r\n"}));
  got.clear();
  const std::string rest = "rt 3 1\r\n\0"s;
  ASSERT_EQ(write(w.serverCommand, rest.data(), rest.size()), ssize_t(rest.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(w.conn.readCommands(got), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"Start 3 1\r\n"}));
  got.clear();
  EXPECT_EQ(w.conn.readCommands(got), 0);
  EXPECT_TRUE(got.empty());
}

TEST(AgentConnection, ClosedCommandConnectionStillRunsWhatCameFirst) {
  Wire w;
  const std::string last = "EndConnection\r\n\0"s;
  ASSERT_EQ(write(w.serverCommand, last.data(), last.size()), ssize_t(last.size()));
  shutdown(w.serverCommand, SHUT_WR);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<std::string> got;
  EXPECT_EQ(w.conn.readCommands(got), 1);
  EXPECT_EQ(got, (std::vector<std::string>{"EndConnection\r\n"}));
}

TEST(AgentConnection, LinesAreCutAt1023CharactersAndCarryTheirNul) {
  Wire w;
  std::string sent;
  ASSERT_TRUE(w.conn.sendLine(std::string(1500, 'x'), &sent));
  std::string bytes = w.readAll(1026);
  EXPECT_EQ(bytes, std::string(1023, 'x') + "\r\n\0"s);
  EXPECT_EQ(sent, std::string(1023, 'x') + "\r\n");
  ASSERT_TRUE(w.conn.sendLine("noop"));
  EXPECT_EQ(w.readAll(7), "noop\r\n\0"s);
}

// A script's output fed whole may be longer than a line: the cut keeps whole
// characters, wherever the limit falls in one (each padding moves it by a
// byte), and drops at most one character's bytes.
TEST(AgentConnection, ALongLineIsCutAtACharacterBoundary) {
  for (const std::string &ch : {"\xC3\xA9"s, "\xE2\x82\xAC"s, "\xF0\x9F\x98\x80"s}) {
    for (size_t pad = 0; pad < ch.size(); ++pad) {
      SCOPED_TRACE(std::to_string(ch.size()) + "-byte characters after " + std::to_string(pad) + " bytes");
      Wire w;
      std::string text = "Feed 0 12.5\t" + std::string(pad, 'x');
      const size_t head = text.size();
      while (text.size() < 1500) text += ch;
      std::string sent;
      ASSERT_TRUE(w.conn.sendLine(text, &sent));
      ASSERT_GE(sent.size(), 2u);
      const std::string kept = sent.substr(0, sent.size() - 2);
      EXPECT_EQ(sent.substr(kept.size()), "\r\n");
      EXPECT_EQ(kept, text.substr(0, kept.size()));
      EXPECT_LE(kept.size(), 1023u);
      EXPECT_GT(kept.size(), 1023u - ch.size());
      EXPECT_EQ((kept.size() - head) % ch.size(), 0u);
      EXPECT_EQ(w.readAll(kept.size() + 3), kept + "\r\n\0"s);
    }
  }
}

}  // namespace

namespace {

// A server that holds the connection and says nothing: the read gives up
// once the reply limit passed on the system's clock (stepped here), and says
// it timed out; a server that answers slowly but within the limit is read,
// and every byte it sends restarts the limit.
TEST(AgentConnection, ASilentServerIsGivenUpAfterTheReplyLimit) {
  platform::clock::TestClock clock;
  platform::clock::install(&clock);
  {
    Wire w;
    std::atomic<bool> done{false};
    std::string text;
    int rc = -2;
    std::thread reader([&] {
      rc = w.conn.receiveLine(text);
      done = true;
    });
    // Slow but healthy: bytes 20 s apart, the reply whole after 60 s.
    for (const std::string &piece : {"sa"s, "lt"s, "\r\n\0"s}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      clock.advanceMs(20000);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_FALSE(done) << "gave up on a server that was sending";
      ASSERT_EQ(write(w.serverData, piece.data(), piece.size()), ssize_t(piece.size()));
    }
    reader.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(text, "salt");
    EXPECT_FALSE(w.conn.timedOut());

    // Silent: nothing for the limit.
    done = false;
    std::thread silent([&] {
      rc = w.conn.receiveLine(text);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clock.advanceMs(remote::kReplyLimitMs - 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(done);
    clock.advanceMs(1000);
    for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(done) << "still waiting on a silent server";
    if (!done) shutdown(w.serverData, SHUT_RDWR);  // ends the read, so the test ends
    silent.join();
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(w.conn.timedOut());
  }
  platform::clock::install(nullptr);
}

}  // namespace
