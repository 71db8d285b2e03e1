// The graphics engine's side of the printer graphics driver interface: the
// records the engine and a driver exchange, the driver function indices and
// the engine services (Eng*) a driver calls.
#pragma once

#include <windows.h>
#include <win/devmode.h>

DECLARE_HANDLE(HSURF);
DECLARE_HANDLE(DHSURF);
DECLARE_HANDLE(DHPDEV);
DECLARE_HANDLE(HDEV);
typedef HANDLE HDRVOBJ;

typedef ULONG FLONG;
typedef ULONG MIX;
typedef ULONG ROP4;
typedef LONG FIX;
// A placeholder signature for a table of functions whose real signatures differ. A caller must
// cast the pointer back to the type that belongs to its index before the call.
typedef LONG_PTR (*PFN)(void);

typedef struct _POINTFIX {
  FIX x;
  FIX y;
} POINTFIX, *PPOINTFIX;

typedef struct _RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
} RECTFX, *PRECTFX;

// ---- Driver enable data -------------------------------------------------------
typedef struct _DRVFN {
  // One of the INDEX_Drv* values. It alone says what pfn points to, so a wrong index makes the
  // engine call the function with the wrong arguments.
  ULONG iFunc;
  PFN pfn;
} DRVFN, *PDRVFN;

typedef struct tagDRVENABLEDATA {
  ULONG iDriverVersion;
  // Number of DRVFN entries at pdrvfn. The table carries no terminator, so the count must change
  // along with the table.
  ULONG c;
  DRVFN* pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;

#ifdef __cplusplus
static_assert(sizeof(DRVFN) == 2 * sizeof(void*));
// Two ULONGs and a pointer: 4 + 4 + 8 = 16 bytes on 64-bit, 4 + 4 + 4 = 12 on 32-bit.
static_assert(sizeof(DRVENABLEDATA) == (sizeof(void*) == 8 ? 16 : 12));
#endif

#define DDI_DRIVER_VERSION_NT4 0x00020000u
#define DDI_DRIVER_VERSION_NT5 0x00030000u
#define DDI_DRIVER_VERSION_NT5_01 0x00030100u
// Numerically this lies between the NT4 and NT5 values, although it is listed last; range checks
// on the version must go by value.
#define DDI_DRIVER_VERSION_SP3 0x00020003u

#define DRVQUERY_USERMODE 1

// Driver function indices.
#define INDEX_DrvEnablePDEV 0
// The indices are part of the binary interface and have gaps, for example from 4 to 7. Renumbering
// them would bind table entries to the wrong functions.
#define INDEX_DrvCompletePDEV 1
#define INDEX_DrvDisablePDEV 2
#define INDEX_DrvEnableSurface 3
#define INDEX_DrvDisableSurface 4
#define INDEX_DrvResetPDEV 7
#define INDEX_DrvDisableDriver 8
#define INDEX_DrvRealizeBrush 12
#define INDEX_DrvDitherColor 13
#define INDEX_DrvStrokePath 14
#define INDEX_DrvFillPath 15
#define INDEX_DrvStrokeAndFillPath 16
#define INDEX_DrvPaint 17
#define INDEX_DrvBitBlt 18
#define INDEX_DrvCopyBits 19
#define INDEX_DrvStretchBlt 20
#define INDEX_DrvTextOut 23
#define INDEX_DrvEscape 24
#define INDEX_DrvLineTo 31
#define INDEX_DrvSendPage 32
#define INDEX_DrvStartPage 33
#define INDEX_DrvEndDoc 34
#define INDEX_DrvStartDoc 35
#define INDEX_DrvGetGlyphMode 37
#define INDEX_DrvStartBanding 57
#define INDEX_DrvNextBand 58
#define INDEX_DrvGradientFill 68
#define INDEX_DrvPlgBlt 70
#define INDEX_DrvAlphaBlend 71
#define INDEX_DrvTransparentBlt 74
#define INDEX_DrvQueryPerBandInfo 75

// ---- Device capabilities ---------------------------------------------------------
typedef struct _CIECHROMA {
  LONG x;
  LONG y;
  LONG Y;
} CIECHROMA;

typedef struct _COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  LONG RedGamma;
  LONG GreenGamma;
  LONG BlueGamma;
  LONG MagentaInCyanDye;
  LONG YellowInCyanDye;
  LONG CyanInMagentaDye;
  LONG YellowInMagentaDye;
  LONG CyanInYellowDye;
  LONG MagentaInYellowDye;
} COLORINFO, *PCOLORINFO;

