// CDlg_MainManage: the install wizard's frame, the one modal dialog (138)
// that start-up runs in install mode. It owns what the pages and the worker
// threads share: the package's models, the UI language and its modules, the
// found printers and the install targets, the page state and the connection
// kind. It shows one page at a time over its page area, decides what closing
// means in each state and filters keys for all pages.
//
// The install engine reads the targets and settings without a lock, since
// the wizard changes none of them while the install page is shown.
#pragma once

#include <afxwin.h>
#include <gdiplus.h>

#include <atomic>
#include <string>
#include <vector>

#include "pic_button.h"
#include "printer_records.h"

enum ConnectionKindValue { kConnectionUsb = 1, kConnectionNetwork = 2 };

// Page states: the page that each shows is in ShowPage.
enum WizardStateValue {
  kStateUsbOnly = 0,
  kStateConnectionType = 1,
  kStateAskWifi = 2,
  kStateWifiProgress = 3,
  kStateNetSearch = 4,
  kStateNetPrinter = 5,
  kStateInstalling = 6,
  kStateFinished = 7,
  kStateOneClick = 8,
};

// Posted by the wireless tool to the frame when its wizard is finished.
constexpr UINT WM_WIFI_TOOL_DONE = 1051;

constexpr UINT IDD_MAIN_MANAGE = 138;
constexpr int IDC_PAGE_AREA = 1100;
constexpr int IDC_FRAME_CLOSE = 1109;
constexpr UINT IDI_SETUP = 128;
constexpr UINT IDB_FRAME_BACKGROUND = 12024;
constexpr UINT IDP_CLOSE_HOVER = 12034;
constexpr UINT IDP_CLOSE_NORMAL = 12035;

// One offered UI language: its configuration name ("English") and the name
// the language lists show.
struct LanguageEntry {
  std::u16string name;
  std::u16string displayName;
};

class COnlyUsbInsatllDlg;
class CDlg_InstallForAll;
class CDlg_SearchNetPrint;
class CDlg_NetPrintInfo;
class CDlg_InstallComplete;
class CDlg_Install;
class CDlg_Agreement;
class Dlg_AskShowWIFI;
class Dlg_Wlanset;
class CDlg_InstallOneKey;
class CDlg_WIFI_INPUT;
class CDlg_ShowWait;
class CDlg_SelectPrinter;
class GifShowDialog;

class CDlg_MainManage : public CDialog {
  DECLARE_DYNAMIC(CDlg_MainManage)

 public:
  // A frame with its state only: no configuration, language or modules
  // (the install engine's own tests run it so).
  CDlg_MainManage();
  // The wizard's frame: loads the package configuration and chooses the UI
  // language (a non-empty `requestedLanguage` wins) and its modules.
  CDlg_MainManage(CWnd* parent, LPCWSTR requestedLanguage);
  ~CDlg_MainManage() override;

  // Creates the page of `state` on first use (state 3's page anew every
  // time) and places it over the page area. The caller sets WizardState
  // first and hides its own page.
  virtual void ShowPage(int state);
  // The licence page of the UI language; nothing when its file cannot be read.
  void ShowAgreement();
  // The profile name of the PC's current wireless connection; empty when
  // the PC is on no wireless network or the query fails.
  std::u16string GetPcWifiProfileName();
  // Runs a new connection guide for GIF resource `gif` and guide `kind`
  // modally and frees it afterwards; its result (0 when closed). -1 while
  // another guide is open.
  INT_PTR ShowGifGuide(WORD gif, int kind);
  // Ends the open guide's run, if one is open, and forgets it.
  void CloseGifGuide();

  // The select-printer page with `mode` (1 network printers, 2 wireless
  // printers) and the Wi-Fi input page, made on first use and placed; the
  // state does not change.
  void OpenSelectPrinterPage(int mode);
  void OpenWifiInputDialog();
  // The manual-install link: the USB-only page for one known USB printer,
  // else the connection-type page with the found model preselected.
  void StartManualInstall();
  // The driver files and the disk space before an installation: false after
  // its message when the space is short; a missing INF ends the process (1).
  bool CheckInstallPrerequisites();
  bool CheckDiskSpace();
  // Clears the network search's run flag, then sets the stop event; the
  // threads end after their pass and the one-click page collects them.
  void StopNetworkSearch();

  // Start checks: administrator, Windows NT, and for the 32-bit build a
  // 32-bit system. False, after the failed check's message, when one fails.
  bool CheckAdminAndOs();

