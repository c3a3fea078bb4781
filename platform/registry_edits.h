// A person's edit of the user store, stored whole or not at all, and the
// rule of a program's interface thread: every write it makes to a hive
// belongs to such an edit.
//
// An EditScope is opened where an edit begins (a dialog's OK, a property
// committed, a wizard's result, a paste, a delete, an undo or redo step, a
// workspace added or removed) and finished where it ends: every write to
// the user store on this thread in between goes into one transaction.
// Finish() stores it; when the store refuses it (a full disk, a read-only
// folder) nothing of it is stored, and the caller keeps or puts back the
// screen and says so (RefusalText). Signals to other programs sent while
// the scope is open wait for Finish() and are dropped with a refused edit.
// Scopes nest: an inner one joins the outer (its Finish() answers true and
// the outer stores or refuses the whole). Use one on one thread.
//
// Every program with a window or a setting (the console, the alerter, the
// remote agent's setup, the band) marks its interface thread
// (EditsOnlyThread). From then on each write that thread makes to a hive (a
// value written or removed, a key made or removed) must come inside an open
// EditScope. A write outside any is a fault of the program: the edit it
// belongs to could be neither stored whole nor refused with a word to the
// person. The write goes through as before; the fault is counted
// (outsideEditWrites), said once per process on stderr and to the handler
// (the console's daily log), under the test run's mark (KELTRANE_TEST_RUN in
// the environment) each time on stderr with where it came from, and into
// the folder a test names in KELTRANE_TEST_FAULTS, which fails that test
// whatever program made it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/store_check.h"

namespace platform::registry {

// Why an edit was not stored: the store's file, the reason in words and
// the cause a person can act on.
struct EditRefusal {
  std::string What;  // "The rename of the graph", as the caller names the edit
  std::string File;
  std::string Reason;
  StoreCause Cause = StoreCause::Other;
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
  // handler has been told, or stderr without one).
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
  friend std::string openEditName();
  EditScope *outer_ = nullptr;
  std::unique_ptr<Transaction> tx_;
  std::vector<std::function<void()>> signals_;
  std::vector<std::function<void(bool)>> endings_;
  void runEndings(bool stored);
  EditRefusal refusal_;
  bool finished_ = false;
};

// A person's edit run whole: `edit` runs inside an EditScope named `what`
// and is stored or refused whole; a refused one is handed to the shower the
// program set (it shows the stored state again and says why). Inside an open
// edit it joins that one. True when it was stored (or joined).
bool RunPersonsEdit(const std::string &what, const std::function<void()> &edit);
// Who shows a refused edit of RunPersonsEdit; empty: none. Called on the
// edit's thread once everything of it was rolled back, while the widget
// whose input made the edit may still be on the stack: it must not destroy
// that widget at once.
void SetRefusedEditShower(std::function<void(const EditRefusal &)> shower);

// A setting a program keeps for the person (the recent file list, a
// window's place, a wizard's remembered values): `write` runs in an edit of
// its own named `what` (inside an open edit it joins that one). A refusal
// is said by the refused handler (the console's status bar and daily log)
// under that name, once for all of its values, with no box: the screen is
// as the person left it. True when it was stored (or joined). Off the
// interface thread `write` just runs.
bool KeepSetting(const std::string &what, const std::function<void()> &write);

// Marks this thread as the program's interface thread for the object's life
// (nested marks keep it marked).
class EditsOnlyThread {
 public:
  EditsOnlyThread();
  ~EditsOnlyThread();
  EditsOnlyThread(const EditsOnlyThread &) = delete;
  EditsOnlyThread &operator=(const EditsOnlyThread &) = delete;
};

// True while this thread has an EditScope open; the name of its outermost.
bool editOpen();
std::string openEditName();

// True on a thread marked EditsOnlyThread.
bool editsOnlyThread();

// How many writes of an interface thread came outside an edit in this
// process.
uint64_t outsideEditWrites();

// Who hears of a write outside an edit (once per process, outside the test
// run): the line said on stderr. Empty: only stderr.
void setOutsideEditHandler(std::function<void(const std::string &line)> handler);

}  // namespace platform::registry
