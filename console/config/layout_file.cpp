#include "console/config/layout_file.h"

#include "platform/registry_edits.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "console/config/aquirer_lists.h"
#include "console/config/byte_io.h"
#include "console/config/config_keys.h"
#include "console/config/item_records.h"
#include "console/config/layout_codec.h"
#include "console/config/store_services.h"
#include "console/config/store_values.h"
#include "console/config/target_table.h"
#include "core/summary_file.h"
#include "core/target_identity.h"
#include "platform/held_folder.h"
#include "platform/layout.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/write_failure.h"

namespace config {

namespace reg = platform::registry;

namespace {

constexpr size_t kScriptPathMax = 259;   // the 260-byte field with its NUL
constexpr size_t kPicturePathMax = 259;  // read back into 260 bytes
constexpr size_t kSecretMax = 49;

void Call(const std::function<void()> &f) {
  if (f) f();
}
void Progress(const LayoutSession &s, int position) {
  if (s.Ui.SetProgress) s.Ui.SetProgress(position);
}

// Walks a file image and, when a part cannot be read, keeps the failure's
// text (the "Load Failure, ..." of that part) with the part's name and what
// is wrong with it, so the person is told which file and where.
struct Reader {
  Reader(const uint8_t *data, size_t size, size_t header, std::string &failureText, LayoutProblem *problemOut)
      : in(data + header, size - header), base(data), size(size), failure(failureText), problem(problemOut) {}
  ByteCursor in;
  const uint8_t *base;
  size_t size;
  std::string &failure;
  LayoutProblem *problem;

