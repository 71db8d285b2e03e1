// The machine snapshot for tests.
#include "snapshot.h"

#include <plat/devices.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/services.h>
#include <plat/shelllink.h>
#include <plat/spooler.h>
#include <setupapi.h>
#include <windows.h>
#include <winspool.h>
#include <winspool_ports.h>
#include <winspool_setup.h>

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>

namespace plat::testing {
namespace {

std::string U8(const WCHAR* text) { return text ? Utf8(std::u16string(text)) : std::string("-"); }

std::string Hex(const BYTE* data, size_t n) {
  std::string out;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02x", data[i]);
    out += b;
  }
  return out;
}

void RegistryKey(HKEY root, const std::string& rootName, const std::u16string& path, REGSAM view,
                 std::vector<std::string>& lines, int depth) {
  HKEY key;
  if (RegOpenKeyExW(root, path.empty() ? nullptr : path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return;
  std::string where = rootName + "\\" + Utf8(path);
  lines.push_back("reg " + where);
  for (DWORD i = 0;; ++i) {
    WCHAR name[16384];
    DWORD chars = std::size(name), type = 0, bytes = 0;
    if (RegEnumValueW(key, i, name, &chars, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
    std::vector<BYTE> data(bytes + 2);
    chars = std::size(name);
    DWORD size = bytes;
    if (RegEnumValueW(key, i, name, &chars, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) continue;
    lines.push_back("reg " + where + " [" + Utf8(std::u16string(name)) + "] type=" + std::to_string(type) + " " +
                    Hex(data.data(), size));
  }
  std::vector<std::u16string> subkeys;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD chars = std::size(name);
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.push_back(name);
  }
  RegCloseKey(key);
  if (depth > 32) return;
  for (const auto& sub : subkeys)
    RegistryKey(root, rootName, path.empty() ? sub : path + u"\\" + sub, view, lines, depth + 1);
}

template <typename Record>
std::vector<BYTE> Enumerate(bool (*call)(BYTE*, DWORD, DWORD*, DWORD*), DWORD* count) {
  DWORD needed = 0;
  *count = 0;
  call(nullptr, 0, &needed, count);
  std::vector<BYTE> buffer(needed + sizeof(Record));
  if (!needed || !call(buffer.data(), needed, &needed, count)) *count = 0;
  return buffer;
}

void Spooler(std::vector<std::string>& lines) {
  DWORD count = 0;
  auto printers = Enumerate<PRINTER_INFO_2W>(
      [](BYTE* b, DWORD n, DWORD* need, DWORD* c) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, n, need, c) != FALSE;
      },
      &count);
  for (DWORD i = 0; i < count; ++i) {
    const auto& p = reinterpret_cast<const PRINTER_INFO_2W*>(printers.data())[i];
    lines.push_back("printer " + U8(p.pPrinterName) + " port=" + U8(p.pPortName) + " driver=" + U8(p.pDriverName) +
                    " processor=" + U8(p.pPrintProcessor) + " datatype=" + U8(p.pDatatype));
  }
  for (const char16_t* env : {u"Windows x64", u"Windows NT x86"}) {
    static const char16_t* current;
    current = env;
    auto drivers = Enumerate<DRIVER_INFO_3W>(
        [](BYTE* b, DWORD n, DWORD* need, DWORD* c) {
          return EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(current), 3, b, n, need, c) != FALSE;
        },
        &count);
    for (DWORD i = 0; i < count; ++i) {
      const auto& d = reinterpret_cast<const DRIVER_INFO_3W*>(drivers.data())[i];
      std::string deps;
      for (const WCHAR* f = d.pDependentFiles; f && *f; f += wcslen(f) + 1) deps += (deps.empty() ? "" : ",") + U8(f);
      lines.push_back("driver " + U8(d.pName) + " env=" + U8(d.pEnvironment) + " version=" +
                      std::to_string(d.cVersion) + " path=" + U8(d.pDriverPath) + " data=" + U8(d.pDataFile) +
                      " config=" + U8(d.pConfigFile) + " help=" + U8(d.pHelpFile) + " deps=" + deps +
                      " monitor=" + U8(d.pMonitorName) + " datatype=" + U8(d.pDefaultDataType));
    }
  }
  auto ports = Enumerate<PORT_INFO_2W>(
      [](BYTE* b, DWORD n, DWORD* need, DWORD* c) { return EnumPortsW(nullptr, 2, b, n, need, c) != FALSE; },
      &count);
  for (DWORD i = 0; i < count; ++i) {
    const auto& p = reinterpret_cast<const PORT_INFO_2W*>(ports.data())[i];
    PortState s = PortOf(p.pPortName);
    lines.push_back("port " + U8(p.pPortName) + " monitor=" + Utf8(s.monitor) + " host=" + Utf8(s.host) +
                    " ip=" + Utf8(s.ipAddress) + " protocol=" + std::to_string(s.protocol) + " number=" +
                    std::to_string(s.portNumber) + " snmp=" + std::to_string(s.snmpEnabled) + "/" +
                    std::to_string(s.snmpDevIndex) + " community=" + std::to_string(s.community.size()) +
                    " chars configure=" + Hex(s.configurePort.data(), s.configurePort.size()) +
                    " configex=" + Hex(s.configEx.data(), s.configEx.size()));
  }
  DWORD chars = 0;
  GetDefaultPrinterW(nullptr, &chars);
  std::vector<WCHAR> name(chars + 1, 0);
  if (chars && GetDefaultPrinterW(name.data(), &chars)) lines.push_back("default " + U8(name.data()));
}

void Devices(std::vector<std::string>& lines) {
  for (const std::u16string& id : DeviceNodes()) {
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, id.c_str(), nullptr, DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE) continue;
    SP_DEVINFO_DATA d{};
    d.cbSize = sizeof d;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &d); ++i) {
      WCHAR instance[512] = {};
      SetupDiGetDeviceInstanceIdW(set, &d, instance, std::size(instance), nullptr);
      if (std::u16string(instance) != id) continue;
      DWORD flags = 0;
      SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_CONFIGFLAGS, nullptr, reinterpret_cast<BYTE*>(&flags),
                                        sizeof flags, nullptr);
      WCHAR ids[2048] = {};
      SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_HARDWAREID, nullptr, reinterpret_cast<BYTE*>(ids),
                                        sizeof ids - 4, nullptr);
      std::string hw;
      for (const WCHAR* h = ids; *h; h += wcslen(h) + 1) hw += (hw.empty() ? "" : ",") + U8(h);
      char f[16];
      snprintf(f, sizeof f, "%08x", static_cast<unsigned>(flags));
      lines.push_back("device " + Utf8(id) + " ids=" + hw + " flags=" + f + " driver=" + Utf8(DeviceDriverKey(id)));
    }
    SetupDiDestroyDeviceInfoList(set);
  }
}

