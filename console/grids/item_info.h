// One row of a tree grid: the texts of its cells and, per column, the kind of
// in-cell control a cell offers, its choices and its colour. Qt-free; the
// grid (super_grid_ctrl.h) draws and edits a row from what it holds.
//
// Columns: column 0 is the tree column (the first-column text); column c >= 1
// shows sub-item text c - 1. Every per-column map is keyed by the sub-item
// index c - 1, except the link kind (9), which is stored and looked up under
// the column number itself.
//
// Colours are COLORREF values (0x00BBGGRR); kNoColor (-1) means none.
// Texts are UTF-8. GUI thread only (like the grid that owns the row).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace console {

class CItemInfo {
 public:
  // The in-cell control kinds. No kind has the value 3.
  enum CONTROLTYPE : int32_t {
    edit = 0,        // plain text (also every column without an entry)
    combobox = 1,    // drop-down list of the column's list data
    spinbutton = 2,  // number with spin buttons
    button = 4,      // push button or browse editor, as the grid decides
    color = 5,       // colour swatch, no text
    ipaddress = 6,   // dotted IPv4 address
    check = 7,       // check box, ticked for the text "Enabled"
    combocheck = 8,  // multiple choice with check marks
    link = 9,        // underlined link (keyed by the column number)
  };
  static constexpr uint32_t kNoColor = 0xFFFFFFFFu;

  CItemInfo() = default;
  ~CItemInfo() = default;
  CItemInfo(const CItemInfo &) = delete;
  CItemInfo &operator=(const CItemInfo &) = delete;

  const std::string &GetItemText() const { return text_; }
  // Texts are taken by value: a text built for the row moves into it.
  void SetItemText(std::string text) { text_ = std::move(text); }
  // Sets the first-column text and the row colour (the only setter of it).
  void SetItemTextColored(const std::string &text, uint32_t colour);
  uint32_t GetRowColor() const { return rowColour_; }

  // A copy of sub-item text i; throws std::out_of_range outside 0..count-1.
  std::string GetSubItem(int i) const;
  // Sets sub-item text i, growing the array with empty texts as needed
  // (negative indexes are ignored). The text is copied into the cell's own
  // string, so a refresh that rewrites a cell allocates nothing for a text
  // that fits it.
  void SetSubItemText(int i, std::string_view text);
  // Appends a text; its index.
  int AddSubItemText(std::string text);
  // Appends a text and stores `colour` as its cell colour; its index.
  int AddSubItemTextColored(const std::string &text, uint32_t colour);
  void SetSubItemTextColored(int i, std::string_view text, uint32_t colour);
  int GetSubItemCount() const { return static_cast<int>(subItems_.size()); }
  const std::vector<std::string> &SubItems() const { return subItems_; }

  // Kind first, index second.
  void SetControlType(CONTROLTYPE kind, int index);
  // True and the stored kind when `index` has an entry; else false, kind 0.
  bool GetControlType(int index, CONTROLTYPE &kind) const;
  // The kind of column `column` (>= 1) as drawing and editing see it: the
  // entry under column - 1, kind 0 without one. Links are asked with IsLink.
  CONTROLTYPE KindOfColumn(int column) const;
  // True when column `column` holds a link (kind 9 stored under the column).
  bool IsLink(int column) const;

  // Stores a copy of `list` under i (the caller keeps its own list) and
  // drops the list stored there before.
  void SetListData(int i, const std::vector<std::string> &list);
  // The same list shared with other rows (a grid whose rows offer one set
  // of choices keeps one copy of it).
  void SetListData(int i, std::shared_ptr<const std::vector<std::string>> list);
  // True and the stored list (still owned by the row) when there is one.
  bool GetListData(int i, const std::vector<std::string> *&list) const;

  // The cell colour under i, or kNoColor.
  uint32_t GetCellColor(int i) const;

  void SetCheck(int32_t check) { check_ = check; }
  int32_t GetCheck() const { return check_; }
  // Index into the grid's image list; -1: none stored, the grid's image hook
  // chooses.
  void SetImage(int32_t image) { image_ = image; }
  int32_t GetImage() const { return image_; }
  // A secret row (a password or community) shows its values in the grid for
  // editing, but copies and prints of the grid write asterisks instead.
  void SetSecret(bool secret) { secret_ = secret; }
  bool IsSecret() const { return secret_; }
  // A value as copies and prints write it.
  std::string ExportText(const std::string &value) const {
    return secret_ ? std::string(value.size(), '*') : value;
  }

  // Truncation flags: bit c says column c was drawn shortened with "..."
  // (columns from 31 on share bit 31).
  uint32_t TruncationFlags() const { return truncation_; }
  static uint32_t TruncationBit(int column);
  void SetTruncated(int column, bool shortened);
  // True when the column's bit is set and, read as a signed number, greater
  // than 0: columns from 31 on never count as shortened here (no tooltip).
  bool ShowsTruncated(int column) const;

  // Copies `other` into this row: texts, the kinds (and their lists) and the
  // cell colours under 0..other's sub-item count - 1, the check, image,
  // truncation flags and row colour. Entries this row has that `other`
  // lacks stay.
  void CopyFrom(const CItemInfo &other);

 private:
  // Entries keyed by an index, kept in key order in one block: a row holds
  // at most one per cell, and a list holds many rows.
  template <class T>
  class IndexMap {
   public:
    // The entry under `key`, added (value-initialised) when missing.
    T &operator[](int key) {
      if (entries_.capacity() == 0) entries_.reserve(8);
      auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                 [](const std::pair<int, T> &e, int k) { return e.first < k; });
      if (it == entries_.end() || it->first != key) it = entries_.insert(it, {key, T{}});
      return it->second;
    }
    // The entry under `key`, null when none.
    const T *find(int key) const {
      auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                 [](const std::pair<int, T> &e, int k) { return e.first < k; });
      return it != entries_.end() && it->first == key ? &it->second : nullptr;
    }

   private:
    std::vector<std::pair<int, T>> entries_;
  };

  uint32_t truncation_ = 0;
  IndexMap<CONTROLTYPE> kinds_;
  IndexMap<uint32_t> cellColours_;
  std::map<int, std::shared_ptr<const std::vector<std::string>>> lists_;
  std::string text_;
  std::vector<std::string> subItems_;
  int32_t check_ = 0;
  int32_t image_ = -1;
  uint32_t rowColour_ = kNoColor;
  bool secret_ = false;
};

}  // namespace console
