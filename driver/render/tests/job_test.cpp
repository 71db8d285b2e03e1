/*
 * Runs print jobs through the driver and checks what reaches the job command module and the job's
 * output bytes. A test sets up a printer, fills a devmode, then either runs the whole job in one
 * call or starts it and prints page by page, which lets it inject a failure, an abort or a PDEV
 * change between pages. The recording module behind rec_ keeps the calls with their records, so
 * expectations are read back by call name and position afterwards. Tests that need the real
 * modules or a missing one use a harness of their own in place of the fixture's h_.
 */
#include "render_fixture.h"

namespace {

using rendertest::MakeDevmode;

class Job : public rendertest::RecordingPrinter {};

TEST_F(Job, PagesReachTheModuleWithTheirRecords) {
  SetUpPrinter(u"JobPrinter");
  DriverDevmode dm = MakeDevmode();
  dm.dmPublic.dmCopies = 2;
  dm.dmPublic.dmMediaType = 3;
  dm.dmPrivate.Thickness = 2;
  ASSERT_TRUE(h_.RunJob(&dm.dmPublic, 2));
  EXPECT_EQ(rec_.Names(), (std::vector<std::string>{"CmdStartDoc", "CmdStartPage", "CmdSendPage", "CmdEndPage",
                                                     "CmdStartPage", "CmdSendPage", "CmdEndPage", "CmdEndDoc"}));
  auto doc = rec_.Records<StartDocInfo>("CmdStartDoc").at(0);
  EXPECT_EQ(doc.jobId, h_.job);
  EXPECT_EQ(doc.density, 4);
  EXPECT_EQ(doc.sink.spool, 0u);
  EXPECT_NE(doc.sink.hPrinter, nullptr);
  auto pages = rec_.Records<StartPageInfo>("CmdStartPage");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].pageNumber, 1);
  EXPECT_EQ(pages[1].pageNumber, 2);
  EXPECT_EQ(pages[0].printerPaperCode, 1);
  // 9 is DMPAPER_A4, the system's number for the paper; the printer's own code for the same paper
  // is a separate field and is 1.
  EXPECT_EQ(pages[0].systemPaperCode, 9);
  EXPECT_EQ(pages[0].quality, 60);
  EXPECT_EQ(pages[0].copies, 2);
  EXPECT_EQ(pages[0].mediaType, 3);
  EXPECT_EQ(pages[0].paperWidth, 4960);
  // The raster is narrower than the paper, and its width is a multiple of 32: 148 x 32 = 4736.
  EXPECT_EQ(pages[0].rasterWidth, 4736);
  EXPECT_EQ(pages[0].sentHeight, 6784);
  auto sends = rec_.Calls();
  // Index 2 relies on the call order checked above: start of document, start of page, then the
  // first send.
  const RecCall& send = sends[2];
  SendPageInfo info;
  memcpy(&info, send.record, sizeof(info));
  EXPECT_EQ(info.flag3, 0x20);
  EXPECT_EQ(info.twoBit, 0);
  EXPECT_EQ(info.bitsPerRow, 4736);
  EXPECT_EQ(info.rows, 6784);
  // One bit per pixel: 4736 / 8 = 592 bytes a row, times 6784 rows makes 4016128 bytes.
  EXPECT_EQ(send.rasterBytes, 4736u / 8 * 6784);
  EXPECT_EQ(send.jbigResult, 1u);
  EXPECT_GT(send.codedBytes, 0u);
  EXPECT_EQ(info.codedSize, send.codedBytes);
  std::vector<uint8_t> bytes = h_.JobBytes();
  std::string text(bytes.begin(), bytes.end());
  // The markers must open the output, so nothing may be written ahead of the start of document;
  // the end marker is only required to be somewhere in it.
  EXPECT_EQ(text.find("[CmdStartDoc][CmdStartPage][CmdSendPage][CmdEndPage]"), 0u);
  EXPECT_NE(text.find("[CmdEndDoc]"), std::string::npos);
}

