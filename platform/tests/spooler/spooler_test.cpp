#include <gtest/gtest.h>
#include <plat/failcall.h>
#include <plat/spooler.h>
#include <winspool.h>
#include <winspool_data.h>
#include <plat/machine.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::u16string S(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }

HANDLE Open(const std::u16string& name) {
  HANDLE h = nullptr;
  std::u16string n = name;
  EXPECT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
  return h;
}

TEST(Spooler, PrinterLevelTwoWithSizeQuery) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office", u"VX ZX5531B7 Series", u"USB003"));
  EXPECT_FALSE(plat::CreateTestPrinter(u"office", u"VX ZX5531B7 Series"));
  HANDLE h = Open(u"OFFICE");
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  ASSERT_GT(needed, sizeof(PRINTER_INFO_2W));
  std::vector<BYTE> buf(needed);
  EXPECT_FALSE(GetPrinterW(h, 2, buf.data(), needed - 1, &needed));
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(S(pi->pPrinterName), u"Office");
  EXPECT_EQ(S(pi->pDriverName), u"VX ZX5531B7 Series");
  EXPECT_EQ(S(pi->pPortName), u"USB003");
  // Level 1 names the printer and describes it as "name,driver,location".
  EXPECT_FALSE(GetPrinterW(h, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> one(needed);
  ASSERT_TRUE(GetPrinterW(h, 1, one.data(), needed, &needed));
  auto* p1 = reinterpret_cast<PRINTER_INFO_1W*>(one.data());
  EXPECT_EQ(S(p1->pName), u"Office");
  EXPECT_EQ(S(p1->pDescription), u"Office,VX ZX5531B7 Series,");
  EXPECT_EQ(S(p1->pComment), u"");
  EXPECT_FALSE(GetPrinterW(h, 7, buf.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_LEVEL);
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_FALSE(GetPrinterW(h, 2, buf.data(), (DWORD)buf.size(), &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  HANDLE none = nullptr;
  std::u16string missing = u"Nowhere";
  EXPECT_FALSE(OpenPrinterW(missing.data(), &none, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
}

TEST(Spooler, DriverInfoAndDriverDirectory) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"P1", u"VX ZX5531C4 Series"));
  HANDLE h = Open(u"P1");
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 2, buf.data(), needed, &needed));
  auto* di = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
  EXPECT_EQ(di->cVersion, 3u);
  EXPECT_EQ(S(di->pName), u"VX ZX5531C4 Series");
  EXPECT_EQ(S(di->pEnvironment), u"Windows x64");
  EXPECT_EQ(S(di->pDriverPath), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZX5531B7dr.dll");
  ClosePrinter(h);

  WCHAR dir[MAX_PATH];
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, (LPBYTE)dir, 4, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, (LPBYTE)dir, sizeof(dir), &needed));
  EXPECT_EQ(S(dir), u"C:\\Windows\\System32\\spool\\drivers\\x64");
  EXPECT_EQ(needed, (S(dir).size() + 1) * 2);
  std::u16string bad = u"Windows 3.1";
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, bad.data(), 1, (LPBYTE)dir, sizeof(dir), &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ENVIRONMENT);

  std::string folder = plat::PrinterDriverVersionFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(Spooler, DocumentPropertiesAnswersFromTheStoredDevmode) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"P2", u"VX ZX5531B7 Series"));
  HANDLE h = Open(u"P2");
  // Without a stored devmode: the plain standard part.
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0), (LONG)sizeof(DEVMODEW));
  std::vector<BYTE> stored(300, 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(stored.data());
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = 80;
  dm->dmCopies = 4;
  stored[299] = 0x5A;
  ASSERT_TRUE(plat::SetPrinterDevmode(u"P2", stored.data(), stored.size()));
  LONG size = DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(size, 300);
  std::vector<BYTE> out(size);
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, nullptr, (PDEVMODEW)out.data(), nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(out, stored);
  ClosePrinter(h);
}

// A driver with a configuration file: DocumentPropertiesW asks its UI DLL
// for the devmode's size and the devmode, made from the caller's.
TEST(Spooler, DocumentPropertiesAsksTheDriversUiDll) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"P9", u"Sheets Driver"));
  ASSERT_TRUE(plat::InstallDriverFile(std::string(VX_TEST_HELPER_DIR) + "/sheets_testmod.so", u"sheetsui.dll"));
  HANDLE h = Open(u"P9");
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 2, info.data(), needed, &needed));
  std::u16string config = u"sheetsui.dll";
  reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pConfigFile = config.data();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, info.data()));

  ASSERT_EQ(DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0), 400);
  DEVMODEW in{};
  in.dmSize = sizeof in;
  in.dmCopies = 2;
  std::vector<BYTE> out(400);
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, nullptr, (PDEVMODEW)out.data(), &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmCopies, 3);
  EXPECT_EQ(out[399], 0xA5);
  // By name, without a handle of the caller's.
  std::fill(out.begin(), out.end(), 0);
  std::u16string name = u"P9";
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, name.data(), (PDEVMODEW)out.data(), nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmCopies, 1);
  ClosePrinter(h);
}

