// Browsing the performance counters of a computer for the wizards' pages:
// its objects, an object's instances and counters, a connect test, a test
// for text counters and the first wired network interface.
//
// Results reach the page as window messages through PerfPageWindow, which
// the page (or a test) implements:
//   9901 MsgPerfListing       wParam 0, lParam 1 a listing starts, 0 it ended
//   9918 MsgPerfObjectName    posted; wParam the name's length, the name as the
//                             message's own text (the page keeps it)
//   9989 MsgPerfInstanceName  sent; the instance name, valid during the call
//   9987 MsgPerfCounterName   sent; the counter name, valid during the call
//   8910 MsgPerfConnectResult sent; lParam 1 connected, 0 not
// Names handed to the page are cut at 1023 characters, the size of the
// pages' buffers.
//
// The computer is the shared browse host (PerfBrowseHost), through
// PerfMachineName; only this computer has counters (platform/perf): another
// computer fails to connect.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/perf.h"

namespace config {

inline constexpr uint32_t kMsgPerfListing = 9901;
inline constexpr uint32_t kMsgPerfObjectName = 9918;
inline constexpr uint32_t kMsgPerfInstanceName = 9989;
inline constexpr uint32_t kMsgPerfCounterName = 9987;
inline constexpr uint32_t kMsgPerfConnectResult = 8910;

struct PerfMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  std::string Text;  // the name of 9918, 9989 and 9987
};

// A browsing page's window. Post and Send may be called from a listing thread.
class PerfPageWindow {
 public:
  virtual ~PerfPageWindow() = default;
  // True while the page's window exists.
  virtual bool Exists() = 0;
  // Queues the message for the page's thread; returns at once.
  virtual void Post(PerfMessage message) = 0;
  // Has the page handle the message before it returns.
  virtual void Send(const PerfMessage &message) = 0;
};

// The host text the browsing pages share. The pages set it before they start
// a listing and leave it alone while one runs. Thread-safe.
void SetPerfBrowseHost(const std::string &host);
std::string PerfBrowseHost();

// Shows a PDH error to the operator: the console installs a presenter that
// shows `text` in a message box with `caption` and the icon style (16, the
// error icon), without an owner window. Without one the error is only
// logged to the log writer.
using PdhErrorPresenter = std::function<void(const std::string &text, const std::string &caption, int style)>;
void SetPdhErrorPresenter(PdhErrorPresenter presenter);
void ShowPdhError(platform::perf::Status status, const std::string &function);

// Thread procedure: lists the objects of the browse host's computer. 1 when
// the listing failed (then only the start message was posted), else 0.
int EnumPerfObjectsThread(std::shared_ptr<PerfPageWindow> window);
// Lists the instances, then the counters of one object of the browse host's
// computer, with sent messages, on the caller's thread. A failure shows the
// PDH error; the end message follows in every case. Always 0.
int EnumPerfObjectItems(PerfPageWindow &window, const std::string &object);
// Connects to a computer's counters; false with `error` = the PDH status
// text ("PdhConnectMachine") when it cannot.
bool ConnectPerfMachine(const std::string &host, std::string &error);
// Thread procedure: the connect test of the browse host, reported with 8910
// while the window exists. Always 0.
int ConnectPerfMachineThread(std::shared_ptr<PerfPageWindow> window);
// -1 for a text counter, 0 for any other (also for a path that cannot be
// added or read).
int TestPerfCounterType(const std::string &host, const std::string &counterPath);
// The last listed "Network Interface" instance that is neither a loopback nor
// a wireless interface into `name` (left as it was when none qualifies): 0,
// or 1 when the computer or its interfaces cannot be read.
int GetFirstNetworkInterface(const std::string &host, std::string &name);

// The choice of GetFirstNetworkInterface over a multi-string of instance
// names; `skip` tells interfaces of this computer to leave out besides
// those whose names hold "Loopback interface" or "802.11".
void PickNetworkInterface(const char *instances, uint32_t size,
                          const std::function<bool(const std::string &)> &skip, std::string &name);

}  // namespace config
