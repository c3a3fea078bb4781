#include "console/shell/console_main.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include "console/shell/ktr_app.h"
#include "core/logger_leave.h"
#include "core/targets.h"
#include "images/images.h"
#include "logger/daily_log.h"
#include "logger/writer_line.h"
#include "logger/store_refusal.h"
#include "platform/held_folder.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/store_check.h"
#include "platform/ui_leave.h"
#include "platform/ui_message_box.h"
#include "platform/ui_screen_fit.h"

namespace console {

namespace {

int g_signalFds[2] = {-1, -1};

void onStopSignal(int) {
  char c = 1;
  ssize_t ignored = write(g_signalFds[0], &c, 1);
  (void)ignored;
}

[[noreturn]] void endProcess(int code) {
  // The log writer quits after the console's last line, when the console
  // was the last app to leave.
  LoggerLeave();
  std::fflush(nullptr);
  _exit(code);
}

// The core library's boxes (a log writer it cannot start, an aquirer list it
// cannot read) come from any thread at any time of the start. They wait
// until the main frame shows, so that none hides behind the splash screen
// (which stays on top), and then show one after the other.
std::mutex g_noticeLock;
std::deque<std::pair<std::string, std::string>> g_notices;  // text, title
std::atomic<bool> g_noticesReady{false};
bool g_noticeShowing = false;  // GUI thread only

void showCoreNotices() {
  if (!g_noticesReady.load() || g_noticeShowing) return;
  g_noticeShowing = true;
  while (!platform::ui::Leaving()) {
    std::pair<std::string, std::string> notice;
    {
      std::lock_guard<std::mutex> lock(g_noticeLock);
      if (g_notices.empty()) break;
      notice = std::move(g_notices.front());
      g_notices.pop_front();
    }
    platform::ui::MessageBox(QApplication::activeWindow(), notice.first, notice.second,
                             platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
  }
  g_noticeShowing = false;
}

void onCoreMessageBox(const char *text, const char *title) {
  {
    std::lock_guard<std::mutex> lock(g_noticeLock);
    g_notices.emplace_back(text, title);
  }
  QMetaObject::invokeMethod(qApp, &showCoreNotices, Qt::QueuedConnection);
}

// A store that cannot be read stops the console before anything reads or
// writes it: said on stderr and in the daily log, and in a box where a
// person can see one (started from the desktop, stderr goes nowhere).
void refuseUnreadableStore(int &argc, char **argv) {
  constexpr const char *kOutcome = "the console stops";
  const std::optional<platform::registry::UnreadableStore> unreadable =
      ktlog::RefuseUnreadableStore("Keltrane", kOutcome);
  if (!unreadable) return;
  if (platform::ui::HasDisplay()) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Keltrane");
    QApplication::setWindowIcon(images::Own("keltrane"));
    platform::ui::MessageBox(nullptr, platform::registry::unreadableStoreBoxText("Keltrane", kOutcome, *unreadable),
                             "Keltrane", platform::ui::MB_OK | platform::ui::MB_ICONERROR);
  }
  endProcess(1);
}

// Without its runtime folder (pipes, shared maps, locks) the console could
// only wait for an app table it can never map: it says why once, on stderr,
// in the daily log and in a box, and ends.
void refuseUnusableRuntimeFolder(int &argc, char **argv) {
  std::string folder;
  const std::string why = platform::paths::checkRuntimeFolder(&folder);
  if (why.empty()) return;
  const std::string line = "Keltrane: cannot use the runtime folder " + folder + " (" + why + "), the console stops.";
  std::fprintf(stderr, "%s\n", line.c_str());
  ktlog::WriteLineOnceByLogWriterPath(ktlog::kLevelError, ktlog::kSourceClient, line);
  // The box wherever Qt can show one (offscreen too: a person or a test
  // dismisses it); without any display the line is all there is.
  if (platform::ui::HasDisplay() || std::getenv("QT_QPA_PLATFORM") != nullptr) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Keltrane");
    QApplication::setWindowIcon(images::Own("keltrane"));
    platform::ui::MessageBox(nullptr,
                             "The console cannot use its runtime folder " + folder + " (" + why +
                                 "), so it cannot meet the service and the other programs, and stops.\n\n"
                                 "Start it with XDG_RUNTIME_DIR or TMPDIR naming a shorter folder of this user.",
                             "Keltrane", platform::ui::MB_OK | platform::ui::MB_ICONERROR);
  }
  endProcess(1);
}

// A data folder another user could swap or write stops the console before
// it writes there: said on stderr and in a box (the daily log is in that
// folder, so it is not written).
void refuseUnsafeDataFolder(int &argc, char **argv) {
  const std::string why = platform::held::dataFolderRefusal();
  if (why.empty()) return;
  std::fprintf(stderr, "Keltrane: the data folder is refused: %s; the console stops.\n", why.c_str());
  if (platform::ui::HasDisplay() || std::getenv("QT_QPA_PLATFORM") != nullptr) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Keltrane");
    QApplication::setWindowIcon(images::Own("keltrane"));
    platform::ui::MessageBox(nullptr,
                             "The console does not use its data folder " + platform::paths::dataFolder() + ": " +
                                 why + ".\n\nAnother user could put files or links there: do as said, then "
                                 "start the console again.",
                             "Keltrane", platform::ui::MB_OK | platform::ui::MB_ICONERROR);
  }
  endProcess(1);
}

}  // namespace

