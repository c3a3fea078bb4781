#include "console/grids/script_selection.h"

#include <charconv>

namespace console {

namespace {

constexpr std::string_view kTags[9] = {"{File}", "{Lang}", "{out}", "{in:0}", "{in:1}",
                                       "{in:2}", "{in:3}", "{in:4}", "{in:5}"};

}  // namespace

std::string BuildScriptDescriptor(const ScriptDescriptorValues &v) {
  std::string text = "{File}" + v.File + " {Lang}" + v.Language + " {out}" + std::to_string(v.Out);
  for (size_t i = 0; i < 6; ++i) text += " {in:" + std::to_string(i) + "}" + v.In[i];
  return text;
}

std::string ScriptDescriptorOf(const ScriptSelection &s) {
  ScriptDescriptorValues v;
  v.File = FieldText(s.ScriptFile);
  v.Language = FieldText(s.ScriptLanguage);
  v.Out = s.ReturnedArgument;
  for (size_t i = 0; i < 6; ++i) v.In[i] = FieldText(s.InArguments[i]);
  return BuildScriptDescriptor(v);
}

bool ParseScriptDescriptor(std::string_view text, ScriptDescriptorValues &values) {
  size_t at[9];
  size_t from = 0;
  for (size_t t = 0; t < 9; ++t) {
    at[t] = text.find(kTags[t], from);
    if (at[t] == std::string_view::npos) return false;
    from = at[t] + kTags[t].size();
  }
  std::string_view parts[9];
  for (size_t t = 0; t < 9; ++t) {
    const size_t begin = at[t] + kTags[t].size();
    size_t end = t + 1 < 9 ? at[t + 1] : text.size();
    if (t + 1 < 9 && end > begin && text[end - 1] == ' ') --end;
    parts[t] = text.substr(begin, end - begin);
  }
  int32_t out = 0;
  const auto [ptr, ec] = std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(), out);
  if (ec != std::errc() || ptr != parts[2].data() + parts[2].size()) return false;
  values.File = std::string(parts[0]);
  values.Language = std::string(parts[1]);
  values.Out = out;
  for (size_t i = 0; i < 6; ++i) values.In[i] = std::string(parts[3 + i]);
  return true;
}

}  // namespace console
