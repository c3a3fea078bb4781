#include "console/config/graph_store.h"

#include "platform/registry_edits.h"

#include <algorithm>
#include <new>

#include "console/config/action_store.h"
#include "console/config/byte_io.h"
#include "console/config/config_keys.h"
#include "console/config/id_list.h"
#include "console/config/item_records.h"
#include "console/config/record_writes.h"
#include "console/config/store_values.h"

namespace config {

namespace reg = platform::registry;

namespace {

std::string G(int32_t id, std::string_view field) { return ValueName("Graph", id, field); }
std::string E(int32_t n, std::string_view field) { return ValueName("Element", n, field); }

reg::Status writeGraphRect(const reg::Key &k, int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  FirstFailure f;
  f << k.writeDword(G(id, "RectLeft"), static_cast<uint32_t>(left));
  f << k.writeDword(G(id, "RectTop"), static_cast<uint32_t>(top));
  f << k.writeDword(G(id, "RectRight"), static_cast<uint32_t>(right));
  f << k.writeDword(G(id, "RectBottom"), static_cast<uint32_t>(bottom));
  return f.status;
}

reg::Status writeElementRect(const reg::Key &k, int32_t n, const ElementRect &r) {
  FirstFailure f;
  f << k.writeDword(E(n, "RectLeft"), static_cast<uint32_t>(r.Left));
  f << k.writeDword(E(n, "RectTop"), static_cast<uint32_t>(r.Top));
  f << k.writeDword(E(n, "RectRight"), static_cast<uint32_t>(r.Right));
  f << k.writeDword(E(n, "RectBottom"), static_cast<uint32_t>(r.Bottom));
  return f.status;
}

}  // namespace

std::array<uint8_t, kGraphRecordSize> SerializeGraphRecord(const GraphRecord &g) {
  std::array<uint8_t, kGraphRecordSize> bytes{};
  RecordBytes w(bytes.data());
  w.u32(0, g.FrameWindow);
  w.u32(4, g.PlotWindow);
  w.i32(8, g.GraphID);
  w.i32(12, g.Workspace);
  w.f32(16, g.XScale);
  w.f32(20, g.YScale);
  w.raw(24, &g.YMax, 16);
  w.raw(40, &g.YMin, 16);
  w.u8(56, g.YMaxAuto);
  w.u8(57, g.YMinAuto);
  w.u8(58, g.ShowTitle);
  w.raw(59, g.Name.data(), g.Name.size());
  w.i32(316, g.Rect.Left);
  w.i32(320, g.Rect.Top);
  w.i32(324, g.Rect.Right);
  w.i32(328, g.Rect.Bottom);
  w.u32(332, g.WinBackColor);
  w.u32(336, g.BackColor);
  w.u8(340, g.Scales);
  w.u8(341, g.Mode);
  return bytes;
}

void DeserializeGraphRecord(const uint8_t *bytes, GraphRecord &g) {
  RecordView r(bytes);
  g.FrameWindow = r.u32(0);
  g.PlotWindow = r.u32(4);
  g.GraphID = r.i32(8);
  g.Workspace = r.i32(12);
  g.XScale = r.f32(16);
  g.YScale = r.f32(20);
  r.raw(24, &g.YMax, 16);
  r.raw(40, &g.YMin, 16);
  g.YMaxAuto = r.u8(56);
  g.YMinAuto = r.u8(57);
  g.ShowTitle = r.u8(58);
  r.text(59, g.Name);
  g.Rect = {r.i32(316), r.i32(320), r.i32(324), r.i32(328)};
  g.WinBackColor = r.u32(332);
  g.BackColor = r.u32(336);
  g.Scales = r.u8(340);
  g.Mode = r.u8(341);
}

void ReadGraphRecord(GraphRecord &g, int32_t id, const reg::Key *given) {
  KeyScope scope(given, ConfigKeyPaths::Current, false);
  if (!scope.valid()) return;
  const reg::Key &k = scope.key();
  g.GraphID = ReadI32Value(k, G(id, "GraphID"), g.GraphID);
  std::string name;
  if (ReadTextValue(k, G(id, "Name"), name, 255)) SetText(g.Name, name);
  ReadRawValue(k, G(id, "XScale"), &g.XScale, 4);
  ReadRawValue(k, G(id, "YScale"), &g.YScale, 4);
  ReadRawValue(k, G(id, "YMax"), &g.YMax, 16);
  ReadRawValue(k, G(id, "YMin"), &g.YMin, 16);
  g.YMaxAuto = ReadU8Value(k, G(id, "YMaxAuto"), g.YMaxAuto);
  g.YMinAuto = ReadU8Value(k, G(id, "YMinAuto"), g.YMinAuto);
  g.ShowTitle = ReadU8Value(k, G(id, "ShowTitle"), g.ShowTitle);
  g.Rect.Left = ReadI32Value(k, G(id, "RectLeft"), g.Rect.Left);
  g.Rect.Top = ReadI32Value(k, G(id, "RectTop"), g.Rect.Top);
  g.Rect.Right = ReadI32Value(k, G(id, "RectRight"), g.Rect.Right);
  g.Rect.Bottom = ReadI32Value(k, G(id, "RectBottom"), g.Rect.Bottom);
  g.Workspace = ReadI32Value(k, G(id, "Workspace"), 0);
  g.WinBackColor = ReadU32Value(k, G(id, "WinBackColor"), g.WinBackColor);
  g.BackColor = ReadU32Value(k, G(id, "BackColor"), g.BackColor);
  g.Scales = ReadU8Value(k, G(id, "Scales"), g.Scales);
  g.Mode = ReadU8Value(k, G(id, "Mode"), g.Mode);
}

reg::Status WriteGraphRecord(const GraphRecord &g, int32_t id, const reg::Key *given) {
  KeyScope scope(given, ConfigKeyPaths::Current, true);
  if (!scope.valid()) return scope.status();
  const reg::Key &k = scope.key();
  FirstFailure f;
  f << k.writeDword(G(id, "GraphID"), static_cast<uint32_t>(g.GraphID));
  f << k.writeString(G(id, "Name"), TextOf(g.Name));
  f << k.writeBinary(G(id, "XScale"), &g.XScale, 4);
  f << k.writeBinary(G(id, "YScale"), &g.YScale, 4);
  f << k.writeBinary(G(id, "YMax"), &g.YMax, 16);
  f << k.writeBinary(G(id, "YMin"), &g.YMin, 16);
  f << WriteU8Value(k, G(id, "YMaxAuto"), g.YMaxAuto);
  f << WriteU8Value(k, G(id, "YMinAuto"), g.YMinAuto);
  f << WriteU8Value(k, G(id, "ShowTitle"), g.ShowTitle);
  f << writeGraphRect(k, id, g.Rect.Left, g.Rect.Top, g.Rect.Right, g.Rect.Bottom);
  f << k.writeDword(G(id, "Workspace"), static_cast<uint32_t>(g.Workspace));
  f << k.writeDword(G(id, "WinBackColor"), g.WinBackColor);
  f << k.writeDword(G(id, "BackColor"), g.BackColor);
  f << WriteU8Value(k, G(id, "Scales"), g.Scales);
  f << WriteU8Value(k, G(id, "Mode"), g.Mode);
  return f.status;
}

void WriteGraphRect(const reg::Key &k, int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  writeGraphRect(k, id, left, top, right, bottom);
}

bool AddGraphId(int32_t graphId, const reg::Key *given) {
  KeyScope scope(given, ConfigKeyPaths::Current, true);
  if (!scope.valid()) return false;
  const IdListEdit e = AddIdToList(scope.key(), "NumberGraphs", "GraphIDs", graphId);
  return e == IdListEdit::Changed || e == IdListEdit::Unchanged;
}

bool RemoveGraphId(int32_t graphId) {
  KeyScope scope(nullptr, ConfigKeyPaths::Current, true);
  if (!scope.valid()) return false;
  const IdListEdit e = RemoveIdFromList(scope.key(), "NumberGraphs", "GraphIDs", graphId);
  return e == IdListEdit::Changed || e == IdListEdit::Unchanged;
}

void DeleteGraphValues(int32_t graphId, const reg::Key *given) {
  KeyScope scope(given, ConfigKeyPaths::Current, false);
  if (!scope.valid()) return;
  for (std::string_view field :
       {"GraphID", "Name", "XScale", "YScale", "YMax", "YMin", "YMaxAuto", "YMinAuto", "ShowTitle", "RectLeft",
        "RectTop", "RectRight", "RectBottom", "Workspace", "WinBackColor", "BackColor", "Scales", "Mode"})
    (void)scope.key().deleteValue(G(graphId, field));
}

int SizeGraphTable(GraphTable &table, const std::vector<int32_t> &ids) {
  table.Slots.clear();
  table.Slots.shrink_to_fit();
  table.InUse = 0;
  int32_t largest = 0;
  for (int32_t id : ids) largest = id > largest ? id : largest;
  if (largest > kMaxGraphId || ids.size() > static_cast<size_t>(kMaxGraphId) + 1) return 1;
  const int32_t count = static_cast<int32_t>(ids.size());
  const int32_t slots = largest < count + 50 ? count + 50 : largest + 1;
  try {
    table.Slots.assign(static_cast<size_t>(slots), GraphRecord{});
  } catch (const std::bad_alloc &) {
    return 1;
  }
  return 0;
}

std::array<uint8_t, kElementStoreRecordSize> SerializeElementStoreRecord(const ElementStoreRecord &e) {
  std::array<uint8_t, kElementStoreRecordSize> bytes{};
  RecordBytes w(bytes.data());
  w.i32(0, e.Workspace);
  w.u8(4, e.Type);
  w.u8(5, e.SubType);
  w.i32(28, e.Rect.Left);
  w.i32(32, e.Rect.Top);
  w.i32(36, e.Rect.Right);
  w.i32(40, e.Rect.Bottom);
  w.u32(44, e.Color);
  w.u32(48, e.FillColor);
  return bytes;
}

void DeserializeElementStoreRecord(const uint8_t *bytes, ElementStoreRecord &e) {
  RecordView r(bytes);
  e.Workspace = r.i32(0);
  e.Type = r.u8(4);
  e.SubType = r.u8(5);
  e.Rect = {r.i32(28), r.i32(32), r.i32(36), r.i32(40)};
  e.Color = r.u32(44);
  e.FillColor = r.u32(48);
}

ElementStoreRecord PackElementSlot(const ElementSlot &s) {
  ElementStoreRecord e;
  e.Workspace = s.Workspace;
  e.Type = s.Type;
  e.SubType = s.SubType;
  e.HeadText = s.HeadText;
  e.FQDN = s.FQDN;
  e.IP = s.IP;
  e.Mask = s.Mask;
  e.DetailText = s.DetailText;
  e.Rect = s.Rect;
  e.Color = s.Color;
  e.FillColor = s.FillColor;
  e.FontName = s.FontName;
  e.Picture = s.Picture;
  return e;
}

void UnpackElementRecord(const ElementStoreRecord &e, ElementSlot &s) {
  s.Workspace = e.Workspace;
  s.Type = e.Type;
  s.SubType = e.SubType;
  s.HeadText = e.HeadText;
  s.FQDN = e.FQDN;
  s.IP = e.IP;
  s.Mask = e.Mask;
  s.DetailText = e.DetailText;
  s.Rect = e.Rect;
  s.Color = e.Color;
  s.FillColor = e.FillColor;
  s.FontName = e.FontName;
  s.Picture = e.Picture;
}

int ReadElementRecord(const reg::Key &k, int32_t n, ElementTable &table, int32_t slotIndex) {
  ElementSlot *s = table.Slot(slotIndex);
  if (s == nullptr) return 1;
  uint8_t type = 0;
  if (!ReadRawValue(k, E(n, "Type"), &type, 1)) return 1;
  if (type == kElementFree) return 2;
  s->Type = type;
  s->SubType = ReadU8Value(k, E(n, "SubType"), s->SubType);
  s->ZOrder = ReadI32Value(k, E(n, "ZOrder"), 0);
  auto text = [&](std::string_view field, std::string &out) {
    out.clear();
    ReadAnyText(k, E(n, field), out);
  };
  text("FontName", s->FontName);
  if (s->FontName.empty()) s->FontName = "Courier New";
  text("HeadText", s->HeadText);
  text("FQDN", s->FQDN);
  text("IP", s->IP);
  text("Mask", s->Mask);
  text("DetailText", s->DetailText);
  text("Picture", s->Picture);
  s->Color = ReadU32Value(k, E(n, "Color"), 0);
  s->FillColor = ReadU32Value(k, E(n, "FillColor"), 0xFFFFFF);
  s->Rect.Left = ReadI32Value(k, E(n, "RectLeft"), 0);
  s->Rect.Top = ReadI32Value(k, E(n, "RectTop"), 0);
  s->Rect.Right = ReadI32Value(k, E(n, "RectRight"), 0);
  s->Rect.Bottom = ReadI32Value(k, E(n, "RectBottom"), 0);
  s->Workspace = ReadI32Value(k, E(n, "Workspace"), 0);
  return 0;
}

void WriteElementRect(const reg::Key &k, int32_t n, const ElementRect &r) { writeElementRect(k, n, r); }

reg::Status WriteElementRecord(int32_t n, const ElementStoreRecord &e, const reg::Key *given) {
  KeyScope scope(given, ConfigKeyPaths::Current, true);
  if (!scope.valid()) return scope.status();
  const reg::Key &k = scope.key();
  FirstFailure f;
  f << WriteU8Value(k, E(n, "Type"), e.Type);
  f << WriteU8Value(k, E(n, "SubType"), e.SubType);
  f << WriteTextOrDeleteChecked(k, E(n, "HeadText"), e.HeadText);
  f << WriteTextOrDeleteChecked(k, E(n, "FQDN"), e.FQDN);
  f << WriteTextOrDeleteChecked(k, E(n, "IP"), e.IP);
  f << WriteTextOrDeleteChecked(k, E(n, "Mask"), e.Mask);
  f << WriteTextOrDeleteChecked(k, E(n, "DetailText"), e.DetailText);
  f << k.writeDword(E(n, "Color"), e.Color);
  f << k.writeDword(E(n, "FillColor"), e.FillColor);
  f << WriteTextOrDeleteChecked(k, E(n, "FontName"), e.FontName);
  f << WriteTextOrDeleteChecked(k, E(n, "Picture"), e.Picture);
  f << writeElementRect(k, n, e.Rect);
  f << k.writeDword(E(n, "Workspace"), static_cast<uint32_t>(e.Workspace));
  return f.status;
}

void SaveElementByIndex(const ElementTable &table, int32_t slotIndex) {
  const ElementSlot *s = table.Slot(slotIndex);
  if (s == nullptr) return;
  WriteElementRecord(slotIndex, PackElementSlot(*s));
}

void WriteElementDetailText(const ElementTable &table, int32_t slotIndex, const reg::Key *given) {
  const ElementSlot *s = table.Slot(slotIndex);
  if (s == nullptr) return;
  KeyScope scope(given, ConfigKeyPaths::Current, true);
  if (!scope.valid()) return;
  WriteTextOrDelete(scope.key(), E(slotIndex, "DetailText"), s->DetailText);
}

void InstallElementStoreHooks(ElementTable &table) {
  table.SaveElementByIndex = [&table](int32_t index) { SaveElementByIndex(table, index); };
}

void SaveGraphsAndElements(ConsoleModel &model) {
  KeyScope scope(nullptr, ConfigKeyPaths::Current, true);
  if (!scope.valid()) return;
  const reg::Key &k = scope.key();
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < model.Graphs.SlotCount(); ++i) {
    const GraphRecord &g = model.Graphs.Slots[static_cast<size_t>(i)];
    if (g.GraphID == -1) continue;
    ids.push_back(i);
    WriteGraphRecord(g, i, &k);
  }
  WriteIdList(k, "NumberGraphs", "GraphIDs", ids);

