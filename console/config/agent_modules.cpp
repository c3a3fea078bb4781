#include "console/config/agent_modules.h"

#include <strings.h>

#include "console/config/pipe_helper.h"

namespace config {

namespace {

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::string> descriptionOf(int32_t client) {
  const std::vector<PipeHelper::RemoteClient> agents = PipeHelper::RemoteClientList();
  if (client < 0 || static_cast<size_t>(client) >= agents.size()) return std::nullopt;
  return agents[static_cast<size_t>(client)].Modules;
}

}  // namespace

std::string GetAgentModuleTag(std::string_view description, std::string_view tag) {
  std::string name;
  for (size_t i = 0; i < description.size(); ++i) {
    const char c = description[i];
    if (c == '{') {
      const size_t end = description.find('}', i + 1);
      if (sameText(name, tag))
        return std::string(description.substr(i + 1, end == std::string_view::npos ? end : end - i - 1));
      if (end == std::string_view::npos) break;
      i = end;
      name.clear();
    } else if (name.empty() && (c == ',' || c == ' ' || c == '}')) {
      // Separators between entries.
    } else {
      name.push_back(c);
    }
  }
  return {};
}

std::string GetAgentModuleTag(std::string_view tag, int32_t client) {
  const std::optional<std::string> description = descriptionOf(client);
  return description ? GetAgentModuleTag(*description, tag) : std::string();
}

void SplitAgentValueList(std::vector<std::string> &out, std::string_view valueList) {
  size_t start = 0;
  for (;;) {
    const size_t sep = valueList.find("^,", start);
    if (sep == std::string_view::npos) break;
    out.emplace_back(valueList.substr(start, sep - start));
    start = sep + 2;
  }
  if (start < valueList.size()) out.emplace_back(valueList.substr(start));
}

int SplitAgentValueList(std::vector<std::string> &out, const std::optional<std::string> &valueList, int32_t client) {
  if (valueList && descriptionOf(client).has_value()) SplitAgentValueList(out, *valueList);
  return 0;
}

int ParseBracketList(std::string_view text, BracketList &out) {
  out = BracketList{};
  enum class Part { Head, Items, Skip, Tail } part = Part::Head;
  std::string item;
  for (const char c : text) {
    switch (part) {
      case Part::Head:
        if (c == '[') part = Part::Items;
        else out.Head.push_back(c);
        break;
      case Part::Items:
        if (c == ',') {
          out.Items.push_back(std::move(item));
          item.clear();
        } else if (c == ']') {
          part = Part::Skip;
        } else {
          item.push_back(c);
        }
        break;
      case Part::Skip:
        part = Part::Tail;
        break;
      case Part::Tail:
        out.Tail.push_back(c);
        break;
    }
  }
  if (!item.empty()) out.Items.push_back(std::move(item));
  out.Star = !out.Head.empty() && out.Head.back() == '*';
  return 0;
}

}  // namespace config
