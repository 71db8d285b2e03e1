// The Device page in the printer sheet, against the machine's scripted USB
// printer: the sleep time read from and set on the device, what the page
// keeps as printer data, the gate of local printer and administrator, busy
// queues, network ports and the installed driver version.
#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <plat/propsheet.h>
#include <plat/spooler.h>
#include <plat/uitest.h>
#include <winspool_data.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "device_page.h"
#include "devmode_std.h"
#include "devices_fixture.h"
#include "page_framework.h"
#include "propsheets.h"
#include "res_module.h"
#include "ui_entry_fixture.h"
#include "ui_test_util.h"
#include "uicontext.h"

namespace {

using plat::uitest::Click;
using plat::uitest::PumpUntilIdle;

// Builds the text of a resource module: strings, a manifest and the dialog templates of the
// sheet's pages. Template 651 is written out in full because the tests look up its controls by id,
// such as 1393 for the sleep list and 1248 for the driver's name.
std::string DeviceDll() {
  std::string text =
      "LANGUAGE 0x0409\nSTRINGTABLE {\n 106 \"Basic\"\n 216 \"Paper/Quality\"\n 126 \"Layout\"\n 224 \"Watermark\"\n"
      " 274 \"Device\"\n 202 \"Untitled\"\n 1172 \"Driver\"\n 1174 \"Version\"\n 4080 \"About\"\n 4079 \"Sleep\"\n"
      " 4081 \"1 minute\"\n 4083 \"5 minutes\"\n 4084 \"15 minutes\"\n 4085 \"30 minutes\"\n 5026 \"60 minutes\"\n"
      " 5079 \"The printer is busy\"\n 2060 \"Device\"\n}\n"
      "MANIFEST 2 TEXT \"<assembly manifestVersion=\\\"1.0\\\"/>\"\n"
      R"(DIALOG 651 {
 STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
 POS 0 0 250 150
 CAPTION "Device"
 FONT 8 "MS Shell Dlg"
 CONTROL "Driver" 1249 "Static" SS_LEFT 7 7 60 8
 CONTROL "" 1248 "Static" SS_LEFT 70 7 170 8
 CONTROL "Version" 1252 "Static" SS_LEFT 7 20 60 8
 CONTROL "" 1448 "Static" SS_LEFT 70 20 170 8
 CONTROL "Sleep" 1387 "Static" SS_LEFT 7 40 60 8
 CONTROL "" 1393 "ComboBox" CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP 70 38 100 80
 CONTROL "" 1447 "Static" SS_ICON 175 38 9 9
 CONTROL "About" 1255 "Button" BS_PUSHBUTTON | WS_TABSTOP 7 120 60 14
}
)";
  // The other pages are not under test here, so they get a dialog from uitestfix::PageDialog. With
  // 651 the module then holds five templates.
  for (auto& [id, caption] : std::vector<std::pair<int, const char*>>{
           {111, "Basic"}, {693, "Paper"}, {626, "Layout"}, {645, "Watermark"}})
    text += uitestfix::PageDialog(id, caption);
  return text;
}

