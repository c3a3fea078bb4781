// The link object's pictures: a graph (DrawGraph) and a whole workspace with
// its image map (DrawWorkspace), drawn into a memory DC with the core
// library's graph drawing and the canvas's element renderers, written as PNG
// files into the session's image folder; and the image folder's upkeep.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ctime>
#include <fnmatch.h>
#include <strings.h>

#include "console/render/element_render.h"
#include "console/render/render_state.h"
#include "core/draw.h"
#include "platform/gdi.h"
#include "platform/held_folder.h"
#include "platform/paths.h"
#include "webimage/graph_source.h"
#include "webimage/link_object.h"

namespace webimage {

namespace gdi = platform::gdi;
namespace paths = platform::paths;

namespace {

constexpr int kMaxImageSide = 8192;
constexpr HResult kDispEBadVarType = static_cast<HResult>(0x80020008);
constexpr int kOldImageSeconds = 20 * 60;

bool sideOk(int32_t v) { return v >= 1 && v <= kMaxImageSide; }

// An in-out file name. JScript passes no variables by reference: a page
// passes a holder object (to receive the generated name), which reads as
// the empty text, or a text (its own name, not written back).
std::optional<std::string> inOutText(const Variant &v) {
  if (v.type() == VarType::Dispatch) return std::string();
  return asText(v);
}

// A bare file name: no folder part and no "..".
bool bareName(const std::string &name) {
  return !name.empty() && name.size() < 260 && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name != "." && name.find("..") == std::string::npos;
}

// An absolute path without "." and empty parts or a trailing '/'; none for
// a relative path or one with a ".." part.
std::optional<std::string> normalPath(const std::string &path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::string out;
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    out += "/" + part;
  }
  return out.empty() ? std::string("/") : out;
}

// `path` is `root` or lies in it (both normal).
bool under(const std::string &path, const std::string &root) {
  if (root == "/") return true;
  return path == root || path.compare(0, root.size() + 1, root + "/") == 0;
}

// Opens (making the missing ones, 0755: the web server reads the pictures)
// the folder `path` in the image root `root` (both normal, `path` in `root`)
// by the folder walk: the root and every folder below it the program's own,
// no link, written by nobody else, so no picture is written or removed
// through a folder another user put or can change. False with `why` when
// refused.
bool openImageFolder(const std::string &root, const std::string &path, std::string &why) {
  const unsigned own = path == root ? 1 : platform::held::ownNamesBelow(path, root) + 1;
  const int fd = platform::held::openFolderMaking(path, own, 0755, why);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Calls `each` with the name of every file of `folder` matching `pattern`.
template <typename F>
void forEachFile(const std::string &folder, const std::string &pattern, F each) {
  DIR *dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (dirent *e = ::readdir(dir))
    if (::fnmatch(pattern.c_str(), e->d_name, 0) == 0) each(std::string(e->d_name));
  ::closedir(dir);
}

}  // namespace

// ------------------------------------------------------------------ graph data

GraphData parseGraphData(const std::vector<uint8_t> &reply) {
  GraphData g;
  ReplyReader in(reply);
  while (!in.atEnd() && in.peek() == 1) {
    const size_t start = in.at();
    GraphTarget t;
    in.seek(start + 4);
    t.id = in.i32();
    t.rate = in.byte();
    t.storedRate = in.byte();
    t.fill = in.byte();
    in.seek(start + 16);
    t.factor = in.f64();
    t.offset = in.f64();
    t.colour = static_cast<uint32_t>(in.i32());
    t.refresh = static_cast<uint32_t>(in.i32());
    const int32_t count = in.i32();
    in.seek(start + 48);
    for (int32_t i = 0; i < count && in.has(24); ++i) {
      t.stamps.push_back(static_cast<uint32_t>(in.i32()));
      in.skip(4);
      t.samples.push_back(in.sample());
    }
    t.name = in.text();
    if (!in.ok()) break;
    g.targets.push_back(std::move(t));
  }
  if (!in.atEnd() && in.peek() == 2 && in.has(88)) {
    const size_t start = in.at();
    GraphRecord &r = g.record;
    in.seek(start + 4);
    r.timeStep = static_cast<uint32_t>(in.i32());
    r.fullScale = in.sample();
    r.yMax = in.sample();
    r.yMin = in.sample();
    r.autoMax = in.byte();
    r.autoMin = in.byte();
    in.seek(start + 60);
    r.xScale = in.f32();
    r.yScale = in.f32();
    r.mode = in.i32();
    r.style = in.byte();
    in.seek(start + 76);
    r.background = static_cast<uint32_t>(in.i32());
    r.frame = static_cast<uint32_t>(in.i32());
    r.text = static_cast<uint32_t>(in.i32());
    g.hasRecord = true;
    if (r.mode != 255 && !in.atEnd()) g.title = in.text();
  }
  return g;
}

namespace {

SampleValueStruct intZero() {
  SampleValueStruct s{};
  s.SetInt32(0);
  return s;
}

}  // namespace

void drawGraphOnce(gdi::Dc &dc, const GraphData &data, GraphPass &pass) {
  const size_t n = data.targets.size();
  std::vector<int32_t> ids(n), sizes(n);
  std::vector<uint32_t> refresh(n), colours(n);
  std::vector<int> rates(n), marks(n);
  std::vector<uint8_t> stored(n);
  std::vector<double> offsets(n), factors(n);
  std::vector<SeriesSamples> series(n);
  for (size_t i = 0; i < n; ++i) {
    const GraphTarget &t = data.targets[i];
    ids[i] = static_cast<int32_t>(i);
    sizes[i] = static_cast<int32_t>(t.samples.size());
    refresh[i] = t.refresh;
    colours[i] = t.colour;
    rates[i] = t.rate;
    marks[i] = t.fill;
    stored[i] = t.storedRate;
    offsets[i] = t.offset;
    factors[i] = t.factor;
    series[i] = {&t.stamps, &t.samples};
  }
  ScopedSeries scope(series);
  const GraphRecord &r = data.record;
  // A time step of 0 (no target, or an alarm step scaled below 1) would
  // divide the samples' ages by zero: the smallest step stands in.
  const uint32_t timeStep = pass.timeStep == 0 ? 1 : pass.timeStep;
  Draw::DrawBarMeterV2(dc, static_cast<int>(n), ids.data(), ids.data(), refresh.data(), sizes.data(), colours.data(),
                       rates.data(), stored.data(), marks.data(), offsets.data(), factors.data(), timeStep,
                       r.fullScale, pass.rect, pass.xScale, r.yScale, pass.yMax, pass.yMin, pass.autoMax,
                       pass.autoMin, pass.maxHolder, pass.minHolder, pass.textColour, r.background, r.frame, pass.mode,
                       pass.style, pass.secondsBack, pass.title.c_str());
}

void drawGraph(gdi::Dc &dc, const GraphData &data, GraphPass &pass, gdi::Rect fill) {
  const SampleValueStruct maxBefore = pass.maxHolder, minBefore = pass.minHolder;
  drawGraphOnce(dc, data, pass);
  if (!pass.autoMax) pass.maxHolder = maxBefore;
  if (!pass.autoMin) pass.minHolder = minBefore;
  if (pass.autoMax || pass.autoMin) {
    dc.FillRect(fill, data.record.background);
    drawGraphOnce(dc, data, pass);
  }
}

namespace {

// Applies a page's scale choice ("Auto", "Manual" with a value, "Default").
// False when the type or the value cannot be used.
bool scaleChoice(const Variant &type, const Variant &value, SampleValueStruct &limit, bool &automatic,
                 SampleValueStruct &holder) {
  if (type.isEmpty() || type.type() == VarType::Null) return true;
  auto text = asText(type);
  if (!text) return false;
  if (strcasecmp(text->c_str(), "Auto") == 0) {
    automatic = true;
  } else if (strcasecmp(text->c_str(), "Manual") == 0) {
    auto v = asDouble(value);
    if (!v || !std::isfinite(*v)) return false;
    automatic = false;
    limit = doubleSample(*v);
    holder = limit;
  } else if (strcasecmp(text->c_str(), "Default") != 0) {
    return false;
  }
  return true;
}

}  // namespace

// ------------------------------------------------------------------ files

std::string Link::imagePath(Variant &filename, const std::string &given) {
  if (imageFolder_.empty()) return {};
  if (given.empty()) {
    const int32_t n = imageCounter().fetch_add(1);
    char name[64];
    std::snprintf(name, sizeof name, "wp%i-%i.png", sessionId_, n);
    filename = str(name);
    return imageFolder_ + "/" + name;
  }
  if (!bareName(given)) return {};
  return imageFolder_ + "/" + given;
}

int32_t Link::deleteSessionImages() {
  if (imageFolder_.empty() || sessionId_ == 0) return 0;
  int32_t count = 0;
  forEachFile(imageFolder_, "wp" + std::to_string(sessionId_) + "-*.png", [&](const std::string &name) {
    ::unlink((imageFolder_ + "/" + name).c_str());
    ++count;
  });
  return count;
}

HResult Link::CleanImageCache(std::span<Variant>, Variant &ret) {
  int32_t count = deleteSessionImages();
  if (!imageFolder_.empty()) {
    const time_t now = ::time(nullptr);
    forEachFile(imageFolder_, "wp*-*.png", [&](const std::string &name) {
      const std::string path = imageFolder_ + "/" + name;
      struct stat st{};
      if (::stat(path.c_str(), &st) != 0) return;
      // Linux keeps no creation time; the last change stands in for it.
      if (st.st_mtime + kOldImageSeconds < now) {
        ::unlink(path.c_str());
        ++count;
      }
    });
  }
  ret = i4(count);
  return com::kSOk;
}

HResult Link::SetTmpImagePath(std::span<Variant> a, Variant &ret) {
  auto folder = asText(a[0]);
  auto session = asInt(a[1]);
  if (!folder || !session) return com::kDispETypeMismatch;
  // The folder must lie in the image root: pages name folders, and
  // CleanImageCache deletes pictures there. A relative name is a folder of
  // the root. The root and a missing folder in it are made.
  const std::optional<std::string> root = normalPath(imageRoot_);
  std::optional<std::string> path;
  if (!folder->empty() && root) path = normalPath(folder->front() == '/' ? *folder : *root + "/" + *folder);
  const bool inRoot = path && root && under(*path, *root);
  std::string why;
  if (inRoot && path->size() < 260 && openImageFolder(*root, *path, why)) {
    imageFolder_ = *path;
    sessionId_ = *session;
    ret = i4(0);
  } else {
    // 2: the folder (or the root) could not be made or is refused; 1: it is
    // not in the image root.
    if (!why.empty())
      std::fprintf(stderr, "Keltrane web image: the image folder %s is refused: %s.\n", path->c_str(), why.c_str());
    ret = i4(inRoot && path->size() < 260 ? 2 : 1);
  }
  return com::kSOk;
}

// ------------------------------------------------------------------ DrawGraph

HResult Link::DrawGraph(std::span<Variant> a, Variant &ret) {
  for (size_t i = 12; i <= 17; ++i) a[i] = Variant();
  auto id = asInt(a[0]), type = asInt(a[1]), style = asInt(a[2]), xSize = asInt(a[3]), ySize = asInt(a[4]);
  auto back = asInt(a[9]);
  auto filename = inOutText(a[11]);
  auto xScale = asDouble(a[10]);
  if (!id || !type || !style || !xSize || !ySize || !back || !filename || !xScale) return com::kDispETypeMismatch;
  if (!sideOk(*xSize) || !sideOk(*ySize)) return com::kEInvalidArg;
  ret = i4(0);
  a[17] = i4(0);
  a[13] = i4(0);
  std::vector<uint8_t> reply;
  if (transact(RequestBytes(1).i32(*id).i32(*type).pad(10), reply) != LinkResult::Ok) {
    a[12] = str("");
    return ret = i4(1), com::kSOk;
  }
  if (reply.size() == 1) {
    a[12] = str("Graph Not Found");
    return ret = i4(3), com::kSOk;
  }
  const GraphData data = parseGraphData(reply);
  if (!data.hasRecord) return ret = i4(2), com::kSOk;
  std::vector<Variant> ids, names, colours;
  for (const GraphTarget &t : data.targets) {
    ids.push_back(i4(t.id));
    names.push_back(str(t.name));
    colours.push_back(i4(static_cast<int32_t>(t.colour)));
  }
  a[17] = i4(ids.size());
  a[14] = list(std::move(ids));
  a[15] = list(std::move(names));
  a[16] = list(std::move(colours));

  const GraphRecord &r = data.record;
  GraphPass pass;
  pass.yMax = r.yMax;
  pass.yMin = r.yMin;
  pass.autoMax = r.autoMax != 0;
  pass.autoMin = r.autoMin != 0;
  pass.maxHolder = pass.minHolder = intZero();
  if (!scaleChoice(a[5], a[6], pass.yMax, pass.autoMax, pass.maxHolder) ||
      !scaleChoice(a[7], a[8], pass.yMin, pass.autoMin, pass.minHolder))
    return com::kDispETypeMismatch;
  // Mode -1 asks for the graph's own mode, which the record names.
  const int32_t mode = *type == -1 ? r.mode : *type;
  pass.title = mode == 255 ? (data.targets.empty() ? std::string() : data.targets.front().name) : data.title;
  pass.timeStep = r.timeStep;
  pass.xScale = r.xScale;
  if (*xScale != 0.0) {
    if (mode == 255) {
      pass.timeStep = static_cast<uint32_t>(static_cast<double>(r.timeStep) * *xScale);
      pass.xScale = 1.0f;
    } else {
      pass.xScale = static_cast<float>(*xScale);
    }
  }
  if (pass.xScale == 0.0f || !std::isfinite(pass.xScale)) pass.xScale = 1.0f;
  pass.textColour = r.text;
  pass.mode = static_cast<uint8_t>(mode);
  pass.style = static_cast<uint8_t>(*style);
  pass.secondsBack = static_cast<uint32_t>(*back);
  pass.rect = {0, 0, *xSize, *ySize};

  gdi::MemoryDc dc(*xSize, *ySize);
  if (!dc.valid()) return ret = i4(4), com::kSOk;
  dc.FillRect(pass.rect, r.background);
  drawGraph(dc, data, pass, pass.rect);

  const std::string path = imagePath(a[11], *filename);
  if (path.empty() || !dc.bitmap().writePng(path)) ret = i4(4);
  a[12] = str(mode == 255 ? std::string() : data.title);
  a[13] = i4(static_cast<int32_t>(r.background));
  return com::kSOk;
}

// ------------------------------------------------------------------ DrawWorkspace

namespace {

// Mixes a colour with white: each channel c + (255 - c) x 64 / 255, rounded.
gdi::COLORREF lighter(gdi::COLORREF c) {
  auto mix = [](uint32_t v) {
    return static_cast<uint32_t>(v + static_cast<uint32_t>(std::lround((255.0 - v) * 64.0 / 255.0)));
  };
  return mix(c & 0xFF) | mix((c >> 8) & 0xFF) << 8 | mix((c >> 16) & 0xFF) << 16;
}

struct MapEntry {
  int32_t type = 16;
  gdi::Rect rect;
  std::string title;
  int32_t id = 0;
};

}  // namespace

HResult Link::DrawWorkspace(std::span<Variant> a, Variant &ret) {
  for (size_t i = 6; i <= 20; ++i) a[i] = Variant();
  auto ws = asInt(a[0]), sizeX = asInt(a[1]), sizeY = asInt(a[2]), graphs = asInt(a[3]), includeText = asInt(a[4]);
  auto track = asInt(a[21]), trackRec = asInt(a[22]);
  auto filename = inOutText(a[5]);
  if (!ws || !sizeX || !sizeY || !graphs || !includeText || !track || !trackRec || !filename)
    return com::kDispETypeMismatch;
  if (*sizeX < 0 || *sizeX > kMaxImageSide || *sizeY < 0 || *sizeY > kMaxImageSide) return com::kEInvalidArg;
  const auto hideOther = asInt(a[23]);
  const bool hide = hideOther && *hideOther != 0;
  ret = i4(0);
  for (size_t i : {10, 11, 12, 13, 14, 15, 16, 17, 18, 20}) a[i] = i4(0);
  auto emptyMap = [&] {
    for (size_t i = 6; i <= 9; ++i) a[i] = list({});
  };
  std::vector<uint8_t> reply;
  const LinkResult sent = transact(RequestBytes(8).i32(*ws).pad(6), reply);
  if (sent != LinkResult::Ok) return ret = i4(static_cast<int32_t>(sent)), emptyMap(), com::kSOk;
  if (reply.size() < 6) return ret = i4(2), emptyMap(), com::kSOk;
  ReplyReader in(reply);
  const int32_t elementCount = in.i32();
  a[20] = i4(in.byte());
  a[17] = i4(in.byte());
  a[18] = i4(in.byte());
  const int32_t wsWidth = in.i32(), wsHeight = in.i32();
  const uint32_t background = static_cast<uint32_t>(in.i32());
  const uint32_t graphTitleColour = static_cast<uint32_t>(in.i32());
  const uint8_t graphTitleSize = in.byte();
  in.skip(3);
  const uint32_t deviceColour = static_cast<uint32_t>(in.i32());
  const uint8_t deviceSize = in.byte();
  in.skip(3);
  in.skip(4);
  const uint8_t textSize = in.byte();
  in.skip(3);
  const std::string graphFont = in.text(), deviceFont = in.text(), textFont = in.text(), picture = in.text();
  const uint8_t stretch = in.byte();
  if (!in.ok()) return ret = i4(2), emptyMap(), com::kSOk;

  // The image size: the page's, or the workspace's own.
  int32_t width = *sizeX != 0 ? *sizeX : wsWidth;
  int32_t height = *sizeY;
  if (wsWidth <= 0) return ret = i4(2), emptyMap(), com::kSOk;
  if (height == 0) height = static_cast<int32_t>(static_cast<int64_t>(width) * wsHeight / wsWidth);
  if (!sideOk(width) || !sideOk(height)) return ret = i4(2), emptyMap(), com::kSOk;
  const float zoom = static_cast<float>(width) / static_cast<float>(wsWidth);

  gdi::MemoryDc dc(width, height);
  if (!dc.valid()) return ret = i4(4), emptyMap(), com::kSOk;
  const gdi::Rect whole{0, 0, width, height};
  dc.FillRect(whole, background);

  canvas::RenderState state;
  canvas::WorkspaceDrawContext wsc;
  wsc.Dc = &dc;
  wsc.Zoom = zoom;
  wsc.Workspace = *ws;
  wsc.BackgroundPicture = picture;
  wsc.BackgroundStretch = stretch;
  wsc.Extent = {0, 0, wsWidth, wsHeight};
  wsc.Repaint = whole;
  wsc.BackgroundColor = background;
  wsc.DeviceFont = deviceFont;
  wsc.DeviceFontSize = deviceSize;
  wsc.DeviceFontColor = deviceColour;
  wsc.TextFont = textFont;
  wsc.TextFontSize = textSize;
  wsc.State = &state;
  if (!picture.empty()) canvas::DrawWorkspaceBackground(wsc, nullptr, nullptr);

  canvas::ElementDrawContext ec = canvas::MakeElementContext(wsc);
  // The tracked element's trail: the map block's calibration, then the
  // levels' history records.
  if (*track >= 0) {
    const uint8_t levels = static_cast<uint8_t>(*trackRec);
    std::vector<uint8_t> trail;
    if (transact(RequestBytes(16).i32(*ws).i32(*track).byte(levels), trail) == LinkResult::Ok && trail.size() >= 72) {
      ReplyReader map(trail, 48);
      canvas::MapTransform transform;
      transform.OffsetX = map.i32();
      transform.OffsetY = map.i32();
      transform.ScaleX = map.f64();
      transform.ScaleY = map.f64();
      const canvas::RenderModel noModel;
      canvas::DrawTrackerTrails(ec, noModel, -1, *track, transform, levels, trail.data() + 72, trail.size() - 72);
    }
  }
  // Device pictures: the "*.bmp" files of the picture folder's "Bitmaps".
  std::vector<gdi::Bitmap> bitmaps;
  std::vector<std::string> bitmapNames;
  if (!picturePath_.empty()) {
    const std::string folder = picturePath_ + (picturePath_.back() == '/' ? "" : "/") + "Bitmaps";
    forEachFile(folder, "*.bmp", [&](const std::string &name) {
      gdi::Bitmap b = gdi::Bitmap::load(folder + "/" + name);
      if (!b.valid()) return;
      bitmaps.push_back(std::move(b));
      bitmapNames.push_back(name.substr(0, name.size() - 4));
    });
  }
  canvas::DevicePictureList pictures;
  for (size_t i = 0; i < bitmaps.size(); ++i) pictures.push_back({bitmapNames[i], &bitmaps[i]});
  int32_t hosts[2] = {0, 0}, checks[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < elementCount && !in.atEnd(); ++i) {
    const size_t start = in.at();
    config::ElementSlot e;
    e.Type = in.byte();
    e.SubType = in.byte();
    in.skip(2);
    e.Rect.Left = in.i32();
    e.Rect.Top = in.i32();
    e.Rect.Right = in.i32();
    e.Rect.Bottom = in.i32();
    e.Color = static_cast<uint32_t>(in.i32());
    e.FillColor = static_cast<uint32_t>(in.i32());
    in.seek(start + 28);
    ec.Element = &e;
    if (e.Type == config::kElementLine) {
      canvas::DrawLineElement(ec);
    } else if (e.Type == config::kElementCloud) {
      canvas::DrawCloudElement(ec);
    } else if (e.Type == config::kElementText) {
      const std::string text = in.text();
      canvas::DrawTextElement(ec, text, textSize, textFont, nullptr, nullptr);
    } else if (e.Type == config::kElementDevice) {
      const std::string label = in.text();
      const uint8_t status = in.byte();
      int32_t elementId = -1;
      canvas::DeviceCounts counts;
      if (status == 1) {
        elementId = in.i32();
        counts.All = in.i32();
        counts.Critical = in.i32();
        counts.Warning = in.i32();
        counts.Unknown = in.i32();
        checks[0] += counts.All;
        checks[1] += counts.All - counts.Critical - counts.Warning - counts.Unknown;
        checks[2] += counts.Warning;
        checks[3] += counts.Critical;
        if (counts.Warning > 0) ++hosts[0];
        if (counts.Critical > 0) ++hosts[1];
      }
      const std::string pictureName = in.text();
      if (!(*track >= 0 && hide && elementId != *track))
        canvas::DrawDeviceElement(ec, label, status == 1 ? &counts : nullptr, deviceFont, deviceSize, deviceColour,
                                  pictureName, &pictures);
    }
    if (!in.ok()) break;
  }
  a[11] = i4(hosts[0]);
  a[12] = i4(hosts[1]);
  a[13] = i4(checks[0]);
  a[14] = i4(checks[1]);
  a[15] = i4(checks[2]);
  a[16] = i4(checks[3]);

  // Front-end actions: lines drawn, the alarm sound named.
  for (uint8_t kind = in.byte(); in.ok() && kind != 255; kind = in.byte()) {
    if (kind == 0) {
      const size_t head = in.at();
      const int32_t points = in.i32();
      config::LinesAction line;
      line.WarningColor = static_cast<uint32_t>(in.i32());
      line.CriticalColor = static_cast<uint32_t>(in.i32());
      line.UnknownColor = static_cast<uint32_t>(in.i32());
      line.OkColor = static_cast<uint32_t>(in.i32());
      in.seek(head + 24);
      for (int32_t p = 0; p < points && in.has(8); ++p) {
        config::PickedPoint point;
        point.X = in.i32();
        point.Y = in.i32();
        line.Points.push_back(point);
      }
      const uint8_t level = in.byte();
      if (in.ok()) canvas::DrawActionPolyline(ec, line, level);
    } else if (kind == 2) {
      a[19] = str(in.text());
    }
  }

  std::vector<MapEntry> map;
  if (*graphs != 0) {
    std::vector<uint8_t> list3;
    if (transact(RequestBytes(3).i32(*ws).pad(6), list3) == LinkResult::Ok && list3.size() >= 4) {
      ReplyReader graphsIn(list3);
      const int32_t count = graphsIn.i32();
      for (int32_t g = 0; g < count && !graphsIn.atEnd(); ++g) {
        const int32_t graphId = graphsIn.i32();
        const int32_t left = graphsIn.i32(), right = graphsIn.i32(), top = graphsIn.i32(), bottom = graphsIn.i32();
        const uint8_t showTitle = graphsIn.byte();
        graphsIn.skip(3);
        const std::string name = graphsIn.text();
        if (!graphsIn.ok()) break;
        std::vector<uint8_t> one;
        if (transact(RequestBytes(1).i32(graphId).i32(-1).pad(10), one) != LinkResult::Ok) continue;
        const GraphData data = parseGraphData(one);
        if (!data.hasRecord) continue;
        gdi::Rect rect{static_cast<int>(left * zoom), static_cast<int>(top * zoom), static_cast<int>(right * zoom),
                       static_cast<int>(bottom * zoom)};
        MapEntry entry;
        entry.rect = rect;
        entry.id = graphId;
        entry.title = data.title;
        for (const GraphTarget &t : data.targets) entry.title += " " + t.name;
        map.push_back(entry);

        const GraphRecord &r = data.record;
        dc.FillRect(rect, r.background);
        dc.FrameRect(rect, 0);
        rect = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
        const gdi::Rect outer = rect;
        const gdi::COLORREF frame = r.frame, light = lighter(r.frame);
        if (showTitle != 0 && rect.bottom - rect.top >= 40) {
          dc.FillRect(rect, frame);
          gdi::Font font;
          font.face = graphFont;
          font.height = -std::max(9, static_cast<int>(graphTitleSize * zoom));
          font.weight = 400;
          const gdi::Font old = dc.SelectFont(font);
          const int th = dc.GetTextExtent(name).cy;
          rect = {rect.left + 1, rect.top + th + 2, rect.right - 1, rect.bottom - 1};
          dc.SaveDC();
          dc.IntersectClipRect({outer.left, outer.top + 1, outer.right, outer.top + 1 + th});
          dc.SetTextColor(graphTitleColour);
          dc.SetBkColor(frame);
          dc.SetBkMode(gdi::BkMode::Opaque);
          dc.TextOut(outer.left + 3, outer.top + 1, name);
          dc.RestoreDC(-1);
          dc.SelectFont(old);
          dc.FillRect({outer.left, outer.top + 1 + th, outer.right, outer.top + 2 + th}, light);
        } else {
          dc.FrameRect(rect, frame);
          rect = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
        }
        dc.FillRect({outer.left, outer.top, outer.right, outer.top + 1}, light);
        dc.FillRect({outer.left, outer.bottom - 1, outer.right, outer.bottom}, light);
        dc.FillRect({outer.left, outer.top, outer.left + 1, outer.bottom}, light);
        dc.FillRect({outer.right - 1, outer.top, outer.right, outer.bottom}, light);
        dc.FrameRect(rect, 0);
        rect = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
        if (rect.right <= rect.left || rect.bottom <= rect.top) continue;

        GraphPass pass;
        pass.rect = rect;
        pass.timeStep = r.timeStep;
        pass.xScale = r.xScale == 0.0f ? 1.0f : r.xScale;
        pass.yMax = r.yMax;
        pass.yMin = r.yMin;
        pass.autoMax = r.autoMax != 0;
        pass.autoMin = r.autoMin != 0;
        pass.maxHolder = pass.minHolder = intZero();
        pass.textColour = graphTitleColour;
        pass.mode = static_cast<uint8_t>(r.mode);
        pass.style = r.style;
        pass.title = data.title;
        dc.FillRect(rect, r.background);
        drawGraphOnce(dc, data, pass);
        dc.FillRect(rect, r.background);
        drawGraphOnce(dc, data, pass);
      }
    }
  }

  // No image folder, a name that is not bare, or a failed write: no picture,
  // RetVal 4 as DrawGraph answers. The image map is returned all the same.
  const std::string path = imagePath(a[5], *filename);
  if (path.empty() || !dc.bitmap().writePng(path)) ret = i4(4);

  std::vector<Variant> types, coords, titles, ids;
  for (const MapEntry &m : map) {
    types.push_back(i4(m.type));
    char c[64];
    std::snprintf(c, sizeof c, "%i,%i,%i,%i", m.rect.left, m.rect.top, m.rect.right, m.rect.bottom);
    coords.push_back(str(c));
    titles.push_back(str(m.title));
    ids.push_back(i4(m.id));
  }
  a[10] = i4(map.size());
  a[6] = list(std::move(types));
  a[7] = list(std::move(coords));
  a[8] = list(std::move(titles));
  a[9] = list(std::move(ids));
  return com::kSOk;
}

}  // namespace webimage
