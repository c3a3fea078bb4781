#include "console/config/target_record.h"

#include <cstring>
#include <random>

#include "console/config/byte_io.h"
#include "console/config/config_keys.h"
#include "console/config/target_table.h"
#include "console/config/item_records.h"
#include "console/config/store_services.h"

namespace config {

namespace reg = platform::registry;

bool TargetRecord::operator==(const TargetRecord &other) const {
  return SerializeTargetRecord(*this) == SerializeTargetRecord(other) && Actions == other.Actions &&
         AlarmCondition == other.AlarmCondition;
}

std::array<uint8_t, kTargetRecordSize> SerializeTargetRecord(const TargetRecord &r) {
  std::array<uint8_t, kTargetRecordSize> bytes{};
  RecordBytes w(bytes.data());
  w.i32(kTargetOffMasterId, r.MasterId);
  w.i32(kTargetOffTargetId, r.TargetId);
  w.i32(kTargetOffWorkspace, r.Workspace);
  w.u8(kTargetOffValueKind, r.ValueKind);
  w.u8(kTargetOffConsolidation, r.Consolidation);
  w.u8(kTargetOffSourceType, r.SourceType);
  w.u8(kTargetOffRole, r.Role);
  w.u8(kTargetOffGraphType, r.GraphType);
  w.i32(kTargetOffTimeout, r.Timeout);
  w.i32(kTargetOffRefreshRate, r.RefreshRate);
  w.f64(kTargetOffMultiplier, r.Multiplier);
  w.f64(kTargetOffOffset, r.Offset);
  w.i32(kTargetOffValueMask, r.ValueMask);
  w.raw(kTargetOffHost, r.Host.data(), r.Host.size());
  w.raw(kTargetOffRemoteHost, r.RemoteHost.data(), r.RemoteHost.size());
  w.raw(kTargetOffCommunity, r.Community.data(), r.Community.size());
  w.raw(kTargetOffObjectId, r.ObjectId.data(), r.ObjectId.size());
  w.raw(kTargetOffMaxValue, &r.MaxValue, sizeof(SampleValueStruct));
  w.raw(kTargetOffScriptFile, r.ScriptFile.data(), r.ScriptFile.size());
  w.raw(kTargetOffScriptLanguage, r.ScriptLanguage.data(), r.ScriptLanguage.size());
  for (size_t i = 0; i < r.ScriptArgs.size(); ++i) {
    w.raw(kTargetOffScriptArgs + 255 * i, r.ScriptArgs[i].data(), 255);
  }
  w.i32(kTargetOffScriptOutput, r.ScriptOutput);
  w.raw(kTargetOffCounterPath, r.CounterPath.data(), r.CounterPath.size());
  w.i32(kTargetOffHistorySize, r.HistorySize);
  w.raw(kTargetOffWarningValue, &r.WarningValue, sizeof(SampleValueStruct));
  w.raw(kTargetOffCriticalValue, &r.CriticalValue, sizeof(SampleValueStruct));
  w.u8(kTargetOffAlarmOperator, static_cast<uint8_t>(r.AlarmOperator));
  w.u8(kTargetOffHostTest, r.HostTest);
  w.i32(kTargetOffAquirerId, r.AquirerId);
  w.i32(kTargetOffGraphId, r.GraphId);
  w.u32(kTargetOffLineColor, r.LineColor);
  w.u8(kTargetOffMarkType, r.MarkType);
  w.raw(kTargetOffTitle, r.Title.data(), r.Title.size());
  w.u32(kTargetOffActionListRef, 0);
  w.i32(kTargetOffActionCount, static_cast<int32_t>(r.Actions.size()));
  w.i32(kTargetOffAlarmCondition, r.AlarmCondition);
  return bytes;
}

void DeserializeTargetRecord(const uint8_t *bytes, TargetRecord &r, int32_t &actionCount) {
  RecordView rd(bytes);
  r.MasterId = rd.i32(kTargetOffMasterId);
  r.TargetId = rd.i32(kTargetOffTargetId);
  r.Workspace = rd.i32(kTargetOffWorkspace);
  r.ValueKind = rd.u8(kTargetOffValueKind);
  r.Consolidation = rd.u8(kTargetOffConsolidation);
  r.SourceType = rd.u8(kTargetOffSourceType);
  r.Role = rd.u8(kTargetOffRole);
  r.GraphType = rd.u8(kTargetOffGraphType);
  r.Timeout = rd.i32(kTargetOffTimeout);
  r.RefreshRate = rd.i32(kTargetOffRefreshRate);
  r.Multiplier = rd.f64(kTargetOffMultiplier);
  r.Offset = rd.f64(kTargetOffOffset);
  r.ValueMask = rd.i32(kTargetOffValueMask);
  r.Host.assignStored(bytes + kTargetOffHost);
  r.RemoteHost.assignStored(bytes + kTargetOffRemoteHost);
  r.Community.assignStored(bytes + kTargetOffCommunity);
  rd.text(kTargetOffObjectId, r.ObjectId);
  rd.raw(kTargetOffMaxValue, &r.MaxValue, sizeof(SampleValueStruct));
  r.ScriptFile.assignStored(bytes + kTargetOffScriptFile);
  r.ScriptLanguage.assignStored(bytes + kTargetOffScriptLanguage);
  for (size_t i = 0; i < r.ScriptArgs.size(); ++i) r.ScriptArgs[i].assignStored(bytes + kTargetOffScriptArgs + 255 * i);
  r.ScriptOutput = rd.i32(kTargetOffScriptOutput);
  r.CounterPath.assignStored(bytes + kTargetOffCounterPath);
  r.HistorySize = rd.i32(kTargetOffHistorySize);
  rd.raw(kTargetOffWarningValue, &r.WarningValue, sizeof(SampleValueStruct));
  rd.raw(kTargetOffCriticalValue, &r.CriticalValue, sizeof(SampleValueStruct));
  r.AlarmOperator = static_cast<char>(rd.u8(kTargetOffAlarmOperator));
  r.HostTest = rd.u8(kTargetOffHostTest);
  r.AquirerId = rd.i32(kTargetOffAquirerId);
  r.GraphId = rd.i32(kTargetOffGraphId);
  r.LineColor = rd.u32(kTargetOffLineColor);
  r.MarkType = rd.u8(kTargetOffMarkType);
  rd.text(kTargetOffTitle, r.Title);
  actionCount = rd.i32(kTargetOffActionCount);
  r.AlarmCondition = rd.i32(kTargetOffAlarmCondition);
}

std::vector<uint8_t> SerializeActionList(const std::vector<TargetNotificationEntry> &actions) {
  std::vector<uint8_t> bytes(actions.size() * kTargetNotificationEntrySize, 0);
  for (size_t i = 0; i < actions.size(); ++i) {
    RecordBytes w(bytes.data() + i * kTargetNotificationEntrySize);
    w.i32(0, actions[i].ActionId);
    w.u8(4, actions[i].Kind);
    w.u8(5, actions[i].Enabled);
  }
  return bytes;
}

std::vector<TargetNotificationEntry> DeserializeActionList(const uint8_t *bytes, size_t size) {
  std::vector<TargetNotificationEntry> out(size / kTargetNotificationEntrySize);
  for (size_t i = 0; i < out.size(); ++i) {
    RecordView rd(bytes + i * kTargetNotificationEntrySize);
    out[i].ActionId = rd.i32(0);
    out[i].Kind = rd.u8(4);
    out[i].Enabled = rd.u8(5);
  }
  return out;
}

void KeepFieldsOfSource(TargetRecord &r) {
  const uint8_t type = r.SourceType;
  if (type > kSourceScriptRemote) return;
  const bool script = type == kSourceScript || type == kSourceScriptRemote;
  if (type != kSourceScriptRemote) r.RemoteHost.fill(0);
  if (type != kSourceSnmp) {
    r.Community.fill(0);
    r.ObjectId.fill(0);
  }
  if (!script) {
    r.ScriptFile.fill(0);
    r.ScriptLanguage.fill(0);
    for (auto &arg : r.ScriptArgs) arg.fill(0);
    r.ScriptOutput = 0;
  }
  // The wizards format the counter path from its three parts for every
  // target: one of another kind has the form of no counter.
  if (type != kSourcePerfMon) SetText(r.CounterPath, "\\()\\");
}

reg::Status WriteTargetRecord(int32_t targetId, TargetRecord &record, const reg::Key *key) {
  record.TargetId = targetId;
  reg::Status result = reg::Status::Success;
  {
    KeyScope scope(key, ConfigKeyPaths::Current, true);
    if (!scope.valid()) {
      result = scope.status();
    } else {
      const auto bytes = SerializeTargetRecord(record);
      result = scope.key().writeBinary(ValueName("Target", targetId), bytes.data(),
                                       static_cast<uint32_t>(bytes.size()));
      const auto list = SerializeActionList(record.Actions);
      const reg::Status s = scope.key().writeBinary(ValueName("Target", targetId, "Notifications"),
                                                    list.data(), static_cast<uint32_t>(list.size()));
      if (result == reg::Status::Success) result = s;
    }
  }
  if (AquirerSignals *signals = storeServices().Signals) {
    ItemDirtyChange change;
    change.TargetId = targetId;
    change.Change = 0;
    signals->SignalItemDirty(change);
  }
  return result;
}

uint64_t NewTargetStamp() {
  static std::random_device device;
  for (;;) {
    const uint64_t stamp = (static_cast<uint64_t>(device()) << 32) | device();
    if (stamp != 0 && stamp != ~uint64_t{0}) return stamp;
  }
}

uint64_t ReadTargetStamp(int32_t targetId, const reg::Key *key) {
  KeyScope scope(key, ConfigKeyPaths::Current, false);
  if (!scope.valid()) return 0;
  uint8_t bytes[8] = {};
  uint32_t size = sizeof bytes;
  if (scope.key().queryValue(ValueName("Target", targetId, "Stamp"), nullptr, bytes, &size) != reg::Status::Success ||
      size != sizeof bytes)
    return 0;
  uint64_t stamp = 0;
  for (int i = 7; i >= 0; --i) stamp = (stamp << 8) | bytes[i];
  return stamp;
}

reg::Status WriteTargetStamp(int32_t targetId, uint64_t stamp, const reg::Key *key) {
  KeyScope scope(key, ConfigKeyPaths::Current, true);
  if (!scope.valid()) return scope.status();
  const std::string name = ValueName("Target", targetId, "Stamp");
  if (stamp == 0) {
    const reg::Status s = scope.key().deleteValue(name);
    return s == reg::Status::NotFound ? reg::Status::Success : s;
  }
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(stamp >> (8 * i));
  return scope.key().writeBinary(name, bytes, sizeof bytes);
}

void DeleteTargetValues(int32_t targetId, const reg::Key *key) {
  KeyScope scope(key, ConfigKeyPaths::Current, false);
  if (!scope.valid()) return;
  for (std::string_view field : {"", "Notifications", "Stamp"})
    (void)scope.key().deleteValue(ValueName("Target", targetId, field));
  for (int32_t k = 0; k < 3; ++k) (void)scope.key().deleteValue(ValueName2("Target", targetId, "UpTime", k));
  // Its summary folder goes with it, unless an undo step keeps it for the
  // target's return.
  if (key == nullptr) DropHistoryOfGoneTarget(targetId);
}

int ReadTargetRecord(int32_t targetId, TargetRecord &record, const reg::Key *key) {
  KeyScope scope(key, ConfigKeyPaths::Current, false);
  if (!scope.valid()) return 0;
  // A stored value shorter than the record overwrites only its first bytes,
  // as a read into the caller's record would.
  auto bytes = SerializeTargetRecord(record);
  uint32_t size = static_cast<uint32_t>(bytes.size());
  if (scope.key().queryValue(ValueName("Target", targetId), nullptr, bytes.data(), &size) ==
      reg::Status::Success) {
    int32_t count = 0;
    DeserializeTargetRecord(bytes.data(), record, count);
    record.Actions.clear();
    if (count > 0 && static_cast<uint64_t>(count) * kTargetNotificationEntrySize <= UINT32_MAX) {
      const uint32_t want = static_cast<uint32_t>(count) * kTargetNotificationEntrySize;
      std::vector<uint8_t> list;
      // Anything but exactly count x 8 bytes would leave entries that were
      // never stored: the list is dropped instead.
      if (scope.key().readBinary(ValueName("Target", targetId, "Notifications"), list, want) ==
              reg::Status::Success &&
          list.size() == want) {
        record.Actions = DeserializeActionList(list.data(), list.size());
      }
    }
  }
  record.AlarmCondition = 0;
  return 0;
}

void ClearTargetActions(TargetRecord &record) { record.Actions.clear(); }

void AppendTargetAction(TargetRecord &record, int32_t actionId, uint8_t kind, uint8_t enabled) {
  record.Actions.push_back(TargetNotificationEntry{actionId, kind, enabled});
}

bool RemoveTargetActionAt(TargetRecord &record, int32_t position) {
  if (position < 0 || static_cast<size_t>(position) >= record.Actions.size()) return false;
  record.Actions.erase(record.Actions.begin() + position);
  return true;
}

int32_t FindTargetAction(const TargetRecord &record, uint8_t kind, int32_t actionId) {
  for (size_t i = 0; i < record.Actions.size(); ++i) {
    if (record.Actions[i].Kind == kind && record.Actions[i].ActionId == actionId) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

}  // namespace config
