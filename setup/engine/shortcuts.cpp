// The program group of each installed model and its shortcuts, and the scan
// application's desktop shortcuts. Shortcuts are shell link files made
// through the shell's link object and saved through its file persistence.
#include "shortcuts.h"

#include <objbase.h>
#include <shobjidl.h>
#include <strsafe.h>

#include <string>

#include "config.h"
#include "folders.h"
#include "paths.h"
#include "printer_steps.h"
#include "staging.h"
#include "ui_text.h"

namespace {

// Builds start-menu and desktop links from the package configuration and the installation's model
// keys. CreateShortcuts makes the group folders of one model and its links;
// CreateScanDesktopShortcuts gets its keys from InstallModelKeys and calls CreateDesktopShotCut
// for them. Both ways end in SaveLink, the one place that handles the shell's link object.
// SeparatedInstallFolder and InstalledUninstallProgram only compose paths, which must agree with
// where staging puts the files. COM has to be initialised on the thread before SaveLink runs, and
// both callers see to that themselves.
constexpr size_t kPath = 1024;
// Keys of consecutive models are compared over this many characters.
constexpr size_t kModelKeyCompare = 130;

// What one link holds; null fields are not set.
struct LinkFields {
  // The exception among the pointers: SaveLink passes it on without a null test, so each caller
  // has to supply it.
  LPCWSTR target = nullptr;
  LPCWSTR arguments = nullptr;
  LPCWSTR description = nullptr;
  LPCWSTR workingFolder = nullptr;
  int showCommand = -1;  // -1: not set
};

// The two failures are kept apart because they reach differently far: kNotSaved concerns one file
// and CreateShortcuts goes on, while kNoLinkObject means that the next link would fail as well, so
// it stops.
enum class LinkResult { kSaved, kNotSaved, kNoLinkObject };

// Makes the link object, sets its fields and saves it to `file`, replacing
// an existing file.
LinkResult SaveLink(LPCWSTR file, const LinkFields& fields) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))) ||
      !link)
    return LinkResult::kNoLinkObject;
  IPersistFile* persist = nullptr;
  // Link and persistence are two interfaces of one object, each with its own reference. Here only
  // the first is held and released; after success both are.
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) || !persist) {
    link->Release();
    return LinkResult::kNoLinkObject;
  }
  link->SetPath(fields.target);
  if (fields.arguments) link->SetArguments(fields.arguments);
  if (fields.description) link->SetDescription(fields.description);
  if (fields.workingFolder) link->SetWorkingDirectory(fields.workingFolder);
  if (fields.showCommand >= 0) link->SetShowCmd(fields.showCommand);
  // Only this result decides between kSaved and kNotSaved; a field the link object refused does
  // not show in the return value.
  HRESULT saved = persist->Save(file, TRUE);
  persist->Release();
  link->Release();
  return SUCCEEDED(saved) ? LinkResult::kSaved : LinkResult::kNotSaved;
}

void CreateFolderIfMissing(LPCWSTR folder) {
  if (PathFileExistsW(folder)) return;
  // CreateDirectoryW makes just the last level of a path, so callers have to go from the top
  // folder down.
  if (CreateDirectoryW(folder, nullptr)) SetFileAttributesW(folder, FILE_ATTRIBUTE_NORMAL);
}


// Every level of the separated install folder, created when missing.
void CreateInstallFolderLevels(LPCWSTR programFiles) {
  ConfigList dirs;
  ReadConfigList("/SERTUP_INFO/CreateFolder/Folder/Dir", "", dirs);
  std::u16string folder = programFiles;
  for (const ConfigListEntry& dir : dirs) {
    folder += u"\\";
    folder += dir.text;
    // At 1024 characters there is no room for the terminating zero in the path buffers used
    // elsewhere. Deeper levels would only be longer, so the loop ends and the levels already made
    // stay.
    if (folder.size() >= kPath) return;
    CreateFolderIfMissing(folder.c_str());
  }
}

