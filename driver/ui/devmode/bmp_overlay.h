// The BMP file of a bitmap overlay or watermark: where it may be read from, and the check
// of the whole file before GDI is handed a pixel of it.
#pragma once

#include <windows.h>

// Above a 600-dpi Legal page in 24 bits (about 120 MB); larger files are
// refused unread.
constexpr ULONGLONG kMaxOverlayFileBytes = 256ull << 20;
// The longest side GDI takes for a DIB.
constexpr INT32 kMaxOverlaySide = 16384;

// A checked BMP file: the DIB header (with its masks and colour table) and
// the pixels, both inside the file's bytes.
struct OverlayBmp {
  const BITMAPINFO* info;
  const BYTE* bits;
  INT32 width, height;  // height as a positive row count
};

// True for a path the overlay may be read from: one on a drive letter,
// "X:\..." or "X:/...". Share (UNC) and device paths, which would make the
// system open whatever host or device the devmode names, and relative paths
// are refused.
bool IsOverlayPathAllowed(const WCHAR* path);

// The bytes of the file at `path`, read whole into a block of the process
// heap (HeapFree it) at which `*file` points; `*data` is the file's first
// byte, placed so that the DIB header after the 14-byte file header is
// aligned. FALSE for a refused path, a directory, a file larger than
// kMaxOverlayFileBytes or a short read.
BOOL ReadOverlayFile(const WCHAR* path, BYTE** block, BYTE** data, DWORD* size);

// Checks a whole BMP file: the "BM" mark and the size field, a 12-byte or
// 40-byte-or-longer header inside the file, the sizes, planes, bit count
// and compression GDI draws (no run-length files), the masks and colour
// table inside the file and the pixel rows within the bytes after the pixel
// offset. `data` must be aligned as ReadOverlayFile places it.
bool ParseOverlayBmp(const BYTE* data, size_t size, OverlayBmp* out);
