#include "console/helpers/edit_lock.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <vector>

#include <QTreeWidget>
#include <QWidget>

#include "console/config/app_settings.h"
#include "console/config/config_keys.h"
#include "console/helpers/logon.h"
#include "platform/md5.h"
#include "platform/clock.h"
#include "platform/registry.h"

namespace console {

uint32_t EditLockFlags = 0;

bool IsEditLocked(uint32_t bits) { return (EditLockFlags & bits) == 0; }

bool IsEditAllowed(int32_t bits) {
  const auto wanted = static_cast<uint32_t>(bits);
  return (EditLockFlags & wanted) != wanted;
}

std::string EditLockSalt() {
  std::string salt;
  config::ReadSettingString(kEditLockSaltSetting, salt);
  return salt.empty() ? std::string(kDefaultEditLockSalt) : salt;
}

std::string EditLockDigest(const std::string &password) {
  cMD5 md5;
  return md5.DigestString((password + EditLockSalt()).c_str());
}

uint32_t EditLockRetryDelayMs(int failures) {
  if (failures <= 0) return 0;
  if (failures > 5) return 30000;  // 2^5 s is already beyond the cap
  return std::min<uint32_t>(1000u << (failures - 1), 30000u);
}

int EditLockLogon(std::string &userName, QWidget *splash) {
  namespace reg = platform::registry;
  EditLockFlags = 0;
  userName.clear();

  reg::Key app;
  const reg::Status opened = reg::openKey(reg::Hive::User, config::ConfigKeyPaths::App, app);
  if (opened == reg::Status::NotFound) return 1;  // a first run: nothing is locked yet
  config::EditLockSettings settings;
  if (opened != reg::Status::Success || config::ReadEditLockSettings(settings) != 0) {
    EditLockFlags = 1;  // the store is there but unreadable: watch only
    return 1;
  }
  app.close();
  if (settings.Enabled == 0) return 1;

  const bool hideSplash = splash != nullptr && splash->isVisible();
  if (hideSplash) splash->hide();
  EditLockFlags = 1;

  std::string typedUser;
  std::string typedPassword;
  Logon dialog("Please enter your Username and Password", typedUser, typedPassword);
  for (int failures = 0;; ++failures) {
    if (failures > 0) {
      dialog.SetPrompt("Username/Password incorrect!");
      // wait-ok: the console's window and tool threads, never an aquirer's
      platform::clock::sleepMs(EditLockRetryDelayMs(failures));
    }
    if (dialog.exec() != QDialog::Accepted) return 0;
    const std::string digest = EditLockDigest(typedPassword);
    typedPassword.assign(typedPassword.size(), '\0');
    typedPassword.clear();
    for (const config::EditLockUser &user : settings.Users) {
      if (user.Name.empty() || user.PasswordDigest.empty()) continue;
      if (user.Name != typedUser || user.PasswordDigest != digest) continue;
      if (user.CanEdit == 1) EditLockFlags = 0;
      userName = typedUser;
      if (hideSplash) splash->show();
      return 1;
    }
  }
}

int FillWindowsGroupList(QTreeWidget *list) {
  // getgrent walks one process-wide cursor.
  static std::mutex cursor;
  std::lock_guard<std::mutex> guard(cursor);
  setgrent();
  while (struct group *g = getgrent()) {
    auto *row = new QTreeWidgetItem(list);
    row->setText(0, QString::fromLocal8Bit(g->gr_name));
    row->setText(1, QString());
  }
  endgrent();
  return 0;
}

int IsUserInWindowsGroup(const std::string &user, const std::string &group, const std::string &domain) {
  (void)domain;  // every group lives on this computer
  std::string name = group;
  if (name.size() >= 2 && name[0] == '\\') name.erase(0, 2);

  std::vector<char> buffer(16384);
  struct passwd pw;
  struct passwd *found = nullptr;
  if (getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return kNerrUserNotFound;
  }
  int count = 32;
  std::vector<gid_t> gids(static_cast<size_t>(count));
  while (getgrouplist(user.c_str(), pw.pw_gid, gids.data(), &count) < 0) gids.resize(size_t(count));
  gids.resize(size_t(count));
  std::vector<char> groupBuffer(65536);
  for (gid_t gid : gids) {
    struct group gr;
    struct group *g = nullptr;
    if (getgrgid_r(gid, &gr, groupBuffer.data(), groupBuffer.size(), &g) == 0 && g != nullptr && name == g->gr_name) {
      return 1;
    }
  }
  return 0;
}

}  // namespace console
