#include "console/tools/scan_tool.h"

#include <arpa/inet.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <thread>

#include "console/config/app_settings.h"
#include "console/tools/tool_messages.h"
#include "platform/net.h"
#include "platform/ui_text_room.h"

namespace tools {

namespace ui = platform::ui;
using icmp::CIcmpPing;
using icmp::EchoResult;

namespace {

// An address control's text: empty reads as "0.0.0.0".
std::string addressText(const QLineEdit *edit) {
  const std::string t = edit->text().trimmed().toStdString();
  return t.empty() ? "0.0.0.0" : t;
}

}  // namespace

CToolNetworkScan::CToolNetworkScan(QWidget *parent) : CToolWindow(parent, "Network Scanner", msg::kPrintScan) {
  setObjectName("NetworkScanTool");
  Bar()->addWidget(new QLabel("Network IP", this));
  network_ = new QLineEdit(this);
  network_->setObjectName("network");
  network_->setFixedWidth(120);
  Bar()->addWidget(network_);
  Bar()->addWidget(new QLabel("Netmask", this));
  mask_ = new QLineEdit(this);
  mask_->setObjectName("mask");
  mask_->setFixedWidth(120);
  Bar()->addWidget(mask_);
  addStartButton("Scan");
  // Return in either address field scans.
  connect(network_, &QLineEdit::returnPressed, this, [this] { OnStart(); });
  connect(mask_, &QLineEdit::returnPressed, this, [this] { OnStart(); });
  Bar()->addWidget(advancedButton());
  route_ = addRouteFields(255);
  grid_ = new CScanGrid(this);
  setGrid(grid_);
  resize(700, 320);
  OnInitDialog();
}

CToolNetworkScan::~CToolNetworkScan() { StopAll(); }

void CToolNetworkScan::SetHostText(const std::string &host) {
  ui::SetFieldText(network_, QString::fromStdString(host));
}
void CToolNetworkScan::SetMaskText(const std::string &mask) { ui::SetFieldText(mask_, QString::fromStdString(mask)); }

void CToolNetworkScan::OnInitDialog() {
  config::RouteDefaults d;
  config::ReadScanDefaults(d);
  showRouteDefaults(route_, d);
  if (AdvancedShown()) ToggleAdvanced();
  network_->setFocus();
}

void CToolNetworkScan::saveDefaults() {
  // A field that holds no number of its range leaves its remembered value.
  config::RouteDefaults kept;
  config::ReadScanDefaults(kept);
  config::WriteScanDefaults(routeValuesToKeep(route_, kept));
}

std::shared_ptr<ScanToolJob> CToolNetworkScan::job(int32_t index) const { return jobAt(jobs_, index); }

void CToolNetworkScan::OnStart() {
  if (closing_ || JobCount() >= kMaxSweeps) return;
  const std::string networkText = addressText(network_), maskText = addressText(mask_);
  const auto address = platform::net::parseDottedQuad(networkText);
  const auto mask = platform::net::parseDottedQuad(maskText);
  if (networkText == "0.0.0.0" || maskText == "0.0.0.0" || !address || !mask) {
    refuse("Ip network IP address and Netmask are required.");
    return;
  }
  auto job = std::make_shared<ScanToolJob>();
  job->Address = ntohl(*address);
  job->Mask = ntohl(*mask);
  job->NetworkText = networkText;
  job->MaskText = maskText;
  // An emptied field is refused with its range, never taken as 0.
  if (const std::string why = emptyFieldRefusal(); !why.empty()) {
    refuse(why);
    return;
  }
  const config::RouteDefaults values = routeValues(route_);
  job->Ttl = values.TTL;
  job->TimeOut = values.TimeOut;
  job->Attempts = values.Attempts;
  job->Delay = values.Delay;
  if (auto refusal = FirstFieldOutOfRange({{"TTL", job->Ttl, 1, 255},
                                           {"Timeout", job->TimeOut, 0, 3600},
                                           {"Attempts", job->Attempts, 1, 63},
                                           {"Delay", job->Delay, 0, 3600}})) {
    refuse(*refusal);
    return;
  }
  const SweepPlan plan = PlanSweep(job->Address, job->Mask);
  if (MaskBits(job->Mask) < 16) {
    const std::string question = "The netmask " + maskText + " covers " + std::to_string(plan.Count) +
                                 " addresses, one echo every 10 ms. Scan them all?";
    const bool yes = Confirm ? Confirm(question)
                             : QMessageBox::question(this, "Network Scanner", QString::fromStdString(question)) ==
                                   QMessageBox::Yes;
    if (!yes) return;
  }
  job->Index = JobCount();
  job->Timer = jobTimer(job, [this](const std::shared_ptr<ScanToolJob> &j) { complete(j); });
  jobs_.push_back(job);
  if (icmpUnavailable()) {
    // Nothing can be sent: the sweep fails at once, with the cause.
    job->Complete = true;
    grid_->UpdateScanRow(job->Row, networkText, maskText, CScanGrid::kSweepFailed,
                         std::string("<Failed - ") + icmp::kIcmpNotPermitted + ">");
    return;
  }
  job->Handle = CIcmpPing().OpenIcmpHandle();
  grid_->UpdateScanRow(job->Row, networkText, maskText, 0, "<Sending Pings>");
  threads_->Senders.fetch_add(1);  // counted before either thread may end
  threads_->Waiters.fetch_add(1);
  std::thread(receiver, job, threads_, Window()).detach();
  std::thread(sender, job, threads_, Window()).detach();
}

void CToolNetworkScan::ended(ScanToolJob &job) {
  if (job.Alive.fetch_sub(1) == 1) CIcmpPing().CloseIcmpHandle(job.Handle);
}

void CToolNetworkScan::sender(std::shared_ptr<ScanToolJob> job, std::shared_ptr<ThreadCounts> counts,
                              ui::WindowHandle window) {
  const SweepPlan plan = PlanSweep(job->Address, job->Mask);
  std::weak_ptr<ScanToolJob> weak = job;
  auto completion = [weak](const EchoResult &r) {
    auto j = weak.lock();
    if (j == nullptr) return;
    std::lock_guard lock(j->Lock);
    j->Done.push_back(r);
    j->Wake.notify_all();
  };
  // Waits up to `ms` for the stop event; true when the sweep was stopped.
  auto pause = [&](int ms) {
    std::unique_lock lock(job->Lock);
    // wait-ok: the console's window and tool threads, never an aquirer's
    job->Wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return job->StopEvent; });
    return job->StopFlag.load();
  };
  for (int32_t pass = 0; pass < job->Attempts && !counts->Closing; ++pass) {
    for (uint32_t i = 0; i < plan.Count; ++i) {
      CIcmpPing().SendEchoAsync(job->Handle, completion, htonl(plan.At(i)), static_cast<uint8_t>(job->Ttl),
                                static_cast<uint32_t>(job->TimeOut) * 1000, 32, 0, false);
      if (pause(10)) break;
    }
    if (job->StopFlag || pause(job->Delay * 1000)) break;
  }
  ui::PostMsg(window, msg::MsgScanSendDone, 0, job->Index);
  ended(*job);
  counts->Senders.fetch_sub(1);
}

