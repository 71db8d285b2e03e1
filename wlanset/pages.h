// The wizard's pages and the process-wide values they share.
#pragma once

#include <afxcmn.h>
#include <afxdlgs.h>

#include <string>
#include <vector>

#include "wizard.h"
#include "worker_stop.h"

// The hotspot route and its page (choice 1032 of page 0, page 11, the
// hotspot worker). Off in the delivered build; its tests build it on.
#ifndef VX_HOTSPOT_ROUTE
#define VX_HOTSPOT_ROUTE 0
#endif
extern bool HotspotRouteEnabled;
// The band column of the network list (off: no band, no 5 GHz refusal).
inline constexpr bool BandColumnEnabled = false;

// The computer's own network as found in the list.
struct PcNetworkValues {
  int found = 0;
  std::u16string ssid;
  std::u16string key;
  std::u16string band;
  int mode = 0;
};
extern PcNetworkValues PcNetwork;
extern int g_ListNotEmpty;
extern int g_UseCurrentNetwork;  // page 1's choice, initially 1
extern std::u16string HotspotSsid;
extern std::u16string HotspotPassword;
// The hotspot's default password, a package setting.
std::u16string DefaultHotspotPassword();

// The shared look and helpers of every page.
class CWizardPage : public CPropertyPage {
 public:
  CWizardPage(int index, UINT templateId) : CPropertyPage(templateId), m_index(index), m_template(templateId) {}
  int Index() const { return m_index; }
  UINT TemplateId() const { return m_template; }
  BOOL OnInitDialog() override;
  CMyWizard* Frame() const { return m_frame; }

  BOOL OnEraseBkgnd(CDC* dc);
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

 protected:
  void SetText(int id, int textNumber);
  void SetPageImage(int id, UINT bitmap);
  // Checks `id` among the radio buttons `ids` and clears the others.
  void CheckOnly(std::initializer_list<int> ids, int id);
  HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }

  CMyWizard* m_frame = nullptr;
  CBrush m_white;

 private:
  int m_index;
  UINT m_template;
  DECLARE_MESSAGE_MAP()
};

// Refuses what a page took for the network (a name or key that the printer
// or the computer's profile cannot carry) with the credentials message, and
// puts the focus on `field` of the page.
void RefuseCredentials(const CWizardPage& page, int field);

// Page 0: the USB cable question.
class CAskHasUSB : public CWizardPage {
 public:
  CAskHasUSB() : CWizardPage(kPageAskUsb, 147) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  void OnRadioUsb();
  void OnRadioNoUsb();
  void OnRadioHotspot();
  int m_hasUsb = 1;

 private:
  DECLARE_MESSAGE_MAP()
};

// Page 1: use the computer's own network.
class CUseCurWifiDlg : public CWizardPage {
 public:
  CUseCurWifiDlg() : CWizardPage(kPageUseCurrent, 149) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override { return kPageAskUsb; }
  void OnRadioYes();
  void OnRadioNo();

 private:
  DECLARE_MESSAGE_MAP()
};

// The network list: one NetworkItemData per row.
struct NetworkItemData {
  std::u16string ssid;
  int security = 0;
  int percent = 0;
  int phyType = 0;
};

class CMyListCtrl : public CListCtrl {
 public:
  ~CMyListCtrl() override { Clear(); }
  void Clear();
  NetworkItemData* Add(const NetworkItemData& data);
  std::vector<NetworkItemData*> m_items;
};

// Sort state of the list.
struct NetworkSortState {
  int column = 2;
  int direction = -1;
  int lastClicked = -1;
};
extern NetworkSortState g_NetworkSort;

void FillNetworkList(CMyListCtrl& list);
void AddNetworkRow(CMyListCtrl& list, const std::u16string& ssid, int security, int percent, int phyType);
void InitNetworkListColumns(CMyListCtrl& list);

// Page 2: the scanned networks.
class CSSIDListDlg : public CWizardPage {
 public:
  CSSIDListDlg() : CWizardPage(kPageList, 141) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  void DoDataExchange(CDataExchange* dx) override;

  void RefreshNetworkList();
  void PcNetworkMatch();
  void FillNetworkListRow(int row);
  void UpdateNextButton();
  void SortNow();

  void OnItemChanged(NMHDR* header, LRESULT* result);
  void OnColumnClick(NMHDR* header, LRESULT* result);
  void OnSecurityChange();
  void OnEditChange();
  void OnShowPassword();
  void OnRefresh();

