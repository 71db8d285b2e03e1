// GDI+ images and bitmaps: start-up, decoding from files, streams, resources
// and GDI bitmaps, GIF frames with their delays, conversion back to GDI.
#include <gdiplus.h>

#include "gdi_internal.h"
#include "gdiplus_internal.h"
#include "paths.h"
#include "res_module.h"

#include <atomic>
#include <cstring>

// Callers compare these identifiers by value with the ones GDI+ defines, so the digits must not
// change. The image formats differ from each other only in the first field.
VX_EXTERN_C const GUID FrameDimensionTime = {0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};
VX_EXTERN_C const GUID FrameDimensionPage = {0x7462dc86, 0x6180, 0x4c7e, {0x8e, 0x3f, 0xee, 0x73, 0x33, 0xa7, 0xa4, 0x83}};
VX_EXTERN_C const GUID ImageFormatMemoryBMP = {0xb96b3caa, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
VX_EXTERN_C const GUID ImageFormatBMP = {0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
VX_EXTERN_C const GUID ImageFormatJPEG = {0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
VX_EXTERN_C const GUID ImageFormatPNG = {0xb96b3caf, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
VX_EXTERN_C const GUID ImageFormatGIF = {0xb96b3cb0, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

namespace Gdiplus {

namespace {

// Number of start-ups not yet matched by a shutdown; GDI+ counts as started while it is above 0,
// so nested users do not switch each other off.
std::atomic<int> g_started{0};

}  // namespace

bool Started() { return g_started.load() > 0; }

Status WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion < 1 || input->GdiplusVersion > 3) return UnsupportedGdiplusVersion;
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  // No background thread hooks are offered, so both output pointers are null even when the caller
  // asks to suppress the thread.
  if (output) *output = GdiplusStartupOutput{nullptr, nullptr};
  *token = static_cast<ULONG_PTR>(++g_started);
  return Ok;
}

// The token is only tested for being non-zero, not matched to its start-up; each accepted call
// takes one from the count. A zero token, or a call when nothing is started, is ignored.
void WINAPI GdiplusShutdown(ULONG_PTR token) {
  if (token && g_started.load() > 0) --g_started;
}

// Fills out with at least one frame and one delay per frame on success, which ImageData::Frame()
// relies on because it indexes without a check. Still images are appended, so out should be a
// fresh ImageData. GIF has its own path because it can yield several frames.
Status DecodeImageBytes(const BYTE* data, size_t size, ImageData* out) {
  std::string error;
  if (size >= 6 && memcmp(data, "GIF", 3) == 0) {
    plat::img::GifFrames gif;
    if (!plat::img::DecodeGif(data, size, &gif, &error)) return UnknownImageFormat;
    out->format = ImageFormatGIF;
    out->frames = std::move(gif.frames);
    out->delays = std::move(gif.delays);
    return Ok;
  }
  plat::img::Image im;
  if (!plat::img::DecodeAny(data, size, &im, &error)) return UnknownImageFormat;
  // The bytes have already been decoded here, so the first one only has to tell the formats apart;
  // whatever is neither PNG nor JPEG is reported as BMP.
  out->format = size >= 8 && data[0] == 0x89 ? ImageFormatPNG
                : data[0] == 0xFF                ? ImageFormatJPEG
                                                 : ImageFormatBMP;
  out->frames.push_back(std::move(im));
  out->delays.push_back(0);
  return Ok;
}

Status ReadStream(IStream* stream, ULONG limit, std::vector<BYTE>* bytes) {
  if (!stream) return InvalidParameter;
  bytes->clear();
  BYTE chunk[65536];
  for (;;) {
    ULONG want = sizeof chunk;
    // The last request is cut to what the limit leaves: for 100000 bytes the reads ask for 65536
    // and then 34464, after which want is 0 and the loop ends.
    if (limit && bytes->size() + want > limit) want = static_cast<ULONG>(limit - bytes->size());
    if (want == 0) break;
    ULONG got = 0;
    if (FAILED(stream->Read(chunk, want, &got))) return Win32Error;
    bytes->insert(bytes->end(), chunk, chunk + got);
    // A read that returns less than was asked for is taken as the end of the stream.
    if (got < want) break;
    // A stream still giving full chunks beyond 1 << 28 bytes (256 MB) is refused, which bounds the
    // memory used when there is no limit.
    if (bytes->size() > (1u << 28)) return OutOfMemory;
  }
  return Ok;
}

namespace {

// Returns a new ImageData that the caller owns, or null with the reason in status. A failed decode
// deletes the object, so a partly filled one is never handed on.
ImageData* FromBytes(const BYTE* data, size_t size, Status* status) {
  if (!Started()) {
    *status = GdiplusNotInitialized;
    return nullptr;
  }
  auto* d = new ImageData();
  *status = DecodeImageBytes(data, size, d);
  if (*status != Ok) {
    delete d;
    return nullptr;
  }
  return d;
}

// A null name, a path that cannot be converted and a file that cannot be read all give
// FileNotFound, unless GDI+ is not started, which takes precedence.
ImageData* FromFileName(const WCHAR* name, Status* status) {
  std::string linux;
  DWORD error = 0;
  std::vector<BYTE> bytes;
  if (!name || !plat::ToLinuxPath(name, &linux, &error) || !plat::img::ReadWholeFile(linux, &bytes)) {
    *status = Started() ? FileNotFound : GdiplusNotInitialized;
    return nullptr;
  }
  return FromBytes(bytes.data(), bytes.size(), status);
}

// The stream is read before FromBytes checks for start-up, so its position moves even when the
// result is GdiplusNotInitialized.
ImageData* FromStreamData(IStream* stream, Status* status) {
  std::vector<BYTE> bytes;
  *status = ReadStream(stream, 0, &bytes);
  if (*status != Ok) return nullptr;
  return FromBytes(bytes.data(), bytes.size(), status);
}

// The pixels are converted into an image of their own, so the caller may delete the GDI bitmap
// afterwards, as the resource constructor of Bitmap does.
ImageData* FromGdiBitmap(HBITMAP hbm, Status* status) {
  if (!Started()) {
    *status = GdiplusNotInitialized;
    return nullptr;
  }
  VX_GDI_LOCK;
  auto b = plat::gdi::FindAs<plat::gdi::Bitmap>(hbm, plat::gdi::Kind::Bitmap);
  if (!b) {
    *status = InvalidParameter;
    return nullptr;
  }
  auto* d = new ImageData();
  d->format = ImageFormatMemoryBMP;
  d->frames.push_back(plat::gdi::ToImage(*b));
  d->delays.push_back(0);
  *status = Ok;
  return d;
}

}  // namespace

// ---- Image ------------------------------------------------------------------------------

Image::Image(const WCHAR* filename, BOOL) { data_ = FromFileName(filename, &status_); }
Image::Image(IStream* stream, BOOL) { data_ = FromStreamData(stream, &status_); }
Image::~Image() { delete data_; }

// The factories return an object even when loading fails; the caller learns of the failure from
// GetLastStatus and owns the object either way.
Image* Image::FromFile(const WCHAR* filename, BOOL icm) { return new Image(filename, icm); }
Image* Image::FromStream(IStream* stream, BOOL icm) { return new Image(stream, icm); }

UINT Image::GetWidth() {
  // The comma expression records the error and then returns 0.
  if (!data_) return SetStatus(InvalidParameter), 0;
  return static_cast<UINT>(data_->Frame().width);
}
UINT Image::GetHeight() {
  if (!data_) return SetStatus(InvalidParameter), 0;
  return static_cast<UINT>(data_->Frame().height);
}
// GIF and PNG report 32-bit ARGB even when the current frame is opaque; other formats do so only
// if the frame has alpha.
PixelFormat Image::GetPixelFormat() {
  if (!data_) return 0;
  return data_->Frame().hasAlpha || data_->format == ImageFormatGIF || data_->format == ImageFormatPNG
             ? PixelFormat32bppARGB
             : PixelFormat24bppRGB;
}
ImageType Image::GetType() const { return data_ ? ImageTypeBitmap : ImageTypeUnknown; }
Status Image::GetRawFormat(GUID* format) {
  if (!data_ || !format) return SetStatus(InvalidParameter);
  *format = data_->format;
  return Ok;
}
Status Image::GetLastStatus() const {
  Status s = status_;
  // An image that failed to load has no data and keeps reporting its error, however often it is
  // asked.
  if (data_) status_ = Ok;  // the status is reset once read, as GDI+ does
  return s;
}
UINT Image::GetFrameDimensionsCount() { return data_ ? 1 : 0; }
Status Image::GetFrameDimensionsList(GUID* ids, UINT count) {
  if (!data_ || !ids || count < 1) return SetStatus(InvalidParameter);
  // Each image has exactly one dimension, so only the first entry is written, even if count is
  // larger.
  ids[0] = data_->format == ImageFormatGIF ? FrameDimensionTime : FrameDimensionPage;
  return Ok;
}
UINT Image::GetFrameCount(const GUID* dim) {
  if (!data_ || !dim) return SetStatus(InvalidParameter), 0;
  // A GIF's frames run in time; every other image has one page.
  const GUID& own = data_->format == ImageFormatGIF ? FrameDimensionTime : FrameDimensionPage;
  if (!(*dim == own)) return SetStatus(InvalidParameter), 0;
  return static_cast<UINT>(data_->frames.size());
}
Status Image::SelectActiveFrame(const GUID* dim, UINT index) {
  if (!data_ || !dim) return SetStatus(InvalidParameter);
  // The index must be checked here because Frame() uses current unchecked.
  if (index >= data_->frames.size()) return SetStatus(InvalidParameter);
  data_->current = index;
  return Ok;
}
UINT Image::GetPropertyItemSize(PROPID id) {
  if (!data_) return 0;
  if (id == PropertyTagFrameDelay && data_->format == ImageFormatGIF)
    return static_cast<UINT>(sizeof(PropertyItem) + 4 * data_->delays.size());
  SetStatus(PropertyNotFound);
  return 0;
}
// The caller asks GetPropertyItemSize first and passes a buffer at least that large; three frames
// need sizeof(PropertyItem) + 12 bytes.
Status Image::GetPropertyItem(PROPID id, UINT size, PropertyItem* buffer) {
  if (!data_ || !buffer) return SetStatus(InvalidParameter);
  if (id != PropertyTagFrameDelay || data_->format != ImageFormatGIF) return SetStatus(PropertyNotFound);
  UINT need = GetPropertyItemSize(id);
  if (size < need) return SetStatus(InvalidParameter);
  // The delays (hundredths of a second, one LONG per frame) follow the item in the buffer.
  buffer->id = id;
  buffer->type = PropertyTagTypeLong;
  buffer->length = static_cast<ULONG>(4 * data_->delays.size());
  auto* values = reinterpret_cast<BYTE*>(buffer + 1);
  for (size_t i = 0; i < data_->delays.size(); ++i) {
    uint32_t v = static_cast<uint32_t>(data_->delays[i]);
    // Each delay takes exactly 4 bytes, the step that length and the size calculation also use;
    // memcpy puts no alignment demand on the buffer.
    memcpy(values + 4 * i, &v, 4);
  }
  // The pointer leads into the caller's own buffer, so it is valid only while that buffer stays in
  // place.
  buffer->value = values;
  return Ok;
}
// Copies all frames, the delays and the selected frame index, so later changes to either image do
// not affect the other. The copy starts with status Ok.
Image* Image::Clone() {
  if (!data_) return nullptr;
  return new Image(new ImageData(*data_), Ok);
}

// ---- Bitmap -------------------------------------------------------------------------------

Bitmap::Bitmap(const WCHAR* filename, BOOL) { data_ = FromFileName(filename, &status_); }
Bitmap::Bitmap(IStream* stream, BOOL) { data_ = FromStreamData(stream, &status_); }
Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  if (!Started()) {
    status_ = GdiplusNotInitialized;
    return;
  }
  if (width <= 0 || height <= 0 || width > plat::img::kMaxSide || height > plat::img::kMaxSide) {
    status_ = InvalidParameter;
    return;
  }
  data_ = new ImageData();
  data_->format = ImageFormatMemoryBMP;
  plat::img::Image im;
  im.width = width;
  im.height = height;
  // Pixels are held as 32-bit ARGB whatever the format; the format only decides whether the bitmap
  // starts fully transparent or opaque black.
  im.hasAlpha = format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB;
  im.argb.assign(static_cast<size_t>(width) * height, im.hasAlpha ? 0u : 0xFF000000u);
  data_->frames.push_back(std::move(im));
  data_->delays.push_back(0);
}
Bitmap::Bitmap(HBITMAP hbm, HPALETTE) { data_ = FromGdiBitmap(hbm, &status_); }
Bitmap::Bitmap(HINSTANCE hInstance, const WCHAR* name) {
  HBITMAP hbm = LoadBitmapW(hInstance, name);
  if (!hbm) {
    status_ = Started() ? InvalidParameter : GdiplusNotInitialized;
    return;
  }
  data_ = FromGdiBitmap(hbm, &status_);
  // FromGdiBitmap has taken its copy by now, so the loaded bitmap is released whether or not the
  // conversion worked.
  DeleteObject(hbm);
}
Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL icm) { return new Bitmap(filename, icm); }
Bitmap* Bitmap::FromStream(IStream* stream, BOOL icm) { return new Bitmap(stream, icm); }
Bitmap* Bitmap::FromHBITMAP(HBITMAP hbm, HPALETTE hpal) { return new Bitmap(hbm, hpal); }
Bitmap* Bitmap::FromResource(HINSTANCE hInstance, const WCHAR* name) { return new Bitmap(hInstance, name); }

// Gives the caller a new 32-bit DIB section holding the current frame, to be freed with
// DeleteObject. The output is set to null first, so a failure leaves no stale handle.
Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out) {
  if (!out) return SetStatus(InvalidParameter);
  *out = nullptr;
  if (!data_) return SetStatus(InvalidParameter);
  const plat::img::Image& im = data_->Frame();
  BITMAPINFO bi{};
  // The negative height makes the DIB top-down, the row order of argb, and 32-bit rows have no
  // padding, so one index serves both buffers below.
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), im.width, -im.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP h = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!h) return SetStatus(OutOfMemory);
  // The image composed over the background colour.
  auto* px = static_cast<uint32_t*>(bits);
  ARGB bg = background.GetValue();
  for (size_t i = 0; i < im.argb.size(); ++i) {
    uint32_t s = im.argb[i];
    int a = static_cast<int>(s >> 24);
    uint32_t o = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
      int v = (static_cast<int>((s >> sh) & 0xFF) * a + static_cast<int>((bg >> sh) & 0xFF) * (255 - a)) / 255;
      o |= static_cast<uint32_t>(v) << sh;
    }
    // An opaque background always gives an opaque result: alpha 128 gives 128 + 255 * 127 / 255 =
    // 255. With a fully transparent background the image keeps its own alpha.
    int outA = a + static_cast<int>(bg >> 24) * (255 - a) / 255;
    px[i] = o | (static_cast<uint32_t>(outA) << 24);
  }
  *out = h;
  return Ok;
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) {
  if (!data_ || !color) return SetStatus(InvalidParameter);
  const plat::img::Image& im = data_->Frame();
  if (x < 0 || y < 0 || x >= im.width || y >= im.height) return SetStatus(InvalidParameter);
  *color = Color(im.At(x, y));
  return Ok;
}

// Writes to the current frame only and replaces the pixel, alpha included, without blending.
Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  if (!data_) return SetStatus(InvalidParameter);
  plat::img::Image& im = data_->Frame();
  if (x < 0 || y < 0 || x >= im.width || y >= im.height) return SetStatus(InvalidParameter);
  im.argb[static_cast<size_t>(y) * im.width + x] = color.GetValue();
  return Ok;
}

}  // namespace Gdiplus
