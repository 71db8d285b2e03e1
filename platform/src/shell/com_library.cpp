// The COM library: per-thread initialisation, the classes it can create
// (the shell's link object only) and GUID texts.
#include <plat/failcall.h>
#include <win/com.h>
#include <windows.h>

#include <cstdio>

#include "com_shelllink.h"

// Keeps a per-thread count of COM initialisations, creates the shell link object, and converts
// GUIDs to and from their braced text. CoCreateInstance works only while the calling thread's
// count is above zero, so each thread must initialise for itself. Both text-to-identifier calls
// rest on ParseGuid, which writes its result only after the whole text has matched;
// CLSIDFromString also looks up names in the registry.
VX_EXTERN_C const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
VX_EXTERN_C const IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
VX_EXTERN_C const IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
VX_EXTERN_C const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// This thread's initialisations: how many, and in which apartment model.
thread_local int t_comInits = 0;
// Has a meaning only while t_comInits is above zero; the next first initialisation overwrites it.
thread_local DWORD t_comModel = 0;

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at text[*pos].
bool ReadHex(const char16_t* text, size_t* pos, int digits, uint64_t* out) {
  uint64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    // The terminator is no hex digit, so a short text stops the reading here and never runs past
    // its end.
    int d = HexDigit(text[*pos]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(d);
    ++*pos;
  }
  *out = v;
  return true;
}

// The braced form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and nothing else.
bool ParseGuid(const char16_t* text, GUID* out) {
  if (!text || text[0] != u'{') return false;
  size_t pos = 1;
  uint64_t v;
  GUID g{};
  if (!ReadHex(text, &pos, 8, &v)) return false;
  g.Data1 = static_cast<DWORD>(v);
  if (text[pos++] != u'-' || !ReadHex(text, &pos, 4, &v)) return false;
  g.Data2 = static_cast<WORD>(v);
  if (text[pos++] != u'-' || !ReadHex(text, &pos, 4, &v)) return false;
  g.Data3 = static_cast<WORD>(v);
  if (text[pos++] != u'-') return false;
  for (int i = 0; i < 8; ++i) {
    // The fourth group is two bytes, so the last dash falls before byte 2, as in
    // "C000-000000000046".
    if (i == 2 && text[pos++] != u'-') return false;
    if (!ReadHex(text, &pos, 2, &v)) return false;
    g.Data4[i] = static_cast<BYTE>(v);
  }
  if (text[pos++] != u'}' || text[pos] != 0) return false;
  *out = g;
  return true;
}

}  // namespace

extern "C" {

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD coInit) {
  const DWORD model = coInit & COINIT_APARTMENTTHREADED;
  if (t_comInits > 0) {
    if (model != t_comModel) return RPC_E_CHANGED_MODE;
    // S_FALSE is a success that counts too: two initialisations need two CoUninitialize calls
    // before the thread is uninitialised.
    ++t_comInits;
    return S_FALSE;
  }
  t_comInits = 1;
  t_comModel = model;
  return S_OK;
}

HRESULT WINAPI CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize(void) {
  // Surplus calls are ignored; a negative count would make the next initialisation go wrong.
  if (t_comInits > 0) --t_comInits;
}

HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID riid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (t_comInits == 0) return CO_E_NOTINITIALIZED;
  plat::CallFailure failure;
  if (plat::CallFails("CoCreateInstance", &failure)) return static_cast<HRESULT>(failure.code);
  if (!(clsid == CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;
  IUnknown* link = plat::NewShellLink();
  if (!link) return E_OUTOFMEMORY;
  HRESULT hr = link->QueryInterface(riid, out);
  // Gives up the reference from creation. After a successful QueryInterface the caller holds the
  // only one; after a failed one this deletes the object.
  link->Release();
  return hr;
}

int WINAPI StringFromGUID2(REFGUID g, LPOLESTR text, int cchMax) {
  // 38 characters from brace to brace, plus the terminator.
  if (!text || cchMax < 39) return 0;
  char buf[40];
  snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  for (int i = 0; i < 39; ++i) text[i] = static_cast<OLECHAR>(buf[i]);
  return 39;
}

HRESULT WINAPI IIDFromString(LPCOLESTR text, LPIID iid) {
  if (!iid) return E_INVALIDARG;
  return ParseGuid(text, iid) ? S_OK : E_INVALIDARG;
}

HRESULT WINAPI CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (!clsid || !text) return E_INVALIDARG;
  if (ParseGuid(text, clsid)) return S_OK;
  // A text that opens with a brace is a malformed identifier, not a name to look up.
  if (text[0] == u'{') return CO_E_CLASSSTRING;
  // A ProgID: its class identifier is the default value of "<ProgID>\CLSID".
  std::u16string key = std::u16string(text) + u"\\CLSID";
  WCHAR value[64];
  // In bytes, not characters: 128 for the 64 characters.
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return CO_E_CLASSSTRING;
  return ParseGuid(value, clsid) ? S_OK : CO_E_CLASSSTRING;
}

}  // extern "C"
