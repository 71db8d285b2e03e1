// The document and printer events as the application's GDI and the spooler
// raise them: jobs come from the spooler, started programs from the
// machine's journal.
#include "events.h"

#include <gtest/gtest.h>
#include <winddiui.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devmode_std.h"
#include "paths.h"
#include "printer_data.h"
#include "ui_entry_fixture.h"

namespace {

using uitestfix::kDriver;
using uitestfix::kPrinter;

// EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a function that returns a value. A path
// that fails to translate marks the test as failed, and the caller goes on with whatever the
// string holds.
std::string LinuxPath(const std::u16string& windowsPath) {
  std::string linux;
  DWORD error = 0;
  EXPECT_TRUE(plat::ToLinuxPath(windowsPath, &linux, &error));
  return linux;
}

// Places a program that ends at once under a Windows path.
void PlaceProgram(const std::u16string& windowsPath) {
  // The single quotes keep a path with spaces together in the shell.
  std::string to = LinuxPath(windowsPath);
  ASSERT_EQ(std::system(("cp /bin/true '" + to + "'").c_str()), 0);
}

// The programs started, as "image|command line|show" without the rest.
std::vector<std::string> Started() {
  // The nested searches find the third bar, and the text is cut just before it: "a.exe|"a.exe"
  // VX|0|more" becomes "a.exe|"a.exe" VX|0".
  std::vector<std::string> out;
  for (const plat::JournalEntry& e : plat::JournalEntries("process")) {
    size_t third = e.text.find('|', e.text.find('|', e.text.find('|') + 1) + 1);
    out.push_back(e.text.substr(0, third));
  }
  return out;
}

const char kMonitor[] = "C:\\Windows\\System32\\ZX5531B7sm.exe";
// The prompt program in the driver's folder.
std::string Prompt() { return plat::Utf8(uitestfix::ProgramFolder()) + "ZX5531B7Flipdlg.exe"; }

class DocumentEvents : public uitestfix::DriverMachine {
 protected:
  // A job of the spooler whose devmode is `dm` (`bytes` long).
  DWORD StartJob(const void* dm, DWORD bytes) {
    // PRINTER_DEFAULTSW wants a devmode it may write to, hence the copy. It is exactly `bytes`
    // long, so a job given only the standard part has no private bytes behind it.
    std::vector<BYTE> copy(static_cast<const BYTE*>(dm), static_cast<const BYTE*>(dm) + bytes);
    PRINTER_DEFAULTSW defaults{nullptr, reinterpret_cast<DEVMODEW*>(copy.data()), PRINTER_ACCESS_USE};
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &job_, &defaults));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Document"), nullptr, nullptr};
    // The result is the job's number, or 0 on failure. The job stays open until EndJob, because
    // the event under test looks it up by that number.
    return StartDocPrinterW(job_, 1, reinterpret_cast<LPBYTE>(&doc));
  }
  void EndJob() {
    EndDocPrinter(job_);
    ClosePrinter(job_);
  }
  HANDLE job_ = nullptr;
};

