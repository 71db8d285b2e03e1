// The package configuration's values checked before the install places
// anything (see package_check.h).
#include "package_check.h"

#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "inf_models.h"
#include "local_printers.h"
#include "paths.h"

namespace {

// The folders between the system folder and the uninstaller's own folder
// that the uninstall build's start-up accepts.
constexpr size_t kInstallFolderLevels = 2;

void Refuse(std::u16string_view what, LPCWSTR value) {
  OutputDebugStringW((u"package value refused: " + std::u16string(what) + u" \"" + value + u"\"").c_str());
}

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, with or without an extension,
// name devices, never folders.
bool IsDeviceName(std::u16string_view name) {
  std::u16string base;
  for (char16_t c : name.substr(0, name.find(u'.'))) base += Upper(c);
  for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL"})
    if (base == device) return true;
  return base.size() == 4 && (base.rfind(u"COM", 0) == 0 || base.rfind(u"LPT", 0) == 0) && base[3] >= u'1' &&
         base[3] <= u'9';
}

// A name that Windows takes for another, so that what is placed under it is
// not found again under it: "." and ".." (a leading dot) name the folder or
// its parent, file names lose their trailing blanks and dots, and INF names
// lose their leading blanks. A leading dot is kept out with them.
bool ChangesOnTheWay(std::u16string_view name) {
  auto stripped = [](char16_t c) { return c == u' ' || c == u'.'; };
  return !name.empty() && (stripped(name.front()) || stripped(name.back()));
}

// One folder name, with or without the backslashes around it that the
// joins and the start-up's location rule pass over.
bool IsFolderName(std::u16string_view text) {
  while (!text.empty() && text.front() == u'\\') text.remove_prefix(1);
  while (!text.empty() && text.back() == u'\\') text.remove_suffix(1);
  if (text.empty() || ChangesOnTheWay(text)) return false;
  for (char16_t c : text)
    if (c < 0x20 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos) return false;
  return !IsDeviceName(text);
}

// How a value is joined to the folder before it and to what comes after it.
enum class Join {
  kSeparated,              // with a backslash between: the value may bring one more on either side
  kAsItStands,             // directly after its folder: the value begins with its backslash
  kAsItStandsToFileNames,  // also directly before its files' names: it ends with one too
};

// A path below the folder it is joined to: folder names between single
// backslashes, as the install folder chain is, with at most one backslash
// before and after it, and those that the join needs to put each name
// inside its folder. No ".." component, drive, device or rooted path leads
// out of the folder.
bool StaysInItsFolder(std::u16string_view text, Join join = Join::kSeparated) {
  const bool lead = !text.empty() && text.front() == u'\\', trail = text.size() > 1 && text.back() == u'\\';
  if ((join != Join::kSeparated && !lead) || (join == Join::kAsItStandsToFileNames && !trail)) return false;
  if (lead) text.remove_prefix(1);
  if (!text.empty() && text.back() == u'\\') text.remove_suffix(1);
  for (;;) {
    const size_t cut = text.find(u'\\');
    if (!IsFolderName(text.substr(0, cut))) return false;
    if (cut == std::u16string_view::npos) return true;
    text.remove_prefix(cut + 1);
  }
}

// Every entry the install takes from `path`, by a list read (the element
// and the elements after it) or a keyed read (any element the path selects),
// with "%Systembit%" replaced.
ConfigList PackageEntries(ConfigPath path) {
  ConfigList entries, selected;
  ReadConfigList(path, "", entries);
  ReadConfigChildList(path, "", selected);
  entries.insert(entries.end(), selected.begin(), selected.end());
  for (ConfigListEntry& e : entries) ReplaceSystembit(e.text, std::size(e.text));
  return entries;
}

// A registry key name directly below its parent, as the removal's model
// records keep it.
bool IsKeyName(std::u16string_view text) {
  if (text.empty() || text.size() > kPackageModelChars || ChangesOnTheWay(text)) return false;
  for (char16_t c : text)
    if (c < 0x20 || c == u'\\') return false;
  return true;
}

// An enumerator and a device ID below it ("USBPRINT\VXZX5531B7-series016D"):
// a bare enumerator would take every device of its bus.
bool IsDevicePath(std::u16string_view text) {
  const size_t cut = text.find(u'\\');
  if (cut == 0 || cut == std::u16string_view::npos || cut + 1 == text.size()) return false;
  char16_t last = 0;
  for (char16_t c : text) {
    if (c < 0x20 || c == u'*' || c == u'?' || (c == u'\\' && last == u'\\')) return false;
    last = c;
  }
  return last != u'\\';
}

bool FolderChainHolds(const CDlg_MainManage& frame) {
  ConfigList dirs;
  ReadConfigList("/SERTUP_INFO/CreateFolder/Folder/Dir", "", dirs);
  if (dirs.size() != kInstallFolderLevels) {
    Refuse(u"install folder list of another length than two, beginning", dirs.empty() ? u"" : dirs[0].text);
    return false;
  }
  std::u16string relative;
  for (const ConfigListEntry& dir : dirs) {
    if (!IsFolderName(dir.text)) {
      Refuse(u"install folder", dir.text);
      return false;
    }
    relative += u'\\';
    relative += dir.text;
  }
  WCHAR uisname[1024] = {}, uisexe[1024] = {};
  ReadConfigText("SERTUP_INFO/CreateFolder/uisname", uisname, std::size(uisname));
  if (!IsFolderName(uisname)) {
    Refuse(u"uninstall folder", uisname);
    return false;
  }
  ReadConfigText("SERTUP_INFO/CreateFolder/uisexe", uisexe, std::size(uisexe));
  ReplaceSystembit(uisexe, std::size(uisexe));
  const std::u16string program = LastPathComponent(uisexe);
  if (program.empty()) {
    Refuse(u"uninstall program", uisexe);
    return false;
  }
  WCHAR system[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  // The installed uninstaller's path, as start-up reads it back.
  const std::u16string installed = std::u16string(system, n) + relative + u"\\" + uisname + u"\\" + program;
  if (installed.size() >= MAX_PATH) {
    Refuse(u"uninstall program path", installed.c_str());
    return false;
  }
  // Every INF the install steps read from the install folder.
  const std::u16string installFolder = frame.m_ProgramFilesPath + relative;
  for (ConfigPath list : {ConfigPath("/SERTUP_INFO/INF/Infinpackage"), ConfigPath("/SERTUP_INFO/SCINF/InfPath")})
    for (const ConfigListEntry& inf : PackageEntries(list)) {
      if (!inf.text[0]) continue;
      const std::u16string path = installFolder + u"\\" + inf.text;
      if (!StaysInItsFolder(inf.text) || path.size() > kPackageInfPathChars) {
        Refuse(u"INF path in the install folder", path.c_str());
        return false;
      }
    }
  return true;
}

// The folders, catalog and help files staging copies from the package root
// into the install folder (and the driver's help file into the driver
// folder), and the folders the copy lists, the TWAIN files and the programs
// go to below the system drive and the program files folder, and the
// uninstall icon below the system folder: each stays below the folder it is
// joined to, or the removal, which looks only there, would leave what it
// placed. The folder copies, the copy lists' folders and the icon are
// joined to their folder as they stand, the TWAIN and program folders to
// their folder and to their files' names as well.
bool PackagePathsHold() {
  const struct {
    ConfigPath list;
    Join join;
  } values[] = {
      {"/SERTUP_INFO/FOLDER/sourcefolder2temp", Join::kAsItStands},
      {"/SERTUP_INFO/CAT/catfile", Join::kSeparated},
      {"/SERTUP_INFO/PRTCHMFILE/source_chm", Join::kSeparated},
      {"/SERTUP_INFO/Program/Dst/x32", Join::kAsItStandsToFileNames},
      {"/SERTUP_INFO/Program/Dst/x64", Join::kAsItStandsToFileNames},
      {"/SERTUP_INFO/COPYFILES/XPSTYLE/Common", Join::kAsItStands},
      {"/SERTUP_INFO/COPYFILES/XPSTYLE/x32", Join::kAsItStands},
      {"/SERTUP_INFO/COPYFILES/XPSTYLE/x64", Join::kAsItStands},
      {"/SERTUP_INFO/COPYFILES/W7STYLE/Common", Join::kAsItStands},
      {"/SERTUP_INFO/COPYFILES/W7STYLE/x32", Join::kAsItStands},
      {"/SERTUP_INFO/COPYFILES/W7STYLE/x64", Join::kAsItStands},
      {"/SERTUP_INFO/TwainFile/DstName", Join::kAsItStandsToFileNames},
      // What follows the icon's element is no icon: its own join is below.
      {"/SERTUP_INFO/CreateFolder/iconname", Join::kSeparated},
  };
  for (const auto& [list, join] : values)
    for (const ConfigListEntry& entry : PackageEntries(list))
      if (entry.text[0] && !StaysInItsFolder(entry.text, join)) {
        Refuse(u"package path that leaves its folder", entry.text);
        return false;
      }
  // The uninstall entry's icon: the system folder followed by the value.
  WCHAR icon[1024] = {};
  ReadConfigText("SERTUP_INFO/CreateFolder/iconname", icon, std::size(icon));
  if (icon[0] && !StaysInItsFolder(icon, Join::kAsItStands)) {
    Refuse(u"uninstall icon that leaves its folder", icon);
    return false;
  }
  return true;
}

// The models of the package INF keyed `infKey` for this Windows, and whether
// it lists models at all (for this Windows or another): true and none when
// the package has no such INF (staging reports a printer INF missing from
// the package), false for one the INF reader refuses.
bool ReadPackageInfModels(LPCWSTR infKey, std::vector<InfModel>* models, bool* listsModels) {
  models->clear();
  *listsModels = false;
  WCHAR inf[1024] = {}, path[1024];
  ReadConfigAttr("SERTUP_INFO/INF/Infinpackage", infKey, inf, std::size(inf));
  ReplaceSystembit(inf, std::size(inf));
  if (!inf[0] || !BuildPath(path, std::size(path), {PackageRoot, u"\\", inf})) return true;
  if (InfModelsOfFile(path, models, listsModels)) return true;
  Refuse(u"package INF beyond what the INF reader takes", inf);
  return false;
}

// The IDs of the devices of a model: the entries of `path` keyed by the
// model key, each followed by `suffix`.
void AddDeviceIds(ConfigPath path, LPCWSTR modelKey, std::u16string_view suffix, std::vector<std::u16string>* ids) {
  ConfigList entries;
  ReadConfigAttrList(path, modelKey, entries);
  for (const ConfigListEntry& e : entries)
    if (e.text[0]) ids->push_back(e.text + std::u16string(suffix));
}

// True when the INF's models for this Windows install the model's devices,
// whose IDs are `ids`, under `name`: Plug and Play names a device's driver
// after the model line that lists its ID, so the INF lists one of them, and
// every line listing one of them carries the name; a model without device
// IDs needs a model of the name, which the spooler finds. An INF that names
// no models at all (`listsModels` false) installs none under a name of its
// own; one whose models are all for another Windows installs nothing here.
bool InstalledUnder(const std::vector<InfModel>& models, bool listsModels, const std::u16string& name,
                    const std::vector<std::u16string>& ids) {
  if (models.empty()) return !listsModels;
  bool named = false, listed = false;
  for (const InfModel& model : models) {
    const bool same = IsSameDriverName(model.name.c_str(), name.c_str());
    named = named || same;
    // Plug and Play matches hardware IDs without regard to case.
    for (const std::u16string& id : model.hardwareIds)
      for (const std::u16string& wanted : ids)
        if (_wcsicmp(id.c_str(), wanted.c_str()) == 0) {
          if (!same) return false;
          listed = true;
        }
  }
  return ids.empty() ? named : listed;
}

bool ModelNamesHold(const CDlg_MainManage& frame) {
  for (ConfigPath path : {ConfigPath("/SERTUP_INFO/PriName/PriModel"), ConfigPath("/SERTUP_INFO/FaxName/FaxModel")}) {
    ConfigList models;
    ReadConfigList(path, "ID", models);
    for (const ConfigListEntry& m : models) {
      const std::u16string_view key(m.value);
      if ((m.text[0] && !IsKeyName(m.text)) || key.size() > kPackageModelChars || ChangesOnTheWay(key)) {
        Refuse(u"model", m.text[0] ? m.text : m.value);
        return false;
      }
    }
  }
  // Plug and Play installs a model from the package's INF under the INF's
  // name for it: the driver and fax names of each model the install sets up
  // are the INF's names of that model's devices, or the removal, which looks
  // for the configured names, would leave the printer, its driver and the
  // product keys.
  std::vector<InfModel> printerModels, faxModels;
  bool printerListsModels = false, faxListsModels = false;
  if (!ReadPackageInfModels(u"PRINTER", &printerModels, &printerListsModels) ||
      !ReadPackageInfModels(u"FAX", &faxModels, &faxListsModels))
    return false;
  auto namesHold = [&](LPCWSTR modelKey) {
    if (!modelKey[0]) return true;
    WCHAR driver[1024] = {}, fax[1024] = {};
    ReadConfigAttr("/SERTUP_INFO/PriName/PriModel", modelKey, driver, std::size(driver));
    ReadConfigAttr("/SERTUP_INFO/FaxName/FaxModel", modelKey, fax, std::size(fax));
    if (!driver[0]) {
      Refuse(u"model without a driver name", modelKey);
      return false;
    }
    // The printer's device carries its hardware IDs and its device entry;
    // the fax's its fax ID and the device entry followed by "_Fax".
    std::vector<std::u16string> printerIds, faxIds;
    AddDeviceIds("/SERTUP_INFO/Hardware/Hardware_Info", modelKey, u"", &printerIds);
    AddDeviceIds("/SERTUP_INFO/DEVICEFLAG/Flag", modelKey, u"", &printerIds);
    AddDeviceIds("/SERTUP_INFO/FaxHID/FaxInfo", modelKey, u"", &faxIds);
    AddDeviceIds("/SERTUP_INFO/DEVICEFLAG/Flag", modelKey, u"_Fax", &faxIds);
    if (!InstalledUnder(printerModels, printerListsModels, driver, printerIds)) {
      Refuse(u"driver name that the printer INF does not install for the model", driver);
      return false;
    }
    if (fax[0] && !InstalledUnder(faxModels, faxListsModels, fax, faxIds)) {
      Refuse(u"fax name that the fax INF does not install for the model", fax);
      return false;
    }
    return true;
  };
  if (!namesHold(frame.m_ModelKey)) return false;
  for (const NetInstallTarget& target : frame.m_NetInstallTargets)
    if (!namesHold(target.modelKey)) return false;
  return true;
}

bool DevicePathsHold() {
  for (ConfigPath path : {ConfigPath("/SERTUP_INFO/DEVICEFLAG/Flag"), ConfigPath("/SERTUP_INFO/ScannerHID/ScannerInfo")}) {
    ConfigList devices;
    ReadConfigList(path, "ID", devices);
    for (const ConfigListEntry& d : devices)
      if (d.text[0] && !IsDevicePath(d.text)) {
        Refuse(u"device path", d.text);
        return false;
      }
  }
  return true;
}

}  // namespace

bool PackageValuesHold(const CDlg_MainManage& frame) {
  return FolderChainHolds(frame) && PackagePathsHold() && ModelNamesHold(frame) && DevicePathsHold();
}
