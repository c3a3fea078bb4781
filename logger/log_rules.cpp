#include "logger/log_rules.h"

#include <strings.h>

#include "platform/text.h"

namespace ktlog {

namespace {

bool is(std::string_view field, std::string_view word) {
  return field.size() == word.size() && strncasecmp(field.data(), word.data(), word.size()) == 0;
}

}  // namespace

std::string_view CutUtf8(std::string_view text, size_t limit) { return platform::text::cutUtf8(text, limit); }

std::string_view CutLogLine(std::string_view line) {
  if (line.size() > kLogLineMax) line = CutUtf8(line, kLogLineCut);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

int SplitLogFields(std::string_view line, std::string_view (&fields)[5]) {
  int count = 0;
  size_t start = 0;
  while (start <= line.size()) {
    size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) tab = line.size();
    if (tab > start) {
      fields[count++] = line.substr(start, tab - start);
      if (count == 5) return count;
    }
    start = tab + 1;
  }
  return count;
}

int LogLevelOf(std::string_view word) {
  if (word == "Info") return 1;
  if (word == "Warning") return 2;
  if (word == "Error") return 3;
  if (word == "Debug") return 4;
  return -1;
}

bool LogLevelPasses(std::string_view w, int32_t m) {
  return !((is(w, "Info") && !(m & 1)) || (is(w, "Warning") && !(m & 2)) || (is(w, "Error") && !(m & 4)) ||
           (is(w, "Debug") && !(m & 8)));
}

bool LogSourcePasses(std::string_view w, int32_t m) {
  return !((is(w, "Aquirer") && !(m & 1)) || (is(w, "Alarm") && !(m & 2)) || (is(w, "Client") && !(m & 4)));
}

std::vector<std::string> SplitHostList(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t sep = list.find('\\', start);
    if (sep == std::string_view::npos) sep = list.size();
    if (sep > start) out.emplace_back(list.substr(start, sep - start));
    start = sep + 1;
  }
  return out;
}

bool LogTargetPasses(std::string_view text, const LogTargetFilter &filter) {
  if (!filter.Active()) return true;
  size_t brace = text.find('{');
  if (brace == std::string_view::npos) return false;
  // The decimal id after the brace; a sign or no digits names no target.
  int64_t id = 0;
  size_t i = brace + 1, digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && id <= INT32_MAX; ++i, ++digits)
    id = id * 10 + (text[i] - '0');
  if (digits == 0 || id > INT32_MAX) return false;
  int32_t workspace = -1;
  std::string host;
  if (!filter.Lookup || !filter.Lookup(static_cast<int32_t>(id), workspace, host)) return false;
  if (filter.Target != -1 && id != filter.Target) return false;
  if (filter.Workspace != -1 && workspace != filter.Workspace) return false;
  if (!filter.Hosts.empty()) {
    for (const std::string &h : filter.Hosts)
      if (strcasecmp(h.c_str(), host.c_str()) == 0) return true;
    return false;
  }
  return true;
}

int32_t LogStateMark(std::string_view source, std::string_view text) {
  if (source != "Alarm") return kMarkNone;
  static constexpr struct {
    std::string_view Word;
    int32_t Mark;
  } kStates[] = {{"OK", kMarkOk}, {"Critical", kMarkCritical}, {"Warning", kMarkWarning}, {"Unknown", kMarkUnknown}};
  int32_t mark = kMarkNone;
  for (const auto &s : kStates) {
    std::string phrase = "status changed to '";
    phrase += s.Word;
    phrase += '\'';
    if (text.find(phrase) != std::string_view::npos) mark = s.Mark;
  }
  // The core's own line: "... status changed from '<old>' to '<new>', ...".
  constexpr std::string_view kFrom = "status changed from '", kTo = "' to '";
  size_t from = text.find(kFrom);
  if (from != std::string_view::npos) {
    size_t to = text.find(kTo, from + kFrom.size());
    if (to != std::string_view::npos) {
      std::string_view rest = text.substr(to + kTo.size());
      std::string_view state = rest.substr(0, rest.find('\''));
      for (const auto &s : kStates)
        if (state == s.Word) mark = s.Mark;
    }
  }
  return mark;
}

}  // namespace ktlog
