// The rows of the workspace profiles grid without widgets: which rows a
// root ("Current Workspace" or a stored profile) has, in which order, with
// which picture, editor kind and choices, and how each row's value text and
// cell colour come from a WorkspaceStoreRecord and go back into one. The
// grid (profile_grid.h) builds its rows and moves settings with these.
//
// Value texts are those the grid shows and parses back: numbers in decimal,
// choices by name ("Round Rect", "5Min Refresh", ...). A stored value
// outside a row's named choices shows an empty text ("Unknown" for the two
// polling modes) and a read of such a text leaves the record's field as it
// was. Texts are UTF-8. Qt-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/config/workspace_store.h"

namespace console::profiles {

// Editor kinds (CItemInfo's numbers); kGroup marks a group row.
inline constexpr int kGroup = -1;
inline constexpr int kDropDown = 1;
inline constexpr int kSpin = 2;
inline constexpr int kButton = 4;
inline constexpr int kColour = 5;
inline constexpr int kCheck = 7;

// The cell colour of group rows and of "Current Workspace" (light grey);
// no text editor opens on a cell of this colour.
inline constexpr uint32_t kGroupColour = 0x00C0C0C0;
inline constexpr uint32_t kNoColour = 0xFFFFFFFFu;

// Images of the roots.
inline constexpr int kImageCurrent = 48;
inline constexpr int kImageDefaultProfile = 94;
inline constexpr int kImageProfile = 95;
// The row pictures: a strip this long.
inline constexpr int kImageCount = 118;

inline constexpr const char *kCurrentWorkspace = "Current Workspace";

// Which choices a drop-down row offers.
enum class Choices { None, Stretch, FontNames, FontSizes, Modes, YesNo, Scales, Alignment, Shapes };

struct RowSpec {
  const char *Label;
  int Image;
  int Kind;       // kGroup or an editor kind
  bool InGroup;   // a child of the group row above it (else a child of the root)
  Choices List;
};

// Every root's rows, in order.
const std::vector<RowSpec> &RowTable();
// The row of a label, or null (the labels are unique).
const RowSpec *FindRow(const std::string &label);
// The choices of a list; font names are the ones given.
std::vector<std::string> ChoiceList(Choices list, const std::vector<std::string> &fontNames);

// A row's value: its text and its cell colour (kNoColour for none).
struct RowValue {
  std::string Text;
  uint32_t Colour = kNoColour;
};
// The value a row shows for a record (groups: an empty text on the group
// colour).
RowValue ValueOf(const config::WorkspaceStoreRecord &record, const RowSpec &row);

// The record field of a colour row, or null for any other label.
uint32_t *ColourField(config::WorkspaceStoreRecord &record, const std::string &label);

// Reads one row's value into the record (the rows of a stored profile):
// false when the label names no setting (a group row, a root).
bool ReadRow(config::WorkspaceStoreRecord &record, const std::string &label, const std::string &text, uint32_t colour);

// Applies a text edited in a "Current Workspace" row to the shown
// workspace's settings: true when the label names a setting the text
// changed (or set). Colour rows are not edited by text.
bool ApplyEdit(config::WorkspaceStoreRecord &record, const std::string &label, const std::string &text);

// Leading decimal number of a text (an optional sign, then digits; 0 when
// there is none).
int32_t LeadingNumber(const std::string &text);

// The limits of a spin row: minimum, maximum, step. X-Size and Y-Size stop
// at the right and bottom edges of the workspace's items extent.
struct SpinLimits {
  double Minimum = 0, Maximum = 0, Step = 1;
};
SpinLimits SpinLimitsOf(const std::string &label, int32_t itemsRight, int32_t itemsBottom);

// Device subtype bits: bit 0 set draws without dashes; bits 2 to 4 are the
// shape 0..5.
int32_t WithDash(int32_t subType, bool disabled);
int32_t WithShape(int32_t subType, const std::string &shape);

// A profile title as the store keeps it: at most 29 bytes, cut before a
// UTF-8 character that would not fit.
std::string CutTitle(const std::string &title);

// The shown workspace's settings that "Set Workspace" takes from a profile:
// every setting of the row table, the canvas size included; the title,
// scale and map references stay the workspace's own.
config::WorkspaceStoreRecord TakeProfileSettings(const config::WorkspaceStoreRecord &workspace,
                                                 const config::WorkspaceStoreRecord &profile);

}  // namespace console::profiles
