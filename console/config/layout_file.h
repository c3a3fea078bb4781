// Layout files (extension ktd): a binary snapshot of the whole monitoring
// definition - workspaces, targets with their action lists, graphs,
// elements, back-end and front-end actions and the application settings
// that belong to a layout. The writer always writes version 3.0; the reader
// takes versions 1 (no header), 2.0, 2.1 and 3.0.
//
// Format: little-endian, nothing aligned. Texts are LayoutStrings (int32
// length, the bytes without terminator; a missing and an empty text are both
// length 0). Stored paths below the home folder carry the placeholder
// "{HomePath}" in place of the home folder.
//
// How loading and saving work here:
//   - A load reads and checks the whole file before it changes anything: a
//     damaged or cut file shows its "Load Failure, ..." text and leaves the
//     store exactly as it was. Only then is the definition replaced, in one
//     registry transaction: the Current key and the back-end action list are
//     cleared by the load itself (callers must not delete them first), and
//     every item of the file is written.
//   - Every count and length read from a file is checked against the bytes
//     left before it is used; fixed text fields get a NUL in their last byte.
//   - Targets take their position in the file as their id (0, 1, 2, ...), and
//     master ids are rewritten to the new ids of the masters. A target that
//     takes the id of the same target (the same record but for its ids)
//     keeps that target's stamp and history; any other gets a new stamp
//     (console/config/item_records.h) and its summary files are cleared, and
//     the programs never show it the history kept under its id.
//   - A save builds the file in memory, writes it to a temporary file in the
//     same folder and renames it over the old file only when all was
//     written: a failed save leaves the old file as it was. The caller
//     records the file name ("Filename") only when the save returned 0.
//
// The store has no user interface: messages, progress and repaints go
// through LayoutUi callbacks (each may be left empty). Everything runs on the
// console's user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/config/action_store.h"
#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/graph_store.h"
#include "console/config/workspace_store.h"

