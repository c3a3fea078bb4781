#include "console/helpers/service_control.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QCursor>
#include <QStandardPaths>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/service.h"
#include "platform/ui_message_box.h"

namespace console {

namespace svc = platform::service;

namespace {

std::mutex g_folderLock;
std::string g_programFolder;

std::mutex g_stopLock;
std::condition_variable g_stopDone;
int g_stopsRunning = 0;

void showError(const std::string &text) { platform::ui::MessageBox(nullptr, text, "Error", platform::ui::MB_ICONERROR); }

// "<operation> failed", with the error's number and text when there is one.
std::string failureText(const char *operation, svc::Error error) {
  std::string text = std::string(operation) + " failed";
  if (error != svc::Error::None) {
    char number[32];
    std::snprintf(number, sizeof number, " with error 0x%x\n", svc::number(error));
    text += number;
    text += svc::toString(error);
  }
  return text;
}

class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

std::string MonitoringServiceProgram() {
  std::lock_guard<std::mutex> guard(g_folderLock);
  const std::string folder = g_programFolder.empty() ? platform::paths::programFolder() : g_programFolder;
  return platform::paths::join(folder, "KeltraneService");
}

void SetInstalledProgramFolder(const std::string &folder) {
  std::lock_guard<std::mutex> guard(g_folderLock);
  g_programFolder = folder;
}

int OpenMonitoringService() {
  svc::ServiceConfig config;
  switch (svc::readConfig(kMonitoringServiceName, config)) {
    case svc::Error::None: return 0;
    case svc::Error::DoesNotExist: return 2;
    default: return 1;
  }
}

int InstallMonitoringService() {
  svc::ServiceConfig config;
  config.name = kMonitoringServiceName;
  config.displayName = kMonitoringServiceDisplayName;
  config.description = kMonitoringServiceDescription;
  config.program = MonitoringServiceProgram();
  config.startType = svc::StartType::demand;
  config.interactive = true;
  const svc::Error error = svc::install(config);
  if (error == svc::Error::None) return 0;
  showError(error == svc::Error::StoreFailed ? "Could not open service mamager?"
                                                    : "Failure during service creation?");
  return 1;
}

int RemoveMonitoringService() {
  if (OpenMonitoringService() != 0) {
    showError("Could not open handles to service?");
    return 1;
  }
  svc::Error error;
  {
    WaitCursor wait;
    error = svc::uninstall(kMonitoringServiceName);
  }
  if (error == svc::Error::None) return 0;
  showError(failureText("DeleteService", error));
  return 1;
}

int StartMonitoringService() {
  if (OpenMonitoringService() != 0) {
    showError("Could not open handles to service?");
    return 1;
  }
  svc::Error error;
  {
    WaitCursor wait;
    error = svc::start(kMonitoringServiceName);
  }
  if (error == svc::Error::None) return 0;
  showError(failureText("StartService", error));
  return 1;
}

int StopMonitoringServiceAsync(platform::ui::WindowHandle window) {
  {
    std::lock_guard<std::mutex> guard(g_stopLock);
    ++g_stopsRunning;
  }
  std::thread([window]() {
    std::string failure;
    if (OpenMonitoringService() != 0) {
      failure = "Could not open handles to service?";
    } else {
      platform::ui::PostMsg(window, MsgServiceStopProgress, 0, 0);
      const svc::Error error = svc::stop(kMonitoringServiceName);
      if (error != svc::Error::None) failure = failureText("ControlService", error);
    }
    platform::ui::PostMsg(window, MsgServiceStopProgress, 0, 1);
    if (!failure.empty() && QCoreApplication::instance() != nullptr) {
      // Windows may only be shown on the GUI thread.
      QMetaObject::invokeMethod(QCoreApplication::instance(), [failure]() { showError(failure); },
                                Qt::QueuedConnection);
    }
    std::lock_guard<std::mutex> guard(g_stopLock);
    --g_stopsRunning;
    g_stopDone.notify_all();
  }).detach();
  return 0;
}

bool WaitForServiceStops(int ms) {
  std::unique_lock<std::mutex> lock(g_stopLock);
  // wait-ok: the console's window and tool threads, never an aquirer's
  return g_stopDone.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_stopsRunning == 0; });
}

int QueryMonitoringService(uint8_t &installed, uint32_t &state, int32_t &startType, uint8_t &interactive) {
  svc::ServiceStatus status;
  svc::query(kMonitoringServiceName, status);
  installed = status.installed ? 1 : 0;
  state = static_cast<uint32_t>(status.state);
  startType = status.startType;
  interactive = status.interactive ? 1 : 0;
  return 0;
}

void OpenInBrowser(const std::string &target) {
  const QString program = QStandardPaths::findExecutable("xdg-open");
  if (program.isEmpty()) return;
  platform::process::startDetached(program.toStdString(), {target});
}

}  // namespace console