// A failed ASSERT_TRUE returns from this function alone: the DLL is not written, yet SetUp carries
// on with its next line.
void WriteDeviceDll() {
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(plat::res::CompileModuleText(DeviceDll(), ".", &bytes, &error)) << error;
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before anything can load it. Binary mode keeps the bytes from being changed by newline
  // translation.
  std::ofstream(plat::PrinterDriverVersionFolder() + "/ZX5531B7enus.dll", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

HWND Item(HWND w, int id) { return GetDlgItem(w, id); }
// Texts longer than 299 characters are cut. The zeroed buffer makes a window without text, or a
// failed call, give an empty string.
std::u16string Text(HWND w) {
  WCHAR buf[300] = {};
  GetWindowTextW(w, buf, 300);
  return buf;
}
// Gives the minutes kept as item data, not the position in the list: with the third entry selected
// the position is 2 and the result 15. Without a selection CB_GETCURSEL answers CB_ERR, which is
// negative, and the result is -1.
int Selected(HWND page) {
  HWND list = Item(page, 1393);
  const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
  return at < 0 ? -1 : (int)SendMessageW(list, CB_GETITEMDATA, at, 0);
}

// Fixture that starts a test with no device state left over, the driver's language DLL in place
// and an elevated administrator. The Run methods open the sheet, while Frames and StoredSleepBytes
// show afterwards what reached the device and the printer data.
class DevicePage : public uitestfix::DriverMachine {
 protected:
  // Device state is cleared before the base class sets up its machine. Both rights settings start
  // as "1", so a test that wants less sets its own value after this.
  void SetUp() override {
    plat::SetVirtualClock(true);
    ResetDevices();
    DriverMachine::SetUp();
    WriteDeviceDll();
    ReleaseProcessUiState();
    plat::SetMachineSetting("UserIsAdmin", "1");
    plat::SetMachineSetting("Elevated", "1");
  }
  // Undoes SetUp in reverse: the UI state goes while the machine is still there, and the virtual
  // clock is switched off last.
  void TearDown() override {
    ReleaseProcessUiState();
    DriverMachine::TearDown();
    plat::SetVirtualClock(false);
  }
  static void ResetDevices() {
    // The overload with an error code does not throw, so a state file that does not exist yet is
    // no failure.
    std::error_code ec;
    std::filesystem::remove(plat::MachineRoot() + "/devices/state", ec);
    plat::JournalClear();
  }
  // The script is set under the name P1 before the device is plugged in. The same name serves to
  // replace the script later and to read the printer's state back.
  void Plug(const plat::PrinterScript& script) {
    plat::SetPrinterScript(u"P1", script);
    devtest::PlugAll(devtest::PlainPrinter(u"SN1", u"P1"));
  }
  // Runs the printer sheet of `printer`; OK (or Cancel) closes it after `action`.
  void Run(HANDLE printer, const WCHAR* name, std::function<void(HWND sheet, HWND page)> action, bool ok = true) {
    // The header is a member because the sheet's provider gets its address through Header(). It
    // has to stay valid for the whole of the modal call below.
    device_ = DEVICEPROPERTYHEADER{sizeof(device_), 0, printer, const_cast<LPWSTR>(name)};
    // The action has to be registered first, since CommonPropertySheetUIW returns after the sheet
    // has closed. The final click closes the sheet; without it the call would not come back.
    plat::uitest::OnModalIdle([action, ok](HWND sheet) {
      PumpUntilIdle();
      HWND page = PropSheet_GetCurrentPageHwnd(sheet);
      action(sheet, page);
      PumpUntilIdle();
      Click(GetDlgItem(sheet, ok ? IDOK : IDCANCEL));
    });
    uitestfix::DeviceSheetHost::Header() = reinterpret_cast<LPARAM>(&device_);
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, &uitestfix::DeviceSheetHost::Provider, 0, &result);
    // Both counts must be back at 0: a sheet that never opened would leave its action pending, and
    // an expected message box that never appeared would leave its script.
    EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
    EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
  }
  void Run(std::function<void(HWND sheet, HWND page)> action, bool ok = true) {
    Run(printer_, uitestfix::kPrinter, action, ok);
  }
  // Returns the raw bytes, so a test can check the terminator too. A failed read, which includes a
  // value of more than 64 bytes, gives an empty vector, and this differs from a stored empty
  // string of two zero bytes.
  std::vector<BYTE> StoredSleepBytes(DWORD* type) {
    BYTE data[64] = {};
    DWORD needed = 0;
    *type = 0;
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(u"SleepTime"), type, data, sizeof(data), &needed) != ERROR_SUCCESS)
      return {};
    return std::vector<BYTE>(data, data + needed);
  }
  // The size is in bytes and has to include the string's terminator of two bytes.
  void StoreSleep(DWORD type, const void* data, DWORD bytes) {
    SetPrinterDataW(printer_, const_cast<LPWSTR>(u"SleepTime"), type, (BYTE*)data, bytes);
  }
  // Running count of the frames the device has received. Tests compare two readings to learn
  // whether anything was sent in between.
  unsigned Frames() { return plat::ReadPrinterState(u"P1").frames; }

  DEVICEPROPERTYHEADER device_{};
};

