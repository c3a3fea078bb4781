// KeltraneLogger: the per-user log writer. It takes no command line but the
// request for its usage.
#include "logger/logger_app.h"
#include "platform/process.h"
#include "platform/usage.h"

constexpr char kUsage[] =
    "usage: KeltraneLogger\n"
    "  The per-user log writer: the programs start it and send it their log lines; takes no options.\n";

int main(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  platform::process::raiseOpenFileLimit();
  logger::CLoggerApp app;
  app.InitInstance();
  return app.ExitCode();
}
