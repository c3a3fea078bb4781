// The edit lock: the log-on that the console's start-up runs when the lock
// is on, the process-wide lock bits that the editing commands test, and the
// groups of the lock-down user list.
//
// Passwords are never stored: a user's stored digest ("EditLockPass%i") is
// the upper-case hex MD5 of the password followed by the salt. The salt is
// the setting "Setting-EditLockSalt" (App key), by default
// "7D21F0B3-8E4C-4A6F-9B2D-31C8E6A0F7D4"; the log-on and the Add User dialog
// use the same one.
//
// The Windows groups are this computer's Unix groups (the group database,
// getgrent), which have no comments; there are no domains.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

class QTreeWidget;
class QWidget;

namespace console {

// Bit 0 set: editing is locked (watch only). Set by EditLockLogon.
extern uint32_t EditLockFlags;
// True when none of `bits` is set in EditLockFlags (the editing commands
// enable themselves only then).
bool IsEditLocked(uint32_t bits);
// The rights test of the console's editing commands, tool bars and settings
// dialogs: true when EditLockFlags (the logged-on user's lock bits) does not
// hold all of `bits`. Every caller passes 1: "may this user edit?".
bool IsEditAllowed(int32_t bits);

inline constexpr const char *kDefaultEditLockSalt = "7D21F0B3-8E4C-4A6F-9B2D-31C8E6A0F7D4";
inline constexpr const char *kEditLockSaltSetting = "EditLockSalt";
// The salt in force (the setting, or the default when it is missing or empty).
std::string EditLockSalt();
// The stored form of a password: MD5 of password + salt, upper-case hex.
std::string EditLockDigest(const std::string &password);

// How long the log-on waits before it asks again after the n-th failed
// attempt (n from 1): 1 s, 2 s, 4 s, ... at most 30 s.
uint32_t EditLockRetryDelayMs(int failures);

// The log-on. Returns 1 when the console may go on, 0 when the user
// cancelled. `userName` becomes the logged-on user (empty when the lock is
// off). Steps:
//   - no settings store (App key missing: a first run) or the lock off: 1 at
//     once, no dialog, EditLockFlags 0;
//   - a store that exists but cannot be read: 1 at once, no dialog,
//     EditLockFlags 1 (watch only), so a damaged store never unlocks editing;
//   - otherwise the splash window (when given and visible) is hidden,
//     EditLockFlags becomes 1 and the Logon dialog asks
//     "Please enter your Username and Password". The first user (stored order)
//     whose name and digest equal the entered name and the computed digest
//     (exactly, case included) logs on: EditLockFlags becomes 0 when its
//     can-edit byte is 1; the splash window is shown again. Entries without
//     a name or digest never match. A failure asks again with
//     "Username/Password incorrect!" after EditLockRetryDelayMs (a
//     platform::clock wait), without limit; Cancel returns 0.
int EditLockLogon(std::string &userName, QWidget *splash);

// Appends one row per group of this computer: the name in the first column,
// the comment (empty here) in the second. 0.
int FillWindowsGroupList(QTreeWidget *list);

// 1 when the user is a member of the group (its primary group or a listed
// member), 0 when not; NERR_UserNotFound (2221) for an unknown user. A group
// text that begins with a backslash and another character ("\1name" local,
// "\2name" global) has those two characters removed. The domain names
// another computer's groups on Windows; here every name is looked up on this
// computer.
int IsUserInWindowsGroup(const std::string &user, const std::string &group, const std::string &domain);
inline constexpr int kNerrUserNotFound = 2221;

}  // namespace console
