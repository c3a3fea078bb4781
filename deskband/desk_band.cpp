#include "deskband/desk_band.h"

#include <cstring>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QToolTip>

#include "core/targets.h"
#include "deskband/band_log.h"
#include "deskband/band_membership.h"
#include "deskband/band_module_count.h"
#include "deskband/band_tooltip.h"
#include "deskband/band_window.h"
#include "platform/clock.h"
#include "platform/ui_message_box.h"

namespace band {

namespace com = platform::com;
namespace ui = platform::ui;
using shell::HResult;

namespace {

const char *const kModeMenuTexts[] = {"Active Rate", "5 Minutes", "30 Minutes", "3 Hours", "18 Hours"};

}  // namespace

uint32_t BandTimerInterval(uint32_t r) {
  uint32_t interval = r <= 5000 ? r : (r <= 10000 ? r / 2 : 10000);
  // An interval of 0 would repaint on every pass of the event loop.
  return interval == 0 ? 1000 : interval;
}

void InstallBandWindowHooks() {
  BandWindowHooks hooks;
  hooks.isWindow = [](uint32_t w) { return ui::IsWindow(w); };
  hooks.postMessage = [](uint32_t w, uint32_t m, uintptr_t wp, intptr_t lp) { return ui::PostMsg(w, m, wp, lp); };
  hooks.messageBox = [](const std::string &text, const std::string &caption) {
    QMetaObject::invokeMethod(
        qApp, [text, caption] { ui::MessageBox(nullptr, text, caption, ui::MB_OK | ui::MB_ICONERROR); },
        Qt::QueuedConnection);
  };
  SetBandWindowHooks(std::move(hooks));
}

CDeskBand::CDeskBand() {
  ModuleAddRef();
  BandWindow::lastPoint() = QPoint(0, 0);
}

CDeskBand::~CDeskBand() {
  if (m_pSite != nullptr) m_pSite->Release();
  ModuleRelease();
}

HResult CDeskBand::QueryInterface(const shell::Guid &iid, void **out) {
  BandLog("QueryInterface 0x%x", iid.data1);
  if (out == nullptr) return com::kEInvalidArg;
  *out = nullptr;
  if (iid == com::kIidIUnknown || iid == shell::kIidIOleWindow || iid == shell::kIidIDockingWindow ||
      iid == shell::kIidIDeskBand) {
    BandLog("QueryInterface-IDeskBand");
    *out = static_cast<shell::IDeskBand *>(this);
  } else if (iid == shell::kIidIInputObject) {
    BandLog("QueryInterface-IInputObject");
    *out = static_cast<shell::IInputObject *>(this);
  } else if (iid == shell::kIidIObjectWithSite) {
    BandLog("QueryInterface-IObjectWithSite");
    *out = static_cast<shell::IObjectWithSite *>(this);
  } else if (iid == shell::kIidIPersist || iid == shell::kIidIPersistStream) {
    BandLog("QueryInterface-IPersistStream");
    *out = static_cast<shell::IPersistStream *>(this);
  } else if (iid == shell::kIidIContextMenu) {
    BandLog("QueryInterface-IContextMenu");
    *out = static_cast<shell::IContextMenu *>(this);
  } else {
    BandLog("QueryInterface-E_NOINTERFACE");
    return com::kENoInterface;
  }
  AddRef();
  return shell::kSOk;
}

uint32_t CDeskBand::AddRef() {
  const uint32_t n = ++m_ObjRefCount;
  BandLog("AddRef ++m_ObjRefCount:0x%x", n);
  return n;
}

uint32_t CDeskBand::Release() {
  SignalBandMonitor();
  const uint32_t n = --m_ObjRefCount;
  BandLog("Release --m_ObjRefCount 0x%x", n);
  if (n == 0) {
    BandLog("Release-no more objects");
    // Without CloseDW the window would outlive the object it draws.
    destroyWindow();
    BandLog("Release: about to free Grapher");
    ForgetBandGrapher(&grapher_);
    grapher_.FreeInfo();
    delete this;
  }
  return n;
}

HResult CDeskBand::GetWindow(shell::Hwnd *window) {
  BandLog("GetWindow");
  if (window == nullptr) return com::kEInvalidArg;
  *window = hwnd_;
  return shell::kSOk;
}

HResult CDeskBand::ContextSensitiveHelp(bool) { return com::kENotImpl; }

HResult CDeskBand::ShowDW(bool show) {
  BandLog(show ? "ShowDW-show" : "ShowDW-hide");
  if (window_ != nullptr) window_->setVisible(show);
  return shell::kSOk;
}

HResult CDeskBand::CloseDW(uint32_t) {
  BandLog("CloseDW");
  ShowDW(false);
  destroyWindow();
  BandLog("CloseDW complete");
  return shell::kSOk;
}

void CDeskBand::destroyWindow() {
  if (window_ == nullptr) return;
  window_->stopRefresh();
  window_->detach();
  ui::unregisterWindow(hwnd_);
  delete window_;
  window_ = nullptr;
  hwnd_ = ui::kNoWindow;
}

HResult CDeskBand::ResizeBorderDW(const void *, IUnknown *, bool) { return com::kENotImpl; }

HResult CDeskBand::GetBandInfo(uint32_t bandId, uint32_t viewMode, shell::DeskBandInfo *info) {
  BandLog("GetBandInfo");
  if (info == nullptr) return com::kEInvalidArg;
  bandId_ = bandId;
  viewMode_ = viewMode;
  if (info->dwMask & shell::DBIM_MINSIZE) info->ptMinSize = {100, 10};
  if (info->dwMask & shell::DBIM_MAXSIZE) info->ptMaxSize = {-1, -1};
  if (info->dwMask & shell::DBIM_INTEGRAL) info->ptIntegral = {1, 1};
  if (info->dwMask & shell::DBIM_ACTUAL) info->ptActual = {100, 10};
  if (info->dwMask & shell::DBIM_TITLE)
    info->wszTitle = (viewMode & shell::DBIF_VIEWMODE_FLOATING) ? "Keltrane Band" : "";
  if (info->dwMask & shell::DBIM_MODEFLAGS) info->dwModeFlags = shell::DBIMF_VARIABLEHEIGHT;
  if (info->dwMask & shell::DBIM_BKCOLOR) info->dwMask &= ~shell::DBIM_BKCOLOR;
  return shell::kSOk;
}

HResult CDeskBand::UIActivateIO(bool activate, const void *) {
  if (activate && window_ != nullptr) window_->setFocus();
  return shell::kSOk;
}

HResult CDeskBand::HasFocusIO() { return focus_ ? shell::kSOk : shell::kSFalse; }

HResult CDeskBand::TranslateAcceleratorIO(const void *) { return shell::kSFalse; }

HResult CDeskBand::SetSite(IUnknown *site) {
  if (m_pSite != nullptr) {
    m_pSite->Release();
    m_pSite = nullptr;
  }
  if (site == nullptr) return shell::kSOk;
  void *p = nullptr;
  parent_ = ui::kNoWindow;
  if (com::succeeded(site->QueryInterface(shell::kIidIOleWindow, &p))) {
    auto *oleWindow = static_cast<shell::IOleWindow *>(p);
    oleWindow->GetWindow(&parent_);
    oleWindow->Release();
    if (parent_ != ui::kNoWindow && RegisterAndCreateWindow()) {
      void *s = nullptr;
      if (com::succeeded(site->QueryInterface(shell::kIidIInputObjectSite, &s))) {
        m_pSite = static_cast<shell::IInputObjectSite *>(s);
        return shell::kSOk;
      }
      return com::kEFail;
    }
  }
  return com::kEFail;
}

HResult CDeskBand::GetSite(const shell::Guid &iid, void **out) {
  if (out == nullptr) return com::kEInvalidArg;
  *out = nullptr;
  if (m_pSite != nullptr) return m_pSite->QueryInterface(iid, out);
  return com::kEFail;
}

HResult CDeskBand::GetClassID(shell::Guid *clsid) {
  if (clsid == nullptr) return com::kEInvalidArg;
  *clsid = kClsidDeskBand;
  return shell::kSOk;
}

HResult CDeskBand::IsDirty() { return shell::kSFalse; }
HResult CDeskBand::Load(void *) { return shell::kSOk; }
HResult CDeskBand::Save(void *, bool) { return shell::kSOk; }
HResult CDeskBand::GetSizeMax(uint64_t *) { return com::kENotImpl; }

HResult CDeskBand::QueryContextMenu(QMenu *menu, uint32_t index, uint32_t idCmdFirst, uint32_t, uint32_t flags) {
  BandLog("QueryContextMenu");
  if (flags & shell::CMF_DEFAULTONLY) return 0;
  if (menu == nullptr) return com::kEInvalidArg;
  auto *popup = new QMenu("Show Recording", menu);
  for (uint32_t n = 0; n < 5; ++n) {
    QAction *item = popup->addAction(kModeMenuTexts[n]);
    item->setData(idCmdFirst + n);
    item->setCheckable(true);
    item->setChecked(n == grapher_.Mode);
  }
  const QList<QAction *> existing = menu->actions();
  QAction *before = index < static_cast<uint32_t>(existing.size()) ? existing[static_cast<qsizetype>(index)] : nullptr;
  menu->insertMenu(before, popup);
  return 5;
}

HResult CDeskBand::InvokeCommand(const shell::CMInvokeCommandInfo &info) {
  const uint32_t command = static_cast<uint32_t>(info.lpVerb & 0xFFFF);
  BandLog("Command: %i", static_cast<int>(command));
  if (command > 4) return com::kEInvalidArg;
  grapher_.Mode = static_cast<uint8_t>(command);
  ui::PostMsg(hwnd_, kMsgBandRepaint, 0, 0);
  return shell::kSOk;
}

HResult CDeskBand::GetCommandString(uintptr_t idCmd, uint32_t type, uint32_t *, char *name, uint32_t cchMax) {
  auto copy = [&](const char *text) -> HResult {
    if (idCmd != 0) return com::kEInvalidArg;
    if (name != nullptr && cchMax > 0) {
      std::strncpy(name, text, cchMax - 1);
      name[cchMax - 1] = '\0';
    }
    return shell::kSOk;
  };
  switch (type) {
    case shell::GCS_VERBA:
      return copy("command");
    case shell::GCS_HELPTEXTA:
      return copy("Desk Band command help text");
    case shell::GCS_VALIDATEA:
      return shell::kSOk;
    default:
      return com::kEInvalidArg;
  }
}

bool CDeskBand::RegisterAndCreateWindow() {
  if (window_ != nullptr) return true;
  auto *parent = qobject_cast<QWidget *>(ui::objectOf(parent_));
  if (parent == nullptr) return false;
  window_ = new BandWindow(this, parent);
  window_->setGeometry(parent->rect());
  window_->hide();  // shown by ShowDW
  hwnd_ = ui::registerWindow(window_, [this](ui::WindowMessage &m) -> intptr_t {
    if (m.number() == kMsgBandReload) {
      if (m.wParam() == 0) {
        for (uint32_t other : BandHwndList()) {
          if (other == hwnd_ || !ui::IsWindow(other)) continue;
          BandLog("WndProc: Posting reload to %i: 0x%x", 1, other);
          ui::PostMsg(other, kMsgBandReload, 1, 0);
        }
      }
      return Reload();
    }
    if (m.number() == kMsgBandRepaint) return Repaint();
    return 0;
  });
  Start();
  return window_ != nullptr;
}

void CDeskBand::Start() {
  // Joining (CleanAppList, the 750 ms pause, the pipes) runs on the start-up
  // thread, so the host's window thread never waits on another process.
  BandWindowStarted(hwnd_, &grapher_);
  BandLog("Start: LoadInfo started");
  grapher_.LoadInfo();
  BandLog("Start: LoadInfo Complete");
  grapher_.Mode = 0;
  SetBandLastWindow(hwnd_);
  timerInterval_ = BandTimerInterval(grapher_.RefreshRate);
  window_->setRefreshInterval(static_cast<int>(timerInterval_));
  BandLog("Start: m_hWnd: 0x%x, RefreshRate: %i", hwnd_, static_cast<int>(timerInterval_));
}

int CDeskBand::Reload() {
  BandLog("Reload");
  grapher_.FreeInfo();
  grapher_.LoadInfo();
  timerInterval_ = BandTimerInterval(grapher_.RefreshRate);
  if (window_ != nullptr) window_->setRefreshInterval(static_cast<int>(timerInterval_));
  ui::PostMsg(hwnd_, kMsgBandRepaint, 0, 0);
  grapher_.MaxValue = SampleValueStruct{};
  grapher_.MaxValue.SetKind(kSampleKindUInt64);
  grapher_.MinValue = grapher_.MaxValue;
  grapher_.DumpParams();
  return 0;
}

int CDeskBand::Repaint() {
  if (window_ == nullptr || !window_->isVisible()) return 0;
  window_->repaint();
  BandLog("Repaint: End");
  return 0;
}

void CDeskBand::FocusChange(bool focus) {
  focus_ = focus;
  if (m_pSite != nullptr) m_pSite->OnFocusChangeIS(static_cast<shell::IDeskBand *>(this), focus);
}

std::string CDeskBand::TipText() {
  TipInput in;
  in.graphId = grapher_.GraphID;
  in.graphName = std::string(config::TextOf(grapher_.GraphDetails.Name));
  for (const config::TargetRecord &r : grapher_.TargetRecords) {
    TipTarget t;
    t.colour = r.LineColor;
    t.name = std::string(config::TextOf(r.Title));
    int32_t word = 0;
    uint32_t mode = 0;
    t.state = CTargets::GetThreadState(r.AquirerId, word, mode);
    in.targets.push_back(std::move(t));
  }
  in.refreshRate = grapher_.RefreshRate;
  in.mode = grapher_.Mode;
  if (window_ != nullptr) {
    const QPoint topLeft = window_->mapToGlobal(QPoint(0, 0));
    in.windowWidth = window_->width();
    in.windowRight = topLeft.x() + window_->width();
  }
  in.cursorX = QCursor::pos().x();
  in.now = platform::clock::wallTime();
  return BuildBandTip(in);
}

int CDeskBand::ShowTip() {
  if (viewMode_ & shell::DBIF_VIEWMODE_FLOATING) {
    QWidget *focused = QApplication::focusWidget();
    BandLog("ShowTip: Testing for focus because band is floating: %i 0x%x 0x%x", focus_ ? 1 : 0,
            ui::handleOf(focused), hwnd_);
    if (focused == nullptr) return 1;
  }
  if (window_ == nullptr) return 1;
  QToolTip::showText(QCursor::pos(), QString::fromStdString(TipText()), window_);
  return 0;
}

}  // namespace band
