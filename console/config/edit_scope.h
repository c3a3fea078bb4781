// One edit a person makes in the console, stored whole or not at all.
//
// An EditScope is opened where an edit begins (a property committed, a
// wizard's result, a paste, a delete, an undo or redo step, a workspace
// added or removed) and finished where it ends: every write to the user
// store on this thread in between goes into one transaction. Finish()
// stores it; when the store refuses it (a full disk, a read-only folder)
// nothing of it is stored, and the caller puts the screen back to what is
// stored and says so (RefusalText). The service hears of the edit's
// changes (item dirty, aquirer start, reload, restart) only once they are
// stored: the signals sent while the scope is open wait for Finish() and
// are dropped with a refused edit.
//
// Scopes nest: an inner one joins the outer (its Finish() answers true and
// the outer stores or refuses the whole). Use it on one thread.
//
// The store knows an edit is open (platform/registry_edits.h): on the
// console's interface thread every write to the store comes inside one, and
// a write outside any is a fault of the program.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_edits.h"
#include "platform/store_check.h"

namespace config {

// Why an edit was not stored: the store's file, the reason in words and
// the cause a person can act on.
struct EditRefusal {
  std::string What;  // "The rename of the graph", as the caller names the edit
  std::string File;
  std::string Reason;
  platform::registry::StoreCause Cause = platform::registry::StoreCause::Other;
};

// The refusal of edit `what` as the store's last failure on this thread
// says it: for an edit given up because one of its writes was refused on
// the way (nothing of it is stored), and for one Finish() could not store.
EditRefusal LastWriteRefusal(const std::string &what);

// "<what> could not be saved: the store <file> cannot be written
// (<reason>). Nothing of it was stored. <what to do>"
std::string RefusalText(const EditRefusal &refusal);

class EditScope {
 public:
  explicit EditScope(std::string what);
  // Without Finish(): everything is rolled back and its signals dropped.
  ~EditScope();
  EditScope(const EditScope &) = delete;
  EditScope &operator=(const EditScope &) = delete;

  // Stores the edit: true when it is stored (its signals are sent then),
  // false when nothing of it is (Refusal() says why, and the refusal
  // handler has been told).
  bool Finish();
  const EditRefusal &Refusal() const { return refusal_; }

  // True while this thread has an edit open.
  static bool Open();
  // Runs `ending` once the outermost open edit ends, with true when it was
  // stored and false when nothing of it was (refused, or given up without
  // Finish()). Without an open edit: nothing runs.
  static void AtEnd(std::function<void(bool stored)> ending);
  // Runs `signal` now, or inside an open edit once it is stored.
  static void AfterStored(std::function<void()> signal);

  // Who hears of each refused edit and of each stored one (the console's
  // status bar); empty: none. Called on the edit's thread.
  static void SetRefusedHandler(std::function<void(const EditRefusal &)> handler);
  static void SetStoredHandler(std::function<void()> handler);

 private:
  platform::registry::EditMark mark_;
  EditScope *outer_ = nullptr;
  std::unique_ptr<platform::registry::Transaction> tx_;
  std::vector<std::function<void()>> signals_;
  std::vector<std::function<void(bool)>> endings_;
  void runEndings(bool stored);
  EditRefusal refusal_;
  bool finished_ = false;
};

// A person's edit run whole: `edit` runs inside an EditScope named `what`
// and is stored or refused whole; a refused one is handed to the shower the
// console set (it shows the stored state again and says why). Inside an open
// edit it joins that one. True when it was stored (or joined).
bool RunPersonsEdit(const std::string &what, const std::function<void()> &edit);
// Who shows a refused edit of RunPersonsEdit; empty: none. Called on the
// edit's thread once everything of it was rolled back, while the widget
// whose input made the edit may still be on the stack: it must not destroy
// that widget at once.
void SetRefusedEditShower(std::function<void(const EditRefusal &)> shower);

// A setting the console keeps for the person (the recent file list, a
// window's place, a wizard's remembered values): `write` runs in an edit of
// its own named `what` (inside an open edit it joins that one). A refusal
// is said by the status bar and the daily log under that name (the refused
// handler), once for all of its values, with no box: the screen is as the
// person left it. True when it was stored (or joined). Off the interface
// thread (platform/registry_edits.h) `write` just runs.
bool KeepSetting(const std::string &what, const std::function<void()> &write);

}  // namespace config
