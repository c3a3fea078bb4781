// libFuzzer target of the web pipe's request reader: every input is one
// request message as a web client sends it. The dispatcher parses it through
// the bounds-checked reader and hands the fields to a handler that copies
// every one of them (texts included) into a reply, so a read past the
// message's bytes shows up under AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "service/web_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > ktservice::kWebRequestMax) return 0;  // the pipe never delivers more
  ktservice::WebReply reply;
  ktservice::DispatchWebRequest(data, size, reply, [&](const ktservice::WebRequest &r, ktservice::WebReply &out) {
    if (r.Code < ktservice::kWebRequestFirst || r.Code > ktservice::kWebRequestLast) std::abort();
    out.Int32(r.Id);
    out.Int32(r.Arg1);
    out.Int32(r.Arg2);
    out.Byte(r.Byte1);
    out.Byte(r.Byte2);
    for (std::string_view t : {r.HostName, r.HostAddress, r.HostFilter, r.FileName}) {
      // Texts are views into the message, never past it, and hold no NUL.
      const auto *p = reinterpret_cast<const uint8_t *>(t.data());
      if (!t.empty() && (p < data || p + t.size() >= data + size)) std::abort();
      if (t.find('\0') != std::string_view::npos) std::abort();
      out.Text(t);
    }
    out.Int64(r.StartPosition);
  });
  // An empty reply only for codes outside 1-16; a request that did not parse
  // gets the one byte 0.
  bool known = size > 0 && data[0] >= ktservice::kWebRequestFirst && data[0] <= ktservice::kWebRequestLast;
  if (known == reply.Bytes().empty()) std::abort();
  return 0;
}
