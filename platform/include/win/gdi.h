// GDI for the user interface: device contexts, bitmaps and DIB sections,
// pens, brushes, fonts and text, blits and the few drawing calls the
// programs' windows use. GDI objects are not kernel objects: they live in a
// table of their own and are released with DeleteObject/DeleteDC.
#pragma once

#include <win/base.h>

// ---- Records ------------------------------------------------------------------
typedef struct tagRGBQUAD {
  // Blue comes first in memory, the reverse of COLORREF. Pure red read as a little-endian DWORD is
  // 0x00FF0000 here but 0x000000FF as a COLORREF, so a cast between them swaps red and blue.
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagBITMAPINFOHEADER {
  // Size of the header itself, and the way to tell DIB forms apart: 40 for this record, 12 for
  // BITMAPCOREHEADER. Read it before trusting the position of any other member.
  DWORD biSize;
  LONG biWidth;
  // Positive means the first row in memory is the bottom one; negative means top-down. Take the
  // absolute value before using it as a row count.
  LONG biHeight;
  WORD biPlanes;
  // Sets the row length, which is rounded up to four bytes: ((biWidth * biBitCount + 31) / 32) *
  // 4. Five pixels at 24 bits are 120 bits, giving 151 / 32 = 4 and so 16 bytes.
  WORD biBitCount;
  DWORD biCompression;
  // May be 0 for BI_RGB, in which case the size comes from row length times height.
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  // 0 means the full table for the depth when that is 8 bits or less, for example 256 entries at 8
  // bits.
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Stands for a table of varying length, so allocate for the real count: 8 bits per pixel needs
  // 40 + 256 * 4 = 1064 bytes. With BI_BITFIELDS three DWORD colour masks start here instead.
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

// The 12-byte header of the oldest DIB form: 16-bit sizes, no compression,
// a colour table of three-byte entries.
typedef struct tagBITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
} BITMAPCOREHEADER, *PBITMAPCOREHEADER, *LPBITMAPCOREHEADER;
static_assert(sizeof(BITMAPCOREHEADER) == 12, "BITMAPCOREHEADER is 12 bytes");

typedef struct tagRGBTRIPLE {
  BYTE rgbtBlue;
  BYTE rgbtGreen;
  BYTE rgbtRed;
} RGBTRIPLE, *PRGBTRIPLE, *LPRGBTRIPLE;
static_assert(sizeof(RGBTRIPLE) == 3, "RGBTRIPLE is 3 bytes");

typedef struct tagBITMAPCOREINFO {
  BITMAPCOREHEADER bmciHeader;
  // Entries are three bytes apart. Find the pixel data from the 12-byte header plus 3 bytes per
  // entry, not from sizeof this record, which alignment rounds from 15 up to 16.
  RGBTRIPLE bmciColors[1];
} BITMAPCOREINFO, *PBITMAPCOREINFO, *LPBITMAPCOREINFO;

#pragma pack(push, 2)
// Two-byte packing keeps the record equal to its file form. With normal alignment bfSize would
// move from offset 2 to 4 and the record would grow to 16 bytes.
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  // Distance from the start of the file, not from the end of this header, to the pixels.
  DWORD bfOffBits;
} BITMAPFILEHEADER, *PBITMAPFILEHEADER, *LPBITMAPFILEHEADER;
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes");

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  // Bytes per row, padding included; step through rows with this and not with bmWidth times the
  // pixel size.
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagDIBSECTION {
  // Comes first so that GetObject can fill either form: asked for sizeof(BITMAP) it gives just
  // this part, and the returned size tells whether the bitmap is a DIB section.
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION, *LPDIBSECTION, *PDIBSECTION;

typedef struct tagLOGPEN {
  UINT lopnStyle;
  // Only x is used as the width.
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;

typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  // Its meaning follows lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for BS_PATTERN. It
  // is pointer-sized to hold the handle.
  ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

// Counts the terminator, so a face name has at most 31 characters.
#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64

typedef struct tagLOGFONTW {
  // Negative asks for a character height, positive for a cell height that includes internal
  // leading. A 9-point font at 96 dots per inch is -(9 * 96 / 72) = -12.
  LONG lfHeight;
  LONG lfWidth;
  // In tenths of a degree, so 900 turns the line by 90 degrees.
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW, LOGFONT, *LPLOGFONT;
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW is 92 bytes");

typedef struct tagTEXTMETRICW {
  // Equals tmAscent + tmDescent, with internal leading already inside. Line spacing is tmHeight +
  // tmExternalLeading.
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW, TEXTMETRIC, *LPTEXTMETRIC;

// Repeats the members of TEXTMETRICW in the same order before adding its own, so a pointer to one
// can be read as the other up to tmCharSet.
typedef struct tagNEWTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
} NEWTEXTMETRICW, *PNEWTEXTMETRICW, *LPNEWTEXTMETRICW;

typedef struct tagFONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
} FONTSIGNATURE, *PFONTSIGNATURE;

typedef struct tagNEWTEXTMETRICEXW {
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
} NEWTEXTMETRICEXW;

typedef struct tagENUMLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
} ENUMLOGFONTW, *LPENUMLOGFONTW;

typedef struct tagENUMLOGFONTEXW {
  // First member, so the LOGFONTW pointer given to an enumeration callback can be cast to the
  // larger record to reach the full name, style and script.
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
  WCHAR elfScript[LF_FACESIZE];
} ENUMLOGFONTEXW, *LPENUMLOGFONTEXW;

// Nonzero continues the enumeration and 0 stops it. Check FontType for TRUETYPE_FONTTYPE before
// reading lptm as one of the NEWTEXTMETRIC records.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* lplf, const TEXTMETRICW* lptm, DWORD FontType, LPARAM lParam);

// A point maps to x' = x * eM11 + y * eM21 + eDx and y' = x * eM12 + y * eM22 + eDy. With eM11 2,
// eM21 0 and eDx 10, x = 5 becomes 20.
typedef struct tagXFORM {
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
} XFORM, *PXFORM, *LPXFORM;

typedef struct _BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  // Scales the whole source: 255 leaves it as it is and 0 makes it invisible. With AC_SRC_ALPHA it
  // multiplies each pixel's own alpha.
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;

typedef struct tagDRAWTEXTPARAMS {
  // Set to the record's size before the call; uiLengthDrawn is filled in by it.
  UINT cbSize;
  int iTabLength;
  int iLeftMargin;
  int iRightMargin;
  UINT uiLengthDrawn;
} DRAWTEXTPARAMS, *LPDRAWTEXTPARAMS;

// ---- Constants ----------------------------------------------------------------
#define GDI_ERROR 0xFFFFFFFFu
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)
#define CLR_INVALID 0xFFFFFFFFu
// Same value as CLR_INVALID, so only the context tells "no colour" from a failed call.
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

