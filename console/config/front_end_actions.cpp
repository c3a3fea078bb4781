#include "console/config/front_end_actions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "console/config/action_store.h"
#include "console/config/store_services.h"

namespace config {

namespace {

TargetRecord *recordOf(TargetTable &table, int32_t targetId) {
  int32_t index = -1;
  return TargetIdToIndex(table, targetId, index) ? &table.Records[static_cast<size_t>(index)] : nullptr;
}

bool isMatching(const TargetNotificationEntry &e, int32_t actionId, uint8_t kind) {
  return e.ActionId == actionId && e.Kind == kind;
}

// Truncation towards zero into an int32 (a point pushed past the range stays
// at its end instead of wrapping).
int32_t truncated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

std::string soundOrNone(std::string_view sound) {
  return sound == "{none}" ? std::string() : std::string(sound);
}

}  // namespace

int AddActionToTarget(TargetTable &table, int32_t targetId, int32_t actionId, uint8_t kind, uint8_t enabled) {
  TargetRecord *r = recordOf(table, targetId);
  if (r == nullptr) return 1;
  AppendTargetAction(*r, actionId, kind, enabled);
  return 0;
}

int RemoveTargetActionAt(int32_t position, TargetTable &table, int32_t targetId) {
  TargetRecord *r = recordOf(table, targetId);
  if (r == nullptr) return 1;
  RemoveTargetActionAt(*r, position);
  return 0;
}

void SetTargetActionsEnabled(TargetRecord &record, uint8_t enabled) {
  for (TargetNotificationEntry &e : record.Actions) e.Enabled = enabled;
}

int32_t CountTargetActions(const TargetRecord &record, uint8_t enabled) {
  return static_cast<int32_t>(std::count_if(record.Actions.begin(), record.Actions.end(),
                                            [&](const TargetNotificationEntry &e) { return e.Enabled == enabled; }));
}

bool IsActionUsedOnWorkspace(const ConsoleModel &model, int32_t actionId, int32_t workspaceNumber) {
  for (const TargetRecord &r : model.Targets.Records) {
    if (r.Workspace == workspaceNumber && FindTargetAction(r, kActionFrontEnd, actionId) >= 0) return true;
  }
  return false;
}

bool WorkspaceUsesLineActions(const ConsoleModel &model, int32_t workspaceIndex) {
  if (workspaceIndex < 0 || workspaceIndex >= model.Workspaces.Count()) return false;
  const int32_t number = model.Workspaces.Entries[static_cast<size_t>(workspaceIndex)].Number;
  for (const TargetRecord &r : model.Targets.Records) {
    if (r.Workspace != number) continue;
    for (const TargetNotificationEntry &e : r.Actions) {
      if (e.Kind != kActionFrontEnd) continue;
      const int32_t i = FindNotificGraphicIndex(model.NotificGraphics, e.ActionId);
      if (i >= 0 && model.NotificGraphics.Entries[static_cast<size_t>(i)].Type == kFrontEndLines) return true;
    }
  }
  return false;
}

std::string GetActionName(const ConsoleModel &model, int32_t actionId, uint8_t kind, int32_t &type) {
  type = -1;
  if (kind == kActionBackEnd) {
    for (size_t i = 0; i < model.Notifications.Ids.size() && i < model.Notifications.Names.size(); ++i) {
      if (model.Notifications.Ids[i] == actionId) return model.Notifications.Names[i];
    }
    return "";
  }
  const int32_t i = FindNotificGraphicIndex(model.NotificGraphics, actionId);
  if (i < 0) return "";
  const NotificGraphicEntry &e = model.NotificGraphics.Entries[static_cast<size_t>(i)];
  type = e.Type;
  return e.Name;
}

int32_t AddFrontEndAction(ConsoleModel &model) {
  NotificGraphicEntry e;
  e.Id = AllocateNotificGraphicId(model.NotificGraphics);
  e.Name = "New " + std::to_string(e.Id);
  e.Type = kFrontEndNew;
  e.Workspace = model.Workspaces.ShownNumber;
  AddNotificGraphicId(e.Id);
  WriteNotificGraphic(e.Id, e);
  model.NotificGraphics.Entries.push_back(std::move(e));
  return model.NotificGraphics.Count() - 1;
}

void DeleteFrontEndAction(ConsoleModel &model, int32_t actionId) {
  RemoveNotificGraphicId(actionId);
  const int32_t i = FindNotificGraphicIndex(model.NotificGraphics, actionId);
  if (i < 0) return;
  model.NotificGraphics.Entries.erase(model.NotificGraphics.Entries.begin() + i);
}

std::string ActionRemovalQuestion(int32_t targetCount) {
  return "You are about to <font color=#ff0000>delete</font> a Action that is used in <font color=#ff0000>" +
         std::to_string(targetCount) + "</font> Targets.<br>These Targets will have this Action removed.";
}

int DeleteFrontEndActionEverywhere(ConsoleModel &model, int32_t actionId, int frontEnd,
                                   const ConfirmActionRemoval &confirm) {
  const uint8_t kind = frontEnd != 0 ? kActionFrontEnd : kActionBackEnd;
  int32_t count = 0;
  for (const TargetRecord &r : model.Targets.Records) {
    count += static_cast<int32_t>(std::count_if(r.Actions.begin(), r.Actions.end(), [&](const auto &e) {
      return isMatching(e, actionId, kind);
    }));
  }
  if (count == 0) return 0;
  if (confirm && !confirm(count)) return 1;

  std::vector<int32_t> aquirers;
  const StoreServices &services = storeServices();
  for (size_t i = 0; i < model.Targets.Records.size(); ++i) {
    TargetRecord &r = model.Targets.Records[i];
    const size_t before = r.Actions.size();
    std::erase_if(r.Actions, [&](const TargetNotificationEntry &e) { return isMatching(e, actionId, kind); });
    if (r.Actions.size() == before) continue;
    const int32_t targetId = r.TargetId;
    const int32_t aquirerId = r.AquirerId;
    // Saving announces the target (item dirty).
    SaveTargetById(model.Targets, targetId);
    if (services.View != nullptr) services.View->PostTargetsDeleted(targetId);
    // Back-end actions run in the aquirer app, which reads them with its targets.
    if (kind == kActionBackEnd && std::find(aquirers.begin(), aquirers.end(), aquirerId) == aquirers.end()) {
      aquirers.push_back(aquirerId);
    }
  }
  if (services.Signals != nullptr) {
    for (int32_t a : aquirers) services.Signals->SignalThreadReload(a);
  }
  return 0;
}

int32_t SetLinesAction(ConsoleModel &model, int32_t index, std::string_view name,
                       const std::vector<PickedPoint> &points, const LinesColors &colors) {
  if (index == -1) {
    index = AddFrontEndAction(model);
  } else if (index < 0 || index >= model.NotificGraphics.Count()) {
    return -1;
  }
  NotificGraphicEntry &e = model.NotificGraphics.Entries[static_cast<size_t>(index)];
  // The entry keeps its id: other actions' stored values and the targets'
  // entries are named by ids, which an index stops matching after a delete.
  e.Name = std::string(name);
  LinesAction lines;
  lines.Points = points;
  lines.WarningColor = colors.Warning;
  lines.CriticalColor = colors.Critical;
  lines.UnknownColor = colors.Unknown;
  lines.OkColor = colors.Ok;
  e.Data = std::move(lines);
  e.Type = kFrontEndLines;
  e.Workspace = model.Workspaces.ShownNumber;
  WriteNotificGraphic(e.Id, e);
  return index;
}

int32_t AddSoundAction(ConsoleModel &model, std::string_view name, std::string_view okSound,
                       std::string_view criticalSound, std::string_view warningSound,
                       std::string_view unknownSound) {
  const int32_t index = AddFrontEndAction(model);
  NotificGraphicEntry &e = model.NotificGraphics.Entries[static_cast<size_t>(index)];
  e.Name = std::string(name);
  e.Type = kFrontEndSound;
  e.Workspace = model.Workspaces.ShownNumber;
  SoundAction s;
  s.OkSnd = soundOrNone(okSound);
  s.CriticalSnd = soundOrNone(criticalSound);
  s.WarningSnd = soundOrNone(warningSound);
  s.UnknownSnd = soundOrNone(unknownSound);
  e.Data = std::move(s);
  WriteNotificGraphic(e.Id, e);
  return index;
}

int32_t FindSoundAction(const NotificGraphicTable &table) {
  for (const NotificGraphicEntry &e : table.Entries) {
    if (e.Type == kFrontEndSound && std::holds_alternative<SoundAction>(e.Data)) return e.Id;
  }
  return -1;
}

void TransformWorkspaceActions(NotificGraphicTable &table, int32_t mode, int32_t workspaceNumber, float a, float b,
                               double c, double d) {
  if (mode < 1 || mode > 4) return;
  for (NotificGraphicEntry &e : table.Entries) {
    auto *lines = std::get_if<LinesAction>(&e.Data);
    if (e.Type != kFrontEndLines || e.Workspace != workspaceNumber || lines == nullptr) continue;
    for (PickedPoint &p : lines->Points) {
      const double x = p.X, y = p.Y;
      switch (mode) {
        case 1:
          p.X = truncated(x + a);
          p.Y = truncated(y + b);
          break;
        case 2:
          p.X = truncated(c * x);
          p.Y = truncated(d * y);
          break;
        case 3:
          p.X = truncated(c * (double(a) + x));
          p.Y = truncated(d * (double(b) + y));
          break;
        case 4:
          p.X = truncated(double(a) + c * x + 0.5);
          p.Y = truncated(double(b) + d * y + 0.5);
          break;
      }
    }
    WriteNotificGraphic(e.Id, e);
  }
}

}  // namespace config
