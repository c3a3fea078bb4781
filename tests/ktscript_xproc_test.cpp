// ktscript run as the agent runs an interpreter: a child process given the
// script file, its standard output and standard error read from one pipe.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/test_root.h"

namespace {

struct Outcome {
  int code;
  std::string output;
};

Outcome runKtscript(const std::string &file) {
  kttest::Child c("/bin/sh", {"-c", "exec \"$0\" \"$1\" 2>&1", kttest::binPath("ktscript"), file});
  int code = c.wait(20000);
  return {code, c.output()};
}

TEST(KtscriptProgram, OutputExitStatusAndErrors) {
  kttest::TestRoot root;
  struct Case {
    const char *name, *script;
    int code;
    std::string output;
  } cases[] = {
      {"ok.js", "var total = 0;\r\nfor (var i = 1; i <= 4; i++) total += i;\r\nWScript.Echo('total', total);\r\n", 0,
       "total 10\n"},
      {"quit.js", "WScript.StdOut.Write('partial');\nWScript.Quit(300 - 44);\nWScript.Echo('never');\n", 0,
       "partial"},  // 256: only the low 8 bits reach the parent
      {"code.js", "WScript.Echo('x');\nWScript.Quit(42);\n", 42, "x\n"},
      {"error.js", "WScript.Echo('first');\n\nvar o = null;\no.member = 1;\n", 1, ""},
  };
  for (const Case &c : cases) {
    std::string path = root.path() + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.script;
    Outcome o = runKtscript(path);
    EXPECT_EQ(o.code, c.code) << c.name << ": " << o.output;
    if (std::string(c.name) == "error.js") {
      EXPECT_EQ(o.output.rfind("first\n" + path + "(4) JScript runtime error: TypeError: ", 0), 0u) << o.output;
    } else {
      EXPECT_EQ(o.output, c.output) << c.name;
    }
  }
}

TEST(KtscriptProgram, UsageAndMissingFile) {
  kttest::TestRoot root;
  kttest::Child none("/bin/sh", {"-c", "exec \"$0\" 2>&1", kttest::binPath("ktscript")});
  EXPECT_EQ(none.wait(20000), 2);
  EXPECT_EQ(none.output(), "usage: ktscript <script file>\n");

  Outcome o = runKtscript(root.path() + "/absent.js");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.output, root.path() + "/absent.js: cannot read the script file\n");
}

}  // namespace
