// Message boxes of the system on Linux, over QMessageBox.
//
// The console shows two kinds: the plain Windows message box and the boxes of
// its HTML message-box kit, whose text is a small HTML subset ("<br>",
// "<font color=...>") and which may carry a check box that silences the box
// from then on. Style bits and answers keep their Windows numbers (callers
// store and compare them). Texts that came from outside (host names, file
// names) must be escaped by the caller before they go into an HTML text
// (htmlEscape).
//
// Do-not-ask answers are integer settings "Setting-<name>" under the App key,
// the box's name beginning "MsgBox". This layer reads and writes them through
// a DoNotAskStore that the console installs (the application settings of the
// configuration store); with none installed every box is shown and a ticked
// check box is not remembered.
//
// Threads: every function shows a modal window and must run on the GUI
// thread; the store may be installed from any thread before boxes are shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class QMessageBox;
class QWidget;

namespace platform::ui {

// U+2060 WORD JOINER in UTF-8: put into a box's text where a line must not
// break (it draws nothing); Ctrl+C copies the text without it.
inline constexpr char kWordJoiner[] = "\xE2\x81\xA0";

// Style bits (MessageBox uType).
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxOptions {
  QWidget *owner = nullptr;  // none: a top-level box
  std::string text;
  std::string caption;
  uint32_t style = MB_OK;
  bool html = false;         // the HTML kit's box (rich text) rather than plain text
  std::string checkText;     // a check box with this text; empty: none
};

struct MessageBoxAnswer {
  int button = IDCANCEL;  // IDOK, IDCANCEL, IDYES or IDNO
  bool checked = false;   // the check box was ticked
};

// Shows the box and waits for the answer. Closing the box counts as Cancel
// (as No for a Yes/No box). Ctrl+C in the box copies its title, text and
// buttons to the clipboard, as on Windows.
MessageBoxAnswer ShowMessageBox(const MessageBoxOptions &options);

// The same box without waiting: shown non-modal and deleted when closed
// (the caller may keep a QPointer to it). For a box that must not hold up
// what goes on behind it, such as a refusal while a worker tries again.
QMessageBox *ShowModelessMessageBox(const MessageBoxOptions &options);

// Ctrl+C in `box` copies it as above. Every box of this layer has it; a
// program's own QMessageBox gets it here, or from InstallCopyInEveryBox.
void AttachBoxCopy(QMessageBox *box);
// Gives every QMessageBox the program shows from now on (its about boxes,
// Qt's static boxes) the Ctrl+C of this layer: an application-wide filter
// that attaches it when a box is shown. Call once after the QApplication is
// made.
void InstallCopyInEveryBox();

// The plain message box: MessageBox(owner, text, caption, style).
int MessageBox(QWidget *owner, std::string_view text, std::string_view caption, uint32_t style);

// True when a box would reach a person's screen: a display is named (DISPLAY
// or WAYLAND_DISPLAY) and Qt is not told to draw off the screen
// (QT_QPA_PLATFORM offscreen or minimal). Reads only the environment, so a
// program may ask before it makes its QApplication (which cannot be made
// without a display).
bool HasDisplay();

// Where do-not-ask answers live.
class DoNotAskStore {
 public:
  virtual ~DoNotAskStore() = default;
  // The setting's value; false (value untouched) when it is missing.
  virtual bool read(std::string_view name, int32_t &value) = 0;
  virtual void write(std::string_view name, int32_t value) = 0;
};
// Installs the store (process-wide; null removes it). The object must
// outlive its use.
void setDoNotAskStore(DoNotAskStore *store);
DoNotAskStore *doNotAskStore();

// How a box's stored answer works.
enum class DoNotAsk {
  // The box is skipped when its setting is exactly 1; a ticked check box
  // stores 1 whatever the answer. A skipped box answers as its first button
  // (OK or Yes): the operation goes ahead.
  SuppressOnly,
  // Bit 0 of the setting means "do not ask" and bit 1 the remembered answer:
  // set for OK or Yes, clear for Cancel (in an OK/Cancel box) or No. A ticked
  // check box stores 3 or 1; Cancel in a Yes/No/Cancel box is never
  // remembered. A skipped box answers with the remembered button.
  RememberAnswer,
};

inline constexpr const char *kRepeatCheckText = "Do not ask this again, repeat the selected operation.";
inline constexpr const char *kDoNotShowCheckText = "Do not show this message again.";

// Shows an HTML box named `name` ("MsgBox...") unless its stored answer says
// otherwise. An empty options.checkText takes kRepeatCheckText
// (RememberAnswer) or kDoNotShowCheckText (SuppressOnly).
int AskWithDoNotAsk(std::string_view name, MessageBoxOptions options, DoNotAsk mode);

// `text` with &, <, > and " made entities, for outside text inside an HTML box.
std::string htmlEscape(std::string_view text);

}  // namespace platform::ui
