// The driver's device mode: the system's 220-byte standard part followed by
// the driver's 4848-byte private part. The layout is a stored and exchanged
// format (per-printer data, the settings file, every print job), so every
// size and offset here is pinned.
#pragma once

#include <windows.h>
#include <win/devmode.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

constexpr WORD kDevmodeSpecVersion = 0x401;
constexpr WORD kDevmodeDriverVersion = 0x600;
constexpr WORD kStandardDevmodeSize = 220;
constexpr WORD kPrivateDevmodeSize = 4848;
constexpr DWORD kDriverDevmodeSize = 5068;
constexpr DWORD kPrivateSignature = 0x56495250;  // "PRIV" read as a little-endian u32

// Result codes of the devmode helpers.
constexpr HRESULT kDevmodeOk = 0;
constexpr HRESULT kDevmodeNullPointer = (HRESULT)0x8000000A;
constexpr HRESULT kDevmodeSizeMismatch = (HRESULT)0x8007007A;
constexpr HRESULT kDevmodeUnknownField = (HRESULT)0x80070057;
constexpr HRESULT kDevmodeNoPrivatePart = (HRESULT)0x80004005;

struct WatermarkRecord {
  SHORT Index;
  SHORT Type;  // 0 none, 1 text, 2 bitmap
  WCHAR Name[33];
  WCHAR Text[65];
  WCHAR FontName[32];
  WCHAR BitmapPath[260];
  SHORT FontSize;
  SHORT Bold;
  SHORT Italic;
  SHORT Transparent;
  SHORT Frame;
  SHORT Angle;
  SHORT Scale;
  SHORT Position;
  SHORT Tile;
  SHORT FontSet;
  DWORD Color;
  SHORT ColorIndex;
  SHORT PositionX;
  SHORT PositionY;
  SHORT Darkness;
};
static_assert(sizeof(WatermarkRecord) == 816);
static_assert(offsetof(WatermarkRecord, Text) == 70);
static_assert(offsetof(WatermarkRecord, FontName) == 200);
static_assert(offsetof(WatermarkRecord, BitmapPath) == 264);
static_assert(offsetof(WatermarkRecord, FontSize) == 784);
static_assert(offsetof(WatermarkRecord, Color) == 804);
static_assert(offsetof(WatermarkRecord, Darkness) == 814);

struct CustomPaperEntry {
  SHORT Width;   // pixels at 600 dots per inch
  SHORT Length;  // pixels at 600 dots per inch
  WCHAR Name[25];
  SHORT reserved;
  INT32 PaperCode;
  INT32 Unit;  // 1 millimetres, 2 inches
  FLOAT ExactWidth;
  FLOAT ExactLength;
};
static_assert(sizeof(CustomPaperEntry) == 72);
static_assert(offsetof(CustomPaperEntry, PaperCode) == 56);
static_assert(offsetof(CustomPaperEntry, ExactLength) == 68);

