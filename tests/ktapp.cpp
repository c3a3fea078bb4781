// A small app for the cross-process tests: joins the core library's app
// table the way every program does (its own app-pipe server, Startup, its
// client pipe to the server pipe and the open-client-pipe request,
// StartupComplete) and answers questions on stdin.
//
//   ktapp WINDOW KIND [watch]   WINDOW in hexadecimal (ffffffff = the service's -1)
//
// With "watch" it runs the aquirer app's watch the console and the band run
// (ktcore::AquirerWatch, every 2 s): it prints "lost kind=K" when it finds
// the aquirer app (of kind K, 0 unknown) gone, "tookover" when it took the
// role, and "resumed kind=K self=S outage=O" when an aquirer app runs again
// or the role changed hands.
//
// Prints "recovery=R", "startup=S", and when joined "serverpipe=NAME" and
// "complete=C", then "slot=N aquirer=A count=D" and "ready". Every app-pipe
// message prints "msg seq=N type=T". Commands, one per line:
//   state           prints "slot=N aquirer=A count=D"
//   appid HEX       prints "appid=N" (CTargets::GetAppID)
//   startup         runs CTargets::Startup again, prints "startup=S"
//   request C [A [B]]  sends request code C with its fields, prints "sent=R"
//   dirty K ID CH   sends an item-dirty request, prints "sent=R"
//   pipename        prints "serverpipe=NAME" (the client pipe's pipe)
//   table           prints "mapid=M posts=S/R pipes=S/R"
//   notify ID COND  broadcasts an alarm notification (target ID, condition
//                   COND, host "host-ID"), prints "notified"
//   graph ID STATE  broadcasts GraphStartStop, prints "graphed"
//   history open|close SEQ  broadcasts Open/CloseHistoryMaps, prints "historied"
//   remote ADDR [NAME]  RequestStartupRemote for the address (hexadecimal, as
//                   the 32-bit value travels), prints "remoted"
//   message SLOT HEX  writes the bytes (type byte and payload, in hexadecimal)
//                   as one message to the app of SLOT, prints "piped=R"
//   quit            leaves: Shutdown ("shutdown=R"), the disconnect request,
//                   CloseApp with the logger kept ("closed=C"), then stops
//                   its app-pipe server and exits 0
// End of input or SIGTERM ends it without leaving the table; after 120 s it
// ends by itself.
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/aquirer_watch.h"
#include "core/pipes.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "tests/command_input.h"

