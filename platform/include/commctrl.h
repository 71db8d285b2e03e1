// Common controls: list view, progress bar, trackbar, up-down and tooltips,
// with the notification records they send.
#pragma once

#include <win/base.h>
#include <win/user.h>

// Request record for InitCommonControlsEx. dwSize must hold sizeof(INITCOMMONCONTROLSEX), 8 bytes
// for the two DWORDs, before the call, and dwICC is an OR of the ICC_ bits below.
typedef struct tagINITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;
#define ICC_LISTVIEW_CLASSES 0x00000001u
#define ICC_TREEVIEW_CLASSES 0x00000002u
#define ICC_BAR_CLASSES 0x00000004u
#define ICC_TAB_CLASSES 0x00000008u
#define ICC_UPDOWN_CLASS 0x00000010u
#define ICC_PROGRESS_CLASS 0x00000020u
#define ICC_HOTKEY_CLASS 0x00000040u
#define ICC_ANIMATE_CLASS 0x00000080u
// The OR of the eight bits above, 0x01 to 0x80. The later sets lie outside it, so a program that
// shows a SysLink must add ICC_LINK_CLASS itself.
#define ICC_WIN95_CLASSES 0x000000FFu
#define ICC_DATE_CLASSES 0x00000100u
#define ICC_USEREX_CLASSES 0x00000200u
#define ICC_COOL_CLASSES 0x00000400u
#define ICC_STANDARD_CLASSES 0x00004000u
#define ICC_LINK_CLASS 0x00008000u

// The u prefix makes these UTF-16 literals with 2-byte units, whatever width the compiler gives
// wchar_t. They are the class names to pass to CreateWindowExW, so their spelling is part of the
// interface.
#define WC_LISTVIEWW u"SysListView32"
#define WC_HEADERW u"SysHeader32"
#define PROGRESS_CLASSW u"msctls_progress32"
#define TRACKBAR_CLASSW u"msctls_trackbar32"
#define UPDOWN_CLASSW u"msctls_updown32"
#define TOOLTIPS_CLASSW u"tooltips_class32"
#define WC_LINK u"SysLink"

// Shared control messages start at 0x2000, clear of the WM_USER range, so one number can mean the
// same to several classes; PBM_SETBKCOLOR below is simply CCM_SETBKCOLOR, 0x2001.
#define CCM_FIRST 0x2000
#define CCM_SETBKCOLOR (CCM_FIRST + 1)
#define CCM_SETUNICODEFORMAT (CCM_FIRST + 5)
#define CCM_GETUNICODEFORMAT (CCM_FIRST + 6)

// Generic notifications (WM_NOTIFY codes)
#define NM_FIRST 0
// Notification codes count down from their base, so NM_CLICK is -2 and reads as 0xFFFFFFFE in the
// unsigned code field of an NMHDR. The list view, up-down and tooltip codes start at lower bases
// and so do not collide with these.
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_HOVER (NM_FIRST - 13)

