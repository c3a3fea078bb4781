// A test program that writes the arguments it was started with (argv[1] on)
// to the file KT_ARGV_FILE names, each followed by a NUL byte. The file
// appears whole (written beside it, then renamed), so a reader never sees
// half of it.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
  const char *path = std::getenv("KT_ARGV_FILE");
  if (path == nullptr) return 2;
  const std::string partial = std::string(path) + ".part";
  FILE *f = std::fopen(partial.c_str(), "wb");  // walk-ok: a test-only program, its file named by the test
  if (f == nullptr) return 3;
  for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::string(argv[i]).size() + 1, f);
  if (std::fclose(f) != 0) return 4;
  return std::rename(partial.c_str(), path) == 0 ? 0 : 5;
}
