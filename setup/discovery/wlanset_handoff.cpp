// The hand-off to the wireless tool. The tool's standard output is a pipe
// whose read end the installer keeps; its standard input is a second pipe
// that carries the network key, so that the key is never on a command line.
#include "wlanset_handoff.h"

#include <dbghelp.h>
#include <strsafe.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config.h"
#include "main_manage.h"
#include "wifi_auto_result.h"

namespace {

constexpr size_t kToolPathChars = 1024;
// What CreateProcess takes as a command line.
constexpr size_t kMaxCommandLine = 32767;
constexpr USHORT kMaxFrames = 100;
constexpr size_t kSymbolNameChars = 255;

void CloseIf(HANDLE& h) {
  if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  h = nullptr;
}

// A pipe whose child end is inheritable and whose installer end is not.
bool MakePipe(HANDLE* read, HANDLE* write, bool childReads) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  if (!CreatePipe(read, write, &sa, 0)) return false;
  SetHandleInformation(childReads ? *write : *read, HANDLE_FLAG_INHERIT, 0);
  return true;
}

std::string Utf8Of(const std::u16string& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void TraceW(const WCHAR* format, const WCHAR* text) {
  std::u16string line(text ? std::u16string(text).size() + 200 : 200, u'\0');
  StringCchPrintfW(line.data(), line.size(), format, text ? text : u"");
  OutputDebugStringW(line.c_str());
}

}  // namespace

WifiToolHost::~WifiToolHost() { ClosePipes(); }

void WifiToolHost::ClosePipes() { CloseIf(pipeRead); }

WifiToolHost& AutomaticWifiHost() {
  static WifiToolHost host;
  return host;
}

std::u16string QuoteArgument(const std::u16string& arg) {
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped.
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');  // before the closing quote
  out += u'"';
  return out;
}

bool WlansetTakesKey(const CDlg_MainManage& frame) {
  return !frame.m_WifiTargets.empty() && !frame.m_WifiSsid.empty() && frame.m_WifiSecurity != -1;
}

std::u16string WlansetArguments(const CDlg_MainManage& frame, int flag) {
  std::u16string args;
  auto add = [&](const std::u16string& value) { args += u" " + QuoteArgument(value); };
  add(frame.m_ModelKey);
  add(frame.m_UiLanguage);
  add(flag ? u"1" : u"0");
  if (frame.m_WifiTargets.empty()) {
    add(u"EMPTY");
    return args;
  }
  add(frame.m_WifiTargets.front().portName);
  if (WlansetTakesKey(frame)) {
    add(frame.m_WifiSsid);
    WCHAR mode[16];
    StringCchPrintfW(mode, 16, u"%d", frame.m_WifiSecurity);
    add(mode);
  }
  return args;
}

std::u16string WlansetProgramPath() {
  WCHAR tool[kToolPathChars] = {};
  ReadConfigText("/SERTUP_INFO/CreateFolder/wifiexe", tool, kToolPathChars);
  ReplaceSystembit(tool, kToolPathChars);
  return std::u16string(PackageRoot) + tool;
}

int CallWifiExe(WifiToolHost* host, int flag) {
  OutputDebugStringW(u"开始调用WIFI CallWifiExe\r\n");
  DumpStackTrace();
  CDlg_MainManage* frame = host->frame;
  const std::u16string program = WlansetProgramPath();

  HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
  if (!MakePipe(&outRead, &outWrite, false)) return 0;
  if (!MakePipe(&inRead, &inWrite, true)) {
    CloseHandle(outRead);
    CloseHandle(outWrite);
    return 0;
  }
  host->ClosePipes();
  host->pipeRead = outRead;
  host->process = {};

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inRead;
  si.hStdOutput = outWrite;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);

  std::u16string args, line;
  bool sendKey = false;
  if (frame) {
    frame->m_bWifiToolUsed = 1;
    args = WlansetArguments(*frame, flag);
    sendKey = WlansetTakesKey(*frame);
  }
  line = QuoteArgument(program) + args;
  TraceW(u"Start Wlanset Command Line Arguments:%s\r\n", args.c_str());
  TraceW(u"%s\r\n", line.c_str());
  OutputDebugStringW(u"调用进程CallWifiExe\r\n");

  BOOL started = FALSE;
  if (line.size() < kMaxCommandLine) {
    std::vector<WCHAR> buffer(line.begin(), line.end());
    buffer.push_back(0);
    started = CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &host->process);
  }
  // The tool holds its own copies; a read of the result pipe ends when the
  // tool closes its standard output or exits.
  CloseHandle(outWrite);
  CloseHandle(inRead);
  if (started && sendKey) {
    // The key, then its end marker, by which the tool tells a whole key
    // from one cut short.
    std::string key = Utf8Of(frame->m_WifiPassword);
    key.push_back(kWifiKeyEndMarker);
    DWORD written = 0;
    const bool sent =
        WriteFile(inWrite, key.data(), static_cast<DWORD>(key.size()), &written, nullptr) && written == key.size();
    for (char& c : key) c = 0;
    if (!sent) {
      // The tool still waits for the end of its input: ended now, it
      // configures nothing, and the run fails as one without a record.
      OutputDebugStringW(u"The network key could not be handed to the tool: the tool is ended.\r\n");
      TerminateProcess(host->process.hProcess, 1);
      WaitForSingleObject(host->process.hProcess, INFINITE);
      CloseHandle(host->process.hProcess);
      CloseHandle(host->process.hThread);
      host->process = {};
      started = FALSE;
    }
  }
  CloseHandle(inWrite);
  if (!started) {
    host->process = {};
    return 0;
  }
  return 1;
}

void DumpStackTrace() {
  HANDLE process = GetCurrentProcess();
  if (!SymInitialize(process, nullptr, TRUE)) return;
  void* frames[kMaxFrames] = {};
  USHORT count = RtlCaptureStackBackTrace(0, kMaxFrames, frames, nullptr);
  std::vector<BYTE> storage(sizeof(SYMBOL_INFO) + (kSymbolNameChars + 1) * sizeof(char));
  auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage.data());
  symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol->MaxNameLen = kSymbolNameChars;
  for (USHORT i = 0; i < count; ++i) {
    symbol->Name[0] = 0;
    symbol->Address = 0;
    SymFromAddr(process, reinterpret_cast<DWORD64>(frames[i]), nullptr, symbol);
    char line[kSymbolNameChars + 64];
    snprintf(line, sizeof line, "%i: %s - 0x%0X\n", count - 1 - i, symbol->Name,
             static_cast<unsigned>(symbol->Address & 0xFFFFFFFFu));
    OutputDebugStringA(line);
  }
  SymCleanup(process);
}
