// The DNS tool's work without windows: the history of queried names (stored
// under CacheDNS) and one query job, which asks each server of the tool's
// list in turn and hands every returned record, or the failure of one
// server, to its owner.
//
// Stored history (per user, key CacheDNS): DNSCacheSize (DWORD, at most 32;
// a larger or negative stored count loads as 32 or 0) and DNSHost<i>Name for
// i = 0 .. count - 1, each 255 bytes holding the text then zero bytes, with
// the registry type code 4; the reader ignores the type.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dns.h"

namespace tools {

inline constexpr int32_t kDnsHistoryMax = 32;

// Order of first use, oldest first; an exact repeat changes nothing; a new
// name at 32 entries drops the oldest.
void AddDnsHistory(std::vector<std::string> &history, const std::string &name);
std::vector<std::string> LoadDnsHistory();
void SaveDnsHistory(const std::vector<std::string> &history);

// "A" ... "MX" for 1-15, "TEXT" for 16, else "".
const char *DnsTypeName(int type);
// "Question", "Answer", "Authority", "Additional" by section 0-3.
const char *DnsSectionName(int section);

// One returned record, or the failure of one server (`Error` set).
struct DnsResultItem {
  int ServerRow = 0;
  std::string RowText;     // "%s (%s)": type name, section name
  std::string ResultText;  // "%s (%s)": data text, owner
  std::string Error;       // "Error: %s"
};

struct DnsQueryJob {
  std::string Query;
  uint16_t Type = 1;
  std::vector<std::string> Servers;  // empty: this computer's name servers
  platform::dns::Transport Transport;
};

// Runs the job on the caller's thread: for each server (or the one default
// row), `post` receives each record in order, or one item with the error
// ("Error: No such host is known." for a server text that does not resolve
// to an IPv4 address: the defaults are never asked in its place).
void RunDnsQueryJob(const DnsQueryJob &job, const std::function<void(DnsResultItem &&)> &post);

}  // namespace tools
