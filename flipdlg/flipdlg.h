// The manual-duplex prompt: a single-instance dialog program that tells the
// user, in the user's language, to turn the printed stack over, with a
// three-frame animation. The driver UI DLL starts it with the job's driver
// name as its whole command line.
#pragma once

#include <afxwin.h>

// Identifiers of the program's own resources.
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDD_FLIPDLG_DIALOG = 102;
constexpr UINT IDD_FLIPDLG_DIALOG_ARABIC = 142;
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDS_ABOUTBOX = 101;
constexpr UINT IDM_ABOUTBOX = 0x10;
constexpr int IDC_OK_BUTTON = 1000;
constexpr int IDC_PICTURE = 1001;
constexpr int IDC_TITLE = 1004;
constexpr int IDC_STEP = 1005;

// A message that closes the prompt like its button; kept for components
// outside this package.
constexpr UINT WM_CLOSE_FLIP_PROMPT = WM_USER + 120;
constexpr UINT_PTR kAnimationTimer = 1;
constexpr UINT kAnimationPeriodMs = 1000;
// The property that marks a running prompt, and its value.
inline const WCHAR kPromptProperty[] = u"Duplex";
constexpr ULONG_PTR kPromptPropertyValue = 100;
inline const WCHAR kPromptClass[] = u"Flipdlg";

// ---- Language ------------------------------------------------------------------------------
constexpr int kPromptLanguages = 15;
constexpr size_t kPromptKeyChars = 63;
// The language index of the "Language" value of `key` (closed here; null
// for none), else of the system language; 0 (English) for others.
int GetPromptLanguageIndex(HKEY key);
// The language DLL file name (into `name` of `cch` characters) of the UI
// language under HKLM `keyPath`, one that loads from the program's folder,
// else the English one; the language index.
int GetPromptLanguageDll(WCHAR* name, size_t cch, const WCHAR* keyPath);
// "SOFTWARE\<command line>" cut to 63 characters.
void PromptKeyPath(const WCHAR* commandLine, WCHAR (&out)[kPromptKeyChars + 1]);
// The program's folder (with its separator) followed by `file`, cut at 129 characters.
void ProgramFolderFile(const WCHAR* file, WCHAR (&out)[130]);
// True for the right-to-left languages (Arabic, Hebrew).
inline bool IsRightToLeftPrompt(int index) { return index == 4 || index == 11; }

// ---- The single-instance test ---------------------------------------------------------------
// EnumWindows callback: stops at the first top-level window whose "Duplex"
// property is 100, which it hands back through `param` (an HWND*).
BOOL CALLBACK FindRunningPrompt(HWND window, LPARAM param);

// ---- Dialogs ------------------------------------------------------------------------------
// What both prompt dialogs share: the texts, brushes, frames and animation.
class CFlipPromptDialog : public CDialog {
 public:
  CFlipPromptDialog(UINT templateId, CWnd* parent);
  ~CFlipPromptDialog() override;

  CButton m_okButton;
  CBitmapButton m_picture;
  CBrush m_titleBrush;
  CBrush m_stepBrush;
  HICON m_hIcon = nullptr;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnInitDialog() override;
  void OnPaint();  // PaintFlipPrompt
  HCURSOR OnQueryDragIcon();
  void OnOkButton();
  LRESULT OnNcHitTest(CPoint point);  // DragByClientArea
  void OnTimer(UINT_PTR id);          // AnimateFlipPrompt
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  // Draws `frame` over the picture control's area.
  void DrawFrame(CDC* dc, CBitmap& frame);
  bool LoadFrames();
  CBitmap m_background, m_titleBitmap, m_stepBitmap;
  // The three frames of the command line's set, loaded once.
  CBitmap m_frames[3];
};

class CFlipdlgDlg : public CFlipPromptDialog {
 public:
  explicit CFlipdlgDlg(CWnd* parent = nullptr) : CFlipPromptDialog(IDD_FLIPDLG_DIALOG, parent) {}

 protected:
  void OnSysCommand(UINT id, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

// The mirrored twin for Arabic and Hebrew; its system commands only go on.
class CFlipdlgDlgArabic : public CFlipPromptDialog {
 public:
  explicit CFlipdlgDlgArabic(CWnd* parent = nullptr) : CFlipPromptDialog(IDD_FLIPDLG_DIALOG_ARABIC, parent) {}
};

class CAboutDlg : public CDialog {
 public:
  CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};

class CFlipdlgApp : public CWinApp {
 public:
  CFlipdlgApp() = default;
  BOOL InitInstance() override;
};

// The process-wide state of the prompt.
HMODULE PromptLanguageModule();          // kept until the process ends
const WCHAR* PromptCommandLine();        // the program's whole command line
UINT32 PromptAnimationCounter();
