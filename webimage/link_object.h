// The link object's class, shared by its query methods (link.cpp) and its
// image methods (link_images.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/sample_value.h"
#include "platform/com.h"
#include "platform/gdi.h"
#include "webimage/link.h"
#include "webimage/web_link.h"

namespace webimage {

namespace com = platform::com;
using com::HResult;
using com::Variant;
using com::VarType;

// Reads a reply without ever looking past its end: a read beyond it gives
// zeros and empty texts and marks the reader short.
class ReplyReader {
 public:
  explicit ReplyReader(const std::vector<uint8_t> &bytes, size_t at = 0) : b_(bytes), at_(at) {}
  uint8_t byte();
  int32_t i32();
  int64_t i64();
  float f32();
  double f64();
  SampleValueStruct sample();
  std::string text();
  void skip(size_t n) { at_ = n > b_.size() - std::min(at_, b_.size()) ? b_.size() + 1 : at_ + n; }
  void seek(size_t at) { at_ = at; }
  size_t at() const { return at_; }
  bool has(size_t n) const { return at_ <= b_.size() && b_.size() - at_ >= n; }
  bool atEnd() const { return at_ >= b_.size(); }
  uint8_t peek() const { return at_ < b_.size() ? b_[at_] : 0; }
  bool ok() const { return ok_; }

 private:
  bool take(void *out, size_t n);
  const std::vector<uint8_t> &b_;
  size_t at_;
  bool ok_ = true;
};

// Little-endian request bytes.
struct RequestBytes {
  std::vector<uint8_t> bytes;
  explicit RequestBytes(uint8_t code) { bytes.push_back(code); }
  RequestBytes &i32(int32_t v);
  RequestBytes &i64(int64_t v);
  RequestBytes &byte(uint8_t v) { bytes.push_back(v); return *this; }
  RequestBytes &text(const std::string &v);
  RequestBytes &pad(size_t to) { if (bytes.size() < to) bytes.resize(to, 0); return *this; }
};

// One target of a graph data reply.
struct GraphTarget {
  int32_t id = 0;
  uint8_t rate = 0, storedRate = 0, fill = 0;
  double factor = 1.0, offset = 0.0;
  uint32_t colour = 0;
  uint32_t refresh = 0;
  std::vector<uint32_t> stamps;
  std::vector<SampleValueStruct> samples;
  std::string name;
};
struct GraphRecord {
  uint32_t timeStep = 0;
  SampleValueStruct fullScale{}, yMax{}, yMin{};
  uint8_t autoMax = 0, autoMin = 0;
  float xScale = 1.0f, yScale = 1.0f;
  int32_t mode = 0;
  uint8_t style = 0;
  uint32_t background = 0, frame = 0, text = 0;
};
struct GraphData {
  std::vector<GraphTarget> targets;
  bool hasRecord = false;
  GraphRecord record;
  std::string title;
};
// Parses a graph data reply (request 1).
GraphData parseGraphData(const std::vector<uint8_t> &reply);

// The arguments of one graph drawing beyond the data.
struct GraphPass {
  platform::gdi::Rect rect;
  uint32_t timeStep = 0;
  float xScale = 1.0f;
  SampleValueStruct yMax{}, yMin{};
  bool autoMax = false, autoMin = false;
  SampleValueStruct maxHolder{}, minHolder{};
  uint32_t textColour = 0;
  uint8_t mode = 0, style = 0;
  uint32_t secondsBack = 0;
  std::string title;
};

// One pass of the graph drawing (the core library's Draw) over `data`'s
// samples with `pass`'s settings and the record's colours and scales.
void drawGraphOnce(platform::gdi::Dc &dc, const GraphData &data, GraphPass &pass);
// Draws twice when a scale is automatic: the first pass finds the extremes,
// the second (after filling `fill` with the background) draws with them. A
// fixed scale's holder keeps its value.
void drawGraph(platform::gdi::Dc &dc, const GraphData &data, GraphPass &pass, platform::gdi::Rect fill);

// A double sample value.
SampleValueStruct doubleSample(double v);

class Link : public com::Dispatch {
 public:
  Link();
  ~Link() override;
  HResult getIdOfName(std::string_view name, com::DispId &id) override;
  HResult invoke(com::DispId id, com::InvokeKind kind, std::span<Variant> args, Variant *result) override;

  // Request methods (link.cpp). `a` are the caller's arguments; `ret` is
  // RetVal.
  HResult Connect(std::span<Variant> a, Variant &ret);
  HResult Close(std::span<Variant> a, Variant &ret);
  HResult GetError(std::span<Variant> a, Variant &ret);
  HResult GetWorkspaces(std::span<Variant> a, Variant &ret);
  HResult GetGraphs(std::span<Variant> a, Variant &ret);
  HResult GetDevices(std::span<Variant> a, Variant &ret);
  HResult GetAlarmTargets(std::span<Variant> a, Variant &ret);
  HResult GetTargetInfo(std::span<Variant> a, Variant &ret);
  HResult GetAlarmTargetInfo(std::span<Variant> a, Variant &ret);
  HResult GetElementInfo(std::span<Variant> a, Variant &ret);
  HResult Request(std::span<Variant> a, Variant &ret);
  HResult GetLogLines(std::span<Variant> a, Variant &ret);
  HResult GetLogFiles(std::span<Variant> a, Variant &ret);
  HResult AlarmStateHistory(std::span<Variant> a, Variant &ret);
  HResult GetTargetActions(std::span<Variant> a, Variant &ret);
  HResult RequestActionEnabled(std::span<Variant> a, Variant &ret);
  // Image methods (link_images.cpp).
  HResult DrawGraph(std::span<Variant> a, Variant &ret);
  HResult DrawWorkspace(std::span<Variant> a, Variant &ret);
  HResult CleanImageCache(std::span<Variant> a, Variant &ret);
  HResult SetTmpImagePath(std::span<Variant> a, Variant &ret);
  HResult SetTrackingOptions(std::span<Variant> a, Variant &ret);

 private:
  // Sends a request; the transport's result.
  LinkResult transact(const RequestBytes &request, std::vector<uint8_t> &reply) {
    return link_.transact(request.bytes, reply);
  }
  // Deletes this session's images; how many matched.
  int32_t deleteSessionImages();
  // The full path of an output file: the generated name (counter advanced,
  // `filename` set to it) when `filename` is empty, else the bare name in the
  // image folder. Empty when the name is not a bare file name.
  std::string imagePath(Variant &filename, const std::string &given);

  WebLink link_;
  std::string picturePath_;
  std::string imageRoot_;
  // Log paging.
  int64_t firstLogPosition_ = -1, endLogPosition_ = -1;
  std::string currentLogFile_;
  int32_t logToken_ = -1;
  int64_t lastLogPositionSent_ = -1;
  struct Tracking {
    int32_t workspace = 0, element = 0;
    uint8_t showRecording = 0, hideOther = 0;
  };
  std::vector<Tracking> tracking_;
  std::string imageFolder_;
  int32_t sessionId_ = 0;

  friend struct LinkAccess;
};

// Automation conversions of an argument.
std::optional<int32_t> asInt(const Variant &v);
std::optional<std::string> asText(const Variant &v);
std::optional<double> asDouble(const Variant &v);
inline Variant i4(int64_t v) { return Variant::fromInt(VarType::I4, static_cast<int32_t>(v)); }
inline Variant str(std::string v) { return Variant::fromString(std::move(v)); }
inline Variant list(std::vector<Variant> v) { return Variant::fromArray(std::move(v), 1); }

}  // namespace webimage
