// CPictureEx: loading (the GIF frame split or the OLE picture loader), the
// off-screen picture, the animation thread with the GIF disposal methods,
// and the hosted button's hover.
#include "picture_ex.h"

#include <algorithm>
#include <cstring>

#include "gif_blocks.h"
#include "pic_button.h"

namespace {

// StartDisplay never uses this value; RunAnimation alone turns a frame's delay into a wait.
constexpr DWORD kShortDelayMs = 100;  // frames without a delay or one under 5 hundredths

// A picture control shows at most a screen: the off-screen picture is never
// larger than the picture decoders draw (16384 pixels a side, 2048 x 2048
// pixels in all), so that a header of a few bytes cannot ask for gigabytes.
constexpr LONG kMaxPictureSide = 16384;
// A picture must pass both limits: 16384 by 256 is exactly this many pixels and passes, while
// 16384 by 257 is refused although neither side is too long.
constexpr LONGLONG kMaxPicturePixels = LONGLONG{2048} * 2048;

// Pixels of a picture of `pixels` wide whose extent is `himetric`, in HIMETRIC.
LONG ToHimetric(int value, LONG himetric, int pixels) {
  // MulDiv rounds to the nearest unit: pixel 10 of a picture 100 pixels wide and 2646 HIMETRIC
  // across gives 264.6, so 265. A picture of no width gives 0 instead of a division by zero.
  return pixels > 0 ? ::MulDiv(value, himetric, pixels) : 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPictureEx, CStatic)
  ON_WM_PAINT()
  ON_WM_DESTROY()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CPictureEx::CPictureEx() { m_hExitEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }

CPictureEx::~CPictureEx() {
  // The event is closed last, because UnloadPicture still signals it to end the animation thread
  // and then resets it.
  UnloadPicture();
  if (m_hExitEvent) ::CloseHandle(m_hExitEvent);
}

BOOL CPictureEx::LoadFromResource(LPCWSTR szResourceName, LPCWSTR szResourceType) {
  if (!szResourceName || !szResourceType) {
    ::OutputDebugStringW(u"szResourceName or szResourceType is NULL. Return.\n");
    return FALSE;
  }
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC found = ::FindResourceW(module, szResourceName, szResourceType);
  if (!found) return FALSE;
  HGLOBAL resource = ::LoadResource(module, found);
  DWORD size = ::SizeofResource(module, found);
  if (!resource || size == 0) return FALSE;
  // CreateStreamOnHGlobal, used further down in Load, needs a movable global block, which resource
  // memory is not, so the bytes are copied first.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, size);
  if (!block) return FALSE;
  void* dest = ::GlobalLock(block);
  const void* src = ::LockResource(resource);
  if (!dest || !src) {
    if (dest) ::GlobalUnlock(block);
    ::GlobalFree(block);
    return FALSE;
  }
  memcpy(dest, src, size);
  ::GlobalUnlock(block);
  // The copy can be freed as soon as Load returns: the streams made over it are released and
  // m_pRawData is null again by then.
  BOOL loaded = Load(block, size);
  ::GlobalFree(block);
  return loaded;
}

BOOL CPictureEx::Load(HGLOBAL hGlobal, DWORD dwSize) {
  // The old picture goes before the new data is looked at, so a failed load leaves nothing to
  // show. Frames or a picture left by a load that fails later stay unused while m_bIsInitialized
  // is FALSE, and the next UnloadPicture releases them.
  UnloadPicture();
  const BYTE* data = static_cast<const BYTE*>(::GlobalLock(hGlobal));
  if (!data) {
    ::OutputDebugStringW(u"Load(hGlobal,dwSize):Error locking memory.");
    return FALSE;
  }
  m_pRawData = data;
  m_nDataSize = dwSize;
  // The length is tested first so that memcmp never reads past a block of one or two bytes. Only
  // the three letters count here, not the version digits after them.
  if (dwSize >= 3 && memcmp(data, "GIF", 3) == 0) {
    bool ok = LoadGif(data, hGlobal, dwSize);
    m_pRawData = nullptr;
    if (!ok) return FALSE;
    return PrepareMemoryPicture(m_PictureSize.cx, m_PictureSize.cy);
  }
  ::GlobalUnlock(hGlobal);
  m_pRawData = nullptr;
  return LoadOther(hGlobal, dwSize);
}

// A GIF: one graphic block is a still picture, more are split into frames.
// Unlocks the block on every path.
bool CPictureEx::LoadGif(const BYTE* data, HGLOBAL hGlobal, DWORD dwSize) {
  m_bIsGIF = TRUE;
  // Header (6) and logical screen descriptor (7) must be there, and the
  // colour table they announce.
  if (dwSize < 13) {
    ::GlobalUnlock(hGlobal);
    return false;
  }
  // Both sizes are 16-bit values with the low byte first: bytes 0x40 0x01 give 0x0140, a width of
  // 320.
  m_PictureSize = SIZE{static_cast<LONG>(data[6] | (data[7] << 8)), static_cast<LONG>(data[8] | (data[9] << 8))};
  m_nGlobalCTSize = static_cast<DWORD>(GifColourTableBytes(data[10]));
  // The walker starts behind this table, so the table must end inside the block. With 256 colours
  // of three bytes, that takes at least 13 + 768 = 781 bytes.
  if (13u + m_nGlobalCTSize > dwSize) {
    ::GlobalUnlock(hGlobal);
    return false;
  }
  // The first walk only counts graphic blocks, to choose between the still and the animated path;
  // the walker is rewound before the frames are cut.
  GifBlockWalker walk(data, dwSize, m_nGlobalCTSize);
  int blocks = 0;
  while (walk.SkipNextGraphicBlock()) ++blocks;
  m_nCurrOffset = static_cast<DWORD>(walk.Offset());
  if (blocks == 0) {
    ::GlobalUnlock(hGlobal);
    return false;
  }
  if (blocks == 1) {
    ::GlobalUnlock(hGlobal);
    IStream* stream = nullptr;
    // FALSE keeps the block alive when the stream is released, since it belongs to the caller of
    // Load.
    if (::CreateStreamOnHGlobal(hGlobal, FALSE, &stream) != S_OK || !stream) return false;
    HRESULT hr = ::OleLoadPicture(stream, static_cast<LONG>(dwSize), FALSE, IID_IPicture,
                                  reinterpret_cast<LPVOID*>(&m_pPicture));
    stream->Release();
    if (hr != S_OK) {
      ::OutputDebugStringW(u"OleLoadPicture(pStream,dwSize,FALSE,IID_IPicture,(LPVOID *)&m_pPicture) != S_OK)");
      m_pPicture = nullptr;
      return false;
    }
    return true;
  }
  walk.Rewind();
  GifFrameBlock cut;
  while (walk.ExtractNextFrame(&cut)) {
    IStream* stream = nullptr;
    // TRUE hands the cut block to the stream, whose release frees it. Only when no stream was made
    // must it be freed here.
    if (::CreateStreamOnHGlobal(cut.hGif, TRUE, &stream) != S_OK || !stream) {
      ::GlobalFree(cut.hGif);
      continue;
    }
    GifFrame frame;
    HRESULT hr = ::OleLoadPicture(stream, static_cast<LONG>(cut.size), FALSE, IID_IPicture,
                                  reinterpret_cast<LPVOID*>(&frame.m_pPicture));
    stream->Release();
    // A frame that does not decode is left out and the rest still load; the load fails only if no
    // frame at all remains.
    if (hr != S_OK || !frame.m_pPicture) continue;
    // A frame shows within the logical screen only (its picture is the
    // screen): what lies beyond is cut off, so that the copy a frame keeps
    // to restore its area is never larger than the screen.
    const LONG left = std::min<LONG>(cut.left, m_PictureSize.cx), top = std::min<LONG>(cut.top, m_PictureSize.cy);
    frame.m_frameOffset = SIZE{left, top};
    frame.m_frameSize = SIZE{std::min<LONG>(cut.width, m_PictureSize.cx - left),
                             std::min<LONG>(cut.height, m_PictureSize.cy - top)};
    frame.m_nDelay = cut.delay;
    frame.m_nDisposal = cut.disposal;
    // The struct is copied with its bare pointer and has no destructor, so the vector's entry now
    // holds the one reference, which UnloadPicture releases.
    m_arrFrames.push_back(frame);
  }
  m_nCurrOffset = static_cast<DWORD>(walk.Offset());
  ::GlobalUnlock(hGlobal);
  return !m_arrFrames.empty();
}

bool CPictureEx::LoadOther(HGLOBAL hGlobal, DWORD dwSize) {
  IStream* stream = nullptr;
  if (::CreateStreamOnHGlobal(hGlobal, FALSE, &stream) != S_OK || !stream) {
    ::OutputDebugStringW(u"CreateStreamOnHGlobal(hGlobal,FALSE,&pStream) != S_OK");
    return false;
  }
  HRESULT hr = ::OleLoadPicture(stream, static_cast<LONG>(dwSize), FALSE, IID_IPicture,
                                reinterpret_cast<LPVOID*>(&m_pPicture));
  stream->Release();
  if (hr != S_OK) {
    ::OutputDebugStringW(
        u"OleLoadPicture(pStream,dwSize,FALSE,IID_IPicture,reinterpret_cast<LPVOID *>(&m_pPicture)) != S_OK)");
    m_pPicture = nullptr;
    return false;
  }
  LONG width = 0, height = 0;
  m_pPicture->get_Width(&width);
  m_pPicture->get_Height(&height);
  HDC screen = ::GetDC(m_hWnd);
  if (!screen) return false;
  // The picture gives its size in hundredths of a millimetre, 2540 to the inch: 2646 units at 96
  // dots per inch make 100 pixels. The two axes can have different resolutions.
  int cx = ::MulDiv(width, ::GetDeviceCaps(screen, LOGPIXELSX), 2540);
  int cy = ::MulDiv(height, ::GetDeviceCaps(screen, LOGPIXELSY), 2540);
  ::ReleaseDC(m_hWnd, screen);
  m_PictureSize = SIZE{cx, cy};
  return PrepareMemoryPicture(cx, cy) != FALSE;
}

BOOL CPictureEx::PrepareMemoryPicture(int cx, int cy) {
  if (!m_hWnd) return FALSE;  // a control without a window has no context to match
  if (cx > kMaxPictureSide || cy > kMaxPictureSide || LONGLONG{cx} * cy > kMaxPicturePixels) {
    ::OutputDebugStringW(u"PrepareMemoryPicture: the picture is larger than a control can show.\n");
    return FALSE;
  }
  // The control takes the size of the picture and keeps its place; the zeros for the position are
  // ignored because of SWP_NOMOVE.
  SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return FALSE;
  HDC mem = ::CreateCompatibleDC(dc);
  if (!mem) {
    ::ReleaseDC(m_hWnd, dc);
    return FALSE;
  }
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, cx, cy);
  if (!bitmap) {
    ::ReleaseDC(m_hWnd, dc);
    ::DeleteDC(mem);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(m_drawLock);
  // Both callers come through Load, which has already unloaded the old picture, so no live handle
  // is overwritten here.
  m_hMemDC = mem;
  m_hBitmap = bitmap;
  // The bitmap that came with the context is kept because UnloadPicture must select it back: a
  // bitmap cannot be deleted while a context holds it.
  m_hOldBitmap = ::SelectObject(mem, bitmap);
  m_clrBackground = ::GetSysColor(COLOR_BTNFACE);
  RECT all{0, 0, cx, cy};
  ::FillRect(mem, &all, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1)));
  ::ReleaseDC(m_hWnd, dc);
  m_bIsInitialized = TRUE;
  return TRUE;
}

