#include "platform/ui_store_edit.h"

#include "platform/registry_edits.h"
#include "platform/registry_quiet.h"
#include "platform/ui_message_box.h"

namespace platform::ui {

namespace reg = platform::registry;

bool StoreWholeOrSay(QWidget *owner, const std::string &what, const std::string &caption,
                     const std::function<bool()> &write) {
  reg::EditRefusal refusal;
  {
    // The failed writes are said once, by the box and the refusal, not each
    // on stderr.
    reg::QuietFailures quiet;
    reg::EditScope edit(what);
    if (write()) {
      if (edit.Finish()) return true;
      refusal = edit.Refusal();
    } else {
      // A write refused on the way: nothing of the edit is stored (the
      // scope rolls it back as it ends).
      refusal = reg::LastWriteRefusal(what);
    }
  }
  MessageBox(owner, reg::RefusalText(refusal), caption, MB_OK | MB_ICONERROR);
  return false;
}

}  // namespace platform::ui
