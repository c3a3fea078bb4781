#include "console/config/workspace_export.h"

#include "platform/registry_edits.h"

#include <map>

#include "console/config/aquirer_lists.h"
#include "console/config/byte_io.h"
#include "console/config/config_keys.h"
#include "console/config/layout_codec.h"
#include "console/config/target_table.h"

namespace config {

namespace reg = platform::registry;

namespace {

constexpr size_t kPathMax = 259;

bool Fail(std::string &failure, const char *text) {
  failure = text;
  return false;
}

bool ParseBody(ByteCursor &in, LayoutVersion v, std::string_view home, ExportContents &out,
               std::string &failure) {
  int32_t counts[5] = {-1, -1, -1, -1, 0};
  const int n = v == LayoutVersion::V30 ? 5 : 4;
  for (int i = 0; i < n; ++i) {
    if (!in.i32(counts[i])) return Fail(failure, "Import Failure, Could not complete dimension load");
  }
  const int32_t T = counts[0], G = counts[1], E = counts[2], F = counts[4];

  const uint8_t *rec = in.view(WorkspaceRecordSize(v));
  if (rec == nullptr) return Fail(failure, "Import Failure, Could not complete Workspace load");
  ConvertWorkspaceRecord(rec, v, out.Workspace);
  out.Workspace.BackgroundPicture.clear();
  if (v != LayoutVersion::V1) {
    in.str(out.Workspace.BackgroundPicture);
    if (!InsertHomePath(out.Workspace.BackgroundPicture, home, kPathMax)) {
      return Fail(failure, "Import Failure, Could not complete Workspace load");
    }
  }

  for (int32_t i = 0; i < F; ++i) {
    NotificGraphicEntry e;
    if (!GetFrontEndAction(in, v, e)) return Fail(failure, "Load Failure, Could not complete Action Load");
    out.FrontEndActions.push_back(std::move(e));
  }

  for (int32_t i = 0; i < T; ++i) {
    ExportTarget t;
    if (!in.i32(t.SourceIndex)) return Fail(failure, "Import Failure, Could not complete Target load");
    const uint8_t *r = in.view(TargetRecordSize(v));
    if (r == nullptr) return Fail(failure, "Import Failure, Could not complete Target load");
    if (v == LayoutVersion::V30) {
      int32_t ignored = 0;
      DeserializeTargetRecord(r, t.Record, ignored);
      t.Record.AlarmCondition = 0;
      int32_t count = 0;
      if (!in.i32(count) || count < 0 || static_cast<uint64_t>(count) * 8 > in.remaining()) {
        return Fail(failure, "Import Failure, Could not complete Target Actions Load");
      }
      const uint8_t *list = in.view(static_cast<size_t>(count) * 8);
      t.Record.Actions = DeserializeActionList(list, static_cast<size_t>(count) * 8);
    } else {
      if (v == LayoutVersion::V1) {
        ConvertTargetRecordV1(r, t.Record);
      } else {
        ConvertTargetRecordV2(r, t.Record);
      }
      t.Record.Actions.clear();
    }
    std::string script(TextOf(t.Record.ScriptFile));
    if (!InsertHomePath(script, home, kPathMax)) {
      return Fail(failure, "Import Failure, Could not complete Target load");
    }
    SetText(t.Record.ScriptFile, script);
    out.Targets.push_back(std::move(t));
  }

  for (int32_t i = 0; i < G; ++i) {
    const uint8_t *g = in.view(kGraphRecordSize);
    if (g == nullptr) return Fail(failure, "Import Failure, Could not complete Graph load");
    GraphRecord graph;
    DeserializeGraphRecord(g, graph);
    out.Graphs.push_back(graph);
  }

  for (int32_t i = 0; i < E; ++i) {
    ElementStoreRecord e;
    if (!GetElement(in, v, e)) return Fail(failure, "Import Failure, Could not complete Element load");
    out.Elements.push_back(std::move(e));
  }
  return true;
}

}  // namespace

ParseResult ParseExportImage(const uint8_t *data, size_t size, std::string_view home, ExportContents &out,
                             std::string &failure) {
  out = ExportContents{};
  LayoutVersion v;
  size_t header = 0;
  if (!DetectLayoutVersion(data, size, v, header, out.Major, out.Minor)) {
    failure = "Import Failure, Could not complete dimension load";
    return ParseResult::Failed;
  }
  if (v == LayoutVersion::Unknown) return ParseResult::UnknownVersion;
  ByteCursor in(data + header, size - header);
  return ParseBody(in, v, home, out, failure) ? ParseResult::Ok : ParseResult::Failed;
}

int ExportWorkspace(const std::string &path, int32_t number, const WorkspaceStoreRecord &record,
                    const ConsoleModel &model, LayoutSession &session) {
  const std::string home = SessionHomePath(session);
  std::vector<const TargetRecord *> targets;
  for (const TargetRecord &t : model.Targets.Records) {
    if (t.Workspace == number) targets.push_back(&t);
  }
  std::vector<const GraphRecord *> graphs;
  for (const GraphRecord &g : model.Graphs.Slots) {
    if (g.GraphID != -1 && g.Workspace == number) graphs.push_back(&g);
  }
  std::vector<ElementStoreRecord> elements;
  for (int32_t i = 0; i < model.Elements.SlotCount(); ++i) {
    const ElementSlot *s = model.Elements.Slot(i);
    if (s != nullptr && !s->IsFree() && s->Workspace == number) elements.push_back(PackElementSlot(*s));
  }
  std::vector<const NotificGraphicEntry *> actions;
  for (const NotificGraphicEntry &e : model.NotificGraphics.Entries) {
    for (const TargetRecord *t : targets) {
      if (TargetHasAction(model.Targets, e.Id, 0, t->TargetId)) {
        actions.push_back(&e);
        break;
      }
    }
  }

  ByteSink out;
  std::vector<LayoutSection> sections;
  auto mark = [&](const char *failure) { sections.push_back({out.bytes().size(), failure}); };
  PutLayoutHeader(out);
  mark("Save Failure, Could not write the file's version");
  out.i32(static_cast<int32_t>(targets.size()));
  out.i32(static_cast<int32_t>(graphs.size()));
  out.i32(static_cast<int32_t>(elements.size()));
  out.i32(-1);
  out.i32(static_cast<int32_t>(actions.size()));
  mark("Export Failure, Could not complete dimension save");
  out.raw(SerializeWorkspaceRecord(record));
  mark("Export Failure, Could not complete Workspace save");
  std::string picture = record.BackgroundPicture;
  ReplaceHomePathPrefix(picture, home);
  out.str(picture);
  mark("Export Failure, Could not complete BackgroundPicture save");
  for (const NotificGraphicEntry *e : actions) {
    PutFrontEndAction(out, *e);
    mark("Save Failure, Could not complete Action Save");
  }
  for (const TargetRecord *t : targets) {
    TargetRecord copy = *t;
    std::string script(TextOf(copy.ScriptFile));
    ReplaceHomePathPrefix(script, home);
    SetText(copy.ScriptFile, script);
    out.i32(static_cast<int32_t>(t - model.Targets.Records.data()));
    out.raw(SerializeTargetRecord(copy));
    mark("Export Failure, Could not complete Target save");
    std::vector<TargetNotificationEntry> links;
    for (const TargetNotificationEntry &a : t->Actions) {
      if (a.Kind == 0) links.push_back(a);
    }
    out.i32(static_cast<int32_t>(links.size()));
    const auto bytes = SerializeActionList(links);
    out.raw(bytes.data(), bytes.size());
    mark("Export Failure, Could not complete Target Actions Save");
  }
  for (const GraphRecord *g : graphs) {
    out.raw(SerializeGraphRecord(*g));
    mark("Export Failure, Could not complete Graph save");
  }
  for (const ElementStoreRecord &e : elements) {
    PutElement(out, e);
    mark("Export Failure, Could not complete Element save");
  }
  int error = 0;
  const std::string failure =
      WriteFileSafely(path, out.bytes(), sections, "Export Failure, Could not complete create file", &error);
  if (failure.empty()) return 0;
  if (session.Ui.ShowError) session.Ui.ShowError(DescribeSaveFailure(path, failure, error));
  return 1;
}

int ImportWorkspace(const std::string &path, int32_t number, WorkspaceStoreRecord &record, ConsoleModel &model,
                    LayoutSession &session) {
  const LayoutUi &ui = session.Ui;
  auto progress = [&](int p) {
    if (ui.SetProgress) ui.SetProgress(p);
    if (ui.RepaintStatus) ui.RepaintStatus();
  };
  auto status = [&](std::string_view text) {
    if (ui.SetStatus) ui.SetStatus(text);
  };
  auto fail = [&](std::string_view text) {
    if (ui.ShowError && !text.empty()) ui.ShowError(text);
    return 1;
  };

  progress(1);
  std::vector<uint8_t> data;
  if (!ReadWholeFile(path, data)) return fail("Import Failure, Could not complete file open");
  ExportContents c;
  std::string failure;
  const ParseResult r = ParseExportImage(data.data(), data.size(), SessionHomePath(session), c, failure);
  if (r == ParseResult::UnknownVersion) return 0;
  if (r == ParseResult::Failed) return fail(failure);
  const bool old = !(c.Major == 3 && c.Minor == 0);

  const int32_t T = static_cast<int32_t>(c.Targets.size());
  std::vector<int32_t> aquirerIds;
  if (AllocateThreadIds(T, aquirerIds) != T) return fail("Import Failure, Could not complete Target load");

  // The import is stored in one registry transaction; the console's tables
  // change with it and go back to these copies when it fails, so a failed
  // import leaves tables and store as they were.
  reg::Transaction tx(reg::Hive::User);
  const GraphTable graphsBefore = model.Graphs;
  const TargetTable targetsBefore = model.Targets;
  const NotificGraphicTable actionsBefore = model.NotificGraphics;
  std::vector<int32_t> elementSlots;
  auto undo = [&](std::string_view text) {
    tx.rollback();
    model.Graphs = graphsBefore;
    model.Targets = targetsBefore;
    model.NotificGraphics = actionsBefore;
    for (int32_t slot : elementSlots) model.Elements.FreeElementSlot(slot);
    return fail(text);
  };
  record = c.Workspace;
  WriteWorkspaceRecord(number, record, 0);

  // Front-end actions: new ids, drawn on the new workspace.
  std::map<int32_t, int32_t> actionIds;
  for (NotificGraphicEntry e : c.FrontEndActions) {
    const int32_t oldId = e.Id;
    e.Id = AllocateNotificGraphicId(model.NotificGraphics);
    e.Workspace = number;
    actionIds.emplace(oldId, e.Id);
    AddNotificGraphicId(e.Id);
    WriteNotificGraphic(e.Id, e);
    model.NotificGraphics.Entries.push_back(std::move(e));
  }

  status("Importing.... (Importing Graphs)");
  progress(2);
  std::vector<int32_t> graphIds;
  std::map<int32_t, int32_t> graphMap;
  // A damaged "GraphIDs" gives no slots: the graphs cannot be placed.
  if (AllocateGraphSlots(model.Graphs, static_cast<int32_t>(c.Graphs.size()), graphIds) < 0) {
    return undo("Import Failure, Could not complete Graph load");
  }
  for (size_t g = 0; g < c.Graphs.size() && g < graphIds.size(); ++g) {
    GraphRecord graph = c.Graphs[g];
    graph.FrameWindow = 0;
    graph.PlotWindow = 0;
    graphMap.emplace(graph.GraphID, graphIds[g]);
    graph.GraphID = graphIds[g];
    graph.Workspace = number;
    model.Graphs.Slots[static_cast<size_t>(graphIds[g])] = graph;
    WriteGraphRecord(graph, graph.GraphID);
    AddGraphId(graph.GraphID);
    ++model.Graphs.InUse;
  }

  std::vector<int32_t> targetIds;
  AllocateTargetIds(model.Targets, T, targetIds);
  size_t nextTarget = 0, nextAquirer = 0;
  std::vector<int32_t> usedAquirers;
  std::map<int32_t, std::pair<int32_t, int32_t>> primaries;  // old aquirer -> new target, new aquirer
  reg::Key key;
  OpenCurrentKeyForWrite(key);
  auto store = [&](TargetRecord t, int32_t targetId, int32_t aquirerId) {
    t.Workspace = number;
    t.AquirerId = aquirerId;
    const auto g = graphMap.find(t.GraphId);
    t.GraphId = (t.Role == 1 || g == graphMap.end()) ? -1 : g->second;
    for (TargetNotificationEntry &a : t.Actions) {
      const auto it = actionIds.find(a.ActionId);
      if (a.Kind == 0 && it != actionIds.end()) a.ActionId = it->second;
    }
    WriteTargetRecord(targetId, t, &key);
    AddTargetToThread(aquirerId, targetId, &key);
  };
  status("Importing.... (Importing Primary Targets)");
  progress(3);
  for (const ExportTarget &t : c.Targets) {
    if (t.Record.MasterId != -1) continue;
    const int32_t id = targetIds[nextTarget++];
    const int32_t aq = aquirerIds[nextAquirer++];
    usedAquirers.push_back(aq);
    primaries.emplace(t.Record.AquirerId, std::make_pair(id, aq));
    store(t.Record, id, aq);
  }
  status("Importing.... (Importing Secondary Targets)");
  progress(4);
  for (const ExportTarget &t : c.Targets) {
    if (t.Record.MasterId == -1) continue;
    TargetRecord rec = t.Record;
    const int32_t id = targetIds[nextTarget++];
    int32_t aq;
    const auto p = primaries.find(rec.AquirerId);
    if (p != primaries.end()) {
      rec.MasterId = p->second.first;
      aq = p->second.second;
    } else {
      rec.MasterId = -1;
      aq = aquirerIds[nextAquirer++];
      usedAquirers.push_back(aq);
    }
    store(rec, id, aq);
  }
  ReloadTargetTable(model.Targets);

  status("Importing.... (Importing Elements)");
  progress(5);
  for (ElementStoreRecord e : c.Elements) {
    if (e.Type == kElementFree) continue;
    const int32_t slot = model.Elements.AllocElementSlot();
    e.Workspace = number;
    UnpackElementRecord(e, *model.Elements.Slot(slot));
    WriteElementRecord(slot, e, &key);
    elementSlots.push_back(slot);
  }
  key.close();
  if (tx.valid() && tx.commit() != reg::Status::Success) {
    // The store refused the import (a full disk): inside a person's edit
    // that edit says why when it is refused; alone, the store's words.
    if (reg::EditScope::Open()) {
      undo("");
      return 1;
    }
    return undo("Import Failure: the store " + reg::hiveFile(reg::Hive::User) + " cannot be written (" +
                reg::lastFailure() + "). Nothing of the workspace was imported.");
  }
  // Committed: the new elements join the table (a device gets its run-time
  // state only now).
  for (int32_t slot : elementSlots) model.Elements.CommitElement(slot, 0);
  if (old && ui.StartAquirer) {
    for (int32_t aq : usedAquirers) ui.StartAquirer(aq);
  }
  return 0;
}

}  // namespace config