  CMyListCtrl m_list;
  bool m_refreshBusy = false;
  std::u16string m_ssidCopy, m_keyCopy, m_band;
  WCHAR m_passwordChar = u'*';
  // The computer's stored key is in the edit, unchanged since it was put there.
  bool m_storedKeyShown = false;

 private:
  void ShowPasswordFields(bool show);
  void SetPasswordLimit();
  DECLARE_MESSAGE_MAP()
};

// The list page, published for page 0's refresh.
extern CSSIDListDlg* g_ListPage;

// Page 3: the progress of the configuration.
class CProgressDlg : public CWizardPage {
 public:
  CProgressDlg() : CWizardPage(kPageProgress, 131) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void DoDataExchange(CDataExchange* dx) override;
  CProgressCtrl m_progress;
};

// Page 4: the result.
class CTransparentImage : public CStatic {
 public:
  void OnPaint();

 private:
  DECLARE_MESSAGE_MAP()
};

class CCompleteDlg : public CWizardPage {
 public:
  CCompleteDlg() : CWizardPage(kPageResult, 130) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnTimer(UINT_PTR id);

  CTransparentImage m_picture;
  std::u16string m_doneLabel;
  int m_countdown = 0;

 private:
  DECLARE_MESSAGE_MAP()
};

// Page 5: the manual network entry.
class CSSIDDetailDlg : public CWizardPage {
 public:
  CSSIDDetailDlg() : CWizardPage(kPageManual, 129) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override { return kPageAskUsb; }
  void OnSecurityChange();
  void OnEditChange();
  void OnShowPassword();
  void OnPrintInfoPage();
  void UpdateNextButton();
  WCHAR m_passwordChar = u'*';

 private:
  DECLARE_MESSAGE_MAP()
};

// Page 6: which push-button way.
class CAskUseWPS : public CWizardPage {
 public:
  CAskUseWPS() : CWizardPage(kPageAskWps, 150) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override { return m_viaMenu == 1 ? kPageWps03 : kPageWps01; }
  LRESULT OnWizardBack() override { return kPageAskUsb; }
  void OnRadioButton();
  void OnRadioMenu();
  int m_viaMenu = 0;

 private:
  DECLARE_MESSAGE_MAP()
};

// Pages 7 and 9: the push-button steps.
class CWpsStepsPage : public CWizardPage {
 public:
  CWpsStepsPage(int index, UINT templateId, int secondLine, int next)
      : CWizardPage(index, templateId), m_secondLine(secondLine), m_next(next) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override { return m_next; }
  LRESULT OnWizardBack() override { return kPageAskWps; }

 private:
  int m_secondLine;
  int m_next;
};

// Pages 8 and 10: what the printer shows afterwards.
class CWpsResultPage : public CWizardPage {
 public:
  CWpsResultPage(int index, UINT templateId, std::initializer_list<int> texts, bool pictures, int back)
      : CWizardPage(index, templateId), m_texts(texts), m_pictures(pictures), m_back(back) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override { return Index(); }
  LRESULT OnWizardBack() override { return m_back; }
  BOOL OnWizardFinish() override;
  void OnRadioFailed();
  void OnRadioSucceeded();

 private:
  std::vector<int> m_texts;  // 1033, 1036, radio 1030, radio 1031
  bool m_pictures;
  int m_back;
  DECLARE_MESSAGE_MAP()
};

// Page 11: the printer's hotspot.
class CDirectConfigDlg : public CWizardPage {
 public:
  CDirectConfigDlg() : CWizardPage(kPageHotspot, 160) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
};

// Tells the installer that the tool is done (message 1051 to its window)
// and answers nonzero so that the frame closes.
BOOL FinishWizard();
int AllowToolDoneMessage();

// The watchdog of the progress page and its worker.
DWORD WINAPI ProgressWatchdog(LPVOID page);
// True while the worker of an earlier visit of page 3 still runs.
bool ConfigWorkerRunning();
// Asks a running worker to stop at its next wait (the wizard is closing).
void StopConfigWorker();
// Asks a running worker to stop and waits until it has ended. The run ends
// with this before it unloads what a worker calls: a hotspot worker the
// watchdog gave up on still takes the computer back to its own network.
void EndConfigWorker();
// The hotspot worker (the progress page's label shows its stages).
DWORD WINAPI HotspotConfigWorker(LPVOID page);
