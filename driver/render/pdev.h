// The graphics DLL's per-device-context state (PDEV) and the functions of
// its render path.
#pragma once

#include <windows.h>
#include <winddi.h>
#include <winspool.h>

#include "cmd_records.h"
#include "devmode.h"
#include "screen.h"

constexpr DWORD kPdevHeadSignature = 0x73745044;  // "DPts"
constexpr DWORD kPdevTailSignature = 0x656E5044;  // "DPne"
constexpr INT32 kRenderDpi = 600;

// Job flags.
constexpr DWORD kJobStarted = 0x1;
// Some byte of the job went to the printer (not only to the spool files).
constexpr DWORD kJobReachedPrinter = 0x2;
// Image flags.
constexpr DWORD kImageInvert = 0x2;
constexpr DWORD kImageRotate180 = 0x4;
constexpr DWORD kImageMirror = 0x8;

struct NupSlot {
  INT32 rowBytes;
  INT32 rows;
  INT32 byteCount;
  INT32 offset;
  INT32 orientation;
};

struct PDEV {
  DWORD headSignature;
  DWORD size;
  HANDLE hPrinter;
  DWORD jobId;
  HPALETTE hPalette;
  HDEV hEngineDevice;
  HBITMAP hEngineBitmap;
  HSURF hDeviceSurface;
  SURFOBJ* lockedBitmap;
  DWORD physicalPages;
  DWORD logicalPages;
  SURFOBJ* lastSurface;
  DWORD bitmapFormat;
  BYTE* pageBuffer;
  DWORD pageBufferBytes;
  BYTE* workBuffer;
  DWORD workBufferBytes;
  INT32 surfaceWidth, surfaceHeight;
  INT32 workWidth, workHeight;
  SHORT paperCode;
  INT32 paperWidth, paperHeight;
  INT32 printableWidth, printableHeight;
  WORD printerPaperCode;
  DWORD paperExtra1, paperExtra2;
  INT32 xResolution, yResolution;
  SHORT printQuality;
  SHORT paperSource;
  SHORT nup;
  // N-up store and slots.
  HANDLE nupFile;
  CHAR nupFileName[MAX_PATH];
  DWORD nupEndOffset;
  DWORD nupCount;
  NupSlot nupSlots[9];
  INT32 nupLayout;
  INT32 pageOrder;
  INT32 pageBorder;
  double scale;
  double devmodeScale;
  // Watermark settings.
  INT32 wmDarkness;
  WCHAR wmFontName[32];
  INT32 wmFontSize;
  DWORD wmStyle;
  INT32 wmAngle;
  WCHAR wmText[64];
  BOOL wmPlaced;
  INT32 wmPositionX, wmPositionY;
  WCHAR overlayPath[MAX_PATH];
  BOOL overlayOnTop;
  INT32 watermarkKind;  // 0 none, 1 text, 2 bitmap
  BOOL firstPageOnly;
  INT32 orientation;
  WORD copies;
  INT32 collate;
  INT32 reverseOrder;
  // Spool files.
  HANDLE pageSpoolFile;
  HANDLE headerSpoolFile;
  DWORD spooledPages;
  DWORD pageSizes[kSpoolPageSlots];
  CHAR pageSpoolName[MAX_PATH];
  CHAR headerSpoolName[MAX_PATH];
  BYTE posterMode;  // 1 none, 2 two-by-two poster
  BYTE posterBand;
  BYTE density;
  SHORT mediaType;
  BYTE duplexMode;  // 0 none, 1 horizontal binding, 2 vertical binding
  INT32 banding;
  DWORD jobFlags;
  DWORD imageFlags;
  BOOL privatePartTaken;  // the job's devmode carried a usable private part
  BYTE devmodeCopy[kDriverDevmodeSize];
  DWORD tailSignature;
  HMODULE commandModule;
  // Page-sized buffers of the emission, kept for every page of the PDEV:
  // the screened blank page (a drawn page is screened over its own gray
  // buffer), and the scratch raster that takes a turned copy or the placed
  // reduced page.
  BYTE* screenBuffer;
  SIZE_T screenBufferBytes;
  BYTE* scratchBuffer;
  SIZE_T scratchBufferBytes;
  // The sheet (the work buffer) still holds the last sheet sent: it is made
  // white when it is next drawn on or composed, not after it is sent, since
  // the sheet after a job's last page is never used.
  BOOL sheetSent;
};

