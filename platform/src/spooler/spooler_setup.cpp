// Spooler calls the installer needs beyond the printing path.
#include <plat/machine.h>
#include <windows.h>
#include <winspool_setup.h>

#include <cstring>
#include <string>
#include <vector>

#include "spooler_db.h"

// Answers the folder, enumeration and default printer calls. Folder queries go to the helper
// shared with the driver directory, and enumeration filters the printer rows by the caller's flags
// before packing them. The default printer lives in the user's registry key rather than in the
// spooler database, so setting it checks the name against the rows first. When a printer is
// deleted, ReplaceDeletedDefaultPrinter moves the default to another printer or clears it.
VX_EXTERN_C BOOL WINAPI GetPrintProcessorDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                    LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded) {
  return plat::CopyOutSpoolerFolder(pName, pEnvironment, Level, u"prtprocs", pPrintProcessorInfo, cbBuf, pcbNeeded);
}

VX_EXTERN_C BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                      LPDWORD pcbNeeded, LPDWORD pcReturned) {
  // Cleared before the first check, so a failed call reports no records.
  if (pcReturned) *pcReturned = 0;
  if (!plat::SpoolerEnter("EnumPrintersW")) return FALSE;
  if (Name && *Name) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Local printers (a printer waiting for deletion included) and the user's
  // connections to printers of print servers.
  std::vector<plat::PrinterRow> rows;
  for (plat::PrinterRow& row : plat::ReadPrinters()) {
    // A row with a server is a connection and needs PRINTER_ENUM_CONNECTIONS. Other rows are local
    // and match PRINTER_ENUM_LOCAL or PRINTER_ENUM_NAME, since a name that survives the check
    // above is empty and means this machine.
    bool connection = !row.server.empty();
    if ((!connection && (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME))) ||
        (connection && (Flags & PRINTER_ENUM_CONNECTIONS)))
      rows.push_back(std::move(row));
  }
  if (!plat::CopyOutRecords(
          rows.size(), sizeof(PRINTER_INFO_2W),
          [&](size_t i, BYTE* record, plat::Packer& pack) {
            plat::PackPrinterInfo2(rows[i], reinterpret_cast<PRINTER_INFO_2W*>(record), pack);
          },
          pPrinterEnum, cbBuf, pcbNeeded))
    return FALSE;
  if (pcReturned) *pcReturned = static_cast<DWORD>(rows.size());
  return TRUE;
}

namespace {

// The user's default printer is kept where Windows keeps it: the "Device"
// value of the user's "Windows" key, "<printer>,winspool,<port>".
constexpr WCHAR kWindowsKey[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
constexpr WCHAR kDeviceValue[] = u"Device";

// Gives the part before the first comma: "Office,winspool,LPT1:" yields "Office". The result is
// empty when the value is missing, is not a string or does not fit the buffer, so callers treat
// these cases alike as "no default".
std::u16string StoredDefaultPrinter() {
  WCHAR device[1024] = {};
  // The last character is held back from the call, so the zeroed array stays terminated.
  DWORD bytes = sizeof device - sizeof(WCHAR);
  if (RegGetValueW(HKEY_CURRENT_USER, kWindowsKey, kDeviceValue, RRF_RT_REG_SZ, nullptr, device, &bytes) !=
      ERROR_SUCCESS)
    return {};
  std::u16string text = device;
  return text.substr(0, text.find(u','));
}

// Writes "<printer>,winspool,<port>" as the user's default; false when the
// key cannot be written.
bool StoreDefaultPrinter(const plat::PrinterRow& row) {
  std::u16string device = row.name + u",winspool," + row.port;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The size counts bytes and includes the terminator: "Office,winspool,LPT1:" has 21 characters
  // and is written as 44 bytes.
  LSTATUS written = RegSetValueExW(key, kDeviceValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(device.c_str()),
                                   static_cast<DWORD>((device.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
  return written == ERROR_SUCCESS;
}

}  // namespace

namespace plat {

// Acts only when the deleted printer was the default, compared without regard to case. The first
// remaining printer that is not itself waiting for deletion takes over.
void ReplaceDeletedDefaultPrinter(const std::u16string& deleted) {
  const std::u16string current = StoredDefaultPrinter();
  if (current.empty() || _wcsicmp(current.c_str(), deleted.c_str()) != 0) return;
  for (const PrinterRow& row : ReadPrinters()) {
    // The deleted printer may still be among the rows, so it is skipped by name as well as by its
    // pending mark.
    if (row.pending || _wcsicmp(row.name.c_str(), deleted.c_str()) == 0) continue;
    if (!StoreDefaultPrinter(row)) break;
    JournalAdd("spooler", "default printer is now " + Utf8(row.name));
    return;
  }
  // Reached when no printer can take over or the new default could not be stored. The value is
  // removed so that it does not go on naming the deleted printer.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, kDeviceValue);
    RegCloseKey(key);
  }
  JournalAdd("spooler", "no default printer");
}

}  // namespace plat

// Sizes here are characters including the terminator, not bytes: "Office" needs 7. A null or short
// buffer gets the needed count back with ERROR_INSUFFICIENT_BUFFER.
VX_EXTERN_C BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
  if (!pcchBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name = StoredDefaultPrinter();
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!pszBuffer || *pcchBuffer < needed) {
    *pcchBuffer = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(pszBuffer, name.c_str(), needed * sizeof(WCHAR));
  *pcchBuffer = needed;
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter) {
  std::vector<plat::PrinterRow> rows = plat::ReadPrinters();
  // Points into rows, which therefore has to stay unchanged until the name is journaled.
  const plat::PrinterRow* chosen = nullptr;
  if (!pszPrinter || !*pszPrinter) {
    // No name asks for some default: an existing one is kept, otherwise the first printer in the
    // list is taken.
    if (!StoredDefaultPrinter().empty()) return TRUE;
    if (rows.empty()) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    chosen = &rows.front();
  } else {
    for (const plat::PrinterRow& row : rows)
      if (!chosen && _wcsicmp(row.name.c_str(), pszPrinter) == 0) chosen = &row;
    if (!chosen) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
  }
  if (!StoreDefaultPrinter(*chosen)) {
    SetLastError(ERROR_CANTWRITE);
    return FALSE;
  }
  plat::JournalAdd("spooler", "SetDefaultPrinter " + plat::Utf8(chosen->name));
  return TRUE;
}
