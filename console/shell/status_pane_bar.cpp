#include "console/shell/status_pane_bar.h"

#include <QLabel>

namespace console {

namespace {

StatusPaneBar *g_statusBar = nullptr;

}  // namespace

StatusPaneBar *FrameStatusBar() { return g_statusBar; }

StatusPaneBar::StatusPaneBar(QWidget *parent) : QStatusBar(parent) {
  setObjectName("StatusBar");
  // The notice is the first permanent widget, so a pane at index p of the
  // pane list sits at item p (AddPane).
  auto *notice = new QLabel(this);
  notice->setObjectName("NoticePane");
  notice->setStyleSheet("QLabel { background: #c80000; color: white; font-weight: bold; padding: 0 6px; }");
  notice->setTextFormat(Qt::PlainText);
  addPermanentWidget(notice);
  notice->hide();
  notice_ = notice;
  const std::pair<int32_t, const char *> indicators[] = {
      {kCapsLockPaneId, "CAP"}, {kNumLockPaneId, "NUM"}, {kScrollLockPaneId, "SCRL"}};
  for (const auto &[id, text] : indicators) {
    auto *label = new QLabel(text, this);
    label->setObjectName(QString("Pane%1").arg(id));
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance("SCRL") + 8);
    addPermanentWidget(label);
    controls_.emplace_back(id, label);
  }
  showMessage("Ready");
  g_statusBar = this;
}

StatusPaneBar::~StatusPaneBar() {
  if (g_statusBar == this) g_statusBar = nullptr;
}

bool StatusPaneBar::AddPane(int32_t index, int32_t id, QWidget *control, int width) {
  if (!panes_.Insert(index, id)) return false;
  control->setParent(this);
  control->setFixedWidth(width);
  // Panes after the text pane sit at the right, in pane order.
  const int32_t textIndex = panes_.IndexOf(kTextPaneId);
  if (index <= textIndex) insertWidget(index, control);
  else insertPermanentWidget(index, control);
  control->show();
  controls_.emplace_back(id, control);
  update();
  return true;
}

bool StatusPaneBar::RemovePaneAt(int32_t index) {
  const int32_t id = panes_.IdAt(index);
  if (id == kTextPaneId || !panes_.RemoveAt(index)) return false;
  for (auto it = controls_.begin(); it != controls_.end(); ++it) {
    if (it->first != id) continue;
    removeWidget(it->second);
    delete it->second;
    controls_.erase(it);
    break;
  }
  update();
  return true;
}

QWidget *StatusPaneBar::PaneControl(int32_t id) const {
  for (const auto &[paneId, control] : controls_)
    if (paneId == id) return control;
  return nullptr;
}

void StatusPaneBar::SetText(const std::string &text) { showMessage(QString::fromStdString(text)); }

void StatusPaneBar::SetNotice(const std::string &text) {
  auto *label = static_cast<QLabel *>(notice_);
  label->setText(QString::fromStdString(text));
  label->setToolTip(label->text());
  label->setVisible(!text.empty());
}

std::string StatusPaneBar::Notice() const {
  const auto *label = static_cast<const QLabel *>(notice_);
  return label->isHidden() ? std::string() : label->text().toStdString();
}

}  // namespace console