// The help file's place in the printer-driver directory; the directory alone
// when the package has no help file for the language.
void HelpTarget(LPCWSTR driverDir, LPCWSTR uiLanguage, WCHAR* out /*kPath*/) {
  WCHAR chm[kPath] = {}, source[kPath], name[MAX_PATH];
  ReadPackageKeyed("SERTUP_INFO/PRTCHMFILE/source_chm", uiLanguage, chm, kPath);
  // Follows the rule StageInstallFiles copies by: the name found on disk, below "\3\" of the
  // driver directory. A change to one needs the same change to the other, or the link misses the
  // file.
  if (chm[0] && BuildPath(source, kPath, {PackageRoot, chm}) && FoundFileName(source, name) &&
      BuildPath(out, kPath, {driverDir, u"\\3\\", name}))
    return;
  StringCchCopyW(out, kPath, driverDir);
}

bool IsNetworkToolModel(const ConfigListEntry& model, LPCWSTR modelKey) {
  // Both fields are compared as exact text, so the case of the model key counts and a type written
  // "03" does not match.
  return wcscmp(model.text, modelKey) == 0 && (wcscmp(model.value, u"3") == 0 || wcscmp(model.value, u"4") == 0);
}

}  // namespace

void ScanAppFolderName(LPCWSTR appexe, WCHAR* out, size_t width) {
  out[0] = 0;
  if (!appexe) return;
  while (*appexe == u'\\') ++appexe;
  const WCHAR* slash = wcschr(appexe, u'\\');
  if (!slash) return;
  // For "\ScanApp\bin\scan.exe" the leading backslash is already skipped and the next one stands 7
  // characters on, so the result is "ScanApp". A plain "scan.exe" has returned above with an empty
  // result.
  size_t length = static_cast<size_t>(slash - appexe);
  if (length >= width) return;  // a part that does not fit names no folder
  StringCchCopyNW(out, width, appexe, length);
}

bool SeparatedInstallFolder(LPCWSTR programFiles, WCHAR* out, size_t width) {
  ConfigList dirs;
  ReadConfigList("/SERTUP_INFO/CreateFolder/Folder/Dir", "", dirs);
  // "C:\Program Files" with the Dirs "A" and "B" gives "C:\Program Files\A\B\". Callers append
  // file names directly, relying on the closing backslash. Nothing is created on disk here.
  std::u16string folder = std::u16string(programFiles) + u"\\";
  for (const ConfigListEntry& dir : dirs) folder += std::u16string(dir.text) + u"\\";
  out[0] = 0;
  return BuildPath(out, width, {folder.c_str()});
}

bool InstalledUninstallProgram(WCHAR* out) {
  out[0] = 0;
  WCHAR folder[kPath], uisexe[kPath] = {}, source[kPath], name[MAX_PATH];
  ReadPackageText("SERTUP_INFO/CreateFolder/uisexe", uisexe, kPath);
  // Staging makes the same replacement before it copies the program, so both arrive at the same
  // file name.
  ReplaceSystembit(uisexe, kPath);
  if (!uisexe[0] || !UninstallFolder(folder, false)) return false;
  // The package has to be reachable still: the name comes from the file found there, not from the
  // installed copy, whose existence is not checked.
  if (!BuildPath(source, kPath, {PackageRoot, u"\\", uisexe}) || !FoundFileName(source, name)) return false;
  return BuildPath(out, kPath, {folder, u"\\", name});
}

