/*
 * Runs the printer data helpers against a test printer that the fixture creates and opens before
 * each test. The first two tests pin down the spooler calls themselves: sizes, error codes and the
 * network attribute. The later ones plant raw values with Set or a write helper, call the helper
 * under test, and check the result through Get or by reading it back. The user name is a machine
 * setting shared by the tests, so switching it changes which per-user pair the next helper call
 * reaches.
 */
#include "printer_data.h"

#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/spooler.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class PrinterDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::CreateTestPrinter(u"VX Printer", u"VX ZX5531B7");
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"VX Printer"), &printer_, nullptr));
  }
  void TearDown() override {
    ClosePrinter(printer_);
    // Tests switch this name to reach other users' values; putting it back keeps the last one from
    // leaking into the next test.
    plat::SetMachineSetting("UserName", "User");
  }
  // Returns the spooler's status, where 0 is success. The size is in bytes, so text has to count
  // two per character and its terminator.
  DWORD Set(const WCHAR* name, DWORD type, const void* data, DWORD bytes) {
    return SetPrinterDataW(printer_, const_cast<LPWSTR>(name), type, (LPBYTE)data, bytes);
  }
  // Gives an empty vector on any failure, so a missing value and one over 64 bytes look alike. The
  // value's type is dropped.
  std::vector<BYTE> Get(const WCHAR* name) {
    DWORD type = 0, needed = 0;
    std::vector<BYTE> out(64);
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, out.data(), (DWORD)out.size(), &needed) != 0)
      return {};
    out.resize(needed);
    return out;
  }
  HANDLE printer_ = nullptr;
};

TEST_F(PrinterDataTest, SpoolerReportsTheTrueSizeAndMoreData) {
  const BYTE data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Stored as "Blob" and asked for as "blob" below: value names match without regard to case.
  ASSERT_EQ(Set(u"Blob", REG_BINARY, data, sizeof(data)), 0u);
  DWORD type = 0, needed = 0;
  BYTE small[4] = {};
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"blob"), &type, small, sizeof(small), &needed),
            (DWORD)ERROR_MORE_DATA);
  // The full 10, not the 4 that fit, so a caller can size its next buffer from it.
  EXPECT_EQ(needed, 10u);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"Missing"), &type, small, sizeof(small), &needed),
            (DWORD)ERROR_FILE_NOT_FOUND);
  // Another process's handle sees the same value.
  HANDLE second = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"VX Printer"), &second, nullptr));
  BYTE all[10];
  EXPECT_EQ(GetPrinterDataW(second, const_cast<LPWSTR>(u"Blob"), &type, all, sizeof(all), &needed), 0u);
  EXPECT_EQ(memcmp(all, data, 10), 0);
  ClosePrinter(second);
}

TEST_F(PrinterDataTest, LevelFourCarriesTheNetworkAttribute) {
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(printer_, 4, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  // The buffer holds the structure and also the strings it points to, so pi is good only while buf
  // keeps its storage and contents.
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(printer_, 4, buf.data(), needed, &needed));
  auto* pi = reinterpret_cast<PRINTER_INFO_4W*>(buf.data());
  EXPECT_EQ(std::u16string(pi->pPrinterName), u"VX Printer");
  EXPECT_EQ(pi->Attributes & PRINTER_ATTRIBUTE_NETWORK, 0u);

  PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<LPWSTR>(u"VX Network");
  info.pDriverName = const_cast<LPWSTR>(u"VX ZX5531B7");
  info.pPortName = const_cast<LPWSTR>(u"IP_10.0.0.5");
  info.Attributes = PRINTER_ATTRIBUTE_NETWORK;
  ASSERT_TRUE(plat::AddTestPort(u"IP_10.0.0.5"));
  HANDLE net = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(net, nullptr);
  // Tries the buffer sized for the first printer; if that is too small, the comma expression grows
  // it to the reported size and asks again. Growing may move the storage, hence the fresh cast
  // below.
  ASSERT_TRUE(GetPrinterW(net, 4, buf.data(), (DWORD)buf.size(), &needed) ||
              (buf.resize(needed), GetPrinterW(net, 4, buf.data(), needed, &needed)));
  pi = reinterpret_cast<PRINTER_INFO_4W*>(buf.data());
  EXPECT_NE(pi->Attributes & PRINTER_ATTRIBUTE_NETWORK, 0u);
  ClosePrinter(net);
}

