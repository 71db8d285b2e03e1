// The Device page, the printer sheet's only page: the driver name and its
// installed version, the maker's web site, and the sleep time of a USB
// printer, read from and set on the printer over the device command channel
// and kept as the printer data value "SleepTime".
#include "device_page.h"

#include <commctrl.h>
#include <prsht.h>
#include <strsafe.h>
#include <winspool.h>
#include <winspool_data.h>
#include <winspool_setup.h>

#include <cstring>
#include <vector>

#include "page_framework.h"
#include "printer_data.h"
#include "ui_strings.h"
#include "usb_sleep.h"

namespace {

// Shows the driver's name and version and manages the printer's sleep time. On opening, an idle
// printer is asked for its time, with the stored value as the fallback; a choice in the list is
// compared with the printer's time to mark the page changed, and Apply sends and stores it.
// Setting needs a local printer and an administrator, and for a network port the list is hidden.
// Each of these steps reads the printer's name from the spooler anew and checks for jobs before it
// sends a command.
enum : int {
  kDriverName = 1248,
  kDriverVersion = 1448,
  kSleepList = 1393,
  kSleepIcon = 1447,
  kAboutLink = 1255,
};

constexpr UINT kTitle = 274;
constexpr DWORD kPageHelp = 511;
constexpr WCHAR kMakerSite[] = u"https://www.vx-printers.example/";
constexpr WCHAR kInfKey[] = u"VX ZX5531B7-ZX5531C4-ZX5531C7 Series";
constexpr WCHAR kInfModel[] = u"GENERIC_INSTALL,USBPRINT\\VXZX5531B7-series016D";

struct SleepRow {
  int minutes;
  UINT string;
};
// InitDevicePage uses a row's index as its position in the list, so the box must keep the order in
// which rows are added. No row may have 0 minutes, since 0 stands for no selection or no answer.
constexpr SleepRow kSleepRows[] = {{1, 4081}, {5, 4083}, {15, 4084}, {30, 4085}, {60, 5026}};

struct Pair {
  int control;
  UINT id;
};
constexpr Pair kLabels[] = {{1249, 1172}, {1252, 1174}, {1255, 4080}, {1447, 4086}, {1387, 4079}};
constexpr Pair kHelp[] = {{1393, 1171}, {1447, 1171}, {1444, 1170}, {1255, 1170}, {1387, 1170}};

HWND Item(HWND page, int id) { return GetDlgItem(page, id); }

// The first call asks for the size, the second fills the buffer; a failure gives an empty vector.
// The strings of the structure point into the same buffer, so callers must copy them while the
// vector lives.
std::vector<BYTE> PrinterInfo(HANDLE printer, DWORD level) {
  DWORD needed = 0;
  GetPrinterW(printer, level, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (!needed || !GetPrinterW(printer, level, info.data(), needed, &needed)) info.clear();
  return info;
}

// The printer's name as the spooler knows it (a connection's begins with "\\").
bool PrinterName(DriverUiContext* c, WCHAR (&name)[260]) {
  name[0] = 0;
  std::vector<BYTE> info = PrinterInfo(c->printer, 1);
  if (info.empty()) return false;
  const auto* pi = reinterpret_cast<const PRINTER_INFO_1W*>(info.data());
  if (pi->pName) StringCchCopyW(name, 260, pi->pName);
  return name[0] != 0;
}

// The one gate of the sleep time: a printer of this computer and a caller
// who administers it.
bool MaySetSleepTime(const WCHAR* printerName) {
  // A backslash marks a connection, such as \\server\printer, so it is turned down. An empty name,
  // left by a failed PrinterName, is refused as well.
  return printerName[0] && !wcschr(printerName, u'\\') && IsCallerAdmin();
}

// The stored sleep time, or 1 minute when it cannot be read.
int StoredSleepTime(HANDLE printer) {
  DWORD minutes = 0;
  return ReadSleepTime(printer, &minutes) ? static_cast<int>(minutes) : 1;
}

int SelectedMinutes(HWND page) {
  HWND list = Item(page, kSleepList);
  const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
  return at < 0 ? 0 : (int)SendMessageW(list, CB_GETITEMDATA, (WPARAM)at, 0);
}

void ShowBusy(HWND page, DriverUiContext* c) { ShowPageBox(page, c, 5079, 2060, MB_OK); }

void InitDevicePage(HWND page, DriverUiContext* c) {
  WCHAR name[260];
  PrinterName(c, name);
  HWND list = Item(page, kSleepList);
  const bool gate = MaySetSleepTime(name);
  EnableWindow(list, gate ? TRUE : FALSE);
  if (gate) ShowWindow(list, SW_SHOW);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  int value = 0;
  // Comes after the gate, so a list just shown to an administrator is hidden again. The value
  // stays 0, which selects the first row.
  if (IsNetworkPort(page)) {
    ShowWindow(Item(page, kSleepIcon), SW_HIDE);
    ShowWindow(list, SW_HIDE);
    EnableWindow(list, FALSE);
  } else {
    WORD minutes = 0;
    bool asked = false;
    // The device's own time is shown to everyone; only setting it is gated.
    if (PrinterHasNoJobs(name)) asked = SendAclSleepCommand(name, &minutes, false) == 1;
    // The stored time stands in when the printer has jobs, does not answer or returns anything but
    // 1.
    value = asked ? minutes : StoredSleepTime(c->printer);
  }
  for (const SleepRow& r : kSleepRows) {
    WCHAR text[64] = {};
    LoadUiString(c->LanguageModule, r.string, text, 64);
    const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, (LPARAM)text);
    if (at >= 0) SendMessageW(list, CB_SETITEMDATA, (WPARAM)at, r.minutes);
  }
  // A time that matches no row falls back to the first one: 10 minutes selects the row of 1
  // minute, 15 the third row.
  int select = 0;
  for (int i = 0; i < (int)std::size(kSleepRows); ++i)
    if (kSleepRows[i].minutes == value) select = i;
  SendMessageW(list, CB_SETCURSEL, (WPARAM)select, 0);
}

void InitDeviceTexts(HWND page, DriverUiContext* c) {
  WCHAR text[512];
  if (LoadStringW(c->LanguageModule, kTitle, text, 512) > 0) SetWindowTextW(page, text);
  // A control keeps the text of the dialog template when its string is missing.
  for (const Pair& l : kLabels)
    if (HWND w = Item(page, l.control); w && LoadStringW(c->LanguageModule, l.id, text, 512) > 0) SetWindowTextW(w, text);
  SetWindowTextW(Item(page, kDriverName), c->driverName);
  WCHAR version[128];
  ReadInfDriverVersion(version);
  SetWindowTextW(Item(page, kDriverVersion), version);
}

// Tells the sheet whether the choice differs from the printer's time, which governs the Apply
// button. With the printer at 15 minutes, choosing 15 clears the change and 30 sets it. A busy or
// silent printer counts as 0, which matches no row, so the page is marked changed.
void OnSleepChoice(HWND page, DriverUiContext* c) {
  WCHAR name[260];
  PrinterName(c, name);
  WORD device = 0;
  if (PrinterHasNoJobs(name)) {
    if (!SendAclSleepCommand(name, &device, false)) device = 0;
  } else {
    ShowBusy(page, c);
    device = 0;
  }
  SendMessageW(GetParent(page), device == SelectedMinutes(page) ? PSM_UNCHANGED : PSM_CHANGED, (WPARAM)page, 0);
}

void ApplySleepTime(HWND page, DriverUiContext* c) {
  WCHAR name[260];
  PrinterName(c, name);
  const int minutes = SelectedMinutes(page);
  // Checked again here, because PSN_APPLY also arrives when the list is disabled or hidden.
  if (IsNetworkPort(page) || minutes == 0 || !MaySetSleepTime(name)) return;
  // With jobs waiting, neither the printer nor the stored value is changed.
  if (!PrinterHasNoJobs(name)) {
    ShowBusy(page, c);
    return;
  }
  WORD m = (WORD)minutes;
  SendAclSleepCommand(name, &m, true);
  // Kept for StoredSleepTime, which the page uses when the printer cannot be asked.
  WriteSleepTime(c->printer, static_cast<DWORD>(minutes));
}

}  // namespace

