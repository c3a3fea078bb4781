#include "platform/ui_leave.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace platform::ui {

namespace {

// Rounds of closing before EndModalLoops gives up on a window that keeps
// coming back (a close handler that opens another box, say).
constexpr int kMaxRounds = 64;

std::vector<SettingsKeeper *> &keepers() {
  static std::vector<SettingsKeeper *> list;
  return list;
}

std::vector<std::pair<const ModalLoopScope *, QPointer<QDialog>>> &scopes() {
  static std::vector<std::pair<const ModalLoopScope *, QPointer<QDialog>>> list;
  return list;
}

bool g_leaving = false;

// Closes `window` as a person's close would; a window still shown after
// that is rejected (a dialog) or hidden.
void closeOrEnd(QWidget *window) {
  QPointer<QWidget> guard(window);
  window->close();
  if (guard == nullptr || !guard->isVisible()) return;
  if (auto *dialog = qobject_cast<QDialog *>(guard.data())) {
    dialog->reject();
  } else {
    guard->hide();
  }
}

}  // namespace

SettingsKeeper::SettingsKeeper() { keepers().push_back(this); }

SettingsKeeper::~SettingsKeeper() { std::erase(keepers(), this); }

void SaveKeptSettings() {
  // A keeper's save does not make or destroy keepers; the copy keeps the
  // walk sound if one ever does.
  const std::vector<SettingsKeeper *> now = keepers();
  for (SettingsKeeper *keeper : now)
    if (std::find(keepers().begin(), keepers().end(), keeper) != keepers().end()) keeper->SaveSettings();
}

void BeginLeaving() { g_leaving = true; }
bool Leaving() { return g_leaving; }

ModalLoopScope::ModalLoopScope(QDialog *dialog) { scopes().emplace_back(this, dialog); }

ModalLoopScope::~ModalLoopScope() {
  std::erase_if(scopes(), [this](const auto &entry) { return entry.first == this; });
}

int EndModalLoops() {
  int ended = 0;
  // A popup menu's loop is the innermost one while it is open.
  for (int round = 0; round < kMaxRounds; ++round) {
    QWidget *popup = QApplication::activePopupWidget();
    if (popup == nullptr) break;
    popup->close();
    ++ended;
  }
  for (int round = 0; round < kMaxRounds; ++round) {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal == nullptr) break;
    closeOrEnd(modal);
    ++ended;
  }
  // Hand-run loops, hidden ones included.
  std::vector<QPointer<QDialog>> running;
  for (const auto &entry : scopes()) running.push_back(entry.second);
  for (const QPointer<QDialog> &dialog : running) {
    if (dialog == nullptr) continue;
    dialog->reject();
    ++ended;
  }
  return ended;
}

}  // namespace platform::ui