  int32_t n = 0;
  const ElementTable &t = model.Elements;
  for (int32_t i = 0; i < t.UsedBound(); ++i) {
    const ElementSlot *s = t.Slot(i);
    if (s == nullptr || s->IsFree()) continue;
    WriteU8Value(k, E(n, "Type"), s->Type);
    WriteU8Value(k, E(n, "SubType"), s->SubType);
    WriteBinary4(k, E(n, "ZOrder"), static_cast<uint32_t>(s->ZOrder));
    WriteTextOrDelete(k, E(n, "FontName"), s->FontName);
    WriteTextOrDelete(k, E(n, "HeadText"), s->HeadText);
    WriteTextOrDelete(k, E(n, "FQDN"), s->FQDN);
    WriteTextOrDelete(k, E(n, "IP"), s->IP);
    WriteTextOrDelete(k, E(n, "Mask"), s->Mask);
    WriteTextOrDelete(k, E(n, "DetailText"), s->DetailText);
    k.writeDword(E(n, "Color"), s->Color);
    k.writeDword(E(n, "FillColor"), s->FillColor);
    WriteTextOrDelete(k, E(n, "Picture"), s->Picture);
    WriteElementRect(k, n, s->Rect);
    k.writeDword(E(n, "Workspace"), static_cast<uint32_t>(s->Workspace));
    ++n;
  }
  k.deleteValue(E(n, "Type"));
}

