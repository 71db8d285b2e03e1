// Windows, window classes, messages, dialogs and the standard controls:
// the user-interface half of the Windows surface, run by a headless window
// manager. Common controls are in <commctrl.h>.
#pragma once

#include <win/base.h>
#include <win/diag.h>
#include <win/gdi.h>
#include <win/resource.h>
#include <win/actctx.h>

// ---- Error codes of the window manager -----------------------------------------------
#ifndef ERROR_MESSAGE_SYNC_ONLY
#define ERROR_MESSAGE_SYNC_ONLY 1159L
// The guard above tests ERROR_MESSAGE_SYNC_ONLY alone, so a header that defines that name first
// must supply this whole group as well.
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#define ERROR_NO_SYSTEM_MENU 1437L
#define ERROR_INVALID_THREAD_ID 1444L
#endif

// ---- Callback types ---------------------------------------------------------------
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// The return value says whether the message was handled; it is not the message's result. A dialog
// procedure passes a result back by storing it at DWLP_MSGRESULT and returning TRUE, apart from a
// few messages such as WM_CTLCOLOR* and WM_INITDIALOG whose return value is used directly.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
// Returning FALSE stops the enumeration early, so a callback that means to see the whole list has
// to return TRUE each time. The LPARAM is the caller's own value, handed through unchanged.
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
typedef BOOL(CALLBACK* PROPENUMPROCW)(HWND, LPCWSTR, HANDLE);

// ---- Records --------------------------------------------------------------------------
typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  // Holds either a brush handle or a system colour index plus one, cast to HBRUSH. The plus one
  // keeps colour index 0 distinct from NULL, which means that the class has no background brush
  // and the window erases itself.
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *LPWNDCLASSW;

typedef struct tagWNDCLASSEXW {
  // The caller sets this to sizeof(WNDCLASSEXW) before the call; it identifies the layout of the
  // record. WNDCLASSW has no such field, and no small icon either, so the two records cannot be
  // cast to each other.
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  // In screen coordinates, taken when the message was posted. Mouse messages carry client
  // coordinates in lParam instead, so the two differ by the position of the client area.
  POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  // The sizes and positions run cy, cx, y, x, the reverse of the x, y, width, height parameters of
  // CreateWindowExW. Fill the record by field name, since a positional initializer in parameter
  // order would swap the axes.
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

typedef struct tagWINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  // A combination of SWP_* bits. A window that handles WM_WINDOWPOSCHANGING may edit this record
  // to alter the move before it happens; at WM_WINDOWPOSCHANGED the change is already made.
  UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

typedef struct tagSTYLESTRUCT {
  DWORD styleOld;
  // Can still be changed by the window during WM_STYLECHANGING. By WM_STYLECHANGED the style is in
  // force and the record is just a report.
  DWORD styleNew;
} STYLESTRUCT, *LPSTYLESTRUCT;

// Header shared by WM_NOTIFY records: lParam points here, and a control that has more to say puts
// this struct first in a larger one. Check hwndFrom or idFrom and code before casting to the
// larger type.
typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;

typedef struct tagDRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  // Is (UINT)-1 when the list box or combo box has no items and just the focus is to be drawn, so
  // test it before using it as an index.
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  // Belongs to the sender for the length of WM_DRAWITEM. Any object the handler selects into it
  // must be selected out again before returning.
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
} DRAWITEMSTRUCT, *PDRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

typedef struct tagMEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  // Output field: the WM_MEASUREITEM handler writes the height here and the sender reads it back
  // after the call. For fixed-height list and combo boxes this is asked once, during creation, so
  // it comes before WM_INITDIALOG in a dialog.
  UINT itemHeight;
  ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *PMEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

typedef struct tagDELETEITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  HWND hwndItem;
  ULONG_PTR itemData;
} DELETEITEMSTRUCT, *LPDELETEITEMSTRUCT;

typedef struct tagHELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
} HELPINFO, *LPHELPINFO;
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

typedef struct tagTRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  // Milliseconds the pointer must rest before WM_MOUSEHOVER, read when TME_HOVER is set;
  // HOVER_DEFAULT selects the system's hover time.
  DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;
#define TME_HOVER 0x00000001u
#define TME_LEAVE 0x00000002u
#define TME_NONCLIENT 0x00000010u
#define TME_QUERY 0x40000000u
// Combined with the kind of tracking to be stopped, for example TME_CANCEL | TME_LEAVE
// (0x80000002). TME_QUERY differs from the other bits in that it makes TrackMouseEvent fill the
// record with the current request instead of starting one.
#define TME_CANCEL 0x80000000u
#define HOVER_DEFAULT 0xFFFFFFFFu

typedef struct tagMINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO, *LPMINMAXINFO;

// Painting. Device contexts themselves belong to GDI (<win/gdi.h>); the
// window manager hands them out through BeginPaint and GetDC.
#ifndef VX_PAINTSTRUCT_DEFINED
#define VX_PAINTSTRUCT_DEFINED
// BeginPaint fills this record and EndPaint needs the same one back, so keep it unchanged in
// between. The guard lets whichever header is included first provide the definition.
typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;
#endif

