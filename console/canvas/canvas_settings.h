// The drawing settings of one workspace canvas (page size, colours, fonts)
// and the defaults new graphs, lines, devices, clouds and texts take, with
// their "Workspace%i..." values under the Current key.
//
// The view fills the settings from the workspace's stored record when it
// makes the canvas (FromRecord); SaveSettings writes them back together with
// the zoom, map references and tracker bar state of the workspace's entry.
// Qt-free; used on the console's user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "console/config/console_model.h"
#include "console/config/workspace_store.h"

namespace canvas {

struct CanvasSettings {
  int32_t SizeX = 0, SizeY = 0;  // the page, workspace units
  uint32_t Color = 0xFFFFFF;     // background
  uint32_t FocusColor = 0x00FF00;
  uint32_t FlashColor = 0xFFFFFF;
  std::string GraphFont;
  uint8_t GraphFontSize = 11;
  uint32_t GraphFontColor = 0;
  std::string DeviceFont;
  uint8_t DeviceFontSize = 11;
  uint32_t DeviceFontColor = 0xFFFFFF;
  int32_t ModeOffWorkspace = 0;
  int32_t ModeOffViewers = 2;
  std::string DefaultTextFont;
  uint8_t DefaultTextSize = 14;
  uint8_t DefaultTextHasBorder = 0;
  int32_t DefaultTextAlignment = 0;  // 0 centred, 1 left, 2 right
  uint32_t DefaultTextColor = 0;
  uint32_t DefaultTextFillColor = 0xFFFFFF;
  uint32_t DefaultTextBorderColor = 0;
  uint8_t DefaultGraphHasTitle = 1;
  uint8_t DefaultGraphScales = 0;
  int32_t DefaultHistorySize = 0;
  int32_t DefaultGraphWidth = 200;
  int32_t DefaultGraphHeight = 80;
  uint32_t DefaultGraphWinBackColor = 0xD9B0B0;
  uint32_t DefaultGraphBackColor = 0xE6E6E6;
  int32_t DefaultLineWidth = 2;
  uint32_t DefaultLineColor = 0x0000FF;
  uint32_t DefaultCloudColor = 0;
  uint32_t DefaultCloudFillColor = 0xC07B7B;
  uint32_t DefaultHostBorderColor = 0x0000FF;
  uint32_t DefaultHostFillColor = 0xFFFFFF;
  uint8_t DefaultHostSubType = 0;
  std::string BackgroundPicture;  // empty: none
  int32_t BackgroundStretch = 0;  // 0 by zoom, 1 fitted keeping the aspect, 2 filling the box

  // The settings as the view sets them from a stored workspace record.
  static CanvasSettings FromRecord(const config::WorkspaceStoreRecord &record);
  // The inverse: every setting into the record's field of the same name
  // (texts cut to their fields; other fields untouched).
  void IntoRecord(config::WorkspaceStoreRecord &record) const;
};

// Writes the settings of workspace `number` (and, when `workspaces` holds an
// entry with that number, its zoom, scale type, previous zoom, map
// references and tracker bar state). Nothing is written when the key cannot
// be opened; a value that fails to write does not stop the others.
void SaveSettings(int32_t number, const CanvasSettings &settings, const config::WorkspaceTable &workspaces);

}  // namespace canvas