BOOL CPictureEx::StartDisplay() {
  if (!m_bIsInitialized) return FALSE;
  if (m_bIsGIF && m_arrFrames.size() > 1) {
    // One thread per control: a second start while it plays does nothing.
    if (m_hThread) return FALSE;
    // The thread is created suspended, so its handle is stored before it runs. IsAnimating and
    // StopAnimation go by that handle.
    m_hThread = ::CreateThread(nullptr, 0, &CPictureEx::AnimationThread, this, CREATE_SUSPENDED, nullptr);
    if (m_hThread) ::ResumeThread(m_hThread);
    return FALSE;
  }
  if (!m_pPicture) return FALSE;
  LONG width = 0, height = 0;
  m_pPicture->get_Width(&width);
  m_pPicture->get_Height(&height);
  HRESULT hr;
  {
    std::lock_guard<std::mutex> lock(m_drawLock);
    // HIMETRIC heights count upwards from the bottom edge, so the source starts at the full height
    // and runs down by a negative one. Otherwise the picture would come out upside down.
    hr = m_pPicture->Render(m_hMemDC, 0, 0, m_PictureSize.cx, m_PictureSize.cy, 0, height, width, -height, nullptr);
  }
  if (FAILED(hr)) return FALSE;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return TRUE;
}

DWORD WINAPI CPictureEx::AnimationThread(LPVOID param) {
  if (!param) {
    ::OutputDebugStringW(u"pParam is NULL. Return.\n");
    return 1;
  }
  static_cast<CPictureEx*>(param)->RunAnimation();
  return 0;
}