// The system paper code comes from the validated devmode whatever the size
// of the devmode the job was given: a plain 220-byte devmode on A4 says A4.
TEST_F(Job, SystemPaperCodeOfAPlainDevmode) {
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "220-byte devmode" : "whole devmode");
    SetUpPrinter(plain ? u"PlainDevmodePrinter" : u"WholeDevmodePrinter");
    DriverDevmode dm = MakeDevmode();
    // With no driver extra bytes only the public part is given, so the private settings cannot
    // come from this devmode.
    if (plain) dm.dmPublic.dmDriverExtra = 0;
    StartJob(dm);
    ASSERT_TRUE(h_.PrintPage());
    ASSERT_TRUE(h_.EndDoc());
    auto pages = rec_.Records<StartPageInfo>("CmdStartPage");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].systemPaperCode, DMPAPER_A4);
    // The fixture is used again for the second printer, so the first is taken down here, surface
    // before PDEV before document.
    h_.DisableSurface();
    h_.DisablePdev();
    h_.CloseDocument();
  }
}

TEST_F(Job, TwoBitRasterAtTwelveHundred) {
  SetUpPrinter(u"FineJobPrinter");
  DriverDevmode dm = MakeDevmode();
  dm.dmPublic.dmPrintQuality = 1200;
  ASSERT_TRUE(h_.RunJob(&dm.dmPublic, 1));
  SendPageInfo info;
  memcpy(&info, rec_.Calls().at(2).record, sizeof(info));
  EXPECT_EQ(info.twoBit, 1);
  // Two bits per pixel double the bits of a row to 9472, while the pixel width stays that of the
  // one-bit page.
  EXPECT_EQ(info.bitsPerRow, 2 * 4736);
  EXPECT_EQ(rec_.Records<StartPageInfo>("CmdStartPage").at(0).quality, 120);
}

TEST_F(Job, ModuleIsChosenByTheExactDriverName) {
  // Driver names are one entry in the spooler whatever their case; the
  // printer keeps the name as given.
  SetUpPrinter(u"LowerCasePrinter", u"vx zx5531b7 series");
  // A second recorder is loaded from the module file of the other driver name, so the test can
  // tell which of the two modules the driver picked.
  rendertest::Recorder other;
  ASSERT_TRUE(other.Load(u"ZX5531B7drjobcmd_m.dll"));
  other.reset();
  DriverDevmode dm = MakeDevmode();
  ASSERT_TRUE(h_.RunJob(&dm.dmPublic, 1));
  EXPECT_EQ(rec_.count(), 0u);
  // A one-page job makes five calls: start of document, start, send and end of page, end of
  // document. All of them must land here and none in rec_.
  EXPECT_EQ(other.count(), 5u);
}

TEST_F(Job, RealModulesAreFoundUnderTheirStem) {
  vxharness::PrintHarness h;
  ASSERT_TRUE(h.SetUpPrinter(u"RealModulePrinter", u"VX ZX5531C7 Series", VX_RENDER_DLL, VX_JOBCMD_C, VX_JOBCMD_M,
                             u"VXREAL"));
  ASSERT_TRUE(h.LoadDriver());
  DriverDevmode dm = MakeDevmode();
  ASSERT_TRUE(h.RunJob(&dm.dmPublic, 1));
  std::vector<uint8_t> bytes = h.JobBytes();
  std::string text(bytes.begin(), bytes.end());
  // The first stream form: the PJL job header first, its end of job last.
  EXPECT_EQ(text.find("\x1b%-12345X@PJL\r\n"), 0u);
  EXPECT_NE(text.find("@PJL EOJ\r\n"), std::string::npos);
}

