#include "service/web_handlers.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <strings.h>

#include "core/alarm.h"
#include "core/aquirer_why.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/layout.h"
#include "service/aquirer_plans.h"
#include "service/service_pipe_helper.h"
#include "service/service_state.h"
#include "service/web_log_reader.h"
#include "service/web_model.h"

namespace ktservice {

namespace {

constexpr int kSummaryRecords = 360;
constexpr uint8_t kAlarmSummary = 255;

// Item kinds of the item-dirty queues.
constexpr int kGraphs = 0, kElements = 1, kTargets = 2, kWorkspaces = 3, kActions = 4;

struct CodeInfo {
  const char *log;
  std::vector<int> queues;
};

const CodeInfo &codeInfo(uint8_t code) {
  static const CodeInfo kInfo[] = {
      {"", {}},
      {"Web Piping Received: Get Graph", {kGraphs, kElements, kTargets}},
      {"Web Piping Received: Get Workspaces", {kWorkspaces}},
      {"Web Piping Received: Get GraphIDs", {kGraphs, kWorkspaces}},
      {"Web Piping Received: Get Devices", {kElements, kWorkspaces}},
      {"Web Piping Received: Get AlarmTargets", {kWorkspaces, kTargets}},
      {"Web Piping Received: Get TargetInfo", {kTargets}},
      {"Web Piping Received: GetAlarmTargetInfo", {kWorkspaces, kActions, kTargets}},
      {"Web Piping Received: Get DrawWorkspace", {kWorkspaces, kGraphs, kElements, kTargets, kActions}},
      {"Web Piping Received: Get ElementInfo", {kElements}},
      {"Web Piping Received: Get AlarmRequest", {kTargets}},
      {"Web Piping Received: Get GetlogLines", {kWorkspaces, kElements, kGraphs, kTargets}},
      {"Web Piping Received: Get Logfiles", {}},
      {"Web Piping Received: Get AlarmStatHistory", {kTargets}},
      {"Web Piping Received: GetTargetActions", {kWorkspaces, kActions, kTargets}},
      {"Web Piping Received: Get RequestActionEnable", {kTargets}},
      {"Web Piping Received: Get Track", {kElements, kTargets}},
  };
  return kInfo[code <= kWebRequestLast ? code : 0];
}

SampleValueStruct intSample(int32_t v) {
  SampleValueStruct s{};
  s.SetInt32(v);
  return s;
}

const WebTarget *findTarget(const WebModel &m, int32_t id) {
  int32_t index = -1;
  if (!m.FindTargetIndex(id, index)) return nullptr;
  return &m.targets().Records[static_cast<size_t>(index)];
}

// SourceText by the record's source type.
std::string sourceText(const WebTargetTable &table, const WebTarget &t) {
  switch (t.SourceType) {
    case 0:  // SNMP: the object identifier, stored at byte 2904
      return std::string(table.Text(t.CounterPath));
    case 1:  // performance counter: the counter path, stored at byte 817
      return std::string(table.Text(t.ObjectId));
    case 2:
    case 3:
    case 4: {
      std::string s = "{File}" + std::string(table.Text(t.ScriptFile)) + " {Lang}" +
                      std::string(table.Text(t.ScriptLanguage)) + " {out}" + std::to_string(t.ScriptOutput);
      for (int i = 0; i < 6; ++i)
        s += "{in:" + std::to_string(i) + "}" + std::string(table.Text(t.ScriptArgs[static_cast<size_t>(i)]));
      return s;
    }
    default:
      return "";
  }
}

bool workspaceLoaded(const WebModel &m, int32_t number) { return number != -1 && m.FindWorkspaceIndex(number) >= 0; }

class CoreAccess : public WebCore {
 public:
  int TargetIDtoSeq(int32_t targetId) override { return CTargets::TargetIDtoSeq(targetId); }
  int PullValue(SampleValueStruct &sample, uint32_t &stamp, int seqId, int step) override {
    return CTargets::PullValueV2(sample, stamp, seqId, step);
  }
  std::vector<WebSampleRecord> SummarySamples(int32_t targetId, uint8_t level, int seqId) override {
    std::vector<WebSampleRecord> out;
    SampleValueStruct unused{};
    int32_t head = 0;
    summary::SummaryFile *file = CTargets::RRDOpen(targetId, level, unused, head);
    if (file == nullptr) return out;
    for (int step = 0; step < kSummaryRecords; ++step) {
      WebSampleRecord r;
      if (CTargets::RRDPullValue(file, level, r.Value, r.Stamp, seqId, step, head) != 0 || r.Stamp == 0) break;
      out.push_back(r);
    }
    CTargets::RRDClose(file);
    return out;
  }
  uint32_t AquirerMode(int32_t aquirerId) override {
    int32_t word16 = 0;
    uint32_t mode = 2;
    CTargets::GetThreadState(aquirerId, word16, mode);
    return mode;
  }
  void AlarmInfo(int seqId, uint32_t &word, int64_t &time) override { CTargets::GetTargetAlarmInfo(seqId, word, time); }
  void Uptime(int seqId, uint32_t uptime[3]) override {
    uptime[0] = uptime[1] = uptime[2] = 0;
    CTargets::GetTargetUptime(seqId, uptime);
  }
  std::string InfoText(int seqId) override {
    const char *text = nullptr;
    CTargets::GetTargetInfoStr(seqId, text);
    return text ? std::string(text) : std::string();
  }
  std::string WhyNotPolling(int32_t aquirerId) override {
    std::string text;
    ktcore::WhyNotPolling(aquirerId, &text);
    return text;
  }
  int DllCount() override { return CTargets::GetDllCount(); }
  int SignalImmediateCheck(int32_t aquirer) override { return ServicePipeHelper::SignalImmediateCheck(aquirer); }
  int SignalThreadReload(int32_t aquirer) override { return ServicePipeHelper::SignalThreadReload(aquirer); }
  void ApplyWorkspaceMode(int32_t workspace, int32_t mode) override {
    ktservice::ApplyWorkspaceMode(-1, workspace, -1, mode);
  }
  void Log(int level, const char *text) override { CTargets::ClientLog(level, "%s", text); }
};

}  // namespace

WebCore &CoreWebAccess() {
  static CoreAccess access;
  return access;
}

std::string FormatElapsed(uint32_t seconds) {
  const unsigned d = seconds / 86400, h = seconds % 86400 / 3600, m = seconds % 3600 / 60, s = seconds % 60;
  char buf[80];
  if (d > 0)
    std::snprintf(buf, sizeof buf, "%u Days %u Hours %u Mins %u Secs", d, h, m, s);
  else if (h > 0)
    std::snprintf(buf, sizeof buf, "%u Hours %u Mins %u Secs", h, m, s);
  else if (m > 0)
    std::snprintf(buf, sizeof buf, "%u Mins %u Secs", m, s);
  else
    std::snprintf(buf, sizeof buf, "%u Secs", s);
  return buf;
}

std::string FormatAlarmTime(int64_t seconds) {
  if (seconds == 0 || seconds == -1) return "n/a";
  time_t t = static_cast<time_t>(seconds);
  struct tm p{};
  if (localtime_r(&t, &p) == nullptr) return "n/a";
  char buf[80];
  std::snprintf(buf, sizeof buf, "%i:%i:%i %i/%i/%i", p.tm_hour, p.tm_min, p.tm_sec, p.tm_mday, p.tm_mon + 1,
                p.tm_year + 1900);
  return buf;
}

// The word the console and the log say of the condition.
const char *ConditionWord(int32_t c) { return AlarmConditionWord(c); }

uint32_t ConditionColor(int32_t c) {
  switch (c) {
    case 0: return 0x00FF00;
    case 1: return 0x0000FF;
    case 2: return 0x00C0FF;
    case 3: return 0x8080FF;
    case 4: return 0x80FF80;
    case 5: return 0x80C080;
    default: return 0x808080;  // Pending and Unknown
  }
}

WebHandlers::WebHandlers(WebModel &model, WebCore &core) : model_(model), core_(core) {}

void WebHandlers::Dispatch(const uint8_t *request, size_t size, WebReply &reply) {
  DispatchWebRequest(request, size, reply, [this](const WebRequest &r, WebReply &out) { Handle(r, out); });
}

void WebHandlers::Handle(const WebRequest &r, WebReply &out) {
  const CodeInfo &info = codeInfo(r.Code);
  ServiceGlobals &g = globals();
  if (!info.queues.empty()) {
    std::lock_guard<std::shared_mutex> lock(g.ModelLock);
    auto &queues = itemDirtyQueues();
    for (int kind : info.queues) model_.ApplyItemDirtyQueue(kind, queues[static_cast<size_t>(kind)]);
  }
  core_.Log(LogDebug, info.log);
  switch (static_cast<WebRequestCode>(r.Code)) {
    case WebRequestCode::GetLogLines:
      return GetLogLines(r, out);
    case WebRequestCode::GetLogFiles:
      return WriteLogFileList(out);
    case WebRequestCode::DrawWorkspace: {
      std::lock_guard<std::shared_mutex> lock(g.ModelLock);
      return DrawWorkspace(r, out);
    }
    case WebRequestCode::RequestActionEnabled: {
      std::lock_guard<std::shared_mutex> lock(g.ModelLock);
      return RequestActionEnabled(r, out);
    }
    default:
      break;
  }
  std::shared_lock<std::shared_mutex> lock(g.ModelLock);
  switch (static_cast<WebRequestCode>(r.Code)) {
    case WebRequestCode::DrawGraph: return DrawGraph(r, out);
    case WebRequestCode::GetWorkspaces: return GetWorkspaces(out);
    case WebRequestCode::GetGraphs: return GetGraphs(r, out);
    case WebRequestCode::GetDevices: return GetDevices(r, out);
    case WebRequestCode::GetAlarmTargets: return GetAlarmTargets(r, out);
    case WebRequestCode::GetTargetInfo: return GetTargetInfo(r, out);
    case WebRequestCode::GetAlarmTargetInfo: return GetAlarmTargetInfo(r, out);
    case WebRequestCode::GetElementInfo: return GetElementInfo(r, out);
    case WebRequestCode::Request: return Request(r, out);
    case WebRequestCode::AlarmStateHistory: return AlarmStateHistory(r, out);
    case WebRequestCode::GetTargetActions: return GetTargetActions(r, out);
    case WebRequestCode::GetTrack: return GetTrack(r, out);
    default: return;
  }
}

std::vector<WebSampleRecord> WebHandlers::LiveSamples(int seqId, int32_t historySize) {
  std::vector<WebSampleRecord> out;
  for (int step = 0; step < historySize; ++step) {
    WebSampleRecord r;
    if (core_.PullValue(r.Value, r.Stamp, seqId, step) != 0 || r.Stamp == 0) break;
    out.push_back(r);
  }
  return out;
}

void WebHandlers::PutSamples(WebReply &out, const std::vector<WebSampleRecord> &samples) {
  for (const WebSampleRecord &s : samples) PutSampleRecord(out, s);
}

void WebHandlers::DrawGraph(const WebRequest &r, WebReply &out) {
  const int32_t id = r.Id;
  int32_t mode = r.Arg1;
  const config::GraphRecord *graph = nullptr;
  if (mode != kAlarmSummary) {
    const auto &slots = model_.graphs().Slots;
    if (id < 0 || id >= static_cast<int32_t>(slots.size()) || slots[static_cast<size_t>(id)].GraphID == -1)
      return out.Short(WebShortReply::NotThere);
    graph = &slots[static_cast<size_t>(id)];
    if (mode == -1) mode = graph->Mode;
  } else if (findTarget(model_, id) == nullptr) {
    return out.Short(WebShortReply::NotThere);
  }

  WebGraphTrailer trailer;
  trailer.MaxValue = intSample(0);
  for (const WebTarget &t : model_.targets().Records) {
    if (graph != nullptr ? t.GraphId != id : t.TargetId != id) continue;
    const int seq = core_.TargetIDtoSeq(t.TargetId);
    std::vector<WebSampleRecord> samples;
    if (mode == 0)
      samples = LiveSamples(seq, t.HistorySize);
    else if ((mode >= 1 && mode <= 4) || mode == kAlarmSummary)
      samples = core_.SummarySamples(t.TargetId, static_cast<uint8_t>(mode), seq);
    WebTargetBlock b;
    b.TargetId = t.TargetId;
    b.Color = static_cast<int32_t>(t.LineColor);
    b.RefreshRate = t.RefreshRate;
    b.SampleCount = static_cast<int32_t>(samples.size());
    if (graph != nullptr) {
      b.CounterFlag = t.GraphType == 0 ? 1 : 0;
      b.Consolidation = t.Consolidation;
      b.BarFlag = t.MarkType == 1 ? 1 : 0;
      b.Multiplier = t.Multiplier;
      b.Offset = t.Offset;
      trailer.MaxRefreshRate = std::max(trailer.MaxRefreshRate, static_cast<uint32_t>(t.RefreshRate));
    }
    if (t.MaxValue.AsDouble() > trailer.MaxValue.AsDouble()) trailer.MaxValue = t.MaxValue;
    PutTargetBlock(out, b);
    PutSamples(out, samples);
    out.Text(model_.targets().Text(t.Title));
  }
  trailer.Mode = mode;
  if (graph == nullptr) {
    trailer.MaxRefreshRate = 2;
    trailer.YMax = intSample(2);
    trailer.YMin = intSample(0);
    trailer.Scales = 2;
    trailer.BackColor = 0xFFFFFF;
    PutGraphTrailer(out, trailer);
    return;
  }
  trailer.YMax = graph->YMax;
  trailer.YMin = graph->YMin;
  trailer.YMaxAuto = graph->YMaxAuto;
  trailer.YMinAuto = graph->YMinAuto;
  trailer.XScale = graph->XScale;
  trailer.YScale = graph->YScale;
  trailer.Scales = graph->Scales;
  trailer.BackColor = static_cast<int32_t>(graph->BackColor);
  trailer.WinBackColor = static_cast<int32_t>(graph->WinBackColor);
  int32_t ws = model_.FindWorkspaceIndex(graph->Workspace);
  trailer.GraphFontColor =
      ws < 0 ? 0 : static_cast<int32_t>(model_.workspaces()[static_cast<size_t>(ws)].SettingGraphFontColor);
  PutGraphTrailer(out, trailer);
  out.Text(config::TextOf(graph->Name));
}

void WebHandlers::GetWorkspaces(WebReply &out) {
  int32_t count = 0;
  for (const auto &w : model_.workspaces()) count += w.Number != -1 ? 1 : 0;
  out.Int32(count);
  for (const auto &w : model_.workspaces()) {
    if (w.Number == -1) continue;
    out.Int32(w.Number);
    out.Text(w.Title);
  }
}

void WebHandlers::GetGraphs(const WebRequest &r, WebReply &out) {
  if (!workspaceLoaded(model_, r.Id)) return out.Short(WebShortReply::NotThere);
  const auto &slots = model_.graphs().Slots;
  int32_t count = 0;
  for (const auto &g : slots) count += g.GraphID != -1 && g.Workspace == r.Id ? 1 : 0;
  out.Int32(count);
  for (size_t i = 0; i < slots.size(); ++i) {
    const config::GraphRecord &g = slots[i];
    if (g.GraphID == -1 || g.Workspace != r.Id) continue;
    PutGraphBlock(out, {static_cast<int32_t>(i), g.Rect.Left, g.Rect.Right, g.Rect.Top, g.Rect.Bottom, g.ShowTitle});
    out.Text(config::TextOf(g.Name));
  }
}

void WebHandlers::GetDevices(const WebRequest &r, WebReply &out) {
  if (r.Id != -1 && !workspaceLoaded(model_, r.Id)) return out.Short(WebShortReply::NotThere);
  const config::ElementTable &elements = model_.elements();
  std::vector<int32_t> devices;
  for (int32_t i = 0; i < elements.SlotCount(); ++i) {
    const config::ElementSlot *s = elements.Slot(i);
    if (s == nullptr || s->Type != config::kElementDevice) continue;
    if (r.Id == -1 ? workspaceLoaded(model_, s->Workspace) : s->Workspace == r.Id) devices.push_back(i);
  }
  out.Int32(static_cast<int32_t>(devices.size()));
  for (int32_t i : devices) {
    const config::ElementSlot *s = elements.Slot(i);
    out.Int32(i);
    out.Text(s->FQDN);
    out.Text(s->IP);
  }
}

void WebHandlers::GetAlarmTargets(const WebRequest &r, WebReply &out) {
  if (r.Id != -1 && !workspaceLoaded(model_, r.Id)) return out.Short(WebShortReply::NotThere);
  std::vector<int32_t> ids;
  const std::string name(r.HostName), address(r.HostAddress);
  for (const WebTarget &t : model_.targets().Records) {
    if (t.AlarmOperator == 0) continue;
    const std::string host(model_.targets().Text(t.Host));
    if (strcasecmp(host.c_str(), name.c_str()) != 0 && strcasecmp(host.c_str(), address.c_str()) != 0) continue;
    if (r.Id == -1 ? !workspaceLoaded(model_, t.Workspace) : t.Workspace != r.Id) continue;
    ids.push_back(t.TargetId);
  }
  out.Int32(static_cast<int32_t>(ids.size()));
  for (int32_t id : ids) out.Int32(id);
}

void WebHandlers::GetTargetInfo(const WebRequest &r, WebReply &out) {
  const WebTarget *t = findTarget(model_, r.Id);
  if (t == nullptr) return out.Short(WebShortReply::NotThere);
  const WebTargetTable &table = model_.targets();
  out.Byte(1);
  PutInfoBlock(out, {t->SourceType, static_cast<uint8_t>(t->AlarmOperator), t->WarningValue, t->CriticalValue,
                     t->AquirerId});
  out.Text(table.Text(t->Title));
  out.Text(sourceText(table, *t));
  out.Text(table.Text(t->Host));
  out.Text(table.Text(t->RemoteHost));
}

void WebHandlers::GetAlarmTargetInfo(const WebRequest &r, WebReply &out) {
  const WebTarget *found = findTarget(model_, r.Id);
  if (found == nullptr) return out.Short(WebShortReply::NotThere);
  if (found->AlarmOperator == 0) return out.Short(WebShortReply::NotQualified);
  const WebTarget &t = *found;
  const int seq = core_.TargetIDtoSeq(t.TargetId);
  SampleValueStruct newest{};
  uint32_t stamp = 0;
  core_.PullValue(newest, stamp, seq, 0);
  const uint32_t mode = core_.AquirerMode(t.AquirerId);
  uint32_t alarmWord = 0;
  int64_t alarmTime = 0;
  core_.AlarmInfo(seq, alarmWord, alarmTime);
  WebStateBlock b;
  core_.Uptime(seq, b.Uptime);
  // Why its aquirer does not poll, when something keeps it from polling, as
  // the console's rows and Properties say it.
  std::string info = core_.WhyNotPolling(t.AquirerId);
  if (info.empty()) info = core_.InfoText(seq);

  int32_t condition = 6;  // Unknown
  if (mode == 0 || mode == 1)
    condition = alarmTime == 0 ? -1 : newest.AsInt32();
  else if (mode == 2)
    condition = 3;
  b.SourceType = t.SourceType;
  b.AlarmOperator = static_cast<uint8_t>(t.AlarmOperator);
  b.Compare1 = t.WarningValue;
  b.Compare2 = t.CriticalValue;
  b.MasterId = t.MasterId;
  b.AquirerId = t.AquirerId;
  b.AquirerMode = static_cast<uint8_t>(mode);
  b.Color = ConditionColor(condition);
  b.AlarmWord = alarmWord;
  out.Byte(1);
  PutStateBlock(out, b);
  out.Text(ConditionWord(condition));
  out.Text(FormatElapsed((platform::clock::tickCount() - stamp) / 1000));
  out.Text(FormatAlarmTime(alarmTime));
  out.Text(info);
  out.Text(model_.targets().Text(t.Title));
  out.Text(sourceText(model_.targets(), t));
}

void WebHandlers::DrawWorkspace(const WebRequest &r, WebReply &out) {
  const int32_t number = r.Id;
  const int32_t wsIndex = number == -1 ? -1 : model_.FindWorkspaceIndex(number);
  if (wsIndex < 0) return out.Short(WebShortReply::NotThere);
  model_.UpdateTrackedDevices(wsIndex, number);
  const config::ServiceWorkspaceEntry &w = model_.workspaces()[static_cast<size_t>(wsIndex)];
  const config::ElementTable &elements = model_.elements();

  WebWorkspaceBlock head;
  for (int32_t i = 0; i < elements.SlotCount(); ++i) {
    const config::ElementSlot *s = elements.Slot(i);
    head.ElementCount += s != nullptr && !s->IsFree() && s->Workspace == number ? 1 : 0;
  }
  bool mapSet = true;
  for (const auto &ref : w.MapRef) mapSet = mapSet && ref.PointX != -1 && ref.PointY != -1;
  head.MapFlag = mapSet ? 1 : 0;
  head.SizeX = w.SizeX;
  head.SizeY = w.SizeY;
  head.Color = w.Color;
  head.GraphFontColor = w.SettingGraphFontColor;
  head.GraphFontSize = w.SettingGraphFontSize;
  head.DeviceFontColor = w.SettingDeviceFontColor;
  head.DeviceFontSize = w.SettingDeviceFontSize;
  head.TextColor = w.DefaultTextColor;
  head.TextSize = static_cast<uint8_t>(w.DefaultTextSize);
  const size_t start = out.Size();
  PutWorkspaceHeader(out, head);
  out.Text(w.SettingGraphFont);
  out.Text(w.SettingDeviceFont);
  out.Text(w.DefaultTextFont);
  out.Text(w.HasBackgroundPicture ? w.BackgroundPicture : std::string());
  out.Byte(static_cast<uint8_t>(w.BackgroundStretch));

  for (uint8_t type : {config::kElementLine, config::kElementText, config::kElementCloud, config::kElementDevice}) {
    for (int32_t i = 0; i < elements.SlotCount(); ++i) {
      const config::ElementSlot *s = elements.Slot(i);
      if (s == nullptr || s->Type != type || s->Workspace != number) continue;
      PutElementBlock(out, {s->Type, s->SubType, s->Rect.Left, s->Rect.Top, s->Rect.Right, s->Rect.Bottom, s->Color,
                            s->FillColor});
      if (type == config::kElementText) out.Text(s->DetailText);
      if (type != config::kElementDevice) continue;
      out.Text(!s->FQDN.empty() ? s->FQDN : s->IP);
      if (const config::DeviceRuntime *rt = s->Runtime.get()) {
        out.Byte(1);
        out.Int32(i);
        out.Int32(static_cast<int32_t>(rt->TargetIds.size()));
        out.Int32(static_cast<int32_t>(rt->CriticalIds.size()));
        out.Int32(static_cast<int32_t>(rt->WarningIds.size()));
        out.Int32(static_cast<int32_t>(rt->UnknownIds.size()));
        if (!rt->WarningIds.empty()) out.SetByte(start + kWebWorkspaceWarningFlag, 1);
        if (!rt->CriticalIds.empty()) out.SetByte(start + kWebWorkspaceCriticalFlag, 1);
      } else {
        out.Byte(0);
      }
      out.Text(s->Picture);
    }
  }

  model_.ComputeActionLevels(number);
  const auto &actions = model_.frontEndActions().Entries;
  const auto &levels = model_.actionLevels();
  const config::SoundAction *sound = nullptr;
  int32_t soundLevel = 0;
  for (size_t i = 0; i < actions.size() && i < levels.size(); ++i) {
    const int32_t level = levels[i];
    if (level <= 0) continue;
    if (const auto *lines = std::get_if<config::LinesAction>(&actions[i].Data); lines && actions[i].Type == 0) {
      WebLinesGroup g;
      g.WarningColor = lines->WarningColor;
      g.CriticalColor = lines->CriticalColor;
      g.UnknownColor = lines->UnknownColor;
      g.OkColor = lines->OkColor;
      for (const config::PickedPoint &p : lines->Points) g.Points.emplace_back(p.X, p.Y);
      g.Level = static_cast<uint8_t>(level);
      PutLinesGroup(out, g);
    } else if (const auto *snd = std::get_if<config::SoundAction>(&actions[i].Data);
               snd && actions[i].Type == 2 && level > soundLevel) {
      sound = snd;
      soundLevel = level;
    }
  }
  if (sound != nullptr) {
    const std::string *text = soundLevel == 1   ? &sound->OkSnd
                              : soundLevel == 2 ? &sound->UnknownSnd
                              : soundLevel == 3 ? &sound->WarningSnd
                                                : &sound->CriticalSnd;
    if (!text->empty()) {
      out.Byte(2);
      // A full path (a drive letter's colon, or a leading '/') goes as it is;
      // a bare name lies in the home folder's alarm sounds.
      if (text->find(':') != std::string::npos || (*text)[0] == '/')
        out.Text(*text);
      else
        out.Text(platform::paths::shippedFallback(globals().HomeFolder + "Web/AlarmSounds/" + *text,
                                                  globals().HomeFolder));
    }
  }
  out.Byte(255);
  out.Byte(255);
}

void WebHandlers::GetElementInfo(const WebRequest &r, WebReply &out) {
  const config::ElementTable &elements = model_.elements();
  if (r.Id < 0 || r.Id >= elements.SlotCount()) return out.Short(WebShortReply::NotThere);
  const config::ElementSlot *s = elements.Slot(r.Id);
  if (s == nullptr || s->IsFree()) return out.Short(WebShortReply::NotQualified);
  out.Byte(2);
  out.Byte(s->Type);
  out.Text(s->FQDN);
  out.Text(s->IP);
  out.Text(s->Mask);
  out.Text(s->DetailText);
  out.Int32(s->Workspace);
}

void WebHandlers::Request(const WebRequest &r, WebReply &out) {
  const int32_t kind = r.Arg1;
  const WebTarget *target = nullptr;
  int32_t wsIndex = -1;
  if (kind == 1 || kind == 2) {
    if ((target = findTarget(model_, r.Id)) == nullptr) return out.Short(WebShortReply::NotThere);
  } else if (kind == 3) {
    if (r.Id == -1 || (wsIndex = model_.FindWorkspaceIndex(r.Id)) < 0) return out.Short(WebShortReply::NotThere);
  } else {
    return out.Short(WebShortReply::NotThere);
  }
  // Without web actions nothing is done: the client hears "not done".
  if (!globals().WebActionsAllowed.load() || kind == 2) return out.Short(WebShortReply::NotDone);
  if (kind == 1)
    return out.Short(core_.SignalImmediateCheck(target->AquirerId) == 0 ? WebShortReply::Done : WebShortReply::NotDone);
  int32_t mode = r.Arg2;
  if (mode == -1) {
    const config::ServiceWorkspaceEntry &w = model_.workspaces()[static_cast<size_t>(wsIndex)];
    mode = core_.DllCount() == 1 ? w.SettingModeOffViewers : w.SettingModeOffWorkspace;
  }
  core_.ApplyWorkspaceMode(r.Id, mode);
  out.Short(WebShortReply::Done);
}

void WebHandlers::GetLogLines(const WebRequest &r, WebReply &out) {
  LogPageRequest page;
  page.Path = LogFilePathFor(r.FileName);
  page.LevelMask = r.LevelMask;
  page.SourceMask = r.SourceMask;
  page.WorkspaceFilter = r.WorkspaceFilter;
  page.TargetFilter = r.TargetFilter;
  page.HostFilter = std::string(r.HostFilter);
  page.Backward = r.Direction == 1;
  page.StartPosition = r.StartPosition;
  page.Lookup = [this](int32_t id, int32_t &workspace, std::string &host) {
    std::shared_lock<std::shared_mutex> lock(globals().ModelLock);
    const WebTarget *t = findTarget(model_, id);
    if (t == nullptr) return false;
    workspace = t->Workspace;
    host = std::string(model_.targets().Text(t->Host));
    return true;
  };
  const size_t start = out.Size();
  PutLogPageHeader(out, {});
  WebLogPageHeader head = ReadLogPage(page, out);
  WebReply header;
  PutLogPageHeader(header, head);
  for (size_t i = 0; i < header.Size(); ++i) out.SetByte(start + i, header.Bytes()[i]);
}

void WebHandlers::AlarmStateHistory(const WebRequest &r, WebReply &out) {
  const WebTarget *t = findTarget(model_, r.Id);
  std::vector<WebSampleRecord> samples;
  if (t != nullptr && t->AlarmOperator != 0)
    samples = core_.SummarySamples(t->TargetId, kAlarmSummary, core_.TargetIDtoSeq(t->TargetId));
  out.Int32(static_cast<int32_t>(samples.size()));
  PutSamples(out, samples);
}

void WebHandlers::GetTargetActions(const WebRequest &r, WebReply &out) {
  const WebTarget *t = findTarget(model_, r.Id);
  if (t == nullptr) return out.Short(WebShortReply::NotThere);
  if (t->AlarmOperator == 0) return out.Short(WebShortReply::NotQualified);
  out.Int32(static_cast<int32_t>(t->Actions.size()));
  for (const config::TargetNotificationEntry &e : t->Actions) {
    out.Int32(e.ActionId);
    out.Text(model_.FindActionName(e.ActionId, e.Kind != 0, nullptr));
    out.Byte(e.Kind);
    out.Byte(e.Enabled);
  }
}

void WebHandlers::RequestActionEnabled(const WebRequest &r, WebReply &out) {
  int32_t index = -1;
  if (!model_.FindTargetIndex(r.Id, index)) return out.Short(WebShortReply::NotThere);
  if (!globals().WebActionsAllowed.load()) return out.Short(WebShortReply::NotDone);
  WebTarget &t = model_.targets().Records[static_cast<size_t>(index)];
  const int32_t entry = WebModel::FindActionEntry(t, r.Byte1 == 0 ? 0 : 1, r.Arg1);
  if (entry < 0) return out.Short(WebShortReply::NotDone);
  uint8_t &enabled = t.Actions[static_cast<size_t>(entry)].Enabled;
  const uint8_t before = enabled;
  enabled = r.Byte2 == 1 ? 1 : 0;
  if (!WebModel::WriteTargetActionList(t)) {
    enabled = before;  // nothing changed, nothing stored
    return out.Short(WebShortReply::NotDone);
  }
  out.Short(core_.SignalThreadReload(t.AquirerId) == 0 ? WebShortReply::Done : WebShortReply::NotDone);
}

void WebHandlers::GetTrack(const WebRequest &r, WebReply &out) {
  const config::ElementTable &elements = model_.elements();
  if (r.Arg1 < 0 || r.Arg1 >= elements.SlotCount()) return;
  const config::ElementSlot *s = elements.Slot(r.Arg1);
  if (s == nullptr || s->Tracker == nullptr) return;
  const config::TrackerBinding &binding = *s->Tracker;
  if (findTarget(model_, binding.TrackerTargetId) == nullptr) return;
  const auto &workspaces = model_.workspaces();
  if (r.Id < 0 || r.Id >= static_cast<int32_t>(workspaces.size())) return out.Short(WebShortReply::NotThere);
  const config::ServiceWorkspaceEntry &w = workspaces[static_cast<size_t>(r.Id)];
  PutMapBlock(out, {w.MapRef[0].PointX, w.MapRef[0].PointY, w.MapRef[0].Coord, w.MapRef[1].PointX,
                    w.MapRef[1].PointY, w.MapRef[1].Coord, w.MapOffsetX, w.MapOffsetY, w.MapScaleX, w.MapScaleY});
  const WebTarget *t = findTarget(model_, binding.TrackerTargetId);
  for (uint8_t bit = 0; bit <= 4; ++bit) {
    if (!(r.Byte1 & (1u << bit))) continue;
    std::vector<WebSampleRecord> samples =
        bit == 0 ? LiveSamples(binding.SequenceId, t->HistorySize)
                 : core_.SummarySamples(binding.TrackerTargetId, bit, binding.SequenceId);
    out.Byte(bit);
    out.Int32(static_cast<int32_t>(samples.size()));
    PutSamples(out, samples);
  }
}

}  // namespace ktservice