// ---- Entry, PDEV and devmode ---------------------------------------------------------
BOOL ValidatePdev(const PDEV* pdev);
PDEV* PdevFromSurface(SURFOBJ* surface);
// Corrects the caller's devmode in place (never past its dmSize +
// dmDriverExtra) and gives the whole driver devmode the job prints with.
// The result tells whether the caller's private part was taken.
bool ValidateDevmode(DEVMODEW* devmode, DriverDevmode* effective);
BOOL ReadDevmodeSettings(PDEV* pdev, DEVMODEW* devmode);
PRINTER_INFO_2W* GetPrinterInfo2(HANDLE hPrinter);
DEVMODEW* GetDefaultDevmode(HANDLE hPrinter, LPWSTR printerName);

// ---- Geometry --------------------------------------------------------------------------
struct RenderPaperRow {
  SHORT paperCode;
  INT32 width;   // tenths of a millimetre
  INT32 length;  // tenths of a millimetre
  SHORT margin;  // millimetres on each side
  SHORT printerCode;
  DWORD extra1;
  DWORD extra2;
  DWORD manualFeed;
};
extern const RenderPaperRow RenderPaperTable[];
const RenderPaperRow* FindRenderPaper(SHORT paperCode);
void ComputePageGeometry(PDEV* pdev, const DriverDevmode* devmode);
BOOL FillGdiInfo(PDEV* pdev, ULONG size, ULONG* capabilities);
BOOL FillDevInfo(PDEV* pdev, ULONG size, DEVINFO* info);

// ---- N-up ------------------------------------------------------------------------------
// The paper as it is fed (before the orientation's turn) is wider than long:
// only a custom size can be.
inline bool PaperWiderThanLong(const PDEV* pdev) {
  return pdev->orientation == DMORIENT_LANDSCAPE ? pdev->paperHeight > pdev->paperWidth
                                                 : pdev->paperWidth > pdev->paperHeight;
}
double NupScale(PDEV* pdev, INT32 width, INT32 height);
double TwoUpLayout(INT32 width, INT32 height, INT32* layoutCode);
BOOL OpenNupStore(PDEV* pdev);
BOOL StoreNupPage(PDEV* pdev);
// Composes the sheet when this flush mode calls for it; *composed tells
// whether a sheet is ready for emission. FALSE when the store cannot be read.
BOOL NupSheetReady(PDEV* pdev, int flushMode, BOOL* composed);
BOOL ComposeNupSheet(PDEV* pdev);

// ---- Surface ---------------------------------------------------------------------------
BYTE* AllocPageBuffer(SIZE_T bytes);
// One of the PDEV's kept buffers with room for `bytes`: the one it holds, or
// a larger one in its place (obtained by AllocPageBuffer). Its contents are
// whatever its last user left. Null when memory cannot be had.
BYTE* KeptBuffer(BYTE** buffer, SIZE_T* capacity, SIZE_T bytes);
BYTE* ScratchRaster(PDEV* pdev, SIZE_T bytes);
// Turns a raster of the PDEV by 90 degrees through its scratch raster.
BOOL TurnRaster(PDEV* pdev, BYTE* raster, INT32 width, INT32 height, int direction);
void FreePageBuffers(PDEV* pdev);

