#include "console/tools/dns/dns_tool.h"

#include "console/widgets/host_combo.h"

#include <algorithm>
#include <thread>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include "console/config/app_settings.h"
#include "platform/ui_message_box.h"
#include "platform/ui_text_room.h"

namespace tools {

namespace ui = platform::ui;

namespace {

constexpr uint32_t kMsgDnsRecord = 9960;  // wParam the query, payload a DnsResultItem
constexpr uint32_t kMsgDnsError = 9961;
constexpr int32_t kPrintDns = 11;

std::vector<QPixmap> dnsImages() {
  std::vector<QPixmap> out;
  for (QColor c : {QColor(40, 120, 220), QColor(240, 190, 40), QColor(60, 180, 80), QColor(170, 170, 170),
                   QColor(220, 60, 60)}) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(c.darker(160));
    painter.setBrush(c);
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    out.push_back(p);
  }
  return out;
}

}  // namespace

CDNSGrid::CDNSGrid(QWidget *parent) : CToolGrid(parent) {
  InsertColumn(0, "Query", kLeft, 200);
  InsertColumn(1, "Result", kLeft, 350);
  SetImageList(dnsImages(), 16, 16);
}

CToolDns::CToolDns(QWidget *parent) : CToolWindow(parent, "DNS Tool", kPrintDns) {
  setObjectName("dnsTool");
  Bar()->addWidget(new QLabel("Query", this));
  // The name queried is the one typed or picked, never completed inline.
  query_ = new console::CHostCombo(this);
  query_->setObjectName("query");
  query_->setInsertPolicy(QComboBox::NoInsert);
  query_->setMinimumWidth(200);
  Bar()->addWidget(query_);
  Bar()->addWidget(new QLabel("Type", this));
  type_ = new QComboBox(this);
  type_->setObjectName("type");
  Bar()->addWidget(type_);
  auto *start = new QPushButton("Query", this);
  start->setObjectName("start");
  start->setAutoDefault(false);
  connect(start, &QPushButton::clicked, this, [this] { OnStart(); });
  Bar()->addWidget(start);
  Bar()->addWidget(advancedButton());
  serverList_ = new QListWidget(this);
  serverList_->setObjectName("servers");
  serverList_->setSortingEnabled(true);
  serverList_->setFixedHeight(64);
  addAdvancedWidget("Servers", serverList_);
  server_ = addAdvancedText("Server", "server");
  server_->setFixedWidth(140);
  auto *add = new QPushButton("Add", this);
  add->setObjectName("add");
  connect(add, &QPushButton::clicked, this, [this] { AddServer(); });
  addAdvancedWidget("", add);
  auto *del = new QPushButton("Del", this);
  del->setObjectName("del");
  connect(del, &QPushButton::clicked, this, [this] { DeleteServer(); });
  addAdvancedWidget("", del);
  grid_ = new CDNSGrid(this);
  setGrid(grid_);
  resize(640, 320);

  history_ = LoadDnsHistory();
  for (const std::string &name : history_) query_->addItem(QString::fromStdString(name));
  query_->model()->sort(0);
  query_->setCurrentIndex(-1);
  for (int t = 1; t <= 15; ++t) type_->addItem(DnsTypeName(t), t);
  type_->model()->sort(0);
  type_->setCurrentIndex(type_->findText("A"));
  config::ReadDnsToolList(servers_);
  for (const std::string &s : servers_) serverList_->addItem(QString::fromStdString(s));
  // Return in the Query field queries.
  connect(query_->lineEdit(), &QLineEdit::returnPressed, this, [this] { OnStart(); });
  query_->setFocus();
}

CToolDns::~CToolDns() = default;

void CToolDns::SetHostText(const std::string &name) { ui::SetComboEditText(query_, QString::fromStdString(name)); }

