// The access list of the listener settings dialogs: the list of allowed
// networks (columns "!", "Network", "Netmask"), the network and netmask
// edits, and Add and Delete.
//
// Add checks the pair in this order: both present ("Network and Netmask
// must be present."), a netmask whose bits change value once ("The Netmask
// is not valid!"), a network within its netmask ("Not a valid network."),
// then asks the all-open question (when asked for: netmask 0.0.0.0, with a
// do-not-ask check box stored as "MsgBoxAlerterFullOpen") or the question for
// blocks of 65536 addresses or more. A new row goes on top and the edits are
// cleared. Return in either edit is Add. GUI thread only.
#pragma once

#include <QWidget>

#include <vector>

#include "console/config/app_settings.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace console {

class AccessListEditor : public QWidget {
 public:
  // `askAllOpen`: netmask 0.0.0.0 asks its own question first.
  AccessListEditor(bool askAllOpen, QWidget *parent = nullptr);

  static constexpr const char *kListName = "accessList";
  static constexpr const char *kNetworkName = "network";
  static constexpr const char *kNetmaskName = "netmask";
  static constexpr const char *kAddName = "add";
  static constexpr const char *kDeleteName = "delete";

  // Shows `entries` (each inserted on top, so the list reads in reverse).
  void SetEntries(const std::vector<config::AccessListEntry> &entries);
  // The rows in the order shown.
  std::vector<config::AccessListEntry> Entries() const;
  // Enables the list, and the edits with both buttons.
  void SetEnabledParts(bool list, bool editing);

  void OnAdd();
  void OnDelete();

 protected:
  // Return or Enter in the network or netmask edit adds the typed pair, as
  // Add does; it never reaches the dialog's default button (OK would store
  // the list without the address just typed).
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void insertRow(const QString &network, const QString &netmask);

  bool askAllOpen_;
  QTreeWidget *list_;
  QLineEdit *network_, *netmask_;
  QPushButton *add_, *delete_;
};

// The application's title, used by the dialogs' message boxes.
inline constexpr const char *kAppTitle = "Keltrane";

}  // namespace console
