// ktscript: the project's JScript runner, the interpreter that the remote
// agent's command map names for JScript ("ktscript <script file>").
#include <cstdio>
#include <string>

#include "remote/ktscript_runner.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ktscript <script file>\n");
    return 2;
  }
  return remote::RunScriptFile(argv[1], stdout, stderr);
}
