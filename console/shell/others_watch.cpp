#include "console/shell/others_watch.h"

#include <algorithm>
#include <atomic>

#include <arpa/inet.h>

#include <QMetaObject>
#include <QObject>

#include "console/config/app_settings.h"
#include "console/config/pipe_helper.h"
#include "console/services/program_notices.h"
#include "console/services/time_text.h"
#include "core/logger_v2.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/clock.h"

namespace console {

std::string AgentNoticeKey(uint32_t address) { return "agent:" + std::to_string(address); }

std::string LogWriterGoneText(int64_t since) {
  return "Logging stopped: the log writer (KeltraneLogger) ended; since " + FormatTimeStamp(since) +
         " log lines wait in the programs until it runs again.";
}

std::string LogWriterBackText(int64_t at, int64_t since) {
  return "Logging resumed at " + FormatTimeStamp(at) +
         ": the log writer (KeltraneLogger) runs again and wrote the lines kept since " + FormatTimeStamp(since) +
         ".";
}

std::string AgentText(uint32_t address, const std::optional<std::string> &name) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  inet_ntop(AF_INET, &a, text, sizeof text);
  const std::string where = text;
  return name && !name->empty() ? *name + " (" + where + ")" : where;
}

std::string AgentGoneText(const std::string &agent, int64_t since) {
  return "Remote agent " + agent + " no longer reports: its targets get no new values since " +
         FormatTimeStamp(since) + ", until it logs on again.";
}

std::string AgentBackText(const std::string &agent, int64_t at, int64_t since) {
  return "Remote agent " + agent + " reports again at " + FormatTimeStamp(at) +
         ": its targets get values again (gone since " + FormatTimeStamp(since) + ").";
}

std::string PassivePortTakenText(int port) {
  return "Remote agents cannot connect: port " + std::to_string(port) +
         " (passive listener) is in use by another program; the aquirer app tries again every 30 s.";
}

std::string PassivePortBackText(int port, int64_t at) {
  return "The passive listener listens on port " + std::to_string(port) + " again at " + FormatTimeStamp(at) +
         ": remote agents can connect.";
}

std::string AlerterPortTakenText(int port) {
  return "Alerters cannot connect: port " + std::to_string(port) +
         " (alerter server) is in use by another program; the service tries again every 30 s. End the program "
         "that holds it, or choose another port in Alerter Settings.";
}

std::string AlerterPortBackText(int port, int64_t at) {
  return "The alerter server listens on port " + std::to_string(port) + " again at " + FormatTimeStamp(at) +
         ": alerters can connect.";
}

int BlockedPassivePort(uint8_t blocked, int dataPort) {
  if ((blocked & kListenBlockedPassiveData) != 0) return dataPort;
  if ((blocked & kListenBlockedPassiveCommand) != 0) return dataPort + 1;
  return 0;
}

void AgentListChanges(const std::vector<WatchedAgent> &before, const std::vector<WatchedAgent> &after,
                      std::vector<WatchedAgent> &gone, std::vector<WatchedAgent> &come) {
  auto holds = [](const std::vector<WatchedAgent> &list, uint32_t address) {
    return std::any_of(list.begin(), list.end(), [&](const WatchedAgent &a) { return a.Address == address; });
  };
  for (const WatchedAgent &a : before)
    if (!holds(after, a.Address)) gone.push_back(a);
  for (const WatchedAgent &a : after)
    if (!holds(before, a.Address)) come.push_back(a);
}

OthersWatch::OthersWatch(QObject *guiObject)
    : gui_(guiObject),
      stop_(platform::sync::Event::create(platform::sync::Event::Reset::manual)),
      alive_(std::make_shared<bool>(true)) {
  // The list arrives when an agent logs on or goes; a console that joins
  // later asks for it once.
  PipeHelper::SignalDumpPassiveList();
  thread_ = std::thread([this] { run(); });
}

OthersWatch::~OthersWatch() {
  *alive_ = false;
  stop_.set();
  if (thread_.joinable()) thread_.join();
}

