#include "console/wizards/newworkspace/inputs_file.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/held_folder.h"
#include "platform/layout.h"

namespace newws {

namespace {

constexpr std::string_view kHomePlaceholder = "{HomePath}";
constexpr size_t kTextLimit = 254;

// A text between quotes cannot hold a quote or a line end.
std::string quotable(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '"' && c != '\r' && c != '\n') out += c;
  return out;
}

std::string withPlaceholder(const std::string &path, const std::string &home) {
  if (!home.empty() && path.size() >= home.size() && strncasecmp(path.c_str(), home.c_str(), home.size()) == 0)
    return std::string(kHomePlaceholder) + path.substr(home.size());
  return path;
}

std::string withHome(std::string text, const std::string &home) {
  size_t at = 0;
  while ((at = text.find(kHomePlaceholder, at)) != std::string::npos) {
    text.replace(at, kHomePlaceholder.size(), home);
    at += home.size();
  }
  return text;
}

// The field rule of the file: leading tabs and blanks are dropped; a quoted
// field runs to the next quote (quotes kept); any other field ends at the
// first blank or tab, unless no tab follows, when it runs to the line's end.
// One separator after the field is skipped.
struct FieldReader {
  std::string_view line;
  size_t pos = 0;

  std::optional<std::string> next() {
    while (pos < line.size() && (line[pos] == '\t' || line[pos] == ' ')) ++pos;
    if (pos >= line.size()) return std::nullopt;
    size_t end;
    if (line[pos] == '"') {
      const size_t close = line.find('"', pos + 1);
      end = close == std::string_view::npos ? line.size() : close + 1;
    } else if (line.find('\t', pos) == std::string_view::npos) {
      end = line.size();
    } else {
      end = pos;
      while (end < line.size() && line[end] != '\t' && line[end] != ' ') ++end;
    }
    std::string field(line.substr(pos, end - pos));
    pos = end < line.size() ? end + 1 : end;
    return field;
  }
};

std::string unquoted(const std::string &field) {
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') return field.substr(1, field.size() - 2);
  if (!field.empty() && field.front() == '"') return field.substr(1);
  return field;
}

// A decimal number, optionally signed; false for anything else or overflow.
bool number(const std::string &text, int32_t &value) {
  if (text.empty() || text.size() > 11) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (text[0] == '-') v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

Section sectionOf(std::string_view line) {
  static const std::array<std::pair<const char *, Section>, 5> names{{{"[Blocks]", Section::Blocks},
                                                                      {"[Checks]", Section::Checks},
                                                                      {"[Options]", Section::Options},
                                                                      {"[Hosts]", Section::Hosts},
                                                                      {"[Routes]", Section::Routes}}};
  for (const auto &[name, s] : names)
    if (line.size() == std::strlen(name) && strncasecmp(line.data(), name, line.size()) == 0) return s;
  return Section::None;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));  // text after the last line end: one more line
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct HostLine {
  int32_t block = -1, host = -1;
  WizardHostEntry entry;
};

std::optional<HostLine> parseHost(std::string_view line, size_t checkCount) {
  FieldReader r{line};
  HostLine h;
  auto b = r.next(), i = r.next(), a = r.next();
  if (!b || !i || !a || !number(*b, h.block) || !number(*i, h.host) || a->empty()) return std::nullopt;
  // A host's address is the dotted IPv4 address the scan wrote: anything
  // else (a quoted text, a name) could not be written back as it was read.
  in_addr parsed{};
  if (a->size() > kAddressWidth || inet_pton(AF_INET, a->c_str(), &parsed) != 1) return std::nullopt;
  h.entry.Address = *a;
  auto fq = r.next(), hops = r.next(), comm = r.next(), snmp = r.next(), perf = r.next();
  if (fq) {
    std::string t = unquoted(*fq);
    if (t.size() > kTextLimit) return std::nullopt;
    h.entry.Fqdn = t;
  }
  if (hops) number(*hops, h.entry.Hops);
  if (comm) {
    std::string t = unquoted(*comm);
    if (t.size() > kTextLimit) return std::nullopt;
    h.entry.Community = t;
  }
  h.entry.SnmpAnswered = snmp && *snmp != "0" ? 1 : 0;
  h.entry.PerfAnswered = perf && *perf != "0" ? 1 : 0;
  h.entry.CheckPassed.assign(checkCount, 0);
  for (size_t c = 0; c < checkCount; ++c) {
    auto f = r.next();
    if (!f) break;
    int32_t v = 0;
    h.entry.CheckPassed[c] = number(*f, v) && v != 0 ? 1 : 0;
  }
  return h;
}

}  // namespace

