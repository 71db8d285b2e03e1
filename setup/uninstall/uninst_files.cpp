// The files the installer copied into system folders, the package's
// printer drivers and port monitors, and the TWAIN data sources. The
// drivers and monitors go through the spooler while it runs; the copied
// files while it is stopped, so that none it holds stays; a spooler this
// step stopped is always started again.
#include <strsafe.h>
#include <winspool.h>

#include <algorithm>
#include <string>

#include "build_constants.h"
#include "config.h"
#include "folders.h"
#include "uninst_paths.h"
#include "uninst_steps.h"

namespace {

constexpr WCHAR kSpoolerService[] = u"spooler";
// How long the step waits on the clock for the spooler to stop or to run.
constexpr DWORD kSpoolerWaitMs = 60000;

std::u16string TextWithSystembit(LPCWSTR text) {
  WCHAR buffer[1024] = {};
  StringCchCopyW(buffer, std::size(buffer), text);
  ReplaceSystembit(buffer, std::size(buffer));
  return buffer;
}

// The Windows folder without its last component ("C:").
std::u16string DrivePrefix() {
  WCHAR windows[256] = {};
  GetWindowsDirectoryW(windows, std::size(windows));
  std::u16string prefix = windows;
  size_t cut = prefix.rfind(u'\\');
  return cut == std::u16string::npos ? prefix : prefix.substr(0, cut);
}


// The copied file of `sourceText` in destination `folder` below the drive
// prefix: the source's file name joined with one separator; false when it
// has none, does not fit `width` or leaves the drive.
bool CopiedFilePath(const std::u16string& prefix, const std::u16string& folder, LPCWSTR sourceText, size_t width,
                    std::u16string* path) {
  const std::u16string text = TextWithSystembit(sourceText);
  const std::u16string name = text.substr(text.rfind(u'\\') + 1);
  if (name.empty() || folder.empty()) return false;
  *path = JoinOne(JoinOne(prefix, folder), name);
  return path->size() <= width && IsStrictlyBelow(*path, prefix);
}

// Deletes the files of each destination of `destinations` named by the
// sources of its copy group; `perFileMs` after each file, `afterGroupMs`
// after each destination's last.
void DeleteCopyGroups(const ConfigList& destinations, DWORD perFileMs, DWORD afterGroupMs, bool traceWia) {
  const std::u16string prefix = DrivePrefix();
  for (const ConfigListEntry& destination : destinations) {
    ConfigList sources;
    ReadConfigAttrList("SERTUP_INFO/COPYFILES/sourcefile", destination.value, sources);
    const std::u16string folder = TextWithSystembit(destination.text);
    for (const ConfigListEntry& source : sources) {
      std::u16string path;
      if (!CopiedFilePath(prefix, folder, source.text, kRemovalPathChars, &path)) continue;
      DeleteFileW(path.c_str());
      if (traceWia) OutputDebugStringW((u"pause wia services for delete" + path).c_str());
      if (perFileMs) Sleep(perFileMs);
    }
    if (afterGroupMs && !sources.empty()) Sleep(afterGroupMs);
  }
}

void ReadCopyList(bool architecture, ConfigList& list) {
  WCHAR style[16] = {};
  CopyFilesStyle(style);
  const bool xp = wcscmp(style, u"/XPSTYLE") == 0;
#ifdef VX_X86
  if (architecture)
    xp ? ReadConfigChildList("SERTUP_INFO/COPYFILES/XPSTYLE/x32", "ID", list)
       : ReadConfigChildList("SERTUP_INFO/COPYFILES/W7STYLE/x32", "ID", list);
#else
  if (architecture)
    xp ? ReadConfigChildList("SERTUP_INFO/COPYFILES/XPSTYLE/x64", "ID", list)
       : ReadConfigChildList("SERTUP_INFO/COPYFILES/W7STYLE/x64", "ID", list);
#endif
  else
    xp ? ReadConfigChildList("SERTUP_INFO/COPYFILES/XPSTYLE/Common", "ID", list)
       : ReadConfigChildList("SERTUP_INFO/COPYFILES/W7STYLE/Common", "ID", list);
}

// The state the service reads now; 0 when the query fails.
DWORD ServiceStateNow(SC_HANDLE service, DWORD* waitHint) {
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service, &status)) return 0;
  if (waitHint) *waitHint = status.dwWaitHint;
  return status.dwCurrentState;
}