void OthersWatch::run() {
  for (;;) {
    const bool up = CTargets::m_Log.Check() == 0;
    std::vector<WatchedAgent> agents;
    for (const PipeHelper::RemoteClient &c : PipeHelper::RemoteClientList())
      agents.push_back({c.Address, AgentText(c.Address, c.Identifier)});
    int blockedPort = 0;
    int blockedAlerterPort = 0;
    if (SharedAppTable *t = GetSharedAppTable()) {
      const uint8_t blocked = std::atomic_ref<uint8_t>(t->ListenBlocked).load();
      if ((blocked & (kListenBlockedPassiveData | kListenBlockedPassiveCommand)) != 0) {
        config::PassiveSettings passive;
        config::ReadPassiveSettings(passive);
        blockedPort = BlockedPassivePort(blocked, passive.TcpPort);
      }
      if ((blocked & kListenBlockedAlerter) != 0) {
        config::AlerterListenerSettings alerter;
        config::ReadAlerterListenerSettings(alerter);
        blockedAlerterPort = alerter.TcpPort;
      }
    }
    const int64_t now = platform::clock::wallTime();
    std::shared_ptr<bool> alive = alive_;
    QMetaObject::invokeMethod(
        gui_,
        [this, alive, up, agents = std::move(agents), blockedPort, blockedAlerterPort, now]() mutable {
          if (!*alive) return;
          logWriterChecked(up, now);
          agentsChecked(std::move(agents), now);
          passivePortChecked(blockedPort, now);
          alerterPortChecked(blockedAlerterPort, now);
        },
        Qt::QueuedConnection);
    if (stop_.wait(kCheckMs) == platform::sync::WaitResult::acquired) return;
  }
}

void OthersWatch::logWriterChecked(bool up, int64_t now) {
  if (!up && logWriterSince_ == 0) {
    logWriterSince_ = now;
    Notices().Raise(kLogWriterNoticeKey, LogWriterGoneText(now), now);
  } else if (up && logWriterSince_ != 0) {
    Notices().Clear(kLogWriterNoticeKey, LogWriterBackText(now, logWriterSince_));
    logWriterSince_ = 0;
  }
}

void OthersWatch::passivePortChecked(int port, int64_t now) {
  if (port != 0 && port != blockedPort_) {
    blockedPort_ = port;
    Notices().Raise(kPassivePortNoticeKey, PassivePortTakenText(port), now);
  } else if (port == 0 && blockedPort_ != 0) {
    Notices().Clear(kPassivePortNoticeKey, PassivePortBackText(blockedPort_, now));
    blockedPort_ = 0;
  }
}

void OthersWatch::alerterPortChecked(int port, int64_t now) {
  if (port != 0 && port != blockedAlerterPort_) {
    blockedAlerterPort_ = port;
    Notices().Raise(kAlerterPortNoticeKey, AlerterPortTakenText(port), now);
  } else if (port == 0 && blockedAlerterPort_ != 0) {
    Notices().Clear(kAlerterPortNoticeKey, AlerterPortBackText(blockedAlerterPort_, now));
    blockedAlerterPort_ = 0;
  }
}

void OthersWatch::agentsChecked(std::vector<WatchedAgent> agents, int64_t now) {
  std::vector<WatchedAgent> gone, come;
  AgentListChanges(agents_, agents, gone, come);
  agents_ = std::move(agents);
  for (const WatchedAgent &a : gone) {
    goneAgents_.push_back({a, now});
    Notices().Raise(AgentNoticeKey(a.Address), AgentGoneText(a.Text, now), now);
  }
  for (const WatchedAgent &a : come) {
    auto it = std::find_if(goneAgents_.begin(), goneAgents_.end(),
                           [&](const Gone &g) { return g.Agent.Address == a.Address; });
    if (it == goneAgents_.end()) continue;
    Notices().Clear(AgentNoticeKey(a.Address), AgentBackText(a.Text, now, it->Since));
    goneAgents_.erase(it);
  }
}

}  // namespace console
