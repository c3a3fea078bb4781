#include "console/tools/dns/dns_logic.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/registry_edits.h"
#include "console/config/config_keys.h"

namespace tools {

namespace reg = platform::registry;

void AddDnsHistory(std::vector<std::string> &history, const std::string &name) {
  if (std::find(history.begin(), history.end(), name) != history.end()) return;
  if (static_cast<int32_t>(history.size()) >= kDnsHistoryMax) history.erase(history.begin());
  history.push_back(name);
}

std::vector<std::string> LoadDnsHistory() {
  std::vector<std::string> out;
  config::KeyScope scope(nullptr, config::ConfigKeyPaths::CacheDNS, false);
  if (!scope.valid()) return out;
  uint32_t stored = 0;
  if (scope.key().readDword("DNSCacheSize", stored) != reg::Status::Success) return out;
  const int32_t count = std::clamp(static_cast<int32_t>(stored), 0, kDnsHistoryMax);
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    scope.key().readString(config::ValueName("DNSHost", i, "Name"), name, 255);
    out.push_back(name);
  }
  return out;
}

void SaveDnsHistory(const std::vector<std::string> &history) {
  // Kept as one setting, said by name when the store cannot take it.
  platform::registry::KeepSetting("The DNS tool's history", [&] {
    config::KeyScope scope(nullptr, config::ConfigKeyPaths::CacheDNS, true);
    if (!scope.valid()) return;
    reg::Transaction transaction(reg::Hive::User);
    scope.key().writeDword("DNSCacheSize", static_cast<uint32_t>(history.size()));
    for (size_t i = 0; i < history.size(); ++i) {
      char data[255] = {};
      std::string text = history[i].substr(0, 254);
      std::memcpy(data, text.data(), text.size());
      scope.key().setValue(config::ValueName("DNSHost", static_cast<int32_t>(i), "Name"), reg::REG_DWORD, data,
                           sizeof data);
    }
    transaction.commit();
  });
}

const char *DnsTypeName(int type) { return platform::dns::recordTypeName(type); }

const char *DnsSectionName(int section) {
  static const char *const kNames[] = {"Question", "Answer", "Authority", "Additional"};
  return kNames[section & 3];
}

namespace {

// A dotted IPv4 address, else the first IPv4 address of the name; 0 none.
uint32_t serverAddress(const std::string &text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) == 1) return a.s_addr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *list = nullptr;
  uint32_t out = 0;
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (getaddrinfo(text.c_str(), nullptr, &hints, &list) == 0 && list != nullptr)
    out = reinterpret_cast<sockaddr_in *>(list->ai_addr)->sin_addr.s_addr;
  if (list != nullptr) freeaddrinfo(list);
  return out;
}

std::string errorText(const platform::dns::Result &r) {
  if (r.status == platform::dns::kSocketFailure && r.systemError == ECONNREFUSED)
    return "Error: Connection refused: no DNS server listens at that address and port.";
  if (r.status == platform::dns::kSocketFailure) return std::string("Error: ") + std::strerror(r.systemError);
  if (const char *text = platform::dns::statusText(r.status)) return std::string("Error: ") + text;
  return "Error: DNS query failed (" + std::to_string(r.status) + ").";
}

}  // namespace

void RunDnsQueryJob(const DnsQueryJob &job, const std::function<void(DnsResultItem &&)> &post) {
  const size_t rows = job.Servers.empty() ? 1 : job.Servers.size();
  for (size_t i = 0; i < rows; ++i) {
    const int row = static_cast<int>(i);
    std::vector<uint32_t> addresses;
    if (job.Servers.empty()) {
      addresses = platform::dns::systemServers();
    } else if (uint32_t a = serverAddress(job.Servers[i])) {
      addresses.push_back(a);
    }
    if (addresses.empty()) {
      post({row, "", "", "Error: No such host is known."});
      continue;
    }
    platform::dns::Result result;
    for (uint32_t address : addresses) {
      result = platform::dns::query(job.Query, job.Type, address, job.Transport);
      if (result.status != platform::dns::kTimeout && result.status != platform::dns::kSocketFailure) break;
    }
    if (result.status != platform::dns::kOk) {
      post({row, "", "", errorText(result)});
      continue;
    }
    for (const platform::dns::Record &r : result.records) {
      DnsResultItem item;
      item.ServerRow = row;
      item.RowText = std::string(DnsTypeName(r.type)) + " (" + DnsSectionName(r.section) + ")";
      item.ResultText = r.data + " (" + r.owner + ")";
      post(std::move(item));
    }
  }
}

}  // namespace tools
