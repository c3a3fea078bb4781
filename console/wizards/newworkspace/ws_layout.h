// The New Workspace wizard's generator layout: from the block table to the
// list of things to make on the workspace, in order (bus lines, labels,
// devices, links, the internet cloud and exit router, and where each host's
// interface graphs and host tests go), and the text of "WizBlocks.kti".
// Qt-free and without side effects: the wizard makes the elements, graphs
// and targets from the list on the GUI thread.
//
// The layout is a grid of columns (host slots) and rows (network levels,
// counted from the bottom). Networks the operator unchecked (Include 0) are
// left out. A level past the last row still gets a row position (above the
// others, moved down with them when the top would be negative).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/wizards/newworkspace/scan_data.h"

namespace newws {

struct LayoutRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const LayoutRect &) const = default;
};

struct LayoutOptions {
  bool Compact = true;
  // This computer's addresses: a device with one of them shows the picture
  // "LogoKeltrane".
  std::vector<std::string> LocalAddresses;
};

struct GeneratedItem {
  enum class What { Element, InterfaceGraphs, HostTests };
  What Kind = What::Element;

  // Element: kind 1 line, 2 device, 3 cloud, 4 text; its texts and style.
  uint8_t ElementKind = 0;
  LayoutRect Rect;  // the element's rectangle, or the graph's
  std::string Ip, Mask, Fqdn, Head, Detail, Picture;
  int32_t Style = 0;

  // InterfaceGraphs: the agent and community to ask, the interface address
  // to watch, and the answer flags of the host that decide (SNMP graph and
  // alarm, else a counter graph, else nothing).
  std::string Agent, Community, InterfaceAddress;
  uint8_t SnmpAnswered = 0, PerfAnswered = 0;

  // HostTests: the host's address and its check results.
  std::string HostAddress;
  std::vector<uint8_t> CheckPassed;
};

struct GeneratedLayout {
  std::vector<GeneratedItem> Items;
  std::string BlocksFileText;  // "WizBlocks.kti", CR LF line ends
};

// The system description of an SNMP agent ("system.sysDescr.0"), asked for
// the devices whose host answered SNMP; may be empty.
using DescribeAgent = std::function<std::string(const std::string &agent, const std::string &community)>;

// `blocks` gets the layout's ColumnStart and ColumnWidth.
GeneratedLayout GenerateLayout(std::vector<WizardBlockRecord> &blocks, const LayoutOptions &options,
                               const DescribeAgent &describe);

// side(a, b, c): the horizontal offset of a side branch on a device of
// height a and width b, at c below the device's top.
int32_t SideOffset(int32_t a, int32_t b, int32_t c);

}  // namespace newws
