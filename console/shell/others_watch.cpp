#include "console/shell/others_watch.h"

#include <algorithm>

#include <arpa/inet.h>

#include <QLabel>
#include <QMetaObject>
#include <QObject>

#include "console/config/pipe_helper.h"
#include "console/shell/status_pane_bar.h"
#include "console/services/time_text.h"
#include "core/logger_v2.h"
#include "core/targets.h"
#include "platform/clock.h"

namespace console {

std::string AgentNoticeKey(uint32_t address) { return "agent:" + std::to_string(address); }

namespace {

// The notices up, in the order they went up (user-interface thread).
std::vector<std::pair<std::string, std::string>> &active() {
  static std::vector<std::pair<std::string, std::string>> list;
  return list;
}

// The status bar's pane of these notices: white on red while one is up,
// hidden otherwise; menu hints and step texts never cover it.
void showNotices() {
  StatusPaneBar *bar = FrameStatusBar();
  if (bar == nullptr) return;
  auto *label = bar->findChild<QLabel *>("OthersNotice");
  if (label == nullptr) {
    label = new QLabel(bar);
    label->setObjectName("OthersNotice");
    label->setStyleSheet("QLabel { background: #C00000; color: white; padding: 0 4px; }");
    bar->addPermanentWidget(label);
  }
  const std::string text = OthersNoticeText();
  label->setText(QString::fromStdString(text));
  label->setToolTip(QString::fromStdString(text));
  label->setVisible(!text.empty());
}

// Puts notice `key` up with `text` and writes it to the daily log as an
// Error line (the bottom bar's list shows it from there).
void raiseNotice(const std::string &key, const std::string &text) {
  for (auto &n : active())
    if (n.first == key) return;
  active().emplace_back(key, text);
  CTargets::ClientLog(LogError, "%s", text.c_str());
  showNotices();
}

// Takes notice `key` down with an Info line.
void clearNotice(const std::string &key, const std::string &line) {
  auto &list = active();
  auto it = std::find_if(list.begin(), list.end(), [&](const auto &n) { return n.first == key; });
  if (it == list.end()) return;
  list.erase(it);
  CTargets::ClientLog(LogInfo, "%s", line.c_str());
  showNotices();
}

}  // namespace

std::string OthersNoticeText() {
  std::string out;
  for (const auto &n : active()) {
    if (!out.empty()) out += "  |  ";
    out += n.second;
  }
  return out;
}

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
    const int64_t now = platform::clock::wallTime();
    std::shared_ptr<bool> alive = alive_;
    QMetaObject::invokeMethod(
        gui_,
        [this, alive, up, agents = std::move(agents), now]() mutable {
          if (!*alive) return;
          logWriterChecked(up, now);
          agentsChecked(std::move(agents), now);
        },
        Qt::QueuedConnection);
    if (stop_.wait(kCheckMs) == platform::sync::WaitResult::acquired) return;
  }
}

void OthersWatch::logWriterChecked(bool up, int64_t now) {
  if (!up && logWriterSince_ == 0) {
    logWriterSince_ = now;
    raiseNotice(kLogWriterNoticeKey, LogWriterGoneText(now));
  } else if (up && logWriterSince_ != 0) {
    clearNotice(kLogWriterNoticeKey, LogWriterBackText(now, logWriterSince_));
    logWriterSince_ = 0;
  }
}

void OthersWatch::agentsChecked(std::vector<WatchedAgent> agents, int64_t now) {
  std::vector<WatchedAgent> gone, come;
  AgentListChanges(agents_, agents, gone, come);
  agents_ = std::move(agents);
  for (const WatchedAgent &a : gone) {
    goneAgents_.push_back({a, now});
    raiseNotice(AgentNoticeKey(a.Address), AgentGoneText(a.Text, now));
  }
  for (const WatchedAgent &a : come) {
    auto it = std::find_if(goneAgents_.begin(), goneAgents_.end(),
                           [&](const Gone &g) { return g.Agent.Address == a.Address; });
    if (it == goneAgents_.end()) continue;
    clearNotice(AgentNoticeKey(a.Address), AgentBackText(a.Text, now, it->Since));
    goneAgents_.erase(it);
  }
}

}  // namespace console
