// The uninstall wizard frame: construction with the models and the
// language and image modules, the start checks, the page switches, closing
// by page, the install folder removal and the self-delete batch.
#include "uninst_main_manage.h"

#include <strsafe.h>

#include <string>

#include "build_constants.h"
#include "config.h"
#include "frame_common.h"
#include "install_page.h"
#include "local_printers.h"
#include "paths.h"
#include "quikinst_app.h"
#include "skin_button.h"
#include "sysutil.h"
#include "ui_text.h"
#include "uninst_complete.h"
#include "uninst_doing.h"
#include "uninst_list.h"
#include "uninst_steps.h"
#include "wizard_page.h"

IMPLEMENT_DYNAMIC(CDlg_UnistallMainManage, CDialog)

BEGIN_MESSAGE_MAP(CDlg_UnistallMainManage, CDialog)
ON_WM_CLOSE()
ON_STN_CLICKED(1109, &CDlg_UnistallMainManage::OnClickedClose)
ON_WM_LBUTTONDOWN()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

namespace {

constexpr UINT kIconId = 128;
constexpr UINT kBackgroundBitmap = 12024;
constexpr int kCloseButton = 1109;
constexpr WPARAM kMoveByCaption = 0xF012;
// Tries of the self-delete batch, one a second, before it gives up.
constexpr WCHAR kSelfDeleteTries[] = u"30";

bool FileExists(LPCWSTR path) {
  DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A module that lacks one of the wizard's dialogs cannot show the wizard.
bool HasUninstallDialogs(HMODULE module) {
  for (UINT id : {IDD_UNINSTALL_MAIN, IDD_UNINSTALL_LIST, IDD_UNINSTALL_DOING, IDD_UNINSTALL_DONE})
    if (!FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5))) return false;
  return true;
}

// The folder of the running program without the last backslash; empty
// when the path does not fit.
std::u16string ProgramFolder() {
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::u16string folder(path, n);
  size_t cut = folder.rfind(u'\\');
  return cut == std::u16string::npos ? std::u16string() : folder.substr(0, cut);
}

// Every "%" doubled: the command interpreter expands %...% in batch lines.
std::u16string BatchQuoted(LPCWSTR path) {
  std::u16string out = u"\"";
  for (const WCHAR* p = path; *p; ++p) {
    out += *p;
    if (*p == u'%') out += u'%';
  }
  return out + u"\"";
}

}  // namespace

bool IsPackageDriverName(const UninstallModelList& models, LPCWSTR driverName) {
  if (!driverName || !*driverName) return false;
  for (const UninstallModelEntry& m : models)
    if (m.modelName[0] && IsSameDriverName(m.modelName, driverName)) return true;
  return false;
}

bool BuildSelfDeleteBatch(LPCWSTR programPath, LPCWSTR batchPath, std::string* bytes) {
  if (!bytes) return false;
  bytes->clear();
  if (!programPath || !*programPath || !batchPath || !*batchPath) return false;
  const std::u16string program = BatchQuoted(programPath), batch = BatchQuoted(batchPath);
  const std::u16string tries = u"DelSelfTries";
  // Deletes the program until it is gone, pausing a second between tries
  // (two echo requests to the machine itself: Windows XP has no timeout
  // program, and a missing one would make the tries run back to back) and
  // giving up after a bounded time (a read-only or locked file would
  // otherwise keep a hidden interpreter spinning), then deletes itself.
  const std::u16string text = u"set /a " + tries + u"=0 \n"
                              u":pepeat \n"
                              u" del /f " + program + u" \n"
                              u" if not exist " + program + u" goto done \n"
                              u" set /a " + tries + u"+=1 \n"
                              u" if %" + tries + u"% geq " + kSelfDeleteTries + u" goto done \n"
                              u" ping -n 2 127.0.0.1 > nul \n"
                              u" goto pepeat \n"
                              u":done \n"
                              u" del /f " + batch;
  BOOL usedDefault = FALSE;
  const int length = static_cast<int>(text.size());
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), length, nullptr, 0, nullptr, &usedDefault);
  // A character the code page lacks would become "?", which del and
  // "if exist" take as a wildcard: such a path gets no batch.
  if (n <= 0 || usedDefault) return false;
  bytes->resize(static_cast<size_t>(n));
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), length, bytes->data(), n, nullptr,
                          &usedDefault) != n ||
      usedDefault) {
    bytes->clear();
    return false;
  }
  return true;
}

bool SelfDeleteBatchPath(LPCWSTR programPath, std::u16string* batch) {
  if (!programPath || !batch || !IsInstalledUninstallCopy(programPath)) return false;
  std::u16string path = programPath;
  const size_t cut = path.rfind(u'\\');
  if (cut == std::u16string::npos) return false;
  path = path.substr(0, cut + 1) + kSelfDeleteBatchName;
  if (path.size() >= MAX_PATH) return false;
  *batch = std::move(path);
  return true;
}

CDialog* MakeUninstallFrame() { return new CDlg_UnistallMainManage(); }

