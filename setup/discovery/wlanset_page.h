// Dlg_Wlanset (dialog 155): the Wi-Fi configuration progress page of state
// 3, made anew at each showing. It runs the wireless tool in automatic mode,
// reads its result record, then looks for the configured printer on the
// network and hands it to the install page; a progress bar moves meanwhile.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "printer_records.h"
#include "wifi_auto_result.h"
#include "wizard_page.h"

constexpr UINT IDD_WLANSET = 155;
constexpr int IDC_WLANSET_PROGRESS = 1028;
constexpr int IDC_WLANSET_GROUP = 1045;
constexpr int IDC_WLANSET_STATUS = 1062;

// wParam of WM_INSTALL_PROGRESS on this page.
enum WlansetProgress : WPARAM {
  kWlansetFound = 0,         // printer found, target added
  kWlansetRecordRead = 1,    // the tool's record came
  kWlansetFailed = 2,        // configuration failed, or the user gave up
  kWlansetNoRecord = 3,      // no record (result 7)
  kWlansetNotFound = 4,      // not found after all attempts
  kWlansetSearchStarts = 5,
  kWlansetAttemptFailed = 6,
};
// The installer's own result code: the tool gave no whole record.
constexpr int32_t kWlansetNoRecordResult = 7;

// The address the search after a configuration looks for, from the tool's
// record: its IPv4 text after an SNMP answer (reachability 1, `byIPv4`
// set), else its IPv6 text; empty when the text is no address.
std::u16string RecordAddress(const WifiAutoResult& record, bool* byIPv4);
// The message of the tool's result code (0: none).
UINT WifiResultText(int32_t result);

class Dlg_Wlanset : public CWizardPage {
 public:
  explicit Dlg_Wlanset(CDlg_MainManage* frame);
  ~Dlg_Wlanset() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // One search for the configured printer; true when a target was added to
  // the frame's m_NetInstallTargets.
  bool WifiSearchAfterConfig();
  // The message of a result (0: none) and the not-found question.
  UINT FailureText() const;

  int m_bRetried = 0;
  int m_bAnimating = 1;
  CProgressCtrl m_Progress;
  int m_nProgress = 0;
  std::vector<NetPrintInfo> m_SearchResults;
  WifiAutoResult m_Result = {};
  HANDLE m_hResultThread = nullptr;
  HANDLE m_hSearchThread = nullptr;
  CStatic m_Group;
  CStatic m_Status;

 protected:
  // The post-configuration searches (tests put their own answers here).
  virtual void SearchNetwork(bool ipv4, const WCHAR* networkType);
  virtual void PostProgress(WPARAM wParam);

  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);
  void OnTimer(UINT_PTR id);
  void OnShowWindow(BOOL show, UINT status);
  LRESULT OnInstallProgress(WPARAM wParam, LPARAM lParam);

 private:
  static DWORD WINAPI WaitWlansetResult(LPVOID page);
  static DWORD WINAPI FindConfiguredPrinter(LPVOID page);
  void ReadToolResult();
  void RunSearchAttempts();
  void ShowFailureMessage();
  void AskNotFound();
  void BackToStart();
  void CloseThread(HANDLE& thread);
  void ApplyStatus(UINT statusText);
  // Lets the page go: the threads' waits end at once and a thread that has
  // not begun does nothing.
  void Leave();
  // Waits `ms` or until the page goes; true when it goes.
  bool PauseUnlessLeaving(DWORD ms);

  CBrush m_WhiteBrush;
  std::atomic<bool> m_bLeaving{false};  // the page goes: a thread that has not begun does nothing
  HANDLE m_hLeaveEvent = nullptr;       // set with m_bLeaving; ends every wait of the threads
  DECLARE_MESSAGE_MAP()
};
