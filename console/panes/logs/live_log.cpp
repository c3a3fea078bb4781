#include "console/panes/logs/live_log.h"

namespace console::logs {

LogRow SplitLiveLine(const LiveLogLine &line) {
  std::string_view text = line.Text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string_view parts[4];
  int count = 0;
  size_t start = 0;
  while (count < 4) {
    size_t tab = text.find('\t', start);
    if (tab == std::string_view::npos || count == 3) {
      parts[count++] = text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
      break;
    }
    parts[count++] = text.substr(start, tab - start);
    start = tab + 1;
  }
  LogRow row;
  std::string_view message = count == 1 ? parts[0] : parts[3];
  if (count > 1) {
    row.Type = std::string(parts[0]);
    row.Source = " " + std::string(parts[1]);
    row.Time = std::string(parts[2]);
  }
  row.Message.reserve(message.size());
  for (char c : message)
    if (c != '\n') row.Message += c;
  row.Image = ktlog::LogLevelOf(row.Type) - 1;
  row.Data.StateMark = row.Source == " Alarm" ? ktlog::LogStateMark("Alarm", row.Message) : ktlog::kMarkNone;
  row.Data.FilePosition = line.FilePosition;
  return row;
}

int32_t TrailingTargetId(std::string_view message) {
  if (message.empty() || message.back() != '}') return -1;
  size_t open = message.rfind('{');
  if (open == std::string_view::npos) return -1;
  std::string_view digits = message.substr(open + 1, message.size() - open - 2);
  if (digits.empty() || digits.size() > 9) return -1;
  int32_t id = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    id = id * 10 + (c - '0');
  }
  return id;
}

int32_t LogShowFlags::TypeMask() const {
  if (Info && Warning && Error && Debug) return -1;
  return (Info ? 1 : 0) | (Warning ? 2 : 0) | (Error ? 4 : 0) | (Debug ? 8 : 0);
}

bool LogShowFlags::BarKeeps(int32_t level, int32_t stateMark) const {
  if (stateMark != 0 && !Alarms && !Info) return false;
  switch (level) {
    case 1: return Info;
    case 2: return Warning;
    case 3: return Error;
    case 4: return Debug;
    default: return true;
  }
}

}  // namespace console::logs
