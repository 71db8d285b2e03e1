// The COM library as the installer uses it: per-thread initialisation,
// CoCreateInstance of the shell's link object, GUID texts, and the shell link
// and file-persistence interfaces.
#pragma once

#include <olectl.h>

typedef const OLECHAR* LPCOLESTR;
typedef IID* LPIID;
typedef CLSID* LPCLSID;

// Zero is only the absence of the apartment bit, so test dwCoInit against
// COINIT_APARTMENTTHREADED; an AND with this macro gives 0 for any value.
#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#define COINIT_DISABLE_OLE1DDE 0x4u
#define COINIT_SPEED_OVER_MEMORY 0x8u

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
// 0x17 is 0x1 | 0x2 | 0x4 | 0x10, one bit more than the three contexts named above.
#define CLSCTX_ALL 0x17u

#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)

// Modes are values, not flags: STGM_READ | STGM_WRITE is 1, which is still plain write.
#define STGM_READ 0x00000000u
#define STGM_WRITE 0x00000001u
#define STGM_READWRITE 0x00000002u

#define SLGP_SHORTPATH 0x1u
#define SLGP_UNCPRIORITY 0x2u
#define SLGP_RAWPATH 0x4u

VX_EXTERN_C VX_EXPORT const CLSID CLSID_ShellLink;
VX_EXTERN_C VX_EXPORT const IID IID_IShellLinkW;
VX_EXTERN_C VX_EXPORT const IID IID_IPersist;
VX_EXTERN_C VX_EXPORT const IID IID_IPersistFile;

struct IPersist : IUnknown {
  STDMETHOD(GetClassID)(CLSID* pClassID) PURE;
};

// Callers reach these methods by vtable slot, so their order is binary contract. IUnknown takes
// slots 0 to 2 and GetClassID 3, which puts IsDirty at 4 and GetCurFile at 8.
struct IPersistFile : IPersist {
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(Load)(LPCOLESTR pszFileName, DWORD dwMode) PURE;
  STDMETHOD(Save)(LPCOLESTR pszFileName, BOOL fRemember) PURE;
  STDMETHOD(SaveCompleted)(LPCOLESTR pszFileName) PURE;
  STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName) PURE;
};

typedef struct _ITEMIDLIST ITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;
// Declared ahead so that GetPath can name the record; a caller passing a real one needs its full
// definition.
struct _WIN32_FIND_DATAW;

// Slot order matters here too: GetPath is slot 3 and SetPath slot 20. The cch arguments count
// characters, not bytes. Saving a link goes through QueryInterface for IPersistFile.
struct IShellLinkW : IUnknown {
  STDMETHOD(GetPath)(LPWSTR pszFile, int cch, struct _WIN32_FIND_DATAW* pfd, DWORD fFlags) PURE;
  STDMETHOD(GetIDList)(PIDLIST_ABSOLUTE* ppidl) PURE;
  STDMETHOD(SetIDList)(PCIDLIST_ABSOLUTE pidl) PURE;
  STDMETHOD(GetDescription)(LPWSTR pszName, int cch) PURE;
  STDMETHOD(SetDescription)(LPCWSTR pszName) PURE;
  STDMETHOD(GetWorkingDirectory)(LPWSTR pszDir, int cch) PURE;
  STDMETHOD(SetWorkingDirectory)(LPCWSTR pszDir) PURE;
  STDMETHOD(GetArguments)(LPWSTR pszArgs, int cch) PURE;
  STDMETHOD(SetArguments)(LPCWSTR pszArgs) PURE;
  STDMETHOD(GetHotkey)(WORD* pwHotkey) PURE;
  STDMETHOD(SetHotkey)(WORD wHotkey) PURE;
  STDMETHOD(GetShowCmd)(int* piShowCmd) PURE;
  STDMETHOD(SetShowCmd)(int iShowCmd) PURE;
  STDMETHOD(GetIconLocation)(LPWSTR pszIconPath, int cch, int* piIcon) PURE;
  STDMETHOD(SetIconLocation)(LPCWSTR pszIconPath, int iIcon) PURE;
  STDMETHOD(SetRelativePath)(LPCWSTR pszPathRel, DWORD dwReserved) PURE;
  STDMETHOD(Resolve)(HWND hwnd, DWORD fFlags) PURE;
  STDMETHOD(SetPath)(LPCWSTR pszFile) PURE;
};
typedef IShellLinkW IShellLink;
#define IID_IShellLink IID_IShellLinkW

VXAPI HRESULT WINAPI CoInitialize(LPVOID pvReserved);
// Each successful call, S_FALSE included, needs its own CoUninitialize on the same thread;
// RPC_E_CHANGED_MODE is a failure and needs none.
VXAPI HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
VXAPI void WINAPI CoUninitialize(void);
VXAPI HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                      LPVOID* ppv);
// Braces, 32 hex digits and 4 hyphens make 38 characters, so cchMax must be at least 39 with the
// terminator.
VXAPI int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
VXAPI HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
VXAPI HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
