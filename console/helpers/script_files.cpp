#include "console/helpers/script_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QComboBox>
#include <QString>

#include "console/config/aquirer_lists.h"
#include "console/config/config_keys.h"
#include "console/config/target_record.h"
#include "core/app_state.h"
#include "platform/layout.h"
#include "platform/script.h"

namespace console {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void insertAt(std::vector<std::string> &list, size_t n, std::string value) {
  if (n >= list.size()) {
    list.resize(n);
    list.push_back(std::move(value));
  } else {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(n), std::move(value));
  }
}

// An index text of "^InArg"/"^OutArg": one or more digits, below `limit`.
bool parseIndex(std::string_view digits, int limit, int &n) {
  if (digits.empty() || digits.size() > 2) return false;
  n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n < limit;
}

}  // namespace

std::string_view ScriptCommentMarker(std::string_view language) {
  const std::string l = lower(language);
  if (l == "vbscript" || l == "jscript") return "'";
  if (l == "phpscript") return "//";
  return "#";  // "perlscript" and any other language
}

uint32_t ParseScriptHeaderText(std::string_view text, std::string_view language, ScriptHeader &header) {
  const std::string_view marker = ScriptCommentMarker(language);
  const size_t len = text.size();
  for (size_t i = 0; i < len; ++i) {
    if (text.compare(i, marker.size(), marker) != 0) continue;
    const size_t p = i + marker.size();  // where "^" must stand
    if (p >= len) break;
    if (text[p] != '^') continue;
    size_t lineEnd = p;
    while (lineEnd < len && text[lineEnd] != '\r' && text[lineEnd] != '\n') ++lineEnd;
    const std::string_view line = text.substr(p, lineEnd - p);
    // The value from offset `start` after "^", never past the line.
    auto valueAt = [&](size_t start) -> std::string {
      if (start >= line.size()) return {};
      return std::string(line.substr(start, kScriptHeaderValueMax));
    };
    if (line.starts_with("^Descr:")) {
      header.Description = valueAt(8);
    } else if (line.starts_with("^OS:")) {
      header.OS = valueAt(5);
    } else if (line.starts_with("^InArg") || line.starts_with("^OutArg")) {
      const bool in = line[1] == 'I';
      const size_t digitsAt = in ? 6 : 7;
      const size_t colon = line.find(':', digitsAt);
      int n = 0;
      if (colon != std::string_view::npos &&
          parseIndex(line.substr(digitsAt, colon - digitsAt), in ? kScriptInArgCount : kScriptOutArgCount, n)) {
        insertAt(in ? header.InArgs : header.OutArgs, size_t(n), valueAt(in ? 9 : 10));
      }
    } else if (line.starts_with("^Extra:")) {
      header.Extra = valueAt(7);
    }
  }

  uint32_t flags = 0;
  if (header.Description.empty()) flags |= kScriptNoDescription;
  bool hostArgument = false;
  for (const std::string &arg : header.InArgs) {
    if (endsWith(arg, "*")) flags |= kScriptArgumentRequired;
    if (lower(arg).find("<host>") != std::string::npos) hostArgument = true;
  }
  if (equalsNoCase(header.OS, "linux") || equalsNoCase(header.OS, "unix")) flags |= kScriptUnixOnly;
  const std::string first = header.OutArgs.empty() ? std::string() : lower(header.OutArgs[0]);
  if (first.find("alarm") == std::string::npos || first.find("state") == std::string::npos) {
    flags |= kScriptFirstOutputNotAlarmState;
  }
  if (header.OutArgs.empty()) flags |= kScriptNoOutputs;
  if (!hostArgument) flags |= kScriptNoHostArgument;
  return flags;
}

uint32_t ParseScriptHeader(const std::string &file, std::string_view language, ScriptHeader &header,
                           std::string *text) {
  std::string content;
  if (ReadScriptFile(file, content) != 0) content.clear();
  const uint32_t flags = ParseScriptHeaderText(content, language, header);
  if (text != nullptr) *text = std::move(content);
  return flags;
}

void FillScriptOutputCombo(QComboBox *combo, const std::vector<std::string> &outValues, bool alarm) {
  combo->clear();
  if (outValues.empty()) {
    for (int i = 0; i < 8; ++i) combo->addItem(QString::number(i), i);
  } else {
    for (size_t i = 0; i < outValues.size(); ++i) {
      const std::string &d = outValues[i];
      if (d.find(alarm ? "Alarm" : "Graph") == std::string::npos) continue;
      if (!d.empty() && d.back() == ',') continue;  // an empty display name
      const size_t comma = d.rfind(',');
      std::string name = comma == std::string::npos ? d : d.substr(comma + 1);
      const size_t first = name.find_first_not_of(' ');
      name = first == std::string::npos ? std::string() : name.substr(first);
      combo->addItem(QString("%1 - %2").arg(int(i)).arg(QString::fromStdString(name)), int(i));
    }
  }
  if (combo->count() > 0) combo->setCurrentIndex(0);
}

int ReadScriptFile(const std::string &file, std::string &text) {
  if (file.empty()) return 1;
  // A script named in the home folder that only the shipped files hold.
  std::ifstream in(platform::paths::shippedFallback(file, ktcore::state().homePath), std::ios::binary);
  if (!in) return 2;
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  out.reserve(raw.size() + 1);
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out += raw[i];
  }
  out += '\n';
  text = std::move(out);
  return 0;
}

size_t GetScriptFileSize(const std::string &file) {
  std::string text;
  if (ReadScriptFile(file, text) != 0) return 0;
  return text.size();  // the added line feed stands for the "plus one"
}

int FindScriptFilesOfThread(int32_t aquirerId, std::string &file, std::string &language) {
  platform::registry::Key key;
  if (platform::registry::openKey(platform::registry::Hive::User, config::ConfigKeyPaths::Current, key) !=
      platform::registry::Status::Success) {
    return 1;
  }
  std::vector<int32_t> ids;
  const int32_t count = config::ReadThreadTargetCount(aquirerId, &key);
  if (count > 0 && config::ReadThreadTargetIds(aquirerId, ids, count, &key) != 0) ids.clear();
  for (int32_t id : ids) {
    config::TargetRecord record;
    record.SourceType = 0xFF;  // stays so when the record is missing
    config::ReadTargetRecord(id, record, &key);
    if (record.SourceType != config::kSourceScript || record.AquirerId != aquirerId) continue;
    file = std::string(config::TextOf(record.ScriptFile));
    language = std::string(config::TextOf(record.ScriptLanguage));
  }
  return 0;
}

void ListScriptEngines(std::vector<std::string> &engines) {
  for (std::string &e : platform::script::installedEngines()) engines.push_back(std::move(e));
}

void ListScriptTargetModules(const std::string &homePath, std::vector<std::string> &modules) {
  for (const std::string &sub : platform::paths::homeAndShippedNames(homePath, "ScriptsTargets", true)) {
    for (const std::string &name : platform::paths::homeAndShippedNames(homePath, "ScriptsTargets/" + sub, false))
      if (name.starts_with("GPS")) modules.push_back(name + " (" + sub + ")");
  }
}

}  // namespace console