void CreateShortcuts(LPCWSTR modelKey, LPCWSTR programFiles, LPCWSTR uiLanguage) {
  WCHAR firstDir[kPath] = {}, wifiexe[kPath], callInfo[kPath], pushexe[kPath], appexe[kPath];
  ReadPackageText("/SERTUP_INFO/CreateFolder/Folder/Dir", firstDir, kPath);
  ReadPackageText("SERTUP_INFO/CreateFolder/wifiexe", wifiexe, kPath);
  ReplaceSystembit(wifiexe, kPath);
  ReadPackageText("SERTUP_INFO/CALLWIFI/CallInfo", callInfo, kPath);
  ReadPackageText("SERTUP_INFO/CreateFolder/pushexe", pushexe, kPath);
  ReadPackageText("SERTUP_INFO/CreateFolder/appexe", appexe, kPath);
  ConfigList models;
  ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "type", models);
  WCHAR driverDir[MAX_PATH] = {};
  DriverDirectory(driverDir);

  // The thread keeps the COM library: the scanner steps make links on it too.
  CoInitialize(nullptr);
  WCHAR programs[kPath], group[kPath];
  if (!CommonProgramsFolderPath(programs)) return;
  // The group is made in two steps, first the folder all models share, then the model's own below
  // it, as CreateFolderIfMissing makes one level at a time.
  if (!BuildPath(group, kPath, {programs, u"\\", firstDir})) return;
  CreateFolderIfMissing(group);
  if (!BuildPath(group, kPath, {programs, u"\\", firstDir, u"\\", modelKey})) return;
  CreateFolderIfMissing(group);

  WCHAR name[kUiTextWidth], text[kUiTextWidth], file[kPath], target[kPath];
  // Link names 209, 211, 173 and 240 carry their backslash and extension.
  auto make = [&](UINT nameId, bool bare, const LinkFields& fields) {
    // `name` is shared by all links of this call. Emptied first, it cannot carry the previous
    // link's name into this one and replace that file.
    name[0] = 0;
    LoadUiText(nameId, name);
    // Text 243 is the bare one, because CreateScanDesktopShortcuts also uses it as the title in
    // front of a model key. A name that does not fit counts as not saved, so the later links are
    // still tried.
    if (!BuildPath(file, kPath, {group, bare ? u"\\" : u"", name, bare ? u".lnk" : u""})) return LinkResult::kNotSaved;
    return SaveLink(file, fields);
  };

  // 1: the driver's help file.
  HelpTarget(driverDir, uiLanguage, target);
  text[0] = 0;
  LoadUiText(210, text);
  if (make(209, false, {target, nullptr, text, nullptr, SW_SHOW}) == LinkResult::kNoLinkObject) return;
  // 2: the uninstall program.
  WCHAR remover[kPath];
  InstalledUninstallProgram(remover);
  text[0] = 0;
  LoadUiText(212, text);
  if (make(211, false, {remover, nullptr, text, nullptr, SW_SHOW}) == LinkResult::kNoLinkObject) return;

  WCHAR installFolder[kPath];
  // The links for help and uninstall do not need the install folder, so they are already made when
  // a folder that does not fit ends the work here.
  if (!SeparatedInstallFolder(programFiles, installFolder, kPath)) return;
  // 3: the wireless tool, once for each network-capable listing of the model.
  for (const ConfigListEntry& model : models) {
    if (!IsNetworkToolModel(model, modelKey)) continue;
    CreateInstallFolderLevels(programFiles);
    WCHAR arguments[kPath];
    if (!BuildPath(target, kPath, {installFolder, wifiexe}) ||
        !BuildPath(arguments, kPath, {u" \"", callInfo, u"\" \"", uiLanguage, u"\""}))
      continue;
    // The link name does not depend on the listing, so a model listed twice saves the same file
    // again instead of making a second link.
    if (make(173, false, {target, arguments, nullptr, nullptr, SW_SHOW}) == LinkResult::kNoLinkObject) return;
  }

  // 4 and 5: the scan programs, whether or not they are installed; a
  // program the package does not name has no link, which would only open
  // the install folder.
  if (!pushexe[0] && !appexe[0]) return;
  CreateInstallFolderLevels(programFiles);
  text[0] = 0;
  LoadUiText(241, text);
  // The test for an empty name comes before the path is built, and only a missing link object
  // returns: a push-scan link that could not be saved does not cost the scan application its own.
  if (pushexe[0] && BuildPath(target, kPath, {installFolder, pushexe}) &&
      make(240, false, {target, nullptr, text, nullptr, -1}) == LinkResult::kNoLinkObject)
    return;
  WCHAR arguments[kPath];
  text[0] = 0;
  LoadUiText(242, text);
  // The model key is quoted so that one with a space, such as "X 100", reaches the program as a
  // single argument.
  if (appexe[0] && BuildPath(target, kPath, {installFolder, appexe}) &&
      BuildPath(arguments, kPath, {u"\"", modelKey, u"\""}))
    make(243, true, {target, arguments, text, nullptr, -1});
}

