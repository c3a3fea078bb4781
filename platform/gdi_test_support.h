// What the drawing layer's pixel tests share: a white memory DC and the
// pixels of one colour.
#pragma once

#include <memory>
#include <set>
#include <utility>

#include "platform/gdi.h"

namespace platform::gdi::testing {

using PixelSet = std::set<std::pair<int, int>>;

inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kRed = RGB(255, 0, 0);
inline constexpr COLORREF kGreen = RGB(0, 255, 0);
inline constexpr COLORREF kBlue = RGB(0, 0, 255);

// A white memory DC for pixel tests.
inline std::unique_ptr<MemoryDc> whiteDc(int w = 20, int h = 20) {
  auto dc = std::make_unique<MemoryDc>(w, h);
  dc->FillRect({0, 0, w, h}, kWhite);
  return dc;
}

inline PixelSet pixelsOf(const MemoryDc &dc, COLORREF color) {
  PixelSet set;
  for (int y = 0; y < dc.extent().cy; ++y)
    for (int x = 0; x < dc.extent().cx; ++x)
      if (dc.GetPixel(x, y) == color) set.insert({x, y});
  return set;
}

// Every pixel that is not white.
inline PixelSet inked(const MemoryDc &dc) {
  PixelSet set;
  for (int y = 0; y < dc.extent().cy; ++y)
    for (int x = 0; x < dc.extent().cx; ++x)
      if (dc.GetPixel(x, y) != kWhite) set.insert({x, y});
  return set;
}

}  // namespace platform::gdi::testing
