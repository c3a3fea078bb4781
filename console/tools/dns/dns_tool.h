// CToolDns: the DNS tool, a modeless console window ("DNS Tool") that asks
// each DNS server of the operator's list (or this computer's name servers)
// for a name and record type, each query on a worker thread of its own, and
// shows every returned record in its grid: one root row per query, a child
// row per server, a grandchild row per record. It keeps the names queried
// (CacheDNS) and the server list (ReadDnsToolList/WriteDnsToolList) and
// saves both when it closes.
// GUI thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "console/tools/dns/dns_logic.h"
#include "console/tools/tool_window.h"

class QListWidget;

namespace tools {

class CDNSGrid : public CToolGrid {
 public:
  explicit CDNSGrid(QWidget *parent);
  uint32_t GetFocusCellColor() override { return 0x0000C0; }
};

class CToolDns : public CToolWindow {
 public:
  explicit CToolDns(QWidget *parent);
  ~CToolDns() override;

  void SetHostText(const std::string &name) override;
  void OnInitDialog() override {}
  void OnStart() override;  // the Query button
  int32_t JobCount() const override { return static_cast<int32_t>(jobs_.size()); }
  void StopAll() override {}
  CDNSGrid *DnsGrid() const { return grid_; }
  QComboBox *QueryBox() const { return query_; }
  QComboBox *TypeBox() const { return type_; }
  QListWidget *ServerList() const { return serverList_; }
  QLineEdit *ServerEdit() const { return server_; }
  const std::vector<std::string> &Servers() const { return servers_; }
  void AddServer();
  void DeleteServer();
  // Where the queries go on each server (port 53; tests use their own).
  void SetTransport(const platform::dns::Transport &t) { transport_ = t; }

 protected:
  intptr_t OnMessage(platform::ui::WindowMessage &m) override;
  void saveDefaults() override;
  void closeTick() override { finishClosing(); }

 private:
  CDNSGrid *grid_ = nullptr;
  QComboBox *query_ = nullptr;
  QComboBox *type_ = nullptr;
  QListWidget *serverList_ = nullptr;
  QLineEdit *server_ = nullptr;
  std::vector<std::string> history_;
  std::vector<std::string> servers_;
  platform::dns::Transport transport_;
  // Per query: its server rows.
  std::vector<std::vector<CTreeItem *>> jobs_;
};

}  // namespace tools
