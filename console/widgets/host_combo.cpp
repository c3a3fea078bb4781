#include "console/widgets/host_combo.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QTimer>

namespace console {

CHostCombo::CHostCombo(QWidget *parent) : QComboBox(parent) {
  setEditable(true);
  setCompleter(nullptr);
  // A pick in the list hides the list first and then activates the entry;
  // an entry that matches the typed text when the field is left is
  // activated with the list closed.
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (listOpen_ && Picked) Picked(index);
    listOpen_ = false;
  });
}

void CHostCombo::showPopup() {
  listOpen_ = true;
  QComboBox::showPopup();
}

void CHostCombo::hidePopup() {
  QComboBox::hidePopup();
  // Still open for the activation that follows a pick; closed after it.
  QTimer::singleShot(0, this, [this] { listOpen_ = false; });
}

void CHostCombo::keyPressEvent(QKeyEvent *event) {
  const int key = event->key();
  const bool steps = (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) &&
                     (event->modifiers() & Qt::AltModifier) == 0;
  if (steps) listOpen_ = true;
  QComboBox::keyPressEvent(event);
  if (steps && !view()->isVisible()) listOpen_ = false;
}

}  // namespace console
