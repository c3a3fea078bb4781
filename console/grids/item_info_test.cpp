#include "console/grids/item_info.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(CItemInfo, NewRowAndSubItems) {
  CItemInfo info;
  EXPECT_EQ(info.GetImage(), -1);
  EXPECT_EQ(info.GetRowColor(), CItemInfo::kNoColor);
  EXPECT_EQ(info.GetCellColor(0), CItemInfo::kNoColor);
  CItemInfo::CONTROLTYPE kind = CItemInfo::link;
  EXPECT_FALSE(info.GetControlType(0, kind));
  EXPECT_EQ(kind, CItemInfo::edit);
  EXPECT_THROW(info.GetSubItem(0), std::out_of_range);
  info.SetSubItemText(2, "c");
  EXPECT_EQ(info.GetSubItemCount(), 3);
  EXPECT_EQ(info.GetSubItem(0), "");
  EXPECT_EQ(info.AddSubItemTextColored("d", 0x123456), 3);
  EXPECT_EQ(info.GetCellColor(3), 0x123456u);
}

TEST(CItemInfo, KindsAreKeyedBySubItemExceptLinks) {
  CItemInfo info;
  info.SetControlType(CItemInfo::link, 2);
  info.SetControlType(CItemInfo::check, 3);
  EXPECT_TRUE(info.IsLink(2)) << "a link under 2 makes column 2 a link";
  EXPECT_EQ(info.KindOfColumn(4), CItemInfo::check) << "a check under 3 makes column 4 a check box";
  EXPECT_EQ(info.KindOfColumn(1), CItemInfo::edit);
}

TEST(CItemInfo, KindsAndColoursStoredInAnyOrderReadBackByIndex) {
  // Cells written last first (as a list row is written), then out of order,
  // then one written again.
  const int order[] = {17, 16, 9, 3, 12, 0, 5, -1, 20};
  CItemInfo info;
  for (int i : order) {
    info.SetControlType(static_cast<CItemInfo::CONTROLTYPE>(i < 0 ? 4 : i % 10), i);
    info.SetSubItemTextColored(i, "t", 0x010000u + static_cast<uint32_t>(i));
  }
  info.SetControlType(CItemInfo::spinbutton, 9);
  info.SetSubItemTextColored(9, "t", 0xABCDEFu);
  for (int i = -2; i <= 21; ++i) {
    SCOPED_TRACE(i);
    const bool stored = std::find(std::begin(order), std::end(order), i) != std::end(order);
    CItemInfo::CONTROLTYPE kind = CItemInfo::link;
    EXPECT_EQ(info.GetControlType(i, kind), stored);
    const CItemInfo::CONTROLTYPE expected = !stored ? CItemInfo::edit
                                            : i == 9 ? CItemInfo::spinbutton
                                                     : static_cast<CItemInfo::CONTROLTYPE>(i < 0 ? 4 : i % 10);
    EXPECT_EQ(kind, expected);
    // A negative index stores no text and no colour.
    const uint32_t colour = !stored || i < 0 ? CItemInfo::kNoColor : i == 9 ? 0xABCDEFu : 0x010000u + static_cast<uint32_t>(i);
    EXPECT_EQ(info.GetCellColor(i), colour);
  }
}

TEST(CItemInfo, ListDataIsTheRowsOwnCopy) {
  CItemInfo info;
  std::vector<std::string> first = {"a", "b"}, second = {"x"};
  info.SetListData(0, first);
  info.SetListData(0, second);
  second.push_back("changed");
  const std::vector<std::string> *stored = nullptr;
  ASSERT_TRUE(info.GetListData(0, stored));
  EXPECT_EQ(*stored, std::vector<std::string>{"x"});
  EXPECT_FALSE(info.GetListData(1, stored));
}

TEST(CItemInfo, TruncationBits) {
  struct Case {
    int column;
    uint32_t bit;
    bool tooltip;
  } cases[] = {{0, 1u, true}, {5, 1u << 5, true}, {30, 1u << 30, true}, {31, 0x80000000u, false},
               {35, 0x80000000u, false}};
  for (const Case &c : cases) {
    CItemInfo info;
    info.SetTruncated(c.column, true);
    EXPECT_EQ(info.TruncationFlags(), c.bit) << c.column;
    EXPECT_EQ(info.ShowsTruncated(c.column), c.tooltip) << c.column;
    info.SetTruncated(c.column, false);
    EXPECT_EQ(info.TruncationFlags(), 0u);
  }
}

TEST(CItemInfo, CopyFrom) {
  struct Case {
    const char *name;
    int otherSubItems;
    int index;  // where the other row has a kind, list and colour
    bool copied;
  } cases[] = {
      {"entries under the other's sub-items are copied", 2, 1, true},
      {"entries beyond them are not", 2, 2, false},
      {"a row without sub-items copies no entries", 0, 0, false},
  };
  for (const Case &c : cases) {
    CItemInfo other;
    other.SetItemTextColored("first", 0x00FF00);
    for (int i = 0; i < c.otherSubItems; ++i) other.AddSubItemText("s" + std::to_string(i));
    other.SetControlType(CItemInfo::combobox, c.index);
    other.SetListData(c.index, {"one", "two"});
    if (c.index < c.otherSubItems) other.SetSubItemTextColored(c.index, "coloured", 0x0000FF);
    other.SetCheck(1);
    other.SetImage(4);
    other.SetTruncated(3, true);
    CItemInfo mine;
    mine.SetControlType(CItemInfo::spinbutton, 7);
    mine.CopyFrom(other);
    EXPECT_EQ(mine.GetItemText(), "first") << c.name;
    EXPECT_EQ(mine.GetSubItemCount(), other.GetSubItemCount()) << c.name;
    CItemInfo::CONTROLTYPE kind;
    EXPECT_EQ(mine.GetControlType(c.index, kind), c.copied) << c.name;
    const std::vector<std::string> *list = nullptr;
    EXPECT_EQ(mine.GetListData(c.index, list), c.copied) << c.name;
    EXPECT_EQ(mine.GetCellColor(c.index), c.copied ? 0x0000FFu : CItemInfo::kNoColor) << c.name;
    EXPECT_TRUE(mine.GetControlType(7, kind)) << "entries the other lacks stay";
    EXPECT_EQ(mine.GetCheck(), 1);
    EXPECT_EQ(mine.GetImage(), 4);
    EXPECT_EQ(mine.GetRowColor(), 0x00FF00u);
    EXPECT_EQ(mine.TruncationFlags(), 1u << 3);
  }
}

}  // namespace
}  // namespace console
