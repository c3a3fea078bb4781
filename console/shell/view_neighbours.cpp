#include "console/shell/view_neighbours.h"

#include "console/shell/console_messages.h"
#include "console/shell/stand_in_window.h"
#include "core/targets.h"

namespace console {

PaneHandles &Panes() {
  static PaneHandles panes;
  return panes;
}

void StandInNeighbours::note(std::string call) {
  CTargets::ClientLog(LogDebug, "Console stand-in: %s", call.c_str());
  calls_.push_back(std::move(call));
}

void StandInNeighbours::OpenTool(int32_t tool, const std::string &host, const std::string &mask) {
  note("OpenTool " + std::to_string(tool) + " " + host + " " + mask);
}

QWidget *StandInNeighbours::CreateConsoleWindow(ConsoleWindow which, QWidget *parent, const std::string &filter) {
  note("CreateConsoleWindow " + std::to_string(static_cast<int32_t>(which)));
  return new StandInWindow(which, filter, parent);
}

void ViewNeighbours::RefreshConsoleWindow(ConsoleWindow which, QWidget *window) {
  if (which == ConsoleWindow::AlarmList && window != nullptr)
    platform::ui::SendMsg(platform::ui::handleOf(window), msg::MsgRefreshLists, 0, 0);
}

int StandInNeighbours::RunModal(ModalWindow which, QWidget *) {
  note("RunModal " + std::to_string(static_cast<int32_t>(which)));
  return ModalAnswer;
}

}  // namespace console
