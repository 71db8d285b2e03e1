// Symbol look-up of the debugging helper library: the names of the
// functions at the return addresses of a captured stack.
#pragma once

#include <win/base.h>

#include <cstddef>

typedef DWORD64* PDWORD64;

// One resolved symbol. The caller sets SizeOfStruct to sizeof(SYMBOL_INFO)
// and MaxNameLen to the characters its Name buffer holds (the record is
// allocated with room for them after the structure).
typedef struct _SYMBOL_INFO {
  ULONG SizeOfStruct;
  ULONG TypeIndex;
  ULONG64 Reserved[2];
  ULONG Index;
  ULONG Size;
  ULONG64 ModBase;
  ULONG Flags;
  ULONG64 Value;
  ULONG64 Address;
  ULONG Register;
  ULONG Scope;
  ULONG Tag;
  ULONG NameLen;
  ULONG MaxNameLen;
  CHAR Name[1];
} SYMBOL_INFO, *PSYMBOL_INFO;
static_assert(sizeof(SYMBOL_INFO) == 88, "SYMBOL_INFO is 88 bytes");
static_assert(offsetof(SYMBOL_INFO, ModBase) == 32 && offsetof(SYMBOL_INFO, Address) == 56 &&
                  offsetof(SYMBOL_INFO, NameLen) == 76 && offsetof(SYMBOL_INFO, Name) == 84,
              "SYMBOL_INFO offsets");

#define MAX_SYM_NAME 2000

VX_BEGIN_C
// Starts symbol handling for a process (this process only here); with
// `invadeProcess` the symbols of its loaded modules are available at once.
VX_EXPORT BOOL WINAPI SymInitialize(HANDLE hProcess, PCSTR UserSearchPath, BOOL fInvadeProcess);
// The symbol that contains `Address`, and how far into it the address lies.
VX_EXPORT BOOL WINAPI SymFromAddr(HANDLE hProcess, DWORD64 Address, PDWORD64 Displacement, PSYMBOL_INFO Symbol);
VX_EXPORT BOOL WINAPI SymCleanup(HANDLE hProcess);
VX_END_C