// SysLink: a text whose "<a>" parts are links ("<a href=\"...\" id=\"...\">text</a>").
#define LWS_TRANSPARENT 0x0001u
#define LWS_IGNORERETURN 0x0002u
#define LWS_NOPREFIX 0x0004u
#define LWS_USEVISUALSTYLE 0x0008u
#define LWS_USECUSTOMTEXT 0x0010u
#define LWS_RIGHT 0x0020u
// Both limits count UTF-16 units and include the terminator. The URL limit works out at 2048 + 32
// + 4 = 2084 units.
#define MAX_LINKID_TEXT 48
#define L_MAX_URL_LENGTH (2048 + 32 + 4)
#define LIF_ITEMINDEX 0x00000001u
#define LIF_STATE 0x00000002u
#define LIF_ITEMID 0x00000004u
#define LIF_URL 0x00000008u
#define LIS_FOCUSED 0x00000001u
#define LIS_ENABLED 0x00000002u
#define LIS_VISITED 0x00000004u
#define LIS_HOTTRACK 0x00000008u
#define LIS_DEFAULTCOLORS 0x00000010u
// One link of a SysLink control. mask (LIF_ bits) says which fields count, iLink is the zero-based
// position of the link in the text, and only the state bits also set in stateMask are read or
// changed.
typedef struct tagLITEM {
  UINT mask;
  int iLink;
  UINT state;
  UINT stateMask;
  WCHAR szID[MAX_LINKID_TEXT];
  WCHAR szUrl[L_MAX_URL_LENGTH];
} LITEM, *PLITEM;
typedef struct tagLHITTESTINFO {
  POINT pt;
  LITEM item;
} LHITTESTINFO, *PLHITTESTINFO;
// Sent when a link is chosen by mouse or keyboard (NM_CLICK or NM_RETURN). hdr must stay first,
// because the receiver gets an NMHDR pointer and casts it to this type after checking the code.
typedef struct tagNMLINK {
  NMHDR hdr;
  LITEM item;
} NMLINK, *PNMLINK;
// Pins the layout that callers and the control share: four 4-byte fields, then the two inline
// strings, 16 + 2 * (48 + 2084) = 4280 bytes. Padding, a changed limit in only one place or a
// wider WCHAR would stop the build here.
static_assert(sizeof(LITEM) == 16 + 2 * (MAX_LINKID_TEXT + L_MAX_URL_LENGTH), "LITEM layout");
#define LM_HITTEST (WM_USER + 0x300)
#define LM_GETIDEALHEIGHT (WM_USER + 0x301)
#define LM_SETITEM (WM_USER + 0x302)
#define LM_GETITEM (WM_USER + 0x303)
// Same message under a second name: the return value is the ideal height, and the size form also
// takes a maximum width in wParam and a SIZE to fill in lParam.
#define LM_GETIDEALSIZE LM_GETIDEALHEIGHT

// Custom draw
typedef struct tagNMCUSTOMDRAWINFO {
  // The common head of custom draw records; NMLVCUSTOMDRAW embeds it as its first member, so a
  // handler can read dwDrawStage through this type before it casts to the larger one.
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  DWORD_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
} NMCUSTOMDRAW, *LPNMCUSTOMDRAW;
// The low values are stages, not independent bits: CDDS_PREERASE (3) equals PREPAINT | POSTPAINT.
// Compare the whole stage for equality, for example with CDDS_ITEMPREPAINT, 0x00010001; a subitem
// stage adds CDDS_SUBITEM and gives 0x00030001.
#define CDDS_PREPAINT 0x00000001u
#define CDDS_POSTPAINT 0x00000002u
#define CDDS_PREERASE 0x00000003u
#define CDDS_POSTERASE 0x00000004u
#define CDDS_ITEM 0x00010000u
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_ITEMPOSTPAINT (CDDS_ITEM | CDDS_POSTPAINT)
#define CDDS_SUBITEM 0x00020000u
// The answers to NM_CUSTOMDRAW are bits that may be combined. Item stages arrive only if the
// CDDS_PREPAINT answer contained CDRF_NOTIFYITEMDRAW, so a handler that returns 0 there sees no
// items.
#define CDRF_DODEFAULT 0x00000000
#define CDRF_NEWFONT 0x00000002
#define CDRF_SKIPDEFAULT 0x00000004
#define CDRF_DOERASE 0x00000008
#define CDRF_NOTIFYPOSTPAINT 0x00000010
#define CDRF_NOTIFYITEMDRAW 0x00000020
// Has the same value as CDRF_NOTIFYITEMDRAW; the stage being answered tells them apart. Returned
// at CDDS_PREPAINT it asks for items, and at CDDS_ITEMPREPAINT it asks for subitems.
#define CDRF_NOTIFYSUBITEMDRAW 0x00000020
#define CDRF_NOTIFYPOSTERASE 0x00000040
#define CDIS_SELECTED 0x0001
#define CDIS_GRAYED 0x0002
#define CDIS_DISABLED 0x0004
#define CDIS_CHECKED 0x0008
#define CDIS_FOCUS 0x0010
#define CDIS_DEFAULT 0x0020
#define CDIS_HOT 0x0040