  size_t at() const { return in.offset(base); }
  bool fail(const char *text, std::string part, std::string cause) {
    failure = text;
    if (problem != nullptr) {
      problem->Part = std::move(part);
      problem->Cause = std::move(cause);
    }
    return false;
  }
  // A part of `need` bytes (0: its size is not known) that the file does not hold whole.
  bool cut(const char *text, std::string part, size_t need, size_t from) {
    std::string cause = "it starts at byte " + std::to_string(from);
    if (need != 0) cause += " and takes " + std::to_string(need) + " bytes";
    cause += ", but the file ends at byte " + std::to_string(size) + ": the file is cut short or damaged";
    return fail(text, std::move(part), std::move(cause));
  }
};

// Reads a fixed block; false when fewer bytes are left.
bool Block(ByteCursor &in, void *out, size_t n) { return in.take(out, n); }

std::string Nth(const char *what, int32_t i, int32_t count) {
  return std::string(what) + " " + std::to_string(i + 1) + " of " + std::to_string(count);
}

// Reads `count` access-list entries (address, netmask: 4 bytes each, as
// stored) into `list`; false when the count is negative or longer than the
// bytes left.
bool ReadAccessList(ByteCursor &in, int32_t count, std::vector<AccessListEntry> &list) {
  if (count < 0 || static_cast<uint64_t>(count) * 8 > in.remaining()) return false;
  for (int32_t i = 0; i < count; ++i) {
    AccessListEntry a;
    in.take(&a.Address, 4);
    in.take(&a.Netmask, 4);
    list.push_back(a);
  }
  return true;
}

void PutAccessList(ByteSink &out, const std::vector<AccessListEntry> &list) {
  for (const AccessListEntry &a : list) {
    out.raw(&a.Address, 4);
    out.raw(&a.Netmask, 4);
  }
}

// The record counts at the head of the body.
struct BodyCounts {
  int32_t Workspaces = -1, Targets = -1, Graphs = -1, Elements = -1, BackEndActions = -1, FrontEndActions = 0;
};

constexpr const char *kCountNames[7] = {"workspace", "target", "graph", "element", "aquirer", "back-end action",
                                        "front-end action"};

int CountWords(LayoutVersion v) { return v == LayoutVersion::V1 ? 6 : 7; }

bool ParseCounts(Reader &r, LayoutVersion v, BodyCounts &c) {
  // Counts: W, T, G, E, A (not used), B and, from 2.0 on, F.
  int32_t counts[7] = {-1, -1, -1, -1, -1, -1, -1};
  const int n = CountWords(v);
  const size_t from = r.at();
  for (int i = 0; i < n; ++i) {
    if (!r.in.i32(counts[i])) {
      return r.cut("Load Failure, Could not complete Workspace load", "the record counts", size_t(n) * 4, from);
    }
  }
  // No writer stores a negative count: such a file is damaged, and taking
  // the count as none would load it as an empty definition.
  for (int i = 0; i < n; ++i) {
    if (counts[i] < 0) {
      return r.fail("Load Failure, Could not complete Workspace load", "the record counts",
                    std::string("the ") + kCountNames[i] + " count at byte " + std::to_string(from + size_t(i) * 4) +
                        " is " + std::to_string(counts[i]) + ": the file is damaged");
    }
  }
  c.Workspaces = counts[0];
  c.Targets = counts[1];
  c.Graphs = counts[2];
  c.Elements = counts[3];
  c.BackEndActions = counts[5];
  c.FrontEndActions = v == LayoutVersion::V1 ? 0 : counts[6];
  return true;
}

bool ParseWorkspaces(Reader &r, LayoutVersion v, std::string_view home, int32_t count, LayoutContents &out) {
  for (int32_t i = 0; i < count; ++i) {
    LayoutWorkspace ws;
    const size_t from = r.at();
    const uint8_t *rec = r.in.view(WorkspaceRecordSize(v));
    if (rec == nullptr) {
      return r.cut("Load Failure, Could not complete Workspace load", Nth("workspace", i, count),
                   WorkspaceRecordSize(v), from);
    }
    ConvertWorkspaceRecord(rec, v, ws.Record);
    ws.Record.BackgroundPicture.clear();
    if (v != LayoutVersion::V1) {
      r.in.str(ws.Record.BackgroundPicture);
      if (!InsertHomePath(ws.Record.BackgroundPicture, home, kPicturePathMax)) {
        return r.fail("Load Failure, Could not complete Workspace load", Nth("workspace", i, count),
                      "its background picture path is longer than " + std::to_string(kPicturePathMax) +
                          " characters once the home folder is put in");
      }
    }
    const size_t numberAt = r.at();
    if (!r.in.i32(ws.Number)) {
      return r.cut("Load Failure, Could not complete Workspace load", Nth("workspace", i, count) + ", its number",
                   4, numberAt);
    }
    out.Workspaces.push_back(std::move(ws));
  }
  return true;
}

bool ParseTarget(Reader &r, LayoutVersion v, std::string_view home, int32_t i, int32_t total, TargetRecord &t) {
  const size_t from = r.at();
  const uint8_t *rec = r.in.view(TargetRecordSize(v));
  if (rec == nullptr) {
    return r.cut("Load Failure, Could not complete target load", Nth("target", i, total), TargetRecordSize(v), from);
  }
  int32_t count = 0;
  if (v == LayoutVersion::V30) {
    DeserializeTargetRecord(rec, t, count);
    t.AlarmCondition = 0;
  } else if (v == LayoutVersion::V1) {
    ConvertTargetRecordV1(rec, t);
  } else {
    ConvertTargetRecordV2(rec, t);
    count = RecordView(rec).i32(3436);
    if (v == LayoutVersion::V20 && count > 1000) {
      return r.fail("Load Failure, Could not complete Target Actions Load", Nth("target", i, total) + ", its action list",
                    "its action count is " + std::to_string(count) + ", above the 1000 this version allows");
    }
  }
  std::string script(TextOf(t.ScriptFile));
  if (!InsertHomePath(script, home, kScriptPathMax)) {
    return r.fail("Load Failure, Could not complete target load", Nth("target", i, total),
                  "its script path is longer than " + std::to_string(kScriptPathMax) +
                      " characters once the home folder is put in");
  }
  SetText(t.ScriptFile, script);
  if (v != LayoutVersion::V1 && count != 0) {
    if (count < 0 || static_cast<uint64_t>(count) * 8 > r.in.remaining()) {
      return r.fail("Load Failure, Could not complete Target Actions Load", Nth("target", i, total) + ", its action list",
                    "its action count " + std::to_string(count) +
                        (count < 0 ? std::string(" is negative")
                                   : " needs " + std::to_string(static_cast<uint64_t>(count) * 8) + " bytes from byte " +
                                         std::to_string(r.at()) + ", but the file ends at byte " +
                                         std::to_string(r.size)) +
                        ": the file is cut short or damaged");
    }
    const uint8_t *list = r.in.view(static_cast<size_t>(count) * 8);
    t.Actions = DeserializeActionList(list, static_cast<size_t>(count) * 8);
  }
  return true;
}

bool ParseGraphsAndElements(Reader &r, LayoutVersion v, const BodyCounts &c, LayoutContents &out) {
  for (int32_t i = 0; i < c.Graphs; ++i) {
    const size_t from = r.at();
    const uint8_t *rec = r.in.view(kGraphRecordSize);
    if (rec == nullptr) {
      return r.cut("Load Failure, Could not complete graph load", Nth("graph", i, c.Graphs), kGraphRecordSize, from);
    }
    GraphRecord g;
    DeserializeGraphRecord(rec, g);
    // The id names the graph's slot and value names: one no slot can hold
    // is a damaged record.
    if (g.GraphID < 0 || g.GraphID > kMaxGraphId) {
      return r.fail("Load Failure, Could not complete graph load", Nth("graph", i, c.Graphs),
                    "its graph id is " + std::to_string(g.GraphID) + ", outside 0 to " + std::to_string(kMaxGraphId) +
                        ": the record is damaged");
    }
    g.FrameWindow = 0;
    g.PlotWindow = 0;
    out.Graphs.push_back(g);
  }
  for (int32_t i = 0; i < c.Elements; ++i) {
    ElementStoreRecord e;
    const size_t from = r.at();
    if (!GetElement(r.in, v, e)) {
      return r.cut("Load Failure, Could not complete element load", Nth("element", i, c.Elements),
                   ElementRecordSize(v), from);
    }
    out.Elements.push_back(std::move(e));
  }
  return true;
}

bool ParseBackEndActions(Reader &r, int32_t count, LayoutContents &out) {
  for (int32_t i = 0; i < count; ++i) {
    const size_t from = r.at();
    const uint8_t *head = r.in.view(16);
    if (head == nullptr) {
      return r.cut("Load Failure, Could not complete Action load", Nth("back-end action", i, count), 16, from);
    }
    const RecordView rv(head);
    NotificationRecord a;
    a.OnAttempt = rv.i32(4);
    a.ReNotifyAfterMins = rv.i32(8);
    a.WaitForHost = rv.u8(12);
    r.in.str(a.Name);
    r.in.str(a.File);
    r.in.str(a.Language);
    r.in.str(a.Extras);
    r.in.str(a.OnHost);
    out.BackEndActions.emplace_back(rv.i32(0), std::move(a));
  }
  return true;
}

bool ParseEditLock(Reader &r, LayoutVersion v, LayoutContents &out) {
  uint8_t head[8];
  const size_t from = r.at();
  if (!Block(r.in, head, 8)) return r.cut("Load Failure, Could not complete Lockout Load", "the edit lock", 8, from);
  const int32_t users = RecordView(head).i32(4);
  if (v == LayoutVersion::V30) {
    out.EditLock.Enabled = head[0];
    for (int32_t i = 0; i < users; ++i) {
      EditLockUser u;
      r.in.str(u.Name);
      r.in.str(u.PasswordDigest);
      const size_t byteAt = r.at();
      if (!r.in.u8(u.CanEdit)) {
        return r.cut("Load Failure, Could not complete Lockout Load", "the edit lock, " + Nth("user", i, users), 1,
                     byteAt);
      }
      out.EditLock.Users.push_back(std::move(u));
    }
  } else {
    // The 2.x lock list is skipped; the lock is stored off with no users.
    for (int32_t i = 0; i < users; ++i) {
      std::string skipped;
      if (!r.in.str(skipped)) break;  // no length word left: the rest are missing texts
    }
    out.EditLock = EditLockSettings{};
  }
  return true;
}

std::string AccessListCause(const Reader &r, int32_t count) {
  if (count < 0) return "its access-list count is " + std::to_string(count) + ": the file is damaged";
  return "its access list of " + std::to_string(count) + " entries needs " +
         std::to_string(static_cast<uint64_t>(count) * 8) + " bytes from byte " + std::to_string(r.at()) +
         ", but the file ends at byte " + std::to_string(r.size) + ": the file is cut short or damaged";
}

bool ParseListeners(Reader &r, LayoutContents &out) {
  uint8_t passive[68];
  size_t from = r.at();
  if (!Block(r.in, passive, 68)) {
    return r.cut("Load Failure, Could not complete Passive Load", "the passive listener settings", 68, from);
  }
  const RecordView p(passive);
  out.Passive.Enabled = p.u8(0);
  out.Passive.TcpPort = p.i32(4);
  out.Passive.SecondPort = p.i32(8);
  passive[63] = 0;
  out.Passive.SharedSecret.assign(reinterpret_cast<const char *>(passive + 12),
                                  strnlen(reinterpret_cast<const char *>(passive + 12), kSecretMax));
  if (!ReadAccessList(r.in, p.i32(64), out.Passive.AccessList)) {
    return r.fail("Load Failure, Could not complete Passive Load", "the passive listener settings",
                  AccessListCause(r, p.i32(64)));
  }

  uint8_t alerter[12];
  from = r.at();
  if (!Block(r.in, alerter, 12)) {
    return r.cut("Load Failure, Could not complete Alerter Load", "the alerter listener settings", 12, from);
  }
  const RecordView a(alerter);
  out.Alerter.Enabled = a.u8(0);
  out.Alerter.TcpPort = a.i32(4);
  if (!ReadAccessList(r.in, a.i32(8), out.Alerter.AccessList)) {
    return r.fail("Load Failure, Could not complete Alerter Load", "the alerter listener settings",
                  AccessListCause(r, a.i32(8)));
  }
  return true;
}

bool ParseLogAndShortcuts(Reader &r, LayoutContents &out) {
  uint8_t log[8];
  const size_t from = r.at();
  if (!Block(r.in, log, 8)) return r.cut("Load Failure, Could not complete Log Load", "the log settings", 8, from);
  out.Log.DebugEnabled = log[0];
  out.Log.DeleteOld = log[1];
  out.Log.DeleteOlderThan = RecordView(log).i32(4);

  int32_t shortcuts = 0;
  if (r.in.i32(shortcuts)) {
    // Texts past the end of the file are missing; once not even a length
    // word is left, nothing more can be read.
    for (int32_t i = 0; i < shortcuts; ++i) {
      ShortcutEntry s;
      const bool more = r.in.str(s.Name) && r.in.str(s.FilePath) && r.in.str(s.Arguments);
      out.Shortcuts.push_back(std::move(s));
      if (!more) break;
    }
  }
  return true;
}

// From 2.0 on: the console's front-end actions, then its settings.
bool ParseConsolePart(Reader &r, LayoutVersion v, int32_t frontEndActions, LayoutContents &out) {
  out.HasFrontEndActions = true;
  for (int32_t i = 0; i < frontEndActions; ++i) {
    NotificGraphicEntry e;
    const size_t from = r.at();
    if (!GetFrontEndAction(r.in, v, e)) {
      return r.cut("Load Failure, Could not complete Action Load", Nth("front-end action", i, frontEndActions), 0,
                   from);
    }
    out.FrontEndActions.push_back(std::move(e));
  }
  out.HasSettings = true;
  return ParseEditLock(r, v, out) && ParseListeners(r, out) && ParseLogAndShortcuts(r, out);
}

bool ParseBody(Reader &r, LayoutVersion v, std::string_view home, LayoutContents &out) {
  BodyCounts c;
  if (!ParseCounts(r, v, c) || !ParseWorkspaces(r, v, home, c.Workspaces, out)) return false;
  for (int32_t i = 0; i < c.Targets; ++i) {
    TargetRecord t;
    if (!ParseTarget(r, v, home, i, c.Targets, t)) return false;
    out.Targets.push_back(std::move(t));
  }
  if (!ParseGraphsAndElements(r, v, c, out) || !ParseBackEndActions(r, c.BackEndActions, out)) return false;
  if (v != LayoutVersion::V1 && !ParseConsolePart(r, v, c.FrontEndActions, out)) return false;

  out.BandGraphId = -1;
  int32_t band = -1;
  if (r.in.i32(band)) out.BandGraphId = band;
  return true;
}

// A file without the layout header is taken as a layout of the first
// version only when its counts fit: none negative, and the records they
// announce no longer than the file. Anything else (a picture, a text, random
// bytes) is no layout file at all, and is refused before any part is read.
bool LooksLikeHeaderlessLayout(const uint8_t *data, size_t size, std::string &why) {
  const int n = CountWords(LayoutVersion::V1);
  if (size < size_t(n) * 4) {
    why = "it has no layout header (the bytes FF 00 AA), and at " + std::to_string(size) +
          " bytes it is too short even for the counts of a layout of the first version";
    return false;
  }
  const size_t least[6] = {WorkspaceRecordSize(LayoutVersion::V1) + 4, TargetRecordSize(LayoutVersion::V1),
                           kGraphRecordSize, ElementRecordSize(LayoutVersion::V1), 0, 16};
  uint64_t need = uint64_t(n) * 4;
  std::string counts;
  bool negative = false;
  for (int i = 0; i < n; ++i) {
    const int32_t c = RecordView(data + size_t(i) * 4).i32(0);
    if (i != 4) counts += std::string(counts.empty() ? "" : ", ") + std::to_string(c) + " " + kCountNames[i] + "s";
    if (c < 0) negative = true;
    else need += uint64_t(c) * least[i];
  }
  if (!negative && need <= size) return true;
  why = "it has no layout header (the bytes FF 00 AA), and read as a layout of the first version its counts (" +
        counts + ") " + (negative ? std::string("include a negative one") :
                                    "need at least " + std::to_string(need) + " bytes, but the file has " +
                                        std::to_string(size));
  return false;
}

}  // namespace

std::string SessionHomePath(const LayoutSession &session) {
  if (!session.HomePath.empty()) return session.HomePath;
  std::string home;
  KeyScope scope(nullptr, ConfigKeyPaths::App, false);
  if (scope.valid() && ReadTextValue(scope.key(), "HomePath", home, 260) && !home.empty()) return home;
  return platform::paths::defaultHomeFolder();
}

int ReplaceHomePathPrefix(std::string &text, std::string_view home) {
  if (text.find('?') != std::string::npos) return 1;
  if (home.empty() || text.size() < home.size()) return 0;
  if (strncasecmp(text.c_str(), std::string(home).c_str(), home.size()) != 0) return 0;
  text = std::string(kHomePathPlaceholder) + text.substr(home.size());
  return 0;
}

bool InsertHomePath(std::string &text, std::string_view home, size_t maxLength) {
  if (text.compare(0, kHomePathPlaceholder.size(), kHomePathPlaceholder) != 0) return text.size() <= maxLength;
  std::string result(home);
  result += text.substr(kHomePathPlaceholder.size());
  if (result.size() > maxLength) return false;
  text = std::move(result);
  return true;
}

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &data) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  data.clear();
  uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    data.insert(data.end(), buf, buf + n);
  }
  ::close(fd);
  return true;
}

