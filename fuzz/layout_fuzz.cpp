// libFuzzer target of the layout and workspace export file readers: every
// input is parsed as a layout file and as an export file. An input that
// parses goes on into a store: the layout is loaded, then every reader the
// console and the service run over a loaded store reads it back (target
// table, graphs and elements, workspaces, actions, settings), and an export
// image is imported into that definition. The store lives in a private
// KELTRANE_ROOT under /tmp unless one is set, removed at exit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/config/action_store.h"
#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/graph_store.h"
#include "console/config/layout_file.h"
#include "console/config/target_table.h"
#include "console/config/workspace_export.h"
#include "console/config/workspace_store.h"

namespace {

constexpr const char *kHome = "/opt/keltrane/";

struct FuzzRoot {
  std::string path;
  FuzzRoot() {
    if (const char *set = std::getenv("KELTRANE_ROOT"); set != nullptr && *set != '\0') return;
    char name[] = "/tmp/ktfuzz.XXXXXX";
    if (::mkdtemp(name) == nullptr) return;
    path = name;
    ::setenv("KELTRANE_ROOT", name, 1);
  }
  ~FuzzRoot() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string file(const char *name) const {
    const char *root = std::getenv("KELTRANE_ROOT");
    return std::string(root != nullptr ? root : "/tmp") + "/" + name;
  }
};

FuzzRoot &Root() {
  static FuzzRoot root;
  return root;
}

bool WriteInput(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Everything the console and the service read from a loaded store.
void ReadStoreBack(config::ConsoleModel &model) {
  config::LoadTargetTable(model.Targets);
  config::ReloadTargetTable(model.Targets);
  config::LoadGraphsAndElements(model);
  config::LoadNotificationList(model.Notifications);
  for (int32_t id : model.Notifications.Ids) {
    config::NotificationRecord r;
    config::ReadNotification(id, r);
  }
  std::vector<int32_t> numbers;
  if (config::ReadWorkspaceNumbers(numbers, config::ReadWorkspaceCount())) {
    for (int32_t n : numbers) {
      config::WorkspaceStoreRecord w;
      config::ReadWorkspaceRecord(n, w, 0);
    }
  }
  config::EditLockSettings lock;
  config::ReadEditLockSettings(lock);
  config::PassiveSettings passive;
  config::ReadPassiveSettings(passive);
  config::AlerterListenerSettings alerter;
  config::ReadAlerterListenerSettings(alerter);
  config::LogSettings log;
  config::ReadLogSettings(log);
  std::vector<config::ShortcutEntry> shortcuts;
  config::ReadShortcuts(shortcuts);
  int32_t band = -1;
  config::ReadBandGraphId(band);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string failure;
  config::LayoutContents layout;
  const config::ParseResult asLayout = config::ParseLayoutImage(data, size, kHome, layout, failure);
  config::ExportContents exported;
  const config::ParseResult asExport = config::ParseExportImage(data, size, kHome, exported, failure);
  if (asLayout != config::ParseResult::Ok && asExport != config::ParseResult::Ok) return 0;

  const FuzzRoot &root = Root();
  config::LayoutSession session;
  session.HomePath = kHome;
  config::ConsoleModel model;
  if (asLayout == config::ParseResult::Ok) {
    const std::string path = root.file("fuzz.ktd");
    if (WriteInput(path, data, size) && config::LoadLayoutFile(path, session) == 0) ReadStoreBack(model);
  }
  if (asExport == config::ParseResult::Ok) {
    const std::string path = root.file("fuzz.kte");
    config::WorkspaceStoreRecord record;
    if (WriteInput(path, data, size) && config::ImportWorkspace(path, 1, record, model, session) == 0) {
      ReadStoreBack(model);
    }
  }
  return 0;
}