// ---- List view -----------------------------------------------------------------------
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
// The view is a two-bit number, not a set of flags. LVS_LIST (3) contains the bits of both
// LVS_REPORT and LVS_SMALLICON, and LVS_ICON is 0, so test (style & LVS_TYPEMASK) == LVS_REPORT
// rather than a single bit.
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
// In a sorted list the control chooses the position, so the index asked for in iItem may not be
// the one used. Take the index that the insert message returns.
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDRAWFIXED 0x0400
// A virtual list: the control keeps no item contents, gets its size from LVM_SETITEMCOUNT and asks
// the parent for text and images through LVN_GETDISPINFOW.
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000

// These extended styles are a separate set from the window's own extended styles: they go through
// LVM_SETEXTENDEDLISTVIEWSTYLE, and passing them to CreateWindowExW would set unrelated bits.
#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_SUBITEMIMAGES 0x00000002u
#define LVS_EX_CHECKBOXES 0x00000004u
#define LVS_EX_TRACKSELECT 0x00000008u
#define LVS_EX_HEADERDRAGDROP 0x00000010u
#define LVS_EX_FULLROWSELECT 0x00000020u
#define LVS_EX_ONECLICKACTIVATE 0x00000040u
#define LVS_EX_TWOCLICKACTIVATE 0x00000080u
#define LVS_EX_FLATSB 0x00000100u
#define LVS_EX_INFOTIP 0x00000400u
#define LVS_EX_UNDERLINEHOT 0x00000800u
#define LVS_EX_UNDERLINECOLD 0x00001000u
#define LVS_EX_LABELTIP 0x00004000u
#define LVS_EX_DOUBLEBUFFER 0x00010000u

// List-view messages have their own base, so LVM_INSERTITEMW is 0x1000 + 77 = 0x104D and cannot be
// confused with the WM_USER-based numbers of the other controls.
#define LVM_FIRST 0x1000
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
// The items after the deleted one move down by one index. A loop that deletes several should run
// from the highest index to the lowest, or it skips items.
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
// The search begins after the index in wParam, so -1 starts it at the first item, and a result of
// -1 ends it. To walk the selection, pass each result back in with LVNI_SELECTED.
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
// wParam is a mask of the styles to change, and 0 means all of them.
// ListView_SetExtendedListViewStyle passes 0 and so replaces the whole set: to add one style, read
// the present ones first and OR it in.
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
// Inserts a whole item, so iSubItem must be 0; the texts of the other columns are set afterwards
// with LVM_SETITEMTEXTW, using the returned index.
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_SORTITEMSEX (LVM_FIRST + 81)
#define LVM_FINDITEMW (LVM_FIRST + 83)
#define LVM_GETSTRINGWIDTHW (LVM_FIRST + 87)
#define LVM_GETCOLUMNW (LVM_FIRST + 95)
#define LVM_SETCOLUMNW (LVM_FIRST + 96)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)

