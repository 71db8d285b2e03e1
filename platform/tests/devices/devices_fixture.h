// Shared pieces of the device tests: a fresh device tree per test, the
// printers the tests plug in, and command frames as the product writes them.
#pragma once

#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/spooler.h>
#include <plat/machine.h>
#include <setupapi.h>
#include <windows.h>
#include <winspool.h>
#include <winspool_setup.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace devtest {

class DeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    std::filesystem::remove(plat::MachineRoot() + "/devices/state", ec);
    plat::JournalClear();
    // The INF store and the queues of earlier tests go too.
    WCHAR windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::u16string folder = std::u16string(windows) + u"\\INF";
    WIN32_FIND_DATAW fd;
    HANDLE f = FindFirstFileW((folder + u"\\oem*.inf").c_str(), &fd);
    if (f != INVALID_HANDLE_VALUE) {
      do DeleteFileW((folder + u"\\" + fd.cFileName).c_str());
      while (FindNextFileW(f, &fd));
      FindClose(f);
    }
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    if (needed && EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count))
      for (DWORD i = 0; i < count; ++i) {
        HANDLE p = nullptr;
        if (OpenPrinterW(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())[i].pPrinterName, &p, nullptr)) {
          DeletePrinter(p);
          ClosePrinter(p);
        }
      }
  }
};

// A printer INF listing the plain printer's ids, written at `winPath`.
inline void WritePrinterInf(const std::u16string& winPath) {
  std::string text =
      "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
      "ClassGuid={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n\r\n"
      "[Manufacturer]\r\n%Mfg% = Models, NTamd64 ; the 64-bit models\r\n\r\n"
      "[Models.NTamd64]\r\n\"VX ZX5531B7 Series\" = ZX5531B7.Install, USBPRINT\\VXZX5531B7, VX_VXZX5531B7\r\n\r\n"
      "[ZX5531B7.Install]\r\nDriverFile=ZX5531B7dr.dll\r\nConfigFile=prnui.dll\r\n\r\n"
      "[Strings]\r\nMfg=\"Veltrix\"\r\n";
  HANDLE h = CreateFileW(winPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  CloseHandle(h);
  // The model's files wait in the printer-driver folder, where the spooler
  // takes a new driver's files from.
  std::filesystem::path folder = std::filesystem::path(plat::PrinterDriverVersionFolder()).parent_path();
  for (const char* file : {"ZX5531B7dr.dll", "prnui.dll"}) std::ofstream(folder / file).put('\0');
}

// The local printers as (name, driver, port).
inline std::vector<std::vector<std::u16string>> Queues() {
  std::vector<std::vector<std::u16string>> out;
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed + 1);
  if (!needed || !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return out;
  auto* list = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) out.push_back({list[i].pPrinterName, list[i].pDriverName, list[i].pPortName});
  return out;
}

// A composite printer whose interfaces 00 and 01 expose the IPP-over-USB class
// (starting in IPP mode), with the printing child that interface 00 adds.
inline std::vector<plat::DeviceNodeSpec> CompositePrinter(const std::u16string& serial, const std::u16string& printer) {
  std::vector<plat::DeviceNodeSpec> nodes;
  for (const char16_t* mi : {u"00", u"01"}) {
    plat::DeviceNodeSpec n;
    n.instanceId = u"USB\\VID_2B5D&PID_0110&MI_" + std::u16string(mi) + u"\\" + serial;
    n.hardwareIds = {u"USB\\VID_2B5D&PID_0110&MI_" + std::u16string(mi)};
    n.interfaces = {{plat::kIppUsbInterface, {}, 0, {4, 2}}};
    n.printer = printer;
    nodes.push_back(n);
  }
  return nodes;
}

// A plain USB printer: the USB node and its printing child with the USB printing interface.
inline std::vector<plat::DeviceNodeSpec> PlainPrinter(const std::u16string& serial, const std::u16string& printer,
                                                      const std::u16string& model = u"VXZX5531B7") {
  plat::DeviceNodeSpec usb;
  usb.instanceId = u"USB\\VID_2B5D&PID_0120\\" + serial;
  usb.hardwareIds = {u"USB\\VID_2B5D&PID_0120"};
  usb.printer = printer;
  plat::DeviceNodeSpec print;
  print.instanceId = u"USBPRINT\\" + model + u"\\7&" + serial + u"&0&USB001";
  print.hardwareIds = {u"USBPRINT\\" + model, u"VX_" + model};
  print.setupClass = plat::kPrinterSetupClass;
  print.parent = usb.instanceId;
  print.interfaces = {{plat::kUsbPrintInterface, {}, 0, {2}}};
  print.printer = printer;
  return {usb, print};
}

inline void PlugAll(const std::vector<plat::DeviceNodeSpec>& nodes) {
  for (const auto& n : nodes) ASSERT_TRUE(plat::PlugDevice(n)) << plat::Utf8(n.instanceId);
}

// One command frame: exit sequence, the command-language line, the block, payload, exit sequence.
inline std::string Frame(uint8_t command, uint16_t param, const std::string& payload = {}) {
  std::string exit = "\x1B%-12345X";
  std::string block(16, '\0');
  block[1] = static_cast<char>(0xAC), block[2] = static_cast<char>(0xFF), block[3] = static_cast<char>(command);
  block[4] = static_cast<char>(param >> 8), block[5] = static_cast<char>(param & 0xFF);
  return exit + "@PJL ENTER LANGUAGE=ACL\r\n" + block + payload + exit;
}

inline HANDLE OpenPath(const std::u16string& path, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, flags, nullptr);
}

inline bool WriteAll(HANDLE h, const std::string& bytes) {
  DWORD n = 0;
  return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
}

inline std::string ReadSome(HANDLE h, DWORD size) {
  std::string out(size, '\0');
  DWORD n = 0;
  if (!ReadFile(h, out.data(), size, &n, nullptr)) return "error";
  out.resize(n);
  return out;
}

// The port number the interface's registry key holds (0 when none).
inline DWORD PortNumber(const GUID& cls, const std::u16string& path) {
  std::u16string hashed = path;
  for (auto& c : hashed)
    if (c == u'\\') c = u'#';
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" + plat::GuidText(cls) + u"\\" + hashed +
                       u"\\#\\Device Parameters";
  HKEY h;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return 0;
  DWORD v = 0, size = sizeof v;
  RegQueryValueExW(h, u"Port Number", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(h);
  return v;
}

// Instance ids of a device set, in enumeration order.
inline std::vector<std::u16string> SetIds(HDEVINFO set) {
  std::vector<std::u16string> ids;
  SP_DEVINFO_DATA d{};
  d.cbSize = sizeof d;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &d); ++i) {
    WCHAR id[512];
    if (SetupDiGetDeviceInstanceIdW(set, &d, id, 512, nullptr)) ids.push_back(id);
  }
  return ids;
}

}  // namespace devtest