std::string InputsFileText(const WizardScanData &data, int phases, const std::string &homePath) {
  std::ostringstream out;
  const auto &blocks = data.Blocks;
  out << "[Blocks]\r\n";
  for (size_t i = 0; i < blocks.size(); ++i)
    out << i << '\t' << blocks[i].Address << '\t' << blocks[i].Netmask << "\r\n";
  out << "[Checks]\r\n";
  for (size_t i = 0; i < data.Checks.size(); ++i)
    out << i << "\t\"" << quotable(withPlaceholder(data.Checks[i], homePath)) << "\"\r\n";
  out << "[Options]\r\n";
  out << "\"Test PerfMon\"\t" << (data.TestPerfMon ? 1 : 0) << "\r\n";
  if (phases >= 2) {
    out << "[Hosts]\r\n";
    for (size_t b = 0; b < blocks.size(); ++b)
      for (size_t h = 0; h < blocks[b].Hosts.size(); ++h) {
        const WizardHostEntry &e = blocks[b].Hosts[h];
        out << b << '\t' << h << '\t' << e.Address << "\t\"" << quotable(e.Fqdn) << "\"\t" << e.Hops << "\t\""
            << quotable(e.Community) << "\"\t" << int{e.SnmpAnswered} << '\t' << int{e.PerfAnswered} << '\t';
        for (size_t c = 0; c < data.Checks.size(); ++c)
          out << '\t' << (c < e.CheckPassed.size() && e.CheckPassed[c] ? 1 : 0);
        out << "\r\n";
      }
  }
  if (phases >= 3) {
    out << "[Routes]\r\n";
    for (size_t i = 0; i < blocks.size(); ++i)
      out << i << "\t\"" << quotable(blocks[i].ReachedThrough) << "\"\t\"" << quotable(blocks[i].EntersFrom)
          << "\"\t" << blocks[i].NetworkHops << "\r\n";
  }
  return out.str();
}

