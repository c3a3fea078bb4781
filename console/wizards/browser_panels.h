// The browsing parts that the Add wizard's pages and the type change
// wizard's pages (and the grids' browse sheets built on them) share: the SNMP
// object browser and the performance counter browser. Each panel builds its
// controls into the page's grid layout, keeps its worker (the MIB walk, the
// counter listing thread) and tells the page through `changed` when what the
// operator picked may have changed; the page keeps its own rules for Next and
// where the pick is stored. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QObject>
#include <QTimer>

#include "console/config/perf_browse.h"
#include "platform/ui.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QWidget;

namespace tools {
class CToolSNMPGrid;
}

namespace wizards {

class PerfPageWindow;

// The MIB walk grid ("4097") over the read-only type ("1032") and value
// ("1033") of the selected row, in rows 0 and 1 of `layout`, and under them
// a line ("walkStatus") that says while the walk waits for the agent, and
// when it ended without an answer.
class SnmpBrowserPanel : public QObject {
 public:
  SnmpBrowserPanel(QWidget *page, QGridLayout *layout, std::function<void()> changed);
  // A walk still running is told to stop; it ends on its own and touches
  // nothing of the page.
  ~SnmpBrowserPanel() override;

  tools::CToolSNMPGrid *Grid() const { return grid_; }
  // The selected row's object id, its path of names and its type text
  // ("" before a pick).
  const std::string &Oid() const { return oid_; }
  const std::string &Path() const { return path_; }
  std::string Type() const;
  // True when the selected row is a leaf of a numeric type (INTEGER,
  // UNSIGNED32, COUNTER64, COUNTER32, GAUGE32, TIMETICKS).
  bool NumericLeafChosen() const;

  // Walks `host` with `community` unless the grid holds or is reading that
  // walk already. Another host or community clears the old tree at once and
  // starts a new walk; a walk of the previous agent that is still ending is
  // waited for.
  void Walk(const std::string &host, const std::string &community);
  // Stops the walk, then checks once a second that it ended: after 60 s the
  // box "Could not stop the thread!" says it did not.
  void StopWalk();

 private:
  void tryStart(int request, int tries);
  void pollStop();

  QWidget *page_;
  std::function<void()> changed_;
  tools::CToolSNMPGrid *grid_;
  QLineEdit *type_;
  QPlainTextEdit *value_;
  QLabel *status_;
  std::string oid_, path_;
  platform::ui::WindowHandle window_;
  QTimer poll_;
  int polls_ = 0;
  // The number of the last walk asked for: a retry of an older one gives up.
  int request_ = 0;
  bool starting_ = false;
};

// The performance object combo ("1034"), the counter ("1035") and instance
// ("1036") lists and the "Searching" line ("1120") shown while the listing
// thread runs, in rows 0 to 3 of `layout`.
class PerfBrowserPanel : public QObject {
 public:
  // What the panel selects as the names arrive (the stored object, counter
  // and instance of a target being changed); empty texts select nothing.
  struct Preselect {
    std::string Object, Counter, Instance;
  };

  PerfBrowserPanel(QWidget *page, QGridLayout *layout, std::function<void()> changed);
  // Joins the listing thread (its messages for the gone page are dropped).
  ~PerfBrowserPanel() override;

  QComboBox *Objects() const { return objects_; }
  QListWidget *Counters() const { return counters_; }
  QListWidget *Instances() const { return instances_; }
  // The listing thread runs.
  bool Busy() const { return busy_; }
  std::string Object() const;
  std::string Counter() const;
  std::string Instance() const;
  // An object and a counter are chosen, and an instance where the object
  // has instances.
  bool Chosen() const;

  // Lists the objects of `host` unless they are listed for it already.
  void List(const std::string &host, std::function<Preselect()> preselect = {});
  // The operator chose another object: its counters and instances are listed.
  std::function<void(const std::string &object)> ObjectChosen;

 private:
  void onMessage(const config::PerfMessage &m);
  void objectChanged();
  void listItems(const std::string &object);

  std::function<void()> changed_;
  std::function<Preselect()> preselect_;
  QComboBox *objects_;
  QListWidget *counters_, *instances_;
  QLabel *searching_;
  bool busy_ = false;
  std::shared_ptr<PerfPageWindow> window_;
  std::thread thread_;
};

}  // namespace wizards