TEST_F(Job, MissingModuleOrExportFailsThePageAndTheNextPageRetries) {
  vxharness::PrintHarness h;
  // Only the second form's module is missing for this printer.
  ASSERT_TRUE(h.SetUpPrinter(u"NoModulePrinter", u"Some Other Driver", VX_RENDER_DLL, "", "", u"NOMOD"));
  ASSERT_TRUE(h.LoadDriver());
  DriverDevmode dm = MakeDevmode();
  // The job is opened step by step because its pages are expected to fail, and the document has to
  // stay open for the next attempt.
  ASSERT_TRUE(h.OpenDocument());
  ASSERT_TRUE(h.EnablePdev(&dm.dmPublic));
  ASSERT_TRUE(h.EnableSurface());
  ASSERT_TRUE(h.StartDoc());
  EXPECT_FALSE(h.PrintPage());
  // The module is installed while the job is open: a failed load must not be remembered, or the
  // next page could not find it.
  ASSERT_TRUE(plat::InstallDriverFile(VX_REC_NOPAGE_MODULE, u"NOMODjobcmd_m.dll"));
  // The module loads now; without CmdStartPage the page still fails.
  EXPECT_FALSE(h.PrintPage());
  EXPECT_TRUE(h.EndDoc());

  // A module whose start of document fails leaves the job unstarted.
  SetUpPrinter(u"FailingStartPrinter");
  // Only the first start of document fails. The first page fails with it, and the second page has
  // to start the document again before it can print.
  rec_.fail("CmdStartDoc", 1);
  StartJob(dm);
  EXPECT_FALSE(h_.PrintPage());
  EXPECT_TRUE(h_.PrintPage());
  EXPECT_TRUE(h_.EndDoc());
  EXPECT_EQ(rec_.Names().front(), "CmdStartDoc");
  // The recorder keeps the failed call too, so the failure and the retry make two records.
  EXPECT_EQ(rec_.Records<StartDocInfo>("CmdStartDoc").size(), 2u);
}

TEST_F(Job, FailedSendFailsThePageWithoutCountingIt) {
  SetUpPrinter(u"FailingSendPrinter");
  rec_.fail("CmdSendPage", 1);
  DriverDevmode dm = MakeDevmode();
  StartJob(dm);
  EXPECT_FALSE(h_.PrintPage());
  EXPECT_TRUE(h_.PrintPage());
  // The last start record belongs to the retry. It is still number 1, because the page whose send
  // failed did not advance the count.
  EXPECT_EQ(rec_.Records<StartPageInfo>("CmdStartPage").back().pageNumber, 1);
  EXPECT_TRUE(h_.EndDoc());
}

TEST_F(Job, TwoUpJobOfThreePagesSendsTwoSheets) {
  SetUpPrinter(u"TwoUpPrinter");
  DriverDevmode dm = MakeDevmode();
  dm.dmPrivate.MultipleUp = 2;
  // Pages 1 and 2 fill the first sheet; page 3 is alone on the second, which therefore has to go
  // out although it is only half full.
  ASSERT_TRUE(h_.RunJob(&dm.dmPublic, 3));
  EXPECT_EQ(rec_.Records<StartPageInfo>("CmdStartPage").size(), 2u);
  EXPECT_EQ(rec_.Records<StartDocInfo>("CmdStartDoc").at(0).nup, 1u);
}

TEST_F(Job, PosterPagesComeInFourBands) {
  SetUpPrinter(u"PosterPrinter");
  DriverDevmode dm = MakeDevmode();
  // 22 selects the poster, two tiles across and two down, rather than 22 pages on a sheet.
  dm.dmPrivate.MultipleUp = 22;
  StartJob(dm);
  ASSERT_TRUE(h_.PrintPage());
  // The enlarged page is twice the normal raster each way: 2 x 4736 = 9472 and 2 x 6784 = 13568.
  // The bands come row by row, with origins (0, 0), (4736, 0), (0, 6784) and (4736, 6784).
  const LONG w = 9472, hgt = 13568;
  ASSERT_EQ(h_.bandOrigins.size(), 4u);
  EXPECT_EQ(h_.bandOrigins[1].x, w / 2);
  EXPECT_EQ(h_.bandOrigins[2].y, hgt / 2);
  EXPECT_EQ(h_.bandOrigins[3].x, w / 2);
  EXPECT_EQ(h_.bandOrigins[3].y, hgt / 2);
  EXPECT_TRUE(h_.EndDoc());
  EXPECT_EQ(rec_.Records<StartPageInfo>("CmdStartPage").size(), 4u);
  EXPECT_EQ(rec_.Records<StartDocInfo>("CmdStartDoc").at(0).poster, 1u);
}