// The caller must hold m_drawLock. It is not taken here because DisposeFrame and RunAnimation
// already hold it, and a std::mutex cannot be locked twice by one thread.
void CPictureEx::FillBackground(const RECT& rect) {
  HBRUSH brush = ::CreateSolidBrush(m_clrBackground);
  ::FillRect(m_hMemDC, &rect, brush);
  ::DeleteObject(brush);
}

void CPictureEx::DisposeFrame(const GifFrame& frame) {
  std::lock_guard<std::mutex> lock(m_drawLock);
  RECT area{frame.m_frameOffset.cx, frame.m_frameOffset.cy, frame.m_frameOffset.cx + frame.m_frameSize.cx,
            frame.m_frameOffset.cy + frame.m_frameSize.cy};
  // Disposal 2 clears the frame's rectangle to the background and 3 puts back what was there
  // before the frame; with other values the frame stays and the next one is drawn over it.
  if (frame.m_nDisposal == 2) {
    FillBackground(area);
  } else if (frame.m_nDisposal == 3 && m_hDispMemDC) {
    ::BitBlt(m_hMemDC, area.left, area.top, frame.m_frameSize.cx, frame.m_frameSize.cy, m_hDispMemDC, 0, 0, SRCCOPY);
    ::SelectObject(m_hDispMemDC, m_hDispOldBM);
    ::DeleteDC(m_hDispMemDC);
    ::DeleteObject(m_hDispMemBM);
    // Cleared handles mark the copy as used up, so neither a later disposal nor UnloadPicture
    // frees it a second time.
    m_hDispMemDC = nullptr;
    m_hDispMemBM = nullptr;
    m_hDispOldBM = nullptr;
  }
}

