#include "console/helpers/console_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QWidget>

#include "console/config/app_settings.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/ui_message_box.h"

namespace console {

namespace {

std::string g_userName;

class SettingsDoNotAskStore : public platform::ui::DoNotAskStore {
 public:
  bool read(std::string_view name, int32_t &value) override {
    return config::ReadSettingDword(name, value) == 0;
  }
  void write(std::string_view name, int32_t value) override { config::WriteSettingDword(name, value); }
};

}  // namespace

const std::string &PipeUserName() { return g_userName; }

int LoadPipeUserName() {
  g_userName = platform::process::userName();
  return 0;
}

void CopyTextToClipboard(const std::string &text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

int PasteTextFromClipboard(std::string &text) {
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) return 1;
  text = data->text().toStdString();
  return 0;
}

void InstallDoNotAskStore() {
  static SettingsDoNotAskStore store;
  platform::ui::setDoNotAskStore(&store);
}

bool ThemeLibrary::IsAppThemed() const {
  return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr && QApplication::style() != nullptr;
}

uint32_t ThemeLibrary::GetThemeSysColor(int index) const {
  if (!IsAppThemed()) return 0xFFFFFF;
  const QPalette palette = QApplication::palette();
  QColor c;
  switch (index) {
    case 5: c = palette.color(QPalette::Base); break;
    case 8: c = palette.color(QPalette::Text); break;
    case 13: c = palette.color(QPalette::Highlight); break;
    case 14: c = palette.color(QPalette::HighlightedText); break;
    case 15: c = palette.color(QPalette::Button); break;
    case 18: c = palette.color(QPalette::ButtonText); break;
    default: return 0xFFFFFF;
  }
  return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

int32_t ThemeLibrary::DrawThemeBackground(QWidget *widget, QPainter *painter, Part part, const QRect &rect) const {
  if (!IsAppThemed() || painter == nullptr) return kEFail;
  QStyle *style = widget != nullptr ? widget->style() : QApplication::style();
  switch (part) {
    case kButton: {
      QStyleOptionButton o;
      if (widget != nullptr) o.initFrom(widget);
      o.rect = rect;
      style->drawControl(QStyle::CE_PushButtonBevel, &o, painter, widget);
      return 0;
    }
    case kFrame: {
      QStyleOptionFrame o;
      if (widget != nullptr) o.initFrom(widget);
      o.rect = rect;
      o.lineWidth = 1;
      style->drawPrimitive(QStyle::PE_Frame, &o, painter, widget);
      return 0;
    }
    case kHeader: {
      QStyleOptionHeader o;
      if (widget != nullptr) o.initFrom(widget);
      o.rect = rect;
      style->drawControl(QStyle::CE_HeaderSection, &o, painter, widget);
      return 0;
    }
  }
  return kEFail;
}

int32_t ThemeLibrary::DrawThemeParentBackground(QWidget *widget, QPainter *painter, const QRect &rect) const {
  if (!IsAppThemed() || widget == nullptr || painter == nullptr) return kEFail;
  const QWidget *parent = widget->parentWidget() != nullptr ? widget->parentWidget() : widget;
  painter->fillRect(rect, parent->palette().brush(parent->backgroundRole()));
  return 0;
}

}  // namespace console
