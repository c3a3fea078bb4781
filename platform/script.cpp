#include "platform/script.h"

namespace platform::script {

// The Duktape engine (script_duktape.cpp).
std::unique_ptr<Engine> makeDuktapeEngine();

namespace {

constexpr int kJScriptClass = 1;

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

com::HResult findEngineClass(std::string_view progId, EngineClass &engineClass) {
  engineClass = EngineClass{};
  if (equalsNoCase(progId, "JScript")) {
    engineClass.id = kJScriptClass;
    return com::kSOk;
  }
  return com::kCoEClassString;
}

com::HResult createEngine(EngineClass engineClass, std::unique_ptr<Engine> &engine) {
  engine.reset();
  if (engineClass.id != kJScriptClass) return com::kEInvalidArg;
  engine = makeDuktapeEngine();
  return engine ? com::kSOk : com::kEOutOfMemory;
}

std::vector<std::string> installedEngines() { return {"JScript"}; }

}  // namespace platform::script
