// The device tree as programs see it: paths and ports of plugged printers,
// phantoms after an unplug, removal and re-enumeration, Plug and Play driver
// installs with their queues, the driver-package library, and the switch
// that hides system modules.
#include <cfgmgr32.h>
#include <difxapi.h>
#include <newdev.h>
#include <plat/failcall.h>
#include <plat/uitest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <usbprint.h>

#include <filesystem>

#include "devices_fixture.h"
#include "files_internal.h"

// Plugs described printers into a device tree and checks what a Windows program then sees through
// SetupAPI, Configuration Manager, registry, file and driver-install calls. Nodes go in through
// PlugAll or plat::PlugDevice, and the results are read back as interface paths, port numbers,
// driver keys and print queues. Expected values such as port 1, driver key 0000 and oem0.inf are
// absolute, so they hold only when a test starts without devices, queues or stored packages. Steps
// within a test build on each other: a removal, for instance, needs the install before it.
extern char** environ;

using namespace devtest;

namespace {

// Instance ID of the print node that comes with PlainPrinter(u"SN01", u"P1"). The serial is part
// of it, so a test that plugs another serial cannot compare against it.
const std::u16string kPrintId = u"USBPRINT\\VXZX5531B7\\7&SN01&0&USB001";

LRESULT g_changes = 0;
// Counts just the tree-wide notice, which carries no data in lParam. Device-change messages with
// another event code or a payload go to DefWindowProcW uncounted, so the count can be compared
// with the number of nodes plugged.
LRESULT CALLBACK CountProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DEVICECHANGE && wParam == DBT_DEVNODES_CHANGED && lParam == 0) ++g_changes;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// DIGCF_ALLCLASSES makes SetupAPI ignore the class GUID, so the USBPRINT enumerator does the
// filtering. With flags 0 the list includes phantoms; with DIGCF_PRESENT it holds plugged devices
// alone. A failed query also gives an empty list.
std::vector<std::u16string> PrinterClassIds(DWORD flags) {
  HDEVINFO set = SetupDiGetClassDevsW(&plat::kPrinterSetupClass, u"USBPRINT", nullptr, DIGCF_ALLCLASSES | flags);
  if (set == INVALID_HANDLE_VALUE) return {};
  auto ids = SetIds(set);
  SetupDiDestroyDeviceInfoList(set);
  return ids;
}

// Takes the class-relative key that plat::DeviceDriverKey returns, such as "{...}\0000". A missing
// key gives "<no key>", while a missing value gives an empty string because the buffer starts
// zeroed, so tests can tell a removed driver from an incomplete one.
std::u16string DriverValue(const std::u16string& driverKey, const char16_t* name) {
  HKEY h;
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Class\\" + driverKey;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return u"<no key>";
  WCHAR text[260] = {};
  DWORD size = sizeof text;
  RegQueryValueExW(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(h);
  return text;
}

}  // namespace

using DeviceTree = DeviceTest;