TEST_F(DocumentEvents, StartOfDocumentStartsTheMonitorHiddenAndResetsTheFlag) {
  // With the program missing, the handler waits at least 500 ms before it gives up. On the virtual
  // clock that costs the test no real time.
  plat::SetVirtualClock(true);
  uint64_t before = plat::ClockNowMs();
  WCHAR folder[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, folder);
  // A missing program is no failure.
  EXPECT_EQ(DrvDocumentEvent(printer_, nullptr, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr), 1);
  EXPECT_GE(plat::ClockNowMs() - before, 500u);
  plat::SetVirtualClock(false);
  EXPECT_TRUE(Started().empty());

  PlaceProgram(plat::Utf16(kMonitor));
  EXPECT_EQ(DrvDocumentEvent(printer_, nullptr, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr), 1);
  // The command line is the quoted image path followed by the printer's name, and the last field,
  // 0, is SW_HIDE.
  EXPECT_EQ(Started(), std::vector<std::string>{std::string(kMonitor) + "|\"" + kMonitor + "\" VX Printer|0"});
  // The application keeps its current folder.
  WCHAR after[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_EQ(std::u16string(after), std::u16string(folder));

  WCHAR appData[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData), S_OK);
  std::string ini = LinuxPath(std::u16string(appData) + u"\\VX\\ZX5531B7\\ZX5531B7sm.dat");
  // The file is read by Python instead of the profile functions, so the check does not rest on the
  // code that wrote it. Setting optionxform to str makes the key's case count, as configparser
  // would otherwise fold it to lower case.
  std::string script = "python3 -c \"import configparser,sys; c=configparser.ConfigParser(); c.optionxform=str; "
                       "c.read(sys.argv[1]); print(c['VX Printer']['UserCloseFlipdlg'])\" '" + ini + "'";
  FILE* p = popen(script.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[64] = {};
  // popen succeeds even if the script fails. A missing file, section or key shows up here, as no
  // line on the output.
  ASSERT_NE(fgets(line, sizeof line, p), nullptr);
  pclose(p);
  EXPECT_STREQ(line, "0\n");
}

TEST_F(DocumentEvents, AReadOnlySettingsFileIsClearedAndWritten) {
  WCHAR appData[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData), S_OK);
  std::u16string dir = std::u16string(appData) + u"\\VX";
  // CreateDirectoryW makes one level at a time, so the parent comes first. The results are ignored
  // because the folders may already exist.
  CreateDirectoryW(dir.c_str(), nullptr);
  dir += u"\\ZX5531B7";
  CreateDirectoryW(dir.c_str(), nullptr);
  std::u16string file = dir + u"\\ZX5531B7sm.dat";
  // The foreign key creates the file and must still be there at the end, which shows that clearing
  // the attribute did not replace the file.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"Key", u"1", file.c_str()));
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  // Proves that the attribute really blocks a plain write, so the success below must come from
  // ResetFlipPromptFlag clearing it.
  EXPECT_FALSE(WritePrivateProfileStringW(u"VX Printer", u"UserCloseFlipdlg", u"0", file.c_str()));
  ResetFlipPromptFlag(kPrinter);
  EXPECT_EQ(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  WCHAR value[8] = {};
  GetPrivateProfileStringW(u"VX Printer", u"UserCloseFlipdlg", u"", value, 8, file.c_str());
  EXPECT_EQ(std::u16string(value), u"0");
  GetPrivateProfileStringW(u"Other", u"Key", u"", value, 8, file.c_str());
  EXPECT_EQ(std::u16string(value), u"1");
}

TEST_F(DocumentEvents, AfterStartOfDocumentStartsThePromptForTwoSidedJobs) {
  const std::string prompt = Prompt();
  PlaceProgram(plat::Utf16(prompt));
  // Without the private part the prompt never starts, whatever the other values are. With it, any
  // one of three things is enough: a public duplex of 2 or 3, a DuplexPrompt of 1, or a private
  // Duplex of 5. So {true, 1, 0} starts nothing, but the same case with a private 5 does.
  struct Case {
    bool privatePart;
    SHORT duplex;
    SHORT prompt;
    bool started;
    SHORT privateDuplex = 1;  // 5: manual two-sided as the settings pages leave it
  } cases[] = {
      {false, 2, 1, false}, {false, 1, 1, false}, {true, 1, 0, false}, {true, 1, 1, true},
      {true, 2, 0, true},   {true, 3, 0, true},   {true, 3, 1, true},  {true, 1, 0, true, 5},
      {false, 1, 0, false, 5},
  };
  for (const Case& c : cases) {
    // Started() returns everything journalled since the last clearing, so each case needs an empty
    // journal to be judged alone.
    plat::JournalClear();
    auto dm = std::make_unique<DriverDevmode>();
    InitDefaultDevmode(dm.get(), kDriver);
    dm->dmPublic.dmDuplex = c.duplex;
    dm->dmPrivate.DuplexPrompt = c.prompt;
    dm->dmPrivate.Duplex = c.privateDuplex;
    // The extra size in the header and the length handed to StartJob have to agree, or the header
    // would promise private bytes that the job does not have.
    if (!c.privatePart) dm->dmPublic.dmDriverExtra = 0;
    DWORD job = StartJob(dm.get(), c.privatePart ? kDriverDevmodeSize : kStandardDevmodeSize);
    ASSERT_NE(job, 0u);
    EXPECT_EQ(DrvDocumentEvent(printer_, nullptr, DOCUMENTEVENT_STARTDOCPOST, sizeof(job), &job, 0, nullptr), 1);
    EndJob();
    std::vector<std::string> expected;
    // The prompt is started visibly: the last field, 1, is SW_SHOWNORMAL. Its argument is the
    // driver's name, where the monitor gets the printer's.
    if (c.started) expected.push_back(prompt + "|\"" + prompt + "\" VX ZX5531B7|1");
    EXPECT_EQ(Started(), expected) << c.privatePart << " " << c.duplex << " " << c.prompt << " " << c.privateDuplex;
  }
  // No job, a short input or none: nothing, and still success.
  plat::JournalClear();
  DWORD unknown = 9999;
  EXPECT_EQ(DrvDocumentEvent(printer_, nullptr, DOCUMENTEVENT_STARTDOCPOST, 4, &unknown, 0, nullptr), 1);
  EXPECT_EQ(DrvDocumentEvent(printer_, nullptr, DOCUMENTEVENT_STARTDOCPOST, 2, &unknown, 0, nullptr), 1);
  EXPECT_EQ(DrvDocumentEvent(printer_, nullptr, DOCUMENTEVENT_STARTDOCPOST, 4, nullptr, 0, nullptr), 1);
  EXPECT_TRUE(Started().empty());
}

TEST_F(DocumentEvents, OtherEventsAnswerSupportedOrNot) {
  // Events 5 and 13 are in neither list, because they are the start of a document and the moment
  // after it, which have tests of their own above.
  for (int e : {1, 6, 10, 12}) EXPECT_EQ(DrvDocumentEvent(printer_, nullptr, e, 0, nullptr, 0, nullptr), 1) << e;
  for (int e : {0, 2, 3, 4, 7, 8, 9, 11, 14, 15})
    EXPECT_EQ(DrvDocumentEvent(printer_, nullptr, e, 0, nullptr, 0, nullptr), 0) << e;
  EXPECT_TRUE(Started().empty());
}

class PrinterEvents : public uitestfix::DriverMachine {
 protected:
  // The missing modules and the denied right are set outside the fixture's own members, so they
  // are undone here before the base class takes the machine down. A test that ends early would
  // otherwise pass them on to the next one.
  void TearDown() override {
    plat::SetMissingModules("");
    plat::DenyPrinterAdministration(kPrinter, false);
    DriverMachine::TearDown();
  }
  std::unique_ptr<BYTE[]> Level8(DWORD* bytes) {
    DWORD needed = 0;
    // This first call is expected to fail. It only fills in the size for the buffer that the
    // second call uses.
    GetPrinterW(printer_, 8, nullptr, 0, &needed);
    auto info = std::make_unique<BYTE[]>(needed);
    EXPECT_TRUE(GetPrinterW(printer_, 8, info.get(), needed, &needed));
    *bytes = needed;
    return info;
  }
  DWORD GlobalDevmodeBytes() {
    DWORD bytes = 0;
    auto info = Level8(&bytes);
    // pDevMode points into the buffer that `info` owns, so the sizes must be read before it goes
    // out of scope. A printer without a default devmode gives 0.
    const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_8W*>(info.get())->pDevMode;
    return dm ? (DWORD)dm->dmSize + dm->dmDriverExtra : 0;
  }
  // Returns 0 if nothing is stored, the length if the blob is a devmode of this driver, and 1 for
  // anything else. The length is tested before the signature, so the comparison stays inside the
  // data.
  DWORD UserDevmodeBytes() {
    DWORD length = 0;
    BYTE* data = ReadPrinterBlob(printer_, &length, kUserDevmodeBlob);
    if (!data) return 0;
    bool ours = length >= kDriverDevmodeSize && memcmp(data + kStandardDevmodeSize, "PRIV", 4) == 0;
    LocalFree(data);
    return ours ? length : 1;
  }
};

TEST_F(PrinterEvents, InitialiseAndCacheRefreshStoreTheDefaultDevmode) {
  for (int event : {PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_CACHE_REFRESH}) {
    plat::JournalClear();
    // A length of 0 takes the printer's default devmode away, so the one found after the event was
    // put there by that event.
    plat::SetPrinterDevmode(kPrinter, "x", 0);
    EXPECT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(kPrinter), event, 0, 0)) << event;
    EXPECT_EQ(UserDevmodeBytes(), kDriverDevmodeSize);
    EXPECT_EQ(GlobalDevmodeBytes(), kDriverDevmodeSize);
    WCHAR user[64];
    DWORD n = 64;
    ASSERT_TRUE(GetUserNameW(user, &n));
    EXPECT_EQ(std::u16string(user), u"User");
  }
  // The spooler's account was left again before anything was written.
  std::vector<std::string> calls;
  // The journal is cleared at the start of each round, so these are the calls of the cache refresh
  // alone. They are reduced to three words in the order made, and the prefix "SetPrinter" also
  // covers the calls that store printer data.
  for (const plat::JournalEntry& e : plat::JournalEntries("spooler"))
    if (e.text.find("Printer") != std::string::npos && e.text.find("Revert") != std::string::npos) calls.push_back("revert");
    else if (e.text.find("ImpersonatePrinterClient") != std::string::npos) calls.push_back("impersonate");
    else if (e.text.find("SetPrinter") == 0) calls.push_back("set");
  // With the revert first and the impersonation second, no write can have come before the client's
  // identity was back.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "revert");
  EXPECT_EQ(calls[1], "impersonate");
}