  // UI language and resource modules.
  void LoadLanguageList();
  void ChooseUiLanguage(LPCWSTR requestedLanguage);
  void ApplyLanguageDisplayNames();
  int LoadLanguageResourceDll();
  int LoadImageResourceDll();
  void LanguageSuffix();
  // Starts the installer anew in `name`: 1 when it was started and the frame
  // ended, else 0 (the frame stays).
  int RestartWithLanguage(LPCWSTR name);
  bool UserGuidePath(WCHAR* path /*1024*/);
  void OpenUserGuide();
  // MB_RTLREADING | MB_RIGHT for Arabic and Hebrew, else 0.
  UINT BoxDirection() const;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  void OnClose();
  void OnClickedClose();
  void OnLButtonDown(UINT flags, CPoint point);
  BOOL OnEraseBkgnd(CDC* dc);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);
  BOOL OnDeviceChange(UINT eventType, DWORD_PTR data);

  HICON m_hIcon = nullptr;
  COnlyUsbInsatllDlg* m_pOnlyUsbInstall = nullptr;
  CDlg_InstallForAll* m_pInstallForAll = nullptr;
  CDlg_SearchNetPrint* m_pSearchNetPrint = nullptr;
  CDlg_NetPrintInfo* m_pNetPrintInfo = nullptr;
  CDlg_InstallComplete* m_pInstallComplete = nullptr;
  CDlg_Install* m_pInstall = nullptr;
  CDlg_Agreement* m_pAgreement = nullptr;
  Dlg_AskShowWIFI* m_pAskShowWifi = nullptr;
  Dlg_Wlanset* m_pWlanset = nullptr;
  CDlg_InstallOneKey* m_pInstallOneKey = nullptr;
  CDlg_WIFI_INPUT* m_pWifiInput = nullptr;
  CDlg_ShowWait* m_pShowWait = nullptr;
  CDlg_SelectPrinter* m_pSelectPrinter = nullptr;
  std::vector<ModelEntry> m_PackageModels;  // /SERTUP_INFO/MODEL/Model_Info
  std::vector<ModelEntry> m_NetModels;      // /SERTUP_INFO/NETMDL/MDL
  int WizardState = kStateConnectionType;
  WCHAR m_UiLanguage[256] = {};
  WCHAR m_ProductSuffix[256] = {};
  WCHAR m_ProgramFilesPath[260] = {};
  WCHAR m_ModelKey[260] = {};
  WCHAR m_UsbPortName[260] = {};
  int m_bPcOnWifi = 0;
  int ConnectionKind = kConnectionUsb;
  int m_bUsbPrinterFound = 0;
  std::vector<NetInstallTarget> m_NetInstallTargets;
  std::vector<NetPrintInfo> m_AddrSearchResults;
  std::vector<NetPrintInfo> m_NetIPInfo;
  std::vector<NetPrintInfo> m_WifiIPInfo;
  HMODULE m_hLanguageDll = nullptr;
  HMODULE m_hImageDll = nullptr;
  int m_bUseImageDll = 0;
  std::vector<LanguageEntry> m_Languages;
  BYTE m_bPackageInstalled = 0;
  std::vector<PrinterRecord> m_UsbPrinters;
  std::vector<PrinterRecord> m_UsbInstallTargets;
  std::vector<PrinterRecord> usbPrintWifi_Vec;
  std::vector<PrinterRecord> m_WifiTargets;
  std::u16string m_WifiSsid;    // the network the printer is to join
  std::u16string m_PcWifiSsid;  // the PC's own current wireless network
  int m_WifiSecurity = -1;
  std::u16string m_WifiPassword;  // never traced
  CBitmap m_bmpBackground;
  CPicButton m_btnClose;
  std::atomic<BYTE> m_bNetSearchRunning{0};  // read by the network search threads
  std::atomic<BYTE> m_bUsbSearchRunning{0};  // cleared by the USB search thread
  CStatic m_stcPageArea;
  int m_WifiSetupMode = 0;
  Gdiplus::GdiplusStartupInput m_GdiplusStartupInput;
  ULONG_PTR m_GdiplusToken = 0;
  int m_bNoPrinterInstall = 0;
  int m_bWifiToolUsed = 0;
  GifShowDialog* m_pGifDialog = nullptr;
  HANDLE m_hStopSearchEvent = nullptr;
  // What the open or next connection guide shows.
  UINT m_nGifGuideImage = 0;
  int m_nGifGuideKind = 0;

 private:
  // Creates `page` from dialog `id` as a child of the frame unless it
  // exists, then places it. Null when the template cannot be made.
  template <class Page>
  Page* OpenPage(Page*& page, UINT id);
  void DestroyPages();
  void LoadModelLists();
  void ShowBox(UINT textId, UINT flags);
  void SetSystemClose(bool enabled);

  CBrush m_WhiteBrush;
  DECLARE_MESSAGE_MAP()
};

// Reads a licence text file into `buffer` (`width` characters, at least 1):
// a file that begins with FF FE is UTF-16LE, any other is in the ANSI code
// page. A longer text is cut to the buffer. 0 when read, 2 for a null buffer
// or a file that does not open.
int ReadTextFileWide(LPCWSTR path, WCHAR* buffer, size_t width);
// The same conversion of bytes already in memory.
void DecodeTextFileBytes(const BYTE* bytes, size_t size, WCHAR* buffer, size_t width);

// The install frame of install mode, for the start-up (`g_pfnMakeInstallFrame`).
CDialog* MakeInstallFrame(LPCWSTR language);
