// The ping tool (CToolPing, "Ping Tool"): pings any number of hosts side by
// side, up to 100 jobs in a window's life. Each press of "Ping" makes a job
// of the host and the settings shown then, counted (Attempts echoes) or
// continuous (until Stop). Per job a window timer sends one asynchronous
// echo per tick, a waiter thread takes the answers and keeps the
// statistics, and a resolver thread looks the host up once. The grid
// (CPingGrid) shows a row per job and, for counted jobs, a row per attempt.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/tools/icmp/icmp_engine.h"
#include "console/tools/tool_window.h"

class QCheckBox;

namespace tools {

// One job. The UI thread owns the rows and the timer; the waiter writes the
// statistics under the lock and the UI thread reads them under it.
struct PingToolJob {
  int32_t Index = 0;
  std::string Host;
  int32_t Delay = 0, TimeOut = 0, Ttl = 0, Fragment = 0, Tos = 0, Attempts = 0, RequestSize = 0;

  std::mutex Lock;
  std::condition_variable Wake;
  std::string Address;       // empty until resolved
  uint32_t AddressValue = 0;  // network byte order; 0 when not resolved
  int32_t Sent = 0;
  ReplyStats Stats;
  std::string Status;
  struct Attempt {
    uint32_t Rtt = 0;
    std::string Text;
  };
  std::vector<Attempt> AttemptData;                   // one per counted echo
  std::deque<std::pair<int32_t, icmp::EchoResult>> Done;  // answers for the waiter
  bool Stop = false;
  bool WaiterRunning = false;
  icmp::IcmpHandle Handle = 0;

  // UI thread only.
  CTreeItem *Row = nullptr;
  bool RowDeleted = false;
  bool Finished = false;
  std::vector<CTreeItem *> AttemptRows;
  QTimer *Timer = nullptr;
};

class CToolPing : public CToolWindow {
 public:
  static constexpr int32_t kMaxJobs = 100;

  explicit CToolPing(QWidget *parent = nullptr);
  ~CToolPing() override;

  void SetHostText(const std::string &host) override;
  void OnInitDialog() override;
  void OnStart() override;
  int32_t JobCount() const override { return static_cast<int32_t>(jobs_.size()); }
  void StopAll() override;
  CPingGrid *PingGrid() const { return grid_; }
  // A job by index, for tests (null outside the table).
  std::shared_ptr<PingToolJob> Job(int32_t index) const;

 protected:
  intptr_t OnMessage(platform::ui::WindowMessage &m) override;

 private:
  void tick(const std::shared_ptr<PingToolJob> &job);
  void stopJob(const std::shared_ptr<PingToolJob> &job);
  void refreshJobRow(PingToolJob &job);
  void refreshAttemptRow(PingToolJob &job, int32_t attempt);
  static void waiter(std::shared_ptr<PingToolJob> job, std::shared_ptr<ThreadCounts> counts,
                     platform::ui::WindowHandle window);
  static void resolver(std::shared_ptr<PingToolJob> job, std::shared_ptr<ThreadCounts> counts,
                       platform::ui::WindowHandle window);

  CPingGrid *grid_ = nullptr;
  QComboBox *host_ = nullptr;
  QCheckBox *continuous_ = nullptr;
  QLineEdit *delay_ = nullptr, *timeOut_ = nullptr, *ttl_ = nullptr, *tos_ = nullptr, *size_ = nullptr,
            *attempts_ = nullptr;
  QComboBox *fragment_ = nullptr;
  std::vector<std::shared_ptr<PingToolJob>> jobs_;
};

}  // namespace tools
