#include "console/config/element_table.h"

#include "console/config/store_services.h"

namespace config {

void ReplaceElementString(const char *text, std::string &field) {
  if (text == nullptr) {
    field.clear();
    return;
  }
  field.assign(text);
}

int ElementTable::ResetElementTable() {
  slots_.clear();
  slots_.emplace_back();
  usedBound_ = 0;
  return 0;
}

int ElementTable::AppendElementSlot() {
  slots_.emplace_back();
  return 0;
}

int32_t ElementTable::AllocElementSlot() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].IsFree()) return static_cast<int32_t>(i);
  }
  AppendElementSlot();
  return static_cast<int32_t>(slots_.size() - 1);
}

int ElementTable::CommitElement(int32_t index, int store) {
  ElementSlot *slot = Slot(index);
  if (slot == nullptr) return 0;
  if (usedBound_ < index + 1) usedBound_ = index + 1;
  if (slot->Type == kElementDevice && !slot->Runtime) {
    if (BuildDeviceRuntime) {
      BuildDeviceRuntime(index, *slot);
    }
    if (!slot->Runtime) slot->Runtime = std::make_unique<DeviceRuntime>();
  }
  if (store == 1) {
    if (SaveElementByIndex) SaveElementByIndex(index);
    if (AquirerSignals *signals = storeServices().Signals) {
      ItemDirtyChange change;
      change.ElementIndex = index;
      signals->SignalItemDirty(change);
    }
  }
  return 0;
}

int ElementTable::FreeElementSlot(int32_t index) {
  if (ElementSlot *slot = Slot(index)) *slot = ElementSlot{};
  return 0;
}

int ElementTable::FreeElementTable() {
  for (int32_t i = 0; i < usedBound_; ++i) FreeElementSlot(i);
  slots_.clear();
  usedBound_ = 0;
  return 0;
}

ElementSlot *ElementTable::Slot(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= slots_.size()) return nullptr;
  return &slots_[static_cast<size_t>(index)];
}

const ElementSlot *ElementTable::Slot(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= slots_.size()) return nullptr;
  return &slots_[static_cast<size_t>(index)];
}

}  // namespace config