// These bits go in LVITEMW.mask and name the fields that are valid on a set or wanted on a get. A
// field whose bit is missing is ignored, even when it has been filled in.
#define LVIF_TEXT 0x00000001u
#define LVIF_IMAGE 0x00000002u
#define LVIF_PARAM 0x00000004u
#define LVIF_STATE 0x00000008u
#define LVIF_INDENT 0x00000010u
#define LVIF_GROUPID 0x00000100u
#define LVIF_COLUMNS 0x00000200u
#define LVIF_NORECOMPUTE 0x00000800u
#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVIS_CUT 0x0004u
#define LVIS_DROPHILITED 0x0008u
#define LVIS_OVERLAYMASK 0x0F00u
#define LVIS_STATEIMAGEMASK 0xF000u
// Puts a one-based state image index into bits 12 to 15 of the item state. With check boxes, image
// 1 is unchecked and 2 is checked: checked gives 2 << 12 = 0x2000, and ListView_GetCheckState
// turns it back with (0x2000 >> 12) - 1 = 1. With no state image, that unsigned result is
// 0xFFFFFFFF, which is nonzero, so compare with 1.
#define INDEXTOSTATEIMAGEMASK(i) ((UINT)(i) << 12)
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVNI_ABOVE 0x0100
#define LVNI_BELOW 0x0200
#define LVNI_TOLEFT 0x0400
#define LVNI_TORIGHT 0x0800
// The wanted part travels inside the output rectangle: ListView_GetItemRect stores the code in
// rc->left before sending, and the control then overwrites the field with the result. The code
// must be set again before each call.
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3
#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
#define LVCF_IMAGE 0x0010u
#define LVCF_ORDER 0x0020u
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
// Special widths, not pixels. ListView_SetColumnWidth packs the width with MAKELPARAM, so -1
// travels as 0xFFFF in the low word and has to be read back as a signed 16-bit value.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)
#define LVHT_NOWHERE 0x0001u
#define LVHT_ONITEMICON 0x0002u
#define LVHT_ONITEMLABEL 0x0004u
#define LVHT_ONITEMSTATEICON 0x0008u
// Evaluates to 0x000E, so a nonzero (flags & LVHT_ONITEM) means that the point is on the icon, the
// label or the state icon.
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
#define LVFI_PARAM 0x0001u
#define LVFI_STRING 0x0002u
#define LVFI_PARTIAL 0x0008u
#define LVFI_WRAP 0x0020u
// A marker, not an address: it says that the text is to be asked for when needed. Code that
// receives a pszText must compare it with this value before reading through the pointer.
#define LPSTR_TEXTCALLBACKW ((LPWSTR)(LONG_PTR)-1)
#define I_IMAGECALLBACK (-1)

// Carries an item both ways. On a set, pszText points to the text; on a get, it is the caller's
// buffer and cchTextMax is its size in characters, terminator included. iSubItem 0 is the item
// itself and 1 onwards are the further columns. State changes touch only the bits in stateMask.
typedef struct tagLVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
  int iGroupId;
  UINT cColumns;
  PUINT puColumns;
  int* piColFmt;
  int iGroup;
} LVITEMW, *LPLVITEMW;

// Column counterpart of LVITEMW, with its own LVCF_ mask bits. The values differ from the LVIF_
// ones: text is 0x0004 here but 0x0001 for an item, so the two sets must not be mixed.
typedef struct tagLVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
  int cxMin;
  int cxDefault;
  int cxIdeal;
} LVCOLUMNW, *LPLVCOLUMNW;

// The caller fills pt in client coordinates and the control fills the rest. iItem is -1 when no
// item is hit; iSubItem is meaningful after LVM_SUBITEMHITTEST.
typedef struct tagLVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
  int iGroup;
} LVHITTESTINFO, *LPLVHITTESTINFO;

typedef struct tagLVFINDINFOW {
  UINT flags;
  LPCWSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
} LVFINDINFOW, *LPLVFINDINFOW;

// Returns a negative value, zero or a positive value for before, equal or after. LVM_SORTITEMS
// passes the lParam values of two items, while LVM_SORTITEMSEX passes their indexes; the third
// argument is the caller's own value, which ListView_SortItems sends in wParam.
typedef int(CALLBACK* PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

// To detect a new selection in LVN_ITEMCHANGED, check that uChanged has LVIF_STATE and that
// LVIS_SELECTED is in uNewState but not in uOldState. Otherwise a mere focus change looks like a
// selection.
typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;

// Repeats the fields of NMLISTVIEW in the same order and adds uKeyFlags, which holds the LVKF_
// bits for the modifier keys. iItem can be -1 when a click falls outside the items.
typedef struct tagNMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;

// A handler changes clrText and clrTextBk in place during a prepaint stage to colour an item.
// iSubItem is only meaningful when the stage contains CDDS_SUBITEM.
typedef struct tagNMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
  DWORD dwItemType;
  COLORREF clrFace;
  int iIconEffect;
  int iIconPhase;
  int iPartId;
  int iStateId;
  RECT rcText;
  UINT uAlign;
} NMLVCUSTOMDRAW, *LPNMLVCUSTOMDRAW;

