// The desk band object (CDeskBand): what the host creates through the
// module's class factory. It answers the shell's desk-band interfaces, owns
// the band's window inside the host's strip, draws its graph model there on a
// refresh timer, shows the tooltip when the pointer rests on it, and offers
// the "Show Recording" menu. Creating its window starts the process's
// membership in the core library; every release wakes the shutdown monitor.
//
// Private window messages of the band window: 9998 reload the graph (wParam
// 0: pass the reload on to the process's other band windows; 1: this one
// only), 9999 repaint. Timers: 0 refresh (interval from the graph's refresh
// rate r: r up to 5000 ms, r / 2 up to 10000 ms, else 10000 ms; an interval
// of 0 - a graph without targets or with a 0 ms rate - becomes 1000 ms),
// 1 hover (1000 ms), 2 tooltip check (2000 ms).
//
// How it differs from Windows:
// - The band window is a QWidget child of the site's window; the refresh
//   draws the model into a platform::gdi memory DC of the window's size and
//   puts it on the widget in one step.
// - A last release that comes without CloseDW destroys the window first.
//
// Threads: everything runs on the host's GUI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "deskband/band_grapher.h"
#include "deskband/shell_band.h"

class QMenu;

namespace band {

// The band's class id {7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0A}.
inline constexpr platform::com::Guid kClsidDeskBand{0x7A3E5C10, 0x2B4D, 0x4F61,
                                                    {0x9C, 0x8E, 0x1D, 0x2F, 0x3A, 0x4B, 0x5C, 0x0A}};

inline constexpr uint32_t kMsgBandReload = 9998;
inline constexpr uint32_t kMsgBandRepaint = 9999;

// The refresh timer's interval for a graph refresh rate.
uint32_t BandTimerInterval(uint32_t refreshRate);

class BandWindow;

class CDeskBand : public shell::IDeskBand,
                  public shell::IInputObject,
                  public shell::IObjectWithSite,
                  public shell::IPersistStream,
                  public shell::IContextMenu {
 public:
  CDeskBand();

  // IUnknown
  shell::HResult QueryInterface(const shell::Guid &iid, void **out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  // IOleWindow, IDockingWindow, IDeskBand
  shell::HResult GetWindow(shell::Hwnd *window) override;
  shell::HResult ContextSensitiveHelp(bool enterMode) override;
  shell::HResult ShowDW(bool show) override;
  shell::HResult CloseDW(uint32_t reserved) override;
  shell::HResult ResizeBorderDW(const void *border, IUnknown *site, bool reserved) override;
  shell::HResult GetBandInfo(uint32_t bandId, uint32_t viewMode, shell::DeskBandInfo *info) override;
  // IInputObject
  shell::HResult UIActivateIO(bool activate, const void *message) override;
  shell::HResult HasFocusIO() override;
  shell::HResult TranslateAcceleratorIO(const void *message) override;
  // IObjectWithSite
  shell::HResult SetSite(IUnknown *site) override;
  shell::HResult GetSite(const shell::Guid &iid, void **out) override;
  // IPersist, IPersistStream
  shell::HResult GetClassID(shell::Guid *clsid) override;
  shell::HResult IsDirty() override;
  shell::HResult Load(void *stream) override;
  shell::HResult Save(void *stream, bool clearDirty) override;
  shell::HResult GetSizeMax(uint64_t *size) override;
  // IContextMenu
  shell::HResult QueryContextMenu(QMenu *menu, uint32_t index, uint32_t idCmdFirst, uint32_t idCmdLast,
                                  uint32_t flags) override;
  shell::HResult InvokeCommand(const shell::CMInvokeCommandInfo &info) override;
  shell::HResult GetCommandString(uintptr_t idCmd, uint32_t type, uint32_t *reserved, char *name,
                                  uint32_t cchMax) override;

  // Own operations (the window's thread).
  bool RegisterAndCreateWindow();
  void Start();
  int Reload();
  int Repaint();
  void FocusChange(bool focus);
  // Builds the tooltip text and shows it at the cursor: 0 shown, 1 not.
  int ShowTip();
  // The tooltip text ShowTip would show now.
  std::string TipText();

  CBandGrapher &Grapher() { return grapher_; }
  uint32_t timerInterval() const { return timerInterval_; }
  BandWindow *window() const { return window_; }
  shell::Hwnd hwnd() const { return hwnd_; }
  uint32_t refCount() const { return m_ObjRefCount.load(); }

 private:
  friend class BandWindow;
  ~CDeskBand();
  void destroyWindow();

  std::atomic<uint32_t> m_ObjRefCount{1};
  bool focus_ = false;
  shell::Hwnd parent_ = platform::ui::kNoWindow;
  BandWindow *window_ = nullptr;
  shell::Hwnd hwnd_ = platform::ui::kNoWindow;
  uint32_t viewMode_ = 0;
  uint32_t bandId_ = 0;
  shell::IInputObjectSite *m_pSite = nullptr;
  CBandGrapher grapher_;
  uint32_t timerInterval_ = 0;
};

// Connects the membership's window hooks to platform/ui (IsWindow,
// PostMessage) and to message boxes on the GUI thread. Called by the module
// on the first band object.
void InstallBandWindowHooks();

}  // namespace band
