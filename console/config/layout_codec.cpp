#include "console/config/layout_codec.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace config {

namespace {

// The first listed word equal (without regard to case) to the NUL-ended
// text of `width` bytes at `p`; `fallback` when none is.
uint8_t MatchWord(const uint8_t *p, size_t width, std::initializer_list<std::pair<const char *, uint8_t>> words,
                  uint8_t fallback) {
  const std::string text(reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), width));
  for (const auto &[word, value] : words) {
    if (strcasecmp(text.c_str(), word) == 0) return value;
  }
  return fallback;
}

// Converts the fields both old target layouts share; `d` is the offset shift
// of the four host texts (4 in versions 2.x, 0 in version 1).
void ConvertTargetCommon(const uint8_t *old, size_t d, std::array<uint8_t, kTargetRecordSize> &cur) {
  auto copy = [&](size_t to, size_t from, size_t n) { std::memcpy(cur.data() + to, old + from, n); };
  copy(0, 0, 14);
  cur[14] = MatchWord(old + 14, 20,
                      {{"PerfMon", 0}, {"SNMP", 1}, {"Script", 2}, {"Script-Remote", 3}, {"Module-Remote", 4}}, 0);
  cur[15] = MatchWord(old + 34, 20, {{"Alarm", 1}, {"Graph", 0}}, 0);
  cur[16] = MatchWord(old + 54, 22, {{"Counter", 0}, {"Gauge", 1}}, 0);
  copy(20, 76, 8);
  copy(32, 88, 16);
  copy(52, 104 + d, 255);
  copy(307, 359 + d, 255);
  copy(562, 614 + d, 255);
  copy(817, 869 + d, 255);
  copy(1072, 1128, 16);
  copy(1088, 1144, 260);
  copy(1348, 1404, 20);
  copy(1368, 1424, 6 * 255);
  copy(2900, 2956, 4);
  copy(2904, 2960, 256);
  copy(3160, 3216, 4);
  copy(3168, 3224, 32);
  copy(3200, 3256, 2);
  copy(3204, 3260, 12);
  cur[3216] = MatchWord(old + 3272, 10, {{"Bar", 1}, {"Line", 0}}, 0);
  copy(3217, 3282, 151);
}

}  // namespace

bool DetectLayoutVersion(const uint8_t *data, size_t size, LayoutVersion &version, size_t &headerSize,
                         uint8_t &major, uint8_t &minor) {
  if (size < 3 || data[0] != 0xFF || data[1] != 0x00 || data[2] != 0xAA) {
    version = LayoutVersion::V1;
    headerSize = 0;
    major = 1;
    minor = 0;
    return true;
  }
  if (size < 5) return false;
  headerSize = 5;
  major = data[3];
  minor = data[4];
  if (major == 2 && minor == 0) {
    version = LayoutVersion::V20;
  } else if (major == 2 && minor == 1) {
    version = LayoutVersion::V21;
  } else if (major == 3 && minor == 0) {
    version = LayoutVersion::V30;
  } else if (major == 1 && minor == 0) {
    version = LayoutVersion::V1;
  } else {
    version = LayoutVersion::Unknown;
  }
  return true;
}

void PutLayoutHeader(ByteSink &out) {
  const uint8_t header[5] = {0xFF, 0x00, 0xAA, 0x03, 0x00};
  out.raw(header, 5);
}

size_t WorkspaceRecordSize(LayoutVersion v) {
  switch (v) {
    case LayoutVersion::V1: return 904;
    case LayoutVersion::V20: return 936;
    case LayoutVersion::V21: return 952;
    default: return kWorkspaceRecordSize;
  }
}
size_t TargetRecordSize(LayoutVersion v) {
  switch (v) {
    case LayoutVersion::V1: return 3440;
    case LayoutVersion::V20:
    case LayoutVersion::V21: return 3448;
    default: return kTargetRecordSize;
  }
}
size_t ElementRecordSize(LayoutVersion v) { return v == LayoutVersion::V1 ? 68 : kElementStoreRecordSize; }

