// The COM pieces the picture and image code uses: IUnknown, streams over
// global memory (CreateStreamOnHGlobal) and OLE pictures (OleLoadPicture,
// IPicture) as the animated picture control uses them.
#pragma once

#include <windows.h>

// The method name is bracketed apart from its parameters: STDMETHOD(Revert)() PURE becomes a pure
// virtual function returning HRESULT. STDMETHOD_ is for other return types, such as the ULONG
// counts of AddRef.
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define PURE = 0

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;
typedef UINT OLE_HANDLE;
typedef SHORT SHORT_PICTYPE;

// The cast to HRESULT makes these codes negative, which is what FAILED tests.
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070L)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009L)
#define CTL_E_INVALIDPICTURE ((HRESULT)0x800A01E1L)

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STGTY_STREAM 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1

// Negative, so the type has to be read into a signed SHORT, as get_Type does.
#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1
#define PICTYPE_METAFILE 2
#define PICTYPE_ICON 3
#define PICTYPE_ENHMETAFILE 4
#define PICTURE_SCALABLE 0x1
#define PICTURE_TRANSPARENT 0x2

// Interface identifiers.
VX_EXTERN_C VX_EXPORT const IID IID_IUnknown;
VX_EXTERN_C VX_EXPORT const IID IID_ISequentialStream;
VX_EXTERN_C VX_EXPORT const IID IID_IStream;
VX_EXTERN_C VX_EXPORT const IID IID_IPicture;

// A GUID has 16 bytes and no padding, so comparing raw memory is exact.
inline bool operator==(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
#define IsEqualGUID(a, b) ((a) == (b))
#define IsEqualIID(a, b) ((a) == (b))

// The order of declaration is the order of the vtable slots, which is the binary contract, so
// methods must not be moved or inserted. There is no virtual destructor: a holder gives an object
// up through Release, not delete.
struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;
};
typedef IUnknown* LPUNKNOWN;

typedef struct tagSTATSTG {
  // Stat allocates this name for the caller to free with CoTaskMemFree; STATFLAG_NONAME leaves it
  // out.
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

struct ISequentialStream : IUnknown {
  // A read near the end can deliver fewer bytes than cb, so use the count in pcbRead.
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) PURE;
};

struct IStream : ISequentialStream {
  // The move is signed, and a move of 0 from STREAM_SEEK_CUR reports the present position without
  // changing it.
  STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) PURE;
  STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) PURE;
  STDMETHOD(CopyTo)(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) PURE;
  STDMETHOD(Commit)(DWORD grfCommitFlags) PURE;
  STDMETHOD(Revert)() PURE;
  STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) PURE;
  // The clone shares the stream's bytes but has its own seek position.
  STDMETHOD(Clone)(IStream** ppstm) PURE;
};
typedef IStream* LPSTREAM;

struct IPicture : IUnknown {
  // OLE_HANDLE is a 32-bit UINT, so a caller has to widen it back to a GDI handle type.
  STDMETHOD(get_Handle)(OLE_HANDLE* pHandle) PURE;
  STDMETHOD(get_hPal)(OLE_HANDLE* phPal) PURE;
  STDMETHOD(get_Type)(SHORT* pType) PURE;
  // HIMETRIC is a hundredth of a millimetre, 2540 to the inch: a width of 5080 at 96 dpi is 5080 *
  // 96 / 2540 = 192 pixels.
  STDMETHOD(get_Width)(OLE_XSIZE_HIMETRIC* pWidth) PURE;
  STDMETHOD(get_Height)(OLE_YSIZE_HIMETRIC* pHeight) PURE;
  // Source coordinates run upwards from the bottom, so an upright picture is drawn with ySrc set
  // to the height and cySrc to minus the height.
  STDMETHOD(Render)(HDC hDC, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                    OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT pRcWBounds) PURE;
  STDMETHOD(set_hPal)(OLE_HANDLE hPal) PURE;
  STDMETHOD(get_CurDC)(HDC* phDC) PURE;
  STDMETHOD(SelectPicture)(HDC hDCIn, HDC* phDCOut, OLE_HANDLE* phBmpOut) PURE;
  STDMETHOD(get_KeepOriginalFormat)(BOOL* pKeep) PURE;
  STDMETHOD(put_KeepOriginalFormat)(BOOL keep) PURE;
  STDMETHOD(PictureChanged)() PURE;
  STDMETHOD(SaveAsFile)(IStream* pStream, BOOL fSaveMemCopy, LONG* pCbSize) PURE;
  STDMETHOD(get_Attributes)(DWORD* pDwAttr) PURE;
};
typedef IPicture* LPPICTURE;

VX_BEGIN_C
// A stream over a global memory block (a new one when hGlobal is null); the
// block is freed with the stream's last release when fDeleteOnRelease is set.
VX_EXPORT HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
// The handle still belongs to the stream's arrangement: if the stream was made with
// fDeleteOnRelease, the caller must not free it as well.
VX_EXPORT HRESULT WINAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);
// Loads a picture (BMP, JPEG, GIF (its first frame), PNG, ICO) from lSize bytes of a
// stream (0: to its end) as an IPicture.
VX_EXPORT HRESULT WINAPI OleLoadPicture(LPSTREAM lpstream, LONG lSize, BOOL fRunmode, REFIID riid, LPVOID* lplpvObj);
VX_END_C
