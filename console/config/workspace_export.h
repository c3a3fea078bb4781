// Workspace export files (extension kte): one workspace with its targets
// (and their links to front-end actions), graphs, elements and the
// front-end actions those targets use. Import gives every item a new
// identity and rewrites every reference between the imported items, so an
// import never overwrites what is already defined.
//
// As with layout files: the export is written through a temporary file and
// put in place only when complete; an import reads and checks the whole file
// before it stores anything (a damaged file changes nothing) and then stores
// it in one registry transaction. An imported front-end action draws on the
// new workspace. Runs on the console's user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/config/layout_file.h"

namespace config {

struct ExportTarget {
  int32_t SourceIndex = 0;
  TargetRecord Record;  // Actions: the front-end links (versions 2.x and 1: none)
};

struct ExportContents {
  uint8_t Major = 3, Minor = 0;
  WorkspaceStoreRecord Workspace;
  std::vector<NotificGraphicEntry> FrontEndActions;
  std::vector<ExportTarget> Targets;
  std::vector<GraphRecord> Graphs;
  std::vector<ElementStoreRecord> Elements;
};

// Parses a whole export file image (paths get the home folder). On Failed,
// `failure` holds the "Import Failure, ..." (or "Load Failure, ...") text.
ParseResult ParseExportImage(const uint8_t *data, size_t size, std::string_view homePath,
                             ExportContents &out, std::string &failure);

// Writes workspace `number` (its record filled by the caller) as a version
// 3.0 export file. 0 written; 1 after showing the failure.
int ExportWorkspace(const std::string &path, int32_t number, const WorkspaceStoreRecord &record,
                    const ConsoleModel &model, LayoutSession &session);

// Imports a file as workspace `number` (chosen by the caller): `record` gets
// the workspace's settings; the model's graph, element, front-end action and
// target tables take the new items. 0 imported, and also 0 for an unknown
// version (nothing done); 1 on failure (message shown, nothing stored).
int ImportWorkspace(const std::string &path, int32_t number, WorkspaceStoreRecord &record,
                    ConsoleModel &model, LayoutSession &session);

}  // namespace config
