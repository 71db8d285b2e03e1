// A resource module for the framework tests, compiled onto drive C: and
// made the current resource module.
#pragma once

#include <afxwin.h>
#include <gtest/gtest.h>
#include <plat/machine.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "res_module.h"

// Turns a resource script held as text into a loaded module: the script is written to disk,
// compiled to a DLL, loaded as data and set as the framework's resource source. The tests find
// dialogs and controls by the numeric ids given here, so a changed id, style or control order
// changes what they observe. The caller gets the module handle back and must reset the resource
// handle and free the module when done.
inline const char* kMfcFixture = R"(
LANGUAGE 0x0409
STRINGTABLE {
  5103 "Turn the stack over"
  7 "%d of %s"
}
DIALOG 102 {
  STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
  POS 0 0 200 120
  CAPTION "Prompt"
  FONT 9 "MS Shell Dlg"
  CONTROL "OK" 1 "Button" BS_DEFPUSHBUTTON | WS_TABSTOP 140 100 50 14
  CONTROL "Cancel" 2 "Button" BS_PUSHBUTTON | WS_TABSTOP 80 100 50 14
  CONTROL "" 1001 "Edit" WS_BORDER | WS_TABSTOP 10 10 100 12
  CONTROL "Duplex" 1002 "Button" BS_AUTOCHECKBOX | WS_TABSTOP 10 30 80 10
  CONTROL "" 1003 "ComboBox" CBS_DROPDOWNLIST | WS_TABSTOP 10 45 100 60
  CONTROL "Title" 1004 "Static" SS_LEFT 10 70 100 10
  CONTROL "" 1005 "Button" BS_OWNERDRAW 120 10 60 20
  CONTROL "" 1006 "SysListView32" LVS_REPORT 120 40 60 40
}
DIALOG 140 {
  STYLE DS_SETFONT | WS_POPUP
  POS 0 0 150 80
  FONT 8 "MS Shell Dlg"
  CONTROL "One" 1060 "Button" BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP 10 10 40 10
  CONTROL "Note" 1061 "Static" SS_LEFT 60 10 40 10
  CONTROL "Two" 1062 "Button" BS_AUTORADIOBUTTON 10 25 40 10
  CONTROL "Three" 1063 "Button" BS_AUTORADIOBUTTON 10 40 40 10
  CONTROL "Other" 1064 "Button" BS_AUTORADIOBUTTON | WS_GROUP 10 55 40 10
}
DIALOG 133 {
  STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
  POS 0 0 150 80
  FONT 8 "MS Shell Dlg"
  CONTROL "" 1028 "msctls_progress32" WS_BORDER 10 10 100 10
  CONTROL "Note" 1044 "Static" SS_LEFT 10 30 100 10
  CONTROL "Go" 1050 "Button" BS_PUSHBUTTON | WS_TABSTOP 10 50 40 14
}
)";

// Loads the fixture module as the current resource module.
inline HMODULE LoadMfcFixture() {
  std::string dir = plat::MachineRoot() + "/c/mfc";
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the whole script is on disk
  // before the compiler opens it.
  std::ofstream(dir + "/ui.rc") << kMfcFixture;
  std::string error;
  EXPECT_TRUE(plat::res::CompileModule(dir + "/ui.rc", dir + "/ui.dll", &error)) << error;
  // This is the same file as dir + "/ui.dll", named through drive C:. Loading it as a data file
  // runs no DllMain.
  HMODULE m = LoadLibraryExW(u"C:\\mfc\\ui.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // A fatal assertion cannot be used in a function that returns a value, so a failed load is only
  // recorded and null is returned.
  EXPECT_NE(m, nullptr);
  AfxSetResourceHandle(m);
  return m;
}
