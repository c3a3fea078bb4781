// ktconsoledriver: the console Keltrane run through its own entry
// (console::RunConsole, what Keltrane's main runs, leave path included), with
// a person's input given by QTest once the workspaces show. The first
// argument lists the steps, separated by commas, done in order; any further
// arguments go to the console.
//
//   options  the side bar's "List Items under Category" and "Use Dot Notation
//            for Netmask" ("All" tab), "Flat View" ("Properties" tab), the
//            graph pane's "Show Service Stats" ("Graphs" tab, nothing
//            selected), and View > Bottom Bar (the bar hidden), each a
//            click on its tab, button or menu item
//   values   changes what the console keeps beyond the options, each through
//            its window: a click on a device of the shown workspace, then
//            the graph pane's "Time-Line Zoom In" and a drag of its ruler's
//            left edge to the left (the time line's three values); a drag
//            of the Properties grid's first column edge (PropColwidth);
//            Workspace > Scale > Scale to Height, or to Width where it is
//            scaled to its height (the workspace's scale type); Tools >
//            Trace Route with "Show Adv" and a TTL other than the one shown
//            typed (the trace defaults); Tools > DNS Query with server
//            127.0.0.1 added and a query of this run's own typed and started
//            with Return (the DNS history and server list); Tools > SNMP
//            Browser with a host and a community of this run's own typed and
//            Return (the recent-host cache). The tool windows stay open.
//            Prints "values NAME=V" lines of what it set.
//   report   prints what the side bar shows of those, one "shown NAME=0|1"
//            line each, and photographs each tab (leave_side_bar_N.png)
//   recall   prints what this start shows of the values above, one "shown
//            NAME=V" line each (the tool windows opened from the Tools menu
//            to read their fields and lists; the remembered host picked in
//            the SNMP browser's list to show its community)
//   close    the window's close, as the window manager sends it
//   exit     File > Exit, clicked in the menu
//   box      View > Bar Placement, clicked in the menu: its question box
//            opens and "box" is printed once it shows (the step ends when
//            the box does)
//   graphs   waits until every target on a graph of the shown workspace
//            was polled three times after the step began (60 s at most),
//            then prints for each such target "ring T count=N oldest=TICK
//            min=V max=V" (its ring as the console reads it: samples, the
//            tick of the oldest, the lowest and highest value) and "graph G
//            target T top=Y bottom=Y" (the rows of the graph's plot, as
//            drawn now, that hold the target's line colour; -1 for none),
//            photographs the main window (graphs.png), then "graphs end"
//   walk     every command of the main menus clicked and every window it
//            opens looked at and closed (tests/console_walk.h says what it
//            prints), then "walk end ..."
//   joining  before the view has its workspaces (the first step then): waits
//            until the view's waiting text says the aquirer app does not
//            answer, photographs the main window (joining.png), prints
//            "waiting TEXT" (the text, rows joined by " / "), "waiting-ink
//            N" (the pixels of the photograph's text colour inside the
//            text's place) and the Edit menu as "edit" below, then goes on
//            with the next step once the view is up
//   wait     prints "ready" and leaves the console running (for a signal)
//   survive  prints "ready" and answers commands on stdin, one per line, with
//            what a person sees while the aquirer app ends and another takes
//            over, or another program the console watches is gone (the
//            step ends at once; "quit" closes the window):
//              state         "notice=TEXT" (the status bar's notices that
//                            are up, empty when none), "ended=TEXT" (the
//                            ended notices kept beside their recovery,
//                            "OUTAGE  ->  RECOVERY"), "shown=T1|T2|..."
//                            (the notice pane's pieces as drawn, elided),
//                            "fits=W/R|..." (each piece's whole text's
//                            width and its row's room, pixels),
//                            "width=W" (the main window's width),
//                            "status=TEXT" (the text pane), "polled=0|1"
//                            (every tab's mark says polled), "aquirer=0|1"
//                            (this console is the aquirer app),
//                            "service=0|1" (the console's watch has a
//                            running service in view), "apps=N" (the
//                            programs its app table holds), then "state
//                            end"
//              frames N MS   photographs the status bar N times, MS ms
//                            apart, and prints "frame I red=R green=G
//                            grey=Y" for each: its pixels in the outage's
//                            red, the recovery's green and the grey of an
//                            outage that is over; then "frames end"
//              tip           rests the mouse on the notice pane until its
//                            tooltip shows; prints "tip TEXT" for each of
//                            its lines, then "tip end"
//              dismiss       clicks the notice pane's first recovery
//                            piece (where it first turns green), prints
//                            "dismissed"
//              rows          opens Aquirer > Aquirer/Target List (its menu
//                            item clicked) and prints "row ID STATE|INFO"
//                            for each target row, then "rows end"
//              ring ID       "ring ID ticks=T1,T2,..." the ticks of the
//                            samples the graphs read for target ID (their
//                            look-up and data source), newest first ("ring
//                            ID none" without a ring)
//              pixels G RGB  "pixels G N": the pixels of colour RGB (hex
//                            COLORREF) in the shown workspace's graph G
//              columns G RGB "columns G width=W x=X1,X2,...": the columns
//                            of graph G's plot (W wide) that hold a pixel of
//                            colour RGB, left to right
//              logs [WORD]   shows the bottom bar's Logs tab and prints
//                            "logrow TEXT" for each row holding WORD
//                            (without one: "Polling"), then "logs end"
//              alarms        shows the bottom bar's Alarms tab (a click on
//                            it) and prints "alarm CELL|CELL|..." for each
//                            row of its grid, then "alarms end"
//              saveas PATH   File > Save As clicked in the menu, PATH typed
//                            into its dialog's file name and its Save
//                            button clicked (Yes
//                            to replacing a file that is there); a box
//                            that shows is photographed (saveas_box.png),
//                            "box TITLE" and "box LINE" for each of its
//                            lines are printed and its OK is clicked; then
//                            "saveas end"
//              rename TEXT   a double click on the first workspace's tab,
//                            TEXT typed into its label by keys and Return
//                            ("renametab N TEXT": tab N's); a box
//                            that shows prints "box TEXT" (its text on
//                            one line) and its OK is clicked; then "tab
//                            TEXT" (what the tab shows once the edit is
//                            done) and "rename end"
//              exit          File > Exit, clicked in the menu
//              note TEXT     logs TEXT at Info as the console's own line
//                            (a later line of this process: what it
//                            logged before is in the log once TEXT is),
//                            prints "noted"
//              edit          opens the Edit menu with a click on its title
//                            and prints "edit ID enabled=0|1 TEXT" for
//                            each of its items, as it shows them, and
//                            "editbar ID enabled=0|1" for each button of
//                            the Edit tool bar; closes the menu with
//                            Escape; then "edit end"
//              shot NAME     saves the main window as NAME.png in the
//                            screenshot folder (NAME with a folder: there),
//                            prints "shot NAME"
//              scale         what a person meets on a large definition,
//                            once the console handled what was pending
//                            ("scale settle-ms=T"):
//                            "scale target-list-ms=T rows=N plain-ms=B"
//                            (Aquirer > Aquirer/Target List clicked until
//                            its rows painted), "scale alarm-list-ms=T
//                            rows=N plain-ms=B" (Alarms > Show/Edit
//                            Alarms clicked, then its "Show All" button,
//                            until all rows painted); B: the same rows'
//                            texts written into a plain table model and
//                            a QTableView over it of the list's size
//                            shown until it painted,
//                            "scale target-fill-us=T" and "scale
//                            alarm-fill-us=T" (each list filled again in
//                            its open window and repainted),
//                            "scale target-round-us=T plain-us=P" and
//                            "scale alarm-round-us=T plain-us=P" (every
//                            row of the list refreshed once, beside the
//                            same live states read in a plain loop),
//                            "scale info N TEXT" (target list rows by
//                            their info text), "scale rings mapped=M
//                            of=N lookup-us=L mappings=K rss-kb=R
//                            anon-kb=A shmem-kb=S" (the targets whose ring
//                            this process maps, found by id in L us for all
//                            N, its mappings and memory), then
//                            "scale end"
//              firstrun      the First Run Wizard of a console on an
//                            empty definition, once it shows: "Close this
//                            Wizard" ticked and Finished clicked; then
//                            "firstrun closed" ("firstrun none" when none
//                            showed within 30 s)
//              addgraph X Y snmp HOST COMMUNITY OID RATE TIMEOUT NAME
//              addgraph X Y script FILE RATE TIMEOUT NAME
//                            Edit > Insert > Graph clicked in the menu, a
//                            click on the shown canvas at (X, Y), and the
//                            Add Graph wizard's pages filled as a person
//                            fills them (the object walked to in the tree
//                            with the keys and clicked; a line graph up to
//                            2000; NAME for the target and the graph,
//                            or TARGET|GRAPH for each its own);
//                            then "addgraph graph=G target=T aquirer=A" of
//                            what it stored, or "addgraph failed"
//              names         each workspace shown in turn (a click on its
//                            tab) and "name G HEX" for each of its graph
//                            windows: the bytes of the name its title bar
//                            draws, in hex; then "names end"
//              tabs          "tab I HEX" for each workspace tab: the bytes
//                            of the text it shows, in hex; then "tabs end"
//              titles        opens Aquirer > Aquirer/Target List (its menu
//                            item clicked) and prints "title ID HEX" for
//                            each target row: the bytes of the name the
//                            row shows before its " [aquirer]", in hex;
//                            then "titles end"
//              newworkspace  Workspace > New Blank Workspace clicked in the
//                            menu; then "newworkspace N" of the workspace
//                            it shows
//              retitle G graph TEXT, retitle G target TEXT,
//              retitle G community TEXT, retitle -1 workspace TEXT
//                            a click on graph G (or on the shown workspace
//                            where it holds nothing), the side bar's
//                            Properties tab, the graph's "Title" row (its
//                            target's "Target Title" or "SNMP Community",
//                            the workspace's "Workspace") walked to with
//                            the keys, its value clicked, TEXT typed by
//                            keys and Return; then "retitle end"
//              profile TEXT  Workspace > Workspace Defaults Manager clicked
//                            in the menu, "Current Workspace" picked and
//                            Add Workspace Profile clicked, the new
//                            profile's title clicked, TEXT typed by keys
//                            and Return, the manager closed; then "profile
//                            end"
//              profilenow TEXT
//                            as "profile", but the manager's window closed
//                            (as the window manager closes it) right after
//                            the typing, while the title's editor is open
//              profiles      "profile N HEX" for each profile row of the
//                            Workspace Defaults Manager (opened from the
//                            menu, then closed): the bytes of its title,
//                            in hex; then "profiles end"
//              backend NAME  Alarms > Failure Action Manager clicked in the
//                            menu, its Add button; in the Action Wizard the
//                            shipped log_condition.js ticked, Next, NAME
//                            typed by keys into the Action Name and Finish;
//                            the manager closed; then "backend id=N"
//              actions       "action ID HEX" for each back-end action row
//                            of the Failure Action Manager (opened from the
//                            menu, then closed): the bytes of the name it
//                            shows, in hex; then "actions end"
//              delete G      a right click on graph G, its menu's "Delete"
//                            and OK to the question; then "delete end"
//              layout save PATH, layout open PATH
//                            File > Save As or File > Open clicked in the
//                            menu, No to saving first, PATH typed into the
//                            file dialog's name and its Open (Save) button
//                            clicked (Yes to replacing a file); then
//                            "layout end" once the workspaces are built
//                            again
//              undo          Edit > Undo clicked in the menu; then "undo
//                            end" once no window is modal, or "undo
//                            failed" where the item is off
//              graphs        the "graphs" step below, from the running
//                            console
//              quit          the window's close
//   refused  for a console that refuses to start (its runtime folder cannot
//            be used): the box it shows before any window is photographed
//            (refused_box.png), "box-shot W H COLOURS" (its size and how
//            many colours the picture holds) and "box TEXT" (its text, line
//            feeds as spaces) are printed, and its OK button is clicked
//
// Prints "steps done" after the last step.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QTableView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>
#include <QWizard>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QHelpEvent>
#include <QToolTip>
#include <QWindow>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

#include <QElapsedTimer>

#include <QSocketNotifier>

#include "console/config/action_store.h"
#include "console/config/console_model.h"
#include "console/grids/item_info.h"
#include "console/grids/properties/live_state.h"
#include "console/panes/bottom_bar.h"
#include "console/panes/logs/log_viewer.h"
#include "console/panes/alarm_list_window.h"
#include "console/panes/target_list_window.h"
#include "console/panes/notification_dialog.h"
#include "console/grids/actions/avail_checks_grid.h"
#include "console/grids/actions/notification_grid.h"
#include "console/grids/properties/properties_grid.h"
#include "console/wizards/action_wizard.h"
#include "console/dialogs/profiles.h"
#include "console/grids/profiles/profile_grid.h"
#include "console/grids/profiles/profile_rows.h"
#include "console/services/target_status.h"
#include "console/elements/target_states.h"
#include "console/shell/status_pane_bar.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "tests/graph_probes.h"
#include "console/canvas/canvas_state.h"
#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/element_table.h"
#include "console/panes/graphs/ruler_slider.h"
#include "console/panes/sidebar/graph_pane.h"
#include "console/panes/sidebar/side_bar.h"
#include "console/tools/dns/dns_tool.h"
#include "console/tools/trace_tool.h"
#include "console/tools/snmp/snmp_tool.h"
#include "console/shell/console_main.h"
#include "console/shell/console_rights.h"
#include "console/shell/frame_commands.h"
#include "console/shell/ktr_app.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/wizards/add_wizard.h"
#include "console/tools/snmp/snmp_grid.h"
#include "tests/grid_input.h"
#include "tests/console_walk.h"

