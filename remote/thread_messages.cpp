#include "remote/thread_messages.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct Queue {
  std::deque<KtThreadMessage> messages;
  std::condition_variable ready;
};

// Never destroyed: plug-in threads post and close their queues whenever
// they like, also while the program ends, and a table torn down under them
// would be freed twice.
std::mutex &gLock = *new std::mutex;
std::map<uint32_t, std::shared_ptr<Queue>> &gQueues = *new std::map<uint32_t, std::shared_ptr<Queue>>;
uint32_t gNextId = 1000;

}  // namespace

extern "C" uint32_t KtCreateThreadQueue(void) {
  std::lock_guard<std::mutex> lock(gLock);
  uint32_t id = gNextId++;
  if (gNextId == 0) gNextId = 1000;
  gQueues[id] = std::make_shared<Queue>();
  return id;
}

extern "C" void KtCloseThreadQueue(uint32_t queue) { (void)remote::closeThreadQueue(queue); }

extern "C" int KtPostThreadMessage(uint32_t queue, uint32_t message, uintptr_t wParam, void *lParam) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gQueues.find(queue);
  if (it == gQueues.end()) return 0;
  it->second->messages.push_back({message, wParam, lParam});
  it->second->ready.notify_all();
  return 1;
}

extern "C" int KtGetThreadMessage(uint32_t queue, KtThreadMessage *out, int timeoutMs) {
  std::unique_lock<std::mutex> lock(gLock);
  auto it = gQueues.find(queue);
  if (it == gQueues.end()) return -1;
  std::shared_ptr<Queue> q = it->second;
  auto has = [&] { return !q->messages.empty() || !gQueues.count(queue); };
  if (timeoutMs < 0)
    // wait-ok: the agent's own program, no aquirer runs in it
    q->ready.wait(lock, has);
  else if (timeoutMs > 0)
    // wait-ok: the agent's own program, no aquirer runs in it
    q->ready.wait_for(lock, std::chrono::milliseconds(timeoutMs), has);
  if (q->messages.empty()) return gQueues.count(queue) ? 0 : -1;
  *out = q->messages.front();
  q->messages.pop_front();
  return 1;
}

namespace remote {

std::vector<KtThreadMessage> closeThreadQueue(uint32_t queue) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gQueues.find(queue);
  if (it == gQueues.end()) return {};
  std::vector<KtThreadMessage> left(it->second->messages.begin(), it->second->messages.end());
  it->second->messages.clear();
  it->second->ready.notify_all();
  gQueues.erase(it);
  return left;
}

}  // namespace remote
