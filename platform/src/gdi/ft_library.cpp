#include "ft_library.h"

#include FT_MODULE_H

#include <algorithm>
#include <cstring>

#include "kept_blocks.h"

namespace plat {
namespace {

void* Alloc(FT_Memory, long size) { return AllocateKeptBlock(size > 0 ? (size_t)size : 1, false); }

void Free(FT_Memory, void* block) { FreeKeptBlock(block, 0); }

void* Realloc(FT_Memory, long current, long size, void* block) {
  void* moved = AllocateKeptBlock(size > 0 ? (size_t)size : 1, false);
  if (!moved) return nullptr;
  if (block) memcpy(moved, block, (size_t)std::max(0L, std::min(current, size)));
  FreeKeptBlock(block, 0);
  return moved;
}

FT_MemoryRec_ g_memory = {nullptr, Alloc, Free, Realloc};

}  // namespace

FT_Library NewFreeTypeLibrary() {
  FT_Library library = nullptr;
  if (FT_New_Library(&g_memory, &library) != 0) return nullptr;
  FT_Add_Default_Modules(library);
  return library;
}

}  // namespace plat
