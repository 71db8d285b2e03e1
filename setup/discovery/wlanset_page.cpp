// The Wi-Fi configuration progress page: a result thread that runs the tool
// and reads its record, a search thread (started once the record is read)
// that looks for the printer, and the UI thread that reacts to both through
// WM_INSTALL_PROGRESS.
#include "wlanset_page.h"

#include <strsafe.h>

#include <cstring>
#include <string>

#include "address_check.h"
#include "config.h"
#include "field_text.h"
#include "install_page.h"
#include "main_manage.h"
#include "post_config_search.h"
#include "printer_names.h"
#include "sysutil.h"
#include "ui_text.h"
#include "wlanset_handoff.h"

namespace {

constexpr UINT_PTR kWlansetTimer = 1;
constexpr UINT kProgressPeriodMs = 1000;
constexpr int kProgressStep = 5;
// One step above the bar's upper end of 100, so a full bar shows for one tick before it restarts:
// the count 100 gives 100, 105 gives 0, 110 gives 5. Change step, range and wrap together.
constexpr int kProgressWrap = 105;  // 5, 10, ..., 100, 0, 5, ...
constexpr DWORD kUsbSearchPollMs = 300;
// The first wait for the tool to end. The record deadline counts from before this wait, so a tool
// that stays silent gets about 90 more seconds of pipe polling after it.
constexpr DWORD kToolWaitMs = 90000;
// A tool that neither writes nor ends is given up this long after its start.
constexpr DWORD kRecordDeadlineMs = 180000;
constexpr DWORD kPipePollMs = 100;
constexpr DWORD kSearchResumeDelayMs = 5000;
// A pause follows each failed attempt, the last one too, so a fruitless search takes 9 x 6 = 54
// seconds plus the time of the searches themselves.
constexpr int kSearchAttempts = 9;
constexpr DWORD kSearchPauseMs = 6000;
constexpr UINT kTitleText = 156;

void Trace(const WCHAR* text) { OutputDebugStringW(text); }

// Neither pointer may be null: both go straight into string operations that read up to the
// terminator.
void TraceWith(const WCHAR* label, const WCHAR* value) {
  std::u16string line = std::u16string(label) + value + u"\r\n";
  OutputDebugStringW(line.c_str());
}

// The NUL-terminated text of a field of `max` bytes; a text that fills the
// field without its terminator was cut short and is no text.
std::u16string FromAnsi(const char* bytes, size_t max) {
  const size_t n = FieldTextLength(bytes, max);
  if (!n || n == max) return {};
  WCHAR out[256] = {};
  // With an explicit byte count the call adds no terminator, so the string is built from the
  // returned count. A failed conversion, or one needing more than 255 characters, returns 0 and
  // gives an empty text.
  int got = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(n), out, 255);
  return std::u16string(out, got > 0 ? static_cast<size_t>(got) : 0);
}

// The printer name to create for a model key: the next free name of its
// PriName/PriModel text.
std::u16string PrinterNameOf(const WCHAR* modelKey) {
  WCHAR base[260] = {};
  // The reader leaves the buffer alone when no attribute matches the key; the zeroed buffer then
  // makes the base name empty.
  ReadConfigAttr("/SERTUP_INFO/PriName/PriModel", modelKey, base, 260);
  return NextPrinterName(base, 0);
}

// Takes arrays of exactly 256 characters, so a field of another size does not compile. A longer
// text is cut to 255 characters and stays terminated.
void Copy(WCHAR (&out)[256], const std::u16string& text) { StringCchCopyW(out, 256, text.c_str()); }

}  // namespace

BEGIN_MESSAGE_MAP(Dlg_Wlanset, CDialog)
ON_WM_CTLCOLOR()
ON_WM_TIMER()
ON_WM_SHOWWINDOW()
ON_MESSAGE(WM_INSTALL_PROGRESS, &Dlg_Wlanset::OnInstallProgress)
END_MESSAGE_MAP()

Dlg_Wlanset::Dlg_Wlanset(CDlg_MainManage* frame)
    : CWizardPage(IDD_WLANSET, frame), m_hLeaveEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Dlg_Wlanset::~Dlg_Wlanset() {
  // Threads of this page must not outlive it. Their waits (for the tool, its
  // record and the pauses) end at once, a tool still running is ended, and a
  // search thread still waiting for its start is let go and ends at once:
  // closing the page does not hang the window.
  Leave();
  // Must come after Leave() and before the waits: a suspended thread would never end, and one
  // resumed earlier could begin a search. On a thread already running the call changes nothing.
  if (m_hSearchThread) ResumeThread(m_hSearchThread);
  for (HANDLE* thread : {&m_hResultThread, &m_hSearchThread})
    if (*thread) {
      // Waiting here on the UI thread cannot deadlock with PostProgress, which posts and does not
      // wait for the window to answer.
      WaitForSingleObject(*thread, INFINITE);
      CloseHandle(*thread);
      *thread = nullptr;
    }
  // Closed last, because the threads wait on this event until they end.
  if (m_hLeaveEvent) CloseHandle(m_hLeaveEvent);
}

