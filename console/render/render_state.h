// What the renderers keep between calls: the background picture cache and
// the marked-up text renderer's font stack. One object per drawing owner: the
// console's canvases share the process's (the canvas state holds it), the
// web image object, the profile preview and the fence preview keep their own.
//
// One thread at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi.h"

namespace canvas {

// One saved font state of marked-up text.
struct HtmlFontState {
  platform::gdi::COLORREF Color = 0;
  int Height = 0;
  std::string Face;
};

// The one background picture kept loaded across paints.
struct PictureCache {
  std::string Path;
  platform::gdi::Bitmap Picture;  // invalid when nothing is cached
  void Free() {
    Path.clear();
    Picture = platform::gdi::Bitmap();
  }
};

struct RenderState {
  PictureCache Background;
  // Emptied at the start and the end of every marked-up text drawing.
  std::vector<HtmlFontState> FontStack;
  // Loads of the background picture so far (a paint that finds the picture
  // cached loads nothing).
  int PictureLoads = 0;
};

}  // namespace canvas
