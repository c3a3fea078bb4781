// The fence wizards on the console's wizard sheet:
//   WizHarvikAddTMS ("Add Tolmar Vorn Wizard"): community, the controller
//     found by the scan, zone names, zone perimeters; Finish adds the
//     controller's device and all its monitoring;
//   WizHarvikEnergizerAdd ("Add/Edit Energizer Wizard"): one energizer of a
//     controller already on a workspace, added or its zones edited;
//   WizHarvikTargetAddEdit ("Alarm Wizard"): one fence alarm's controller,
//     energizer, kind, zone, name and level changed in place.
// GUI thread. Each runs modally (exec()).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/fence/fence_console.h"
#include "console/fence/fence_scan.h"
#include "platform/ui_wizard_sheet.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace fence {

class CHarvikEnerGrid;

// A sheet that remembers the page shown before the current one, by which a
// page tells that it was entered with Next.
class FenceSheet : public platform::ui::WizardSheet {
 public:
  FenceSheet(QWidget *owner, FenceConsole &console) : WizardSheet(owner), console_(console) {}
  FenceConsole &Console() const { return console_; }
  int LastShown() const { return lastShown_; }
  void SetLastShown(int index) { lastShown_ = index; }

 private:
  FenceConsole &console_;
  int lastShown_ = -1;
};

class FencePage : public platform::ui::WizardPage {
 public:
  using WizardPage::WizardPage;
  FenceSheet *FSheet() const { return static_cast<FenceSheet *>(Sheet()); }
  void OnKillActive() override { FSheet()->SetLastShown(Index()); }
  // Entered with Next from the page before.
  bool EnteredWithNext() const { return FSheet()->LastShown() == Index() - 1; }
  void EnableNext(bool on);
  void EnableBack(bool on);
};

// A page holding an energizer grid (naming or drawing), placed over the
// client area less 22 pixels on the right and 130 at the bottom; where the
// page is smaller (a large scale on a small screen) the grid keeps at least
// kComfortLines lines of the grid's font and the blank room gives way, and
// the page needs kLeastLines.
class FenceGridPage : public FencePage {
 public:
  static constexpr int kLeastLines = 7, kComfortLines = 12;
  FenceGridPage(std::string title, std::string subtitle, FenceConsole &console, uint8_t mode);
  CHarvikEnerGrid *Grid() const { return grid_; }

 protected:
  void resizeEvent(QResizeEvent *event) override;
  CHarvikEnerGrid *grid_;
};

// --- add-controller wizard ----------------------------------------------------------------

class WizHarvikAddTMS;

class WizHarvikAddTMSCommunity : public FencePage {
 public:
  explicit WizHarvikAddTMSCommunity(WizHarvikAddTMS &sheet);
  void OnSetActive() override;
  QLineEdit *Community() const { return edit_; }
  QPushButton *EditNetworks() const { return networks_; }

 private:
  void updateWidgets();
  WizHarvikAddTMS &sheet_;
  QLineEdit *edit_;
  QPushButton *networks_;
};

class WizHarvikAddTMSSelect : public FencePage {
 public:
  explicit WizHarvikAddTMSSelect(WizHarvikAddTMS &sheet);
  void OnSetActive() override;
  QComboBox *List() const { return list_; }
  QPushButton *Rescan() const { return rescan_; }
  // The chosen entry of FenceControllerTable, -1 none.
  int32_t ChosenEntry() const;

 private:
  void scan();
  void updateWidgets();
  WizHarvikAddTMS &sheet_;
  QComboBox *list_;
  QPushButton *rescan_;
  QTimer *timer_;
};

class WizHarvikAddTMSName : public FenceGridPage {
 public:
  explicit WizHarvikAddTMSName(WizHarvikAddTMS &sheet);
  void OnSetActive() override;

 private:
  void updateWidgets();
  WizHarvikAddTMS &sheet_;
};

class WizHarvikAddTMSDraw : public FenceGridPage {
 public:
  explicit WizHarvikAddTMSDraw(WizHarvikAddTMS &sheet);
  void OnSetActive() override;
  int OnWizardNext() override;

 private:
  WizHarvikAddTMS &sheet_;
};

class WizHarvikAddTMS : public FenceSheet {
 public:
  // `deviceRect`: where the controller's device goes (none: the default).
  WizHarvikAddTMS(QWidget *owner, FenceConsole &console, std::optional<config::ElementRect> deviceRect);