int ReadLayoutVersion(const std::string &path, uint8_t &major, uint8_t &minor) {
  std::vector<uint8_t> data;
  if (!ReadWholeFile(path, data)) return 1;
  LayoutVersion v;
  size_t header = 0;
  uint8_t ma = 1, mi = 0;
  if (!DetectLayoutVersion(data.data(), data.size(), v, header, ma, mi)) return 1;
  major = ma;
  minor = mi;
  return 0;
}

ParseResult ParseLayoutImage(const uint8_t *data, size_t size, std::string_view home, LayoutContents &out,
                             std::string &failure) {
  return ParseLayoutImage(data, size, home, out, failure, nullptr);
}

ParseResult ParseLayoutImage(const uint8_t *data, size_t size, std::string_view home, LayoutContents &out,
                             std::string &failure, LayoutProblem *problem) {
  out = LayoutContents{};
  if (problem != nullptr) *problem = LayoutProblem{};
  LayoutVersion v;
  size_t header = 0;
  if (!DetectLayoutVersion(data, size, v, header, out.Major, out.Minor)) {
    failure = "Load Failure, Could not complete Workspace load";
    if (problem != nullptr) {
      problem->Part = "the file header";
      problem->Cause = "the header takes 5 bytes, but the file has " + std::to_string(size);
    }
    return ParseResult::Failed;
  }
  if (v == LayoutVersion::Unknown) {
    if (problem != nullptr) {
      problem->Part = "the file header";
      problem->Cause = "it names version " + std::to_string(out.Major) + "." + std::to_string(out.Minor) +
                       "; this console reads versions 1, 2.0, 2.1 and 3.0";
    }
    return ParseResult::UnknownVersion;
  }
  std::string why;
  if (header == 0 && !LooksLikeHeaderlessLayout(data, size, why)) {
    failure = std::string(kNotALayoutFailure);
    if (problem != nullptr) {
      problem->NotALayout = true;
      problem->Cause = why;
    }
    return ParseResult::Failed;
  }
  Reader r(data, size, header, failure, problem);
  return ParseBody(r, v, home, out) ? ParseResult::Ok : ParseResult::Failed;
}

