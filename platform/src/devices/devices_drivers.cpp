// Drivers of the device tree: INF files in the INF store, the driver key a
// node gets when Plug and Play installs it, the printer queue Plug and Play
// makes for a printer, and the driver-package library behind its fixture.
#include "devices_internal.h"
#include "files_internal.h"
#include "setupapi_inf.h"
#include "spooler_db.h"

#include <difxapi.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <setupapi.h>
#include <winspool_setup.h>

#include <plat/spooler.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_set>

namespace plat::dev {
namespace {

// An unmappable path and an unreadable file both give an empty string, so callers can't tell them
// from an empty file.
std::string FileBytes(const std::u16string& winPath) {
  std::string linux;
  if (!LinuxPathOf(winPath.c_str(), &linux)) return {};
  std::ifstream in(linux, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileExists(const std::u16string& winPath) {
  DWORD a = GetFileAttributesW(winPath.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The stored INFs by number.
std::vector<std::pair<unsigned, std::u16string>> StoredInfs() {
  std::vector<std::pair<unsigned, std::u16string>> out;
  WIN32_FIND_DATAW fd;
  std::u16string pattern = InfFolder() + u"\\oem*.inf";
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::u16string name = fd.cFileName;
    // Cuts "oem" from the front and ".inf" from the end: "oem12.inf" has 9 characters, so 2 are
    // taken from index 3, giving "12". Names with anything but digits there are skipped, which
    // also keeps std::stoul from throwing on text.
    std::string digits = Utf8(name.substr(3, name.size() - 7));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    out.push_back({static_cast<unsigned>(std::stoul(digits)), Lower(name)});
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  // Sorting by number puts oem2.inf before oem10.inf, which plain text order would not. Searches
  // that take the first match therefore prefer the lowest number.
  std::sort(out.begin(), out.end());
  return out;
}

constexpr const char16_t* kClassKey = u"SYSTEM\\CurrentControlSet\\Control\\Class\\";

void SetText(HKEY key, const char16_t* name, const std::u16string& value) {
  // The registry counts bytes including the terminator: "abc" is written as 8 bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

// A new "{class}\NNNN" key: the lowest number free under the class.
std::u16string NewDriverKey(const std::u16string& classText) {
  // Only looks for a free name and does not create the key; the caller must create it before
  // asking again, or it gets the same name. With 0000 and 0001 taken the result ends in 0002; with
  // all 10000 taken it is empty.
  for (unsigned n = 0; n < 10000; ++n) {
    char num[8];
    snprintf(num, sizeof num, "%04u", n);
    std::u16string sub = classText + u"\\" + Utf16(num);
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kClassKey + sub).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      continue;
    }
    return sub;
  }
  return {};
}

// The first interface with a nonzero port decides: port 3 gives "USB003". An empty result means
// the node has no port to print through.
std::u16string PortOf(const NodeRec& node) {
  for (const InterfaceRec& i : node.interfaces)
    if (i.port) {
      char name[16];
      snprintf(name, sizeof name, "USB%03u", i.port);
      return Utf16(name);
    }
  return {};
}

bool PrinterUsesPort(const std::u16string& driver, const std::u16string& port) {
  DWORD needed = 0, count = 0;
  // The first call only asks for the size. The second fills one buffer with the records and the
  // texts they point to, so the buffer must outlive the loop.
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  if (!needed) return false;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return false;
  auto* list = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (list[i].pDriverName && list[i].pPortName && SameText(list[i].pDriverName, driver) &&
        SameText(list[i].pPortName, port))
      return true;
  return false;
}

// The spooler's driver for a model, registered from the INF when it is not there yet.
void EnsurePrinterDriver(const InfModel& model) {
  DRIVER_INFO_2W di{};
  // DRIVER_INFO_2W takes writable pointers, so the texts are copied into locals that stay alive
  // until AddPrinterDriverW returns. An INF that names no driver or configuration file gets the
  // unidrv pair; a missing data file is passed as null.
  std::u16string name = model.name;
  std::u16string driverFile = model.driverFile.empty() ? u"unidrv.dll" : model.driverFile;
  std::u16string dataFile = model.dataFile, configFile = model.configFile.empty() ? u"unidrvui.dll" : model.configFile;
  di.cVersion = 3;
  di.pName = name.data();
  di.pDriverPath = driverFile.data();
  di.pDataFile = dataFile.empty() ? nullptr : dataFile.data();
  di.pConfigFile = configFile.data();
  AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&di));
}

}  // namespace

// The queue Plug and Play makes for a printer: named after the model, on the
// device's port, with the standard print processor. One function, so that
// the spooler's own internal call can take its place.
bool AddPnpQueue(const std::u16string& model, const std::u16string& driver, const std::u16string& port) {
  return PnpAddPrinterQueue(model, driver, port);
}

std::u16string InfFolder() {
  WCHAR windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  return std::u16string(windows) + u"\\INF";
}

std::vector<InfModel> ReadInfModels(const std::u16string& winPath) {
  std::vector<InfModel> out;
  InfFile inf = InfFile::Parse(FileBytes(winPath));
  // Each manufacturer's models section for this machine, read once however
  // many manufacturer lines name it.
  std::unordered_set<int> read;
  for (const InfLine& l : inf.Section(u"Manufacturer")) {
    // A section index below zero means there is no such section. Two manufacturer lines that lead
    // to the same section add its models once, because the second insert fails.
    const int section = inf.SectionIndex(inf.ModelsSection(l));
    if (section < 0 || !read.insert(section).second) continue;
    for (const InfLine& m : inf.SectionAt(static_cast<size_t>(section))) {
      // A model line reads: name = install section, id, id... Field 0 names the section that holds
      // the file entries and the rest are the ids, so a line with fewer than two fields has no id
      // to match.
      if (m.key.empty() || m.fields.size() < 2) continue;
      InfModel model;
      model.name = m.key;
      model.ids.assign(m.fields.begin() + 1, m.fields.end());
      model.driverFile = inf.Value(m.fields[0], u"DriverFile");
      model.dataFile = inf.Value(m.fields[0], u"DataFile");
      model.configFile = inf.Value(m.fields[0], u"ConfigFile");
      out.push_back(std::move(model));
    }
  }
  return out;
}

// Finds a stored copy by content, not by file name: a renamed INF is still recognised, and one
// changed byte makes it a different package. Empty or unreadable files never match.
std::u16string StoredNameOf(const std::u16string& winPath) {
  std::string bytes = FileBytes(winPath);
  if (bytes.empty()) return {};
  for (const auto& [n, name] : StoredInfs())
    if (FileBytes(InfFolder() + u"\\" + name) == bytes) return name;
  return {};
}

// Returns the stored name, or an empty string with `error` set. Storing the same content again is
// harmless: it returns the existing name with error 0 and publishes nothing.
std::u16string StoreInf(const std::u16string& winPath, DWORD* error) {
  *error = ERROR_FILE_NOT_FOUND;
  if (!FileExists(winPath)) return {};
  std::u16string known = StoredNameOf(winPath);
  *error = 0;
  if (!known.empty()) return known;
  // Into the machine's one INF store, staged with the package's files.
  std::u16string name;
  bool existed = false;
  JournalFields fields;
  *error = PublishInf(winPath, &name, &existed, &fields);
  if (*error) return {};
  name = Lower(name);
  // The journal records only a real addition to the store.
  if (!existed) JournalAdd("device", "store " + Utf8(winPath) + " as " + Utf8(name));
  return name;
}

// Gives the node its driver key, records the INF, and for printers also makes a queue. It changes
// the node in place, so call it from inside WithDevices, as DriverPackageInstall does through
// InstallInfOnDevicesLocked.
void InstallDriverLocked(DeviceState&, NodeRec& node, const std::u16string& infName, const std::u16string& model,
                         const std::u16string& matchedId) {
  // A node that already has a driver key keeps it, so reinstalling overwrites the values instead
  // of using up another number.
  if (node.driverKey.empty()) node.driverKey = NewDriverKey(node.classText);
  HKEY key;
  if (!node.driverKey.empty() && RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kClassKey + node.driverKey).c_str(), 0, nullptr,
                                                 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    SetText(key, u"DriverDesc", model);
    SetText(key, u"InfPath", infName);
    SetText(key, u"MatchingDeviceId", Lower(matchedId));
    RegCloseKey(key);
  }
  node.infName = infName;
  node.configFlags &= ~CONFIGFLAG_REINSTALL;
  // Must follow the changes to driverKey, infName and configFlags, so that the stored node key
  // gets the new values.
  WriteNodeKey(node);
  JournalAdd("device", "install " + Utf8(node.id) + " " + Utf8(infName));
  if (!SameText(node.classText, GuidText(kPrinterSetupClass))) return;
  std::u16string port = PortOf(node);
  // Without a port there is nothing to attach a queue to, and a queue with this driver on this
  // port is not made twice when the driver is reinstalled.
  if (port.empty() || PrinterUsesPort(model, port)) return;
  // The queue is tried first. Only an unknown printer driver leads on to registering the driver
  // and trying once more; any other error ends the attempt, and the device's own installation
  // stands.
  if (AddPnpQueue(model, model, port) || GetLastError() != ERROR_UNKNOWN_PRINTER_DRIVER) return;
  // Plug and Play registers the INF's driver with the spooler first when it is not there.
  for (const InfModel& m : ReadInfModels(InfFolder() + u"\\" + infName))
    if (m.name == model) EnsurePrinterDriver(m);
  AddPnpQueue(model, model, port);
}

// Changes only the class key and the record in memory; the caller must follow with WriteNodeKey to
// store the node. A printer queue made at installation is not touched.
void RemoveDriverLocked(NodeRec& node) {
  // The check for an empty key is essential: without it the path would be the Class key itself,
  // and the delete would take every class with it.
  if (!node.driverKey.empty()) RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kClassKey + node.driverKey).c_str());
  node.driverKey.clear();
  node.infName.clear();
}

