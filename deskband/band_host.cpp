// BandrowHost: the strip window that hosts a desk band, standing in for the
// taskbar. It creates the band by its class id through the class registry,
// sizes and shows it, offers its context menu on a right click, and when its
// strip window is closed or on SIGTERM or SIGINT (whatever box is open)
// closes and releases it and unloads its module before it ends. It does not read its standard input, so
// it runs as well from an autostart entry or a service manager (standard
// input /dev/null) as from a terminal.
//
//   BandrowHost [--clsid {...}] [--size WIDTHxHEIGHT]   (default: the desk band)
//
// The band's module is registered first with ktregsvr. Prints "ready" once
// the band is shown and "closed=<0|1>" once the module said it may be
// unloaded (0) or the wait gave up (1). Exit code 0, or 1 when the band could
// not be created (said on stderr, in the daily log and in a box when there
// is a display: an unregistered class with the ktregsvr step) or the user
// store cannot be read (said in a box too, when there is a display).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include "core/logger_leave.h"
#include "deskband/band_host_refusal.h"
#include "deskband/band_host_site.h"
#include "deskband/desk_band.h"
#include "logger/store_refusal.h"
#include "platform/held_folder.h"
#include "platform/paths.h"
#include "platform/com_inproc.h"
#include "platform/process.h"
#include "platform/registry_edits.h"
#include "platform/store_check.h"
#include "platform/ui_leave.h"
#include "platform/ui_message_box.h"
#include "platform/ui_screen_fit.h"
#include "platform/usage.h"

namespace {

int stopPipe[2] = {-1, -1};

void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] ssize_t n = write(stopPipe[1], &c, 1);
}

constexpr char kUsage[] =
    "usage: BandrowHost [--clsid {...}] [--size WxH]\n"
    "  Shows the desk band (by default the Keltrane band) in an always-on-top strip.\n"
    "  --clsid  the class id of the band to host\n"
    "  --size   the strip's size in pixels, e.g. 200x32\n";

// The host's whole run, up to the line "closed=..."; the exit code.
int run(int argc, char **argv) {
  platform::process::raiseOpenFileLimit();
  std::string clsidText = platform::com::toString(band::kClsidDeskBand);
  int width = 200;
  int height = 32;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--clsid" && i + 1 < argc) {
      clsidText = argv[++i];
    } else if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "BandrowHost: --size takes WIDTHxHEIGHT\n");
        return 1;
      }
    } else {
      std::fprintf(stderr, "usage: BandrowHost [--clsid {...}] [--size WxH]\n");
      return 1;
    }
  }
  auto clsid = platform::com::parseGuid(clsidText);
  if (!clsid) {
    std::fprintf(stderr, "BandrowHost: %s is not a class id\n", clsidText.c_str());
    return 1;
  }

  // A store that cannot be read stops the host before the band reads it:
  // said on stderr, in the daily log and, where a person sees it, in a box;
  // the file is left as it is.
  constexpr const char *kOutcome = "the band host stops";
  const auto unreadable = ktlog::RefuseUnreadableStore("BandrowHost", kOutcome);
  if (unreadable && !platform::ui::HasDisplay()) return 1;
  QApplication app(argc, argv);
  platform::ui::InstallWindowRules();
  if (unreadable) {
    platform::ui::MessageBox(nullptr, platform::registry::unreadableStoreBoxText("The Keltrane band", kOutcome, *unreadable),
                             "Keltrane Band", platform::ui::MB_OK | platform::ui::MB_ICONERROR);
    return 1;
  }
  // A data folder another user could swap or write is not used at all.
  if (const std::string why = platform::held::dataFolderRefusal(); !why.empty()) {
    std::fprintf(stderr, "BandrowHost: the data folder is refused: %s; the band host stops.\n", why.c_str());
    platform::ui::MessageBox(nullptr,
                             "The Keltrane band does not use its data folder " + platform::paths::dataFolder() + ": " +
                                 why + ".\n\nDo as said, then start the band again.",
                             "Keltrane Band", platform::ui::MB_OK | platform::ui::MB_ICONERROR);
    return 1;
  }
  if (pipe(stopPipe) != 0) return 1;
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);
  QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
  // A box the band shows (its error boxes) may be open: its loop ends as
  // its close would, and so does the host's. exit() rather than quit(),
  // which a window that refuses to close would hold up.
  QObject::connect(&stop, &QSocketNotifier::activated, &app, [] {
    platform::ui::BeginLeaving();
    QCoreApplication::exit(0);
    platform::ui::EndModalLoops();
  });

  band::BandHost host;
  std::string error;
  if (!host.open(*clsid, width, height, &error)) {
    // Said where the person looks: a box (with a display), the daily log
    // and stderr; an unregistered class with the step that registers it.
    band::ReportBandCreateFailure(*clsid, error, platform::ui::HasDisplay());
    host.close(0);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  {
    // While the band runs, the host's thread is the band's interface
    // thread: each of its writes to the store belongs to a person's edit.
    // Its opening (the shipped servers registered on a root's first use)
    // and its close are the program's own.
    const platform::registry::EditsOnlyThread interfaceThread;
    app.exec();
  }
  const bool unloaded = host.close();
  std::printf("closed=%d\n", unloaded ? 0 : 1);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  const int code = run(argc, argv);
  // The band's own threads are detached: each gives back its module count
  // and then still runs its last steps (its trace line, its thread-local
  // store connections), and the core's threads end the same way after they
  // say they have stopped. Windows ends every other thread of a process
  // before it destroys the process's static objects; exit() destroys them
  // while such threads may still run, so a thread that a loaded machine
  // holds back past that point could touch a destroyed object and take the
  // process down after "closed=" was printed. The band, its window and the
  // application object are gone by now: the process ends here without
  // destroying static objects, as it would there.
  // The log writer quits after the band's last line, when the band was the
  // last app to leave.
  LoggerLeave();
  std::fflush(nullptr);
  std::_Exit(code);
}
