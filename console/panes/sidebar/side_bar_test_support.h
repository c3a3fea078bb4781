// Tests of the side bar and its graph pane: a registered window standing for
// the view, which writes down the messages it gets (the print requests).
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include <QWidget>

#include "platform/ui.h"

namespace console::testing {

class RecordingView : public QWidget {
 public:
  using Message = std::tuple<uint32_t, uintptr_t, intptr_t>;  // number, wParam, lParam
  RecordingView() {
    window = platform::ui::registerWindow(this, [this](platform::ui::WindowMessage &m) {
      got.emplace_back(m.number(), m.wParam(), m.lParam());
      return intptr_t(0);
    });
  }
  ~RecordingView() override { platform::ui::unregisterWindow(window); }
  platform::ui::WindowHandle window;
  std::vector<Message> got;
};

}  // namespace console::testing
