// The install wizard frame: construction, dialog initialisation, the start
// checks, the page table, closing by state, the background and the key
// filter that every page's messages pass after the page's own.
#include "main_manage.h"

#include <strsafe.h>

#include <string>

#include "agreement.h"
#include "ask_show_wifi.h"
#include "build_constants.h"
#include "config.h"
#include "frame_common.h"
#include "gif_show_dialog.h"
#include "install_complete.h"
#include "install_for_all.h"
#include "install_one_key.h"
#include "install_page.h"
#include "net_print_info.h"
#include "only_usb_install.h"
#include "paths.h"
#include "quikinst_app.h"
#include "search_net_print.h"
#include "select_printer.h"
#include "show_wait.h"
#include "sysutil.h"
#include "ui_text.h"
#include "wifi_input.h"
#include "wizard_page.h"
#include "wlanset_page.h"

// Runs the wizard's frame from loading the configuration to freeing the pages. The constructor
// loads settings and language first, because OnInitDialog needs them for the start checks, the
// background and the licence page. From then on WizardState steers the frame: callers set it and
// call ShowPage, and OnClose reads it to refuse, ask or end. Pages are made on first use, kept in
// the frame's pointers and freed by DestroyPages, while the progress page is remade and a
// connection guide lives for one run. Licence text passes from ReadTextFileWide through
// DecodeTextFileBytes to the agreement page.
IMPLEMENT_DYNAMIC(CDlg_MainManage, CDialog)

BEGIN_MESSAGE_MAP(CDlg_MainManage, CDialog)
ON_WM_CLOSE()
ON_STN_CLICKED(IDC_FRAME_CLOSE, &CDlg_MainManage::OnClickedClose)
ON_WM_LBUTTONDOWN()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_CTLCOLOR()
ON_WM_DEVICECHANGE()
END_MESSAGE_MAP()

namespace {

// Counted in characters with the terminator, so at most 19999 characters of a licence are shown.
constexpr size_t kLicenceWidth = 20000;
// A window move as a press on the caption starts it.
constexpr WPARAM kMoveByCaption = 0xF012;

}  // namespace

CDlg_MainManage::CDlg_MainManage() : CDialog(IDD_MAIN_MANAGE) {}

CDlg_MainManage::CDlg_MainManage(CWnd* parent, LPCWSTR requestedLanguage) : CDialog(IDD_MAIN_MANAGE, parent) {
  // The program's own icon, before a language module becomes current.
  m_hIcon = ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDI_SETUP));
  InitExeFolder();
  LoadConfig();
  LoadHeadline();
  LoadMultiFuncType();
  LoadLanguageList();
  ChooseUiLanguage(requestedLanguage);
  LoadLanguageResourceDll();
  ApplyLanguageDisplayNames();
  m_WifiSecurity = -1;
  m_WifiSetupMode = 0;
  m_bNetSearchRunning = 0;
  m_bUsbSearchRunning = 0;
  // An auto-reset event that starts unset: a wait that succeeds clears it again.
  m_hStopSearchEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_bNoPrinterInstall = 0;
  m_bWifiToolUsed = 0;
  m_pGifDialog = nullptr;
}

// Each handle is tested first, since a frame from the default constructor, or one whose dialog
// never opened, has no GDI+ token, modules or event.
CDlg_MainManage::~CDlg_MainManage() {
  if (m_GdiplusToken) Gdiplus::GdiplusShutdown(m_GdiplusToken);
  DestroyPages();
  if (m_hLanguageDll) {
    // MFC must not go on looking up resources in a module that is about to be unloaded.
    if (AfxGetResourceHandle() == m_hLanguageDll) AfxSetResourceHandle(nullptr);
    FreeLibrary(m_hLanguageDll);
  }
  if (m_hImageDll) FreeLibrary(m_hImageDll);
  if (m_hStopSearchEvent) CloseHandle(m_hStopSearchEvent);
}

void CDlg_MainManage::DestroyPages() {
  // Takes the pointer by reference, so the frame's own member becomes null and a second call does
  // nothing. The window is destroyed before the object, while the page's handlers can still run.
  auto drop = [](auto*& page) {
    if (!page) return;
    if (page->m_hWnd) page->DestroyWindow();
    delete page;
    page = nullptr;
  };
  drop(m_pOnlyUsbInstall);
  drop(m_pInstallForAll);
  drop(m_pSearchNetPrint);
  drop(m_pNetPrintInfo);
  drop(m_pInstallComplete);
  drop(m_pInstall);
  drop(m_pAgreement);
  drop(m_pAskShowWifi);
  drop(m_pWlanset);
  drop(m_pInstallOneKey);
  drop(m_pWifiInput);
  drop(m_pShowWait);
  drop(m_pSelectPrinter);
  drop(m_pGifDialog);
}

