#include "console/shell/view_neighbours.h"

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

void StandInNeighbours::PrintPreview(WindowId source, int32_t kind) {
  note("PrintPreview " + std::to_string(source) + " " + std::to_string(kind));
}

void StandInNeighbours::Print(WindowId source, int32_t kind) {
  note("Print " + std::to_string(source) + " " + std::to_string(kind));
}

}  // namespace console