void ConvertWorkspaceRecord(const uint8_t *old, LayoutVersion v, WorkspaceStoreRecord &record) {
  std::array<uint8_t, kWorkspaceRecordSize> cur{};
  RecordBytes w(cur.data());
  switch (v) {
    case LayoutVersion::V30:
      std::memcpy(cur.data(), old, kWorkspaceRecordSize);
      break;
    case LayoutVersion::V21:
      std::memcpy(cur.data(), old, 952);
      break;
    case LayoutVersion::V20:
    case LayoutVersion::V1:
      std::memcpy(cur.data(), old, 56);
      std::memcpy(cur.data() + 60, old + 56, 800);
      std::memcpy(cur.data() + 864, old + 856, 48);
      if (v == LayoutVersion::V20) {
        std::memcpy(cur.data() + 920, old + 904, 8);
        std::memcpy(cur.data() + 928, old + 912, 4);
        std::memcpy(cur.data() + 936, old + 920, 8);
        std::memcpy(cur.data() + 948, old + 932, 4);
      } else {
        w.f64(920, 1.0);
        w.i32(928, 1);
        w.f64(936, 1.0);
        w.i32(948, 1);
      }
      break;
    default:
      break;
  }
  w.u32(944, 0);
  if (v != LayoutVersion::V30) {
    SampleValueStruct coord{};
    coord.SetKind(kSampleKindCoordinate);
    for (size_t i = 0; i < 2; ++i) {
      w.i32(952 + 24 * i, -1);
      w.i32(956 + 24 * i, -1);
      w.raw(960 + 24 * i, &coord, 16);
    }
  }
  DeserializeWorkspaceRecord(cur.data(), record);
}

void ConvertTargetRecordV2(const uint8_t *old, TargetRecord &record) {
  std::array<uint8_t, kTargetRecordSize> cur{};
  ConvertTargetCommon(old, 4, cur);
  int32_t count = 0;
  DeserializeTargetRecord(cur.data(), record, count);
  record.Actions.clear();
  record.AlarmCondition = 0;
}

void ConvertTargetRecordV1(const uint8_t *old, TargetRecord &record) {
  std::array<uint8_t, kTargetRecordSize> cur{};
  ConvertTargetCommon(old, 0, cur);
  int32_t count = 0;
  DeserializeTargetRecord(cur.data(), record, count);
  record.Actions.clear();
  record.AlarmCondition = 0;
  const RecordView r(old);
  const int32_t actionId = r.i32(3432);
  if (actionId != -1) record.Actions.push_back({actionId, 1, r.u8(3436)});
}

void PutFrontEndAction(ByteSink &out, const NotificGraphicEntry &e) {
  out.i32(e.Id);
  out.i32(e.Type);
  out.i32(e.Workspace);
  out.str(e.Name);
  switch (e.Type) {
    case 0: {
      const auto *p = std::get_if<LinesAction>(&e.Data);
      const LinesAction a = p != nullptr ? *p : LinesAction{};
      out.i32(static_cast<int32_t>(a.Points.size()));
      out.u32(a.WarningColor);
      out.u32(a.CriticalColor);
      out.u32(a.UnknownColor);
      out.u32(a.OkColor);
      for (const PickedPoint &pt : a.Points) {
        out.i32(pt.X);
        out.i32(pt.Y);
      }
      break;
    }
    case 1: {
      const auto *p = std::get_if<HostCircleAction>(&e.Data);
      const HostCircleAction a = p != nullptr ? *p : HostCircleAction{};
      out.u32(a.WarningColor);
      out.u32(a.CriticalColor);
      out.u32(a.UnknownColor);
      out.u32(a.OkColor);
      break;
    }
    case 2: {
      const auto *p = std::get_if<SoundAction>(&e.Data);
      const SoundAction a = p != nullptr ? *p : SoundAction{};
      out.str(a.OkSnd);
      out.str(a.WarningSnd);
      out.str(a.CriticalSnd);
      out.str(a.UnknownSnd);
      break;
    }
    case 3: {
      const auto *p = std::get_if<TextAction>(&e.Data);
      const TextAction a = p != nullptr ? *p : TextAction{};
      out.i32(a.Rect.Left);
      out.i32(a.Rect.Top);
      out.i32(a.Rect.Right);
      out.i32(a.Rect.Bottom);
      for (int s : {3, 0, 1, 2}) {  // Ok, Warning, Critical, Unknown
        const TextState &b = a.States[static_cast<size_t>(s)];
        out.u32(b.FillColor);
        out.u32(b.BorderColor);
        out.u8(b.Align);
        out.u8(b.Hide);
        out.u8(0);
        out.u8(0);
        out.u32(0);
        out.str(b.Text);
      }
      break;
    }
    default:
      break;
  }
}

