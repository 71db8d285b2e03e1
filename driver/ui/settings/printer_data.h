// Values the UI DLL keeps in the printer's own data store. Binary values are
// pairs: a REG_DWORD size value and a REG_BINARY data value.
#pragma once

#include <windows.h>
#include <winspool_data.h>

enum PrinterBlobKind {
  kPrinterDataBlob = 0,     // "PrinterDataSize" / "PrinterData": the printer-data record
  kDeviceDataBlob = 1,      // "DeviceDataSize" / "DeviceData"
  kUserDevmodeBlob = 2,     // "PrivateDevmodeDataSize<user>" / "PrivateDevmodeData<user>"
  kCustomPaperBlob = 3,     // "CustomPaperSize" / "CustomPaperData"
};

constexpr DWORD kPrinterBlobCap = 1024 * 1024;  // larger values are not read
constexpr size_t kShortUserNameChars = 32;
constexpr size_t kPrinterValueNameChars = 260;

// The 8-byte printer-data record.
struct PrinterDataRecord {
  WORD version;  // 0x600
  WORD size;     // 8
  DWORD reserved;
};
static_assert(sizeof(PrinterDataRecord) == 8);
constexpr WORD kPrinterDataVersion = 0x600;

// The size and data value names of a kind (kind 2 ends in the user's name).
bool PrinterBlobValueNames(int kind, WCHAR (&sizeName)[kPrinterValueNameChars],
                           WCHAR (&dataName)[kPrinterValueNameChars]);
bool WritePrinterBlob(HANDLE printer, const void* data, DWORD length, int kind);
// The data of a pair in a new LocalAlloc block (free with LocalFree), or
// null when the size value is missing, 0 or of another type, or the data
// value is missing, of another type or larger than kPrinterBlobCap. The
// length reported is the data value's true size.
BYTE* ReadPrinterBlob(HANDLE printer, DWORD* length, int kind);
// The thread's user name cut to 31 characters; empty when it cannot be read.
void GetShortUserName(WCHAR* out, size_t cch);
// Writes the printer-data record, upgrading an older one. False only when
// memory for a record is missing.
bool WritePrinterDataRecord(HANDLE printer);

// The Device page's sleep time: "SleepTime", the decimal text as REG_SZ.
// Reading it fails unless the value is that text (digits only, at most a
// million minutes).
bool WriteSleepTime(HANDLE printer, DWORD minutes);
bool ReadSleepTime(HANDLE printer, DWORD* minutes);
