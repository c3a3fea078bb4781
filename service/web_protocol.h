// The web pipe's wire format: the requests web pages send the service and
// the byte layout of every reply.
//
// One request is one pipe message of at most 1376 bytes: byte 0 is the
// request code (1-16), its fields follow from byte 1. One reply is one
// message of any length, 0 bytes included. Integers are little-endian and
// unaligned, a text is its bytes followed by one NUL, a sample value is the
// 16-byte SampleValueStruct. Padding and reserved bytes are sent as 0.
//
// Requests come from another process (and, through the web server, from web
// pages): ParseWebRequest reads them through a bounds-checked reader and never
// looks past the received bytes. A request shorter than its code's fields, or
// a text without its NUL, does not parse; the dispatcher answers it with the
// short reply 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/sample_value.h"

namespace ktservice {

// The socket path of a web pipe name (the machine hive's "PipePath", read by
// the service and by the web image object): an absolute path is the socket
// itself; any other name ("\\.\pipe\Name" or "Name") is a socket of that
// name in the machine folder's "web" folder; "" (or an invalid name) is
// "KeltraneWeb" there.
std::string WebPipePathFor(std::string_view pipePath);

// Longest request; the pipe's buffers are this size too.
inline constexpr size_t kWebRequestMax = 1376;

enum class WebRequestCode : uint8_t {
  DrawGraph = 1,
  GetWorkspaces = 2,
  GetGraphs = 3,
  GetDevices = 4,
  GetAlarmTargets = 5,
  GetTargetInfo = 6,
  GetAlarmTargetInfo = 7,
  DrawWorkspace = 8,
  GetElementInfo = 9,
  Request = 10,
  GetLogLines = 11,
  GetLogFiles = 12,
  AlarmStateHistory = 13,
  GetTargetActions = 14,
  RequestActionEnabled = 15,
  GetTrack = 16,
};
inline constexpr uint8_t kWebRequestFirst = 1, kWebRequestLast = 16;

// The one-byte replies.
enum class WebShortReply : uint8_t {
  NotThere = 0,      // the workspace, graph, target or element is not there
  NotQualified = 1,  // there, but it does not qualify (no alarm, a free slot)
  Done = 2,          // the request was carried out
  NotDone = 3,       // understood, nothing was done
};

// A request's fields. Which ones a code carries:
//   1 DrawGraph            Id (graph or target), Arg1 (mode)
//   2 GetWorkspaces, 12 GetLogFiles   nothing
//   3, 4, 6, 7, 8, 9, 13, 14          Id
//   5 GetAlarmTargets      Id (workspace), HostName, HostAddress
//   10 Request             Id, Arg1 (kind), Arg2 (value)
//   11 GetLogLines         the log fields below
//   15 RequestActionEnabled Id (target), Arg1 (action id), Byte1 (kind),
//                          Byte2 (enabled)
//   16 GetTrack            Id (workspace position), Arg1 (element index),
//                          Byte1 (option bits)
// Texts are views into the request's bytes, without their NUL.
struct WebRequest {
  uint8_t Code = 0;
  int32_t Id = 0;
  int32_t Arg1 = 0;
  int32_t Arg2 = 0;
  uint8_t Byte1 = 0;
  uint8_t Byte2 = 0;
  std::string_view HostName, HostAddress;
  // GetLogLines.
  int32_t LevelMask = 0, SourceMask = 0, WorkspaceFilter = -1, TargetFilter = -1;
  std::string_view HostFilter;
  uint8_t Direction = 0;  // 1 backward, anything else forward
  int64_t StartPosition = -1;
  std::string_view FileName;
};

// Reads little-endian fields from a byte range and refuses to read past its
// end: every read returns false (and reads nothing) when the bytes are not
// all there.
class WebRequestReader {
 public:
  WebRequestReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  bool Byte(uint8_t &v);
  bool Int32(int32_t &v);
  bool Int64(int64_t &v);
  // A text up to its NUL (the NUL is passed over); false when no NUL follows.
  bool Text(std::string_view &v);
  size_t Position() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos < size_ ? pos : size_; }

 private:
  template <class Int>
  bool LittleEndian(Int &v);

  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

// Parses a request of a known code (1-16). False when the message is empty,
// its code is outside 1-16, or it is shorter than its code's fields.
bool ParseWebRequest(const uint8_t *data, size_t size, WebRequest &out);

class WebReply;
// DispatchWebRequest: a code outside 1-16 (or an empty message) leaves the
// reply empty; a request shorter than its code's fields gets the short reply
// 0; any other goes to `handle`.
void DispatchWebRequest(const uint8_t *data, size_t size, WebReply &reply,
                        const std::function<void(const WebRequest &, WebReply &)> &handle);

// The growing reply of one request, with the encoders of every field kind.
class WebReply {
 public:
  void Byte(uint8_t v) { bytes_.push_back(v); }
  void Int32(int32_t v) { LittleEndian(static_cast<uint32_t>(v), 4); }
  void UInt32(uint32_t v) { LittleEndian(v, 4); }
  void Int64(int64_t v) { LittleEndian(static_cast<uint64_t>(v), 8); }
  void Float(float v);
  void Double(double v);
  void Sample(const SampleValueStruct &v);
  // The text up to its first NUL, then one NUL.
  void Text(std::string_view v);
  void Pad(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // Overwrites one byte already written (the flags of DrawWorkspace's header).
  void SetByte(size_t offset, uint8_t v) { bytes_.at(offset) = v; }
  void Short(WebShortReply r) { Byte(static_cast<uint8_t>(r)); }

  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t> &Bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }
  void Clear() { bytes_.clear(); }