std::string DescribeLayoutFailure(const std::string &path, std::string_view failure, const LayoutProblem &problem) {
  std::string text(failure);
  text += "\nFile: " + path;
  if (!problem.Part.empty()) text += "\nPart: " + problem.Part;
  if (!problem.Cause.empty()) text += "\nCause: " + problem.Cause + ".";
  return text;
}

std::vector<uint8_t> BuildLayoutImage(const LayoutContents &c, std::string_view home,
                                      std::vector<LayoutSection> &sections) {
  ByteSink out;
  sections.clear();
  auto mark = [&](const char *failure) { sections.push_back({out.bytes().size(), failure}); };
  PutLayoutHeader(out);
  mark("Save Failure, Could not write the file's version");
  out.i32(static_cast<int32_t>(c.Workspaces.size()));
  out.i32(static_cast<int32_t>(c.Targets.size()));
  out.i32(static_cast<int32_t>(c.Graphs.size()));
  out.i32(static_cast<int32_t>(c.Elements.size()));
  out.i32(c.AquirerCount);
  out.i32(static_cast<int32_t>(c.BackEndActions.size()));
  out.i32(static_cast<int32_t>(c.FrontEndActions.size()));
  mark("Save Failure, Could not complete Dimension Save");
  for (const LayoutWorkspace &ws : c.Workspaces) {
    out.raw(SerializeWorkspaceRecord(ws.Record));
    std::string picture = ws.Record.BackgroundPicture;
    ReplaceHomePathPrefix(picture, home);
    out.str(picture);
    out.i32(ws.Number);
    mark("Save Failure, Could not complete Workspace Save");
  }
  for (const TargetRecord &t : c.Targets) {
    TargetRecord copy = t;
    std::string script(TextOf(copy.ScriptFile));
    ReplaceHomePathPrefix(script, home);
    SetText(copy.ScriptFile, script);
    out.raw(SerializeTargetRecord(copy));
    mark("Save Failure, Could not complete Target Save");
    const auto list = SerializeActionList(copy.Actions);
    out.raw(list.data(), list.size());
    mark("Save Failure, Could not complete Target Actions Save");
  }
  for (const GraphRecord &g : c.Graphs) {
    out.raw(SerializeGraphRecord(g));
    mark("Save Failure, Could not complete Graph Save");
  }
  for (const ElementStoreRecord &e : c.Elements) {
    PutElement(out, e);
    mark("Save Failure, Could not complete Element Save");
  }
  for (const auto &[id, a] : c.BackEndActions) {
    out.i32(id);
    out.i32(a.OnAttempt);
    out.i32(a.ReNotifyAfterMins);
    out.u8(a.WaitForHost);
    out.u8(0);
    out.u8(0);
    out.u8(0);
    out.str(a.Name);
    out.str(a.File);
    out.str(a.Language);
    out.str(a.Extras);
    out.str(a.OnHost);
    mark("Save Failure, Could not complete Action Save");
  }
  for (const NotificGraphicEntry &e : c.FrontEndActions) {
    PutFrontEndAction(out, e);
    mark("Save Failure, Could not complete Action Save");
  }
  out.u8(c.EditLock.Enabled);
  out.u8(0);
  out.u8(0);
  out.u8(0);
  out.i32(static_cast<int32_t>(c.EditLock.Users.size()));
  for (const EditLockUser &u : c.EditLock.Users) {
    out.str(u.Name);
    out.str(u.PasswordDigest);
    out.u8(u.CanEdit);
  }
  mark("Save Failure, Could not complete Lockout Save");
  uint8_t passive[68] = {};
  RecordBytes p(passive);
  p.u8(0, c.Passive.Enabled);
  p.i32(4, c.Passive.TcpPort);
  p.i32(8, c.Passive.SecondPort);
  const std::string secret(platform::text::cutUtf8(c.Passive.SharedSecret, kSecretMax));
  p.raw(12, secret.data(), secret.size());
  p.i32(64, static_cast<int32_t>(c.Passive.AccessList.size()));
  out.raw(passive, 68);
  PutAccessList(out, c.Passive.AccessList);
  mark("Save Failure, Could not complete Passive Save");
  out.u8(c.Alerter.Enabled);
  out.u8(0);
  out.u8(0);
  out.u8(0);
  out.i32(c.Alerter.TcpPort);
  out.i32(static_cast<int32_t>(c.Alerter.AccessList.size()));
  PutAccessList(out, c.Alerter.AccessList);
  mark("Save Failure, Could not complete Alerter Save");
  out.u8(c.Log.DebugEnabled);
  out.u8(c.Log.DeleteOld);
  out.u8(0);
  out.u8(0);
  out.i32(c.Log.DeleteOlderThan);
  mark("Save Failure, Could not complete Log Save");
  out.i32(static_cast<int32_t>(c.Shortcuts.size()));
  for (const ShortcutEntry &s : c.Shortcuts) {
    out.str(s.Name);
    out.str(s.FilePath);
    out.str(s.Arguments);
  }
  mark("Save Failure, Could not complete Shortcut Save");
  out.i32(c.BandGraphId);
  mark("Save Failure, Could not complete Shortcut Save");
  return std::move(out.bytes());
}