void LoadGraphsAndElements(ConsoleModel &model, bool *renumbered) {
  if (renumbered != nullptr) *renumbered = false;
  LoadNotificGraphicList(model.NotificGraphics);

  // A read makes no key: a missing Current holds no graph and no element.
  KeyScope scope(nullptr, ConfigKeyPaths::Current, false);
  std::vector<int32_t> ids;
  bool listed = false;
  if (scope.valid()) listed = ReadIdList(scope.key(), "NumberGraphs", "GraphIDs", ids) == IdListResult::Read;
  if (!listed) ids.clear();
  // An id no slot can hold (negative, or beyond kMaxGraphId) lists no graph.
  std::erase_if(ids, [](int32_t id) { return id < 0 || id > kMaxGraphId; });
  if (SizeGraphTable(model.Graphs, ids) != 0 || !scope.valid()) ids.clear();
  for (int32_t id : ids) ReadGraphRecord(model.Graphs.Slots[static_cast<size_t>(id)], id, &scope.key());
  model.Graphs.InUse = static_cast<int32_t>(ids.size());

  ElementTable &t = model.Elements;
  t.FreeElementTable();
  t.ResetElementTable();
  if (!scope.valid()) return;
  // Elements read into other slots than their stored numbers (a gap in the
  // numbers) are stored again under their slots: a repair kept whole as
  // one setting (platform::registry::KeepSetting).
  reg::KeepSetting("The workspaces' elements, numbered anew", [&] {
    int32_t slot = 0;
    for (int32_t n = 0;; ++n) {
      slot = t.AllocElementSlot();
      const int r = ReadElementRecord(scope.key(), n, t, slot);
      if (r == 1) {
        if (slot != n) scope.key().deleteValue(E(slot, "Type"));
        break;
      }
      if (r == 2) continue;
      t.CommitElement(slot, 0);
      if (slot != n) {
        if (renumbered != nullptr) *renumbered = true;
        SaveElementByIndex(t, slot);
      }
    }
  });
}

}  // namespace config
