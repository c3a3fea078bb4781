// The view's watch of the aquirer app: when the app that polls ends in any
// way, the console says so (status bar notice, a line in the daily log and
// so in the bottom bar's log list, a red mark on every tab), takes the
// role itself when no other app has, starts the aquirers its workspaces need,
// and says who took over once polling goes on. An aquirer app that lives but
// stops its heartbeat is said to be stalled the same way; the watch ends it
// when it stays silent, and the take-over follows. The aquirer app is
// judged from the view's first show on, before the console joins: a join
// that waits on a hung aquirer app is not left waiting for ever.
#include <QLabel>
#include <QMetaObject>

#include "console/config/console_model.h"
#include "console/services/program_notices.h"
#include "console/shell/ktr_view.h"
#include "core/logger_v2.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace console {

bool CKTRsdiView::PollingLost() const {
  return Notices().IsUp(kPollingNoticeKey) || Notices().IsUp(kStalledNoticeKey);
}

void CKTRsdiView::StartAquirerWatch() {
  if (!coreJoined_) return;
  if (aquirerWatch_ != nullptr && !aquirerWatch_->judging()) return;
  if (aquirerWatch_ == nullptr) aquirerWatch_ = std::make_unique<ktcore::AquirerWatch>();
  aquirerWatch_->start(static_cast<int32_t>(window_), 1, kAquirerCheckMs, AquirerWatchEvents());
}

void CKTRsdiView::StartAquirerJudging() {
  if (aquirerWatch_ != nullptr) return;
  aquirerWatch_ = std::make_unique<ktcore::AquirerWatch>();
  aquirerWatch_->startJudging(static_cast<int32_t>(window_), 1, AquirerWatchEvents());
}

ktcore::AquirerWatch::Events CKTRsdiView::AquirerWatchEvents() {
  ktcore::AquirerWatch::Events events;
  // The watch's thread never touches a window or the model: each event is
  // handed to this view's thread, and dropped when the view is gone.
  events.lost = [this](const ktcore::AppInfo &ended, int64_t noticed) {
    const uint8_t kind = ended.kind;
    // Nothing polls since the newest sample any target got, not since this
    // watch found the app gone (a check period or a hang later). The rings
    // are read here, before the take-over cleans the dead app's slots up.
    const int64_t since = NewestSampleTime(platform::clock::tickCount(), noticed);
    QMetaObject::invokeMethod(
        this,
        [this, kind, since] {
          if (destroyed_) return;
          // A stalled aquirer app that was ended: its stall is over, the
          // outage's notice says the rest.
          Notices().Clear(kStalledNoticeKey, "");
          // The outage is on the bar; in the log it is what happened, not a
          // failure: the watch takes over (or says an Error if nothing does).
          Notices().Raise(kPollingNoticeKey, PollingStoppedText(kind, since), since, LogInfo);
          pollingEndedKind_ = kind;
          UpdateTabModeImages();
        },
        Qt::QueuedConnection);
  };
  events.tookOver = [this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (destroyed_) return;
          // This console is the aquirer app now and runs no aquirer yet: it
          // starts those its workspaces need, as at its first show.
          StartAllThreads(config::Model(), Modes(), bandGraphId(), false);
        },
        Qt::QueuedConnection);
  };
  events.resumed = [this](const ktcore::AppInfo &holder, bool self, const ktcore::AppInfo &before, bool outage) {
    const uint8_t kind = holder.kind, beforeKind = before.kind;
    const int64_t at = platform::clock::wallTime();
    QMetaObject::invokeMethod(
        this,
        [this, kind, self, beforeKind, outage, at] {
          if (destroyed_) return;
          if (outage) {
            int64_t since = at;
            for (const ProgramNotice &n : Notices().Active())
              if (n.Key == kPollingNoticeKey) since = n.Since;
            // The line stays on the status bar beside the outage a while
            // (the notices' ended pair), not in the text pane, which the
            // next menu hint or step text takes.
            Notices().Clear(kPollingNoticeKey, PollingResumedText(kind, self, at, pollingEndedKind_, since));
            // Another app's recovery started the aquirers its own plan
            // needs; this console's workspaces ask for theirs again.
            if (!self) StartAllThreads(config::Model(), Modes(), bandGraphId(), false);
          } else {
            CTargets::ClientLog(LogInfo, "The aquirer app is now %s (it was %s).",
                                self ? "this console" : AppKindText(kind).c_str(), AppKindText(beforeKind).c_str());
          }
          UpdateTabModeImages();
        },
        Qt::QueuedConnection);
  };
  events.stalled = [this](const ktcore::AppInfo &holder, int32_t pid, int64_t lastRound) {
    const uint8_t kind = holder.kind;
    QMetaObject::invokeMethod(
        this,
        [this, kind, pid, lastRound] {
          if (destroyed_) return;
          Notices().Raise(kStalledNoticeKey, PollingStalledText(kind, pid, lastRound), lastRound);
          UpdateTabModeImages();
        },
        Qt::QueuedConnection);
  };
  events.progressed = [this](const ktcore::AppInfo &holder) {
    const uint8_t kind = holder.kind;
    const int64_t at = platform::clock::wallTime();
    QMetaObject::invokeMethod(
        this,
        [this, kind, at] {
          if (destroyed_) return;
          Notices().Clear(kStalledNoticeKey, PollingGoesOnText(kind, at));
          UpdateTabModeImages();
        },
        Qt::QueuedConnection);
  };
  return events;
}

