// FindResource, LoadResource, LockResource, SizeofResource, the resource
// enumerations and LoadString over the modules of res_module.
#include <windows.h>

#include "res_module.h"

#include <cstring>

using plat::res::Module;
using plat::res::ResEntry;
using plat::res::ResName;

namespace {

// The entry an HRSRC names, checked against the module's directory.
const ResEntry* EntryOf(const Module& m, HRSRC h) {
  // An HRSRC here is the address of a ResEntry inside the module's own entry array. It is accepted
  // when it lies within the array and exactly on an entry boundary; null, an empty array or a
  // handle from another module's array gives null.
  const auto& entries = m.Entries();
  if (entries.empty() || !h) return nullptr;
  auto p = reinterpret_cast<uintptr_t>(h);
  auto first = reinterpret_cast<uintptr_t>(entries.data());
  auto last = reinterpret_cast<uintptr_t>(entries.data() + entries.size());
  if (p < first || p >= last || (p - first) % sizeof(ResEntry) != 0) return nullptr;
  return reinterpret_cast<const ResEntry*>(h);
}

HRSRC Find(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  if (!type || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto m = plat::res::ModuleFor(module);
  if (!m) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  ResName t = ResName::FromArg(type);
  ResName n = ResName::FromArg(name);
  // The type is looked for on its own first, so that an unknown type and an unknown name under a
  // known type leave different error codes.
  bool typeSeen = false;
  for (const ResEntry& e : m->Entries()) typeSeen = typeSeen || e.type.Matches(t);
  if (!typeSeen) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  const ResEntry* e = m->Find(t, n, language);
  if (!e) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<ResEntry*>(e));
}

// The counted string `id` of a module's string tables: block id / 16 + 1
// holds 16 strings, each a length word and that many characters.
bool FindString(HMODULE module, UINT id, const WCHAR** text, int* length) {
  // Id 101 gives block (101 >> 4) + 1 = 7 and slot 101 & 15 = 5, so five strings are stepped over
  // and the sixth is returned. The range test comes after the lookup but before the block is used,
  // because the WORD cast could cut a larger id to the number of another block.
  uint32_t size = 0;
  const BYTE* block = plat::res::FindData(module, ResName::Id(6), ResName::Id(static_cast<WORD>((id >> 4) + 1)), &size);
  if (!block || id > 0xFFFF) return false;
  size_t at = 0;
  for (UINT i = 0; i < 16; ++i) {
    if (at + 2 > size) return false;
    WORD len = static_cast<WORD>(block[at] | (block[at + 1] << 8));
    at += 2;
    // The offset has not passed size at this point, so the subtraction cannot wrap, and a length
    // word that runs past the block ends the search.
    if (static_cast<size_t>(len) * 2 > size - at) return false;
    if (i == (id & 15)) {
      // An unused slot is stored as a zero length, so a missing string and an empty one are both
      // reported as not found.
      if (len == 0) return false;
      // String blocks are stored at even offsets, so the characters are aligned.
      *text = reinterpret_cast<const WCHAR*>(block + at);
      *length = len;
      return true;
    }
    at += static_cast<size_t>(len) * 2;
  }
  return false;
}

}  // namespace

VX_EXPORT HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  return Find(hModule, lpType, lpName, 0);
}

VX_EXPORT HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  return Find(hModule, lpType, lpName, wLanguage);
}

VX_EXPORT HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  auto m = plat::res::ModuleFor(hModule);
  const ResEntry* e = m ? EntryOf(*m, hResInfo) : nullptr;
  if (!e) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // As on Windows, the "global" of a resource is its address in the module;
  // an empty resource still gets a valid address.
  return const_cast<BYTE*>(m->Data(*e));
}

// LoadResource already returned the address of the bytes, so there is nothing left to lock.
VX_EXPORT LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

VX_EXPORT DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  auto m = plat::res::ModuleFor(hModule);
  const ResEntry* e = m ? EntryOf(*m, hResInfo) : nullptr;
  if (!e) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return e->size;
}