bool CPictureEx::RenderFrame(const GifFrame& frame) {
  // A stand-alone frame decodes to the whole logical screen with the frame
  // at its offset: the frame's rectangle of it goes to the same rectangle.
  LONG width = 0, height = 0;
  frame.m_pPicture->get_Width(&width);
  frame.m_pPicture->get_Height(&height);
  int x = frame.m_frameOffset.cx, y = frame.m_frameOffset.cy;
  int w = frame.m_frameSize.cx, h = frame.m_frameSize.cy;
  if (w <= 0 || h <= 0) return false;  // a plain text frame draws nothing
  LONG xSrc = ToHimetric(x, width, m_PictureSize.cx);
  // The vertical source position is measured from the bottom: with 100 pixels over 2646 units, row
  // 10 lies at 2646 - 265 = 2381, and a frame 20 rows high reads 529 units downwards from there.
  LONG ySrc = height - ToHimetric(y, height, m_PictureSize.cy);
  LONG cxSrc = ToHimetric(w, width, m_PictureSize.cx);
  LONG cySrc = ToHimetric(h, height, m_PictureSize.cy);
  std::lock_guard<std::mutex> lock(m_drawLock);
  return SUCCEEDED(frame.m_pPicture->Render(m_hMemDC, x, y, w, h, xSrc, ySrc, cxSrc, -cySrc, nullptr));
}

void CPictureEx::RunAnimation() {
  if (m_nCurrFrame >= m_arrFrames.size()) m_nCurrFrame = 0;
  // A stop during a frame's wait leaves that frame drawn but not disposed of. Doing it here lets a
  // restart draw the same frame again on the right background.
  DisposeFrame(m_arrFrames[m_nCurrFrame]);
  while (!m_bExitThread) {
    // The reference stays valid for the whole pass, as UnloadPicture clears the vector only after
    // this thread has ended.
    const GifFrame& frame = m_arrFrames[m_nCurrFrame];
    if (frame.m_nDisposal == 3) {
      std::lock_guard<std::mutex> lock(m_drawLock);
      m_hDispMemDC = ::CreateCompatibleDC(m_hMemDC);
      // The bitmap is made to match m_hMemDC, which has the colour bitmap selected; one matched to
      // the new context would be monochrome. The copy must be taken before RenderFrame covers the
      // area.
      m_hDispMemBM = ::CreateCompatibleBitmap(m_hMemDC, frame.m_frameSize.cx, frame.m_frameSize.cy);
      if (m_hDispMemDC && m_hDispMemBM) {
        m_hDispOldBM = ::SelectObject(m_hDispMemDC, m_hDispMemBM);
        ::BitBlt(m_hDispMemDC, 0, 0, frame.m_frameSize.cx, frame.m_frameSize.cy, m_hMemDC, frame.m_frameOffset.cx,
                 frame.m_frameOffset.cy, SRCCOPY);
      }
    }
    if (RenderFrame(frame)) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    if (m_bExitThread) break;
    // A delay of 12 waits 120 ms and one of 5 waits 50 ms, but 4, 0 or -1 waits 100 ms. The wait
    // is on the exit event, so a stop cuts it short.
    DWORD wait = frame.m_nDelay >= 5 ? static_cast<DWORD>(frame.m_nDelay) * 10 : kShortDelayMs;
    ::WaitForSingleObject(m_hExitEvent, wait);
    if (m_bExitThread) break;
    DisposeFrame(frame);
    ++m_nCurrFrame;
    if (m_nCurrFrame >= m_arrFrames.size()) {
      m_nCurrFrame = 0;
      std::lock_guard<std::mutex> lock(m_drawLock);
      // Every round starts from an empty screen, so what the last frames left behind does not show
      // under the first one.
      FillBackground(RECT{0, 0, m_PictureSize.cx, m_PictureSize.cy});
    }
  }
}

