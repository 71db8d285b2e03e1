// GDI+ as the skin controls use it: start-up, images and bitmaps from files,
// streams, resources and GDI bitmaps (PNG, JPEG, BMP, GIF with its frames),
// drawing them through a Graphics on a device context or on another bitmap,
// with image attributes for gamma.
#pragma once

#include <olectl.h>
#include <windows.h>

namespace Gdiplus {

typedef float REAL;
typedef DWORD ARGB;
typedef INT PixelFormat;
typedef ULONG PROPID;

// Success is zero, so a bare truth test of a Status is true on failure.
enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5,
            UnitMillimeter = 6 };
enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1, ColorAdjustTypeBrush = 2,
                       ColorAdjustTypePen = 3, ColorAdjustTypeText = 4 };
enum ImageType { ImageTypeUnknown = 0, ImageTypeBitmap = 1, ImageTypeMetafile = 2 };

// The second-lowest byte of a format is its bits per pixel: (0x00021808 >> 8) & 0xFF is 0x18, or
// 24, and the three others give 0x20, or 32. PARGB differs from ARGB in that its colour channels
// are already multiplied by alpha.
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

// GDI+ gives the frame delay in hundredths of a second, with one value per frame, so a value of 10
// means 100 ms.
constexpr PROPID PropertyTagFrameDelay = 0x5100;
constexpr PROPID PropertyTagLoopCount = 0x5101;
constexpr WORD PropertyTagTypeShort = 3;
constexpr WORD PropertyTagTypeLong = 4;

// A property with a variable amount of data. The number of values is length divided by the element
// size that type implies: length 12 with PropertyTagTypeLong is three 4-byte values.
struct PropertyItem {
  PROPID id;
  ULONG length;  // bytes of value
  WORD type;
  VOID* value;
};

// These identifiers are objects with one definition elsewhere; compare them by value with the GUID
// operator== from olectl.h, not by address.
VX_EXTERN_C VX_EXPORT const GUID FrameDimensionTime;
VX_EXTERN_C VX_EXPORT const GUID FrameDimensionPage;
VX_EXTERN_C VX_EXPORT const GUID ImageFormatMemoryBMP;
VX_EXTERN_C VX_EXPORT const GUID ImageFormatBMP;
VX_EXTERN_C VX_EXPORT const GUID ImageFormatJPEG;
VX_EXTERN_C VX_EXPORT const GUID ImageFormatPNG;
VX_EXTERN_C VX_EXPORT const GUID ImageFormatGIF;

typedef void(WINAPI* DebugEventProc)(INT level, CHAR* message);

struct GdiplusStartupInput {
  UINT32 GdiplusVersion;
  DebugEventProc DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
  // Every parameter has a default and the version is set to 1, so a default-constructed record can
  // go straight to GdiplusStartup.
  GdiplusStartupInput(DebugEventProc callback = nullptr, BOOL suppressThread = FALSE, BOOL suppressCodecs = FALSE)
      : GdiplusVersion(1), DebugEventCallback(callback), SuppressBackgroundThread(suppressThread),
        SuppressExternalCodecs(suppressCodecs) {}
};

struct GdiplusStartupOutput {
  void* NotificationHook;
  void* NotificationUnhook;
};

// Start-up must come before other GDI+ use, and the token it stores is what GdiplusShutdown needs.
// GDI+ objects have to be destroyed before that shutdown.
VX_EXPORT Status WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                       GdiplusStartupOutput* output);
VX_EXPORT void WINAPI GdiplusShutdown(ULONG_PTR token);

// A colour packed into one 32-bit value with alpha in the top byte, then red, green and blue. The
// default is opaque black, not zero, which would be fully transparent.
class Color {
 public:
  Color() : argb_(0xFF000000u) {}
  Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  // The value is taken as it stands, alpha included: 0x00FF0000 is red with alpha 0, so it is
  // invisible. A COLORREF also converts silently here, although its red and blue are in the
  // opposite places and its top byte is 0.
  Color(ARGB argb) : argb_(argb) {}  // NOLINT: GDI+ converts implicitly
  // The shift moves the wanted channel to the low byte and the cast drops the rest: for
  // 0x80FF4020, GetR shifts to 0x80FF and keeps 0xFF.
  BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(argb_); }
  ARGB GetValue() const { return argb_; }
  // Alpha is lost and the channel order turns round: 0xFF112233 becomes 0x00332211.
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    // Each channel is widened to the unsigned ARGB before its shift; a BYTE would promote to
    // signed int, and 255 << 24 does not fit there. MakeARGB(255, 0x11, 0x22, 0x33) gives
    // 0xFF112233.
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
  }
  enum : ARGB { Black = 0xFF000000u, White = 0xFFFFFFFFu, Transparent = 0x00FFFFFFu };

 private:
  ARGB argb_;
};

