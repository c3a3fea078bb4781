// CWizEditPic: the device picture wizard. One page lists every picture of
// the console's picture library as a 100 x 100 thumbnail (magenta shown
// white, the picture resampled to fit and centred); "Finished" stores the
// chosen picture's name on the device, or no picture when none is chosen.
// Opened from the properties grid's Picture cell (browse kind 6).
#pragma once

#include <cstdint>
#include <string>

#include <QImage>

#include "platform/ui_wizard_sheet.h"

class QListWidget;

namespace config {
class ElementTable;
}
namespace console {
class BitmapLibrary;
}

namespace wizards {

// Where a w x h picture goes in its 100 x 100 thumbnail.
struct ThumbnailPlace {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const ThumbnailPlace &) const = default;
};
ThumbnailPlace ThumbnailPlacement(int width, int height);
// The 100 x 100 thumbnail of a picture (white where nothing is drawn).
QImage MakeThumbnail(const QImage &picture);

class CWizEditPicPage : public platform::ui::WizardPage {
 public:
  CWizEditPicPage(const console::BitmapLibrary &library, config::ElementTable &elements);
  // Selects the element's picture when the library has it.
  void SetElement(int32_t element);
  QListWidget *List() const { return list_; }
  int OnWizardNext() override;

 private:
  config::ElementTable &elements_;
  int32_t element_ = -1;
  QListWidget *list_;
};

class CWizEditPic : public platform::ui::WizardSheet {
 public:
  static constexpr uint32_t MsgPicPageFocusList = 9121;
  // `element` is the device's index in `elements`.
  CWizEditPic(QWidget *parent, int32_t element, const console::BitmapLibrary &library, config::ElementTable &elements);
  CWizEditPicPage *PicturePage() const { return page_; }

 private:
  CWizEditPicPage *page_;
};

}  // namespace wizards
