// The JBIG encoder the command modules call back into: one bi-level image
// per call, coded with JBIG-KIT into the module's buffer.
#include "drv.h"

extern "C" {
#include <jbig.h>
}

#include <cstring>

namespace {

// JBIG-KIT ends the process when one of its own allocations fails. What it
// will need is bounded up front (JbigMemoryBound) and asked of the process
// heap just before it runs: a heap that cannot give that much fails the band,
// and with it the page, instead of the process. The block is given back at
// once, since the coder takes its memory from the C library; it is a check
// that the memory is there, not a reservation of it.
constexpr size_t kJbigMemoryLimit = size_t(1) << 30;
constexpr DWORD kJbigMaxDimension = 65535;  // the page records carry 16-bit sizes

struct OutputState {
  JbigBandContext* context;
  bool overflow;
};

void OnJbigOutput(unsigned char* start, size_t len, void* file) {
  auto* state = static_cast<OutputState*>(file);
  if (state->overflow) return;
  if (!JbigAppendOutput(start, len, state->context)) state->overflow = true;
}

}  // namespace

// Copies one piece of coded data behind what the buffer holds; false (and
// nothing copied) when the piece does not fit the buffer's capacity.
bool JbigAppendOutput(const BYTE* piece, size_t length, JbigBandContext* context) {
  if (length == 0) return true;
  if (!context->output || context->written > context->capacity || length > context->capacity - context->written)
    return false;
  memcpy(context->output + context->written, piece, length);
  context->written += (DWORD)length;
  return true;
}

// What JBIG-KIT allocates for an image: the lower resolution layers (at most
// a third of the image), its buffered coded data (random bits grow by about
// 4%, the rest is slack), per-stripe bookkeeping and a fixed part.
size_t JbigMemoryBound(DWORD widthBits, DWORD rows, INT32) {
  size_t raw = (size_t)((widthBits + 7) / 8) * rows;
  return raw / 3 + raw + raw / 8 + (size_t)rows * 64 + (size_t(1) << 20);
}

VX_EXTERN_C DWORD JbigCompressBand(DWORD widthBits, DWORD rows, const BYTE* data, JbigBandContext* context) {
  if (!context || !data || widthBits == 0 || rows == 0 || widthBits > kJbigMaxDimension || rows > kJbigMaxDimension)
    return 0;
  const JbigBandContext params = *context;
  const DWORD startWritten = context->written;
  size_t bound = JbigMemoryBound(widthBits, rows, params.d);
  if (bound > kJbigMemoryLimit) return 0;
  void* probe = HeapAlloc(GetProcessHeap(), 0, bound);
  if (!probe) return 0;
  HeapFree(GetProcessHeap(), 0, probe);
  auto** planes = static_cast<unsigned char**>(HeapAlloc(GetProcessHeap(), 0, sizeof(unsigned char*)));
  if (!planes) return 0;
  // The encoder reads the highest resolution plane only.
  planes[0] = const_cast<unsigned char*>(data);

  OutputState state{context, false};
  struct jbg_enc_state enc;
  jbg_enc_init(&enc, widthBits, rows, 1, planes, OnJbigOutput, &state);
  if (params.d < 0)
    jbg_enc_lrlmax(&enc, 640, 480);
  else
    jbg_enc_layers(&enc, params.d);
  jbg_enc_lrange(&enc, params.dl, params.dh);
  jbg_enc_options(&enc, params.order, params.options, (unsigned long)params.l0, params.mx, 0);
  jbg_enc_out(&enc);
  jbg_enc_free(&enc);
  HeapFree(GetProcessHeap(), 0, planes);
  if (state.overflow) {
    // A page whose coded data does not fit is not sent in part.
    context->written = startWritten;
    return 0;
  }
  return 1;
}
