// The add-controller wizard's two discovery dialogs:
//   WizHarvikNetworks ("Networks with Vorn Systems"): the list of networks
//     to search (network address and netmask), edited in place;
//   WizHarvikScan: the progress dialog of the scan for controllers, which
//     closes itself when the scan ends (or after Cancel, once the requests in
//     flight are answered or timed out) and adds what it found to
//     FenceControllerTable.
// GUI thread; the scan runs on a worker thread that never touches a window.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <QDialog>

#include "console/fence/fence_scan.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace fence {

// The timing of every controller scan of this process (tests shorten it).
ScanOptions &ControllerScanOptions();

class WizHarvikNetworks : public QDialog {
 public:
  // `networks` is the sheet's list; Add appends to it at once, OK replaces
  // it by the dialog's rows.
  WizHarvikNetworks(QWidget *owner, std::vector<ScanNetwork> &networks);

  QTreeWidget *List() const { return list_; }
  QLineEdit *NetworkField() const { return network_; }
  QLineEdit *NetmaskField() const { return netmask_; }
  QPushButton *AddButton() const { return add_; }
  QPushButton *DeleteButton() const { return delete_; }
  // The balloon shown last ("" none).
  const std::string &LastTip() const { return tip_; }

  void accept() override;

 private:
  void addNetwork();
  void deleteNetworks();
  void showTip(QWidget *at, const std::string &text);
  std::vector<ScanNetwork> &networks_;
  std::vector<ScanNetwork> rows_;
  QTreeWidget *list_;
  QLineEdit *network_;
  QLineEdit *netmask_;
  QPushButton *add_;
  QPushButton *delete_;
  std::string tip_;
};

class WizHarvikScan : public QDialog {
 public:
  WizHarvikScan(QWidget *owner, std::string community, std::vector<ScanNetwork> networks);
  ~WizHarvikScan() override;

  QProgressBar *Progress() const { return progress_; }
  QLabel *Status() const { return status_; }
  QPushButton *CancelButton() const { return cancel_; }
  // Starts the scan when first shown.
  void showEvent(QShowEvent *event) override;
  // Escape and the close box count as Cancel; the dialog closes when the
  // worker has ended.
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void poll();
  std::string community_;
  std::vector<ScanNetwork> networks_;
  ScanState state_;
  std::thread worker_;
  std::atomic<bool> waiting_{false};
  std::atomic<bool> ended_{false};
  bool started_ = false;
  bool cancelled_ = false;
  bool closed_ = false;
  QProgressBar *progress_;
  QLabel *status_;
  QPushButton *cancel_;
  QTimer *timer_;
};

}  // namespace fence
