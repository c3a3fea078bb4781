#include "core/script_host.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "core/app_state.h"
#include "core/targets.h"
#include "platform/held_folder.h"
#include "platform/layout.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/text.h"

namespace com = platform::com;
namespace script = platform::script;
using com::Variant;
using com::VarType;

namespace {

// The script's time-out counts the time the process ran: a process stopped
// meanwhile (SIGSTOP) does not spend it.
uint64_t monotonicMs() { return static_cast<uint64_t>(platform::sync::runningMs()); }

// Copies `s` into a kScriptTextSize buffer, cut at 1023 characters.
void setText(char *text, const std::string &s) {
  if (!text) return;
  const std::string_view kept = platform::text::cutUtf8(s, static_cast<size_t>(kScriptTextSize - 1));
  std::memcpy(text, kept.data(), kept.size());
  text[kept.size()] = '\0';
}

std::string cut(std::string s) {
  s.resize(platform::text::cutUtf8(s, static_cast<size_t>(kScriptTextSize - 1)).size());
  return s;
}

std::string hex8(com::HResult hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(hr));
  return buffer;
}

// The text of a failed priming step.
std::string stepFailure(com::HResult hr, const CActiveScriptSite *site, const char *step) {
  std::string text = hex8(hr);
  if (auto message = com::hresultText(hr)) text += " ( " + *message + ")";
  if (site) text += " (" + site->m_ErrorText + ")";
  text += " during '";
  text += step;
  text += "'";
  return cut(std::move(text));
}