// Dialog templates in memory: the binary layout of DLGTEMPLATE (and the
// extended form that starts with dlgVer 1, signature 0xFFFF), WORD-aligned.
#pragma pack(push, 2)
typedef struct {
  // Two 4-byte fields and five 2-byte ones make 8 + 10 = 18 bytes. With default packing the 4-byte
  // alignment of the DWORDs would round the size up to 20, and whatever follows the header in a
  // template would be read 2 bytes too far on.
  DWORD style;
  DWORD dwExtendedStyle;
  // Number of item templates that follow. Between this header and the first item come the
  // variable-length menu, class and title, and the font data if DS_SETFONT is set, so the items
  // cannot be reached by plain pointer arithmetic on this type.
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
} DLGTEMPLATE;
// Each item starts on a DWORD boundary even though the struct is packed to 2 bytes, so a reader
// has to round its position up to a multiple of 4 before each one. The class, title and creation
// data follow the 18 bytes.
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef DLGTEMPLATE* LPDLGTEMPLATEW;
static_assert(sizeof(DLGTEMPLATE) == 18, "DLGTEMPLATE is 18 bytes");
static_assert(sizeof(DLGITEMTEMPLATE) == 18, "DLGITEMTEMPLATE is 18 bytes");

// ---- Messages ---------------------------------------------------------------------------
#define WM_NULL 0x0000
// Sent from inside CreateWindowExW, before that call returns, so the creator does not hold the
// handle yet. Returning -1 destroys the window and makes the creation return NULL.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
// Generated while the window has an update region, not queued like a posted message. A handler
// that neither calls BeginPaint nor validates the region gets it again and again.
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// Ends a message loop by making GetMessageW return 0. It is tied to a thread, not a window, so it
// never reaches a window procedure through DispatchMessageW; request it with PostQuitMessage.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_NEXTDLGCTL 0x0028
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_ICONERASEBKGND 0x0027
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_QUERYDRAGICON 0x0037
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_NOTIFYFORMAT 0x0055
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
// Comes before WM_CREATE, with the same CREATESTRUCTW in lParam. Returning FALSE cancels the
// creation, so a handler that takes it over to store lpCreateParams should still pass it to
// DefWindowProcW.
#define WM_NCCREATE 0x0081
// Last message a window receives, after its children are gone. That makes it the place to release
// per-window data; freeing at WM_DESTROY would leave later messages pointing at dead memory.
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
// WM_KEYFIRST and WM_KEYLAST bound the filter range for GetMessageW and PeekMessageW; they are not
// messages of their own, which is why this value equals WM_KEYDOWN.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_ENTERIDLE 0x0121
#define WM_CHANGEUISTATE 0x0127
#define WM_UPDATEUISTATE 0x0128
#define WM_QUERYUISTATE 0x0129
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
// The control kinds of the WM_CTLCOLOR* family, as one handler sees them.
#define CTLCOLOR_MSGBOX 0
// These run in the same order as the messages, so the kind is the message minus WM_CTLCOLORMSGBOX:
// WM_CTLCOLORSTATIC gives 0x0138 - 0x0132 = 6, which is CTLCOLOR_STATIC. Keep both lists in step.
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
// Unlike the button messages, lParam holds screen coordinates here, and the high word of wParam is
// a signed distance that is negative when the wheel turns towards the user.
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020E
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_SIZING 0x0214
#define WM_CAPTURECHANGED 0x0215
#define WM_MOVING 0x0216
#define WM_DEVICECHANGE 0x0219
// WM_DEVICECHANGE event: a device was added to or removed from the system.
#define DBT_DEVNODES_CHANGED 0x0007
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_DROPFILES 0x0233
#define WM_MOUSEHOVER 0x02A1
#define WM_MOUSELEAVE 0x02A3
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
#define WM_THEMECHANGED 0x031A
// Numbers from here up to WM_APP are private to a window class. Dialogs already use the first
// three for the DM_* messages below, so a dialog's own messages should start higher or from
// WM_APP.
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_ACTIVATE
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
// WM_SIZE
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
// WM_MOUSEACTIVATE
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4
// WM_SETICON
#define ICON_SMALL 0
#define ICON_BIG 1
// Mouse key state in wParam
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#ifndef GET_X_LPARAM
// The cast to short restores the sign, since coordinates can be negative left of or above the
// origin. A low word of 0xFFF6 becomes -10; with LOWORD alone it would read as 65526.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
#endif

// WM_NCHITTEST results
#define HTERROR (-2)
// Tells the system to carry on the search with the windows of the same thread underneath, so the
// mouse message goes to one of those.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTBOTTOM 15
#define HTBORDER 18

// Scroll bars of a window's frame, and the WM_HSCROLL / WM_VSCROLL codes.
#define SB_HORZ 0
#define SB_VERT 1
// The vertical and horizontal names share numbers, and the message (WM_VSCROLL or WM_HSCROLL)
// tells the axis. SB_HORZ and SB_VERT above are a separate set that selects a bar, although they
// overlap these values.
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
// For this code and SB_THUMBTRACK the high word of wParam carries the thumb position, which limits
// it to 16 bits. The other codes carry no position.
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
// A WM_NCHITTEST result, like the HT* values above the scroll codes; so is HTHELP.
#define HTCLOSE 20
#define HTHELP 21

// WM_SYSCOMMAND
#define SC_SIZE 0xF000
// The system uses the low four bits of wParam in WM_SYSCOMMAND for itself, so mask before
// comparing: 0xF012 & 0xFFF0 is 0xF010, SC_MOVE.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_CONTEXTHELP 0xF180