void CPictureEx::StopAnimation() {
  // The flag is set before the event, so a thread woken by the event finds it set and leaves its
  // loop. Do not call this with m_drawLock held: the thread may need the lock to finish, and the
  // wait has no time limit.
  m_bExitThread = true;
  if (m_hExitEvent) ::SetEvent(m_hExitEvent);
  if (m_hThread) {
    // The thread draws into the off-screen picture: it must have ended
    // before anything it uses can be freed.
    ::WaitForSingleObject(m_hThread, INFINITE);
    ::CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  // Both signals are taken back once the thread is gone; with the manual-reset event still set,
  // the next animation would run without any pauses.
  if (m_hExitEvent) ::ResetEvent(m_hExitEvent);
  m_bExitThread = false;
}

void CPictureEx::UnloadPicture() {
  StopAnimation();
  if (m_pPicture) {
    m_pPicture->Release();
    m_pPicture = nullptr;
  }
  for (GifFrame& f : m_arrFrames)
    if (f.m_pPicture) f.m_pPicture->Release();
  m_arrFrames.clear();
  // The lock is taken only after StopAnimation has returned, and it keeps OnPaint from copying out
  // of a context that is being deleted.
  std::lock_guard<std::mutex> lock(m_drawLock);
  if (m_hMemDC) {
    ::SelectObject(m_hMemDC, m_hOldBitmap);
    ::DeleteDC(m_hMemDC);
    ::DeleteObject(m_hBitmap);
  }
  if (m_hDispMemDC) {
    ::SelectObject(m_hDispMemDC, m_hDispOldBM);
    ::DeleteDC(m_hDispMemDC);
  }
  // Tested apart from its context because the two are created independently and either one may be
  // missing.
  if (m_hDispMemBM) ::DeleteObject(m_hDispMemBM);
  m_hMemDC = nullptr;
  m_hBitmap = nullptr;
  m_hOldBitmap = nullptr;
  m_hDispMemDC = nullptr;
  m_hDispMemBM = nullptr;
  m_hDispOldBM = nullptr;
  m_pRawData = nullptr;
  m_bIsInitialized = FALSE;
  m_bIsGIF = FALSE;
  m_bExitThread = false;
  m_clrBackground = RGB(255, 255, 255);
  m_nGlobalCTSize = 0;
  m_nCurrOffset = 0;
  m_nCurrFrame = 0;
  m_nDataSize = 0;
}

void CPictureEx::OnPaint() {
  CPaintDC dc(this);
  std::lock_guard<std::mutex> lock(m_drawLock);
  // Without a picture nothing is copied, but CPaintDC has still validated the window, so paint
  // messages do not keep coming.
  if (m_hMemDC) ::BitBlt(dc.m_hDC, 0, 0, m_PictureSize.cx, m_PictureSize.cy, m_hMemDC, 0, 0, SRCCOPY);
}

void CPictureEx::OnDestroy() {
  // The thread invalidates m_hWnd, so it is ended while the window still exists. The pictures stay
  // until the destructor or the next load.
  StopAnimation();
  CStatic::OnDestroy();
}

void CPictureEx::OnMouseMove(UINT, CPoint) {
  if (m_pHostedButton) {
    // The place is worked out from the home position, not the current one, so repeated moves do
    // not add up: home (50, 40) with a shift of (2, 3) is always (48, 37).
    m_pHostedButton->SetWindowPos(nullptr, m_HostedHome.left - m_HoverShift.cx, m_HostedHome.top - m_HoverShift.cy, 0, 0,
                                  SWP_NOSIZE | SWP_NOZORDER);
    if (!m_pHostedButton->m_bHover) m_pHostedButton->EnterHover();
    // A leave request is used up by one WM_MOUSELEAVE, so it is made again on each move; without
    // it the button would never return home.
    TRACKMOUSEEVENT leave{sizeof(leave), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&leave);
  }
  Default();
}

void CPictureEx::OnMouseLeave() {
  if (m_pHostedButton) {
    m_pHostedButton->SetWindowPos(nullptr, m_HostedHome.left, m_HostedHome.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_pHostedButton->LeaveHover();
  }
  Default();
}
