// Large blocks of memory that the process keeps when they are freed, for
// the next allocation they fit: page-sized rasters (page buffers, bitmap
// pixels) come and go with every page, and a block fresh from the system
// costs a fault for every page of it the first time it is touched. The
// process heap takes its large blocks from here; so do the platform's own
// bitmaps, outside the heap's block table and its failure hook.
#pragma once

#include <cstddef>

namespace plat {

// A block of `bytes`, cleared when `zero` is set; null when memory cannot
// be had. Under the address sanitizer the block is exactly `bytes` long.
void* AllocateKeptBlock(size_t bytes, bool zero);
// Gives back a block of AllocateKeptBlock with the size it was asked for, or
// 0 when the caller does not know it.
void FreeKeptBlock(void* block, size_t bytes);

}  // namespace plat
