// GifBlockWalker: block kinds, lengths and the frame cut.
#include "gif_blocks.h"

#include <cstring>

namespace {
constexpr long kMaxLength = 0x7FFFFFFE;
}

// Bit 7 says whether a table is present and the low three bits give its size, at three bytes a
// colour. 0x80 gives 3 << 1 = 6 bytes, 0x87 gives 3 << 8 = 768, and 0x07 gives 0.
size_t GifColourTableBytes(BYTE packed) { return (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0; }

GifBlockKind GifBlockWalker::GetNextBlockKind() const {
  if (offset_ >= size_) return GifBlockKind::Unknown;
  switch (data_[offset_]) {
    case 0x21:
      if (offset_ + 1 >= size_) return GifBlockKind::Unknown;
      switch (data_[offset_ + 1]) {
        case 0x01: return GifBlockKind::PlainTextExt;
        case 0xF9: return GifBlockKind::ControlExt;
        case 0xFE: return GifBlockKind::CommentExt;
        case 0xFF: return GifBlockKind::ApplicationExt;
        default: return GifBlockKind::Unknown;
      }
    case 0x2C: return GifBlockKind::Image;
    case 0x3B: return GifBlockKind::Trailer;
    default: return GifBlockKind::Unknown;
  }
}

// Each sub-block is a count byte and that many data bytes, and a zero count ends the chain. For 02
// AA BB 00 the total grows by 3, then by 1, and 4 is returned.
long GifBlockWalker::SubBlocksLength(size_t at) const {
  long total = 0;
  for (;;) {
    if (at >= size_) return -1;
    BYTE n = data_[at];
    total += n + 1;
    if (total > kMaxLength) return -1;
    if (n == 0) return total;
    at += n + 1u;
  }
}

long GifBlockWalker::GetNextBlockLength() const {
  long length = -1;
  // `fixed` is the part of a block before its sub-block chain. It is checked against the data
  // first, then the chain is measured from its end.
  auto withSubBlocks = [&](size_t fixed) -> long {
    if (offset_ + fixed > size_) return -1;
    long sub = SubBlocksLength(offset_ + fixed);
    return sub < 0 ? -1 : static_cast<long>(fixed) + sub;
  };
  switch (GetNextBlockKind()) {
    case GifBlockKind::ApplicationExt: length = withSubBlocks(14); break;
    case GifBlockKind::CommentExt: length = withSubBlocks(2); break;
    case GifBlockKind::ControlExt: length = 8; break;
    case GifBlockKind::PlainTextExt: length = withSubBlocks(15); break;
    case GifBlockKind::Image: {
      // The packed byte is the tenth of the image descriptor, so ten bytes must be there before it
      // is read.
      if (offset_ + 10 > size_) return -1;
      BYTE packed = data_[offset_ + 9];
      size_t local = (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0;
      // Ten descriptor bytes, the local colour table if any, and the byte with the LZW code size
      // come before the image's sub-blocks.
      length = withSubBlocks(11 + local);
      break;
    }
    case GifBlockKind::Trailer: length = 1; break;
    case GifBlockKind::Unknown: return -1;
  }
  // Control extensions and trailers take constant lengths above, so this is where they are held to
  // the data's end.
  if (length <= 0 || length > kMaxLength || offset_ + static_cast<size_t>(length) > size_) return -1;
  return length;
}

bool GifBlockWalker::SkipNextBlock() {
  if (!data_) return false;
  long length = GetNextBlockLength();
  if (length <= 0) return false;
  offset_ += static_cast<size_t>(length);
  return true;
}

bool GifBlockWalker::SkipExtensions(bool controls) {
  for (;;) {
    switch (GetNextBlockKind()) {
      case GifBlockKind::ApplicationExt:
      case GifBlockKind::CommentExt:
        if (!SkipNextBlock()) return false;
        break;
      case GifBlockKind::ControlExt:
        // With `controls` false the walk stops on a control extension, so the caller can read it
        // as the start of a frame.
        if (!controls) return true;
        if (!SkipNextBlock()) return false;
        break;
      case GifBlockKind::PlainTextExt:
      case GifBlockKind::Image: return true;
      default: return false;
    }
  }
}

bool GifBlockWalker::SkipNextGraphicBlock() {
  if (!data_ || !SkipExtensions(false)) return false;
  if (GetNextBlockKind() == GifBlockKind::ControlExt) {
    // Further control extensions before the picture are passed over, so they count as part of the
    // same graphic block.
    if (!SkipNextBlock() || !SkipExtensions(true)) return false;
  }
  return SkipNextBlock();
}

bool GifBlockWalker::ExtractNextFrame(GifFrameBlock* frame) {
  *frame = GifFrameBlock{};
  if (!data_ || !SkipExtensions(false)) return false;
  // The frame starts after any leading application and comment extensions, which are left out of
  // the copy; those between the control extension and the picture are kept.
  size_t start = offset_;
  if (GetNextBlockKind() == GifBlockKind::ControlExt) {
    // A valid length proves that all 8 bytes are present, which the reads below rely on.
    if (GetNextBlockLength() < 0) return false;
    frame->delay = static_cast<int>(Word(start + 4));
    // Disposal is in bits 2 to 4 of the packed byte: 0x09 gives 2.
    frame->disposal = (data_[start + 3] >> 2) & 7;
    if (!SkipNextBlock() || !SkipExtensions(true)) return false;
  }
  if (GetNextBlockKind() == GifBlockKind::Image) {
    if (GetNextBlockLength() < 0) return false;
    size_t o = offset_;
    frame->left = static_cast<int>(Word(o + 1));
    frame->top = static_cast<int>(Word(o + 3));
    frame->width = static_cast<int>(Word(o + 5));
    frame->height = static_cast<int>(Word(o + 7));
  }
  if (!SkipNextBlock()) return false;
  size_t span = offset_ - start;
  // 13 is the 6-byte header and the 7-byte logical screen descriptor. With a 6-byte table and a
  // span of 38, the total is 19 + 38 + 1 = 58.
  size_t head = table_ + 13;
  size_t total = head + span + 1;
  frame->hGif = ::GlobalAlloc(GMEM_FIXED, total);
  if (!frame->hGif) return false;
  BYTE* out = static_cast<BYTE*>(::GlobalLock(frame->hGif));
  if (!out) {
    ::GlobalFree(frame->hGif);
    frame->hGif = nullptr;
    return false;
  }
  memcpy(out, data_, head);  // header, logical screen descriptor, global colour table
  memcpy(out + head, data_ + start, span);
  out[head + span] = 0x3B;  // trailer
  ::GlobalUnlock(frame->hGif);
  frame->size = static_cast<DWORD>(total);
  return true;
}
