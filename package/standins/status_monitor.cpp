// "ZX5531B7sm.exe": the place of the printer's status monitor, which is not
// part of this system. The UI DLL starts it hidden at the start of each
// document with the printer's name; it says that it was started and ends.
#include <windows.h>

#include <string>

int main() {
  std::u16string line = u"ZX5531B7sm: ";
  line += GetCommandLineW();
  OutputDebugStringW(line.c_str());
  return 0;
}