TEST_F(DeviceTree, CompositeAndPlainPrintersGetPathsPortsAndNotices) {
  std::string helper = std::string(VX_TEST_HELPER_DIR) + "/devices_child";
  char mode[] = "watch";
  char* argv[] = {helper.data(), mode, nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ), 0);
  HWND other = nullptr;
  // The watcher's window must exist before anything is plugged, or the other process would miss
  // notices and its count could not reach 3.
  ASSERT_TRUE(plat::uitest::PumpUntil([&] { return (other = FindWindowW(u"VxDevWatch", nullptr)) != nullptr; }, 20000));
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountProc;
  wc.lpszClassName = u"VxDevCount";
  RegisterClassW(&wc);
  // An ordinary top-level window, not a message-only one, because broadcast messages do not reach
  // message-only windows. It is never shown.
  HWND mine = CreateWindowExW(0, u"VxDevCount", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(mine);
  g_changes = 0;

  PlugAll(CompositePrinter(u"SN02", u"P2"));
  // Takes the print node without its USB parent. Clearing the parent lets it stand alone, so it
  // adds a single notice to the two of the composite printer.
  plat::DeviceNodeSpec plain = PlainPrinter(u"SN03", u"P3")[1];
  plain.parent.clear();
  ASSERT_TRUE(plat::PlugDevice(plain));

  // The path is the instance ID in lower case with each backslash turned into "#", put between
  // "\\?\" and the interface GUID: USB\VID_2B5D&PID_0110&MI_00\SN02 becomes
  // usb#vid_2b5d&pid_0110&mi_00#sn02.
  std::u16string mi00 = plat::DeviceInterfacePath(u"USB\\VID_2B5D&PID_0110&MI_00\\SN02", plat::kIppUsbInterface);
  std::u16string mi01 = plat::DeviceInterfacePath(u"USB\\VID_2B5D&PID_0110&MI_01\\SN02", plat::kIppUsbInterface);
  EXPECT_EQ(mi00, u"\\\\?\\usb#vid_2b5d&pid_0110&mi_00#sn02#{f2f40381-f46d-4e51-bce7-62de6cf2d098}");
  EXPECT_EQ(mi01, u"\\\\?\\usb#vid_2b5d&pid_0110&mi_01#sn02#{f2f40381-f46d-4e51-bce7-62de6cf2d098}");
  std::u16string usbprint = plat::DeviceInterfacePath(plain.instanceId, plat::kUsbPrintInterface);
  // One numbering serves both interface classes, in order of arrival: the two IPP interfaces take
  // 1 and 2, and the USB print interface plugged after them takes 3.
  EXPECT_EQ(PortNumber(plat::kIppUsbInterface, mi00), 1u);
  EXPECT_EQ(PortNumber(plat::kIppUsbInterface, mi01), 2u);
  EXPECT_EQ(PortNumber(plat::kUsbPrintInterface, usbprint), 3u);
  EXPECT_EQ(plat::UsbMonitorPorts(), (std::vector<std::u16string>{u"USB001", u"USB002", u"USB003"}));

  // One notice per node, in this process and in the other one.
  EXPECT_TRUE(plat::uitest::PumpUntil([&] { return g_changes == 3; }, 20000));
  // The watcher answers this message with its own count, so the notice is shown to cross the
  // process boundary.
  EXPECT_TRUE(plat::uitest::PumpUntil([&] { return SendMessageW(other, WM_APP + 1, 0, 0) == 3; }, 20000));
  // The close must go out before waitpid, which blocks until the child has exited.
  PostMessageW(other, WM_CLOSE, 0, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  DestroyWindow(mine);
}

TEST_F(DeviceTree, UnplugLeavesPhantomsThatComeBackOnTheirPorts) {
  auto nodes = PlainPrinter(u"SN01", u"P1");
  PlugAll(nodes);
  std::u16string path = plat::DeviceInterfacePath(kPrintId, plat::kUsbPrintInterface);
  // Opened while the device is present and kept across the unplug and the next plug, to show that
  // a handle belongs to one arrival.
  HANDLE h = OpenPath(path);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  ASSERT_TRUE(plat::UnplugDevice(nodes[0].instanceId));  // the child goes with its parent
  EXPECT_TRUE(PrinterClassIds(DIGCF_PRESENT).empty());
  // Without DIGCF_PRESENT the unplugged node is still listed, and it keeps its port number, so the
  // printer finds its old port on return.
  EXPECT_EQ(PrinterClassIds(0), std::vector<std::u16string>{kPrintId});
  EXPECT_EQ(PortNumber(plat::kUsbPrintInterface, path), 1u);
  char byte;
  DWORD n;
  // The old handle and a new open fail differently: I/O on the handle gives ERROR_ACCESS_DENIED,
  // while opening the path gives ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(ReadFile(h, &byte, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(OpenPath(path), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Plugging the parent alone is enough: the print child comes back with it.
  ASSERT_TRUE(plat::PlugDevice(nodes[0]));
  EXPECT_EQ(PrinterClassIds(DIGCF_PRESENT), std::vector<std::u16string>{kPrintId});
  EXPECT_EQ(PortNumber(plat::kUsbPrintInterface, path), 1u);
  // A handle of the earlier arrival stays dead; a new one works (any letter case).
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
  std::u16string upper = path;
  CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  HANDLE again = OpenPath(upper);
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

TEST_F(DeviceTree, PlugAndPlayUpdateInstallsDriverAndOneQueue) {
  std::u16string inf = u"C:\\vxprint.inf";
  WritePrinterInf(inf);
  // Starts as TRUE so that the later EXPECT_FALSE shows the successful call wrote to it.
  BOOL reboot = TRUE;
  // The INF exists but no device matches yet. The next call turns this round, with a device
  // present and no INF, so each error has one cause.
  EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"USBPRINT\\VXZX5531B7", inf.c_str(), INSTALLFLAG_FORCE, &reboot));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
  PlugAll(PlainPrinter(u"SN01", u"P1"));
  EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"USBPRINT\\VXZX5531B7", u"C:\\missing.inf", 1, &reboot));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(Queues().empty());

  // The hardware ID is matched without regard to letter case.
  ASSERT_TRUE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"usbprint\\vxzx5531b7", inf.c_str(), 1, &reboot));
  EXPECT_FALSE(reboot);
  std::u16string key = plat::DeviceDriverKey(kPrintId);
  EXPECT_EQ(key, u"{4D36E979-E325-11CE-BFC1-08002BE10318}\\0000");
  EXPECT_EQ(DriverValue(key, u"DriverDesc"), u"VX ZX5531B7 Series");
  // The driver key records the published name of the INF, not the path given to the call.
  EXPECT_EQ(DriverValue(key, u"InfPath"), u"oem0.inf");
  EXPECT_EQ(DriverValue(key, u"MatchingDeviceId"), u"usbprint\\vxzx5531b7");
  auto queue = std::vector<std::vector<std::u16string>>{{u"VX ZX5531B7 Series", u"VX ZX5531B7 Series", u"USB001"}};
  EXPECT_EQ(Queues(), queue);
  // A second update of the same device makes no second queue.
  ASSERT_TRUE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"VX_VXZX5531B7", inf.c_str(), 1, &reboot));
  // The repeated update named the device by another of its IDs, and the queue list must still
  // equal the earlier one.
  EXPECT_EQ(Queues(), queue);
}

