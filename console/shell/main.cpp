// Keltrane: the console.
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QSocketNotifier>

#include "console/shell/ktr_app.h"
#include "images/images.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/store_check.h"
#include "platform/usage.h"

namespace {

int g_signalFds[2] = {-1, -1};

void onStopSignal(int) {
  char c = 1;
  ssize_t ignored = write(g_signalFds[0], &c, 1);
  (void)ignored;
}

constexpr char kUsage[] =
    "usage: Keltrane [file.ktd | file.kte]\n"
    "  The console: joins the running monitoring system and shows its workspaces.\n"
    "  A layout file (.ktd) or workspace export (.kte) named on the command line is opened.\n";

}  // namespace

int main(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  platform::process::raiseOpenFileLimit();
  // A store that cannot be read stops the console before anything reads or
  // writes it.
  const std::string unreadable = platform::registry::unreadableUserStore("Keltrane", "the console stops");
  if (!unreadable.empty()) {
    std::fprintf(stderr, "%s\n", unreadable.c_str());
    return 1;
  }
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Keltrane");
  QApplication::setWindowIcon(images::Own("keltrane"));
  console::CKTRsdiApp app;
  // SIGTERM and SIGINT close the console as its window's close would.
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) == 0) {
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }
  auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &qt);
  QObject::connect(notifier, &QSocketNotifier::activated, [&app] {
    char c;
    ssize_t ignored = read(g_signalFds[1], &c, 1);
    (void)ignored;
    app.RequestClose();
  });
  // Window-close and signal requests that arrive during start-up wait for the
  // event loop.
  if (!app.InitInstance(std::vector<std::string>(argv + 1, argv + argc))) {
    std::fflush(nullptr);
    _exit(0);
  }
  int rc = QApplication::exec();
  std::fflush(nullptr);
  // Threads of the core library (logging) may still run: leave without
  // tearing down static objects under them.
  _exit(rc);
}
