#include "console/shell/ktr_app.h"

#include <strings.h>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>
#include <QWidget>

#include "console/config/config_keys.h"
#include "console/helpers/edit_lock.h"
#include "console/shell/console_messages.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/view_logic.h"
#include "core/app_state.h"
#include "core/polling_advice.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/ui_leave.h"
#include "platform/ui_message_box.h"

namespace console {

namespace ui = platform::ui;

namespace {

constexpr const char *kTagline = "Watching your network";
constexpr const char *kSecondTagline = "Starting the console";

// The splash picture: drawn here rather than loaded, the text in the
// rectangle (40, 110)-(290, 138).
QPixmap splashPixmap() {
  QPixmap pixmap(330, 160);
  pixmap.fill(QColor(0x1F, 0x3A, 0x5F));
  QPainter p(&pixmap);
  p.setPen(Qt::white);
  QFont title("Verdana");
  title.setPointSize(20);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(0, 30, 330, 50), Qt::AlignCenter, "Keltrane");
  return pixmap;
}

bool visibleWindow(ui::WindowHandle handle) {
  if (!ui::IsWindow(handle)) return false;
  auto *widget = qobject_cast<QWidget *>(ui::objectOf(handle));
  return widget != nullptr && widget->isVisible();
}

}  // namespace

std::string CommandLineFile(const std::vector<std::string> &arguments) {
  static const char *const kSwitches[] = {"embedding", "automation", "unregister", "unregserver", "register",
                                          "regserver", "p", "pt", "dde"};
  for (const std::string &a : arguments) {
    if (a.empty()) continue;
    bool isSwitch = false;
    if (a[0] == '-') isSwitch = true;
    if (a[0] == '/')
      for (const char *word : kSwitches)
        if (strcasecmp(a.c_str() + 1, word) == 0) isSwitch = true;
    if (!isSwitch) return a;
  }
  return {};
}

bool IsObjectServerStart(const std::vector<std::string> &arguments) {
  for (const std::string &a : arguments) {
    if (a.size() < 2 || (a[0] != '/' && a[0] != '-')) continue;
    if (strcasecmp(a.c_str() + 1, "embedding") == 0 || strcasecmp(a.c_str() + 1, "automation") == 0) return true;
  }
  return false;
}

CKTRsdiApp::CKTRsdiApp() = default;

CKTRsdiApp::~CKTRsdiApp() {
  idleTimer_.stop();
  instance_.Stop();
}

