// The link object: construction, the member table, and the methods that
// list and look up (one web pipe request each).
#include "webimage/link.h"

#include <cstring>
#include <ctime>
#include <strings.h>

#include "platform/paths.h"
#include "platform/registry.h"
#include "webimage/link_object.h"

namespace webimage {

namespace reg = platform::registry;

std::atomic<int> &liveLinks() {
  static std::atomic<int> count{0};
  return count;
}

std::atomic<int32_t> &imageCounter() {
  static std::atomic<int32_t> counter{0};
  return counter;
}

// ------------------------------------------------------------------ bytes

bool ReplyReader::take(void *out, size_t n) {
  if (!has(n)) {
    std::memset(out, 0, n);
    at_ = b_.size() + 1;
    ok_ = false;
    return false;
  }
  std::memcpy(out, b_.data() + at_, n);
  at_ += n;
  return true;
}
uint8_t ReplyReader::byte() {
  uint8_t v;
  take(&v, 1);
  return v;
}
int32_t ReplyReader::i32() {
  uint8_t b[4];
  take(b, 4);
  return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}
int64_t ReplyReader::i64() {
  const uint32_t lo = static_cast<uint32_t>(i32());
  const uint32_t hi = static_cast<uint32_t>(i32());
  return static_cast<int64_t>(uint64_t(hi) << 32 | lo);
}
float ReplyReader::f32() {
  uint32_t u = static_cast<uint32_t>(i32());
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
double ReplyReader::f64() {
  uint64_t u = static_cast<uint64_t>(i64());
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
SampleValueStruct ReplyReader::sample() {
  SampleValueStruct s{};
  take(&s, sizeof s);
  return s;
}
std::string ReplyReader::text() {
  if (at_ >= b_.size()) {
    ok_ = false;
    at_ = b_.size() + 1;
    return {};
  }
  const uint8_t *start = b_.data() + at_;
  const void *nul = std::memchr(start, 0, b_.size() - at_);
  if (!nul) {  // a text without its NUL ends the reply
    std::string s(reinterpret_cast<const char *>(start), b_.size() - at_);
    at_ = b_.size();
    return s;
  }
  std::string s(reinterpret_cast<const char *>(start), static_cast<const uint8_t *>(nul) - start);
  at_ += s.size() + 1;
  return s;
}

RequestBytes &RequestBytes::i32(int32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  return *this;
}
RequestBytes &RequestBytes::i64(int64_t v) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
  return *this;
}
RequestBytes &RequestBytes::text(const std::string &v) {
  bytes.insert(bytes.end(), v.begin(), std::find(v.begin(), v.end(), '\0'));
  bytes.push_back(0);
  return *this;
}

SampleValueStruct doubleSample(double v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, 8);
  s.SetKind(kSampleKindDouble);
  return s;
}

std::optional<int32_t> asInt(const Variant &v) {
  auto n = v.toInt64();
  if (!n || *n < INT32_MIN || *n > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*n);
}
std::optional<std::string> asText(const Variant &v) { return v.toText(); }
std::optional<double> asDouble(const Variant &v) { return v.toDouble(); }

// ------------------------------------------------------------------ object

namespace {

using Method = HResult (Link::*)(std::span<Variant>, Variant &);
struct Member {
  const char *name;
  com::DispId id;
  int arguments;  // RetVal excluded
  Method method;
};

constexpr Member kMembers[] = {
    {"Connect", 1, 0, &Link::Connect},
    {"Close", 2, 0, &Link::Close},
    {"GetError", 3, 1, &Link::GetError},
    {"DrawGraph", 4, 18, &Link::DrawGraph},
    {"GetWorkspaces", 5, 3, &Link::GetWorkspaces},
    {"GetGraphs", 6, 4, &Link::GetGraphs},
    {"GetDevices", 7, 5, &Link::GetDevices},
    {"GetAlarmTargets", 8, 5, &Link::GetAlarmTargets},
    {"GetTargetInfo", 9, 9, &Link::GetTargetInfo},
    {"GetAlarmTargetInfo", 10, 19, &Link::GetAlarmTargetInfo},
    {"DrawWorkspace", 11, 24, &Link::DrawWorkspace},
    {"GetElementInfo", 12, 7, &Link::GetElementInfo},
    {"Request", 13, 3, &Link::Request},
    {"GetLogLines", 14, 14, &Link::GetLogLines},
    {"GetLogFiles", 15, 3, &Link::GetLogFiles},
    {"CleanImageCache", 16, 0, &Link::CleanImageCache},
    {"SetTmpImagePath", 17, 2, &Link::SetTmpImagePath},
    {"AlarmStateHistory", 18, 4, &Link::AlarmStateHistory},
    {"GetTargetActions", 19, 6, &Link::GetTargetActions},
    {"RequestActionEnabled", 20, 4, &Link::RequestActionEnabled},
    {"SetTrackingOptions", 21, 4, &Link::SetTrackingOptions},
};

std::string readSetting(const char *name) {
  reg::Key key;
  std::string value;
  if (reg::openKey(reg::Hive::Machine, kWebInterfaceKey, key) == reg::Status::Success)
    key.readString(name, value, 260);
  return value;
}

}  // namespace

Link::Link() : link_(readSetting("PipePath")) {
  ++liveLinks();
  picturePath_ = readSetting("PicturePath");
  imageRoot_ = readSetting("ImageRoot");
  if (imageRoot_.empty()) imageRoot_ = platform::paths::join(platform::paths::machineConfigFolder(), "web-images");
}

Link::~Link() {
  deleteSessionImages();
  if (link_.connected()) link_.close();
  --liveLinks();
}

std::shared_ptr<com::Dispatch> createLink() { return std::make_shared<Link>(); }

HResult Link::getIdOfName(std::string_view name, com::DispId &id) {
  for (const Member &m : kMembers)
    if (name.size() == std::strlen(m.name) && strncasecmp(name.data(), m.name, name.size()) == 0) {
      id = m.id;
      return com::kSOk;
    }
  return com::kDispEUnknownName;
}

HResult Link::invoke(com::DispId id, com::InvokeKind kind, std::span<Variant> args, Variant *result) {
  for (const Member &m : kMembers) {
    if (m.id != id) continue;
    if (kind != com::InvokeKind::Method) return com::kDispEMemberNotFound;
    if (static_cast<int>(args.size()) != m.arguments) return com::kDispEBadParamCount;
    Variant ret;
    const HResult hr = (this->*m.method)(args, ret);
    if (result) *result = std::move(ret);
    return hr;
  }
  return com::kDispEMemberNotFound;
}

// ------------------------------------------------------------------ methods

HResult Link::Connect(std::span<Variant>, Variant &ret) {
  ret = i4(0);
  return com::kSOk;
}

HResult Link::Close(std::span<Variant>, Variant &ret) {
  ret = i4(link_.close() ? 0 : 1);
  return com::kSOk;
}

HResult Link::GetError(std::span<Variant> a, Variant &ret) {
  ret = Variant::fromInt(VarType::I4, static_cast<int32_t>(link_.lastError()));
  a[0] = str(linkErrorText(link_.lastError()));
  return com::kSOk;
}

namespace {
// RetVal of a transport failure for the methods that report 1.
Variant failed(LinkResult) { return i4(1); }
}  // namespace

HResult Link::GetWorkspaces(std::span<Variant> a, Variant &ret) {
  for (auto &v : a) v = Variant();
  a[2] = i4(0);
  ret = i4(0);
  std::vector<uint8_t> reply;
  LinkResult r = transact(RequestBytes(2).byte(0), reply);
  if (r != LinkResult::Ok) return ret = failed(r), com::kSOk;
  // No workspace is a count of 0: success with empty lists.
  if (reply.size() < 4) return ret = i4(2), com::kSOk;
  ReplyReader in(reply);
  const int32_t count = in.i32();
  std::vector<Variant> numbers, names;
  for (int32_t i = 0; i < count && !in.atEnd(); ++i) {
    const int32_t number = in.i32();
    std::string name = in.text();
    if (!in.ok()) break;
    numbers.push_back(i4(number));
    names.push_back(str(std::move(name)));
  }
  a[0] = list(std::move(numbers));
  a[1] = list(std::move(names));
  a[2] = i4(a[0].arrayValue()->elements.size());
  return com::kSOk;
}

HResult Link::GetGraphs(std::span<Variant> a, Variant &ret) {
  auto ws = asInt(a[0]);
  for (size_t i = 1; i < a.size(); ++i) a[i] = Variant();
  if (!ws) return com::kDispETypeMismatch;
  a[3] = i4(0);
  ret = i4(0);
  std::vector<uint8_t> reply;
  LinkResult r = transact(RequestBytes(3).i32(*ws).pad(6), reply);
  if (r != LinkResult::Ok) return ret = i4(static_cast<int32_t>(r)), com::kSOk;
  std::vector<Variant> ids, names;
  if (reply.size() >= 4) {
    ReplyReader in(reply);
    const int32_t count = in.i32();
    for (int32_t i = 0; i < count && !in.atEnd(); ++i) {
      const int32_t id = in.i32();
      in.skip(20);
      std::string name = in.text();
      if (!in.ok()) break;
      ids.push_back(i4(id));
      names.push_back(str(std::move(name)));
    }
  }
  a[3] = i4(ids.size());
  a[1] = list(std::move(ids));
  a[2] = list(std::move(names));
  return com::kSOk;
}

HResult Link::GetDevices(std::span<Variant> a, Variant &ret) {
  auto ws = asInt(a[0]);
  for (size_t i = 1; i < a.size(); ++i) a[i] = Variant();
  if (!ws) return com::kDispETypeMismatch;
  a[4] = i4(0);
  ret = i4(0);
  std::vector<uint8_t> reply;
  if (transact(RequestBytes(4).i32(*ws).pad(6), reply) != LinkResult::Ok) return ret = i4(1), com::kSOk;
  std::vector<Variant> ids, fqdns, ips;
  if (reply.size() >= 4) {
    ReplyReader in(reply);
    const int32_t count = in.i32();
    for (int32_t i = 0; i < count && !in.atEnd(); ++i) {
      const int32_t id = in.i32();
      std::string fqdn = in.text(), ip = in.text();
      if (!in.ok()) break;
      ids.push_back(i4(id));
      fqdns.push_back(str(std::move(fqdn)));
      ips.push_back(str(std::move(ip)));
    }
  }
  a[4] = i4(ids.size());
  a[1] = list(std::move(ids));
  a[2] = list(std::move(fqdns));
  a[3] = list(std::move(ips));
  return com::kSOk;
}

HResult Link::GetAlarmTargets(std::span<Variant> a, Variant &ret) {
  auto ws = asInt(a[0]);
  auto fqdn = asText(a[1]);
  auto ip = asText(a[2]);
  a[3] = Variant();
  a[4] = Variant();
  if (!ws || !fqdn || !ip) return com::kDispETypeMismatch;
  a[4] = i4(0);
  ret = i4(0);
  std::vector<uint8_t> reply;
  if (transact(RequestBytes(5).i32(*ws).text(*fqdn).text(*ip), reply) != LinkResult::Ok)
    return ret = i4(1), com::kSOk;
  if (reply.size() < 4) return ret = i4(2), com::kSOk;
  ReplyReader in(reply);
  const int32_t count = in.i32();
  std::vector<Variant> ids;
  for (int32_t i = 0; i < count && in.has(4); ++i) ids.push_back(i4(in.i32()));
  a[4] = i4(ids.size());
  a[3] = list(std::move(ids));
  return com::kSOk;
}

namespace {
// A one-character text of an operator byte; empty for 0 (no alarm).
std::string operatorText(uint8_t op) { return op == 0 ? std::string() : std::string(1, static_cast<char>(op)); }
double thresholdOf(const SampleValueStruct &s) {
  if (s.GetKind() & kSampleKindDouble) return s.AsDouble();
  if (s.GetKind() & kSampleKindUInt64) return static_cast<double>(s.AsInt64());
  return 0.0;
}
}  // namespace

HResult Link::GetTargetInfo(std::span<Variant> a, Variant &ret) {
  auto id = asInt(a[0]);
  for (size_t i = 1; i < a.size(); ++i) a[i] = Variant();
  if (!id) return com::kDispETypeMismatch;
  for (size_t i : {1, 4, 5}) a[i] = i4(0);
  ret = i4(0);
  std::vector<uint8_t> reply;
  if (transact(RequestBytes(6).i32(*id).pad(6), reply) != LinkResult::Ok) return ret = i4(1), com::kSOk;
  if (reply.empty() || reply[0] != 1) return ret = i4(2), com::kSOk;
  ReplyReader in(reply, 1);
  const int32_t type = in.i32();
  const uint8_t op = in.byte();
  in.seek(1 + 40);
  const int32_t primary = in.i32();
  const int32_t aquirer = in.i32();
  in.seek(1 + 48);
  a[1] = i4(type);
  a[2] = str(operatorText(op));
  a[3] = str(in.text());
  a[4] = i4(primary);
  a[5] = i4(aquirer);
  a[6] = str(in.text());
  a[7] = str(in.text());
  a[8] = str(in.text());
  return com::kSOk;
}

HResult Link::GetAlarmTargetInfo(std::span<Variant> a, Variant &ret) {
  auto id = asInt(a[0]);
  for (size_t i = 1; i < a.size(); ++i) a[i] = Variant();
  if (!id) return com::kDispETypeMismatch;
  // Outputs: 1 Name, 2 AquirerType, 3 AlarmOperator, 4 AlarmWarnValue,
  // 5 AlarmCriticalValue, 6 PrimaryTargetID, 7 AquirerID, 8 Mode, 9 Details,
  // 10 State, 11 StateColor, 12 Duration, 13 Attempts, 14 LastTime, 15 Info,
  // 16 OkUpTime, 17 CritUpTime, 18 WarnUpTime.
  for (size_t i : {2, 6, 7, 8, 11, 13, 16, 17, 18}) a[i] = i4(0);
  ret = i4(0);
  std::vector<uint8_t> reply;
  if (transact(RequestBytes(7).i32(*id).pad(6), reply) != LinkResult::Ok) return ret = i4(1), com::kSOk;
  if (reply.empty() || reply[0] != 1) return ret = i4(2), com::kSOk;
  ReplyReader in(reply, 1);
  a[2] = i4(in.i32());
  a[3] = str(operatorText(in.byte()));
  in.seek(1 + 8);
  a[4] = Variant::fromDouble(thresholdOf(in.sample()));
  a[5] = Variant::fromDouble(thresholdOf(in.sample()));
  a[6] = i4(in.i32());
  a[7] = i4(in.i32());
  a[8] = i4(in.byte());
  in.seek(1 + 52);
  a[11] = i4(in.i32());
  a[13] = i4(in.i32());
  a[16] = i4(in.i32());
  a[17] = i4(in.i32());
  a[18] = i4(in.i32());
  in.seek(1 + 72);
  a[10] = str(in.text());
  a[12] = str(in.text());
  a[14] = str(in.text());
  a[15] = str(in.text());
  a[1] = str(in.text());
  a[9] = str(in.text());
  return com::kSOk;
}

HResult Link::GetElementInfo(std::span<Variant> a, Variant &ret) {
  auto id = asInt(a[0]);
  for (size_t i = 1; i < a.size(); ++i) a[i] = Variant();
  if (!id) return com::kDispETypeMismatch;
  a[1] = i4(0);
  a[6] = i4(0);
  ret = i4(0);
  std::vector<uint8_t> reply;
  if (transact(RequestBytes(9).i32(*id).pad(6), reply) != LinkResult::Ok) return ret = i4(1), com::kSOk;
  if (reply.empty() || reply[0] != 2) return ret = i4(2), com::kSOk;
  ReplyReader in(reply, 1);
  a[1] = i4(in.byte());
  for (size_t i = 2; i <= 5; ++i) a[i] = str(in.text());
  a[6] = i4(in.i32());
  return com::kSOk;
}

HResult Link::Request(std::span<Variant> a, Variant &ret) {
  auto id = asInt(a[0]);
  auto what = asText(a[1]);
  auto value = asInt(a[2]);
  if (!id || !what || !value) return com::kDispETypeMismatch;
  ret = i4(0);
  int32_t code = 0, sent = 0;
  if (strcasecmp(what->c_str(), "CheckNow") == 0) {
    code = 1;
  } else if (strcasecmp(what->c_str(), "EnableAction") == 0 && (*value == 0 || *value == 1)) {
    code = 2;
    sent = *value;
  } else if (strcasecmp(what->c_str(), "Workspace") == 0 && *value >= -1 && *value <= 2) {
    code = 3;
    sent = *value;
  } else {
    return static_cast<HResult>(0x80020008);  // DISP_E_BADVARTYPE
  }
  std::vector<uint8_t> reply;
  if (transact(RequestBytes(10).i32(*id).i32(code).i32(sent).pad(14), reply) != LinkResult::Ok)
    return ret = i4(1), com::kSOk;
  if (reply.empty() || reply[0] != 2) ret = i4(2);
  return com::kSOk;
}

HResult Link::RequestActionEnabled(std::span<Variant> a, Variant &ret) {
  auto target = asInt(a[0]), action = asInt(a[1]), backEnd = asInt(a[2]), value = asInt(a[3]);
  if (!target || !action || !backEnd || !value) return com::kDispETypeMismatch;
  ret = i4(0);
  std::vector<uint8_t> reply;
  RequestBytes request(15);
  request.i32(*target).i32(*action).byte(static_cast<uint8_t>(*backEnd)).byte(static_cast<uint8_t>(*value)).pad(12);
  if (transact(request, reply) != LinkResult::Ok) return ret = i4(1), com::kSOk;
  if (reply.empty() || reply[0] != 2) ret = i4(2);
  return com::kSOk;
}

namespace {
// A daily log's bare name: no folder, no "..", ends in ".log".
bool bareLogName(const std::string &name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos && name.size() <= 259;
}
}  // namespace

HResult Link::GetLogLines(std::span<Variant> a, Variant &ret) {
  // In: 0 LogFile, 1 StartPos, 2 GoBackwards, 3 RequestCount, 4 FilterType,
  // 5 FilterSource, 6 FilterWorkspace, 7 FilterTarget, 8 FilterHost.
  // Out: 9 Line, 10 NumLine, 11 AtStart, 12 AtEnd, 13 TimeLine.
  auto file = asText(a[0]);
  auto startPos = asInt(a[1]), backwards = asInt(a[2]), token = asInt(a[3]);
  auto levels = asInt(a[4]), sources = asInt(a[5]), workspace = asInt(a[6]), target = asInt(a[7]);
  auto host = asText(a[8]);
  for (size_t i = 9; i <= 13; ++i) a[i] = Variant();
  if (!file || !startPos || !backwards || !token || !levels || !sources || !workspace || !target || !host)
    return com::kDispETypeMismatch;
  for (size_t i = 10; i <= 13; ++i) a[i] = i4(0);
  ret = i4(0);
  if ((*levels & 0xF) == 0 || (*sources & 0x7) == 0) return com::kSOk;
  if (!bareLogName(*file)) return ret = i4(1), com::kSOk;
  int64_t position;
  if (strcasecmp(file->c_str(), currentLogFile_.c_str()) != 0) {
    currentLogFile_ = *file;
    logToken_ = *token;
    position = -1;
  } else if (*token == logToken_) {
    position = lastLogPositionSent_;
  } else {
    logToken_ = *token;
    position = *startPos != 0 ? -1 : (*backwards != 0 ? firstLogPosition_ : endLogPosition_);
  }
  lastLogPositionSent_ = position;
  RequestBytes request(11);
  request.i32(*levels).i32(*sources).i32(*workspace).i32(*target).text(*host);
  request.byte(*backwards != 0 ? 1 : 0).i64(position).text(currentLogFile_);
  std::vector<uint8_t> reply;
  if (transact(request, reply) != LinkResult::Ok) return ret = i4(1), com::kSOk;
  ReplyReader in(reply);
  const int32_t count = in.i32();
  const int64_t first = in.i64(), end = in.i64();
  const uint8_t atStart = in.byte(), atEnd = in.byte();
  const int32_t timeLine = in.i32();
  if (!in.ok()) return ret = i4(2), com::kSOk;
  std::vector<Variant> lines;
  for (int32_t i = 0; i < count && !in.atEnd(); ++i) lines.push_back(str(in.text()));
  firstLogPosition_ = first;
  endLogPosition_ = end;
  a[10] = i4(lines.size());
  a[9] = list(std::move(lines));
  a[11] = i4(atStart == 1 ? 1 : 0);
  a[12] = i4(atEnd == 1 ? 1 : 0);
  a[13] = i4(timeLine);
  return com::kSOk;
}

HResult Link::GetLogFiles(std::span<Variant> a, Variant &ret) {
  for (auto &v : a) v = Variant();
  a[1] = i4(0);
  a[2] = i4(0);
  ret = i4(0);
  std::vector<uint8_t> reply;
  if (transact(RequestBytes(12).byte(0), reply) != LinkResult::Ok) return ret = i4(1), com::kSOk;
  if (reply.size() < 8) return ret = i4(2), com::kSOk;
  ReplyReader in(reply);
  const int32_t count = in.i32();
  const int32_t current = in.i32();
  std::vector<Variant> names;
  for (int32_t i = 0; i < count && !in.atEnd(); ++i) {
    std::string name = in.text();
    if (bareLogName(name)) names.push_back(str(std::move(name)));
  }
  a[1] = i4(names.size());
  a[0] = list(std::move(names));
  a[2] = i4(current);
  return com::kSOk;
}

HResult Link::AlarmStateHistory(std::span<Variant> a, Variant &ret) {
  auto id = asInt(a[0]);
  for (size_t i = 1; i < a.size(); ++i) a[i] = Variant();
  if (!id) return com::kDispETypeMismatch;
  a[3] = i4(0);
  ret = i4(0);
  std::vector<uint8_t> reply;
  if (transact(RequestBytes(13).i32(*id), reply) != LinkResult::Ok) return ret = i4(1), com::kSOk;
  std::vector<Variant> states, times;
  if (reply.size() >= 4) {
    ReplyReader in(reply);
    const int32_t count = in.i32();
    for (int32_t i = 0; i < count && in.has(24); ++i) {
      const time_t when = static_cast<uint32_t>(in.i32());
      in.skip(4);
      const SampleValueStruct s = in.sample();
      int32_t state = 0;
      if (s.GetKind() & kSampleKindDouble) state = static_cast<int32_t>(s.AsDouble());
      else if (s.GetKind() & kSampleKindUInt64) state = s.AsInt32();
      states.push_back(i4(state));
      struct tm local{};
      localtime_r(&when, &local);
      char date[64], clock[32], both[100];
      std::strftime(date, sizeof date, "%x", &local);
      std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
      std::snprintf(both, sizeof both, "%s %s", date, clock);
      times.push_back(str(both));
    }
  }
  a[3] = i4(states.size());
  a[1] = list(std::move(states));
  a[2] = list(std::move(times));
  return com::kSOk;
}

HResult Link::GetTargetActions(std::span<Variant> a, Variant &ret) {
  auto id = asInt(a[0]);
  for (size_t i = 1; i < a.size(); ++i) a[i] = Variant();
  if (!id) return com::kDispETypeMismatch;
  a[5] = i4(0);
  ret = i4(0);
  std::vector<uint8_t> reply;
  if (transact(RequestBytes(14).i32(*id).pad(6), reply) != LinkResult::Ok) return ret = i4(1), com::kSOk;
  std::vector<Variant> ids, names, enabled, types;
  if (reply.size() >= 4) {
    ReplyReader in(reply);
    const int32_t count = in.i32();
    for (int32_t i = 0; i < count && !in.atEnd(); ++i) {
      const int32_t action = in.i32();
      std::string name = in.text();
      const uint8_t type = in.byte(), on = in.byte();
      if (!in.ok()) break;
      ids.push_back(i4(action));
      names.push_back(str(std::move(name)));
      types.push_back(i4(type));
      enabled.push_back(i4(on));
    }
  }
  a[5] = i4(ids.size());
  a[1] = list(std::move(ids));
  a[2] = list(std::move(names));
  a[3] = list(std::move(enabled));
  a[4] = list(std::move(types));
  return com::kSOk;
}

HResult Link::SetTrackingOptions(std::span<Variant> a, Variant &) {
  auto ws = asInt(a[0]), element = asInt(a[1]), show = asInt(a[2]), hide = asInt(a[3]);
  if (!ws || !element || !show || !hide) return com::kDispETypeMismatch;
  Tracking entry{*ws, *element, static_cast<uint8_t>(*show), static_cast<uint8_t>(*hide != 0 ? 1 : 0)};
  for (Tracking &t : tracking_)
    if (t.workspace == *ws) return t = entry, com::kSOk;
  tracking_.push_back(entry);
  return com::kSOk;
}

}  // namespace webimage