TEST_F(DeviceTree, RemovedPlugAndPlayDeviceComesBackReinstalled) {
  std::u16string inf = u"C:\\vxprint.inf";
  WritePrinterInf(inf);
  // Stored before the printer is plugged, so that arrival alone installs the driver, with no
  // update call.
  ASSERT_EQ(plat::DriverPackagePreinstall(inf.c_str(), DRIVER_PACKAGE_FORCE), 0u);
  PlugAll(PlainPrinter(u"SN01", u"P1"));
  std::u16string key = plat::DeviceDriverKey(kPrintId);
  ASSERT_FALSE(key.empty());  // installed from the store on arrival
  // Read before the removal, because the port is looked up by this path after the device is gone.
  std::u16string path = plat::DeviceInterfacePath(kPrintId, plat::kUsbPrintInterface);

  HDEVINFO set = SetupDiGetClassDevsW(&plat::kPrinterSetupClass, u"USBPRINT", nullptr, DIGCF_ALLCLASSES);
  SP_DEVINFO_DATA d{};
  d.cbSize = sizeof d;
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &d));
  // Removal goes further than an unplug: no phantom is left, the driver key disappears and the
  // path maps to port 0 instead of keeping its number.
  ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REMOVE, set, &d));
  SP_DEVINSTALL_PARAMS_W params{};
  params.cbSize = sizeof params;
  EXPECT_TRUE(SetupDiGetDeviceInstallParamsW(set, &d, &params));
  EXPECT_EQ(params.Flags & (DI_NEEDREBOOT | DI_NEEDRESTART), 0u);
  SetupDiDestroyDeviceInfoList(set);
  EXPECT_TRUE(PrinterClassIds(0).empty());
  EXPECT_EQ(DriverValue(key, u"DriverDesc"), u"<no key>");
  EXPECT_EQ(PortNumber(plat::kUsbPrintInterface, path), 0u);

  DEVINST root;
  // A null device ID locates the root of the tree, so the re-enumeration below covers everything.
  // The hardware was never unplugged, so it is found again and reinstalled from the store.
  ASSERT_EQ(CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
  ASSERT_EQ(CM_Reenumerate_DevNode(root, 0), CR_SUCCESS);
  EXPECT_EQ(PrinterClassIds(DIGCF_PRESENT), std::vector<std::u16string>{kPrintId});
  EXPECT_EQ(DriverValue(plat::DeviceDriverKey(kPrintId), u"DriverDesc"), u"VX ZX5531B7 Series");
  EXPECT_EQ(PortNumber(plat::kUsbPrintInterface, path), 1u);
  // The second installation must not add a queue beside the first one.
  EXPECT_EQ(Queues().size(), 1u);
}

