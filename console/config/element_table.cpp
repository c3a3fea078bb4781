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

int32_t ElementTable::AddElement(uint8_t kind, ElementRect rect, const NewElementTexts &texts, int32_t shape,
                                 const ElementDefaults &defaults) {
  const int32_t index = AllocElementSlot();
  ElementSlot &slot = slots_[static_cast<size_t>(index)];
  slot.Type = kind;
  slot.Rect = rect;
  slot.Workspace = defaults.Workspace;
  ReplaceElementString(texts.IP, slot.IP);
  ReplaceElementString(texts.Mask, slot.Mask);
  ReplaceElementString(texts.FQDN, slot.FQDN);
  ReplaceElementString(texts.DetailText, slot.DetailText);
  ReplaceElementString(texts.HeadText, slot.HeadText);
  ReplaceElementString(texts.Picture, slot.Picture);
  switch (kind) {
    case kElementLine:
      slot.Color = defaults.LineColor;
      slot.SubType = (rect.Bottom - rect.Top < rect.Right - rect.Left) ? 1 : 0;
      break;
    case kElementDevice:
      slot.Color = defaults.HostBorderColor;
      slot.FillColor = defaults.HostFillColor;
      slot.SubType = static_cast<uint8_t>(shape * 4);
      ReplaceElementString(texts.Community, slot.HeadText);
      break;
    case kElementCloud:
      slot.Color = defaults.CloudColor;
      slot.FillColor = defaults.CloudFillColor;
      break;
    case kElementText:
      slot.FontName = defaults.TextFont;
      slot.FillColor = defaults.TextFillColor;
      slot.Color = defaults.TextColor;
      slot.SubType = static_cast<uint8_t>((defaults.TextHasBorder ? 4 : 0) | (defaults.TextAlignment & 3));
      break;
    default:
      break;
  }
  CommitElement(index, 0);
  if (ElementAdded) ElementAdded(index);
  return index;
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
