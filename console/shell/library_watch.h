// The console's watch on what it left out for its rights: while the network
// tools hold a raw socket opened through the program's capability (or the
// program still holds one), an object library that a registration names
// from a place users can write is not loaded, and Qt plug-in folders the
// user named are not searched (platform/privileges.h,
// console/shell/console_rights.h). The standard error says so, but a person
// who starts the console from the desktop never reads it: each one left out
// is a notice on the status bar, once, with what was left out, why and
// what to do (platform::privileges::refusalText, a row a line), and an
// Error line in the daily log
// (console/services/program_notices.h). The notice stays while the console
// runs: what was left out stays out until it ends.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <QObject>

#include "platform/privileges.h"

namespace console {

// The notice key of a refusal: "library:<path>" or "plugins:<folder>".
std::string RefusalNoticeKey(const platform::privileges::Refusal &refusal);

// A child of the view: it lives as long as the view does.
class LibraryWatch : public QObject {
 public:
  // Shows every refusal noted so far and each one that follows, on
  // `view`'s thread.
  explicit LibraryWatch(QObject *view);
  ~LibraryWatch() override;
  LibraryWatch(const LibraryWatch &) = delete;
  LibraryWatch &operator=(const LibraryWatch &) = delete;

 private:
  // The watch the handler posts to, taken away (under the lock) before the
  // watch goes.
  struct Target {
    std::mutex Lock;
    LibraryWatch *Watch = nullptr;
  };
  std::shared_ptr<Target> target_;
};

}  // namespace console
