// libFuzzer target of the layout and workspace export file readers: every
// input is parsed as a layout file and as an export file. The parsers are
// pure (no store, no console), so the target needs no KELTRANE_ROOT.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/config/layout_file.h"
#include "console/config/workspace_export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string failure;
  config::LayoutContents layout;
  config::ParseLayoutImage(data, size, "/opt/keltrane/", layout, failure);
  config::ExportContents exported;
  config::ParseExportImage(data, size, "/opt/keltrane/", exported, failure);
  return 0;
}