// One-way: nothing clears the flag or resets the event, so a second call is harmless. The flag is
// set first, so a thread woken by the event already sees it. The event is manual-reset and
// therefore releases both threads and each later wait.
void Dlg_Wlanset::Leave() {
  m_bLeaving = true;
  if (m_hLeaveEvent) SetEvent(m_hLeaveEvent);
}

bool Dlg_Wlanset::PauseUnlessLeaving(DWORD ms) {
  if (m_bLeaving) return true;
  // Without an event the pause cannot be cut short: it sleeps the full time and then reports the
  // flag.
  if (!m_hLeaveEvent) {
    Sleep(ms);
    return m_bLeaving;
  }
  return WaitForSingleObject(m_hLeaveEvent, ms) == WAIT_OBJECT_0;
}

void Dlg_Wlanset::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_WLANSET_PROGRESS, m_Progress);
  DDX_Control(dx, IDC_WLANSET_GROUP, m_Group);
  DDX_Control(dx, IDC_WLANSET_STATUS, m_Status);
}

void Dlg_Wlanset::ApplyStatus(UINT statusText) {
  const ControlText texts[] = {{&m_Group, 206}, {&m_Status, static_cast<int>(statusText)}};
  ApplyControlTexts(texts, 2);
}

BOOL Dlg_Wlanset::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches the control members; the status and progress
  // calls below need them attached.
  CDialog::OnInitDialog();
  AutomaticWifiHost().frame = m_pFrame;
  m_WhiteBrush.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  // Has to precede the text loading below, which takes its strings from the current resource
  // handle.
  AfxSetResourceHandle(m_pFrame->m_hLanguageDll);
  ApplyStatus(255);
  if (!m_pFrame->m_WifiSsid.empty()) {
    // "&" would underline the next letter: doubled it shows as itself.
    std::u16string ssid;
    for (char16_t c : m_pFrame->m_WifiSsid) {
      ssid += c;
      if (c == u'&') ssid += u'&';
    }
    WCHAR text[kUiTextWidth] = {};
    LoadStringW(AfxGetResourceHandle(), 337, text, kUiTextWidth);
    std::u16string status = text;
    size_t at = status.find(u"%Text%");
    // Replaces the first placeholder, 6 characters long; a text without one is shown as it is. The
    // SSID "A&B" goes in as "A&&B" and appears as "A&B".
    if (at != std::u16string::npos) status.replace(at, 6, ssid);
    m_Status.SetWindowText(status.c_str());
  }
  SetTimer(kWlansetTimer, kProgressPeriodMs, nullptr);
  m_Progress.SetRange(0, 100);
  m_Progress.SetStep(1);
  WCHAR stop[260] = {};
  if (ReadConfigAttr("/SERTUP_INFO/STOPPROCESS/files", u"Wi-Fi", stop, 260) && stop[0]) KillProcessByName(stop);
  m_Result = {};
  return TRUE;
}

HBRUSH Dlg_Wlanset::OnCtlColor(CDC* dc, CWnd*, UINT) {
  dc->SetTextColor(RGB(0, 0, 0));
  // The page keeps ownership of the brush; it is a member because the controls paint with it after
  // this returns.
  return static_cast<HBRUSH>(m_WhiteBrush.GetSafeHandle());
}

void Dlg_Wlanset::OnTimer(UINT_PTR id) {
  CDialog::OnTimer(id);
  // Message boxes keep dispatching timer messages, so the flag is what holds the bar still while
  // one is open.
  if (!m_bAnimating) return;
  m_nProgress += kProgressStep;
  m_Progress.SetPos(m_nProgress % kProgressWrap);
}

void Dlg_Wlanset::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  // A repeated show message must not start a second tool while the result thread's handle is held.
  if (!show || m_hResultThread) return;
  m_Progress.SetPos(0);
  m_hResultThread = CreateThread(nullptr, 0, WaitWlansetResult, this, 0, nullptr);
  // Created suspended because it reads m_Result, which the result thread is still to fill. The
  // handler of kWlansetRecordRead resumes it.
  m_hSearchThread = CreateThread(nullptr, 0, FindConfiguredPrinter, this, CREATE_SUSPENDED, nullptr);
}

