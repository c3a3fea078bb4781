// The console's helpers for check and action script files: the header of
// comment lines that describes a script, the script of a script aquirer, the
// installed script engines and the measurement modules of "ScriptsTargets".
//
// Header lines: a comment marker chosen by the script's language (' for
// VBScript and JScript, # for PerlScript and any other language, // for
// PHPScript), directly followed by "^" and a keyword:
//   ^Descr: <text>    ^OS: <text>    ^InArg<n>: <text>    ^OutArg<n>: <text>
//   ^Extra:<text>
// A marker counts anywhere in the text. Values run to the end of their line
// and are cut at 1023 characters. The value of "^InArg"/"^OutArg" starts at
// the 9th/10th character after "^" (so with a two-digit n such as "05" it
// begins with the separator); it never reaches past its line. n must be an
// input argument index 0-5 (a check script gets six arguments) or an output
// value index 0-9 (a run yields ten value slots); lines with any other n are
// ignored. A description is inserted at position n of its list, the list
// growing with empty entries when n lies beyond its end and later entries
// moving up by one.
//
// Everything here runs on the console's user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;

namespace console {

struct ScriptHeader {
  std::string Description;
  std::string OS;
  std::vector<std::string> InArgs;
  std::vector<std::string> OutArgs;
  std::string Extra;
};

// Hint flags of ParseScriptHeader.
inline constexpr uint32_t kScriptNoDescription = 0x01;
inline constexpr uint32_t kScriptArgumentRequired = 0x02;  // an input description ends with "*"
inline constexpr uint32_t kScriptUnixOnly = 0x04;          // OS is "linux" or "unix" (any case)
inline constexpr uint32_t kScriptFirstOutputNotAlarmState = 0x08;
inline constexpr uint32_t kScriptNoOutputs = 0x10;
inline constexpr uint32_t kScriptNoHostArgument = 0x20;    // no input holds "<host>" (any case)

inline constexpr int kScriptInArgCount = 6;
inline constexpr int kScriptOutArgCount = 10;
inline constexpr size_t kScriptHeaderValueMax = 1023;

// The comment marker of a language (compared without regard to case).
std::string_view ScriptCommentMarker(std::string_view language);

// Parses the header of a script text; the hint flags.
uint32_t ParseScriptHeaderText(std::string_view text, std::string_view language, ScriptHeader &header);
// Reads the file (ReadScriptFile; an unreadable file counts as an empty
// text) and parses it; the whole text goes to `text` when given.
uint32_t ParseScriptHeader(const std::string &file, std::string_view language, ScriptHeader &header,
                           std::string *text = nullptr);

// Empties the combo box and offers "%i - %s" (position, display name) for
// every output whose description holds "Alarm" (alarm) or "Graph" (not
// alarm); the display name is the text after the last comma with leading
// blanks removed, and an output with an empty display name is left out. The
// item data is the position. Without output descriptions it offers "0" to
// "7". The first entry is selected when there is one.
void FillScriptOutputCombo(QComboBox *combo, const std::vector<std::string> &outValues, bool alarm);

// The number of characters of the file read as text (CR LF counted as one)
// plus one; 0 for an empty name or a file that cannot be opened.
size_t GetScriptFileSize(const std::string &file);
// Replaces `text` by the file read as text (CR LF pairs become LF) with one
// LF added at the end: 0, 1 for an empty name, 2 when the file cannot be
// opened (`text` then unchanged). A file of the console's home folder that
// is missing there is read from the shipped files when they hold it.
int ReadScriptFile(const std::string &file, std::string &text);

// The script file and language of the aquirer's targets: walks the
// aquirer's stored target list ("Thread%iTargetIDs") and takes each script
// target (source type 2) that names the aquirer; the last match wins
// (`file` and `language` stay as they are when none matches). 0, or 1 when
// the Current key cannot be opened.
int FindScriptFilesOfThread(int32_t aquirerId, std::string &file, std::string &language);

// Appends the program identifiers of the installed script engines (those
// of the script engine layer, platform/script).
void ListScriptEngines(std::vector<std::string> &engines);

// For every sub-folder of "<homePath>/ScriptsTargets" and of the shipped
// files' "ScriptsTargets" (in name order, a name once), every file in it
// whose name starts with "GPS" (with case) is appended as
// "<file> (<sub-folder>)".
void ListScriptTargetModules(const std::string &homePath, std::vector<std::string> &modules);

}  // namespace console
