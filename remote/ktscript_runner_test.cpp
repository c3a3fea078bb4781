#include "remote/ktscript_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

std::string readAll(std::FILE *f) {
  std::rewind(f);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

template <typename F>
Outcome capture(F run) {
  std::FILE *out = std::tmpfile();
  std::FILE *err = std::tmpfile();
  Outcome r;
  r.code = run(out, err);
  r.out = readAll(out);
  r.err = readAll(err);
  return r;
}

Outcome runText(const std::string &text) {
  return capture([&](std::FILE *out, std::FILE *err) { return remote::RunScriptText("t.js", text, out, err); });
}

TEST(KtscriptRunner, OutputAndExitCodes) {
  struct Case {
    const char *script;
    int code;
    const char *out;
  } cases[] = {
      {"WScript.Echo('a', 1, 2.5, -3, true, null, undefined, 1e21);", 0, "a 1 2.5 -3 True null  1E+21\n"},
      {"WScript.Echo([1, [2, 'x'], null, undefined, 4], {});", 0, "1,2,x,,,4 [object Object]\n"},
      {"WScript.Echo();", 0, "\n"},
      {"WScript.echo('any case'); WScript.STDOUT.writeline('too');", 0, "any case\ntoo\n"},
      {"WScript.StdOut.Write('a'); WScript.StdOut.Write(2); WScript.StdOut.WriteLine('b'); "
       "WScript.StdOut.WriteLine();",
       0, "a2b\n\n"},
      {"var s = ''; for (var i = 0; i < 3; i++) s += i; WScript.Echo(s);", 0, "012\n"},
      {"", 0, ""},
      // Quit ends the script at once with its code.
      {"WScript.Echo('before'); WScript.Quit(7); WScript.Echo('after');", 7, "before\n"},
      {"WScript.Quit();", 0, ""},
      {"WScript.Quit('5');", 5, ""},
      {"function f() { WScript.Quit(9); } f(); WScript.Echo('after');", 9, ""},
      // A script that catches the quit writes nothing more and is stopped.
      {"try { WScript.Quit(3); } catch (e) { WScript.Echo('caught'); WScript.StdOut.Write('x'); } "
       "WScript.Echo('end');",
       3, ""},
      {"try { WScript.Quit(4); } catch (e) {} for (;;) {}", 4, ""},
  };
  for (const Case &c : cases) {
    Outcome r = runText(c.script);
    EXPECT_EQ(r.code, c.code) << c.script << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.script;
    EXPECT_EQ(r.err, "") << c.script;
  }
}

TEST(KtscriptRunner, ScriptErrorsGoToTheErrorStreamWithTheirLine) {
  struct Case {
    const char *script;
    const char *out;
    const char *errStart;  // what the error line begins with
    const char *errHas;    // and a piece of its description
  } cases[] = {
      {"var a = 1;\nWScript.Echo('x');\nnoSuchFunction();\n", "x\n", "t.js(3) JScript runtime error: ReferenceError: ",
       "noSuchFunction"},
      {"WScript.Echo('never');\nvar = 2;\n", "", "t.js(2) JScript compilation error: SyntaxError: ", ""},
      {"throw new Error('broken ' + 42);", "", "t.js(1) JScript runtime error: Error: broken 42", ""},
      {"throw 'bare';", "", "t.js JScript runtime error: bare", ""},
      {"\n\nWScript.Quit({});", "", "t.js(3) JScript runtime error: Error: Type mismatch", ""},
      {"\nWScript.Nope();", "", "t.js(2) JScript runtime error: TypeError: ", "Nope"},
      {"var o = WScript.StdOut;\no.Write(1, 2);", "", "t.js(2) JScript runtime error: ", ""},
  };
  for (const Case &c : cases) {
    Outcome r = runText(c.script);
    EXPECT_EQ(r.code, 1) << c.script;
    EXPECT_EQ(r.out, c.out) << c.script;
    EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << c.script << "\n" << r.err;
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

class KtscriptFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/ktsXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string write(const std::string &name, const std::string &bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  Outcome runFile(const std::string &path) {
    return capture([&](std::FILE *out, std::FILE *err) { return remote::RunScriptFile(path, out, err); });
  }
  std::string dir_;
};

TEST_F(KtscriptFileTest, CrLfAndLatin1FilesRunWithTheirLineNumbers) {
  std::string path = write("crlf.js", "WScript.Echo('a');\r\nWScript.Echo('b\\r');\r\nundefinedName;\r\n");
  Outcome r = runFile(path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "a\nb\r\n");
  EXPECT_EQ(r.err.rfind(path + "(3) JScript runtime error: ReferenceError: ", 0), 0u) << r.err;

  r = runFile(write("latin1.js", "WScript.Echo('caf\xE9');"));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "caf\xC3\xA9\n");

  r = runFile(write("utf8.js", "WScript.Echo('caf\xC3\xA9 \xE2\x82\xAC');"));
  EXPECT_EQ(r.out, "caf\xC3\xA9 \xE2\x82\xAC\n");
}

TEST_F(KtscriptFileTest, UnreadableFileFails) {
  for (const std::string &path : {dir_ + "/missing.js", dir_}) {
    Outcome r = runFile(path);
    EXPECT_EQ(r.code, 1) << path;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, path + ": cannot read the script file\n");
  }
}

}  // namespace
