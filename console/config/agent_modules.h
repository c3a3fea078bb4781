// The texts a remote agent reports about its measurement modules, and the
// parameter lines built from them.
//
// An agent's module description is a list of name{value} entries, for
// example «gps{Com Port[COM1:,COM2:]:COM1:^,Speed[4800,9600]:4800},mod1{}».
// A module's value is a list of parameter lines joined by "^,"; a parameter
// line is «label[option,option,...]?default»: the label (ending in "*" when
// the parameter is required), the options a user may pick from ("*" among
// them: free text is allowed too) and the default after the one character
// that follows "]".
//
// How the entries are separated: characters between two entries ("," and
// blanks) do not belong to the next entry's name, so every entry can be
// found, not only the first.
//
// Pure text functions, Qt-free; the forms taking a client index read the
// connected-agents list of the pipe helper (a copy taken under its lock), so
// they may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace config {

// The value of the entry named `tag` (compared without regard to case) in a
// module description; "" when there is no such entry or the text is empty.
std::string GetAgentModuleTag(std::string_view description, std::string_view tag);
// The same for connected agent `client` of PipeHelper::RemoteClientList();
// "" when the index is outside the list or the agent sent no description.
std::string GetAgentModuleTag(std::string_view tag, int32_t client);

// Appends the pieces of `valueList` cut at every "^,": an empty piece between
// two separators is kept, an empty last piece is not.
void SplitAgentValueList(std::vector<std::string> &out, std::string_view valueList);
// The same, done only when `valueList` is given and connected agent `client`
// has a description. Returns 0.
int SplitAgentValueList(std::vector<std::string> &out, const std::optional<std::string> &valueList, int32_t client);

// One parameter line taken apart.
struct BracketList {
  std::string Head;                  // the text before "["
  std::string Tail;                  // the text after "]" less its first character
  std::vector<std::string> Items;    // the texts between "[" and "]", cut at ","
  bool Star = false;                 // the head ends with "*"
  bool operator==(const BracketList &) const = default;
};

// Cuts `text` into head, items and tail. Items are cut at ","; an empty item
// before a "," is kept, an empty last item is not. Without "[" the whole text
// is the head; without "]" the items run to the end of the text. Returns 0.
int ParseBracketList(std::string_view text, BracketList &out);

}  // namespace config
