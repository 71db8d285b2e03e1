/*
 * Checks how the driver takes in a devmode and how its entry points guard, build and free a PDEV.
 * The first tests hand devmodes straight to ValidateDevmode and ReadDevmodeSettings, which correct
 * the caller's values or fall back to defaults. The PdevEntry tests go through the harness in the
 * order document, PDEV, surface, and look at the handles it keeps. Allocation failures and the
 * virtual clock are set outside the fixture, whose TearDown does not reset them, so a test that
 * switches them on must switch them off.
 */
#include "render_fixture.h"

#include <memory>
#include <random>

namespace {

using rendertest::MakeDevmode;

TEST(ValidateDevmode, CorrectsTheCallersDevmode) {
  DriverDevmode dm = MakeDevmode();
  dm.dmPublic.dmPaperSize = 256;  // not a paper of the printer
  dm.dmPublic.dmPaperWidth = 700;
  dm.dmPublic.dmPaperLength = 2000;
  dm.dmPrivate.MultipleUp = 3;
  dm.dmPrivate.Thickness = 7;
  dm.dmPrivate.Duplex = 4;
  DriverDevmode eff;
  // True tells that the private part was taken, not that the values were in order: the wrong ones
  // are replaced in the caller's own devmode, which the checks below read back.
  EXPECT_TRUE(ValidateDevmode(&dm.dmPublic, &eff));
  EXPECT_EQ(dm.dmPublic.dmPaperWidth, 2100);
  EXPECT_EQ(dm.dmPublic.dmPaperLength, 2000);
  EXPECT_EQ(dm.dmPrivate.MultipleUp, 1);
  EXPECT_EQ(dm.dmPrivate.Thickness, 2);
  EXPECT_EQ(dm.dmPrivate.Duplex, 1);
  // The width prints with 5 mm on each side.
  PDEV* pdev = new PDEV();
  ASSERT_TRUE(ReadDevmodeSettings(pdev, &dm.dmPublic));
  EXPECT_EQ(pdev->paperWidth, 4960);
  // 2100 tenths of a millimetre at 600 dots per inch give 4960 whole dots. The 200 mm between the
  // margins are 4724 dots, and 4736 is the next multiple of 32.
  EXPECT_EQ(pdev->printableWidth, 4736);
  EXPECT_EQ(pdev->printerPaperCode, 0);
  delete pdev;

  DriverDevmode envelope = MakeDevmode();
  envelope.dmPublic.dmPaperSize = 27;
  ValidateDevmode(&envelope.dmPublic, &eff);
  // MakeDevmode asks for DMBIN_AUTO, so the manual source can only come from validating the paper
  // size.
  EXPECT_EQ(envelope.dmPublic.dmDefaultSource, DMBIN_MANUAL);
}

TEST(ValidateDevmode, ForeignOrShortDevmodesGetTheNumericDefaults) {
  struct Case {
    WORD size, extra;
    bool signature;
    bool taken;
  };
  // Only the first row is acceptable. The next three each break one condition: the signature, the
  // extra size, the public size. The last two have no private part at all.
  const Case cases[] = {
      {220, 4848, true, true},  {220, 4848, false, false}, {220, 4000, true, false},
      {156, 4848, true, false}, {220, 0, false, false},    {40, 0, false, false},
  };
  for (const auto& c : cases) {
    // Exactly the caller's bytes, so that any access past them is caught.
    size_t bytes = (size_t)(c.size < 72 ? 72 : c.size) + c.extra;
    // dmDriverExtra ends at byte 72 of a DEVMODEW, so even the case of size 40 gets 72 bytes; with
    // fewer, the header could not be filled in or read.
    std::vector<BYTE> buffer(bytes, 0);
    DriverDevmode model = MakeDevmode();
    model.dmPrivate.MultipleUp = 4;
    memcpy(buffer.data(), &model, std::min(bytes, sizeof(model)));
    auto* dm = reinterpret_cast<DEVMODEW*>(buffer.data());
    dm->dmSize = c.size;
    dm->dmDriverExtra = c.extra;
    // The private part starts at dmSize, but the copy above left the model's at byte 220. For size
    // 156 the signature and MultipleUp are therefore planted again from byte 156, so that this row
    // is refused for its size and not for a missing signature.
    if (c.size + (size_t)c.extra >= c.size + 4u) {
      DWORD sig = c.signature ? kPrivateSignature : 0x12345678;
      memcpy(buffer.data() + c.size, &sig, 4);
      if (c.size != 220 && c.extra >= 300) memcpy(buffer.data() + c.size + 280, &model.dmPrivate.MultipleUp, 2);
    }
    std::vector<BYTE> before = buffer;
    DriverDevmode eff;
    bool taken = ValidateDevmode(dm, &eff);
    SCOPED_TRACE(testing::Message() << "size " << c.size << " extra " << c.extra);
    EXPECT_EQ(taken, c.taken);
    // The caller's 4 differs from the default 1, so this value shows which private part ended up
    // in the effective devmode.
    EXPECT_EQ(eff.dmPrivate.MultipleUp, c.taken ? 4 : 1);
    EXPECT_EQ(eff.dmPrivate.signature, kPrivateSignature);
    EXPECT_EQ(eff.dmPrivate.ScalePercent, 100);
    if (!c.taken) {
      EXPECT_EQ(buffer, before) << "a devmode whose private part is not taken is left alone";
    }
  }
}

// Random devmodes, sized as their headers say: the intake must neither
// crash nor touch a byte outside the caller's devmode.
TEST(ValidateDevmode, FuzzedDevmodeIntake) {
  std::mt19937 rng(20240611);
  DriverDevmode model = MakeDevmode();
  for (int round = 0; round < 3000; ++round) {
    // A third of the rounds use the exact size, and likewise for the extra bytes; purely random
    // sizes would seldom match both and reach the checks behind them.
    WORD size = (WORD)(rng() % 3 == 0 ? 220 : rng() % 400);
    WORD extra = (WORD)(rng() % 3 == 0 ? 4848 : rng() % 6000);
    if (size < 72) size = 72;
    std::vector<BYTE> buffer((size_t)size + extra);
    memcpy(buffer.data(), &model, std::min(buffer.size(), sizeof(model)));
    for (size_t i = 0; i < buffer.size(); ++i)
      if (rng() % 8 == 0) buffer[i] = (BYTE)rng();
    auto* dm = reinterpret_cast<DEVMODEW*>(buffer.data());
    // The sizes are written after the scrambling, which may have hit them; otherwise the header
    // could promise more bytes than the buffer has.
    dm->dmSize = size;
    dm->dmDriverExtra = extra;
    if (extra >= 4 && rng() % 2) memcpy(buffer.data() + size, "PRIV", 4);
    PDEV* pdev = static_cast<PDEV*>(calloc(1, sizeof(PDEV)));
    // Success is expected even for a devmode that is refused, since the defaults then supply the
    // settings.
    ASSERT_TRUE(ReadDevmodeSettings(pdev, dm));
    EXPECT_TRUE(pdev->nup == 1 || pdev->nup == 2 || pdev->nup == 4 || pdev->nup == 9);
    EXPECT_GT(pdev->printableWidth, 0);
    EXPECT_GT(pdev->printableHeight, 0);
    // Widened before multiplying, so that an absurd size fails the check instead of overflowing.
    EXPECT_LE((INT64)pdev->printableWidth * pdev->printableHeight, (INT64)40000 * 40000);
    GDIINFO gi;
    EXPECT_TRUE(FillGdiInfo(pdev, sizeof(gi), reinterpret_cast<ULONG*>(&gi)));
    free(pdev);
  }
}

class PdevEntry : public rendertest::RecordingPrinter {};

TEST_F(PdevEntry, DamagedTailSignatureFailsEveryEntryPoint) {
  SetUpPrinter(u"SignaturePrinter");
  DriverDevmode dm = MakeDevmode();
  ASSERT_TRUE(h_.OpenDocument());
  ASSERT_TRUE(h_.EnablePdev(&dm.dmPublic));
  ASSERT_TRUE(h_.EnableSurface());
  auto info = plat::EngineSurface(h_.surface);
  EXPECT_EQ(info.hooks, 0x385FFu);
  EXPECT_EQ(info.format, (ULONG)BMF_8BPP);
  EXPECT_EQ(info.size.cx, 4736);
  EXPECT_EQ(info.size.cy, 6784);
  EXPECT_EQ(h_.devinfo.flGraphicsCaps, 0xF0008410u);
  EXPECT_EQ(h_.devinfo.cxDither, 8);
  auto colors = plat::EnginePaletteColors(h_.devinfo.hpalDefault);
  ASSERT_EQ(colors.size(), 256u);
  EXPECT_EQ(colors[128], 0x808080u);

  PDEV* pdev = reinterpret_cast<PDEV*>(h_.pdev);
  const DWORD saved = pdev->tailSignature;
  // Flipping one bit gives a wrong signature whatever the right value is.
  pdev->tailSignature ^= 1;
  using vxharness::PFN_DrvSurfaceCall;
  for (ULONG index : {INDEX_DrvStartPage, INDEX_DrvSendPage}) {
    // Cleared before each call, so that the error read afterwards cannot be left over from the
    // call before.
    SetLastError(0);
    EXPECT_FALSE(h_.Fn<PFN_DrvSurfaceCall>(index)(h_.so));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE) << index;
  }
  SetLastError(0);
  EXPECT_FALSE(h_.StartDoc());
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  SetLastError(0);
  EXPECT_FALSE(h_.EndDoc());
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  SetLastError(0);
  EXPECT_EQ(h_.Fn<vxharness::PFN_DrvEscape>(INDEX_DrvEscape)(h_.so, QUERYESCSUPPORT, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  SetLastError(0);
  // This entry point receives the PDEV itself and not a surface, and reports a different error
  // from the calls above.
  EXPECT_EQ(h_.Fn<vxharness::PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(h_.pdev), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // Disabling an invalid PDEV does nothing.
  h_.Fn<vxharness::PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(h_.pdev);
  EXPECT_TRUE(plat::EngineSurface(h_.surface).exists);
  // A null surface is refused the same way.
  SetLastError(0);
  EXPECT_FALSE(h_.Fn<PFN_DrvSurfaceCall>(INDEX_DrvStartPage)(nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  pdev->tailSignature = saved;
  // The same PDEV works again once its signature is back, so the refused calls have not changed
  // its state for good.
  EXPECT_TRUE(h_.StartDoc());
  EXPECT_TRUE(h_.EndDoc());
}

TEST_F(PdevEntry, PageBuffersRetryAndAreFreedOnce) {
  SetUpPrinter(u"MemoryPrinter");
  // The waits are compared to the millisecond below, which needs a clock that real time does not
  // move.
  plat::SetVirtualClock(true);
  DriverDevmode dm = MakeDevmode();
  dm.dmPrivate.MultipleUp = 4;  // a separate work buffer as well
  ASSERT_TRUE(h_.OpenDocument());
  ASSERT_TRUE(h_.EnablePdev(&dm.dmPublic));
  // 29 failures of page-sized blocks: the 30th attempt succeeds.
  uint64_t start = plat::ClockNowMs();
  plat::FailAllocations(29, 1 << 20);
  ASSERT_TRUE(h_.EnableSurface());
  // Each failed attempt costs 100 ms: 29 failures make 2900.
  EXPECT_EQ(plat::ClockNowMs() - start, 2900u);
  plat::FailAllocations(0);
  const size_t surfaces = plat::EngineLiveSurfaces();
  h_.DisableSurface();
  EXPECT_EQ(plat::EngineLiveSurfaces(), surfaces - 2);
  // Surface and PDEV disable both free buffers; freeing once is checked by
  // the address sanitizer.
  h_.DisablePdev();

  ASSERT_TRUE(h_.EnablePdev(&dm.dmPublic));
  // One failure more uses up all 30 attempts. The last one is followed by a wait too, hence 3000
  // ms below.
  plat::FailAllocations(30, 1 << 20);
  start = plat::ClockNowMs();
  h_.surface = h_.Fn<vxharness::PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(h_.pdev);
  EXPECT_EQ(h_.surface, nullptr);
  EXPECT_EQ(plat::ClockNowMs() - start, 3000u);
  plat::FailAllocations(0);
  // The count is the same as after the earlier disable, so the failed enable left no surface
  // behind.
  EXPECT_EQ(plat::EngineLiveSurfaces(), surfaces - 2);
  h_.DisablePdev();
  plat::SetVirtualClock(false);
}

TEST_F(PdevEntry, DefaultDevmodeComesFromThePrinter) {
  SetUpPrinter(u"DefaultDevmodePrinter");
  DriverDevmode stored = MakeDevmode();
  // Differs from the portrait default, so the orientation read below proves that the stored
  // devmode was used.
  stored.dmPublic.dmOrientation = DMORIENT_LANDSCAPE;
  ASSERT_TRUE(plat::SetPrinterDevmode(u"DefaultDevmodePrinter", &stored, sizeof(stored)));
  ASSERT_TRUE(h_.OpenDocument());
  ASSERT_TRUE(h_.EnablePdev(nullptr));
  EXPECT_EQ(reinterpret_cast<PDEV*>(h_.pdev)->orientation, DMORIENT_LANDSCAPE);
  // In landscape the long side is the width: 2970 tenths of a millimetre at 600 dots per inch are
  // 7015 whole dots.
  EXPECT_EQ(reinterpret_cast<PDEV*>(h_.pdev)->paperWidth, 7015);
}

}  // namespace