bool WriteInputsFile(const WizardScanData &data, int phases, const std::string &homePath, const std::string &path) {
  const std::string text = InputsFileText(data, phases, homePath);
  std::string why;
  const int fd = platform::held::openDataFileForWriting(path, O_CREAT | O_TRUNC, 0600, why);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

bool IsCheckScriptPath(const std::string &path, const std::string &homePath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A shipped script the home folder lacks is named by its place there.
  const fs::path file = fs::canonical(platform::paths::shippedFallback(path, homePath), ec);
  if (ec || !fs::is_regular_file(file, ec)) return false;
  for (const std::string &base : {homePath, platform::paths::shippedFolder()}) {
    const fs::path root = fs::canonical(fs::path(base) / "ScriptsTargets", ec);
    if (!ec && file.parent_path().parent_path() == root) return true;
  }
  return false;
}

InputsReadResult ParseInputsText(std::string_view text, const std::string &homePath) {
  InputsReadResult result;
  const std::vector<std::string_view> lines = splitLines(text);

  // First pass: counts.
  int32_t blockCount = 0, checkCount = 0;
  std::vector<int32_t> hostCounts(kMaxBlockIndex, 0);
  bool hasRoutes = false;
  Section section = Section::None;
  for (std::string_view line : lines) {
    if (!line.empty() && line.front() == '[') {
      const Section s = sectionOf(line);
      if (s != Section::None) {
        section = s;
        if (static_cast<int>(s) > static_cast<int>(result.Highest)) result.Highest = s;
        if (s == Section::Routes) hasRoutes = true;
      }
      continue;
    }
    FieldReader r{line};
    if (section == Section::Blocks) {
      auto i = r.next(), a = r.next();
      if (i && a && !a->empty()) ++blockCount;
    } else if (section == Section::Checks) {
      ++checkCount;
    } else if (section == Section::Hosts) {
      auto b = r.next(), h = r.next(), a = r.next();
      int32_t bi = 0, hi = 0;
      if (b && h && a && !a->empty() && number(*b, bi) && number(*h, hi) && bi >= 0 && bi < kMaxBlockIndex)
        ++hostCounts[static_cast<size_t>(bi)];
    }
  }
  (void)hasRoutes;  // vectors need no spare record for the internet block
  blockCount = std::min(blockCount, kMaxBlockIndex);

  WizardScanData &data = result.Data;
  data.Blocks.assign(static_cast<size_t>(blockCount), WizardBlockRecord{});
  std::vector<std::string> checks(static_cast<size_t>(checkCount));
  std::vector<std::vector<std::optional<WizardHostEntry>>> hosts(static_cast<size_t>(blockCount));
  const bool withHosts = static_cast<int>(result.Highest) > static_cast<int>(Section::Blocks);
  if (withHosts)
    for (int32_t b = 0; b < blockCount; ++b) hosts[static_cast<size_t>(b)].resize(static_cast<size_t>(hostCounts[b]));

  // Second pass: values, every index checked against the counts.
  section = Section::None;
  for (std::string_view line : lines) {
    if (!line.empty() && line.front() == '[') {
      const Section s = sectionOf(line);
      if (s != Section::None) section = s;
      continue;
    }
    FieldReader r{line};
    switch (section) {
      case Section::Blocks: {
        auto i = r.next(), a = r.next(), m = r.next();
        int32_t bi = 0;
        if (!i || !a || a->empty() || !number(*i, bi) || bi < 0 || bi >= blockCount) break;
        if (a->size() > kAddressWidth) break;
        std::string mask = m && m->size() <= kAddressWidth ? *m : std::string();
        WizardBlockRecord fresh = MakeBlock(*a, mask);
        data.Blocks[static_cast<size_t>(bi)] = std::move(fresh);
        break;
      }
      case Section::Checks: {
        auto i = r.next();
        int32_t ci = 0;
        if (!i || !number(*i, ci) || ci < 0 || ci >= checkCount) break;
        std::string_view rest = line.substr(std::min(r.pos, line.size()));
        while (!rest.empty() && (rest.front() == '\t' || rest.front() == ' ')) rest.remove_prefix(1);
        if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') break;
        rest = rest.substr(1, rest.size() - 2);
        if (rest.size() > 260) break;
        checks[static_cast<size_t>(ci)] = withHome(std::string(rest), homePath);
        break;
      }
      case Section::Options: {
        auto name = r.next(), value = r.next();
        if (name && unquoted(*name) == "Test PerfMon") data.TestPerfMon = value && *value == "1" ? 1 : 0;
        break;
      }
      case Section::Hosts: {
        if (!withHosts) break;
        auto h = parseHost(line, checks.size());
        if (!h || h->block < 0 || h->block >= blockCount) break;
        auto &slots = hosts[static_cast<size_t>(h->block)];
        if (h->host < 0 || static_cast<size_t>(h->host) >= slots.size()) break;
        slots[static_cast<size_t>(h->host)] = std::move(h->entry);
        break;
      }
      case Section::Routes: {
        auto i = r.next(), rt = r.next(), ef = r.next(), hops = r.next();
        int32_t bi = 0, nh = 0;
        if (!i || !number(*i, bi) || bi < 0 || bi >= blockCount) break;
        if (!rt || !ef || !hops || !number(*hops, nh) || nh < 1) break;
        const std::string through = unquoted(*rt), enters = unquoted(*ef);
        if (through.size() > kTextLimit || enters.size() > kTextLimit) break;
        WizardBlockRecord &b = data.Blocks[static_cast<size_t>(bi)];
        b.NetworkHops = nh;
        b.ReachedThrough = Cut(through, kAddressWidth);
        b.EntersFrom = Cut(enters, kAddressWidth);
        break;
      }
      default: break;
    }
  }

  // Check scripts: keep only those under the home folder's ScriptsTargets.
  std::vector<size_t> kept;
  for (size_t c = 0; c < checks.size(); ++c) {
    if (!checks[c].empty() && IsCheckScriptPath(checks[c], homePath)) {
      kept.push_back(c);
      data.Checks.push_back(checks[c]);
    } else if (!checks[c].empty()) {
      result.Dropped.push_back(checks[c]);
    }
  }

  // Hosts into their blocks, results of dropped checks removed; unfilled
  // host slots and blocks that are not networks are left out.
  std::vector<WizardBlockRecord> blocks;
  for (int32_t b = 0; b < blockCount; ++b) {
    WizardBlockRecord &block = data.Blocks[static_cast<size_t>(b)];
    for (auto &slot : hosts[static_cast<size_t>(b)]) {
      if (!slot) continue;
      WizardHostEntry entry = std::move(*slot);
      std::vector<uint8_t> passed;
      for (size_t c : kept) passed.push_back(c < entry.CheckPassed.size() ? entry.CheckPassed[c] : 0);
      entry.CheckPassed = std::move(passed);
      block.Hosts.push_back(std::move(entry));
    }
    const bool internet = block.IsInternet();
    if (!internet && CheckNewBlock(block.AddressValue(), block.NetmaskValue, block.Netmask, "", {}) != "") continue;
    blocks.push_back(std::move(block));
  }
  data.Blocks = std::move(blocks);
  return result;
}

ReadStatus ReadInputsFile(const std::string &path, const std::string &homePath, InputsReadResult &result) {
  std::string text, why;
  if (!platform::held::readFile(path, text, why, kInputsFileLimit))
    return text.size() > kInputsFileLimit ? ReadStatus::TooLong : ReadStatus::CannotOpen;
  result = ParseInputsText(text, homePath);
  return ReadStatus::Read;
}

int ApplyHighestSection(WizardScanData &data, Section highest) {
  int stage = 0, page = 1;
  if (highest == Section::Hosts) stage = 1, page = 2;
  if (highest == Section::Routes) stage = 2, page = 3;
  for (WizardBlockRecord &b : data.Blocks) {
    b.Stage = stage;
    if (highest == Section::Routes) ComputeHopBounds(b);
  }
  if (highest == Section::Routes) data.RoutesDone = 1;
  return page;
}

}  // namespace newws
