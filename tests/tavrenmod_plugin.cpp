// A measurement plug-in for the agent's tests, built as libTavrenmod.so in
// a folder of its own (the tests put it on LD_LIBRARY_PATH). Its measuring
// thread reports "started <arguments>" once (9010) and then, at once and
// every refresh period, the pair of values taken from the first two argument
// pieces (9000; 1.5 and 2.5 when missing) until it is told to stop (9101).
// ReloadModule hands the thread new arguments (private message 9102).
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "remote/tavrenmod.h"

namespace {

constexpr uint32_t kReload = 9102;

void values(const std::string &args, double &first, double &second) {
  first = 1.5;
  second = 2.5;
  size_t sep = args.find("^,");
  if (!args.empty()) first = std::strtod(args.c_str(), nullptr);
  if (sep != std::string::npos) second = std::strtod(args.c_str() + sep + 2, nullptr);
}

char *copyText(const std::string &s) {
  char *p = static_cast<char *>(std::malloc(s.size() + 1));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

void measure(std::string args, uint32_t agent, int32_t index, uint32_t refresh, std::promise<uint32_t> ready) {
  uint32_t own = KtCreateThreadQueue();
  ready.set_value(own);
  char *hello = copyText("started " + args);
  if (!KtPostThreadMessage(agent, KT_MSG_MODULE_TEXT, uintptr_t(index), hello)) std::free(hello);
  for (;;) {
    auto *v = static_cast<TavrenmodValue *>(std::calloc(1, sizeof(TavrenmodValue)));
    v->index = index;
    values(args, v->first, v->second);
    if (!KtPostThreadMessage(agent, KT_MSG_MODULE_VALUE, 0, v)) std::free(v);
    KtThreadMessage m;
    int r = KtGetThreadMessage(own, &m, int(refresh * 1000));
    if (r < 0 || (r == 1 && m.message == KT_MSG_MODULE_STOP)) break;
    if (r == 1 && m.message == kReload) {
      args = static_cast<char *>(m.lParam);
      std::free(m.lParam);
    }
  }
  KtCloseThreadQueue(own);
}

}  // namespace

extern "C" void GetModule(char name[260], char text[260], unsigned char *flag) {
  std::strcpy(name, "GPS");
  std::strcpy(text, "test plug-in");
  *flag = 1;
}

extern "C" uint32_t StartModule(const char *arguments, int32_t, uint32_t agentQueue, int32_t targetIndex,
                                uint32_t refreshSeconds, uint32_t) {
  std::promise<uint32_t> ready;
  std::future<uint32_t> id = ready.get_future();
  std::thread(measure, std::string(arguments), agentQueue, targetIndex, refreshSeconds, std::move(ready)).detach();
  return id.get();
}

extern "C" void ReloadModule(uint32_t queue, const char *arguments, uint32_t, uint32_t) {
  char *copy = copyText(arguments);
  if (!KtPostThreadMessage(queue, kReload, 0, copy)) std::free(copy);
}