LayoutContents CollectLayout(const std::vector<WorkspaceStoreRecord> &workspaces,
                             const std::vector<int32_t> &numbers, const ConsoleModel &model,
                             const LayoutSession &session) {
  LayoutContents c;
  for (size_t i = 0; i < workspaces.size() && i < numbers.size(); ++i) {
    c.Workspaces.push_back({workspaces[i], numbers[i]});
  }
  c.Targets = model.Targets.Records;
  for (const GraphRecord &g : model.Graphs.Slots) {
    if (g.GraphID != -1) c.Graphs.push_back(g);
  }
  for (int32_t i = 0; i < model.Elements.SlotCount(); ++i) {
    const ElementSlot *s = model.Elements.Slot(i);
    if (s != nullptr && !s->IsFree()) c.Elements.push_back(PackElementSlot(*s));
  }
  for (int32_t id : model.Notifications.Ids) {
    NotificationRecord a;
    ReadNotification(id, a);
    c.BackEndActions.emplace_back(id, std::move(a));
  }
  c.HasFrontEndActions = true;
  c.FrontEndActions = model.NotificGraphics.Entries;
  c.HasSettings = true;
  ReadEditLockSettings(c.EditLock);
  ReadPassiveSettings(c.Passive);
  ReadAlerterListenerSettings(c.Alerter);
  ReadLogSettings(c.Log);
  ReadShortcuts(c.Shortcuts);
  c.BandGraphId = session.BandGraphId;
  c.AquirerCount = ReadThreadCount();
  return c;
}

