// The print tool with the driver UI DLL's document events: only with
// --ui-events does it raise them, and then a job does what an application's
// job does: the status monitor starts hidden with the printer's name, its
// settings file gets the prompt flag, and a two-sided job starts the
// manual-duplex prompt with the driver's name. The job's bytes are the same
// either way.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "paths.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using tooltest::FromFirstPage;
using tooltest::ReadFile;
using tooltest::RunTool;
using tooltest::ToolRun;

const char kPrinter[] = "VX ZX5531B7 Series";  // vxprint names the printer after its driver
const char kMonitor[] = "C:\\Windows\\System32\\ZX5531B7sm.exe";
const char kPrompt[] = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZX5531B7Flipdlg.exe";

std::string LinuxPath(const std::string& windowsPath) {
  std::string linux;
  DWORD error = 0;
  EXPECT_TRUE(plat::ToLinuxPath(plat::Utf16(windowsPath), &linux, &error)) << windowsPath;
  return linux;
}

// A program that ends at once, under a Windows path.
void PlaceProgram(const std::string& windowsPath) {
  const std::string to = LinuxPath(windowsPath);
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file("/bin/true", to, fs::copy_options::overwrite_existing);
}

// The journal lines of the programs started ("image|command line|show|...").
std::vector<std::string> Started() {
  std::vector<std::string> lines;
  for (const plat::JournalEntry& e : plat::JournalEntries("process")) lines.push_back(e.text);
  return lines;
}

// The status monitor's settings file, as a Windows path.
std::u16string MonitorSettingsFile() {
  WCHAR appData[MAX_PATH] = {};
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData), S_OK);
  return std::u16string(appData) + u"\\VX\\ZX5531B7\\ZX5531B7sm.dat";
}

TEST(VxprintUiEvents, OnlyTheOptionRaisesTheDocumentEvents) {
  PlaceProgram(kMonitor);
  PlaceProgram(kPrompt);
  const std::string monitor = std::string(kMonitor) + "|\"" + kMonitor + "\" " + kPrinter + "|0";
  const std::string prompt = std::string(kPrompt) + "|\"" + kPrompt + "\" " + kPrinter + "|1";
  const struct {
    std::string args;
    std::vector<std::string> started;
    bool flagWritten;
  } cases[] = {
      {"--duplex long", {}, false},
      {"", {}, false},
      {"--ui-events", {monitor}, true},
      {"--ui-events --duplex long", {monitor, prompt}, true},
      {"--ui-events --duplex short --copies 2", {monitor, prompt}, true},
      {"--ui-events --set Duplex=5", {monitor, prompt}, true},  // manual two-sided, one-sided in the standard part
  };
  const std::string dir = plat::MachineRoot() + "/vxprint-events";
  fs::create_directories(dir);
  std::map<std::string, Bytes> printed;  // by the job's options without --ui-events
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    plat::JournalClear();
    const std::u16string settings = MonitorSettingsFile();
    DeleteFileW(settings.c_str());
    const std::string events = dir + "/job.prn";
    ToolRun r = RunTool(std::string(VX_VXPRINT) + " " + c.args + " -o '" + events + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    const std::vector<std::string> started = Started();
    ASSERT_EQ(started.size(), c.started.size());
    for (size_t i = 0; i < started.size(); ++i) EXPECT_EQ(started[i].rfind(c.started[i] + "|", 0), 0u) << started[i];
    WCHAR flag[8] = {};
    GetPrivateProfileStringW(plat::Utf16(kPrinter).c_str(), u"UserCloseFlipdlg", u"-", flag, 8, settings.c_str());
    EXPECT_EQ(std::u16string(flag), c.flagWritten ? u"0" : u"-");
    // The same job without the events gives the same bytes.
    std::string job = c.args;
    const std::string option = "--ui-events";
    if (size_t at = job.find(option); at != std::string::npos) job.erase(at, option.size() + 1);
    const Bytes bytes = FromFirstPage(ReadFile(events));
    ASSERT_GT(bytes.size(), 1000u);
    if (auto it = printed.find(job); it != printed.end()) {
      EXPECT_TRUE(it->second == bytes);
    } else {
      printed.emplace(job, bytes);
    }
  }
}

}  // namespace
