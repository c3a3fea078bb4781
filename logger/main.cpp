// KeltraneLogger: the per-user log writer. It takes no command line.
#include "logger/logger_app.h"
#include "platform/process.h"

int main() {
  platform::process::raiseOpenFileLimit();
  logger::CLoggerApp app;
  app.InitInstance();
  return app.ExitCode();
}