TEST_F(DeviceTree, ReinstallFlagOnPhantomInstallsAtNextPlug) {
  auto nodes = PlainPrinter(u"SN01", u"P1");
  PlugAll(nodes);
  ASSERT_TRUE(plat::UnplugDevice(nodes[0].instanceId));
  // DIGCF_PRESENT is left out because the device is a phantom by now and would not be found with
  // it.
  HDEVINFO set = SetupDiGetClassDevsW(&plat::kPrinterSetupClass, u"USBPRINT\\VXZX5531B7", nullptr, DIGCF_ALLCLASSES);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA d{};
  d.cbSize = sizeof d;
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &d));
  DWORD flags = CONFIGFLAG_REINSTALL;
  ASSERT_TRUE(SetupDiSetDeviceRegistryPropertyW(set, &d, SPDRP_CONFIGFLAGS, reinterpret_cast<BYTE*>(&flags), 4));
  SetupDiDestroyDeviceInfoList(set);
  WritePrinterInf(u"C:\\vxprint.inf");
  // The package reaches the store after the first arrival, so the driver key checked below can
  // come only from the second plug.
  ASSERT_EQ(plat::DriverPackagePreinstall(u"C:\\vxprint.inf", 0), 0u);

  ASSERT_TRUE(plat::PlugDevice(nodes[0]));
  EXPECT_FALSE(plat::DeviceDriverKey(kPrintId).empty());
  set = SetupDiGetClassDevsW(&plat::kPrinterSetupClass, u"USBPRINT", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &d));
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_CONFIGFLAGS, nullptr, reinterpret_cast<BYTE*>(&flags),
                                                4, nullptr));
  // The flag is a one-time request: the install clears it.
  EXPECT_EQ(flags & CONFIGFLAG_REINSTALL, 0u);
  SetupDiDestroyDeviceInfoList(set);
}

TEST_F(DeviceTree, UninstallTakesTheDeviceAndItsChildren) {
  auto nodes = PlainPrinter(u"SN01", u"P1");
  PlugAll(nodes);
  HMODULE newdev = LoadLibraryW(u"newdev.dll");
  ASSERT_TRUE(newdev);
  // Taking the type from the header's declaration keeps the call's signature in step with it,
  // although the function is looked up at run time.
  auto uninstall = reinterpret_cast<decltype(&DiUninstallDevice)>(GetProcAddress(newdev, "DiUninstallDevice"));
  ASSERT_TRUE(uninstall);
  // Selects the USB parent, not the print node, so the empty tree afterwards shows that the child
  // went too.
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, u"USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  SP_DEVINFO_DATA d{};
  d.cbSize = sizeof d;
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &d));
  BOOL reboot = TRUE;
  ASSERT_TRUE(uninstall(nullptr, set, &d, 0, &reboot));
  SetupDiDestroyDeviceInfoList(set);
  EXPECT_TRUE(plat::DeviceNodes().empty());
  // Still plugged: the next plug finds it again.
  EXPECT_TRUE(plat::PlugDevice(nodes[0]));
  EXPECT_EQ(plat::DeviceNodes(true), (std::vector<std::u16string>{nodes[0].instanceId, kPrintId}));
}

