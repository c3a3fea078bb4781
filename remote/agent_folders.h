// The agent's own folders: where it writes and runs scripts and finds its
// plug-in.
//
// The agent's folder is "Remote" in the system's data folder
// (platform/paths.h: $KELTRANE_ROOT/appdata/Keltrane/Remote, else
// ~/.local/share/Keltrane/Remote), never the working folder it was started
// in. Its "Scripts" folder holds the script and marker files; scripts run
// with the agent's folder as their working folder, so the interpreter gets
// the file as "Scripts/Script%i.script" (on Windows the agent uses the
// "Scripts" folder of its working directory). The plug-in is looked for in
// the agent's "Modules" folder, then in the program's folder; the dynamic
// loader's search path is not used.
//
// A folder the agent writes, runs or loads from must be its own: a real
// folder (not a link), owned by the program's user or root, and writable by
// nobody else. A file in it must not be a link that leaves the folder, and
// must be the user's or root's and writable by nobody else. What fails the
// check is refused; the caller prints the reason on an "Error:" line.
//
// Threads: stateless; any thread.
#pragma once

#include <cstddef>
#include <string>

namespace remote {

// The agent's folder, and its children "Scripts" and "Modules".
std::string AgentFolder();
std::string AgentScriptsFolder();
std::string AgentModulesFolder();

// Creates the agent's folder and its "Scripts" folder (mode 0700) where
// they are missing. False when they could not be made.
bool PrepareAgentFolders();

// Why `path` may not hold the agent's files ("" when it may): a link, not a
// folder, another user's, or writable by others.
std::string FolderRefusal(const std::string &path);
// Why the file `path` may not be run or loaded ("" when it may): a link
// whose target lies outside `folder`, not a regular file, another user's, or
// writable by others. A missing file is refused too.
std::string FileRefusal(const std::string &folder, const std::string &path);

// Why the agent may not write and run scripts now ("" when it may): the
// agent's folder or its "Scripts" folder fails FolderRefusal.
std::string ScriptsFolderRefusal();

// Creates or truncates `path` (a file of the "Scripts" folder) for writing,
// mode 0600, without following a link at its place; -1 (errno set) when
// that fails.
int OpenScriptFile(const std::string &path);

// The files of target `index` in the "Scripts" folder: `suffix` ".script"
// or ".active".
std::string AgentScriptFile(size_t index, const char *suffix);
// Writes `text` into `path` through OpenScriptFile. False when it could not.
bool WriteScriptFile(const std::string &path, const std::string &text);
// Creates the empty marker `path` through OpenScriptFile.
bool CreateMarkerFile(const std::string &path);
// ScriptsFolderRefusal, printed as "Error: <why>: scripts are not written or
// run" when the folder is refused; true when it may be used.
bool ScriptsFolderUsable();

// The plug-in `file` in the first of the "Modules" folder and the program
// folder that holds it; "" when neither does or the one that does is
// refused (`refusal` then says why; it stays empty when the file is
// nowhere).
std::string FindPluginFile(const std::string &file, std::string &refusal);

}  // namespace remote