// Searches the oem*.inf files in the Windows inf folder, where installed driver packages are kept,
// and takes the version from the first one whose model entry matches exactly. `out` stays empty
// when none does.
void ReadInfDriverVersion(WCHAR (&out)[128]) {
  out[0] = 0;
  WCHAR folder[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
  // A result of MAX_PATH or more is the length needed, not a path in the buffer.
  if (n == 0 || n >= MAX_PATH || FAILED(StringCchCatW(folder, MAX_PATH, u"\\inf"))) return;
  WCHAR pattern[MAX_PATH];
  if (FAILED(StringCchPrintfW(pattern, MAX_PATH, u"%s\\oem*.inf", folder))) return;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    WCHAR path[MAX_PATH];
    // In a do-while loop `continue` goes to the condition, so the next file is still fetched.
    if (FAILED(StringCchPrintfW(path, MAX_PATH, u"%s\\%s", folder, found.cFileName))) continue;
    WCHAR model[256] = {};
    GetPrivateProfileStringW(u"VX", kInfKey, u"", model, 256, path);
    if (std::char_traits<char16_t>::length(model) != std::char_traits<char16_t>::length(kInfModel) ||
        std::char_traits<char16_t>::compare(model, kInfModel, std::char_traits<char16_t>::length(kInfModel)) != 0)
      continue;
    WCHAR driverVer[256] = {};
    GetPrivateProfileStringW(u"Version", u"DriverVer", u"", driverVer, 256, path);
    if (const WCHAR* comma = wcschr(driverVer, u',')) StringCchCopyNW(out, 128, comma + 1, 127);
    break;
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Gives 1 for idle and 0 for busy. A printer that is not in the list counts as idle; names are
// compared with case.
int PrinterHasNoJobs(const WCHAR* printerName) {
  DWORD needed = 0, count = 0;
  const DWORD flags = PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_LOCAL;
  EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed ? needed : 1);
  // A list that cannot be read counts as busy: nothing is sent then.
  if (!EnumPrintersW(flags, nullptr, 2, buffer.data(), needed, &needed, &count)) return needed == 0 ? 1 : 0;
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const WCHAR* n = printers[i].pPrinterName;
    if (n && wcscmp(n, printerName) == 0) return printers[i].cJobs != 0 ? 0 : 1;
  }
  return 1;
}

