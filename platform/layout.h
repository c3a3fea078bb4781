// The folders of the system's own files: its programs, libraries and the
// files it ships, and the operator's default home folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::paths {

// Where the system's own files are. A build keeps everything in one folder
// (build/bin); an installed tree spreads it as Linux programs are laid out:
//
//   <prefix>/bin/            the programs a person starts
//   <prefix>/lib/keltrane/   the libraries, the loadable modules and the log
//                            writer (KeltraneLogger), which programs start
//   <prefix>/share/keltrane/ the shipped files: device pictures, alarm
//                            sounds, check and action scripts, the demo
//                            layout, Help
//
// Every folder is found from the place of this library itself, so the same
// tree works under any prefix. All end in '/'.
//
// The folder of the system's libraries and modules (this library's folder).
std::string libraryFolder();
// The folder of the programs a person starts.
std::string programsFolder();
// The folder of the shipped files.
std::string shippedFolder();
// True when the folders are those of an installed tree (false in a build,
// where all three are one folder).
bool installedLayout();

// The default home folder, where the operator's own files go (the registry
// value HomePath overrides it): in a build the programs' folder, as the
// shipped files lie there too; in an installed tree, whose folders the
// operator may not write, the data folder (dataFolder(), ending in '/').
std::string defaultHomeFolder();

// A file of the home folder that may be a shipped one: `path` when it
// exists; when it starts with `home`, the same place under shippedFolder()
// if that holds a file (the operator replaces a shipped file by putting one
// of the same name in the home folder). An absolute path elsewhere that is
// gone (a path stored under an earlier home folder) is found again by its
// tail: the longest tail with a folder in it (".../ScriptsTargets/JScript/
// x.js", never "x.js" alone) that names a file under `home`, then under
// shippedFolder(). Otherwise `path` as it is.
std::string shippedFallback(const std::string &path, std::string_view home);

// The names in the folder `relative` of the home folder and in the same
// folder of the shipped files, each name once, in name order: what a picker
// offers, the shipped files beside the operator's own (shippedFallback finds
// the file of a name). Sub-folders when `folders`, else files.
std::vector<std::string> homeAndShippedNames(const std::string &home, const std::string &relative, bool folders);

}  // namespace platform::paths
