// The target record: one measured value of the monitoring definition.
//
// Stored form: 3384 bytes, little-endian, stored whole as the REG_BINARY
// value "Target%i" under "SOFTWARE\Keltrane\Current\", and copied whole into
// layout and export files; every program reads it by byte offset (the
// kTargetOff* constants below). Its action list is the separate value
// "Target%iNotifications": action count x 8-byte TargetNotificationEntry.
//
// In memory the record is an ordinary struct: the stored record's 4-byte
// action-list reference at offset 3368 cannot hold a pointer here, so the
// list lives beside the fields (`Actions`) and the record is serialised
// field by field. The stored reference is written as 0 and ignored on read;
// the stored action count is Actions.size(). Reserved bytes are written as 0.
//
// Text fields are fixed char arrays in the stored widths, NUL-terminated
// within their width; everything read from outside (the store, a file) gets a
// NUL in its last byte, so a damaged value can never make a reader run past
// the field.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "core/sample_value.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace config {

inline constexpr size_t kTargetRecordSize = 3384;
inline constexpr size_t kTargetNotificationEntrySize = 8;

// Byte offsets of the stored record.
inline constexpr size_t kTargetOffMasterId = 0;
inline constexpr size_t kTargetOffTargetId = 4;
inline constexpr size_t kTargetOffWorkspace = 8;
inline constexpr size_t kTargetOffValueKind = 12;
inline constexpr size_t kTargetOffConsolidation = 13;
inline constexpr size_t kTargetOffSourceType = 14;
inline constexpr size_t kTargetOffRole = 15;
inline constexpr size_t kTargetOffGraphType = 16;
inline constexpr size_t kTargetOffTimeout = 20;
inline constexpr size_t kTargetOffRefreshRate = 24;
inline constexpr size_t kTargetOffMultiplier = 32;
inline constexpr size_t kTargetOffOffset = 40;
inline constexpr size_t kTargetOffValueMask = 48;
inline constexpr size_t kTargetOffHost = 52;
inline constexpr size_t kTargetOffRemoteHost = 307;
inline constexpr size_t kTargetOffCommunity = 562;
inline constexpr size_t kTargetOffObjectId = 817;
inline constexpr size_t kTargetOffMaxValue = 1072;
inline constexpr size_t kTargetOffScriptFile = 1088;
inline constexpr size_t kTargetOffScriptLanguage = 1348;
inline constexpr size_t kTargetOffScriptArgs = 1368;  // 6 x 255
inline constexpr size_t kTargetOffScriptOutput = 2900;
inline constexpr size_t kTargetOffCounterPath = 2904;
inline constexpr size_t kTargetOffHistorySize = 3160;
inline constexpr size_t kTargetOffWarningValue = 3168;
inline constexpr size_t kTargetOffCriticalValue = 3184;
inline constexpr size_t kTargetOffAlarmOperator = 3200;
inline constexpr size_t kTargetOffHostTest = 3201;
inline constexpr size_t kTargetOffAquirerId = 3204;
inline constexpr size_t kTargetOffGraphId = 3208;
inline constexpr size_t kTargetOffLineColor = 3212;
inline constexpr size_t kTargetOffMarkType = 3216;
inline constexpr size_t kTargetOffTitle = 3217;
inline constexpr size_t kTargetOffActionListRef = 3368;
inline constexpr size_t kTargetOffActionCount = 3372;
inline constexpr size_t kTargetOffAlarmCondition = 3376;

// Source types (byte 14). The aquirer's kind is its master's source type.
enum TargetSourceType : uint8_t {
  kSourcePerfMon = 0,
  kSourceSnmp = 1,
  kSourceScript = 2,
  kSourceScriptRemote = 3,
  kSourceModuleRemote = 4,
};

// One entry of "Target%iNotifications".
struct TargetNotificationEntry {
  int32_t ActionId = 0;  // "Notification%i" (kind 1) or "NotificGraph%i" (kind 0)
  uint8_t Kind = 0;      // 1 back-end action, 0 front-end action
  uint8_t Enabled = 0;   // 1 enabled, 0 disabled
  bool operator==(const TargetNotificationEntry &) const = default;
};