namespace {

using console::CAllGraphHolder;
using console::CMainFrame;
using console::CSideBarWindow;

void say(const std::string &line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

bool fail(const std::string &why) {
  say("failed: " + why);
  return false;
}

CSideBarWindow *sideBarOf(CMainFrame *frame) {
  return dynamic_cast<CSideBarWindow *>(frame->SideBar()->widget());
}

// A click on the tab, as a person selects it.
void clickTab(CSideBarWindow *bar, int tab) {
  QTabBar *tabs = bar->Tabs();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
}

bool clickButton(QWidget *button, const char *what) {
  if (button == nullptr || !button->isVisible() || !button->isEnabled()) return fail(what);
  QTest::mouseClick(button, Qt::LeftButton);
  return true;
}

// A click on the main menu's `title`, then on the item of command `id` in
// the popup that opened.
bool clickMenuItem(CMainFrame *frame, const QString &title, int32_t id) {
  QMenuBar *bar = frame->menuBar();
  QAction *top = nullptr;
  for (QAction *a : bar->actions())
    if (a->text() == title) top = a;
  if (top == nullptr || top->menu() == nullptr) return fail("no menu " + title.toStdString());
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
  QMenu *menu = top->menu();
  if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) return fail("menu did not open");
  QAction *item = frame->Command(id);
  if (item == nullptr) return fail("no command " + std::to_string(id));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  return true;
}

// A click on the main menu's `titles[0]`, then on each sub-menu's entry
// named by the following titles, then on the item of command `id`.
bool clickMenuPath(CMainFrame *frame, const std::vector<QString> &titles, int32_t id) {
  QMenuBar *bar = frame->menuBar();
  QAction *top = nullptr;
  for (QAction *a : bar->actions())
    if (a->text() == titles[0]) top = a;
  if (top == nullptr || top->menu() == nullptr) return fail("no menu " + titles[0].toStdString());
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
  QMenu *menu = top->menu();
  for (size_t i = 1; i <= titles.size(); ++i) {
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) return fail("menu did not open");
    QAction *entry = nullptr;
    for (QAction *a : menu->actions()) {
      if (i == titles.size() ? (!a->isSeparator() && a->menu() == nullptr && a->data().toInt() == id)
                             : a->text() == titles[i])
        entry = a;
    }
    if (entry == nullptr) return fail("no menu entry for " + std::to_string(id));
    const QPoint at = menu->actionGeometry(entry).center();
    QTest::mouseMove(menu, at);
    if (i < titles.size()) {
      // A sub-menu opens under the pointer (a click there would close it).
      menu = entry->menu();
      continue;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
  }
  return true;
}

bool options(CMainFrame *frame) {
  CSideBarWindow *bar = sideBarOf(frame);
  if (bar == nullptr || !bar->isVisible()) return fail("no side bar");
  clickTab(bar, CSideBarWindow::kItemsTab);
  if (!clickButton(bar->CommandButton(console::CAllGrid::kCmdByCategory), "category")) return false;
  if (!clickButton(bar->CommandButton(console::CAllGrid::kCmdDotNotation), "dot notation")) return false;
  clickTab(bar, CSideBarWindow::kPropertiesTab);
  if (!clickButton(bar->CommandButton(CSideBarWindow::kFlatView), "flat view")) return false;
  clickTab(bar, CSideBarWindow::kGraphsTab);
  CAllGraphHolder *pane = bar->GraphPane();
  if (!QTest::qWaitFor([pane] { return pane->CurrentView() == CAllGraphHolder::View::Status; }, 5000))
    return fail("no status chart");
  if (!clickButton(pane->CommandButton(CAllGraphHolder::kServiceStats), "service stats")) return false;
  return clickMenuItem(frame, "&View", 32796);  // Bottom Bar
}

// A press at `from`, the pointer moved to `to` in steps with the button
// held, and the release there.
void drag(QWidget *w, QPoint from, QPoint to) {
  QTest::mousePress(w, Qt::LeftButton, {}, from);
  const int steps = 8;
  for (int i = 1; i <= steps; ++i) QTest::mouseMove(w, from + (to - from) * i / steps);
  QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

// Types over the edit's text: a click into it, Ctrl+A, the keys.
void typeOver(QLineEdit *edit, const QString &text) {
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, text);
}

template <typename W>
W *toolWindow(console::CKTRsdiView *view, console::ConsoleWindow which) {
  // The frame hands its commands to the view through its queue.
  if (!QTest::qWaitFor([view, which] { return view->ConsoleWindowSlot(which) != nullptr; }, 5000)) return nullptr;
  QWidget *w = view->ConsoleWindowSlot(which);
  if (w == nullptr || !QTest::qWaitForWindowExposed(w, 5000)) return nullptr;
  return dynamic_cast<W *>(w);
}

QPushButton *advancedButton(QWidget *tool) { return tool->findChild<QPushButton *>("advanced"); }

bool values(CMainFrame *frame, console::CKTRsdiView *view) {
  CSideBarWindow *bar = sideBarOf(frame);
  if (bar == nullptr || !bar->isVisible()) return fail("no side bar");
  // A device of the shown workspace, clicked on the canvas.
  const config::ConsoleModel &m = config::Model();
  CWorkspace *canvas = m.Workspaces.ShownCanvas;
  if (canvas == nullptr) return fail("no canvas");
  int32_t device = -1;
  for (int32_t i = 0; i < m.Elements.SlotCount() && device < 0; ++i) {
    const config::ElementSlot *e = m.Elements.Slot(i);
    if (e != nullptr && !e->IsFree() && e->Type == config::kElementDevice && e->Workspace == m.Workspaces.ShownNumber)
      device = i;
  }
  if (device < 0) {
    // None yet: Edit > Insert > Device and a click on a free spot.
    if (!clickMenuPath(frame, {"&Edit", "&Insert"}, 32956)) return false;
    // The frame hands its commands to the view through its queue.
    if (!QTest::qWaitFor([] { return canvas::ProcessCanvasState().Insert.Active; }, 5000)) return fail("no insert mode");
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(canvas->width() - 160, canvas->height() - 160));
    QTest::qWait(300);
    for (int32_t i = 0; i < m.Elements.SlotCount() && device < 0; ++i) {
      const config::ElementSlot *e = m.Elements.Slot(i);
      if (e != nullptr && !e->IsFree() && e->Type == config::kElementDevice &&
          e->Workspace == m.Workspaces.ShownNumber)
        device = i;
    }
  }
  if (device < 0) return fail("no device");
  const config::ElementRect r = m.Elements.Slot(device)->Rect;
  const double zoom = canvas->Zoom();
  const QPoint at(int((r.Left + r.Right) / 2 * zoom) - canvas->ScrollX(),
                  int((r.Top + r.Bottom) / 2 * zoom) - canvas->ScrollY());
  QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
  clickTab(bar, CSideBarWindow::kGraphsTab);
  CAllGraphHolder *pane = bar->GraphPane();
  if (!QTest::qWaitFor([pane] { return pane->CurrentView() == CAllGraphHolder::View::Device; }, 5000))
    return fail("no time line for the device");
  if (!clickButton(pane->CommandButton(CAllGraphHolder::kTimeZoomIn), "time-line zoom in")) return false;
  CRulerSlider *ruler = pane->Ruler();
  if (ruler == nullptr) return fail("no ruler");
  const int left = ruler->Edges().Left, y = ruler->height() / 2;
  QTest::mouseMove(ruler, QPoint(left, y));
  drag(ruler, QPoint(left, y), QPoint(std::max(2, left - 60), y));
  QTest::qWait(100);
  const graphs::TimeLineState &t = pane->TimeLineValues();
  say("values TimeScale=" + std::to_string(t.RulerScale));
  say("values TimeStep=" + std::to_string(t.StepSeconds));
  say("values TimeSpan=" + std::to_string(t.WindowSpan));

  // The Properties grid's first column, its edge dragged 40 pixels right.
  clickTab(bar, CSideBarWindow::kPropertiesTab);
  QHeaderView *header = bar->Properties()->Header();
  if (header == nullptr || !header->isVisible()) return fail("no properties header");
  const int edge = header->sectionViewportPosition(0) + header->sectionSize(0) - 1, hy = header->height() / 2;
  QTest::mouseMove(header->viewport(), QPoint(edge, hy));
  drag(header->viewport(), QPoint(edge, hy), QPoint(edge + 12, hy));
  say("values PropColwidth=" + std::to_string(bar->Properties()->GetColumnWidth(0)));
  clickTab(bar, CSideBarWindow::kItemsTab);

  // Workspace > Scale: Scale to Height, or Scale to Width where the
  // workspace is scaled to its height already (the commands toggle: a
  // second Scale to Height would set it back to a plain scale).
  const auto shownScaleType = [&m] { return m.Workspaces.Entries[size_t(m.Workspaces.ShownIndex)].ScaleType; };
  const int32_t scaleType = shownScaleType() == 3 ? 2 : 3;
  if (!clickMenuPath(frame, {"&Workspace", "Scale"}, scaleType == 3 ? 34074 : 34073)) return false;
  if (!QTest::qWaitFor([&] { return shownScaleType() == scaleType; }, 5000)) return fail("no scale to fit");
  say("values ScaleType=" + std::to_string(shownScaleType()));
  say("values Workspace=" + std::to_string(m.Workspaces.ShownNumber));

  // Tools > Trace Route: Show Adv, a TTL other than the one shown.
  if (!clickMenuPath(frame, {"&Tools"}, 32775)) return false;
  auto *trace = toolWindow<tools::CToolTraceRoute>(view, console::ConsoleWindow::TraceRoute);
  if (trace == nullptr) return fail("no trace route window");
  if (!clickButton(advancedButton(trace), "trace Show Adv")) return false;
  QLineEdit *ttl = trace->findChild<QLineEdit *>("ttl");
  const QString newTtl = ttl->text() == "9" ? "7" : "9";
  typeOver(ttl, newTtl);
  say("values TraceTTL=" + newTtl.toStdString());

  // This run's own names, so each run changes what the one before left.
  const std::string run = std::to_string(QCoreApplication::applicationPid());
  // Tools > DNS Query: server 127.0.0.1 added, a query typed and Return.
  if (!clickMenuPath(frame, {"&Tools"}, 32906)) return false;
  auto *dns = toolWindow<tools::CToolDns>(view, console::ConsoleWindow::DnsQuery);
  if (dns == nullptr) return fail("no DNS window");
  if (!clickButton(advancedButton(dns), "DNS Show Adv")) return false;
  typeOver(dns->ServerEdit(), "127.0.0.1");
  if (!clickButton(dns->findChild<QPushButton *>("add"), "DNS Add")) return false;
  const std::string query = "kt-leave-" + run + ".test";
  typeOver(dns->QueryBox()->lineEdit(), QString::fromStdString(query));
  QTest::keyClick(dns->QueryBox()->lineEdit(), Qt::Key_Return);
  say("values DnsQuery=" + query);

  // Tools > SNMP Browser: host and community typed, Return walks (a closed
  // port of loopback: nothing answers).
  if (!clickMenuPath(frame, {"&Tools"}, 32778)) return false;
  auto *snmp = toolWindow<tools::CToolSNMP>(view, console::ConsoleWindow::SnmpBrowser);
  if (snmp == nullptr) return fail("no SNMP browser");
  typeOver(snmp->HostBox()->lineEdit(), "127.0.0.1:9");
  const std::string community = "kt-leave-" + run;
  typeOver(snmp->CommunityEdit(), QString::fromStdString(community));
  say("values Community=" + community);
  QTest::keyClick(snmp->CommunityEdit(), Qt::Key_Return);
  if (snmp->StartButton()->text() != "Stop") return fail("the walk did not start");
  frame->activateWindow();
  return QTest::qWaitForWindowActive(frame, 5000) || fail("window not active again");
}

