#include "console/dialogs/access_list_editor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "console/dialogs/access_list_rules.h"
#include "console/widgets/cut_text_tips.h"
#include "platform/net.h"
#include "platform/ui_message_box.h"

namespace console {

namespace ui = platform::ui;

namespace {

constexpr const char *kLargeBlock =
    "You are adding a block with more than 65535 IPs. It is recommended that the Access List be as tight as "
    "possible for your own protection. OK will allow the block range to be added.";

QLineEdit *addressEdit(const char *name) {
  auto *edit = new QLineEdit;
  edit->setObjectName(name);
  // Four dotted numbers of up to three digits, as an address control takes them.
  edit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(R"(^(\d{1,3}(\.\d{0,3}){0,3})?$)"), edit));
  return edit;
}

}  // namespace

AccessListEditor::AccessListEditor(bool askAllOpen, QWidget *parent) : QWidget(parent), askAllOpen_(askAllOpen) {
  list_ = new QTreeWidget;
  list_->setObjectName(kListName);
  list_->setColumnCount(3);
  list_->setHeaderLabels({"!", "Network", "Netmask"});
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->header()->setDefaultAlignment(Qt::AlignCenter);
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(0, 22);
  list_->setColumnWidth(1, 105);
  list_->setColumnWidth(2, 105);
  list_->setMinimumSize(234, 80);
  // The columns keep their widths: an address cut by one shows whole as a
  // tooltip.
  InstallCutTextTips(list_);

  delete_ = new QPushButton("Delete");
  delete_->setObjectName(kDeleteName);
  add_ = new QPushButton("Add");
  add_->setObjectName(kAddName);
  network_ = addressEdit(kNetworkName);
  netmask_ = addressEdit(kNetmaskName);

  auto *listBox = new QGroupBox("Network Access List");
  auto *listLayout = new QVBoxLayout(listBox);
  listLayout->addWidget(list_);
  listLayout->addWidget(delete_, 0, Qt::AlignRight);

  auto *addBox = new QGroupBox("Add Network to Access List");
  auto *addLayout = new QGridLayout(addBox);
  addLayout->addWidget(new QLabel("Network Address"), 0, 0);
  addLayout->addWidget(network_, 0, 1);
  addLayout->addWidget(new QLabel("Netmask"), 1, 0);
  addLayout->addWidget(netmask_, 1, 1);
  addLayout->addWidget(add_, 2, 1, Qt::AlignRight);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(listBox);
  layout->addWidget(addBox);

  network_->installEventFilter(this);
  netmask_->installEventFilter(this);
  connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
}

void AccessListEditor::insertRow(const QString &network, const QString &netmask) {
  auto *item = new QTreeWidgetItem;
  item->setIcon(0, style()->standardIcon(QStyle::SP_DriveNetIcon));
  item->setText(1, network);
  item->setText(2, netmask);
  for (int c = 0; c < 3; ++c) item->setTextAlignment(c, Qt::AlignCenter);
  list_->insertTopLevelItem(0, item);
}

void AccessListEditor::SetEntries(const std::vector<config::AccessListEntry> &entries) {
  list_->clear();
  for (const config::AccessListEntry &e : entries)
    insertRow(QString::fromStdString(platform::net::dottedQuad(e.Address)), QString::fromStdString(platform::net::dottedQuad(e.Netmask)));
}

std::vector<config::AccessListEntry> AccessListEditor::Entries() const {
  std::vector<config::AccessListEntry> out;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *item = list_->topLevelItem(i);
    config::AccessListEntry e;
    e.Address = platform::net::parseDottedQuad(item->text(1).toStdString()).value_or(0);
    e.Netmask = platform::net::parseDottedQuad(item->text(2).toStdString()).value_or(0);
    out.push_back(e);
  }
  return out;
}

void AccessListEditor::SetEnabledParts(bool list, bool editing) {
  list_->setEnabled(list);
  for (QWidget *w : std::initializer_list<QWidget *>{network_, netmask_, add_, delete_}) w->setEnabled(editing);
}

void AccessListEditor::OnAdd() {
  const std::string network = network_->text().trimmed().toStdString();
  const std::string netmask = netmask_->text().trimmed().toStdString();
  QWidget *owner = window();
  switch (CheckAccessEntry(network, netmask, askAllOpen_)) {
    case AccessCheck::Missing:
      ui::MessageBox(owner, "Network and Netmask must be present.", kAppTitle, ui::MB_OK | ui::MB_ICONERROR);
      return;
    case AccessCheck::BadNetmask:
      ui::MessageBox(owner, "The Netmask is not valid!", kAppTitle, ui::MB_OK | ui::MB_ICONERROR);
      return;
    case AccessCheck::NotANetwork:
      ui::MessageBox(owner, "Not a valid network.", kAppTitle, ui::MB_OK | ui::MB_ICONERROR);
      return;
    case AccessCheck::AllOpen: {
      ui::MessageBoxOptions options;
      options.owner = owner;
      options.caption = "Warning";
      options.text = "This will allow <font color=red>all</font> IP Address access, OK to confirm.";
      options.style = ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION;
      options.html = true;
      if (ui::AskWithDoNotAsk("MsgBoxAlerterFullOpen", options, ui::DoNotAsk::SuppressOnly) != ui::IDOK) return;
      break;
    }
    case AccessCheck::LargeBlock:
      if (ui::MessageBox(owner, kLargeBlock, kAppTitle, ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION) != ui::IDOK) return;
      break;
    case AccessCheck::Fine:
      break;
  }
  // Rows hold the canonical dotted form, so what is shown is what is stored.
  insertRow(QString::fromStdString(platform::net::dottedQuad(*platform::net::parseDottedQuad(network))),
            QString::fromStdString(platform::net::dottedQuad(*platform::net::parseDottedQuad(netmask))));
  network_->clear();
  netmask_->clear();
}

bool AccessListEditor::eventFilter(QObject *watched, QEvent *event) {
  if ((watched == network_ || watched == netmask_) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OnAdd();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void AccessListEditor::OnDelete() {
  for (QTreeWidgetItem *item : list_->selectedItems()) delete item;
}

}  // namespace console
