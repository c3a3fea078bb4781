#include "console/wizards/newworkspace/ws_layout.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

namespace newws {

namespace {

struct Metrics {
  int32_t columnPitch, rowPitch, deviceWidth, deviceHeight, graphHeight, hostDrop, lineWidth, margin, busInset,
      branchStep, routerOffset, routerGraphOffset, labelOffset, labelWidth, labelHeight, routerLabelShift,
      routerLabelOffset, routerLabelWidth, routerLabelHeight, internetLift;
};
constexpr Metrics kNormal{100, 300, 85, 85, 50, 20, 2, 30, 10, 10, 200, 120, -23, 220, 20, 10, -23, 115, 20, 120};
constexpr Metrics kCompact{65, 190, 60, 55, 30, 10, 2, 20, 10, 10, 130, 70, -16, 200, 14, 10, -16, 100, 14, 60};
constexpr int32_t kCloudHeight = 30;
const char *const kHostMask = "255.255.255.255";

bool sameText(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

LayoutRect box(int32_t x, int32_t y, int32_t w, int32_t h) { return {x, y, x + w, y + h}; }

class Generator {
 public:
  Generator(std::vector<WizardBlockRecord> &blocks, const LayoutOptions &options, const DescribeAgent &describe)
      : all_(blocks), options_(options), describe_(describe), m_(options.Compact ? kCompact : kNormal) {
    for (size_t i = 0; i < blocks.size(); ++i)
      if (blocks[i].Include) nets_.push_back(i);
  }

  GeneratedLayout run() {
    if (nets_.empty()) return {};
    prepare();
    for (size_t w = 0; w < nets_.size(); ++w) drawNetwork(w);
    return std::move(out_);
  }

 private:
  WizardBlockRecord &net(size_t w) { return all_[nets_[w]]; }
  int32_t level(size_t w) { return std::max(1, net(w).NetworkHops); }
  int32_t row(int32_t t) {
    t = std::clamp(t, 0, static_cast<int32_t>(rows_.size()) - 1);
    return rows_[static_cast<size_t>(t)];
  }
  int32_t slotsBefore(int32_t column) {
    int32_t sum = 0;
    for (int32_t c = 0; c < column && c < static_cast<int32_t>(hostSlots_.size()); ++c) sum += hostSlots_[static_cast<size_t>(c)];
    return sum;
  }
  int32_t slotsOf(size_t w) {
    int32_t sum = 0;
    for (int32_t c = net(w).ColumnStart; c < net(w).ColumnStart + net(w).ColumnWidth; ++c)
      if (c >= 0 && c < static_cast<int32_t>(hostSlots_.size())) sum += hostSlots_[static_cast<size_t>(c)];
    return sum;
  }
  int32_t slotX(size_t w, int32_t x) { return m_.margin + m_.columnPitch * (slotsBefore(net(w).ColumnStart) + x); }
  bool drawn(const std::string &address) {
    return std::any_of(drawnRouters_.begin(), drawnRouters_.end(), [&](const std::string &d) { return sameText(d, address); });
  }

  void prepare() {
    const size_t n = nets_.size();
    int32_t maxLevel = 1;
    for (size_t w = 0; w < n; ++w) maxLevel = std::max(maxLevel, level(w));
    perLevel_.assign(static_cast<size_t>(maxLevel) + 1, 0);
    for (size_t w = 0; w < n; ++w) ++perLevel_[static_cast<size_t>(level(w))];
    int32_t total = *std::max_element(perLevel_.begin(), perLevel_.end());
    int32_t rowCount = 0;
    for (int32_t k = 1; k <= maxLevel; ++k)
      if (perLevel_[static_cast<size_t>(k)] > 0 || perLevel_[static_cast<size_t>(k - 1)] > 0) ++rowCount;

    for (size_t w = 0; w < n; ++w) {
      int32_t width = 0;
      for (size_t o = 0; o < n; ++o)
        if (o != w && BlockHolds(net(w), net(o).ReachedThrough, true)) ++width;
      net(w).ColumnWidth = std::max(1, width);
      net(w).ColumnStart = -1;
    }
    for (int32_t lv = 1; lv <= maxLevel; ++lv) {
      int32_t running = 0;
      for (size_t w = 0; w < n; ++w) {
        if (level(w) != lv || net(w).ColumnStart != -1) continue;
        net(w).ColumnStart = running;
        running += net(w).ColumnWidth;
        for (size_t o = 0; o < n; ++o)
          if (o != w && net(o).ColumnStart == -1 && net(o).ReachedThrough == net(w).ReachedThrough) {
            net(o).ColumnStart = running;
            running += net(o).ColumnWidth;
          }
      }
    }

    internet_ = n;
    for (size_t w = 0; w < n && internet_ == n; ++w)
      if (net(w).IsInternet()) internet_ = w;
    if (internet_ < n) {
      const int32_t iLevel = level(internet_);
      for (size_t w = 0; w < n && pathColumn_ < 0; ++w) {
        if (w == internet_ || level(w) >= iLevel) continue;
        for (const WizardHostEntry &h : net(w).Hosts)
          if (h.Address == net(internet_).ReachedThrough) {
            pathColumn_ = total++;
            exitLevel_ = level(w);
            internetLevel_ = iLevel;
            break;
          }
      }
    }

    for (int32_t lv = 1; lv <= maxLevel; ++lv) {
      if (exitLevel_ >= 0 && lv > exitLevel_ && lv < internetLevel_) continue;
      size_t widest = n;
      for (size_t w = 0; w < n; ++w)
        if (level(w) == lv && (widest == n || net(w).ColumnStart + net(w).ColumnWidth >
                                                  net(widest).ColumnStart + net(widest).ColumnWidth))
          widest = w;
      if (widest == n) continue;
      const int32_t end = net(widest).ColumnStart + net(widest).ColumnWidth;
      if (end < total) net(widest).ColumnWidth = total - net(widest).ColumnStart;
    }

    int32_t columns = total;
    for (size_t w = 0; w < n; ++w) columns = std::max(columns, net(w).ColumnStart + net(w).ColumnWidth);
    totalColumns_ = columns;
    hostSlots_.assign(static_cast<size_t>(columns), 0);
    for (size_t w = 0; w < n; ++w) {
      const int32_t slots = net(w).HostCount() / net(w).ColumnWidth + 1;
      for (int32_t c = net(w).ColumnStart; c < net(w).ColumnStart + net(w).ColumnWidth; ++c)
        hostSlots_[static_cast<size_t>(c)] = std::max(hostSlots_[static_cast<size_t>(c)], slots);
    }

    std::string text;
    for (size_t w = 0; w < n; ++w) {
      char line[128];
      std::snprintf(line, sizeof line, "%zu\t%s\t%i\t%i\t%i\r\n", nets_[w], net(w).NetworkText().c_str(),
                    net(w).ColumnStart, net(w).ColumnWidth, net(w).NetworkHops);
      text += line;
    }
    out_.BlocksFileText = text;

    // Every level has a row position, also one past the last counted row.
    const int32_t last = std::max(rowCount, maxLevel);
    rows_.resize(static_cast<size_t>(last) + 1);
    for (int32_t t = 0; t <= last; ++t) rows_[static_cast<size_t>(t)] = (rowCount - t) * m_.rowPitch + m_.margin;
    if (internet_ < n) {
      const int32_t iLevel = level(internet_);
      for (int32_t t = std::max(0, rowCount - iLevel); t <= rowCount - 1 && t <= last; ++t)
        rows_[static_cast<size_t>(t)] -= m_.internetLift;
    }
    const int32_t lowest = *std::min_element(rows_.begin(), rows_.end());
    if (lowest < 0)
      for (int32_t &r : rows_) r += m_.margin - lowest;
  }

  void element(uint8_t kind, LayoutRect rect, std::string ip, std::string mask, std::string fqdn, std::string head,
               std::string detail, std::string picture, int32_t style) {
    GeneratedItem item;
    item.Kind = GeneratedItem::What::Element;
    item.ElementKind = kind;
    item.Rect = rect;
    if (style != -1 && std::any_of(options_.LocalAddresses.begin(), options_.LocalAddresses.end(),
                                   [&](const std::string &a) { return a == ip; }))
      picture = "LogoKeltrane";
    item.Ip = std::move(ip);
    item.Mask = std::move(mask);
    item.Fqdn = std::move(fqdn);
    item.Head = std::move(head);
    item.Detail = std::move(detail);
    item.Picture = std::move(picture);
    item.Style = style;
    out_.Items.push_back(std::move(item));
  }
  void line(LayoutRect rect, std::string ip, std::string mask, std::string fqdn, int32_t style) {
    element(1, rect, std::move(ip), std::move(mask), std::move(fqdn), "", "", "", style);
  }
  void graphs(LayoutRect rect, const std::string &agent, const WizardHostEntry &flags, const std::string &interface) {
    GeneratedItem item;
    item.Kind = GeneratedItem::What::InterfaceGraphs;
    item.Rect = rect;
    item.Agent = agent;
    item.Community = flags.Community;
    item.InterfaceAddress = interface;
    item.SnmpAnswered = flags.SnmpAnswered;
    item.PerfAnswered = flags.PerfAnswered;
    out_.Items.push_back(std::move(item));
  }
  void hostTests(const WizardHostEntry &host) {
    GeneratedItem item;
    item.Kind = GeneratedItem::What::HostTests;
    item.HostAddress = host.Address;
    item.CheckPassed = host.CheckPassed;
    out_.Items.push_back(std::move(item));
  }
  std::string description(const WizardHostEntry &host, const std::string &community, bool answered) {
    if (!answered || !describe_) return "";
    return describe_(host.Address, community);
  }
  // A block's host with `address`, or null.
  static const WizardHostEntry *hostOf(const WizardBlockRecord &b, const std::string &address) {
    for (const WizardHostEntry &h : b.Hosts)
      if (h.Address == address) return &h;
    return nullptr;
  }

  void drawNetwork(size_t w) {
    WizardBlockRecord &W = net(w);
    const int32_t busY = row(level(w));
    if (!W.IsInternet()) {
      const int32_t before = slotsBefore(W.ColumnStart);
      line({before * m_.columnPitch + m_.margin + m_.busInset, busY,
            m_.columnPitch * (before + slotsOf(w)) - m_.busInset, busY + m_.lineWidth},
           W.Address, W.Netmask, "", 0);
      element(4,
              box(before * m_.columnPitch + m_.margin + m_.busInset + m_.deviceWidth, busY + m_.labelOffset,
                  m_.labelWidth, m_.labelHeight),
              "", "", "", "", W.NetworkText(), "", -1);
    } else {
      drawInternet(w);
    }
    drawHosts(w, busY);
  }

  void drawInternet(size_t w) {
    WizardBlockRecord &I = net(w);
    const int32_t iLevel = level(w);
    const int32_t cloudTop = row(iLevel);
    element(3, {m_.margin + m_.busInset, cloudTop, m_.columnPitch * slotsBefore(totalColumns_) - m_.busInset,
                cloudTop + kCloudHeight},
            "0.0.0.0", "0.0.0.0", "", "", "", "", -1);
    for (size_t n = 0; n < nets_.size(); ++n) {
      if (n == w) continue;
      WizardBlockRecord &N = net(n);
      for (const WizardHostEntry &h : N.Hosts) {
        if (h.Address != I.ReachedThrough || drawn(h.Address)) continue;
        const int32_t x =
            m_.margin + m_.columnPitch * slotsBefore(pathColumn_ >= 0 ? pathColumn_ : N.ColumnStart);
        const LayoutRect device = box(x, row(iLevel - 1) + m_.routerOffset - m_.rowPitch, m_.deviceWidth, m_.deviceHeight);
        element(2, device, h.Address, N.Netmask, h.Fqdn, h.SnmpAnswered ? h.Community : "",
                description(h, h.Community, h.SnmpAnswered), "", 3);
        drawnRouters_.push_back(h.Address);
        hostTests(h);
        graphs(box(x + m_.deviceWidth + 20, device.Top + 20, m_.deviceWidth, m_.graphHeight), h.Address, h, h.Address);
        const int32_t lx = x + (m_.deviceWidth - m_.lineWidth) / 2;
        line({lx, cloudTop + 15, lx + m_.lineWidth, device.Top}, "0.0.0.0", kHostMask, h.Fqdn, -1);
        int32_t end = row(level(n) - 1) - m_.rowPitch;
        if (end < device.Bottom) end = device.Bottom + 5;
        line({lx, device.Bottom, lx + m_.lineWidth, end}, h.Address, kHostMask, h.Fqdn, -1);
      }
    }
  }

  // The first included block whose ReachedThrough or EntersFrom is `address`.
  size_t routerBlockOf(const std::string &address) {
    for (size_t u = 0; u < nets_.size(); ++u)
      if (!address.empty() && (net(u).ReachedThrough == address || net(u).EntersFrom == address)) return u;
    return nets_.size();
  }

  void drawHosts(size_t w, int32_t busY) {
    WizardBlockRecord &W = net(w);
    int32_t routerSlot = 0, hostSlot = 0;
    for (const WizardHostEntry &host : W.Hosts) {
      const size_t u = routerBlockOf(host.Address);
      if (u < nets_.size()) {
        const int32_t r = routerSlot++;
        if (net(u).EntersFrom == host.Address) drawRouter(w, busY, host, r);
        continue;
      }
      const int32_t h = hostSlot++;
      const LayoutRect device = box(slotX(w, h + 1), busY + m_.hostDrop, m_.deviceWidth, m_.deviceHeight);
      element(2, device, host.Address, W.Netmask, host.Fqdn, host.SnmpAnswered ? host.Community : "",
              description(host, host.Community, host.SnmpAnswered), "Workstation", 0);
      hostTests(host);
      graphs(box(device.Left, device.Bottom + 10, m_.deviceWidth, m_.graphHeight), host.Address, host, host.Address);
      const int32_t lx = device.Left + (m_.deviceWidth - m_.lineWidth) / 2;
      line({lx, busY, lx + m_.lineWidth, device.Top}, host.Address, kHostMask, "", -1);
    }
  }

  void drawRouter(size_t w, int32_t busY, const WizardHostEntry &entry, int32_t r) {
    WizardBlockRecord &W = net(w);
    size_t parent = nets_.size();
    for (size_t p = 0; p < nets_.size() && parent == nets_.size(); ++p)
      if (BlockHolds(net(p), W.ReachedThrough, false)) parent = p;
    if (parent == nets_.size() || drawn(W.ReachedThrough)) return;

    const LayoutRect device = box(slotX(w, r), busY + m_.routerOffset, m_.deviceWidth, m_.deviceHeight);
    if (const WizardHostEntry *router = hostOf(net(parent), W.ReachedThrough)) {
      element(2, device, router->Address, net(parent).Netmask, router->Fqdn,
              entry.SnmpAnswered ? router->Community : "", description(*router, router->Community, entry.SnmpAnswered),
              "", 3);
      hostTests(*router);
    } else {
      element(2, device, W.ReachedThrough, "", "", "", "", "", 3);
    }
    drawnRouters_.push_back(W.ReachedThrough);
    const int32_t lx = device.Left + (m_.deviceWidth - m_.lineWidth) / 2;
    int32_t end = row(level(w) - 1);
    if (end < device.Bottom) end = device.Bottom + 5;
    line({lx, device.Bottom, lx + m_.lineWidth, end}, W.ReachedThrough, kHostMask, "", -1);

    size_t v = nets_.size();
    for (size_t i = 0; i < nets_.size() && v == nets_.size(); ++i)
      if (net(i).EntersFrom == entry.Address) v = i;
    if (v == nets_.size()) return;
    WizardBlockRecord &V = net(v);
    line({lx, busY, lx + m_.lineWidth, device.Top}, V.EntersFrom, kHostMask, "", 0);
    element(4,
            box(slotX(w, r) + (m_.deviceWidth - m_.lineWidth) / 2 + m_.routerLabelShift,
                busY + m_.routerOffset + m_.routerLabelOffset, m_.routerLabelWidth, m_.routerLabelHeight),
            "", "", "", "", V.EntersFrom, "", -1);

    const WizardHostEntry *routerHost = nullptr;
    for (size_t i = 0; i < nets_.size() && routerHost == nullptr; ++i) routerHost = hostOf(net(i), V.ReachedThrough);
    if (routerHost != nullptr) {
      graphs(box(slotX(w, r), busY + m_.routerGraphOffset, m_.deviceWidth, m_.graphHeight), V.ReachedThrough,
             *routerHost, V.EntersFrom);
      graphs(box(slotX(w, r), busY + m_.rowPitch + 10, m_.deviceWidth, m_.graphHeight), V.ReachedThrough,
             *routerHost, V.ReachedThrough);
    }

    // Side branches: V's siblings further right on this level.
    const int32_t onLevel = perLevel_[static_cast<size_t>(level(w))];
    std::vector<size_t> siblings;
    for (size_t i = 0; i < nets_.size(); ++i)
      if (i != v && net(i).ReachedThrough == V.ReachedThrough && net(i).ColumnStart > V.ColumnStart &&
          net(i).ColumnStart < onLevel)
        siblings.push_back(i);
    const int32_t k = static_cast<int32_t>(siblings.size());
    if (k == 0) return;
    const int32_t firstOffset = m_.deviceHeight / 2 - m_.branchStep * (k / 2);
    int32_t running = 0, s = 0;
    const int32_t before = slotsBefore(W.ColumnStart);
    for (int32_t p = V.ColumnStart + 1; p < onLevel; ++p) {
      if (p - 1 >= 0 && p - 1 < static_cast<int32_t>(hostSlots_.size())) running += hostSlots_[static_cast<size_t>(p - 1)];
      size_t sib = nets_.size();
      for (size_t i : siblings)
        if (net(i).ColumnStart == p) {
          sib = i;
          break;
        }
      if (sib == nets_.size()) continue;
      ++s;
      const WizardBlockRecord &S = net(sib);
      const int32_t y = busY + m_.routerOffset + firstOffset + (s - 1) * m_.branchStep;
      const int32_t d = SideOffset(m_.deviceHeight, m_.deviceWidth, (s - 1) * m_.branchStep + firstOffset);
      const int32_t x2 = m_.margin + m_.columnPitch * (before + running) + (m_.columnPitch - m_.lineWidth) / 2;
      line({slotX(w, r) + d, y, x2, y + m_.lineWidth}, S.EntersFrom, kHostMask, "", -1);
      line({x2, busY, x2 + m_.lineWidth, y + m_.lineWidth}, S.EntersFrom, kHostMask, "", -1);
      const int32_t labelBottom = busY + m_.branchStep * s + m_.routerOffset + m_.lineWidth;
      element(4, {x2 + m_.routerLabelShift, labelBottom - m_.routerLabelHeight, x2 + m_.routerLabelShift + m_.routerLabelWidth, labelBottom},
              "", "", "", "", S.EntersFrom, "", -1);
      if (routerHost != nullptr)
        graphs(box(m_.margin + m_.columnPitch * (before + running), busY + 50, m_.deviceWidth, m_.graphHeight),
               V.ReachedThrough, *routerHost, S.EntersFrom);
    }
  }

  std::vector<WizardBlockRecord> &all_;
  const LayoutOptions &options_;
  const DescribeAgent &describe_;
  const Metrics m_;
  std::vector<size_t> nets_;
  std::vector<int32_t> perLevel_, hostSlots_, rows_;
  std::vector<std::string> drawnRouters_;
  size_t internet_ = 0;
  int32_t pathColumn_ = -1, exitLevel_ = -1, internetLevel_ = -1, totalColumns_ = 0;
  GeneratedLayout out_;
};

}  // namespace

int32_t SideOffset(int32_t a, int32_t b, int32_t c) {
  const int32_t half = b / 2;
  if (c <= 0 || c >= a || a / 2 == 0) return half;
  const double ratio = static_cast<double>(c) / (a / 2);
  if (c < a / 2) return half + static_cast<int32_t>(half * ratio);
  const double rest = static_cast<double>(c - a / 2) / (a / 2);
  return half + static_cast<int32_t>(half * (1.0 - rest));
}

GeneratedLayout GenerateLayout(std::vector<WizardBlockRecord> &blocks, const LayoutOptions &options,
                               const DescribeAgent &describe) {
  return Generator(blocks, options, describe).run();
}

}  // namespace newws