TEST_F(DeviceTree, DriverPackageLibraryFixture) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\pkg", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  std::string dir;
  ASSERT_TRUE(plat::LinuxPathOf(u"C:\\pkg", &dir));
  // The library is a native shared object. Copying it under a DLL name into the package folder
  // lets LoadLibraryW load it by its Windows path, as a program that ships its own copy would.
  std::filesystem::copy_file(std::string(VX_TEST_HELPER_DIR) + "/difxapi.so", dir + "/DIFxAPI.dll",
                             std::filesystem::copy_options::overwrite_existing);
  HMODULE lib = LoadLibraryW(u"C:\\pkg\\DIFxAPI.dll");
  ASSERT_TRUE(lib) << GetLastError();
  auto install = reinterpret_cast<DriverPackageInstallWProc>(GetProcAddress(lib, "DriverPackageInstallW"));
  auto getPath = reinterpret_cast<DriverPackageGetPathWProc>(GetProcAddress(lib, "DriverPackageGetPathW"));
  auto uninstall = reinterpret_cast<DriverPackageUninstallWProc>(GetProcAddress(lib, "DriverPackageUninstallW"));
  ASSERT_TRUE(install && getPath && uninstall);
  std::u16string inf = u"C:\\pkg\\vxprint.inf";
  WritePrinterInf(inf);
  BOOL reboot = TRUE;
  EXPECT_EQ(install(u"C:\\pkg\\none.inf", 4, nullptr, &reboot), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // No device matches, yet the package is stored all the same: the path query below finds it.
  EXPECT_EQ(install(inf.c_str(), 4, nullptr, &reboot), ERROR_NO_SUCH_DEVINST);

  DWORD chars = 0;
  // A null buffer asks for the size, which counts the terminator. "C:\Windows\INF\oem0.inf" has 23
  // characters, so chars is 24 and the resize to chars - 1 drops the null.
  EXPECT_EQ(getPath(inf.c_str(), nullptr, &chars), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::u16string stored(chars, u'\0');
  ASSERT_EQ(getPath(inf.c_str(), stored.data(), &chars), 0u);
  stored.resize(chars - 1);
  EXPECT_EQ(stored, u"C:\\Windows\\INF\\oem0.inf");

  PlugAll(PlainPrinter(u"SN01", u"P1"));  // Plug and Play takes the stored package
  EXPECT_EQ(Queues().size(), 1u);
  EXPECT_EQ(install(inf.c_str(), 4, nullptr, &reboot), 0u);
  EXPECT_EQ(Queues().size(), 1u);

  // Arms one failure: the next install returns this code, although the same call has just
  // succeeded.
  plat::FailCallOnce("DriverPackageInstallW", 0xE0000247);
  EXPECT_EQ(install(inf.c_str(), 4, nullptr, &reboot), 0xE0000247u);

  // The package is named by its original INF path, not by oem0.inf. Uninstalling takes the driver
  // off the device as well as the package out of the store.
  EXPECT_EQ(uninstall(inf.c_str(), 0, nullptr, &reboot), 0u);
  EXPECT_TRUE(plat::DeviceDriverKey(kPrintId).empty());
  EXPECT_EQ(getPath(inf.c_str(), nullptr, &chars), ERROR_DRIVER_PACKAGE_NOT_IN_STORE);
  FreeLibrary(lib);
}

TEST_F(DeviceTree, MissingModuleSwitch) {
  plat::SetMachineSetting("MissingModules", "newdev.dll");
  EXPECT_EQ(LoadLibraryW(u"newdev.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A bare module name hides the whole module; "module!export" hides one function and leaves the
  // module loadable with its other exports. Letter case does not matter.
  plat::SetMachineSetting("MissingModules", "NEWDEV.DLL!DiUninstallDevice");
  HMODULE lib = LoadLibraryW(u"newdev.dll");
  ASSERT_TRUE(lib);
  EXPECT_EQ(GetProcAddress(lib, "DiUninstallDevice"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_NE(GetProcAddress(lib, "UpdateDriverForPlugAndPlayDevicesW"), nullptr);
  plat::SetMachineSetting("MissingModules", "");
}