// WM_SETTEXT and friends use these as well
#define DLGC_WANTARROWS 0x0001
// The DLGC_* bits are a control's answer to WM_GETDLGCODE. They tell the dialog keyboard handling
// which keys to leave to the control and what kind of button it is.
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
// Same bit as DLGC_WANTALLKEYS. WM_GETDLGCODE can carry the pending message in lParam, which lets
// a control claim one particular key by answering with this bit for that message alone.
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// ---- Window styles ------------------------------------------------------------------------
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
// Made of two bits, WS_BORDER | WS_DLGFRAME (0x00800000 + 0x00400000). Test it as (style &
// WS_CAPTION) == WS_CAPTION; a bare & is also true for a window that just has a border.
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. Which meaning applies
// depends on the window: group and tab stop for controls in a dialog, caption boxes for windows
// with a title bar.
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
// Comes to 0x00CF0000. WS_OVERLAPPED adds nothing because it is 0, so an overlapped window is
// recognised by the absence of WS_POPUP and WS_CHILD.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_ACCEPTFILES 0x00000010u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_MDICHILD 0x00000040u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTEXTHELP 0x00000400u
#define WS_EX_RIGHT 0x00001000u
// The left-to-right defaults (WS_EX_LEFT, WS_EX_LTRREADING, WS_EX_RIGHTSCROLLBAR) are 0 and cannot
// be tested with &; check that the opposite bit is clear instead.
#define WS_EX_LEFT 0x00000000u
#define WS_EX_RTLREADING 0x00002000u
#define WS_EX_LTRREADING 0x00000000u
#define WS_EX_LEFTSCROLLBAR 0x00004000u
#define WS_EX_RIGHTSCROLLBAR 0x00000000u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_LAYERED 0x00080000u
#define WS_EX_NOINHERITLAYOUT 0x00100000u
#define WS_EX_LAYOUTRTL 0x00400000u
#define WS_EX_COMPOSITED 0x02000000u
#define WS_EX_NOACTIVATE 0x08000000u
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_OWNDC 0x0020u
#define CS_CLASSDC 0x0040u
#define CS_PARENTDC 0x0080u
#define CS_NOCLOSE 0x0200u
#define CS_SAVEBITS 0x0800u
#define CS_GLOBALCLASS 0x4000u

// The cast makes this the most negative int, matching the type of the x and width parameters; the
// bare constant would be unsigned.
#define CW_USEDEFAULT ((int)0x80000000)

// Dialog styles
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x04L
#define DS_FIXEDSYS 0x08L
#define DS_NOFAILCREATE 0x10L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
// Two bits, 0x40 | 0x08 = 0x48. Since DS_SETFONT is included, a template with this style also has
// to contain the font data.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// Window extra bytes of dialogs (class "#32770" and copies of it).
#define DWLP_MSGRESULT 0
// The offsets follow the type sizes: with 8-byte LRESULT and pointers the slots lie at 0, 8 and
// 16. Use the names, since literal offsets from a 32-bit layout (0, 4, 8) would land inside other
// slots.
#define DWLP_DLGPROC (DWLP_MSGRESULT + (int)sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + (int)sizeof(DLGPROC))
// A class that is to run on DefDlgProcW must reserve at least this many extra bytes in cbWndExtra.
// The three slots end at byte 24 with 8-byte pointers, so they fit in the 30; a class's own data
// goes after them.
#define DLGWINDOWEXTRA 30

// Get/SetWindowLongPtr
#define GWLP_WNDPROC (-4)
// The predefined fields have negative indexes so that they do not clash with indexes from 0
// upwards, which are byte offsets into the window's extra bytes (cbWndExtra).
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_USERDATA (-21)
// The GWL_ and GWLP_ spellings have equal values, so the function decides the width. Pointers and
// handles need the LongPtr functions, because GetWindowLongW returns a LONG, which is 32 bits.
#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
// Get/SetClassLongPtr
#define GCLP_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCL_HCURSOR GCLP_HCURSOR
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCW_ATOM (-32)
#define GCLP_HICONSM (-34)

// ShowWindow
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11
// WM_SHOWWINDOW lParam
#define SW_PARENTCLOSING 1
// These are reasons for WM_SHOWWINDOW and reuse the numbers of unrelated SW_* commands. An lParam
// of 0 means that the message comes from a ShowWindow call.
#define SW_OTHERZOOM 2
#define SW_PARENTOPENING 3
#define SW_OTHERUNZOOM 4

// SetWindowPos
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
// Needed after a frame style is changed through GWL_STYLE, since the frame is otherwise not
// recalculated. The usual call sets SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED,
// 0x0027, so that nothing else moves.
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOCOPYBITS 0x0100u
#define SWP_NOOWNERZORDER 0x0200u
#define SWP_NOSENDCHANGING 0x0400u
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_DEFERERASE 0x2000u
#define SWP_ASYNCWINDOWPOS 0x4000u
#define HWND_TOP ((HWND)0)
// The HWND_* values are markers, not windows, and each is meaningful just to certain functions:
// the first four to SetWindowPos, HWND_MESSAGE as a parent at creation, HWND_BROADCAST for sending
// and posting. HWND_TOP and HWND_DESKTOP are both NULL, so the parameter decides the meaning.
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)
#define HWND_BROADCAST ((HWND)0xffff)
#define HWND_DESKTOP ((HWND)0)

