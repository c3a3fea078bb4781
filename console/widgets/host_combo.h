// CHostCombo: the editable host field of the network tools. What the
// operator types is the host: the field never completes it inline from the
// remembered hosts (Qt's editable combo box would make "127.0.0.1" +
// Tab into a longer remembered "127.0.0.1:16262"). The remembered hosts are
// offered in its list; Picked tells when the operator picks one there (by
// the mouse or by keys in the open list, or by Up and Down in the closed
// field, which step through the list), and only then, so a window can
// take what it remembers with the host (the SNMP browser's community).
// Typing a remembered host's whole name and leaving the field is no pick.
// GUI thread only.
#pragma once

#include <functional>

#include <QComboBox>

namespace console {

class CHostCombo : public QComboBox {
 public:
  explicit CHostCombo(QWidget *parent = nullptr);
  // Called with the entry's index when the operator picks it in the list.
  std::function<void(int index)> Picked;

  void showPopup() override;
  void hidePopup() override;

 protected:
  void keyPressEvent(QKeyEvent *event) override;

 private:
  bool listOpen_ = false;
};

}  // namespace console
