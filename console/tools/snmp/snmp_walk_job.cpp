#include "console/tools/snmp/snmp_walk_job.h"

#include <thread>

namespace tools {
namespace {

void startTidying(const std::shared_ptr<SnmpWalkState> &state, const std::shared_ptr<SnmpWalkCallbacks> &callbacks,
                  int root, std::unique_ptr<SnmpWalkNode> tree, std::string foundOid) {
  if (callbacks->rootCleaning) callbacks->rootCleaning(root);
  state->cleanersRunning.fetch_add(1);
  std::shared_ptr<SnmpWalkNode> shared(std::move(tree));
  std::thread([state, callbacks, root, shared, foundOid = std::move(foundOid)] {
    try {
      if (state->keepWalking.load()) TidySnmpWalkTree(*shared, state->keepWalking);
      if (callbacks->rootDone) callbacks->rootDone(root, shared, foundOid);
    } catch (...) {
    }
    state->cleanersRunning.fetch_sub(1);
  }).detach();
}

}  // namespace

void StartSnmpWalk(const std::shared_ptr<SnmpWalkState> &state, const std::string &host,
                   const std::string &community, const std::string &target, SnmpWalkCallbacks callbacks) {
  state->walkRunning.store(true);
  auto shared = std::make_shared<SnmpWalkCallbacks>(std::move(callbacks));
  std::thread([state, host, community, target, shared] {
    SnmpWalkTreeBuilder builder;
    builder.setTarget(target);
    int reportedFound = 0;
    auto foundFor = [&](int root) {
      if (builder.foundInRoot() != root || reportedFound) return std::string();
      reportedFound = root;
      return builder.foundOid();
    };
    try {
      SnmpWalkOutcome outcome = RunSnmpWalk(host, community, state->keepWalking, [&](SnmpWalkRow &&row) {
        std::unique_ptr<SnmpWalkNode> finished;
        bool started = false;
        int before = builder.rootCount();
        builder.add(row, finished, started);
        if (!started) return;
        if (finished) startTidying(state, shared, before, std::move(finished), foundFor(before));
        if (shared->rootStarted) shared->rootStarted(builder.rootCount(), builder.currentRoot()->text);
      });
      if (!outcome.error.empty() && shared->error) shared->error(outcome.error);
      std::unique_ptr<SnmpWalkNode> last = builder.finish();
      if (outcome.ended && last) startTidying(state, shared, builder.rootCount(), std::move(last),
                                              foundFor(builder.rootCount()));
      state->walkRunning.store(false);
      if (shared->walkEnded) shared->walkEnded(outcome.ended);
    } catch (...) {
      state->walkRunning.store(false);
      if (shared->walkEnded) shared->walkEnded(false);
    }
  }).detach();
}

}  // namespace tools
