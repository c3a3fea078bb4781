#include "console/shell/help_viewer.h"

#include <unistd.h>

#include <memory>

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace console {

namespace {

// How long xdg-open may run before it counts as showing the page in a browser.
constexpr int kBrowserDecidedMs = 10000;

// xdg-open's exit statuses in words.
std::string xdgOpenFailure(int status) {
  switch (status) {
    case 1: return "xdg-open did not take its command line (exit status 1)";
    case 2: return "xdg-open found no such file (exit status 2)";
    case 3: return "there is no browser or HTML handler on this desktop (xdg-open exit status 3)";
    case 4: return "the desktop's browser failed to open it (xdg-open exit status 4)";
    default: return "xdg-open ended with exit status " + std::to_string(status);
  }
}

}  // namespace

HelpViewer::HelpViewer(QWidget *owner) : QWidget(owner, Qt::Window) {
  setObjectName("HelpViewer");
  setAttribute(Qt::WA_DeleteOnClose, false);
  browser_ = new QTextBrowser(this);
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(true);  // the web's pages go to the desktop
  auto *bar = new QToolBar(this);
  back_ = new QToolButton(bar);
  back_->setText("Back");
  back_->setEnabled(false);
  forward_ = new QToolButton(bar);
  forward_->setText("Forward");
  forward_->setEnabled(false);
  auto *home = new QToolButton(bar);
  home->setText("Home");
  bar->addWidget(back_);
  bar->addWidget(forward_);
  bar->addWidget(home);
  connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
  connect(home, &QToolButton::clicked, browser_, &QTextBrowser::home);
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QToolButton::setEnabled);
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QString("Keltrane Help") : title);
  });
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(browser_);
  resize(900, 700);
}

HelpViewer *HelpViewer::Of(QWidget *owner) {
  // By its name: the class has no meta-object of its own to be found by.
  return dynamic_cast<HelpViewer *>(owner->findChild<QWidget *>("HelpViewer", Qt::FindDirectChildrenOnly));
}

void HelpViewer::ShowStartPage(const QString &file) {
  const QUrl page = QUrl::fromLocalFile(file);
  if (browser_->source() != page) {
    browser_->clearHistory();
    browser_->setSource(page);
  } else {
    browser_->home();
  }
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void OpenManualPage(const std::string &file, QWidget *owner, std::function<void(const std::string &why)> fellBack) {
  QPointer<QWidget> guard(owner);
  auto showOwn = [guard, file, fellBack](const std::string &why) {
    if (guard.isNull()) return;  // the console closed meanwhile
    if (fellBack) fellBack(why);
    HelpViewer *viewer = HelpViewer::Of(guard);
    if (viewer == nullptr) viewer = new HelpViewer(guard);
    viewer->ShowStartPage(QString::fromStdString(file));
  };
  const QString program = QStandardPaths::findExecutable("xdg-open");
  if (program.isEmpty()) {
    showOwn("there is no xdg-open on the PATH");
    return;
  }
  // Owned by the application, which outlives every window: a browser that
  // xdg-open waits for keeps running after the console's windows close.
  auto *process = new QProcess(qApp);
  process->setProgram(program);
  process->setArguments({QString::fromStdString(file)});
  process->setStandardInputFile(QProcess::nullDevice());
  // Discarded rather than read: a browser inherits the streams and may write
  // on them for as long as it runs.
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  // Its own session, as every program the console starts for the desktop: a
  // Ctrl-C meant for the console does not reach the browser.
  process->setChildProcessModifier([] { setsid(); });
  // A browser that xdg-open waits for shows the page while xdg-open runs on:
  // an outcome after that is the browser's, not a missing one.
  auto decided = std::make_shared<bool>(false);
  QTimer::singleShot(kBrowserDecidedMs, process, [decided] { *decided = true; });
  QObject::connect(process, &QProcess::finished, process,
                   [process, showOwn, decided](int status, QProcess::ExitStatus how) {
    process->deleteLater();
    if (how == QProcess::NormalExit && status == 0) return;
    // Statuses 1 to 3 (a bad command line, no such file, no browser or
    // handler) are decided before xdg-open starts anything: whenever they
    // come, on a slow machine too, nothing shows the page.
    const bool nothingStarted = how == QProcess::NormalExit && status >= 1 && status <= 3;
    if (*decided && !nothingStarted) return;
    showOwn(how == QProcess::NormalExit ? xdgOpenFailure(status) : "xdg-open ended on a signal");
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, showOwn](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    process->deleteLater();
    showOwn("xdg-open could not be started");
  });
  process->start();
}

}  // namespace console
