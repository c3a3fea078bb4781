// The module's minimal second band (CToolBand): a plain yellow strip that
// neither joins the core library nor draws. It answers the same shell
// interfaces as the desk band except the context menu; its class id is
// {7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C12}, but it reports the desk band's
// class id from GetClassID. Everything runs on the host's GUI thread.
#pragma once

#include <atomic>

#include "deskband/shell_band.h"

class QWidget;

namespace band {

inline constexpr platform::com::Guid kClsidToolBand{0x7A3E5C10, 0x2B4D, 0x4F61,
                                                    {0x9C, 0x8E, 0x1D, 0x2F, 0x3A, 0x4B, 0x5C, 0x12}};

class CToolBand : public shell::IDeskBand,
                  public shell::IInputObject,
                  public shell::IObjectWithSite,
                  public shell::IPersistStream {
 public:
  CToolBand();

  shell::HResult QueryInterface(const shell::Guid &iid, void **out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  shell::HResult GetWindow(shell::Hwnd *window) override;
  shell::HResult ContextSensitiveHelp(bool enterMode) override;
  shell::HResult ShowDW(bool show) override;
  shell::HResult CloseDW(uint32_t reserved) override;
  shell::HResult ResizeBorderDW(const void *border, IUnknown *site, bool reserved) override;
  shell::HResult GetBandInfo(uint32_t bandId, uint32_t viewMode, shell::DeskBandInfo *info) override;
  shell::HResult UIActivateIO(bool activate, const void *message) override;
  shell::HResult HasFocusIO() override;
  shell::HResult TranslateAcceleratorIO(const void *message) override;
  shell::HResult SetSite(IUnknown *site) override;
  shell::HResult GetSite(const shell::Guid &iid, void **out) override;
  shell::HResult GetClassID(shell::Guid *clsid) override;
  shell::HResult IsDirty() override;
  shell::HResult Load(void *stream) override;
  shell::HResult Save(void *stream, bool clearDirty) override;
  shell::HResult GetSizeMax(uint64_t *size) override;

 private:
  ~CToolBand();
  void destroyWindow();
  std::atomic<uint32_t> refs_{1};
  bool focus_ = false;
  shell::Hwnd parent_ = platform::ui::kNoWindow;
  QWidget *window_ = nullptr;
  shell::Hwnd hwnd_ = platform::ui::kNoWindow;
  uint32_t viewMode_ = 0;
  uint32_t bandId_ = 0;
  shell::IInputObjectSite *site_ = nullptr;
};

}  // namespace band