TEST_F(DevicePage, ReadsTheDeviceSetsFifteenAndReadsItBack) {
  plat::PrinterScript script;
  script.sleepMinutes = 30;
  Plug(script);
  Run([&](HWND sheet, HWND page) {
    EXPECT_EQ(Text(Item(page, 1248)), uitestfix::kDriver);
    EXPECT_TRUE(IsWindowEnabled(Item(page, 1393)));
    EXPECT_EQ(Selected(page), 30);
    // Positions count from 0 over 1, 5, 15, 30 and 60 minutes, so 2 picks 15.
    plat::uitest::ChooseComboItem(Item(page, 1393), 2);
    PumpUntilIdle();
    EXPECT_EQ(Selected(page), 15);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, plat::propsheet::kApplyButtonId)));
    EXPECT_TRUE(plat::gdi::SaveWindowPng(sheet, plat::MachineRoot() + "/device_page.png"));
  });
  EXPECT_EQ(plat::ReadPrinterState(u"P1").sleepMinutes, 15);
  DWORD type = 0;
  const std::vector<BYTE> stored = StoredSleepBytes(&type);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  // "15" as UTF-16 with the low byte first, then the terminator: three characters, six bytes.
  EXPECT_EQ(stored, (std::vector<BYTE>{'1', 0, '5', 0, 0, 0}));
  // Opens a second sheet and cancels it, so the 15 shown comes from a fresh read and not from the
  // first page.
  Run([&](HWND, HWND page) { EXPECT_EQ(Selected(page), 15); }, false);
}

TEST_F(DevicePage, StoredValueStandsInWhenTheDeviceGivesNothing) {
  // The stored value counts if it is a string naming one of the list's entries. 30 and 5 are such
  // entries; 45 is a number without an entry and ends at 1, as do "abc" and a REG_DWORD.
  const struct {
    const char* what;
    int status;  // of the answer to 83; -2: never answered
    DWORD type;
    std::u16string stored;  // empty: nothing stored
    int selected;
  } cases[] = {
      {"silent, 45 stored", -2, REG_SZ, u"45", 1},    {"silent, 30 stored", -2, REG_SZ, u"30", 30},
      {"refused, 5 stored", 0, REG_SZ, u"5", 5},       {"silent, abc stored", -2, REG_SZ, u"abc", 1},
      {"silent, a number stored", -2, REG_DWORD, u"", 1}, {"silent, nothing stored", -2, REG_SZ, u"", 1},
  };
  Plug({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plat::PrinterScript script;
    // A silent case becomes {0x83, -1, 0, 0} and the refused one {0x83, 0, 0, 1}.
    script.commands = {{0x83, c.status == -2 ? -1 : c.status, 0, c.status == -2 ? 0u : 1u}};
    plat::SetPrinterScript(u"P1", script);
    // Printer data outlives a pass of the loop, so the value of the previous case has to be
    // overwritten first.
    StoreSleep(REG_SZ, u"", 2);  // nothing stored
    if (c.type == REG_DWORD) {
      DWORD v = 45;
      StoreSleep(REG_DWORD, &v, sizeof(v));
    } else if (!c.stored.empty()) {
      // Length in bytes with the terminator: "45" gives (2 + 1) * 2 = 6.
      StoreSleep(REG_SZ, c.stored.c_str(), (DWORD)((c.stored.size() + 1) * 2));
    }
    Run([&](HWND, HWND page) { EXPECT_EQ(Selected(page), c.selected); }, false);
  }
}

// Whoever may not set the sleep time still sees the device's own value when
// the printer is reachable over USB and idle; nothing is sent on Apply.
TEST_F(DevicePage, WhoAndWhatMayNotSetTheSleepTime) {
  plat::PrinterScript script;
  script.sleepMinutes = 30;
  Plug(script);
  ASSERT_TRUE(plat::CreateTestPrinter(u"VX Net", uitestfix::kDriver, u"IP_10.0.0.9"));
  ASSERT_TRUE(plat::AddPrinterConnection(u"server", u"p", uitestfix::kDriver));
  // The device holds 30 throughout. Where it is not asked the list falls back to 1, so the minutes
  // shown also tell whether the answer was used.
  struct Case {
    const char* what;
    const WCHAR* printer;
    const char* elevated;
    bool shown;
    bool asked;    // the device is asked for its time while the page opens
    int selected;  // minutes shown
  } cases[] = {
      {"standard TCP/IP port", u"VX Net", "1", false, false, 1},
      {"printer of a print server", u"\\\\server\\p", "1", true, false, 1},
      {"unelevated administrator", uitestfix::kPrinter, "0", true, true, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::SetMachineSetting("Elevated", c.elevated);
    StoreSleep(REG_SZ, u"", 2);  // nothing stored
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(c.printer), &printer, nullptr));
    // Three readings separate the phases: before the sheet, with the page open, and after OK. The
    // first two may differ when the page asks the device, the last two may not.
    const unsigned before = Frames();
    unsigned opened = 0;
    Run(printer, c.printer, [&](HWND, HWND page) {
      opened = Frames();
      EXPECT_FALSE(IsWindowEnabled(Item(page, 1393)));
      EXPECT_EQ(IsWindowVisible(Item(page, 1393)) != FALSE, c.shown);
      EXPECT_EQ(Selected(page), c.selected);
      // A choice made all the same (the list is disabled for the user).
      SendMessageW(Item(page, 1393), CB_SETCURSEL, 2, 0);
      // CB_SETCURSEL sends the page no selection notice, so the page is marked as changed by hand.
      // Otherwise OK would have nothing to apply.
      PropSheet_Changed(GetParent(page), page);
    });
    ClosePrinter(printer);
    EXPECT_EQ(opened != before, c.asked);
    EXPECT_EQ(Frames(), opened);
    EXPECT_EQ(plat::ReadPrinterState(u"P1").sleepMinutes, 30);
    DWORD type = 0;
    EXPECT_EQ(StoredSleepBytes(&type), (std::vector<BYTE>{0, 0}));
  }
}