typedef struct _GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  // Common denominator of xStyleStep and yStyleStep, which set how far a styled line's pattern
  // advances per pixel; it must not be zero.
  LONG denStyleStep;
  // For a printer, the distance from the paper's corner to the printable area, in device pixels.
  // szlPhysSize is the whole sheet, whereas ulHorzRes and ulVertRes cover the printable part.
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;

#ifdef __cplusplus
// Up to pHTPatA there are no pointers, so the offsets match on both targets. From 280, three
// pointers and three ULONGs follow: 280 + 24 + 12 = 316, padded to 320 on 64-bit, and 280 + 12 +
// 12 = 304 on 32-bit.
static_assert(sizeof(GDIINFO) == (sizeof(void*) == 8 ? 320 : 304), "GDIINFO");
static_assert(offsetof(GDIINFO, pHTPatA) == 280);
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88);
#endif

#define GDI_DRIVER_VERSION 0x4000
#define DT_RASPRINTER 2
#define HT_FORMAT_8BPP 5
#define HT_PATSIZE_DEFAULT 17

// The engine's font description, kept opaque here: the driver names no
// default fonts and leaves these zero.
typedef struct _DDI_LOGFONT_BYTES {
  // 92 bytes is the size of a LOGFONTW: five LONGs (20), eight BYTEs and 32 two-byte characters
  // (64). Changing it shifts the DEVINFO fields that follow the three fonts.
  BYTE bytes[92];
} DDI_LOGFONT_BYTES;

typedef struct tagDEVINFO {
  FLONG flGraphicsCaps;
  DDI_LOGFONT_BYTES lfDefaultFont;
  DDI_LOGFONT_BYTES lfAnsiVarFont;
  DDI_LOGFONT_BYTES lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;

#ifdef __cplusplus
static_assert(sizeof(DEVINFO) == (sizeof(void*) == 8 ? 312 : 300), "DEVINFO");
// The fields before the palette end at 292. A 64-bit handle needs 8-byte alignment, so four bytes
// of padding move it to 296.
static_assert(offsetof(DEVINFO, hpalDefault) == (sizeof(void*) == 8 ? 296 : 292));
#endif

#define GCAPS_HALFTONE 0x00000400u
#define GCAPS_MONO_DITHER 0x00008000u
#define GCAPS_OPAQUERECT 0x00000008u

// ---- Surfaces -------------------------------------------------------------------
typedef struct _SURFOBJ {
  // The driver's own value for the surface, as given to EngCreateDeviceSurface; hsurf is the
  // engine's handle for the same surface. The two are not interchangeable.
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  PVOID pvScan0;
  // Byte step from one scan line to the next one down: row y starts at pvScan0 + y * lDelta. It is
  // negative for a bottom-up bitmap. With four rows of 32 bytes stored that way, pvScan0 is pvBits
  // + 96 and lDelta is -32, so rows must be addressed from pvScan0 and not from pvBits.
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
} SURFOBJ, *PSURFOBJ;

#define STYPE_BITMAP 0
#define STYPE_DEVICE 1
#define STYPE_DEVBITMAP 3

// Format codes, not bit depths: BMF_8BPP is 3, so the depth must be looked up before computing a
// row size.
#define BMF_1BPP 1
#define BMF_4BPP 2
#define BMF_8BPP 3
#define BMF_16BPP 4
#define BMF_24BPP 5
#define BMF_32BPP 6

#define BMF_TOPDOWN 0x0001
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008

// Bits for flHooks of EngAssociateSurface. A set bit sends that drawing call to the driver's
// function, which must then be in its DRVFN table. The bits do not follow the INDEX_Drv* numbers:
// CopyBits is 0x400 here and index 19 there.
#define HOOK_BITBLT 0x00000001u
#define HOOK_STRETCHBLT 0x00000002u
#define HOOK_PLGBLT 0x00000004u
#define HOOK_TEXTOUT 0x00000008u
#define HOOK_PAINT 0x00000010u
#define HOOK_STROKEPATH 0x00000020u
#define HOOK_FILLPATH 0x00000040u
#define HOOK_STROKEANDFILLPATH 0x00000080u
#define HOOK_LINETO 0x00000100u
#define HOOK_COPYBITS 0x00000400u
#define HOOK_TRANSPARENTBLT 0x00008000u
#define HOOK_ALPHABLEND 0x00010000u
#define HOOK_GRADIENTFILL 0x00020000u

// Modes for EngCreatePalette. PAL_INDEXED takes its colours from cColors and pulColors, while
// PAL_BITFIELDS takes the three channel masks, such as 0xF800, 0x07E0 and 0x001F for 5-6-5 pixels.
#define PAL_INDEXED 0x00000001u
#define PAL_BITFIELDS 0x00000002u
#define PAL_RGB 0x00000004u
#define PAL_BGR 0x00000008u

// ---- Objects handed to drawing calls -------------------------------------------------
typedef struct _CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
} CLIPOBJ, *PCLIPOBJ;

