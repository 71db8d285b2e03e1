/*
 * Checks how the engine hands out surfaces, devices and palettes, and what it refuses once they
 * are gone. Handles come from a create call, are inspected through a locked SURFOBJ or the plat
 * query functions, and are then deleted. A lock must be released before its surface can be
 * deleted. The abort flag outlives a single call, so the test that sets it also clears it.
 */
#include <gtest/gtest.h>
#include <plat/engine.h>
#include <winddi.h>

#include <vector>

namespace {

// Both bitmaps lie over the same 640 bytes, so only the scan order differs between them.
TEST(EngineSurface, BitmapOverCallerMemoryTopDownAndBottomUp) {
  std::vector<BYTE> bits(64 * 10, 0xAA);
  HBITMAP top = EngCreateBitmap(SIZEL{64, 10}, 64, BMF_8BPP, BMF_TOPDOWN, bits.data());
  ASSERT_NE(top, nullptr);
  SURFOBJ* so = EngLockSurface((HSURF)top);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->pvBits, bits.data());
  EXPECT_EQ(so->pvScan0, bits.data());
  EXPECT_EQ(so->lDelta, 64);
  EXPECT_EQ(so->iType, STYPE_BITMAP);
  EXPECT_EQ(so->cjBits, 640u);
  // Locked surfaces are not deleted.
  EXPECT_FALSE(EngDeleteSurface((HSURF)top));
  EngUnlockSurface(so);
  EXPECT_TRUE(EngDeleteSurface((HSURF)top));
  EXPECT_EQ(bits[0], 0xAA);  // caller memory is left alone

  HBITMAP up = EngCreateBitmap(SIZEL{64, 10}, 64, BMF_8BPP, 0, bits.data());
  auto info = plat::EngineSurface((HSURF)up);
  EXPECT_EQ(info.delta, -64);
  SURFOBJ* so2 = EngLockSurface((HSURF)up);
  // Bottom-up puts the top scan line last in memory: 64 * 9 = 576 bytes in, and the negative delta
  // steps back from there.
  EXPECT_EQ(so2->pvScan0, bits.data() + 64 * 9);
  EngUnlockSurface(so2);
  EXPECT_TRUE(EngDeleteSurface((HSURF)up));
  EXPECT_FALSE(EngDeleteSurface((HSURF)up));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  // A row length shorter than the width is refused.
  EXPECT_EQ(EngCreateBitmap(SIZEL{64, 10}, 32, BMF_8BPP, 0, bits.data()), nullptr);
}

TEST(EngineSurface, DeviceSurfaceCarriesHooksPdevAndBanding) {
  HDEV hdev = plat::EngineCreateDevice();
  // Only the address of this int matters; it serves as a recognisable value for both the device
  // and surface handles.
  int pdev = 0;
  plat::EngineBindDevice(hdev, (DHPDEV)&pdev);
  HSURF s = EngCreateDeviceSurface((DHSURF)&pdev, SIZEL{320, 200}, BMF_8BPP);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(plat::EngineSurface(s).associated);
  EXPECT_TRUE(EngMarkBandingSurface(s));
  EXPECT_TRUE(EngAssociateSurface(s, hdev, 0x385FF));
  auto info = plat::EngineSurface(s);
  EXPECT_TRUE(info.device);
  EXPECT_TRUE(info.banding);
  EXPECT_EQ(info.hooks, 0x385FFu);
  EXPECT_EQ(info.dhpdev, (DHPDEV)&pdev);
  SURFOBJ* so = EngLockSurface(s);
  EXPECT_EQ(so->dhpdev, (DHPDEV)&pdev);
  EXPECT_EQ(so->dhsurf, (DHSURF)&pdev);
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EngUnlockSurface(so);
  EXPECT_FALSE(EngAssociateSurface(s, (HDEV)0x1234, 0));  // unknown engine device
  // A device the engine has forgotten takes no more surfaces.
  plat::EngineDeleteDevice(hdev);
  // The surface itself outlives its device and can still be deleted below.
  EXPECT_FALSE(EngAssociateSurface(s, hdev, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(EngDeleteSurface(s));
}

TEST(EngineSurface, PaletteAndAbort) {
  ULONG colors[3] = {0, 0x808080, 0xFFFFFF};
  // Compared as a difference, so palettes left alive elsewhere do not disturb the check.
  size_t before = plat::EngineLivePalettes();
  HPALETTE p = EngCreatePalette(PAL_INDEXED, 3, colors, 0, 0, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(plat::EnginePaletteColors(p), std::vector<ULONG>(colors, colors + 3));
  EXPECT_TRUE(EngDeletePalette(p));
  EXPECT_FALSE(EngDeletePalette(p));
  EXPECT_EQ(plat::EngineLivePalettes(), before);
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, colors, 0, 0, 0), nullptr);

  EXPECT_FALSE(EngCheckAbort(nullptr));
  plat::EngineSetAbort(true);
  EXPECT_TRUE(EngCheckAbort(nullptr));
  plat::EngineSetAbort(false);
}

}  // namespace