// GetWindow / GetAncestor
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6
#define GA_PARENT 1
// Climbs the parent chain and ignores owners, while GA_ROOTOWNER follows owners too. For a dialog
// owned by a main window, GA_ROOT gives the dialog and GA_ROOTOWNER the main window.
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// PeekMessage, MsgWaitForMultipleObjects
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_RAWINPUT 0x0400u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
// Equals QS_ALLEVENTS plus QS_SENDMESSAGE: 0x04BF | 0x0040 = 0x04FF. Waiting with QS_ALLEVENTS
// does not wake for messages sent by other threads, which can leave the sender blocked.
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)
#define MWMO_WAITALL 0x0001u
#define MWMO_ALERTABLE 0x0002u
// Makes the wait return for input that is already in the queue, even if an earlier PeekMessageW
// call has seen it. Without this bit a wait counts just input that is new since the last look and
// may sleep on top of unread messages.
#define MWMO_INPUTAVAILABLE 0x0004u
#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u
#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu
#define MSGFLT_ADD 1
#define MSGFLT_REMOVE 2

// InvalidateRect / RedrawWindow
#define RDW_INVALIDATE 0x0001u
#define RDW_INTERNALPAINT 0x0002u
#define RDW_ERASE 0x0004u
// Each request has a counterpart that withdraws it: INVALIDATE and VALIDATE, ERASE and NOERASE,
// INTERNALPAINT and NOINTERNALPAINT, FRAME and NOFRAME. RDW_ERASE and RDW_FRAME take effect
// together with RDW_INVALIDATE.
#define RDW_VALIDATE 0x0008u
#define RDW_NOINTERNALPAINT 0x0010u
#define RDW_NOERASE 0x0020u
#define RDW_NOCHILDREN 0x0040u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u
#define RDW_ERASENOW 0x0200u
#define RDW_FRAME 0x0400u
#define RDW_NOFRAME 0x0800u

// AnimateWindow
#define AW_HOR_POSITIVE 0x00000001u
#define AW_HOR_NEGATIVE 0x00000002u
#define AW_VER_POSITIVE 0x00000004u
#define AW_VER_NEGATIVE 0x00000008u
#define AW_CENTER 0x00000010u
#define AW_HIDE 0x00010000u
#define AW_ACTIVATE 0x00020000u
#define AW_SLIDE 0x00040000u
#define AW_BLEND 0x00080000u

// Menus (the system menu of a window and small popup menus).
#define MF_BYCOMMAND 0x00000000u
// Switches the item argument from a command identifier to a zero-based position. MF_BYCOMMAND is
// 0, so leaving this bit out means lookup by identifier. Separators generally have to be addressed
// by position.
#define MF_BYPOSITION 0x00000400u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_STRING 0x00000000u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_POPUP 0x00000010u
#define MF_SEPARATOR 0x00000800u
// Equals MF_GRAYED | MF_DISABLED (1 | 2). To ask whether an item is unavailable, test against this
// mask for a nonzero result, as either bit may be set alone.
#define MFS_GRAYED 0x00000003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED

// Virtual keys
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key. VK_SHIFT, VK_CONTROL and VK_MENU stand for either side and are what key messages
// carry in wParam; the VK_L* and VK_R* codes are for asking GetKeyState about one side.
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F10 0x79
#define VK_F12 0x7B
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_PACKET 0xE7

// System metrics (a fixed 1920 x 1080 screen)
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_DEBUG 22
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_NETWORK 63
#define SM_CLEANBOOT 67
#define SM_CXMENUCHECK 71
#define SM_CYMENUCHECK 72
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_CXPADDEDBORDER 92
#define SM_REMOTESESSION 0x1000

// System colours (COLOR_*, GetSysColor) come from win/gdi.h; system cursors
// (IDC_*) and image types (IMAGE_*) from win/resource.h.

#define MAKEINTATOM(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
// The dialog class as an atom.
#define WC_DIALOG MAKEINTATOM(0x8002)

// ---- Standard controls ------------------------------------------------------------------
// Class names: "Button", "Static", "Edit", "ComboBox", "ListBox", "ScrollBar".
#define WC_BUTTONW u"Button"
// The u prefix makes these char16_t literals, which is what WCHAR is here. An L literal would be
// wchar_t, a different type and 4 bytes wide with glibc.
#define WC_STATICW u"Static"
#define WC_EDITW u"Edit"
#define WC_COMBOBOXW u"ComboBox"
#define WC_LISTBOXW u"ListBox"

