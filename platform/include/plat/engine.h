// The simulated graphics engine's test interface: a test (or the print
// harness) plays the engine's part around a graphics driver — it makes the
// engine device, tells the engine which PDEV the driver returned for it,
// decides whether the job counts as aborted, and inspects what the driver
// created.
#pragma once

#include <winddi.h>

#include <cstddef>
#include <vector>

namespace plat {

// A new engine device handle, to pass to DrvEnablePDEV / DrvCompletePDEV.
HDEV EngineCreateDevice();
// Records the PDEV the driver returned for `hdev`; surfaces associated with
// the device then carry it as their driver PDEV.
void EngineBindDevice(HDEV hdev, DHPDEV dhpdev);
// What EngCheckAbort answers from now on.
void EngineSetAbort(bool aborted);

struct EngineSurfaceInfo {
  bool exists = false;
  bool device = false;  // made by EngCreateDeviceSurface
  bool banding = false;
  FLONG hooks = 0;
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  DHSURF dhsurf = nullptr;
  SIZEL size = {0, 0};
  ULONG format = 0;
  int locks = 0;
  PVOID bits = nullptr;
  LONG delta = 0;
  bool associated = false;
};
EngineSurfaceInfo EngineSurface(HSURF hsurf);
size_t EngineLiveSurfaces();
size_t EngineLivePalettes();
std::vector<ULONG> EnginePaletteColors(HPALETTE hpal);

}  // namespace plat
