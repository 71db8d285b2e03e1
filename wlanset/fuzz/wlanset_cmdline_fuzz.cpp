// Fuzz target of the wireless tool's command line: the input is the line.
// The arguments split as the tool reads them (caption, language, automatic
// mode, port, network name, security mode), the same line gives the same
// arguments, the mode is one the tool knows or -1, and the language argument
// chooses one of the tool's languages.
#include <windows.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "language.h"
#include "wlanset_app.h"

namespace {

constexpr int kLanguages = 22;

bool Same(const ToolArguments& a, const ToolArguments& b) {
  return a.caption == b.caption && a.language == b.language && a.automatic == b.automatic && a.port == b.port &&
         a.ssid == b.ssid && a.mode == b.mode && a.passwordOnInput == b.passwordOnInput;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::MachineRoot();
  vxfuzz::Input in(data, size);
  const std::u16string line = in.RestText();
  ToolArguments args;
  vxfuzz::Check(ParseToolArguments(line.c_str(), &args), "a command line does not split");
  vxfuzz::Check(args.mode == -1 || args.mode == 0 || args.mode == 1 || args.mode == 3, "a mode the tool does not know");
  vxfuzz::Check(args.port != u"EMPTY", "the placeholder \"EMPTY\" taken as a port");
  // The mode is the sixth argument: a line that has it is the full form.
  vxfuzz::Check(args.mode == -1 || args.passwordOnInput, "a mode without the full form of the line");
  ToolArguments again;
  vxfuzz::Check(ParseToolArguments(line.c_str(), &again) && Same(args, again), "one command line gives two sets of arguments");
  const int language = LanguageFromName(args.language.c_str());
  vxfuzz::Check(language >= 0 && language < kLanguages, "the language argument chooses no language of the tool");
  return 0;
}