// Buttons
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_USERBUTTON 0x00000008L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_PUSHBOX 0x0000000AL
#define BS_OWNERDRAW 0x0000000BL
// The button kinds are numbers in the low four bits, not flags: BS_AUTORADIOBUTTON (9) contains
// the bits of BS_USERBUTTON (8) and BS_DEFPUSHBUTTON (1). Compare (style & BS_TYPEMASK) with one
// kind.
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_TEXT 0x00000000L
#define BS_ICON 0x00000040L
#define BS_BITMAP 0x00000080L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
// Both alignment bits at once (0x0100 | 0x0200), and BS_VCENTER combines BS_TOP and BS_BOTTOM the
// same way. Mask with the centre value before comparing, or centred buttons will pass for
// left-aligned ones.
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_PUSHLIKE 0x00001000L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L
#define BS_FLAT 0x00008000L
#define BS_RIGHTBUTTON BS_LEFTTEXT
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BM_SETDONTCLICK 0x00F8
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
// BM_GETSTATE packs this and BST_FOCUS above the two check bits, so 0x0005 is a checked button
// that is being pressed. Mask with 0x0003 to compare the check state.
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_PUSHED BN_HILITE
#define BN_UNPUSHED BN_UNHILITE
#define BN_DBLCLK BN_DOUBLECLICKED
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// Statics
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_USERITEM 0x0000000AL
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_OWNERDRAW 0x0000000DL
#define SS_BITMAP 0x0000000EL
#define SS_ENHMETAFILE 0x0000000FL
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDVERT 0x00000011L
#define SS_ETCHEDFRAME 0x00000012L
#define SS_TYPEMASK 0x0000001FL
#define SS_REALSIZECONTROL 0x00000040L
#define SS_NOPREFIX 0x00000080L
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define SS_RIGHTJUST 0x00000400L
#define SS_REALSIZEIMAGE 0x00000800L
#define SS_SUNKEN 0x00001000L
#define SS_EDITCONTROL 0x00002000L
#define SS_ENDELLIPSIS 0x00004000L
#define SS_PATHELLIPSIS 0x00008000L
// Both ellipsis bits together, hence equal to the mask: the three styles are values of a 2-bit
// field and are compared after masking with SS_ELLIPSISMASK.
#define SS_WORDELLIPSIS 0x0000C000L
#define SS_ELLIPSISMASK 0x0000C000L
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3

// Edits
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L
#define EM_GETSEL 0x00B0
// Start in wParam, end in lParam. 0 and -1 select the whole text, while a start of -1 removes the
// selection.
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SETRECT 0x00B3
#define EM_SCROLL 0x00B5
#define EM_LINESCROLL 0x00B6
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
// The caller stores the buffer's size in characters in its first WORD before sending. The copied
// line gets no terminator, so the returned count is needed to end the string.
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_SETMARGINS 0x00D3
#define EM_GETMARGINS 0x00D4
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
// Sent before the changed text is displayed, whereas EN_CHANGE follows afterwards. A handler that
// sets the text of the same edit control from either one will trigger them again and needs a
// guard.
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

// Combo boxes
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
// Both lower kinds combined (1 | 2), so the kind is compared after masking with 0x0003; testing
// CBS_DROPDOWN with & is also true for a drop-down list.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_OWNERDRAWVARIABLE 0x0020L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_OEMCONVERT 0x0080L
#define CBS_SORT 0x0100L
// An owner-drawn combo box without this style keeps just the 32- or 64-bit value passed as the
// string pointer, so CB_GETLBTEXT then returns that value instead of text. LBS_HASSTRINGS does the
// same for list boxes.
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L
#define CBS_UPPERCASE 0x2000L
#define CBS_LOWERCASE 0x4000L
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_DIR 0x0145
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
// Copies with no size limit into the buffer at lParam. Ask CB_GETLBTEXTLEN first and allocate one
// character more for the terminator.
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
// An index of -1 clears the selection and makes the message return CB_ERR although it worked.
// Setting the selection this way sends no CBN_SELCHANGE, so the caller updates whatever depends on
// it.
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_SETEXTENDEDUI 0x0155
#define CB_GETEXTENDEDUI 0x0156
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_GETTOPINDEX 0x015B
#define CB_SETTOPINDEX 0x015C
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160
#define CB_INITSTORAGE 0x0161
// Notification codes arrive in the high word of WM_COMMAND's wParam, where -1 reads as 0xFFFF.
// Cast that word to short before comparing with the negative codes.
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// List boxes
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_OWNERDRAWVARIABLE 0x0020L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_MULTICOLUMN 0x0200L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
#define LBS_NODATA 0x2000L
#define LBS_NOSEL 0x4000L
// Mixes list box bits with general window styles: 0x0001 | 0x0002 | 0x00200000 | 0x00800000 =
// 0x00A00003. Because of LBS_SORT, added strings may land at another index than the last; use the
// one LB_ADDSTRING returns.
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)
#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
// Later items move down by one, so deleting several by index should run from the highest to the
// lowest.
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_INITSTORAGE 0x01A8
// Packs two answers: the index of the nearest item in the low word, and in the high word 1 if the
// point lies outside the client area.
#define LB_ITEMFROMPOINT 0x01A9
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// Owner-draw records
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
// State bits combine, so test each with &: 0x0011 is an item that is selected and has the focus.
// The ODA_* bits tell why the drawing was asked for, the ODS_* bits how the item should look
// afterwards.
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
#define ODS_COMBOBOXEDIT 0x1000
#define ODS_HOTLIGHT 0x0040
#define ODS_NOACCEL 0x0100
#define ODS_NOFOCUSRECT 0x0200

// Dialog manager messages
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
// High word of DM_GETDEFID's answer when there is a default button, with the identifier in the low
// word: 0x534B0001 for identifier 1. A result of 0 means none, so check the high word before using
// the low one.
#define DC_HASDEFID 0x534B

