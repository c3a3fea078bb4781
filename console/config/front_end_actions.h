// The console's operations on targets' action lists and on the front-end
// action table: adding, removing, enabling and finding a target's action
// entries; creating, configuring and deleting front-end actions (Lines,
// Sound); removing an action from every target after a confirmation; and
// moving or scaling the points of a workspace's Lines actions.
//
// The record-level list edits (AppendTargetAction, RemoveTargetActionAt,
// FindTargetAction) live with the record (target_record.h), TargetHasAction
// with the table (target_table.h); the stored form of an action with the
// action store (action_store.h).
//
// A front-end action keeps the id it was allocated for its whole life: the
// id names its stored values ("NotificGraph%i...") and the targets' entries,
// while its index in the table changes whenever an earlier action is deleted.
//
// Everything runs on the console's user-interface thread. Stored changes are
// announced through the store services (item dirty, aquirer reload, the
// view's target notice); a service left unset is skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/config/console_model.h"

namespace config {

// Action entry kinds.
inline constexpr uint8_t kActionFrontEnd = 0;
inline constexpr uint8_t kActionBackEnd = 1;

// Front-end action types.
inline constexpr int32_t kFrontEndNew = -1;
inline constexpr int32_t kFrontEndLines = 0;
inline constexpr int32_t kFrontEndHostCircle = 1;
inline constexpr int32_t kFrontEndSound = 2;
inline constexpr int32_t kFrontEndText = 3;

// --- target action lists ---------------------------------------------------
// AppendTargetAction on the target's record: 0, or 1 for an unknown id.
int AddActionToTarget(TargetTable &table, int32_t targetId, int32_t actionId, uint8_t kind, uint8_t enabled);
// Removes the entry at `position` of the target's list: 0, or 1 for an
// unknown id (a position outside the list changes nothing).
int RemoveTargetActionAt(int32_t position, TargetTable &table, int32_t targetId);
// Sets the enabled byte of every entry.
void SetTargetActionsEnabled(TargetRecord &record, uint8_t enabled);
// The number of entries whose enabled byte equals `enabled`.
int32_t CountTargetActions(const TargetRecord &record, uint8_t enabled);
// Whether any target of the workspace (by number) has a front-end entry with
// this id, enabled or not.
bool IsActionUsedOnWorkspace(const ConsoleModel &model, int32_t actionId, int32_t workspaceNumber);
// Whether any target of workspace entry `workspaceIndex` has a front-end
// entry whose action exists and is of type Lines.
bool WorkspaceUsesLineActions(const ConsoleModel &model, int32_t workspaceIndex);
// Kind 1: the back-end action's name; kind 0: the front-end action's name,
// with its type in `type`. "" and type -1 when not found.
std::string GetActionName(const ConsoleModel &model, int32_t actionId, uint8_t kind, int32_t &type);

// --- the front-end action table --------------------------------------------
// Appends a new action: the lowest free id, name "New <id>", type -1, no
// data, workspace the shown one. The id is listed and the action written.
// Its index.
int32_t AddFrontEndAction(ConsoleModel &model);
// Unlists the id and removes the action from the table (the later actions
// move down). An id not in the table is only unlisted.
void DeleteFrontEndAction(ConsoleModel &model, int32_t actionId);

// Answers the question before an action is removed from `targetCount`
// targets: true goes ahead.
using ConfirmActionRemoval = std::function<bool(int32_t targetCount)>;
// Removes the entries of the action (kind 0 when `frontEnd` is non-zero,
// else kind 1) from every target's list, after `confirm` when any target has
// one; the action itself stays. Each changed target is saved and announced
// and the view told (MsgTargetsDeleted); every aquirer running a target that
// lost a back-end entry gets one reload request. 0 done (also when no
// target used it), 1 cancelled.
int DeleteFrontEndActionEverywhere(ConsoleModel &model, int32_t actionId, int frontEnd,
                                   const ConfirmActionRemoval &confirm);

// The question DeleteFrontEndActionEverywhere's console caller asks, with
// its do-not-ask setting (an OK/Cancel box, Cancel the default).
inline constexpr const char *kMsgBoxNotifWarning = "MsgBoxNotifWarning";
std::string ActionRemovalQuestion(int32_t targetCount);

// The four state colours of a Lines action.
struct LinesColors {
  uint32_t Ok = kNoColor, Critical = kNoColor, Warning = kNoColor, Unknown = kNoColor;
};
// Creates (index -1) or replaces the action at `index` as a Lines action
// with a copy of the name and points, the colours and the shown workspace,
// and writes it under its id, which it keeps. The index (the action's id is
// Entries[index].Id), or -1 for an index outside the table.
int32_t SetLinesAction(ConsoleModel &model, int32_t index, std::string_view name,
                       const std::vector<PickedPoint> &points, const LinesColors &colors);
// Creates a Sound action on the shown workspace; a sound of "" or "{none}"
// is none. Its index.
int32_t AddSoundAction(ConsoleModel &model, std::string_view name, std::string_view okSound,
                       std::string_view criticalSound, std::string_view warningSound,
                       std::string_view unknownSound);
// The id of the first Sound action that has its sounds, -1 when none.
int32_t FindSoundAction(const NotificGraphicTable &table);

// Moves or scales every point of the workspace's Lines actions and writes
// each such action:
//   mode 1: (x + a, y + b)          mode 2: (c x, d y)
//   mode 3: (c (a + x), d (b + y))  mode 4: (a + c x + 0.5, b + d y + 0.5)
// each truncated towards zero (held within int32). Mode 0 and other modes
// do nothing; other action types are left alone.
void TransformWorkspaceActions(NotificGraphicTable &table, int32_t mode, int32_t workspaceNumber, float a,
                               float b, double c, double d);

}  // namespace config
