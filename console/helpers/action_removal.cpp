#include "console/helpers/action_removal.h"

#include <algorithm>

#include "console/config/front_end_actions.h"
#include "platform/ui_message_box.h"

namespace console {

namespace ui = platform::ui;

bool ConfirmActionRemoval(int32_t actionId, int frontEnd, QWidget *owner, const config::ConsoleModel &model) {
  const uint8_t kind = frontEnd != 0 ? config::kActionFrontEnd : config::kActionBackEnd;
  int32_t count = 0;
  for (const config::TargetRecord &r : model.Targets.Records)
    count += static_cast<int32_t>(std::count_if(r.Actions.begin(), r.Actions.end(), [&](const auto &e) {
      return e.ActionId == actionId && e.Kind == kind;
    }));
  if (count == 0) return true;
  ui::MessageBoxOptions o;
  o.owner = owner;
  o.text = config::ActionRemovalQuestion(count);
  o.caption = "Warning";
  o.style = ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2;
  o.html = true;
  return ui::AskWithDoNotAsk(config::kMsgBoxNotifWarning, o, ui::DoNotAsk::SuppressOnly) == ui::IDOK;
}

}  // namespace console
