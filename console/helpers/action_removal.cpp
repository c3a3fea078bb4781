#include "console/helpers/action_removal.h"

#include "console/config/front_end_actions.h"
#include "platform/ui_message_box.h"

namespace console {

namespace ui = platform::ui;

int DeleteFrontEndActionEverywhere(int32_t actionId, int frontEnd, QWidget *owner, config::ConsoleModel &model) {
  return config::DeleteFrontEndActionEverywhere(model, actionId, frontEnd, [owner](int32_t count) {
    ui::MessageBoxOptions o;
    o.owner = owner;
    o.text = config::ActionRemovalQuestion(count);
    o.caption = "Warning";
    o.style = ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2;
    o.html = true;
    return ui::AskWithDoNotAsk(config::kMsgBoxNotifWarning, o, ui::DoNotAsk::SuppressOnly) == ui::IDOK;
  });
}

}  // namespace console
