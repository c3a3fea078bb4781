#include "deskband/tool_band.h"

#include <QPalette>
#include <QWidget>

#include "deskband/band_log.h"
#include "deskband/band_module_count.h"
#include "deskband/desk_band.h"

namespace band {

namespace com = platform::com;
namespace ui = platform::ui;
using shell::HResult;

CToolBand::CToolBand() {
  BandLog("CToolBand");
  ModuleAddRef(true);
}

CToolBand::~CToolBand() {
  BandLog("~CToolBand");
  if (site_ != nullptr) site_->Release();
  ModuleRelease();
}

HResult CToolBand::QueryInterface(const shell::Guid &iid, void **out) {
  if (out == nullptr) return com::kEInvalidArg;
  *out = nullptr;
  if (iid == com::kIidIUnknown || iid == shell::kIidIOleWindow || iid == shell::kIidIDockingWindow ||
      iid == shell::kIidIDeskBand)
    *out = static_cast<shell::IDeskBand *>(this);
  else if (iid == shell::kIidIInputObject)
    *out = static_cast<shell::IInputObject *>(this);
  else if (iid == shell::kIidIObjectWithSite)
    *out = static_cast<shell::IObjectWithSite *>(this);
  else if (iid == shell::kIidIPersist || iid == shell::kIidIPersistStream)
    *out = static_cast<shell::IPersistStream *>(this);
  else
    return com::kENoInterface;
  AddRef();
  return shell::kSOk;
}

uint32_t CToolBand::AddRef() { return ++refs_; }

uint32_t CToolBand::Release() {
  const uint32_t n = --refs_;
  if (n == 0) {
    destroyWindow();
    delete this;
  }
  return n;
}

HResult CToolBand::GetWindow(shell::Hwnd *window) {
  if (window == nullptr) return com::kEInvalidArg;
  *window = hwnd_;
  return shell::kSOk;
}

HResult CToolBand::ContextSensitiveHelp(bool) { return com::kENotImpl; }

HResult CToolBand::ShowDW(bool show) {
  if (window_ != nullptr) window_->setVisible(show);
  return shell::kSOk;
}

HResult CToolBand::CloseDW(uint32_t) {
  ShowDW(false);
  destroyWindow();
  return shell::kSOk;
}

void CToolBand::destroyWindow() {
  if (window_ == nullptr) return;
  ui::unregisterWindow(hwnd_);
  delete window_;
  window_ = nullptr;
  hwnd_ = ui::kNoWindow;
}

HResult CToolBand::ResizeBorderDW(const void *, IUnknown *, bool) { return com::kENotImpl; }

HResult CToolBand::GetBandInfo(uint32_t bandId, uint32_t viewMode, shell::DeskBandInfo *info) {
  if (info == nullptr) return com::kEInvalidArg;
  bandId_ = bandId;
  viewMode_ = viewMode;
  if (info->dwMask & shell::DBIM_MINSIZE) info->ptMinSize = {10, 10};
  if (info->dwMask & shell::DBIM_MAXSIZE) info->ptMaxSize = {-1, 25};
  if (info->dwMask & shell::DBIM_INTEGRAL) info->ptIntegral = {1, 1};
  if (info->dwMask & shell::DBIM_ACTUAL) info->ptActual = {200, 25};
  if (info->dwMask & shell::DBIM_TITLE) info->wszTitle.clear();
  if (info->dwMask & shell::DBIM_MODEFLAGS) info->dwModeFlags = shell::DBIMF_VARIABLEHEIGHT;
  if (info->dwMask & shell::DBIM_BKCOLOR) info->dwMask &= ~shell::DBIM_BKCOLOR;
  return shell::kSOk;
}

HResult CToolBand::UIActivateIO(bool activate, const void *) {
  if (activate && window_ != nullptr) window_->setFocus();
  return shell::kSOk;
}

HResult CToolBand::HasFocusIO() { return focus_ ? shell::kSOk : shell::kSFalse; }
HResult CToolBand::TranslateAcceleratorIO(const void *) { return shell::kSFalse; }

HResult CToolBand::SetSite(IUnknown *site) {
  if (site_ != nullptr) {
    site_->Release();
    site_ = nullptr;
  }
  if (site == nullptr) return shell::kSOk;
  void *p = nullptr;
  if (com::failed(site->QueryInterface(shell::kIidIOleWindow, &p))) return com::kEFail;
  auto *oleWindow = static_cast<shell::IOleWindow *>(p);
  oleWindow->GetWindow(&parent_);
  oleWindow->Release();
  auto *parent = qobject_cast<QWidget *>(ui::objectOf(parent_));
  if (parent == nullptr) return com::kEFail;
  if (window_ == nullptr) {
    window_ = new QWidget(parent);
    window_->setGeometry(parent->rect());
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 0));  // 0x0000FFFF
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    window_->hide();
    hwnd_ = ui::registerWindow(window_);
  }
  void *s = nullptr;
  if (com::failed(site->QueryInterface(shell::kIidIInputObjectSite, &s))) return com::kEFail;
  site_ = static_cast<shell::IInputObjectSite *>(s);
  return shell::kSOk;
}

HResult CToolBand::GetSite(const shell::Guid &iid, void **out) {
  if (out == nullptr) return com::kEInvalidArg;
  *out = nullptr;
  return site_ != nullptr ? site_->QueryInterface(iid, out) : com::kEFail;
}

HResult CToolBand::GetClassID(shell::Guid *clsid) {
  if (clsid == nullptr) return com::kEInvalidArg;
  *clsid = kClsidDeskBand;
  return shell::kSOk;
}

HResult CToolBand::IsDirty() { return shell::kSFalse; }
HResult CToolBand::Load(void *) { return shell::kSOk; }
HResult CToolBand::Save(void *, bool) { return shell::kSOk; }
HResult CToolBand::GetSizeMax(uint64_t *) { return com::kENotImpl; }

}  // namespace band
