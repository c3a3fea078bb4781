// The service's target table: one compact row per target holding only what
// the web pages, the start plans, the alerter's seed and the device rules
// read, beside the store's 3384-byte record (config::TargetRecord) that the
// console keeps for editing. At 100 000 targets the rows take about 20 MB
// where records took 340 MB.
//
// Texts are interned in the table's text pool: a row holds a TextId, the
// same text (a host shared by many targets, an empty title) is kept once,
// and `Text(id)` gives it back. A row's texts are valid only with the table
// that interned them; copying a row into another table goes through
// `CopyRow`.
//
// Rows stand in aquirer order and are found by target id through `IdMap`,
// exactly as in config::TargetTable (target_table.h); the loads follow the
// same stored lists and rules, reading one record at a time, so the full
// record table is never held.
//
// Threads: none of its own; the web model's callers hold ModelLock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "core/sample_value.h"
#include "platform/registry.h"

namespace ktservice {

// Interned texts: each distinct text once, in blocks that never move, so a
// text's view stays valid until the pool is cleared. Id 0 is the empty text.
class TextPool {
 public:
  using TextId = uint32_t;

  TextPool();
  TextPool(const TextPool &) = delete;
  TextPool &operator=(const TextPool &) = delete;
  TextPool(TextPool &&) noexcept = default;
  TextPool &operator=(TextPool &&) noexcept = default;

  TextId Intern(std::string_view text);
  std::string_view Text(TextId id) const { return id < views_.size() ? views_[id] : std::string_view(); }
  // Distinct texts held, the empty one included.
  size_t Count() const { return views_.size(); }

 private:
  std::string_view store(std::string_view text);

  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockUsed_ = 0;
  size_t blockSize_ = 0;
  std::vector<std::string_view> views_;
  std::unordered_map<std::string_view, TextId> ids_;
};

using TextId = TextPool::TextId;

// One target. Numbers keep the record's names and meanings
// (console/config/target_record.h); AlarmCondition and Role have the web
// model's meanings (web_model.h).
struct WebTarget {
  int32_t TargetId = 0;
  int32_t MasterId = 0;
  int32_t Workspace = 0;
  int32_t AquirerId = 0;
  int32_t GraphId = 0;
  int32_t RefreshRate = 0;
  int32_t HistorySize = 0;
  int32_t ScriptOutput = 0;
  uint32_t LineColor = 0;
  int32_t AlarmCondition = 0;
  uint8_t SourceType = 0;
  uint8_t Role = 0;
  uint8_t GraphType = 0;
  uint8_t Consolidation = 0;
  uint8_t MarkType = 0;
  char AlarmOperator = 0;
  double Multiplier = 0.0;
  double Offset = 0.0;
  SampleValueStruct MaxValue{};
  SampleValueStruct WarningValue{};
  SampleValueStruct CriticalValue{};
  TextId Title = 0;
  TextId Host = 0;
  TextId RemoteHost = 0;
  TextId ObjectId = 0;
  TextId CounterPath = 0;
  TextId ScriptFile = 0;
  TextId ScriptLanguage = 0;
  std::array<TextId, 6> ScriptArgs{};
  std::vector<config::TargetNotificationEntry> Actions;
};

class WebTargetTable {
 public:
  std::vector<WebTarget> Records;
  std::vector<int32_t> IdMap;  // by target id: row index or -1

  int32_t Count() const { return static_cast<int32_t>(Records.size()); }
  int32_t IdMapSize() const { return static_cast<int32_t>(IdMap.size()); }

  std::string_view Text(TextId id) const { return texts_.Text(id); }
  const TextPool &Texts() const { return texts_; }

  // A row of this table from a store record (its texts interned here).
  WebTarget FromRecord(const config::TargetRecord &record);
  // The store record of a row: the fields a row keeps, every other field 0.
  config::TargetRecord ToRecord(const WebTarget &row) const;
  // A row of `from` as a row of this table.
  WebTarget CopyRow(const WebTargetTable &from, const WebTarget &row);
  // Re-reads the row's record from the store over the fields the row keeps,
  // with config::ReadTargetRecord's rules for missing and short values.
  void RereadRow(int32_t index, const platform::registry::Key *key);

  // As config::LoadTargetTable: the stored lists' targets, each record read
  // once and kept as a row. Without a Current key the table is empty.
  void Load();
  // As config::ReloadTargetTable: rows of ids the id map holds are kept,
  // the others read. Gives up without change when the Current key or the
  // aquirer list cannot be read.
  void Reload();

 private:
  void build(const platform::registry::Key *key, const std::vector<config::ListedTarget> &listed, int32_t highestId,
             const WebTargetTable *previous);
  void compactTexts();

  TextPool texts_;
};

// As config::TargetIdToIndex.
bool TargetIdToIndex(const WebTargetTable &table, int32_t targetId, int32_t &index);

// The row's host, for the device rules (console/elements/device_rules.h).
inline std::string_view TargetHost(const WebTargetTable &table, const WebTarget &row) { return table.Text(row.Host); }

}  // namespace ktservice
