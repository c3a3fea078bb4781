#include "console/panes/graphs/band_print.h"

#include <algorithm>

namespace graphs {

namespace gdi = platform::gdi;

PrintoutLayout DrawFiveBandPrintout(gdi::Dc &dc, const Rect &page, const PrintoutInput &in) {
  PrintoutLayout out;
  const Rect inner{page.left + kPrintMargin, page.top, page.right - kPrintMargin, page.bottom};
  dc.FillRect(page, 0xFFFFFF);
  dc.SetBkMode(gdi::BkMode::Transparent);
  dc.SetTextColor(0);

  // Title, centred across the page at its top ("Tahoma" 24 points).
  gdi::Font big{"Tahoma", -32, 400};
  gdi::Font small{"Tahoma", -24, 400};
  const gdi::Font oldFont = dc.SelectFont(big);
  const std::string title = PrintTitle(in.GraphName, in.Time, in.Date);
  gdi::Size titleSize = dc.GetTextExtent(title);
  // A title wider than the page takes a smaller font rather than losing its
  // ends.
  while (titleSize.cx > inner.width() && big.height < -12) {
    big.height += 2;
    dc.SelectFont(big);
    titleSize = dc.GetTextExtent(title);
  }
  out.Title = {inner.left, inner.top, inner.right, inner.top + titleSize.cy};
  Rect titleRect = out.Title;
  if (titleSize.cx > inner.width())  // still too wide: cut with an ellipsis
    dc.DrawText(title, titleRect, gdi::DT_LEFT | gdi::DT_SINGLELINE | gdi::DT_END_ELLIPSIS);
  else
    dc.DrawText(title, titleRect, gdi::DT_CENTER | gdi::DT_SINGLELINE | gdi::DT_NOCLIP);

  // The legend row, 15 pixels below the title: one column per target.
  dc.SelectFont(small);
  const int rowHeight = dc.GetTextExtent("Ag").cy;
  const int rowTop = out.Title.bottom + 15;
  const int count = int(in.Legend.size());
  const int columnWidth = count > 0 ? inner.width() / count : 0;
  auto measure = [&dc](const std::string &text) { return dc.GetTextExtent(text).cx; };
  for (int i = 0; i < count; ++i) {
    const PrintoutLegendEntry &entry = in.Legend[size_t(i)];
    const std::string name = ShortenLegendName(entry.Name, columnWidth, measure);
    const int textWidth = measure(name);
    const int boxWidth = textWidth + 50;
    const int columnLeft = inner.left + i * columnWidth;
    const int left = columnLeft + (columnWidth - boxWidth) / 2;
    Rect text{left, rowTop, left + boxWidth, rowTop + rowHeight};
    dc.DrawText(name, text, gdi::DT_RIGHT | gdi::DT_SINGLELINE | gdi::DT_NOCLIP);
    const Rect swatch{left, rowTop, left + 32, rowTop + rowHeight};
    dc.FillRect(swatch, 0xFFFFFF);
    dc.FillRect({swatch.left + 1, swatch.top + 1, swatch.right - 1, swatch.bottom - 1}, entry.Color);
    dc.FrameRect(swatch, 0);
  }
  out.LegendFrame = {inner.left, rowTop - 5, inner.right, rowTop + rowHeight + 5};
  dc.FrameRect(out.LegendFrame, 0);
  dc.SelectFont(oldFont);

  // The five bands, 25 pixels below the frame, drawn on white with black
  // scales and framed in black.
  const int bandsTop = out.LegendFrame.bottom + 25;
  for (int i = 0; i < kBandCount; ++i) {
    const Rect band = PrintBandRect(page, bandsTop, i);
    out.Bands[i] = band;
    canvas::PlotStyle style = in.Styles[i];
    style.XScale = PrintXScale(i, inner.width(), in.Targets.HistorySizes);
    out.XScales[i] = style.XScale;
    style.TextColor = 0;  // drawing flag 0
    style.BackColor = 0xFFFFFF;
    style.WinBackColor = 0;
    style.Mode = uint8_t(i);
    style.ScaleStyle = kStyleFullGrid;
    style.EndOffset = 0;
    style.Title = nullptr;
    SampleValueStruct max = in.DrawnMax[i], min = in.DrawnMin[i];
    canvas::DrawPlotOnce(dc, in.Targets, style, band, max, min);
    dc.FillRect(band, 0xFFFFFF);
    canvas::DrawPlotOnce(dc, in.Targets, style, band, max, min);
    dc.FrameRect(band, 0);
  }
  return out;
}

}  // namespace graphs