// Posted, not sent: the UI thread waits in CloseThread for the posting thread to end, and a sent
// message would leave each waiting for the other.
void Dlg_Wlanset::PostProgress(WPARAM wParam) { PostMessageW(m_hWnd, WM_INSTALL_PROGRESS, wParam, 0); }

DWORD WINAPI Dlg_Wlanset::WaitWlansetResult(LPVOID param) {
  static_cast<Dlg_Wlanset*>(param)->ReadToolResult();
  return 0;
}

void Dlg_Wlanset::ReadToolResult() {
  // The condition does the pausing, so the body is empty. If the page goes, the loop ends with
  // m_bLeaving set and the test below skips the tool.
  while (m_pFrame->m_bUsbSearchRunning && !PauseUnlessLeaving(kUsbSearchPollMs)) {
  }
  WifiToolHost& host = AutomaticWifiHost();
  bool read = false;
  if (!m_bLeaving && CallWifiExe(&host, 1)) {
    const DWORD start = GetTickCount();
    // The tool's run, or the page going, whichever comes first.
    HANDLE ends[] = {host.process.hProcess, m_hLeaveEvent};
    // The outcome is not examined: the loop below finds out by itself whether a record came, the
    // tool ended or the page is going. Without the event just the process is waited for.
    WaitForMultipleObjects(m_hLeaveEvent ? 2 : 1, ends, FALSE, kToolWaitMs);
    for (;;) {
      DWORD available = 0;
      // Peeking neither blocks nor removes bytes, whereas a plain read would hang on a tool that
      // stays silent.
      if (!PeekNamedPipe(host.pipeRead, nullptr, 0, nullptr, &available, nullptr)) break;  // ended without a record
      bool ended = WaitForSingleObject(host.process.hProcess, 0) == WAIT_OBJECT_0;
      // With 40 bytes in the pipe, a running tool is polled again, while an ended one can add
      // nothing and counts as having given no record.
      if (available >= sizeof m_Result || ended) {
        // A record is all 88 bytes or nothing.
        DWORD got = 0;
        read = available >= sizeof m_Result &&
               ReadFile(host.pipeRead, &m_Result, sizeof m_Result, &got, nullptr) && got == sizeof m_Result;
        break;
      }
      // The unsigned subtraction stays right when the tick count wraps to 0. Deadline and leaving
      // page end alike: the tool is stopped and no record is taken.
      if (GetTickCount() - start >= kRecordDeadlineMs || PauseUnlessLeaving(kPipePollMs)) {
        TerminateProcess(host.process.hProcess, 1);
        break;
      }
    }
    // CallWifiExe leaves these two handles to its caller; clearing the structure keeps the host,
    // which outlives this page, from holding closed handles.
    CloseHandle(host.process.hProcess);
    CloseHandle(host.process.hThread);
    host.process = {};
  }
  if (read) {
    Trace(u"***Read File success***\r\n");
    PostProgress(kWlansetRecordRead);
  } else {
    // Drops whatever a failed read may have left. The result is set before the post, since the UI
    // thread picks its message from it.
    m_Result = {};
    m_Result.result = kWlansetNoRecordResult;
    PostProgress(kWlansetNoRecord);
  }
}

DWORD WINAPI Dlg_Wlanset::FindConfiguredPrinter(LPVOID param) {
  static_cast<Dlg_Wlanset*>(param)->RunSearchAttempts();
  return 0;
}

void Dlg_Wlanset::RunSearchAttempts() {
  if (m_bLeaving) return;
  PostProgress(kWlansetSearchStarts);
  Trace(u"***Get IP successed***\r\n");
  // A result other than 0 is the tool's own failure, so no search is made; the UI thread turns the
  // code into a message.
  if (m_Result.result != 0) {
    PostProgress(kWlansetFailed);
    return;
  }
  for (int attempt = 0; attempt < kSearchAttempts && !m_bLeaving; ++attempt) {
    if (WifiSearchAfterConfig()) {
      PostProgress(kWlansetFound);
      return;
    }
    // The pause precedes the post, so the status changes just as the next attempt is due. A
    // leaving page gets no further post.
    if (PauseUnlessLeaving(kSearchPauseMs)) return;
    PostProgress(kWlansetAttemptFailed);
  }
  if (!m_bLeaving) PostProgress(kWlansetNotFound);
}

void Dlg_Wlanset::SearchNetwork(bool ipv4, const WCHAR* networkType) {
  if (ipv4)
    SearchNetPrintersIPv4(m_SearchResults, m_pFrame->m_ModelKey, networkType);
  else
    SearchNetPrintersIPv6(m_SearchResults, m_pFrame->m_ModelKey);
}