// Stock objects.
#define WHITE_BRUSH 0
// Stock indexes go to GetStockObject. What it returns belongs to the system and needs no
// DeleteObject.
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// Object types (GetObjectType).
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

// Raster operations.
#define SRCCOPY 0x00CC0020u
// Bits 16 to 23 are the truth table of pattern 0xF0, source 0xCC and destination 0xAA. SRCPAINT is
// 0xCC | 0xAA = 0xEE, SRCAND 0xCC & 0xAA = 0x88 and SRCINVERT 0xCC ^ 0xAA = 0x66.
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u
// This and CAPTUREBLT are flags to OR onto an operation, not operations themselves.
#define NOMIRRORBITMAP 0x80000000u
#define CAPTUREBLT 0x40000000u
// Moves the truth table of back into the top byte for MaskBlt, which applies fore where the mask
// is 1 and back where it is 0. MAKEROP4(SRCPAINT, SRCCOPY) is 0xCC000000 | 0x00EE0086 =
// 0xCCEE0086.
#define MAKEROP4(fore, back) (DWORD)((((back) << 8) & 0xFF000000u) | (fore))

// Binary raster operations (SetROP2).
#define R2_BLACK 1
// Each value less one is a four-bit truth table with pen 1100 and destination 1010: R2_COPYPEN is
// 13 - 1 = 1100 and R2_MASKPEN 9 - 1 = 1000.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
// Drawing the same figure twice in this mode restores what was there.
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Pens and brushes.
#define PS_SOLID 0
// The dashed and dotted styles need a pen width of 1 or less; a wider pen made by CreatePen comes
// out solid.
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_STYLE_MASK 0x0000000F
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_DIBPATTERN 5
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Background modes, graphics modes, layouts, mapping.
#define TRANSPARENT 1
#define OPAQUE 2
#define GM_COMPATIBLE 1
// World transforms need this mode, so set it before SetWorldTransform. The transform must be the
// identity again before returning to GM_COMPATIBLE.
#define GM_ADVANCED 2
#define MWT_IDENTITY 1
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3
#define LAYOUT_RTL 0x00000001
#define LAYOUT_BTT 0x00000002
#define LAYOUT_VBH 0x00000004
#define LAYOUT_BITMAPORIENTATIONPRESERVED 0x00000008
#define MM_TEXT 1
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
// After choosing this mode call SetBrushOrgEx, because the mode can leave brushes misaligned.
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// DIBs.
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define BI_JPEG 4
#define BI_PNG 5
#define DIB_RGB_COLORS 0
// The colour table then holds 16-bit palette indexes rather than RGBQUADs, so 256 entries take 512
// bytes instead of 1024.
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04

