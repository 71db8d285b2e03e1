// Shared set-up of the graphics DLL tests: devmodes of the driver's layout
// and the recording command module installed for a printer.
#pragma once

#include <gtest/gtest.h>
#include <plat/engine.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/spooler.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdev.h"
#include "print_harness.h"
#include "recording_module.h"

namespace rendertest {

// A driver devmode with the driver's defaults: A4 portrait, 600, one copy.
inline DriverDevmode MakeDevmode() {
  DriverDevmode dm;
  memset(&dm, 0, sizeof(dm));
  dm.dmPublic.dmSpecVersion = kDevmodeSpecVersion;
  dm.dmPublic.dmDriverVersion = kDevmodeDriverVersion;
  dm.dmPublic.dmSize = kStandardDevmodeSize;
  dm.dmPublic.dmDriverExtra = kPrivateDevmodeSize;
  dm.dmPublic.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPublic.dmPaperSize = DMPAPER_A4;
  dm.dmPublic.dmPaperWidth = 2100;
  dm.dmPublic.dmPaperLength = 2970;
  dm.dmPublic.dmScale = 100;
  dm.dmPublic.dmCopies = 1;
  dm.dmPublic.dmDefaultSource = DMBIN_AUTO;
  dm.dmPublic.dmPrintQuality = 600;
  dm.dmPublic.dmDuplex = DMDUP_SIMPLEX;
  dm.dmPublic.dmMediaType = 1;
  InitPrivateDevmodeNumeric(&dm.dmPrivate);
  return dm;
}

// The recording module loaded from its place in the printer-driver folder.
struct Recorder {
  HMODULE module = nullptr;
  RecCountFn count = nullptr;
  RecGetFn get = nullptr;
  RecResetFn reset = nullptr;
  RecFailFn fail = nullptr;
  RecSetJbigFn setJbig = nullptr;
  RecWriteCodedFn writeCoded = nullptr;
  RecSafeWritesFn safeWrites = nullptr;

  bool Load(const std::u16string& fileName) {
    WCHAR dir[MAX_PATH];
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, (LPBYTE)dir, sizeof(dir), &needed)) return false;
    module = LoadLibraryW((std::u16string(dir) + u"\\3\\" + fileName).c_str());
    if (!module) return false;
    count = (RecCountFn)GetProcAddress(module, "RecCount");
    get = (RecGetFn)GetProcAddress(module, "RecGet");
    reset = (RecResetFn)GetProcAddress(module, "RecReset");
    fail = (RecFailFn)GetProcAddress(module, "RecFail");
    setJbig = (RecSetJbigFn)GetProcAddress(module, "RecSetJbig");
    writeCoded = (RecWriteCodedFn)GetProcAddress(module, "RecWriteCoded");
    safeWrites = (RecSafeWritesFn)GetProcAddress(module, "RecSafeWrites");
    return count && get && reset && fail && setJbig && writeCoded && safeWrites;
  }
  std::vector<RecCall> Calls() const {
    std::vector<RecCall> out(count());
    for (DWORD i = 0; i < out.size(); ++i) get(i, &out[i]);
    return out;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& c : Calls()) out.push_back(c.name);
    return out;
  }
  template <class T>
  std::vector<T> Records(const char* name) const {
    std::vector<T> out;
    for (const auto& c : Calls())
      if (std::string(c.name) == name) {
        T t;
        memcpy(&t, c.record, sizeof(T));
        out.push_back(t);
      }
    return out;
  }
};

// A printer whose driver files are the built graphics DLL and the recording
// module under both module names.
class RecordingPrinter : public ::testing::Test {
 protected:
  void SetUpPrinter(const std::u16string& printer, const std::u16string& driverName = u"VX ZX5531B7 Series") {
    ASSERT_TRUE(h_.SetUpPrinter(printer, driverName, VX_RENDER_DLL, VX_REC_MODULE, VX_REC_MODULE));
    ASSERT_TRUE(h_.LoadDriver());
    ASSERT_TRUE(rec_.Load(u"ZX5531B7drjobcmd_c.dll"));
    rec_.reset();
  }
  // Document open, PDEV and surface enabled, document started.
  void StartJob(DriverDevmode& dm) {
    ASSERT_TRUE(h_.OpenDocument());
    ASSERT_TRUE(h_.EnablePdev(&dm.dmPublic));
    ASSERT_TRUE(h_.EnableSurface());
    ASSERT_TRUE(h_.StartDoc());
  }
  void TearDown() override { plat::EngineSetAbort(false); }
  vxharness::PrintHarness h_;
  Recorder rec_;
};

}  // namespace rendertest
