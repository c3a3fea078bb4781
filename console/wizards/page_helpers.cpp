#include "console/wizards/page_helpers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include <QComboBox>
#include <QThread>
#include <QVariant>

#include "console/config/console_model.h"
#include "console/config/host_helpers.h"
#include "console/config/target_table.h"
#include "platform/ui_message_box.h"

namespace wizards {

namespace ui = platform::ui;

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsDottedAddress(const std::string &text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

void ErrorBox(QWidget *owner, const std::string &text) {
  ui::MessageBox(owner, text, "Error", ui::MB_OK | ui::MB_ICONERROR);
}

const config::TargetRecord *TargetRecordOf(int32_t targetId) {
  const config::TargetTable &table = config::Model().Targets;
  int32_t index = -1;
  if (!config::TargetIdToIndex(table, targetId, index)) return nullptr;
  return &table.Records[static_cast<size_t>(index)];
}

std::string DeviceNameOf(const config::ConsoleModel &model, const std::string &address) {
  std::string name;
  if (config::LookupDeviceName(model.Elements, address, name) != 0) return "";
  return name;
}

void AddSorted(QComboBox *combo, const QString &text, const QVariant &data) {
  int at = 0;
  while (at < combo->count() && QString::compare(combo->itemText(at), text, Qt::CaseInsensitive) < 0) ++at;
  combo->insertItem(at, text, data);
}

void AddHostEntry(QComboBox *combo, const std::string &name, const std::string &address, bool star, bool select) {
  std::string text;
  const bool valid = IsDottedAddress(address);
  if (valid && !name.empty()) text = name + " (" + address + ")";
  else if (valid) text = address;
  else if (!name.empty()) text = name;
  else return;
  if (star) text += "*";
  if (combo->findText(q(text), Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) return;
  if (valid && combo->findData(q(address)) >= 0) return;
  combo->addItem(q(text), valid ? QVariant(q(address)) : QVariant());
  if (select) combo->setCurrentIndex(combo->count() - 1);
}

void NoInlineCompletion(QComboBox *combo) { combo->setCompleter(nullptr); }

void AddScriptHostEntries(QComboBox *combo, const config::ConsoleModel &model) {
  for (const config::TargetRecord &r : model.Targets.Records) {
    const std::string host(config::TextOf(r.Host));
    if (host.empty()) continue;
    if (IsDottedAddress(host)) {
      AddHostEntry(combo, DeviceNameOf(model, host), host);
    } else {
      std::vector<std::string> addresses;
      config::LookupDeviceAddresses(model.Elements, host, addresses);
      for (const std::string &a : addresses) AddHostEntry(combo, host, a);
    }
  }
  for (int32_t i = 0; i < model.Elements.SlotCount(); ++i) {
    const config::ElementSlot *e = model.Elements.Slot(i);
    if (e != nullptr && e->Type == config::kElementDevice) AddHostEntry(combo, e->FQDN, e->IP);
  }
}

PerfPageWindow::PerfPageWindow(QObject *page) : page_(page) {}

bool PerfPageWindow::Exists() { return page_ != nullptr; }

void PerfPageWindow::Post(config::PerfMessage message) {
  QObject *page = page_.data();
  if (page == nullptr) return;
  QMetaObject::invokeMethod(
      page, [guard = QPointer<QObject>(page), h = handle, m = std::move(message)] {
        if (guard != nullptr && h) h(m);
      },
      Qt::QueuedConnection);
}

void PerfPageWindow::Send(const config::PerfMessage &message) {
  QObject *page = page_.data();
  if (page == nullptr) return;
  if (QThread::currentThread() == page->thread()) {
    if (handle) handle(message);
  } else {
    Post(message);
  }
}

}  // namespace wizards
