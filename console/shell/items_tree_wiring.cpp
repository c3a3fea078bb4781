#include "console/shell/items_tree_wiring.h"

#include <QPointer>

#include "console/config/console_model.h"
#include "console/grids/items/all_grid.h"
#include "console/panes/sidebar/side_bar.h"
#include "console/shell/element_context_menu.h"
#include "console/shell/ktr_view.h"

namespace console {

void WireItemsTree(CSideBarWindow *window, CKTRsdiView *view) {
  CAllGrid *tree = window->Items();
  tree->SetModel(&config::Model());
  QPointer<CKTRsdiView> guardedView(view);
  tree->ShowElementMenu = [tree, guardedView](int32_t element, QPoint screen) {
    if (!guardedView) return;
    // The element menu with its "Goto" entry; the tree is its owner.
    ShowElementContextMenu(guardedView->ElementOperations(), element, screen.x(), screen.y(), tree, 1, 1);
  };
  tree->ShowPropertiesTab = [window] { window->ShowTab(CSideBarWindow::kPropertiesTab); };
  tree->Rebuild();
}

}  // namespace console
