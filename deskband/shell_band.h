// The shell's desk-band interfaces, as the band host (deskband/band_host)
// plays the taskbar: the host is the band's site, gives it a parent window,
// asks its size, shows and hides it, offers its context menu and closes it.
//
// How it differs from Windows:
// - Window handles are platform/ui handles (32-bit ids of registered Qt
//   objects); a band's window is a child widget of the site's window.
// - A menu is a QMenu; QueryContextMenu inserts into it, and an item's
//   command id is its QAction's data (an unsigned int).
// - Streams (IPersistStream) are not modelled: Load and Save take nothing.
// - Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com_inproc.h"
#include "platform/ui.h"

class QMenu;

namespace shell {

using platform::com::Guid;
using platform::com::HResult;
using platform::com::IUnknown;
using Hwnd = platform::ui::WindowHandle;

inline constexpr Guid kIidIOleWindow{0x00000114, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidIDockingWindow{0x012DD920, 0x7B26, 0x11D0, {0x8C, 0xA9, 0x00, 0xA0, 0xC9, 0x2D, 0xBF, 0xE8}};
inline constexpr Guid kIidIDeskBand{0xEB0FE172, 0x1A3A, 0x11D0, {0x89, 0xB3, 0x00, 0xA0, 0xC9, 0x0A, 0x90, 0xAC}};
inline constexpr Guid kIidIInputObject{0x68284FAA, 0x6A48, 0x11D0, {0x8C, 0x78, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xB4}};
inline constexpr Guid kIidIInputObjectSite{0xF1DB8392, 0x7331, 0x11D0, {0x8C, 0x99, 0x00, 0xA0, 0xC9, 0x2D, 0xBF, 0xE8}};
inline constexpr Guid kIidIObjectWithSite{0xFC4801A3, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};
inline constexpr Guid kIidIPersist{0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidIPersistStream{0x00000109, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidIContextMenu{0x000214E4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The desk-band component category.
inline constexpr Guid kCatIdDeskBand{0x00021492, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

inline constexpr HResult kSOk = platform::com::kSOk;
inline constexpr HResult kSFalse = platform::com::kSFalse;

// DESKBANDINFO.
inline constexpr uint32_t DBIM_MINSIZE = 0x1;
inline constexpr uint32_t DBIM_MAXSIZE = 0x2;
inline constexpr uint32_t DBIM_INTEGRAL = 0x4;
inline constexpr uint32_t DBIM_ACTUAL = 0x8;
inline constexpr uint32_t DBIM_TITLE = 0x10;
inline constexpr uint32_t DBIM_MODEFLAGS = 0x20;
inline constexpr uint32_t DBIM_BKCOLOR = 0x40;
inline constexpr uint32_t DBIMF_VARIABLEHEIGHT = 0x8;
inline constexpr uint32_t DBIF_VIEWMODE_FLOATING = 0x2;

struct PointL {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PointL &) const = default;
};

struct DeskBandInfo {
  uint32_t dwMask = 0;
  PointL ptMinSize, ptMaxSize, ptIntegral, ptActual;
  std::string wszTitle;
  uint32_t dwModeFlags = 0;
  uint32_t crBkgnd = 0;
};

class IOleWindow : public IUnknown {
 public:
  virtual HResult GetWindow(Hwnd *window) = 0;
  virtual HResult ContextSensitiveHelp(bool enterMode) = 0;
};

class IDockingWindow : public IOleWindow {
 public:
  virtual HResult ShowDW(bool show) = 0;
  virtual HResult CloseDW(uint32_t reserved) = 0;
  virtual HResult ResizeBorderDW(const void *border, IUnknown *site, bool reserved) = 0;
};

class IDeskBand : public IDockingWindow {
 public:
  virtual HResult GetBandInfo(uint32_t bandId, uint32_t viewMode, DeskBandInfo *info) = 0;
};

class IInputObject : public IUnknown {
 public:
  virtual HResult UIActivateIO(bool activate, const void *message) = 0;
  virtual HResult HasFocusIO() = 0;
  virtual HResult TranslateAcceleratorIO(const void *message) = 0;
};

class IInputObjectSite : public IUnknown {
 public:
  virtual HResult OnFocusChangeIS(IUnknown *object, bool focus) = 0;
};

class IObjectWithSite : public IUnknown {
 public:
  virtual HResult SetSite(IUnknown *site) = 0;
  virtual HResult GetSite(const Guid &iid, void **out) = 0;
};

class IPersist : public IUnknown {
 public:
  virtual HResult GetClassID(Guid *clsid) = 0;
};

class IPersistStream : public IPersist {
 public:
  virtual HResult IsDirty() = 0;
  virtual HResult Load(void *stream) = 0;
  virtual HResult Save(void *stream, bool clearDirty) = 0;
  virtual HResult GetSizeMax(uint64_t *size) = 0;
};

// QueryContextMenu flags and GetCommandString kinds.
inline constexpr uint32_t CMF_DEFAULTONLY = 0x1;
inline constexpr uint32_t GCS_VERBA = 0x0;
inline constexpr uint32_t GCS_HELPTEXTA = 0x1;
inline constexpr uint32_t GCS_VALIDATEA = 0x2;

struct CMInvokeCommandInfo {
  uintptr_t lpVerb = 0;  // the command offset in its low word
};

class IContextMenu : public IUnknown {
 public:
  virtual HResult QueryContextMenu(QMenu *menu, uint32_t index, uint32_t idCmdFirst, uint32_t idCmdLast,
                                   uint32_t flags) = 0;
  virtual HResult InvokeCommand(const CMInvokeCommandInfo &info) = 0;
  virtual HResult GetCommandString(uintptr_t idCmd, uint32_t type, uint32_t *reserved, char *name,
                                   uint32_t cchMax) = 0;
};

}  // namespace shell