// Values of iDComplexity. DC_TRIVIAL needs no clipping, DC_RECT means rclBounds is the entire
// clip, and DC_COMPLEX means the rectangles must be fetched with CLIPOBJ_cEnumStart and
// CLIPOBJ_bEnum, since rclBounds then merely encloses them.
#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3

typedef struct _BRUSHOBJ {
  ULONG iSolidColor;
  PVOID pvRbrush;
  FLONG flColorType;
} BRUSHOBJ, *PBRUSHOBJ;

typedef struct _XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  ULONG* pulXlate;
} XLATEOBJ, *PXLATEOBJ;

typedef struct _PATHOBJ {
  FLONG fl;
  ULONG cCurves;
} PATHOBJ, *PPATHOBJ;

typedef struct _FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;
  PVOID pvProducer;
} FONTOBJ, *PFONTOBJ;

// These share flFontType with the FO_TYPE_* bits, so test with a mask and not for equality: a
// TrueType font with simulated bold has 0x00002004 set.
#define FO_SIM_BOLD 0x00002000u
#define FO_DBCS_FONT 0x01000000u

typedef ULONG_PTR HGLYPH;

typedef struct _GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  // First byte of a variable-length bitmap. One-bit rows are padded to whole bytes, so a glyph 10
  // pixels wide and 12 high takes 2 * 12 = 24 bytes; sizeof(GLYPHBITS) does not cover them.
  BYTE aj[1];
} GLYPHBITS;

// The union carries no tag. Which member is valid follows from the glyph mode: pgb for
// FO_GLYPHBITS, ppo for FO_PATHOBJ.
typedef union _GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
} GLYPHDEF;

// One glyph of a string: the glyph handle (here the font's glyph index) and
// the position of its origin on the baseline, in device pixels.
typedef struct _GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;
  POINTL ptl;
} GLYPHPOS;

typedef struct _STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  ULONG ulCharInc;
  RECTL rclBkGround;
  GLYPHPOS* pgp;
  LPWSTR pwszOrg;
} STROBJ, *PSTROBJ;

typedef struct _XFORMOBJ {
  ULONG ulReserved;
} XFORMOBJ, *PXFORMOBJ;

// Holds a float for geometric lines and an integer for cosmetic ones, chosen by LA_GEOMETRIC in
// LINEATTRS.fl. Reading the wrong member gives nonsense: a width of 3.0 read as l is 1077936128.
typedef union _FLOAT_LONG {
  FLOAT e;
  LONG l;
} FLOAT_LONG, *PFLOAT_LONG;

typedef struct _LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;
  FLOAT eMiterLimit;
  ULONG cstyle;
  PFLOAT_LONG pstyle;
  FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;

// Colour adjustment of stretched images; the engine here reads none of it.
typedef struct tagCOLORADJUSTMENT COLORADJUSTMENT;

// An 8-bit channel sits in the high byte, so 0x80 is passed as 0x8000.
typedef USHORT COLOR16;
typedef struct _TRIVERTEX {
  LONG x;
  LONG y;
  COLOR16 Red;
  COLOR16 Green;
  COLOR16 Blue;
  COLOR16 Alpha;
} TRIVERTEX, *PTRIVERTEX;

// The members are indices into the TRIVERTEX array, not coordinates, and must be below nVertex.
typedef struct _GRADIENT_RECT {
  ULONG UpperLeft;
  ULONG LowerRight;
} GRADIENT_RECT;

typedef struct _GRADIENT_TRIANGLE {
  ULONG Vertex1;
  ULONG Vertex2;
  ULONG Vertex3;
} GRADIENT_TRIANGLE;

// The mode also fixes the type behind the untyped pMesh: GRADIENT_RECT for the two rectangle
// modes, GRADIENT_TRIANGLE for this one's third value. A mismatch makes the mesh be read with the
// wrong stride.
#define GRADIENT_FILL_RECT_H 0x00000000u
#define GRADIENT_FILL_RECT_V 0x00000001u
#define GRADIENT_FILL_TRIANGLE 0x00000002u