// A page enlarged to 150 % without poster is drawn in one band at (0, 0)
// and sent as one page of the surface's size. The band information names the
// surface as the band and the enlarged printable area as the resolution.
TEST_F(Job, AnEnlargedPageIsOneBandOfTheSurface) {
  SetUpPrinter(u"EnlargedPrinter");
  DriverDevmode dm = MakeDevmode();
  dm.dmPrivate.ScalePercent = 150;
  StartJob(dm);
  PERBANDINFO band;
  // The fill makes a field the driver leaves unwritten show up: bRepeatThisBand, for one, would
  // not read as FALSE.
  memset(&band, 0xCC, sizeof(band));
  auto query = h_.Fn<vxharness::PFN_DrvQueryPerBandInfo>(INDEX_DrvQueryPerBandInfo);
  ASSERT_EQ(query(h_.so, &band), (ULONG)TRUE);
  EXPECT_EQ(band.bRepeatThisBand, FALSE);
  EXPECT_EQ(band.szlBand.cx, 4736);
  EXPECT_EQ(band.szlBand.cy, 6784);
  EXPECT_EQ(band.ulHorizontalRes, 7104u);  // 4724 x 1.5 = 7086, up to 32
  EXPECT_EQ(band.ulVerticalRes, 10176u);
  EXPECT_EQ(query(nullptr, &band), (ULONG)FALSE);
  ASSERT_TRUE(h_.PrintPage());
  ASSERT_EQ(h_.bandOrigins.size(), 1u);
  EXPECT_EQ(h_.bandOrigins[0].x, 0);
  EXPECT_EQ(h_.bandOrigins[0].y, 0);
  EXPECT_TRUE(h_.EndDoc());
  auto pages = rec_.Records<StartPageInfo>("CmdStartPage");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].rasterWidth, 4736);
  EXPECT_EQ(pages[0].rasterHeight, 6784);
  SendPageInfo send = rec_.Records<SendPageInfo>("CmdSendPage").at(0);
  EXPECT_EQ(send.bitsPerRow, 4736);
  EXPECT_EQ(send.rows, 6784);
}

TEST_F(Job, ManualDuplexAddsABlankPageToAnOddJob) {
  SetUpPrinter(u"DuplexPrinter");
  DriverDevmode dm = MakeDevmode();
  dm.dmPublic.dmDuplex = DMDUP_HORIZONTAL;
  // Three pages leave the last sheet without a back side, so a fourth, blank page is expected to
  // complete it.
  ASSERT_TRUE(h_.RunJob(&dm.dmPublic, 3));
  auto pages = rec_.Records<StartPageInfo>("CmdStartPage");
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[3].pageNumber, 4);
  SendPageInfo blank = rec_.Records<SendPageInfo>("CmdSendPage").back();
  // The added page has no raster behind it. It goes to a spool file instead of straight to the
  // printer, and its index counts from zero, so page 4 has index 3.
  EXPECT_EQ(blank.rasterBytes, 0u);
  EXPECT_EQ(blank.sink.spool, 1u);
  EXPECT_EQ(blank.sink.pageIndex, 3u);
  EXPECT_EQ(rec_.Records<StartDocInfo>("CmdStartDoc").at(0).duplex, 0x40);
}

