// Reading shell link files for tests: the fields a link file holds, as
// IShellLinkW sets them, read straight from the file's bytes.
#pragma once

#include <string>

namespace plat {

struct ShellLinkData {
  std::u16string path;  // the local base path of the link information
  std::u16string arguments;
  std::u16string description;
  std::u16string workingDirectory;
  std::u16string iconLocation;
  int iconIndex = 0;
  int showCommand = 1;  // SW_SHOWNORMAL
};

// Reads a link file of the machine (a Windows path). False when it cannot
// be read or is not a shell link.
bool ReadShellLink(const std::u16string& windowsPath, ShellLinkData* out);

}  // namespace plat