// ---- Functions ---------------------------------------------------------------------------
VX_BEGIN_C
// Classes
VX_EXPORT ATOM WINAPI RegisterClassW(const WNDCLASSW* wc);
VX_EXPORT ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc);
// Fails while a window of the class still exists, so destroy the windows first. The instance has
// to match the one given at registration, as it is part of how a class is found.
VX_EXPORT BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance);
VX_EXPORT BOOL WINAPI GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wc);
VX_EXPORT BOOL WINAPI GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW wc);
VX_EXPORT int WINAPI GetClassNameW(HWND hwnd, LPWSTR name, int maxCount);
VX_EXPORT ULONG_PTR WINAPI GetClassLongPtrW(HWND hwnd, int index);
VX_EXPORT ULONG_PTR WINAPI SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);

// Windows
VX_EXPORT HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                      int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                      LPVOID param);
// Works for windows created by the calling thread; to close one of another thread, post WM_CLOSE
// to it. Child and owned windows are destroyed along with it.
VX_EXPORT BOOL WINAPI DestroyWindow(HWND hwnd);
VX_EXPORT BOOL WINAPI IsWindow(HWND hwnd);
// Returns the parent of a child window but the owner of a popup. Where just the real parent will
// do, use GetAncestor with GA_PARENT.
VX_EXPORT HWND WINAPI GetParent(HWND hwnd);
// Leaves WS_CHILD and WS_POPUP as they are. When a window moves to or from the top level, the
// caller adjusts those bits through GWL_STYLE itself.
VX_EXPORT HWND WINAPI SetParent(HWND child, HWND newParent);
VX_EXPORT HWND WINAPI GetWindow(HWND hwnd, UINT cmd);
VX_EXPORT HWND WINAPI GetAncestor(HWND hwnd, UINT flags);
VX_EXPORT HWND WINAPI GetTopWindow(HWND hwnd);
VX_EXPORT HWND WINAPI GetDesktopWindow(void);
VX_EXPORT BOOL WINAPI IsChild(HWND parent, HWND hwnd);
VX_EXPORT DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
VX_EXPORT LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index);
// Returns the previous value, and 0 can be either a failure or a previous value of 0. To tell them
// apart, clear the last error before the call and read it afterwards.
VX_EXPORT LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
VX_EXPORT LONG WINAPI GetWindowLongW(HWND hwnd, int index);
VX_EXPORT LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value);
VX_EXPORT HWND WINAPI GetDlgItem(HWND dialog, int id);
VX_EXPORT int WINAPI GetDlgCtrlID(HWND hwnd);
// maxCount includes the terminator, so a buffer for the full text needs GetWindowTextLengthW + 1
// characters; longer text is cut.
VX_EXPORT int WINAPI GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount);
VX_EXPORT int WINAPI GetWindowTextLengthW(HWND hwnd);
VX_EXPORT BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text);
VX_EXPORT UINT WINAPI GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount);
VX_EXPORT int WINAPI GetWindowTextA(HWND hwnd, LPSTR text, int maxCount);
VX_EXPORT UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount);
VX_EXPORT BOOL WINAPI SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
// The result 0 is ambiguous, so translated reports whether the text was a number. With isSigned
// set, a leading minus is accepted and the UINT result has to be cast back to int.
VX_EXPORT UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
VX_EXPORT BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
VX_EXPORT BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable);
VX_EXPORT BOOL WINAPI IsWindowEnabled(HWND hwnd);
// Returns whether the window was visible before, not whether the call succeeded. Hiding a visible
// window gives nonzero, and showing a hidden one gives 0.
VX_EXPORT BOOL WINAPI ShowWindow(HWND hwnd, int cmd);
// Takes the ancestors into account: a child with WS_VISIBLE inside a hidden parent counts as not
// visible. To read the window's own bit, look at GWL_STYLE.
VX_EXPORT BOOL WINAPI IsWindowVisible(HWND hwnd);
VX_EXPORT BOOL WINAPI IsIconic(HWND hwnd);
VX_EXPORT BOOL WINAPI IsZoomed(HWND hwnd);
VX_EXPORT BOOL WINAPI AnimateWindow(HWND hwnd, DWORD time, DWORD flags);
VX_EXPORT BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
VX_EXPORT BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
VX_EXPORT BOOL WINAPI BringWindowToTop(HWND hwnd);
VX_EXPORT BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect);
VX_EXPORT BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect);
VX_EXPORT BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point);
VX_EXPORT BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point);
// A RECT can be converted as two points by passing its address with count 2. NULL for either
// window means screen coordinates.
VX_EXPORT int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// Takes the wanted client rectangle and grows it to the window rectangle, so starting from 0,0 the
// left and top usually come out negative. Compute the size as right - left and bottom - top.
VX_EXPORT BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
VX_EXPORT BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
VX_EXPORT HWND WINAPI WindowFromPoint(POINT point);
VX_EXPORT HWND WINAPI ChildWindowFromPoint(HWND parent, POINT point);
VX_EXPORT BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM param);
VX_EXPORT BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
VX_EXPORT BOOL WINAPI EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param);
VX_EXPORT HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName);
VX_EXPORT HWND WINAPI FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
VX_EXPORT int WINAPI GetSystemMetrics(int index);

// Properties
VX_EXPORT BOOL WINAPI SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
VX_EXPORT HANDLE WINAPI GetPropW(HWND hwnd, LPCWSTR name);
// Takes the entry off the window and returns the stored handle, without freeing what it refers to.
// Properties should be removed before the window is gone, at WM_DESTROY or WM_NCDESTROY.
VX_EXPORT HANDLE WINAPI RemovePropW(HWND hwnd, LPCWSTR name);
VX_EXPORT int WINAPI EnumPropsW(HWND hwnd, PROPENUMPROCW proc);