// Alpha blending.
#define AC_SRC_OVER 0x00
// The source must be 32-bit with colours already multiplied by alpha: red 255 at alpha 128 is
// stored as 128.
#define AC_SRC_ALPHA 0x01

// Regions and clipping.
#define ERROR 0
// An empty region is a success with a nonzero result; only 0 is failure. As ERROR is a macro, any
// later identifier of that name in an including file is replaced by 0.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// Device capabilities.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
// Physical width in millimetres, whereas HORZRES is in pixels.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
// For printers: the whole sheet in device units, while HORZRES covers just the printable part,
// which starts PHYSICALOFFSETX from the left edge.
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define SHADEBLENDCAPS 120
#define DT_PLOTTER 0
// A TECHNOLOGY answer, not a DrawText format, though both use the prefix: DT_CENTER is 1 as well.
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define RC_BITBLT 1
#define RC_STRETCHBLT 0x0800
#define RC_DI_BITMAP 0x0080
#define RC_STRETCHDIB 0x2000

// Fonts.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define OEM_CHARSET 255
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define EASTEUROPE_CHARSET 238
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
// Pitch occupies the low bits and family the high four, so they are ORed together: FIXED_PITCH |
// FF_MODERN is 0x31.
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
// The sense is inverted: in tmPitchAndFamily this bit is set for a variable-pitch font and clear
// for a fixed one.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004
#define NTM_REGULAR 0x00000040
#define NTM_BOLD 0x00000020
#define NTM_ITALIC 0x00000001

// Text alignment and ExtTextOut options.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the bit of TA_RIGHT, so a plain AND with TA_RIGHT is true for centred text too. Mask
// with TA_CENTER and compare: 0 is left, 2 right, 6 centre.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
#define TA_MASK (TA_BASELINE + TA_CENTER + TA_UPDATECP + TA_RTLREADING)
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
// The string then holds glyph indexes of the selected font, not characters.
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_NUMERICSLOCAL 0x0400
#define ETO_NUMERICSLATIN 0x0800
#define ETO_IGNORELANGUAGE 0x1000
// lpDx then holds pairs of x and y advances, two numbers per character instead of one.
#define ETO_PDY 0x2000

// DrawText.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// Takes effect only together with DT_SINGLELINE.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
// Measures without drawing: the rectangle is changed to fit the text. With wrapping, its width
// must be set beforehand.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
// Writes the shortened text back into the caller's buffer, which must be writable and have room
// for up to four extra characters.
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

// System colours (GetSysColor).
#define COLOR_SCROLLBAR 0
// Where a brush handle is expected, an index can be passed as (HBRUSH)(index + 1); the 1 keeps
// COLOR_SCROLLBAR from looking like a null handle.
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30

// DrawIconEx.
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
// DI_MASK | DI_IMAGE, the ordinary way to draw an icon.
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008