// Polls at the service's wait hint (at least 100 ms, at most 5 s) until it
// reads `wanted`, for at most kSpoolerWaitMs; a failed query ends the wait
// unless `throughFailures`. The state read last (0 after a failed query).
DWORD WaitForServiceState(SC_HANDLE service, DWORD wanted, bool throughFailures) {
  const ULONGLONG began = GetTickCount64();
  DWORD hint = 0, state = ServiceStateNow(service, &hint);
  while (state != wanted && GetTickCount64() - began < kSpoolerWaitMs) {
    if (state == 0 && !throughFailures) return 0;
    Sleep(std::min<DWORD>(std::max<DWORD>(hint, 100), 5000));
    state = ServiceStateNow(service, &hint);
  }
  return state;
}

}  // namespace

void RemoveInstalledFiles() {
  ConfigList models, architecture, common;
  ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "type", models);
  ReadCopyList(true, architecture);
  ReadCopyList(false, common);
  WCHAR portMonitor[261] = {}, languageMonitor[261] = {};
  ReadConfigText("/SERTUP_INFO/PONEMENT/tcpmonitor", portMonitor, std::size(portMonitor));
  ReadConfigText("/SERTUP_INFO/PONEMENT/lmmonitor", languageMonitor, std::size(languageMonitor));

  // The spooler answers only while it runs: the drivers and monitors first.
  LPWSTR environment = const_cast<LPWSTR>(kSpoolerEnvironment);
  for (const ConfigListEntry& model : models) {
    if (!model.text[0]) continue;
    WCHAR fax[1024] = {};
    ReadConfigAttr("/SERTUP_INFO/FaxName/FaxModel", model.text, fax, std::size(fax));
    Sleep(300);
    if (fax[0]) DeletePrinterDriverExW(nullptr, environment, fax, DPD_DELETE_UNUSED_FILES, 0);
    Sleep(300);
    DeletePrinterDriverExW(nullptr, environment, const_cast<LPWSTR>(model.text), DPD_DELETE_UNUSED_FILES, 0);
  }
  for (LPWSTR monitor : {portMonitor, languageMonitor})
    if (monitor[0]) DeleteMonitorW(nullptr, environment, monitor);

  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return;
  SC_HANDLE spooler = OpenServiceW(manager, kSpoolerService, SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP);
  if (!spooler) {
    CloseServiceHandle(manager);
    return;
  }
  DWORD state = ServiceStateNow(spooler, nullptr);
  bool stoppedHere = false;
  if (state == SERVICE_RUNNING) {
    SERVICE_STATUS status{};
    if (!ControlService(spooler, SERVICE_CONTROL_STOP, &status)) {
      CloseServiceHandle(spooler);
      CloseServiceHandle(manager);
      return;
    }
    stoppedHere = true;
    state = WaitForServiceState(spooler, SERVICE_STOPPED, false);
    if (state == SERVICE_STOPPED) {
      DeleteCopyGroups(architecture, 100, 70, false);
      DeleteCopyGroups(common, 0, 50, false);
    }
  }
  Sleep(500);
  // A spooler stopped here is started again once it reads stopped, also
  // when a status query failed on the way.
  if (stoppedHere) state = WaitForServiceState(spooler, SERVICE_STOPPED, true);
  if (state == SERVICE_STOPPED && StartServiceW(spooler, 0, nullptr))
    WaitForServiceState(spooler, SERVICE_RUNNING, false);
  CloseServiceHandle(spooler);
  CloseServiceHandle(manager);
}

void DeleteCopiedFiles() {
  ConfigList common;
  ReadCopyList(false, common);
  DeleteCopyGroups(common, 0, 0, true);
}

void DeleteTwainFiles() {
  ConfigList destinations, sources;
  ReadConfigChildList("SERTUP_INFO/TwainFile/DstName", "", destinations);
  ReadConfigChildList("SERTUP_INFO/TwainFile/sourcefile", "", sources);
  const std::u16string prefix = DrivePrefix();
  for (const ConfigListEntry& destination : destinations) {
    const std::u16string folder = TextWithSystembit(destination.text);
    for (const ConfigListEntry& source : sources) {
      std::u16string path;
      if (!CopiedFilePath(prefix, folder, source.text, 511, &path)) continue;
      WIN32_FIND_DATAW found{};
      HANDLE find = FindFirstFileW(path.c_str(), &found);
      if (find == INVALID_HANDLE_VALUE) continue;
      FindClose(find);
      if (DeleteFileW(path.c_str())) OutputDebugStringW(path.c_str());
    }
  }
}
