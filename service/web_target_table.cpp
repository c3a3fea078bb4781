#include "service/web_target_table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "console/config/config_keys.h"

namespace ktservice {

namespace reg = platform::registry;

namespace {

// Texts are stored in blocks of this size; a longer text gets a block of
// its own.
constexpr size_t kTextBlockSize = 64 * 1024;

// The texts one row holds (WebTarget's TextId fields).
constexpr size_t kRowTexts = 13;

}  // namespace

// --- TextPool ---------------------------------------------------------------------

TextPool::TextPool() { views_.push_back(std::string_view()); }

std::string_view TextPool::store(std::string_view text) {
  if (text.size() > kTextBlockSize) {
    // Kept in a block of its own, before the current one so that the
    // current one goes on filling.
    auto block = std::make_unique<char[]>(text.size());
    std::memcpy(block.get(), text.data(), text.size());
    std::string_view view(block.get(), text.size());
    blocks_.insert(blocks_.end() - (blocks_.empty() ? 0 : 1), std::move(block));
    return view;
  }
  if (blocks_.empty() || blockSize_ - blockUsed_ < text.size()) {
    blocks_.push_back(std::make_unique<char[]>(kTextBlockSize));
    blockSize_ = kTextBlockSize;
    blockUsed_ = 0;
  }
  char *at = blocks_.back().get() + blockUsed_;
  std::memcpy(at, text.data(), text.size());
  blockUsed_ += text.size();
  return std::string_view(at, text.size());
}

TextId TextPool::Intern(std::string_view text) {
  if (text.empty()) return 0;
  if (auto it = ids_.find(text); it != ids_.end()) return it->second;
  const std::string_view kept = store(text);
  const TextId id = static_cast<TextId>(views_.size());
  views_.push_back(kept);
  ids_.emplace(kept, id);
  return id;
}

// --- Rows ----------------------------------------------------------------------------

WebTarget WebTargetTable::FromRecord(const config::TargetRecord &r) {
  WebTarget t;
  t.TargetId = r.TargetId;
  t.MasterId = r.MasterId;
  t.Workspace = r.Workspace;
  t.AquirerId = r.AquirerId;
  t.GraphId = r.GraphId;
  t.RefreshRate = r.RefreshRate;
  t.HistorySize = r.HistorySize;
  t.ScriptOutput = r.ScriptOutput;
  t.LineColor = r.LineColor;
  t.AlarmCondition = r.AlarmCondition;
  t.SourceType = r.SourceType;
  t.Role = r.Role;
  t.GraphType = r.GraphType;
  t.Consolidation = r.Consolidation;
  t.MarkType = r.MarkType;
  t.AlarmOperator = r.AlarmOperator;
  t.Multiplier = r.Multiplier;
  t.Offset = r.Offset;
  t.MaxValue = r.MaxValue;
  t.WarningValue = r.WarningValue;
  t.CriticalValue = r.CriticalValue;
  t.Title = texts_.Intern(config::TextOf(r.Title));
  t.Host = texts_.Intern(config::TextOf(r.Host));
  t.RemoteHost = texts_.Intern(config::TextOf(r.RemoteHost));
  t.ObjectId = texts_.Intern(config::TextOf(r.ObjectId));
  t.CounterPath = texts_.Intern(config::TextOf(r.CounterPath));
  t.ScriptFile = texts_.Intern(config::TextOf(r.ScriptFile));
  t.ScriptLanguage = texts_.Intern(config::TextOf(r.ScriptLanguage));
  for (size_t i = 0; i < t.ScriptArgs.size(); ++i) t.ScriptArgs[i] = texts_.Intern(config::TextOf(r.ScriptArgs[i]));
  t.Actions = r.Actions;
  return t;
}

config::TargetRecord WebTargetTable::ToRecord(const WebTarget &t) const {
  config::TargetRecord r;
  r.TargetId = t.TargetId;
  r.MasterId = t.MasterId;
  r.Workspace = t.Workspace;
  r.AquirerId = t.AquirerId;
  r.GraphId = t.GraphId;
  r.RefreshRate = t.RefreshRate;
  r.HistorySize = t.HistorySize;
  r.ScriptOutput = t.ScriptOutput;
  r.LineColor = t.LineColor;
  r.AlarmCondition = t.AlarmCondition;
  r.SourceType = t.SourceType;
  r.Role = t.Role;
  r.GraphType = t.GraphType;
  r.Consolidation = t.Consolidation;
  r.MarkType = t.MarkType;
  r.AlarmOperator = t.AlarmOperator;
  r.Multiplier = t.Multiplier;
  r.Offset = t.Offset;
  r.MaxValue = t.MaxValue;
  r.WarningValue = t.WarningValue;
  r.CriticalValue = t.CriticalValue;
  config::SetText(r.Title, Text(t.Title));
  config::SetText(r.Host, Text(t.Host));
  config::SetText(r.RemoteHost, Text(t.RemoteHost));
  config::SetText(r.ObjectId, Text(t.ObjectId));
  config::SetText(r.CounterPath, Text(t.CounterPath));
  config::SetText(r.ScriptFile, Text(t.ScriptFile));
  config::SetText(r.ScriptLanguage, Text(t.ScriptLanguage));
  for (size_t i = 0; i < t.ScriptArgs.size(); ++i) config::SetText(r.ScriptArgs[i], Text(t.ScriptArgs[i]));
  r.Actions = t.Actions;
  return r;
}

WebTarget WebTargetTable::CopyRow(const WebTargetTable &from, const WebTarget &row) {
  WebTarget t = row;
  auto move = [&](TextId &id) { id = texts_.Intern(from.Text(id)); };
  move(t.Title);
  move(t.Host);
  move(t.RemoteHost);
  move(t.ObjectId);
  move(t.CounterPath);
  move(t.ScriptFile);
  move(t.ScriptLanguage);
  for (TextId &id : t.ScriptArgs) move(id);
  return t;
}

void WebTargetTable::RereadRow(int32_t index, const reg::Key *key) {
  if (index < 0 || index >= Count()) return;
  WebTarget &row = Records[static_cast<size_t>(index)];
  // Read over the row's own fields, so that a missing or short stored value
  // leaves what it does not cover as it was.
  config::TargetRecord record = ToRecord(row);
  config::ReadTargetRecord(row.TargetId, record, key);
  row = FromRecord(record);
  // Texts an edit replaced stay in the pool: once they outnumber the texts
  // the rows can hold, the pool is built again from the rows.
  if (texts_.Count() > 2 * kRowTexts * Records.size() + 1024) compactTexts();
}

void WebTargetTable::compactTexts() {
  WebTargetTable fresh;
  fresh.Records.reserve(Records.size());
  for (const WebTarget &row : Records) fresh.Records.push_back(fresh.CopyRow(*this, row));
  texts_ = std::move(fresh.texts_);
  Records = std::move(fresh.Records);
}

// --- Loading -------------------------------------------------------------------------

void WebTargetTable::build(const reg::Key *key, const std::vector<config::ListedTarget> &listed, int32_t highestId,
                           const WebTargetTable *previous) {
  // The rows of listed[from, to) into `part`, in order. One record at a
  // time: its 3384 bytes are read, turned into a row and reused for the next
  // target.
  auto buildPart = [&](WebTargetTable &part, size_t from, size_t to) {
    part.Records.reserve(to - from);
    auto record = std::make_unique<config::TargetRecord>();
    for (size_t i = from; i < to; ++i) {
      const config::ListedTarget &l = listed[i];
      WebTarget row;
      int32_t old = -1;
      if (previous != nullptr && TargetIdToIndex(*previous, l.TargetId, old)) {
        row = part.CopyRow(*previous, previous->Records[static_cast<size_t>(old)]);
      } else {
        *record = config::TargetRecord{};
        if (key != nullptr) config::ReadTargetRecord(l.TargetId, *record, key);
        row = part.FromRecord(*record);
      }
      row.AquirerId = l.AquirerId;
      row.TargetId = l.TargetId;
      part.Records.push_back(std::move(row));
    }
  };
  // A large definition is read by several threads, each in its own read of
  // the store (a key may be used from any thread; each thread reads through
  // its own connection), and their rows joined in the listed order: reading
  // a hundred thousand records one after the other holds the service's
  // start for over a second.
  constexpr size_t kRowsPerThread = 8192;
  const size_t threads =
      std::min<size_t>({listed.size() / kRowsPerThread, std::max(1u, std::thread::hardware_concurrency()), 8});
  WebTargetTable fresh;
  if (threads <= 1) {
    buildPart(fresh, 0, listed.size());
  } else {
    std::vector<WebTargetTable> parts(threads);
    std::vector<std::thread> workers;
    const size_t step = (listed.size() + threads - 1) / threads;
    try {
      for (size_t t = 1; t < threads; ++t)
        workers.emplace_back([&, t] {
          const reg::ReadSnapshot read(reg::Hive::User);
          buildPart(parts[t], std::min(listed.size(), t * step), std::min(listed.size(), (t + 1) * step));
          reg::releaseThreadConnections();
        });
    } catch (const std::system_error &) {
      // No thread to spare: this thread reads the parts that have none.
    }
    buildPart(parts[0], 0, std::min(listed.size(), step));
    // wait-ok: the table's own workers at their end, never an aquirer's
    for (std::thread &w : workers) w.join();
    for (size_t t = workers.size() + 1; t < threads; ++t)
      buildPart(parts[t], std::min(listed.size(), t * step), std::min(listed.size(), (t + 1) * step));
    fresh = std::move(parts[0]);
    fresh.Records.reserve(listed.size());
    for (size_t t = 1; t < threads; ++t)
      for (const WebTarget &row : parts[t].Records) fresh.Records.push_back(fresh.CopyRow(parts[t], row));
  }
  fresh.IdMap.assign(static_cast<size_t>(highestId + 1), -1);
  for (int32_t i = 0; i < fresh.Count(); ++i) {
    const int32_t id = fresh.Records[static_cast<size_t>(i)].TargetId;
    if (id >= 0 && id <= highestId) fresh.IdMap[static_cast<size_t>(id)] = i;
  }
  *this = std::move(fresh);
}

void WebTargetTable::Load() {
  // Every target's record in one read of the store, not one each.
  const reg::ReadSnapshot read(reg::Hive::User);
  reg::Key key;
  std::vector<config::ListedTarget> listed;
  int32_t highest = -1;
  if (reg::openKey(reg::Hive::User, config::ConfigKeyPaths::Current, key) == reg::Status::Success) {
    if (!config::ReadListedTargets(key, listed, highest)) listed.clear(), highest = -1;
  }
  build(key.valid() ? &key : nullptr, listed, highest, nullptr);
}

void WebTargetTable::Reload() {
  reg::Key key;
  if (reg::openKey(reg::Hive::User, config::ConfigKeyPaths::Current, key) != reg::Status::Success) return;
  std::vector<config::ListedTarget> listed;
  int32_t highest = -1;
  if (!config::ReadListedTargets(key, listed, highest)) return;
  build(&key, listed, highest, this);
}

bool TargetIdToIndex(const WebTargetTable &table, int32_t targetId, int32_t &index) {
  if (table.IdMap.empty() || targetId < 0 || targetId >= table.IdMapSize()) return false;
  const int32_t i = table.IdMap[static_cast<size_t>(targetId)];
  if (i < 0 || i >= table.Count()) return false;
  index = i;
  return true;
}

}  // namespace ktservice
