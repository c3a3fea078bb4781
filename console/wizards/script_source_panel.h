// The script choice that the Add wizard's script page and the type change
// wizard's script page share: join an existing script aquirer ("1009" and the
// list "1012"), or make a new one from a located script of
// ScriptsTargets/<language>/ (the grid "4097", scanned 100 ms after the page
// shows, with "1085" and a progress bar while it runs) or from a file ("1011",
// "..." "1013") and a language ("1015": a fixed list of this console's
// engines for a local script, typed for a remote one).
//
// The panel registers the page as a window: the grid's tick changes (5654)
// and print requests (7770) arrive there; a print request asks the view
// (MsgPrintPreview) to print the page with the panel's print kind, so the page
// must be a console::PrintSource that forwards to the panel. The page keeps
// the existing-aquirer entries and its own Next rules. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <QFont>
#include <QObject>

#include "console/widgets/print_source.h"
#include "platform/ui.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPainter;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QRect;
class QTimer;
class QWidget;

namespace platform::ui {
class WizardPage;
}

namespace console {
class CAvailChecksGrid;
struct ScriptHeader;
}

namespace wizards {

// The name of the folder that holds a located script: its language.
std::string ScriptLanguageOfPath(const std::string &path);

class ScriptSourcePanel : public QObject {
 public:
  // `changed` runs after every change of the operator's choice; `ticked`
  // when a located script is ticked or unticked.
  ScriptSourcePanel(platform::ui::WizardPage *page, QGridLayout *layout, int32_t printKind,
                    std::function<void()> changed, std::function<void(bool)> ticked = {});
  ~ScriptSourcePanel() override;

  QRadioButton *Existing() const { return existing_; }
  QRadioButton *Fresh() const { return fresh_; }
  QComboBox *Aquirers() const { return aquirers_; }
  console::CAvailChecksGrid *Grid() const { return grid_; }
  QLineEdit *File() const { return file_; }
  QPushButton *Browse() const { return browse_; }
  QComboBox *Language() const { return language_; }
  platform::ui::WindowHandle Window() const { return window_; }

  // What the page shows the panel for.
  struct Shown {
    bool Remote = false;    // a remote script: the language is typed
    bool Alarm = false;     // located scripts that suit an alarm
    uint8_t BasicTest = 0;  // the scan test-runs the located scripts
    std::string Language;   // selected (or typed) when the list is filled
    std::string File;       // ticked after the scan when located, else typed
  };
  // Makes the language box, fills it when empty, and starts a scan when the
  // grid has none for these settings yet.
  void Show(const Shown &shown);
  // The located-scripts scan (runs on its timer).
  void Scan();
  bool Scanned() const { return scanned_; }
  bool LocatedChosen() const { return located_; }

  // Enables the inputs of the chosen way.
  void Enable();
  // New aquirer: a located script is ticked, or a file and a language are
  // given. Existing aquirer: an entry is selected.
  bool Complete() const;
  // The new aquirer's script and language.
  void NewScript(std::string &file, std::string &language) const;

  // Printing the located scripts.
  QFont PrintFont() const;
  int32_t CountPrintLines(const QRect &rect);
  void PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info);
  void EndPrinting();

 private:
  void makeLanguageBox(bool editable);
  void gridToggled(bool ticked);
  void notify();

  platform::ui::WizardPage *page_;
  QGridLayout *layout_;
  int32_t printKind_;
  std::function<void()> changed_;
  std::function<void(bool)> ticked_;
  QRadioButton *existing_, *fresh_;
  QComboBox *aquirers_;
  QLabel *scanning_;
  console::CAvailChecksGrid *grid_ = nullptr;
  QProgressBar *progress_ = nullptr;
  QLineEdit *file_;
  QPushButton *browse_;
  QComboBox *language_ = nullptr;
  QTimer *timer_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  Shown scan_;  // the settings of the grid's scan
  bool gridMade_ = false;
  bool located_ = false;
  bool scanned_ = false;
  bool languageEditable_ = false;
};

// The controls of a script arguments page, in rows 0 to 7 of `layout`: the
// returned value ("1029"), the host ("1033") and six in-arguments ("1036",
// "1030", "1032", "1031", "1034", "1035", each of 254 characters at most)
// labelled "ARGV0" to "ARGV5" ("1087" to "1092"). `changed` runs on every
// edit.
struct ScriptArgsControls {
  ScriptArgsControls(QWidget *page, QGridLayout *layout, const std::function<void()> &changed);

  // Labels and enables the arguments by the script's header: an argument
  // the header names is labelled "ARGVi (name)"; one it does not name is
  // emptied and disabled (a script without a header leaves all six as
  // they are). `editable` false (an existing aquirer's) shows `fixed`
  // disabled; a name in "<...>" is the value itself and cannot be changed.
  void Apply(const console::ScriptHeader &header, bool editable, const std::array<std::string, 6> &fixed);
  // No enabled argument whose name ends in "*" is left empty.
  bool RequiredFilled() const;

  QComboBox *Returned;
  QComboBox *Host;
  std::array<QLabel *, 6> Labels{};
  std::array<QLineEdit *, 6> Args{};
};

}  // namespace wizards
