// The block walk of the animated picture over a GIF in memory: the kind and
// length of the block at the walk's offset, skipping blocks and whole
// graphic blocks, and cutting one frame out as a stand-alone GIF. Every read
// is bounded by the data size, so a cut or damaged GIF ends its frame list
// or fails instead of reading past its bytes.
#pragma once

#include <windows.h>

#include <cstddef>

enum class GifBlockKind { Unknown, ApplicationExt, CommentExt, ControlExt, PlainTextExt, Image, Trailer };

// A frame of the walk: its stand-alone GIF (a fixed global block that the
// caller owns) and what its graphic control extension and image descriptor say.
struct GifFrameBlock {
  HGLOBAL hGif = nullptr;
  DWORD size = 0;
  int delay = -1;  // hundredths of a second; -1 without a graphic control extension
  int disposal = 0;
  int width = 0, height = 0;  // 0 for a plain text frame
  int left = 0, top = 0;
};

class GifBlockWalker {
 public:
  // Over `size` bytes of a GIF whose global colour table holds
  // `colourTableBytes` bytes; the walk starts after the table.
  GifBlockWalker(const BYTE* data, size_t size, size_t colourTableBytes)
      : data_(data), size_(size), table_(colourTableBytes), offset_(colourTableBytes + 13) {}

  GifBlockKind GetNextBlockKind() const;
  // The length of the block at the offset; -1 for an unknown block, a block
  // that does not fit the data or an impossible length.
  long GetNextBlockLength() const;
  bool SkipNextBlock();
  // Skips one graphic block (extensions, then an image or plain text);
  // false at the trailer, an unknown block or a damaged one.
  bool SkipNextGraphicBlock();
  // Cuts the next frame out; false when none is left.
  bool ExtractNextFrame(GifFrameBlock* frame);

  size_t Offset() const { return offset_; }
  void Rewind() { offset_ = table_ + 13; }

 private:
  // The sum of (size + 1) over the sub-blocks from `at` and 1 for the
  // terminator; -1 when they run past the data or grow too long.
  long SubBlocksLength(size_t at) const;
  unsigned Word(size_t at) const { return data_[at] | (data_[at + 1] << 8); }
  // Skips application and comment extensions (and, with `controls`,
  // graphic control extensions); false at the trailer, an unknown or a
  // damaged block.
  bool SkipExtensions(bool controls);

  const BYTE* data_;
  size_t size_;
  size_t table_;
  size_t offset_;
};

// The bytes of the global colour table a logical screen descriptor's packed
// byte announces.
size_t GifColourTableBytes(BYTE packed);