// What the next start shows of the values: the time line, the Properties
// column, the workspace's scale type, and the tool windows' fields and lists
// as the Tools menu opens them.
bool reportValues(CMainFrame *frame, console::CKTRsdiView *view) {
  CSideBarWindow *bar = sideBarOf(frame);
  const graphs::TimeLineState &t = bar->GraphPane()->TimeLineValues();
  say("shown TimeScale=" + std::to_string(t.RulerScale));
  say("shown TimeStep=" + std::to_string(t.StepSeconds));
  say("shown TimeSpan=" + std::to_string(t.WindowSpan));
  say("shown PropColwidth=" + std::to_string(bar->Properties()->GetColumnWidth(0)));
  const config::ConsoleModel &m = config::Model();
  say("shown ScaleType=" + std::to_string(m.Workspaces.Entries[size_t(m.Workspaces.ShownIndex)].ScaleType));
  if (!clickMenuPath(frame, {"&Tools"}, 32775)) return false;
  auto *trace = toolWindow<tools::CToolTraceRoute>(view, console::ConsoleWindow::TraceRoute);
  if (trace == nullptr) return fail("no trace route window");
  say("shown TraceTTL=" + trace->findChild<QLineEdit *>("ttl")->text().toStdString());
  if (!clickMenuPath(frame, {"&Tools"}, 32906)) return false;
  auto *dns = toolWindow<tools::CToolDns>(view, console::ConsoleWindow::DnsQuery);
  if (dns == nullptr) return fail("no DNS window");
  std::string queries, servers;
  for (int i = 0; i < dns->QueryBox()->count(); ++i) queries += dns->QueryBox()->itemText(i).toStdString() + ";";
  for (int i = 0; i < dns->ServerList()->count(); ++i) servers += dns->ServerList()->item(i)->text().toStdString() + ";";
  say("shown DnsHistory=" + queries);
  say("shown DnsServers=" + servers);
  if (!clickMenuPath(frame, {"&Tools"}, 32778)) return false;
  auto *snmp = toolWindow<tools::CToolSNMP>(view, console::ConsoleWindow::SnmpBrowser);
  if (snmp == nullptr) return fail("no SNMP browser");
  std::string hosts;
  for (int i = 0; i < snmp->HostBox()->count(); ++i) hosts += snmp->HostBox()->itemText(i).toStdString() + ";";
  say("shown Hosts=" + hosts);
  // A remembered host picked in the list brings its community.
  QComboBox *host = snmp->HostBox();
  const int index = host->findText("127.0.0.1:9");
  if (index < 0) {
    say("shown Community=");
    return true;
  }
  QTest::keyClick(host, Qt::Key_Down, Qt::AltModifier);  // the list opened from the keyboard
  if (!QTest::qWaitFor([host] { return host->view()->isVisible(); }, 5000)) return fail("no host list");
  const QModelIndex item = host->model()->index(index, 0);
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QTest::mouseClick(host->view()->viewport(), Qt::LeftButton, {}, host->view()->visualRect(item).center());
  say("shown Community=" + snmp->CommunityEdit()->text().toStdString());
  return true;
}

bool report(CMainFrame *frame) {
  CSideBarWindow *bar = sideBarOf(frame);
  if (bar == nullptr) return fail("no side bar");
  const QString shots = QString(KT_SCREENSHOT_DIR);
  QDir().mkpath(shots);
  auto checked = [](QAction *a) { return a != nullptr && a->isChecked() ? "1" : "0"; };
  for (int tab : {CSideBarWindow::kItemsTab, CSideBarWindow::kPropertiesTab, CSideBarWindow::kGraphsTab}) {
    clickTab(bar, tab);
    QTest::qWait(300);  // the tool bars' states follow within a refresh
    bar->grab().save(shots + QString("/leave_side_bar_%1.png").arg(tab));
  }
  clickTab(bar, CSideBarWindow::kItemsTab);
  QTest::qWait(300);
  say(std::string("shown AllIsNetList=") + checked(bar->CommandAction(console::CAllGrid::kCmdByCategory)));
  say(std::string("shown AllIsMaskDot=") + checked(bar->CommandAction(console::CAllGrid::kCmdDotNotation)));
  clickTab(bar, CSideBarWindow::kPropertiesTab);
  QTest::qWait(300);
  say(std::string("shown PropNoIndent=") + checked(bar->CommandAction(CSideBarWindow::kFlatView)));
  clickTab(bar, CSideBarWindow::kGraphsTab);
  QTest::qWait(300);
  say(std::string("shown GraphService=") + checked(bar->GraphPane()->CommandAction(CAllGraphHolder::kServiceStats)));
  say(std::string("shown BottomBar=") + (frame->BottomBar()->isHidden() ? "0" : "1"));
  return true;
}

bool windowClose(CMainFrame *frame) {
  QCloseEvent close;
  QApplication::sendEvent(frame->windowHandle(), &close);
  return true;
}

bool box(CMainFrame *frame) {
  // Says "box" from the box's own loop once it shows.
  auto *poll = new QTimer(frame);
  QObject::connect(poll, &QTimer::timeout, [poll] {
    if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) == nullptr) return;
    say("box");
    poll->stop();
  });
  poll->start(50);
  return clickMenuItem(frame, "&View", console::cmd::BarPlacement);
}

std::string oneLine(std::string text) {
  for (char &c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

QWidget *targetListWindow(CMainFrame *frame) {
  for (QWidget *w : QApplication::topLevelWidgets())
    for (QWidget *child : w->findChildren<QWidget *>())
      if (auto *list = dynamic_cast<console::CTargetList *>(child)) return list;
  (void)frame;
  return nullptr;
}

console::CAlarmList *alarmListWindow() {
  for (QWidget *w : QApplication::topLevelWidgets())
    for (QWidget *child : w->findChildren<QWidget *>())
      if (auto *list = dynamic_cast<console::CAlarmList *>(child)) return list;
  return nullptr;
}

// "Name: value kB" lines of /proc/self/status, in kB.
std::map<std::string, long> ownStatusKb() {
  std::map<std::string, long> out;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos) out[line.substr(0, colon)] = std::atol(line.c_str() + colon + 1);
  }
  return out;
}

int ownMappings() {
  std::ifstream in("/proc/self/maps");
  std::string line;
  int n = 0;
  while (std::getline(in, line)) ++n;
  return n;
}

// The widgets a paint reached since it was made (the lists' rows are shown
// once their grid's viewport painted).
class PaintWatch : public QObject {
 public:
  PaintWatch() { qApp->installEventFilter(this); }
  ~PaintWatch() override { qApp->removeEventFilter(this); }
  bool Painted(const QObject *widget) const { return painted_.contains(widget); }
  // Until `widget` painted: at once when it is shown and has not yet
  // (other windows' pending work, such as the log pane's new lines, is not
  // the list's), else once the events it waits on were processed; false
  // when it did not within a minute.
  bool WaitPainted(QWidget *widget) {
    if (!Painted(widget) && widget->isVisible()) widget->repaint();
    return QTest::qWaitFor([&] {
      if (Painted(widget)) return true;
      QApplication::processEvents();
      return Painted(widget);
    }, 60000);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint) painted_.insert(watched);
    return false;
  }

 private:
  QSet<const QObject *> painted_;
};

// The rows of a list as plain texts: the same cells in a table model.
class PlainRowsModel : public QAbstractTableModel {
 public:
  PlainRowsModel(std::vector<std::string> captions, std::vector<std::vector<std::string>> rows)
      : captions_(std::move(captions)), rows_(std::move(rows)) {}
  int rowCount(const QModelIndex &parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex &parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(captions_.size());
  }
  QVariant data(const QModelIndex &index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto &row = rows_[static_cast<size_t>(index.row())];
    const size_t c = static_cast<size_t>(index.column());
    return c < row.size() ? QString::fromStdString(row[c]) : QString();
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(captions_.size()))
      return {};
    return QString::fromStdString(captions_[static_cast<size_t>(section)]);
  }

 private:
  std::vector<std::string> captions_;
  std::vector<std::vector<std::string>> rows_;
};

// The baseline of a list's opening: the same rows' texts (read from the
// grid beforehand) written into a plain table model, a QTableView over it
// at the grid's size and in its column widths, shown and painted. Its time
// in ms, "-1" when it did not paint.
std::string plainTableMs(console::CSuperGridCtrl *grid) {
  std::vector<std::string> captions;
  for (int c = 0; c < grid->GetColumnCount(); ++c) captions.push_back(grid->GetColumnCaption(c));
  std::vector<std::vector<std::string>> texts;
  texts.reserve(static_cast<size_t>(grid->GetItemCount()));
  for (int row = 0; row < grid->GetItemCount(); ++row) {
    const console::CItemInfo *info = grid->GetItemInfo(grid->GetTreeItemAt(row));
    std::vector<std::string> cells;
    if (info != nullptr) {
      cells.reserve(static_cast<size_t>(info->GetSubItemCount()) + 1);
      cells.push_back(info->GetItemText());
      for (const std::string &cell : info->SubItems()) cells.push_back(cell);
    }
    texts.push_back(std::move(cells));
  }
  PaintWatch watch;
  QElapsedTimer clock;
  clock.start();
  // The rows written as a plain fill writes them: each text copied once.
  std::vector<std::vector<std::string>> rows;
  rows.reserve(texts.size());
  for (const std::vector<std::string> &cells : texts) rows.push_back(cells);
  auto model = std::make_unique<PlainRowsModel>(captions, std::move(rows));
  // Over the grid in the list's own window (shown already, as the grid's
  // window is when it paints its rows).
  auto view = std::make_unique<QTableView>(grid->parentWidget());
  view->setModel(model.get());
  view->verticalHeader()->setDefaultSectionSize(grid->RowHeight());
  view->verticalHeader()->hide();
  for (int c = 0; c < grid->GetColumnCount(); ++c) view->setColumnWidth(c, grid->GetColumnWidth(c));
  view->setGeometry(grid->geometry());
  view->show();
  view->raise();
  const bool painted = watch.WaitPainted(view->viewport());
  const long ms = clock.elapsed();
  view.reset();
  return painted ? std::to_string(ms) : "-1";
}

// How long the console's pending events took to be handled: until a
// queued call comes back within 50 ms (at most two minutes).
long settleMs() {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 120000) {
    QElapsedTimer turn;
    turn.start();
    bool back = false;
    QMetaObject::invokeMethod(qApp, [&] { back = true; }, Qt::QueuedConnection);
    while (!back) QApplication::processEvents(QEventLoop::AllEvents, 100);
    if (turn.elapsed() < 50) break;
  }
  return static_cast<long>(clock.elapsed());
}

