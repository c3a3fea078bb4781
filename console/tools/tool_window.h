// What the three network tool windows share: the top bar that stays centred
// above the result grid with its host list and start button, the advanced
// fields shown or hidden (the route fields of the trace route and the
// scanner), the jobs' timers, the band painted above the grid, Enter ignored
// and Escape only hiding the window, the print source that forwards to the
// grid, the close sequence, and the book of live tool windows that the
// console view closes when it goes.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include "console/config/app_settings.h"
#include "platform/ui_number_field.h"
#include "console/tools/icmp/icmp_engine.h"
#include "console/tools/tool_grids.h"
#include "platform/ui.h"
#include "platform/ui_leave.h"
#include "platform/ui_text_room.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tools {

// The shortest interval of a job's timer (a Delay of 0): the window timers
// the tools were made for never fire faster, and echoes sent back to back
// would flood the network and busy a core.
inline constexpr int kMinTimerMs = 10;

// The address a job shows for a host name that did not resolve.
inline constexpr const char *kHostNotResolved = "<Host name did not resolve>";

// An echo's completion that queues (key, answer) in the job's Done and
// wakes its waiter (Lock, Wake); nothing once the job is gone.
template <typename Job>
icmp::EchoCompletion QueueAnswer(const std::shared_ptr<Job> &job, int32_t key) {
  return [weak = std::weak_ptr<Job>(job), key](const icmp::EchoResult &r) {
    auto j = weak.lock();
    if (j == nullptr) return;
    std::lock_guard lock(j->Lock);
    j->Done.emplace_back(key, r);
    j->Wake.notify_all();
  };
}

// A number field: shown as decimal, read as FieldNumber reads it.
void SetFieldNumber(QLineEdit *edit, int32_t value);
int32_t FieldNumberOf(const QLineEdit *edit);

// The counts of a window's worker threads, shared with the threads so that
// they may outlive the window.
struct ThreadCounts {
  std::atomic<int> Waiters{0}, Resolvers{0}, Senders{0}, Lookups{0};
  std::atomic<bool> Closing{false};  // the window is closing
  int Total() const { return Waiters + Resolvers + Senders + Lookups; }
};

class CToolWindow : public QDialog, public console::PrintSource, public platform::ui::SettingsKeeper {
 public:
  CToolWindow(QWidget *parent, const char *caption, int32_t printKind);
  ~CToolWindow() override;

  platform::ui::WindowHandle Window() const { return window_; }
  CToolGrid *Grid() const { return grid_; }
  // What the window keeps on a close (saveDefaults), kept on the console's
  // way out too, where the view destroys the window without closing it.
  void SaveSettings() override { saveDefaults(); }
  // The host (or network) field and, for the scanner, the mask field.
  virtual void SetHostText(const std::string &host) = 0;
  virtual void SetMaskText(const std::string &) {}
  // The dialog's initialisation, again on a live window.
  virtual void OnInitDialog() = 0;
  // The start command (button 1003, or posted by the view).
  virtual void OnStart() = 0;
  // The jobs started in this window's life.
  virtual int32_t JobCount() const = 0;
  // The window's worker threads still running.
  int RunningThreads() const { return threads_->Total(); }
  // True once the close sequence began.
  bool Closing() const { return closing_; }
  // Stops every job at once (the console is going); the threads end on
  // their own.
  virtual void StopAll() = 0;

  // Advanced fields shown.
  bool AdvancedShown() const { return advanced_; }
  void ToggleAdvanced();

