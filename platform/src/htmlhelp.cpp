// HtmlHelpW: the help viewer's entry point (hhctrl.ocx). The machine has no
// viewer; a call is journalled with its command, file and data.
#include <htmlhelp.h>
#include <plat/machine.h>
#include <windows.h>

#include <string>

extern "C" HWND WINAPI HtmlHelpW(HWND, LPCWSTR file, UINT command, DWORD_PTR data) {
  std::string name = command == HH_HELP_CONTEXT    ? "HH_HELP_CONTEXT"
                     : command == HH_DISPLAY_TOPIC ? "HH_DISPLAY_TOPIC"
                                                   : "command " + std::to_string(command);
  plat::JournalAdd("help", name + "|" + plat::Utf8(file) + "|" + std::to_string(data));
  // A topic of a file may follow "::" in the name; the file is what must exist.
  std::u16string path = file ? file : u"";
  path = path.substr(0, path.find(u"::"));
  SetLastError(path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? ERROR_FILE_NOT_FOUND
                                                                                           : ERROR_SUCCESS);
  return nullptr;
}