  // The networks to scan (network and netmask), with the interface address
  // each came from ("" for one added by hand).
  std::vector<ScanNetwork> Networks;
  std::vector<std::string> InterfaceAddresses;
  const std::optional<config::ElementRect> &DeviceRect() const { return deviceRect_; }

  WizHarvikAddTMSCommunity *CommunityPage() const { return community_; }
  WizHarvikAddTMSSelect *SelectPage() const { return select_; }
  WizHarvikAddTMSName *NamePage() const { return name_; }
  WizHarvikAddTMSDraw *DrawPage() const { return draw_; }
  std::string CommunityText() const;

 private:
  std::optional<config::ElementRect> deviceRect_;
  WizHarvikAddTMSCommunity *community_;
  WizHarvikAddTMSSelect *select_;
  WizHarvikAddTMSName *name_;
  WizHarvikAddTMSDraw *draw_;
};

// --- add-energizer wizard ------------------------------------------------------------------

class WizHarvikEnergizerAdd;

class WizHarvikEnergizerAddSelect : public FencePage {
 public:
  explicit WizHarvikEnergizerAddSelect(WizHarvikEnergizerAdd &sheet);
  void OnSetActive() override;
  int OnWizardNext() override;
  QComboBox *Controllers() const { return controllers_; }
  QComboBox *Energizers() const { return energizers_; }

 private:
  void fillEnergizers();
  void updateWidgets();
  WizHarvikEnergizerAdd &sheet_;
  QComboBox *controllers_;
  QComboBox *energizers_;
  bool initialised_ = false;
};

class WizHarvikEnergizerAddName : public FenceGridPage {
 public:
  explicit WizHarvikEnergizerAddName(WizHarvikEnergizerAdd &sheet);
  void OnSetActive() override;
};

class WizHarvikEnergizerAddDraw : public FenceGridPage {
 public:
  explicit WizHarvikEnergizerAddDraw(WizHarvikEnergizerAdd &sheet);
  void OnSetActive() override;
  int OnWizardNext() override;
};

class WizHarvikEnergizerAdd : public FenceSheet {
 public:
  WizHarvikEnergizerAdd(QWidget *owner, FenceConsole &console, const std::string &caption,
                        const std::string &address);
  ~WizHarvikEnergizerAdd() override;
  const std::string &Address() const { return address_; }
  // The community the console knows for the chosen controller.
  std::string ControllerCommunity() const;

  WizHarvikEnergizerAddSelect *SelectPage() const { return select_; }
  WizHarvikEnergizerAddName *NamePage() const { return name_; }
  WizHarvikEnergizerAddDraw *DrawPage() const { return draw_; }

 private:
  std::string address_;
  WizHarvikEnergizerAddSelect *select_;
  WizHarvikEnergizerAddName *name_;
  WizHarvikEnergizerAddDraw *draw_;
};

// --- alarm edit wizard ---------------------------------------------------------------------

class WizHarvikTargetAddEdit;

class WizHarvikAddEditType : public FencePage {
 public:
  explicit WizHarvikAddEditType(WizHarvikTargetAddEdit &sheet);
  void OnSetActive() override;
  int OnWizardNext() override;
  QComboBox *Controllers() const { return controllers_; }
  QComboBox *Energizers() const { return energizers_; }
  QComboBox *Kinds() const { return kinds_; }
  QComboBox *Zones() const { return zones_; }
  QLineEdit *Name() const { return name_; }
  QComboBox *Levels() const { return levels_; }
  // The chosen zone's index in the zone table, -1 none.
  int ChosenZone() const;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void initialise();
  bool fillEnergizers();
  void fillZones(int kind);
  void updateWidgets();
  WizHarvikTargetAddEdit &sheet_;
  QComboBox *controllers_;
  QComboBox *energizers_;
  QComboBox *kinds_;
  QComboBox *zones_;
  QLineEdit *name_;
  QComboBox *levels_;
  bool initialised_ = false;
  bool filling_ = false;
};

class WizHarvikTargetAddEdit : public FenceSheet {
 public:
  WizHarvikTargetAddEdit(QWidget *owner, FenceConsole &console, int32_t targetId, std::string workspace,
                         std::string host);
  int32_t TargetId() const { return targetId_; }
  WizHarvikAddEditType *TypePage() const { return page_; }

 private:
  int32_t targetId_;
  std::string workspace_, host_;
  WizHarvikAddEditType *page_;
};

}  // namespace fence