// The first stored INF that lists the node's first listed hardware id wins,
// then its second id, and so on.
bool InstallFromStoreLocked(DeviceState& s, NodeRec& node) {
  auto stored = StoredInfs();
  std::vector<std::pair<std::u16string, std::vector<InfModel>>> infs;
  // Each INF is parsed once up front, since the loops below go through the whole list again for
  // each hardware id.
  for (const auto& [n, name] : stored) infs.push_back({name, ReadInfModels(InfFolder() + u"\\" + name)});
  // The ids are the outer loop, so a better id beats a lower INF number: if oem1.inf lists the
  // node's second id and oem5.inf its first, oem5.inf is installed.
  for (const std::u16string& id : node.hardwareIds)
    for (const auto& [name, models] : infs)
      for (const InfModel& m : models)
        for (const std::u16string& listed : m.ids)
          if (SameText(listed, id)) {
            InstallDriverLocked(s, node, name, m.name, id);
            return true;
          }
  return false;
}

// Returns how many devices got the driver. An empty hardwareId lets a device match by any of its
// ids; otherwise only that id counts. The result is also 0 when the INF can't be stored.
unsigned InstallInfOnDevicesLocked(DeviceState& s, const std::u16string& winPath, const std::u16string& hardwareId) {
  DWORD error = 0;
  std::u16string name = StoreInf(winPath, &error);
  if (name.empty()) return 0;
  // Reading the caller's file gives the same models as the stored copy, while the name written to
  // the nodes is the stored one.
  std::vector<InfModel> models = ReadInfModels(winPath);
  unsigned count = 0;
  for (NodeRec& node : s.nodes) {
    if (!node.present || node.removed) continue;
    bool done = false;
    for (const std::u16string& id : node.hardwareIds) {
      // Once a device is served its remaining ids are passed over, so it is installed and counted
      // once even if several models fit.
      if (done || (!hardwareId.empty() && !SameText(id, hardwareId))) continue;
      for (const InfModel& m : models)
        if (!done && std::any_of(m.ids.begin(), m.ids.end(), [&](const auto& l) { return SameText(l, id); })) {
          InstallDriverLocked(s, node, name, m.name, id);
          done = true;
        }
    }
    count += done ? 1 : 0;
  }
  return count;
}

}  // namespace plat::dev

