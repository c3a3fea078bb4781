#include "console/grids/item_info.h"

#include <stdexcept>

namespace console {

void CItemInfo::SetItemTextColored(const std::string &text, uint32_t colour) {
  text_ = text;
  rowColour_ = colour;
}

std::string CItemInfo::GetSubItem(int i) const {
  if (i < 0 || i >= GetSubItemCount()) throw std::out_of_range("CItemInfo::GetSubItem: index out of range");
  return subItems_[static_cast<size_t>(i)];
}

void CItemInfo::SetSubItemText(int i, std::string_view text) {
  if (i < 0) return;
  if (i >= GetSubItemCount()) subItems_.resize(static_cast<size_t>(i) + 1);
  subItems_[static_cast<size_t>(i)] = text;
}

int CItemInfo::AddSubItemText(std::string text) {
  subItems_.push_back(std::move(text));
  return GetSubItemCount() - 1;
}

int CItemInfo::AddSubItemTextColored(const std::string &text, uint32_t colour) {
  const int i = AddSubItemText(text);
  cellColours_[i] = colour;
  return i;
}

void CItemInfo::SetSubItemTextColored(int i, std::string_view text, uint32_t colour) {
  if (i < 0) return;
  SetSubItemText(i, text);
  cellColours_[i] = colour;
}

void CItemInfo::SetControlType(CONTROLTYPE kind, int index) { kinds_[index] = kind; }

bool CItemInfo::GetControlType(int index, CONTROLTYPE &kind) const {
  const CONTROLTYPE *stored = kinds_.find(index);
  kind = stored != nullptr ? *stored : edit;
  return stored != nullptr;
}

CItemInfo::CONTROLTYPE CItemInfo::KindOfColumn(int column) const {
  CONTROLTYPE kind = edit;
  GetControlType(column - 1, kind);
  return kind;
}

bool CItemInfo::IsLink(int column) const {
  CONTROLTYPE kind = edit;
  return GetControlType(column, kind) && kind == link;
}

void CItemInfo::SetListData(int i, const std::vector<std::string> &list) {
  lists_[i] = std::make_shared<const std::vector<std::string>>(list);
}

void CItemInfo::SetListData(int i, std::shared_ptr<const std::vector<std::string>> list) {
  lists_[i] = list != nullptr ? std::move(list) : std::make_shared<const std::vector<std::string>>();
}

bool CItemInfo::GetListData(int i, const std::vector<std::string> *&list) const {
  const auto it = lists_.find(i);
  if (it == lists_.end() || it->second == nullptr) return false;
  list = it->second.get();
  return true;
}

uint32_t CItemInfo::GetCellColor(int i) const {
  const uint32_t *stored = cellColours_.find(i);
  return stored != nullptr ? *stored : kNoColor;
}

uint32_t CItemInfo::TruncationBit(int column) {
  if (column < 0) return 0;
  return column >= 31 ? 0x80000000u : (1u << column);
}

void CItemInfo::SetTruncated(int column, bool shortened) {
  if (shortened) {
    truncation_ |= TruncationBit(column);
  } else {
    truncation_ &= ~TruncationBit(column);
  }
}

bool CItemInfo::ShowsTruncated(int column) const {
  return static_cast<int32_t>(truncation_ & TruncationBit(column)) > 0;
}

void CItemInfo::CopyFrom(const CItemInfo &other) {
  secret_ = other.secret_;
  text_ = other.text_;
  subItems_ = other.subItems_;
  for (int i = 0; i < other.GetSubItemCount(); ++i) {
    CONTROLTYPE kind;
    if (!other.GetControlType(i, kind)) continue;
    kinds_[i] = kind;
    if (auto it = other.lists_.find(i); it != other.lists_.end() && it->second != nullptr) lists_[i] = it->second;
  }
  for (int i = 0; i < other.GetSubItemCount(); ++i) {
    if (const uint32_t *colour = other.cellColours_.find(i)) cellColours_[i] = *colour;
  }
  check_ = other.check_;
  image_ = other.image_;
  truncation_ = other.truncation_;
  rowColour_ = other.rowColour_;
}

}  // namespace console
