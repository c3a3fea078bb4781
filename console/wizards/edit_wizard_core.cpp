#include "console/wizards/edit_wizard_core.h"

#include "console/config/aquirer_lists.h"
#include "console/config/target_record.h"
#include "platform/text.h"

namespace console {

namespace {

// The longest text a record field of N bytes keeps (one byte for the NUL).
template <size_t N>
constexpr size_t fieldMax(const std::array<char, N> &) {
  return N - 1;
}
template <size_t N>
constexpr size_t fieldMax(const config::SparseText<N> &) {
  return N - 1;
}

const config::TargetRecord &sample() {
  static const config::TargetRecord r;
  return r;
}

}  // namespace

int32_t EditWizardSourceType(int32_t index) {
  switch (index) {
    case kEditSnmp: return config::kSourceSnmp;
    case kEditPerfMon: return config::kSourcePerfMon;
    case kEditScript: return config::kSourceScript;
    case kEditScriptRemote: return config::kSourceScriptRemote;
    default: return -1;
  }
}

int32_t EditWizardIndexOfText(std::string_view text) {
  constexpr std::string_view names[5] = {"SNMP", "PerfMon", "Script", "Script-Remote", "Module-Remote"};
  for (int32_t i = 0; i < 5; ++i)
    if (text == names[i]) return i;
  return -1;
}

std::string BoundedText(std::string_view text, size_t max) {
  return platform::text::cutUtf8Copy(text, max);
}

void EditWizardState::SetHost(std::string_view t) { Host = BoundedText(t, fieldMax(sample().Host)); }
void EditWizardState::SetRemoteHost(std::string_view t) { RemoteHost = BoundedText(t, fieldMax(sample().RemoteHost)); }
void EditWizardState::SetCommunity(std::string_view t) { Community = BoundedText(t, fieldMax(sample().Community)); }
void EditWizardState::SetObjectId(std::string_view t) { ObjectId = BoundedText(t, fieldMax(sample().ObjectId)); }
void EditWizardState::SetScriptFile(std::string_view t) { ScriptFile = BoundedText(t, fieldMax(sample().ScriptFile)); }
void EditWizardState::SetScriptLanguage(std::string_view t) {
  ScriptLanguage = BoundedText(t, fieldMax(sample().ScriptLanguage));
}
void EditWizardState::SetInArgument(int n, std::string_view t) {
  if (n >= 0 && n < 6) InArguments[static_cast<size_t>(n)] = BoundedText(t, fieldMax(sample().ScriptArgs[0]));
}

EditWizardState &EditWizardShared() {
  static EditWizardState state;
  return state;
}

void SplitCounterPath(std::string_view path, EditWizardState &state) {
  if (path.empty()) return;
  const std::string_view rest = path.substr(1);
  const size_t open = rest.find('(');
  const size_t close = rest.find(')');
  if (open != std::string_view::npos) state.PerfObject = std::string(rest.substr(0, open));
  if (open != std::string_view::npos && close != std::string_view::npos && close > open)
    state.PerfInstance = std::string(rest.substr(open + 1, close - open - 1));
  if (const size_t slash = rest.find('\\'); slash != std::string_view::npos)
    state.PerfCounter = std::string(rest.substr(slash + 1));
}

std::string JoinCounterPath(const EditWizardState &state) {
  return BoundedText("\\" + state.PerfObject + "(" + state.PerfInstance + ")\\" + state.PerfCounter,
                     fieldMax(sample().CounterPath));
}

void PrefillEditWizardState(const config::TargetTable &table, int32_t targetId, EditWizardState &state) {
  int32_t index = -1;
  if (!config::TargetIdToIndex(table, targetId, index)) {
    state.TargetId = -1;
    return;
  }
  state.TargetId = targetId;
  const config::TargetRecord &r = table.Records[static_cast<size_t>(index)];
  int32_t master = -1;
  if (r.MasterId != -1 && config::TargetIdToIndex(table, r.MasterId, master)) {
    const config::TargetRecord &m = table.Records[static_cast<size_t>(master)];
    state.ChosenAquirer = m.AquirerId;
    state.SetCommunity(config::TextOf(m.Community));
  }
  state.SetObjectId(config::TextOf(r.ObjectId));
  state.SetScriptFile(config::TextOf(r.ScriptFile));
  state.SetScriptLanguage(config::TextOf(r.ScriptLanguage));
  state.SetHost(config::TextOf(r.Host));
  for (int i = 0; i < 6; ++i) state.SetInArgument(i, config::TextOf(r.ScriptArgs[static_cast<size_t>(i)]));
  state.ReturnedArgument = r.ScriptOutput;
  SplitCounterPath(config::TextOf(r.CounterPath), state);
}

int32_t EditWizardFinish(config::TargetTable &table, const EditWizardState &state, EditWizardSink &sink) {
  int32_t index = -1;
  if (!config::TargetIdToIndex(table, state.TargetId, index)) {
    sink.Error("Could not update data, AquirerID==-1");
    return -1;
  }
  config::TargetRecord work = table.Records[static_cast<size_t>(index)];
  const int32_t oldId = state.TargetId;
  // The aquirer first: without a free id nothing is written (a record for
  // aquirer -1 would be listed nowhere and polled by nobody).
  const bool existing = state.ChosenAquirer != -1;
  int32_t aquirer = state.ChosenAquirer;
  int32_t master = -1;
  if (existing) {
    master = config::FindThreadMasterTarget(table, aquirer);
    if (master == -1) {
      sink.Error("Could not update data: the aquirer to re-use has no targets.");
      return -1;
    }
  } else {
    aquirer = config::AllocateThreadId();
    if (aquirer < 0) {
      sink.Error("Could not update data: no aquirer is free.");
      return -1;
    }
  }
  const int32_t newId = config::AllocateTargetId(table);
  work.TargetId = newId;
  work.MasterId = master;
  work.AquirerId = aquirer;
  config::SetText(work.Host, state.Host);
  config::SetText(work.RemoteHost, state.RemoteHost);
  config::SetText(work.Community, state.Community);
  config::SetText(work.ScriptFile, state.ScriptFile);
  config::SetText(work.ScriptLanguage, state.ScriptLanguage);
  for (size_t i = 0; i < 6; ++i) config::SetText(work.ScriptArgs[i], state.InArguments[i]);
  if (const int32_t type = EditWizardSourceType(state.NewSourceIndex); type >= 0)
    work.SourceType = static_cast<uint8_t>(type);
  config::SetText(work.ObjectId, state.ObjectId);
  work.ScriptOutput = state.ReturnedArgument;
  config::SetText(work.CounterPath, JoinCounterPath(state));

  config::KeepFieldsOfSource(work);
  config::RemoveTargetFromThread(table, oldId, false);
  config::AddTargetToThread(aquirer, newId);
  config::WriteTargetRecord(newId, work);
  config::ReloadTargetTable(table);
  if (existing) sink.ThreadRestart(aquirer);
  else sink.ThreadStart(aquirer);
  sink.TargetTypeChanged(oldId, newId);
  sink.ItemDirty(newId);
  return newId;
}

ScriptSelection MakeScriptSelection(const EditWizardState &state) {
  ScriptSelection s;
  CopyField(s.ScriptFile, state.ScriptFile);
  CopyField(s.ScriptLanguage, state.ScriptLanguage);
  s.ReturnedArgument = state.ReturnedArgument;
  for (size_t i = 0; i < 6; ++i) CopyField(s.InArguments[i], state.InArguments[i]);
  s.Aquirer = state.ChosenAquirer;
  CopyField(s.Host, state.Host);
  CopyField(s.RemoteHost, state.RemoteHost);
  return s;
}

}  // namespace console