// BLENDFUNCTION comes from <win/gdi.h>.
typedef struct _BLENDOBJ {
  BLENDFUNCTION BlendFunction;
} BLENDOBJ, *PBLENDOBJ;

#define AC_SRC_OVER 0x00
// The source has per-pixel alpha and its colours are already multiplied by it: full red at alpha
// 128 is stored as 128, not 255.
#define AC_SRC_ALPHA 0x01

// Clip enumeration.
typedef struct _ENUMRECTS {
  ULONG c;
  // First element of a variable-length array. A buffer for n rectangles needs 4 + 16 * n bytes, so
  // 20 rectangles take 324.
  RECTL arcl[1];
} ENUMRECTS;

#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3
#define CT_RECTANGLES 0
#define CD_RIGHTDOWN 0
#define CD_LEFTDOWN 1
#define CD_RIGHTUP 2
#define CD_LEFTUP 3
#define CD_ANY 4

// Path enumeration.
typedef struct _PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
} PATHDATA, *PPATHDATA;

#define PD_BEGINSUBPATH 0x00000001u
#define PD_ENDSUBPATH 0x00000002u
#define PD_RESETSTYLE 0x00000004u
#define PD_CLOSEFIGURE 0x00000008u
// The points are Bezier control points in groups of three. A record that also begins a subpath has
// the starting point in front, so one curve takes four points there and three in a continuing
// record.
#define PD_BEZIERS 0x00000010u

#define PO_BEZIERS 0x00000001u
#define PO_ELLIPSE 0x00000002u

// Two nested squares drawn in the same direction show the difference: alternate mode leaves the
// inner one empty, winding mode fills it.
#define FP_ALTERNATEMODE 1
#define FP_WINDINGMODE 2

#define LA_GEOMETRIC 0x00000001u
#define LA_ALTERNATE 0x00000002u
#define LA_STARTGAP 0x00000004u
#define LA_STYLED 0x00000008u

// Colour translation.
#define XO_TRIVIAL 0x00000001u
#define XO_TABLE 0x00000002u
#define XO_TO_MONO 0x00000004u

// Font types.
#define FO_TYPE_RASTER 0x00000001u
#define FO_TYPE_DEVICE 0x00000002u
#define FO_TYPE_TRUETYPE 0x00000004u

// A brush that is not one solid colour carries this in iSolidColor.
#define BRUSHOBJ_NOT_SOLID 0xFFFFFFFFu

// Hatch styles; patterns realized for a driver carry an index of at least
// HS_DDI_MAX.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
#define HS_DDI_MAX 6

// Binary raster operations (the low byte of a MIX is the foreground one).
// The R2_* mix modes come from <win/gdi.h>.

// Ternary raster operations as the drawing calls take them (ROP4: the low
// byte where a mask is set or no mask is used, the high byte elsewhere).
#define ROP4_BLACKNESS 0x0000u
#define ROP4_NOTSRCERASE 0x1111u
#define ROP4_SRCAND 0x8888u
// Each byte is a truth table over pattern 0xF0, source 0xCC and destination 0xAA. Equal bytes make
// the mask irrelevant; 0xAACC instead copies the source where the mask is set and keeps the
// destination elsewhere.
#define ROP4_SRCCOPY 0xCCCCu
#define ROP4_SRCPAINT 0xEEEEu
#define ROP4_SRCINVERT 0x6666u
#define ROP4_SRCERASE 0x4444u
#define ROP4_NOTSRCCOPY 0x3333u
#define ROP4_MERGEPAINT 0xBBBBu
#define ROP4_MERGECOPY 0xC0C0u
#define ROP4_DSTINVERT 0x5555u
#define ROP4_PATCOPY 0xF0F0u
// Pattern OR inverted source OR destination: 0xF0 | 0x33 | 0xAA = 0xFB. Unlike ROP4_PATCOPY, it
// therefore needs a source.
#define ROP4_PATPAINT 0xFBFBu
#define ROP4_PATINVERT 0x5A5Au
#define ROP4_WHITENESS 0xFFFFu
#define ROP4_NOP 0xAAAAu

// Stretching modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

typedef struct _PERBANDINFO {
  BOOL bRepeatThisBand;
  SIZEL szlBand;
  ULONG ulHorizontalRes;
  ULONG ulVerticalRes;
} PERBANDINFO, *PPERBANDINFO;

