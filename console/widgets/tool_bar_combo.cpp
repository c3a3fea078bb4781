#include "console/widgets/tool_bar_combo.h"

#include <QFontDatabase>
#include <QLocale>

namespace console {

std::function<bool()> &CToolBarComboBox::DoubleByteSystem() {
  static std::function<bool()> test = [] {
    const QLocale::Language language = QLocale::system().language();
    return language == QLocale::Chinese || language == QLocale::Japanese || language == QLocale::Korean;
  };
  return test;
}

QFont CToolBarComboBox::SmallFont() {
  QFont font;
  font.setFamilies({QString::fromLatin1(kFaceName), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(kFontHeight);
  font.setWeight(QFont::Weight(kFontWeight));
  return font;
}

CToolBarComboBox::CToolBarComboBox(QWidget *parent) : QComboBox(parent) {
  setFrame(false);  // the flat look
  const bool doubleByte = DoubleByteSystem() && DoubleByteSystem()();
  setFont(doubleByte ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : SmallFont());
}

}  // namespace console
