#include "logger/logger_app.h"

#include "logger/log_pipe_server.h"
#include "logger/log_store.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sync.h"

namespace logger {

std::string LoggerMutexName(const std::string &userName) { return "KeltraneLoggerMutexString" + userName; }

std::string LoadLoggerUserName() {
  std::string name = platform::process::userName();
  if (name.size() > 256) name.resize(256);
  return name;
}

int InitHomePath() {
  platform::paths::ensureFolder(platform::paths::dataFolder(), 0700);
  platform::registry::Key app;
  if (platform::registry::createKey(platform::registry::Hive::User, kAppKey, app) !=
      platform::registry::Status::Success)
    return 1;
  std::string home;
  if (app.readString("HomePath", home, 260) != platform::registry::Status::Success)
    app.writeString("HomePath", platform::paths::programFolder());
  return 0;
}

bool CLoggerApp::InitInstance() {
  std::string user = LoadLoggerUserName();

  platform::sync::NamedMutex mutex = platform::sync::NamedMutex::create(LoggerMutexName(user), true);
  // Another log writer of this user runs (or the mutex cannot be made, and so
  // the single instance cannot be kept): end at once, silently.
  if (!mutex.valid() || mutex.existed() || !mutex.owned()) return false;

  InitHomePath();

  LogStore store;
  store.Init();

  LogPipeServer server(store);
  server.start(user);

  while (!store.waitForQuit(5000)) {
  }

  server.stop();
  mutex.close();
  return false;
}

}  // namespace logger