std::string WriteFileSafely(const std::string &path, const std::vector<uint8_t> &image,
                            const std::vector<LayoutSection> &sections, const char *createFailure, int *error) {
  int err = 0;
  // Written under a new name beside the file, in its folder opened by the
  // folder walk (platform/held_folder.h), and renamed over it there.
  std::string full = path;
  if (full.empty() || full.front() != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) full = std::string(cwd) + "/" + path;
  }
  const size_t cut = full.rfind('/');
  const std::string folder = cut == 0 ? "/" : full.substr(0, cut == std::string::npos ? 0 : cut);
  const std::string name = full.substr(cut == std::string::npos ? 0 : cut + 1);
  std::string why;
  const int dir = platform::held::openFolder(folder, 0, why);
  int fd = -1;
  std::string temp;
  for (int attempt = 0; dir >= 0 && fd < 0 && attempt < 16; ++attempt) {
    uint32_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) break;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", random);
    temp = name + suffix;
    fd = platform::held::openFileMadeIn(dir, folder, temp, O_RDWR | O_CREAT | O_EXCL, 0600, why);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (error != nullptr) *error = errno;
    if (dir >= 0) ::close(dir);
    return createFailure;
  }
  size_t done = 0;
  const char *failure = nullptr;
  for (const LayoutSection &s : sections) {
    while (done < s.End) {
      const ssize_t n = ::write(fd, image.data() + done, s.End - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err = n < 0 ? errno : ENOSPC;
        failure = s.Failure;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (failure != nullptr) break;
  }
  if (failure == nullptr && done != image.size()) failure = createFailure;
  if (failure == nullptr && ::fsync(fd) != 0) {
    err = errno;
    failure = sections.empty() ? createFailure : sections.back().Failure;
  }
  if (::close(fd) != 0 && failure == nullptr) {
    err = errno;
    failure = createFailure;
  }
  if (failure == nullptr && ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    err = errno;
    failure = createFailure;
  }
  if (failure != nullptr) ::unlinkat(dir, temp.c_str(), 0);
  ::close(dir);
  if (failure != nullptr) {
    if (error != nullptr) *error = err;
    return failure;
  }
  return "";
}

std::string DescribeSaveFailure(const std::string &path, std::string_view failure, int error) {
  std::string text(failure);
  text += "\nFile: " + path;
  if (error == 0) return text;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string fix = platform::writeFailureFix(error);
  fix[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(fix[0])));
  text += "\nCause: " + platform::writeFailureCause(error, folder) + ".";
  text += "\nWhat to do: " + fix + " or choose another folder, then try again.";
  text += "\nNothing was written: an earlier file of that name is as it was.";
  return text;
}

int SaveLayoutFile(const std::string &path, const std::vector<WorkspaceStoreRecord> &workspaces,
                   const std::vector<int32_t> &numbers, const ConsoleModel &model, LayoutSession &session) {
  LayoutContents c = CollectLayout(workspaces, numbers, model, session);
  std::vector<LayoutSection> sections;
  std::vector<uint8_t> image = BuildLayoutImage(c, SessionHomePath(session), sections);
  int error = 0;
  const std::string failure = WriteFileSafely(path, image, sections, "Save Failure, Could not create file", &error);
  if (failure.empty()) return 0;
  if (session.Ui.ShowError) session.Ui.ShowError(DescribeSaveFailure(path, failure, error));
  return 1;
}

