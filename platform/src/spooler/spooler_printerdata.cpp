// Printer data values and printer information of level 4. The values live
// in the spooler database beside the printers, so every process of the
// machine sees the same data.
#include "spooler_printerdata.h"

#include <plat/machine.h>

#include <cstring>

#include "spooler_db.h"

namespace plat {

// The row is copied out inside the callback and packed only after it returns. The caller's buffer
// receives the fixed structure first and the name right behind it, so pPrinterName points into
// that same buffer and lives no longer than it does. An unknown printer fails before pcbNeeded is
// written.
BOOL GetPrinterInfo4(const std::u16string& printer, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  bool found = false;
  std::u16string name;
  DWORD attributes = 0;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT name, attributes FROM printers WHERE name = ?");
    q.Bind(1, printer);
    if (q.Step()) {
      found = true;
      name = q.Text(0);
      attributes = (DWORD)q.Int(1);
    }
  });
  if (!found) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  // The size counts the terminating zero: a name of 5 characters needs sizeof(PRINTER_INFO_4W) +
  // 12 bytes. It is reported before the buffer check, so a first call without a buffer learns what
  // to allocate.
  DWORD needed = (DWORD)(sizeof(PRINTER_INFO_4W) + (name.size() + 1) * sizeof(WCHAR));
  if (pcbNeeded) *pcbNeeded = needed;
  if (!pPrinter || cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* pi = reinterpret_cast<PRINTER_INFO_4W*>(pPrinter);
  auto* text = reinterpret_cast<LPWSTR>(pPrinter + sizeof(PRINTER_INFO_4W));
  memcpy(text, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  pi->pPrinterName = text;
  pi->pServerName = nullptr;
  // A printer without the network bit is reported as local, so the result carries at least one of
  // the two.
  pi->Attributes = (attributes & PRINTER_ATTRIBUTE_NETWORK) ? attributes : attributes | PRINTER_ATTRIBUTE_LOCAL;
  return TRUE;
}

// Values are keyed by the printer's name, so rows left behind would show up again under a later
// printer of the same name.
void DeletePrinterDataValues(const std::u16string& printer) {
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt del(db, "DELETE FROM printer_data WHERE printer = ?");
    del.Bind(1, printer).Run();
  });
}

}  // namespace plat

using namespace plat;

VX_EXTERN_C DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                         DWORD nSize, LPDWORD pcbNeeded) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return ERROR_INVALID_HANDLE;
  if (!pValueName || !pcbNeeded) return ERROR_INVALID_PARAMETER;
  bool found = false;
  DWORD type = 0;
  std::string data;
  // A database that could not be read is kept apart from a value that does not exist:
  // ERROR_CANTREAD against ERROR_FILE_NOT_FOUND.
  if (!WithSpoolDb([&](sqlite3* db) {
        SpoolStmt q(db, "SELECT type, data FROM printer_data WHERE printer = ? AND name = ?");
        q.Bind(1, p->printer).Bind(2, std::u16string(pValueName));
        if (q.Step()) {
          found = true;
          type = (DWORD)q.Int(0);
          data = q.Blob(1);
        }
      }))
    return ERROR_CANTREAD;
  if (!found) return ERROR_FILE_NOT_FOUND;
  *pcbNeeded = (DWORD)data.size();
  if (pType) *pType = type;
  // Size and type are already set here, so the caller can retry: a 10 byte value with nSize 4
  // gives ERROR_MORE_DATA and 10 in *pcbNeeded. An empty value succeeds even with a null pData.
  if (nSize < data.size()) return ERROR_MORE_DATA;
  if (!data.empty()) {
    if (!pData) return ERROR_INVALID_PARAMETER;
    memcpy(pData, data.data(), data.size());
  }
  return ERROR_SUCCESS;
}

VX_EXTERN_C DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData,
                                         DWORD cbData) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return ERROR_INVALID_HANDLE;
  // A null pData is accepted as long as cbData is 0.
  if (!pValueName || (cbData && !pData)) return ERROR_INVALID_PARAMETER;
  bool ok = false;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt put(db, "INSERT OR REPLACE INTO printer_data(printer, name, type, data) VALUES(?, ?, ?, ?)");
    put.Bind(1, p->printer).Bind(2, std::u16string(pValueName)).Bind(3, (int64_t)Type);
    put.BindBlob(4, pData, cbData);
    ok = put.Run();
  });
  if (!ok) return ERROR_CANTWRITE;
  JournalAdd("spooler", "SetPrinterData " + Utf8(p->printer) + " " + Utf8(pValueName));
  return ERROR_SUCCESS;
}