// The standard text-to-double conversion: the longest valid prefix, 0 when
// there is none. Independent of the process's locale.
double textToDouble(const std::string &field) {
  const char *begin = field.c_str();
  const char *end = begin + field.size();
  bool negative = false;
  if (begin < end && (*begin == '+' || *begin == '-')) {
    negative = *begin == '-';
    ++begin;
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow; strtod gives HUGE_VAL or 0.
    value = std::strtod(std::string(begin, ptr).c_str(), nullptr);
  } else if (ec != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

// The standard text-to-integer conversion: optional sign and the digits up
// to the first other character; saturates at the 64-bit range.
int64_t textToInt64(const std::string &field) {
  size_t i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX);
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(field[i] - '0');
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
      }
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (negative) return magnitude == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

void setNoValue(AllSampleValueStruct &slot) {
  slot.Int64Value = 0;
  slot.DoubleValue = 0;
  slot.Kind = 0x02;
}

// Fills `slot` from `value` by conversion; kind 0x02 when neither works.
void convertInto(const Variant &value, AllSampleValueStruct &slot) {
  slot.Kind = 0;
  if (auto i = value.toInt64()) {
    slot.Int64Value = *i;
    slot.Kind |= 0x80;
  }
  if (auto d = value.toDouble()) {
    slot.DoubleValue = *d;
    slot.Kind |= 0x40;
  }
  if (slot.Kind == 0) setNoValue(slot);
}

std::string blankLineBreaks(std::string s) {
  for (char &c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

}  // namespace

// --- The site ---------------------------------------------------------------

void CActiveScriptSite::onEnterScript() {
  m_EnterTick = monotonicMs();
  m_TimedOut = 0;
}

void CActiveScriptSite::onScriptError(const script::ScriptError &error) {
  char buffer[kScriptTextSize];
  std::snprintf(buffer, sizeof buffer, "%s [Line: %d] %s %s", error.source.c_str(), error.line,
                error.description.c_str(), error.sourceLine.c_str());
  m_ErrorText = buffer;
}

bool CActiveScriptSite::queryContinue() {
  // The thread's stop (its aquirer stops) or change (a person changed its
  // targets) ends the script as RequestStop does; the run's wait budget (its
  // time-out, see ScriptRun) as the time-out does.
  const std::shared_ptr<platform::sync::StopToken> &threadStop = platform::sync::threadStop();
  const bool stop = m_StopRequested.load() == 1 || (threadStop && threadStop->interrupted());
  if (!stop && !platform::sync::WaitBudget::spent() && (m_TimeOut == 0 || m_EnterTick + m_TimeOut >= monotonicMs()))
    return true;
  if (!stop) m_TimedOut = 1;
  return false;
}

namespace ktcore {

std::string ScriptsTargetsFolder() {
  ProcessState &s = state();
  if (s.homePath.empty()) InitHomePath();
  std::string home = s.homePath;
  if (!home.empty() && home.back() != '/') home.push_back('/');
  return home + "ScriptsTargets/";
}

std::string TargetScriptPath(const std::string &file) {
  std::string path = platform::paths::fromStored(file);
  if (path.empty()) return path;
  if (path.front() != '/') path = ScriptsTargetsFolder() + path;
  // A shipped script the operator has not replaced in the home folder, or
  // one stored under an earlier home folder.
  if (state().homePath.empty()) InitHomePath();
  return platform::paths::shippedFallback(path, state().homePath);
}

std::optional<std::string> ReadScriptText(const std::string &file, std::string *why) {
  const std::string path = TargetScriptPath(file);
  if (path.empty()) return std::nullopt;
  // Read through the folder walk: a script another user could have written
  // or put in the folder is not run (platform/held_folder.h).
  std::string bytes, refusal;
  if (!platform::held::readFile(path, bytes, refusal)) {
    if (why != nullptr) *why = refusal;
    return std::nullopt;
  }
  return platform::text::scriptText(bytes);
}

bool IsNumericField(const std::string &text) {
  static const char kNumberChars[] = "0123456789.-+e";
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::strchr(kNumberChars, text[i]) != nullptr && text[i] != '\0') continue;
    for (size_t k = i; k < text.size(); ++k)
      if (text[k] != ' ') return false;
    return true;
  }
  return true;
}

void ParseScriptFields(const std::string &result, AllSampleValueStruct *values) {
  size_t start = 0;
  for (int slot = 0; slot < kScriptValueSlots && start < result.size(); ++slot) {
    size_t tab = result.find('\t', start);
    const std::string field = result.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    AllSampleValueStruct &v = values[slot];
    if (IsNumericField(field)) {
      v.DoubleValue = textToDouble(field);
      v.Int64Value = textToInt64(field);
      v.Kind = 0xC0;
    } else {
      setNoValue(v);
    }
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
}

int ScriptPrime(const char *file, const char *language, const std::array<std::string, 6> &arguments,
                uint32_t timeoutMs, char *text, ScriptHostStruct &context) {
  const char *step = "";
  com::HResult hr = com::kSOk;
  auto fail = [&](com::HResult result) {
    setText(text, stepFailure(result, context.site.get(), step));
    return 1;
  };

  // The six texts, as the function receives them.
  context.arguments.clear();
  for (const std::string &argument : arguments) context.arguments.push_back(Variant::fromString(argument));

  step = "Setting script language";
  script::EngineClass engineClass;
  std::string languageName(language ? language : "");
  if (languageName.size() > 256) languageName.resize(256);
  if (com::failed(hr = script::findEngineClass(languageName, engineClass))) return fail(hr);

  context.site = std::make_unique<CActiveScriptSite>(timeoutMs);

  step = "Setting CoCreateInstance";
  if (com::failed(hr = script::createEngine(engineClass, context.engine))) return fail(hr);
  step = "Setting IActiveScript interface query";  // the parser is the engine here
  step = "Setting script site";
  if (com::failed(hr = context.engine->setSite(context.site.get()))) return fail(hr);
  step = "Setting IActiveScriptSiteInterruptPoll interface query";  // the site is its own poll
  step = "Setting InitNew";
  {
    std::lock_guard<std::mutex> guard(state().scriptHostLock);
    hr = context.engine->initNew();
  }
  if (com::failed(hr)) return fail(hr);
  step = "Setting script state set to started";
  if (com::failed(hr = context.engine->setState(script::ScriptState::Started))) return fail(hr);

  std::string refusal;
  std::optional<std::string> source = ReadScriptText(file ? file : "", &refusal);
  if (!source) {
    // A file that is there but refused says why (the target's status).
    const bool missing = refusal.empty() || refusal.find("(errno 2)") != std::string::npos;
    setText(text, missing ? std::string("Script Prime Error: Unable to locate file ") + (file ? file : "")
                          : "Script Prime Error: the script is not run: " + refusal);
    return 1;
  }
  step = "Setting ParseScriptTest";
  hr = context.engine->parseScriptText(*source);
  source.reset();
  if (com::failed(hr)) return fail(hr);

  step = "Setting Script state to connected";
  if (com::failed(hr = context.engine->setState(script::ScriptState::Connected))) return fail(hr);
  step = "Get Script Dispatch";
  if (com::failed(hr = context.engine->getScriptDispatch(context.dispatch))) return fail(hr);
  step = "Obtaining dispatch interface for TargetFunction";
  if (com::failed(hr = context.dispatch->getIdOfName("TargetFunction", context.functionId))) return fail(hr);
  return 0;
}

int ScriptRun(ScriptHostStruct &context, AllSampleValueStruct *values, char *text) {
  if (!context.dispatch) {
    setText(text, "ScriptingV3 rejecting request, Disp Interface NULL!");
    return 1;
  }
  std::vector<Variant> arguments = context.arguments;
  Variant result;
  CActiveScriptSite *site = context.site.get();
  com::HResult hr;
  bool overran = false;
  {
    // The time-out bounds the host objects' calls as well (a sleep, a
    // request, a wait for a program): each ends once it is spent, and the
    // engine's next poll ends the script. The engine alone would wait out
    // such a call, however long.
    platform::sync::WaitBudget budget(site != nullptr ? static_cast<int>(std::min<uint32_t>(site->m_TimeOut, INT32_MAX))
                                                      : 0);
    hr = context.dispatch->invoke(context.functionId, com::InvokeKind::Method, arguments, &result);
    // A run whose host call ended at the time-out and that returned before
    // the engine polled again overran it all the same.
    overran = site != nullptr && site->m_TimeOut != 0 && platform::sync::WaitBudget::spent();
  }
  if (overran && !com::failed(hr)) {
    setText(text, "Script has Timed Out");
    return 1;
  }
  if (com::failed(hr)) {
    if (site && (site->m_TimedOut || overran)) {
      setText(text, "Script has Timed Out");
    } else {
      char code[32];
      std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(hr));
      std::string hresult = code;
      if (auto message = com::hresultText(hr)) hresult += " ( " + *message + ")";
      setText(text, "Error: " + hresult + " (" + (site ? site->m_ErrorText : std::string()) + ")");
    }
    if (site) site->m_ErrorText.clear();
    return 1;
  }

  switch (result.type()) {
    case VarType::I1: case VarType::I2: case VarType::I4: case VarType::Int:
    case VarType::UI1: case VarType::UI2: case VarType::UI4: case VarType::UInt:
    case VarType::I8:
    case VarType::R4: case VarType::R8:
      // Integers keep their value and get the double by conversion; reals
      // keep theirs and get the integer by conversion (round half to even).
      convertInto(result, values[0]);
      setText(text, result.toText().value_or(""));
      return 0;
    case VarType::BStr:
      if (result.nullString()) {
        setText(text, "Script did not return any values!");
        return 1;
      }
      if (result.stringValue().empty()) {
        setText(text, "Error: Empty response.");
        return 1;
      }
      ParseScriptFields(result.stringValue(), values);
      setText(text, blankLineBreaks(result.stringValue()));
      return 0;
    case VarType::Array: {
      const com::SafeArray *array = result.arrayValue();
      std::string out;
      for (int32_t i = array->lowerBound; i <= array->upperBound(); ++i) {
        if (i < 0 || i > 9) continue;
        const Variant &element = array->elements[static_cast<size_t>(i - array->lowerBound)];
        out += element.toText().value_or("");
        out += '\t';
        convertInto(element, values[i]);
      }
      setText(text, out);
      return 0;
    }
    default:
      setText(text, "Return value of wrong type!");
      return 1;
  }
}

int ScriptRelease(ScriptHostStruct &context) {
  context.arguments.clear();
  context.dispatch.reset();
  if (context.engine) {
    context.engine->setState(script::ScriptState::Disconnected);
    context.engine->close();
    context.engine.reset();
  }
  context.site.reset();
  context.functionId = -1;
  return 0;
}

}  // namespace ktcore

// --- Exported tests -----------------------------------------------------------

int CTargets::TestScriptPass(char *file, char *language, char *text, char *host, AllSampleValueStruct &value) {
  std::array<std::string, 6> arguments{host ? host : "", "2000", "", "", "", ""};
  ScriptHostStruct context;
  AllSampleValueStruct values[kScriptValueSlots]{};
  int result = ktcore::ScriptPrime(file, language, arguments, 2000, text, context);
  if (result == 0) {
    result = ktcore::ScriptRun(context, values, text);
    if (result == 0) value = values[0];
  }
  ktcore::ScriptRelease(context);
  return result;
}

int CTargets::TestScriptBasic(char *file, char *language, char *text) {
  std::array<std::string, 6> arguments{};
  ScriptHostStruct context;
  const int result = ktcore::ScriptPrime(file, language, arguments, 2000, text, context);
  ktcore::ScriptRelease(context);
  return result;
}
