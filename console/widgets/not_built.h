// The commands whose window this version of the console does not have yet
// say so in a message box and change nothing. One helper, one text: the work
// that builds such a window removes its command's call.
// GUI thread only.
#pragma once

#include <string>
#include <string_view>

class QWidget;

namespace console {

// "<window> is not built yet in this version of Keltrane. Nothing was changed."
std::string NotBuiltYetText(std::string_view window);
// Shows that text in an information box over `owner` (captioned "Keltrane").
void NotBuiltYet(QWidget *owner, std::string_view window);

}  // namespace console