void CKTRsdiApp::secondStart(const std::vector<std::string> &arguments) {
  // The running console has a working folder of its own.
  std::string path = HandOffForm(CommandLineFile(arguments));
  // With a file or without, the person looks for the running console: it
  // comes to the front (a handed file brings it there itself, before it
  // opens the file). One that holds the lock but does not answer (still
  // starting, its log-on box open, or hung) is named in a box, never
  // passed over in silence.
  const bool answered = path.empty() ? AskToActivate(user_) : HandOffPath(user_, path) && AskToActivate(user_);
  if (answered) return;
  std::string text = "Keltrane is running already for this user, but it does not answer.";
  if (!path.empty()) text += " It has not been given the file " + path + ".";
  // A hung aquirer app polls nothing: said first, with what to do.
  const std::string polling = ktcore::PollingStoppedAdvice();
  if (!polling.empty())
    text += "\n\n" + polling;
  else
    text +=
        "\n\nIt may still be starting (its log-on box may be open). Wait a moment and start Keltrane "
        "again, or end the running console and start it anew.";
  ui::MessageBox(nullptr, text, "Keltrane", ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

bool CKTRsdiApp::InitInstance(const std::vector<std::string> &arguments) {
  if (IsObjectServerStart(arguments)) return false;
  ktcore::InitHomePath();
  user_ = platform::process::userName();
  if (user_.size() > 256) user_.resize(256);
  if (!instance_.Claim(user_)) {
    secondStart(arguments);
    return false;
  }
  config::OpenCurrentKeyForWrite(currentKey_);

  QSplashScreen splash(splashPixmap());
  splash.show();
  splash.showMessage(kTagline, Qt::AlignHCenter | Qt::AlignBottom, Qt::white);
  QApplication::processEvents();

  CTargets::CleanAppList();
  if (CTargets::IsAquirerShuttingDown() != 0) {
    splash.showMessage("Waiting for Closing App", Qt::AlignHCenter | Qt::AlignBottom, Qt::white);
    // wait-ok: the console's window and tool threads, never an aquirer's
    while (CTargets::IsAquirerShuttingDown() != 0) platform::clock::sleepMs(1000);
    splash.showMessage(kSecondTagline, Qt::AlignHCenter | Qt::AlignBottom, Qt::white);
  }

  std::string lockDownUser;
  if (EditLockLogon(lockDownUser, &splash) == 0) return false;
  lockDownUser_ = lockDownUser;
  recent_.Load(ProfileKey(lockDownUser_));

  std::string path = HandOffForm(CommandLineFile(arguments));
  view_ = new CKTRsdiView(neighbours_);
  neighbours_.SetView(view_);
  frame_ = std::make_unique<CMainFrame>(view_, ProfileKey(lockDownUser_));
  frame_->SetRecentFiles([this] { return recent_.Entries(); }, [this](int index) { OnOpenRecentFile(index); });
  // The window's close and File > Exit end the event loop (other windows
  // may still show); Leave destroys the frame.
  frame_->OnClosed = [this] {
    if (looping_) QCoreApplication::exit(0);
  };
  view_->AddRecentFile = [this](const std::string &path) { recent_.Add(path); };
  // The splash goes, then the frame shows (finish() would wait up to a
  // second for the frame, not shown yet, to be exposed first).
  splash.close();
  frame_->show();

  ui::WindowHandle frameWindow = frame_->Window();
  instance_.Serve(
      user_, [frameWindow](std::string handed) { ui::PostMsg(frameWindow, msg::MsgCopyData, 1, 0, std::move(handed)); },
      [frameWindow] { ui::PostMsg(frameWindow, msg::MsgActivateConsole, 0, 0); });
  if (!path.empty()) ui::PostMsg(view_->Window(), msg::MsgOpenPathFile, 0, 0, path);

  idleTimer_.setInterval(100);
  QObject::connect(&idleTimer_, &QTimer::timeout, [this] { OnIdle(); });
  idleTimer_.start();
  return true;
}

void CKTRsdiApp::OnIdle() {
  PaneHandles &panes = Panes();
  IdlePulse::Windows w;
  w.AlarmList = visibleWindow(panes.Get(Pane::AlarmList));
  w.TargetList = visibleWindow(panes.Get(Pane::TargetList));
  w.SideBar = visibleWindow(panes.Get(Pane::SideBar));
  w.BottomBar = visibleWindow(panes.Get(Pane::BottomBar));
  w.View = ViewWindow() != ui::kNoWindow;
  IdlePulse::Posts posts = pulse_.Step(w);
  for (Pane pane : posts.RefreshLists) ui::PostMsg(panes.Get(pane), msg::MsgRefreshLists, 0, 0);
  if (posts.CursorPosition) ui::PostMsg(ViewWindow(), msg::MsgUpdateCursorPosition, 0, 0);
}

void CKTRsdiApp::OnOpenRecentFile(int index) {
  if (ViewWindow() == ui::kNoWindow || index < 0 || static_cast<size_t>(index) >= recent_.Entries().size())
    return;
  const std::string &path = recent_.Entries()[static_cast<size_t>(index)];
  ui::SendMsg(ViewWindow(), msg::MsgOpenLayoutFile, static_cast<uintptr_t>(index),
              reinterpret_cast<intptr_t>(path.c_str()));
}

int CKTRsdiApp::Run() {
  if (endRequested_) return 0;
  looping_ = true;
  const int rc = QApplication::exec();
  looping_ = false;
  return rc;
}

void CKTRsdiApp::RequestClose() {
  endRequested_ = true;
  // exit() first: every running loop is told to end, and a loop that would
  // start from here on (a box a close handler shows, a box shown after the
  // one that was closed) returns at once; hand-run loops check the leaving
  // mark. Then each open window is closed as a person's close would.
  ui::BeginLeaving();
  if (looping_) QCoreApplication::exit(0);
  ui::EndModalLoops();
  if (view_ != nullptr) view_->CancelJoin();
}

void CKTRsdiApp::Leave() {
  idleTimer_.stop();
  CloseMainFrame(frame_);
  view_ = nullptr;
  instance_.Stop();
}

}  // namespace console