// The scale command: see the header.
void scaleCommand(CMainFrame *frame) {
  const config::TargetTable &table = config::Model().Targets;
  // The lists open on a settled console: the service's start announces
  // every target, and the log bar takes each line in turn.
  say("scale settle-ms=" + std::to_string(settleMs()));
  QElapsedTimer clock;
  auto watch = std::make_unique<PaintWatch>();
  clock.start();
  QWidget *list = targetListWindow(frame);
  if (list == nullptr) {
    clickMenuItem(frame, "A&quirer", 32772);
    if (!QTest::qWaitFor([&] { return (list = targetListWindow(frame)) != nullptr && list->isVisible(); }, 60000))
      say("failed: no target list");
  }
  auto *targets = dynamic_cast<console::CTargetList *>(list);
  if (targets != nullptr) {
    // Open once its rows painted.
    if (!watch->WaitPainted(targets->Grid()->viewport())) say("failed: the target list did not paint");
    const long ms = clock.elapsed();
    say("scale target-list-ms=" + std::to_string(ms) + " rows=" + std::to_string(targets->Grid()->GetItemCount()) +
        " plain-ms=" + plainTableMs(targets->Grid()));
  }

  watch = std::make_unique<PaintWatch>();
  clock.restart();
  console::CAlarmList *alarms = alarmListWindow();
  if (alarms == nullptr) {
    clickMenuItem(frame, "&Alarms", 32781);
    if (!QTest::qWaitFor([&] { return (alarms = alarmListWindow()) != nullptr && alarms->isVisible(); }, 60000))
      say("failed: no alarm list");
  }
  if (alarms != nullptr) {
    if (alarms->Grid()->ProblemsOnly) {
      QAction *action = alarms->Command(console::CAlarmList::kShowAll);
      for (QToolButton *button : alarms->findChildren<QToolButton *>())
        if (action != nullptr && button->defaultAction() == action && button->isVisible()) {
          // The rows shown are those painted after the click.
          watch = std::make_unique<PaintWatch>();
          QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    if (!watch->WaitPainted(alarms->Grid()->viewport())) say("failed: the alarm list did not paint");
    const long ms = clock.elapsed();
    say("scale alarm-list-ms=" + std::to_string(ms) + " rows=" + std::to_string(alarms->Grid()->GetItemCount()) +
        " plain-ms=" + plainTableMs(alarms->Grid()));
  }
  watch.reset();

  elements::TargetStates &states = elements::CoreTargetStates();
  auto micros = [](const QElapsedTimer &t) { return std::to_string(t.nsecsElapsed() / 1000); };
  auto plainThreadLoop = [&] {
    QElapsedTimer t;
    t.start();
    for (const config::TargetRecord &r : table.Records) {
      const int seq = states.TargetIDtoSeq(r.TargetId);
      uint32_t mode = 0, word = 0, tick = 0;
      int64_t time = 0;
      SampleValueStruct sample{};
      states.ThreadState(r.AquirerId, mode);
      states.AlarmInfo(seq, word, time);
      if (seq >= 0) states.InfoText(seq);
      states.PullNewest(sample, tick, seq);
    }
    return micros(t);
  };
  // The lists filled again in their open windows (the fill alone).
  if (targets != nullptr) {
    clock.restart();
    targets->Grid()->FillGrid(targets->Grid()->Filter.Workspace);
    targets->Grid()->viewport()->repaint();
    say("scale target-fill-us=" + micros(clock));
  }
  if (alarms != nullptr) {
    clock.restart();
    alarms->Grid()->Clear();
    alarms->Grid()->Fill(alarms->Grid()->WorkspaceFilter);
    alarms->Grid()->viewport()->repaint();
    say("scale alarm-fill-us=" + micros(clock));
  }
  if (targets != nullptr) {
    clock.restart();
    targets->Grid()->RefreshAllRows();
    const std::string round = micros(clock);
    say("scale target-round-us=" + round + " plain-us=" + plainThreadLoop());
  }
  if (alarms != nullptr) {
    console::CAlarmListGrid *grid = alarms->Grid();
    clock.restart();
    const int positions = grid->GetItemCount();
    for (int i = 0; i <= positions; ++i) grid->RefreshNextRow();
    const std::string round = micros(clock);
    clock.restart();
    for (const config::TargetRecord &r : table.Records) {
      if (r.Role != 1) continue;
      console::TargetStateInfo s;
      console::GetTargetStatusRow(r, s);
    }
    say("scale alarm-round-us=" + round + " plain-us=" + micros(clock));
  }

  if (targets != nullptr) {
    std::map<std::string, int> infos;
    console::CThreadGrid *grid = targets->Grid();
    for (int row = 0; row < grid->GetItemCount(); ++row) {
      const console::CItemInfo *info = grid->GetItemInfo(grid->GetTreeItemAt(row));
      if (info != nullptr && info->GetSubItemCount() > 2) ++infos[info->GetSubItem(2)];
    }
    for (const auto &[text, n] : infos) say("scale info " + std::to_string(n) + " " + oneLine(text));
  }
  int mapped = 0, all = 0;
  clock.restart();
  for (const config::TargetRecord &r : table.Records) {
    if (r.TargetId == -1) continue;
    ++all;
    mapped += CTargets::TargetIDtoSeq(r.TargetId) != -1;
  }
  const std::string lookups = micros(clock);
  std::map<std::string, long> status = ownStatusKb();
  say("scale rings mapped=" + std::to_string(mapped) + " of=" + std::to_string(all) +
      " lookup-us=" + lookups + " mappings=" + std::to_string(ownMappings()) + " rss-kb=" + std::to_string(status["VmRSS"]) +
      " anon-kb=" + std::to_string(status["RssAnon"]) + " shmem-kb=" + std::to_string(status["RssShmem"]));
  say("scale end");
}

bool graphs(CMainFrame *frame);

// --- a person's hand on the Add Graph wizard, the graphs and the layout files ---

wizards::CWizAdd *addWizard() { return dynamic_cast<wizards::CWizAdd *>(QApplication::activeModalWidget()); }

// The control `id` of the wizard's shown page; null (and a "failed" line)
// when the page has none.
template <class W>
W *wizardControl(const char *id) {
  wizards::CWizAdd *w = addWizard();
  QWidget *page = w == nullptr ? nullptr : w->Page(w->ActiveIndex());
  W *control = page == nullptr ? nullptr : page->findChild<W *>(id);
  if (control == nullptr) fail(std::string("no control ") + id + " on the wizard's page");
  return control;
}

// The window manager's activation of the window a person works in.
void activateWindowOf(QWidget *w) {
  QWidget *window = w->window();
  if (QApplication::activeWindow() == window) return;
  window->activateWindow();
  (void)QTest::qWaitForWindowActive(window, 10000);
}

// A click on a radio button's indicator.
bool tickRadio(QRadioButton *r) {
  if (r == nullptr) return false;
  QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
  return r->isChecked() || fail("radio " + r->objectName().toStdString() + " not ticked");
}

// `text` typed into `focus`: ASCII through its keys; any other character
// as a key event carrying it, as a keyboard layout or input method
// delivers it (a combining mark its own key press).
void typeByKeys(QWidget *focus, const std::string &text) {
  const QString typed = QString::fromStdString(text);
  for (qsizetype i = 0; i < typed.size(); ++i) {
    if (typed[i].unicode() < 0x80) {
      QTest::keyClick(focus, typed[i].toLatin1());
      continue;
    }
    const qsizetype n = typed[i].isHighSurrogate() && i + 1 < typed.size() ? 2 : 1;
    QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, typed.mid(i, n), Qt::NoModifier);
    i += n - 1;
  }
}

// A click into the field, Ctrl+A and the text typed through the focus.
bool clickAndTypeInto(QLineEdit *e, const std::string &text) {
  if (e == nullptr) return false;
  activateWindowOf(e);
  QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() / 2, e->height() / 2));
  // The focus follows the click once the window manager made the window
  // active.
  // (A drop-down's field has its box take the focus for it.)
  (void)QTest::qWaitFor([e] { return e->hasFocus(); }, 10000);
  QWidget *focus = QApplication::focusWidget();
  if (!e->hasFocus() || focus == nullptr) {
    QWidget *active = QApplication::activeWindow();
    return fail("the click left the focus outside " + e->objectName().toStdString() + " of " +
                e->parentWidget()->objectName().toStdString() + ": on " +
                (focus == nullptr ? std::string("nothing") : focus->metaObject()->className()) + ", active window " +
                (active == nullptr ? std::string("none") : active->windowTitle().toStdString()));
  }
  QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
  typeByKeys(focus, text);
  // A completion list that opened over the field is closed as a person
  // closes it: Escape.
  if (QWidget *popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
  return e->text().toStdString() == text || fail("the field " + e->objectName().toStdString() + " shows " +
                                                  e->text().toStdString() + " after " + text + " was typed");
}

// `text` chosen in the drop-down list of `combo`: the list opened with a
// click on the box, the entry clicked in it. A list ignores a release where
// it was opened for a double-click time: the pointer comes from the list's
// far edge, and the click is given again until the list takes it.
bool chooseInList(QComboBox *combo, const QString &text) {
  if (combo == nullptr) return false;
  const int i = combo->findText(text);
  if (i < 0) return fail("no entry " + text.toStdString() + " in " + combo->objectName().toStdString());
  activateWindowOf(combo);
  QAbstractItemView *view = combo->view();
  if (!view->isVisible()) QTest::mouseClick(combo, Qt::LeftButton);
  if (!QTest::qWaitFor([view] { return view->isVisible(); }, 5000)) return fail("the list did not open");
  const QModelIndex index = combo->model()->index(i, combo->modelColumn(), combo->rootModelIndex());
  view->scrollTo(index);
  const QPoint at = view->visualRect(index).center();
  QWidget *viewport = view->viewport();
  const QPoint far(at.x(), at.y() < viewport->height() / 2 ? viewport->height() - 1 : 0);
  (void)QTest::qWaitFor(
      [&] {
        if (!view->isVisible()) return true;
        QTest::mouseMove(viewport, far);
        QTest::mouseMove(viewport, at);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        return !view->isVisible();
      },
      5000);
  return combo->currentText() == text || fail("the list shows " + combo->currentText().toStdString());
}

// The wizard's Next (Finish on the last page), clicked once it is enabled;
// true once the wizard left page `from` (or closed).
bool wizardNext() {
  wizards::CWizAdd *w = addWizard();
  if (w == nullptr) return fail("no wizard");
  QPushButton *b = w->NextButton();
  if (!QTest::qWaitFor([b] { return b->isEnabled(); }, 20000)) {
    QDir().mkpath(KT_SCREENSHOT_DIR);
    w->grab().save(QString(KT_SCREENSHOT_DIR) + "/add_wizard_next_disabled.png");
    return fail("Next stays disabled on page " + std::to_string(w->ActiveIndex()));
  }
  const int from = w->ActiveIndex();
  QTest::mouseClick(b, Qt::LeftButton);
  return QTest::qWaitFor([from] { return addWizard() == nullptr || addWizard()->ActiveIndex() != from; }, 20000) ||
         fail("Next did not leave page " + std::to_string(from));
}

// The object `oid` of the SNMP page's walk, walked to with the keys (its
// branches opened) and clicked, once the walk listed it.
bool pickWalkedObject(const std::string &oid) {
  auto *grid = wizardControl<tools::CToolSNMPGrid>("4097");
  if (grid == nullptr) return false;
  tools::CToolSNMPGrid::CTreeItem *target = nullptr;
  auto find = [&] {
    for (int r = 0; r < grid->GetRootItemCount() && target == nullptr; ++r)
      for (auto *n = grid->GetRootAt(r); n != nullptr; n = grid->NextTreeItem(grid->GetRootAt(r), n, false, false))
        if (grid->Cell(n, 2) == oid) target = n;
    return target != nullptr;
  };
  if (!QTest::qWaitFor(find, 60000)) return fail(oid + " not listed by the walk");
  if (!kttest::PickGridRow(grid, target)) return fail(oid + " not reached by the keys");
  auto *type = wizardControl<QLineEdit>("1032");
  return type != nullptr && (QTest::qWaitFor([type] { return !type->text().isEmpty(); }, 5000) ||
                             fail(oid + " clicked: no type shown"));
}

// Runs `steps` inside the wizard's own loop once it shows (`open` opens it
// and returns when it has closed); a wizard the steps left open is
// cancelled with its Cancel button. True when the steps ran and succeeded.
bool runAddWizard(const std::function<void()> &open, const std::function<bool()> &steps) {
  auto ran = std::make_shared<int>(-1);
  auto *poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, ran, steps] {
    wizards::CWizAdd *w = addWizard();
    if (*ran != -1 || w == nullptr || !w->isVisible()) return;
    poll->stop();
    activateWindowOf(w);
    *ran = steps() ? 1 : 0;
    if (wizards::CWizAdd *left = addWizard())
      QTimer::singleShot(0, left, [left] { QTest::mouseClick(left->CancelButton(), Qt::LeftButton); });
  });
  poll->start(20);
  open();
  // The wizard runs inside `open` (its click); one that did not open has
  // no steps run.
  (void)QTest::qWaitFor([ran] { return *ran != -1; }, 20000);
  (void)QTest::qWaitFor([ran] { return *ran != -1 && addWizard() == nullptr; }, 30000);
  poll->stop();
  poll->deleteLater();
  return *ran == 1;
}

// "addgraph X Y snmp HOST COMMUNITY OID RATE TIMEOUT NAME" or "addgraph X Y
// script FILE RATE TIMEOUT NAME": Edit > Insert > Graph clicked in the
// menu, a click on the shown canvas at (X, Y), then the wizard's pages as a
// person fills them: the source type ticked; for SNMP a new aquirer, the
// host and community typed and the object walked to and clicked; for a
// script a new aquirer of the script file typed, JScript chosen and the
// computer that runs it typed; a line graph up to 2000; the name, refresh rate and time-out typed; no further target,
// the graph's name typed and Finish. Prints "addgraph graph=G target=T
// aquirer=A" of what the wizard stored, or "addgraph failed".
void addGraphCommand(CMainFrame *frame, std::istringstream &in) {
  int x = 0, y = 0;
  std::string kind, host, community, oid, file;
  int rate = 0, timeout = 0;
  in >> x >> y >> kind;
  if (kind == "snmp") in >> host >> community >> oid;
  else in >> file;
  in >> rate >> timeout;
  std::string name;
  std::getline(in >> std::ws, name);
  std::string graphName = name;
  if (const size_t bar = name.find('|'); bar != std::string::npos) {
    graphName = name.substr(bar + 1);
    name.resize(bar);
  }
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  if (canvas == nullptr) {
    say("addgraph failed: no canvas");
    return;
  }
  const bool ok = runAddWizard(
      [&] {
        if (!clickMenuPath(frame, {"&Edit", "&Insert"}, 32959)) return;  // Graph
        if (!QTest::qWaitFor([] { return canvas::ProcessCanvasState().Insert.Active; }, 5000)) {
          fail("no insert mode");
          return;
        }
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(x, y));
      },
      [&] {
        if (kind == "snmp") {
          if (!tickRadio(wizardControl<QRadioButton>("1000")) || !wizardNext()) return false;
          if (!tickRadio(wizardControl<QRadioButton>("1002"))) return false;
          auto *hosts = wizardControl<QComboBox>("1004");
          if (hosts == nullptr || !clickAndTypeInto(hosts->lineEdit(), host)) return false;
          if (!clickAndTypeInto(wizardControl<QLineEdit>("1005"), community) || !wizardNext()) return false;
          if (!pickWalkedObject(oid) || !wizardNext()) return false;
        } else {
          if (!tickRadio(wizardControl<QRadioButton>("1002")) || !wizardNext()) return false;
          if (!tickRadio(wizardControl<QRadioButton>("1010"))) return false;
          if (!clickAndTypeInto(wizardControl<QLineEdit>("1011"), file)) return false;
          if (!chooseInList(wizardControl<QComboBox>("1015"), "JScript") || !wizardNext()) return false;
          // The arguments as proposed, the computer that runs it typed.
          auto *runsOn = wizardControl<QComboBox>("1033");
          if (runsOn == nullptr || !clickAndTypeInto(runsOn->lineEdit(), "127.0.0.1") || !wizardNext()) return false;
        }
        if (addWizard()->ActiveIndex() % wizards::kPagesPerTarget != wizards::kPageGraphSettings)
          return fail("not on the graph settings");
        // A line graph up to 2000; the type and colour as proposed.
        if (!chooseInList(wizardControl<QComboBox>("1022"), "Line")) return false;
        if (!clickAndTypeInto(wizardControl<QLineEdit>("1023"), "2000") || !wizardNext()) return false;
        if (!clickAndTypeInto(wizardControl<QLineEdit>("1025"), name)) return false;
        if (!clickAndTypeInto(wizardControl<QLineEdit>("1026"), std::to_string(rate))) return false;
        if (!clickAndTypeInto(wizardControl<QLineEdit>("1027"), std::to_string(timeout)) || !wizardNext()) return false;
        if (!tickRadio(wizardControl<QRadioButton>("1027"))) return false;
        if (!clickAndTypeInto(wizardControl<QLineEdit>("1028"), graphName)) return false;
        return wizardNext() && (QTest::qWaitFor([] { return addWizard() == nullptr; }, 20000) ||
                                fail("Finish left the wizard open"));
      });
  if (!ok) {
    say("addgraph failed");
    return;
  }
  const wizards::AddWizardState &st = wizards::AddWizard();
  say("addgraph graph=" + std::to_string(st.GraphId) + " target=" + std::to_string(st.Slots[0].NewTargetId) +
      " aquirer=" + std::to_string(st.Slots[0].Aquirer));
}