// Focus, activation, capture, cursor and keyboard state
VX_EXPORT HWND WINAPI SetFocus(HWND hwnd);
VX_EXPORT HWND WINAPI GetFocus(void);
VX_EXPORT HWND WINAPI SetActiveWindow(HWND hwnd);
VX_EXPORT HWND WINAPI GetActiveWindow(void);
VX_EXPORT BOOL WINAPI SetForegroundWindow(HWND hwnd);
VX_EXPORT HWND WINAPI GetForegroundWindow(void);
VX_EXPORT HWND WINAPI SetCapture(HWND hwnd);
VX_EXPORT BOOL WINAPI ReleaseCapture(void);
VX_EXPORT HWND WINAPI GetCapture(void);
VX_EXPORT BOOL WINAPI GetCursorPos(LPPOINT point);
VX_EXPORT BOOL WINAPI SetCursorPos(int x, int y);
VX_EXPORT HCURSOR WINAPI SetCursor(HCURSOR cursor);
VX_EXPORT HCURSOR WINAPI GetCursor(void);
VX_EXPORT HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name);
VX_EXPORT BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT track);
// The top bit means that the key is down, so a held key gives a negative SHORT; the lowest bit is
// the toggle state, as for VK_CAPITAL. The state matches the last message the thread retrieved,
// whereas GetAsyncKeyState asks about the present moment.
VX_EXPORT SHORT WINAPI GetKeyState(int vk);
VX_EXPORT SHORT WINAPI GetAsyncKeyState(int vk);

// Messages
VX_EXPORT LRESULT WINAPI SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
VX_EXPORT LRESULT WINAPI SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                                             UINT timeout, PDWORD_PTR result);
VX_EXPORT BOOL WINAPI SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Returns without waiting, so pointers in wParam or lParam must not refer to the caller's stack.
// If the post fails, memory meant to be freed by the receiver still belongs to the caller.
VX_EXPORT BOOL WINAPI PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
VX_EXPORT BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
VX_EXPORT void WINAPI PostQuitMessage(int exitCode);
// Despite the BOOL type there are three results: nonzero for a message, 0 for WM_QUIT and -1 for
// an error such as a bad window handle. Loop while the result is greater than 0.
VX_EXPORT BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
VX_EXPORT BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
VX_EXPORT BOOL WINAPI WaitMessage(void);
VX_EXPORT DWORD WINAPI GetQueueStatus(UINT flags);
// Posts WM_CHAR for key messages, so it has to run before DispatchMessageW. The message passed in
// is left unchanged.
VX_EXPORT BOOL WINAPI TranslateMessage(const MSG* msg);
VX_EXPORT LRESULT WINAPI DispatchMessageW(const MSG* msg);
VX_EXPORT LONG WINAPI GetMessageTime(void);
VX_EXPORT DWORD WINAPI GetMessagePos(void);
VX_EXPORT BOOL WINAPI InSendMessage(void);
VX_EXPORT BOOL WINAPI ReplyMessage(LRESULT result);
// Arriving input is reported as WAIT_OBJECT_0 + count, one past the last handle. After that result
// the caller should drain the queue, because messages already looked at do not end the next wait.
VX_EXPORT DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                                 DWORD wakeMask);
VX_EXPORT DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                                   DWORD wakeMask, DWORD flags);
VX_EXPORT LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Use this to chain to a procedure obtained from GWLP_WNDPROC instead of calling the pointer
// directly, since that value may be a handle and not a function address.
VX_EXPORT LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
VX_EXPORT UINT WINAPI RegisterWindowMessageW(LPCWSTR name);
VX_EXPORT BOOL WINAPI ChangeWindowMessageFilter(UINT message, DWORD flag);

// Timers
VX_EXPORT UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
// A WM_TIMER message already in the queue is not taken out, so a handler may run once more after
// the timer is stopped.
VX_EXPORT BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id);

// Painting
VX_EXPORT BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
VX_EXPORT BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect);
VX_EXPORT BOOL WINAPI UpdateWindow(HWND hwnd);
VX_EXPORT BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
VX_EXPORT BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
VX_EXPORT HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
// Must follow each BeginPaint, with the record that call filled. DCs from GetDC and GetWindowDC go
// back through ReleaseDC instead.
VX_EXPORT BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
VX_EXPORT HDC WINAPI GetDC(HWND hwnd);
VX_EXPORT HDC WINAPI GetWindowDC(HWND hwnd);
VX_EXPORT int WINAPI ReleaseDC(HWND hwnd, HDC dc);

