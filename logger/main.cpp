// KeltraneLogger: the per-user log writer. It takes no command line but the
// request for its usage.
#include "logger/logger_app.h"
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/held_folder.h"
#include "platform/process.h"
#include "platform/usage.h"

constexpr char kUsage[] =
    "usage: KeltraneLogger\n"
    "  The per-user log writer: the programs start it and send it their log lines; takes no options.\n";

int main(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  // Its stderr is a pipe to the program that started it, read while that
  // program runs (platform::process::ChildErrors::relayed): once it ended, a
  // line said there must fail, not end the log writer.
  std::signal(SIGPIPE, SIG_IGN);
  platform::process::raiseOpenFileLimit();
  // A data folder another user could swap or write is not used at all.
  if (const std::string why = platform::held::dataFolderRefusal(); !why.empty()) {
    std::fprintf(stderr, "KeltraneLogger: the data folder is refused: %s.\n", why.c_str());
    return 1;
  }
  logger::CLoggerApp app;
  app.InitInstance();
  return app.ExitCode();
}
