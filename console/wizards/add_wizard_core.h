// The Add Graph / Add Target / Add Alarm wizard's state and logic without
// widgets: the four target slots that live as long as the console runs, the
// page routing (which page Next and Back lead to), and the finish that turns
// the slots into stored target records and the aquirer app's requests.
//
// The finish works through AddWizardBackend so that the store and the pipe
// can be the console's (add_wizard.cpp) or a test's recorder. Every text
// goes into its record field through one bounded copy (config::SetText): a
// longer text is cut at the field's width minus its NUL and never reaches
// the next field.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/config/console_model.h"
#include "console/config/target_record.h"
#include "core/sample_value.h"

namespace wizards {

enum class AddWizardMode { Graph, Target, Alarm };

// The longest target name (the record's name field less its NUL).
inline constexpr int kMaxTargetName = 150;
// The longest graph name.
inline constexpr int kMaxGraphName = 255;

// The pages of one target, by position (page index = 11 x slot + position).
enum AddWizardPage : int {
  kPageSelType = 0,
  kPageSnmpHost = 1,
  kPageSnmpBrowser = 2,
  kPagePerfHost = 3,
  kPagePerfBrowser = 4,
  kPageScript = 5,
  kPageScriptArgs = 6,
  kPageAlarmSettings = 7,
  kPageGraphSettings = 8,
  kPageName = 9,
  kPageFinish = 10,
};
inline constexpr int kPagesPerTarget = 11;
// The history size of a graph target when the workspace sets none.
inline constexpr int32_t kDefaultTargetHistory = 360;

// The wizard marker of an aquirer shared with earlier slot m.
inline constexpr int32_t kSharedAquirerMarker = 0xFF0000;
inline bool IsSharedMarker(int32_t aquirer) { return aquirer >= kSharedAquirerMarker && aquirer < kSharedAquirerMarker + 4; }

// A double sample value: the double in bytes 0-7, kind 0x40, the rest zero.
inline void SetDoubleSample(SampleValueStruct &v, double d) {
  v = SampleValueStruct{};
  std::memcpy(v.Value, &d, sizeof d);
  v.Kind = kSampleKindDouble;
}

struct AddWizardTargetSlot {
  int32_t SourceType = 0;  // config::TargetSourceType 0..3
  int32_t AlarmFlag = -1;
  std::string Host;
  int32_t Aquirer = -1;  // -1 new, kSharedAquirerMarker + m, or an existing aquirer id
  int32_t Master = -1;
  int32_t NewTargetId = -1;
  uint8_t PerfExisting = 0;
  std::string PerfObject, PerfCounter, PerfInstance;
  uint8_t SnmpExisting = 0;
  std::string Community, ObjectId;
  // The chosen object with its names ("iso.org...ifInOctets.1"), the
  // proposed target name's source; empty: the object id is used.
  std::string ObjectName;
  uint8_t ScriptExisting = 0;
  std::string ScriptFile;
  int32_t ReturnedArg = 0;
  std::array<std::string, 6> InArgs;
  std::string ScriptLanguage;
  char Operator = 0;
  SampleValueStruct Warning{}, Critical{};
  std::vector<config::TargetNotificationEntry> Actions;
  uint8_t HostTest = 0;
  std::string DataType, MarkType;
  SampleValueStruct MaxValue{};
  int32_t MarkColor = -1;
  double Multiplier = 1.0, Offset = 0.0;
  std::string Name;
  int32_t RefreshRate = 0, Timeout = 0;
  uint8_t BasicTest = 1;
  std::string RemoteHost;
  int32_t Workspace = -1;
};

struct AddWizardState {
  std::array<AddWizardTargetSlot, 4> Slots;
  int32_t CurrentSlot = 0;
  int32_t SetCount = 1;  // page sets in the sheet
  AddWizardMode Mode = AddWizardMode::Graph;
  int32_t GraphId = -1;
  int32_t Workspace = -1;
  std::string Host;
  std::string GraphName;
  uint8_t BasicTestDefault = 1;

