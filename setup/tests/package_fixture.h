// Test packages: the text fixtures under tests/fixtures copied onto the
// machine's C: drive, small XML configurations written for one test, and the
// device state an install leaves.
#pragma once

#include <plat/machine.h>
#include <plat/spooler.h>
#include <setupapi.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "config.h"
#include "install_page.h"
#include "printer_names.h"
#include "word_size.h"

namespace setup_test {

// The Linux path of a file on drive C: of the test machine.
inline std::filesystem::path OnDriveC(const std::string& relative) {
  return std::filesystem::path(plat::MachineRoot()) / "c" / relative;
}

// The printer drivers' files and the monitor DLLs where the spooler looks
// for them, each holding its own name, and the print processor folder.
inline void PlaceDriverFiles() {
  auto touch = [](const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << p.filename().string();
  };
  std::filesystem::path driverDir = std::filesystem::path(plat::PrinterDriverVersionFolder()).parent_path();
  for (const char* f : {"ZX5531B7dr.dll", "ZX5531B7.gpd", "ZX5531C.gpd", "prnui.dll", "ZX5531B7lm.dll", "ZX5531Clm.dll",
                        "ZX5531B7pp.dll", "ZX5531Cpp.dll", "jobcmd_c.dll", "jobcmd_m.dll", "ZX5531Cfaxdr.dll",
                        "ZX5531Cfaxui.dll"})
    touch(driverDir / f);
  // The system folder that holds "spool\drivers\x64", on whichever drive Windows is.
  const std::filesystem::path system = driverDir.parent_path().parent_path().parent_path();
  for (const char* f : {"ZX5531B7lm.dll", "ZX5531Clm.dll", "ZX5531B7tcp.dll", "ZX5531Ctcp.dll"}) touch(system / f);
  std::filesystem::create_directories(system / "spool/prtprocs" / kSpoolArch);
}

// Copies fixture package `name` ("printer" or "mfp") to C:\Package\<name>,
// loads its configuration and sets the package root as the installer does
// when it runs from the package's Setup folder. Returns the Windows path of
// the package root.
inline std::u16string InstallFixturePackage(const std::string& name) {
  std::filesystem::path target = OnDriveC("Package/" + name);
  std::filesystem::remove_all(target);
  std::filesystem::create_directories(target);
  std::filesystem::copy(std::filesystem::path(VX_SETUP_FIXTURES) / name, target,
                        std::filesystem::copy_options::recursive);
  std::u16string root = u"C:\\Package\\" + plat::Utf16(name) + u"\\";
  std::u16string exe = root + u"Setup\\setup.exe";
  PackageRootOfModule(exe.c_str(), PackageRoot, std::size(PackageRoot));
  std::u16string cfg = root + u"Setup\\SetupCFG.xml";
  if (!LoadConfigFile(cfg.c_str())) return {};
  LoadHeadline();
  LoadMultiFuncType();
  return root;
}

// Replaces the first `from` in the configuration of installed fixture
// package `name` with `to` and loads it again. False when `from` is not there
// or the result does not load.
inline bool RewriteConfig(const std::string& name, const std::string& from, const std::string& to) {
  std::filesystem::path cfg = OnDriveC("Package/" + name + "/Setup/SetupCFG.xml");
  std::ifstream in(cfg, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  in.close();
  size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  std::ofstream(cfg, std::ios::binary | std::ios::trunc) << text;
  std::u16string path = u"C:\\Package\\" + plat::Utf16(name) + u"\\Setup\\SetupCFG.xml";
  return LoadConfigFile(path.c_str());
}

// Writes `xml` as C:\cfg\<file> and loads it. False when it does not load.
inline bool LoadConfigText(const std::string& xml, const std::string& file = "SetupCFG.xml") {
  std::filesystem::path p = OnDriveC("cfg/" + file);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << xml;
  std::u16string path = u"C:\\cfg\\" + plat::Utf16(file);
  return LoadConfigFile(path.c_str());
}

// A package of one network model whose search kind is `netType` ("0" SLP,
// "1" SNMP), for the network search tests.
inline std::string NetSearchPackage(const char* netType) {
  return std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<SERTUP_INFO>
  <PriName><PriModel ID="VX ZX5531B7 Series">VX ZX5531B7 Series</PriModel></PriName>
  <NETPLATFORM><Nettype>)") +
         netType + "</Nettype></NETPLATFORM>\n</SERTUP_INFO>\n";
}

// An install page without a window: records what it is posted, in the
// journal too (kind "page", "<wParam> <lParam>"), so that the posts and the
// steps' traces read in one order.
class RecordingPage : public CDlg_Install {
 public:
  using CDlg_Install::CDlg_Install;
  void PostInstallMessage(WPARAM w, LPARAM l) override {
    posted.push_back({w, l});
    plat::JournalAdd("page", std::to_string(w) + " " + std::to_string(l));
  }
  std::vector<std::pair<WPARAM, LPARAM>> posted;
};

inline std::string ReadFileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The configuration flags of device `instance`; all bits set when the
// device or its flags cannot be read.
inline DWORD DeviceConfigFlags(const std::u16string& instance) {
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, instance.c_str(), nullptr, DIGCF_ALLCLASSES);
  SP_DEVINFO_DATA d{};
  d.cbSize = sizeof d;
  DWORD flags = 0xFFFFFFFF;
  if (set != INVALID_HANDLE_VALUE && SetupDiEnumDeviceInfo(set, 0, &d))
    SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_CONFIGFLAGS, nullptr, reinterpret_cast<BYTE*>(&flags),
                                      sizeof flags, nullptr);
  SetupDiDestroyDeviceInfoList(set);
  return flags;
}

// Adds a network target as the wizard does: the printer name numbered past
// the local printers (and the targets before it), a new "VNET" port name.
// False when no port name could be made.
inline bool AddNetTarget(CDlg_MainManage& frame, const char16_t* model, const char16_t* address) {
  NetInstallTarget& t = frame.m_NetInstallTargets.emplace_back();
  wcscpy_s(t.printerName, 256, NextPrinterName(model, static_cast<int>(frame.m_NetInstallTargets.size()) - 1).c_str());
  wcscpy_s(t.address, 256, address);
  wcscpy_s(t.modelKey, 256, model);
  return FindTcpPort(t.portName, 256, u"VNET");
}

}  // namespace setup_test
