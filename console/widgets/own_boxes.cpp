#include "console/widgets/own_boxes.h"

#include <QApplication>
#include <QDialog>

namespace console {

bool OwnBoxOpen(const QWidget *window) {
  for (QWidget *top : QApplication::topLevelWidgets()) {
    if (top == window || !top->isVisible() || qobject_cast<QDialog *>(top) == nullptr) continue;
    for (const QWidget *owner = top->parentWidget(); owner != nullptr; owner = owner->parentWidget())
      if (owner == window) return true;
  }
  return false;
}

}  // namespace console