// Unsigned wraparound gives the base 0xFFFFFF9C, and LVN_ITEMCHANGED is one lower, 0xFFFFFF9B.
// Larger offsets therefore mean smaller codes.
#define LVN_FIRST (0U - 100U)
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVN_ODCACHEHINT (LVN_FIRST - 13)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_HOTTRACK (LVN_FIRST - 21)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_GETINFOTIPW (LVN_FIRST - 58)
#define LVN_GETDISPINFOW (LVN_FIRST - 77)

// ---- Progress bar ---------------------------------------------------------------------
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
#define PBS_MARQUEE 0x08
// These numbers are private to the window class: WM_USER + 1 is PBM_SETRANGE here, TBM_GETRANGEMIN
// for a trackbar and TTM_ACTIVATE for a tooltip. A message sent to the wrong kind of window is
// taken for another one.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
// Takes the low limit in wParam and the high limit in lParam as full integers. PBM_SETRANGE packs
// both into 16-bit halves of lParam, so a range up to 100000 needs this form.
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
#define PBM_SETMARQUEE (WM_USER + 10)
#define PBM_SETBKCOLOR CCM_SETBKCOLOR
typedef struct {
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;

// The scroll codes (WM_HSCROLL / WM_VSCROLL) are in <win/user.h>.

// ---- Trackbar --------------------------------------------------------------------------
#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
#define TBS_HORZ 0x0000
// TBS_TOP and TBS_LEFT share a bit, as do the zero values TBS_BOTTOM and TBS_RIGHT; TBS_VERT
// decides which meaning applies.
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_ENABLESELRANGE 0x0020
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080
#define TBS_TOOLTIPS 0x0100
#define TBS_REVERSED 0x0200
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_GETTIC (WM_USER + 3)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETSEL (WM_USER + 10)
#define TBM_SETSELSTART (WM_USER + 11)
#define TBM_SETSELEND (WM_USER + 12)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_GETSELSTART (WM_USER + 17)
#define TBM_GETSELEND (WM_USER + 18)
#define TBM_CLEARSEL (WM_USER + 19)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
#define TBM_SETBUDDY (WM_USER + 32)
#define TBM_GETBUDDY (WM_USER + 33)
#define TBM_SETPOSNOTIFY (WM_USER + 34)
// Trackbar codes arrive in the low word of wParam with WM_HSCROLL or WM_VSCROLL. The high word
// holds the position only for TB_THUMBPOSITION and TB_THUMBTRACK; for the others, ask with
// TBM_GETPOS.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// ---- Up-down -----------------------------------------------------------------------------
#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
// Takes the window just before the up-down in z-order as its buddy, so the edit box has to be
// created first.
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080
#define UDS_HOTTRACK 0x0100
// lParam holds the maximum in its low word and the minimum in its high word, the reverse of
// PBM_SETRANGE. UDM_SETRANGE32 instead takes the minimum in wParam and the maximum in lParam.
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)
typedef struct _UDACCEL {
  UINT nSec;
  UINT nInc;
} UDACCEL, *LPUDACCEL;
// Sent with UDN_DELTAPOS before the position changes: iPos is still the present value and iDelta
// the proposed step. The parent may alter iDelta, or return nonzero to refuse the change.
typedef struct _NM_UPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
} NMUPDOWN, *LPNMUPDOWN;
#define UDN_FIRST (0U - 721U)
#define UDN_DELTAPOS (UDN_FIRST - 1)

