// The New Workspace wizard's inputs file reader: any text (up to the size the
// wizard reads), then the table it gives written back and read again, which
// must give the same blocks and hosts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/wizards/newworkspace/inputs_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > newws::kInputsFileLimit) return 0;
  const std::string home = "/nonexistent-keltrane-home/";
  const std::string text(reinterpret_cast<const char *>(data), size);
  const newws::InputsReadResult first = newws::ParseInputsText(text, home);
  if (first.Data.Blocks.size() > static_cast<size_t>(newws::kMaxBlockIndex)) std::abort();
  for (const newws::WizardBlockRecord &b : first.Data.Blocks) {
    if (b.Address.size() > newws::kAddressWidth || b.Netmask.size() > newws::kAddressWidth) std::abort();
    for (const newws::WizardHostEntry &h : b.Hosts)
      if (h.CheckPassed.size() != first.Data.Checks.size() || h.Address.empty()) std::abort();
  }
  const std::string again = newws::InputsFileText(first.Data, 3, home);
  const newws::InputsReadResult second = newws::ParseInputsText(again, home);
  if (second.Data.Blocks.size() != first.Data.Blocks.size()) std::abort();
  for (size_t i = 0; i < first.Data.Blocks.size(); ++i)
    if (second.Data.Blocks[i].Hosts.size() != first.Data.Blocks[i].Hosts.size() ||
        second.Data.Blocks[i].NetworkText() != first.Data.Blocks[i].NetworkText())
      std::abort();
  return 0;
}