 private:
  // The low `count` bytes of `v`, lowest first.
  void LittleEndian(uint64_t v, int count);

  std::vector<uint8_t> bytes_;
};

// --- Reply blocks ---------------------------------------------------------------

// WebSampleRecord, 24 bytes: stamp, 4 zero bytes, the sample.
struct WebSampleRecord {
  uint32_t Stamp = 0;
  SampleValueStruct Value{};
};
void PutSampleRecord(WebReply &r, const WebSampleRecord &s);

// DrawGraph's 48-byte target block (byte 1 first).
struct WebTargetBlock {
  int32_t TargetId = 0;
  uint8_t CounterFlag = 0;
  uint8_t Consolidation = 0;
  uint8_t BarFlag = 0;
  double Multiplier = 1.0;
  double Offset = 0.0;
  int32_t Color = 0;
  int32_t RefreshRate = 0;
  int32_t SampleCount = 0;
};
void PutTargetBlock(WebReply &r, const WebTargetBlock &b);

// DrawGraph's 88-byte graph trailer (byte 2 first).
struct WebGraphTrailer {
  uint32_t MaxRefreshRate = 0;
  SampleValueStruct MaxValue{};
  SampleValueStruct YMax{};
  SampleValueStruct YMin{};
  uint8_t YMaxAuto = 0;
  uint8_t YMinAuto = 0;
  float XScale = 1.0f;
  float YScale = 1.0f;
  int32_t Mode = 0;
  int32_t Scales = 0;
  int32_t BackColor = 0;
  int32_t WinBackColor = 0;
  int32_t GraphFontColor = 0;
};
void PutGraphTrailer(WebReply &r, const WebGraphTrailer &t);

// GetGraphs' 24-byte block: id, then left, right, top, bottom.
struct WebGraphBlock {
  int32_t GraphId = 0;
  int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;
  uint8_t ShowTitle = 0;
};
void PutGraphBlock(WebReply &r, const WebGraphBlock &b);

// GetTargetInfo's 48-byte info block.
struct WebInfoBlock {
  int32_t SourceType = 0;
  uint8_t AlarmOperator = 0;
  SampleValueStruct Compare1{}, Compare2{};
  int32_t AquirerId = 0;
};
void PutInfoBlock(WebReply &r, const WebInfoBlock &b);

// GetAlarmTargetInfo's 72-byte state block.
struct WebStateBlock {
  int32_t SourceType = 0;
  uint8_t AlarmOperator = 0;
  SampleValueStruct Compare1{}, Compare2{};
  int32_t MasterId = 0;
  int32_t AquirerId = 0;
  uint8_t AquirerMode = 0;
  uint32_t Color = 0;
  uint32_t AlarmWord = 0;
  uint32_t Uptime[3] = {0, 0, 0};
};
void PutStateBlock(WebReply &r, const WebStateBlock &b);

// DrawWorkspace's 7-byte header (count, map, warning and critical flags) and
// the 36-byte workspace block after it. The flags' offsets, for SetByte.
inline constexpr size_t kWebWorkspaceWarningFlag = 5, kWebWorkspaceCriticalFlag = 6;
struct WebWorkspaceBlock {
  int32_t ElementCount = 0;
  uint8_t MapFlag = 0;
  int32_t SizeX = 0, SizeY = 0;
  uint32_t Color = 0;
  uint32_t GraphFontColor = 0;
  uint8_t GraphFontSize = 0;
  uint32_t DeviceFontColor = 0;
  uint8_t DeviceFontSize = 0;
  uint32_t TextColor = 0;
  uint8_t TextSize = 0;
};
void PutWorkspaceHeader(WebReply &r, const WebWorkspaceBlock &b);

// An element's 28-byte block.
struct WebElementBlock {
  uint8_t Type = 0, SubType = 0;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  uint32_t Color = 0, FillColor = 0;
};
void PutElementBlock(WebReply &r, const WebElementBlock &b);

// A Lines action group: byte 0, the 24-byte block, the points, the level.
struct WebLinesGroup {
  uint32_t WarningColor = 0, CriticalColor = 0, UnknownColor = 0, OkColor = 0;
  std::vector<std::pair<int32_t, int32_t>> Points;
  uint8_t Level = 0;
};
void PutLinesGroup(WebReply &r, const WebLinesGroup &g);

// GetTrack's 72-byte map block.
struct WebMapBlock {
  int32_t Point0X = 0, Point0Y = 0;
  SampleValueStruct Coord0{};
  int32_t Point1X = 0, Point1Y = 0;
  SampleValueStruct Coord1{};
  int32_t OffsetX = 0, OffsetY = 0;
  double ScaleX = 0.0, ScaleY = 0.0;
};
void PutMapBlock(WebReply &r, const WebMapBlock &b);

// GetLogLines' 26-byte page header.
struct WebLogPageHeader {
  int32_t LineCount = 0;
  int64_t FirstPosition = -1;
  int64_t EndPosition = -1;
  uint8_t AtStart = 1;
  uint8_t AtEnd = 1;
  int32_t TimeOfDay = 0;
};
inline constexpr size_t kWebLogPageHeaderSize = 26;
void PutLogPageHeader(WebReply &r, const WebLogPageHeader &h);
// Overwrites the header at the reply's start.
void SetLogPageHeader(WebReply &r, const WebLogPageHeader &h);

}  // namespace ktservice
