#include "console/shell/others_watch.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <arpa/inet.h>

#include <QMetaObject>
#include <QObject>
#include <QVariant>

#include "console/config/app_settings.h"
#include "console/config/pipe_helper.h"
#include "console/services/program_notices.h"
#include "console/services/time_text.h"
#include "core/app_state.h"
#include "core/logger_v2.h"
#include "core/pipes.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/clock.h"

namespace console {

std::string AgentNoticeKey(uint32_t address) { return "agent:" + std::to_string(address); }

std::string LogWriterGoneText(int64_t since) {
  return "Logging stopped: the log writer (KeltraneLogger) ended at " + FormatTimeStamp(since) +
         "; lines are kept.";
}

std::string LogWriterStalledText(int32_t pid, int64_t since) {
  // Short enough to read whole in its row at 1024 pixels whatever the hour:
  // its lines are kept meanwhile, and the recovery says when they went.
  (void)pid;
  return "Logging stalled since " + FormatTimeStamp(since) + ": the log writer reads nothing.";
}

std::string LogWriterCannotWriteText(int32_t pid, int64_t since, const std::string &cause, const std::string &fix) {
  return "Logging held since " + FormatTimeStamp(since) + ": the log writer (pid " + std::to_string(pid) +
         ") cannot write: " + cause + "; " + fix + ".";
}

std::string LogWriterBackText(int64_t at, int64_t since) {
  (void)since;  // the outage beside it says since when
  return "Logging resumed at " + FormatTimeStamp(at) + ": the kept lines were written.";
}

std::string ServiceStoppedText(int64_t at, const std::string &pollsNow, bool tookOver) {
  // Short enough to read whole in its row at 1024 pixels whatever the hour.
  return "The service stopped at " + FormatTimeStamp(at) + "; " +
         (pollsNow.empty() ? std::string("nothing polls now.")
                           : pollsNow + (tookOver ? " polls now." : " polls as before."));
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
  return "Remote agent " + agent + " no longer reports since " + FormatTimeStamp(since) + ": no new values.";
}

std::string AgentLeftInOrderText(const std::string &agent, int64_t at) {
  return "Remote agent " + agent + " was stopped in order at " + FormatTimeStamp(at) +
         ": its targets get values again when it connects.";
}

std::string AgentBackText(const std::string &agent, int64_t at, int64_t since) {
  (void)since;  // the outage beside it says since when
  return "Remote agent " + agent + " reports again at " + FormatTimeStamp(at) + ": its targets get values.";
}

std::string PassivePortTakenText(int port) {
  return "Remote agents cannot connect: port " + std::to_string(port) +
         " (passive listener) is in use by another program; the aquirer app tries again every 30 s.";
}

std::string PassivePortBackText(int port, int64_t at) {
  return "The passive listener listens on port " + std::to_string(port) + " again at " + FormatTimeStamp(at) +
         ": remote agents can connect.";
}

std::string AlerterPortTakenText(int port, int64_t since) {
  // The facts first, short enough to read whole in its row at 1024 pixels.
  return "Alerter port " + std::to_string(port) + " taken since " + FormatTimeStamp(since) +
         ": alerters cannot connect; retried every 30 s.";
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
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (thread_.joinable()) thread_.join();
}

void OthersWatch::run() {
  for (;;) {
    LoggerCheck log;
    const bool up = CTargets::m_Log.Check(nullptr, &log) == 0;
    std::vector<WatchedAgent> agents;
    for (const PipeHelper::RemoteClient &c : PipeHelper::RemoteClientList())
      agents.push_back({c.Address, AgentText(c.Address, c.Identifier)});
    int blockedPort = 0;
    int blockedAlerterPort = 0;
    bool service = false;
    int aquirer = -1;
    uint8_t aquirerKind = 0;
    if (SharedAppTable *t = GetSharedAppTable()) {
      for (int i = 0; i < kMaxApps; ++i)
        service = service || (std::atomic_ref<int32_t>(t->AppWindow[i]).load() != 0 && t->AppType[i] == 2);
      aquirer = std::atomic_ref<int32_t>(t->AquirerApp).load();
      if (aquirer >= 0 && aquirer < kMaxApps) aquirerKind = t->AppType[aquirer];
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
    const int64_t serviceLeft = ktcore::ServiceLeftAt();
    std::shared_ptr<bool> alive = alive_;
    QMetaObject::invokeMethod(
        gui_,
        [this, alive, up, log, agents = std::move(agents), blockedPort, blockedAlerterPort, service, aquirer,
         aquirerKind, now, serviceLeft]() mutable {
          if (!*alive) return;
          logWriterChecked(up, log, now);
          serviceChecked(service, aquirer, aquirerKind, now, serviceLeft);
          // Whether the watch has a running service in view, for a look
          // from outside (the console driver's state).
          gui_->setProperty("serviceSeen", serviceSeen_);
          agentsChecked(std::move(agents), now);
          passivePortChecked(blockedPort, now);
          alerterPortChecked(blockedAlerterPort, now);
        },
        Qt::QueuedConnection);
    // wait-ok: the console's window and tool threads, never an aquirer's
    if (stop_.wait(kCheckMs) == platform::sync::WaitResult::acquired) return;
  }
}

void OthersWatch::logWriterChecked(bool up, const LoggerCheck &log, int64_t now) {
  // A log writer that ended and was started again within one check (by
  // this or another program) was away all the same: the outage goes up and
  // comes down at once, so the bar shows both a while.
  if (log.ended && logWriterSince_ == 0) {
    logWriterSince_ = now;
    Notices().Raise(kLogWriterNoticeKey, LogWriterGoneText(now), now);
  }
  if (!up || log.cannotWrite) {
    // Stalled: connected to a log writer that reads nothing. Gone: it
    // ended (or cannot be reached) and none runs yet. Held: it reads, but
    // cannot write its file.
    const bool stalled = !up && log.stalled && log.connected;
    const int64_t since = up ? log.cannotWriteSince : stalled ? log.since : now;
    if (logWriterSince_ == 0) logWriterSince_ = since;
    const std::string text =
        up        ? LogWriterCannotWriteText(log.pid, log.cannotWriteSince, log.writeCause, log.writeFix)
        : stalled ? LogWriterStalledText(log.pid, log.since)
                  : LogWriterGoneText(logWriterSince_);
    if (!Notices().IsUp(kLogWriterNoticeKey) || text != logWriterText_)
      Notices().Raise(kLogWriterNoticeKey, text, logWriterSince_);
    logWriterText_ = text;
  } else if (logWriterSince_ != 0) {
    Notices().Clear(kLogWriterNoticeKey, LogWriterBackText(now, logWriterSince_));
    logWriterSince_ = 0;
    logWriterText_.clear();
  }
}

void OthersWatch::serviceChecked(bool present, int aquirer, uint8_t aquirerKind, int64_t now, int64_t leftAt) {
  if (present) {
    serviceSeen_ = true;
    serviceSeenAt_ = now;
    serviceGoneAt_ = 0;
    serviceWaits_ = 0;
    // Whether its stop hands polling on, or another app polled already.
    servicePolled_ = aquirer >= 0 && aquirerKind == 2;
    return;
  }
  if (!serviceSeen_) return;
  // The time the service left, as it wrote it at its leave; when it wrote
  // none since it was last seen here, the time its absence was noticed.
  if (serviceGoneAt_ == 0)
    serviceGoneAt_ = leftAt != 0 && leftAt + 1 >= serviceSeenAt_ && leftAt <= now ? leftAt : now;
  // A service that died is the polling watch's outage to tell; one that
  // stopped by order handed polling on: said once the role has a holder
  // (or after a few checks without one).
  const bool outage = std::any_of(Notices().Ended().begin(), Notices().Ended().end(),
                                  [](const EndedNotice &e) { return e.Key == kPollingNoticeKey; });
  if (outage || Notices().IsUp(kPollingNoticeKey) || Notices().IsUp(kStalledNoticeKey)) {
    serviceSeen_ = false;
    return;
  }
  if (aquirer < 0 && ++serviceWaits_ < 3) return;
  std::string pollsNow;
  if (aquirer >= 0) pollsNow = aquirer == ktcore::state().AppIndex ? "this console" : AppKindText(aquirerKind);
  Notices().Tell(kServiceNoticeKey, ServiceStoppedText(serviceGoneAt_, pollsNow, servicePolled_));
  serviceSeen_ = false;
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
    Notices().Raise(kAlerterPortNoticeKey, AlerterPortTakenText(port, now), now);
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
    // An agent that said it leaves (its service stopped by order) is no
    // outage: said at Info, and its targets wait for it to connect again.
    if (ktcore::AgentLeftInOrder(a.Address))
      Notices().Raise(AgentNoticeKey(a.Address), AgentLeftInOrderText(a.Text, now), now, LogInfo);
    else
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
