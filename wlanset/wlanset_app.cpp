// The tool's start-up.
#include "wlanset_app.h"

#include <commctrl.h>

#include <cstdio>
#include <string>

#include "auto_wlanset.h"
#include "language.h"
#include "pages.h"
#include "settings_file.h"
#include "tool_state.h"
#include "wifi_profile.h"
#include "wizard.h"

namespace {

constexpr DWORD kAllControlClasses = 0xFF;
constexpr DWORD kMaxPasswordBytes = 256;
constexpr int kFullFormArguments = 7;  // the program and six arguments

void Trace(const char* text) { OutputDebugStringA(text); }

int ModeOf(const std::u16string& text) {
  if (text == u"0") return 0;
  if (text == u"1") return 1;
  if (text == u"3") return 3;
  return -1;
}

}  // namespace

bool ParseToolArguments(LPCWSTR commandLine, ToolArguments* out) {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(commandLine, &count);
  if (!args) return false;
  *out = ToolArguments();
  auto at = [&](int i) { return std::u16string(i < count && args[i] ? args[i] : u""); };
  if (count > 1) out->caption = at(1);
  if (count > 2) out->language = at(2);
  if (count > 3) out->automatic = at(3) == u"1";
  if (count > 4 && at(4) != u"EMPTY") out->port = at(4);
  if (count > 5) out->ssid = at(5);
  if (count > 6) out->mode = ModeOf(at(6));
  // The key never comes on the command line, where other programs can read
  // it: a seventh argument is not looked at.
  out->passwordOnInput = count >= kFullFormArguments;
  LocalFree(args);
  return true;
}

bool ReadPasswordFromInput(HANDLE input, std::u16string* password) {
  password->clear();
  if (!input || input == INVALID_HANDLE_VALUE) return false;
  // Only the installer's pipe carries a key; a console or a file would be
  // waited on (or read) for a key nobody sends.
  if (GetFileType(input) != FILE_TYPE_PIPE) return false;
  std::string bytes;
  char buffer[128];
  DWORD got = 0;
  while (bytes.size() <= kMaxPasswordBytes && ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got)
    bytes.append(buffer, got);
  // The key arrived whole only when its end marker came last, within the
  // longest key: anything else is a key cut short or none at all.
  const bool whole = !bytes.empty() && bytes.size() <= kMaxPasswordBytes + 1 && bytes.back() == kWifiKeyEndMarker &&
                     bytes.find(kWifiKeyEndMarker) == bytes.size() - 1;
  if (whole) {
    const int length = static_cast<int>(bytes.size() - 1);
    int n = length ? MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0) : 0;
    if (n > 0) {
      password->resize(static_cast<size_t>(n));
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, password->data(), n);
    }
  }
  for (char& c : bytes) c = 0;
  return whole;
}

void RunWlanset() {
  LoadSupportedDeviceIds(SettingsFilePath());
  CMyWizard wizard;
  ToolArguments args;
  if (!ParseToolArguments(GetCommandLineW(), &args)) {
    Trace("CommandLineToArgvW error");
    return;
  }
  if (!args.caption.empty()) wizard.SetCaption(args.caption);
  UiLanguageIndex = LanguageFromName(args.language.c_str());
  AutomaticMode = args.automatic;
  std::string traced = "Language: " + std::string(args.language.begin(), args.language.end()) +
                       (AutomaticMode ? " , mode: 1\r\n" : " , mode: 0\r\n");
  Trace(traced.c_str());

  if (AutomaticMode) {
    std::u16string password;
    bool keyArrived = true;
    if (args.passwordOnInput) keyArrived = ReadPasswordFromInput(GetStdHandle(STD_INPUT_HANDLE), &password);
    g_WifiAutoResult.result = AutoWlanset(args.mode, args.port, args.ssid, password, keyArrived);
    for (char16_t& c : password) c = 0;
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output)
      WriteAutoResult(output);
    else
      Trace("GetStdHandle(STD_OUTPUT_HANDLE) = NULL");
    FreeWlanLibrary();
    return;
  }
  wizard.DoModal();
  EndConfigWorker();
  FreeWlanLibrary();
}

BOOL CWlansetApp::InitInstance() {
  m_hMutex = CreateMutexW(nullptr, FALSE, kWlansetMutex);
  if (GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), kAllControlClasses};
  InitCommonControlsEx(&controls);
  CWinApp::InitInstance();
  AfxEnableControlContainer();
  SetRegistryKey(u"Wi-Fi Configuration");
  RunWlanset();
  return FALSE;
}

int CWlansetApp::ExitInstance() {
  if (m_hMutex) CloseHandle(m_hMutex);
  m_hMutex = nullptr;
  return CWinApp::ExitInstance();
}

BOOL CWlansetApp::PreTranslateMessage(MSG* msg) {
  // No help is ever asked for.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1) return TRUE;
  return CWinApp::PreTranslateMessage(msg);
}
