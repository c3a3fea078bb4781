#include "console/tools/trace_tool.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <thread>

#include "console/config/app_settings.h"
#include "console/tools/host_cache.h"
#include "console/tools/tool_messages.h"
#include "platform/net.h"
#include "platform/ui_text_room.h"

namespace tools {

namespace ui = platform::ui;
using icmp::CIcmpPing;

CToolTraceRoute::CToolTraceRoute(QWidget *parent) : CToolWindow(parent, "Trace Route", msg::kPrintTrace) {
  setObjectName("TraceRouteTool");
  host_ = addHostCombo(QComboBox::InsertAlphabetically);
  // Return in the Host field traces the host typed there.
  connect(host_->lineEdit(), &QLineEdit::returnPressed, this, [this] { OnStart(); });
  addStartButton("Start");
  Bar()->addWidget(advancedButton());
  route_ = addRouteFields(63);
  grid_ = new CTraceGrid(this);
  setGrid(grid_);
  resize(760, 320);
  // The host list: the recent hosts, sorted, loaded once.
  QStringList names;
  for (const std::string &name : HostCacheNames()) names << QString::fromStdString(name);
  names.sort();
  names.removeDuplicates();
  host_->addItems(names);
  OnInitDialog();
}

CToolTraceRoute::~CToolTraceRoute() { StopAll(); }

void CToolTraceRoute::SetHostText(const std::string &host) {
  ui::SetComboEditText(host_, QString::fromStdString(host));
}

void CToolTraceRoute::OnInitDialog() {
  ui::SetComboEditText(host_, "");
  config::RouteDefaults d;
  config::ReadTraceDefaults(d);
  showRouteDefaults(route_, d);
  if (AdvancedShown()) ToggleAdvanced();
  host_->setFocus();
}

void CToolTraceRoute::saveDefaults() {
  // A field that holds no number of its range leaves its remembered value.
  config::RouteDefaults kept;
  config::ReadTraceDefaults(kept);
  config::WriteTraceDefaults(routeValuesToKeep(route_, kept));
}

std::shared_ptr<TraceToolJob> CToolTraceRoute::Job(int32_t index) const { return jobAt(jobs_, index); }

void CToolTraceRoute::OnStart() {
  if (closing_) return;
  const std::string host = host_->currentText().trimmed().toStdString();
  if (host.empty()) {
    refuse("Host is required.");
    return;
  }
  auto job = std::make_shared<TraceToolJob>();
  job->Host = host;
  // An emptied field is refused with its range, never taken as 0.
  if (const std::string why = emptyFieldRefusal(); !why.empty()) {
    refuse(why);
    return;
  }
  const config::RouteDefaults values = routeValues(route_);
  job->TtlCount = values.TTL;
  job->TimeOut = values.TimeOut;
  job->Attempts = values.Attempts;
  job->Delay = values.Delay;
  if (auto refusal = FirstFieldOutOfRange({{"TTL", job->TtlCount, 1, 63},
                                           {"Timeout", job->TimeOut, 0, 3600},
                                           {"Attempts", job->Attempts, 1, 63},
                                           {"Delay", job->Delay, 0, 3600}})) {
    refuse(*refusal);
    return;
  }
  job->Index = JobCount();
  job->Limit = job->TtlCount;
  job->Hops.resize(static_cast<size_t>(job->TtlCount));
  job->Timer = jobTimer(job, [this](const std::shared_ptr<TraceToolJob> &j) { tick(j); });
  jobs_.push_back(job);
  rememberHost(host_, host);
  if (icmpUnavailable()) {
    // Nothing can be sent: the job fails at once, with the cause.
    job->State = kTraceNoIcmp;
    job->StopEvent = true;
    grid_->UpdateHostRow(job->HostRow, host, "", kTraceNoIcmp);
    return;
  }
  job->Handle = CIcmpPing().OpenIcmpHandle();
  grid_->UpdateHostRow(job->HostRow, host, "", 0);
  grid_->Expand(job->HostRow, grid_->GetItemRow(job->HostRow));
  startWorker(threads_->Waiters, receiver, job);
  startWorker(threads_->Resolvers, resolver, job);
}

void CToolTraceRoute::resolver(std::shared_ptr<TraceToolJob> job, std::shared_ptr<ThreadCounts> counts,
                               ui::WindowHandle window) {
  // The name is resolved once; every echo goes to that address.
  const auto dotted = platform::net::parseDottedQuad(job->Host);
  uint32_t address = dotted.value_or(0);
  const bool ok = dotted.has_value() || icmp::ResolveHost(job->Host, address);
  {
    std::lock_guard lock(job->Lock);
    job->Target = address;
    if (!dotted) job->Resolved = ok ? "<" + platform::net::dottedQuad(address) + ">" : kHostNotResolved;
    if (!ok) {
      job->ResolveFailed = true;
      job->State = 1;
      job->StopEvent = true;
      job->Wake.notify_all();
    }
  }
  ui::PostMsg(window, msg::MsgTraceResolved, 0, job->Index);
  counts->Resolvers.fetch_sub(1);
}

void CToolTraceRoute::receiver(std::shared_ptr<TraceToolJob> job, std::shared_ptr<ThreadCounts> counts,
                               ui::WindowHandle window) {
  std::unique_lock lock(job->Lock);
  for (;;) {
    // wait-ok: the console's window and tool threads, never an aquirer's
    job->Wake.wait(lock, [&] { return job->StopEvent || !job->Done.empty(); });
    if (job->StopEvent) break;
    const auto [ttl, r] = job->Done.front();
    job->Done.pop_front();
    if (ttl < 1 || ttl > job->TtlCount) continue;
    TraceToolHop &hop = job->Hops[static_cast<size_t>(ttl - 1)];
    std::vector<std::pair<uint32_t, uintptr_t>> posts;
    if (r.Status == icmp::kIpRequestTimedOut) {
      if (hop.HasRow) posts.emplace_back(msg::MsgTraceHopUpdate, ttl);
    } else {
      if (r.Status == icmp::kIpSuccess && ttl < job->Limit) {
        job->Limit = ttl;
        for (int32_t t = ttl + 1; t <= job->TtlCount; ++t)
          if (job->Hops[static_cast<size_t>(t - 1)].HasRow) {
            posts.emplace_back(msg::MsgTraceTrimHops, ttl);
            break;
          }
      }
      if (r.Status == icmp::kIpSuccess && job->State != 3) {
        job->State = 3;
        posts.emplace_back(msg::MsgTraceJobState, 0);
      }
      if (ttl <= job->Limit) {
        hop.Address = r.Address;
        hop.AddressText = platform::net::dottedQuad(r.Address);
        hop.Stats.Add(r.RoundTripTime);
        posts.emplace_back(msg::MsgTraceHopUpdate, ttl);
      }
    }
    lock.unlock();
    for (const auto &[number, w] : posts) ui::PostMsg(window, number, w, job->Index);
    lock.lock();
  }
  const bool report = job->State == 0;
  if (report) job->State = 2;
  const icmp::IcmpHandle handle = job->Handle;
  job->Handle = 0;
  lock.unlock();
  if (report) ui::PostMsg(window, msg::MsgTraceJobState, 0, job->Index);
  CIcmpPing().CloseIcmpHandle(handle);
  counts->Waiters.fetch_sub(1);
}

void CToolTraceRoute::reverse(std::shared_ptr<TraceToolJob> job, int32_t ttl, std::shared_ptr<ThreadCounts> counts,
                              ui::WindowHandle window) {
  uint32_t address = 0;
  {
    std::lock_guard lock(job->Lock);
    address = job->Hops[static_cast<size_t>(ttl - 1)].Address;
  }
  if (address != 0) {
    const auto name = platform::net::reverseLookup(address);
    {
      std::lock_guard lock(job->Lock);
      job->Hops[static_cast<size_t>(ttl - 1)].Name = name ? *name : "<Unknown>";
    }
    ui::PostMsg(window, msg::MsgTraceHopNamed, static_cast<uintptr_t>(ttl), job->Index);
  }
  counts->Lookups.fetch_sub(1);
}

void CToolTraceRoute::tick(const std::shared_ptr<TraceToolJob> &job) {
  int32_t passes = 0, limit = 0;
  uint32_t target = 0;
  icmp::IcmpHandle handle = 0;
  {
    std::lock_guard lock(job->Lock);
    passes = job->PassesSent;
    limit = job->Limit;
    target = job->Target;
    handle = job->Handle;
  }
  if (passes == job->Attempts) {
    if (!job->Finishing) {
      job->Finishing = true;
      job->Timer->start(job->TimeOut * 1200);
    } else {
      stop(*job);
    }
    return;
  }
  {
    std::lock_guard lock(job->Lock);
    ++job->PassesSent;
  }
  // One request per echo: a pass may overlap the answers of the last one.
  for (int32_t ttl = 1; ttl <= limit && handle != 0; ++ttl)
    CIcmpPing().SendEchoAsync(handle, QueueAnswer(job, ttl), target, static_cast<uint8_t>(ttl),
                              static_cast<uint32_t>(job->TimeOut) * 1000, 32, 0, true);
  job->Timer->start(std::max(kMinTimerMs, job->Delay * 1000));
}

void CToolTraceRoute::stop(TraceToolJob &job) {
  if (job.Timer != nullptr) job.Timer->stop();
  std::lock_guard lock(job.Lock);
  job.StopEvent = true;
  job.Wake.notify_all();
}

void CToolTraceRoute::StopAll() {
  for (const auto &job : jobs_) stop(*job);
}

void CToolTraceRoute::updateHostRow(TraceToolJob &job) {
  std::string resolved;
  int32_t state = 0;
  {
    std::lock_guard lock(job.Lock);
    resolved = job.Resolved;
    state = job.State;
  }
  grid_->UpdateHostRow(job.HostRow, job.Host, resolved, state);
}

void CToolTraceRoute::updateHopRow(TraceToolJob &job, int32_t ttl) {
  RowCells cells;
  {
    std::lock_guard lock(job.Lock);
    const TraceToolHop &hop = job.Hops[static_cast<size_t>(ttl - 1)];
    cells = TraceHopCells(hop.AddressText, hop.Name, job.PassesSent, hop.Stats, ttl);
  }
  TraceToolHop &hop = job.Hops[static_cast<size_t>(ttl - 1)];
  grid_->UpdateHopRow(job.HostRow, hop.Row, cells);
  std::lock_guard lock(job.Lock);
  hop.HasRow = true;
}

intptr_t CToolTraceRoute::OnMessage(ui::WindowMessage &m) {
  auto job = Job(static_cast<int32_t>(m.lParam()));
  if (job == nullptr) return 0;
  const int32_t ttl = static_cast<int32_t>(m.wParam());
  switch (m.number()) {
    case msg::MsgTraceResolved:
      updateHostRow(*job);
      if (!job->ResolveFailed && !closing_) job->Timer->start(100);
      return 0;
    case msg::MsgTraceJobState:
      updateHostRow(*job);
      return 0;
    case msg::MsgTraceHopUpdate: {
      if (ttl < 1 || ttl > job->TtlCount) return 0;
      // Hops are added in TTL order; unanswered ones show "*".
      for (int32_t t = 1; t <= ttl; ++t)
        if (job->Hops[static_cast<size_t>(t - 1)].Row == nullptr) updateHopRow(*job, t);
      updateHopRow(*job, ttl);
      TraceToolHop &hop = job->Hops[static_cast<size_t>(ttl - 1)];
      bool named = false;
      {
        std::lock_guard lock(job->Lock);
        named = !hop.Name.empty() || hop.Address == 0;
      }
      if (!named && !hop.LookupStarted) {
        hop.LookupStarted = true;
        threads_->Lookups.fetch_add(1);
        std::thread(reverse, job, ttl, threads_, Window()).detach();
      }
      return 0;
    }
    case msg::MsgTraceHopNamed:
      if (ttl >= 1 && ttl <= job->TtlCount && job->Hops[static_cast<size_t>(ttl - 1)].Row != nullptr)
        updateHopRow(*job, ttl);
      return 0;
    case msg::MsgTraceTrimHops: {
      int32_t limit = 0;
      {
        std::lock_guard lock(job->Lock);
        limit = job->Limit;
      }
      for (int32_t t = limit + 1; t <= job->TtlCount; ++t) {
        TraceToolHop &hop = job->Hops[static_cast<size_t>(t - 1)];
        if (hop.Row == nullptr) continue;
        grid_->DeleteItem(hop.Row, grid_->GetItemRow(hop.Row));
        hop.Row = nullptr;
        std::lock_guard lock(job->Lock);
        hop.HasRow = false;
      }
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace tools
