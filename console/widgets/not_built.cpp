#include "console/widgets/not_built.h"

#include "core/targets.h"
#include "platform/ui_message_box.h"

namespace console {

std::string NotBuiltYetText(std::string_view window) {
  return std::string(window) + " is not built yet in this version of Keltrane. Nothing was changed.";
}

void NotBuiltYet(QWidget *owner, std::string_view window) {
  CTargets::ClientLog(LogInfo, "View: %.*s asked for, not built yet.", static_cast<int>(window.size()), window.data());
  platform::ui::MessageBox(owner, NotBuiltYetText(window), "Keltrane",
                           platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
}

}  // namespace console