// ---- Functions ----------------------------------------------------------------
VX_BEGIN_C
// Device contexts.
VX_EXPORT HDC WINAPI CreateCompatibleDC(HDC hdc);
// Pairs with CreateCompatibleDC; a context from GetDC goes to ReleaseDC instead. Select the
// original objects back in first, so that the caller's own can be deleted.
VX_EXPORT BOOL WINAPI DeleteDC(HDC hdc);
VX_EXPORT HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const void* pdm);
VX_EXPORT int WINAPI SaveDC(HDC hdc);
// A positive number names a level returned by SaveDC, a negative one counts back, so -1 is the
// latest save. Levels saved after the restored one are lost.
VX_EXPORT BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);
VX_EXPORT int WINAPI GetDeviceCaps(HDC hdc, int index);
VX_EXPORT DWORD WINAPI SetLayout(HDC hdc, DWORD l);
VX_EXPORT DWORD WINAPI GetLayout(HDC hdc);
VX_EXPORT int WINAPI SetGraphicsMode(HDC hdc, int iMode);
VX_EXPORT int WINAPI GetGraphicsMode(HDC hdc);
VX_EXPORT BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf);
VX_EXPORT BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM lpxf);
VX_EXPORT BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode);
// The last argument receives the previous origin and may be null.
VX_EXPORT BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
VX_EXPORT BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppt);
VX_EXPORT BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
VX_EXPORT BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
VX_EXPORT BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppt);
VX_EXPORT BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
VX_EXPORT int WINAPI SetMapMode(HDC hdc, int iMode);
VX_EXPORT int WINAPI GetMapMode(HDC hdc);
// Converts the c points in place, using the context's current mapping and transform.
VX_EXPORT BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c);
VX_EXPORT BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c);
VX_EXPORT COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
VX_EXPORT COLORREF WINAPI GetBkColor(HDC hdc);
VX_EXPORT int WINAPI SetBkMode(HDC hdc, int mode);
VX_EXPORT int WINAPI GetBkMode(HDC hdc);
VX_EXPORT COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
VX_EXPORT COLORREF WINAPI GetTextColor(HDC hdc);
VX_EXPORT UINT WINAPI SetTextAlign(HDC hdc, UINT align);
VX_EXPORT UINT WINAPI GetTextAlign(HDC hdc);
VX_EXPORT int WINAPI SetROP2(HDC hdc, int rop2);
VX_EXPORT int WINAPI GetROP2(HDC hdc);
VX_EXPORT int WINAPI SetStretchBltMode(HDC hdc, int mode);
VX_EXPORT int WINAPI GetStretchBltMode(HDC hdc);
VX_EXPORT BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
// Affects drawing only while the stock DC_BRUSH is selected.
VX_EXPORT COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color);
VX_EXPORT COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color);
VX_EXPORT BOOL WINAPI GdiFlush(void);

// Objects.
VX_EXPORT HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
// An object must not be selected into a context when it is deleted. Keep what SelectObject
// returned, select it back, then delete.
VX_EXPORT BOOL WINAPI DeleteObject(HGDIOBJ ho);
// A null pv asks for the size needed. A bitmap handle fills a BITMAP or DIBSECTION and a font
// handle a LOGFONTW, so c must match the record passed.
VX_EXPORT int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
VX_EXPORT DWORD WINAPI GetObjectType(HGDIOBJ h);
VX_EXPORT HGDIOBJ WINAPI GetStockObject(int i);
VX_EXPORT HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
VX_EXPORT HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
VX_EXPORT HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen);
VX_EXPORT HBRUSH WINAPI CreateSolidBrush(COLORREF color);
VX_EXPORT HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
VX_EXPORT HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
VX_EXPORT HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush);
VX_EXPORT DWORD WINAPI GetSysColor(int nIndex);
// The brush belongs to the system and must not be deleted.
VX_EXPORT HBRUSH WINAPI GetSysColorBrush(int nIndex);

// Bitmaps and DIBs.
VX_EXPORT HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
// A fresh memory context holds a one-by-one monochrome bitmap, so passing it here gives a
// monochrome bitmap. Pass the screen or window context to get colour.
VX_EXPORT HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// With a null hSection the pixel memory belongs to the bitmap, and the pointer in ppvBits dies
// with DeleteObject. Call GdiFlush before touching the pixels directly after drawing.
VX_EXPORT HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                          HANDLE hSection, DWORD offset);
// Makes a device-dependent bitmap despite its name. The pixels in pjBits are used only if flInit
// has CBM_INIT.
VX_EXPORT HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                                        const BITMAPINFO* pbmi, UINT iUsage);
// With null lpvBits and a biBitCount of 0 it only fills in the header, so a first call can size
// the buffer for a second. The bitmap must not be selected into a context meanwhile.
VX_EXPORT int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                               UINT usage);
VX_EXPORT int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                               const BITMAPINFO* lpbmi, UINT ColorUse);
VX_EXPORT int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                       UINT StartScan, UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi,
                                       UINT ColorUse);
