#include "tests/recording_neighbours.h"

#include "console/shell/console_messages.h"
#include "platform/ui.h"
#include "tests/recording_window.h"

namespace kttest {

using console::ConsoleWindow;

void RecordingNeighbours::OpenTool(int32_t tool, const std::string &host, const std::string &mask) {
  note("OpenTool " + std::to_string(tool) + " " + host + " " + mask);
}

QWidget *RecordingNeighbours::CreateConsoleWindow(ConsoleWindow which, QWidget *parent, const std::string &filter) {
  note("CreateConsoleWindow " + std::to_string(static_cast<int32_t>(which)));
  return new RecordingWindow(which, filter, parent);
}

void RecordingNeighbours::RefreshConsoleWindow(ConsoleWindow which, QWidget *window) {
  if (which == ConsoleWindow::AlarmList && window != nullptr)
    platform::ui::SendMsg(platform::ui::handleOf(window), console::msg::MsgRefreshLists, 0, 0);
}

int RecordingNeighbours::RunModal(console::ModalWindow which, QWidget *) {
  note("RunModal " + std::to_string(static_cast<int32_t>(which)));
  return ModalAnswer;
}

void RecordingNeighbours::RunAddAlarmWizard(CWorkspace &, const std::string &caption, const std::string &host,
                                            int32_t number) {
  note("RunAddAlarmWizard " + caption + " " + host + " " + std::to_string(number));
}

}  // namespace kttest
