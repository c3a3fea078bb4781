// The tray alerter's whole run (alerter_main.h).
#include "alerter/alerter_main.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include <QApplication>

#include "alerter/keltrane_alerter_dlg.h"
#include "logger/store_refusal.h"
#include "platform/held_folder.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/store_check.h"
#include "platform/sync.h"
#include "platform/ui_message_box.h"
#include "platform/ui_screen_fit.h"
#include "platform/usage.h"

namespace alerter {

namespace {

constexpr char kUsage[] =
    "usage: Keltrane-Alerter\n"
    "  The tray alerter: shows the overall alarm state the monitoring service reports; takes no options.\n";

}  // namespace

int RunAlerter(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  platform::process::raiseOpenFileLimit();
  platform::sync::NamedMutex single = platform::sync::NamedMutex::create("KeltraneAlerterMutexString", true);
  if (single.existed()) return 0;
  // A data folder another user could swap or write (the alerter's log lines
  // are kept there) is not used at all: said on stderr and in a box, with
  // what to do about it.
  if (const std::string why = platform::held::dataFolderRefusal(); !why.empty()) {
    std::fprintf(stderr, "Keltrane-Alerter: the data folder is refused: %s; the alerter stops.\n", why.c_str());
    if (platform::ui::HasDisplay()) {
      QApplication app(argc, argv);
      platform::ui::MessageBox(nullptr,
                               "The Keltrane alerter does not use its data folder " + platform::paths::dataFolder() +
                                   ": " + why + ".",
                               "Keltrane Alerter", platform::ui::MB_OK | platform::ui::MB_ICONERROR);
    }
    std::fflush(nullptr);
    _exit(1);
  }
  // A store that cannot be read (the alerter's settings are in it) stops the
  // alerter: said on stderr, in the daily log and, where a person sees it, in
  // a box; the file is left as it is.
  constexpr const char *kOutcome = "the alerter stops";
  if (const auto unreadable = ktlog::RefuseUnreadableStore("Keltrane-Alerter", kOutcome)) {
    if (platform::ui::HasDisplay()) {
      QApplication app(argc, argv);
      platform::ui::MessageBox(nullptr,
                               platform::registry::unreadableStoreBoxText("Keltrane Alerter", kOutcome, *unreadable),
                               "Keltrane Alerter", platform::ui::MB_OK | platform::ui::MB_ICONERROR);
    }
    std::fflush(nullptr);
    _exit(1);
  }
  QApplication app(argc, argv);
  app.setApplicationName("KeltraneAlerter");
  app.setQuitOnLastWindowClosed(false);
  platform::ui::InstallWindowRules();
  alerter::CKeltraneAlerterDlg dialog;
  QObject::connect(&dialog, &QDialog::finished, &app, &QApplication::quit);
  app.exec();
  // The client thread may be inside a connect or a log-on: it ends with the
  // process.
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace alerter