void CDlg_MainManage::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PAGE_AREA, m_stcPageArea);
  DDX_Control(dx, IDC_FRAME_CLOSE, m_btnClose);
}

UINT CDlg_MainManage::BoxDirection() const { return MessageBoxDirection(m_UiLanguage); }

void CDlg_MainManage::ShowBox(UINT textId, UINT flags) {
  WCHAR title[kUiTextWidth] = {}, text[kUiTextWidth] = {};
  LoadUiText(156, title);
  LoadUiText(textId, text);
  MessageBoxW(m_hWnd, text, title, flags);
}

BOOL CDlg_MainManage::OnInitDialog() {
  CDialog::OnInitDialog();
  EndIfAlreadyRunning(m_hWnd, BoxDirection());
  Gdiplus::GdiplusStartup(&m_GdiplusToken, &m_GdiplusStartupInput, nullptr);
  SetUpFrameCloseButton(m_btnClose);

  // The background comes from the image module for the languages that use
  // one; the module current before stays current.
  HINSTANCE current = AfxGetResourceHandle();
  if (m_bUseImageDll && m_hImageDll) AfxSetResourceHandle(m_hImageDll);
  m_bmpBackground.LoadBitmap(IDB_FRAME_BACKGROUND);
  AfxSetResourceHandle(current);

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // Ending the dialog here skips the model lists and the licence page; the failed check has
  // already shown its message.
  if (!CheckAdminAndOs()) {
    EndDialog(IDOK);
    return TRUE;
  }
  SetWindowText(ProductHeadline);
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, m_ProgramFilesPath)))
    m_ProgramFilesPath[0] = 0;
  LoadModelLists();
  ShowAgreement();
  LanguageSuffix();

  SetForegroundWindow();
  // Going topmost and straight back lifts the frame above the other windows without keeping it
  // there.
  SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(&wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The focus stays on the page the licence placed.
  return FALSE;
}

bool CDlg_MainManage::CheckAdminAndOs() {
  // The check hands the frame back as an untyped pointer. The lambda therefore captures nothing
  // and casts, and the last argument below must be this frame.
  auto box = [](void* frame, UINT text, UINT flags) { static_cast<CDlg_MainManage*>(frame)->ShowBox(text, flags); };
  return CheckAdminAndNt(172, 170, BoxDirection(), box, this);
}

void CDlg_MainManage::LoadModelLists() {
  const struct {
    ConfigPath path;
    const char* attribute;
    std::vector<ModelEntry>* models;
  } lists[] = {{"/SERTUP_INFO/MODEL/Model_Info", "type", &m_PackageModels},
               {"/SERTUP_INFO/NETMDL/MDL", "ID", &m_NetModels}};
  for (const auto& l : lists) {
    ConfigList entries;
    ReadConfigList(l.path, l.attribute, entries);
    for (const ConfigListEntry& e : entries) {
      // Entries are appended without clearing the list, so a second call would hold every model
      // twice.
      ModelEntry& m = l.models->emplace_back();
      // Each field holds at most 127 characters.
      StringCchCopyNW(m.attr, std::size(m.attr), e.value, 127);
      StringCchCopyNW(m.text, std::size(m.text), e.text, 127);
    }
  }
}

template <class Page>
Page* CDlg_MainManage::OpenPage(Page*& page, UINT id) {
  return OpenFramePage(this, page, id);
}

void CDlg_MainManage::SetSystemClose(bool enabled) { EnableSystemClose(this, enabled); }

// The system close is switched off for states 3, 4 and 6, the same ones in which OnClose refuses;
// keep the two in step. A case without a SetSystemClose call keeps whatever the page before it
// left.
void CDlg_MainManage::ShowPage(int state) {
  switch (state) {
    case kStateUsbOnly:
      OpenPage(m_pOnlyUsbInstall, 102);
      break;
    case kStateConnectionType:
      OpenPage(m_pInstallForAll, 129);
      SetSystemClose(true);
      break;
    case kStateAskWifi:
      OpenPage(m_pAskShowWifi, 154);
      break;
    case kStateWifiProgress:
      // The progress page starts its configuration when it is made: every
      // showing makes it anew.
      if (m_pWlanset) {
        if (m_pWlanset->m_hWnd) m_pWlanset->DestroyWindow();
        delete m_pWlanset;
        m_pWlanset = nullptr;
      }
      OpenPage(m_pWlanset, 155);
      SetSystemClose(false);
      break;
    case kStateNetSearch:
      OpenPage(m_pSearchNetPrint, 131);
      SetSystemClose(false);
      break;
    case kStateNetPrinter:
      OpenPage(m_pNetPrintInfo, 132);
      SetSystemClose(true);
      break;
    case kStateInstalling:
      OpenPage(m_pInstall, IDD_INSTALL);
      SetSystemClose(false);
      break;
    case kStateFinished:
      OpenPage(m_pInstallComplete, 134);
      SetSystemClose(true);
      break;
    // kStateOneClick has no case of its own: it and any unknown value open the one-click page.
    default:
      OutputDebugStringW(u"创建对话框.");
      OpenPage(m_pInstallOneKey, IDD_INSTALL_ONE_KEY);
      break;
  }
}