void CToolDns::AddServer() {
  const std::string text = server_->text().trimmed().toStdString();
  if (text.empty()) {
    ui::MessageBox(this, "The New Server is Blank, nothing to add.", "Error", ui::MB_OK | ui::MB_ICONERROR);
    return;
  }
  servers_.push_back(text);
  serverList_->addItem(QString::fromStdString(text));
  server_->clear();
}

void CToolDns::DeleteServer() {
  QListWidgetItem *item = serverList_->currentItem();
  if (item == nullptr || !item->isSelected()) {
    ui::MessageBox(this, "No server selected to delete.", "Error", ui::MB_OK | ui::MB_ICONERROR);
    return;
  }
  const std::string text = item->text().toStdString();
  delete serverList_->takeItem(serverList_->row(item));
  auto it = std::find(servers_.begin(), servers_.end(), text);
  if (it != servers_.end()) servers_.erase(it);
}

void CToolDns::OnStart() {
  if (closing_) return;
  const int type = type_->currentData().toInt();
  const std::string typeName = type_->currentText().toStdString();
  const std::string text = query_->currentText().trimmed().toStdString();
  if (type == 0 || text.empty()) {
    ui::MessageBox(this, "The Query box is blank, nothing to query.", "Error", ui::MB_OK | ui::MB_ICONERROR);
    return;
  }
  AddDnsHistory(history_, text);
  auto *info = new CItemInfo;
  info->SetItemText(text + "(" + typeName + ")");
  info->AddSubItemText("");
  info->SetImage(0);
  CTreeItem *root = grid_->InsertRootItem(info);
  DnsQueryJob job;
  job.Query = text;
  job.Type = static_cast<uint16_t>(type);
  job.Servers = servers_;
  job.Transport = transport_;
  std::vector<CTreeItem *> rows;
  const std::vector<std::string> names = servers_.empty() ? std::vector<std::string>{"<Default>"} : servers_;
  for (const std::string &name : names) {
    auto *row = new CItemInfo;
    row->SetItemText(name);
    row->AddSubItemText("");
    row->SetImage(1);
    rows.push_back(grid_->InsertItem(root, row, true));
  }
  jobs_.push_back(rows);
  const uintptr_t index = jobs_.size() - 1;
  const ui::WindowHandle window = Window();
  threads_->Lookups.fetch_add(1);
  std::thread([job = std::move(job), window, index, threads = threads_] {
    RunDnsQueryJob(job, [&](DnsResultItem &&item) {
      const bool failed = !item.Error.empty();
      ui::PostMsg(window, failed ? kMsgDnsError : kMsgDnsRecord, index, 0, std::move(item));
    });
    threads->Lookups.fetch_sub(1);
  }).detach();
}

intptr_t CToolDns::OnMessage(ui::WindowMessage &m) {
  if (m.number() != kMsgDnsRecord && m.number() != kMsgDnsError) return 0;
  if (m.wParam() >= jobs_.size()) return 0;
  const auto &item = std::any_cast<const DnsResultItem &>(m.payload());
  const std::vector<CTreeItem *> &rows = jobs_[m.wParam()];
  if (item.ServerRow < 0 || item.ServerRow >= static_cast<int>(rows.size())) return 0;
  CTreeItem *server = rows[static_cast<size_t>(item.ServerRow)];
  if (m.number() == kMsgDnsRecord) {
    auto *info = new CItemInfo;
    info->SetItemText(item.RowText);
    info->AddSubItemText(item.ResultText);
    info->SetImage(2);
    grid_->InsertItem(server, info, !grid_->IsCollapsed(server));
  } else {
    CItemInfo *info = grid_->GetItemInfo(server);
    info->SetImage(4);
    info->SetSubItemText(0, "<" + item.Error + ">");
    grid_->RefreshRowTexts(server);
  }
  return 0;
}

void CToolDns::saveDefaults() {
  SaveDnsHistory(history_);
  config::WriteDnsToolList(servers_);
}

}  // namespace tools
