// Workspace elements in memory: the element slot with its kinds and owned
// blocks, the console's element table and its slot operations, and the
// canvas's process-wide insert-mode records.
//
// An element is named by its slot index; -1 means none. A slot of type 255 is
// free and has every other field zero or empty. Texts are owned by the slot;
// an empty text stands for "none". Only devices own a DeviceRuntime (made
// when the element is committed) and maybe a TrackerBinding. The canvas
// objects and windows around the elements are not part of this library.
//
// The table is used on the console's user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/sample_value.h"

namespace config {

enum ElementType : uint8_t {
  kElementLine = 1,
  kElementDevice = 2,
  kElementCloud = 3,
  kElementText = 4,
  kElementFree = 255,
};

// Per-device state of its attached alarm targets, kept up to date by the
// device-state refresh (the lists' sizes are the counts).
struct DeviceRuntime {
  std::vector<int32_t> TargetIds;    // alarm targets whose host is the device's FQDN or IP
  std::vector<int32_t> CriticalIds;  // of those, now Critical
  std::vector<int32_t> WarningIds;   // now Warning
  std::vector<int32_t> UnknownIds;   // now Unknown
  uint8_t Flash = 0;
  uint8_t AlarmActive = 0;
};

// A device that follows a tracker target's coordinate samples.
struct TrackerBinding {
  int32_t TrackerTargetId = -1;
  int32_t SequenceId = -1;  // cached; -1 until resolved
  SampleValueStruct LastPosition = NoValueSample();

  static SampleValueStruct NoValueSample() {
    SampleValueStruct s{};
    s.SetKind(kSampleKindNoValue);
    return s;
  }
};

struct ElementRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const ElementRect &) const = default;
};

struct ElementSlot {
  std::unique_ptr<DeviceRuntime> Runtime;  // devices only
  std::unique_ptr<TrackerBinding> Tracker;  // devices only
  uint8_t Type = kElementFree;
  uint8_t SubType = 0;
  ElementRect Rect;
  uint32_t Color = 0;
  uint32_t FillColor = 0;
  int32_t Workspace = 0;
  std::string HeadText;  // a device keeps its SNMP community here
  std::string FQDN;
  std::string IP;
  std::string Mask;
  std::string DetailText;
  std::string FontName;
  std::string Picture;
  int32_t ZOrder = 0;

  bool IsFree() const { return Type == kElementFree; }
};

// ReplaceElementString: the field takes a copy of the text; null or empty
// text leaves it empty ("none").
void ReplaceElementString(const char *text, std::string &field);

// The defaults of the shown workspace's canvas that a new element takes.
struct ElementDefaults {
  int32_t Workspace = 0;  // the shown workspace's number
  uint32_t LineColor = 0;
  uint32_t HostBorderColor = 0;
  uint32_t HostFillColor = 0;
  uint32_t CloudColor = 0;
  uint32_t CloudFillColor = 0;
  std::string TextFont;
  uint32_t TextColor = 0;
  uint32_t TextFillColor = 0;
  bool TextHasBorder = false;
  int32_t TextAlignment = 0;  // low two bits: 0 centred, 1 left, 2 right
};

// The texts of a new element (null or empty: none).
struct NewElementTexts {
  const char *IP = nullptr;
  const char *Mask = nullptr;
  const char *FQDN = nullptr;
  const char *Community = nullptr;  // a device's head text
  const char *HeadText = nullptr;
  const char *DetailText = nullptr;
  const char *Picture = nullptr;
};

class ElementTable {
 public:
  // Hooks for the work other parts of the console do when an element is
  // committed: building a device's runtime block from the target table (an
  // empty block when unset), and storing the element's values (store flag 1;
  // the item-dirty announcement follows through the store services).
  std::function<void(int32_t index, ElementSlot &slot)> BuildDeviceRuntime;
  std::function<void(int32_t index)> SaveElementByIndex;
  // Tells the side bar of a new element (message 6098, wParam -1, lParam the
  // index); the hook checks that the side bar exists.
  std::function<void(int32_t index)> ElementAdded;

  ElementTable() { ResetElementTable(); }

  // One free slot; slot count 1, used bound 0. Result 0.
  int ResetElementTable();
  // One more free slot. Result 0.
  int AppendElementSlot();
  // The lowest free slot; when none, a new one (the old slot count). The used
  // bound is not changed.
  int32_t AllocElementSlot();
  // Raises the used bound to index + 1; gives a device without one its
  // runtime block; with `store` 1 stores the element and announces it.
  // Ignores an index outside the table. Result 0.
  int CommitElement(int32_t index, int store);
  // Frees the slot's texts and blocks and marks it free. Ignores an index
  // outside the table. Result 0.
  int FreeElementSlot(int32_t index);
  // Frees every slot below the used bound and the array itself (no slots,
  // bound 0). Result 0.
  int FreeElementTable();

  // Creates an element of `kind` (line, device, cloud or text) on the shown
  // workspace with the canvas's defaults for that kind, commits it without
  // storing it (the caller saves it) and tells the side bar. A device's
  // shape goes to SubType bits 2-4 and its community becomes its head text;
  // a line is horizontal (SubType 1) when wider than tall. The new index.
  int32_t AddElement(uint8_t kind, ElementRect rect, const NewElementTexts &texts, int32_t shape,
                     const ElementDefaults &defaults);

  // The slot at `index`, or null outside the table.
  ElementSlot *Slot(int32_t index);
  const ElementSlot *Slot(int32_t index) const;
  int32_t SlotCount() const { return static_cast<int32_t>(slots_.size()); }
  // One past the highest index ever committed; never falls on deletion.
  int32_t UsedBound() const { return usedBound_; }

 private:
  std::vector<ElementSlot> slots_;
  int32_t usedBound_ = 0;
};

// What the next left click on a canvas creates or picks.
enum class InsertKind : int32_t {
  None = -1,
  Graph = 0,
  Line = 1,
  Device = 2,
  Cloud = 3,
  Text = 4,
  PickPoint = 64,
  PickRect = 65,
  MapReference = 128,
};

struct PickedPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const PickedPoint &) const = default;
};

// Points picked with InsertKind::PickPoint, in picking order.
struct PickedPointList {
  std::vector<PickedPoint> Points;
  int32_t Owner = -1;  // workspace number the points belong to; -1 none
  int32_t Count() const { return static_cast<int32_t>(Points.size()); }
};

// The canvas's process-wide insert mode and picks.
struct InsertModeState {
  bool Active = false;
  InsertKind Kind = InsertKind::None;
  PickedPointList Picked;
  ElementRect PickedRect;
  int32_t MapReferenceNumber = 1;  // 1 or 2
};

}  // namespace config
