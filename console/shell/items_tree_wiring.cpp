#include "console/shell/items_tree_wiring.h"

#include <QPointer>

#include <functional>

#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/grids/items/all_grid.h"
#include "console/grids/properties/side_bar_host.h"
#include "console/shell/element_context_menu.h"
#include "console/shell/ktr_view.h"

namespace console {

void WireItemsTree(CSideBarHost *host, CKTRsdiView *view) {
  CAllGrid *tree = host->Items();
  tree->SetModel(&config::Model());
  QPointer<CKTRsdiView> guardedView(view);
  tree->ShowElementMenu = [tree, guardedView](int32_t element, QPoint screen) {
    if (!guardedView) return;
    // The element menu with its "Goto" entry; the tree is its owner.
    ShowElementContextMenu(guardedView->ElementOperations(), element, screen.x(), screen.y(), tree, 1, 1);
  };
  tree->ShowPropertiesTab = [host] { host->ShowTab(CSideBarHost::kPropertiesTab); };
  // The tree's two options, kept by the side bar (both 0 when not stored:
  // items under networks, masks as prefix lengths), written back when the
  // side bar goes.
  int32_t byCategory = 0, dotted = 0;
  config::ReadSettingDword("AllIsNetList", byCategory);
  config::ReadSettingDword("AllIsMaskDot", dotted);
  tree->SetCategoryView(byCategory == 1);
  tree->SetDotNotation(dotted == 1);
  host->UpdateItemsCommands();
  std::function<void()> before = host->BeforeDestroy;
  host->BeforeDestroy = [before, tree] {
    if (before) before();
    config::WriteSettingDword("AllIsNetList", tree->CategoryView() ? 1 : 0);
    config::WriteSettingDword("AllIsMaskDot", tree->DotNotation() ? 1 : 0);
  };
  tree->Rebuild();
}

}  // namespace console
