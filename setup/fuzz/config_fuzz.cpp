// Fuzz target of the package configuration readers: any bytes as
// "SetupCFG.xml", then every reader, the derived values and the folder
// formulas over what loaded. Built for libFuzzer with clang
// (-DVX_SETUP_FUZZ=ON); otherwise a replay program that runs the files named
// on its command line (a corpus folder's files included) once each.
#include <plat/machine.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config.h"
#include "main_manage.h"
#include "staging.h"

namespace {

void UseMachineRoot() {
  static bool done = false;
  if (done) return;
  done = true;
  // Without a machine named for it the run keeps its machine beside itself.
  if (!getenv(plat::kMachineRootVariable))
    plat::SetMachineRoot((std::filesystem::current_path() / "fuzz-machine").string());
  std::filesystem::create_directories(std::filesystem::path(plat::MachineRoot()) / "c" / "fuzz");
}

void ReadEverything() {
  LoadHeadline();
  LoadMultiFuncType();
  WCHAR text[1024], small[4];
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
  CDlg_MainManage frame;
  wcscpy_s(frame.m_ProgramFilesFolder, 260, u"C:\\Program Files");
  WCHAR folder[1024];
  InstallFolder(frame, folder);
  UninstallFolder(folder, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UseMachineRoot();
  std::filesystem::path file = std::filesystem::path(plat::MachineRoot()) / "c" / "fuzz" / "SetupCFG.xml";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  wcscpy_s(PackageRoot, 260, u"C:\\fuzz\\");
  if (LoadConfigFile(u"C:\\fuzz\\SetupCFG.xml")) ReadEverything();
  // The readers over an empty document answer without reading.
  LoadConfigFile(u"C:\\fuzz\\missing.xml");
  ReadEverything();
  return 0;
}

#ifndef VX_LIBFUZZER
int main(int argc, char** argv) {
  int runs = 0;
  auto run = [&](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++runs;
  };
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p = argv[i];
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) run(e.path());
    } else {
      run(p);
    }
  }
  printf("%d inputs run\n", runs);
  return runs > 0 ? 0 : 1;
}
#endif