namespace config {

inline constexpr std::string_view kHomePathPlaceholder = "{HomePath}";

struct LayoutUi {
  std::function<void(std::string_view text)> ShowError;   // an error message box
  std::function<void(int position)> SetProgress;          // the console's progress bar
  std::function<void(std::string_view text)> SetStatus;   // the status window's caption
  std::function<void()> RepaintStatus;                    // the status window
  std::function<void()> RepaintWindow;                    // the window given to the loader
  std::function<void(int32_t aquirerId)> StartAquirer;    // start request, mode 0 (old-version imports)
};

struct LayoutSession {
  LayoutUi Ui;
  // The home folder, ending in its separator; "" means the stored "HomePath"
  // or, without one, the programs' folder.
  std::string HomePath;
  // The console's band graph id: written by a save, replaced by a load
  // (-1 when the file has none).
  int32_t BandGraphId = -1;
  // The console's count of open workspace windows; a version 1 load sets it to 0.
  int32_t OpenWorkspaceCount = 0;
};

// The home folder a session uses.
std::string SessionHomePath(const LayoutSession &session);

// "{HomePath}" in place of a leading home folder (matched without regard to
// case). A text containing "?" is left as it is and gives 1; otherwise 0.
int ReplaceHomePathPrefix(std::string &text, std::string_view homePath);
// The home folder in place of a leading "{HomePath}". False when the result
// would be longer than `maxLength` characters (the text is then unchanged).
bool InsertHomePath(std::string &text, std::string_view homePath, size_t maxLength);

// Reads the header: 1 when the file cannot be opened (outputs untouched);
// else 0 with the version (1.0 for a file without header).
int ReadLayoutVersion(const std::string &path, uint8_t &major, uint8_t &minor);

// Everything a layout file holds.
struct LayoutWorkspace {
  WorkspaceStoreRecord Record;
  int32_t Number = 0;
};
struct LayoutContents {
  uint8_t Major = 3, Minor = 0;
  std::vector<LayoutWorkspace> Workspaces;
  std::vector<TargetRecord> Targets;  // ids as in the file
  std::vector<GraphRecord> Graphs;
  std::vector<ElementStoreRecord> Elements;
  std::vector<std::pair<int32_t, NotificationRecord>> BackEndActions;
  bool HasFrontEndActions = false;  // version 1 has none (the stored ones are kept)
  std::vector<NotificGraphicEntry> FrontEndActions;
  bool HasSettings = false;  // edit lock, passive, alerter, log, shortcuts (not version 1)
  EditLockSettings EditLock;
  PassiveSettings Passive;
  AlerterListenerSettings Alerter;
  LogSettings Log;
  std::vector<ShortcutEntry> Shortcuts;
  int32_t BandGraphId = -1;
  int32_t AquirerCount = 0;  // written by a save; loaders read it and do not use it
};

enum class ParseResult { Ok, Failed, UnknownVersion };

// The failure text of a file that is no layout file at all.
inline constexpr std::string_view kNotALayoutFailure = "Load Failure, The file is not a layout file";

// Where a file that could not be loaded went wrong, in words for the person
// who opened it.
struct LayoutProblem {
  std::string Part;         // "target 4 of 12", "the edit lock"; "" when no part was read
  std::string Cause;        // what is wrong with it, without a final full stop
  bool NotALayout = false;  // refused before any part was read
};

// Parses a whole layout file image; paths get the home folder in place of
// "{HomePath}". On Failed, `failure` holds the "Load Failure, ..." text of
// the part that could not be read, and `problem` (when given) names that
// part and what is wrong; on UnknownVersion `problem` names the version.
// A file without the layout header whose counts cannot be those of a
// layout of the first version (none negative, their records no longer than
// the file) is refused at once with kNotALayoutFailure. A negative count is
// a damaged file in every version. Pure: touches neither the store nor the
// console.
ParseResult ParseLayoutImage(const uint8_t *data, size_t size, std::string_view homePath,
                             LayoutContents &out, std::string &failure);
ParseResult ParseLayoutImage(const uint8_t *data, size_t size, std::string_view homePath,
                             LayoutContents &out, std::string &failure, LayoutProblem *problem);

// The failure text followed by lines naming the file, the part and the
// cause: "<failure>\nFile: <path>\nPart: <part>\nCause: <cause>.".
std::string DescribeLayoutFailure(const std::string &path, std::string_view failure, const LayoutProblem &problem);

// The version 3.0 image of a definition (home folder paths in "{HomePath}"
// form), with the end offset and failure text of every section.
struct LayoutSection {
  size_t End = 0;
  const char *Failure = "";
};
std::vector<uint8_t> BuildLayoutImage(const LayoutContents &contents, std::string_view homePath,
                                      std::vector<LayoutSection> &sections);

// Collects the definition a save writes: workspaces as given, targets,
// graphs, elements and actions from the model (back-end actions read from
// the store), settings from the store, the session's band graph id.
LayoutContents CollectLayout(const std::vector<WorkspaceStoreRecord> &workspaces,
                             const std::vector<int32_t> &numbers, const ConsoleModel &model,
                             const LayoutSession &session);

// Saves the definition as a version 3.0 file. 0 saved; 1 after showing the
// failure (the old file, if any, is unchanged).
int SaveLayoutFile(const std::string &path, const std::vector<WorkspaceStoreRecord> &workspaces,
                   const std::vector<int32_t> &numbers, const ConsoleModel &model, LayoutSession &session);

// Loads a layout file into the store, replacing the definition. 0 loaded,
// and also 0 for a version other than 1, 2.0, 2.1 and 3.0 (nothing done); 1
// when the file cannot be opened (no message) or is damaged (message shown,
// store unchanged).
int LoadLayoutFile(const std::string &path, LayoutSession &session);

// Writes parsed contents into the store in one transaction (the definition
// is replaced). 0, or 1 when the store could not be written.
int StoreLayout(const LayoutContents &contents, LayoutSession &session);

// Writes `image` to `path` through a temporary file in the same folder; on
// failure returns the text of the section that failed (`createFailure` when
// the file cannot be made or put in place) and leaves any old file alone.
// "" on success. Nothing of a failed write stays (the temporary file is
// removed); `error` (when given) receives the errno of the call that failed.
std::string WriteFileSafely(const std::string &path, const std::vector<uint8_t> &image,
                            const std::vector<LayoutSection> &sections, const char *createFailure,
                            int *error = nullptr);

// The box of a failed save: the section's failure text, then the file, the
// cause of `error` (an errno; none when 0) and what to do.
std::string DescribeSaveFailure(const std::string &path, std::string_view failure, int error);
// The whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &data);

}  // namespace config
