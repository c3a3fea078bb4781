// libFuzzer target of a remote agent's module description as the tracker
// wizard reads it: the tracker module's entry, its parameter lines and the
// rows built from them, when adding and when editing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/canvas/tracker_target.h"
#include "console/config/agent_modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string description(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines;
  config::SplitAgentValueList(lines, config::GetAgentModuleTag(description, canvas::kTrackerModuleTag));
  for (const std::string &line : lines) {
    config::BracketList parts;
    config::ParseBracketList(line, parts);
    // Head, items and tail are cut from the line: never longer than it.
    size_t total = parts.Head.size() + parts.Tail.size();
    for (const std::string &item : parts.Items) total += item.size();
    if (total > line.size()) std::abort();
  }
  const std::vector<std::string> stored = {"a", "", "COM1:", "9600", "x", "*"};
  for (const auto *existing : {static_cast<const std::vector<std::string> *>(nullptr), &stored}) {
    for (const canvas::ParameterRow &row : canvas::BuildParameterRows(lines, existing))
      if (row.Selected >= static_cast<int32_t>(row.Items.size())) std::abort();
  }
  return 0;
}