// ---- Tooltips ----------------------------------------------------------------------------
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTS_NOANIMATE 0x10
#define TTS_NOFADE 0x20
#define TTS_BALLOON 0x40
#define TTS_CLOSE 0x80
// Says that uId in TTTOOLINFOW is a window handle and the tool is that whole window, so rect is
// not used. Without it, uId is a number chosen by the caller and rect bounds the tool.
#define TTF_IDISHWND 0x0001u
#define TTF_CENTERTIP 0x0002u
#define TTF_RTLREADING 0x0004u
// Lets the tooltip watch the tool window's mouse messages itself. Without this flag, the program
// must forward them with TTM_RELAYEVENT or the tip does not appear on hover.
#define TTF_SUBCLASS 0x0010u
#define TTF_TRACK 0x0020u
#define TTF_ABSOLUTE 0x0080u
#define TTF_TRANSPARENT 0x0100u
#define TTF_PARSELINKS 0x1000u
#define TTF_DI_SETITEM 0x8000u
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_WINDOWFROMPOINT (WM_USER + 16)
#define TTM_TRACKACTIVATE (WM_USER + 17)
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_SETTIPBKCOLOR (WM_USER + 19)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_GETTIPBKCOLOR (WM_USER + 22)
#define TTM_GETTIPTEXTCOLOR (WM_USER + 23)
// Setting a width also allows several lines: text wraps at it and line breaks in the text take
// effect.
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_SETMARGIN (WM_USER + 26)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_POPUP (WM_USER + 34)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_SETTOOLINFOW (WM_USER + 54)
#define TTM_HITTESTW (WM_USER + 55)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_ENUMTOOLSW (WM_USER + 58)
#define TTM_GETCURRENTTOOLW (WM_USER + 59)
// hwnd and uId together identify a tool, so later update and delete messages must repeat the pair
// used to add it. cbSize must be set first. lpszText may be LPSTR_TEXTCALLBACKW, and then the
// window in hwnd is asked with TTN_GETDISPINFOW.
typedef struct tagTOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
} TTTOOLINFOW, *LPTTTOOLINFOW, TOOLINFOW, *LPTOOLINFOW;
// The handler answers by copying up to 79 characters and a terminator into szText, or by pointing
// lpszText at its own text. That text must outlive the handler, so a local array will not do.
typedef struct tagNMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOW, *LPNMTTDISPINFOW, TOOLTIPTEXTW, *LPTOOLTIPTEXTW;
#define TTN_FIRST (0U - 520U)
#define TTN_GETDISPINFOW (TTN_FIRST - 10)
#define TTN_NEEDTEXTW TTN_GETDISPINFOW
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_LINKCLICK (TTN_FIRST - 3)

VX_BEGIN_C
VX_EXPORT BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
// Takes no class set, so a program that needs to name one, such as ICC_LINK_CLASS, calls
// InitCommonControlsEx instead.
VX_EXPORT void WINAPI InitCommonControls(void);
VX_END_C

// List-view helpers as the system's header gives them.
#define ListView_GetItemCount(h) (int)SendMessageW((h), LVM_GETITEMCOUNT, 0, 0)
#define ListView_SetExtendedListViewStyle(h, s) SendMessageW((h), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)(s))
#define ListView_InsertColumn(h, i, col) (int)SendMessageW((h), LVM_INSERTCOLUMNW, (WPARAM)(i), (LPARAM)(col))
#define ListView_InsertItem(h, item) (int)SendMessageW((h), LVM_INSERTITEMW, 0, (LPARAM)(item))
#define ListView_DeleteAllItems(h) (BOOL)SendMessageW((h), LVM_DELETEALLITEMS, 0, 0)
#define ListView_GetNextItem(h, i, flags) (int)SendMessageW((h), LVM_GETNEXTITEM, (WPARAM)(i), MAKELPARAM((flags), 0))
#define ListView_GetTopIndex(h) (int)SendMessageW((h), LVM_GETTOPINDEX, 0, 0)
#define ListView_SortItems(h, fn, lp) (BOOL)SendMessageW((h), LVM_SORTITEMS, (WPARAM)(lp), (LPARAM)(PFNLVCOMPARE)(fn))
#define ListView_GetCheckState(h, i) \
  ((((UINT)(SendMessageW((h), LVM_GETITEMSTATE, (WPARAM)(i), LVIS_STATEIMAGEMASK))) >> 12) - 1)

