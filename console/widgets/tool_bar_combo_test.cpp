// The tool bars' combo box: its own small font, or the system's font on a
// system that writes with double-byte characters.
#include "console/widgets/tool_bar_combo.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QLabel>

#include "tests/qt_app.h"

namespace console {
namespace {

TEST(ToolBarComboBox, CarriesItsOwnSmallFontWhateverItsParentUses) {
  kttest::qtApp();
  QLabel parent;
  QFont big("DejaVu Serif");
  big.setPixelSize(30);
  big.setBold(true);
  parent.setFont(big);
  CToolBarComboBox box(&parent);
  EXPECT_EQ(box.font().families().value(0), "MS Sans Serif");
  EXPECT_EQ(box.font().pixelSize(), 8);
  EXPECT_EQ(box.font().weight(), QFont::Normal);
  // It fits a tool bar of 16 x 15 buttons, unlike a plain box of that parent.
  QComboBox plain(&parent);
  EXPECT_LT(box.sizeHint().height(), plain.sizeHint().height());
  EXPECT_LE(QFontMetrics(box.font()).height(), 12);
}

TEST(ToolBarComboBox, TakesTheSystemFontOnADoubleByteSystem) {
  kttest::qtApp();
  auto saved = CToolBarComboBox::DoubleByteSystem();
  CToolBarComboBox::DoubleByteSystem() = [] { return true; };
  CToolBarComboBox box;
  EXPECT_EQ(box.font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  EXPECT_NE(box.font().families().value(0), "MS Sans Serif");
  CToolBarComboBox::DoubleByteSystem() = saved;
  CToolBarComboBox latin;
  EXPECT_EQ(latin.font().pixelSize(), 8);
}

}  // namespace
}  // namespace console