TEST_F(PrinterDataTest, PairsPerUserWithShortNames) {
  const BYTE a[3] = {1, 2, 3}, b[2] = {9, 9};
  plat::SetMachineSetting("UserName", "alice");
  ASSERT_TRUE(WritePrinterBlob(printer_, a, sizeof(a), kUserDevmodeBlob));
  // The size half of the pair is a DWORD, so 4 bytes whatever the blob's length.
  EXPECT_EQ(Get(u"PrivateDevmodeDataSizealice").size(), 4u);
  plat::SetMachineSetting("UserName", "bob");
  ASSERT_TRUE(WritePrinterBlob(printer_, b, sizeof(b), kUserDevmodeBlob));
  DWORD len = 0;
  BYTE* got = ReadPrinterBlob(printer_, &len, kUserDevmodeBlob);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(len, 2u);
  LocalFree(got);
  // Alice's 3 bytes must have survived Bob's later write of 2.
  plat::SetMachineSetting("UserName", "alice");
  got = ReadPrinterBlob(printer_, &len, kUserDevmodeBlob);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(len, 3u);
  LocalFree(got);

  // Names longer than 31 characters share the pair of their first 31.
  std::string base(31, 'u');
  // This name and the next have 32 characters and differ only in the last, so the second user
  // finds what the first wrote.
  plat::SetMachineSetting("UserName", base + "1");
  ASSERT_TRUE(WritePrinterBlob(printer_, a, sizeof(a), kUserDevmodeBlob));
  plat::SetMachineSetting("UserName", base + "2");
  got = ReadPrinterBlob(printer_, &len, kUserDevmodeBlob);
  ASSERT_NE(got, nullptr);
  LocalFree(got);
  WCHAR shortName[kShortUserNameChars];
  GetShortUserName(shortName, ARRAYSIZE(shortName));
  EXPECT_EQ(lstrlenW(shortName), 31);
}

TEST_F(PrinterDataTest, ReadsTakeTheTrueSizeAndRefuseOddValues) {
  const BYTE data[6] = {1, 2, 3, 4, 5, 6};
  DWORD len = 0;
  struct Case {
    const char* what;
    DWORD sizeType;
    // The size written to DeviceDataSize, as opposed to dataBytes, the size really stored. With 6
    // bytes stored, a declared 4000 or 2 still gives a length of 6; only a declared 0 refuses the
    // read.
    DWORD declared;
    DWORD dataType;
    DWORD dataBytes;
    bool found;
    DWORD length;
  };
  const Case cases[] = {
      {"sound pair", REG_DWORD, 6, REG_BINARY, 6, true, 6},
      {"size value 0", REG_DWORD, 0, REG_BINARY, 6, false, 0},
      {"size value larger than the data", REG_DWORD, 4000, REG_BINARY, 6, true, 6},
      {"size value smaller than the data", REG_DWORD, 2, REG_BINARY, 6, true, 6},
      {"size value of another type", REG_SZ, 6, REG_BINARY, 6, false, 0},
      {"data of another type", REG_DWORD, 6, REG_SZ, 6, false, 0},
      {"empty data", REG_DWORD, 6, REG_BINARY, 0, false, 0},
  };
  for (const Case& c : cases) {
    // Both halves are rewritten on each pass, so no case sees the previous one's values.
    ASSERT_EQ(Set(u"DeviceDataSize", c.sizeType, &c.declared, sizeof(c.declared)), 0u);
    ASSERT_EQ(Set(u"DeviceData", c.dataType, data, c.dataBytes), 0u);
    len = 0;
    BYTE* got = ReadPrinterBlob(printer_, &len, kDeviceDataBlob);
    EXPECT_EQ(got != nullptr, c.found) << c.what;
    EXPECT_EQ(len, c.length) << c.what;
    if (got) LocalFree(got);
  }
  EXPECT_EQ(ReadPrinterBlob(printer_, &len, kCustomPaperBlob), nullptr);  // missing pair
  EXPECT_EQ(ReadPrinterBlob(printer_, &len, 4), nullptr);                 // no such kind
}