TEST_F(PrinterEvents, TheGlobalDefaultNeedsTheClientsRightToAdminister) {
  DEVMODEW standard;
  InitStandardDevmode(&standard, kDriver);
  standard.dmDriverExtra = 0;
  // A default without private bytes is shorter than the driver's own, so the length alone shows
  // whether the event replaced it.
  ASSERT_TRUE(plat::SetPrinterDevmode(kPrinter, &standard, sizeof(standard)));
  plat::DenyPrinterAdministration(kPrinter, true);
  EXPECT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(kPrinter), PRINTER_EVENT_CACHE_REFRESH, 0, 0));
  // Denying the right does not fail the event: the user's devmode is stored all the same, and only
  // the printer-wide default keeps its old length.
  EXPECT_EQ(UserDevmodeBytes(), kDriverDevmodeSize);
  EXPECT_EQ(GlobalDevmodeBytes(), (DWORD)sizeof(standard));
  plat::DenyPrinterAdministration(kPrinter, false);
  EXPECT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(kPrinter), PRINTER_EVENT_CACHE_REFRESH, 0, 0));
  EXPECT_EQ(GlobalDevmodeBytes(), kDriverDevmodeSize);
}

TEST_F(PrinterEvents, FailuresAndEventsWithoutEffect) {
  EXPECT_FALSE(DrvPrinterEvent(const_cast<LPWSTR>(u"No Printer"), PRINTER_EVENT_INITIALIZE, 0, 0));
  EXPECT_FALSE(DrvPrinterEvent(const_cast<LPWSTR>(u"No Printer"), PRINTER_EVENT_CACHE_REFRESH, 0, 0));
  WCHAR user[64];
  DWORD n = 64;
  ASSERT_TRUE(GetUserNameW(user, &n));
  EXPECT_EQ(std::u16string(user), u"User");  // the client again, on the failing path too
  // The plain name takes the whole module away, and the form with an exclamation mark only that
  // one function. The event has to fail in each case, since it needs both functions to change
  // identity and come back.
  for (const char* missing : {"spoolss.dll", "spoolss.dll!RevertToPrinterSelf", "spoolss.dll!ImpersonatePrinterClient"}) {
    plat::SetMissingModules(missing);
    EXPECT_FALSE(DrvPrinterEvent(const_cast<LPWSTR>(kPrinter), PRINTER_EVENT_CACHE_REFRESH, 0, 0)) << missing;
  }
  plat::SetMissingModules("");
  // No event has succeeded up to this point, so an empty blob shows that the failures wrote
  // nothing.
  EXPECT_EQ(UserDevmodeBytes(), 0u);
  // Events without work to do report success, even the unknown number 42, and the check after the
  // loop shows that they store nothing.
  for (int event : {PRINTER_EVENT_DELETE, PRINTER_EVENT_ATTRIBUTES_CHANGED, 0, 42})
    EXPECT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(kPrinter), event, 0, 0)) << event;
  EXPECT_EQ(UserDevmodeBytes(), 0u);
}

}  // namespace
