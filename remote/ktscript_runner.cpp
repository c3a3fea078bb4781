#include "remote/ktscript_runner.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>

#include "platform/com.h"
#include "platform/script.h"
#include "platform/text.h"

namespace remote {

namespace {

namespace com = platform::com;
namespace script = platform::script;
using com::HResult;
using com::InvokeKind;
using com::Variant;
using com::VarType;

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The state of one run, shared by the site and the script's objects.
struct RunState {
  std::FILE *out = nullptr;
  bool quit = false;
  int quitCode = 0;
  std::optional<script::ScriptError> error;

  void write(const std::string &text) {
    if (quit) return;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
  }
};

std::string valueText(const Variant &value) {
  switch (value.type()) {
    case VarType::Empty:
      return "";
    case VarType::Null:
      return "null";
    case VarType::Array: {
      std::string text;
      if (const auto *array = value.arrayValue())
        for (size_t i = 0; i < array->elements.size(); ++i) {
          if (i > 0) text += ',';
          const Variant &e = array->elements[i];
          // An array's empty and null elements read as nothing, as in JScript.
          if (e.type() != VarType::Empty && e.type() != VarType::Null) text += valueText(e);
        }
      return text;
    }
    default:
      if (auto text = value.toText()) return *text;
      return "[object Object]";
  }
}

// A base for the objects below: members by name, all of them methods.
class MethodObject : public com::Dispatch {
 public:
  explicit MethodObject(std::vector<std::string> names) : names_(std::move(names)) {}
  HResult getIdOfName(std::string_view name, com::DispId &id) override {
    for (size_t i = 0; i < names_.size(); ++i)
      if (sameName(names_[i], name)) {
        id = static_cast<com::DispId>(i + 1);
        return com::kSOk;
      }
    return com::kDispEUnknownName;
  }

 protected:
  std::vector<std::string> names_;
};

// WScript.StdOut.
class StdOutObject : public MethodObject {
 public:
  explicit StdOutObject(std::shared_ptr<RunState> state)
      : MethodObject({"Write", "WriteLine"}), state_(std::move(state)) {}
  HResult invoke(com::DispId id, InvokeKind kind, std::span<Variant> args, Variant *) override {
    if (id < 1 || id > 2) return com::kDispEUnknownName;
    if (kind != InvokeKind::Method) return com::kDispEMemberNotFound;
    if (state_->quit) return com::kEAbort;
    if (id == 1) {
      if (args.size() != 1) return com::kDispEBadParamCount;
      state_->write(valueText(args[0]));
    } else {
      if (args.size() > 1) return com::kDispEBadParamCount;
      state_->write((args.empty() ? std::string() : valueText(args[0])) + "\n");
    }
    return com::kSOk;
  }

 private:
  std::shared_ptr<RunState> state_;
};

// The script's `WScript`.
class WScriptObject : public MethodObject {
 public:
  explicit WScriptObject(std::shared_ptr<RunState> state)
      : MethodObject({"Echo", "Quit", "StdOut"}), state_(state), stdOut_(std::make_shared<StdOutObject>(state)) {}

  HResult invoke(com::DispId id, InvokeKind kind, std::span<Variant> args, Variant *result) override {
    if (id == 3) {
      if (kind != InvokeKind::PropertyGet) return com::kDispEMemberNotFound;
      if (result) *result = Variant::fromDispatch(stdOut_);
      return com::kSOk;
    }
    if (id < 1 || id > 2) return com::kDispEUnknownName;
    if (kind != InvokeKind::Method) return com::kDispEMemberNotFound;
    if (state_->quit) return com::kEAbort;
    if (id == 1) {
      std::string line;
      for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += ' ';
        line += valueText(args[i]);
      }
      state_->write(line + "\n");
      return com::kSOk;
    }
    if (args.size() > 1) return com::kDispEBadParamCount;
    int64_t code = 0;
    if (!args.empty() && !args[0].isEmpty()) {
      auto number = args[0].toInt64();
      if (!number) return com::kDispETypeMismatch;
      code = *number;
    }
    state_->quit = true;
    state_->quitCode = static_cast<int>(code);
    // The error ends the script's code here; the site keeps it from being
    // reported and stops a script that catches it.
    return com::kEAbort;
  }

 private:
  std::shared_ptr<RunState> state_;
  std::shared_ptr<StdOutObject> stdOut_;
};

class RunSite : public script::Site {
 public:
  explicit RunSite(std::shared_ptr<RunState> state) : state_(std::move(state)) {}
  void onEnterScript() override {}
  void onLeaveScript() override {}
  void onScriptError(const script::ScriptError &error) override {
    if (!state_->quit && !state_->error) state_->error = error;
  }
  bool queryContinue() override { return !state_->quit; }

 private:
  std::shared_ptr<RunState> state_;
};

void reportError(std::FILE *err, const std::string &name, const script::ScriptError &e) {
  if (e.line > 0)
    std::fprintf(err, "%s(%d) %s: %s\n", name.c_str(), e.line, e.source.c_str(), e.description.c_str());
  else
    std::fprintf(err, "%s %s: %s\n", name.c_str(), e.source.c_str(), e.description.c_str());
  std::fflush(err);
}

}  // namespace

int RunScriptText(const std::string &name, std::string_view text, std::FILE *out, std::FILE *err) {
  auto state = std::make_shared<RunState>();
  state->out = out;
  RunSite site(state);
  script::EngineClass engineClass;
  std::unique_ptr<script::Engine> engine;
  if (com::failed(script::findEngineClass("JScript", engineClass)) ||
      com::failed(script::createEngine(engineClass, engine)) || com::failed(engine->setSite(&site)) ||
      com::failed(engine->initNew()) || com::failed(engine->setState(script::ScriptState::Started))) {
    std::fprintf(err, "%s: the JScript engine could not be started\n", name.c_str());
    return 1;
  }
  // `WScript` is declared by a text of its own, so that the script's lines
  // keep their numbers, and then set from here.
  std::shared_ptr<com::Dispatch> global;
  com::DispId id = 0;
  Variant host = Variant::fromDispatch(std::make_shared<WScriptObject>(state));
  if (com::failed(engine->parseScriptText("var WScript;")) || com::failed(engine->getScriptDispatch(global)) ||
      com::failed(global->getIdOfName("WScript", id)) ||
      com::failed(global->invoke(id, InvokeKind::PropertyPut, std::span<Variant>(&host, 1), nullptr))) {
    std::fprintf(err, "%s: the JScript engine could not be started\n", name.c_str());
    engine->close();
    return 1;
  }
  global.reset();

  const HResult hr = engine->parseScriptText(text);
  engine->close();
  if (state->quit) return state->quitCode;
  if (com::succeeded(hr)) return 0;
  if (state->error) {
    reportError(err, name, *state->error);
  } else {
    std::fprintf(err, "%s: the script was stopped\n", name.c_str());
    std::fflush(err);
  }
  return 1;
}

int RunScriptFile(const std::string &path, std::FILE *out, std::FILE *err) {
  std::error_code ec;
  // A folder opens like a file here and would read as an empty script.
  const bool folder = std::filesystem::is_directory(path, ec);
  std::ifstream in;
  if (!folder) in.open(path, std::ios::binary);
  std::string bytes;
  if (in.is_open()) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    std::fprintf(err, "%s: cannot read the script file\n", path.c_str());
    std::fflush(err);
    return 1;
  }
  std::string text = platform::text::scriptText(bytes);
  return RunScriptText(path, text, out, err);
}

}  // namespace remote
