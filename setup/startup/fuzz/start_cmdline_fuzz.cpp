// Fuzz target of the installer's start-up switches (the installer and its
// uninstall build read them alike): the input is the command line, or, when
// its first byte is odd, the program's own path for the uninstall location
// rule. The switches hold at most one mode; a language is taken only with
// "-install" and always fits its buffer; the same line gives the same
// switches.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "quikinst_app.h"

namespace {

bool Terminated(const WCHAR* text, size_t chars) {
  for (size_t i = 0; i < chars; ++i)
    if (!text[i]) return true;
  return false;
}

void Switches(const std::u16string& line) {
  StartArguments start;
  vxfuzz::Check(ParseStartArguments(line.c_str(), &start), "a command line does not split");
  vxfuzz::Check(!(start.uninstall && start.pause), "both modes from one command line");
  vxfuzz::Check(Terminated(start.language, std::size(start.language)), "the language does not end in its buffer");
  vxfuzz::Check(!start.language[0] || start.pause, "a language without \"-install\"");
  StartArguments again;
  vxfuzz::Check(ParseStartArguments(line.c_str(), &again) && again.uninstall == start.uninstall &&
                    again.pause == start.pause &&
                    memcmp(again.language, start.language, sizeof(start.language)) == 0,
                "one command line gives two sets of switches");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::MachineRoot();
  vxfuzz::Input in(data, size);
  const bool programPath = in.Byte() & 1;
  const std::u16string text = in.RestText();
  if (programPath)
    IsInstalledUninstallCopy(text.c_str());
  else
    Switches(text);
  return 0;
}
