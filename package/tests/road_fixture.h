// A machine made from the installation disc alone: the laid-out package
// copied onto drive D: as the disc, a 64-bit Windows 10 and nothing of the
// driver on it. The helpers play the user at the disc's programs: the real
// splash and installer as programs of the machine, and the installer, the
// uninstall build and the prompt in this process where a test drives their
// windows, each with the image path and command line it was started with.
#pragma once

#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/spooler.h>
#include <plat/uitest.h>
#include <snapshot.h>
#include <windows.h>
#include <winspool.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "main_manage.h"
#include "quikinst_app.h"

namespace road {

namespace fs = std::filesystem;

inline fs::path OnDrive(char drive, const std::string& relative) {
  return fs::path(plat::MachineRoot()) / std::string(1, drive) / relative;
}

inline std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The Linux path of a Windows path of the machine ("C:\x" -> <root>/c/x);
// letters as the machine keeps them, which the tests' paths use.
inline fs::path LinuxOf(const std::u16string& windows) {
  std::string path = plat::Utf8(windows);
  std::string out = plat::MachineRoot() + "/" + std::string(1, static_cast<char>(tolower(path[0])));
  for (size_t i = 2; i < path.size(); ++i) out += path[i] == '\\' ? '/' : path[i];
  return out;
}

// The journal lines of `kind` that contain `part`.
inline std::vector<std::string> JournalWith(const std::string& kind, const std::string& part) {
  std::vector<std::string> out;
  for (const plat::JournalEntry& e : plat::JournalEntries(kind))
    if (e.text.find(part) != std::string::npos) out.push_back(e.text);
  return out;
}

// The printer "VX ZX5531B7 Series" plugged on USB001: the USB device that
// the installer's search finds by the package's vendor and product, and the
// printing node below it that the driver is installed on; `script` answers
// the device command channel.
inline std::vector<plat::DeviceNodeSpec> PrinterOnUsb001(const std::u16string& script) {
  plat::DeviceNodeSpec usb;
  usb.instanceId = u"USB\\VID_2F41&PID_016D\\SN01";
  usb.hardwareIds = {u"USB\\VID_2F41&PID_016D"};
  usb.interfaces.push_back(plat::DeviceInterfaceSpec{plat::kUsbPrintInterface, {}, 1, {2}});
  usb.printer = script;
  plat::DeviceNodeSpec queue;
  queue.instanceId = u"USBPRINT\\VXZX5531B7-series016D\\7&1&0&USB001";
  queue.hardwareIds = {u"USBPRINT\\VXZX5531B7-series016D"};
  queue.setupClass = plat::kPrinterSetupClass;
  queue.parent = usb.instanceId;
  queue.interfaces.push_back(plat::DeviceInterfaceSpec{plat::kUsbPrintInterface, {}, 1, {2}});
  queue.printer = script;
  return {usb, queue};
}

class RoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver's INF brings its language and bitmap DLLs: a disc laid out
    // without them installs no driver, and the roads say so instead of running.
    if (!fs::exists(fs::path(VX_PACKAGE_DIR) / "Driver/x64/ZX5531B7ResBmp.dll"))
      GTEST_SKIP() << "the disc was laid out without the driver's language and bitmap DLLs (target driver_resources)";
    WCHAR image[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, image, MAX_PATH);
    image_ = image;
    commandLine_ = GetCommandLineW();
    std::error_code ec;
    fs::remove(plat::MachineRoot() + "/devices/state", ec);
    plat::SetMachineSetting("OsVersion", "10.0.19045");
    plat::SetMachineSetting("ProductType", "1");
    plat::SetMachineSetting("NativeArchitecture", "x64");
    // The disc.
    fs::copy(VX_PACKAGE_DIR, OnDrive('d', ""), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    plat::uitest::PumpUntilIdle();
    plat::SetExitProcessHook(nullptr);
    AfxSetResourceHandle(nullptr);
    ReleaseSingleInstance();
    g_bAlreadyRunning = 0;
    g_bUninstallBuild = 0;
    plat::SetProgramImagePath(image_);
    plat::SetProgramCommandLine(commandLine_);
    plat::SetVirtualClock(false);
  }

  // Starts the machine's program `commandLine` and pumps this thread's
  // messages until it has ended; its exit code.
  static DWORD RunMachineProgram(std::u16string commandLine) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      ADD_FAILURE() << "cannot start " << plat::Utf8(commandLine);
      return 0xFFFFFFFF;
    }
    CloseHandle(pi.hThread);
    EXPECT_TRUE(plat::uitest::PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 600000));
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return code;
  }

  // Plays in this process the program the machine started as `image` with
  // `commandLine`: the installer's start-up with `atIdle` run once its frame
  // is idle. The exit code.
  static int RunInstaller(const std::u16string& image, const std::u16string& commandLine,
                          std::function<void(HWND)> atIdle) {
    plat::SetProgramImagePath(image);
    plat::SetProgramCommandLine(commandLine);
    // A script that stops on a fatal failure leaves the frame open; it is
    // closed then, so that the failure shows instead of a frame that waits.
    plat::uitest::OnModalIdle([atIdle = std::move(atIdle)](HWND dialog) {
      atIdle(dialog);
      if (::testing::Test::HasFatalFailure() && IsWindow(dialog)) {
        if (auto* frame = dynamic_cast<CDlg_MainManage*>(CWnd::FromHandlePermanent(dialog)))
          frame->WizardState = kStateFinished;
        SendMessageW(dialog, WM_CLOSE, 0, 0);
      }
    });
    g_pfnMakeInstallFrame = &MakeInstallFrame;
    g_bUninstallBuild = 0;
    g_bAlreadyRunning = 0;
    CQuikinstApp app;
    return AfxWinMain();
  }

  std::u16string image_, commandLine_;
};

}  // namespace road
