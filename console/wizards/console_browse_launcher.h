// The console's runner of the grids' browse buttons: the wizards it has
// (the script target wizard, kind 4; the front-end action wizard, kind 8)
// run here; every other kind goes to
// the grids' own file and text choosers. The main frame installs it while
// it exists. GUI thread only.
#pragma once

#include "console/grids/grid_editors.h"

namespace console {

class ConsoleBrowseLauncher : public GridBrowseLauncher {
 public:
  bool Browse(CListEditExt &editor, const BrowseRequest &request) override;
};

// Installs the console's launcher unless a launcher is installed already;
// Uninstall removes it again only when it is still the installed one.
void InstallConsoleBrowseLauncher();
void UninstallConsoleBrowseLauncher();

}  // namespace console