TEST_F(DevicePage, BusyQueueRefusesChoiceAndApply) {
  Plug({});
  DriverDevmode dm{};
  InitDefaultDevmode(&dm, uitestfix::kDriver);
  ASSERT_NE(plat::QueueTestJob(uitestfix::kPrinter, u"doc", &dm, sizeof(dm)), 0u);
  // Holding the queue keeps the job in it, so the printer stays busy for the whole run of the
  // sheet.
  plat::HoldPrintQueue(uitestfix::kPrinter, true);
  StoreSleep(REG_SZ, u"", 2);
  Run([&](HWND, HWND page) {
    plat::ScriptMessageBox(IDOK, u"The printer is busy");
    plat::uitest::ChooseComboItem(Item(page, 1393), 2);
    PumpUntilIdle();
    // Scripted after the first box has been used up, this one answers the OK that Run clicks when
    // the action returns. Run's check of pending boxes thus covers both refusals.
    plat::ScriptMessageBox(IDOK, u"The printer is busy");
  });
  // Zero in total, not just since the choice: opening the page on a busy queue sends the device
  // nothing either.
  EXPECT_EQ(Frames(), 0u);
  DWORD type = 0;
  EXPECT_EQ(StoredSleepBytes(&type), (std::vector<BYTE>{0, 0}));
  plat::HoldPrintQueue(uitestfix::kPrinter, false);
}

TEST_F(DevicePage, DriverVersionFromTheInstalledInf) {
  WCHAR windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::u16string inf = std::u16string(windows) + u"\\inf";
  CreateDirectoryW(inf.c_str(), nullptr);
  const std::string key = "VX ZX5531B7-ZX5531C4-ZX5531C7 Series";
  const std::string model = "GENERIC_INSTALL,USBPRINT\\VXZX5531B7-series016D";
  // In the second case both files have the same key, and what follows the equals sign differs. The
  // reader must pass over the first file, or it would report 9.9.
  const struct {
    const char* what;
    std::string oem1, oem2;
    std::u16string version;
  } cases[] = {
      {"the driver's INF", "[Version]\nDriverVer=06/21/2022,3.1.0.7\n[VX]\n" + key + "=" + model + "\n", "",
       u"3.1.0.7"},
      {"another model first", "[Version]\nDriverVer=01/01/2020,9.9\n[VX]\n" + key + "=OTHER\n",
       "[Version]\nDriverVer=06/21/2022,3.1.0.7\n[VX]\n" + key + "=" + model + "\n", u"3.1.0.7"},
      {"no DriverVer", "[VX]\n" + key + "=" + model + "\n", "", u""},
      {"no comma", "[Version]\nDriverVer=06/21/2022\n[VX]\n" + key + "=" + model + "\n", "", u""},
      {"no INF", "", "", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The files of the previous case are still there and would be found again, most visibly in the
    // last case, which expects none.
    DeleteFileW((inf + u"\\oem1.inf").c_str());
    DeleteFileW((inf + u"\\oem2.inf").c_str());
    if (!c.oem1.empty()) {
      ASSERT_TRUE(WriteWholeFile((inf + u"\\oem1.inf").c_str(), c.oem1));
    }
    if (!c.oem2.empty()) {
      ASSERT_TRUE(WriteWholeFile((inf + u"\\oem2.inf").c_str(), c.oem2));
    }
    // Left uninitialised, so the function has to write a terminated string even when it finds no
    // version.
    WCHAR version[128];
    ReadInfDriverVersion(version);
    EXPECT_EQ(std::u16string(version), c.version);
  }
}

}  // namespace
