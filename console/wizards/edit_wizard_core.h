// The type change wizard's state and finish, without widgets: the state the
// wizard's pages and the cell browse sheets share (kept between runs), the
// wizard's source numbering and its translation to the target record's
// source type, the split of a performance counter path, and the finish that
// rewrites a target under a new id with its new source and moves it to a new
// or an existing aquirer. GUI thread only (the console's tables).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/config/target_table.h"
#include "console/grids/script_selection.h"

namespace console {

// The wizard's source numbering: 0 SNMP, 1 PerfMon, 2 Script,
// 3 Script-Remote, 4 Module-Remote (which the wizard cannot finish).
enum EditWizardSourceIndex : int32_t {
  kEditSnmp = 0,
  kEditPerfMon = 1,
  kEditScript = 2,
  kEditScriptRemote = 3,
  kEditModuleRemote = 4,
};
// The target record's source type for an index (0 and 1 swap); -1 for 4
// and anything unknown (the record keeps its type).
int32_t EditWizardSourceType(int32_t index);
// The index of a type cell's text ("SNMP", "PerfMon", "Script",
// "Script-Remote", "Module-Remote"); -1 for any other text.
int32_t EditWizardIndexOfText(std::string_view text);

// The shared state. Texts are copied in cut to their field (a fixed field
// of the target record one character shorter: host, remote host, community
// and object identifier 254, script file 259, language 19).
struct EditWizardState {
  int32_t TargetId = -1;
  std::string Community;
  int32_t NewSourceIndex = 0;
  std::string Host;
  std::string RemoteHost;
  std::string PerfObject, PerfCounter, PerfInstance;
  std::string ObjectId;
  std::string ScriptFile;
  int32_t ReturnedArgument = 0;
  std::array<std::string, 6> InArguments;
  std::string ScriptLanguage;
  uint8_t ReUse = 0;
  int32_t ChosenAquirer = -1;
  uint8_t BasicTest = 0;

  // Bounded setters (UTF-8 text is cut at a character boundary).
  void SetHost(std::string_view text);
  void SetRemoteHost(std::string_view text);
  void SetCommunity(std::string_view text);
  void SetObjectId(std::string_view text);
  void SetScriptFile(std::string_view text);
  void SetScriptLanguage(std::string_view text);
  void SetInArgument(int n, std::string_view text);
};
// The console's one state, kept between runs.
EditWizardState &EditWizardShared();

// `text` cut to at most `max` bytes, never inside a UTF-8 character.
std::string BoundedText(std::string_view text, size_t max);

// Splits a counter path "\object(instance)\counter" into the state: after
// its first character, the text before the first "(" is the object (only
// when there is one), the text between the first "(" and the first ")" the
// instance (only when both exist), the text after the first "\" the counter
// (only when there is one). Parts not found keep their values.
void SplitCounterPath(std::string_view path, EditWizardState &state);
// "\%s(%s)\%s" of object, instance and counter, cut to the record's field.
std::string JoinCounterPath(const EditWizardState &state);

// Fills the state from the target being changed: the state's target id -1
// when it is not in the table; for a secondary target the master's aquirer
// as the chosen one and the master's community; the target's object id,
// script file and language, host, arguments, returned argument and its
// counter path split.
void PrefillEditWizardState(const config::TargetTable &table, int32_t targetId, EditWizardState &state);

// What the finish tells the rest of the console.
class EditWizardSink {
 public:
  virtual ~EditWizardSink() = default;
  virtual void ThreadStart(int32_t aquirer) = 0;    // a new aquirer
  virtual void ThreadRestart(int32_t aquirer) = 0;  // an existing one
  virtual void ItemDirty(int32_t targetId) = 0;     // the new target, change 0
  // MsgTargetTypeChanged (when the view exists), then MsgTargetRemoved and
  // MsgTargetChanged.
  virtual void TargetTypeChanged(int32_t oldId, int32_t newId) = 0;
  virtual void Error(const std::string &text) = 0;
};

// Rewrites the state's target with its new source under a new id, moves it
// to the chosen or a new aquirer, writes it (its action list with it),
// reloads the table and signals. The new target id; -1 when nothing was
// written: the target is gone ("Could not update data, AquirerID==-1"), no
// aquirer id is free, or no target id is free (each told to the sink).
int32_t EditWizardFinish(config::TargetTable &table, const EditWizardState &state, EditWizardSink &sink);

// The record a script wizard hands back (console/grids/script_selection.h)
// of the wizard's shared state: script file, language, returned argument,
// in-arguments, chosen aquirer, host and remote host.
ScriptSelection MakeScriptSelection(const EditWizardState &state);

}  // namespace console
