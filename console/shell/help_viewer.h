// The user manual on screen: in the desktop's browser where there is one,
// else in a window of the console's own.
//
// The desktop's browser is asked through xdg-open (started in a session of
// its own, its output discarded). Whether a browser took the page is read
// from xdg-open's exit status: 0, or still running ten seconds later (a
// browser it waits for), counts as shown; any other status (3: no browser or
// HTML handler, 4: the browser failed) and an xdg-open that is missing from
// the PATH or cannot be started show the page in HelpViewer instead, so Help
// always shows something.
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>

#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace console {

// A top-level window showing the manual's HTML pages (Qt's rich-text
// subset): the pages' links move between pages (Back, Forward, Home go
// along), pictures are read beside the page, links to the web go to the
// desktop. Titled with the shown page's title.
class HelpViewer : public QWidget {
 public:
  explicit HelpViewer(QWidget *owner);
  // The viewer of `owner`, or null when it has none yet.
  static HelpViewer *Of(QWidget *owner);
  // Shows `file` (an HTML page) as the start page, then brings the window to
  // the front.
  void ShowStartPage(const QString &file);
  QTextBrowser *Browser() const { return browser_; }

 private:
  QTextBrowser *browser_;
  QToolButton *back_;
  QToolButton *forward_;
};

// Shows the manual's page `file`: in the desktop's browser, else (later, once
// xdg-open has failed) in the HelpViewer window of `owner` (one per owner,
// made when first needed). `fellBack` is told why the console's own window
// was used, before it shows. Returns at once.
void OpenManualPage(const std::string &file, QWidget *owner, std::function<void(const std::string &why)> fellBack);

}  // namespace console
