// CGdiPlusBitmap and CGdiPlusBitmapResource.
#include "gdiplus_bitmap.h"

#include <cstring>

// Deleting a null pointer does nothing and the pointer is cleared afterwards, so a second call,
// such as the base destructor's after the derived one's, is harmless.
void CGdiPlusBitmap::Empty() {
  delete m_pBitmap;
  m_pBitmap = nullptr;
}

CGdiPlusBitmapResource::~CGdiPlusBitmapResource() { Empty(); }

void CGdiPlusBitmapResource::Empty() {
  // The bitmap goes before the block because it still reads its pixels from the stream over those
  // bytes.
  CGdiPlusBitmap::Empty();
  if (m_hBuffer) {
    ::GlobalUnlock(m_hBuffer);
    ::GlobalFree(m_hBuffer);
    m_hBuffer = nullptr;
  }
}

bool CGdiPlusBitmapResource::Load(UINT id, LPCWSTR type, HMODULE module) {
  return Load(MAKEINTRESOURCEW(id), type, module);
}

bool CGdiPlusBitmapResource::Load(LPCWSTR name, LPCWSTR type, HMODULE module) {
  Empty();
  HRSRC found = ::FindResourceW(module, name, type);
  if (!found) return false;
  DWORD size = ::SizeofResource(module, found);
  if (size == 0) return false;
  HGLOBAL loaded = ::LoadResource(module, found);
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  if (!bytes) return false;
  m_hBuffer = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!m_hBuffer) return false;
  void* copy = ::GlobalLock(m_hBuffer);
  // The handle is cleared here because Empty would unlock and free again a block that was never
  // locked.
  if (!copy) {
    ::GlobalFree(m_hBuffer);
    m_hBuffer = nullptr;
    return false;
  }
  memcpy(copy, bytes, size);
  IStream* stream = nullptr;
  // FALSE keeps the block ours: releasing the stream does not free it, Empty does.
  if (::CreateStreamOnHGlobal(m_hBuffer, FALSE, &stream) == S_OK && stream) {
    m_pBitmap = Gdiplus::Bitmap::FromStream(stream);
    stream->Release();
    if (m_pBitmap && m_pBitmap->GetLastStatus() == Gdiplus::Ok) return true;
  }
  // The block stays locked only for a bitmap that reads from it.
  Empty();
  return false;
}
