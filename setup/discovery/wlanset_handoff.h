// Starting the wireless configuration tool: its command line, the pipes
// through which it takes the network key and gives its result record, and
// the started process.
#pragma once

#include <windows.h>

#include <string>

class CDlg_MainManage;

// The host of one hand-off: the installer's ends of the two pipes, the
// started tool and the frame whose settings it passes. The destructor closes
// the pipe ends.
struct WifiToolHost {
  WifiToolHost() = default;
  ~WifiToolHost();
  WifiToolHost(const WifiToolHost&) = delete;
  WifiToolHost& operator=(const WifiToolHost&) = delete;
  void ClosePipes();

  HANDLE pipeRead = nullptr;  // the tool's standard output: the result record comes here
  PROCESS_INFORMATION process = {};
  CDlg_MainManage* frame = nullptr;
};

// The host of automatic runs, one per installer process.
WifiToolHost& AutomaticWifiHost();

// `arg` quoted so that the system's splitter gives it back unchanged.
std::u16string QuoteArgument(const std::u16string& arg);
// The tool's arguments for the frame's settings and `flag` (0 interactive,
// 1 automatic), each after a blank and quoted: model key, UI language,
// flag, then the USB port and, when a network is chosen, SSID and security
// mode; "EMPTY" in place of the port when no printer was chosen. The
// network key never goes on the command line.
std::u16string WlansetArguments(const CDlg_MainManage& frame, int flag);
// True when the arguments carry SSID and mode, so that the key follows on
// the tool's standard input.
bool WlansetTakesKey(const CDlg_MainManage& frame);
// The tool's path: the package root and the configured "wifiexe" path.
std::u16string WlansetProgramPath();

// Starts the tool: 1 when it runs (the host then holds its process and
// thread handles, which the caller closes), 0 when a pipe or the process
// could not be made.
int CallWifiExe(WifiToolHost* host, int flag);
// Writes the current call stack to the debugger output.
void DumpStackTrace();
