// The project's JScript runner (the program ktscript): runs the global code
// of a script file with the "JScript" engine of platform/script, the way the
// remote agent's command map expects an interpreter to be called:
// `<interpreter> <script file>`, the script's output on standard output, a
// script error on standard error.
//
// Scripts see a Windows Script Host-style object `WScript` (member names
// match without regard to case):
//   WScript.Echo(a, b, ...)      the values' texts joined by one blank, then
//                                a line end
//   WScript.StdOut.Write(text)   the text as it is
//   WScript.StdOut.WriteLine([text])
//   WScript.Quit([code])         ends the script with `code` (0 without one)
// A value's text is its automation text form ("12.5", "1E+21", "True");
// undefined gives "", null "null", an array its elements' texts joined by
// ",", and any other object "[object Object]".
//
// How it differs from Windows Script Host:
// - Lines end in LF, not CR LF. Output is flushed after every write, so what
//   a script wrote before it was killed reaches the reader.
// - Quit raises an error in the script and stops it: nothing the script
//   writes afterwards is written, and a script that catches the error is
//   stopped at the engine's next poll. The code is the process's exit status
//   (only its low 8 bits reach the parent, as for any process here).
// - Only the members above exist.
//
// Exit codes: the Quit code; 0 when the global code ends; 1 after a script
// error (compile or run time: "<file>(<line>) <source>: <description>" on
// the error stream) or when the file cannot be read.
//
// Threads: a run owns its engine; runs on different threads are independent.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace remote {

// Runs `text` as the script `name` (the name errors are reported with),
// writing to `out` and `err`. Returns the exit code described above.
int RunScriptText(const std::string &name, std::string_view text, std::FILE *out, std::FILE *err);

// Reads the file at `path` (CR LF read as LF; a file that is not UTF-8 read
// as Latin-1) and runs it. A file that cannot be read gives 1 and a message
// on `err`.
int RunScriptFile(const std::string &path, std::FILE *out, std::FILE *err);

}  // namespace remote
