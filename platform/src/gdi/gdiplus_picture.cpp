// OLE pictures: OleLoadPicture over a stream and the IPicture the animated
// picture control renders (sizes in HIMETRIC, rendering bottom-up as OLE
// pictures require).
#include <olectl.h>

#include "com_object.h"
#include "gdi_internal.h"
#include "gdiplus_internal.h"


namespace {

// Turns encoded image bytes from a stream into a COM picture object. OleLoadPicture reads the
// bytes, decodes them, selects the first frame and moves both the decoded data and the original
// bytes into a Picture. The size getters and Render work from the decoded frame, while SaveAsFile
// writes the original bytes back unchanged. A GDI bitmap is made only when get_Handle is first
// called, and is freed with the object.
constexpr int kHimetricPerInch = 2540;
constexpr int kDpi = 96;

// Adding half the divisor rounds to the nearest unit, and the 64-bit product keeps large sizes
// from overflowing. For example, 100 px gives (254000 + 48) / 96 = 2646, and ToPixels brings 2646
// back as (254016 + 1270) / 2540 = 100.
LONG ToHimetric(int px) { return static_cast<LONG>((static_cast<int64_t>(px) * kHimetricPerInch + kDpi / 2) / kDpi); }
int ToPixels(LONG hm) { return static_cast<int>((static_cast<int64_t>(hm) * kDpi + kHimetricPerInch / 2) / kHimetricPerInch); }

class Picture final : public plat::ComObject<IPicture> {
 public:
  Picture(Gdiplus::ImageData data, std::vector<BYTE> bytes) : data_(std::move(data)), bytes_(std::move(bytes)) {}

  bool Supports(REFIID riid) const override { return riid == IID_IPicture; }

  HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* h) override {
    if (!h) return E_POINTER;
    // The bitmap is built once and later calls return the same handle. It stays the picture's
    // property: the destructor deletes it, so a caller must neither delete it nor use it after the
    // last release.
    if (!bitmap_) {
      const auto& im = data_.Frame();
      BITMAPINFO bi{};
      // The negative height makes the bitmap top-down, so its rows run in the same order as the
      // frame's. Rows of 32-bit pixels need no padding, which is why one running index can copy
      // them all.
      bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), im.width, -im.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      bitmap_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (!bitmap_) return E_OUTOFMEMORY;
      auto* px = static_cast<uint32_t*>(bits);
      for (size_t i = 0; i < im.argb.size(); ++i) px[i] = im.argb[i];
    }
    // GDI handles of the layer fit in 32 bits, as OLE_HANDLE needs.
    *h = static_cast<OLE_HANDLE>(reinterpret_cast<uintptr_t>(bitmap_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* h) override {
    if (!h) return E_POINTER;
    *h = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Type(SHORT* t) override {
    if (!t) return E_POINTER;
    *t = PICTYPE_BITMAP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* w) override {
    if (!w) return E_POINTER;
    *w = ToHimetric(data_.Frame().width);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* h) override {
    if (!h) return E_POINTER;
    *h = ToHimetric(data_.Frame().height);
    return S_OK;
  }
  // The source rectangle is in HIMETRIC with y growing upwards: (0, height,
  // width, -height) is the whole picture the right way up.
  HRESULT STDMETHODCALLTYPE Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                                   OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                                   LPCRECT) override {
    // A negative cySrc is legal and is the usual case, so only zero is refused for the source
    // sizes.
    if (!dc || cx <= 0 || cy <= 0 || cxSrc == 0 || cySrc == 0) return E_INVALIDARG;
    const auto& im = data_.Frame();
    LONG heightHm = ToHimetric(im.height);
    int sx = ToPixels(xSrc), sw = ToPixels(cxSrc);
    int top, sh;
    plat::img::Image flipped;
    const plat::img::Image* src = &im;
    if (cySrc < 0) {
      // Turns a distance from the bottom into a row from the top. For a picture 100 px (2646
      // HIMETRIC) high, ySrc 2646 gives row 0 and ySrc 1323 gives row 50.
      top = ToPixels(heightHm - ySrc);
      sh = ToPixels(-cySrc);
    } else {
      // A positive height asks for the picture upside down.
      flipped = im;
      for (int r = 0; r < im.height; ++r)
        std::copy(im.argb.begin() + static_cast<ptrdiff_t>(r) * im.width,
                  im.argb.begin() + static_cast<ptrdiff_t>(r + 1) * im.width,
                  flipped.argb.begin() + static_cast<ptrdiff_t>(im.height - 1 - r) * im.width);
      src = &flipped;
      // Row 0 of the flipped copy is the picture's bottom row, so a y that grows upwards is
      // already a row position and needs no subtraction from the height.
      top = ToPixels(ySrc);
      sh = ToPixels(cySrc);
    }
    if (sw < 0) return E_INVALIDARG;
    return Gdiplus::DrawImageOnDC(dc, *src, x, y, cx, cy, sx, top, sw, sh, 1.0f) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_CurDC(HDC* dc) override {
    if (!dc) return E_POINTER;
    *dc = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* keep) override {
    if (!keep) return E_POINTER;
    *keep = keep_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL keep) override {
    keep_ = keep;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PictureChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SaveAsFile(IStream* stream, BOOL, LONG* size) override {
    if (!stream) return E_POINTER;
    ULONG done = 0;
    HRESULT hr = stream->Write(bytes_.data(), static_cast<ULONG>(bytes_.size()), &done);
    // The count is stored even when the write fails; done starts at 0, so the caller never gets an
    // unset value.
    if (size) *size = static_cast<LONG>(done);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* attr) override {
    if (!attr) return E_POINTER;
    *attr = data_.Frame().hasAlpha ? PICTURE_TRANSPARENT : 0;
    return S_OK;
  }

 private:
  ~Picture() override {
    if (bitmap_) DeleteObject(bitmap_);
  }
  Gdiplus::ImageData data_;
  std::vector<BYTE> bytes_;
  HBITMAP bitmap_ = nullptr;
  BOOL keep_ = TRUE;
};

}  // namespace

VX_EXPORT HRESULT WINAPI OleLoadPicture(LPSTREAM lpstream, LONG lSize, BOOL, REFIID riid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!lpstream || lSize < 0) return E_INVALIDARG;
  // Checked before the stream is read, so a refused interface leaves the stream's position where
  // it was.
  if (!(riid == IID_IPicture) && !(riid == IID_IUnknown)) return E_NOINTERFACE;
  std::vector<BYTE> bytes;
  if (Gdiplus::ReadStream(lpstream, static_cast<ULONG>(lSize), &bytes) != Gdiplus::Ok) return E_FAIL;
  Gdiplus::ImageData data;
  // Bytes that are missing or cannot be decoded count as an invalid picture, whereas a stream that
  // fails to read gives E_FAIL above.
  if (bytes.empty() || Gdiplus::DecodeImageBytes(bytes.data(), bytes.size(), &data) != Gdiplus::Ok)
    return CTL_E_INVALIDPICTURE;
  data.current = 0;  // a picture shows the first frame of a GIF
  *out = static_cast<IPicture*>(new Picture(std::move(data), std::move(bytes)));
  return S_OK;
}
