// Per-printer data values of the UI DLL.
#include "printer_data.h"

#include <strsafe.h>

#include <cstring>

namespace {

struct PairNames {
  const WCHAR* size;
  const WCHAR* data;
};

constexpr PairNames kPairs[] = {
    {u"PrinterDataSize", u"PrinterData"},
    {u"DeviceDataSize", u"DeviceData"},
    {u"PrivateDevmodeDataSize", u"PrivateDevmodeData"},
    {u"CustomPaperSize", u"CustomPaperData"},
};

const WCHAR kSleepTime[] = u"SleepTime";
constexpr DWORD kSleepTimeMaxBytes = 522;
// More minutes than a stored sleep time is read as.
constexpr DWORD kSleepTimeMostMinutes = 1000000;

}  // namespace

void GetShortUserName(WCHAR* out, size_t cch) {
  if (!out || cch == 0) return;
  out[0] = 0;
  WCHAR name[UNLEN + 1] = {};
  DWORD n = ARRAYSIZE(name);
  if (!GetUserNameW(name, &n)) return;
  StringCchCopyNW(out, cch < kShortUserNameChars ? cch : kShortUserNameChars, name, kShortUserNameChars - 1);
}

bool PrinterBlobValueNames(int kind, WCHAR (&sizeName)[kPrinterValueNameChars],
                           WCHAR (&dataName)[kPrinterValueNameChars]) {
  if (kind < 0 || kind >= (int)ARRAYSIZE(kPairs)) return false;
  WCHAR user[kShortUserNameChars] = {};
  if (kind == kUserDevmodeBlob) GetShortUserName(user, ARRAYSIZE(user));
  StringCchPrintfW(sizeName, kPrinterValueNameChars, u"%s%s", kPairs[kind].size, user);
  StringCchPrintfW(dataName, kPrinterValueNameChars, u"%s%s", kPairs[kind].data, user);
  return true;
}

bool WritePrinterBlob(HANDLE printer, const void* data, DWORD length, int kind) {
  WCHAR sizeName[kPrinterValueNameChars], dataName[kPrinterValueNameChars];
  if (!PrinterBlobValueNames(kind, sizeName, dataName) || (!data && length)) return false;
  if (SetPrinterDataW(printer, sizeName, REG_DWORD, reinterpret_cast<LPBYTE>(&length), sizeof(length)) !=
      ERROR_SUCCESS)
    return false;
  return SetPrinterDataW(printer, dataName, REG_BINARY, static_cast<LPBYTE>(const_cast<void*>(data)), length) ==
         ERROR_SUCCESS;
}

BYTE* ReadPrinterBlob(HANDLE printer, DWORD* length, int kind) {
  WCHAR sizeName[kPrinterValueNameChars], dataName[kPrinterValueNameChars];
  if (!PrinterBlobValueNames(kind, sizeName, dataName)) return nullptr;
  DWORD declared = 0, type = 0, needed = 0;
  if (GetPrinterDataW(printer, sizeName, &type, reinterpret_cast<LPBYTE>(&declared), sizeof(declared), &needed) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || needed != sizeof(declared) || declared == 0)
    return nullptr;
  // The buffer is sized by the data value itself, never by the size value.
  DWORD real = 0;
  DWORD rc = GetPrinterDataW(printer, dataName, &type, nullptr, 0, &real);
  if ((rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) || type != REG_BINARY || real == 0 || real > kPrinterBlobCap)
    return nullptr;
  auto* buffer = static_cast<BYTE*>(LocalAlloc(LPTR, real));
  if (!buffer) return nullptr;
  DWORD got = 0;
  if (GetPrinterDataW(printer, dataName, &type, buffer, real, &got) != ERROR_SUCCESS || got != real ||
      type != REG_BINARY) {
    LocalFree(buffer);
    return nullptr;
  }
  if (length) *length = real;
  return buffer;
}

bool WritePrinterDataRecord(HANDLE printer) {
  DWORD length = 0;
  BYTE* old = ReadPrinterBlob(printer, &length, kPrinterDataBlob);
  PrinterDataRecord record{};
  record.version = kPrinterDataVersion;
  record.size = sizeof(record);
  if (old) {
    WORD version = 0, size = 0;
    if (length >= 2) memcpy(&version, old, 2);
    if (length >= 4) memcpy(&size, old + 2, 2);
    if (version >= kPrinterDataVersion) {
      // A current record stays as it is, in the 8 bytes of a record.
      record = PrinterDataRecord{};
      memcpy(&record, old, length < sizeof(record) ? length : sizeof(record));
    } else {
      // The old record's own bytes, as many as its size says and it holds.
      DWORD keep = length >= 4 ? size : length;
      if (keep > length) keep = length;
      if (keep > sizeof(record)) keep = sizeof(record);
      memcpy(&record, old, keep);
      record.version = kPrinterDataVersion;
      record.size = sizeof(record);
    }
    LocalFree(old);
  }
  // A refused write is not the upgrade's failure: the next upgrade tries again.
  WritePrinterBlob(printer, &record, sizeof(record), kPrinterDataBlob);
  return true;
}

bool WriteSleepTime(HANDLE printer, DWORD minutes) {
  WCHAR text[16];
  StringCchPrintfW(text, ARRAYSIZE(text), u"%u", minutes);
  DWORD bytes = (DWORD)((lstrlenW(text) + 1) * sizeof(WCHAR));
  return SetPrinterDataW(printer, const_cast<LPWSTR>(kSleepTime), REG_SZ, reinterpret_cast<LPBYTE>(text), bytes) ==
         ERROR_SUCCESS;
}

bool ReadSleepTime(HANDLE printer, DWORD* minutes) {
  if (!minutes) return false;
  WCHAR text[kSleepTimeMaxBytes / sizeof(WCHAR) + 1] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(kSleepTime), &type, reinterpret_cast<LPBYTE>(text),
                      kSleepTimeMaxBytes, &needed) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  // Only decimal digits up to the terminating zero are a sleep time; anything
  // else (nothing, a sign, letters, a number past any time the device takes)
  // cannot be read.
  if (!text[0]) return false;
  DWORD value = 0;
  for (const WCHAR* p = text; *p; ++p) {
    if (*p < u'0' || *p > u'9' || value > kSleepTimeMostMinutes / 10) return false;
    value = value * 10 + (*p - u'0');
  }
  if (value > kSleepTimeMostMinutes) return false;
  *minutes = value;
  return true;
}