void CToolNetworkScan::receiver(std::shared_ptr<ScanToolJob> job, std::shared_ptr<ThreadCounts> counts,
                                ui::WindowHandle window) {
  std::unique_lock lock(job->Lock);
  for (;;) {
    // An answer wins over the stop event signalled with it.
    // wait-ok: the console's window and tool threads, never an aquirer's
    job->Wake.wait(lock, [&] { return job->StopEvent || !job->Done.empty(); });
    if (job->Done.empty()) break;
    const EchoResult r = job->Done.front();
    job->Done.pop_front();
    // An echo that timed out has no sender: it makes no row.
    if (r.Status == icmp::kIpRequestTimedOut || r.Address == 0) continue;
    auto reply = std::make_shared<ScanReply>();
    reply->Sweep = job->Index;
    reply->Address = r.Address;
    reply->AddressText = platform::net::dottedQuad(r.Address);
    reply->Ttl = r.Ttl;
    if (r.Status == icmp::kIpSuccess) reply->Rtt = r.RoundTripTime;
    else reply->Error = icmp::IcmpStatusText(r.Status);
    lock.unlock();
    ui::PostMsg(window, msg::MsgScanReply, 0, job->Index, reply);
    lock.lock();
  }
  job->ReceiverEnded = true;
  lock.unlock();
  ended(*job);
  counts->Waiters.fetch_sub(1);
}

