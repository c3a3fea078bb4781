// The element renderers: the background picture, lines, devices, clouds and
// texts of one workspace, the front-end action drawings (polylines, texts,
// the alarm sound choice, host circles), the trail of a tracked device, the
// points being picked and the map reference crosses, drawn on a gdi DC in
// device pixels.
//
// Free functions without state of their own apart from the background
// picture cache of the RenderState. Every pen, brush, font and clip they set
// is put back before they return; missing data draws nothing.
//
// Zoom: geometry and font heights scale, pens do not (0, 1 or 2 pixels at any
// zoom); the small markers and crosses stay in pixels.
//
// Qt-free: the console's canvas, the profile preview and the web image
// object draw with the same code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/config/console_model.h"
#include "console/render/render_state.h"
#include "platform/gdi.h"

namespace canvas {

namespace gdi = platform::gdi;
using config::ElementRect;
using config::ElementSlot;

inline constexpr gdi::COLORREF kNoColour = 0xFFFFFFFFu;

// One picture of the device picture library.
struct DevicePicture {
  std::string Name;
  const gdi::Bitmap *Picture = nullptr;
};
using DevicePictureList = std::vector<DevicePicture>;

// One point of a tracker trail: a millisecond stamp and the packed
// coordinate sample.
struct TrailSample {
  int32_t Stamp = 0;
  SampleValueStruct Value{};
};

// Where the renderers find the workspace's model.
struct RenderModel {
  const config::ElementTable *Elements = nullptr;
  const config::NotificGraphicTable *Actions = nullptr;
  // The workspace entry drawn (tracker bar state, map references and
  // calibration); null: none of those are drawn.
  const config::WorkspaceEntry *Entry = nullptr;
  const DevicePictureList *Pictures = nullptr;
  // Front-end action states of a workspace, one per action (0 unused, 1 Ok,
  // 2 Unknown, 3 Warning, 4 Critical).
  std::function<void(int32_t workspace, std::vector<int32_t> &states)> ActionStates;
  // The Host Circle action (table index) of a target, -1 none.
  std::function<int32_t(int32_t targetId)> FindHostCircleAction;
  // Hands on the sound chosen by the Sound actions; null: none.
  std::function<void(const std::string *sound)> SetAlarmSound;
  // Opens a trail level of a tracker target (0 the live ring, 1-3 its
  // summaries): the returned function gives the index-th newest sample
  // (false when there is none) and keeps what it opened until it is
  // destroyed; an empty function when the level cannot be read.
  using TrailPuller = std::function<bool(int index, TrailSample &out)>;
  std::function<TrailPuller(int32_t sequenceId, int32_t targetId, int level)> OpenTrail;
  // The text element being edited in place (not drawn), -1 none.
  int32_t EditingElement = -1;
};

// The workspace's drawing state: the renderers' input.
struct WorkspaceDrawContext {
  gdi::Dc *Dc = nullptr;
  const gdi::Bitmap *Backdrop = nullptr;
  float Zoom = 1.0f;
  int32_t Workspace = 0;
  int32_t ScrollX = 0, ScrollY = 0;
  std::string BackgroundPicture;  // empty: none
  int32_t BackgroundStretch = 0;  // 0 by zoom, 1 fitted keeping the aspect, 2 filling
  ElementRect Extent;             // (0, 0, width, height), workspace units
  gdi::Rect Repaint;              // client pixels
  int32_t FocusElement = -1;
  gdi::COLORREF BackgroundColor = gdi::RGB(255, 255, 255);
  gdi::COLORREF FocusColor = gdi::RGB(0, 255, 0);
  gdi::COLORREF FlashColor = gdi::RGB(255, 255, 255);
  uint8_t FlashPhase = 0;
  std::string DeviceFont;
  uint8_t DeviceFontSize = 11;
  gdi::COLORREF DeviceFontColor = gdi::RGB(255, 255, 255);
  std::string TextFont;
  uint8_t TextFontSize = 14;
  RenderState *State = nullptr;
  RenderModel Model;
};

// The per-element drawing record.
struct ElementDrawContext {
  gdi::Dc *Dc = nullptr;
  const gdi::Bitmap *Backdrop = nullptr;
  float Zoom = 1.0f;
  float FixedScale = 0.0f;  // non-zero: texts map their box at scale 1.0
  int32_t OffsetX = 0, OffsetY = 0;  // added after scaling
  const ElementSlot *Element = nullptr;
  uint8_t Focus = 0;
  const gdi::Rect *Repaint = nullptr;
  gdi::COLORREF FocusColor = gdi::RGB(0, 255, 0);
  gdi::COLORREF FlashColor = gdi::RGB(255, 255, 255);
  uint8_t FlashPhase = 0;
  RenderState *State = nullptr;
};

// trunc(float(v x zoom + 0.5)) for every side, then moved by (dx, dy).
gdi::Rect ZoomRectRounded(const ElementRect &rect, float zoom, int32_t dx, int32_t dy);
// (zoom = 0 ? v : trunc(zoom x v)) - d for both coordinates.
gdi::Point ZoomScrollPointTrunc(int32_t x, int32_t y, int32_t dx, int32_t dy, float zoom);

ElementDrawContext MakeElementContext(const WorkspaceDrawContext &ws);

void DrawWorkspaceElements(WorkspaceDrawContext &ws);
void DrawElementsOfType(uint8_t type, WorkspaceDrawContext &ws, ElementDrawContext &ec);
void DrawElement(int32_t index, WorkspaceDrawContext &ws, ElementDrawContext &ec);
void DrawLineElement(ElementDrawContext &ec);
void DrawCloudElement(ElementDrawContext &ec);
void DrawTextElement(ElementDrawContext &ec, const std::string &text, int fontSize, const std::string &fontFace,
                     const ElementRect *boxOverride, struct HtmlEditState *edit);

// The device renderer (device_render.cpp).
struct DeviceCounts {
  int32_t All = 0, Critical = 0, Warning = 0, Unknown = 0;
};
void DrawDeviceElement(ElementDrawContext &ec, const std::string &label, const DeviceCounts *counts,
                       const std::string &fontFace, int fontSize, gdi::COLORREF fontColour,
                       const std::string &pictureName, const DevicePictureList *pictures);
int ShapeCornerSize(const gdi::Rect &r);
int ShapeInnerWidth(int shape, const gdi::Rect &shapeRect, const gdi::Rect &band);

// The background picture; returns its x offset (0 when nothing is drawn).
int DrawWorkspaceBackground(WorkspaceDrawContext &ws, gdi::Rect *outPictureRect, double *outScale);
gdi::Size ComputeBackgroundSize(int bitmapWidth, int bitmapHeight, const gdi::Rect &r, int mode, float zoom);

void DrawFrontEndActions(ElementDrawContext &ec, const RenderModel &model, int32_t workspace);
void DrawActionPolyline(ElementDrawContext &ec, const config::LinesAction &action, int32_t state);
void DrawActionText(ElementDrawContext &ec, const config::TextState &block, const ElementRect &rect);
void DrawHostCircles(ElementDrawContext &ec, const RenderModel &model, int32_t workspace);
void DrawHostCircle(ElementDrawContext &ec, const config::HostCircleAction &action, const ElementRect &elementRect,
                    int32_t deviceState);
void DrawPointPath(WorkspaceDrawContext &ws, const std::vector<config::PickedPoint> &points, int32_t workspace,
                   bool picking);
void DrawMapReferenceCrosses(WorkspaceDrawContext ws);

// Calibration a trail maps its coordinates with.
struct MapTransform {
  double OffsetX = 0, OffsetY = 0, ScaleX = 0, ScaleY = 0;
};
// The trails of the levels whose bits are set in `levelMask`, from the
// model's sample source; or, with `samples`, from a buffer of blocks (a level
// byte, an int32 count n and n 24-byte records: int32 stamp, 4 unused bytes,
// a 16-byte sample).
void DrawTrackerTrails(ElementDrawContext &ec, const RenderModel &model, int32_t sequenceId, int32_t targetId,
                       const MapTransform &map, uint8_t levelMask, const uint8_t *samples, size_t sampleBytes);
void DrawTrackerTrail(ElementDrawContext &ec, int level, const MapTransform &map,
                      const std::function<bool(int index, TrailSample &out)> &pull);

}  // namespace canvas
