// A text put into a one-line field shows its start, and a refresh never
// moves the cursor of a field the person is typing in.
#include "platform/ui_text_room.h"

#include <gtest/gtest.h>

#include <memory>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "tests/qt_app.h"
#include "tests/text_room.h"

namespace {

// The index of the character drawn at the field's left edge (0: its start
// shows); the field is painted first, as a line edit moves its view to its
// cursor when it paints.
int firstShown(QLineEdit *edit) {
  (void)edit->grab();
  return edit->cursorPositionAt(QPoint(kttest::fieldTextRoom(edit).left() + 1, edit->height() / 2));
}

class FieldText : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    window_ = std::make_unique<QWidget>();
    window_->resize(160, 80);
    auto *layout = new QVBoxLayout(window_.get());
    layout->addWidget(edit_ = new QLineEdit);
    layout->addWidget(other_ = new QLineEdit);
    layout->addWidget(combo_ = new QComboBox);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  std::unique_ptr<QWidget> window_;
  QLineEdit *edit_ = nullptr, *other_ = nullptr;
  QComboBox *combo_ = nullptr;
  const QString long_ = "Starts here, then many more words than the field can show at once, up to its end";
};

// A field the person is not in shows the start of each text it is given,
// hidden or not, also after a text that showed its end.
TEST_F(FieldText, AFieldShowsTheStartOfItsText) {
  other_->setFocus();
  for (QLineEdit::EchoMode mode : {QLineEdit::Normal, QLineEdit::Password}) {
    edit_->setEchoMode(mode);
    edit_->setText(long_);  // a line edit given a text shows its end
    ASSERT_GT(firstShown(edit_), 0) << "the field shows all of the text";
    platform::ui::SetFieldText(edit_, long_ + " again");
    EXPECT_EQ(edit_->text(), long_ + " again");
    EXPECT_EQ(firstShown(edit_), 0) << mode;
    EXPECT_EQ(edit_->cursorPosition(), 0);
  }
}

// The person typing in a field: a refresh with the same text leaves the
// cursor and the selection where the keys put them; a new text keeps the
// cursor where it was (within the new text); the keys typed next go there.
TEST_F(FieldText, ARefreshLeavesTheCursorOfTheFieldThePersonTypesIn) {
  platform::ui::SetFieldText(edit_, "abcdef");
  QTest::mouseClick(edit_, Qt::LeftButton, {}, edit_->rect().center());
  ASSERT_TRUE(edit_->hasFocus());
  QTest::keyClick(edit_, Qt::Key_End);
  QTest::keyClick(edit_, Qt::Key_Left);
  QTest::keyClick(edit_, Qt::Key_Left, Qt::ShiftModifier);
  ASSERT_EQ(edit_->selectedText(), "e");
  platform::ui::SetFieldText(edit_, "abcdef");
  EXPECT_EQ(edit_->cursorPosition(), 4);
  EXPECT_EQ(edit_->selectedText(), "e");
  QTest::keyClick(edit_, Qt::Key_Right);
  platform::ui::SetFieldText(edit_, "ABCDEFGH");
  EXPECT_EQ(edit_->cursorPosition(), 5);
  QTest::keyClicks(edit_, "x");
  EXPECT_EQ(edit_->text(), "ABCDExFGH");
  platform::ui::SetFieldText(edit_, "xy");
  EXPECT_EQ(edit_->cursorPosition(), 2);
}

// An editable combo box's line shows the start of its text, its items
// unchanged, and of the item chosen by the program; one that is not
// editable selects the item of the text.
TEST_F(FieldText, AComboBoxLineShowsTheStartOfItsText) {
  other_->setFocus();
  combo_->addItems({"one", long_});
  combo_->setEditable(true);
  combo_->setCurrentIndex(0);
  platform::ui::SetComboEditText(combo_, long_ + " typed");
  EXPECT_EQ(combo_->currentText(), long_ + " typed");
  EXPECT_EQ(combo_->currentIndex(), 0);
  EXPECT_EQ(combo_->count(), 2);
  EXPECT_EQ(firstShown(combo_->lineEdit()), 0);
  platform::ui::SetComboIndex(combo_, 1);
  EXPECT_EQ(combo_->currentText(), long_);
  EXPECT_EQ(firstShown(combo_->lineEdit()), 0);
  combo_->setEditable(false);
  platform::ui::SetComboIndex(combo_, 0);
  platform::ui::SetComboEditText(combo_, long_);
  EXPECT_EQ(combo_->currentIndex(), 1);
  platform::ui::SetComboEditText(combo_, "none of its items");
  EXPECT_EQ(combo_->currentIndex(), 1);
}

}  // namespace