// Runs on the search thread. The target is added to the frame before true is returned, and
// kWlansetFound is posted after that, so the install page opens with the target in place.
bool Dlg_Wlanset::WifiSearchAfterConfig() {
  CDlg_MainManage* frame = m_pFrame;
  WCHAR networkType[130] = {};
  ReadConfigText("/SERTUP_INFO/NETPLATFORM/Nettype", networkType, 130);
  WCHAR perModel[130] = {};
  // A non-empty entry for the model overrides the general network type; a missing or empty one
  // leaves it.
  if (ReadConfigAttr("/SERTUP_INFO/NETPLATFORM/NetPrinter", frame->m_ModelKey, perModel, 130) && perModel[0])
    StringCchCopyW(networkType, 130, perModel);

  NetInstallTarget target;
  if (wcscmp(networkType, u"1") == 0) FindTcpPort(target.portName, 256, u"VNET");
  bool byIPv4 = false;
  // The record no longer changes here: the result thread was waited for before this thread was
  // resumed.
  const std::u16string address = RecordAddress(m_Result, &byIPv4);

  // In this mode no search is made: the first target's host name is used if it passes the address
  // check, otherwise the record's address.
  if (frame->m_WifiSetupMode == 1) {
    Trace(u"***Get PC WIFI Automatically,do not need searching, install net printer***\r\n");
    const WCHAR* host = frame->m_WifiTargets.empty() ? u"" : frame->m_WifiTargets.front().hostName;
    if (host[0] && IsPrinterAddressText(host)) {
      Copy(target.address, host);
      TraceWith(u"***net printer host name address***", target.address);
    } else if (!address.empty()) {
      Copy(target.address, address);
      TraceWith(u"***net printer ip address***", target.address);
    } else {
      Trace(u"***no address for the printer: no target***\r\n");
      return false;
    }
    Copy(target.printerName, PrinterNameOf(frame->m_ModelKey));
    TraceWith(u"***net printer name***", target.printerName);
    Copy(target.modelKey, frame->m_ModelKey);
    frame->m_NetInstallTargets.push_back(target);
    return true;
  }

  Trace(u"***GetHostnameByIP***\r\n");
  m_SearchResults.clear();
  SearchNetwork(byIPv4, networkType);
  TraceWith(u"***Finish Search IP***", address.c_str());
  // Without this test an entry with an empty address would match an empty record address.
  if (address.empty()) return false;
  for (const NetPrintInfo& found : m_SearchResults) {
    TraceWith(u"***IP***", found.address);
    if (address != found.address) continue;
    // The match is made by address, but the target prefers the printer's host name when that
    // passes the check. Name and model come from the printer found, not from the frame's choice.
    if (found.hostName[0] && IsPrinterAddressText(found.hostName)) {
      Copy(target.address, found.hostName);
    } else {
      Copy(target.address, address);
      TraceWith(u"***net printer ip address***", target.address);
    }
    Copy(target.printerName, PrinterNameOf(found.modelKey));
    TraceWith(u"***net printer name***", target.printerName);
    Copy(target.modelKey, found.modelKey);
    TraceWith(u"***net printerModel name***", target.modelKey);
    frame->m_NetInstallTargets.push_back(target);
    return true;
  }
  return false;
}

// Any reachability other than 1 takes the IPv6 field: with 2, a filled IPv4 text is ignored.
std::u16string RecordAddress(const WifiAutoResult& record, bool* byIPv4) {
  // Reachability 1 is an SNMP answer to the IPv4 address, 2 an SLP answer
  // carrying the IPv6 address: each reach names the address to look for.
  *byIPv4 = record.reachability == 1;
  std::u16string address =
      *byIPv4 ? FromAnsi(record.ipv4, sizeof record.ipv4) : FromAnsi(record.ipv6, sizeof record.ipv6);
  // The tool's record comes from another program: a text that is no
  // address names no printer.
  if (!address.empty() && !IsPrinterAddressText(address.c_str())) {
    Trace(u"***the record's address is no address: not taken***\r\n");
    address.clear();
  }
  return address;
}

UINT Dlg_Wlanset::FailureText() const { return WifiResultText(m_Result.result); }

UINT WifiResultText(int32_t result) {
  // Codes without a case of their own, such as 2, get the general text 249.
  switch (result) {
    case 0: return 0;
    case 1: return 258;
    case 3: return 250;
    case 4: return 251;
    case 5: return 252;
    case 6: return 260;
    case kWlansetNoRecordResult: return 354;
    default: return 249;
  }
}

