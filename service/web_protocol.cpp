#include "service/web_protocol.h"

#include <cstring>
#include <type_traits>

#include "platform/paths.h"
#include "platform/pipe.h"

namespace ktservice {

std::string WebPipePathFor(std::string_view value) {
  if (!value.empty() && value[0] == '/') return std::string(value);
  std::string bare;
  if (value.empty() || !platform::pipe::bareName(value, &bare)) bare = "KeltraneWeb";
  return platform::paths::join(platform::paths::join(platform::paths::machineConfigFolder(), "web"), bare);
}


bool WebRequestReader::Byte(uint8_t &v) {
  if (size_ - pos_ < 1) return false;
  v = data_[pos_++];
  return true;
}

template <class Int>
bool WebRequestReader::LittleEndian(Int &v) {
  constexpr size_t kSize = sizeof(Int);
  if (size_ - pos_ < kSize) return false;
  std::make_unsigned_t<Int> u = 0;
  for (size_t i = kSize; i-- > 0;) u = static_cast<decltype(u)>((u << 8) | data_[pos_ + i]);
  v = static_cast<Int>(u);
  pos_ += kSize;
  return true;
}

bool WebRequestReader::Int32(int32_t &v) { return LittleEndian(v); }

bool WebRequestReader::Int64(int64_t &v) { return LittleEndian(v); }

bool WebRequestReader::Text(std::string_view &v) {
  const void *nul = size_ > pos_ ? std::memchr(data_ + pos_, 0, size_ - pos_) : nullptr;
  if (nul == nullptr) return false;
  size_t len = static_cast<size_t>(static_cast<const uint8_t *>(nul) - (data_ + pos_));
  v = std::string_view(reinterpret_cast<const char *>(data_ + pos_), len);
  pos_ += len + 1;
  return true;
}

bool ParseWebRequest(const uint8_t *data, size_t size, WebRequest &out) {
  out = WebRequest{};
  WebRequestReader in(data, size);
  if (!in.Byte(out.Code) || out.Code < kWebRequestFirst || out.Code > kWebRequestLast) return false;
  switch (static_cast<WebRequestCode>(out.Code)) {
    case WebRequestCode::GetWorkspaces:
    case WebRequestCode::GetLogFiles:
      return true;  // byte 1 is not read
    case WebRequestCode::GetGraphs:
    case WebRequestCode::GetDevices:
    case WebRequestCode::GetTargetInfo:
    case WebRequestCode::GetAlarmTargetInfo:
    case WebRequestCode::DrawWorkspace:
    case WebRequestCode::GetElementInfo:
    case WebRequestCode::AlarmStateHistory:
    case WebRequestCode::GetTargetActions:
      return in.Int32(out.Id);
    case WebRequestCode::DrawGraph:
      return in.Int32(out.Id) && in.Int32(out.Arg1);
    case WebRequestCode::GetAlarmTargets:
      return in.Int32(out.Id) && in.Text(out.HostName) && in.Text(out.HostAddress);
    case WebRequestCode::Request:
      return in.Int32(out.Id) && in.Int32(out.Arg1) && in.Int32(out.Arg2);
    case WebRequestCode::GetLogLines:
      return in.Int32(out.LevelMask) && in.Int32(out.SourceMask) && in.Int32(out.WorkspaceFilter) &&
             in.Int32(out.TargetFilter) && in.Text(out.HostFilter) && in.Byte(out.Direction) &&
             in.Int64(out.StartPosition) && in.Text(out.FileName);
    case WebRequestCode::RequestActionEnabled:
      return in.Int32(out.Id) && in.Int32(out.Arg1) && in.Byte(out.Byte1) && in.Byte(out.Byte2);
    case WebRequestCode::GetTrack:
      return in.Int32(out.Id) && in.Int32(out.Arg1) && in.Byte(out.Byte1);
  }
  return false;
}

void DispatchWebRequest(const uint8_t *data, size_t size, WebReply &reply,
                        const std::function<void(const WebRequest &, WebReply &)> &handle) {
  if (size == 0 || data[0] < kWebRequestFirst || data[0] > kWebRequestLast) return;
  WebRequest request;
  if (!ParseWebRequest(data, size, request)) {
    reply.Short(WebShortReply::NotThere);
    return;
  }
  handle(request, reply);
}

void WebReply::LittleEndian(uint64_t v, int count) {
  for (int i = 0; i < count; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void WebReply::Float(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  UInt32(u);
}

void WebReply::Double(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  Int64(static_cast<int64_t>(u));
}

void WebReply::Sample(const SampleValueStruct &v) {
  const uint8_t *p = reinterpret_cast<const uint8_t *>(&v);
  bytes_.insert(bytes_.end(), p, p + sizeof v);
}

void WebReply::Text(std::string_view v) {
  size_t nul = v.find('\0');
  if (nul != std::string_view::npos) v = v.substr(0, nul);
  bytes_.insert(bytes_.end(), v.begin(), v.end());
  bytes_.push_back(0);
}

void PutSampleRecord(WebReply &r, const WebSampleRecord &s) {
  r.UInt32(s.Stamp);
  r.Pad(4);
  r.Sample(s.Value);
}

void PutTargetBlock(WebReply &r, const WebTargetBlock &b) {
  r.Byte(1);
  r.Pad(3);
  r.Int32(b.TargetId);
  r.Byte(b.CounterFlag);
  r.Byte(b.Consolidation);
  r.Byte(b.BarFlag);
  r.Pad(5);
  r.Double(b.Multiplier);
  r.Double(b.Offset);
  r.Int32(b.Color);
  r.Int32(b.RefreshRate);
  r.Int32(b.SampleCount);
  r.Pad(4);
}

void PutGraphTrailer(WebReply &r, const WebGraphTrailer &t) {
  r.Byte(2);
  r.Pad(3);
  r.UInt32(t.MaxRefreshRate);
  r.Sample(t.MaxValue);
  r.Sample(t.YMax);
  r.Sample(t.YMin);
  r.Byte(t.YMaxAuto);
  r.Byte(t.YMinAuto);
  r.Pad(2);
  r.Float(t.XScale);
  r.Float(t.YScale);
  r.Int32(t.Mode);
  r.Int32(t.Scales);
  r.Int32(t.BackColor);
  r.Int32(t.WinBackColor);
  r.Int32(t.GraphFontColor);
}

void PutGraphBlock(WebReply &r, const WebGraphBlock &b) {
  r.Int32(b.GraphId);
  r.Int32(b.Left);
  r.Int32(b.Right);
  r.Int32(b.Top);
  r.Int32(b.Bottom);
  r.Byte(b.ShowTitle);
  r.Pad(3);
}

namespace {

// The alarm condition both target blocks start with (40 bytes): source type,
// operator, 3 zero bytes, the two compare values.
template <class Block>
void PutCondition(WebReply &r, const Block &b) {
  r.Int32(b.SourceType);
  r.Byte(b.AlarmOperator);
  r.Pad(3);
  r.Sample(b.Compare1);
  r.Sample(b.Compare2);
}

}  // namespace

void PutInfoBlock(WebReply &r, const WebInfoBlock &b) {
  PutCondition(r, b);
  r.Pad(4);
  r.Int32(b.AquirerId);
}

void PutStateBlock(WebReply &r, const WebStateBlock &b) {
  PutCondition(r, b);
  r.Int32(b.MasterId);
  r.Int32(b.AquirerId);
  r.Byte(b.AquirerMode);
  r.Pad(3);
  r.UInt32(b.Color);
  r.UInt32(b.AlarmWord);
  for (uint32_t u : b.Uptime) r.UInt32(u);
}

void PutWorkspaceHeader(WebReply &r, const WebWorkspaceBlock &b) {
  r.Int32(b.ElementCount);
  r.Byte(b.MapFlag);
  r.Byte(0);  // warning flag, set while the devices are written
  r.Byte(0);  // critical flag
  r.Int32(b.SizeX);
  r.Int32(b.SizeY);
  r.UInt32(b.Color);
  r.UInt32(b.GraphFontColor);
  r.Byte(b.GraphFontSize);
  r.Pad(3);
  r.UInt32(b.DeviceFontColor);
  r.Byte(b.DeviceFontSize);
  r.Pad(3);
  r.UInt32(b.TextColor);
  r.Byte(b.TextSize);
  r.Pad(3);
}

void PutElementBlock(WebReply &r, const WebElementBlock &b) {
  r.Byte(b.Type);
  r.Byte(b.SubType);
  r.Pad(2);
  r.Int32(b.Left);
  r.Int32(b.Top);
  r.Int32(b.Right);
  r.Int32(b.Bottom);
  r.UInt32(b.Color);
  r.UInt32(b.FillColor);
}

void PutLinesGroup(WebReply &r, const WebLinesGroup &g) {
  r.Byte(0);
  r.Int32(static_cast<int32_t>(g.Points.size()));
  r.UInt32(g.WarningColor);
  r.UInt32(g.CriticalColor);
  r.UInt32(g.UnknownColor);
  r.UInt32(g.OkColor);
  r.Pad(4);
  for (const auto &[x, y] : g.Points) {
    r.Int32(x);
    r.Int32(y);
  }
  r.Byte(g.Level);
}

void PutMapBlock(WebReply &r, const WebMapBlock &b) {
  r.Int32(b.Point0X);
  r.Int32(b.Point0Y);
  r.Sample(b.Coord0);
  r.Int32(b.Point1X);
  r.Int32(b.Point1Y);
  r.Sample(b.Coord1);
  r.Int32(b.OffsetX);
  r.Int32(b.OffsetY);
  r.Double(b.ScaleX);
  r.Double(b.ScaleY);
}

void PutLogPageHeader(WebReply &r, const WebLogPageHeader &h) {
  r.Int32(h.LineCount);
  r.Int64(h.FirstPosition);
  r.Int64(h.EndPosition);
  r.Byte(h.AtStart);
  r.Byte(h.AtEnd);
  r.Int32(h.TimeOfDay);
}

void SetLogPageHeader(WebReply &r, const WebLogPageHeader &h) {
  WebReply head;
  PutLogPageHeader(head, h);
  for (size_t i = 0; i < head.Size(); ++i) r.SetByte(i, head.Bytes()[i]);
}

}  // namespace ktservice
