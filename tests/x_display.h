// A display of the test's own for the programs it starts: Xvfb (which names a
// free display number itself) with a window manager (openbox) that frames,
// places and activates windows as a desktop does. DISPLAY and
// QT_QPA_PLATFORM=xcb are set for this process and its children while it
// lives; both come back as they were, and Xvfb and openbox end, with it.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kttest {

class XDisplay {
 public:
  // `screen`: "WIDTHxHEIGHTxDEPTH". Nothing runs when Xvfb or openbox is
  // missing (missing() says which).
  explicit XDisplay(const std::string &screen = "1280x1024x24") {
    for (const char *program : {"Xvfb", "openbox", "xprop"})
      if (!have(program)) missing_ += std::string(missing_.empty() ? "" : ", ") + program;
    if (!missing_.empty()) return;
    keep("DISPLAY", display_was_, had_display_);
    keep("QT_QPA_PLATFORM", platform_was_, had_platform_);
    int names[2];
    if (pipe(names) != 0) return;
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
    if (number.empty()) return;
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    wm_ = fork();
    if (wm_ == 0) {
      execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
      _exit(127);
    }
    // The window manager runs once it names itself on the root window.
    for (int waited = 0; waited < 30000 && !managed_; waited += 100) {
      managed_ = output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
      if (!managed_) usleep(100000);
    }
  }
  ~XDisplay() {
    for (pid_t p : {wm_, xvfb_}) {
      if (p <= 0) continue;
      ::kill(p, SIGTERM);
      waitpid(p, nullptr, 0);
    }
    if (!missing_.empty()) return;
    if (had_display_) setenv("DISPLAY", display_was_.c_str(), 1);
    else unsetenv("DISPLAY");
    if (had_platform_) setenv("QT_QPA_PLATFORM", platform_was_.c_str(), 1);
    else unsetenv("QT_QPA_PLATFORM");
  }
  XDisplay(const XDisplay &) = delete;
  XDisplay &operator=(const XDisplay &) = delete;

  // The display runs with its window manager.
  bool valid() const { return managed_; }
  // The programs not found ("" when all are there).
  const std::string &missing() const { return missing_; }
  // ":N".
  const std::string &name() const { return name_; }

 private:
  static std::string output(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
      char buffer[512];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
    return out;
  }
  static bool have(const char *program) {
    return !output(std::string("command -v ") + program + " 2>/dev/null").empty();
  }
  static void keep(const char *name, std::string &value, bool &had) {
    const char *v = std::getenv(name);
    had = v != nullptr;
    if (had) value = v;
  }

  std::string missing_, name_;
  std::string display_was_, platform_was_;
  bool had_display_ = false, had_platform_ = false;
  pid_t xvfb_ = -1, wm_ = -1;
  bool managed_ = false;
};

}  // namespace kttest
