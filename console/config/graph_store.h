// Graphs and elements in the store: the 344-byte graph record and its
// "Graph%i..." values, the graph table's sizing and id list, the 60-byte
// element store record and its "Element%i..." values, and the saving and
// loading of all graphs and elements with the dense renumbering of elements.
//
// Everything runs on the console's user-interface thread. Readers take the
// defaults of missing values and report nothing; writers report nothing but
// their registry result.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/config/console_model.h"
#include "platform/registry.h"

namespace config {

inline constexpr size_t kGraphRecordSize = 344;
inline constexpr size_t kElementStoreRecordSize = 60;

// The 344 stored bytes of a graph slot (window fields as held, reserved 0)
// and back (the Name gets a NUL in its last byte).
std::array<uint8_t, kGraphRecordSize> SerializeGraphRecord(const GraphRecord &graph);
void DeserializeGraphRecord(const uint8_t *bytes, GraphRecord &graph);

// Reads the graph values of `graphId` into `slot`; missing values leave the
// fields as they were, a missing "Graph%iWorkspace" reads as 0. Nothing when
// the Current key cannot be opened.
void ReadGraphRecord(GraphRecord &slot, int32_t graphId, const platform::registry::Key *key = nullptr);
// Writes every graph value of `graph` under `graphId`.
platform::registry::Status WriteGraphRecord(const GraphRecord &graph, int32_t graphId,
                                            const platform::registry::Key *key = nullptr);
void WriteGraphRect(const platform::registry::Key &key, int32_t graphId, int32_t left, int32_t top,
                    int32_t right, int32_t bottom);
// "GraphIDs"/"NumberGraphs" editing (the rules of id_list.h).
bool AddGraphId(int32_t graphId, const platform::registry::Key *key = nullptr);
bool RemoveGraphId(int32_t graphId);

// Frees the table and sizes it for the listed ids: count + 50 slots, or
// largest id + 1 when that is more; every slot free. 0, or 1 with an empty
// table when it cannot be sized (a listed id above kMaxGraphId, or no
// memory).
int SizeGraphTable(GraphTable &table, const std::vector<int32_t> &ids);

// One element as the element writer and the files take it.
struct ElementStoreRecord {
  int32_t Workspace = 0;
  uint8_t Type = kElementFree;
  uint8_t SubType = 0;
  std::string HeadText, FQDN, IP, Mask, DetailText;
  ElementRect Rect;
  uint32_t Color = 0;
  uint32_t FillColor = 0;
  std::string FontName, Picture;
  bool operator==(const ElementStoreRecord &) const = default;
};

// The 60 stored bytes (text references 0, reserved 0) and back (texts are
// not touched: they travel beside the record).
std::array<uint8_t, kElementStoreRecordSize> SerializeElementStoreRecord(const ElementStoreRecord &record);
void DeserializeElementStoreRecord(const uint8_t *bytes, ElementStoreRecord &record);

// The record of a slot, and a slot filled from a record (the slot's texts
// are replaced).
ElementStoreRecord PackElementSlot(const ElementSlot &slot);
void UnpackElementRecord(const ElementStoreRecord &record, ElementSlot &slot);

// Reads element `number` into the table's slot `slotIndex`: 1 when
// "Element%iType" is missing, 2 when it is 255 (nothing else read and the
// slot stays free), else 0 with every value read by its default.
int ReadElementRecord(const platform::registry::Key &key, int32_t number, ElementTable &table,
                      int32_t slotIndex);
// Writes the element values of `record` under `number` (an empty text
// deletes its value); "Element%iZOrder" is not written.
platform::registry::Status WriteElementRecord(int32_t number, const ElementStoreRecord &record,
                                              const platform::registry::Key *key = nullptr);
void WriteElementRect(const platform::registry::Key &key, int32_t number, const ElementRect &rect);
// Writes the slot under the element number equal to its index.
void SaveElementByIndex(const ElementTable &table, int32_t slotIndex);
// Writes (or deletes) "Element%iDetailText" of the slot.
void WriteElementDetailText(const ElementTable &table, int32_t slotIndex,
                            const platform::registry::Key *key = nullptr);
// Connects the table's store hook to SaveElementByIndex.
void InstallElementStoreHooks(ElementTable &table);

// Writes every used graph under its id with the list "GraphIDs", and every
// element densely renumbered from 0 (with its ZOrder); the stored sequence
// then ends after the last element.
void SaveGraphsAndElements(ConsoleModel &model);

// Loads the front-end actions, then the graph table, then the element table
// (which is emptied first), renumbering the stored elements densely in slot
// order. `renumbered` (when given) tells whether an element took a slot
// other than its stored number.
void LoadGraphsAndElements(ConsoleModel &model, bool *renumbered = nullptr);

}  // namespace config
