// Owners of one GDI+ bitmap: CGdiPlusBitmap deletes the bitmap it holds;
// CGdiPlusBitmapResource loads it from a resource of a module and keeps the
// resource bytes in a locked movable block for as long as the bitmap reads
// its pixels from the stream over them.
#pragma once

#include <gdiplus.h>
#include <windows.h>

class CGdiPlusBitmap {
 public:
  CGdiPlusBitmap() = default;
  CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
  CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;
  virtual ~CGdiPlusBitmap() { Empty(); }

  void Empty();
  operator Gdiplus::Bitmap*() const { return m_pBitmap; }
  UINT GetWidth() const { return m_pBitmap ? m_pBitmap->GetWidth() : 0; }
  UINT GetHeight() const { return m_pBitmap ? m_pBitmap->GetHeight() : 0; }

  Gdiplus::Bitmap* m_pBitmap = nullptr;
};

class CGdiPlusBitmapResource : public CGdiPlusBitmap {
 public:
  CGdiPlusBitmapResource() = default;
  ~CGdiPlusBitmapResource() override;

  // Makes the bitmap from resource (type, id) of `module`. True when a
  // bitmap was made; false with nothing held for a missing or empty
  // resource, a failing allocation or stream, or data GDI+ cannot read.
  bool Load(UINT id, LPCWSTR type, HMODULE module);
  bool Load(LPCWSTR name, LPCWSTR type, HMODULE module);
  // The bitmap and the block held, freed.
  void Empty();

  HGLOBAL m_hBuffer = nullptr;
};
