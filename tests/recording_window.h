// The monitor and tool windows of RecordingNeighbours: a window titled by
// its name ("Alarm List", "Ping", ...) with a list of text rows. It carries
// a window handle; the alarm list, the target list and the logs window set
// theirs as the console's pane handles while they exist. It counts the refreshes (MsgRefreshLists) it got and
// prints its rows as a text list through the view (its print source kind).
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

#include "console/widgets/print_source.h"
#include "console/shell/view_neighbours.h"
#include "platform/ui.h"

class QListWidget;

namespace kttest {

using console::ConsoleWindow;

class RecordingWindow : public QDialog, public console::PrintSource {
 public:
  RecordingWindow(ConsoleWindow which, std::string filter, QWidget *parent = nullptr);
  ~RecordingWindow() override;

  ConsoleWindow Which() const { return which_; }
  platform::ui::WindowHandle Window() const { return window_; }
  const std::string &Filter() const { return filter_; }
  int Refreshes() const { return refreshes_; }
  int32_t PrintKind() const;
  // The rows shown and printed.
  void SetRows(const std::vector<std::string> &rows);
  const std::vector<std::string> &Rows() const { return rows_; }
  // Asks the view to print (`preview` false) or preview the rows.
  void AskPrint(platform::ui::WindowHandle view, bool preview) const;

  // PrintSource.
  QFont PrintFont() const override;
  int32_t CountPrintLines(const QRect &page) override;
  void PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) override;

  static const char *Name(ConsoleWindow which);

 private:
  ConsoleWindow which_;
  std::string filter_;
  platform::ui::WindowHandle window_;
  QListWidget *list_;
  std::vector<std::string> rows_;
  int refreshes_ = 0;
};

}  // namespace kttest
