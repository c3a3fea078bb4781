#include "console/wizards/picture_wizard.h"

#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/config/element_table.h"
#include "console/helpers/bitmap_utils.h"

namespace wizards {

ThumbnailPlace ThumbnailPlacement(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const float a = float(width) / float(height);
  if (a > 1) {
    const int t = int(100 / a);
    return {0, (100 - t) / 2, 100, t};
  }
  const int t = int(100 * a);
  return {(100 - t) / 2, 0, t, 100};
}

QImage MakeThumbnail(const QImage &picture) {
  QImage thumb(100, 100, QImage::Format_RGB32);
  thumb.fill(Qt::white);
  const ThumbnailPlace p = ThumbnailPlacement(picture.width(), picture.height());
  if (p.Width > 0 && p.Height > 0) {
    const QImage white = console::ReplaceBitmapColor(picture, 0x00FF00FF, 0x00FFFFFF);
    const QImage small = console::ResampleBitmap(nullptr, white, p.Width, p.Height, 0, 0);
    if (!small.isNull()) {
      QPainter painter(&thumb);
      painter.drawImage(p.X, p.Y, small);
    }
  }
  return thumb;
}

CWizEditPicPage::CWizEditPicPage(const console::BitmapLibrary &library, config::ElementTable &elements)
    : WizardPage("Select a Picture that Represents the Device", ""), elements_(elements) {
  list_ = new QListWidget(this);
  list_->setObjectName("12865");
  list_->setViewMode(QListView::IconMode);
  list_->setIconSize(QSize(100, 100));
  list_->setResizeMode(QListView::Adjust);
  list_->setMovement(QListView::Static);
  list_->setSortingEnabled(false);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  for (const console::BitmapLibraryEntry &e : library.Entries())
    list_->addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(MakeThumbnail(e.Picture))), QString::fromStdString(e.Name)));
}

void CWizEditPicPage::SetElement(int32_t element) {
  element_ = element;
  const config::ElementSlot *slot = elements_.Slot(element);
  if (slot != nullptr && !slot->Picture.empty()) {
    const QString name = QString::fromStdString(slot->Picture);
    for (int i = 0; i < list_->count(); ++i)
      if (list_->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
        list_->setCurrentRow(i);
        list_->scrollToItem(list_->item(i));
        break;
      }
  }
  list_->setFocus();
}

int CWizEditPicPage::OnWizardNext() {
  if (config::ElementSlot *slot = elements_.Slot(element_)) {
    QListWidgetItem *chosen = list_->selectedItems().isEmpty() ? nullptr : list_->selectedItems().front();
    slot->Picture = chosen != nullptr ? chosen->text().toStdString() : std::string();
  }
  return 1;  // past the only page: the sheet ends with OK
}

CWizEditPic::CWizEditPic(QWidget *parent, int32_t element, const console::BitmapLibrary &library,
                         config::ElementTable &elements)
    : WizardSheet(parent) {
  setObjectName("CWizEditPic");
  SetTitle("Device Picture Wizard");
  page_ = new CWizEditPicPage(library, elements);
  AddPage(page_);
  BackButton()->hide();
  SetNextText("Finished");
  resize(560, 460);
  page_->SetElement(element);
  NextButton()->setFocus();
}

}  // namespace wizards
