// The host status chart of the graph pane's status view
// (`CGraphsWorkspace`): a three-dimensional pie (chart type 32) over the
// device elements of the shown workspace. Host mode (0, "Host Status"):
// hosts without checks, with all OK, with some Warnings, with some
// Critical. Service mode (1, "Service Status"): OK, Critical, Warning and
// other checks. The chart is built afresh on every show, every alarm
// notification (MsgAlarmNotification, relayed by the side bar) and every
// mode switch, and prints as one page (print source kind 19).
//
// The pane creates it with the mode; its "Show Host Stats" / "Show Service
// Stats" commands call SetMode and Recount. Nothing is sent back.
// Registered with the window layer (platform/ui) at creation. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <QWidget>

#include "console/chart/chart.h"
#include "console/widgets/print_source.h"
#include "platform/ui.h"

namespace config {
struct ConsoleModel;
}

namespace graphs {

class CGraphsWorkspace : public QWidget, public console::PrintSource {
 public:
  static constexpr int32_t kPrintKind = 19;

  // A chart window in `mode` (0 hosts, 1 services) over `model` (the
  // console's model when null). No chart until the first count.
  CGraphsWorkspace(int mode, QWidget *parent, config::ConsoleModel *model = nullptr);
  ~CGraphsWorkspace() override;

  platform::ui::WindowHandle Window() const { return window_; }
  int Mode() const { return mode_; }
  // Sets the mode; the caller recounts (as the pane's commands do).
  void SetMode(int mode) { mode_ = mode == 0 ? 0 : 1; }

  // Builds the chart anew from the element table and sets the ready flag.
  void Recount();
  bool Ready() const { return ready_; }
  // The four values of the last count, group 0 to 3.
  const std::array<int32_t, 4> &Counts() const { return counts_; }
  chart::CGraph *Chart() const { return chart_.get(); }

  // The chart drawn over the page (DrawGraph, legend flag 1).
  void PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  config::ConsoleModel *model_;
  int mode_;
  bool ready_ = false;
  std::array<int32_t, 4> counts_{0, 0, 0, 0};
  std::unique_ptr<chart::CGraph> chart_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
};

}  // namespace graphs
