// The console's list of recently used hosts: each name as the operator typed
// it into a network tool, with the SNMP community last used for it. One list
// per console process, in order of first use (index 0 the oldest), at most
// 255 entries, kept in the per-user store under the CacheHost key:
//   CacheSize        DWORD   the count
//   Host<i>Name      type 4  255 bytes: the name, zero-filled
//   Host<i>Community type 4  255 bytes: the community, zero-filled
// The two text values carry type code 4 although they are texts; the reader
// ignores the type. Values beyond the count are never read nor deleted.
//
// Names compare exactly (case-sensitive). Loaded by the console view at
// start-up and freed when it goes; the SNMP browser saves it when it closes.
// Meant for the user-interface thread; a lock keeps stray callers safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

inline constexpr int32_t kHostCacheMax = 255;
// Longest text a stored value holds (its 255 bytes end with a zero).
inline constexpr size_t kHostCacheTextMax = 254;

struct HostCacheEntry {
  std::string Name;
  std::string Community;  // empty when added by a tool without one
  bool operator==(const HostCacheEntry &) const = default;
};

// Replaces the list with the stored one. A CacheSize below 0 loads as 0 and
// one above 255 as 255; a missing text loads empty (the entry stays). A key
// that cannot be opened leaves the list empty.
void LoadHostCache();
// A known name gets the community, unless `community` is empty: an empty
// one never replaces a stored community (the ping and trace tools pass
// none). A new name is appended; with 255 entries the oldest goes first.
void AddHostCacheEntry(const std::string &name, const std::string &community);
int32_t GetHostCacheCount();
// The entry at `index`; false (texts untouched) outside 0 .. count - 1.
bool GetHostCacheEntry(int32_t index, std::string &name, std::string &community);
// The community of the first entry named `name`; untouched when none.
void GetHostCacheCommunity(const std::string &name, std::string &community);
// The names, oldest first (what the host combo boxes list).
std::vector<std::string> HostCacheNames();
// Writes the count and every entry. Texts longer than 254 bytes are cut
// (on a UTF-8 character boundary).
void SaveHostCache();
// Empties the list.
void FreeHostCache();

}  // namespace tools
