#include "console/canvas/workspace.h"

#include <QPainter>

namespace {
constexpr uint32_t kMsgWorkspaceClosing = 9777;

QColor fromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
}  // namespace

CWorkspace::CWorkspace(int32_t number, QWidget *parent) : QWidget(parent), number_(number) {
  setObjectName(QString("Workspace%1").arg(number));
  setFocusPolicy(Qt::StrongFocus);
  window_ = platform::ui::registerWindow(this, [this](platform::ui::WindowMessage &m) { return onMessage(m); });
}

CWorkspace::~CWorkspace() { platform::ui::unregisterWindow(window_); }

void CWorkspace::ApplySettings(const config::WorkspaceStoreRecord &record) {
  settings_ = record;
  SetBackColor(record.Color);
}

void CWorkspace::SetBackColor(uint32_t color) {
  backColor_ = color;
  update();
}

void CWorkspace::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), fromColorRef(backColor_));
}

intptr_t CWorkspace::onMessage(platform::ui::WindowMessage &message) {
  if (message.number() == kMsgWorkspaceClosing) ++closingNotices_;
  return 0;
}
