// Streams over global memory blocks (CreateStreamOnHGlobal) and the
// interface identifiers of the COM pieces the image code uses.
#include <olectl.h>

#include "com_object.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Presents a global memory block as a COM stream with a 64-bit position. CreateStreamOnHGlobal
// checks or allocates the block and wraps it; Read, Write and CopyTo then move bytes at the shared
// position, locking the block only while copying. Growth goes through Resize, which may replace
// the block's handle, so GetHGlobalFromStream reports the handle current at the time of the call.
// The interface identifiers are defined here as well, for the whole library to link against.
VX_EXTERN_C const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
VX_EXTERN_C const IID IID_ISequentialStream = {0x0c733a30, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
VX_EXTERN_C const IID IID_IStream = {0x0000000c, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
VX_EXTERN_C const IID IID_IPicture = {0x7bf80980, 0xbf32, 0x101a, {0x8b, 0xbb, 0x00, 0xaa, 0x00, 0x30, 0x0c, 0xab}};

namespace {

// The block's size is the stream's size; writing past the end grows it.
class HGlobalStream final : public plat::ComObject<IStream> {
 public:
  HGlobalStream(HGLOBAL block, bool deleteOnRelease) : block_(block), delete_(deleteOnRelease) {
    size_ = GlobalSize(block);
  }
  bool Supports(REFIID riid) const override { return riid == IID_ISequentialStream || riid == IID_IStream; }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* done) override {
    if (!pv) return STG_E_INVALIDPOINTER;
    ULONG n = 0;
    // A position at or past the end is not an error: the read succeeds with a count of 0. The test
    // also keeps size_ - pos_ from wrapping below zero.
    if (pos_ < size_) {
      n = static_cast<ULONG>(std::min<uint64_t>(cb, size_ - pos_));
      auto* p = static_cast<BYTE*>(GlobalLock(block_));
      if (!p && n) return E_FAIL;
      memcpy(pv, p + pos_, n);
      GlobalUnlock(block_);
    }
    pos_ += n;
    if (done) *done = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* done) override {
    if (!pv) return STG_E_INVALIDPOINTER;
    // Growing must come before GlobalLock, because reallocation may move the memory and leave a
    // locked pointer stale. With size_ 10 and pos_ 8, writing 4 bytes resizes to 12.
    if (pos_ + cb > size_) {
      HRESULT hr = Resize(pos_ + cb);
      if (FAILED(hr)) return hr;
    }
    auto* p = static_cast<BYTE*>(GlobalLock(block_));
    if (!p && cb) return E_FAIL;
    memcpy(p + pos_, pv, cb);
    GlobalUnlock(block_);
    pos_ += cb;
    if (done) *done = cb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
    // An unknown origin gives the base -1, which the next line turns into an error; the three
    // valid bases cannot be negative.
    int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(pos_)
                   : origin == STREAM_SEEK_END ? static_cast<int64_t>(size_) : -1;
    if (base < 0) return STG_E_INVALIDFUNCTION;
    int64_t to = base + move.QuadPart;
    // Only positions before the start are refused. Seeking past the end is allowed and changes no
    // size until something is written there.
    if (to < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<uint64_t>(to);
    if (newPos) newPos->QuadPart = pos_;
    return S_OK;
  }
  // The position stays put, even when the new size is smaller than it.
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override { return Resize(size.QuadPart); }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (!to) return STG_E_INVALIDPOINTER;
    // The request is cut down to what is left, so a caller may pass a huge count to mean the rest.
    // With size_ 100 and pos_ 40, n is at most 60.
    uint64_t n = pos_ < size_ ? std::min<uint64_t>(cb.QuadPart, size_ - pos_) : 0;
    std::vector<BYTE> buf(static_cast<size_t>(n));
    ULONG got = 0, put = 0;
    HRESULT hr = Read(buf.data(), static_cast<ULONG>(n), &got);
    if (SUCCEEDED(hr)) hr = to->Write(buf.data(), got, &put);
    if (read) read->QuadPart = got;
    if (written) written->QuadPart = put;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD) override {
    if (!st) return STG_E_INVALIDPOINTER;
    memset(st, 0, sizeof *st);
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = size_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    // The clone shares the block; only the original frees it.
    auto* c = new HGlobalStream(block_, false);
    c->pos_ = pos_;
    c->size_ = size_;
    *out = c;
    return S_OK;
  }
  HGLOBAL Block() const { return block_; }

 private:
  ~HGlobalStream() override {
    if (delete_) GlobalFree(block_);
  }
  // Sets the logical size, reallocating only when the block is too small. Shrinking just lowers
  // size_ and keeps the memory, so growing again within the block needs no new allocation. On
  // failure block_ and size_ are unchanged.
  HRESULT Resize(uint64_t size) {
    if (size > 0x7FFFFFFF) return STG_E_MEDIUMFULL;
    if (size > GlobalSize(block_)) {
      HGLOBAL grown = GlobalReAlloc(block_, static_cast<SIZE_T>(size), GMEM_MOVEABLE);
      if (!grown) return E_OUTOFMEMORY;
      block_ = grown;
    }
    size_ = size;
    return S_OK;
  }
  HGLOBAL block_;
  bool delete_;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
};

}  // namespace

VX_EXPORT HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  if (!hGlobal) {
    // The stream starts with an empty block that Resize enlarges on the first write.
    hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!hGlobal) return E_OUTOFMEMORY;
  } else {
    // GlobalSize returns 0 both for an empty block and for a bad handle. Clearing the last error
    // first lets the check tell them apart, since an old ERROR_INVALID_HANDLE would otherwise
    // condemn a valid empty block.
    SetLastError(ERROR_SUCCESS);
    if (GlobalSize(hGlobal) == 0 && GetLastError() == ERROR_INVALID_HANDLE) return E_INVALIDARG;
  }
  *ppstm = new HGlobalStream(hGlobal, fDeleteOnRelease != FALSE);
  return S_OK;
}

VX_EXPORT HRESULT WINAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  // The cast yields null for a null pointer and for streams of another class, which have no block
  // to give. The handle is not a copy, and a later write that grows the stream can make it out of
  // date.
  auto* s = dynamic_cast<HGlobalStream*>(pstm);
  if (!s || !phglobal) return E_INVALIDARG;
  *phglobal = s->Block();
  return S_OK;
}