// "firstrun": the First Run Wizard a console on an empty definition shows
// shortly after its start, answered as a person who sets up on their own:
// "Close this Wizard" ticked and its Finished button clicked. Prints
// "firstrun closed", or "firstrun none" when none showed within 30 s.
void firstRunCommand() {
  QWizard *wizard = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
          if (auto *q = qobject_cast<QWizard *>(w); q != nullptr && q->isVisible() && q->windowTitle() == "First Run Wizard")
            wizard = q;
        return wizard != nullptr;
      },
      30000);
  if (wizard == nullptr) {
    say("firstrun none");
    return;
  }
  activateWindowOf(wizard);
  auto *close = wizard->findChild<QRadioButton *>("close");
  QAbstractButton *finish = wizard->button(QWizard::FinishButton);
  if (!tickRadio(close) || finish == nullptr || !finish->isVisible()) {
    say("firstrun failed");
    return;
  }
  QPointer<QWizard> open(wizard);
  QTest::mouseClick(finish, Qt::LeftButton);
  say(QTest::qWaitFor([open] { return open.isNull() || !open->isVisible(); }, 10000) ? "firstrun closed"
                                                                                       : "firstrun failed");
}

// Runs `act` on the next pop-up menu shown within 10 s, from the loop that
// shows it.
void onNextPopupMenu(const std::function<void(QMenu *)> &act) {
  auto *timer = new QTimer;
  auto left = std::make_shared<int>(1000);
  QObject::connect(timer, &QTimer::timeout, [timer, act, left] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if ((menu != nullptr && menu->isVisible()) || --*left <= 0) {
      timer->stop();
      timer->deleteLater();
      if (menu != nullptr) act(menu);
    }
  });
  timer->start(10);
}

// "delete G": a right click on graph G of the shown workspace, its menu's
// "Delete" clicked and the question answered with OK. Prints "delete end"
// once the graph is gone, "delete failed" otherwise.
void deleteGraphCommand(std::istringstream &in) {
  int32_t graph = -1;
  in >> graph;
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  CGraphWindow *w = canvas == nullptr ? nullptr : canvas->GraphWindow(graph);
  if (w == nullptr) {
    say("delete failed: no graph " + std::to_string(graph));
    return;
  }
  // The question is modal: answered from inside its loop.
  auto *watch = new QTimer;
  QObject::connect(watch, &QTimer::timeout, [watch] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    watch->stop();
    if (QAbstractButton *ok = box->button(QMessageBox::Ok))
      QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
  });
  watch->start(20);
  auto clicked = std::make_shared<bool>(false);
  onNextPopupMenu([clicked](QMenu *menu) {
    for (QAction *a : menu->actions())
      if (a->text() == "Delete" && a->isEnabled()) {
        const QPoint at = menu->actionGeometry(a).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        *clicked = true;
        return;
      }
    menu->close();
  });
  activateWindowOf(w);
  const QPoint at(w->width() / 2, w->height() / 2);
  QTest::mouseClick(w, Qt::RightButton, {}, at);
  const bool gone = QTest::qWaitFor(
      [canvas, graph] { return canvas->GraphWindow(graph) == nullptr && QApplication::activeModalWidget() == nullptr; },
      20000);
  watch->stop();
  watch->deleteLater();
  say(gone && *clicked ? "delete end" : "delete failed");
}

// "layout save PATH" or "layout open PATH": File > Save As or File > Open
// clicked in the menu; a question whether to save the workspaces first is
// answered No with its button; in the file dialog PATH is typed into the
// file name (which has the focus) and the dialog's Open (Save) button
// clicked; Yes to replacing a file. Any other box prints "box TEXT" and is closed with OK. Then "layout
// end" once the console has built its workspaces again.
void layoutCommand(CMainFrame *frame, console::CKTRsdiView *view, std::istringstream &in) {
  std::string what, path;
  in >> what;
  std::getline(in >> std::ws, path);
  auto typed = std::make_shared<bool>(false);
  auto waited = std::make_shared<int>(0);
  auto *watch = new QTimer;
  QObject::connect(watch, &QTimer::timeout, [typed, waited, path] {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
      if (*typed) return;
      QWidget *focus = QApplication::focusWidget();
      auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
      if (name == nullptr) return;
      // The dialog gives its name field the focus; where it has not within
      // a second, a click into the field does.
      if (focus != name) {
        if (++*waited == 50) QTest::mouseClick(name, Qt::LeftButton);
        return;
      }
      *typed = true;
      QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(focus, QString::fromStdString(path));
      // The name's completion list, where it opened, is closed with Escape
      // (a click beside it would take the place of the button's); then the
      // dialog's own Open (or Save) button is clicked, from a moment later:
      // a box the click opens runs its own loop, where this check must run.
      QTimer::singleShot(0, dialog, [dialog] {
        if (QWidget *popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
        auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
        QPushButton *accept = buttons == nullptr ? nullptr : buttons->button(QDialogButtonBox::Open);
        if (accept == nullptr && buttons != nullptr) accept = buttons->button(QDialogButtonBox::Save);
        if (accept == nullptr || !accept->isVisible() || !accept->isEnabled()) {
          fail("the file dialog shows no Open or Save button to click");
          return;
        }
        QTest::mouseClick(accept, Qt::LeftButton);
      });
    } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      QAbstractButton *answer = box->button(QMessageBox::No);  // not saved first
      if (answer == nullptr) answer = box->button(QMessageBox::Yes);  // replace the file
      if (answer == nullptr) {
        say("box " + oneLine(box->text().toStdString()));
        answer = box->button(QMessageBox::Ok);
      }
      if (answer != nullptr && !answer->property("kt-clicked").toBool()) {
        answer->setProperty("kt-clicked", true);
        QTimer::singleShot(0, answer, [answer] { QTest::mouseClick(answer, Qt::LeftButton); });
      }
    }
  });
  watch->start(20);
  const int32_t id = what == "open" ? console::cmd::FileOpen : console::cmd::FileSaveAs;
  // A menu that did not open under a loaded machine's click is clicked again.
  for (int attempt = 0; attempt < 3 && !*typed; ++attempt) {
    clickMenuItem(frame, "&File", id);
    (void)QTest::qWaitFor([typed] { return *typed; }, 10000);
  }
  (void)QTest::qWaitFor(
      [typed, view] { return *typed && QApplication::activeModalWidget() == nullptr && !view->Busy(); }, 60000);
  watch->stop();
  watch->deleteLater();
  say(*typed ? "layout end" : "layout failed");
}

// A menu of the menu bar as a person sees it: opened with a click on its
// title (its items' states are worked out as it opens), each item's state
// read while it shows as "PREFIX ID enabled=0|1 TEXT"; closed with Escape.
bool sayMenu(CMainFrame *frame, const QString &title, const std::string &prefix) {
  QMenuBar *bar = frame->menuBar();
  QAction *top = nullptr;
  for (QAction *a : bar->actions())
    if (a->text() == title) top = a;
  if (top == nullptr || top->menu() == nullptr) return fail("no menu " + title.toStdString());
  QMenu *menu = top->menu();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
  if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000))
    return fail("the menu " + title.toStdString() + " did not open");
  for (QAction *a : menu->actions()) {
    if (a->isSeparator() || a->menu() != nullptr) continue;
    say(prefix + " " + std::to_string(a->data().toInt()) + " enabled=" + (a->isEnabled() ? "1" : "0") + " " +
        a->text().section('\t', 0, 0).remove('&').toStdString());
  }
  QTest::keyClick(menu, Qt::Key_Escape);
  (void)QTest::qWaitFor([menu] { return !menu->isVisible(); }, 5000);
  return true;
}

// The Edit menu and the Help menu ("help ID enabled=…" lines), the Edit
// tool bar's buttons beside them.
void editMenu(CMainFrame *frame) {
  if (!sayMenu(frame, "&Edit", "edit") || !sayMenu(frame, "&Help", "help")) return;
  if (QToolBar *edit = frame->ToolBar(203))
    for (QAction *a : edit->actions())
      if (!a->isSeparator() && a->data().toInt() != 0)
        if (QWidget *button = edit->widgetForAction(a))
          say("editbar " + std::to_string(a->data().toInt()) + " enabled=" + (button->isEnabled() ? "1" : "0"));
  say("edit end");
}

// The view while it joins beside an aquirer app that does not answer: what
// it says, photographed and probed, and the Edit menu.
bool joining(CMainFrame *frame, console::CKTRsdiView *view) {
  QLabel *label = nullptr;
  const bool said = QTest::qWaitFor(
      [&] {
        label = view->JoinWaitLabel();
        return label != nullptr && label->isVisible() && label->text().contains("has not answered since");
      },
      60000);
  if (!said) return fail("no waiting text: " + (label != nullptr ? label->text().toStdString() : std::string("none")));
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
  shot.save(QString(KT_SCREENSHOT_DIR) + "/joining.png");
  // The text's colour inside its place on the photograph: it is drawn.
  const QRect place(label->mapTo(frame, QPoint(0, 0)), label->size());
  const QColor ink = label->palette().color(QPalette::WindowText);
  int inked = 0;
  for (int y = place.top(); y <= place.bottom() && y < shot.height(); ++y)
    for (int x = place.left(); x <= place.right() && x < shot.width(); ++x) inked += shot.pixelColor(x, y) == ink;
  say("waiting " + label->text().replace('\n', " / ").toStdString());
  say("waiting-ink " + std::to_string(inked));
  editMenu(frame);
  return true;
}

// "rename TEXT" (the first tab) or "renametab N TEXT" (tab N): a double
// click on the workspace's tab, TEXT typed into its label by keys and
// Return; a box that shows prints "box TEXT" (its text on one line) and its
// OK is clicked; then "tab TEXT" (what the tab shows once the edit is done)
// and "rename end".
void renameTab(CMainFrame *frame, console::CKTRsdiView *view, int index, const std::string &text) {
  QTabBar *tabs = view->Tabs();
  auto *watch = new QTimer(frame);
  auto boxes = std::make_shared<int>(0);
  QObject::connect(watch, &QTimer::timeout, [boxes] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    ++*boxes;
    say("box " + box->text().replace('\n', ' ').toStdString());
    if (QAbstractButton *ok = box->button(QMessageBox::Ok))
      QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
  });
  watch->start(50);
  frame->activateWindow();
  (void)QTest::qWaitForWindowActive(frame, 5000);
  QTest::mouseDClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
  if (auto *editor = tabs->findChild<QLineEdit *>("TabLabelEditor")) {
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    typeByKeys(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
  }
  // A refusal's box shows once the workspaces are built again.
  (void)QTest::qWaitFor([boxes] { return *boxes > 0 && QApplication::activeModalWidget() == nullptr; }, 3000);
  watch->stop();
  watch->deleteLater();
  say("tab " + tabs->tabText(index).toStdString());
  say("rename end");
}

// Hex of the bytes of `text`.
std::string hexOf(const std::string &text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size())).toHex().toStdString();
}

// "newworkspace": Workspace > New Blank Workspace clicked in the menu; then
// "newworkspace N" (the number of the workspace now shown) or
// "newworkspace failed".
void newWorkspaceCommand(CMainFrame *frame) {
  const CWorkspace *before = config::Model().Workspaces.ShownCanvas;
  if (!clickMenuItem(frame, "&Workspace", console::cmd::NewBlankWorkspace) ||
      !QTest::qWaitFor(
          [before] {
            const CWorkspace *shown = config::Model().Workspaces.ShownCanvas;
            return shown != nullptr && shown != before;
          },
          10000)) {
    say("newworkspace failed");
    return;
  }
  say("newworkspace " + std::to_string(config::Model().Workspaces.ShownCanvas->Number()));
}