  // PrintSource: the grid's rows.
  QFont PrintFont() const override { return grid_->PrintFont(); }
  int32_t CountPrintLines(const QRect &r) override { return grid_->CountPrintLines(r); }
  void PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) override {
    grid_->PrintPage(painter, page, info);
  }

  // Every live tool window.
  static std::vector<CToolWindow *> LiveWindows();
  // Closes every live tool window now (the console view goes): jobs are
  // stopped, the windows deleted; threads still running end on their own.
  static void DestroyToolWindows();

 protected:
  // Builds the top bar; derived windows add their controls to `Bar()` and
  // their advanced fields with addAdvanced.
  QHBoxLayout *Bar() const { return bar_; }
  // A checked number field (platform/ui_number_field.h) of `minimum` to
  // `maximum`: typed and pasted text alike; a refused one is said in a
  // balloon with the range.
  QLineEdit *addAdvanced(const char *label, const char *objectName, int32_t minimum, int32_t maximum);
  // A text field (the DNS tool's server).
  QLineEdit *addAdvancedText(const char *label, const char *objectName);
  // The refusal of the first enabled number field left empty, by its label
  // with the range ("TTL: Enter a number from 1 to 255."); "" when none is.
  // (A number out of a field's range is refused by the tool's own check.)
  std::string emptyFieldRefusal() const;
  // Whether `edit` (an advanced number field) holds a number of its range.
  bool holdsNumber(const QLineEdit *edit) const;
  void addAdvancedWidget(const char *label, QWidget *widget);
  void setGrid(CToolGrid *grid);
  QPushButton *advancedButton() const { return advancedButton_; }
  // "Host" and its editable list of hosts, on the top bar.
  QComboBox *addHostCombo(QComboBox::InsertPolicy policy);
  // The start button (object name "start"), on the top bar: runs OnStart.
  void addStartButton(const char *text);
  // The advanced fields of the trace route and the scanner.
  struct RouteFields {
    QLineEdit *Ttl = nullptr, *TimeOut = nullptr, *Attempts = nullptr, *Delay = nullptr;
  };
  RouteFields addRouteFields(int32_t ttlMaximum);
  static void showRouteDefaults(const RouteFields &fields, const config::RouteDefaults &d);
  static config::RouteDefaults routeValues(const RouteFields &fields);
  // The values to remember on the close: a field that holds no number of
  // its range leaves `kept`'s value (a value the field refuses is never
  // remembered).
  config::RouteDefaults routeValuesToKeep(const RouteFields &fields, const config::RouteDefaults &kept) const;
  // A host a job was started for: into the recent-host cache and, once, the
  // window's host list.
  static void rememberHost(QComboBox *hosts, const std::string &host);
  // The job at `index` of `jobs`; null outside the table.
  template <typename Job>
  static std::shared_ptr<Job> jobAt(const std::vector<std::shared_ptr<Job>> &jobs, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(jobs.size())) return nullptr;
    return jobs[static_cast<size_t>(index)];
  }
  // Starts a worker thread of `job`, counted in `count` until the thread
  // lowers it as its last step.
  template <typename Job>
  void startWorker(std::atomic<int> &count,
                   void (*worker)(std::shared_ptr<Job>, std::shared_ptr<ThreadCounts>, platform::ui::WindowHandle),
                   const std::shared_ptr<Job> &job) {
    count.fetch_add(1);
    std::thread(worker, job, threads_, Window()).detach();
  }
  // A single-shot timer of this window that calls `fire(job)` while the job
  // lives.
  template <typename Job, typename Fire>
  QTimer *jobTimer(const std::shared_ptr<Job> &job, Fire fire) {
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [j = std::weak_ptr<Job>(job), fire] {
      if (auto locked = j.lock()) fire(locked);
    });
    return timer;
  }
  // Handles the window's messages.
  virtual intptr_t OnMessage(platform::ui::WindowMessage &m) = 0;
  // The close sequence: every tick asks the jobs to stop and deletes the
  // window once no worker thread runs.
  void beginClosing();
  // Saves what the window keeps when it closes (before the sequence), and
  // on the console's leave path (SaveSettings).
  virtual void saveDefaults() {}
  // One tick of the close sequence: stops every job, and deletes the window
  // once no worker thread runs.
  virtual void closeTick();
  bool finishClosing();
  // The box Start shows for a refused field.
  void refuse(const std::string &text);
  // True when the echo engine cannot send; then the window says why, once,
  // in its band above the grid, and the caller shows the job as failed with
  // icmp::kIcmpNotPermitted.
  bool icmpUnavailable();

  void closeEvent(QCloseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void paintEvent(QPaintEvent *e) override;
  void reject() override { hide(); }

  std::shared_ptr<ThreadCounts> threads_ = std::make_shared<ThreadCounts>();
  bool closing_ = false;

 private:
  platform::ui::WindowHandle window_ = 0;
  int32_t printKind_;
  CToolGrid *grid_ = nullptr;
  QHBoxLayout *bar_ = nullptr;
  QWidget *advancedBox_ = nullptr;
  platform::ui::RowsLayout *advancedLayout_ = nullptr;
  struct NumberFieldOf {
    const char *Label;
    QLineEdit *Edit;
    console::NumberField *Check;
  };
  std::vector<NumberFieldOf> numberFields_;
  QPushButton *advancedButton_ = nullptr;
  QLabel *icmpError_ = nullptr;  // why no echo can be sent, hidden while they can
  QTimer *closeTimer_ = nullptr;
  bool advanced_ = false;
};

}  // namespace tools
