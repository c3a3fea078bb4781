// What the fence windows (the energizer grid, the zone dialog, the scan and
// the wizards) ask of the console: its model, the target and element
// operations of the alarm builder, and the shown workspace's picture.
// The shell implements it over its view; tests implement their own.
// Qt-free; user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "console/config/console_model.h"
#include "console/fence/fence_builder.h"

namespace fence {

class FenceConsole : public FenceBuildHooks {
 public:
  virtual config::ConsoleModel &Model() = 0;
  // The shown workspace's number, -1 when none.
  virtual int32_t ShownWorkspace() = 0;
  // The shown workspace's background picture file ("" without one), how it
  // is stretched, and its size in workspace units (0 x 0 without a
  // workspace).
  virtual std::string BackgroundPicture() = 0;
  virtual int32_t BackgroundStretch() = 0;
  virtual config::ElementRect BackgroundRect() = 0;
};

}  // namespace fence
