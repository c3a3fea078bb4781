#include "console/widgets/colour_popup.h"

#include <algorithm>

#include <QColorDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QWidgetAction>

namespace console {

const std::vector<QColor> &ColourPopup::Colours() {
  static const std::vector<QColor> colours = [] {
    static const unsigned kRgb[] = {
        0x000000, 0x993300, 0x333300, 0x003300, 0x003366, 0x000080, 0x333399, 0x333333, 0x800000, 0xFF6600,
        0x808000, 0x008000, 0x008080, 0x0000FF, 0x666699, 0x808080, 0xFF0000, 0xFF9900, 0x99CC00, 0x339966,
        0x33CCCC, 0x3366FF, 0x800080, 0x999999, 0xFF00FF, 0xFFCC00, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x00CCFF,
        0x993366, 0xC0C0C0, 0xFF99CC, 0xFFCC99, 0xFFFF99, 0xCCFFCC, 0xCCFFFF, 0x99CCFF, 0xCC99FF, 0xFFFFFF};
    std::vector<QColor> out;
    for (unsigned rgb : kRgb) out.push_back(QColor::fromRgb(rgb));
    return out;
  }();
  return colours;
}

ColourPopup::ColourPopup(QWidget *parent, const QString &defaultText, const QString &customText) : QMenu(parent) {
  setObjectName("colourPalette");
  if (!defaultText.isEmpty()) addAction(defaultText, this, [this] { choose(default_); });
  auto *grid = new QWidget(this);
  auto *layout = new QGridLayout(grid);
  layout->setSpacing(2);
  layout->setContentsMargins(4, 4, 4, 4);
  // Swatches sized from the font, so that the palette keeps its proportions
  // at any scale.
  const int side = std::max(14, fontMetrics().height() + 2);
  const std::vector<QColor> &colours = Colours();
  for (size_t i = 0; i < colours.size(); ++i) {
    const QColor c = colours[i];
    auto *cell = new QToolButton(grid);
    cell->setObjectName("Swatch" + c.name());
    cell->setToolTip(c.name());
    cell->setAccessibleName(c.name());
    cell->setFixedSize(side + 4, side + 4);
    cell->setAutoRaise(true);
    QPixmap px(side - 4, side - 4);
    px.fill(c);
    QPainter(&px).drawRect(0, 0, px.width() - 1, px.height() - 1);
    cell->setIconSize(px.size());
    cell->setIcon(QIcon(px));
    connect(cell, &QToolButton::clicked, this, [this, c] {
      close();
      choose(c);
    });
    layout->addWidget(cell, static_cast<int>(i) / 8, static_cast<int>(i) % 8);
  }
  auto *cells = new QWidgetAction(this);
  cells->setDefaultWidget(grid);
  addAction(cells);
  if (!customText.isEmpty())
    addAction(customText, this, [this] {
      // The dialog over the popup's owner, the popup closed.
      QPointer<ColourPopup> self(this);
      const QColor c = QColorDialog::getColor(current_, parentWidget());
      if (self && c.isValid()) choose(c);
    });
}

void ColourPopup::choose(const QColor &colour) {
  chosen_ = colour;
  current_ = colour;
  if (OnChosen) OnChosen(colour);
}

QToolButton *ColourPopup::SwatchButton(const QColor &colour) const {
  return findChild<QToolButton *>("Swatch" + colour.name());
}

QPoint ColourPopup::PlaceFor(const QRect &anchor, const QSize &size, const QRect &available) {
  QPoint at(anchor.left(), anchor.bottom() + 1);
  // Above the picker where below has no room; then inside the area.
  if (at.y() + size.height() > available.bottom() + 1 && anchor.top() - size.height() >= available.top())
    at.setY(anchor.top() - size.height());
  at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - size.width())));
  at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height())));
  return at;
}

void ColourPopup::showEvent(QShowEvent *event) {
  QMenu::showEvent(event);
  // A popup opened from a tool button's menu arrow: moved into the screen's
  // available area (beside a panel at the screen's edge too).
  QWidget *anchor = anchor_ != nullptr ? anchor_ : parentWidget();
  const QScreen *screen = anchor != nullptr ? anchor->screen() : this->screen();
  if (screen == nullptr || anchor == nullptr) return;
  const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  const QPoint place = PlaceFor(at, size(), screen->availableGeometry());
  if (place != pos()) move(place);
}

QColor ColourPopup::Choose(QWidget *anchor) {
  chosen_ = QColor();
  anchor_ = anchor;
  adjustSize();
  const QScreen *screen = anchor->screen();
  const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  exec(screen != nullptr ? PlaceFor(at, sizeHint(), screen->availableGeometry()) : at.bottomLeft());
  anchor_ = nullptr;
  return chosen_;
}

}  // namespace console
