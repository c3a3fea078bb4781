// The trace route tool (CToolTraceRoute, "Trace Route"): finds the routers
// between this computer and one or more hosts. Per press of "Start" a job
// sends, in passes, one echo for every TTL from 1 up to a limit at nearly the
// same time (don't-fragment set, TOS 0, 32 bytes) and a receiver thread
// collects the answers. Once the destination answers at TTL n the limit drops
// to n and the rows of higher hops go. Each host has a root row in the grid
// (CTraceGrid) with a child row per hop and the hop's name from a reverse
// look-up. The four fields are saved as the trace defaults on closing.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/tools/icmp/icmp_engine.h"
#include "console/tools/tool_window.h"

namespace tools {

struct TraceToolHop {
  std::string Name;         // from the reverse look-up, "<Unknown>" when it failed
  std::string AddressText;  // of the last replying address
  uint32_t Address = 0;     // network byte order, 0 none yet
  ReplyStats Stats;
  bool HasRow = false;        // written by the UI thread, read by the receiver
  bool LookupStarted = false;  // UI thread
  CTreeItem *Row = nullptr;    // UI thread
};

struct TraceToolJob {
  int32_t Index = 0;
  std::string Host;
  int32_t TtlCount = 0, TimeOut = 0, Attempts = 0, Delay = 0;
  icmp::IcmpHandle Handle = 0;

  std::mutex Lock;
  std::condition_variable Wake;
  std::string Resolved;  // "" for a dotted address, "<a.b.c.d>" or "<Host name did not resolve>"
  uint32_t Target = 0;   // network byte order
  bool ResolveFailed = false;
  std::deque<std::pair<int32_t, icmp::EchoResult>> Done;  // (TTL, answer)
  bool StopEvent = false;
  int32_t State = 0;  // 0 running, 1 did not resolve, 2 not reached, 3 reached
  int32_t Limit = 0;
  int32_t PassesSent = 0;
  std::vector<TraceToolHop> Hops;  // index TTL - 1

  // UI thread only.
  CTreeItem *HostRow = nullptr;
  bool Finishing = false;
  QTimer *Timer = nullptr;
};

class CToolTraceRoute : public CToolWindow {
 public:
  explicit CToolTraceRoute(QWidget *parent = nullptr);
  ~CToolTraceRoute() override;

  void SetHostText(const std::string &host) override;
  void OnInitDialog() override;
  void OnStart() override;
  int32_t JobCount() const override { return static_cast<int32_t>(jobs_.size()); }
  void StopAll() override;
  CTraceGrid *TraceGrid() const { return grid_; }
  std::shared_ptr<TraceToolJob> Job(int32_t index) const;

 protected:
  intptr_t OnMessage(platform::ui::WindowMessage &m) override;
  void saveDefaults() override;

 private:
  void tick(const std::shared_ptr<TraceToolJob> &job);
  void stop(TraceToolJob &job);
  void updateHostRow(TraceToolJob &job);
  void updateHopRow(TraceToolJob &job, int32_t ttl);
  static void resolver(std::shared_ptr<TraceToolJob> job, std::shared_ptr<ThreadCounts> counts,
                       platform::ui::WindowHandle window);
  static void receiver(std::shared_ptr<TraceToolJob> job, std::shared_ptr<ThreadCounts> counts,
                       platform::ui::WindowHandle window);
  static void reverse(std::shared_ptr<TraceToolJob> job, int32_t ttl, std::shared_ptr<ThreadCounts> counts,
                      platform::ui::WindowHandle window);

  CTraceGrid *grid_ = nullptr;
  QComboBox *host_ = nullptr;
  RouteFields route_;
  std::vector<std::shared_ptr<TraceToolJob>> jobs_;
};

}  // namespace tools