void RunConsole(int argc, char **argv, const std::function<void(CKTRsdiApp &)> &started) {
  // The lists of a large definition are hundreds of megabytes of small
  // rows built at once: in huge pages they come in without a fault a page.
  platform::process::useHugePageHeap();
  platform::process::raiseOpenFileLimit();
  refuseUnreadableStore(argc, argv);
  refuseUnusableRuntimeFolder(argc, argv);
  refuseUnsafeDataFolder(argc, argv);
  // The stop signals are taken before Qt and the app are made: one that
  // comes meanwhile waits in the pipe for the leave path instead of ending
  // the process unasked (a refusal's box above still ends at a signal).
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) == 0) {
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }
  // Neither object is ever destroyed: the process ends below.
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Keltrane");
  QApplication::setWindowIcon(images::Own("keltrane"));
  // Every window fitted on the screen, every balloon kept on it, Ctrl+C
  // copies every box (the areas' own QMessageBoxes too).
  platform::ui::InstallWindowRules();
  CTargets::SetMessageBoxHandler(onCoreMessageBox);
  CKTRsdiApp app;
  // A signal that arrives during start-up is answered there (a log-on
  // dialog ends) or once the loop would start (it does not).
  auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &qt);
  QObject::connect(notifier, &QSocketNotifier::activated, [&app] {
    char c;
    ssize_t ignored = read(g_signalFds[1], &c, 1);
    (void)ignored;
    app.RequestClose();
  });
  // The desktop's log-out may end the program without a close: what the
  // windows keep is written when the session asks.
  QObject::connect(&qt, &QGuiApplication::commitDataRequest, [](QSessionManager &) { platform::ui::SaveKeptSettings(); });
  // A runtime folder of the known name that another user made first was
  // passed over: said in the log, with its owner.
  const std::string passedOver = platform::paths::passedOverRuntimeFolder();
  if (!passedOver.empty()) CTargets::ClientLog(LogError, "%s", passedOver.c_str());
  if (!app.InitInstance(std::vector<std::string>(argv + 1, argv + argc))) endProcess(0);
  g_noticesReady = true;
  QMetaObject::invokeMethod(qApp, &showCoreNotices, Qt::QueuedConnection);
  if (started) started(app);
  // A signal that came while no loop ran is answered before the loop
  // would start: the loop handles what was posted meanwhile (the join's
  // report among them) before it reads the signal's byte.
  if (pollfd pending{g_signalFds[1], POLLIN, 0}; g_signalFds[1] >= 0 && poll(&pending, 1, 0) == 1) {
    char c;
    if (read(g_signalFds[1], &c, 1) == 1) app.RequestClose();
  }
  const int rc = app.Run();
  app.Leave();
  endProcess(rc);
}

}  // namespace console