// Menus
VX_EXPORT HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert);
VX_EXPORT HMENU WINAPI CreatePopupMenu(void);
VX_EXPORT HMENU WINAPI CreateMenu(void);
VX_EXPORT BOOL WINAPI DestroyMenu(HMENU menu);
VX_EXPORT BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR text);
VX_EXPORT BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags);
// Detaches the item but leaves its submenu alive, so the caller has to reuse or destroy it.
// DeleteMenu destroys the submenu with the item.
VX_EXPORT BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags);
VX_EXPORT BOOL WINAPI EnableMenuItem(HMENU menu, UINT idItem, UINT enable);
VX_EXPORT DWORD WINAPI CheckMenuItem(HMENU menu, UINT idItem, UINT check);
VX_EXPORT UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags);
VX_EXPORT int WINAPI GetMenuItemCount(HMENU menu);
VX_EXPORT UINT WINAPI GetMenuItemID(HMENU menu, int position);
VX_EXPORT int WINAPI GetMenuStringW(HMENU menu, UINT idItem, LPWSTR text, int maxCount, UINT flags);
VX_EXPORT BOOL WINAPI IsMenu(HMENU menu);

// Dialogs
VX_EXPORT INT_PTR WINAPI DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc,
                                         LPARAM param);
VX_EXPORT INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                                 DLGPROC proc, LPARAM param);
// Returns at once with a modeless dialog, while DialogBoxParamW returns when the dialog ends.
// Close it with DestroyWindow, not EndDialog, and pass messages through IsDialogMessageW to get
// Tab and arrow key handling.
VX_EXPORT HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                                         LPARAM param);
VX_EXPORT HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent,
                                                 DLGPROC proc, LPARAM param);
VX_EXPORT BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
VX_EXPORT LRESULT WINAPI DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// When this returns TRUE the message has been dealt with, so the loop must skip TranslateMessage
// and DispatchMessageW for it.
VX_EXPORT BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG msg);
VX_EXPORT HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
VX_EXPORT HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
VX_EXPORT LRESULT WINAPI SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
VX_EXPORT BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check);
VX_EXPORT UINT WINAPI IsDlgButtonChecked(HWND dialog, int id);
VX_EXPORT BOOL WINAPI CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
// Converts dialog units to pixels using the dialog's own font: a quarter of the average character
// width and an eighth of the height. With an 8 x 16 font, 50 x 14 units become 100 x 28 pixels.
// GetDialogBaseUnits describes the system font, so it does not fit dialogs with another font.
VX_EXPORT BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect);
VX_EXPORT LONG WINAPI GetDialogBaseUnits(void);

// Rectangles and points
VX_EXPORT BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom);
VX_EXPORT BOOL WINAPI SetRectEmpty(LPRECT rect);
VX_EXPORT BOOL WINAPI CopyRect(LPRECT dst, const RECT* src);
// Moves each side outwards, so the width grows by 2 * dx: left 10, right 20 and dx 3 give 7 and
// 23. Negative values shrink the rectangle.
VX_EXPORT BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy);
VX_EXPORT BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy);
VX_EXPORT BOOL WINAPI IsRectEmpty(const RECT* rect);
VX_EXPORT BOOL WINAPI EqualRect(const RECT* a, const RECT* b);
// The right and bottom edges are outside: for a rectangle from 0 to 10, x = 9 is inside and x = 10
// is not. Adjacent rectangles therefore never both contain a point.
VX_EXPORT BOOL WINAPI PtInRect(const RECT* rect, POINT point);
VX_EXPORT BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
// An empty source is ignored instead of pulling the result towards 0,0, so a bounding box can be
// accumulated from an empty start.
VX_EXPORT BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b);

// a * b / c over a 64-bit product, rounded to the nearest integer (halves
// away from zero); -1 when c is 0 or the result does not fit 32 bits.
VX_EXPORT int WINAPI MulDiv(int number, int numerator, int denominator);
// The clipboard (one per machine). Data handles are GMEM_MOVEABLE global
// memory; the clipboard owns what it is given and what it gives out.
#define CF_TEXT 1u
#define CF_OEMTEXT 7u
#define CF_UNICODETEXT 13u
VX_EXPORT BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
VX_EXPORT BOOL WINAPI CloseClipboard(void);
VX_EXPORT BOOL WINAPI EmptyClipboard(void);
// Call after OpenClipboard and EmptyClipboard, since emptying removes the old formats and makes
// the opener the owner. On success the caller must not free or change the handle; on failure it
// still owns it.
VX_EXPORT HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
// Needs the clipboard to be open. Copy the data out before CloseClipboard and do not free the
// handle.
VX_EXPORT HANDLE WINAPI GetClipboardData(UINT uFormat);
VX_EXPORT BOOL WINAPI IsClipboardFormatAvailable(UINT format);

// GDI objects (GR_GDIOBJECTS) the calling process holds; 0 with
// ERROR_INVALID_PARAMETER for another process or another kind of object.
#define GR_GDIOBJECTS 0
#define GR_USEROBJECTS 1
VX_EXPORT DWORD WINAPI GetGuiResources(HANDLE process, DWORD flags);
VX_END_C

#define CreateWindowW(cls, name, style, x, y, w, h, parent, menu, inst, param) \
  CreateWindowExW(0, cls, name, style, x, y, w, h, parent, menu, inst, param)
#define DialogBoxW(inst, tmpl, owner, proc) DialogBoxParamW(inst, tmpl, owner, proc, 0)
#define DialogBoxIndirectW(inst, tmpl, owner, proc) DialogBoxIndirectParamW(inst, tmpl, owner, proc, 0)
#define CreateDialogW(inst, tmpl, parent, proc) CreateDialogParamW(inst, tmpl, parent, proc, 0)
#define CreateDialogIndirectW(inst, tmpl, parent, proc) CreateDialogIndirectParamW(inst, tmpl, parent, proc, 0)
