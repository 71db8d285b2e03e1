// The driver functions the graphics DLL hands to the engine.
#pragma once

#include "pdev.h"

// Declares the calls through which the graphics engine drives the printer driver. The engine calls
// DrvEnableDriver first and gets a table of the other hooked functions, so a function added here
// is reached only once it also has a row in kDriverFunctions, whose asserted count must follow. A
// job then runs in nested pairs: a PDEV is enabled and completed, its surface enabled, the
// document started, pages drawn, and all of it undone in reverse. Calls that draw or control the
// job find their PDEV through the surface they are given, while the setup calls take the PDEV
// handle itself.
VXAPI BOOL WINAPI DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
VXAPI VOID WINAPI DrvDisableDriver();
// Writes the needed size before it checks the buffer, so a caller may pass a null buffer to learn
// the size, although that call itself returns FALSE.
VXAPI BOOL WINAPI DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);

// The two byte counts bound what is written to pdevcaps and pdi, because the caller's records may
// be shorter than the driver's. A null result means the settings were refused.
VX_EXTERN_C DHPDEV WINAPI DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                                        ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                        LPWSTR pwszDeviceName, HANDLE hDriver);
VX_EXTERN_C VOID WINAPI DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
// Both PDEVs exist during this call: the new one is already enabled, and the job passes to it
// before the old one is disabled.
VX_EXTERN_C BOOL WINAPI DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
VX_EXTERN_C VOID WINAPI DrvDisablePDEV(DHPDEV dhpdev);
VX_EXTERN_C HSURF WINAPI DrvEnableSurface(DHPDEV dhpdev);
VX_EXTERN_C VOID WINAPI DrvDisableSurface(DHPDEV dhpdev);

VX_EXTERN_C BOOL WINAPI DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
// ED_ABORTDOC in fl marks a job that is being dropped rather than finished.
VX_EXTERN_C BOOL WINAPI DrvEndDoc(SURFOBJ* pso, FLONG fl);
VX_EXTERN_C BOOL WINAPI DrvStartPage(SURFOBJ* pso);
VX_EXTERN_C BOOL WINAPI DrvSendPage(SURFOBJ* pso);
// Used in place of DrvStartPage and DrvSendPage when the surface is a banding one.
VX_EXTERN_C BOOL WINAPI DrvStartBanding(SURFOBJ* pso, POINTL* pptl);
// Sets the point to (-1, -1) once the page has no more bands, which ends the caller's loop.
VX_EXTERN_C BOOL WINAPI DrvNextBand(SURFOBJ* pso, POINTL* pptl);
VX_EXTERN_C ULONG WINAPI DrvQueryPerBandInfo(SURFOBJ* pso, PERBANDINFO* pbi);
// Pass-through input starts with a two-byte length, low byte first: 03 00 41 42 43 with cjIn 5
// writes three bytes and returns 3, while cjIn 4 is refused.
VX_EXTERN_C ULONG WINAPI DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

VX_EXTERN_C BOOL WINAPI DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                                  RECTL* prclBounds, MIX mix);
VX_EXTERN_C BOOL WINAPI DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                      POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
VX_EXTERN_C BOOL WINAPI DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                             BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                             POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
VX_EXTERN_C BOOL WINAPI DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                    MIX mix, FLONG flOptions);
VX_EXTERN_C BOOL WINAPI DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                        XLATEOBJ* pxlo, ULONG iHatch);
// The pattern written to pul has to match the 8 by 8 cell of 8-bit pixels that FillDevInfo
// announces.
VX_EXTERN_C ULONG WINAPI DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
VX_EXTERN_C BOOL WINAPI DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                  RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                                  POINTL* pptlBrush, ROP4 rop4);
VX_EXTERN_C BOOL WINAPI DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                      RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
VX_EXTERN_C BOOL WINAPI DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                    RECTL* prclDest, POINTL* pptlSrc);
VX_EXTERN_C BOOL WINAPI DrvPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                  COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl,
                                  POINTL* pptl, ULONG iMode);
VX_EXTERN_C BOOL WINAPI DrvAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                      RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj);
VX_EXTERN_C BOOL WINAPI DrvGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                                        ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                                        POINTL* pptlDitherOrg, ULONG ulMode);
VX_EXTERN_C BOOL WINAPI DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                          RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
VX_EXTERN_C BOOL WINAPI DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
VX_EXTERN_C ULONG WINAPI DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);
VX_EXTERN_C BOOL WINAPI DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                   RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                   MIX mix);
