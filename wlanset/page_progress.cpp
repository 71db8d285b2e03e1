// The progress page (3) and its watchdog: one worker at a time, a step of
// the bar each second, at most 180 seconds, then the result page.
#include <atomic>
#include <mutex>

#include "pages.h"
#include "ui_text.h"
#include "usb_config.h"
#include "wifi_settings.h"

namespace {

constexpr int kBudgetSeconds = 180;
constexpr DWORD kStepMs = 1000;

std::mutex g_workerLock;
HANDLE g_worker = nullptr;  // the worker of the last visit, kept until it ended
std::atomic<bool> g_stopWorker{false};
std::atomic<DWORD> g_workerThread{0};  // the stop request is for this thread only

}  // namespace

bool ConfigWorkerRunning() {
  std::lock_guard<std::mutex> hold(g_workerLock);
  if (!g_worker) return false;
  if (WaitForSingleObject(g_worker, 0) == WAIT_TIMEOUT) return true;
  CloseHandle(g_worker);
  g_worker = nullptr;
  return false;
}

bool WorkerStopRequested() { return g_stopWorker.load() && GetCurrentThreadId() == g_workerThread.load(); }

bool WorkerWait(DWORD ms) {
  if (WorkerStopRequested()) return false;
  Sleep(ms);
  return !WorkerStopRequested();
}

void CProgressDlg::DoDataExchange(CDataExchange* dx) { DDX_Control(dx, 1008, m_progress); }

BOOL CProgressDlg::OnInitDialog() {
  CWizardPage::OnInitDialog();
  m_progress.SendMessage(PBM_SETRANGE32, 0, 100);
  m_progress.SendMessage(PBM_SETPOS, 0);
  m_progress.SendMessage(PBM_SETSTEP, 2);
  SetText(1033, 37);
  return FALSE;
}

BOOL CProgressDlg::OnSetActive() {
  m_frame->ShowNavButtons(true, true, true, false);
  m_frame->EnableNavButtons(0);
  m_frame->EnableCancel(false);
  m_progress.SendMessage(PBM_SETPOS, 0);
  HANDLE watchdog = CreateThread(nullptr, 0, ProgressWatchdog, this, 0, nullptr);
  if (watchdog) CloseHandle(watchdog);
  return TRUE;
}

void StopConfigWorker() { g_stopWorker = true; }

void EndConfigWorker() {
  StopConfigWorker();
  // Held while waiting: the worker never takes the lock, and nobody starts
  // another once the wizard has closed. Every stage of a worker is bounded;
  // the way back of the hotspot route is not cut short, so this is not either.
  std::lock_guard<std::mutex> hold(g_workerLock);
  if (g_worker) WaitForSingleObject(g_worker, INFINITE);
}

DWORD WINAPI ProgressWatchdog(LPVOID param) {
  auto* page = static_cast<CProgressDlg*>(param);
  // Windows, not objects: the wizard may be gone before a late step.
  HWND bar = page->m_progress.m_hWnd, frame = page->Frame()->m_hWnd;
  GetWifiSettings().result = 2;
  g_stopWorker = false;
  DWORD workerId = 0;
  HANDLE worker = CreateThread(nullptr, 0, HotspotRouteEnabled ? HotspotConfigWorker : UsbConfigWorker, page,
                               CREATE_SUSPENDED, &workerId);
  g_workerThread = workerId;
  if (worker) ResumeThread(worker);
  {
    std::lock_guard<std::mutex> hold(g_workerLock);
    if (g_worker) CloseHandle(g_worker);
    g_worker = worker;
  }
  int outcome = 2;
  if (worker) {
    for (int budget = kBudgetSeconds;;) {
      DWORD waited = WaitForSingleObject(worker, kStepMs);
      if (waited == WAIT_TIMEOUT) {
        if (IsWindow(bar)) SendMessageW(bar, PBM_STEPIT, 0, 0);
        if (--budget == 0) {
          // The worker is asked to stop at its next wait; it is not waited for.
          g_stopWorker = true;
          break;
        }
        continue;
      }
      DWORD code = 2;
      if (waited == WAIT_OBJECT_0 && GetExitCodeThread(worker, &code)) outcome = static_cast<int>(code);
      break;
    }
  }
  GetWifiSettings().result = outcome;
  if (IsWindow(frame)) PostMessageW(frame, WM_WIZARD_CONFIG_DONE, 0, 0);
  return 0;
}
