// Hostile values through every literal style, run by the real interpreters:
// the script prints the value it got, which must be the value's own text,
// and no command hidden in it may run (a marker file must not appear).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "remote/script_child.h"
#include "remote/script_text.h"

namespace {

using remote::LiteralStyle;

struct Interpreter {
  const char *name;     // the command map's script name
  std::string command;  // the interpreter; empty: not on this computer
  const char *body;     // defines show(), which prints its one argument as it is
  const char *footer;
  LiteralStyle style;
};

std::string firstExisting(std::initializer_list<const char *> paths) {
  for (const char *p : paths)
    if (access(p, X_OK) == 0) return p;
  return "";
}

class ScriptLiteralRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktlitXXXXXX";
    dir_ = mkdtemp(tmpl);
    marker_ = dir_ + "/ran";
  }
  void TearDown() override { (void)!std::system(("rm -rf '" + dir_ + "'").c_str()); }

  bool exists(const std::string &path) const {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }

  // Fills the footer with `value` for `in`, runs the script and returns
  // what it printed; false (nothing written or run) when the fill refused.
  bool run(const Interpreter &in, const std::string &value, std::string &printed, std::string *why = nullptr) {
    remote::CommandMapEntry entry;
    entry.scriptName = in.name;
    entry.command = in.command;
    EXPECT_EQ(remote::literalStyleFor(entry), in.style) << in.name;
    std::string footer;
    if (!remote::fillFooter(in.footer, remote::targetPlaceholders(), {"\"" + value + "\""},
                            remote::literalStyleFor(entry), false, footer, why))
      return false;
    const std::string script = dir_ + "/Script0.script", active = dir_ + "/Script0.active";
    std::ofstream(script, std::ios::binary) << in.body << footer;
    std::ofstream(active) << "";
    remote::ScriptChild child;
    EXPECT_TRUE(remote::CreateScriptChild(in.command, dir_, "Script0.script", active, child));
    for (int waited = 0; waited < 30000 && exists(active); waited += 50) remote::WaitDrainingOutput({&child}, -1, 50);
    EXPECT_FALSE(exists(active)) << in.name << ": the script did not end";
    printed = remote::ReadScriptOutput(child);
    remote::ReleaseScriptChild(child);
    remote::ReapScriptChildren();
    return true;
  }

  std::string dir_, marker_;
};

TEST_F(ScriptLiteralRun, HostileValuesReachEveryKnownInterpreterAsText) {
  const std::string bin = platform::paths::programFolder();
  const Interpreter interpreters[] = {
      {"Shell", "/bin/sh", "show() { printf '%s' \"$1\"; }\n", "show $a\\n", LiteralStyle::shell},
      {"Perl", firstExisting({"/usr/bin/perl"}), "sub show { print $_[0]; }\n", "show($a);\\n", LiteralStyle::perl},
      {"Ruby", firstExisting({"/usr/bin/ruby"}), "def show(v) print v end\n", "show($a)\\n", LiteralStyle::perl},
      {"Tcl", firstExisting({"/usr/bin/tclsh"}), "proc show {v} { puts -nonewline $v }\n", "show $a\\n",
       LiteralStyle::tcl},
      {"Python", firstExisting({"/usr/bin/python3"}), "import sys\ndef show(v): sys.stdout.write(v)\n",
       "show($a)\\n", LiteralStyle::cLike},
      {"JScript", bin + "ktscript", "function show(v) { WScript.StdOut.Write(v); }\n", "show($a);\\n",
       LiteralStyle::cLike},
  };
  const std::string touch = "touch " + marker_;
  // Each language's way out of a string: command substitution, interpolation
  // and the literal's own end, all in one title.
  const std::string value = "Load [exec " + touch + "] #{`" + touch + "`} $(" + touch + ") `" + touch + "` @{[`" +
                            touch + "`]} ${x} \"); require('child_process'); system(\"" + touch + "\"); (\" ' \\ " +
                            "'; system('" + touch + "'); ' #@x #$0 \\n\ttab end";
  int ran = 0;
  for (const Interpreter &in : interpreters) {
    if (in.command.empty()) continue;
    std::string printed;
    ASSERT_TRUE(run(in, value, printed)) << in.name;
    EXPECT_EQ(printed, value) << in.name;
    EXPECT_FALSE(exists(marker_)) << in.name << " ran a command hidden in the value";
    unlink(marker_.c_str());
    ++ran;
  }
  EXPECT_GE(ran, 3);  // sh, Tcl and ktscript at least (the build installs them)
}

TEST_F(ScriptLiteralRun, AnUnknownInterpreterGetsOnlyValuesThatCannotBeCode) {
  const std::string tclsh = firstExisting({"/usr/bin/tclsh"});
  if (tclsh.empty()) GTEST_SKIP() << "no tclsh (package tcl)";
  // Started through env, the program name says nothing of its language.
  const Interpreter viaEnv{"Custom", "/usr/bin/env " + tclsh, "proc show {v} { puts -nonewline $v }\n", "show $a\\n",
                           LiteralStyle::plain};
  std::string printed, why;
  for (const std::string &hostile : {"Load [exec touch " + marker_ + "]", std::string("Load #{x}"), std::string("a@b"), std::string("a{b}c")}) {
    EXPECT_FALSE(run(viaEnv, hostile, printed, &why)) << hostile << " was written into the script";
    EXPECT_NE(why.find("cannot be written safely"), std::string::npos) << why;
    EXPECT_FALSE(exists(marker_)) << hostile;
  }
  // A value of words and harmless punctuation still goes in.
  ASSERT_TRUE(run(viaEnv, "Disk C: 90% full (host-1, /var)", printed));
  EXPECT_EQ(printed, "Disk C: 90% full (host-1, /var)");
}

}  // namespace