TEST_F(Job, PassThroughEscape) {
  SetUpPrinter(u"EscapePrinter");
  DriverDevmode dm = MakeDevmode();
  ASSERT_TRUE(h_.OpenDocument());
  ASSERT_TRUE(h_.EnablePdev(&dm.dmPublic));
  ASSERT_TRUE(h_.EnableSurface());
  auto escape = h_.Fn<vxharness::PFN_DrvEscape>(INDEX_DrvEscape);
  // The input starts with a 16-bit count, low byte first, followed by the data: 5, 0 announces the
  // five letters, 7 bytes in all. The return value is the count of data bytes written.
  BYTE good[7] = {5, 0, 'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(escape(h_.so, PASSTHROUGH, 7, good, 0, nullptr), 5u);
  // The count claims six bytes but only five follow, so the call must refuse the input and write
  // none of it.
  BYTE shortInput[7] = {6, 0, 'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(escape(h_.so, PASSTHROUGH, 7, shortInput, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
  BYTE zero[3] = {0, 0, 'x'};
  EXPECT_EQ(escape(h_.so, PASSTHROUGH, 3, zero, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
  // Two bytes hold the count and no data. That is reported as a bad parameter, unlike a count that
  // disagrees with the data.
  EXPECT_EQ(escape(h_.so, PASSTHROUGH, 2, good, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  DWORD query = SETCOPYCOUNT;
  // The query answers 1 for SETCOPYCOUNT even though the escape itself returns 0 when called below
  // without input.
  EXPECT_EQ(escape(h_.so, QUERYESCSUPPORT, 4, &query, 0, nullptr), 1u);
  query = 4000;
  EXPECT_EQ(escape(h_.so, QUERYESCSUPPORT, 4, &query, 0, nullptr), 0u);
  EXPECT_EQ(escape(h_.so, SETCOPYCOUNT, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(escape(h_.so, 4321, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FUNCTION);
  // A failing spooler write is reported.
  plat::SpoolerFailWrites(1);
  EXPECT_EQ(escape(h_.so, PASSTHROUGH, 7, good, 0, nullptr), 0u);
  // The buffer is the one that succeeded at first, so only the abort can be the cause of this
  // failure.
  plat::EngineSetAbort(true);
  EXPECT_EQ(escape(h_.so, PASSTHROUGH, 7, good, 0, nullptr), 0u);
  plat::EngineSetAbort(false);
  std::vector<uint8_t> bytes = h_.JobBytes();
  // Of all the calls above only the first leaves anything in the output, and it leaves the text
  // without its count. No module call is recorded, since no page was printed.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
  EXPECT_EQ(rec_.count(), 0u);
}

TEST_F(Job, AbortedJobDropsItsFilesAndWritesNothingMore) {
  SetUpPrinter(u"AbortPrinter");
  DriverDevmode dm = MakeDevmode();
  StartJob(dm);
  ASSERT_TRUE(h_.PrintPage());
  // The first page is already in the output when the abort comes; the size is kept to show that
  // neither the failed page nor the end of the document adds to it.
  const size_t before = h_.JobBytes().size();
  plat::EngineSetAbort(true);
  EXPECT_FALSE(h_.PrintPage());
  EXPECT_FALSE(h_.EndDoc());
  plat::EngineSetAbort(false);
  EXPECT_EQ(h_.JobBytes().size(), before);
  // The record type does not matter here, only that there are no such calls.
  EXPECT_EQ(rec_.Records<StartDocInfo>("CmdEndDoc").size(), 0u);
  // EndDoc reports failure but must still clear the started flag.
  EXPECT_EQ(reinterpret_cast<PDEV*>(h_.pdev)->jobFlags & kJobStarted, 0u);
}

TEST_F(Job, ResetPdevCarriesTheJob) {
  SetUpPrinter(u"ResetPrinter");
  DriverDevmode dm = MakeDevmode();
  StartJob(dm);
  ASSERT_TRUE(h_.PrintPage());
  // The application switches to Letter: a new PDEV takes the job over.
  DHPDEV old = h_.pdev;
  // The old PDEV loses its surface but stays alive, and the harness forgets its handle so that the
  // next EnablePdev can put the new one there.
  h_.DisableSurface();
  h_.pdev = nullptr;
  DriverDevmode turned = MakeDevmode();
  turned.dmPublic.dmPaperSize = DMPAPER_LETTER;
  ASSERT_TRUE(h_.EnablePdev(&turned.dmPublic));
  ASSERT_TRUE(h_.Fn<vxharness::PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)(old, h_.pdev));
  // The old PDEV is released only after DrvResetPDEV has taken the job from it. This must not end
  // the job, which the single start of document below confirms.
  h_.Fn<vxharness::PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(old);
  ASSERT_TRUE(h_.EnableSurface());
  ASSERT_TRUE(h_.PrintPage());
  ASSERT_TRUE(h_.EndDoc());
  EXPECT_EQ(rec_.Records<StartDocInfo>("CmdStartDoc").size(), 1u);
  auto pages = rec_.Records<StartPageInfo>("CmdStartPage");
  ASSERT_EQ(pages.size(), 2u);
  // The page count moves over with the job, so the first page on the new PDEV is number 2.
  EXPECT_EQ(pages[1].pageNumber, 2);
  // Letter is 8.5 inches wide, which at 600 dots per inch is 5100; the page follows the new
  // devmode although the job began on A4.
  EXPECT_EQ(pages[1].paperWidth, 5100);
  EXPECT_EQ(rec_.Names().back(), "CmdEndDoc");
}

}  // namespace