namespace {

volatile sig_atomic_t g_stop = 0;
std::mutex g_out;

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...) {
  std::lock_guard<std::mutex> lock(g_out);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

[[noreturn]] void leave(int code) {
  std::fflush(stdout);
  _exit(code);  // threads of the library may still run: no static teardown
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ktapp WINDOW KIND [watch]\n");
    return 2;
  }
  int32_t window = static_cast<int32_t>(std::strtoul(argv[1], nullptr, 16));
  uint8_t kind = static_cast<uint8_t>(std::atoi(argv[2]));
  bool watch = argc > 3 && std::strcmp(argv[3], "watch") == 0;
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  ktcore::ServerPipeClient &client = ktcore::ServerPipeClient::instance();

  auto state = [window] {
    say("slot=%i aquirer=%i count=%i", CTargets::GetAppID(window), CTargets::IsAppAquirer() ? 1 : 0,
        CTargets::GetDllCount());
  };

  say("recovery=%i", CTargets::CleanAppList() ? 1 : 0);
  ktcore::AppPipeServer appPipe;
  appPipe.start(window, [](const ktcore::AppMessage &m) {
    say("msg seq=%u type=%i", m.seq, m.type);
    if (m.type == ktcore::MsgItemDirty) {
      int32_t id = 0;
      std::memcpy(&id, m.payload.data() + 2, 4);
      say("dirty kind=%i id=%i change=%i", m.payload[1], id, m.payload[6]);
    }
  });
  int started = CTargets::Startup(window, kind);
  say("startup=%i", started);
  if (started == 0) {
    client.open(30);
    say("serverpipe=%s", client.pipeName().c_str());
    client.send(ktcore::buildRequest(ktcore::ReqOpenClientPipe, window));
    say("complete=%i", CTargets::StartupComplete());
  }
  state();
  say("ready");

  ktcore::AquirerWatch watcher;
  if (watch && started == 0) {
    ktcore::AquirerWatch::Events events;
    events.lost = [](const ktcore::AppInfo &ended, int64_t) { say("lost kind=%i", ended.kind); };
    events.tookOver = [] { say("tookover"); };
    events.resumed = [](const ktcore::AppInfo &holder, bool self, const ktcore::AppInfo &, bool outage) {
      say("resumed kind=%i self=%i outage=%i", holder.kind, self ? 1 : 0, outage ? 1 : 0);
    };
    watcher.start(window, kind, 2000, std::move(events));
  }

  kttest::ReadCommands(
      [&](const std::string &cmd) {
        std::istringstream in(cmd);
        std::string word;
        in >> word;
        if (word == "state") {
          state();
        } else if (word == "appid") {
          std::string h;
          in >> h;
          say("appid=%i", CTargets::GetAppID(static_cast<int32_t>(std::strtoul(h.c_str(), nullptr, 16))));
        } else if (word == "startup") {
          say("startup=%i", CTargets::Startup(window, kind));
        } else if (word == "request") {
          say("sent=%i", client.send(kttest::RequestOfWords(in)));
        } else if (word == "dirty") {
          long k = 0, id = 0, ch = 0;
          in >> k >> id >> ch;
          say("sent=%i", client.send(ktcore::buildItemDirty(static_cast<uint8_t>(k), static_cast<int32_t>(id),
                                                            static_cast<uint8_t>(ch))));
        } else if (word == "pipename") {
          say("serverpipe=%s", client.pipeName().c_str());
        } else if (word == "table") {
          SharedAppTable *t = GetSharedAppTable();
          say("mapid=%i posts=%i/%i pipes=%i/%i", t->MapId, t->PostsSent, t->PostsRec, t->PipesSent, t->PipesRec);
        } else if (word == "notify") {
          long id = 0;
          double cond = 0;
          in >> id >> cond;
          uint8_t n[ktcore::kAlarmNotificationSize] = {};
          int32_t id32 = static_cast<int32_t>(id);
          std::memcpy(n, &id32, 4);
          std::memcpy(n + 8, &cond, 8);
          std::snprintf(reinterpret_cast<char *>(n + 16), 256, "host-%ld", id);
          CTargets::PipeNotification(n);
          say("notified");
        } else if (word == "graph") {
          long id = 0, st = 0;
          in >> id >> st;
          CTargets::PipeGraphStartStop(static_cast<int32_t>(id), static_cast<int32_t>(st));
          say("graphed");
        } else if (word == "history") {
          std::string how;
          long seq = 0;
          in >> how >> seq;
          if (how == "open")
            CTargets::PipeOpenHistoryMaps(static_cast<int32_t>(seq));
          else
            CTargets::PipeCloseHistoryMaps(static_cast<int32_t>(seq));
          say("historied");
        } else if (word == "remote") {
          std::string addr, name;
          in >> addr >> name;
          CTargets::PipeRequestStartupRemote(static_cast<uint32_t>(std::strtoul(addr.c_str(), nullptr, 16)),
                                             name.empty() ? nullptr : name.c_str());
          say("remoted");
        } else if (word == "message") {
          long slot = 0;
          std::string hexText;
          in >> slot >> hexText;
          std::vector<uint8_t> bytes;
          for (size_t i = 0; i + 1 < hexText.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(std::strtoul(hexText.substr(i, 2).c_str(), nullptr, 16)));
          say("piped=%i", CTargets::PipeMessage(static_cast<int>(slot), bytes.data(), bytes.size()));
        } else if (word == "quit") {
          watcher.stop();
          say("shutdown=%i", CTargets::Shutdown(window));
          client.send(ktcore::buildRequest(ktcore::ReqRequestServerDisconnect, window));
          say("closed=%i", CTargets::CloseApp(window, true));
          appPipe.stop();
          leave(0);
        }
      },
      &g_stop);
  leave(0);
}
