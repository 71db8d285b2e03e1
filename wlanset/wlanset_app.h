// CWlansetApp: the tool's application object. Start-up takes the single
// instance, reads "wifi.ini" and the arguments, picks language and mode, and
// runs either the wizard or automatic mode.
#pragma once

#include <afxwin.h>

#include <string>

#include "wifi_auto_result.h"

inline constexpr WCHAR kWlansetMutex[] = u"com.wlanset";

// What the command line says, position by position.
struct ToolArguments {
  std::u16string caption;   // 1; empty: from "wifi.ini"
  std::u16string language;  // 2; empty: the user's UI language
  bool automatic = false;   // 3 is exactly "1"
  std::u16string port;      // 4 unless "EMPTY"
  std::u16string ssid;      // 5
  int mode = -1;            // 6: "0", "1" or "3"; anything else -1
  // Six arguments or more after the program: the installer sends the key on
  // standard input; it is never taken from the command line.
  bool passwordOnInput = false;
};
// False when the command line cannot be split.
bool ParseToolArguments(LPCWSTR commandLine, ToolArguments* out);
// The password the installer writes to standard input (UTF-8, at most 256
// bytes, then kWifiKeyEndMarker, up to the end of the input) into `password`.
// False, with `password` empty, when no pipe is there or the key did not
// arrive whole.
bool ReadPasswordFromInput(HANDLE input, std::u16string* password);

// The whole run of InitInstance after the application set-up: settings
// file, arguments, language, then the wizard or automatic mode.
void RunWlanset();

class CWlansetApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL PreTranslateMessage(MSG* msg) override;

 private:
  HANDLE m_hMutex = nullptr;
};
