// The five-band printout drawn into a device context: a title line, a row
// with one column per target (name and colour swatch) in a black frame, and
// the graph in each of the five data modes one below the other, on white.
// Qt-free; the windows put the DC's picture on the printer's page.
//
// Any thread, one DC per thread (the drawing reads the graph data source).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/panes/graphs/band_math.h"
#include "console/render/graph_plot.h"
#include "platform/gdi.h"

namespace graphs {

struct PrintoutLegendEntry {
  std::string Name;
  uint32_t Color = 0;
};

struct PrintoutInput {
  std::string GraphName;
  std::string Time, Date;  // the local time ("%X") and date ("%x") printed
  std::vector<PrintoutLegendEntry> Legend;  // one per target of the plot
  canvas::PlotTargets Targets;              // the plot's targets
  // Each band's style as on screen (scales, range, mode) and its drawn range.
  canvas::PlotStyle Styles[kBandCount];
  SampleValueStruct DrawnMax[kBandCount] = {}, DrawnMin[kBandCount] = {};
};

// Where the printout put its parts (for tests and callers that add to it).
struct PrintoutLayout {
  Rect Title;
  Rect LegendFrame;
  Rect Bands[kBandCount];
  float XScales[kBandCount] = {};
};

// Draws the printout into `page` of `dc`.
PrintoutLayout DrawFiveBandPrintout(platform::gdi::Dc &dc, const Rect &page, const PrintoutInput &input);

}  // namespace graphs