namespace {

// What a stored target measures and shows: its record without the fields a
// load gives anew (master, target, workspace, aquirer and graph ids, the
// action list's reference and count, the alarm condition).
bool SameTarget(const uint8_t *a, const uint8_t *b) {
  return std::memcmp(a + kTargetOffValueKind, b + kTargetOffValueKind, kTargetOffAquirerId - kTargetOffValueKind) ==
             0 &&
         std::memcmp(a + kTargetOffLineColor, b + kTargetOffLineColor, kTargetOffActionListRef - kTargetOffLineColor) ==
             0;
}

// The stamps of the targets a load writes. A target of the file is the
// same target as one stored before when their records match but for the
// ids a load gives anew: first the target stored under the id the file gives
// it (a file saved from this store lists its targets' ids; a load numbers
// them by their place, so the same target may come back under another id),
// then the target stored under the id it takes, then the only stored target
// with that record. The same target keeps its stamp, and with it its
// history, wherever that history is kept (the aquirer app finds a ring and
// summary files by their stamp when the target takes them up); any other
// target gets a new stamp and starts fresh. Read before the definition is
// replaced.
struct LoadStamp {
  uint64_t Stamp = 0;
  bool Kept = false;        // the same target was stored before
  int32_t From = -1;        // the id it was stored under
  bool StampFiles = false;  // its summary files get its new stamp
};
std::vector<LoadStamp> StampsForLoad(const std::vector<TargetRecord> &targets) {
  std::vector<LoadStamp> stamps(targets.size());
  KeyScope scope(nullptr, ConfigKeyPaths::Current, false);
  if (!scope.valid()) {
    for (LoadStamp &s : stamps) s.Stamp = NewTargetStamp();
    return stamps;
  }
  std::map<int32_t, std::vector<uint8_t>> stored;
  auto storedRecord = [&](int32_t id) -> const std::vector<uint8_t> * {
    if (id < 0) return nullptr;
    auto it = stored.find(id);
    if (it == stored.end()) {
      std::vector<uint8_t> bytes;
      if (scope.key().readBinary(ValueName("Target", id), bytes, kTargetRecordSize) != reg::Status::Success ||
          bytes.size() != kTargetRecordSize)
        bytes.clear();
      it = stored.emplace(id, std::move(bytes)).first;
    }
    return it->second.empty() ? nullptr : &it->second;
  };
  std::vector<ListedTarget> listed;
  int32_t highest = -1;
  ReadListedTargets(scope.key(), listed, highest);
  std::set<int32_t> taken;  // stored targets already matched
  for (size_t i = 0; i < targets.size(); ++i) {
    const auto now = SerializeTargetRecord(targets[i]);
    auto same = [&](int32_t from) {
      const std::vector<uint8_t> *old = taken.contains(from) ? nullptr : storedRecord(from);
      return old != nullptr && SameTarget(old->data(), now.data());
    };
    int32_t from = -1;
    if (same(targets[i].TargetId)) {
      from = targets[i].TargetId;
    } else if (same(static_cast<int32_t>(i))) {
      from = static_cast<int32_t>(i);
    } else {
      // A file numbered otherwise (saved elsewhere, or by a release that
      // numbered targets another way): the one stored target with the same
      // record, when there is exactly one.
      for (const ListedTarget &l : listed) {
        if (l.TargetId == from || !same(l.TargetId)) continue;
        if (from != -1) {
          from = -1;
          break;
        }
        from = l.TargetId;
      }
    }
    if (from != -1) {
      stamps[i].Kept = true;
      stamps[i].From = from;
      stamps[i].Stamp = ReadTargetStamp(from, &scope.key());
      taken.insert(from);
    }
    if (!stamps[i].Kept) continue;
    // A target from before stamps that moves to another id gets one now;
    // its summary files carry it once the load is stored, so its new id
    // finds them.
    if (stamps[i].Stamp == 0 && stamps[i].From != static_cast<int32_t>(i)) {
      stamps[i].Stamp = NewTargetStamp();
      stamps[i].StampFiles = true;
    }
  }
  for (LoadStamp &s : stamps)
    if (!s.Kept) s.Stamp = NewTargetStamp();
  return stamps;
}

}  // namespace

