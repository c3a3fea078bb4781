// The script picker: the script files offered for checks ("ScriptsTargets")
// or for back-end actions ("ScriptsActions"), the shipped ones and those of
// the home folder, one row per script (the home folder's file replaces a
// shipped one of the same name). Scripts lie one folder below: each sub-folder is named after
// a script language. A scan reads each script's header, decides whether the
// script suits its purpose and, when asked, test-runs check scripts; a
// script that does not suit shows why in "Failure Cause" and is greyed; it
// cannot be ticked but in the New Workspace wizard's list. Rows sort by any
// column (the sort is shared by every script picker); the ticked scripts
// come back as full paths. Action scripts are never test-run (running one
// acts). GUI thread only; the scan blocks it (each test run up to 2000 ms)
// and drives a progress bar.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/grids/super_grid_ctrl.h"

class QProgressBar;

namespace console {

struct ScriptInfoRecord {
  std::string File, Language, OS, Description, FailureCause;
};

// The failure cause of one script (the texts the picker shows, trailing
// line feeds removed).
struct ScriptCauseInput {
  std::string Language;
  bool LanguageInstalled = true;
  bool SkipLanguageCheck = false;
  bool WorkspaceWizard = false;
  bool ForAlarm = false;
  uint32_t Findings = 0;
  std::vector<std::string> OutArgs;
  bool TestFailed = false;
  std::string TestError;
};
std::string ScriptFailureCause(const ScriptCauseInput &in);

class CAvailChecksGrid : public CSuperGridCtrl {
 public:
  explicit CAvailChecksGrid(QWidget *parent = nullptr);

  // Scans the script folder and fills the rows (the owner empties the grid
  // first when it scans again). `progress` may be null.
  void ScanScripts(bool forAlarm, bool workspaceWizard, bool skipLanguageCheck, bool actionScripts,
                   QProgressBar *progress);
  void SetTestScripts(bool test) { testScripts_ = test; }
  // The home folder the scripts are looked up in (default: the console's).
  void SetHomePath(const std::string &path) { homePath_ = path; }

  int GetCheckedCount() const;
  // The full paths ("<home folder>/<script folder>/<language>/<file>", also
  // for a shipped script) of the ticked rows in row order, at most `n`.
  std::vector<std::string> GetCheckedScriptPath(int n) const;
  // Ticks the first row whose file and language (the path's last two
  // parts) equal the path's, letter case ignored; false when none.
  bool CheckScriptByName(const std::string &path);
  // Sorts by a column as a click on its header does.
  void OnColumnClick(int column);
  const std::vector<ScriptInfoRecord> &Records() const { return records_; }
  // The records in row order.
  std::vector<const ScriptInfoRecord *> RowRecords() const;

 protected:
  int GetItemImage(CTreeItem *node) override;
  CItemInfo *CopyItemInfo(CItemInfo *info) override;
  QPixmap CreateDragImageFor(int row) override;
  void BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const GridHitTest &, bool) override {}
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  void fillRows();
  std::string scriptFolder() const;
  std::string relativeFolder() const;

  bool actionScripts_ = false;
  bool testScripts_ = false;
  bool severalTicks_ = false;
  bool greyTicks_ = false;  // greyed rows keep their check boxes
  std::string homePath_;
  std::vector<ScriptInfoRecord> records_;
};

}  // namespace console
