// The shared notes of why aquirers do not poll (core/aquirer_why.h).
#include "core/aquirer_why.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/shm.h"
#include "platform/text.h"

namespace ktcore {

namespace {

constexpr const char *kWhyMapName = "KtrAquirerWhy";

// One aquirer's note. Key is the aquirer id + 1 (0: a free entry); an entry
// keeps its key once taken, so a look-up stops at the first free one.
struct WhyEntry {
  uint32_t Seq;   // odd while a writer changes Kind and Text
  int32_t Key;
  uint8_t Kind;   // WhyKind
  uint8_t Unused[7];
  char Text[kWhyTextSize];
};
static_assert(sizeof(WhyEntry) == 248);

struct WhyTable {
  WhyEntry Entries[kWhyEntries];
};

std::mutex g_mapLock;
// Never unmapped while the process runs: readers keep no lock.
std::atomic<WhyTable *> g_table{nullptr};

WhyTable *table() {
  if (WhyTable *t = g_table.load(std::memory_order_acquire)) return t;
  std::lock_guard<std::mutex> guard(g_mapLock);
  if (WhyTable *t = g_table.load(std::memory_order_acquire)) return t;
  auto *map = new platform::shm::SharedMap(platform::shm::SharedMap::createOrOpen(kWhyMapName, sizeof(WhyTable)));
  if (!map->valid() || map->size() < sizeof(WhyTable)) {
    delete map;
    return nullptr;
  }
  auto *t = static_cast<WhyTable *>(map->data());  // the map object is kept for the process's life
  g_table.store(t, std::memory_order_release);
  return t;
}

uint32_t home(int32_t aquirerId) {
  return static_cast<uint32_t>((static_cast<uint64_t>(static_cast<uint32_t>(aquirerId)) * 2654435761u) % kWhyEntries);
}

// The entry of `aquirerId`; with `take`, a free one is taken for it.
WhyEntry *entryOf(WhyTable *t, int32_t aquirerId, bool take) {
  if (t == nullptr || aquirerId < 0 || aquirerId == INT32_MAX) return nullptr;
  const int32_t key = aquirerId + 1;
  for (uint32_t i = 0, at = home(aquirerId); i < static_cast<uint32_t>(kWhyEntries); ++i, at = (at + 1) % kWhyEntries) {
    std::atomic_ref<int32_t> k(t->Entries[at].Key);
    int32_t seen = k.load(std::memory_order_acquire);
    if (seen == key) return &t->Entries[at];
    if (seen != 0) continue;
    if (!take) return nullptr;
    if (k.compare_exchange_strong(seen, key, std::memory_order_acq_rel) || seen == key) return &t->Entries[at];
  }
  return nullptr;
}

// The writers of this process one at a time; another process's writer (a
// console noting a person's Stop beside the aquirer app) is waited for by
// the sequence word, at most a moment: a writer that died while writing
// leaves an odd word, which the next writer takes over.
std::mutex g_writeLock;

class EntryWrite {
 public:
  explicit EntryWrite(WhyEntry &e) : seq_(e.Seq), guard_(g_writeLock) {
    uint32_t s = seq_.load(std::memory_order_acquire);
    for (int spins = 0;; ++spins) {
      if ((s & 1) == 0 && seq_.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel)) break;
      if (spins > 2000) {  // about 100 ms: a dead writer's odd word
        seq_.store((s | 1), std::memory_order_release);
        break;
      }
      // wait-ok: bounded by moments (about 100 ms at most, see above)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      s = seq_.load(std::memory_order_acquire);
    }
    std::atomic_thread_fence(std::memory_order_release);
  }
  ~EntryWrite() {
    std::atomic_thread_fence(std::memory_order_release);
    seq_.fetch_add(1, std::memory_order_acq_rel);
  }
  EntryWrite(const EntryWrite &) = delete;
  EntryWrite &operator=(const EntryWrite &) = delete;

