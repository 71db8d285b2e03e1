// Reading and checking the BMP file of a bitmap overlay.
#include "bmp_overlay.h"

#include <cstring>

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr DWORD kCoreHeaderBytes = 12;
constexpr DWORD kInfoHeaderBytes = 40;
// The file is read two bytes into its block, so that the DIB header at file
// offset 14 starts on a 16-byte boundary of the heap block.
constexpr size_t kLeadBytes = 2;

DWORD Read32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((DWORD)p[3] << 24); }
WORD Read16(const BYTE* p) { return (WORD)(p[0] | (p[1] << 8)); }

bool BitCountAllowed(WORD bits, bool core) {
  switch (bits) {
    case 1: case 4: case 8: case 24: return true;
    case 16: case 32: return !core;
    default: return false;
  }
}

}  // namespace

bool IsOverlayPathAllowed(const WCHAR* path) {
  if (!path) return false;
  const WCHAR c = path[0];
  const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  return letter && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/') && path[3] != 0;
}

BOOL ReadOverlayFile(const WCHAR* path, BYTE** block, BYTE** data, DWORD* size) {
  *block = *data = nullptr;
  *size = 0;
  if (!IsOverlayPathAllowed(path)) return FALSE;
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return FALSE;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  BOOL ok = FALSE;
  LARGE_INTEGER length;
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &length) && length.QuadPart > 0 &&
      (ULONGLONG)length.QuadPart <= kMaxOverlayFileBytes) {
    const DWORD bytes = (DWORD)length.QuadPart;
    BYTE* b = (BYTE*)HeapAlloc(GetProcessHeap(), 0, bytes + kLeadBytes);
    DWORD got = 0;
    if (b && ReadFile(file, b + kLeadBytes, bytes, &got, nullptr) && got == bytes) {
      *block = b;
      *data = b + kLeadBytes;
      *size = bytes;
      ok = TRUE;
    } else if (b) {
      HeapFree(GetProcessHeap(), 0, b);
    }
  }
  CloseHandle(file);
  return ok;
}

bool ParseOverlayBmp(const BYTE* data, size_t size, OverlayBmp* out) {
  if (!data || size < kFileHeaderBytes + kCoreHeaderBytes) return false;
  if (data[0] != 'B' || data[1] != 'M' || Read32(data + 2) != size) return false;
  const ULONGLONG pixelOffset = Read32(data + 10);
  const BYTE* header = data + kFileHeaderBytes;
  const DWORD headerBytes = Read32(header);
  if (headerBytes != kCoreHeaderBytes && headerBytes < kInfoHeaderBytes) return false;
  if ((ULONGLONG)kFileHeaderBytes + headerBytes > size) return false;

  const bool core = headerBytes == kCoreHeaderBytes;
  INT64 width, height;
  WORD planes, bits;
  DWORD compression = BI_RGB, coloursUsed = 0;
  if (core) {
    width = Read16(header + 4);
    height = Read16(header + 6);
    planes = Read16(header + 8);
    bits = Read16(header + 10);
  } else {
    width = (LONG)Read32(header + 4);
    height = (LONG)Read32(header + 8);
    planes = Read16(header + 12);
    bits = Read16(header + 14);
    compression = Read32(header + 16);
    coloursUsed = Read32(header + 32);
  }
  // In 64 bits, so that the most negative height is never negated in 32.
  const INT64 rows = height < 0 ? -height : height;
  if (width <= 0 || width > kMaxOverlaySide || rows == 0 || rows > kMaxOverlaySide) return false;
  if (planes != 1 || !BitCountAllowed(bits, core)) return false;
  if (compression == BI_BITFIELDS) {
    if (bits != 16 && bits != 32) return false;
  } else if (compression != BI_RGB) {
    return false;  // run-length and other compressed files are not drawn
  }

  // Masks and colour table follow the header as GDI reads them.
  ULONGLONG tableBytes = compression == BI_BITFIELDS ? 12 : 0;
  if (bits <= 8) {
    const ULONGLONG most = 1ull << bits;
    const ULONGLONG entries = coloursUsed && coloursUsed < most ? coloursUsed : most;
    tableBytes += entries * (core ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD));
  }
  if (kFileHeaderBytes + headerBytes + tableBytes > size) return false;
  if (pixelOffset < kFileHeaderBytes + headerBytes || pixelOffset > size) return false;
  const ULONGLONG stride = ((ULONGLONG)width * bits + 31) / 32 * 4;
  if (stride * (ULONGLONG)rows > size - pixelOffset) return false;

  out->info = reinterpret_cast<const BITMAPINFO*>(header);
  out->bits = data + pixelOffset;
  out->width = (INT32)width;
  out->height = (INT32)rows;
  return true;
}