// A text field that most records leave empty (the script, counter and
// remote-agent fields: an SNMP target has none of them) or that holds the
// same text in every target of an aquirer (its host and community). It
// holds its N bytes only once something is written, so an empty one costs
// a pointer, not N bytes; and a copy shares the bytes of the field it was
// copied from until one of them is written (each write goes to bytes of the
// field's own), so an aquirer's hundred targets may hold one host between
// them. With a hundred thousand targets the console's table of them is a
// fraction of the size. It reads like the std::array<char, N> of the other
// fields (N bytes, zeros when empty); the writing accessors (data(), [],
// begin() of a non-const field) give it bytes of its own first, so a
// pointer they return stays the field's own only until the field is copied.
template <size_t N>
class SparseText {
 public:
  SparseText() = default;
  SparseText(const SparseText &o) : bytes_(o.bytes_) { hold(); }
  SparseText(SparseText &&o) noexcept : bytes_(o.bytes_) { o.bytes_ = nullptr; }
  SparseText &operator=(const SparseText &o) {
    if (bytes_ != o.bytes_) {
      o.hold();
      release();
      bytes_ = o.bytes_;
    }
    return *this;
  }
  SparseText &operator=(SparseText &&o) noexcept {
    if (this != &o) {
      release();
      bytes_ = o.bytes_;
      o.bytes_ = nullptr;
    }
    return *this;
  }
  ~SparseText() { release(); }

  static constexpr size_t size() { return N; }
  const char *data() const { return bytes_ ? bytes_->Text.data() : zeros().data(); }
  char *data() { return own().data(); }
  char operator[](size_t i) const { return data()[i]; }
  char &operator[](size_t i) { return own()[i]; }
  const char *begin() const { return data(); }
  const char *end() const { return data() + N; }
  char *begin() { return own().data(); }
  char *end() { return own().data() + N; }
  void fill(char c) {
    if (c == 0)
      release();
    else
      own().fill(c);
  }
  // Takes N stored bytes, with a NUL forced into the last one; bytes that
  // are all zero leave the field empty.
  void assignStored(const void *src) {
    const char *p = static_cast<const char *>(src);
    if (std::all_of(p, p + N - 1, [](char c) { return c == 0; })) {
      release();
      return;
    }
    std::memcpy(own().data(), p, N);
    bytes_->Text[N - 1] = 0;
  }
  // Shares the bytes of `o` when both hold the same N bytes (a table of
  // records read one by one gives up its repeated copies).
  void shareIfSame(const SparseText &o) {
    if (bytes_ != o.bytes_ && *this == o) *this = o;
  }
  bool operator==(const SparseText &o) const { return bytes_ == o.bytes_ || std::memcmp(data(), o.data(), N) == 0; }
  // True once the field holds bytes (its own or shared).
  bool holdsBytes() const { return bytes_ != nullptr; }
  // True when this field and `o` hold the same bytes, not copies of them.
  bool sharesWith(const SparseText &o) const { return bytes_ != nullptr && bytes_ == o.bytes_; }

 private:
  struct Shared {
    std::atomic<uint32_t> Holders{1};
    std::array<char, N> Text{};
  };
  void hold() const {
    if (bytes_) bytes_->Holders.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (bytes_ && bytes_->Holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete bytes_;
    bytes_ = nullptr;
  }
  std::array<char, N> &own() {
    if (!bytes_) {
      bytes_ = new Shared;
    } else if (bytes_->Holders.load(std::memory_order_acquire) != 1) {
      auto *mine = new Shared;
      mine->Text = bytes_->Text;
      release();
      bytes_ = mine;
    }
    return bytes_->Text;
  }
  static const std::array<char, N> &zeros() {
    static const std::array<char, N> none{};
    return none;
  }
  Shared *bytes_ = nullptr;
};

struct TargetRecord {
  int32_t MasterId = 0;     // -1: master of its aquirer; else the master's target id
  int32_t TargetId = 0;     // rewritten from the value name and the aquirer list
  int32_t Workspace = 0;
  uint8_t ValueKind = 0;      // kSampleKindUInt64 or kSampleKindDouble
  uint8_t Consolidation = 0;  // 0 Average, 1 Maximum, 2 Minimum
  uint8_t SourceType = 0;     // TargetSourceType
  uint8_t Role = 0;           // 1 alarm target, 0 graph target
  uint8_t GraphType = 0;      // 0 Counter, 1 Gauge
  int32_t Timeout = 0;        // shared, ms
  int32_t RefreshRate = 0;    // shared, ms
  double Multiplier = 0.0;
  double Offset = 0.0;
  int32_t ValueMask = 0;
  SparseText<255> Host;        // shared
  SparseText<255> RemoteHost;  // shared
  SparseText<255> Community;   // shared
  std::array<char, 255> ObjectId{};
  SampleValueStruct MaxValue{};
  SparseText<260> ScriptFile;     // shared
  SparseText<20> ScriptLanguage;  // shared
  std::array<SparseText<255>, 6> ScriptArgs;  // shared
  int32_t ScriptOutput = 0;
  SparseText<256> CounterPath;
  int32_t HistorySize = 0;
  SampleValueStruct WarningValue{};
  SampleValueStruct CriticalValue{};
  char AlarmOperator = 0;  // '<', '=', '>' or '!'
  uint8_t HostTest = 0;
  int32_t AquirerId = 0;
  int32_t GraphId = 0;  // -1 none
  uint32_t LineColor = 0;
  uint8_t MarkType = 0;  // 1 Bar, 0 Line
  std::array<char, 151> Title{};
  int32_t AlarmCondition = 0;  // run time only; 0 whenever read

