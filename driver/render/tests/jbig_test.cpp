#include "decoded_job.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

namespace {

TEST(Jbig, AppendOutputKeepsPiecesBackToBackWithinTheCapacity) {
  BYTE buffer[12];
  JbigBandContext ctx;
  memset(&ctx, 0, sizeof(ctx));
  ctx.output = buffer;
  ctx.capacity = sizeof(buffer);
  const BYTE a[5] = {1, 2, 3, 4, 5}, b[7] = {6, 7, 8, 9, 10, 11, 12};
  EXPECT_TRUE(JbigAppendOutput(a, 5, &ctx));
  EXPECT_TRUE(JbigAppendOutput(b, 0, &ctx));
  EXPECT_TRUE(JbigAppendOutput(b, 7, &ctx));
  EXPECT_EQ(ctx.written, 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(buffer[i], i + 1);
  EXPECT_FALSE(JbigAppendOutput(a, 1, &ctx));
  EXPECT_EQ(ctx.written, 12u);
}

// The coded image must decode, with the independent decoder, to the raster.
TEST(Jbig, CompressBandDecodesToTheRaster) {
  const DWORD width = 256, rows = 96;
  std::vector<BYTE> raster(width / 8 * rows);
  std::mt19937 rng(7);
  for (auto& b : raster) b = (BYTE)(rng() & rng());
  std::vector<BYTE> out(raster.size() * 2 + 1024);
  JbigBandContext ctx;
  memset(&ctx, 0, sizeof(ctx));
  ctx.output = out.data();
  ctx.capacity = (DWORD)out.size();
  ctx.dl = ctx.dh = -1;
  ctx.d = 0;
  ctx.options = 0x08 | 0x40;
  ctx.order = 0x03;
  ctx.l0 = 32;
  ASSERT_EQ(JbigCompressBand(width, rows, raster.data(), &ctx), 1u);
  ASSERT_GT(ctx.written, 20u);
  std::string dir = plat::MachineRoot();
  std::string jbg = dir + "/band.jbg", pbm = dir + "/band.pbm";
  std::ofstream(jbg, std::ios::binary).write((const char*)out.data(), ctx.written);
  ASSERT_EQ(system(("jbgtopbm '" + jbg + "' '" + pbm + "'").c_str()), 0);
  std::ifstream in(pbm, std::ios::binary);
  std::string magic;
  unsigned w = 0, h = 0;
  in >> magic >> w >> h;
  in.get();
  EXPECT_EQ(magic, "P4");
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, rows);
  std::vector<BYTE> decoded(raster.size());
  in.read((char*)decoded.data(), decoded.size());
  EXPECT_EQ(decoded, raster);
}

TEST(Jbig, DataThatDoesNotFitFailsCleanly) {
  // Random bits code to more than the raw raster.
  const DWORD width = 512, rows = 64;
  std::vector<BYTE> raster(width / 8 * rows);
  std::mt19937 rng(11);
  for (auto& b : raster) b = (BYTE)rng();
  std::vector<BYTE> out(raster.size());
  JbigBandContext ctx;
  memset(&ctx, 0, sizeof(ctx));
  ctx.output = out.data();
  ctx.capacity = (DWORD)out.size();
  ctx.dl = ctx.dh = ctx.d = -1;
  ctx.l0 = 64;
  EXPECT_EQ(JbigCompressBand(width, rows, raster.data(), &ctx), 0u);
  EXPECT_EQ(ctx.written, 0u);
  EXPECT_EQ(JbigCompressBand(width, rows, nullptr, &ctx), 0u);
  EXPECT_EQ(JbigCompressBand(0, rows, raster.data(), &ctx), 0u);
  EXPECT_LT(JbigMemoryBound(4736, 6784, 0), size_t(64) << 20);
}

// JBIG-KIT ends the process when an allocation of its own fails, so the
// coder's memory is asked of the heap before it runs: a heap that cannot
// give it fails the page there. That page's raster never reaches the
// printer and the page is not counted; the job goes on with the next page.
class JbigPages : public rendertest::MarkedPages {};

TEST_F(JbigPages, NoMemoryForTheCoderFailsThePageBeforeItRuns) {
  SetUpMarked(u"CoderMemoryPrinter");
  DriverDevmode dm = rendertest::MakeA6Devmode();
  StartJob(dm);
  ASSERT_TRUE(PrintMarked(1));
  const INT32 w = Pdev()->surfaceWidth, h = Pdev()->surfaceHeight;
  auto surfaceCall = [&](int index) { return h_.Fn<vxharness::PFN_DrvSurfaceCall>(index)(h_.so); };
  ASSERT_TRUE(surfaceCall(INDEX_DrvStartPage));
  DrawMarks(Pdev()->pageBuffer, w, 2);
  // The page's buffers are kept from the first page: the only block this
  // large the page asks for is the coder's.
  plat::FailAllocations(1, JbigMemoryBound((DWORD)w, (DWORD)h, 0));
  EXPECT_FALSE(surfaceCall(INDEX_DrvSendPage));
  EXPECT_EQ(plat::PendingAllocationFailures(), 0u);
  plat::FailAllocations(0);
  ASSERT_TRUE(PrintMarked(3));
  EXPECT_TRUE(h_.EndDoc());
  std::vector<DWORD> results, numbers;
  for (const RecCall& c : rec_.Calls())
    if (std::string(c.name) == "CmdSendPage") results.push_back(c.jbigResult);
  for (const StartPageInfo& p : rec_.Records<StartPageInfo>("CmdStartPage")) numbers.push_back(p.pageNumber);
  EXPECT_EQ(results, (std::vector<DWORD>{1, 0, 1}));
  EXPECT_EQ(numbers, (std::vector<DWORD>{1, 2, 2}));
  rendertest::PrintedJob job = Printed();
  EXPECT_EQ(job.order, "D 1 3 E");
}

}  // namespace
