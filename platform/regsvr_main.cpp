// ktregsvr: writes (or with /u removes) the class records of an in-process
// server library in the machine hive, as regsvr32 does, by calling the
// library's DllRegisterServer or DllUnregisterServer.
//
//   ktregsvr [/u] <library>
//
// Exit status 0 on success; 1 with a message on the error stream otherwise.
// The library is loaded (and its entry point run) only through the folder
// walk, for every user, root included: a library in a folder another user
// owns or can write, reached through such a folder or another user's link,
// or a file of another user, is refused, saying why and what to do.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com.h"
#include "platform/usage.h"

constexpr char kUsage[] =
    "usage: ktregsvr [/u] <library>\n"
    "  Registers the library's classes in the machine hive; /u removes them.\n";

int main(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  bool unregister = false;
  std::string library;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "/u") == 0 || std::strcmp(argv[i], "-u") == 0) unregister = true;
    else library = argv[i];
  }
  if (library.empty()) {
    std::fprintf(stderr, "usage: ktregsvr [/u] <library>\n");
    return 1;
  }
  std::string why;
  const platform::com::HResult hr = platform::com::registerServer(library, unregister, &why);
  if (platform::com::failed(hr)) {
    auto text = platform::com::hresultText(hr);
    std::fprintf(stderr, "ktregsvr: %s %s failed: 0x%08X%s%s\n", unregister ? "DllUnregisterServer" : "DllRegisterServer",
                 library.c_str(), static_cast<unsigned>(hr), text ? " " : "", text ? text->c_str() : "");
    if (!why.empty()) std::fprintf(stderr, "ktregsvr: %s\n", why.c_str());
    return 1;
  }
  return 0;
}