struct PrivateDevmode {
  DWORD signature;
  SHORT ColorMode;
  SHORT Duplex;
  SHORT DuplexIndex;
  SHORT ReverseOrder;
  BYTE reserved1[256];
  INT32 OutputSize;
  INT32 ScaleFlag;
  INT32 ScaleRadio;
  SHORT MultipleUp;  // pages per sheet; 22 = poster
  SHORT PageOrder;
  SHORT PageBorder;
  SHORT MixedOrient;
  SHORT WatermarkLock;
  SHORT PosterPrint;
  SHORT PosterType;
  SHORT CropMarks;
  SHORT SourceTray;
  SHORT Rotate;
  SHORT FeedOrient;
  SHORT ManualDuplex;
  SHORT Mismatch;
  SHORT BookletPrint;
  SHORT BookletBinding;
  SHORT BookletSubsets;
  SHORT BookletSheets;
  SHORT BookletGutter;
  SHORT BookletAutoFit;
  SHORT BoookletMargins;
  SHORT ImageShift;
  SHORT MarginsAutoFit;
  SHORT Side;
  SHORT Side2;
  SHORT PrintPosition;
  SHORT AdjustPrintPosition;
  SHORT LeftRight;
  SHORT UpDown;
  WCHAR FavoriteName[256];
  SHORT FavoriteIndex;
  SHORT ImageAdjustMode;
  SHORT ImageType[2];
  SHORT ApplyElements;
  SHORT DocumentElement;
  SHORT Brightness[4];
  SHORT Constrast[4];
  SHORT Saturation[4];
  SHORT AdjustBalance;
  SHORT TargetColor;
  SHORT Highlights[4];
  SHORT Midtones[4];
  SHORT Shadows[4];
  SHORT Profile;
  SHORT ColorTemperature;
  SHORT GammaCorrection;
  SHORT ImageInputIndex;
  WCHAR Monitor[256];
  WCHAR InputImage[256];
  SHORT ScreenType;
  SHORT TonerSavingMode;
  SHORT Rotate180;
  SHORT Mirror;
  SHORT Thickness;
  SHORT Negative;
  SHORT ScalePercent;  // written together with the standard dmScale
  SHORT FirstPageOnly;
  WatermarkRecord WatermarkData;
  DWORD reserved2;
  SHORT OverlayFlag;
  WCHAR OverlayFileName[260];
  WCHAR HeaderFontName[32];
  SHORT HeaderFontSize;
  SHORT HeaderBold;
  SHORT HeaderItalic;
  DWORD HeaderColor;
  SHORT HeaderColorIndex;
  SHORT PrintItems[12];  // six pairs {print flag, position}
  SHORT reserved3;
  CustomPaperEntry CustomPaperSize[20];
  SHORT DuplexPrompt;
  SHORT reserved4;
};
static_assert(sizeof(PrivateDevmode) == kPrivateDevmodeSize);
static_assert(offsetof(PrivateDevmode, ReverseOrder) == 10);
static_assert(offsetof(PrivateDevmode, OutputSize) == 268);
static_assert(offsetof(PrivateDevmode, MultipleUp) == 280);
static_assert(offsetof(PrivateDevmode, FeedOrient) == 300);
static_assert(offsetof(PrivateDevmode, UpDown) == 334);
static_assert(offsetof(PrivateDevmode, FavoriteName) == 336);
static_assert(offsetof(PrivateDevmode, FavoriteIndex) == 848);
static_assert(offsetof(PrivateDevmode, ImageType) == 852);
static_assert(offsetof(PrivateDevmode, Brightness) == 860);
static_assert(offsetof(PrivateDevmode, Shadows) == 904);
static_assert(offsetof(PrivateDevmode, ImageInputIndex) == 918);
static_assert(offsetof(PrivateDevmode, Monitor) == 920);
static_assert(offsetof(PrivateDevmode, InputImage) == 1432);
static_assert(offsetof(PrivateDevmode, ScreenType) == 1944);
static_assert(offsetof(PrivateDevmode, ScalePercent) == 1956);
static_assert(offsetof(PrivateDevmode, WatermarkData) == 1960);
static_assert(offsetof(PrivateDevmode, OverlayFlag) == 2780);
static_assert(offsetof(PrivateDevmode, OverlayFileName) == 2782);
static_assert(offsetof(PrivateDevmode, HeaderFontName) == 3302);
static_assert(offsetof(PrivateDevmode, HeaderFontSize) == 3366);
static_assert(offsetof(PrivateDevmode, HeaderColor) == 3372);
static_assert(offsetof(PrivateDevmode, PrintItems) == 3378);
static_assert(offsetof(PrivateDevmode, CustomPaperSize) == 3404);
static_assert(offsetof(PrivateDevmode, DuplexPrompt) == 4844);

struct DriverDevmode {
  DEVMODEW dmPublic;
  PrivateDevmode dmPrivate;
};
static_assert(sizeof(DriverDevmode) == kDriverDevmodeSize);
static_assert(offsetof(DriverDevmode, dmPrivate) == kStandardDevmodeSize);

// The data of a favorite and of the current settings in the settings file.
struct SettingsBlob {
  PrivateDevmode privatePart;
  DEVMODEW standardPart;
  BYTE zero[512];
};
static_assert(sizeof(SettingsBlob) == 5580);
static_assert(offsetof(SettingsBlob, standardPart) == 4848);

// ---- Texts of the language resource DLL --------------------------------------------
// The private defaults carry two texts of the UI language: the default
// favorite name and the name of the built-in default watermark. The UI DLL
// installs a loader that reads them from its language resource DLL; without
// one (the graphics DLL) both are missing and only the numeric defaults apply.
constexpr UINT kStringDefaultFavoriteName = 202;
constexpr UINT kStringNoWatermarkName = 146;
// Copies string `id` into out (at most cch - 1 units and a NUL); false when
// the DLL or the string is missing.
using DevmodeStringLoader = bool (*)(UINT id, WCHAR* out, size_t cch);
void SetDevmodeStringLoader(DevmodeStringLoader loader);

// The process-wide built-in watermark records; the first is the default
// watermark of every new private part.
// The five process-wide built-in watermark records. Their names are filled
// in from the language DLL by whichever thread comes first: every read and
// write of them holds BuiltInWatermarkLock().
constexpr int kBuiltInWatermarkCount = 5;
WatermarkRecord* BuiltInWatermarks();
std::mutex& BuiltInWatermarkLock();

// ---- Private part ------------------------------------------------------------------
HRESULT InitPrivateDevmode(PrivateDevmode* priv);
HRESULT ValidatePrivateDevmode(PrivateDevmode* priv);

// The numeric defaults alone, without any text of the language DLL: the
// state a job without a usable private part is printed with.
void InitPrivateDevmodeNumeric(PrivateDevmode* priv);