// ---- Further list-view, progress-bar messages and helpers ------------------------------------
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_UPDATE (LVM_FIRST + 42)
#define LVKF_ALT 0x0001u
#define LVKF_CONTROL 0x0002u
#define LVKF_SHIFT 0x0004u
#define PBM_GETBKCOLOR (WM_USER + 14)
#define PBM_GETBARCOLOR (WM_USER + 15)

#define ListView_GetExtendedListViewStyle(h) (DWORD)SendMessageW((h), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)
#define ListView_SetColumnWidth(h, i, cx) (BOOL)SendMessageW((h), LVM_SETCOLUMNWIDTH, (WPARAM)(i), MAKELPARAM((cx), 0))
#define ListView_GetColumnWidth(h, i) (int)SendMessageW((h), LVM_GETCOLUMNWIDTH, (WPARAM)(i), 0)
#define ListView_DeleteItem(h, i) (BOOL)SendMessageW((h), LVM_DELETEITEM, (WPARAM)(i), 0)
#define ListView_GetItem(h, item) (BOOL)SendMessageW((h), LVM_GETITEMW, 0, (LPARAM)(item))
#define ListView_SetItem(h, item) (BOOL)SendMessageW((h), LVM_SETITEMW, 0, (LPARAM)(item))
#define ListView_GetItemState(h, i, mask) (UINT)SendMessageW((h), LVM_GETITEMSTATE, (WPARAM)(i), (LPARAM)(mask))
#define ListView_SetItemState(h, i, data, mask)                                  \
  do {                                                                           \
    LVITEMW lvi_ = {};                                                           \
    lvi_.stateMask = (mask);                                                     \
    lvi_.state = (data);                                                         \
    SendMessageW((h), LVM_SETITEMSTATE, (WPARAM)(i), (LPARAM)&lvi_);             \
  } while (0)
#define ListView_SetCheckState(h, i, check) \
  ListView_SetItemState((h), (i), INDEXTOSTATEIMAGEMASK((check) ? 2 : 1), LVIS_STATEIMAGEMASK)
#define ListView_SetItemText(h, i, sub, text)                       \
  do {                                                              \
    LVITEMW lvi_ = {};                                              \
    lvi_.iSubItem = (sub);                                          \
    lvi_.pszText = (text);                                          \
    SendMessageW((h), LVM_SETITEMTEXTW, (WPARAM)(i), (LPARAM)&lvi_); \
  } while (0)
#define ListView_GetItemText(h, i, sub, buf, cap)                   \
  do {                                                              \
    LVITEMW lvi_ = {};                                              \
    lvi_.iSubItem = (sub);                                          \
    lvi_.cchTextMax = (cap);                                        \
    lvi_.pszText = (buf);                                           \
    SendMessageW((h), LVM_GETITEMTEXTW, (WPARAM)(i), (LPARAM)&lvi_); \
  } while (0)
#define ListView_GetItemRect(h, i, rc, code) \
  (BOOL)(((rc) ? ((rc)->left = (code)) : 0), SendMessageW((h), LVM_GETITEMRECT, (WPARAM)(i), (LPARAM)(RECT*)(rc)))
#define ListView_HitTest(h, info) (int)SendMessageW((h), LVM_HITTEST, 0, (LPARAM)(LPLVHITTESTINFO)(info))
#define ListView_EnsureVisible(h, i, partial) (BOOL)SendMessageW((h), LVM_ENSUREVISIBLE, (WPARAM)(i), (LPARAM)(partial))
#define ListView_GetSelectedCount(h) (UINT)SendMessageW((h), LVM_GETSELECTEDCOUNT, 0, 0)
