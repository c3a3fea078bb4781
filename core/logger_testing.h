// Test hooks of the logger that the programs never call.
#pragma once

#include <string>

// Looks for the log writer in `folder` instead of beside the core library
// (tests put a stand-in there, or name a folder without one when a log
// reader of their own takes the lines); an empty folder goes back to the
// library's.
void LoggerSetProgramFolderForTesting(const std::string &folder);