bool CreateDesktopShotCut(LPCWSTR name, LPCWSTR folder, LPCWSTR modelKey) {
  // A thread that has COM already gets S_FALSE, which is no failure but still counts, so
  // CoUninitialize below has to balance it. After a real failure nothing is owed, hence the early
  // return.
  if (FAILED(CoInitialize(nullptr))) return false;
  bool saved = false;
  WCHAR desktop[MAX_PATH] = {}, appexe[kPath] = {}, file[kPath], target[kPath], arguments[kPath];
  ReadPackageText("SERTUP_INFO/CreateFolder/appexe", appexe, kPath);
  // This is the current user's own desktop, while the program group goes to all users. The
  // conditions run in order and the first that fails leaves `saved` false, still passing through
  // CoUninitialize.
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop)) &&
      BuildPath(file, kPath, {desktop, u"\\", name, u" ", modelKey, u".lnk"}) &&
      BuildPath(target, kPath, {folder, LastPathComponent(appexe)}) &&
      BuildPath(arguments, kPath, {u"\"", modelKey, u"\""}))
    saved = SaveLink(file, {target, arguments, nullptr, folder, -1}) == LinkResult::kSaved;
  CoUninitialize();
  return saved;
}

std::vector<const WCHAR*> InstallModelKeys(const CDlg_MainManage& frame, ModelKeySource* source) {
  // The pointers are borrowed, not copies of the text, so `frame` and its target lists must stay
  // unchanged while the result is in use. Repeated keys are kept; callers skip them. Any other
  // connection kind gives an empty list and kNone.
  std::vector<const WCHAR*> keys;
  *source = ModelKeySource::kNone;
  if (frame.ConnectionKind == kConnectionNetwork) {
    if (!frame.m_NetInstallTargets.empty()) {
      *source = ModelKeySource::kNetTargets;
      for (const NetInstallTarget& t : frame.m_NetInstallTargets) keys.push_back(t.modelKey);
    } else {
      *source = ModelKeySource::kWifiConfigured;
      for (const PrinterRecord& r : frame.m_WifiTargets) keys.push_back(r.modelKey);
    }
  } else if (frame.ConnectionKind == kConnectionUsb) {
    if (!frame.m_UsbInstallTargets.empty()) {
      *source = ModelKeySource::kUsbTargets;
      for (const PrinterRecord& r : frame.m_UsbInstallTargets) keys.push_back(r.modelKey);
    } else {
      *source = ModelKeySource::kSelectedModel;
      keys.push_back(frame.m_ModelKey);
    }
  }
  return keys;
}

void CreateScanDesktopShortcuts(const CDlg_MainManage& frame, LPCWSTR installFolder) {
  WCHAR appexe[MAX_PATH] = {}, part[MAX_PATH], folder[kPath], title[kUiTextWidth] = {};
  ReadPackageText("/SERTUP_INFO/CreateFolder/appexe", appexe, MAX_PATH);
  ScanAppFolderName(appexe, part, MAX_PATH);
  if (!BuildPath(folder, kPath, {installFolder, u"\\", part, u"\\"})) return;
  LoadUiText(243, title);
  ModelKeySource source;
  std::vector<const WCHAR*> keys = InstallModelKeys(frame, &source);
  if (source == ModelKeySource::kSelectedModel) {
    // kSelectedModel is set only together with exactly one key, so front() has an element to
    // return.
    CreateDesktopShotCut(title, folder, keys.front());
    return;
  }
  WCHAR last[kModelKeyCompare] = {};
  for (const WCHAR* key : keys) {
    // `last` starts empty, so an empty key at the head of the list gets no shortcut. It holds at
    // most 129 characters and a zero, which is why the comparison stops at 130. Only neighbours
    // are compared, as in RegisterUninstallAndShortcuts.
    if (wcsncmp(key, last, kModelKeyCompare) == 0) continue;
    StringCchCopyW(last, kModelKeyCompare, key);
    if (source == ModelKeySource::kUsbTargets) TraceText(u"CreateDesktopShotCut", key);
    CreateDesktopShotCut(title, folder, key);
  }
}

