// KeltraneLogger: the per-user log writer. It takes no command line.
#include "logger/logger_app.h"

int main() {
  logger::CLoggerApp app;
  app.InitInstance();
  return 0;
}
