// Small readers the install step and whole-install tests share: registry
// texts, journal lines, the push-scan monitors the installs start and the
// whole machine's changes against their golden files.
#pragma once

#include <gtest/gtest.h>
#include <plat/machine.h>
#include <snapshot.h>
#include <windows.h>

#include <algorithm>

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

// The machine as a golden diff compares it: sizes of the build's own
// programs masked, and the tick count the product keys keep ("IP TIME") read
// as "ticks", since it depends on how far the machine clock went.
inline plat::testing::MachineSnapshot GoldenSnapshot(const std::vector<std::string>& skipFilesUnder = {}) {
  plat::testing::MachineSnapshot s = plat::testing::MaskBuiltFileSizes(plat::testing::TakeSnapshot(skipFilesUnder));
  const std::string ticks = " [IP TIME] type=1 ";
  for (std::string& line : s.lines)
    if (size_t at = line.find(ticks); at != std::string::npos && line.rfind("reg ", 0) == 0)
      line = line.substr(0, at + ticks.size()) + "ticks";
  return s;
}

// Expects the machine's changes to be those of the running test's golden
// file, install/golden/<suite>.<test>.diff (a "/" of a parameterised name
// becomes "-"); the 32-bit installer, on a 32-bit Windows, has its own under
// install/golden/x32. `golden` names another test's file instead, for a
// test whose changes are that test's. VX_UPDATE_GOLDEN=1 rewrites the file.
inline void ExpectGoldenDiff(const std::vector<std::string>& diff, std::string golden = {}) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = golden.empty() ? std::string(test->test_suite_name()) + "." + test->name() : std::move(golden);
  std::replace(name.begin(), name.end(), '/', '-');
  const std::string folder = std::string(VX_INSTALL_GOLDEN_DIR) + (sizeof(void*) == 8 ? "" : "/x32");
  std::string report = plat::testing::MatchGolden(diff, folder + "/" + name + ".diff");
  EXPECT_TRUE(report.empty()) << report;
}

// The field `name` ("target", "folder"...) of a snapshot's link line; the
// fields follow one another in a fixed order, "target=" first.
inline std::string LinkField(const std::string& line, const std::string& name) {
  static const char* const order[] = {"target", "arguments", "description", "show", "folder", "icon"};
  for (size_t i = 0; i < std::size(order); ++i) {
    if (name != order[i]) continue;
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return {};
    at += name.size() + 2;
    size_t end = i + 1 < std::size(order) ? line.find(std::string(" ") + order[i + 1] + "=", at) : line.size();
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return {};
}

// Every link the diff adds opens a file that exists, and every program it
// shows running has its image on the machine.
inline void ExpectLinksAndProgramsOpenFiles(const std::vector<std::string>& diff) {
  for (const std::string& line : diff) {
    std::string file;
    if (line.rfind("+ link ", 0) == 0) {
      file = LinkField(line, "target");
    } else if (line.rfind("+ program ", 0) == 0) {
      file = line.substr(10, line.find(" command=") - 10);
    } else {
      continue;
    }
    EXPECT_NE(GetFileAttributesW(plat::Utf16(file).c_str()), INVALID_FILE_ATTRIBUTES) << line;
  }
}

}  // namespace setup_test
