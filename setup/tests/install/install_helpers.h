// Small readers the install step and whole-install tests share: registry
// texts, journal lines and the push-scan monitors the installs start.
#pragma once

#include <plat/machine.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace setup_test {

// A string value, or "<none>" when it cannot be read.
inline std::u16string RegText(HKEY root, const std::u16string& path, const char16_t* name) {
  WCHAR value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return u"<none>";
  return value;
}

// The journal lines of `kind` that begin with `prefix`.
inline std::vector<std::string> Journal(const std::string& kind, const std::string& prefix = {}) {
  std::vector<std::string> out;
  for (const plat::JournalEntry& e : plat::JournalEntries(kind))
    if (e.text.rfind(prefix, 0) == 0) out.push_back(e.text);
  return out;
}

// The lines of the push-scan monitors that said they run ("pushmon <pid>
// show=<n>"), once `count` have or after a while.
inline std::vector<std::string> WaitForMonitors(size_t count) {
  for (int i = 0; i < 2000 && Journal("debug", "pushmon ").size() < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return Journal("debug", "pushmon ");
}

// Ends every monitor that said it runs, by its id; how many were ended.
inline size_t EndMonitors() {
  // A monitor started just before the end may not have said so yet.
  size_t started = 0;
  for (const std::string& line : Journal("process", "")) started += line.find("pushmon.exe") != std::string::npos;
  WaitForMonitors(started);
  size_t ended = 0;
  for (const std::string& line : Journal("debug", "pushmon ")) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(std::stoul(line.substr(8))));
    if (!process) continue;
    if (TerminateProcess(process, 0)) ++ended;
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }
  return ended;
}

}  // namespace setup_test
