// The console's neighbours of the view as far as they are built: the
// first-run wizard and the recent-host cache; the rest is still done by the
// stand-ins.
#pragma once

#include "console/shell/view_neighbours.h"

class QWidget;

namespace console {

class CKTRsdiView;

class AppNeighbours : public StandInNeighbours {
 public:
  void SetView(CKTRsdiView *view) { view_ = view; }
  // Opens the first-run wizard modal over the view (without a nested event
  // loop, so the console can still close meanwhile); when it ends, the view
  // lays itself out again.
  void FirstRunTimer() override;
  // The recent-host cache of the network tools, loaded from and freed to
  // the store.
  void LoadHostCache() override;
  void FreeHostCache() override;
  // The open wizard, null when none (for tests).
  QWidget *FirstRunWizardWindow() const;

 private:
  CKTRsdiView *view_ = nullptr;
};

}  // namespace console
