#include "console/shell/console_main.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include "console/shell/ktr_app.h"
#include "images/images.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/store_check.h"
#include "platform/ui_leave.h"

namespace console {

namespace {

int g_signalFds[2] = {-1, -1};

void onStopSignal(int) {
  char c = 1;
  ssize_t ignored = write(g_signalFds[0], &c, 1);
  (void)ignored;
}

[[noreturn]] void endProcess(int code) {
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace

void RunConsole(int argc, char **argv, const std::function<void(CKTRsdiApp &)> &started) {
  platform::process::raiseOpenFileLimit();
  // A store that cannot be read stops the console before anything reads or
  // writes it.
  const std::string unreadable = platform::registry::unreadableUserStore("Keltrane", "the console stops");
  if (!unreadable.empty()) {
    std::fprintf(stderr, "%s\n", unreadable.c_str());
    endProcess(1);
  }
  // Neither object is ever destroyed: the process ends below.
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Keltrane");
  QApplication::setWindowIcon(images::Own("keltrane"));
  CKTRsdiApp app;
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) == 0) {
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }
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
  if (!app.InitInstance(std::vector<std::string>(argv + 1, argv + argc))) endProcess(0);
  if (started) started(app);
  const int rc = app.Run();
  app.Leave();
  endProcess(rc);
}

}  // namespace console