// ---- Command module --------------------------------------------------------------------
bool JobSpools(const PDEV* pdev);
bool JobAlsoToPrinter(const PDEV* pdev);
void FillOutputSink(PDEV* pdev, OutputSink* sink);
BOOL LoadCommandModule(PDEV* pdev);
BOOL GetCommandModuleFolder(WCHAR* buffer, DWORD capacity);
BYTE* GetPrinterDriverInfo(HANDLE hPrinter, DWORD level);
BOOL GetDriverFileStem(HANDLE hPrinter, WCHAR* buffer);
void StemFromDriverPath(const WCHAR* path, WCHAR* buffer);
const WCHAR* CommandModuleName(const WCHAR* driverName);
VX_EXTERN_C DWORD JbigCompressBand(DWORD widthBits, DWORD rows, const BYTE* data, JbigBandContext* context);
bool JbigAppendOutput(const BYTE* piece, size_t length, JbigBandContext* context);
size_t JbigMemoryBound(DWORD widthBits, DWORD rows, INT32 d);

// ---- Job pipeline ----------------------------------------------------------------------
enum FlushMode { kFlushPage = 1, kFlushJob = 2, kFlushReset = 3 };
BOOL FinishLogicalPage(PDEV* pdev);
BOOL ClosePage(PDEV* pdev);
BOOL FlushPage(PDEV* pdev, int mode);
// Makes the sheet white if it still holds the last sheet sent.
void WhitenSentSheet(PDEV* pdev);
BOOL EmitPage(PDEV* pdev, BOOL blank);
BOOL EndJob(PDEV* pdev);
void CloseJobFiles(PDEV* pdev);
BOOL DuplexBackTurn(PDEV* pdev, INT32* rasterWidth, INT32* rasterHeight, INT32* paperWidth, INT32* paperHeight);

// ---- Spool files -----------------------------------------------------------------------
enum ReplayMode { kReplayAll = 1, kReplaySideOne = 2, kReplaySideTwo = 3 };
// A new, empty temporary file of the job, private to the user: in the
// user's templates folder, else in the user's temporary folder.
BOOL CreateJobFile(const CHAR* prefix, CHAR* name, HANDLE* handle);
// Exactly `length` bytes at `offset` of a job file, or failure.
BOOL ReadJobFileAt(HANDLE file, ULONGLONG offset, BYTE* buffer, DWORD length);
BOOL WriteJobFileAt(HANDLE file, ULONGLONG offset, const BYTE* data, DWORD length);
// Closes a job file and deletes it.
void CloseJobFile(HANDLE* handle, CHAR* name);
BOOL OpenSpoolFiles(PDEV* pdev);
BOOL ReplaySpool(PDEV* pdev, int mode);
BOOL FinishSpool(PDEV* pdev);
// Removes what a failed page left in the page spool file.
void DropSpooledPage(PDEV* pdev);

// ---- Watermark ---------------------------------------------------------------------------
BOOL ApplyWatermark(PDEV* pdev);

// ---- Raster transforms -------------------------------------------------------------------
constexpr int kFrameSolid = 1;
// Through `scratch` (at least width x height bytes) when given, else
// through a copy of its own.
BOOL Rotate90(BYTE* raster, INT32 width, INT32 height, int direction, BYTE* scratch = nullptr);
BOOL Rotate180(BYTE* raster, INT32 width, INT32 height);
BOOL MirrorRows(BYTE* raster, INT32 width, INT32 height);
BOOL InvertGray(BYTE* raster, SIZE_T bytes);
BOOL PlaceRowsCentered(const BYTE* source, INT32 rowBytes, INT32 sourceRows, BYTE* target, INT32 targetRows);
BOOL PlaceColsCentered(const BYTE* source, INT32 sourceRowBytes, INT32 rows, BYTE* target, INT32 targetRowBytes);
void DrawFrame(BYTE* raster, INT32 width, INT32 height, INT32 margin, INT32 thickness, int style, BYTE value);
BOOL ApplyImageFlags(PDEV* pdev);
BOOL PlaceReducedPage(PDEV* pdev, INT32 targetWidth, INT32 targetHeight, INT32 rasterWidth, INT32 rasterHeight,
                      BYTE* target);
