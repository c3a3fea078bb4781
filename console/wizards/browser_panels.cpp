#include "console/wizards/browser_panels.h"

#include <algorithm>
#include <iterator>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include "console/tools/snmp/snmp_grid.h"
#include "console/tools/snmp/snmp_messages.h"
#include "console/wizards/page_helpers.h"
#include "platform/ui_text_room.h"

namespace wizards {

namespace ui = platform::ui;

namespace {

// Selects the list's item with this text, without telling the page.
void selectText(QListWidget *list, const std::string &text) {
  const QList<QListWidgetItem *> found = list->findItems(q(text), Qt::MatchExactly);
  if (found.isEmpty()) return;
  const QSignalBlocker block(list);
  list->setCurrentItem(found.front());
}

}  // namespace

// --- SNMP -----------------------------------------------------------------------------

SnmpBrowserPanel::SnmpBrowserPanel(QWidget *page, QGridLayout *l, std::function<void()> changed)
    : QObject(page), page_(page), changed_(std::move(changed)) {
  grid_ = new tools::CToolSNMPGrid(page);
  grid_->setObjectName("4097");
  grid_->InitColumns();
  l->addWidget(grid_, 0, 0, 1, 4);
  l->addWidget(new QLabel("Type", page), 1, 0);
  type_ = new QLineEdit(page);
  type_->setObjectName("1032");
  type_->setReadOnly(true);
  l->addWidget(type_, 1, 1);
  l->addWidget(new QLabel("Value", page), 1, 2);
  value_ = new QPlainTextEdit(page);
  value_->setObjectName("1033");
  value_->setReadOnly(true);
  value_->setMaximumHeight(48);
  l->addWidget(value_, 1, 3);
  status_ = new QLabel(page);
  status_->setObjectName("walkStatus");
  status_->setWordWrap(true);
  l->addWidget(status_, 2, 0, 1, 4);
  l->setRowStretch(0, 1);
  window_ = ui::registerWindow(page, [this](ui::WindowMessage &m) -> intptr_t {
    if (m.number() == tools::snmpmsg::MsgSnmpRowSelected && m.wParam() != 0) {
      const auto *texts = reinterpret_cast<const tools::snmpmsg::SnmpRowTexts *>(m.wParam());
      ui::SetFieldText(type_, q(texts->Type));
      value_->setPlainText(q(texts->Value));
      oid_ = texts->Oid;
      path_ = texts->Path;
      if (changed_) changed_();
    } else if (m.number() == tools::snmpmsg::MsgSnmpRowClicked) {
      if (changed_) changed_();
    } else if (m.number() == tools::snmpmsg::MsgSnmpWalkFinished && !grid_->WalkRunning()) {
      // An agent that never answered (a wrong community looks the same)
      // leaves the grid empty: say so rather than show nothing.
      status_->setText(grid_->GetItemCount() == 0
                           ? q("No answer from " + grid_->Host + ": check the host and its community.")
                           : QString());
    }
    return 0;
  });
  poll_.setInterval(1000);
  connect(&poll_, &QTimer::timeout, this, [this] { pollStop(); });
}

SnmpBrowserPanel::~SnmpBrowserPanel() {
  poll_.stop();
  grid_->StopWalk();
  ui::unregisterWindow(window_);
}

std::string SnmpBrowserPanel::Type() const { return s(type_->text()); }

bool SnmpBrowserPanel::NumericLeafChosen() const {
  static const char *const numeric[] = {"INTEGER", "UNSIGNED32", "COUNTER64", "COUNTER32", "GAUGE32", "TIMETICKS"};
  const std::string type = Type();
  return std::any_of(std::begin(numeric), std::end(numeric), [&](const char *t) { return type == t; }) &&
         grid_->GetSelectedChildCount() == 0;
}

void SnmpBrowserPanel::Walk(const std::string &host, const std::string &community) {
  const bool same = grid_->Host == host && grid_->Community == community;
  if (same && (grid_->GetItemCount() != 0 || grid_->WalkRunning() || starting_)) return;
  // Nothing of another agent's tree may be picked for this one.
  grid_->ClearWalk();
  grid_->Host = host;
  grid_->Community = community;
  type_->clear();
  value_->clear();
  oid_.clear();
  path_.clear();
  status_->setText(q("Reading the objects of " + host + "..."));
  if (changed_) changed_();
  starting_ = true;
  tryStart(++request_, 0);
}

// StartWalkThread refuses while a walk of an earlier run is still ending:
// the new one starts once it has. A later Walk call takes over.
void SnmpBrowserPanel::tryStart(int request, int tries) {
  if (request != request_) return;
  if (grid_->StartWalkThread()) {
    starting_ = false;
    return;
  }
  if (tries >= 100) {
    starting_ = false;
    status_->setText(q("The previous walk did not end: go back and forward again to read " + grid_->Host + "."));
    return;
  }
  QTimer::singleShot(100, this, [this, request, tries] { tryStart(request, tries + 1); });
}

void SnmpBrowserPanel::StopWalk() {
  grid_->StopWalk();
  polls_ = 0;
  poll_.start();
}

void SnmpBrowserPanel::pollStop() {
  if (grid_->WalkRunning() || grid_->CleanersRunning() != 0) {
    if (++polls_ >= 60) {
      poll_.stop();
      ErrorBox(page_, "Could not stop the thread!");
    }
    return;
  }
  poll_.stop();
}

// --- performance counters ---------------------------------------------------------------

PerfBrowserPanel::PerfBrowserPanel(QWidget *page, QGridLayout *l, std::function<void()> changed)
    : QObject(page), changed_(std::move(changed)) {
  l->addWidget(new QLabel("Performance Object", page), 0, 0);
  objects_ = new QComboBox(page);
  objects_->setObjectName("1034");
  l->addWidget(objects_, 0, 1);
  l->addWidget(new QLabel("Counter", page), 1, 0);
  counters_ = new QListWidget(page);
  counters_->setObjectName("1035");
  counters_->setSortingEnabled(true);
  l->addWidget(counters_, 2, 0);
  l->addWidget(new QLabel("Instances", page), 1, 1);
  instances_ = new QListWidget(page);
  instances_->setObjectName("1036");
  instances_->setSortingEnabled(true);
  l->addWidget(instances_, 2, 1);
  searching_ = new QLabel("Searching.\nThis may take a few moments.", page);
  searching_->setObjectName("1120");
  searching_->setAlignment(Qt::AlignCenter);
  searching_->hide();
  l->addWidget(searching_, 3, 0, 1, 2);
  window_ = std::make_shared<PerfPageWindow>(page);
  window_->handle = [this](const config::PerfMessage &m) { onMessage(m); };
  connect(objects_, &QComboBox::currentIndexChanged, this, [this] { objectChanged(); });
  connect(counters_, &QListWidget::currentRowChanged, this, [this] {
    if (changed_) changed_();
  });
  connect(instances_, &QListWidget::currentRowChanged, this, [this] {
    if (changed_) changed_();
  });
}

PerfBrowserPanel::~PerfBrowserPanel() {
  window_->page_ = nullptr;
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (thread_.joinable()) thread_.join();
}

std::string PerfBrowserPanel::Object() const { return s(objects_->currentText()); }
std::string PerfBrowserPanel::Counter() const {
  return counters_->currentItem() != nullptr ? s(counters_->currentItem()->text()) : std::string();
}
std::string PerfBrowserPanel::Instance() const {
  return instances_->currentItem() != nullptr ? s(instances_->currentItem()->text()) : std::string();
}

bool PerfBrowserPanel::Chosen() const {
  return !objects_->currentText().isEmpty() && counters_->currentItem() != nullptr &&
         (instances_->count() == 0 || instances_->currentItem() != nullptr);
}

void PerfBrowserPanel::List(const std::string &host, std::function<Preselect()> preselect) {
  preselect_ = std::move(preselect);
  if (host == config::PerfBrowseHost() && objects_->count() != 0) return;
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (thread_.joinable()) thread_.join();
  config::SetPerfBrowseHost(host);
  {
    const QSignalBlocker block(objects_);
    objects_->clear();
  }
  counters_->clear();
  instances_->clear();
  thread_ = std::thread([w = window_] { config::EnumPerfObjectsThread(w); });
}

void PerfBrowserPanel::onMessage(const config::PerfMessage &m) {
  const Preselect pick = preselect_ ? preselect_() : Preselect{};
  switch (m.Msg) {
    case config::kMsgPerfListing:
      busy_ = m.LParam != 0;
      searching_->setVisible(busy_);
      if (changed_) changed_();
      break;
    case config::kMsgPerfObjectName: {
      if (m.Text.empty() || objects_->findText(q(m.Text)) >= 0) break;
      const QSignalBlocker block(objects_);
      const QString current = objects_->currentText();
      AddSorted(objects_, q(m.Text));
      objects_->setCurrentIndex(current.isEmpty() ? -1 : objects_->findText(current));
      if (!pick.Object.empty() && m.Text == pick.Object) {
        objects_->setCurrentIndex(objects_->findText(q(m.Text)));
        listItems(m.Text);
        if (changed_) changed_();
      }
      break;
    }
    case config::kMsgPerfCounterName:
      if (!counters_->findItems(q(m.Text), Qt::MatchExactly).isEmpty()) break;
      counters_->addItem(q(m.Text));
      if (!pick.Counter.empty() && m.Text == pick.Counter) {
        selectText(counters_, m.Text);
        if (changed_) changed_();
      }
      break;
    case config::kMsgPerfInstanceName:
      if (!instances_->findItems(q(m.Text), Qt::MatchExactly).isEmpty()) break;
      instances_->addItem(q(m.Text));
      if (!pick.Instance.empty() && m.Text == pick.Instance) {
        selectText(instances_, m.Text);
        if (changed_) changed_();
      }
      break;
    default: break;
  }
}

void PerfBrowserPanel::listItems(const std::string &object) {
  const QSignalBlocker c(counters_), i(instances_);
  counters_->clear();
  instances_->clear();
  config::EnumPerfObjectItems(*window_, object);
}

void PerfBrowserPanel::objectChanged() {
  const std::string text = Object();
  {
    const QSignalBlocker c(counters_), i(instances_);
    counters_->clear();
    instances_->clear();
  }
  if (!text.empty()) {
    if (ObjectChosen) ObjectChosen(text);
    listItems(text);
  }
  const QSignalBlocker c(counters_), i(instances_);
  counters_->setCurrentRow(-1);
  instances_->setCurrentRow(-1);
  counters_->clearSelection();
  instances_->clearSelection();
  if (changed_) changed_();
}

}  // namespace wizards