int StoreLayout(const LayoutContents &c, LayoutSession &session) {
  std::vector<int32_t> cleared;
  std::vector<LoadStamp> stamps;
  {
    reg::Transaction tx(reg::Hive::User);
    stamps = StampsForLoad(c.Targets);
    DeleteCurrentKey();
    {
      KeyScope notifications(nullptr, ConfigKeyPaths::Notifications, true);
      if (notifications.valid()) {
        notifications.key().deleteValue("NumberNotifications");
        notifications.key().deleteValue("NotificationIDs");
      }
    }
    reg::Key key;
    OpenCurrentKeyForWrite(key);

    std::vector<int32_t> numbers;
    for (const LayoutWorkspace &ws : c.Workspaces) {
      WriteWorkspaceRecord(ws.Number, ws.Record, 0, &key);
      numbers.push_back(ws.Number);
      Call(session.Ui.RepaintWindow);
    }
    WriteWorkspaceList(numbers, &key);
    Progress(session, 2);
    Call(session.Ui.RepaintStatus);

    // Targets take their position as their id; masters are found again by
    // their old ids (the first target of that id in the file).
    std::map<int32_t, int32_t> newIds;
    for (size_t i = 0; i < c.Targets.size(); ++i) newIds.emplace(c.Targets[i].TargetId, static_cast<int32_t>(i));
    for (size_t i = 0; i < c.Targets.size(); ++i) {
      TargetRecord t = c.Targets[i];
      const int32_t id = static_cast<int32_t>(i);
      if (t.MasterId != -1) {
        const auto it = newIds.find(t.MasterId);
        if (it != newIds.end() && it->second != id) {
          t.MasterId = it->second;
        } else {
          // The master is not in the file: the aquirer's first target in the
          // file heads its rebuilt list, so it is the master.
          int32_t first = id;
          for (size_t j = 0; j < i; ++j) {
            if (c.Targets[j].AquirerId == t.AquirerId) {
              first = static_cast<int32_t>(j);
              break;
            }
          }
          t.MasterId = first == id ? -1 : first;
        }
      }
      WriteTargetRecord(id, t, &key);
      WriteTargetStamp(id, stamps[i].Stamp, &key);
      AddTargetToThread(t.AquirerId, id, &key);
      DeleteTargetUptimeValues(id, &key);
      // The same target as before keeps its history; another starts fresh,
      // unless the history under its id is that of a target that moved to
      // another id (the aquirer app hands that one over by its stamp).
      if (!stamps[i].Kept) cleared.push_back(id);
      Call(session.Ui.RepaintWindow);
    }
    Progress(session, 3);
    Call(session.Ui.RepaintStatus);

    for (const GraphRecord &g : c.Graphs) {
      WriteGraphRecord(g, g.GraphID, &key);
      AddGraphId(g.GraphID, &key);
      Call(session.Ui.RepaintWindow);
    }
    Progress(session, 4);
    Call(session.Ui.RepaintStatus);

    for (size_t k = 0; k < c.Elements.size(); ++k) {
      WriteElementRecord(static_cast<int32_t>(k), c.Elements[k], &key);
      Call(session.Ui.RepaintWindow);
    }
    key.close();
    Progress(session, 5);
    Call(session.Ui.RepaintStatus);

    for (const auto &[id, a] : c.BackEndActions) {
      WriteNotification(id, a);
      AddNotificationId(id);
      Call(session.Ui.RepaintWindow);
    }
    if (c.HasFrontEndActions) {
      ClearNotificGraphicIds();
      for (const NotificGraphicEntry &e : c.FrontEndActions) {
        AddNotificGraphicId(e.Id);
        WriteNotificGraphic(e.Id, e);
      }
    }
    if (c.HasSettings) {
      WriteEditLockSettings(c.EditLock);
      WritePassiveSettings(c.Passive);
      WriteAlerterListenerSettings(c.Alerter);
      WriteLogSettings(c.Log);
      WriteShortcuts(c.Shortcuts);
    }
    WriteBandGraphId(c.BandGraphId);
    if (tx.valid() && tx.commit() != reg::Status::Success) return 1;
  }
  session.BandGraphId = c.BandGraphId;
  // The history files follow the targets only once the layout is stored:
  // inside a person's edit, when that edit is (a refused one leaves them as
  // they are, beside the definition that stays).
  const size_t targetCount = c.Targets.size();
  reg::EditScope::AfterStored([stamps, cleared, targetCount] {
    std::set<int32_t> moved;
    for (const LoadStamp &s : stamps) {
      if (s.Kept) moved.insert(s.From);
      if (s.StampFiles) ktcore::WriteHistoryIdentity(s.From, s.Stamp);
    }
    for (int32_t id : cleared)
      if (!moved.contains(id)) ClearSummaryFiles(id);
    // No folder outlives its target: a summary folder whose identity is no
    // target's stamp now (a target the file left out) goes, as does one from
    // before stamps under an id no target has. The aquirer app takes the
    // kept ones up by their stamps.
    std::set<uint64_t> live;
    for (const LoadStamp &s : stamps) live.insert(s.Stamp);
    for (int32_t id : ktcore::HistoryFolderIds()) {
      if (TargetHistoryHeld(id)) continue;
      const uint64_t had = ktcore::ReadHistoryIdentity(id);
      if (had != 0 ? !live.contains(had) : id >= static_cast<int32_t>(targetCount)) summary::removeTarget(id);
    }
  });
  return 0;
}

int LoadLayoutFile(const std::string &path, LayoutSession &session) {
  std::vector<uint8_t> data;
  if (!ReadWholeFile(path, data)) return 1;
  LayoutVersion v = LayoutVersion::V30;
  size_t header = 0;
  uint8_t major = 1, minor = 0;
  // A header cut short leaves the version unknown to the detector; the parser
  // below then fails the load.
  const bool detected = DetectLayoutVersion(data.data(), data.size(), v, header, major, minor);
  if (detected && v == LayoutVersion::Unknown) return 0;
  if (detected && v == LayoutVersion::V1) session.OpenWorkspaceCount = 0;
  LayoutContents c;
  std::string failure;
  const ParseResult r = ParseLayoutImage(data.data(), data.size(), SessionHomePath(session), c, failure);
  if (r != ParseResult::Ok) {
    if (session.Ui.ShowError) session.Ui.ShowError(failure);
    return 1;
  }
  return StoreLayout(c, session);
}

}  // namespace config
