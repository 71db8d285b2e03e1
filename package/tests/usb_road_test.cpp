// The two roads of the system, whole, on the installation disc alone: the
// splash at the disc's root starts the installer, which installs the USB
// printer plugged in; the printer is used and printed on through what was
// installed; the uninstaller removes it again. What the machine holds
// afterwards is what it held before, but for the leftovers no removal step
// takes.
#include <gtest/gtest.h>
#include <winspool_setup.h>

#include <iterator>
#include <string>

#include "printer_use.h"
#include "road_fixture.h"

namespace {

using namespace road;

using UsbRoad = RoadTest;

TEST_F(UsbRoad, TheDiscInstallsTheUsbPrinterWhoseDriverPrintsAndTheUninstallerRemovesIt) {
  plat::SetVirtualClock(true);
  plat::SetExitProcessHook(plat::ThrowProcessExit);
  plat::SetPrinterScript(u"P1", {});
  for (const plat::DeviceNodeSpec& node : PackagePrinterOnUsb001(u"P1")) ASSERT_TRUE(plat::PlugDevice(node));
  const plat::testing::MachineSnapshot before = plat::testing::TakeSnapshot(skip_);
  plat::JournalClear();

  // 1. The splash at the disc's root starts the installer, played here to be
  // driven: the licence, the one-click page with the USB printer found, the
  // install, the finish.
  std::u16string image, commandLine;
  SplashStartsTheInstaller(&image, &commandLine);
  if (HasFatalFailure()) return;
  const std::string pngs = plat::MachineRoot() + "/";
  int exitCode = -1;
  try {
    exitCode = RunInstaller(image, commandLine, [&](HWND dialog) {
      auto* frame = dynamic_cast<CDlg_MainManage*>(CWnd::FromHandlePermanent(dialog));
      ASSERT_NE(frame, nullptr);
      AgreeToLicence(frame, pngs + "road_usb_licence.png");
      if (::testing::Test::HasFatalFailure()) return;
      ASSERT_TRUE(plat::uitest::PumpUntil(
          [&] { return !frame->m_UsbPrinters.empty() && !frame->m_bUsbSearchRunning; }, 600000));
      plat::uitest::PumpUntilIdle();
      EXPECT_EQ(std::u16string(frame->m_UsbPrinters[0].portName), u"USB001");
      EXPECT_TRUE(plat::gdi::SaveWindowPng(dialog, pngs + "road_usb_found.png"));
      ASSERT_TRUE(plat::uitest::Click(frame->m_pInstallOneKey->m_btnUsb.m_hWnd));
      FinishInstall(frame, pngs + "road_usb_finished.png");
    });
  } catch (const plat::ProcessExit& e) {
    FAIL() << "the installer ended with " << e.code;
  }
  EXPECT_EQ(exitCode, 0);
  if (HasFatalFailure()) return;

  ExpectInstalledPrinter(kModel, u"USB001");
  if (HasFatalFailure()) return;
  // The printer just installed is the user's default printer.
  WCHAR defaultPrinter[260] = {};
  DWORD chars = std::size(defaultPrinter);
  EXPECT_TRUE(GetDefaultPrinterW(defaultPrinter, &chars));
  EXPECT_EQ(std::u16string(defaultPrinter), kModel);

  // 2. An application opens the printer's preferences through the spooler:
  // the sheet of the installed UI DLL, every page from the installed
  // language DLLs, with the driver's language German, Arabic and English.
  std::vector<BYTE> chosen;
  ChoosePreferences(kModel,
                    {{u"German", u"de", "de", false}, {u"Arabic", u"ar", "ar", false}, {u"English", u"enus", "en", true}},
                    pngs + "road_", &chosen);
  if (HasFatalFailure()) return;
  ExpectChosenDevmode(chosen);

  // 3. The application prints three pages with it through the installed
  // graphics DLL and command module into the printer's queue.
  PrintThreePages(kModel, chosen, pngs + "road_", true);
  if (HasFatalFailure()) return;

  // 4. The uninstall build, started from where the install put it, removes
  // everything.
  RunUninstaller(pngs + "road_usb_uninstall.png");
  ExpectOnlyLeftovers(before);
}

}  // namespace