// Answers of DrvDitherColor and DrvGetGlyphMode.
#define DCR_SOLID 0
#define DCR_DRIVER 1
#define DCR_HALFTONE 2
#define FO_HGLYPHS 0
#define FO_GLYPHBITS 1
#define FO_PATHOBJ 2

// Escapes and DrvEndDoc flags.
#define QUERYESCSUPPORT 8
#define SETCOPYCOUNT 17
#define PASSTHROUGH 19
#define ED_ABORTDOC 1

// ---- Engine services -----------------------------------------------------------------
VX_BEGIN_C
VX_EXPORT HPALETTE WINAPI EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                           FLONG flBlue);
VX_EXPORT BOOL WINAPI EngDeletePalette(HPALETTE hpal);
// With a null pvBits the engine allocates the pixels; otherwise the caller's memory is used and
// must outlive the bitmap. lWidth is in bytes and rows are aligned to four: 100 pixels at one bit
// need 13 bytes, hence 16.
VX_EXPORT HBITMAP WINAPI EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
VX_EXPORT HSURF WINAPI EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
VX_EXPORT BOOL WINAPI EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
// Turns a handle into the SURFOBJ that the drawing calls take. Pair it with EngUnlockSurface, and
// unlock before EngDeleteSurface.
VX_EXPORT SURFOBJ* WINAPI EngLockSurface(HSURF hsurf);
VX_EXPORT VOID WINAPI EngUnlockSurface(SURFOBJ* pso);
VX_EXPORT BOOL WINAPI EngMarkBandingSurface(HSURF hsurf);
VX_EXPORT BOOL WINAPI EngDeleteSurface(HSURF hsurf);
VX_EXPORT BOOL WINAPI EngCheckAbort(SURFOBJ* pso);
VX_EXPORT BOOL WINAPI EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);

// Drawing on engine bitmaps.
VX_EXPORT BOOL WINAPI EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                                ROP4 rop4);
VX_EXPORT BOOL WINAPI EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                  POINTL* pptlSrc);
VX_EXPORT BOOL WINAPI EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                    XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                    RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
VX_EXPORT BOOL WINAPI EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl,
                                POINTL* pptl, ULONG iMode);
VX_EXPORT BOOL WINAPI EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                    RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj);
VX_EXPORT BOOL WINAPI EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                                      ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                                      POINTL* pptlDitherOrg, ULONG ulMode);
VX_EXPORT BOOL WINAPI EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                        RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
VX_EXPORT BOOL WINAPI EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
VX_EXPORT BOOL WINAPI EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                                RECTL* prclBounds, MIX mix);
VX_EXPORT BOOL WINAPI EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                    POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
VX_EXPORT BOOL WINAPI EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                  MIX mix, FLONG flOptions);
VX_EXPORT BOOL WINAPI EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                           BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                           POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
VX_EXPORT BOOL WINAPI EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                 RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                 MIX mix);

// Colour translation.
VX_EXPORT ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);

// Clip regions.
VX_EXPORT CLIPOBJ* WINAPI EngCreateClip(void);
VX_EXPORT VOID WINAPI EngDeleteClip(CLIPOBJ* pco);
VX_EXPORT ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// The size cj is in bytes and pv receives an ENUMRECTS. TRUE means more rectangles remain, so the
// batch delivered with FALSE must still be processed before the loop ends.
VX_EXPORT BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pv);

// Paths (points in 28.4 fixed point).
VX_EXPORT PATHOBJ* WINAPI EngCreatePath(void);
VX_EXPORT VOID WINAPI EngDeletePath(PATHOBJ* ppo);
VX_EXPORT BOOL WINAPI PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx);
VX_EXPORT BOOL WINAPI PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
VX_EXPORT BOOL WINAPI PATHOBJ_bCloseFigure(PATHOBJ* ppo);
VX_EXPORT VOID WINAPI PATHOBJ_vEnumStart(PATHOBJ* ppo);
// As with clip enumeration, FALSE marks the last record, which still holds data to draw. Call
// PATHOBJ_vEnumStart first to begin at the start of the path.
VX_EXPORT BOOL WINAPI PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
VX_EXPORT VOID WINAPI PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx);

// Brushes: the driver's realization lives with the engine's brush object.
VX_EXPORT PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
// Returns the existing realization or has the driver's DrvRealizeBrush make one, which gets its
// memory from BRUSHOBJ_pvAllocRbrush. The result is null when realization fails, and the driver
// does not free the memory itself.
VX_EXPORT PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
VX_EXPORT ULONG WINAPI BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);
VX_END_C