void CDlg_MainManage::OpenSelectPrinterPage(int mode) {
  // The mode is stored before the page shows: showing fills its lists for it.
  if (!m_pSelectPrinter) {
    auto* page = new CDlg_SelectPrinter(this);
    page->m_nMode = mode;
    if (!page->Create(156, this)) {
      delete page;
      return;
    }
    // Stored only once the window exists, so after a failed Create the next call tries again.
    m_pSelectPrinter = page;
  }
  // A page kept from an earlier call still has its old mode, for example 1 when the Wi-Fi route
  // now asks for 2.
  m_pSelectPrinter->m_nMode = mode;
  PlacePageInFrame(this, m_pSelectPrinter);
}

void CDlg_MainManage::OpenWifiInputDialog() {
  // The reset runs at every opening, for a reused page too, and is skipped when the page could not
  // be made.
  if (CDlg_WIFI_INPUT* page = OpenPage(m_pWifiInput, 203)) page->ResetWifiInput();
}

void CDlg_MainManage::ShowAgreement() {
  WCHAR relative[1024] = {}, path[1024];
  ReadConfigAttr("/SERTUP_INFO/LICENCE/source_txt", m_UiLanguage, relative, std::size(relative));
  // A path that does not fit names no licence.
  if (!relative[0] || !BuildPath(path, std::size(path), {PackageRoot, relative})) return;
  std::u16string text(kLicenceWidth, u'\0');
  // An empty file also counts as read, so the page then shows with no text.
  if (ReadTextFileWide(path, text.data(), kLicenceWidth) != 0) return;
  // Drops the unused rest of the buffer, so that the string's length is that of the text.
  text.resize(wcslen(text.c_str()));
  // An agreement page that exists already is only placed again and keeps the text it was made
  // with.
  if (!m_pAgreement) {
    m_pAgreement = new CDlg_Agreement(this, std::move(text));
    if (!m_pAgreement->Create(IDD_AGREEMENT, this)) {
      delete m_pAgreement;
      m_pAgreement = nullptr;
      return;
    }
  }
  PlacePageInFrame(this, m_pAgreement);
}

INT_PTR CDlg_MainManage::ShowGifGuide(WORD gif, int kind) {
  if (m_pGifDialog) return -1;
  m_nGifGuideImage = gif;
  m_nGifGuideKind = kind;
  // A guide of its own for every run: it is set up from these values when
  // it shows and freed once its run is over.
  auto* guide = new GifShowDialog(this);
  guide->m_nGifId = gif;
  guide->m_nGuideKind = kind;
  m_pGifDialog = guide;
  // Returns only when the guide has ended, but messages are handled meanwhile, so CloseGifGuide
  // may run and clear m_pGifDialog before the next line.
  INT_PTR result = guide->DoModal();
  // Clears the member only if it still names this guide; after CloseGifGuide it is null or may
  // already belong to a newer one. The local pointer frees the right object either way.
  if (m_pGifDialog == guide) m_pGifDialog = nullptr;
  delete guide;
  return result;
}

void CDlg_MainManage::CloseGifGuide() {
  if (!m_pGifDialog) return;
  // Only ends the modal run. ShowGifGuide is still inside DoModal and deletes the object
  // afterwards, so it must not be deleted here.
  if (m_pGifDialog->m_hWnd) m_pGifDialog->EndDialog(0);
  m_pGifDialog = nullptr;
}

