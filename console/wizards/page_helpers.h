// Helpers the wizards' pages share: text conversion, host texts, the error
// box, the host entries of the host combos and the window through which the
// performance listing threads reach a browsing page. GUI thread only, but
// for PerfPageWindow's Post and Send (any thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <QPointer>
#include <QString>
#include <QVariant>

#include "console/config/perf_browse.h"

class QComboBox;
class QObject;
class QWidget;

namespace config {
struct ConsoleModel;
struct TargetRecord;
}  // namespace config

namespace wizards {

inline QString q(const std::string &text) { return QString::fromStdString(text); }
inline std::string s(const QString &text) { return text.toStdString(); }

// ASCII comparison ignoring case.
bool EqualNoCase(std::string_view a, std::string_view b);
// True for a dotted IPv4 address ("10.0.0.1").
bool IsDottedAddress(const std::string &text);

// A modal error box ("Error", OK, the error icon) owned by `owner`.
void ErrorBox(QWidget *owner, const std::string &text);

// The record of a target of the console's table, or null.
const config::TargetRecord *TargetRecordOf(int32_t targetId);

// The name of the workspace's first device with this address; "" when none.
std::string DeviceNameOf(const config::ConsoleModel &model, const std::string &address);

// Inserts an entry into a combo box kept sorted by text (ignoring case).
void AddSorted(QComboBox *combo, const QString &text, const QVariant &data = {});

// One entry of a host combo: "%s (%s)" (name, address) for a dotted address
// with a name, the address alone without a name, the name alone when the
// address is not dotted; nothing without either. `star` appends "*". Not
// listed twice (the same text, or the same address). The address is the
// item data (none when it is not dotted); `select` makes the entry current.
void AddHostEntry(QComboBox *combo, const std::string &name, const std::string &address, bool star = false,
                  bool select = false);

// A host field completes nothing inline: an editable combo box's own
// completer would fill "loc" out to a listed "localhost" (taken by Tab or
// Return) and name another host than the one typed. Typing stays typing;
// the list is opened to choose.
void NoInlineCompletion(QComboBox *combo);

// The host entries of the script arguments pages: every target's host (a
// dotted host with its device's name, a name with each of its devices'
// addresses), then every device of the workspaces.
void AddScriptHostEntries(QComboBox *combo, const config::ConsoleModel &model);

// A performance browsing page's window: the listing threads' messages come
// back through the page's event queue; a message for a page that is gone is
// dropped. The page clears `page_` (and joins its threads) before it goes.
class PerfPageWindow : public config::PerfPageWindow {
 public:
  explicit PerfPageWindow(QObject *page);
  bool Exists() override;
  void Post(config::PerfMessage message) override;
  // On the page's thread the message is handled at once; from another
  // thread it is queued, so a page going away meanwhile never leaves the
  // thread waiting.
  void Send(const config::PerfMessage &message) override;

  QPointer<QObject> page_;
  std::function<void(const config::PerfMessage &)> handle;
};

}  // namespace wizards
