// ktscript: the project's JScript runner, the interpreter that the remote
// agent's command map names for JScript ("ktscript <script file>").
#include <cstdio>
#include <string>

#include "platform/usage.h"
#include "remote/ktscript_runner.h"

constexpr char kUsage[] =
    "usage: ktscript <script file>\n"
    "  Runs a JScript file; its output goes to standard output.\n";

int main(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "usage: ktscript <script file>\n");
    return 2;
  }
  return remote::RunScriptFile(argv[1], stdout, stderr);
}
