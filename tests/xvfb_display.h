// A display of a test's own: Xvfb on a free display number with one screen
// of the given size, and a window manager (openbox) that frames every window
// and keeps it where it is put, running once it names itself on the root
// window. DISPLAY names it from Start on (for the test and its children).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"

namespace kttest {

inline std::string commandOutput(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

inline bool haveProgram(const char *program) {
  return !commandOutput(std::string("command -v ") + program + " 2>/dev/null").empty();
}

class XvfbDisplay {
 public:
  XvfbDisplay() = default;
  XvfbDisplay(const XvfbDisplay &) = delete;
  XvfbDisplay &operator=(const XvfbDisplay &) = delete;
  ~XvfbDisplay() { Stop(); }

  // True when Xvfb, openbox and xprop are installed.
  static bool Available() { return haveProgram("Xvfb") && haveProgram("openbox") && haveProgram("xprop"); }

  // "" once the display runs with its window manager; else why not.
  std::string Start(int width, int height) {
    int names[2];
    if (pipe(names) != 0) return "no pipe";
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(names[0]);
      const std::string fd = std::to_string(names[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(names[1]);
    std::string number;
    char c = 0;
    while (read(names[0], &c, 1) == 1 && c != '\n') number += c;
    close(names[0]);
    if (number.empty()) return "Xvfb named no display";
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    wm_ = fork();
    if (wm_ == 0) {
      execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
      _exit(127);
    }
    for (int waited = 0; waited < 30000; waited += 100) {
      if (commandOutput("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos)
        return "";
      platform::clock::sleepMs(100);
    }
    return "openbox did not start on " + display_;
  }

  void Stop() {
    for (pid_t *p : {&wm_, &xvfb_}) {
      if (*p <= 0) continue;
      kill(*p, SIGTERM);
      waitpid(*p, nullptr, 0);
      *p = -1;
    }
  }

  const std::string &Name() const { return display_; }

 private:
  pid_t xvfb_ = -1, wm_ = -1;
  std::string display_;
};

}  // namespace kttest
