// Print processors, level 3 drivers, printers, access and job queues.
#include <winspool.h>
#include <winspool_data.h>
#include <winspool_setup.h>

#include <cstring>
#include <functional>

#include "spooler_fixture.h"

namespace {

using namespace spool_test;

// Drives the spooler through its public calls, from installing a driver to deleting a printer that
// still has jobs. The helpers put files into this folder and fill the level 3 driver and level 2
// printer structures, so a test goes from files to driver, to printer, to an opened handle and its
// queries. Refusals are checked by the return value and then at once by GetLastError, before
// another call can change it. Printers and drivers live in the test machine's spooler and not in
// this code; checks for exactly one entry rely on nothing being left over from another test.
const std::u16string kDrivers = u"C:\\Windows\\System32\\spool\\drivers\\x64";

// Puts driver files into the driver folder, where a setup program leaves them.
void DriverFiles(std::initializer_list<const char16_t*> names) {
  for (const char16_t* n : names) Touch(kDrivers + u"\\" + n);
}

// The structure only points into the local strings, which live until the call returns. Every
// driver made here names the same data and configuration files, vx.gpd and vxui.dll, so two
// drivers always share these. Several dependent files are passed in deps with a null character
// between them.
BOOL AddLevel3(const std::u16string& name, const std::u16string& driver, const std::u16string& deps,
               const WCHAR* monitor = nullptr) {
  DRIVER_INFO_3W di{};
  std::u16string n = name, env = u"Windows x64", path = kDrivers + u"\\" + driver, data = kDrivers + u"\\vx.gpd",
                 ui = kDrivers + u"\\vxui.dll", list = deps, type = u"RAW";
  // The list ends with two null characters: this one and the terminator the string keeps itself.
  list.push_back(u'\0');
  di.cVersion = 3;
  di.pName = n.data();
  di.pEnvironment = env.data();
  di.pDriverPath = path.data();
  di.pDataFile = data.data();
  di.pConfigFile = ui.data();
  di.pDependentFiles = list.data();
  di.pMonitorName = const_cast<LPWSTR>(monitor);
  di.pDefaultDataType = type.data();
  return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&di));
}

// Returns an open handle that the caller must close, or null with the reason in GetLastError.
// Fields not set here stay zero, and without a processor its pointer is null.
HANDLE NewPrinter(const char16_t* name, const char16_t* driver, const char16_t* port,
                  const char16_t* processor = nullptr) {
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = const_cast<LPWSTR>(name);
  pi.pDriverName = const_cast<LPWSTR>(driver);
  pi.pPortName = const_cast<LPWSTR>(port);
  pi.pPrintProcessor = const_cast<LPWSTR>(processor);
  return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
}

