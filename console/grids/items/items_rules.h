// The rules of the side bar's items tree without widgets: the row tags that
// name an element, a graph or a graph's target; the network texts of the
// network view ("10.1.0.0(255.255.0.0)" in dot notation, "10.1.0.0/16" in
// slash notation) and whether such a text holds an address; and the
// address parser they use. Qt-free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console::items {

// The decimal number at the start of a text: leading blanks skipped, read
// up to the first character that is no digit; 0 without any digit.
int32_t LeadingDecimal(std::string_view text);

// Row tags: "E %i" an element index, "G %i" a graph slot, "G %i T %i" a
// graph slot and a target id; anything else names nothing.
std::string ElementTag(int32_t element);
std::string GraphTag(int32_t graph);
std::string GraphTargetTag(int32_t graph, int32_t target);
struct ItemTag {
  char Kind = 0;         // 'E', 'G' or 0 (names nothing)
  int32_t Number = -1;   // the element index or graph slot
  int32_t Target = -1;   // a graph target's id, else -1
};
ItemTag ParseTag(std::string_view tag);
// Does a row with this tag stand for the graph (not -1) or the element
// (not -1)? A graph target's row stands for its graph too.
bool TagMatchesItem(std::string_view tag, int32_t graph, int32_t element);

// A dotted IPv4 address as the socket library's classic parser reads it:
// one to four parts separated by dots, each decimal, octal (leading 0) or
// hexadecimal (leading 0x), the last part filling the remaining low bytes;
// nothing else in the text (no blanks, no trailing text). The value in host
// byte order. "255.255.255.255" (and every other form of that value) counts
// as a failure, as it does for that parser.
bool ParseDottedAddress(std::string_view text, uint32_t &value);

// The number of one bits in bits 0-7 of each of the first four
// dot-separated decimal numbers of a mask (missing numbers count 0).
int PrefixLength(std::string_view mask);
// The suffix of a network's text: "(mask)" in dot notation, "/n" in slash
// notation (or when `forceSlash`).
std::string FormatNetworkSuffix(std::string_view mask, bool slashNotation, bool forceSlash = false);
// Is `address` in the network a row text names (in the given notation)?
// network <= address <= network + NOT mask, in 32 bits.
bool NetworkTextContains(std::string_view text, std::string_view address, bool slashNotation);
// The network and mask a row text names (in the given notation); false
// when it names none. NetworkTextContains is this with the address test.
bool ParseNetworkText(std::string_view text, bool slashNotation, uint32_t &network, uint32_t &mask);
// Both texts given and address AND NOT mask is 0 (a text that does not
// parse counts as 255.255.255.255).
bool IsNetworkAddress(std::string_view address, std::string_view mask);

}  // namespace console::items