  // A new run: the fields each run starts with, in all four slots; every
  // other field keeps the previous run's value (pages preselect from them).
  void StartRun(AddWizardMode mode, int32_t graphId, int32_t workspace, const std::string &host);
  AddWizardTargetSlot &Current() { return Slots[size_t(CurrentSlot)]; }
};

// The console's one state.
AddWizardState &AddWizard();

// The relative step from page `position` of a target when Next (forward) or
// Back is pressed. `existing` is the slot's existing-aquirer flag of its
// source (PerfMon: the graph settings' Back goes to the host page).
int AddWizardStep(AddWizardMode mode, int position, int sourceType, bool existing, bool forward);

// Proposed target name (name page).
std::string ProposedTargetName(const AddWizardTargetSlot &slot);
// The remembered refresh rate and time-out keys and defaults.
struct RateKeys {
  const char *RateKey;
  int32_t RateDefault;
  const char *TimeKey;
  int32_t TimeDefault;
};
RateKeys AddWizardRateKeys(bool alarm, int sourceType);

// The data type of an SNMP object type text; empty when the type is not
// numeric (Next stays disabled).
std::string SnmpDataTypeOf(const std::string &type);

// The shown workspace's defaults a new graph takes.
struct AddWizardGraphDefaults {
  uint8_t HasTitle = 0;
  uint8_t Scales = 0;
  int32_t Width = 0, Height = 0;
  uint32_t WinBackColor = 0, BackColor = 0;
  // The width (workspace units) whose title bar shows the graph's name
  // whole; 0 when not measured.
  int32_t TitleWidth = 0;
};

// The widest a new graph grows to show its title whole.
inline constexpr int32_t kMaxTitledGraphWidth = 640;

// The record of graph mode's new graph `graph` on `workspace`: scales 1.0,
// both Y bounds the integer 0 and automatic, mode 0, the title flag, scales
// and colours from the defaults, its top-left corner at (x, y) (workspace
// units) and the default size. A workspace that holds no graph size (0 or
// less) gives the size a new workspace of the console has, so the graph is
// never made without one. A graph that shows its title is made wider than
// the default where the title needs it, up to kMaxTitledGraphWidth (or the
// default width when that is wider).
config::GraphRecord NewGraphRecord(int32_t graph, int32_t workspace, const std::string &name, int32_t x, int32_t y,
                                   const AddWizardGraphDefaults &defaults);

// What the finish asks of the store and the aquirer app.
class AddWizardBackend {
 public:
  virtual ~AddWizardBackend() = default;
  // The Current key opens (created when missing).
  virtual bool OpenStore() = 0;
  // Graph mode: the new graph (slot, undo step, window, record, item-dirty
  // notice); its id or -1.
  virtual int32_t NewGraph(const std::string &name) = 0;
  virtual int32_t AllocateTargetId() = 0;
  // n new aquirer ids (fewer when they ran out).
  virtual std::vector<int32_t> AllocateThreadIds(int32_t n) = 0;
  virtual void AddTargetToThread(int32_t aquirer, int32_t targetId) = 0;
  // The shared texts of the record's master target (its MasterId) into it.
  virtual void CopyTargetStrings(config::TargetRecord &record) = 0;
  // Writes the record (with its notification list and item-dirty notice),
  // reloads the table and tells the view.
  virtual void WriteTarget(int32_t targetId, config::TargetRecord &record) = 0;
  virtual void AddGraphId(int32_t graph) = 0;
  virtual int32_t BandGraphId() = 0;
  virtual void SignalGraphDirty(int32_t graph) = 0;
  virtual void SignalThreadRestart(int32_t aquirer) = 0;
  virtual void SignalThreadStart(int32_t aquirer, int32_t mode) = 0;
};

enum class AddWizardFinishResult { Done, NoStore, NoAquirer, NoGraph };

// The finish over slots 0..CurrentSlot. `historySize` is the workspace's
// default history size (graph and target modes). Nothing is written when
// the store cannot be opened or too few aquirer ids are free.
AddWizardFinishResult FinishAddWizard(AddWizardState &state, AddWizardBackend &backend, int32_t historySize);

// The record the finish builds for slot n (ids and strings filled as the
// aquirer choice gives them); exposed for the tests.
config::TargetRecord BuildTargetRecord(const AddWizardState &state, int n, int32_t historySize);

}  // namespace wizards