VX_EXPORT int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                                   int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi,
                                   UINT iUsage, DWORD rop);
VX_EXPORT LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);

// Drawing.
VX_EXPORT COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
VX_EXPORT COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
VX_EXPORT BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color);
// The right and bottom edges are left out: a rectangle from 0 to 10 fills pixels 0 to 9.
VX_EXPORT int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
VX_EXPORT int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
VX_EXPORT BOOL WINAPI InvertRect(HDC hDC, const RECT* lprc);
VX_EXPORT BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
VX_EXPORT BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
VX_EXPORT BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);
VX_EXPORT BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
// Draws up to but not including the end point, then makes it the current position: from (0,0) to
// (3,0) paints x 0, 1 and 2.
VX_EXPORT BOOL WINAPI LineTo(HDC hdc, int x, int y);
// Neither uses nor moves the current position, and unlike Polygon does not join the last point to
// the first.
VX_EXPORT BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
VX_EXPORT BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt);
VX_EXPORT BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
// hdcSrc may be null when the operation uses no source, as with PATCOPY or BLACKNESS.
VX_EXPORT BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
VX_EXPORT BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                                 int ySrc, int wSrc, int hSrc, DWORD rop);
VX_EXPORT BOOL WINAPI MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc,
                              int ySrc, HBITMAP hbmMask, int xMask, int yMask, DWORD rop);
VX_EXPORT BOOL WINAPI AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                                 int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn);
VX_EXPORT BOOL WINAPI TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest,
                                     HDC hdcSrc, int xoriginSrc, int yoriginSrc, int wSrc, int hSrc,
                                     UINT crTransparent);
VX_EXPORT BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
                                 UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags);
VX_EXPORT BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon);

// Regions and clipping.
VX_EXPORT HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
VX_EXPORT HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect);
VX_EXPORT BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
VX_EXPORT int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc);
// hrgnDst must be an existing region, whose old content is replaced; it may also be one of the
// sources.
VX_EXPORT int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
// Works on a copy, so the caller still owns hrgn and must delete it. Null removes the clipping
// region.
VX_EXPORT int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
// Can only shrink the clip area; use SaveDC and RestoreDC around it to get the old one back.
VX_EXPORT int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
VX_EXPORT int WINAPI GetClipBox(HDC hdc, LPRECT lprect);

// Fonts and text.
VX_EXPORT HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                   DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                   DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                                   DWORD iPitchAndFamily, LPCWSTR pszFaceName);
// An unknown face name is no failure: the nearest font is chosen when the handle is selected.
// GetTextFaceW tells which one that was.
VX_EXPORT HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
VX_EXPORT int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);
VX_EXPORT int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam,
                                         DWORD dwFlags);
VX_EXPORT BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
VX_EXPORT int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName);
VX_EXPORT BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
// lpnFit receives how many characters fit in nMaxExtent, and lpnDx running widths from the start
// of the string, not single ones. With a null lpnFit the limit is ignored.
VX_EXPORT BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent,
                                            LPINT lpnFit, LPINT lpnDx, LPSIZE lpSize);
VX_EXPORT BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
// With ETO_OPAQUE the rectangle is filled with the background colour even when c is 0, which makes
// this a way to fill without a brush.
VX_EXPORT BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString,
                                  UINT c, const INT* lpDx);
// A cchText of -1 means the text ends at its terminator. The result is the text height, and 0
// means failure.
VX_EXPORT int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
// The text is not const because DT_MODIFYSTRING may write to it; do not pass a string literal with
// that flag.
VX_EXPORT int WINAPI DrawTextExW(HDC hdc, LPWSTR lpchText, int cchText, LPRECT lprc, UINT format,
                                 LPDRAWTEXTPARAMS lpdtp);
VX_END_C

#define GetObject GetObjectW
#define CreateFont CreateFontW
#define CreateFontIndirect CreateFontIndirectW
#define EnumFontFamilies EnumFontFamiliesW
#define EnumFontFamiliesEx EnumFontFamiliesExW
#define GetTextMetrics GetTextMetricsW
#define GetTextFace GetTextFaceW
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define TextOut TextOutW
#define ExtTextOut ExtTextOutW
#define DrawText DrawTextW
#define DrawTextEx DrawTextExW
#define CreateDC CreateDCW
