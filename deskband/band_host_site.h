// The band host's side of the shell: the always-on-top strip window that
// stands in for the taskbar, the site object a band is given (its window and
// the focus notifications), and the steps the taskbar takes with a band:
// create it by its class id, size it, show it, offer its context menu, close
// and release it, and unload its module once the module allows it.
//
// Threads: the GUI thread only.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <QWidget>

#include "deskband/shell_band.h"

class QMenu;

namespace band {

// The strip: a frameless, always-on-top window; a right click opens the
// band's context menu.
class BandStrip : public QWidget {
 public:
  BandStrip();
  // The band whose menu the strip offers (not owned; may be null).
  void setMenuProvider(shell::IContextMenu *menu) { menu_ = menu; }

 protected:
  void contextMenuEvent(QContextMenuEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  shell::IContextMenu *menu_ = nullptr;
};

// The context menu of a band, as the taskbar builds it: the band's items
// inserted at position 0 with command ids from `firstId`. The caller owns the
// menu; a chosen action's data minus `firstId` is the command to invoke.
QMenu *BuildBandMenu(shell::IContextMenu *band, QWidget *parent, uint32_t firstId = 1);

class BandHost {
 public:
  BandHost();
  ~BandHost();  // closes

  // Creates the band of `clsid` through the class registry, sets the site,
  // asks its size, resizes the strip (at least `width` x `height`) and shows
  // the band. False, with the reason in *error, when any step fails.
  bool open(const platform::com::Guid &clsid, int width, int height, std::string *error);
  // CloseDW, SetSite(null) and the last release; then waits (processing
  // events, at most `waitMs`) until the band's module says it may be
  // unloaded (its own threads have finished). True when it said so.
  bool close(int waitMs = 20000);

  BandStrip &strip() { return *strip_; }
  shell::IDeskBand *band() const { return band_; }
  shell::IContextMenu *menu() const { return menu_; }
  // The band's own window (a child of the strip), null when none.
  QWidget *bandWindow() const;
  // How many times the band reported a focus change.
  int focusChanges() const;

 private:
  class Site;
  std::unique_ptr<BandStrip> strip_;
  Site *site_ = nullptr;
  shell::IDeskBand *band_ = nullptr;
  shell::IContextMenu *menu_ = nullptr;
  platform::com::Guid clsid_;
};

}  // namespace band
