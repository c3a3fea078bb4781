// Another user's library put where the agent's plug-in is looked for. Loaded,
// it leaves a mark at the path that KT_DECOY_MARKER names, so a test sees
// that it ran inside the program.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

[[gnu::constructor]] void markLoaded() {
  const char *mark = getenv("KT_DECOY_MARKER");
  if (mark == nullptr) return;
  const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

}  // namespace