void Services(std::vector<std::string>& lines) {
  for (const ServiceDefinition& s : MachineServices())
    lines.push_back("service " + Utf8(s.name) + " state=" + std::to_string(s.state) + " start=" +
                    std::to_string(s.startType));
}

// A shell link's fields as the shell reads them back.
std::string LinkLine(const std::string& windows) {
  ShellLinkData link;
  if (!ReadShellLink(Utf16(windows), &link)) return "link " + windows + " unreadable";
  return "link " + windows + " target=" + Utf8(link.path) + " arguments=" + Utf8(link.arguments) +
         " description=" + Utf8(link.description) + " show=" + std::to_string(link.showCommand) +
         " folder=" + Utf8(link.workingDirectory) + " icon=" + Utf8(link.iconLocation) + "," +
         std::to_string(link.iconIndex);
}

// The files of every drive of the machine: the one-letter folders of its root.
void Files(std::vector<std::string>& lines, const std::vector<std::string>& skip) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const fs::directory_entry& root : fs::directory_iterator(MachineRoot(), ec)) {
    std::string letter = root.path().filename().string();
    if (letter.size() != 1 || letter[0] < 'a' || letter[0] > 'z' || !root.is_directory(ec)) continue;
    const fs::path drive = root.path();
    const std::string prefix = std::string(1, static_cast<char>(letter[0] - 'a' + 'A')) + ":\\";
    for (fs::recursive_directory_iterator it(drive, ec), end; !ec && it != end; it.increment(ec)) {
      std::string relative = it->path().lexically_relative(drive).string();
      std::string windows = prefix + relative;
      std::replace(windows.begin(), windows.end(), '/', '\\');
      bool skipped = false;
      for (const std::string& s : skip)
        skipped = skipped || (windows.size() >= s.size() && strncasecmp(windows.c_str(), s.c_str(), s.size()) == 0);
      if (skipped) continue;
      std::u16string wide = Utf16(windows);
      DWORD attributes = GetFileAttributesW(wide.c_str());
      char a[16];
      snprintf(a, sizeof a, "%04x", static_cast<unsigned>(attributes));
      std::error_code fileEc;
      bool folder = it->is_directory(fileEc);
      bool inf = windows.size() > 15 && strncasecmp(windows.c_str() + 1, ":\\Windows\\inf\\", 14) == 0;
      lines.push_back(std::string(inf ? "inf " : "file ") + windows + " attributes=" + a +
                      (folder ? std::string(" folder") : " size=" + std::to_string(it->file_size(fileEc))));
      if (!folder && windows.size() > 4 && strcasecmp(windows.c_str() + windows.size() - 4, ".lnk") == 0)
        lines.push_back(LinkLine(windows));
    }
    ec.clear();
  }
}

// Every live program of the machine but the one taking the snapshot, whose
// command line is the test run's own. Programs alike are numbered, so that
// each has its line.
void Programs(std::vector<std::string>& lines) {
  std::vector<std::string> programs;
  for (const RunningProgram& p : RunningPrograms()) {
    if (p.pid == static_cast<DWORD>(getpid())) continue;
    programs.push_back("program " + Utf8(p.image) + " command=" + Utf8(p.commandLine) +
                       " show=" + (p.show >= 0 ? std::to_string(p.show) : std::string("default")));
  }
  std::sort(programs.begin(), programs.end());
  for (size_t i = 0, same = 1; i < programs.size(); ++i) {
    same = i && programs[i] == programs[i - 1] ? same + 1 : 1;
    lines.push_back(same > 1 ? programs[i] + " #" + std::to_string(same) : programs[i]);
  }
}

}  // namespace