// "retitle G graph TEXT" / "retitle G target TEXT" / "retitle G community
// TEXT": a click on graph G's window on the shown workspace, the side bar's
// Properties tab clicked, the graph's "Title" row (or its target's "Target
// Title" or "SNMP Community") walked to with the
// keys, its value cell clicked, TEXT typed over what it held by keys and
// Return; then "retitle end" once the editor has closed, or "retitle
// failed".
void retitleCommand(CMainFrame *frame, std::istringstream &in) {
  int32_t graph = -1;
  std::string field, text;
  in >> graph >> field;
  std::getline(in >> std::ws, text);
  const bool ok = [&] {
    CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
    const bool workspace = field == "workspace";
    CGraphWindow *w = canvas == nullptr || workspace ? nullptr : canvas->GraphWindow(graph);
    if (canvas == nullptr || (w == nullptr && !workspace)) return fail("no graph " + std::to_string(graph));
    if (!frame->SideBar()->isVisible()) {
      if (!clickMenuItem(frame, "&View", 32795)) return false;  // Side Bar
      if (!QTest::qWaitFor([frame] { return frame->SideBar()->isVisible(); }, 10000)) return fail("no side bar");
    }
    CSideBarWindow *bar = sideBarOf(frame);
    clickTab(bar, CSideBarWindow::kPropertiesTab);
    console::CPropertiesGrid *grid = bar->Properties();
    if (workspace) {
      // A click on the workspace where it holds nothing.
      activateWindowOf(canvas);
      QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(canvas->width() / 2, canvas->height() / 2));
      if (!QTest::qWaitFor([grid] { return grid->ShownGraph() == -1 && grid->FindRow("Workspace") != nullptr; }, 10000))
        return fail("the Properties do not show the workspace");
    } else {
      activateWindowOf(w);
      QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
      if (!QTest::qWaitFor([grid, graph] { return grid->ShownGraph() == graph && grid->GetItemCount() > 0; }, 10000))
        return fail("the Properties do not show graph " + std::to_string(graph));
    }
    console::CSuperGridCtrl::CTreeItem *row = nullptr;
    if (workspace) {
      row = grid->FindRow("Workspace");
    } else if (field == "graph") {
      row = grid->FindRow("Title");
    } else {
      const char *label = field == "community" ? "SNMP Community" : "Target Title";
      for (const config::TargetRecord &r : config::Model().Targets.Records)
        if (r.GraphId == graph && row == nullptr) row = grid->FindTargetFieldRow(r.TargetId, label);
    }
    if (row == nullptr) return fail("no " + field + " title row");
    if (!kttest::PickGridRow(grid, row)) return fail("the title row not reached by the keys");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(row), 1).center());
    if (!QTest::qWaitFor([grid] { return grid->CurrentEditor() != nullptr; }, 5000)) return fail("no editor");
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) == nullptr) return fail("the editor's focus is no text field");
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    typeByKeys(focus, text);
    QTest::keyClick(focus, Qt::Key_Return);
    return QTest::qWaitFor([grid] { return grid->CurrentEditor() == nullptr; }, 10000) || fail("the editor stays");
  }();
  say(ok ? "retitle end" : "retitle failed");
}

// Runs `steps` inside the loop of the next modal window that `isIt` takes
// (`open` opens it and returns when it has closed). True when the steps ran
// and succeeded.
bool inModal(const std::function<bool(QWidget *)> &isIt, const std::function<void()> &open,
             const std::function<bool(QWidget *)> &steps) {
  auto ran = std::make_shared<int>(-1);
  auto *poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, ran, isIt, steps] {
    QWidget *w = QApplication::activeModalWidget();
    if (*ran != -1 || w == nullptr || !w->isVisible() || !isIt(w)) return;
    poll->stop();
    activateWindowOf(w);
    *ran = steps(w) ? 1 : 0;
  });
  poll->start(20);
  open();
  (void)QTest::qWaitFor([ran] { return *ran != -1; }, 20000);
  poll->stop();
  poll->deleteLater();
  return *ran == 1;
}

// The Failure Action Manager closed as a person closes it: the window's
// close, as the window manager sends it.
bool closeManager(QWidget *manager) {
  QPointer<QWidget> open(manager);
  QTimer::singleShot(0, manager, [manager] {
    QCloseEvent close;
    QApplication::sendEvent(manager->windowHandle(), &close);
  });
  return QTest::qWaitFor([open] { return open.isNull() || !open->isVisible(); }, 20000) ||
         fail("the Failure Action Manager stays open");
}

// "backend NAME": Alarms > Failure Action Manager clicked in the menu, its
// Add button clicked; in the Action Wizard the shipped script
// log_condition.js ticked and Next, NAME typed into the Action Name by keys
// and Finish; the manager closed. Then "backend id=N" (the back-end action
// it made) or "backend failed".
void backendCommand(CMainFrame *frame, std::istringstream &in) {
  std::string name;
  std::getline(in >> std::ws, name);
  const std::vector<int32_t> before = config::Model().Notifications.Ids;
  const auto isManager = [](QWidget *w) { return dynamic_cast<console::CNotificationDialog *>(w) != nullptr; };
  const bool ok = inModal(
      isManager, [frame] { clickMenuItem(frame, "&Alarms", 32897); },
      [&](QWidget *w) {
        auto *manager = dynamic_cast<console::CNotificationDialog *>(w);
        QToolButton *add = manager->AddButton();
        const bool made = inModal(
            [](QWidget *m) { return dynamic_cast<console::CWizAction *>(m) != nullptr; },
            [add] { QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(6, add->height() / 2)); },
            [&](QWidget *m) {
              auto *sheet = dynamic_cast<console::CWizAction *>(m);
              console::CWizActionScript *page = sheet->ScriptPage();
              if (!QTest::qWaitFor([page] { return page->Scanned(); }, 20000)) return fail("no scripts listed");
              console::CAvailChecksGrid *located = page->Grid();
              int row = -1;
              for (int r = 0; r < located->GetItemCount() && row < 0; ++r)
                if (located->GetItemInfo(located->GetTreeItemAt(r))->GetItemText() == "log_condition.js") row = r;
              if (row < 0) return fail("log_condition.js not listed");
              QTest::mouseClick(located->viewport(), Qt::LeftButton, {}, located->StateIconRect(row).center());
              QPushButton *next = sheet->NextButton();
              if (!QTest::qWaitFor([next] { return next->isEnabled(); }, 10000)) return fail("Next stays disabled");
              QTest::mouseClick(next, Qt::LeftButton);
              if (!QTest::qWaitFor([sheet] { return sheet->ActiveIndex() == 1; }, 10000)) return fail("no settings page");
              if (!clickAndTypeInto(sheet->SettingsPage()->NameEdit(), name)) return false;
              if (!QTest::qWaitFor([next] { return next->isEnabled(); }, 10000)) return fail("Finish stays disabled");
              QPointer<QWidget> open(sheet);
              QTest::mouseClick(next, Qt::LeftButton);
              return QTest::qWaitFor([open] { return open.isNull() || !open->isVisible(); }, 20000) ||
                     fail("Finish left the wizard open");
            });
        return closeManager(manager) && made;
      });
  (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 20000);
  int32_t made = -1;
  for (int32_t id : config::Model().Notifications.Ids)
    if (std::find(before.begin(), before.end(), id) == before.end()) made = id;
  say(ok && made >= 0 ? "backend id=" + std::to_string(made) : std::string("backend failed"));
}

// "actions": Alarms > Failure Action Manager clicked in the menu; "action
// ID HEX" for each back-end action's row (the bytes of the name it shows,
// in hex); the manager closed; then "actions end".
void actionsCommand(CMainFrame *frame) {
  (void)inModal([](QWidget *w) { return dynamic_cast<console::CNotificationDialog *>(w) != nullptr; },
                [frame] { clickMenuItem(frame, "&Alarms", 32897); },
                [](QWidget *w) {
                  auto *manager = dynamic_cast<console::CNotificationDialog *>(w);
                  console::CNotificationGrid *grid = manager->Grid();
                  std::vector<int32_t> ids;
                  (void)config::ReadNotificationIds(config::ReadNotificationCount(), ids);
                  for (int32_t id : ids)
                    if (console::CNotificationGrid::CTreeItem *row = grid->FindActionRow(true, id))
                      say("action " + std::to_string(id) + " " + hexOf(grid->GetItemInfo(row)->GetSubItem(0)));
                  return closeManager(manager);
                });
  (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 20000);
  say("actions end");
}

// The Workspace Defaults Manager when it shows.
console::CProfileDialog *profileDialog() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = dynamic_cast<console::CProfileDialog *>(w); d != nullptr && d->isVisible()) return d;
  return nullptr;
}

// Workspace > Workspace Defaults Manager clicked in the menu, the manager
// it shows (null and a "failed" line when none).
console::CProfileDialog *openProfileDialog(CMainFrame *frame) {
  console::CProfileDialog *d = nullptr;
  if (!clickMenuItem(frame, "&Workspace", console::cmd::DefaultsManager)) return nullptr;
  if (!QTest::qWaitFor([&d] { return (d = profileDialog()) != nullptr; }, 10000)) {
    fail("no Workspace Defaults Manager");
    return nullptr;
  }
  activateWindowOf(d);
  return d;
}

// The manager closed as a person closes it: the window's close, as the
// window manager sends it, after what the window had in hand (its close
// stores what was edited).
bool closeProfileDialog(console::CProfileDialog *d) {
  QPointer<QWidget> open(d);
  QCoreApplication::postEvent(d->windowHandle(), new QCloseEvent);
  return QTest::qWaitFor([open] { return open.isNull() || !open->isVisible(); }, 20000) ||
         fail("the Workspace Defaults Manager stays open");
}

// "profile TEXT": the Workspace Defaults Manager opened from the menu, its
// "Current Workspace" row walked to with the keys and the tool bar's "Add
// Workspace Profile" clicked; the new profile's title cell clicked, TEXT
// typed by keys and Return; the manager closed. Then "profile end" or
// "profile failed".
//
// With `atOnce` ("profilenow TEXT"), the manager is closed right after the
// typing, in the same turn, before its cell editor has ended the edit (no
// Return): the window's close as the window manager sends it.
void profileCommand(CMainFrame *frame, std::istringstream &in, bool atOnce) {
  std::string text;
  std::getline(in >> std::ws, text);
  const bool ok = [&] {
    console::CProfileDialog *d = openProfileDialog(frame);
    if (d == nullptr) return false;
    console::CProfileGrid *grid = d->Grid();
    std::vector<console::CSuperGridCtrl::CTreeItem *> before;
    console::CSuperGridCtrl::CTreeItem *current = nullptr;
    for (int k = 0; k < grid->GetRootItemCount(); ++k) {
      before.push_back(grid->GetRootAt(k));
      if (grid->GetItemInfo(grid->GetRootAt(k))->GetItemText() == console::profiles::kCurrentWorkspace)
        current = grid->GetRootAt(k);
    }
    if (!kttest::PickGridRow(grid, current)) return fail("the Current Workspace row not reached by the keys");
    QAction *add = d->Action(0);
    if (!QTest::qWaitFor([add] { return add->isEnabled(); }, 5000)) return fail("Add Workspace Profile is off");
    QToolButton *button = nullptr;
    for (QObject *o : add->associatedObjects())
      if (auto *b = qobject_cast<QToolButton *>(o)) button = b;
    if (button == nullptr) return fail("no Add Workspace Profile button");
    QTest::mouseClick(button, Qt::LeftButton);
    console::CSuperGridCtrl::CTreeItem *made = nullptr;
    const auto found = [&] {
      for (int k = 0; k < grid->GetRootItemCount(); ++k)
        if (std::find(before.begin(), before.end(), grid->GetRootAt(k)) == before.end()) made = grid->GetRootAt(k);
      return made != nullptr;
    };
    if (!QTest::qWaitFor(found, 10000)) return fail("no new profile row");
    if (!kttest::PickGridRow(grid, made)) return fail("the new profile's row not reached by the keys");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(made), 1).center());
    if (!QTest::qWaitFor([grid] { return grid->CurrentEditor() != nullptr; }, 5000)) return fail("no editor");
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) == nullptr) return fail("the editor's focus is no text field");
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    typeByKeys(focus, text);
    if (atOnce) {
      QPointer<QWidget> open(d);
      QCloseEvent close;
      QApplication::sendEvent(d->windowHandle(), &close);
      return QTest::qWaitFor([open] { return open.isNull() || !open->isVisible(); }, 20000) ||
             fail("the Workspace Defaults Manager stays open");
    }
    QTest::keyClick(focus, Qt::Key_Return);
    if (!QTest::qWaitFor([grid] { return grid->CurrentEditor() == nullptr; }, 10000)) return fail("the editor stays");
    return closeProfileDialog(d);
  }();
  say(ok ? "profile end" : "profile failed");
}

