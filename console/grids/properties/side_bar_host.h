// The side bar's tab host: a tab widget holding the Properties tab (side
// bar tab index 2). It is a registered window the console's panes address:
//   8010 selection changed (wParam an element or -1, lParam a graph or -1):
//        the Properties tab shows that item's page;
//   4999 show tab (lParam a tab index): brings that tab to the front;
//   8012 refill properties: builds the shown page again;
//   5000 repaint bar: repaints.
// Tab indexes without a tab yet are ignored. GUI thread only.
#pragma once

#include <QWidget>

#include "console/grids/properties/properties_grid.h"
#include "platform/ui.h"

class QTabWidget;

namespace console {

class CSideBarHost : public QWidget {
 public:
  static constexpr int kPropertiesTab = 2;

  explicit CSideBarHost(QWidget *parent = nullptr);
  ~CSideBarHost() override;

  platform::ui::WindowHandle Window() const { return window_; }
  CPropertiesGrid *Properties() const { return properties_; }
  // The side bar tab index in front.
  int CurrentTab() const;
  void ShowTab(int index);

 private:
  intptr_t OnMessage(platform::ui::WindowMessage &message);

  QTabWidget *tabs_ = nullptr;
  CPropertiesGrid *properties_ = nullptr;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
};

}  // namespace console