TEST(Spooler, JobKeepsItsBytesAndWritesCanBeMadeToFail) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"P3", u"VX ZX5531B7 Series"));
  HANDLE h = Open(u"P3");
  DWORD written = 0;
  char a[] = "abc";
  EXPECT_FALSE(WritePrinter(h, a, 3, &written));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SPL_NO_STARTDOC);
  std::u16string doc = u"Report";
  DOC_INFO_1W di{doc.data(), nullptr, nullptr};
  DWORD job = StartDocPrinterW(h, 1, (LPBYTE)&di);
  ASSERT_NE(job, 0u);
  EXPECT_TRUE(WritePrinter(h, a, 3, &written));
  EXPECT_EQ(written, 3u);
  std::vector<BYTE> zeros(5000, 0);
  zeros[4999] = 7;
  EXPECT_TRUE(WritePrinter(h, zeros.data(), (DWORD)zeros.size(), &written));
  plat::SpoolerFailWrites(1);
  EXPECT_FALSE(WritePrinter(h, a, 3, &written));
  EXPECT_EQ(written, 0u);
  // A write that fails after taking part of the bytes keeps and reports them.
  plat::FailCall("WritePrinter", plat::CallFailure{ERROR_NOT_READY, 1, 1, 2});
  EXPECT_FALSE(WritePrinter(h, a, 3, &written));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_READY);
  EXPECT_EQ(written, 2u);
  // Code 0: a short write that succeeds.
  plat::FailCall("WritePrinter", plat::CallFailure{0, 1, 1, 1});
  EXPECT_TRUE(WritePrinter(h, a, 3, &written));
  EXPECT_EQ(written, 1u);
  EXPECT_TRUE(WritePrinter(h, a, 3, &written));
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(EndDocPrinter(h));
  std::vector<uint8_t> bytes = plat::SpoolJobBytes(job);
  ASSERT_EQ(bytes.size(), 3u + 5000u + 2u + 1u + 3u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "abc");
  EXPECT_EQ(bytes[3 + 4999], 7);
  EXPECT_EQ(std::string(bytes.begin() + 5003, bytes.end()), "ab" "a" "abc");
  auto jobs = plat::SpoolJobs(u"P3");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, 1);
  EXPECT_EQ(jobs[0].document, u"Report");
  ClosePrinter(h);
}

// What the disk refuses: a job whose spool file cannot be made is not begun,
// and a write the file cannot take whole leaves the job's bytes as they were
// (the file size limit lets the first part of the chunk in before it fails).
TEST(Spooler, AJobTheDiskRefusesKeepsNoPartOfIt) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"P4", u"VX ZX5531B7 Series"));
  HANDLE h = Open(u"P4");
  std::u16string doc = u"Report";
  DOC_INFO_1W di{doc.data(), nullptr, nullptr};

  const std::string folder = plat::MachineRoot() + "/spool-jobs";
  std::filesystem::remove_all(folder);
  std::ofstream(folder).put('x');  // a file where the spool folder goes
  EXPECT_EQ(StartDocPrinterW(h, 1, (LPBYTE)&di), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANTWRITE);
  DWORD needed = 0, returned = 0;
  EnumJobsW(h, 0, 10, 1, nullptr, 0, &needed, &returned);
  EXPECT_EQ(returned, 0u);
  EXPECT_TRUE(plat::SpoolJobs(u"P4").empty());
  std::filesystem::remove(folder);

  DWORD job = StartDocPrinterW(h, 1, (LPBYTE)&di);
  ASSERT_NE(job, 0u);
  std::vector<BYTE> chunk(8192, 'k');
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, chunk.data(), 100, &written));
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit tight = old;
  tight.rlim_cur = 4096;
  auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  const BOOL wrote = WritePrinter(h, chunk.data(), (DWORD)chunk.size(), &written);
  const DWORD error = GetLastError();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(error, (DWORD)ERROR_WRITE_FAULT);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(plat::SpoolJobBytes(job).size(), 100u);
  // The job goes on from its whole bytes.
  ASSERT_TRUE(WritePrinter(h, chunk.data(), 5, &written));
  EXPECT_TRUE(EndDocPrinter(h));
  EXPECT_EQ(plat::SpoolJobBytes(job), std::vector<uint8_t>(105, 'k'));
  ClosePrinter(h);
}

}  // namespace
