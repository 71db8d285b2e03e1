// "rundll32.exe" of the simulated machine. It knows one entry point, the
// printer UI's "printui.dll,PrintUIEntry", with the switches
//   /n "name"  the printer
//   /dl        delete the printer through the spooler
//   /k         print a test page (a job "Test Page" on the printer's queue)
//   /q         no error boxes
// in any order and letter case. Every outcome is journalled ("rundll32").
// Exit codes: 0 done; 1 an unknown entry point or switch, no printer name, an
// unknown printer or a failed spooler call.
#include <plat/machine.h>
#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace {

// Turns a command line into one spooler session and returns its outcome as the exit code. The
// entry point checks the module and entry names, the switches are gathered into a Request, and
// only a fully accepted Request reaches the spooler. RunPrintUi then opens the printer once and
// uses that handle for the test page, the deletion or both. Failures take two routes: Refuse only
// journals, while Failed can also show a box. Error codes travel through the thread's last-error
// value, so each is read right after the call that set it.
constexpr char kJournalKind[] = "rundll32";
constexpr char kTestPageBytes[] = "Test Page\r\n";

// Ordinal comparison without regard to case. Lengths are passed explicitly because a view need not
// end in a null character.
bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                      static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

struct Request {
  std::u16string printer;
  // Set once /n is seen; the name can still be empty, so RunPrintUi tests both.
  bool named = false;
  bool remove = false;
  bool testPage = false;
  bool quiet = false;
};

// Splits the switches after the entry point; false with the switch it does not know.
bool ParseSwitches(const std::vector<std::u16string>& args, size_t first, Request* req, std::u16string* unknown) {
  for (size_t i = first; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    if (SameText(a, u"/dl")) {
      req->remove = true;
    } else if (SameText(a, u"/k")) {
      req->testPage = true;
    } else if (SameText(a, u"/q")) {
      req->quiet = true;
    } else if (SameText(a, u"/n")) {
      // A trailing /n has no name to take, so it is reported as the unknown switch.
      if (i + 1 >= args.size()) {
        *unknown = a;
        return false;
      }
      req->printer = args[++i];
      req->named = true;
    } else if (a.size() > 2 && SameText(a.substr(0, 2), u"/n")) {
      // The exact "/n" was handled above, so at least one character follows: "/nLaser" gives
      // "Laser".
      req->printer = a.substr(2);  // "/n"name"" reaches us as one argument
      req->named = true;
    } else {
      *unknown = a;
      return false;
    }
  }
  return true;
}

int Refuse(const std::string& why) {
  plat::JournalAdd(kJournalKind, "refused: " + why);
  return 1;
}

// Journals before the box opens, since MessageBoxW blocks until it is dismissed.
int Failed(const Request& req, const std::u16string& text, const std::string& journal) {
  plat::JournalAdd(kJournalKind, journal);
  if (!req.quiet) MessageBoxW(nullptr, text.c_str(), u"Printers", MB_OK | MB_ICONERROR);
  return 1;
}

std::u16string ErrorText(const std::u16string& printer, DWORD error) {
  if (error == ERROR_INVALID_PRINTER_NAME)
    return u"The printer \"" + printer + u"\" could not be found. Check the printer name.";
  return u"The operation on the printer \"" + printer + u"\" could not be completed (error " +
         plat::Utf16(std::to_string(error)) + u").";
}

bool PrintTestPage(HANDLE printer, DWORD* job) {
  DOC_INFO_1W doc{};
  // The structure holds plain pointers to these strings, which must outlive the StartDocPrinterW
  // call.
  std::u16string name = u"Test Page";
  std::u16string type = u"RAW";
  doc.pDocName = name.data();
  doc.pDatatype = type.data();
  *job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
  if (!*job) return false;
  DWORD written = 0;
  // The size leaves out the literal's terminating zero: 12 - 1 = 11 bytes, and a shorter write
  // counts as failure.
  bool ok = StartPagePrinter(printer) &&
            WritePrinter(printer, const_cast<char*>(kTestPageBytes), sizeof kTestPageBytes - 1, &written) &&
            written == sizeof kTestPageBytes - 1 && EndPagePrinter(printer);
  // Saved because EndDocPrinter, which must still close the started job, may overwrite it.
  DWORD error = ok ? 0 : GetLastError();
  // Here the last error is EndDocPrinter's own, and the caller reads it.
  if (!EndDocPrinter(printer) && ok) return false;
  if (!ok) SetLastError(error);
  return ok;
}

int RunPrintUi(const Request& req) {
  const std::string name = plat::Utf8(req.printer);
  if (!req.named || req.printer.empty())
    return Failed(req, u"No printer was named.", "printui: no printer name");
  if (!req.remove && !req.testPage) return Refuse("printui: nothing to do for \"" + name + "\"");
  HANDLE printer = nullptr;
  // Deleting needs full access; printing alone asks only for the right to use the printer.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, req.remove ? PRINTER_ALL_ACCESS : PRINTER_ACCESS_USE};
  std::u16string printerName = req.printer;
  if (!OpenPrinterW(printerName.data(), &printer, &defaults)) {
    DWORD error = GetLastError();
    return Failed(req, ErrorText(req.printer, error),
                  "printui: cannot open \"" + name + "\" (" + std::to_string(error) + ")");
  }
  int rc = 0;
  if (req.testPage) {
    DWORD job = 0;
    if (PrintTestPage(printer, &job)) {
      plat::JournalAdd(kJournalKind, "printui: test page job " + std::to_string(job) + " on \"" + name + "\"");
    } else {
      DWORD error = GetLastError();
      rc = Failed(req, ErrorText(req.printer, error),
                  "printui: test page on \"" + name + "\" failed (" + std::to_string(error) + ")");
    }
  }
  // The page goes first, while the printer still exists, and a failed page leaves the printer in
  // place.
  if (req.remove && rc == 0) {
    if (DeletePrinter(printer)) {
      plat::JournalAdd(kJournalKind, "printui: deleted \"" + name + "\"");
    } else {
      DWORD error = GetLastError();
      rc = Failed(req, ErrorText(req.printer, error),
                  "printui: delete \"" + name + "\" failed (" + std::to_string(error) + ")");
    }
  }
  ClosePrinter(printer);
  return rc;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 1;
  // Copied so that the block can be freed before any of the returns below.
  std::vector<std::u16string> args(argv, argv + argc);
  LocalFree(argv);
  if (args.size() < 2) return Refuse("no module");
  const std::u16string& target = args[1];
  size_t comma = target.find(u',');
  if (comma == std::u16string::npos) return Refuse("no entry point in \"" + plat::Utf8(target) + "\"");
  // "printui.dll,PrintUIEntry" has its comma at index 11, so the entry name starts at 12.
  std::u16string module = target.substr(0, comma), entry = target.substr(comma + 1);
  if (!SameText(module, u"printui.dll") && !SameText(module, u"printui"))
    return Refuse("unknown module \"" + plat::Utf8(module) + "\"");
  if (!SameText(entry, u"PrintUIEntry")) return Refuse("unknown entry point \"" + plat::Utf8(entry) + "\"");
  Request req;
  std::u16string unknown;
  if (!ParseSwitches(args, 2, &req, &unknown)) return Refuse("printui: unknown switch \"" + plat::Utf8(unknown) + "\"");
  return RunPrintUi(req);
}
