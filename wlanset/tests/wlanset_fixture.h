// The wireless tool's tests: a fresh device tree with the supported printer
// "P1" on USB001, the tool's process-wide state as at load, and the machine
// clock switched to virtual time.
#pragma once

#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/failcall.h>
#include <plat/machine.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "devices_fixture.h"
#include "tool_state.h"

namespace wltest {

// A reply block as a printer sends it.
inline std::vector<uint8_t> Block(uint8_t command, uint16_t status = 1) {
  std::vector<uint8_t> b(16, 0);
  b[1] = 0xAC, b[2] = 0xFF, b[3] = command;
  b[4] = static_cast<uint8_t>(status >> 8), b[5] = static_cast<uint8_t>(status & 0xFF);
  return b;
}

class ToolTest : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    plat::SetVirtualClock(true);
    ResetToolState();
  }
  void TearDown() override {
    plat::ClearCallFailures();
    plat::SetVirtualClock(false);
  }
  // The process-wide state a run leaves, back to a fresh start's.
  static void ResetToolState() {
    UiLanguageIndex = 1;
    RightToLeftUi = false;
    AutomaticMode = false;
    g_WifiAutoResult = {};
    g_dwLastError = 0;
    bIPPFalg = false;
    SupportedDeviceIds = {{u"USBPRINT\\VXZX5531B7", u"ZX5531B7"}};
  }
  // The plain printer "P1" on USB001.
  void PlugPrinter(const plat::PrinterScript& script = {}) {
    plat::SetPrinterScript(u"P1", script);
    devtest::PlugAll(devtest::PlainPrinter(u"SN1", u"P1"));
  }
  // The SNMP library keeps its files under the test's machine root.
  static void KeepSnmpFilesInRoot() {
    std::string dir = plat::MachineRoot() + "/snmp";
    mkdir(dir.c_str(), 0700);
    setenv("SNMP_PERSISTENT_DIR", dir.c_str(), 1);
    setenv("SNMPCONFPATH", dir.c_str(), 1);
  }
  static std::vector<std::string> UsbJournal(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : plat::JournalEntries("usb"))
      if (e.text.rfind(prefix, 0) == 0) out.push_back(e.text);
    return out;
  }
};

}  // namespace wltest