// Opens its own handle by name. It can be closed before the fields are read, because PrinterInfo
// returned a copy. Longer names are cut to 129 characters.
bool GetPrinterPortAndDriver(const WCHAR* printerName, WCHAR (&port)[130], WCHAR (&driver)[130]) {
  port[0] = driver[0] = 0;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return false;
  std::vector<BYTE> info = PrinterInfo(printer, 2);
  ClosePrinter(printer);
  if (info.empty()) return false;
  const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  if (pi->pPortName) StringCchCopyNW(port, 130, pi->pPortName, 129);
  if (pi->pDriverName) StringCchCopyNW(driver, 130, pi->pDriverName, 129);
  return true;
}

// Goes from the page's printer to its port, and from the port to the monitor that drives it, whose
// name tells a TCP/IP or WSD port. A failure on the way gives 0, so the page treats the printer as
// directly connected. A pooled printer has several ports in one string, which matches no single
// port name.
int IsNetworkPort(HWND page) {
  DriverUiContext* c = PageContext(page);
  if (!c) return 0;
  WCHAR name[260], port[130], driver[130];
  if (!PrinterName(c, name) || !GetPrinterPortAndDriver(name, port, driver)) return 0;
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  if (!needed) return 0;
  std::vector<BYTE> buffer(needed);
  if (!EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &count)) return 0;
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (!ports[i].pPortName || wcscmp(ports[i].pPortName, port) != 0) continue;
    const WCHAR* monitor = ports[i].pMonitorName ? ports[i].pMonitorName : u"";
    return wcscmp(monitor, u"TCPMON.DLL") == 0 || wcsstr(monitor, u"WSD") != nullptr ||
                   wcscmp(monitor, u"TCP MON") == 0
               ? 1
               : 0;
  }
  return 0;
}

// The null token stands for the caller's own. Under User Account Control an administrator gets 0
// until the process runs elevated, and a failed check counts as no administrator.
int IsCallerAdmin() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins))
    return 0;
  // Membership as the token grants it: a group kept for denying only does not count.
  BOOL member = FALSE;
  if (!CheckTokenMembership(nullptr, admins, &member)) member = FALSE;
  FreeSid(admins);
  return member ? 1 : 0;
}

INT_PTR CALLBACK DevicePageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      INT_PTR result = TRUE;
      // Runs before PageContext is asked; the page is filled when a context is there.
      HandleCommonPageMessage(page, msg, wParam, lParam, &result);
      if (DriverUiContext* c = PageContext(page)) {
        InitDeviceTexts(page, c);
        InitDevicePage(page, c);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      DriverUiContext* c = PageContext(page);
      if (!c) return 0;
      if (LOWORD(wParam) == kAboutLink) ShellExecuteW(page, u"open", kMakerSite, nullptr, nullptr, SW_SHOWNORMAL);
      if (LOWORD(wParam) == kSleepList && HIWORD(wParam) == CBN_SELCHANGE) OnSleepChoice(page, c);
      return 0;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      DriverUiContext* c = PageContext(page);
      if (!header) return 0;
      switch (header->code) {
        case PSN_HELP: return ShowPageHelp(page, kPageHelp);
        case PSN_RESET:
          if (c) c->Applied = 0;
          return 0;
        case PSN_APPLY:
          // The sleep time goes first, and the page returns what ApplyDocumentSettings gives, so a
          // time that was not sent does not hold back the rest.
          if (c) ApplySleepTime(page, c);
          return ApplyDocumentSettings(page, c);
        default: return 0;
      }
    }
    case WM_HELP: {
      auto* info = reinterpret_cast<HELPINFO*>(lParam);
      if (!info) return 0;
      for (const Pair& e : kHelp)
        if (e.control == info->iCtrlId) ShowPageHelp(page, e.id);
      return 0;
    }
    case WM_MOUSEMOVE: SetCursor(LoadCursorW(nullptr, IDC_ARROW)); return 0;
    default: return 0;
  }
}
