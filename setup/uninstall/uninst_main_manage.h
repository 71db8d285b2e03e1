// CDlg_UnistallMainManage: the uninstall wizard's frame, the one modal
// dialog (141) that start-up runs in uninstall mode. It loads what the whole
// removal shares (the package's models, the language and image modules),
// keeps the choice made on the list page, shows one page at a time (list,
// removing, finished), decides what closing means on each, offers a restart
// after a full removal and, as its last act, starts the batch that deletes
// the uninstaller's own program file once the process has ended.
//
// The removal thread only reads the choice members; they are written on the
// UI thread before it starts, so nothing is locked.
#pragma once

#include <afxwin.h>
#include <gdiplus.h>

#include <string>
#include <vector>

#include "pic_button.h"

// One model of the package: the name its driver and printers bear, then the
// "ID" attribute of its PriName/PriModel or FaxName/FaxModel element. An
// empty field takes part in no match.
struct UninstallModelEntry {
  WCHAR modelName[256] = {};
  WCHAR modelKey[256] = {};
};
using UninstallModelList = std::vector<UninstallModelEntry>;

// The page the frame shows.
enum UninstallPageValue { kUninstallListPage = 0, kUninstallRemovingPage = 1, kUninstallDonePage = 2 };

constexpr UINT IDD_UNINSTALL_MAIN = 141;
constexpr UINT IDD_UNINSTALL_LIST = 135;
constexpr UINT IDD_UNINSTALL_DOING = 136;
constexpr UINT IDD_UNINSTALL_DONE = 137;
// The skin faces of the pages' buttons: normal, pressed, hover, disabled.
constexpr UINT IDB_SKIN_NORMAL = 149;
constexpr UINT IDB_SKIN_DOWN = 150;
constexpr UINT IDB_SKIN_OVER = 151;
constexpr UINT IDB_SKIN_DISABLED = 152;

// The self-delete batch's file name, in the running program's own folder.
inline constexpr WCHAR kSelfDeleteBatchName[] = u"DelSelf.bat";

// The self-delete batch's path for program `programPath`: beside the program
// in its installed folder below the system folder, where only administrators
// can write, so no process without elevation can change what the elevated
// uninstaller starts. False for a program outside that folder or a path that
// does not fit.
bool SelfDeleteBatchPath(LPCWSTR programPath, std::u16string* batch);

// True when `driverName` is the model name of one of `models`, letter case
// aside as the spooler takes driver names (an empty model name matches
// nothing): the one test of "a printer or driver of the package" that the
// list, the removal and its check all use.
bool IsPackageDriverName(const UninstallModelList& models, LPCWSTR driverName);

// The self-delete batch for program `programPath` and batch `batchPath`, in
// the ANSI code page: it deletes the program, retrying about once a second
// for a bounded time while the file is still there, then deletes itself.
// False (nothing in `bytes`) when a path cannot be written in the code page
// exactly.
bool BuildSelfDeleteBatch(LPCWSTR programPath, LPCWSTR batchPath, std::string* bytes);

class CDlg_Unistall;
class CDlg_UinstallDoing;
class Cdlg_UnistallComplete;

class CDlg_UnistallMainManage : public CDialog {
  DECLARE_DYNAMIC(CDlg_UnistallMainManage)

 public:
  // Loads the configuration, the headline, the multifunction type, the
  // models and the language module (and with it the image module).
  CDlg_UnistallMainManage();
  ~CDlg_UnistallMainManage() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // The shared page key filter; Esc and Enter never end the frame.
  BOOL PreTranslateMessage(MSG* msg) override;

  // Called by the list page after it has hidden itself and set UninstallPage 1.
  void ShowRemovingPage();
  // Called by the removing page after it has hidden itself and set UninstallPage 2.
  void ShowUninstallDonePage();
  // Frees the language and image modules and removes the installed program folder.
  void RemoveInstallFolders();
  // Writes "DelSelf.bat" in the temporary folder and starts it hidden.
  void WriteSelfDeleteBatch();
  // 1 to go on; 0 after the refusing check's message.
  int CheckAdminAndOsUninstall();

  void LoadUninstallModels();
  void LoadUninstallLanguageDll();
  void LoadUninstallImageDll();
  // MB_RTLREADING | MB_RIGHT for Arabic and Hebrew, else 0.
  UINT BoxDirection() const;
  // A message box owned by `owner` with title 156 and text `textId`.
  int ShowUninstallBox(HWND owner, UINT textId, UINT flags);
  // Loads bitmap `id` from the image module while it is in use, else from
  // the current module; the language module is current again afterwards.
  void LoadFrameBitmap(CBitmap& bitmap, UINT id);
  // Gives `button` the skin faces 149-152 the same way.
  void LoadSkinFaces(class CxSkinButton& button);

  void OnClose();
  void OnClickedClose();
  void OnLButtonDown(UINT flags, CPoint point);
  BOOL OnEraseBkgnd(CDC* dc);
  void OnPaint();
  HCURSOR OnQueryDragIcon();

  HICON m_hIcon = nullptr;
  UninstallModelList m_UninstallModels;
  int m_bUseImageDll = 0;
  WCHAR m_UiLanguage[256] = {};
  int UninstallPage = kUninstallListPage;
  Cdlg_UnistallComplete* m_pDonePage = nullptr;
  CDlg_UinstallDoing* m_pRemovingPage = nullptr;
  CDlg_Unistall* m_pListPage = nullptr;
  int m_bSelfDelete = 0;
  HMODULE m_hLanguageDll = nullptr;
  HMODULE m_hImageDll = nullptr;
  int m_bDeleteAll = 1;
  std::u16string m_SelectedPrinter;
  int m_SameDriverCount = 0;
  std::u16string m_SelectedDriver;
  // Set by the removing page when the removal has ended: 1 when something
  // it was to remove is still installed; the finished page says so.
  int m_bRemovalIncomplete = 0;
  CBitmap m_bmpBackground;
  CPicButton m_btnClose;
  Gdiplus::GdiplusStartupInput m_GdiplusStartupInput;
  ULONG_PTR m_GdiplusToken = 0;

 private:
  template <class Page>
  Page* OpenPage(Page*& page, UINT id);
  void SetSystemClose(bool enabled);

  DECLARE_MESSAGE_MAP()
};

// The factory that start-up calls in uninstall mode.
CDialog* MakeUninstallFrame();