// The last two values are a size, not a right and bottom edge as in a GDI RECT: Rect(10, 20, 30,
// 40) ends before x = 40 and y = 60.
struct Rect {
  INT X = 0, Y = 0, Width = 0, Height = 0;
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
};
struct RectF {
  REAL X = 0, Y = 0, Width = 0, Height = 0;
  RectF() = default;
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
};

class VX_EXPORT ImageAttributes {
 public:
  ImageAttributes() = default;
  Status SetGamma(REAL gamma, ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearGamma(ColorAdjustType type = ColorAdjustTypeDefault);
  REAL Gamma() const { return gamma_; }

 private:
  // A gamma of 1 leaves colours unchanged, since it is the exponent of the correction.
  REAL gamma_ = 1.0f;
};

// The type stays incomplete in this header, so code that includes it can pass the pointer from
// Data() along but cannot look inside.
struct ImageData;  // the decoded frames

// Constructors cannot return a Status, so a caller has to check GetLastStatus after making an
// image from a file or stream.
class VX_EXPORT Image {
 public:
  Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
  Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  // It is virtual so that a Bitmap can be deleted through an Image pointer.
  virtual ~Image();
  static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
  static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);

  UINT GetWidth();
  UINT GetHeight();
  PixelFormat GetPixelFormat();
  ImageType GetType() const;
  Status GetRawFormat(GUID* format);
  Status GetLastStatus() const;
  UINT GetFrameDimensionsCount();
  Status GetFrameDimensionsList(GUID* dimensionIDs, UINT count);
  UINT GetFrameCount(const GUID* dimensionID);
  Status SelectActiveFrame(const GUID* dimensionID, UINT frameIndex);
  UINT GetPropertyItemSize(PROPID propId);
  // The caller first asks GetPropertyItemSize for the byte count, allocates that much and passes
  // the same count as propSize; sizeof(PropertyItem) alone leaves no room for the values.
  Status GetPropertyItem(PROPID propId, UINT propSize, PropertyItem* buffer);
  Image* Clone();

  ImageData* Data() const { return data_; }

 protected:
  Image() = default;
  Image(ImageData* data, Status status) : data_(data), status_(status) {}
  // Records a failure and hands the code back, so a method can end with one return statement. Ok
  // does not clear an earlier error: after InvalidParameter, a later SetStatus(Ok) returns Ok but
  // leaves status_ at InvalidParameter. It is const, hence the mutable field.
  Status SetStatus(Status s) const {
    if (s != Ok) status_ = s;
    return s;
  }
  ImageData* data_ = nullptr;
  mutable Status status_ = Ok;

 private:
  // A member-wise copy would leave two images with the same data_ pointer, so copying is barred
  // and Clone is the way to duplicate an image.
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
};

// Adds pixel access but no fields, so its state is entirely that of Image. The static factories
// hide the base ones of the same name in order to return a Bitmap pointer.
class VX_EXPORT Bitmap : public Image {
 public:
  Bitmap(const WCHAR* filename, BOOL useIcm = FALSE);
  Bitmap(IStream* stream, BOOL useIcm = FALSE);
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  Bitmap(HBITMAP hbm, HPALETTE hpal);
  Bitmap(HINSTANCE hInstance, const WCHAR* bitmapName);
  static Bitmap* FromFile(const WCHAR* filename, BOOL useIcm = FALSE);
  static Bitmap* FromStream(IStream* stream, BOOL useIcm = FALSE);
  static Bitmap* FromHBITMAP(HBITMAP hbm, HPALETTE hpal);
  static Bitmap* FromResource(HINSTANCE hInstance, const WCHAR* bitmapName);

  Status GetHBITMAP(const Color& colorBackground, HBITMAP* hbmReturn);
  Status GetPixel(INT x, INT y, Color* color);
  Status SetPixel(INT x, INT y, const Color& color);
};

class VX_EXPORT Graphics {
 public:
  explicit Graphics(HDC hdc);
  explicit Graphics(Image* image);
  ~Graphics();
  static Graphics* FromHDC(HDC hdc);
  static Graphics* FromImage(Image* image);

  Status Clear(const Color& color);
  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status DrawImage(Image* image, const Rect& destRect);
  // The source rectangle is cut from the image and scaled to destRect when the sizes differ;
  // srcUnit says what the source numbers measure.
  Status DrawImage(Image* image, const Rect& destRect, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                   Unit srcUnit, const ImageAttributes* imageAttributes = nullptr, void* callback = nullptr,
                   void* callbackData = nullptr);
  Status DrawImage(Image* image, const RectF& destRect, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                   Unit srcUnit, const ImageAttributes* imageAttributes = nullptr, void* callback = nullptr,
                   void* callbackData = nullptr);
  Status GetLastStatus() const { return status_; }

 private:
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  // The two constructors correspond to two kinds of target: a device context or another image.
  // Both fields are raw pointers or handles that start null.
  HDC hdc_ = nullptr;
  Image* target_ = nullptr;
  mutable Status status_ = Ok;
};

}  // namespace Gdiplus
