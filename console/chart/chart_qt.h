// The chart control shown and printed through Qt: the owner's window shows
// the chart as a QImage drawn by a memory DC, and prints it through a
// QPrinter (a PDF file when that is the printer).
#pragma once

#include <QImage>
#include <QSize>
#include <string>

#include "console/chart/chart.h"

class QPrinter;

namespace chart {

// The chart drawn by CGraph::DrawGraph into a memory DC of `size` pixels,
// as an image the window paints. At a `scale` above 1 (the screen's device
// pixel ratio) the DC puts its pixels down at that scale and the image
// carries it as its device pixel ratio: the same chart, sharp. Null for an
// empty size.
QImage ChartImage(CGraph &chart, QSize size, int legendPosition = 1, double scale = 1.0);

// The screen drawing (DrawGraph) on one page of the printer: a memory DC at
// the printer's resolution (at most 300 dots an inch) covering the page's
// printable area, drawn onto the page. This is how the graph pane prints.
// False with the reason in *error when the page cannot be drawn.
bool PrintChartAsShown(CGraph &chart, QPrinter &printer, std::string *error = nullptr);

// CGraph::PrintGraph on one page of the printer: the print area is the
// printable area in twips (top 0, y upwards) less a quarter inch at the
// sides and top and an inch at the bottom for the axis labels; the twips are drawn on a
// memory DC at the printer's resolution (at most 300 dots an inch) and the
// picture is placed on the page. False with the reason in *error when the
// page cannot be drawn.
bool PrintChart(CGraph &chart, QPrinter &printer, std::string *error = nullptr);

}  // namespace chart