namespace plat {

using namespace dev;

DWORD DriverPackagePreinstall(const WCHAR* infPath, DWORD) {
  CallFailure f;
  if (CallFails("DriverPackagePreinstallW", &f)) return f.code;
  if (!infPath || !*infPath) return ERROR_INVALID_PARAMETER;
  std::u16string path = infPath;
  if (!FileExists(path)) return ERROR_FILE_NOT_FOUND;
  DWORD error = 0;
  // The name is not needed here; `error` alone tells the outcome, and an INF that is already
  // stored counts as success.
  StoreInf(path, &error);
  return error;
}

DWORD DriverPackageInstall(const WCHAR* infPath, DWORD, BOOL* needReboot) {
  CallFailure f;
  if (CallFails("DriverPackageInstallW", &f)) return f.code;
  if (needReboot) *needReboot = FALSE;
  if (!infPath || !*infPath) return ERROR_INVALID_PARAMETER;
  std::u16string path = infPath;
  if (!FileExists(path)) return ERROR_FILE_NOT_FOUND;
  DWORD error = 0;
  // Storing first lets the store's own error reach the caller. InstallInfOnDevicesLocked stores
  // again, but then finds this copy by its content.
  if (StoreInf(path, &error).empty()) return error;
  unsigned installed = 0;
  WithDevices([&](DeviceState& s) { installed = InstallInfOnDevicesLocked(s, path, {}); });
  // The package is in the store either way; no plugged device took it.
  return installed ? ERROR_SUCCESS : ERROR_NO_SUCH_DEVINST;
}

DWORD DriverPackageGetPath(const WCHAR* infPath, WCHAR* storePath, DWORD* chars) {
  CallFailure f;
  if (CallFails("DriverPackageGetPathW", &f)) return f.code;
  if (!infPath || !chars) return ERROR_INVALID_PARAMETER;
  std::u16string name = StoredNameOf(infPath);
  if (name.empty()) return ERROR_DRIVER_PACKAGE_NOT_IN_STORE;
  std::u16string path = InfFolder() + u"\\" + name;
  // Sizes are in characters with the terminator: C:\WINDOWS\INF\oem3.inf has 23, so 24 are needed.
  // A null storePath is the way to ask for the size, and `chars` receives it in both outcomes.
  DWORD need = static_cast<DWORD>(path.size() + 1);
  if (!storePath || *chars < need) {
    *chars = need;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  memcpy(storePath, path.c_str(), need * sizeof(WCHAR));
  *chars = need;
  return ERROR_SUCCESS;
}

DWORD DriverPackageUninstall(const WCHAR* infPath, DWORD, BOOL* needReboot) {
  CallFailure f;
  if (CallFails("DriverPackageUninstallW", &f)) return f.code;
  if (needReboot) *needReboot = FALSE;
  if (!infPath) return ERROR_INVALID_PARAMETER;
  // The package is identified by the content of the caller's INF, so that file must still be
  // readable and unchanged.
  std::u16string name = StoredNameOf(infPath);
  if (name.empty()) return ERROR_DRIVER_PACKAGE_NOT_IN_STORE;
  // Every node that uses the INF lets go of it before the file leaves the store, so no node is
  // left naming a missing INF.
  WithDevices([&](DeviceState& s) {
    for (NodeRec& node : s.nodes)
      if (SameText(node.infName, name)) {
        RemoveDriverLocked(node);
        WriteNodeKey(node);
      }
  });
  std::u16string stored = InfFolder() + u"\\" + name;
  if (!UnpublishInf(name)) {
    DeleteFileW(stored.c_str());
    // Replaces the last three letters: "oem3.inf" becomes "oem3.pnf", the precompiled form kept
    // beside the INF.
    DeleteFileW((stored.substr(0, stored.size() - 3) + u"pnf").c_str());
  }
  JournalAdd("device", "unstore " + Utf8(name));
  return ERROR_SUCCESS;
}

}  // namespace plat