BOOL CDlg_MainManage::PreTranslateMessage(MSG* msg) {
  // This sees the message because it is posted: a sent one goes straight to the window procedure
  // and skips this function.
  if (msg->message == WM_WIFI_TOOL_DONE) {
    // Only the ask-Wi-Fi page waits for the tool; anywhere else a late or
    // foreign message would lay the search page over another page.
    if (m_pAskShowWifi && WizardState == kStateAskWifi) {
      // ShowPage hides no other page, so the old one is hidden here, and the state is set before
      // the search page opens.
      m_pAskShowWifi->ShowWindow(SW_HIDE);
      ConnectionKind = kConnectionNetwork;
      WizardState = kStateNetSearch;
      ShowPage(kStateNetSearch);
    } else {
      WCHAR line[80];
      StringCchPrintfW(line, std::size(line), u"WM_WIFI_TOOL_DONE ignored in state %d", WizardState);
      OutputDebugStringW(line);
    }
  }
  static const std::vector<WPARAM> kFrameKeys = kSharedPageKeys;
  // TRUE swallows the message, so a filtered key never reaches the dialog's default handling.
  if (PageKeyFilter(msg, kFrameKeys, false)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// States 3, 4 and 6 drop the request, so a close while installing only writes a trace line. The
// finished page closes without a question, and every other state asks first.
void CDlg_MainManage::OnClose() {
  switch (WizardState) {
    case kStateWifiProgress:
    case kStateNetSearch:
    case kStateInstalling:
      OutputDebugStringW(u"now cannot exit");
      return;
    case kStateFinished:
      EndDialog(IDCANCEL);
      return;
    default: {
      WCHAR title[kUiTextWidth] = {}, text[kUiTextWidth] = {};
      LoadUiText(156, title);
      LoadUiText(157, text);
      // Only Cancel keeps the wizard open. A box that cannot be shown returns 0, which ends the
      // dialog just as OK does.
      if (MessageBoxW(m_hWnd, text, title, MB_OKCANCEL | BoxDirection()) != IDCANCEL) EndDialog(IDCANCEL);
      return;
    }
  }
}

// Goes through WM_CLOSE, so the drawn button obeys the same rules by state as the system close.
void CDlg_MainManage::OnClickedClose() { SendMessage(WM_CLOSE); }

// Lets the user drag the frame by its client area, as if it were a title bar.
void CDlg_MainManage::OnLButtonDown(UINT, CPoint) { SendMessage(WM_SYSCOMMAND, kMoveByCaption, 0); }

BOOL CDlg_MainManage::OnEraseBkgnd(CDC* dc) {
  StretchFrameBackground(this, dc, m_bmpBackground);
  // TRUE tells Windows that the background is done, so it does not erase over the picture.
  return TRUE;
}

void CDlg_MainManage::OnPaint() { PaintFrameOrIcon(this, m_hIcon); }

HCURSOR CDlg_MainManage::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

HBRUSH CDlg_MainManage::OnCtlColor(CDC*, CWnd*, UINT) {
  // Made once and kept in a member, because Windows uses the returned brush after this call ends;
  // a local brush would be gone by then.
  if (!m_WhiteBrush.m_hObject) m_WhiteBrush.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  return m_WhiteBrush;
}

// ---- Licence text files ----------------------------------------------------------

void DecodeTextFileBytes(const BYTE* bytes, size_t size, WCHAR* buffer, size_t width) {
  if (!buffer || width == 0) return;
  // From here on each early return leaves an empty, terminated string.
  buffer[0] = 0;
  if (!bytes) return;
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    // UTF-16LE after its marker; an odd last byte is no character.
    size_t count = (size - 2) / 2;
    // Leaves room for the terminator: 9 bytes hold (9 - 2) / 2 = 3 characters, and a width of 3
    // cuts them to 2.
    if (count > width - 1) count = width - 1;
    memcpy(buffer, bytes + 2, count * sizeof(WCHAR));
    buffer[count] = 0;
    return;
  }
  // MultiByteToWideChar takes its length as an int and fails for a length of 0.
  if (size == 0 || size > 0x7FFFFFFF) return;
  // The first call only measures. The whole text is then converted into a string of that size,
  // because a conversion straight into a buffer that is too small fails instead of cutting the
  // text.
  int needed = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(bytes), static_cast<int>(size), nullptr, 0);
  if (needed <= 0) return;
  std::u16string wide(static_cast<size_t>(needed), u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(bytes), static_cast<int>(size), wide.data(), needed) <= 0)
    return;
  size_t count = wide.size() < width - 1 ? wide.size() : width - 1;
  memcpy(buffer, wide.data(), count * sizeof(WCHAR));
  // The conversion was given an explicit length and adds no terminator of its own.
  buffer[count] = 0;
}

int ReadTextFileWide(LPCWSTR path, WCHAR* buffer, size_t width) {
  if (!buffer || width == 0) return 2;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The buffer is left untouched here, so a caller must test the result before using it.
  if (file == INVALID_HANDLE_VALUE) return 2;
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  // Enough bytes for the buffer in either encoding, and no more.
  const size_t limit = 2 + width * 4;
  while (bytes.size() < limit && ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  // Whole chunks can overshoot the limit: for a width of 20000 it is 80002 bytes, while 20 chunks
  // of 4096 bring 81920.
  if (bytes.size() > limit) bytes.resize(limit);
  DecodeTextFileBytes(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), buffer, width);
  // A read that fails midway also ends the loop and returns 0, with the text read so far.
  return 0;
}

// The frame is allocated here and passes to the caller, who has to delete it.
CDialog* MakeInstallFrame(LPCWSTR language) { return new CDlg_MainManage(nullptr, language); }
