#include "tests/recording_window.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "console/shell/console_messages.h"
#include "console/shell/view_printing.h"

namespace kttest {

using console::Pane;
using console::Panes;
namespace msg = console::msg;

namespace ui = platform::ui;

namespace {

// The pane whose handle the window sets, if any.
bool paneOf(ConsoleWindow which, Pane &pane) {
  switch (which) {
    case ConsoleWindow::AlarmList: pane = Pane::AlarmList; return true;
    case ConsoleWindow::TargetList: pane = Pane::TargetList; return true;
    case ConsoleWindow::Logs: pane = Pane::Logs; return true;
    default: return false;
  }
}

}  // namespace

const char *RecordingWindow::Name(ConsoleWindow which) {
  switch (which) {
    case ConsoleWindow::AlarmList: return "Alarm List";
    case ConsoleWindow::Logs: return "Logs";
    case ConsoleWindow::TargetList: return "Aquirer/Target List";
    case ConsoleWindow::Ping: return "Ping";
    case ConsoleWindow::TraceRoute: return "Trace Route";
    case ConsoleWindow::NetworkScanner: return "Network Scanner";
    case ConsoleWindow::SnmpBrowser: return "SNMP Browser";
    case ConsoleWindow::DnsQuery: return "DNS Query";
  }
  return "";
}

RecordingWindow::RecordingWindow(ConsoleWindow which, std::string filter, QWidget *parent)
    : QDialog(parent), which_(which), filter_(std::move(filter)), list_(new QListWidget(this)) {
  setWindowTitle(Name(which));
  setObjectName(QString("Recording%1").arg(static_cast<int>(which)));
  setAttribute(Qt::WA_DeleteOnClose);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  resize(360, 240);
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) {
    if (m.number() == msg::MsgRefreshLists) ++refreshes_;
    return intptr_t{0};
  });
  Pane pane;
  if (paneOf(which_, pane)) Panes().Set(pane, window_);
}

RecordingWindow::~RecordingWindow() {
  Pane pane;
  if (paneOf(which_, pane) && Panes().Get(pane) == window_) Panes().Set(pane, ui::kNoWindow);
  ui::unregisterWindow(window_);
}

int32_t RecordingWindow::PrintKind() const {
  switch (which_) {
    case ConsoleWindow::AlarmList: return 5;
    case ConsoleWindow::Logs: return 21;
    case ConsoleWindow::TargetList: return 4;
    case ConsoleWindow::Ping: return 7;
    case ConsoleWindow::TraceRoute: return 8;
    case ConsoleWindow::NetworkScanner: return 9;
    case ConsoleWindow::SnmpBrowser: return 10;
    case ConsoleWindow::DnsQuery: return 11;
  }
  return 0;
}

void RecordingWindow::SetRows(const std::vector<std::string> &rows) {
  rows_ = rows;
  list_->clear();
  for (const std::string &r : rows_) list_->addItem(QString::fromStdString(r));
}

void RecordingWindow::AskPrint(ui::WindowHandle view, bool preview) const {
  ui::PostMsg(view, preview ? msg::MsgPrintPreview : msg::MsgPrint, window_, PrintKind());
}

QFont RecordingWindow::PrintFont() const { return list_->font(); }

int32_t RecordingWindow::CountPrintLines(const QRect &) { return static_cast<int32_t>(rows_.size()); }

void RecordingWindow::PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) {
  console::ViewPrinting::PrintTextRows(painter, page, PrintFont(), Name(which_), rows_, info);
}

}  // namespace kttest