// "profiles": the Workspace Defaults Manager opened from the menu, "profile
// N HEX" for each profile row (its number; the bytes of the title it shows,
// in hex), the manager closed; then "profiles end".
void profilesCommand(CMainFrame *frame) {
  if (console::CProfileDialog *d = openProfileDialog(frame)) {
    console::CProfileGrid *grid = d->Grid();
    for (int k = 0; k < grid->GetRootItemCount(); ++k) {
      console::CSuperGridCtrl::CTreeItem *root = grid->GetRootAt(k);
      const int32_t n = grid->GetProfileNumber(root);
      if (n >= 0) say("profile " + std::to_string(n) + " " + hexOf(grid->ValueText(root)));
    }
    closeProfileDialog(d);
  }
  say("profiles end");
}

void surviveCommand(CMainFrame *frame, console::CKTRsdiView *view, const std::string &line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word == "state") {
    console::StatusPaneBar *bar = frame->StatusBar();
    say("notice=" + oneLine(bar->Notice()));
    say("ended=" + oneLine(bar->EndedNotice()));
    std::string shown;
    for (const std::string &piece : bar->ShownNoticeTexts()) shown += (shown.empty() ? "" : "|") + piece;
    say("shown=" + oneLine(shown));
    // Each piece's whole text measured in the pane's font against the room
    // its row gives it.
    std::string fits;
    for (const console::StatusPaneBar::NoticeFit &f : bar->NoticeFits())
      fits += (fits.empty() ? "" : "|") + std::to_string(f.Width) + "/" + std::to_string(f.Room);
    say("fits=" + fits);
    say("width=" + std::to_string(frame->width()));
    say("status=" + oneLine(bar->Text()));
    bool polled = true;
    QTabBar *tabs = view->Tabs();
    for (int i = 0; tabs != nullptr && i < tabs->count(); ++i)
      if (QWidget *mark = tabs->tabButton(i, QTabBar::RightSide))
        polled = polled && mark->property("polled").toBool();
    say(std::string("polled=") + (polled ? "1" : "0"));
    say(std::string("aquirer=") + (CTargets::IsAppAquirer() ? "1" : "0"));
    say(std::string("service=") + (view->property("serviceSeen").toBool() ? "1" : "0"));
    say("apps=" + std::to_string(CTargets::GetDllCount()));
    say("state end");
  } else if (word == "rows") {
    QWidget *list = targetListWindow(frame);
    if (list == nullptr) {
      clickMenuItem(frame, "A&quirer", 32772);
      if (!QTest::qWaitFor([&] { return (list = targetListWindow(frame)) != nullptr && list->isVisible(); }, 10000))
        say("failed: no target list");
    }
    auto *targets = dynamic_cast<console::CTargetList *>(list);
    if (targets != nullptr) {
      // The list refreshes its rows itself while it shows: give it a round.
      QTest::qWait(1500);
      console::CThreadGrid *grid = targets->Grid();
      for (const config::TargetRecord &r : config::Model().Targets.Records) {
        const console::CSuperGridCtrl::CTreeItem *node = grid->FindTargetRow(r.TargetId);
        const console::CItemInfo *info = node == nullptr ? nullptr : grid->GetItemInfo(node);
        if (info == nullptr || info->GetSubItemCount() < 5) continue;
        say("row " + std::to_string(r.TargetId) + " " + info->GetSubItem(4) + "|" + info->GetSubItem(2));
      }
    }
    say("rows end");
  } else if (word == "props") {
    // "props <target id>": the target's Status and Info as its Properties
    // show them (the live state the Properties grid reads), then its
    // Aquirer Status row ("props-aquirer <target id> TEXT").
    int32_t id = -1;
    in >> id;
    for (const config::TargetRecord &r : config::Model().Targets.Records) {
      if (r.TargetId != id) continue;
      const console::properties::TargetLive live = console::properties::LiveStateOf(r);
      say("props " + std::to_string(id) + " " + live.StatusText + "|" + oneLine(live.InfoText));
      say("props-aquirer " + std::to_string(id) + " " + live.AquirerText);
    }
    say("props end");
  } else if (word == "aquirer") {
    // "aquirer stop|start|reload|restart <target id>": in the target list,
    // a click on the target's row, then on the action bar's "Stop Aquirer",
    // "Start Aquirer", "RequestAquirer Reload" or "Restart Aquirer".
    std::string what;
    int32_t id = -1;
    in >> what >> id;
    QWidget *list = targetListWindow(frame);
    if (list == nullptr) {
      clickMenuItem(frame, "A&quirer", 32772);
      (void)QTest::qWaitFor([&] { return (list = targetListWindow(frame)) != nullptr && list->isVisible(); }, 10000);
    }
    auto *targets = dynamic_cast<console::CTargetList *>(list);
    bool done = false;
    if (targets != nullptr) {
      console::CThreadGrid *grid = targets->Grid();
      int row = -1;
      (void)QTest::qWaitFor(
          [&] {
            const auto *node = grid->FindTargetRow(id);
            for (int r = 0; node != nullptr && r < grid->GetItemCount(); ++r)
              if (grid->GetTreeItemAt(r) == node) row = r;
            return row != -1;
          },
          10000);
      const int command = what == "stop"      ? console::CTargetList::kStop
                          : what == "reload"  ? console::CTargetList::kReload
                          : what == "restart" ? console::CTargetList::kRestart
                                              : console::CTargetList::kStart;
      QAction *action = targets->Command(command);
      if (row != -1 && action != nullptr) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->RowRect(row).center());
        (void)QTest::qWaitFor([&] { return action->isEnabled(); }, 5000);
        for (QToolButton *button : targets->findChildren<QToolButton *>())
          if (button->defaultAction() == action && button->isVisible() && button->isEnabled()) {
            QTest::mouseClick(button, Qt::LeftButton);
            done = true;
            break;
          }
      }
    }
    say(std::string("aquirer ") + (done ? "clicked" : "failed"));
  } else if (word == "ring") {
    int32_t id = -1;
    in >> id;
    int32_t seq = -1;
    CTargets::GraphSeqIDs(1, &id, &seq);
    if (seq == -1) {
      say("ring " + std::to_string(id) + " none");
      return;
    }
    std::string ticks;
    for (int back = 0; back < 8096; ++back) {
      SampleValueStruct sample;
      uint32_t tick = 0;
      if (defaultGraphDataSource().PullValueV2(sample, tick, seq, back) != 0) break;
      if (tick == 0) continue;  // never written
      if (!ticks.empty()) ticks += ",";
      ticks += std::to_string(tick);
      if (back > 0 && ticks.size() > 60000) break;
    }
    say("ring " + std::to_string(id) + " ticks=" + ticks);
  } else if (word == "pixels") {
    int32_t graph = -1;
    std::string colour;
    in >> graph >> colour;
    CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
    const int n = canvas == nullptr ? -1
                                    : kttest::CurvePixels(*canvas, graph,
                                                          static_cast<uint32_t>(std::stoul(colour, nullptr, 16)));
    say("pixels " + std::to_string(graph) + " " + std::to_string(n));
  } else if (word == "columns") {
    int32_t graph = -1;
    std::string colour;
    in >> graph >> colour;
    CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
    CGraphWindow *w = canvas == nullptr ? nullptr : canvas->GraphWindow(graph);
    if (w == nullptr || w->Plot() == nullptr) {
      say("columns " + std::to_string(graph) + " none");
      return;
    }
    const QImage image = w->Plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor want = kttest::ColorOf(static_cast<uint32_t>(std::stoul(colour, nullptr, 16)));
    std::string xs;
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) == want) {
          xs += (xs.empty() ? "" : ",") + std::to_string(x);
          break;
        }
    say("columns " + std::to_string(graph) + " width=" + std::to_string(image.width()) + " x=" + xs);
  } else if (word == "saveas") {
    std::string path;
    std::getline(in >> std::ws, path);
    // The dialog and the box are modal: a watch answers them from inside
    // their loops as a person would.
    auto *watch = new QTimer(frame);
    bool typed = false;
    QObject::connect(watch, &QTimer::timeout, [watch, &typed, path] {
      QWidget *modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        if (name == nullptr) return;
        // The name's completion list may open over the dialog (also after
        // the typing): closed first, as a click beside it closes it.
        if (QWidget *popup = QApplication::activePopupWidget()) {
          popup->close();
          return;
        }
        if (!typed) {
          typed = true;
          // A click into the name, Ctrl+A over what the dialog put there, then the path typed.
          QTest::mouseClick(name, Qt::LeftButton);
          QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
          QTest::keyClicks(name, QString::fromStdString(path));
          return;
        }
        // Then the dialog's Save button, until the dialog takes it.
        auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
        QPushButton *save = buttons == nullptr ? nullptr : buttons->button(QDialogButtonBox::Save);
        if (save == nullptr && buttons != nullptr) save = buttons->button(QDialogButtonBox::Open);
        // Clicked from a moment later, not from within this check: a box
        // the click opens runs its own loop, where this check must run.
        if (save != nullptr) QTimer::singleShot(0, save, [save] { QTest::mouseClick(save, Qt::LeftButton); });
        else QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
      } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        // The dialog's question whether to replace a file: Yes.
        if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
          QTimer::singleShot(0, yes, [yes] { QTest::mouseClick(yes, Qt::LeftButton); });
          return;
        }
        watch->stop();
        box->grab().save(QString(KT_SCREENSHOT_DIR) + "/saveas_box.png");
        say("box " + box->windowTitle().toStdString());
        QString text = box->text();
        text.replace("<br>", "\n");
        for (const QString &line : text.split('\n')) say("box " + line.toStdString());
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        if (ok != nullptr) QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
      }
    });
    QDir().mkpath(KT_SCREENSHOT_DIR);
    watch->start(50);
    // A menu that did not open under a loaded machine's click is clicked again.
    for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
      clickMenuItem(frame, "&File", console::cmd::FileSaveAs);
      (void)QTest::qWaitFor([&typed] { return typed; }, 5000);
    }
    (void)QTest::qWaitFor([&typed] { return typed && QApplication::activeModalWidget() == nullptr; }, 30000);
    watch->stop();
    watch->deleteLater();
    say("saveas end");
  } else if (word == "logs") {
    std::string want;
    std::getline(in >> std::ws, want);
    if (want.empty()) want = "Polling";
    for (QWidget *child : frame->findChildren<QWidget *>()) {
      auto *bottom = dynamic_cast<console::CBottomBarWindow *>(child);
      if (bottom == nullptr) continue;
      QTest::mouseClick(bottom->Tabs(), Qt::LeftButton, {},
                        bottom->Tabs()->tabRect(console::CBottomBarWindow::kLogsTab).center());
      QTest::qWait(300);
      console::logs::CLogViewer *rows = bottom->LogList();
      for (int i = 0; i < rows->RowCount(); ++i) {
        QString text;
        for (int c = 0; c < rows->columnCount(); ++c) text += rows->CellText(i, c) + " ";
        if (text.contains(QString::fromStdString(want))) say("logrow " + oneLine(text.toStdString()));
      }
      break;
    }
    say("logs end");
  } else if (word == "alarms") {
    // "alarms": a click on the bottom bar's Alarms tab, then every row of
    // its grid as shown: "alarm <first cell>|<cell>|..." (host rows too).
    for (QWidget *child : frame->findChildren<QWidget *>()) {
      auto *bottom = dynamic_cast<console::CBottomBarWindow *>(child);
      if (bottom == nullptr) continue;
      QTest::mouseClick(bottom->Tabs(), Qt::LeftButton, {},
                        bottom->Tabs()->tabRect(console::CBottomBarWindow::kAlarmsTab).center());
      // The grid refreshes its rows itself while it shows: give it a round.
      QTest::qWait(1500);
      console::CAlarmListGrid *grid = bottom->AlarmGrid();
      for (int r = 0; r < grid->GetItemCount(); ++r) {
        const console::CItemInfo *info = grid->GetItemInfo(grid->GetTreeItemAt(r));
        if (info == nullptr) continue;
        std::string text = info->GetItemText();
        for (const std::string &cell : info->SubItems()) text += "|" + cell;
        say("alarm " + oneLine(text));
      }
      break;
    }
    say("alarms end");
  } else if (word == "frames") {
    int count = 0, ms = 0;
    in >> count >> ms;
    for (int i = 0; i < count; ++i) {
      if (i > 0) QTest::qWait(ms);
      const QImage image = frame->StatusBar()->grab().toImage();
      int red = 0, green = 0, grey = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          red += c == QColor(0xC8, 0, 0);
          green += c == QColor(0, 0x78, 0x28);
          grey += c == QColor(0x5A, 0x5A, 0x5A);
        }
      say("frame " + std::to_string(i) + " red=" + std::to_string(red) + " green=" + std::to_string(green) +
          " grey=" + std::to_string(grey));
    }
    say("frames end");
  } else if (word == "tip") {
    QWidget *pane = frame->StatusBar()->NoticePane();
    QToolTip::hideText();
    if (pane->isVisible()) {
      // The mouse rests on the pane: Qt asks it for its tooltip.
      const QPoint at = pane->rect().center();
      QTest::mouseMove(pane, at);
      QHelpEvent help(QEvent::ToolTip, at, pane->mapToGlobal(at));
      QApplication::sendEvent(pane, &help);
      (void)QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000);
    }
    if (QToolTip::isVisible())
      for (const QString &l : QToolTip::text().split('\n')) say("tip " + l.toStdString());
    QToolTip::hideText();
    say("tip end");
  } else if (word == "dismiss") {
    QWidget *pane = frame->StatusBar()->NoticePane();
    // The first recovery piece is where the pane first turns green.
    const QImage image = pane->grab().toImage();
    int x = 0, y = 0;
    for (; y < image.height(); ++y) {
      for (x = 0; x < image.width() && image.pixelColor(x, y) != QColor(0, 0x78, 0x28); ++x) {
      }
      if (x < image.width()) break;
    }
    if (y < image.height()) QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(x + 2, y + 1));
    QTest::qWait(100);
    say("dismissed");
  } else if (word == "rename" || word == "renametab") {
    int index = 0;
    if (word == "renametab") in >> index;
    std::string text;
    std::getline(in >> std::ws, text);
    renameTab(frame, view, index, text);
  } else if (word == "note") {
    std::string text;
    std::getline(in >> std::ws, text);
    CTargets::ClientLog(LogInfo, "%s", text.c_str());
    say("noted");
  } else if (word == "exit") {
    clickMenuItem(frame, "&File", console::cmd::Exit);
  } else if (word == "edit") {
    editMenu(frame);
  } else if (word == "shot") {
    std::string name;
    in >> name;
    // A name with a folder is saved there (a console run as another user
    // cannot write the build's folder).
    const QString file = name.find('/') != std::string::npos
                             ? QString::fromStdString(name) + ".png"
                             : QString(KT_SCREENSHOT_DIR) + "/" + QString::fromStdString(name) + ".png";
    QDir().mkpath(QFileInfo(file).path());
    frame->grab().save(file);
    say("shot " + name);
  } else if (word == "scale") {
    scaleCommand(frame);
  } else if (word == "firstrun") {
    firstRunCommand();
  } else if (word == "addgraph") {
    addGraphCommand(frame, in);
  } else if (word == "delete") {
    deleteGraphCommand(in);
  } else if (word == "names") {
    const config::ConsoleModel &m = config::Model();
    QTabBar *tabs = view->Tabs();
    for (int i = 0; i < tabs->count(); ++i) {
      // Each workspace shown as a person shows it: a click on its tab.
      if (tabs->currentIndex() != i) {
        activateWindowOf(tabs);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
      }
      CWorkspace *canvas = view->Canvas(i);
      if (!QTest::qWaitFor([&m, canvas] { return canvas != nullptr && m.Workspaces.ShownCanvas == canvas; }, 10000))
        say("failed: workspace " + std::to_string(i) + " not shown");
      for (int32_t g = 0; canvas != nullptr && g < m.Graphs.SlotCount(); ++g) {
        if (canvas->GraphWindow(g) == nullptr) continue;
        const auto &n = m.Graphs.Slots[static_cast<size_t>(g)].Name;
        say("name " + std::to_string(g) + " " + hexOf(std::string(n.data(), strnlen(n.data(), n.size()))));
      }
    }
    say("names end");
  } else if (word == "tabs") {
    QTabBar *tabs = view->Tabs();
    for (int i = 0; i < tabs->count(); ++i) say("tab " + std::to_string(i) + " " + hexOf(tabs->tabText(i).toStdString()));
    say("tabs end");
  } else if (word == "titles") {
    QWidget *list = targetListWindow(frame);
    if (list == nullptr) {
      clickMenuItem(frame, "A&quirer", 32772);
      if (!QTest::qWaitFor([&] { return (list = targetListWindow(frame)) != nullptr && list->isVisible(); }, 10000))
        say("failed: no target list");
    }
    if (auto *targets = dynamic_cast<console::CTargetList *>(list)) {
      console::CThreadGrid *grid = targets->Grid();
      for (const config::TargetRecord &r : config::Model().Targets.Records) {
        const console::CSuperGridCtrl::CTreeItem *node = grid->FindTargetRow(r.TargetId);
        const console::CItemInfo *info = node == nullptr ? nullptr : grid->GetItemInfo(node);
        if (info == nullptr) continue;
        // The row's name: the title, then " [aquirer]".
        std::string shown = info->GetItemText();
        const std::string aquirer = " [" + std::to_string(r.AquirerId) + "]";
        if (shown.size() >= aquirer.size() && shown.compare(shown.size() - aquirer.size(), aquirer.size(), aquirer) == 0)
          shown.resize(shown.size() - aquirer.size());
        say("title " + std::to_string(r.TargetId) + " " + hexOf(shown));
      }
    }
    say("titles end");
  } else if (word == "newworkspace") {
    newWorkspaceCommand(frame);
  } else if (word == "retitle") {
    retitleCommand(frame, in);
  } else if (word == "backend") {
    backendCommand(frame, in);
  } else if (word == "actions") {
    actionsCommand(frame);
  } else if (word == "profile" || word == "profilenow") {
    profileCommand(frame, in, word == "profilenow");
  } else if (word == "profiles") {
    profilesCommand(frame);
  } else if (word == "layout") {
    layoutCommand(frame, view, in);
  } else if (word == "undo") {
    QAction *undo = frame->Command(console::cmd::Undo);
    bool ok = undo != nullptr && clickMenuItem(frame, "&Edit", console::cmd::Undo);
    // The item's state is worked out as the menu opens: one that is off
    // leaves the menu open and changes nothing.
    if (ok && !undo->isEnabled()) {
      if (QWidget *popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
      ok = fail("Edit > Undo is off");
    }
    ok = ok && QTest::qWaitFor(
                   [view] { return QApplication::activeModalWidget() == nullptr && !view->Busy(); }, 30000);
    say(ok ? "undo end" : "undo failed");
  } else if (word == "graphs") {
    graphs(frame);
  } else if (word == "quit") {
    windowClose(frame);
  }
}

