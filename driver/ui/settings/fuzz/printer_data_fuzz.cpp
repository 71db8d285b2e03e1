// Fuzz target of the UI DLL's reader of the printer's own data values: the
// input gives the user's name and then, value by value, whether it is there,
// its type and its bytes: the size and data values of the four binary pairs
// (the devmode pair under the user's name) and "SleepTime". The pairs are
// read, the printer-data record is upgraded and "SleepTime" read back.
// A pair reads as its data value's bytes exactly when its size value is a
// REG_DWORD other than 0 and its data value a REG_BINARY of 1 byte up to the
// cap; the upgrade leaves a record of 8 bytes of the current version or
// newer; "SleepTime" reads when it is a text of at most 522 bytes holding
// only digits, at most a million minutes, and those digits are its minutes.
#include <windows.h>
#include <plat/machine.h>
#include <plat/spooler.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "printer_data.h"
#include "spooler_printerdata.h"

namespace {

constexpr const char16_t* kPrinter = u"Fuzz Printer";
constexpr int kKinds = 4;

HANDLE Printer() {
  static HANDLE printer = [] {
    vxfuzz::MachineRoot();
    vxfuzz::Check(plat::CreateTestPrinter(kPrinter, u"VX ZX5531B7"), "the printer cannot be set up");
    std::u16string name = kPrinter;
    HANDLE h = nullptr;
    vxfuzz::Check(OpenPrinterW(name.data(), &h, nullptr), "the printer does not open");
    return h;
  }();
  return printer;
}

// A value as the input sets it.
struct Value {
  bool present = false;
  DWORD type = 0;
  std::vector<uint8_t> bytes;
};

// The types that matter to the reader, and one it knows nothing of.
DWORD TypeOf(uint8_t b) {
  static const DWORD kTypes[] = {REG_DWORD, REG_BINARY, REG_SZ, REG_NONE, 0x7777};
  return kTypes[b % 5];
}

Value DrawValue(vxfuzz::Input& in, size_t maxLength) {
  Value v;
  const uint8_t head = in.Byte();
  v.present = head & 1;
  v.type = TypeOf(head >> 1);
  // A long length takes two bytes, so that a whole devmode (5068 bytes) or
  // an overlong text comes up.
  size_t n = (head & 0x80) ? in.U16() : in.Byte();
  if (n > maxLength) n = maxLength;
  if (n > in.Remaining()) n = in.Remaining();
  for (size_t i = 0; i < n; ++i) v.bytes.push_back(in.Byte());
  return v;
}

void Put(HANDLE printer, const WCHAR* name, const Value& v) {
  if (!v.present) return;
  std::vector<uint8_t> bytes = v.bytes;
  vxfuzz::Check(SetPrinterDataW(printer, const_cast<LPWSTR>(name), v.type, bytes.empty() ? nullptr : bytes.data(),
                                static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS,
                "a printer data value cannot be set");
}

// What ReadPrinterBlob gives for a pair: the data value's bytes, or nothing.
bool PairReads(const Value& size, const Value& data) {
  DWORD declared = 0;
  if (size.bytes.size() == sizeof(declared)) memcpy(&declared, size.bytes.data(), sizeof(declared));
  return size.present && size.type == REG_DWORD && size.bytes.size() == sizeof(declared) && declared != 0 &&
         data.present && data.type == REG_BINARY && !data.bytes.empty() && data.bytes.size() <= kPrinterBlobCap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE printer = Printer();
  plat::DeletePrinterDataValues(kPrinter);
  vxfuzz::Input in(data, size);
  // The user's name (a long one is cut for the devmode pair's names).
  std::u16string user = in.Name(48);
  for (char16_t& c : user)
    if (c == 0) c = u'_';
  plat::SetMachineSetting("UserName", user.empty() ? "User" : plat::Utf8(user));

  Value sizes[kKinds], datas[kKinds];
  for (int kind = 0; kind < kKinds; ++kind) {
    WCHAR sizeName[kPrinterValueNameChars], dataName[kPrinterValueNameChars];
    vxfuzz::Check(PrinterBlobValueNames(kind, sizeName, dataName), "a pair has no names");
    sizes[kind] = DrawValue(in, 8);
    datas[kind] = DrawValue(in, 6000);
    Put(printer, sizeName, sizes[kind]);
    Put(printer, dataName, datas[kind]);
  }
  const Value sleep = DrawValue(in, 600);
  Put(printer, u"SleepTime", sleep);

  for (int kind = 0; kind < kKinds; ++kind) {
    DWORD length = 0x7777;
    BYTE* got = ReadPrinterBlob(printer, &length, kind);
    vxfuzz::Check((got != nullptr) == PairReads(sizes[kind], datas[kind]), "a pair reads when it should not or not when it should");
    if (got) {
      vxfuzz::Check(length == datas[kind].bytes.size() && memcmp(got, datas[kind].bytes.data(), length) == 0,
                    "a pair reads as other bytes than its data value");
      LocalFree(got);
    }
  }
  vxfuzz::Check(ReadPrinterBlob(printer, nullptr, kKinds) == nullptr, "a kind beyond the pairs reads");

  // The upgrade of the printer-data record.
  const bool hadRecord = PairReads(sizes[kPrinterDataBlob], datas[kPrinterDataBlob]);
  const std::vector<uint8_t> old = hadRecord ? datas[kPrinterDataBlob].bytes : std::vector<uint8_t>();
  vxfuzz::Check(WritePrinterDataRecord(printer), "the record upgrade fails");
  DWORD length = 0;
  BYTE* record = ReadPrinterBlob(printer, &length, kPrinterDataBlob);
  vxfuzz::Check(record && length == sizeof(PrinterDataRecord), "the upgraded record is not 8 bytes");
  PrinterDataRecord now;
  memcpy(&now, record, sizeof(now));
  LocalFree(record);
  WORD oldVersion = 0;
  if (old.size() >= 2) memcpy(&oldVersion, old.data(), 2);
  if (hadRecord && oldVersion >= kPrinterDataVersion) {
    // A current record is kept: its first 8 bytes, zeros behind a shorter one.
    uint8_t expected[sizeof(PrinterDataRecord)] = {};
    memcpy(expected, old.data(), old.size() < sizeof(expected) ? old.size() : sizeof(expected));
    vxfuzz::Check(memcmp(&now, expected, sizeof(now)) == 0, "a current record is changed by the upgrade");
  } else {
    vxfuzz::Check(now.version == kPrinterDataVersion && now.size == sizeof(PrinterDataRecord),
                  "an old or missing record is not upgraded to the current version and size");
    // Nothing but the old record's own bytes is carried over.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&now);
    for (size_t i = old.size() > 4 ? old.size() : 4; i < sizeof(now); ++i)
      vxfuzz::Check(bytes[i] == 0, "an upgraded record holds bytes its old record did not have");
  }

  // The Device page's sleep time: only a text of digits, up to its zero or
  // the value's end, of at most a million minutes.
  DWORD minutes = 0x7777;
  const bool read = ReadSleepTime(printer, &minutes);
  bool text = sleep.present && sleep.type == REG_SZ && sleep.bytes.size() <= 522;
  uint64_t expected = 0;
  size_t digits = 0;
  if (text) {
    // A last odd byte is a character of its own.
    const auto at = [&](size_t i) -> char16_t {
      const size_t b = 2 * i;
      return b >= sleep.bytes.size() ? 0
                                     : static_cast<char16_t>(sleep.bytes[b] |
                                                             (b + 1 < sleep.bytes.size() ? sleep.bytes[b + 1] << 8 : 0));
    };
    for (; at(digits) >= u'0' && at(digits) <= u'9'; ++digits)
      expected = std::min<uint64_t>(expected * 10 + (at(digits) - u'0'), 10000000);
    text = digits > 0 && at(digits) == 0 && expected <= 1000000;
  }
  vxfuzz::Check(read == text, "the sleep time reads when it should not or not when it should");
  if (read) vxfuzz::Check(minutes == expected, "the sleep time is not its digits");
  return 0;
}
