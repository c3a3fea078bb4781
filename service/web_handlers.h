// The web pipe's request handlers: each answers one request code from the
// service's web model, the core library's live state and history, and the
// log files, in the reply layouts of web_protocol.h.
//
// Before a handler reads the model it applies the item-dirty queues of the
// kinds it reads (under the exclusive ModelLock), logs its Debug line, and
// then holds ModelLock until its reply is complete: shared for the handlers
// that only read, exclusive for DrawWorkspace (it places tracked devices and
// computes action levels) and RequestActionEnabled (it changes a target's
// action list). GetLogLines and GetLogFiles run without it; the log filter's
// target look-ups take it shared one by one.
//
// Requests that act: Request (check now, workspace mode) and
// RequestActionEnabled change nothing and answer 3 when web actions are not
// allowed (DisableActions), and answer 3 after a failed send to the aquirer
// app or a failed store write; 2 only when everything was done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/sample_value.h"
#include "service/web_protocol.h"

namespace ktservice {

class WebModel;

// What the handlers use of the core library and the aquirer app. The service
// answers with the core library of its process (CoreWebAccess()); tests may
// answer with fixtures.
class WebCore {
 public:
  virtual ~WebCore() = default;
  // The running target's sequence id, -1 when it does not run.
  virtual int TargetIDtoSeq(int32_t targetId) = 0;
  // The history item `step` before the newest: 0 found.
  virtual int PullValue(SampleValueStruct &sample, uint32_t &stamp, int seqId, int step) = 0;
  // Up to 360 records of a summary level (1-4, 255 the alarm summary) of the
  // target, newest first, ending before the first of time 0 or a failed
  // read; none when the file cannot be opened.
  virtual std::vector<WebSampleRecord> SummarySamples(int32_t targetId, uint8_t level, int seqId) = 0;
  // The aquirer's mode (2 when it has no slot).
  virtual uint32_t AquirerMode(int32_t aquirerId) = 0;
  virtual void AlarmInfo(int seqId, uint32_t &alarmWord, int64_t &alarmTime) = 0;
  virtual void Uptime(int seqId, uint32_t uptime[3]) = 0;
  virtual std::string InfoText(int seqId) = 0;
  // Why the aquirer does not poll, as every program reads it; "" when it
  // polls (ktcore::WhyNotPolling).
  virtual std::string WhyNotPolling(int32_t aquirerId) {
    (void)aquirerId;
    return "";
  }
  virtual int DllCount() = 0;
  // Requests to the aquirer app: 0 sent.
  virtual int SignalImmediateCheck(int32_t aquirerId) = 0;
  virtual int SignalThreadReload(int32_t aquirerId) = 0;
  virtual void ApplyWorkspaceMode(int32_t workspace, int32_t mode) = 0;
  virtual void Log(int level, const char *text) = 0;
};

// The core library and the service's aquirer-app client.
WebCore &CoreWebAccess();

// FormatElapsed: "%i Days %i Hours %i Mins %i Secs" and its shorter forms.
std::string FormatElapsed(uint32_t seconds);
// "%i:%i:%i %i/%i/%i" (hour, minute, second, day, month, year) of the local
// time of `seconds` since 1970, or "n/a" for 0 and -1.
std::string FormatAlarmTime(int64_t seconds);
// GetAlarmTargetInfo's condition word and colour (0x00BBGGRR).
const char *ConditionWord(int32_t condition);
uint32_t ConditionColor(int32_t condition);

class WebHandlers {
 public:
  // `model` and `core` must outlive the handlers.
  WebHandlers(WebModel &model, WebCore &core);

  // The whole request: DispatchWebRequest with these handlers.
  void Dispatch(const uint8_t *request, size_t size, WebReply &reply);
  // One parsed request of a code 1-16.
  void Handle(const WebRequest &request, WebReply &reply);

 private:
  void DrawGraph(const WebRequest &r, WebReply &out);
  void GetWorkspaces(WebReply &out);
  void GetGraphs(const WebRequest &r, WebReply &out);
  void GetDevices(const WebRequest &r, WebReply &out);
  void GetAlarmTargets(const WebRequest &r, WebReply &out);
  void GetTargetInfo(const WebRequest &r, WebReply &out);
  void GetAlarmTargetInfo(const WebRequest &r, WebReply &out);
  void DrawWorkspace(const WebRequest &r, WebReply &out);
  void GetElementInfo(const WebRequest &r, WebReply &out);
  void Request(const WebRequest &r, WebReply &out);
  void GetLogLines(const WebRequest &r, WebReply &out);
  void AlarmStateHistory(const WebRequest &r, WebReply &out);
  void GetTargetActions(const WebRequest &r, WebReply &out);
  void RequestActionEnabled(const WebRequest &r, WebReply &out);
  void GetTrack(const WebRequest &r, WebReply &out);

  // Live samples (up to `historySize`) or a summary level's.
  std::vector<WebSampleRecord> LiveSamples(int seqId, int32_t historySize);
  void PutSamples(WebReply &out, const std::vector<WebSampleRecord> &samples);

  WebModel &model_;
  WebCore &core_;
};

}  // namespace ktservice