MachineSnapshot TakeSnapshot(const std::vector<std::string>& skipFilesUnder) {
  MachineSnapshot s;
  for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_32KEY)}) {
    std::string tag = view ? "HKLM32" : "HKLM";
    RegistryKey(HKEY_LOCAL_MACHINE, tag, u"", view, s.lines, 0);
  }
  RegistryKey(HKEY_CURRENT_USER, "HKCU", u"", 0, s.lines, 0);
  Spooler(s.lines);
  Devices(s.lines);
  Services(s.lines);
  Programs(s.lines);
  Files(s.lines, skipFilesUnder);
  std::sort(s.lines.begin(), s.lines.end());
  s.lines.erase(std::unique(s.lines.begin(), s.lines.end()), s.lines.end());
  return s;
}

std::vector<std::string> SnapshotDiff(const MachineSnapshot& base, const MachineSnapshot& now) {
  std::vector<std::string> out;
  size_t i = 0, j = 0;
  while (i < base.lines.size() || j < now.lines.size()) {
    if (j == now.lines.size() || (i < base.lines.size() && base.lines[i] < now.lines[j])) {
      out.push_back("- " + base.lines[i++]);
    } else if (i == base.lines.size() || now.lines[j] < base.lines[i]) {
      out.push_back("+ " + now.lines[j++]);
    } else {
      ++i, ++j;
    }
  }
  return out;
}

std::vector<std::string> DiffLines(const std::vector<std::string>& diff, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : diff)
    if (line.compare(2, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

void KeepSnapshot(const MachineSnapshot& snapshot, const std::string& name) {
  std::ofstream out(std::filesystem::path(MachineRoot()).parent_path() / (name + ".snapshot.txt"));
  for (const std::string& line : snapshot.lines) out << line << "\n";
}

MachineSnapshot MaskBuiltFileSizes(MachineSnapshot snapshot) {
  for (std::string& line : snapshot.lines) {
    if (line.rfind("file ", 0) != 0 && line.rfind("inf ", 0) != 0) continue;
    size_t sizeAt = line.rfind(" size="), pathAt = line.find(' ') + 1, attributesAt = line.rfind(" attributes=");
    if (sizeAt == std::string::npos || attributesAt == std::string::npos || attributesAt < pathAt + 3) continue;
    // "X:\rest" lies under <root>/x/rest.
    std::string windows = line.substr(pathAt, attributesAt - pathAt);
    std::string linuxPath = MachineRoot() + "/" + static_cast<char>(tolower(static_cast<unsigned char>(windows[0]))) + "/" +
                        windows.substr(3);
    std::replace(linuxPath.begin(), linuxPath.end(), '\\', '/');
    char magic[4] = {};
    std::ifstream in(linuxPath, std::ios::binary);
    if (in.read(magic, 4) && memcmp(magic, "\x7f" "ELF", 4) == 0) line = line.substr(0, sizeAt) + " size=built";
  }
  std::sort(snapshot.lines.begin(), snapshot.lines.end());
  return snapshot;
}

std::string MatchGolden(const std::vector<std::string>& diff, const std::string& goldenPath) {
  namespace fs = std::filesystem;
  if (const char* update = getenv("VX_UPDATE_GOLDEN"); update && strcmp(update, "1") == 0) {
    std::error_code ec;
    fs::create_directories(fs::path(goldenPath).parent_path(), ec);
    std::ofstream out(goldenPath, std::ios::trunc);
    for (const std::string& line : diff) out << line << "\n";
    return out ? std::string() : "cannot write " + goldenPath;
  }
  std::vector<std::string> golden;
  {
    std::ifstream in(goldenPath);
    for (std::string line; std::getline(in, line);) golden.push_back(line);
  }
  if (golden == diff) return {};
  const fs::path kept = fs::path(MachineRoot()).parent_path() / fs::path(goldenPath).filename();
  {
    std::ofstream out(kept, std::ios::trunc);
    for (const std::string& line : diff) out << line << "\n";
  }
  std::vector<std::string> want = golden, have = diff;
  std::sort(want.begin(), want.end());
  std::sort(have.begin(), have.end());
  std::vector<std::string> missing, extra;
  std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
  std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
  std::string report = "the machine's changes differ from " + goldenPath + " (the changes are in " + kept.string() +
                       "; VX_UPDATE_GOLDEN=1 rewrites the golden file)\n";
  if (golden.empty()) report += "the golden file is missing or empty\n";
  for (const std::string& line : missing) report += "golden only: " + line + "\n";
  for (const std::string& line : extra) report += "machine only: " + line + "\n";
  if (missing.empty() && extra.empty()) report += "the same lines, in another order or repeated\n";
  return report;
}

}  // namespace plat::testing
