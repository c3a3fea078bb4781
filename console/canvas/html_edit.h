// The text operations of the in-place text editor, over the raw marked-up
// text (html_text.h) with the markup in it: caret and selection, keys,
// deletes that keep every tag, insertion with the prefix of a new text,
// bold / italic / underline toggles, font attributes, undo and the text a
// copy puts on the clipboard.
//
// Positions are indexes into the raw text. The caret stands before the
// character at `Caret` (side 0) or after it (side 1); the selection is the
// raw range [SelStart, SelEnd). A character is visible when the scanner
// reads it as text (markup and the blanks a br or p tag swallows are not);
// the caret keys move over visible characters only. Deletes remove text
// characters and never a tag other than a whole "<br>", so the tags stay
// balanced whatever the keys; the tool bar's formatting inserts tags in
// pairs.
//
// Qt-free: the editor window feeds it keys and commands and paints what it
// holds; the line keys (Home, End, Up, Down) use the character rectangles
// the renderer reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi.h"

namespace canvas {

namespace gdi = platform::gdi;

// The face, size and colour a new text starts with (the tool bar's).
struct HtmlToolFont {
  std::string Face = "Arial";
  int Size = 10;
  gdi::COLORREF Colour = 0;
};

enum class FontAttribute { Face = 0, Colour = 1, Size = 2 };

class HtmlEditText {
 public:
  explicit HtmlEditText(std::string text = {});

  const std::string &Text() const { return text_; }
  bool Empty() const { return text_.empty(); }

  int32_t Caret = -1;
  int32_t CaretSide = 0;
  int32_t SelStart = -1;
  int32_t SelEnd = -1;
  int32_t InsertionIndex = -1;
  // Styles for the first text typed into an empty editor (1 bold, 2 italic,
  // 4 underline); the tool bar keeps them for the bound editor.
  int32_t PendingStyles = 0;
  HtmlToolFont ToolFont;

  bool HasSelection() const { return SelStart >= 0 && SelEnd > SelStart; }
  // Where typed text goes: behind the caret character with side 1.
  int Position() const;
  // Puts the caret at a raw position (behind the last character at the end).
  void SetPosition(int pos);
  void ClearSelection() { SelStart = SelEnd = -1; }
  void Select(int start, int end);

  // Visible characters (text as the renderer draws it).
  bool Visible(int index) const;
  int NextVisible(int from) const;      // first visible index >= from, -1 none
  int PreviousVisible(int before) const;  // last visible index < before, -1 none

  // Keys; `extend` is Shift (the selection grows from the caret).
  void Left(bool extend = false);
  void Right(bool extend = false);
  // Line keys over the renderer's rectangles (one per raw character).
  void Home(const std::vector<gdi::Rect> &rects, bool extend = false);
  void End(const std::vector<gdi::Rect> &rects, bool extend = false);
  void Up(const std::vector<gdi::Rect> &rects, int caretX);
  void Down(const std::vector<gdi::Rect> &rects, int caretX);
  void Backspace();
  void Delete();
  void Enter();
  // A typed character; "<", ">" and control characters are refused (false).
  bool TypeChar(char c);
  void SelectAll();

  // Text edits.
  void InsertText(const std::string &text);
  void DeleteSelection();
  // One character before (forward false) or at the position: a whole
  // "<br>", else the nearest text character past a run of tags. Returns the
  // number of characters removed.
  int DeleteCharacterAt(int pos, bool forward);

  // Formatting. `reportedStyles` are the style bits in effect over the
  // selection (StylesOfSelection, or the renderer's report).
  void ToggleStyle(int bit, int32_t reportedStyles);
  void ToggleTagOnSelection(const std::string &tag, bool remove);
  void WrapSelectionInTag(const std::string &tag, const std::string &attributes = {});
  // `value`: the face in double quotes, the colour as "RRGGBB", the size as
  // a decimal number.
  void ApplyFontAttribute(FontAttribute kind, const std::string &value);
  int32_t StylesOfSelection() const;

  // Undo and redo; false (the caller beeps) when there is nothing to do.
  void PushUndoSnapshot();
  bool Undo();
  bool Redo();

  // The selected characters without markup; none (the caller beeps) without
  // a selection.
  std::optional<std::string> CopyText() const;
  std::optional<std::string> Cut();
  void Paste(const std::string &clipboard);

  // The prefix of a new text: the tool font and the pending styles.
  std::string NewTextPrefix() const;
  std::string NewTextSuffix() const;

 private:
  struct Snapshot {
    std::string text;
    int32_t caret, side;
  };
  void insertAt(int pos, const std::string &s);
  void eraseAt(int pos, int count);
  void moveTo(int visibleIndex, int side, bool extend);
  void computeVisibility();
  // The selection, or the empty range where the next typed text goes.
  std::pair<int, int> formattingRange() const;
  // Bytes of the character starting at `lead` (UTF-8).
  int characterLength(int lead) const;
  // Restores the last snapshot of `from`, keeping the live state on `to`.
  bool restoreFrom(std::vector<Snapshot> &from, std::vector<Snapshot> &to);

  std::string text_;
  std::vector<uint8_t> visible_;  // 1 visible, 2 a UTF-8 continuation byte of one, 0 markup
  std::vector<uint8_t> tagStart_;  // 1 inside a tag, after its first character
  int32_t anchor_ = -1;
  std::vector<Snapshot> undo_, redo_;
};

// Whether every b, i, u, em, strong, sub, sup and font run of a marked-up
// text closes after it opens and nothing stays open.
bool HtmlTagsBalanced(const std::string &text);

}  // namespace canvas
