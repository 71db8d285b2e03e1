// Heaps, local and global memory, virtual memory, and RaiseException.
#pragma once

#include <win/base.h>

// These are separate bits, so they combine with OR in the heap calls: HEAP_GENERATE_EXCEPTIONS |
// HEAP_ZERO_MEMORY is 0xC.
#define HEAP_NO_SERIALIZE 0x00000001u
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010u

// LMEM_FIXED is zero, so it cannot be tested with &; a request is fixed when LMEM_MOVEABLE is
// absent. LPTR works out to 0x0040 and LHND to 0x0042.
#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LMEM_MODIFY 0x0080u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define NONZEROLPTR LMEM_FIXED

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_MODIFY 0x0080u
// Both names stand for the same bit, so setting or testing one is setting or testing the other.
#define GMEM_DDESHARE 0x2000u
#define GMEM_SHARE 0x2000u
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

// The first two go in VirtualAlloc's flAllocationType and may be joined, giving 0x3000; the last
// two are for VirtualFree's dwFreeType, where Win32 takes one or the other.
#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_DECOMMIT 0x00004000u
#define MEM_RELEASE 0x00008000u
#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_EXECUTE_READWRITE 0x40u

#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158L
#endif

#define EXCEPTION_NONCONTINUABLE 0x1u
#define EXCEPTION_MAXIMUM_PARAMETERS 15

VX_BEGIN_C
VX_EXPORT HANDLE WINAPI GetProcessHeap(void);
VX_EXPORT HANDLE WINAPI HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
VX_EXPORT BOOL WINAPI HeapDestroy(HANDLE hHeap);
VX_EXPORT LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
VX_EXPORT LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
VX_EXPORT BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// (SIZE_T)-1 for a block that is not of this heap.
VX_EXPORT SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

VX_EXPORT HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
// The size comes before the flags here, the reverse of LocalAlloc. Both are integers, so swapped
// arguments still compile. GlobalReAlloc has the same order.
VX_EXPORT HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
// NULL on success, the handle itself on failure.
VX_EXPORT HLOCAL WINAPI LocalFree(HLOCAL hMem);
VX_EXPORT SIZE_T WINAPI LocalSize(HLOCAL hMem);
VX_EXPORT LPVOID WINAPI LocalLock(HLOCAL hMem);
VX_EXPORT BOOL WINAPI LocalUnlock(HLOCAL hMem);

VX_EXPORT HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
VX_EXPORT HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
VX_EXPORT HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
VX_EXPORT SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
VX_EXPORT LPVOID WINAPI GlobalLock(HGLOBAL hMem);
// TRUE while the block stays locked; FALSE with NO_ERROR once unlocked.
VX_EXPORT BOOL WINAPI GlobalUnlock(HGLOBAL hMem);

VX_EXPORT LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
// By the Win32 contract MEM_RELEASE takes a dwSize of 0 and the base address that VirtualAlloc
// returned.
VX_EXPORT BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);

// The argument array holds at most EXCEPTION_MAXIMUM_PARAMETERS entries.
VX_EXPORT void WINAPI RaiseException(DWORD dwExceptionCode, DWORD dwExceptionFlags, DWORD nNumberOfArguments,
                                     const ULONG_PTR* lpArguments);
VX_END_C

// Global memory that is never discarded (the animated picture control asks for it).
#define GMEM_NODISCARD 0x0020u
