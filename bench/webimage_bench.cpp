// DrawGraph of the web image object, from the page's call to the PNG file:
// the request over the web pipe (answered by a server that sends a stored
// graph data reply of two targets with 360 half-hour samples each), the
// reply's unpacking, the two drawing passes of an automatic scale and the PNG
// writing; beside the raw cost of the same picture: the same two passes of
// the graph drawing into a memory DC from the same samples and the PNG
// written directly. Prints both times and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/timing_reporter.h"
#include "core/draw.h"
#include "platform/gdi.h"
#include "platform/registry.h"
#include "service/web_pipe_server.h"
#include "webimage/graph_source.h"
#include "webimage/link.h"

namespace {

namespace com = platform::com;
namespace gdi = platform::gdi;

constexpr int kSamples = 360;
constexpr int kWidth = 480, kHeight = 240;

struct Root {
  Root() {
    char tmpl[] = "/tmp/ktwiXXXXXX";
    path = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", path.c_str(), 1);
  }
  ~Root() { (void)std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

struct Series {
  std::vector<uint32_t> stamps;
  std::vector<SampleValueStruct> samples;
};

// Two targets' half-hour samples, newest first.
std::vector<Series> makeSeries() {
  std::vector<Series> all(2);
  const uint32_t now = static_cast<uint32_t>(::time(nullptr));
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < kSamples; ++i) {
      double v = 50.0 + 40.0 * ((i * (t + 3)) % 17) / 17.0;
      SampleValueStruct s{};
      std::memcpy(s.Value, &v, 8);
      s.SetKind(kSampleKindDouble);
      all[t].stamps.push_back(now - 1800u * static_cast<uint32_t>(i));
      all[t].samples.push_back(s);
    }
  return all;
}

void put32(std::vector<uint8_t> &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putDouble(std::vector<uint8_t> &b, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  put32(b, static_cast<uint32_t>(u));
  put32(b, static_cast<uint32_t>(u >> 32));
}
void putSample(std::vector<uint8_t> &b, const SampleValueStruct &s) {
  const uint8_t *p = reinterpret_cast<const uint8_t *>(&s);
  b.insert(b.end(), p, p + 16);
}

// The graph data reply: both targets, the graph record (mode 2, scales,
// automatic maximum) and the title.
std::vector<uint8_t> graphReply(const std::vector<Series> &series) {
  std::vector<uint8_t> b;
  const uint32_t colours[] = {0x0000FF, 0xFF0000};
  for (int t = 0; t < 2; ++t) {
    b.push_back(1);
    b.insert(b.end(), 3, 0);
    put32(b, static_cast<uint32_t>(t));
    b.insert(b.end(), 8, 0);  // flags and padding
    putDouble(b, 1.0);
    putDouble(b, 0.0);
    put32(b, colours[t]);
    put32(b, 300);
    put32(b, kSamples);
    b.insert(b.end(), 4, 0);
    for (int i = 0; i < kSamples; ++i) {
      put32(b, series[t].stamps[i]);
      b.insert(b.end(), 4, 0);
      putSample(b, series[t].samples[i]);
    }
    const char *name = t == 0 ? "Processor" : "Memory";
    b.insert(b.end(), name, name + std::strlen(name) + 1);
  }
  SampleValueStruct zero{};
  zero.SetInt32(0);
  b.push_back(2);
  b.insert(b.end(), 3, 0);
  put32(b, 300);
  putSample(b, zero);
  putSample(b, zero);
  putSample(b, zero);
  b.push_back(1);  // automatic maximum
  b.push_back(0);
  b.insert(b.end(), 2, 0);
  float one = 1.0f;
  uint32_t u;
  std::memcpy(&u, &one, 4);
  put32(b, u);
  put32(b, u);
  put32(b, 2);
  b.push_back(2);
  b.insert(b.end(), 3, 0);
  put32(b, 0xFFFFFF);
  put32(b, 0x808080);
  put32(b, 0);
  const char *title = "Load";
  b.insert(b.end(), title, title + 5);
  return b;
}

struct Fixture {
  Fixture()
      : series(makeSeries()), reply(graphReply(series)),
        server([this](const uint8_t *, size_t, ktservice::WebReply &r) {
          for (uint8_t v : reply) r.Byte(v);
        }, [](int, const std::string &) {}) {
    server.Start(root.path + "/web");
    images = root.path + "/images";
    (void)std::system(("mkdir -p '" + images + "'").c_str());
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::Machine, webimage::kWebInterfaceKey, key);
    key.writeString("PipePath", root.path + "/web");
    key.writeString("ImageRoot", root.path);
  }
  Root root;
  std::vector<Series> series;
  std::vector<uint8_t> reply;
  ktservice::WebPipeServer server;
  std::string images;
};

Fixture &fixture() {
  static Fixture *f = new Fixture;
  return *f;
}

void DrawGraphThroughTheLink(benchmark::State &st) {
  Fixture &f = fixture();  // the settings first: the link reads them when made
  auto link = webimage::createLink();
  std::vector<com::Variant> set{com::Variant::fromString(f.images), com::Variant::fromInt(com::VarType::I4, 0)};
  com::Variant ret;
  link->invokeByName("SetTmpImagePath", com::InvokeKind::Method, set, &ret);
  for (auto _ : st) {
    std::vector<com::Variant> a{com::Variant::fromInt(com::VarType::I4, 0), com::Variant::fromInt(com::VarType::I4, 2),
                                com::Variant::fromInt(com::VarType::I4, 2),
                                com::Variant::fromInt(com::VarType::I4, kWidth),
                                com::Variant::fromInt(com::VarType::I4, kHeight), com::Variant(), com::Variant(),
                                com::Variant(), com::Variant(), com::Variant::fromInt(com::VarType::I4, 0),
                                com::Variant::fromInt(com::VarType::I4, 0), com::Variant::fromString("link.png")};
    a.resize(18);
    link->invokeByName("DrawGraph", com::InvokeKind::Method, a, &ret);
    if (ret.intValue() != 0) {
      st.SkipWithError("DrawGraph failed");
      break;
    }
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(DrawGraphThroughTheLink)->Unit(benchmark::kMillisecond);

// The same picture drawn directly: two passes into a memory DC, then the PNG.
void DrawGraphDirect(benchmark::State &st) {
  const auto &series = fixture().series;
  std::vector<webimage::SeriesSamples> samples;
  for (const Series &s : series) samples.push_back({&s.stamps, &s.samples});
  const int32_t ids[] = {0, 1}, sizes[] = {kSamples, kSamples};
  const uint32_t refresh[] = {300, 300}, colours[] = {0x0000FF, 0xFF0000};
  const int rates[] = {0, 0}, marks[] = {0, 0};
  const uint8_t stored[] = {0, 0};
  const double offsets[] = {0, 0}, factors[] = {1, 1};
  SampleValueStruct zero{};
  zero.SetInt32(0);
  const std::string path = fixture().images + "/direct.png";
  for (auto _ : st) {
    webimage::ScopedSeries scope(samples);
    gdi::MemoryDc dc(kWidth, kHeight);
    const gdi::Rect rect{0, 0, kWidth, kHeight};
    SampleValueStruct maxHolder = zero, minHolder = zero;
    for (int pass = 0; pass < 2; ++pass) {
      dc.FillRect(rect, 0xFFFFFF);
      Draw::DrawBarMeterV2(dc, 2, ids, ids, refresh, sizes, colours, rates, stored, marks, offsets, factors, 300, zero,
                           rect, 1.0f, 1.0f, zero, zero, true, false, maxHolder, minHolder, 0, 0xFFFFFF, 0x808080, 2,
                           2, 0, "Load");
      minHolder = zero;
    }
    if (!dc.bitmap().writePng(path)) {
      st.SkipWithError("PNG not written");
      break;
    }
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(DrawGraphDirect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  auto times = ktbench::RunBenchmarks(argc, argv);
  const double link = times["DrawGraphThroughTheLink"], direct = times["DrawGraphDirect"];
  if (link > 0 && direct > 0)
    std::printf("DrawGraph request to PNG file: %.2f ms; the same picture drawn and written directly %.2f ms; "
                "ratio %.2f\n",
                link, direct, link / direct);
  return 0;
}