CDlg_UnistallMainManage::CDlg_UnistallMainManage() : CDialog(IDD_UNINSTALL_MAIN) {
  m_bUseImageDll = 0;
  m_bDeleteAll = 1;
  m_hIcon = ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kIconId));
  InitExeFolder();
  LoadConfig();
  LoadHeadline();
  LoadMultiFuncType();
  LoadUninstallModels();
  LoadUninstallLanguageDll();
}

CDlg_UnistallMainManage::~CDlg_UnistallMainManage() {
  auto drop = [](auto*& page) {
    if (!page) return;
    if (page->m_hWnd) page->DestroyWindow();
    delete page;
    page = nullptr;
  };
  drop(m_pListPage);
  drop(m_pDonePage);
  drop(m_pRemovingPage);
  if (m_hLanguageDll) {
    if (AfxGetResourceHandle() == m_hLanguageDll) AfxSetResourceHandle(nullptr);
    FreeLibrary(m_hLanguageDll);
  }
  if (m_hImageDll) FreeLibrary(m_hImageDll);
  if (m_GdiplusToken) Gdiplus::GdiplusShutdown(m_GdiplusToken);
}

void CDlg_UnistallMainManage::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kCloseButton, m_btnClose);
}

void CDlg_UnistallMainManage::LoadUninstallModels() {
  for (ConfigPath path : {ConfigPath("/SERTUP_INFO/PriName/PriModel"), ConfigPath("/SERTUP_INFO/FaxName/FaxModel")}) {
    ConfigList entries;
    ReadConfigList(path, "ID", entries);
    for (const ConfigListEntry& e : entries) {
      UninstallModelEntry& m = m_UninstallModels.emplace_back();
      // Each field holds at most 127 characters.
      StringCchCopyNW(m.modelName, std::size(m.modelName), e.text, 127);
      StringCchCopyNW(m.modelKey, std::size(m.modelKey), e.value, 127);
    }
  }
}

void CDlg_UnistallMainManage::LoadUninstallLanguageDll() {
  ConfigList entries;
  ReadConfigList("/SERTUP_INFO/DLL_UNSETUP/source_dll", "ID", entries);
  const std::u16string folder = ProgramFolder();
  if (folder.empty()) return;
  for (const ConfigListEntry& e : entries) {
    std::u16string path = folder + u"\\" + LastPathComponent(e.text);
    if (!e.text[0] || path.size() >= MAX_PATH || !FileExists(path.c_str())) continue;
    // The first module present decides, whether or not it loads.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module && !HasUninstallDialogs(module)) {
      FreeLibrary(module);
      module = nullptr;
    }
    if (!module) {
      OutputDebugStringW((u"uninstall language module not loaded: " + path).c_str());
      return;
    }
    m_hLanguageDll = module;
    AfxSetResourceHandle(module);
    if (e.value[0]) StringCchCopyW(m_UiLanguage, std::size(m_UiLanguage), e.value);
    LoadUninstallImageDll();
    return;
  }
}