void CToolNetworkScan::lookup(std::shared_ptr<ScanToolJob> job, std::shared_ptr<ScanReply> reply,
                              std::shared_ptr<ThreadCounts> counts, ui::WindowHandle window) {
  if (reply->Address != 0 && !counts->Closing) {
    const auto name = platform::net::reverseLookup(reply->Address);
    reply->Name = name ? *name : "<Unknown>";
    // A sweep that ended (complete or stopped) takes no more names.
    if (!job->ReceiverEnded) ui::PostMsg(window, msg::MsgScanNameResolved, 0, job->Index, reply);
  }
  counts->Lookups.fetch_sub(1);
}

void CToolNetworkScan::complete(const std::shared_ptr<ScanToolJob> &job) {
  {
    std::lock_guard lock(job->Lock);
    job->StopEvent = true;
    job->Wake.notify_all();
  }
  job->Complete = true;
  grid_->UpdateScanRow(job->Row, job->NetworkText, job->MaskText, 2, "<Complete>");
}

void CToolNetworkScan::StopAll() {
  for (const auto &job : jobs_) {
    if (job->Timer != nullptr) job->Timer->stop();
    job->StopFlag = true;
    std::lock_guard lock(job->Lock);
    job->StopEvent = true;
    job->Wake.notify_all();
  }
}

intptr_t CToolNetworkScan::OnMessage(ui::WindowMessage &m) {
  switch (m.number()) {
    case msg::MsgScanReply: {
      auto *reply = std::any_cast<std::shared_ptr<ScanReply>>(&m.payload());
      auto sweep = job(static_cast<int32_t>(m.lParam()));
      if (closing_ || reply == nullptr || sweep == nullptr) return 0;
      const ScanReply &r = **reply;
      CTreeItem *row = nullptr;
      const bool repeat = grid_->UpdateReplyRow(sweep->Row, row, r.AddressText, "", r.Rtt, r.Ttl, r.Error, 3);
      if (!repeat) {
        (*reply)->Row = row;
        threads_->Lookups.fetch_add(1);
        std::thread(lookup, sweep, *reply, threads_, Window()).detach();
      }
      return 0;
    }
    case msg::MsgScanNameResolved: {
      auto *reply = std::any_cast<std::shared_ptr<ScanReply>>(&m.payload());
      auto sweep = job(static_cast<int32_t>(m.lParam()));
      if (closing_ || reply == nullptr || sweep == nullptr) return 0;
      ScanReply &r = **reply;
      grid_->UpdateReplyRow(sweep->Row, r.Row, r.AddressText, r.Name, r.Rtt, r.Ttl, r.Error, 3);
      return 0;
    }
    case msg::MsgScanSendDone:
      if (auto sweep = job(static_cast<int32_t>(m.lParam())); sweep != nullptr && !sweep->Stopped && !closing_) {
        grid_->UpdateScanRow(sweep->Row, sweep->NetworkText, sweep->MaskText, 1, "<All Pings Sent, Waiting Replies>");
        sweep->Timer->start(sweep->TimeOut * 1200);
      }
      return 0;
    case msg::MsgGridStopJob:
      for (const auto &sweep : jobs_) {
        if (reinterpret_cast<intptr_t>(sweep->Row) != m.lParam() || sweep->Complete) continue;
        sweep->StopFlag = true;
        {
          std::lock_guard lock(sweep->Lock);
          sweep->StopEvent = true;
          sweep->Wake.notify_all();
        }
        sweep->Timer->stop();
        sweep->Stopped = true;
        grid_->UpdateScanRow(sweep->Row, sweep->NetworkText, sweep->MaskText, 1, "<Stopped>");
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace tools