bool GetFrontEndAction(ByteCursor &in, LayoutVersion v, NotificGraphicEntry &e) {
  if (!in.i32(e.Id) || !in.i32(e.Type) || !in.i32(e.Workspace) || !in.str(e.Name)) return false;
  e.Data = std::monostate{};
  switch (e.Type) {
    case 0: {
      LinesAction a;
      int32_t n = 0;
      if (!in.i32(n) || !in.take(&a.WarningColor, 4) || !in.take(&a.CriticalColor, 4) ||
          !in.take(&a.UnknownColor, 4) || !in.take(&a.OkColor, 4)) {
        return false;
      }
      if (n >= 1) {
        if (static_cast<uint64_t>(n) * 8 > in.remaining()) return false;
        a.Points.resize(static_cast<size_t>(n));
        for (PickedPoint &pt : a.Points) {
          in.i32(pt.X);
          in.i32(pt.Y);
        }
      }
      e.Data = std::move(a);
      return true;
    }
    case 1: {
      HostCircleAction a;
      if (!in.take(&a.WarningColor, 4) || !in.take(&a.CriticalColor, 4) || !in.take(&a.UnknownColor, 4) ||
          !in.take(&a.OkColor, 4)) {
        return false;
      }
      e.Data = a;
      return true;
    }
    case 2: {
      SoundAction a;
      if (!in.str(a.OkSnd) || !in.str(a.WarningSnd) || !in.str(a.CriticalSnd) || !in.str(a.UnknownSnd)) {
        return false;
      }
      e.Data = std::move(a);
      return true;
    }
    case 3: {
      if (v == LayoutVersion::V20) return true;  // no typed part in 2.0 files
      TextAction a;
      if (!in.i32(a.Rect.Left) || !in.i32(a.Rect.Top) || !in.i32(a.Rect.Right) || !in.i32(a.Rect.Bottom)) {
        return false;
      }
      for (int s : {3, 0, 1, 2}) {
        TextState &b = a.States[static_cast<size_t>(s)];
        const uint8_t *block = in.view(16);
        if (block == nullptr || !in.str(b.Text)) return false;
        const RecordView r(block);
        b.FillColor = r.u32(0);
        b.BorderColor = r.u32(4);
        b.Align = r.u8(8);
        b.Hide = r.u8(9);
      }
      e.Data = std::move(a);
      return true;
    }
    default:
      return true;
  }
}

void PutElement(ByteSink &out, const ElementStoreRecord &e) {
  out.raw(SerializeElementStoreRecord(e));
  out.str(e.DetailText);
  out.str(e.FontName);
  out.str(e.FQDN);
  out.str(e.HeadText);
  out.str(e.IP);
  out.str(e.Mask);
  out.str(e.Picture);
}

bool GetElement(ByteCursor &in, LayoutVersion v, ElementStoreRecord &e) {
  const uint8_t *rec = in.view(ElementRecordSize(v));
  if (rec == nullptr) return false;
  e = ElementStoreRecord{};
  DeserializeElementStoreRecord(rec, e);
  in.str(e.DetailText);
  in.str(e.FontName);
  in.str(e.FQDN);
  in.str(e.HeadText);
  in.str(e.IP);
  in.str(e.Mask);
  in.str(e.Picture);
  if (v == LayoutVersion::V1 && e.Type == kElementText) {
    const int32_t size = RecordView(rec).i32(64);
    const std::string format = "<font face=\"%s\" size=%i color=#%02X%02X%02X>%s</Font>";
    const size_t n = static_cast<size_t>(
        std::snprintf(nullptr, 0, format.c_str(), e.FontName.c_str(), size, e.Color & 0xFF, (e.Color >> 8) & 0xFF,
                      (e.Color >> 16) & 0xFF, e.DetailText.c_str()));
    std::string markup(n + 1, '\0');
    std::snprintf(markup.data(), markup.size(), format.c_str(), e.FontName.c_str(), size, e.Color & 0xFF,
                  (e.Color >> 8) & 0xFF, (e.Color >> 16) & 0xFF, e.DetailText.c_str());
    markup.resize(n);
    e.DetailText = std::move(markup);
  }
  return true;
}

}  // namespace config
