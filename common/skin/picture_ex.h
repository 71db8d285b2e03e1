// CPictureEx: a static control that shows a picture from a resource of the
// current resource module: an animated GIF, split into stand-alone frames by
// the block walk and played on a thread of its own over an off-screen
// picture, or any picture the OLE picture loader reads. It can also be the
// hover zone of a CPicButtonNoMove, which it shifts while the pointer is over it.
#pragma once

#include <afxwin.h>
#include <olectl.h>

#include <atomic>
#include <mutex>
#include <vector>

class CPicButton;

class CPictureEx : public CStatic {
 public:
  struct GifFrame {
    IPicture* m_pPicture = nullptr;  // owned
    SIZE m_frameSize{};
    SIZE m_frameOffset{};
    int m_nDelay = -1;  // hundredths of a second; -1 without a graphic control extension
    int m_nDisposal = 0;
  };

  CPictureEx();
  ~CPictureEx() override;

  // Loads resource (type, name) of the current resource module and
  // prepares it; false when it is missing or cannot be shown.
  BOOL LoadFromResource(LPCWSTR szResourceName, LPCWSTR szResourceType);
  // Parses and prepares `dwSize` bytes of a global block (which stays the
  // caller's); true when the off-screen picture was prepared.
  BOOL Load(HGLOBAL hGlobal, DWORD dwSize);
  // Renders a still picture (true), or starts the animation thread of an
  // animated GIF (false, as is a picture that is not prepared).
  BOOL StartDisplay();
  // Ends the animation thread (waiting for it); a later StartDisplay
  // resumes at the current frame.
  void StopAnimation();
  void UnloadPicture();

  bool IsAnimating() const { return m_hThread != nullptr; }
  size_t FrameCount() const { return m_arrFrames.size(); }
  const std::vector<GifFrame>& Frames() const { return m_arrFrames; }
  UINT CurrentFrame() const { return m_nCurrFrame; }
  SIZE PictureSize() const { return m_PictureSize; }
  COLORREF BackgroundColour() const { return m_clrBackground; }

  void OnPaint();
  void OnDestroy();
  void OnMouseMove(UINT flags, CPoint point);
  void OnMouseLeave();

  // The hosted button (not owned), its home rectangle in its parent and how
  // far it moves left (dx) and up (dy) while the pointer is over the picture.
  CPicButton* m_pHostedButton = nullptr;
  RECT m_HostedHome{};
  SIZE m_HoverShift{};

 private:
  static DWORD WINAPI AnimationThread(LPVOID param);
  void RunAnimation();
  BOOL PrepareMemoryPicture(int cx, int cy);
  // Draws a frame into the off-screen picture at its own place and size.
  bool RenderFrame(const GifFrame& frame);
  void DisposeFrame(const GifFrame& frame);
  void FillBackground(const RECT& rect);
  bool LoadGif(const BYTE* data, HGLOBAL hGlobal, DWORD dwSize);
  bool LoadOther(HGLOBAL hGlobal, DWORD dwSize);

  SIZE m_PictureSize{};
  COLORREF m_clrBackground = RGB(255, 255, 255);
  std::atomic<UINT> m_nCurrFrame{0};
  DWORD m_nDataSize = 0;
  DWORD m_nCurrOffset = 0;
  DWORD m_nGlobalCTSize = 0;
  BOOL m_bIsGIF = FALSE;
  std::atomic<bool> m_bExitThread{false};
  BOOL m_bIsInitialized = FALSE;
  HDC m_hMemDC = nullptr;
  HBITMAP m_hBitmap = nullptr;
  HGDIOBJ m_hOldBitmap = nullptr;
  HDC m_hDispMemDC = nullptr;
  HBITMAP m_hDispMemBM = nullptr;
  HGDIOBJ m_hDispOldBM = nullptr;
  HANDLE m_hThread = nullptr;
  HANDLE m_hExitEvent = nullptr;
  IPicture* m_pPicture = nullptr;
  const BYTE* m_pRawData = nullptr;
  std::vector<GifFrame> m_arrFrames;
  // The thread draws into the off-screen picture while the paint handler
  // copies from it.
  std::mutex m_drawLock;

  DECLARE_MESSAGE_MAP()
};
