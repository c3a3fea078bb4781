// A test double of the view's neighbours: records every call as one text
// ("OpenTool 0 10.0.0.1 ", "RunModal 1", "RunAddAlarmWizard Add Alarm
// Wizard  3", ...) and does nothing else; its monitor and tool windows are
// RecordingWindows. The view's own tests run on it; the console runs on
// AppNeighbours.
#pragma once

#include <string>
#include <vector>

#include "console/shell/view_neighbours.h"

namespace kttest {

class RecordingNeighbours : public console::ViewNeighbours {
 public:
  void OpenTool(int32_t tool, const std::string &host, const std::string &mask) override;
  void LoadHostCache() override { note("LoadHostCache"); }
  void FreeHostCache() override { note("FreeHostCache"); }
  // A RecordingWindow titled by the window's name.
  QWidget *CreateConsoleWindow(console::ConsoleWindow which, QWidget *parent, const std::string &filter) override;
  // The alarm list gets MsgRefreshLists.
  void RefreshConsoleWindow(console::ConsoleWindow which, QWidget *window) override;
  // Records "RunModal <n>" and answers ModalAnswer.
  int RunModal(console::ModalWindow which, QWidget *parent) override;
  int ModalAnswer = 0;
  void RunAddAlarmWizard(CWorkspace &canvas, const std::string &caption, const std::string &host,
                         int32_t number) override;
  void FirstRunTimer() override { note("FirstRunTimer"); }
  void StartLogWatchThread() override { note("StartLogWatchThread"); }
  void StopLogWatchThread() override { note("StopLogWatchThread"); }
  void StartAlarmSoundThread() override { note("StartAlarmSoundThread"); }
  void DestroyToolWindows() override { note("DestroyToolWindows"); }

  const std::vector<std::string> &Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  void note(std::string call) { calls_.push_back(std::move(call)); }
  std::vector<std::string> calls_;
};

}  // namespace kttest