// Zero is the success result of this call on Windows; the bytes belong to the module and are not
// released here.
VX_EXPORT BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

VX_EXPORT BOOL WINAPI EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc,
                                         LONG_PTR lParam) {
  auto m = plat::res::ModuleFor(hModule);
  if (!m || !lpType || !lpEnumFunc) {
    SetLastError(m ? ERROR_INVALID_PARAMETER : ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  ResName t = ResName::FromArg(lpType);
  bool any = false;
  // A name stored in several languages has several entries but is passed to the callback once. The
  // pointers refer into the entries of m, which is held for the whole call.
  std::vector<const ResName*> seen;
  for (const ResEntry& e : m->Entries()) {
    if (!e.type.Matches(t)) continue;
    bool dup = false;
    for (const ResName* s : seen) dup = dup || s->Matches(e.name);
    if (dup) continue;
    seen.push_back(&e.name);
    any = true;
    // The callback takes a writable string, so it gets a copy that lives until it returns; an id
    // is passed as a MAKEINTRESOURCE value instead.
    std::u16string name = e.name.name;
    LPWSTR arg = e.name.isId ? MAKEINTRESOURCEW(e.name.id) : name.data();
    if (!lpEnumFunc(hModule, lpType, arg, lParam)) return FALSE;
  }
  // Reached when the callback never stopped the walk; without a single match the type is reported
  // as missing.
  if (!any) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return any ? TRUE : FALSE;
}

VX_EXPORT BOOL WINAPI EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW lpEnumFunc, LONG_PTR lParam) {
  auto m = plat::res::ModuleFor(hModule);
  if (!m || !lpEnumFunc) {
    SetLastError(m ? ERROR_INVALID_PARAMETER : ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  // Same walk as for names, but over the distinct types; a module without entries returns TRUE
  // with no callback made.
  std::vector<const ResName*> seen;
  for (const ResEntry& e : m->Entries()) {
    bool dup = false;
    for (const ResName* s : seen) dup = dup || s->Matches(e.type);
    if (dup) continue;
    seen.push_back(&e.type);
    std::u16string name = e.type.name;
    LPWSTR arg = e.type.isId ? MAKEINTRESOURCEW(e.type.id) : name.data();
    if (!lpEnumFunc(hModule, arg, lParam)) return FALSE;
  }
  return TRUE;
}

VX_EXPORT int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const WCHAR* text = nullptr;
  int len = 0;
  bool found = FindString(hInstance, uID, &text, &len);
  // Zero must be handled before the buffer is written as text: in this mode lpBuffer is really the
  // address of a pointer.
  if (cchBufferMax == 0) {
    // A zero-sized buffer receives a read-only pointer to the string in the
    // module (not null-terminated) and the result is its length.
    *reinterpret_cast<const WCHAR**>(lpBuffer) = found ? text : nullptr;
    return found ? len : 0;
  }
  if (cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!found) {
    lpBuffer[0] = 0;
    return 0;
  }
  // One place is kept for the terminator: a string of 8 in a buffer of 5 is cut to 4 characters
  // and 4 is returned. A buffer of 1 receives just the terminator.
  int n = len < cchBufferMax - 1 ? len : cchBufferMax - 1;
  memcpy(lpBuffer, text, static_cast<size_t>(n) * sizeof(WCHAR));
  lpBuffer[n] = 0;
  return n;
}

VX_EXPORT int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  // The pointer-returning form for a size of zero exists in the wide version alone, so zero is
  // refused here together with negative sizes.
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const WCHAR* text = nullptr;
  int len = 0;
  if (!FindString(hInstance, uID, &text, &len)) {
    lpBuffer[0] = 0;
    return 0;
  }
  // Characters of the Latin-1 range map to themselves; others have no
  // single-byte form here and become '?'.
  int n = 0;
  for (int i = 0; i < len && n < cchBufferMax - 1; ++i)
    lpBuffer[n++] = text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
  lpBuffer[n] = 0;
  return n;
}
