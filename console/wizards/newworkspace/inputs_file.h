// The New Workspace wizard's inputs file, "WorkspaceWizard.kti" in the
// root's user data folder (each root its own): what the operator entered and what the scan found, so that a
// later run can start from it. Plain text, CR LF line ends, one tab between
// fields, quoted texts. Qt-free.
//
// Written in up to three phases: [Blocks], [Checks] and [Options] (phase 1),
// then [Hosts] (2), then [Routes] (3). The file holds SNMP communities and
// is created with mode 0600 (an existing file is set to 0600 too).
//
// Reading checks every index and width: block indexes below the counted
// blocks and below 1024, host indexes below the counted hosts of their
// block, addresses at most 20 characters, texts at most 254; a line that
// breaks a bound is left out. A block whose address and netmask are not a
// network the blocks page would accept is left out with its hosts (the
// internet block "0.0.0.0(0.0.0.0)" excepted). A check script is kept only
// when its path resolves to a file one folder (the language) below the home
// folder's or the shipped files' ScriptsTargets; the others are dropped with their results and
// named in `dropped`, because the generator turns check scripts into alarm
// targets that run every minute.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/wizards/newworkspace/scan_data.h"

namespace newws {

inline constexpr size_t kInputsFileLimit = 102400;
inline constexpr int kMaxBlockIndex = 1024;

// The file's text after `phases` phases (1 to 3). Check paths under
// `homePath` (which ends in '/') are written with "{HomePath}" in its place.
std::string InputsFileText(const WizardScanData &data, int phases, const std::string &homePath);
// Writes the text to `path` (created or truncated, mode 0600; its folder
// made and opened by the folder walk, platform/held_folder.h). False when
// it cannot be written.
bool WriteInputsFile(const WizardScanData &data, int phases, const std::string &homePath, const std::string &path);

enum class Section : int { None = 0, Blocks = 1, Checks = 2, Options = 3, Hosts = 4, Routes = 5 };

struct InputsReadResult {
  WizardScanData Data;
  Section Highest = Section::None;
  std::vector<std::string> Dropped;  // check paths left out
};

// Reads a file's text (at most kInputsFileLimit bytes: the caller checks).
// `homePath` ends in '/'.
InputsReadResult ParseInputsText(std::string_view text, const std::string &homePath);

enum class ReadStatus { Read, CannotOpen, TooLong };
// Reads the file at `path` (absolute) through the folder walk: a file of
// another user, or one in a folder others may write, cannot be opened.
ReadStatus ReadInputsFile(const std::string &path, const std::string &homePath, InputsReadResult &result);

// Whether `path` resolves to a regular file in a folder directly below
// "<homePath>ScriptsTargets" or the shipped files' "ScriptsTargets"
// (symbolic links and ".." resolved first; a file of the home folder that
// is missing there is the shipped one of its place).
bool IsCheckScriptPath(const std::string &path, const std::string &homePath);

// What the highest section read means for the data: [Blocks] to [Options]
// set every block's Stage 0, [Hosts] 1, [Routes] 2 with each block's hop
// bounds computed and RoutesDone 1. The page the wizard goes to: 1 (stay on
// the blocks page), 2 (hosts) or 3 (routes).
int ApplyHighestSection(WizardScanData &data, Section highest);

}  // namespace newws
