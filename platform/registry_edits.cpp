#include "platform/registry_edits.h"

#include <cstdio>
#include <utility>

#include "platform/registry_quiet.h"

namespace platform::registry {

namespace reg = platform::registry;

namespace {

thread_local EditScope *tOpen = nullptr;
// How many marks make this thread the interface thread.
thread_local int tEditsOnly = 0;
std::function<void(const EditRefusal &)> gRefused;
std::function<void()> gStored;
std::function<void(const EditRefusal &)> gShower;

std::string folderOf(const std::string &file) {
  const size_t cut = file.rfind('/');
  return cut == std::string::npos ? std::string(".") : file.substr(0, cut);
}

}  // namespace

EditRefusal LastWriteRefusal(const std::string &what) {
  EditRefusal refusal;
  refusal.What = what;
  refusal.File = reg::hiveFile(reg::Hive::User);
  refusal.Reason = reg::lastFailure();
  if (refusal.Reason.empty()) refusal.Reason = "the store could not be written";
  refusal.Cause = reg::lastFailureCause();
  return refusal;
}

std::string RefusalText(const EditRefusal &r) {
  std::string text = r.What + " could not be saved: the store " + r.File + " cannot be written (" + r.Reason +
                     "). Nothing of it was stored. ";
  const std::string folder = folderOf(r.File);
  switch (r.Cause) {
    case reg::StoreCause::Full: text += "Free some space on the disk that holds " + folder; break;
    case reg::StoreCause::ReadOnly: text += "Give this user the right to write the folder " + folder; break;
    case reg::StoreCause::Locked: text += "Close the program that holds the file locked"; break;
    default: text += "Check the folder " + folder + " and its disk"; break;
  }
  text += ", then make the change again.";
  return text;
}

EditScope::EditScope(std::string what) : outer_(tOpen) {
  refusal_.What = std::move(what);
  tOpen = this;
  if (outer_ == nullptr) tx_ = std::make_unique<reg::Transaction>(reg::Hive::User, reg::Transaction::Begin::AtFirstWrite);
}

EditScope::~EditScope() {
  if (!finished_ && tx_) tx_->rollback();
  tOpen = outer_;
  if (finished_) return;
  // An inner edit given up leaves its writes to the outer one, and so its
  // endings too.
  if (outer_ != nullptr) {
    for (auto &e : endings_) outer_->endings_.push_back(std::move(e));
    endings_.clear();
  } else {
    runEndings(false);
  }
}

void EditScope::runEndings(bool stored) {
  std::vector<std::function<void(bool)>> endings = std::move(endings_);
  endings_.clear();
  for (auto &ending : endings) ending(stored);
}

bool EditScope::Finish() {
  if (finished_) return refusal_.Reason.empty();
  finished_ = true;
  tOpen = outer_;
  if (outer_ != nullptr) {
    // Joins the outer edit: its signals wait for that one.
    for (auto &s : signals_) outer_->signals_.push_back(std::move(s));
    signals_.clear();
    for (auto &e : endings_) outer_->endings_.push_back(std::move(e));
    endings_.clear();
    return true;
  }
  reg::Status s = tx_->valid() ? tx_->commit() : tx_->status();
  if (s == reg::Status::InvalidHandle) s = reg::Status::IoFailed;
  if (s != reg::Status::Success) {
    refusal_ = LastWriteRefusal(refusal_.What);
    signals_.clear();
    runEndings(false);
    // With no one to tell (a program without a status bar, or the
    // console's window already gone on its way out) the refusal is said on
    // stderr.
    if (gRefused)
      gRefused(refusal_);
    else
      std::fprintf(stderr, "%s\n", RefusalText(refusal_).c_str());
    return false;
  }
  std::vector<std::function<void()>> signals = std::move(signals_);
  signals_.clear();
  runEndings(true);
  for (auto &signal : signals) signal();
  // Only an edit that wrote tells that the store takes writes again.
  if (gStored && reg::lastCommitWrote()) gStored();
  return true;
}

bool EditScope::Open() { return tOpen != nullptr; }

void EditScope::AtEnd(std::function<void(bool stored)> ending) {
  if (tOpen != nullptr) tOpen->endings_.push_back(std::move(ending));
}

void EditScope::AfterStored(std::function<void()> signal) {
  if (tOpen != nullptr)
    tOpen->signals_.push_back(std::move(signal));
  else
    signal();
}

void EditScope::SetRefusedHandler(std::function<void(const EditRefusal &)> handler) { gRefused = std::move(handler); }
void EditScope::SetStoredHandler(std::function<void()> handler) { gStored = std::move(handler); }

bool RunPersonsEdit(const std::string &what, const std::function<void()> &edit) {
  if (EditScope::Open()) {
    edit();
    return true;
  }
  EditScope scope(what);
  edit();
  if (scope.Finish()) return true;
  if (gShower) gShower(scope.Refusal());
  return false;
}

void SetRefusedEditShower(std::function<void(const EditRefusal &)> shower) { gShower = std::move(shower); }

bool KeepSetting(const std::string &what, const std::function<void()> &write) {
  // Off the interface thread (a unit's test, a helper thread) the writes
  // go as they are: no person waits for a word there.
  if (EditScope::Open() || !reg::editsOnlyThread()) {
    write();
    return true;
  }
  // One failed write says nothing on stderr of its own: the refusal names
  // the setting once.
  reg::QuietFailures quiet;
  EditScope scope(what);
  write();
  return scope.Finish();
}

EditsOnlyThread::EditsOnlyThread() { ++tEditsOnly; }
EditsOnlyThread::~EditsOnlyThread() { --tEditsOnly; }

bool editOpen() { return tOpen != nullptr; }

std::string openEditName() {
  const EditScope *outermost = tOpen;
  if (outermost == nullptr) return "";
  while (outermost->outer_ != nullptr) outermost = outermost->outer_;
  return outermost->refusal_.What;
}

bool editsOnlyThread() { return tEditsOnly > 0; }

}  // namespace platform::registry
