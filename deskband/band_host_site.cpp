#include "deskband/band_host_site.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QThread>

namespace band {

namespace com = platform::com;
namespace ui = platform::ui;
using shell::HResult;

class BandHost::Site : public shell::IOleWindow, public shell::IInputObjectSite {
 public:
  explicit Site(shell::Hwnd window) : window_(window) {}

  HResult QueryInterface(const shell::Guid &iid, void **out) override {
    if (out == nullptr) return com::kEInvalidArg;
    *out = nullptr;
    if (iid == com::kIidIUnknown || iid == shell::kIidIOleWindow)
      *out = static_cast<shell::IOleWindow *>(this);
    else if (iid == shell::kIidIInputObjectSite)
      *out = static_cast<shell::IInputObjectSite *>(this);
    else
      return com::kENoInterface;
    AddRef();
    return shell::kSOk;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HResult GetWindow(shell::Hwnd *window) override {
    if (window == nullptr) return com::kEInvalidArg;
    *window = window_;
    return shell::kSOk;
  }
  HResult ContextSensitiveHelp(bool) override { return com::kENotImpl; }
  HResult OnFocusChangeIS(IUnknown *, bool) override {
    ++focusChanges;
    return shell::kSOk;
  }

  std::atomic<int> focusChanges{0};

 private:
  ~Site() = default;
  std::atomic<uint32_t> refs_{1};
  shell::Hwnd window_;
};

BandStrip::BandStrip() {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  setWindowTitle("Keltrane Band");
}

void BandStrip::contextMenuEvent(QContextMenuEvent *event) {
  if (menu_ == nullptr) return;
  std::unique_ptr<QMenu> menu(BuildBandMenu(menu_, this));
  QAction *chosen = menu->exec(event->globalPos());
  if (chosen != nullptr && chosen->data().isValid()) {
    shell::CMInvokeCommandInfo info;
    info.lpVerb = chosen->data().toUInt() - 1;
    menu_->InvokeCommand(info);
  }
}

void BandStrip::resizeEvent(QResizeEvent *) {
  // The band's window covers the strip, as a band covers its taskbar slot.
  for (QObject *child : children())
    if (auto *w = qobject_cast<QWidget *>(child); w != nullptr && !w->isWindow()) w->setGeometry(rect());
}

QMenu *BuildBandMenu(shell::IContextMenu *band, QWidget *parent, uint32_t firstId) {
  auto *menu = new QMenu(parent);
  if (band != nullptr) band->QueryContextMenu(menu, 0, firstId, firstId + 0x7FFF, 0);
  return menu;
}

BandHost::BandHost() : strip_(std::make_unique<BandStrip>()) { ui::registerWindow(strip_.get()); }

BandHost::~BandHost() { close(); }

bool BandHost::open(const com::Guid &clsid, int width, int height, std::string *error) {
  if (band_ != nullptr) return true;
  clsid_ = clsid;
  void *p = nullptr;
  HResult hr = com::CreateInstance(clsid, shell::kIidIDeskBand, &p, error);
  if (com::failed(hr)) return false;
  band_ = static_cast<shell::IDeskBand *>(p);
  site_ = new Site(ui::handleOf(strip_.get()));
  void *withSite = nullptr;
  if (com::failed(band_->QueryInterface(shell::kIidIObjectWithSite, &withSite))) {
    if (error != nullptr) *error = "the band has no IObjectWithSite";
    return false;
  }
  hr = static_cast<shell::IObjectWithSite *>(withSite)->SetSite(static_cast<shell::IOleWindow *>(site_));
  static_cast<shell::IObjectWithSite *>(withSite)->Release();
  if (com::failed(hr)) {
    if (error != nullptr) *error = "SetSite failed";
    return false;
  }
  void *m = nullptr;
  if (com::succeeded(band_->QueryInterface(shell::kIidIContextMenu, &m))) menu_ = static_cast<shell::IContextMenu *>(m);
  strip_->setMenuProvider(menu_);

  shell::DeskBandInfo info;
  info.dwMask = shell::DBIM_MINSIZE | shell::DBIM_MAXSIZE | shell::DBIM_INTEGRAL | shell::DBIM_ACTUAL |
                shell::DBIM_TITLE | shell::DBIM_MODEFLAGS | shell::DBIM_BKCOLOR;
  band_->GetBandInfo(0, 0, &info);
  const int w = std::max(width, static_cast<int>(info.ptActual.x));
  int h = std::max(height, static_cast<int>(info.ptMinSize.y));
  if (info.ptMaxSize.y > 0) h = std::min(h, static_cast<int>(info.ptMaxSize.y));
  strip_->resize(w, h);
  shell::Hwnd bandWindow = ui::kNoWindow;
  band_->GetWindow(&bandWindow);
  if (auto *bw = qobject_cast<QWidget *>(ui::objectOf(bandWindow))) bw->setGeometry(strip_->rect());
  band_->ShowDW(true);
  strip_->show();
  return true;
}

QWidget *BandHost::bandWindow() const {
  if (band_ == nullptr) return nullptr;
  shell::Hwnd w = ui::kNoWindow;
  band_->GetWindow(&w);
  return qobject_cast<QWidget *>(ui::objectOf(w));
}

int BandHost::focusChanges() const { return site_ != nullptr ? site_->focusChanges.load() : 0; }

bool BandHost::close(int waitMs) {
  if (band_ == nullptr) return true;
  strip_->setMenuProvider(nullptr);
  band_->CloseDW(0);
  void *withSite = nullptr;
  if (com::succeeded(band_->QueryInterface(shell::kIidIObjectWithSite, &withSite))) {
    static_cast<shell::IObjectWithSite *>(withSite)->SetSite(nullptr);
    static_cast<shell::IObjectWithSite *>(withSite)->Release();
  }
  if (menu_ != nullptr) menu_->Release();
  menu_ = nullptr;
  band_->Release();
  band_ = nullptr;
  if (site_ != nullptr) site_->Release();
  site_ = nullptr;
  strip_->hide();
  QElapsedTimer timer;
  timer.start();
  while (com::CanUnloadServer(clsid_) != com::kSOk) {
    if (timer.elapsed() > waitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(50);
  }
  return true;
}

}  // namespace band
