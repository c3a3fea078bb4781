// The script a script wizard hands back: the record the script arguments
// page sends with MsgScriptTargetChosen (5689, console/grids/grid_messages.h)
// to the type change sheet or to the browse editor (which hands it on to its
// grid), and the descriptor text the editor's cell shows
// ("{File}%s {Lang}%s {out}%i {in:0}%s ... {in:5}%s"). Qt-free.
//
// The record's texts are zero-terminated within fixed fields. Every copy
// into a field is bounded (cut at a UTF-8 character boundary, the rest of
// the field zeroed); every read stops at the field's end even when a field
// holds no terminator.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace console {

struct ScriptSelection {
  char ScriptFile[260] = {};
  char ScriptLanguage[20] = {};
  int32_t ReturnedArgument = 0;
  char InArguments[6][255] = {};
  int32_t Aquirer = -1;  // the existing aquirer to join; -1 a new aquirer
  char Host[255] = {};
  char RemoteHost[255] = {};
};

// The longest text that fits `n` bytes, cut before a UTF-8 character that
// would not fit whole.
inline size_t BoundedLength(std::string_view text, size_t max) { return platform::text::cutUtf8(text, max).size(); }

template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  const size_t n = BoundedLength(text, N - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// The descriptor's values.
struct ScriptDescriptorValues {
  std::string File;
  std::string Language;
  int32_t Out = 0;
  std::string In[6];
};

// "{File}%s {Lang}%s {out}%i {in:0}%s {in:1}%s ... {in:5}%s". Values are
// written as they are (not escaped); the text is as long as they need.
std::string BuildScriptDescriptor(const ScriptDescriptorValues &values);
std::string ScriptDescriptorOf(const ScriptSelection &selection);

// Reads a descriptor back: each tag is looked for after the one before it
// (in the order above), a value runs to the next tag, less one blank before
// it. Also reads the form without blanks between the tags. False when a tag
// is missing or "{out}" holds no number; `values` is then unchanged. A value
// that itself contains the next tag's text ends there.
bool ParseScriptDescriptor(std::string_view text, ScriptDescriptorValues &values);

}  // namespace console
