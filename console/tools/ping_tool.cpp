#include "console/tools/ping_tool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "console/config/app_settings.h"
#include "console/tools/host_cache.h"
#include "console/tools/tool_messages.h"
#include "platform/net.h"
#include "platform/ui_text_room.h"

namespace tools {

namespace ui = platform::ui;
using icmp::CIcmpPing;

CToolPing::CToolPing(QWidget *parent) : CToolWindow(parent, "Ping Tool", msg::kPrintPing) {
  setObjectName("PingTool");
  host_ = addHostCombo(QComboBox::NoInsert);
  // Return in the Host field pings the host typed there.
  connect(host_->lineEdit(), &QLineEdit::returnPressed, this, [this] { OnStart(); });
  addStartButton("Ping");
  continuous_ = new QCheckBox("Continuous Ping", this);
  continuous_->setObjectName("continuous");
  connect(continuous_, &QCheckBox::toggled, this, [this](bool on) { attempts_->setEnabled(!on); });
  Bar()->addWidget(continuous_);
  Bar()->addWidget(advancedButton());
  delay_ = addAdvanced("Delay", "delay", 0, 3600);
  timeOut_ = addAdvanced("Time-Out", "timeout", 0, 3600);
  ttl_ = addAdvanced("TTL", "ttl", 1, 255);
  tos_ = addAdvanced("TOS", "tos", 0, 255);
  size_ = addAdvanced("Request Size", "size", 0, 65500);
  fragment_ = new QComboBox;
  fragment_->setObjectName("fragment");
  fragment_->addItems({"Yes", "No"});
  addAdvancedWidget("Fragment", fragment_);
  attempts_ = addAdvanced("Attempts", "attempts", 1, 63);
  grid_ = new CPingGrid(this);
  setGrid(grid_);
  resize(760, 340);
  OnInitDialog();
}

CToolPing::~CToolPing() { StopAll(); }

void CToolPing::SetHostText(const std::string &host) { ui::SetComboEditText(host_, QString::fromStdString(host)); }

void CToolPing::OnInitDialog() {
  // The list is filled afresh, so a second initialisation lists each host once.
  host_->clear();
  for (const std::string &name : HostCacheNames()) host_->addItem(QString::fromStdString(name));
  ui::SetComboEditText(host_, "");
  config::PingDefaults d;
  config::ReadPingDefaults(d);
  SetFieldNumber(delay_, d.Delay);
  SetFieldNumber(timeOut_, d.TimeOut);
  SetFieldNumber(ttl_, d.TTL);
  SetFieldNumber(tos_, d.TOS);
  SetFieldNumber(size_, d.RequestSize);
  fragment_->setCurrentText(d.DontFragment == 1 ? "Yes" : "No");
  const bool continuous = d.Attempts == -1;
  SetFieldNumber(attempts_, continuous ? 3 : d.Attempts);
  continuous_->setChecked(continuous);
  attempts_->setEnabled(!continuous);
  if (AdvancedShown()) ToggleAdvanced();
  setMinimumSize(sizeHint().boundedTo(QSize(560, 260)));
  host_->setFocus();
}

std::shared_ptr<PingToolJob> CToolPing::Job(int32_t index) const { return jobAt(jobs_, index); }

void CToolPing::OnStart() {
  if (closing_ || JobCount() >= kMaxJobs) return;
  const std::string host = host_->currentText().trimmed().toStdString();
  if (host.empty()) {
    refuse("Host entry is required.");
    return;
  }
  // An emptied field is refused with its range, never taken as 0.
  if (const std::string why = emptyFieldRefusal(); !why.empty()) {
    refuse(why);
    return;
  }
  const bool continuous = continuous_->isChecked();
  auto job = std::make_shared<PingToolJob>();
  job->Host = host;
  job->Delay = FieldNumberOf(delay_);
  job->TimeOut = FieldNumberOf(timeOut_);
  job->Ttl = FieldNumberOf(ttl_);
  job->Tos = FieldNumberOf(tos_);
  job->RequestSize = FieldNumberOf(size_);
  job->Fragment = fragment_->currentText() == "Yes" ? 1 : 0;
  job->Attempts = continuous ? -1 : FieldNumberOf(attempts_);
  // Values the echoes cannot carry are refused instead of being cut to 8 or
  // 16 bits on the way; a counted job waits for at most 63 attempts.
  std::vector<FieldRange> fields = {{"TTL", job->Ttl, 1, 255},
                                    {"TOS", job->Tos, 0, 255},
                                    {"Request Size", job->RequestSize, 0, 65500},
                                    {"Time-Out", job->TimeOut, 0, 3600},
                                    {"Delay", job->Delay, 0, 3600}};
  if (!continuous) fields.insert(fields.begin(), FieldRange{"Attempts", job->Attempts, 1, 63});
  if (auto refusal = FirstFieldOutOfRange(fields)) {
    refuse(*refusal);
    return;
  }
  job->Index = JobCount();
  if (!continuous) job->AttemptData.resize(static_cast<size_t>(job->Attempts));
  job->AttemptRows.assign(job->AttemptData.size(), nullptr);
  job->Timer = jobTimer(job, [this](const std::shared_ptr<PingToolJob> &j) { tick(j); });
  rememberHost(host_, host);
  jobs_.push_back(job);
  if (icmpUnavailable()) {
    // Nothing can be sent: the job fails at once, with the cause.
    job->Status = icmp::kIcmpNotPermitted;
    job->Finished = true;
    refreshJobRow(*job);
    return;
  }
  job->Handle = CIcmpPing().OpenIcmpHandle();
  job->WaiterRunning = true;
  startWorker(threads_->Waiters, waiter, job);
  startWorker(threads_->Resolvers, resolver, job);
}

void CToolPing::resolver(std::shared_ptr<PingToolJob> job, std::shared_ptr<ThreadCounts> counts,
                         ui::WindowHandle window) {
  uint32_t address = 0;
  const bool ok = icmp::ResolveHost(job->Host, address);
  {
    std::lock_guard lock(job->Lock);
    if (ok) {
      job->AddressValue = address;
      job->Address = platform::net::dottedQuad(address);
    } else {
      job->Address = kHostNotResolved;
      job->Stop = true;  // ends the waiter: nothing will be sent
      job->Wake.notify_all();
    }
  }
  ui::PostMsg(window, msg::MsgPingResolved, 0, job->Index);
  counts->Resolvers.fetch_sub(1);
}

void CToolPing::waiter(std::shared_ptr<PingToolJob> job, std::shared_ptr<ThreadCounts> counts,
                       ui::WindowHandle window) {
  std::unique_lock lock(job->Lock);
  for (;;) {
    // The stop request wins over answers that arrived with it.
    // wait-ok: the console's window and tool threads, never an aquirer's
    job->Wake.wait(lock, [&] { return job->Stop || !job->Done.empty(); });
    if (job->Stop) break;
    const auto [attempt, result] = job->Done.front();
    job->Done.pop_front();
    if (result.Status == icmp::kIpSuccess) job->Stats.Add(result.RoundTripTime);
    job->Status = icmp::IcmpStatusText(result.Status);
    if (attempt >= 0 && attempt < static_cast<int32_t>(job->AttemptData.size())) {
      PingToolJob::Attempt &a = job->AttemptData[static_cast<size_t>(attempt)];
      if (result.Status == icmp::kIpSuccess) a.Rtt = result.RoundTripTime;
      a.Text = job->Status;
      lock.unlock();
      ui::PostMsg(window, msg::MsgPingAttemptReply, static_cast<uintptr_t>(attempt), job->Index);
    } else {
      lock.unlock();
      ui::PostMsg(window, msg::MsgPingJobUpdated, 0, job->Index);
    }
    lock.lock();
  }
  const icmp::IcmpHandle handle = job->Handle;
  job->Handle = 0;
  lock.unlock();
  // Echoes still under way are taken back before anything they use goes.
  CIcmpPing().CloseIcmpHandle(handle);
  lock.lock();
  job->Done.clear();
  job->WaiterRunning = false;
  lock.unlock();
  counts->Waiters.fetch_sub(1);
}

void CToolPing::tick(const std::shared_ptr<PingToolJob> &job) {
  if (job->Finished) return;
  int32_t sent = 0;
  uint32_t address = 0;
  icmp::IcmpHandle handle = 0;
  {
    std::lock_guard lock(job->Lock);
    sent = job->Sent;
    address = job->AddressValue;
    handle = job->Handle;
  }
  if (sent == job->Attempts) {
    stopJob(job);
    return;
  }
  const int32_t attempt = job->Attempts < 0 ? -1 : sent;
  if (address != 0 && handle != 0) {
    CIcmpPing().SendEchoAsync(handle, QueueAnswer(job, attempt), address, static_cast<uint8_t>(job->Ttl),
                              static_cast<uint32_t>(job->TimeOut) * 1000, static_cast<uint32_t>(job->RequestSize),
                              static_cast<uint8_t>(job->Tos), job->Fragment == 1);
  }
  {
    std::lock_guard lock(job->Lock);
    sent = ++job->Sent;
  }
  const bool last = job->Attempts >= 0 && sent == job->Attempts;
  job->Timer->start(last ? static_cast<int>(job->TimeOut * 1200) : std::max(kMinTimerMs, job->Delay * 1000));
  refreshJobRow(*job);
}

void CToolPing::stopJob(const std::shared_ptr<PingToolJob> &job) {
  job->Timer->stop();
  {
    std::lock_guard lock(job->Lock);
    if (job->WaiterRunning) {
      job->Stop = true;
      job->Wake.notify_all();
    }
  }
  ui::PostMsg(Window(), msg::MsgPingJobDone, 0, job->Index);
}

void CToolPing::StopAll() {
  for (const auto &job : jobs_) {
    if (job->Timer != nullptr) job->Timer->stop();
    std::lock_guard lock(job->Lock);
    job->Stop = true;
    job->Wake.notify_all();
  }
}

void CToolPing::refreshJobRow(PingToolJob &job) {
  if (job.RowDeleted) return;
  std::string address, status;
  int32_t sent = 0;
  ReplyStats stats;
  {
    std::lock_guard lock(job.Lock);
    address = job.Address;
    status = job.Status;
    sent = job.Sent;
    stats = job.Stats;
  }
  const int32_t image = !job.Finished ? CPingGrid::kJobRunning
                        : stats.Received > 0 ? CPingGrid::kJobFinished : CPingGrid::kJobFailed;
  grid_->UpdateJobRow(job.Row, job.Host, address, sent, stats, job.Ttl, status, image);
}

void CToolPing::refreshAttemptRow(PingToolJob &job, int32_t attempt) {
  if (job.RowDeleted || job.Row == nullptr || attempt < 0 || attempt >= static_cast<int32_t>(job.AttemptRows.size()))
    return;
  std::string address;
  PingToolJob::Attempt a;
  {
    std::lock_guard lock(job.Lock);
    address = job.Address;
    a = job.AttemptData[static_cast<size_t>(attempt)];
  }
  // Numbered by the attempt, whatever was sent meanwhile.
  grid_->UpdateAttemptRow(job.Row, job.AttemptRows[static_cast<size_t>(attempt)], attempt + 1, address, a.Rtt,
                          a.Text);
}

intptr_t CToolPing::OnMessage(ui::WindowMessage &m) {
  const auto jobAt = [&](intptr_t index) { return Job(static_cast<int32_t>(index)); };
  switch (m.number()) {
    case msg::MsgPingResolved:
      if (auto job = jobAt(m.lParam()); job != nullptr && !job->Finished) {
        refreshJobRow(*job);
        job->Timer->start(100);
      }
      return 0;
    case msg::MsgPingJobUpdated:
      if (auto job = jobAt(m.lParam())) refreshJobRow(*job);
      return 0;
    case msg::MsgPingAttemptReply:
      if (auto job = jobAt(m.lParam())) {
        refreshAttemptRow(*job, static_cast<int32_t>(m.wParam()));
        refreshJobRow(*job);
      }
      return 0;
    case msg::MsgPingJobDone:
      if (auto job = jobAt(m.lParam())) {
        job->Finished = true;
        refreshJobRow(*job);
      }
      return 0;
    case msg::MsgGridStopJob:
      for (const auto &job : jobs_)
        if (!job->RowDeleted && reinterpret_cast<intptr_t>(job->Row) == m.lParam() && !job->Finished) stopJob(job);
      return 0;
    case msg::MsgGridRowDeleted:
      for (const auto &job : jobs_) {
        if (job->RowDeleted || reinterpret_cast<intptr_t>(job->Row) != m.lParam()) continue;
        job->RowDeleted = true;
        job->Row = nullptr;
        std::fill(job->AttemptRows.begin(), job->AttemptRows.end(), nullptr);
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace tools
