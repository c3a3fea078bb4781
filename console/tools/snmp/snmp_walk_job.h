// One walk of an agent on worker threads: the walk thread (GETNEXT loop and
// tree building) and a tidying thread per finished root. The threads reach
// their owner only through the callbacks, which they call on their own
// threads (the walk grid posts window messages from them), and through the
// shared counters. Nothing of the owner is touched, so the owner may go
// while threads still end; the walk grid still waits for them, so that no
// thread works on a walk its operator has left.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "console/tools/snmp/snmp_walk_tree.h"

namespace tools {

struct SnmpWalkState {
  std::atomic<bool> keepWalking{true};   // cleared by the owner to stop
  std::atomic<bool> walkRunning{false};  // set from the start until the walk thread ends
  std::atomic<int> cleanersRunning{0};   // tidying threads that have not ended
  bool idle() const { return !walkRunning.load() && cleanersRunning.load() == 0; }
};

struct SnmpWalkCallbacks {
  // Walk thread: a root was started (numbers from 1 in walk order).
  std::function<void(int root, const std::string &text)> rootStarted;
  // Walk thread: the root's walk is done and its tidying starts.
  std::function<void(int root)> rootCleaning;
  // Tidying thread: the root is tidied (or its tidying was stopped);
  // `foundOid` is the identifier text of the row that matched the target
  // when it is in this root, else empty.
  std::function<void(int root, std::shared_ptr<SnmpWalkNode> tree, const std::string &foundOid)> rootDone;
  // Walk thread: an error text to show.
  std::function<void(const std::string &error)> error;
  // Walk thread, last: `ended` as in SnmpWalkOutcome.
  std::function<void(bool ended)> walkEnded;
};

// Starts the walk on a detached thread; `state->walkRunning` is set before
// this returns. `target`: an identifier text or name to find ("" none).
void StartSnmpWalk(const std::shared_ptr<SnmpWalkState> &state, const std::string &host,
                   const std::string &community, const std::string &target, SnmpWalkCallbacks callbacks);

}  // namespace tools
