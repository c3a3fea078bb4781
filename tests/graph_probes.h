// What the cross-process tests read off the console's graph windows: a data
// source that counts what the plots ask of the library's readers, whether a
// graph's plot mapped its targets' rings, and the pixels of a target's
// colour in it.
#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>
#include <map>
#include <utility>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "core/graph_data_source.h"

namespace kttest {

// The library's own readers, counting the ring reads by slot and the
// summary files opened by target and level.
class RecordingSource : public GraphDataSource {
 public:
  int PullValueV2(SampleValueStruct &out, uint32_t &tick, int32_t seqId, int32_t stepsBack) override {
    ++ringReads[seqId];
    return defaultGraphDataSource().PullValueV2(out, tick, seqId, stepsBack);
  }
  SummaryFileHandle RRDOpen(int32_t targetId, uint8_t level, SampleValueStruct &sample, int32_t &head) override {
    ++opens[{targetId, level}];
    return defaultGraphDataSource().RRDOpen(targetId, level, sample, head);
  }
  int RRDPullValue(SummaryFileHandle file, uint8_t level, SampleValueStruct &out, uint32_t &time, int32_t seqId,
                   int32_t stepsBack, int32_t head) override {
    return defaultGraphDataSource().RRDPullValue(file, level, out, time, seqId, stepsBack, head);
  }
  bool RRDClose(SummaryFileHandle file) override { return defaultGraphDataSource().RRDClose(file); }
  std::map<int32_t, int> ringReads;
  std::map<std::pair<int32_t, uint8_t>, int> opens;
  int opened(int32_t targetId, uint8_t level) { return opens[std::make_pair(targetId, level)]; }
};

// A COLORREF (0x00BBGGRR) as a QColor.
inline QColor ColorOf(uint32_t colorref) {
  return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

// Every target of graph `g`'s plot has its ring mapped.
inline bool Mapped(CWorkspace &canvas, int32_t g) {
  CGraphWindow *w = canvas.GraphWindow(g);
  if (w == nullptr || w->Plot() == nullptr || w->Plot()->Targets().Count() == 0) return false;
  for (int32_t seq : w->Plot()->Targets().SeqIds)
    if (seq == -1) return false;
  return true;
}

// The pixels of the target's colour in the plot of graph `g` (-1 when the
// graph has no plot).
inline int CurvePixels(CWorkspace &canvas, int32_t g, uint32_t colorref) {
  CGraphWindow *w = canvas.GraphWindow(g);
  if (w == nullptr || w->Plot() == nullptr) return -1;
  const QImage image = w->Plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QColor want = ColorOf(colorref);
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == want;
  return n;
}

}  // namespace kttest
