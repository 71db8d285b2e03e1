// Fuzz target of the package configuration readers: any bytes as
// "SetupCFG.xml", then every reader, the derived values and the folder
// formulas over what loaded, and the removal's path builders over the
// folder texts: whatever they build lies strictly below its base.
#include <windows.h>

#include <cstdint>
#include <string>

#include "config.h"
#include "fuzz_support.h"
#include "flash_check.h"
#include "main_manage.h"
#include "package_check.h"
#include "paths.h"
#include "quikinst_app.h"
#include "shortcuts.h"
#include "staging.h"
#include "uninst_paths.h"

namespace {

void ReadEverything() {
  LoadHeadline();
  LoadMultiFuncType();
  WCHAR text[1024] = {}, small[4] = {};
  ReadConfigText("/SERTUP_INFO/Headingline/Content", text, std::size(text));
  ReadConfigText("SERTUP_INFO/CreateFolder/uisexe", small, std::size(small));
  ReplaceSystembit(small, std::size(small));
  ConfigList models, list;
  ReadConfigList("/SERTUP_INFO/MODEL/Model_Info", "type", models);
  ReadConfigList("/SERTUP_INFO/CreateFolder/Folder/Dir", "", list);
  ReadConfigChildList("SERTUP_INFO/COPYFILES/W7STYLE/Common", "ID", list);
  ReadConfigChildList("SERTUP_INFO/COPYFILES/W7STYLE/Common/@ID", "ID", list);
  // Keys come from the configuration itself as they do in the installer.
  for (const ConfigListEntry& model : models) {
    for (ConfigPath keyed : {ConfigPath("/SERTUP_INFO/PriName/PriModel"), ConfigPath("/SERTUP_INFO/DEVICEFLAG/Flag"),
                             ConfigPath("SERTUP_INFO/SCINF/InfPath")}) {
      text[0] = 0;
      ReadConfigAttr(keyed, model.text, text, std::size(text));
      ReplaceSystembit(text, std::size(text));
      ReadConfigAttrList(keyed, model.text, list);
    }
    CheckScannerInf(model.text);
  }
  CheckPrinterInf();
  // The scan application's folder part and a version text, both taken from
  // configuration texts here.
  WCHAR appexe[260] = {}, part[260];
  ReadConfigText("/SERTUP_INFO/CreateFolder/appexe", appexe, std::size(appexe));
  ScanAppFolderName(appexe, part, std::size(part));
  ScanAppFolderName(appexe, small, std::size(small));
  text[0] = 0;
  ReadConfigText("/SERTUP_INFO/DrvPackageVer", text, std::size(text));
  FlashMajorVersion(text);
  CDlg_MainManage frame;
  wcscpy_s(frame.m_ProgramFilesPath, 260, u"C:\\Program Files");
  WCHAR folder[1024];
  InstallFolder(frame, folder);
  UninstallFolder(folder, false);
  SeparatedInstallFolder(frame.m_ProgramFilesPath, folder, 130);
  InstalledUninstallProgram(folder);
  // A package the install accepts puts its uninstaller where the uninstall
  // build's start-up accepts it.
  if (PackageValuesHold(frame)) {
    WCHAR uisexe[1024] = {};
    ReadConfigText("SERTUP_INFO/CreateFolder/uisexe", uisexe, std::size(uisexe));
    ReplaceSystembit(uisexe, std::size(uisexe));
    vxfuzz::Check(UninstallFolder(folder, false), "accepted package without an uninstall folder");
    const std::u16string program = std::u16string(folder) + u"\\" + LastPathComponent(uisexe);
    vxfuzz::Check(IsInstalledUninstallCopy(program.c_str()), "accepted package's uninstaller refused at start-up");
  }

  // The removal's folders below each of its bases, and its key names.
  std::u16string relative, built, name;
  if (InstallFolderRelative(&relative)) {
    vxfuzz::Check(relative[0] == u'\\' && relative.find(u"\\\\") == std::u16string::npos, "relative folder form");
    for (LPCWSTR base : {u"C:\\Program Files", u"C:\\Users\\bob\\AppData\\Roaming\\", u"C:"})
      if (FolderBelow(base, relative, &built))
        vxfuzz::Check(IsStrictlyBelow(built, base) && built.size() <= kRemovalPathChars, "folder outside its base");
  }
  if (FirstInstallFolderName(&name))
    vxfuzz::Check(!name.empty() && name.find(u'\\') == std::u16string::npos && name != u"..", "key name form");
  for (const ConfigListEntry& dir : list) {
    std::u16string normal;
    if (NormaliseRemovalPath(dir.text, &normal))
      vxfuzz::Check(normal.find(u"\\\\") == std::u16string::npos && normal.back() != u'\\', "normal form");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::WriteMachineFile(u"C:\\fuzz\\SetupCFG.xml", data, size);
  wcscpy_s(PackageRoot, 260, u"C:\\fuzz\\");
  if (LoadConfigFile(u"C:\\fuzz\\SetupCFG.xml")) ReadEverything();
  // The readers over an empty document answer without reading.
  LoadConfigFile(u"C:\\fuzz\\missing.xml");
  ReadEverything();
  return 0;
}