void CKTRsdiView::ShowJoinWait() {
  if (joinWait_ == nullptr) {
    joinWait_ = new QLabel(this);
    joinWait_->setObjectName("JoinWaitText");
    joinWait_->setAlignment(Qt::AlignCenter);
    joinWait_->setWordWrap(true);
    joinWait_->setTextFormat(Qt::PlainText);
    joinWait_->setMargin(24);
    connect(&joinWaitTimer_, &QTimer::timeout, this, [this] { UpdateJoinWait(); });
  }
  joinWait_->setGeometry(CanvasRect());
  UpdateJoinWait();
  joinWait_->show();
  joinWaitTimer_.start(500);
}

void CKTRsdiView::UpdateJoinWait() {
  if (joinWait_ == nullptr) return;
  // What the watch judges of the aquirer app, read as it is now: a hung one
  // is said with the time it is ended at if it stays silent.
  // Read from the progress map only: a probe of the holder's liveness lock
  // could meet this console's own join taking its lock.
  const ktcore::AppInfo holder = ktcore::AquirerAppInfo();
  const int32_t pid = holder.valid() ? ktcore::AppPid(holder.slot) : 0;
  const bool other = pid != 0 && pid != static_cast<int32_t>(platform::process::currentId());
  const ktcore::ProgressCheck c = other ? ktcore::JudgeProgress(holder) : ktcore::ProgressCheck{};
  const int64_t endsAt =
      c.lastBeatWall + (static_cast<int64_t>(ktcore::StallMinMs()) + ktcore::StallKillMs() + 999) / 1000 + 1;
  const std::string text = JoinWaitText(other ? holder.kind : 0, other ? pid : 0, c.stalled, c.lastBeatWall, endsAt);
  if (joinWait_->text().toStdString() != text) joinWait_->setText(QString::fromStdString(text));
}

void CKTRsdiView::EndJoinWait() {
  joinWaitTimer_.stop();
  if (joinWait_ == nullptr) return;
  joinWait_->hide();
  joinWait_->deleteLater();
  joinWait_ = nullptr;
}

void CKTRsdiView::StopAquirerWatch() {
  if (aquirerWatch_ == nullptr) return;
  aquirerWatch_->stop();
  aquirerWatch_.reset();
}

}  // namespace console
