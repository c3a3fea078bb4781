// A dialog's OK stored as one edit of the user store (registry_edits.h):
// every program with a window (the console, the alerter, the remote agent's
// setup) stores a person's change this way, whole, or refuses it whole with
// a box that names the store, the cause and what to do, while the dialog
// stays open with what the person typed.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace platform::ui {

// Runs `write` inside an EditScope named `what` ("The alerter's settings").
// True when the edit was stored. False when nothing of it was: an error box
// owned by `owner` with `caption` said why (RefusalText) before this
// returns; the caller keeps its dialog open. `write` answers false when a
// write of its own failed (the edit is then refused whole, as a failed
// commit is).
bool StoreWholeOrSay(QWidget *owner, const std::string &what, const std::string &caption,
                     const std::function<bool()> &write);

}  // namespace platform::ui