// The upgrade writes the record back as 8 bytes whatever it found: a new
// one, an old one raised to the current version, or a current one as it is.
TEST_F(PrinterDataTest, RecordUpgrade) {
  const struct Case {
    const char* what;
    std::vector<BYTE> stored;  // empty: no record
    // Fields are little-endian: 0x00, 0x06 is version 0x600 and 8, 0 is size 8. Version 0x500 is
    // raised to 0x600, while 0x700 stays.
    std::vector<BYTE> written;
  } cases[] = {
      {"no record", {}, {0x00, 0x06, 8, 0, 0, 0, 0, 0}},
      // Version 0x500, size 6: bytes 4 and 5 are kept, 6 and 7 become 0.
      {"old record", {0x00, 0x05, 6, 0, 0xAA, 0xBB, 0xCC, 0xDD}, {0x00, 0x06, 8, 0, 0xAA, 0xBB, 0, 0}},
      // Only its own bytes are read of a short old value whose size field claims more.
      {"short old record", {0x00, 0x04, 200, 0, 0x11}, {0x00, 0x06, 8, 0, 0x11, 0, 0, 0}},
      {"current record", {0x00, 0x07, 8, 0, 1, 2, 3, 4}, {0x00, 0x07, 8, 0, 1, 2, 3, 4}},
      {"longer current record", {0x00, 0x06, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8}, {0x00, 0x06, 12, 0, 1, 2, 3, 4}},
      {"short current record", {0x00, 0x06, 4, 0}, {0x00, 0x06, 4, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.stored.empty()) {
      const DWORD none = 0;  // a size of 0 reads as no record
      ASSERT_EQ(Set(u"PrinterDataSize", REG_DWORD, &none, sizeof(none)), 0u);
    } else {
      ASSERT_TRUE(WritePrinterBlob(printer_, c.stored.data(), (DWORD)c.stored.size(), kPrinterDataBlob));
    }
    ASSERT_TRUE(WritePrinterDataRecord(printer_));
    // Get returns the stored length, so this also proves the 12-byte record was cut to 8 bytes,
    // though its own size field still says 12.
    EXPECT_EQ(Get(u"PrinterData"), c.written);
    EXPECT_EQ(Get(u"PrinterDataSize"), (std::vector<BYTE>{8, 0, 0, 0}));
  }
}

TEST_F(PrinterDataTest, SleepTimeIsDecimalText) {
  ASSERT_TRUE(WriteSleepTime(printer_, 15));
  std::vector<BYTE> raw = Get(u"SleepTime");
  // "15" as UTF-16 with its terminator: three characters, 6 bytes.
  EXPECT_EQ(raw, (std::vector<BYTE>{'1', 0, '5', 0, 0, 0}));
  DWORD minutes = 0;
  ASSERT_TRUE(ReadSleepTime(printer_, &minutes));
  EXPECT_EQ(minutes, 15u);
  DWORD number = 5;
  // The number 5 would be in range, but a DWORD value is refused for its type.
  ASSERT_EQ(Set(u"SleepTime", REG_DWORD, &number, 4), 0u);
  EXPECT_FALSE(ReadSleepTime(printer_, &minutes));
  // Only a text of digits is a sleep time.
  const struct {
    std::u16string text;
    bool read;
    DWORD minutes;
  } texts[] = {
      {u"240", true, 240},      {u"0", true, 0},         {u"1000000", true, 1000000}, {u"", false, 0},
      {u"12abc", false, 0},     {u"-5", false, 0},       {u" 5", false, 0},           {u"1000001", false, 0},
      {u"99999999999", false, 0},
  };
  for (const auto& t : texts) {
    ASSERT_EQ(Set(u"SleepTime", REG_SZ, t.text.c_str(), (DWORD)((t.text.size() + 1) * sizeof(char16_t))), 0u);
    // A marker that no case expects, so a read that reports success without storing a number is
    // caught.
    minutes = 0x7777;
    EXPECT_EQ(ReadSleepTime(printer_, &minutes), t.read) << plat::Utf8(t.text);
    if (t.read) {
      EXPECT_EQ(minutes, t.minutes) << plat::Utf8(t.text);
    }
  }
}

}  // namespace