void Dlg_Wlanset::ShowFailureMessage() {
  UINT textId = FailureText();
  // Result 0 has no text. This happens when the tool succeeded but the printer was not found:
  // AskNotFound has already spoken to the user, so no second box appears.
  if (!textId) return;
  m_bAnimating = 0;
  WCHAR title[kUiTextWidth] = {}, text[kUiTextWidth] = {};
  LoadUiText(kTitleText, title);
  LoadUiText(textId, text);
  MessageBoxW(m_hWnd, text, title, MB_OK | m_pFrame->BoxDirection());
}

void Dlg_Wlanset::AskNotFound() {
  m_bAnimating = 0;
  WCHAR title[kUiTextWidth] = {}, text[kUiTextWidth] = {};
  LoadUiText(kTitleText, title);
  // One retry is offered per page. After a second fruitless search the user is just told, and the
  // posted kWlansetFailed does the closing work.
  if (m_bRetried) {
    LoadUiText(258, text);
    MessageBoxW(m_hWnd, text, title, MB_OK | m_pFrame->BoxDirection());
    PostProgress(kWlansetFailed);
    return;
  }
  LoadUiText(259, text);
  if (MessageBoxW(m_hWnd, text, title, MB_OKCANCEL | m_pFrame->BoxDirection()) == IDOK) {
    m_bAnimating = 1;
    m_bRetried = 1;
    // Overwriting the handle loses nothing, as the kWlansetNotFound case closed the previous
    // thread first. This thread starts at once because the record is already there.
    m_hSearchThread = CreateThread(nullptr, 0, FindConfiguredPrinter, this, 0, nullptr);
  } else {
    PostProgress(kWlansetFailed);
  }
}

void Dlg_Wlanset::BackToStart() {
  m_pFrame->m_WifiSsid.clear();
  m_pFrame->m_WifiSecurity = -1;
  m_pFrame->m_WifiTargets.clear();
  m_pFrame->WizardState = kStateOneClick;
  m_pFrame->ShowPage(kStateOneClick);
}

// Call it for a thread that has made its last post; one still suspended would block here forever.
// Clearing the caller's handle keeps the destructor from closing it twice.
void Dlg_Wlanset::CloseThread(HANDLE& thread) {
  if (!thread) return;
  // Every post of a thread is its last step but for the final return.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  thread = nullptr;
}

LRESULT Dlg_Wlanset::OnInstallProgress(WPARAM wParam, LPARAM) {
  switch (wParam) {
    case kWlansetFound:
      CloseThread(m_hSearchThread);
      KillTimer(kWlansetTimer);
      ShowWindow(SW_HIDE);
      Trace(u"***Finish config***\r\n");
      m_pFrame->WizardState = kStateInstalling;
      m_pFrame->ShowPage(kStateInstalling);
      break;
    case kWlansetRecordRead:
      CloseThread(m_hResultThread);
      Trace(u"***Resume GetHostname***\r\n");
      Sleep(kSearchResumeDelayMs);
      if (m_hSearchThread) ResumeThread(m_hSearchThread);
      break;
    case kWlansetFailed:
      CloseThread(m_hSearchThread);
      KillTimer(kWlansetTimer);
      ShowFailureMessage();
      Trace(u"***Fail config and return***\r\n");
      ShowWindow(SW_HIDE);
      // Result 6 reopens the input dialog with the frame's Wi-Fi settings kept; the other results
      // clear them and return to the start page.
      if (m_Result.result == 6) {
        m_pFrame->OpenWifiInputDialog();
      } else {
        BackToStart();
      }
      break;
    case kWlansetNoRecord:
      CloseThread(m_hResultThread);
      // The search thread never began: it is let go and ends at once.
      Leave();
      // Resumed before Leave(), the thread could pass its first test and, as result 7 is not 0,
      // post kWlansetFailed for a second round of closing.
      if (m_hSearchThread) ResumeThread(m_hSearchThread);
      CloseThread(m_hSearchThread);
      KillTimer(kWlansetTimer);
      Trace(u"***Read Config Fail.***\r\n");
      ShowFailureMessage();
      ShowWindow(SW_HIDE);
      BackToStart();
      break;
    case kWlansetNotFound:
      CloseThread(m_hSearchThread);
      AskNotFound();
      break;
    // This post and the next come from a search thread that is still working, so its handle must
    // not be closed here: CloseThread would block the window until the search ended.
    case kWlansetSearchStarts:
      ApplyStatus(256);
      break;
    case kWlansetAttemptFailed:
      ApplyStatus(257);
      break;
    default:
      break;
  }
  return 0;
}
