// A machine with the driver's printer and its resource DLLs for the tests of
// the UI DLL's entry points: a language DLL with the page templates, the
// texts the entry points load and a manifest, and the bitmap DLL.
#pragma once

#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/spooler.h>
#include <winspool.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "devmode.h"
#include "page_framework.h"
#include "propsheets.h"
#include "res_module.h"
#include "uicontext.h"

namespace uitestfix {

inline const WCHAR kDriver[] = u"VX ZX5531B7";
inline const WCHAR kPrinter[] = u"VX Printer";
// The driver's folder of the machine's own spooler environment, with its
// last backslash: "...\spool\drivers\x64\3\" on a 64-bit Windows,
// "...\spool\drivers\W32X86\3\" on a 32-bit one.
inline std::u16string ProgramFolder() {
  WCHAR dir[MAX_PATH] = {};
  DWORD need = 0;
  EXPECT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &need));
  return std::u16string(dir) + u"\\3\\";
}

// The printing system's provider above the driver's, as a test plays it: it
// adds the driver's sheet function `Sheets` with the header set in Header()
// and names the sheet for the test printer.
template <LONG(WINAPI* Sheets)(PPROPSHEETUI_INFO, LPARAM)>
struct SheetHost {
  static LPARAM& Header() {
    static LPARAM header = 0;
    return header;
  }
  static LONG CALLBACK Provider(PPROPSHEETUI_INFO info, LPARAM lParam) {
    switch (info->Reason) {
      case PROPSHEETUI_REASON_INIT:
        return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PFNPROPSHEETUIW,
                                     reinterpret_cast<LPARAM>(Sheets), Header()) > 0
                   ? 1
                   : -1;
      case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
        h->pTitle = const_cast<LPWSTR>(kPrinter);
        h->Flags = PSUIHDRF_PROPTITLE;
        return 1;
      }
      default: return 1;
    }
  }
};
using DocumentSheetHost = SheetHost<&DrvDocumentPropertySheets>;
using DeviceSheetHost = SheetHost<&DrvDevicePropertySheets>;

inline std::string PageDialog(int id, const char* caption) {
  return "DIALOG " + std::to_string(id) + " {\n STYLE DS_SETFONT | DS_CONTROL | WS_CHILD\n POS 0 0 200 120\n CAPTION \"" +
         caption + "\"\n FONT 8 \"MS Shell Dlg\"\n CONTROL \"" + caption + "\" 1000 \"Static\" SS_LEFT 7 7 100 8\n}\n";
}

// The language DLL `fileName` of the driver's folder; `withoutDialog` is a
// page template it lacks (0: none lacking).
inline void WriteLanguageDll(const std::string& fileName, int withoutDialog = 0) {
  std::string text = "LANGUAGE 0x0409\nSTRINGTABLE {\n 106 \"Basic\"\n 216 \"Paper/Quality\"\n 126 \"Layout\"\n"
                     " 224 \"Watermark\"\n 274 \"Device\"\n 202 \"Untitled\"\n 207 \"Refused: %s\"\n"
                     " 4017 \"Automatically Select Tray\"\n 4018 \"Manual\"\n 108 \"Letter\"\n 116 \"A4\"\n}\n"
                     "MANIFEST 2 TEXT \"<assembly manifestVersion=\\\"1.0\\\"/>\"\n";
  const std::pair<int, const char*> pages[] = {{111, "Basic"}, {693, "Paper"}, {626, "Layout"}, {645, "Watermark"},
                                               {651, "Device"}};
  for (auto& [id, caption] : pages)
    if (id != withoutDialog) text += PageDialog(id, caption);
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(plat::res::CompileModuleText(text, ".", &bytes, &error)) << error;
  std::ofstream out(plat::PrinterDriverVersionFolder() + "/" + fileName, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

inline void WriteBitmapDll() {
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(plat::res::CompileModuleText("STRINGTABLE {\n 1 \"bitmaps\"\n}\n", ".", &bytes, &error)) << error;
  std::ofstream out(plat::PrinterDriverVersionFolder() + "/ZX5531B7ResBmp.dll", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

inline void RemoveDriverFile(const std::string& fileName) {
  std::remove((plat::PrinterDriverVersionFolder() + "/" + fileName).c_str());
}

// The process's built-in watermark records as a test found them: a sheet
// names them in its language for the rest of the process, so a test that
// shows sheets in other languages gives them back for the tests after it.
class KeptBuiltInWatermarks {
 public:
  KeptBuiltInWatermarks() {
    std::lock_guard<std::mutex> g(BuiltInWatermarkLock());
    std::copy(BuiltInWatermarks(), BuiltInWatermarks() + kBuiltInWatermarkCount, kept_);
  }
  ~KeptBuiltInWatermarks() {
    std::lock_guard<std::mutex> g(BuiltInWatermarkLock());
    std::copy(kept_, kept_ + kBuiltInWatermarkCount, BuiltInWatermarks());
  }
  KeptBuiltInWatermarks(const KeptBuiltInWatermarks&) = delete;
  KeptBuiltInWatermarks& operator=(const KeptBuiltInWatermarks&) = delete;

 private:
  WatermarkRecord kept_[kBuiltInWatermarkCount];
};

// The driver's "Language" setting; null removes its key.
inline void SetLanguageSetting(const WCHAR* driver, const WCHAR* value) {
  std::u16string key = std::u16string(u"Software\\") + driver;
  if (!value) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    return;
  }
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), 0);
  RegSetValueExW(h, u"Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 (DWORD)((lstrlenW(value) + 1) * sizeof(WCHAR)));
  RegCloseKey(h);
}
inline void SetLanguage(const WCHAR* value) { SetLanguageSetting(kDriver, value); }

// What the UI DLL keeps for the rest of its process once a call needed it:
// the language DLL, loaded from the machine of the test that made the call,
// and the pages' activation context made from that DLL. Each test starts and
// ends without them, as in a process of its own, whichever tests ran before.
inline void ForgetProcessUiState() {
  ReleaseProcessUiState();
  ReleasePageActivationContext();
}

// The UI DLL "runs" in the driver folder, where its resource DLLs lie.
class DriverMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetProcessUiState();
    WriteLanguageDll("ZX5531B7enus.dll");
    WriteBitmapDll();
    plat::CreateTestPrinter(kPrinter, kDriver);
    plat::SetProgramImagePath(ProgramFolder() + u"spoolsv.exe");
    plat::SetMachineSetting("SystemLocale", "0409");
    plat::SetMachineSetting("Locale", "0409");
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer_, nullptr));
  }
  void TearDown() override {
    ClosePrinter(printer_);
    ForgetProcessUiState();
  }
  HANDLE printer_ = nullptr;
};

}  // namespace uitestfix
