// A small app for the end-to-end logging tests: joins the app table the way
// every program does and logs through the core library's logging client on
// request.
//
//   logapp WINDOW            WINDOW in hexadecimal; the app kind is 1
//
// Prints "slot=N" once joined, then "ready". Commands, one per line:
//   log LEVEL TEXT   CTargets::ClientLog(LEVEL, "%s", TEXT); TEXT takes the
//                    escapes \t \r \n and \\ ; prints "logged"
//   settings         CTargets::m_Log.SettingsChanged(), as the aquirer app
//                    does on a log-settings request; prints "settings=R"
//   state            prints "debug=D reconnected=R starttime=T" (the shared
//                    logging fields of the app table)
//   chatter          starts a thread that logs debug lines without pause
//                    until the process ends; prints "chattering"
//   close            CTargets::CloseApp(window, false) and, as a program's
//                    last step, LoggerLeave(): the last app to
//                    leave tells the log writer to quit; prints "closed=R",
//                    exits
// End of input or SIGTERM ends it without leaving the table; after 120 s it
// ends by itself.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "core/logger_leave.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "tests/app_join.h"
#include "tests/command_input.h"

namespace {

ktcore::AppPipeServer g_appPipe;

volatile sig_atomic_t g_stop = 0;

void say(const std::string &line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string unescape(const std::string &in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\' || i + 1 == in.size()) {
      out.push_back(in[i]);
      continue;
    }
    switch (in[++i]) {
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      default: out.push_back(in[i]); break;
    }
  }
  return out;
}

void handle(int32_t window, const std::string &cmd) {
  if (cmd.rfind("log ", 0) == 0) {
    char *rest = nullptr;
    int level = static_cast<int>(std::strtol(cmd.c_str() + 4, &rest, 10));
    std::string text = unescape(*rest == ' ' ? rest + 1 : rest);
    CTargets::ClientLog(level, "%s", text.c_str());
    say("logged");
  } else if (cmd == "settings") {
    say("settings=" + std::to_string(CTargets::m_Log.SettingsChanged()));
  } else if (cmd == "state") {
    SharedAppTable *t = GetSharedAppTable();
    if (t == nullptr) {
      say("no table");
      return;
    }
    say("debug=" + std::to_string(t->DebugLogging) + " reconnected=" + std::to_string(t->LoggerReconnected) +
        " starttime=" + std::to_string(t->LoggerStartTime));
  } else if (cmd == "chatter") {
    std::thread([] {
      for (;;) CTargets::m_Log.Log(LogDebug, LogSourceAquirer, "chatter");
    }).detach();
    say("chattering");
  } else if (cmd == "close") {
    say("closed=" + std::to_string(kttest::LeaveAsApp(window, g_appPipe, false)));
    LoggerLeave();
    std::exit(0);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: logapp WINDOW\n");
    return 2;
  }
  int32_t window = static_cast<int32_t>(std::strtoul(argv[1], nullptr, 16));
  std::signal(SIGTERM, [](int) { g_stop = 1; });

  if (kttest::JoinAsApp(window, 1, g_appPipe) != 0) {
    say("startup failed");
    return 1;
  }
  say("slot=" + std::to_string(CTargets::GetAppID(window)));
  say("ready");

  kttest::ReadCommands([window](const std::string &cmd) { handle(window, cmd); }, &g_stop);
  return 0;
}