void CDlg_UnistallMainManage::LoadUninstallImageDll() {
  if (IsRightToLeftLanguage(m_UiLanguage)) {
    m_bUseImageDll = 0;
    return;
  }
  m_bUseImageDll = 1;
  const std::u16string folder = ProgramFolder();
  if (folder.empty()) return;
  const std::u16string path = folder + kImageModuleName;
  m_hImageDll = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

UINT CDlg_UnistallMainManage::BoxDirection() const { return MessageBoxDirection(m_UiLanguage); }

int CDlg_UnistallMainManage::ShowUninstallBox(HWND owner, UINT textId, UINT flags) {
  WCHAR title[kUiTextWidth] = {}, text[kUiTextWidth] = {};
  LoadUiText(156, title);
  LoadUiText(textId, text);
  return MessageBoxW(owner, text, title, flags);
}

void CDlg_UnistallMainManage::LoadFrameBitmap(CBitmap& bitmap, UINT id) {
  if (m_bUseImageDll && m_hImageDll) AfxSetResourceHandle(m_hImageDll);
  bitmap.LoadBitmap(id);
  AfxSetResourceHandle(m_hLanguageDll);
}

void CDlg_UnistallMainManage::LoadSkinFaces(CxSkinButton& button) {
  if (m_bUseImageDll && m_hImageDll) AfxSetResourceHandle(m_hImageDll);
  button.SetSkinBitmaps(IDB_SKIN_NORMAL, IDB_SKIN_DOWN, IDB_SKIN_OVER, IDB_SKIN_DISABLED);
  AfxSetResourceHandle(m_hLanguageDll);
}

BOOL CDlg_UnistallMainManage::OnInitDialog() {
  CDialog::OnInitDialog();
  EndIfAlreadyRunning(m_hWnd, BoxDirection());
  Gdiplus::GdiplusStartup(&m_GdiplusToken, &m_GdiplusStartupInput, nullptr);
  SetUpFrameCloseButton(m_btnClose);

  if (!CheckAdminAndOsUninstall()) {
    EndDialog(IDOK);
    return TRUE;
  }
  LoadFrameBitmap(m_bmpBackground, kBackgroundBitmap);
  SetWindowText(ProductHeadline);
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  UninstallPage = kUninstallListPage;
  OpenPage(m_pListPage, IDD_UNINSTALL_LIST);
  return TRUE;
}

int CDlg_UnistallMainManage::CheckAdminAndOsUninstall() {
  auto box = [](void* frame, UINT text, UINT flags) {
    auto* self = static_cast<CDlg_UnistallMainManage*>(frame);
    self->ShowUninstallBox(self->m_hWnd, text, flags);
  };
  return CheckAdminAndNt(308, 301, BoxDirection(), box, this) ? 1 : 0;
}

template <class Page>
Page* CDlg_UnistallMainManage::OpenPage(Page*& page, UINT id) {
  return OpenFramePage(this, page, id);
}

void CDlg_UnistallMainManage::SetSystemClose(bool enabled) { EnableSystemClose(this, enabled); }

void CDlg_UnistallMainManage::ShowRemovingPage() {
  SetSystemClose(false);
  OpenPage(m_pRemovingPage, IDD_UNINSTALL_DOING);
}

void CDlg_UnistallMainManage::ShowUninstallDonePage() {
  SetSystemClose(true);
  OpenPage(m_pDonePage, IDD_UNINSTALL_DONE);
}

BOOL CDlg_UnistallMainManage::PreTranslateMessage(MSG* msg) {
  static const std::vector<WPARAM> kFrameKeys = kSharedPageKeys;
  if (PageKeyFilter(msg, kFrameKeys)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void CDlg_UnistallMainManage::OnClose() {
  switch (UninstallPage) {
    case kUninstallListPage:
      if (ShowUninstallBox(m_hWnd, 309, MB_OKCANCEL | BoxDirection()) == IDOK) EndDialog(IDCANCEL);
      return;
    case kUninstallRemovingPage:
      OutputDebugStringW(u"now cannot exit");
      return;
    case kUninstallDonePage:
      if (m_bDeleteAll == 1) {
        m_bSelfDelete = 1;
        // The question's texts come from the language module, which the
        // folder removal frees.
        WCHAR title[kUiTextWidth] = {}, text[kUiTextWidth] = {};
        LoadUiText(156, title);
        LoadUiText(222, text);
        RemoveInstallFolders();
        if (MessageBoxW(m_hWnd, text, title, MB_OKCANCEL | BoxDirection()) == IDOK) RebootSystem();
      } else {
        m_bSelfDelete = 0;
      }
      EndDialog(IDCANCEL);
      if (m_bSelfDelete == 1) WriteSelfDeleteBatch();
      return;
    default:
      EndDialog(IDCANCEL);
      return;
  }
}

void CDlg_UnistallMainManage::RemoveInstallFolders() {
  if (m_hLanguageDll) {
    if (AfxGetResourceHandle() == m_hLanguageDll) AfxSetResourceHandle(nullptr);
    FreeLibrary(m_hLanguageDll);
    m_hLanguageDll = nullptr;
  }
  // The image module lies in the folder removed here too: its pictures are
  // already loaded, and a module still loaded would stay behind.
  if (m_hImageDll) {
    FreeLibrary(m_hImageDll);
    m_hImageDll = nullptr;
  }
  WCHAR system[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  RemovePackageFolderBelow(std::u16string(system, n));
}

void CDlg_UnistallMainManage::WriteSelfDeleteBatch() {
  WCHAR program[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  std::u16string batch;
  if (!SelfDeleteBatchPath(program, &batch)) {
    OutputDebugStringW(u"DelSelf.bat not written: the program is not in its installed folder");
    return;
  }
  std::string bytes;
  if (!BuildSelfDeleteBatch(program, batch.c_str(), &bytes)) {
    OutputDebugStringW(u"DelSelf.bat not written: the paths do not convert");
    return;
  }
  // A batch left by an earlier run (only an administrator could have put it
  // there) goes first; the new one is made afresh and held unshared while it
  // is written.
  DeleteFileW(batch.c_str());
  HANDLE file = CreateFileW(batch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  // A batch cut short could delete the wrong thing: it is not started.
  if (!ok) {
    DeleteFileW(batch.c_str());
    return;
  }
  if (FileExists(batch.c_str())) ShellExecuteW(nullptr, u"open", batch.c_str(), nullptr, nullptr, SW_HIDE);
}

void CDlg_UnistallMainManage::OnClickedClose() { SendMessage(WM_CLOSE); }

void CDlg_UnistallMainManage::OnLButtonDown(UINT flags, CPoint point) {
  SendMessage(WM_SYSCOMMAND, kMoveByCaption, 0);
  CDialog::OnLButtonDown(flags, point);
}

BOOL CDlg_UnistallMainManage::OnEraseBkgnd(CDC* dc) {
  StretchFrameBackground(this, dc, m_bmpBackground);
  return TRUE;
}

void CDlg_UnistallMainManage::OnPaint() { PaintFrameOrIcon(this, m_hIcon); }

HCURSOR CDlg_UnistallMainManage::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }
