#include "platform/script.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace com = platform::com;
namespace script = platform::script;
using com::Variant;
using com::VarType;

namespace {

// A site that records what the engine tells it and stops the script when
// asked to from another thread (or, as a safety net, after 20 s).
class RecordingSite : public script::Site {
 public:
  int enters = 0;
  int leaves = 0;
  int polls = 0;
  std::vector<script::ScriptError> errors;
  std::atomic<bool> stop{false};
  std::chrono::steady_clock::time_point entered;

  void onEnterScript() override {
    ++enters;
    entered = std::chrono::steady_clock::now();
  }
  void onLeaveScript() override { ++leaves; }
  void onScriptError(const script::ScriptError &error) override { errors.push_back(error); }
  bool queryContinue() override {
    ++polls;
    return !stop && std::chrono::steady_clock::now() - entered < std::chrono::seconds(20);
  }
};

class ScriptEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script::EngineClass cls;
    ASSERT_EQ(script::findEngineClass("JScript", cls), com::kSOk);
    ASSERT_EQ(script::createEngine(cls, engine), com::kSOk);
    ASSERT_EQ(engine->setSite(&site), com::kSOk);
    ASSERT_EQ(engine->initNew(), com::kSOk);
    ASSERT_EQ(engine->setState(script::ScriptState::Started), com::kSOk);
  }
  void TearDown() override { engine->close(); }

  com::HResult load(const std::string &text) {
    com::HResult hr = engine->parseScriptText(text);
    if (com::failed(hr)) return hr;
    EXPECT_EQ(engine->setState(script::ScriptState::Connected), com::kSOk);
    return engine->getScriptDispatch(global);
  }

  com::HResult call(const std::string &name, std::vector<Variant> args, Variant &result) {
    com::DispId id = 0;
    com::HResult hr = global->getIdOfName(name, id);
    if (com::failed(hr)) return hr;
    return global->invoke(id, com::InvokeKind::Method, args, &result);
  }

  RecordingSite site;
  std::unique_ptr<script::Engine> engine;
  std::shared_ptr<com::Dispatch> global;
};

TEST(ScriptEngines, OnlyJScriptIsInstalled) {
  script::EngineClass cls;
  EXPECT_EQ(script::findEngineClass("jscript", cls), com::kSOk);
  EXPECT_EQ(script::findEngineClass("VBScript", cls), com::kCoEClassString);
  EXPECT_EQ(script::findEngineClass("", cls), com::kCoEClassString);
  EXPECT_EQ(script::installedEngines(), std::vector<std::string>{"JScript"});
  std::unique_ptr<script::Engine> engine;
  EXPECT_EQ(script::createEngine(script::EngineClass{}, engine), com::kEInvalidArg);
}

TEST_F(ScriptEngineTest, CallsAGlobalFunctionWithTextArguments) {
  ASSERT_EQ(load("var calls = 0;\nfunction TargetFunction(a, b) { calls++; return a + '|' + b + '|' + calls; }"),
            com::kSOk);
  Variant result;
  ASSERT_EQ(call("TargetFunction", {Variant::fromString("x"), Variant::fromString("y")}, result), com::kSOk);
  EXPECT_EQ(result.type(), VarType::BStr);
  EXPECT_EQ(result.stringValue(), "x|y|1");
  // Global variables live on between calls: one heap per engine.
  ASSERT_EQ(call("TargetFunction", {Variant::fromString("x"), Variant::fromString("y")}, result), com::kSOk);
  EXPECT_EQ(result.stringValue(), "x|y|2");
  EXPECT_EQ(site.enters, 3);  // global code and two calls
  EXPECT_EQ(site.leaves, 3);

  com::DispId id = 0;
  EXPECT_EQ(global->getIdOfName("NoSuchFunction", id), com::kDispEUnknownName);
}

TEST_F(ScriptEngineTest, ResultsCrossAsAutomationValues) {
  ASSERT_EQ(load("function f(k) {\n"
                 "  switch (k) {\n"
                 "  case 'int': return 42;\n"
                 "  case 'negint': return -7;\n"
                 "  case 'big': return 3000000000;\n"
                 "  case 'real': return 12.5;\n"
                 "  case 'text': return 'up';\n"
                 "  case 'bool': return true;\n"
                 "  case 'none': return;\n"
                 "  case 'null': return null;\n"
                 "  case 'date': return new Date(2023, 2, 15, 18, 0, 0);\n"
                 "  case 'object': return {a: 1};\n"
                 "  case 'array': return [1, 'two', 2.5, [3]];\n"
                 "  case 'cycle': var a = [1]; a.push(a); return a;\n"
                 "  }\n"
                 "}"),
            com::kSOk);
  struct Case {
    const char *key;
    VarType type;
  } cases[] = {{"int", VarType::I4},   {"negint", VarType::I4}, {"big", VarType::R8},  {"real", VarType::R8},
               {"text", VarType::BStr}, {"bool", VarType::Bool}, {"none", VarType::Empty}, {"null", VarType::Null},
               {"date", VarType::Date}, {"object", VarType::Dispatch}, {"array", VarType::Array},
               {"cycle", VarType::Array}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    Variant result;
    ASSERT_EQ(call("f", {Variant::fromString(c.key)}, result), com::kSOk);
    EXPECT_EQ(result.type(), c.type);
  }
  Variant result;
  ASSERT_EQ(call("f", {Variant::fromString("date")}, result), com::kSOk);
  EXPECT_EQ(result.toText(), "03/15/2023 6:00:00 PM");  // local time, as it was built

  ASSERT_EQ(call("f", {Variant::fromString("array")}, result), com::kSOk);
  const auto *array = result.arrayValue();
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->lowerBound, 0);
  ASSERT_EQ(array->elements.size(), 4u);
  EXPECT_EQ(array->elements[0].intValue(), 1);
  EXPECT_EQ(array->elements[1].stringValue(), "two");
  EXPECT_EQ(array->elements[2].doubleValue(), 2.5);
  EXPECT_EQ(array->elements[3].type(), VarType::Array);

  // A cyclic array ends in an object without members instead of recursing.
  ASSERT_EQ(call("f", {Variant::fromString("cycle")}, result), com::kSOk);
  const Variant *inner = &result;
  int depth = 0;
  while (inner->type() == VarType::Array && depth < 100) {
    inner = &inner->arrayValue()->elements[1];
    ++depth;
  }
  EXPECT_EQ(inner->type(), VarType::Dispatch);
  EXPECT_LT(depth, 100);
}

TEST_F(ScriptEngineTest, HostValuesReachTheScript) {
  ASSERT_EQ(load("function describe(v) { return typeof v + ':' + (v instanceof Array ? v.join('+') : String(v)); }"),
            com::kSOk);
  struct Case {
    Variant value;
    const char *expected;
  } cases[] = {
      {Variant::fromInt(VarType::I4, 5), "number:5"},
      {Variant::fromDouble(0.5), "number:0.5"},
      {Variant::fromBool(true), "boolean:true"},
      {Variant(), "undefined:undefined"},
      {Variant::null(), "object:null"},
      {Variant::fromString("a\tb"), "string:a\tb"},
      {Variant::fromArray({Variant::fromInt(VarType::I4, 1), Variant::fromString("x")}), "object:1+x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expected);
    Variant result;
    ASSERT_EQ(call("describe", {c.value}, result), com::kSOk);
    EXPECT_EQ(result.stringValue(), c.expected);
  }
}

TEST_F(ScriptEngineTest, ASyntaxErrorTellsLineSourceTextAndDescription) {
  EXPECT_EQ(engine->parseScriptText("var a = 1;\nvar b = 2;\nvar c = (a + ;\nvar d = 4;\n"),
            com::kScriptEReported);
  ASSERT_EQ(site.errors.size(), 1u);
  const auto &e = site.errors[0];
  EXPECT_EQ(e.source, "JScript compilation error");
  EXPECT_EQ(e.line, 3);
  EXPECT_EQ(e.sourceLine, "var c = (a + ;");
  EXPECT_NE(e.description.find("SyntaxError"), std::string::npos) << e.description;
}

TEST_F(ScriptEngineTest, AnErrorRaisedByTheHostTellsTheScriptsLine) {
  EXPECT_EQ(engine->parseScriptText("var a = 1;\n\nnew ActiveXObject('KtTest.Missing');\n"), com::kScriptEReported);
  ASSERT_EQ(site.errors.size(), 1u);
  EXPECT_EQ(site.errors[0].line, 3);
  EXPECT_EQ(site.errors[0].sourceLine, "new ActiveXObject('KtTest.Missing');");
  EXPECT_EQ(site.errors[0].description, "Error: Automation server can't create object");
}

TEST_F(ScriptEngineTest, ARuntimeErrorInACallTellsItsLine) {
  ASSERT_EQ(load("function TargetFunction() {\n  var x = 1;\n  return missingThing + x;\n}"), com::kSOk);
  Variant result;
  EXPECT_EQ(call("TargetFunction", {}, result), com::kScriptEReported);
  ASSERT_EQ(site.errors.size(), 1u);
  EXPECT_EQ(site.errors[0].source, "JScript runtime error");
  EXPECT_EQ(site.errors[0].line, 3);
  EXPECT_EQ(site.errors[0].sourceLine, "  return missingThing + x;");
  EXPECT_NE(site.errors[0].description.find("ReferenceError"), std::string::npos) << site.errors[0].description;

  // A thrown value that is no error object still reaches the site.
  site.errors.clear();
  ASSERT_EQ(engine->parseScriptText("function g() { throw 'plain text'; }"), com::kSOk);
  ASSERT_EQ(engine->getScriptDispatch(global), com::kSOk);
  EXPECT_EQ(call("g", {}, result), com::kScriptEReported);
  ASSERT_EQ(site.errors.size(), 1u);
  EXPECT_EQ(site.errors[0].description, "plain text");
}

TEST_F(ScriptEngineTest, ALoopingCallStopsWhenTheSiteSaysSoFromAnotherThread) {
  ASSERT_EQ(load("function spin() {\n"
                 "  for (;;) { try { for (;;) {} } catch (e) { /* the stop passes catch blocks */ } }\n"
                 "}"),
            com::kSOk);
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    site.stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  Variant result;
  const com::HResult hr = call("spin", {}, result);
  stopper.join();
  EXPECT_EQ(hr, com::kEAbort);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_GT(site.polls, 0);
  EXPECT_TRUE(site.errors.empty());  // a stop is no script error

  // The engine stays usable once the site lets scripts run again.
  site.stop = false;
  ASSERT_EQ(engine->parseScriptText("function ok() { return 1; }"), com::kSOk);
  ASSERT_EQ(engine->getScriptDispatch(global), com::kSOk);
  EXPECT_EQ(call("ok", {}, result), com::kSOk);
}

TEST_F(ScriptEngineTest, ClosedEnginesRefuseCalls) {
  ASSERT_EQ(load("function f() { return 1; }"), com::kSOk);
  com::DispId id = 0;
  ASSERT_EQ(global->getIdOfName("f", id), com::kSOk);
  engine->close();
  Variant result;
  EXPECT_EQ(global->invoke(id, com::InvokeKind::Method, {}, &result), com::kEUnexpected);
}

// A test class: a calculator with a method, a read-write property and a
// method that hands out a new object.
class Calculator : public com::Dispatch {
 public:
  std::string name = "calc";
  com::HResult getIdOfName(std::string_view member, com::DispId &id) override {
    static const char *names[] = {"Add", "Name", "Child", "Fail"};
    for (int i = 0; i < 4; ++i)
      if (strcasecmp(std::string(member).c_str(), names[i]) == 0) {
        id = i + 1;
        return com::kSOk;
      }
    return com::kDispEUnknownName;
  }
  com::HResult invoke(com::DispId id, com::InvokeKind kind, std::span<Variant> args, Variant *result) override {
    switch (id) {
      case 1: {  // Add(a, b)
        if (kind != com::InvokeKind::Method) return com::kDispEMemberNotFound;
        if (args.size() != 2) return com::kDispEBadParamCount;
        auto a = args[0].toDouble(), b = args[1].toDouble();
        if (!a || !b) return com::kDispETypeMismatch;
        if (result) *result = Variant::fromDouble(*a + *b);
        return com::kSOk;
      }
      case 2:  // Name
        if (kind == com::InvokeKind::PropertyGet) {
          if (result) *result = Variant::fromString(name);
          return com::kSOk;
        }
        if (kind == com::InvokeKind::PropertyPut && args.size() == 1) {
          name = args[0].toText().value_or("?");
          return com::kSOk;
        }
        return com::kDispEMemberNotFound;
      case 3:  // Child()
        if (kind != com::InvokeKind::Method) return com::kDispEMemberNotFound;
        if (result) *result = Variant::fromDispatch(std::make_shared<Calculator>());
        return com::kSOk;
      case 4:
        if (kind != com::InvokeKind::Method) return com::kDispEMemberNotFound;
        return com::kEFail;
    }
    return com::kDispEMemberNotFound;
  }
};

TEST_F(ScriptEngineTest, ScriptsCreateRegisteredClassesByProgramIdentifier) {
  com::registerClass("KtTest.Calculator", [] { return std::make_shared<Calculator>(); });
  ASSERT_EQ(load("function viaNew() { var c = new ActiveXObject('KtTest.Calculator'); return c.Add(2, '3.5'); }\n"
                 "function viaCreate() { var c = CreateObject('kttest.calculator'); c.Name = 'renamed'; "
                 "  return c.Name + '/' + c.Child().Name + '/' + typeof c.Add + '/' + typeof c.Nothing; }\n"
                 "function unknown() { try { new ActiveXObject('KtTest.Missing'); } catch (e) { return e.message; } }\n"
                 "function failing() { try { CreateObject('KtTest.Calculator').Fail(); } catch (e) { return e.message; } }\n"
                 "var kept;\n"
                 "function keep() { kept = new ActiveXObject('KtTest.Calculator'); kept.Name = 'kept'; return kept; }"),
            com::kSOk);
  Variant result;
  ASSERT_EQ(call("viaNew", {}, result), com::kSOk);
  EXPECT_EQ(result.toDouble(), 5.5);
  ASSERT_EQ(call("viaCreate", {}, result), com::kSOk);
  EXPECT_EQ(result.stringValue(), "renamed/calc/function/undefined");
  ASSERT_EQ(call("unknown", {}, result), com::kSOk);
  EXPECT_EQ(result.stringValue(), "Automation server can't create object");
  ASSERT_EQ(call("failing", {}, result), com::kSOk);
  EXPECT_EQ(result.stringValue(), "Unspecified error");

  // A host object returned to the host is the object itself.
  ASSERT_EQ(call("keep", {}, result), com::kSOk);
  ASSERT_EQ(result.type(), VarType::Dispatch);
  auto *calc = dynamic_cast<Calculator *>(result.dispatchValue().get());
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(calc->name, "kept");
  com::unregisterClass("KtTest.Calculator");
}

// Divides(a, b, quotient, remainder): writes its two out parameters only
// when b is not 0, and returns whether it did.
class Divider : public com::Dispatch {
 public:
  com::HResult getIdOfName(std::string_view member, com::DispId &id) override {
    if (strcasecmp(std::string(member).c_str(), "Divide") != 0) return com::kDispEUnknownName;
    id = 1;
    return com::kSOk;
  }
  com::HResult invoke(com::DispId, com::InvokeKind kind, std::span<Variant> args, Variant *result) override {
    if (kind != com::InvokeKind::Method) return com::kDispEMemberNotFound;
    if (args.size() != 4) return com::kDispEBadParamCount;
    const int64_t a = args[0].toInt64().value_or(0), b = args[1].toInt64().value_or(0);
    if (b != 0) {
      args[2] = Variant::fromInt(VarType::I4, a / b);
      args[3] = Variant::fromString(std::to_string(a % b));
    }
    if (result) *result = Variant::fromBool(b != 0);
    return com::kSOk;
  }
};

TEST_F(ScriptEngineTest, OutParametersArriveInTheValueOfHolderObjects) {
  com::registerClass("KtTest.Divider", [] { return std::make_shared<Divider>(); });
  ASSERT_EQ(load("var d = new ActiveXObject('KtTest.Divider');\n"
                 "function holders() { var q = {}, r = { value: 'old', other: 1 };\n"
                 "  var ok = d.Divide(17, 5, q, r); return [ok, q.value, r.value, r.other].join('|'); }\n"
                 "function untouched() { var q = { value: 'kept' }; d.Divide(1, 0, q, {}); return q.value; }\n"
                 "function plain() { var q = 9, arr = [1]; d.Divide(7, 2, q, arr); return q + '|' + arr.value; }\n"
                 "function setterThrows() { var q = { set value(v) { throw new Error('no ' + v); } };\n"
                 "  try { d.Divide(7, 2, q, {}); } catch (e) { return e.message; } }\n"),
            com::kSOk);
  Variant result;
  ASSERT_EQ(call("holders", {}, result), com::kSOk);
  EXPECT_EQ(result.stringValue(), "true|3|2|1");
  ASSERT_EQ(call("untouched", {}, result), com::kSOk);
  EXPECT_EQ(result.stringValue(), "kept");
  // A plain value for an out parameter is left alone, an array is no holder.
  ASSERT_EQ(call("plain", {}, result), com::kSOk);
  EXPECT_EQ(result.stringValue(), "9|undefined");
  ASSERT_EQ(call("setterThrows", {}, result), com::kSOk);
  EXPECT_EQ(result.stringValue(), "no 3");
  com::unregisterClass("KtTest.Divider");
}

}  // namespace