 private:
  std::atomic_ref<uint32_t> seq_;
  std::lock_guard<std::mutex> guard_;
};

// A consistent copy of an entry's kind and text; false when no two reads
// agreed (a writer busy all the while).
bool readEntry(WhyEntry &e, uint8_t &kind, char (&text)[kWhyTextSize]) {
  std::atomic_ref<uint32_t> seq(e.Seq);
  for (int tries = 0; tries < 1000; ++tries) {
    const uint32_t before = seq.load(std::memory_order_acquire);
    if ((before & 1) != 0) {
      std::this_thread::yield();
      continue;
    }
    kind = std::atomic_ref<uint8_t>(e.Kind).load(std::memory_order_relaxed);
    for (size_t i = 0; i < kWhyTextSize; ++i) text[i] = std::atomic_ref<char>(e.Text[i]).load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (seq.load(std::memory_order_relaxed) == before) {
      text[kWhyTextSize - 1] = '\0';
      return true;
    }
  }
  return false;
}

void writeEntry(WhyEntry &e, WhyKind kind, std::string_view text) {
  char copy[kWhyTextSize] = {};
  platform::text::copyCutUtf8(copy, sizeof copy, text);
  std::atomic_ref<uint8_t>(e.Kind).store(static_cast<uint8_t>(kind), std::memory_order_relaxed);
  for (size_t i = 0; i < kWhyTextSize; ++i) std::atomic_ref<char>(e.Text[i]).store(copy[i], std::memory_order_relaxed);
}

}  // namespace

bool NoteWhyNotPolling(int32_t aquirerId, WhyKind kind, std::string_view text) {
  if (kind == WhyKind::None) return ClearWhyNotPolling(aquirerId);
  WhyEntry *e = entryOf(table(), aquirerId, true);
  if (e == nullptr) return false;
  char cut[kWhyTextSize] = {};
  platform::text::copyCutUtf8(cut, sizeof cut, text);
  const EntryWrite write(*e);
  if (e->Kind == static_cast<uint8_t>(kind) && std::strncmp(e->Text, cut, kWhyTextSize) == 0) return false;
  writeEntry(*e, kind, cut);
  return true;
}

bool ClearWhyNotPolling(int32_t aquirerId, WhyKind kind) {
  WhyEntry *e = entryOf(table(), aquirerId, false);
  if (e == nullptr) return false;
  const uint8_t now = std::atomic_ref<uint8_t>(e->Kind).load(std::memory_order_relaxed);
  if (now == 0 || (kind != WhyKind::None && now != static_cast<uint8_t>(kind))) return false;
  const EntryWrite write(*e);
  if (e->Kind == 0 || (kind != WhyKind::None && e->Kind != static_cast<uint8_t>(kind))) return false;
  writeEntry(*e, WhyKind::None, "");
  return true;
}

WhyKind WhyNotPolling(int32_t aquirerId, std::string *text) {
  if (text != nullptr) text->clear();
  WhyEntry *e = entryOf(table(), aquirerId, false);
  if (e == nullptr || std::atomic_ref<uint8_t>(e->Kind).load(std::memory_order_relaxed) == 0) return WhyKind::None;
  uint8_t kind = 0;
  char copy[kWhyTextSize];
  if (!readEntry(*e, kind, copy)) return WhyKind::None;
  if (text != nullptr && kind != 0) text->assign(copy);
  return static_cast<WhyKind>(kind);
}

void ForgetWhyNotPolling() {
  WhyTable *t = table();
  if (t == nullptr) return;
  for (WhyEntry &e : t->Entries) {
    if (std::atomic_ref<int32_t>(e.Key).load(std::memory_order_acquire) == 0) continue;
    if (std::atomic_ref<uint8_t>(e.Kind).load(std::memory_order_relaxed) == 0) continue;
    const EntryWrite write(e);
    writeEntry(e, WhyKind::None, "");
  }
}

void ResetWhyMapForTesting() {
  std::lock_guard<std::mutex> guard(g_mapLock);
  // The old view stays mapped (never read again) for threads that may
  // still hold its pointer.
  g_table.store(nullptr, std::memory_order_release);
}

}  // namespace ktcore