bool survive(CMainFrame *frame, console::CKTRsdiView *view) {
  auto *notifier = new QSocketNotifier(0, QSocketNotifier::Read, frame);
  auto pending = std::make_shared<std::string>();
  QObject::connect(notifier, &QSocketNotifier::activated, frame, [frame, view, notifier, pending] {
    char buf[512];
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) {
      notifier->setEnabled(false);
      return;
    }
    pending->append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending->find('\n')) != std::string::npos) {
      const std::string line = pending->substr(0, nl);
      pending->erase(0, nl + 1);
      surviveCommand(frame, view, line);
    }
  });
  say("ready");
  return true;
}

// The samples of target `id` the console reads: ticks and values.
std::vector<std::pair<uint32_t, double>> ringOf(int32_t id) {
  std::vector<std::pair<uint32_t, double>> out;
  int32_t seq = -1;
  CTargets::GraphSeqIDs(1, &id, &seq);
  if (seq == -1) return out;
  for (int back = 0; back < 100000; ++back) {
    SampleValueStruct v{};
    uint32_t tick = 0;
    if (CTargets::PullValueV2(v, tick, seq, back) != 0) break;
    if (tick != 0) out.emplace_back(tick, v.AsDouble());
  }
  return out;
}

bool graphs(CMainFrame *frame) {
  config::ConsoleModel &m = config::Model();
  CWorkspace *canvas = m.Workspaces.ShownCanvas;
  if (canvas == nullptr) return fail("no workspace shown");
  std::vector<std::pair<int32_t, const config::TargetRecord *>> shown;  // graph, target
  for (const config::TargetRecord &t : m.Targets.Records)
    if (canvas->GraphWindow(t.GraphId) != nullptr) shown.emplace_back(t.GraphId, &t);
  if (shown.empty()) return fail("no graph shown");
  const uint32_t began = platform::clock::coarseTickCount();
  auto polled = [&] {
    for (const auto &[g, t] : shown) {
      int newer = 0;
      for (const auto &[tick, v] : ringOf(t->TargetId)) newer += static_cast<int32_t>(tick - began) > 0;
      if (newer < 3) return false;
    }
    return true;
  };
  if (!QTest::qWaitFor(polled, 60000)) return fail("targets not polled");
  // The plots repaint on their timer: give them one.
  QTest::qWait(1500);
  for (const auto &[g, t] : shown) {
    const auto samples = ringOf(t->TargetId);
    double lo = samples.empty() ? 0 : samples.front().second, hi = lo;
    for (const auto &[tick, v] : samples) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    say("ring " + std::to_string(t->TargetId) + " count=" + std::to_string(samples.size()) +
        " oldest=" + std::to_string(samples.empty() ? 0 : samples.back().first) + " min=" + std::to_string(lo) +
        " max=" + std::to_string(hi));
    CGraphWindow *w = canvas->GraphWindow(g);
    int top = -1, bottom = -1;
    if (w != nullptr && w->Plot() != nullptr) {
      w->Plot()->repaint();
      const QImage image = w->Plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const QColor want = kttest::ColorOf(t->LineColor);
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (image.pixelColor(x, y) == want) {
            if (top == -1) top = y;
            bottom = y;
          }
    }
    say("graph " + std::to_string(g) + " target " + std::to_string(t->TargetId) + " top=" + std::to_string(top) +
        " bottom=" + std::to_string(bottom));
  }
  QDir().mkpath(KT_SCREENSHOT_DIR);
  frame->grab().save(QString(KT_SCREENSHOT_DIR) + "/graphs.png");
  say("graphs end");
  return true;
}

bool runSteps(console::CKTRsdiApp &app, std::vector<std::string> steps) {
  CMainFrame *frame = app.Frame();
  console::CKTRsdiView *view = app.View();
  if (!steps.empty() && steps.front() == "joining") {
    if (!joining(frame, view)) return false;
    steps.erase(steps.begin());
  }
  if (!QTest::qWaitFor([view] { return view->Started() && !view->Busy(); }, 90000)) return fail("view not up");
  frame->activateWindow();
  if (!QTest::qWaitForWindowActive(frame, 5000)) return fail("window not active");
  for (const std::string &step : steps) {
    bool ok = false;
    if (step == "options") ok = options(frame);
    else if (step == "values") ok = values(frame, view);
    else if (step == "report") ok = report(frame);
    else if (step == "recall") ok = reportValues(frame, view);
    else if (step == "close") ok = windowClose(frame);
    else if (step == "exit") ok = clickMenuItem(frame, "&File", console::cmd::Exit);
    else if (step == "box") ok = box(frame);
    else if (step == "survive") ok = survive(frame, view);
    else if (step == "graphs") ok = graphs(frame);
    else if (step == "walk") ok = kttest::WalkMenus(frame);
    else if (step == "wait") {
      say("ready");
      ok = true;
    } else {
      ok = fail("unknown step " + step);
    }
    if (!ok) return false;
  }
  say("steps done");
  return true;
}

}  // namespace

// Watches for the box a refusing console shows before its frame: once it
// is up, photographs it, says what it shows and clicks its OK button.
void watchRefusalBox() {
  auto *timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    timer->stop();
    const QImage shot = box->grab().toImage();
    shot.save(QString(KT_SCREENSHOT_DIR) + "/refused_box.png");
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) colours.insert(shot.pixel(x, y));
    say("box-shot " + std::to_string(shot.width()) + " " + std::to_string(shot.height()) + " " +
        std::to_string(colours.size()));
    say("box " + box->text().replace('\n', ' ').toStdString());
    QAbstractButton *ok = box->button(QMessageBox::Ok);
    if (ok != nullptr) QTest::mouseClick(ok, Qt::LeftButton);
  });
  timer->start(50);
}

int main(int argc, char **argv) {
  if (argc >= 2 && std::string(argv[1]) == "refused") {
    QDir().mkpath(KT_SCREENSHOT_DIR);
    qAddPreRoutine(watchRefusalBox);
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: ktconsoledriver step[,step...] [console arguments]\n");
    return 2;
  }
  std::vector<std::string> steps;
  const std::string list = argv[1];
  for (size_t at = 0; at <= list.size();) {
    const size_t comma = std::min(list.find(',', at), list.size());
    steps.push_back(list.substr(at, comma - at));
    at = comma + 1;
  }
  // The offscreen platform's own screen is 800 x 600, where the console's
  // frame fits itself to less than its normal 1024 x 720: the driver's
  // console runs on a 1280 x 1024 screen, as the tests that read it whole
  // at its normal width expect.
  if (const char *platform = std::getenv("QT_QPA_PLATFORM"); platform != nullptr && std::string(platform) == "offscreen") {
    QDir().mkpath(KT_SCREENSHOT_DIR);
    const QString config = QStringLiteral(KT_SCREENSHOT_DIR "/offscreen-driver-1280x1024.json");
    QSaveFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 1024, )"
                 R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
      if (file.commit()) setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8().constData(), 1);
    }
  }
  // The console sees its own arguments only.
  std::vector<char *> rest = {argv[0]};
  for (int i = 2; i < argc; ++i) rest.push_back(argv[i]);
  rest.push_back(nullptr);
  // What Keltrane's main does first: the rights dropped.
  int restCount = static_cast<int>(rest.size()) - 1;
  if (!console::DropRights()) return 1;
  console::RunConsole(restCount, rest.data(), [steps](console::CKTRsdiApp &app) {
    QTimer::singleShot(0, [&app, steps] {
      if (!runSteps(app, steps)) app.RequestClose();
    });
  });
}
