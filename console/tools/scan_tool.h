// The network scanner (CToolNetworkScan, "Network Scanner"): sweeps every
// address of an IPv4 network with echoes and lists those that answer, with
// their names. Each press of "Scan" starts one sweep of the network and mask
// shown then, up to 99 in a window's life. Per sweep a sender thread sends
// the echoes in passes, a receiver thread turns the answers into reply
// records, one look-up thread per newly answering address finds its name,
// and a window timer ends the sweep once the last answers had their time.
// The TTL, Timeout, Attempts and Delay fields are saved as the scan defaults
// when the window closes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/tools/icmp/icmp_engine.h"
#include "console/tools/tool_window.h"

namespace tools {

struct ScanToolJob {
  int32_t Index = 0;
  uint32_t Address = 0, Mask = 0;  // host byte order, as entered
  std::string NetworkText, MaskText;
  int32_t TimeOut = 0, Delay = 0, Attempts = 0, Ttl = 0;
  icmp::IcmpHandle Handle = 0;

  std::mutex Lock;
  std::condition_variable Wake;
  std::deque<icmp::EchoResult> Done;  // answers for the receiver
  bool StopEvent = false;
  std::atomic<bool> StopFlag{false};
  std::atomic<bool> ReceiverEnded{false};
  std::atomic<int> Alive{2};  // sender and receiver: the last closes the handle

  // UI thread only.
  CTreeItem *Row = nullptr;
  QTimer *Timer = nullptr;
  bool Stopped = false;
  bool Complete = false;
};

// One answer, handed from the receiver to the window and on to a look-up.
struct ScanReply {
  int32_t Sweep = 0;
  std::string AddressText, Name, Error;
  uint32_t Address = 0;  // network byte order
  uint32_t Rtt = 0, Ttl = 0;
  CTreeItem *Row = nullptr;
};

class CToolNetworkScan : public CToolWindow {
 public:
  static constexpr int32_t kMaxSweeps = 99;

  explicit CToolNetworkScan(QWidget *parent = nullptr);
  ~CToolNetworkScan() override;

  void SetHostText(const std::string &host) override;
  void SetMaskText(const std::string &mask) override;
  void OnInitDialog() override;
  void OnStart() override;
  int32_t JobCount() const override { return static_cast<int32_t>(jobs_.size()); }
  void StopAll() override;
  CScanGrid *ScanGrid() const { return grid_; }
  // Asks before a sweep of a mask wider than /16; tests answer it.
  std::function<bool(const std::string &question)> Confirm;

 protected:
  intptr_t OnMessage(platform::ui::WindowMessage &m) override;
  void saveDefaults() override;

 private:
  std::shared_ptr<ScanToolJob> job(int32_t index) const;
  void complete(const std::shared_ptr<ScanToolJob> &job);
  static void sender(std::shared_ptr<ScanToolJob> job, std::shared_ptr<ThreadCounts> counts,
                     platform::ui::WindowHandle window);
  static void receiver(std::shared_ptr<ScanToolJob> job, std::shared_ptr<ThreadCounts> counts,
                       platform::ui::WindowHandle window);
  static void lookup(std::shared_ptr<ScanToolJob> job, std::shared_ptr<ScanReply> reply,
                     std::shared_ptr<ThreadCounts> counts, platform::ui::WindowHandle window);
  static void ended(ScanToolJob &job);

  CScanGrid *grid_ = nullptr;
  QLineEdit *network_ = nullptr, *mask_ = nullptr;
  RouteFields route_;
  std::vector<std::shared_ptr<ScanToolJob>> jobs_;
};

}  // namespace tools