TEST(SpoolerDrivers, ProcessorDriverAndPrinterRefusals) {
  // All files a level 3 driver names must exist before it is added; gone.dll is left out on
  // purpose for the refusal below.
  DriverFiles({u"vxdrv.dll", u"vx.gpd", u"vxui.dll", u"vxres.dll"});
  Touch(u"C:\\Windows\\System32\\spool\\prtprocs\\x64\\vxproc.dll");
  ASSERT_TRUE(plat::AddTestPort(u"USB001"));
  std::u16string proc = u"VXProc", file = u"vxproc.dll", missing = u"none.dll", other = u"Other";
  struct Case {
    const char* what;
    std::function<bool()> call;
    DWORD error;  // 0: succeeds
  };
  // The rows run in order and build on each other: the second attempt at the processor needs the
  // first, the printer needs processor and driver, and the taken name needs the printer. That row
  // also shows that names differing only in case are the same name. The later refusals each have
  // one wrong value, so the error can only come from that one.
  std::vector<Case> cases = {
      {"processor file missing", [&] { return AddPrintProcessorW(nullptr, nullptr, missing.data(), other.data()); },
       ERROR_FILE_NOT_FOUND},
      {"processor", [&] { return AddPrintProcessorW(nullptr, nullptr, file.data(), proc.data()); }, 0},
      {"processor again", [&] { return AddPrintProcessorW(nullptr, nullptr, file.data(), proc.data()); },
       ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED},
      {"driver file missing", [&] { return AddLevel3(u"VX Driver", u"vxdrv.dll", u"gone.dll"); }, ERROR_FILE_NOT_FOUND},
      {"monitor unknown", [&] { return AddLevel3(u"VX Driver", u"vxdrv.dll", u"vxres.dll", u"No LM"); },
       ERROR_UNKNOWN_PRINT_MONITOR},
      {"driver", [&] { return AddLevel3(u"VX Driver", u"vxdrv.dll", u"vxres.dll"); }, 0},
      {"printer", [&] { return ClosePrinter(NewPrinter(u"Office", u"VX Driver", u"USB001", u"VXProc")); }, 0},
      {"name taken", [&] { return NewPrinter(u"OFFICE", u"VX Driver", u"USB001") != nullptr; },
       ERROR_PRINTER_ALREADY_EXISTS},
      {"comma", [&] { return NewPrinter(u"A,B", u"VX Driver", u"USB001") != nullptr; }, ERROR_INVALID_PRINTER_NAME},
      {"backslash", [&] { return NewPrinter(u"A\\B", u"VX Driver", u"USB001") != nullptr; },
       ERROR_INVALID_PRINTER_NAME},
      {"port", [&] { return NewPrinter(u"P", u"VX Driver", u"USB009") != nullptr; }, ERROR_UNKNOWN_PORT},
      {"driver unknown", [&] { return NewPrinter(u"P", u"Nobody", u"USB001") != nullptr; },
       ERROR_UNKNOWN_PRINTER_DRIVER},
      {"processor unknown", [&] { return NewPrinter(u"P", u"VX Driver", u"USB001", u"Nope") != nullptr; },
       ERROR_UNKNOWN_PRINTPROCESSOR},
  };
  for (const Case& c : cases) {
    // Cleared so that an error left by the row before cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(c.call(), c.error == 0) << c.what;
    // The error code is looked at for refusals only, since a call that succeeds need not reset it.
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
  }
  // The files went into the version folder "3".
  EXPECT_TRUE(Exists(kDrivers + u"\\3\\vxres.dll"));

  // Level 3 with the size query: full paths, double-terminated dependent files.
  HANDLE h = Open(u"Office");
  DWORD n = 0;
  std::vector<BYTE> buf = Sized(
      [&](BYTE* b, DWORD size, DWORD* needed, DWORD*) { return GetPrinterDriverW(h, nullptr, 3, b, size, needed); }, &n);
  // The strings lie inside buf, so buf must stay unchanged while di is in use.
  auto* di = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  EXPECT_EQ(S(di->pDriverPath), kDrivers + u"\\3\\vxdrv.dll");
  EXPECT_EQ(S(di->pDependentFiles), kDrivers + u"\\3\\vxres.dll");
  // The path is 49 characters long, so its terminator is at index 49 and the one that ends the
  // list at index 50.
  EXPECT_EQ(di->pDependentFiles[S(di->pDependentFiles).size() + 1], u'\0');
  EXPECT_EQ(S(di->pDefaultDataType), u"RAW");
  // The printer keeps its processor; a use handle may not change or delete it.
  std::vector<BYTE> two = Sized(
      [&](BYTE* b, DWORD size, DWORD* needed, DWORD*) { return GetPrinterW(h, 2, b, size, needed); }, &n);
  EXPECT_EQ(S(reinterpret_cast<PRINTER_INFO_2W*>(two.data())->pPrintProcessor), u"VXProc");
  // The data is what GetPrinterW just returned, so the refusal is due to the handle's access and
  // not to a bad value.
  EXPECT_FALSE(SetPrinterW(h, 2, two.data(), 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeletePrinter(h));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  ClosePrinter(h);

  std::vector<BYTE> list = Sized(
      [](BYTE* b, DWORD size, DWORD* needed, DWORD* ret) {
        return EnumPrinterDriversW(nullptr, nullptr, 1, b, size, needed, ret);
      },
      &n);
  // The two refused attempts with the same driver name have left no entry behind.
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(S(reinterpret_cast<DRIVER_INFO_1W*>(list.data())->pName), u"VX Driver");
}

TEST(SpoolerDrivers, AdministerAccessAndPrinterSettings) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office", u"VX Driver", u"USB001"));
  HANDLE admin = Open(u"Office", PRINTER_ALL_ACCESS);
  ASSERT_NE(admin, nullptr);
  DWORD n = 0;
  std::vector<BYTE> two = Sized(
      [&](BYTE* b, DWORD size, DWORD* needed, DWORD*) { return GetPrinterW(admin, 2, b, size, needed); }, &n);
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(two.data());
  // Set once, before the refused call: the same buffer is sent again with a valid port, and both
  // changes must then show.
  pi->Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
  std::u16string badPort = u"USB777";
  pi->pPortName = badPort.data();
  EXPECT_FALSE(SetPrinterW(admin, 2, two.data(), 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_UNKNOWN_PORT);
  std::u16string lpt = u"LPT1:";
  pi->pPortName = lpt.data();
  ASSERT_TRUE(SetPrinterW(admin, 2, two.data(), 0));
  // The new buffer replaces the old one, so pi has to be taken from it again.
  two = Sized([&](BYTE* b, DWORD size, DWORD* needed, DWORD*) { return GetPrinterW(admin, 2, b, size, needed); }, &n);
  pi = reinterpret_cast<PRINTER_INFO_2W*>(two.data());
  EXPECT_EQ(S(pi->pPortName), u"LPT1:");
  EXPECT_TRUE(pi->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE);
  // Level 8: the global default devmode.
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  // dmFields says which members hold a value; dmCopies counts only with its flag set.
  dm.dmFields = DM_COPIES;
  dm.dmCopies = 3;
  PRINTER_INFO_8W p8{&dm};
  ASSERT_TRUE(SetPrinterW(admin, 8, reinterpret_cast<LPBYTE>(&p8), 0));
  std::vector<BYTE> eight = Sized(
      [&](BYTE* b, DWORD size, DWORD* needed, DWORD*) { return GetPrinterW(admin, 8, b, size, needed); }, &n);
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_8W*>(eight.data())->pDevMode->dmCopies, 3);
  ClosePrinter(admin);

  // A printer denied to the user, and a user without elevation, open for use only.
  plat::DenyPrinterAdministration(u"Office");
  EXPECT_EQ(Open(u"Office", PRINTER_ACCESS_ADMINISTER), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // Lifted again, so that the next refusal can only come from the missing elevation.
  plat::DenyPrinterAdministration(u"Office", false);
  plat::SetMachineSetting("Elevated", "0");
  EXPECT_EQ(Open(u"Office", PRINTER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  HANDLE use = Open(u"Office", PRINTER_ACCESS_USE);
  EXPECT_NE(use, nullptr);
  ClosePrinter(use);
  // Driver and port are those of the existing printer, so only the missing right stands in the
  // way.
  EXPECT_EQ(NewPrinter(u"Second", u"VX Driver", u"USB001"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

TEST(SpoolerDrivers, ConnectionsAreListedApart) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office", u"VX Driver", u"USB001"));
  ASSERT_TRUE(plat::AddPrinterConnection(u"SERVER", u"Shared", u"VX Driver"));
  // Each flag on its own must give exactly one printer, so neither kind may slip into the other's
  // list.
  for (DWORD flags : {PRINTER_ENUM_LOCAL, PRINTER_ENUM_CONNECTIONS}) {
    DWORD n = 0;
    std::vector<BYTE> buf = Sized(
        [&](BYTE* b, DWORD size, DWORD* needed, DWORD* ret) {
          return EnumPrintersW(flags, nullptr, 2, b, size, needed, ret);
        },
        &n);
    ASSERT_EQ(n, 1u);
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    if (flags == PRINTER_ENUM_LOCAL) {
      EXPECT_EQ(S(pi->pPrinterName), u"Office");
      EXPECT_EQ(pi->pServerName, nullptr);
    } else {
      // The connection's name is made of server and share, while pServerName keeps the backslashes
      // but not the share.
      EXPECT_EQ(S(pi->pPrinterName), u"\\\\SERVER\\Shared");
      EXPECT_EQ(S(pi->pServerName), u"\\\\SERVER");
      EXPECT_TRUE(pi->Attributes & PRINTER_ATTRIBUTE_NETWORK);
      EXPECT_FALSE(pi->Attributes & PRINTER_ATTRIBUTE_LOCAL);
    }
  }
}

TEST(SpoolerDrivers, JobsQueueAndPendingDeletion) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office", u"VX Driver", u"USB001"));
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmCopies = 2;
  // The devmode given at opening becomes that of the documents started on this handle, which the
  // job's dmCopies of 2 shows below.
  PRINTER_DEFAULTSW defaults{nullptr, &dm, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  std::u16string name = u"Office";
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
  // Held before the document starts, or the job could be finished and gone before it is listed.
  plat::HoldPrintQueue(u"Office", true);
  std::u16string doc = u"Letter";
  // No data type is given here, yet the job must report RAW.
  DOC_INFO_1W di{doc.data(), nullptr, nullptr};
  DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di));
  ASSERT_NE(job, 0u);
  DWORD written = 0;
  char bytes[] = "data";
  // Writes the four letters without the terminator, which is why the job's size is 4 and not 5.
  ASSERT_TRUE(WritePrinter(h, bytes, 4, &written));
  ASSERT_TRUE(EndDocPrinter(h));
  // Puts a second job into the queue by the printer's name, without using the handle.
  DWORD queued = plat::QueueTestJob(u"Office", u"Second", &dm, sizeof dm);
  ASSERT_NE(queued, 0u);

  DWORD n = 0;
  std::vector<BYTE> jobs = Sized(
      [&](BYTE* b, DWORD size, DWORD* needed, DWORD* ret) { return EnumJobsW(h, 0, 10, 2, b, size, needed, ret); },
      &n);
  ASSERT_EQ(n, 2u);
  auto* j = reinterpret_cast<JOB_INFO_2W*>(jobs.data());
  // The jobs come in the order they were queued, the written document first.
  EXPECT_EQ(j[0].JobId, job);
  EXPECT_EQ(S(j[0].pDocument), u"Letter");
  EXPECT_EQ(S(j[0].pDriverName), u"VX Driver");
  EXPECT_EQ(S(j[0].pDatatype), u"RAW");
  ASSERT_NE(j[0].pDevMode, nullptr);
  EXPECT_EQ(j[0].pDevMode->dmCopies, 2);  // the open's devmode
  EXPECT_EQ(j[0].Size, 4u);
  std::vector<BYTE> one = Sized(
      [&](BYTE* b, DWORD size, DWORD* needed, DWORD*) { return GetJobW(h, queued, 1, b, size, needed); }, &n);
  EXPECT_EQ(S(reinterpret_cast<JOB_INFO_1W*>(one.data())->pDocument), u"Second");
  DWORD needed = 0;
  // An unknown job number is told apart from a buffer that is too small, although no buffer is
  // given.
  EXPECT_FALSE(GetJobW(h, 9999, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

  // Deleted with jobs: waiting, no new job, not to be opened, gone with its last job.
  ASSERT_TRUE(DeletePrinter(h));
  // The handle opened before the deletion still answers queries while the jobs wait.
  std::vector<BYTE> two = Sized(
      [&](BYTE* b, DWORD size, DWORD* needed, DWORD*) { return GetPrinterW(h, 2, b, size, needed); }, &n);
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(two.data())->Status, PRINTER_STATUS_PENDING_DELETION);
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(two.data())->cJobs, 2u);
  EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINTER_DELETED);
  EXPECT_EQ(Open(u"Office"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
  // Letting the queue run finishes both jobs, and with the last one the printer itself goes.
  plat::HoldPrintQueue(u"Office", false);
  // The buffer held this printer's data a moment ago, so its size is no reason to fail. The handle
  // can no longer be queried but must still be closed.
  EXPECT_FALSE(GetPrinterW(h, 2, two.data(), (DWORD)two.size(), &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
  EXPECT_TRUE(ClosePrinter(h));
  // The bytes stay for the tests.
  EXPECT_EQ(plat::SpoolJobBytes(job).size(), 4u);
}

TEST(SpoolerDrivers, DriverRemovalWaitsForItsLastPrinterAndKeepsSharedFiles) {
  DriverFiles({u"vxdrv.dll", u"vx.gpd", u"vxui.dll", u"vxres.dll", u"common.dll"});
  // The length is given because the text holds a null character: 9 for the first name, 1 for the
  // null and 10 for the second make 20. Without it the string would end after vxres.dll.
  ASSERT_TRUE(AddLevel3(u"VX Driver", u"vxdrv.dll", std::u16string(u"vxres.dll\0common.dll", 20)));
  ASSERT_TRUE(AddLevel3(u"VX Fax", u"vxdrv.dll", u"common.dll"));
  ASSERT_TRUE(plat::AddTestPort(u"USB001"));
  ASSERT_TRUE(ClosePrinter(NewPrinter(u"One", u"VX Driver", u"USB001")));
  ASSERT_TRUE(ClosePrinter(NewPrinter(u"Two", u"VX Driver", u"USB001")));
  std::u16string driver = u"VX Driver", fax = u"VX Fax", none = u"Nobody";
  // The first round is refused with two printers left and the second with one, so a single
  // remaining printer is enough to keep the driver.
  for (const char16_t* printer : {u"One", u"Two"}) {
    EXPECT_FALSE(DeletePrinterDriverExW(nullptr, nullptr, driver.data(), DPD_DELETE_UNUSED_FILES, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINTER_DRIVER_IN_USE);
    // Deleting needs full access; a handle opened for use only is refused.
    HANDLE h = Open(printer, PRINTER_ALL_ACCESS);
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
  }
  // No printer uses the driver any more, but this flag demands that all its files go, and the fax
  // driver needs some of them. The refusal leaves the driver installed, so the next call can still
  // remove it.
  EXPECT_FALSE(DeletePrinterDriverExW(nullptr, nullptr, driver.data(), DPD_DELETE_ALL_FILES, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINTER_DRIVER_IN_USE);  // a file is shared
  ASSERT_TRUE(DeletePrinterDriverExW(nullptr, nullptr, driver.data(), DPD_DELETE_UNUSED_FILES, 0));
  // The only file that the fax driver does not name, and so the only one to go.
  EXPECT_FALSE(Exists(kDrivers + u"\\3\\vxres.dll"));
  EXPECT_TRUE(Exists(kDrivers + u"\\3\\vx.gpd"));  // shared as well
  EXPECT_TRUE(Exists(kDrivers + u"\\3\\common.dll"));  // the fax driver lists it
  EXPECT_TRUE(Exists(kDrivers + u"\\3\\vxdrv.dll"));
  EXPECT_FALSE(DeletePrinterDriverExW(nullptr, nullptr, none.data(), 0, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_UNKNOWN_PRINTER_DRIVER);
  // Without a flag the files stay.
  ASSERT_TRUE(DeletePrinterDriverExW(nullptr, nullptr, fax.data(), 0, 0));
  EXPECT_TRUE(Exists(kDrivers + u"\\3\\common.dll"));
}

}  // namespace