  // The attached action list; its size is the stored action count.
  std::vector<TargetNotificationEntry> Actions;

  bool operator==(const TargetRecord &) const;
};

// The 3384 stored bytes of the record (action count = Actions.size(), the
// list reference and reserved bytes 0).
std::array<uint8_t, kTargetRecordSize> SerializeTargetRecord(const TargetRecord &record);
// Fills every field from stored bytes (the list itself is not touched; the
// stored action count is returned through `actionCount`). Every text field
// gets a NUL in its last byte.
void DeserializeTargetRecord(const uint8_t *bytes, TargetRecord &record, int32_t &actionCount);

// The stored form of an action list (count x 8 bytes, reserved bytes 0) and
// back (`bytes` must hold a multiple of 8 bytes; any rest is ignored).
std::vector<uint8_t> SerializeActionList(const std::vector<TargetNotificationEntry> &actions);
std::vector<TargetNotificationEntry> DeserializeActionList(const uint8_t *bytes, size_t size);

// Sets a fixed text field from `text`, cut to fit with its NUL at a
// character boundary (never half a UTF-8 character); the rest of the field
// is zeroed.
template <size_t N>
void SetText(std::array<char, N> &field, std::string_view text) {
  platform::text::copyCutUtf8(field.data(), N, text);
}
// The text of a fixed field, up to its first NUL.
template <size_t N>
std::string_view TextOf(const std::array<char, N> &field) {
  size_t n = 0;
  while (n < N && field[n] != 0) ++n;
  return std::string_view(field.data(), n);
}
template <size_t N>
void SetText(SparseText<N> &field, std::string_view text) {
  if (text.empty()) {
    field.fill(0);
    return;
  }
  platform::text::copyCutUtf8(field.data(), N, text);
}
template <size_t N>
std::string_view TextOf(const SparseText<N> &field) {
  const char *d = field.data();
  size_t n = 0;
  while (n < N && d[n] != 0) ++n;
  return std::string_view(d, n);
}

// Empties the fields no target of the record's source type reads: an SNMP
// target keeps its host, community and object id; a counter target its
// host and counter path; a script target its host, script, language,
// arguments and returned argument, and a remote one also its agent's host.
// The counter path of a target of another kind is "\()\", the wizards'
// form of a path with no object, instance or counter.
// A wizard passes every record it makes through this before storing it, so
// nothing of an earlier run or of the kind the target had before is carried
// into it. Other source types are left as they are.
void KeepFieldsOfSource(TargetRecord &record);

// Writes "Target%i" (3384 bytes) and "Target%iNotifications" (an empty
// value when the list is empty) under Current or under `key`, after storing
// `targetId` in the record's target id field; then announces the target as
// changed (item dirty, change 0). The first failing registry result, or
// Success (the announcement is made either way).
platform::registry::Status WriteTargetRecord(int32_t targetId, TargetRecord &record,
                                             const platform::registry::Key *key = nullptr);

// Reads "Target%i" into `record`. A missing or oversized value leaves the
// record's fields and list as they were; a shorter one overwrites only its
// first bytes. When the
// stored action count is not 0, reads "Target%iNotifications"; a list that is
// missing or not exactly count x 8 bytes is dropped (empty list, count 0).
// The alarm condition is then 0. Returns 0, also when the key cannot be
// opened (the record is then left wholly as it was).
int ReadTargetRecord(int32_t targetId, TargetRecord &record,
                     const platform::registry::Key *key = nullptr);

// Action list editing on a record; changes reach the store with the next
// WriteTargetRecord.
void ClearTargetActions(TargetRecord &record);
void AppendTargetAction(TargetRecord &record, int32_t actionId, uint8_t kind, uint8_t enabled);
// Removes the entry at `position` (later entries move down); false when out of range.
bool RemoveTargetActionAt(TargetRecord &record, int32_t position);
// The position of the entry with this kind and id, -1 when absent.
int32_t FindTargetAction(const TargetRecord &record, uint8_t kind, int32_t actionId);

}  // namespace config
