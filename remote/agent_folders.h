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
// nobody else; every folder above it must be the user's or root's and
// writable by nobody else unless sticky (platform/held_folder.h). The
// folders are opened by that walk and held: scripts and markers are written,
// looked at and removed through the held "Scripts" folder, a run starts in
// the held agent's folder, a plug-in is loaded through its own open
// descriptor, so a swap of a folder after the check changes nothing. A file
// must not be a link that leaves its folder, and must be the user's or
// root's and writable by nobody else. What fails the check is refused; the
// caller prints the reason on an "Error:" line.
//
// Threads: the agent's main-loop thread (the held folders are its own).
#pragma once

#include <cstddef>
#include <string>

namespace remote {

// The agent's folder, and its children "Scripts" and "Modules".
std::string AgentFolder();
std::string AgentScriptsFolder();
std::string AgentModulesFolder();

// Creates the agent's folder and its "Scripts" folder (mode 0700) where
// they are missing, by the folder walk (platform/held_folder.h): every
// folder of the data folder's path below the application-data folder the
// agent's own, so nothing is made through a link or in a folder another
// user could change. "" when they are there, else why not and what to do.
std::string PrepareAgentFolders();

// Why the agent may not write and run scripts now ("" when it may): a
// folder on the way to the agent's folder, that folder or its "Scripts"
// folder is refused. When they are not, both are opened and held (until the
// next check) for the calls below.
std::string ScriptsFolderRefusal();

// The held agent's folder (the working folder of a run), -1 when none is
// held.
int HeldAgentFolder();

// Creates or truncates `path` (a file of the "Scripts" folder, named by
// AgentScriptFile) for writing, mode 0600, in the held "Scripts" folder
// without following a link at its place; -1 (errno set) when that fails.
int OpenScriptFile(const std::string &path);

// The files of target `index` in the "Scripts" folder: `suffix` ".script"
// or ".active". AgentScriptFile is the whole path (for messages and the
// calls below), AgentRunName the path from the agent's folder, as a run
// started there names it ("Scripts/Script0.script").
std::string AgentScriptFile(size_t index, const char *suffix);
std::string AgentRunName(size_t index, const char *suffix);
// The same for action `n` ("Action<n><suffix>").
std::string AgentActionFile(int n, const char *suffix);
std::string AgentActionRunName(int n, const char *suffix);
// Whether the file `path` of the held "Scripts" folder is there (a link is
// not followed); false when no folder is held.
bool ScriptFileExists(const std::string &path);
// Removes the file `path` of the held "Scripts" folder.
void RemoveScriptFile(const std::string &path);
// Writes `text` into `path` through OpenScriptFile. False when it could not.
bool WriteScriptFile(const std::string &path, const std::string &text);
// Creates the empty marker `path` through OpenScriptFile.
bool CreateMarkerFile(const std::string &path);
// ScriptsFolderRefusal, printed as "Error: <why>: scripts are not written or
// run" when the folder is refused; true when it may be used.
bool ScriptsFolderUsable();

// The plug-in `file` in the first of the "Modules" folder and the program
// folder that holds it, opened for reading from the checked folder (load it
// through platform::held::descriptorPath; the caller closes it); -1 when
// neither does or the one that does is refused (`refusal` then says why; it
// stays empty when the file is nowhere).
int OpenPluginFile(const std::string &file, std::string &refusal);

}  // namespace remote
